// A dense network as the network plot draws it: n nodes spread over the
// plot as a force layout leaves them, each a bubble with its name, and an
// edge for about half of all pairs (5,000 nodes: some six million edges).
// "Render" times one render whole, the drawing of the edges included;
// "Placement" the label placement alone, which files the edges as what
// the names keep off. A network this dense uses some 4 GB: run it by
// itself.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "graph/grcontext.h"
#include "graph/grlines.h"
#include "graph/grrender.h"
#include "graph/grrepel.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "graphbench.h"

using namespace stelk;

namespace {

// A fixed sequence of uniform numbers, so that every run draws the same.
struct sequence {
    unsigned state = 4711u;
    double operator()() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) / 16777216.0;
    }
};

struct network {
    QImage bitmap{560, 560, QImage::Format_ARGB32_Premultiplied};
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    std::size_t edges = 0;
    explicit network(int n) {
        sequence u;
        std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            x[static_cast<std::size_t>(i)] = 2 * u() - 1;
            y[static_cast<std::size_t>(i)] = 2 * u() - 1;
        }
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (u() < 0.5) {
                    addline(*g, x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)],
                            x[static_cast<std::size_t>(j)], y[static_cast<std::size_t>(j)], 0, colBlack, dashstyle::Solid, -1);
                    ++edges;
                }
        for (int i = 0; i < n; ++i)
            addbubble(*g, x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)], 0.004, 0xFFFF0000u, 0, false, 0,
                      1, false);
        for (int i = 0; i < n; ++i)
            addtxt(*g, x[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)], 2, colBlack,
                   QStringLiteral("Station %1").arg(i + 1), true);
        autoscale(*g, true, true);
    }
    ~network() { freegraph(g); }
};

void BM_DenseNetworkRender(benchmark::State& state) {
    network net(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        drawgraph(*net.g);
        benchmark::DoNotOptimize(net.g->drawntexts.size());
    }
    state.counters["edges"] = static_cast<double>(net.edges);
}
BENCHMARK(BM_DenseNetworkRender)->Arg(300)->Arg(5000)->ArgNames({"nodes"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_DenseNetworkPlacement(benchmark::State& state) {
    network net(static_cast<int>(state.range(0)));
    drawgraph(*net.g);  // lays out the margins the placement works in
    QPainter canvas(&net.bitmap);
    canvas.setFont(grfont(*net.g));
    for (auto _ : state) {
        repellabels(*net.g, canvas);
        benchmark::DoNotOptimize(net.g->grobjects.back().x1);
    }
    state.counters["edges"] = static_cast<double>(net.edges);
}
BENCHMARK(BM_DenseNetworkPlacement)->Arg(300)->Arg(5000)->ArgNames({"nodes"})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::rungraphbenchmarks(argc, argv); }
