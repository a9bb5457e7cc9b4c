// A colour-mapped 1000 x 1000 matrix rendered on screen, as SVG and as PDF,
// on a graph of the default window size. "First" renders build the colour
// image anew (new values each time); the others reuse the kept image, as a
// resize or an export of an unchanged graph does.
#include <benchmark/benchmark.h>

#include <cmath>

#include "graph/grcontext.h"
#include "graph/grmatrix.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graphbench.h"

using namespace stelk;

namespace {

constexpr int kSide = 1000;

TarrayDD values() {
    TarrayDD m(kSide + 1, kSide + 1);
    for (int r = 1; r <= kSide; ++r)
        for (int c = 1; c <= kSide; ++c) m(r, c) = std::sin(r * 0.01) * std::cos(c * 0.013);
    return m;
}

struct graph {
    QImage bitmap{640, 480, QImage::Format_ARGB32_Premultiplied};
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    explicit graph(const TarrayDD& m) {
        g->colorscalemin = -1;
        g->colorscalemax = 1;
        g->colorscale = true;
        addmatrix(*g, m, 0, 0, 1, 1, 0, 0, true);
        g->xscalestart = g->yscalestart = 0;
        g->xscaleend = g->yscaleend = 1;
        setscale(*g);
    }
    ~graph() { freegraph(g); }
};

enum class target { screen, svg, pdf };

void render(grcontext& g, target t) {
    g.svgfile.clear();
    g.pdffile.clear();
    g.svg = t == target::svg;
    g.pdf = t == target::pdf;
    drawgraph(g);
    g.svg = g.pdf = false;
}

void BM_MatrixRender(benchmark::State& state) {
    const auto t = static_cast<target>(state.range(0));
    const TarrayDD m = values();
    graph gr(m);
    render(*gr.g, t);  // the kept image is made once
    for (auto _ : state) {
        render(*gr.g, t);
        benchmark::DoNotOptimize(gr.g->svgfile.size() + gr.g->pdffile.size());
    }
}
BENCHMARK(BM_MatrixRender)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"target"})->Unit(benchmark::kMillisecond);

void BM_MatrixRenderFirst(benchmark::State& state) {
    const auto t = static_cast<target>(state.range(0));
    const TarrayDD m = values();
    for (auto _ : state) {
        graph gr(m);  // new values: the colour image is built in this render
        render(*gr.g, t);
        benchmark::DoNotOptimize(gr.g->svgfile.size() + gr.g->pdffile.size());
    }
}
BENCHMARK(BM_MatrixRenderFirst)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"target"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
