// Label placement of a scatter plot whose points all carry their names, as
// an ordination's score plot does: n points in a few clusters on a graph
// of the default window size, each a dot with a label. "Placement" times
// the placement alone (the render calls it before its layers); "Render"
// a whole render on screen, every label drawn or left out. "Crowd" places
// the labels of points nearly all crowded into a spot a few pixels wide,
// as scores are where outliers stretch the axes. "ClearOfMarks" asks
// whether a few boxes stand clear of the points.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <cmath>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grrender.h"
#include "graph/grrepel.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "graphbench.h"

using namespace stelk;

namespace {

struct graph {
    QImage bitmap{640, 480, QImage::Format_ARGB32_Premultiplied};
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    explicit graph(int n, bool crowd = false) {
        // Four clusters of points, half-normal in spread, from a fixed
        // sequence so that every run places the same labels.
        unsigned state = 12345u;
        auto uniform = [&state] {
            state = state * 1103515245u + 12345u;
            return ((state >> 8) & 0xFFFFFF) / 16777216.0 + 1e-9;
        };
        for (int i = 0; i < n; ++i) {
            const double cx = (i % 4) < 2 ? -1 : 1, cy = (i % 2) == 0 ? -1 : 1;
            const double r = std::sqrt(-2 * std::log(uniform())) * 0.6, a = 2 * 3.14159265358979 * uniform();
            // A crowd: one point in a hundred spread, the rest in a spot.
            const double s = crowd && i % 100 != 0 ? 0.004 : 1;
            const double x = s * (cx + r * std::cos(a)), y = s * (cy + r * std::sin(a));
            adddot(*g, x, y, 1, 0xFF0000FFu);
            addtxt(*g, x, y, 2, colBlack, QStringLiteral("Sample %1").arg(i + 1), true);
        }
        autoscale(*g, true, true);
        drawgraph(*g);  // lays out the margins the placement works in
    }
    ~graph() { freegraph(g); }
};

void BM_LabelPlacement(benchmark::State& state) {
    graph gr(static_cast<int>(state.range(0)));
    QPainter canvas(&gr.bitmap);
    canvas.setFont(grfont(*gr.g));
    for (auto _ : state) {
        repellabels(*gr.g, canvas);
        benchmark::DoNotOptimize(gr.g->grobjects.back().x1);
    }
}
BENCHMARK(BM_LabelPlacement)->Arg(40)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Arg(200000)->ArgNames({"labels"})->Unit(benchmark::kMillisecond);

void BM_LabelPlacementCrowd(benchmark::State& state) {
    graph gr(static_cast<int>(state.range(0)), true);
    QPainter canvas(&gr.bitmap);
    canvas.setFont(grfont(*gr.g));
    for (auto _ : state) {
        repellabels(*gr.g, canvas);
        benchmark::DoNotOptimize(gr.g->grobjects.back().x1);
    }
}
BENCHMARK(BM_LabelPlacementCrowd)->Arg(2000)->Arg(200000)->ArgNames({"labels"})->Unit(benchmark::kMillisecond);

// Whether a score plot's tick labels stand clear of its points, as its
// axes through the origin ask at every render: twenty boxes among n dots.
void BM_ClearOfMarks(benchmark::State& state) {
    graph gr(static_cast<int>(state.range(0)));
    std::vector<QRectF> boxes;
    for (int i = 0; i < 20; ++i) boxes.emplace_back(30 + i * 28, 200 + (i % 3) * 12, 24, 12);
    for (auto _ : state) benchmark::DoNotOptimize(clearofmarks(*gr.g, boxes));
}
BENCHMARK(BM_ClearOfMarks)->Arg(2000)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

void BM_LabelledRender(benchmark::State& state) {
    graph gr(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        drawgraph(*gr.g);
        benchmark::DoNotOptimize(gr.g->drawntexts.size());
    }
}
BENCHMARK(BM_LabelledRender)->Arg(40)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Arg(200000)->ArgNames({"labels"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
