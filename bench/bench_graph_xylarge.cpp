// An XY graph of 200,000 points as the plot windows build it from a large
// table: a dot per point and its row's name as a hidden label (shown when
// the window's labels are switched on), the range fitted to the points.
// "Build" times making the objects in a new graph, "Replot" emptying a
// graph that showed them and building them again (as an option change
// does), "Draw" one render of the built graph at the window's size.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QStringList>
#include <random>

#include "graph/grbuilders.h"
#include "graph/grcontext.h"
#include "graph/grlines.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graphbench.h"
#include "numlib/arrays.h"

using namespace stelk;

namespace {

struct xydata {
    TarrayD x, y;
    QStringList names;
    explicit xydata(int n) : x(static_cast<std::size_t>(n) + 1), y(static_cast<std::size_t>(n) + 1) {
        // Whole numbers 0..1000, as the large tables of the windows' probes.
        std::mt19937 gen(20240611u);
        std::uniform_int_distribution<int> pick(0, 1000);
        names.reserve(n);
        for (int i = 1; i <= n; ++i) {
            x[i] = pick(gen);
            y[i] = pick(gen);
            names << QStringLiteral("Row %1").arg(i);
        }
    }
};

void build(grcontext& g, const xydata& d) {
    plotxy(g, d.x, d.y, 0xFF0000FFu, false);
    plotlabels(g, d.x, d.y, colBlack, d.names, false, false);
    autoscale(g, true, true);
}

void BM_XYBuild(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grcontextP g = creategraph(&bitmap, nullptr, nullptr);
        build(*g, d);
        benchmark::DoNotOptimize(g->grobjects.data());
        state.PauseTiming();
        freegraph(g);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_XYBuild)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

void BM_XYReplot(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    build(*g, d);
    for (auto _ : state) {
        cleargraph(*g);
        build(*g, d);
        benchmark::DoNotOptimize(g->grobjects.data());
    }
    freegraph(g);
}
BENCHMARK(BM_XYReplot)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

void BM_XYDraw(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    build(*g, d);
    for (auto _ : state) benchmark::DoNotOptimize(drawgraph(*g));
    freegraph(g);
}
BENCHMARK(BM_XYDraw)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

// The points with their rows' symbols by name (a few names repeated down
// the rows, as a sheet's symbol column holds them), as the windows that
// draw each row's own symbol build them.
void BM_RowSymbolsBuild(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QStringList symbols;
    symbols.reserve(d.names.size());
    for (qsizetype i = 0; i < d.names.size(); ++i) symbols << (i % 3 == 2 ? QStringLiteral("Fill diamond") : QStringLiteral("Dot"));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    TarrayCol colours(d.x.length(), colBlack);
    for (auto _ : state) {
        cleargraph(*g);
        plotsymbols(*g, d.x, d.y, 1, symbols, d.names, colours, false);
        benchmark::DoNotOptimize(g->grobjects.data());
    }
    freegraph(g);
}
BENCHMARK(BM_RowSymbolsBuild)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

// The same points with a horizontal and a vertical error bar each, as the
// XY graph with error bars draws them: four objects a row.
void BM_XYErrorBarsDraw(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    build(*g, d);
    for (std::size_t i = 1; i < d.x.length(); ++i) {
        addhoribarline(*g, d.x[i] - 5, d.x[i] + 5, d.y[i], 1, colBlack, dashstyle::Solid);
        addvertbarline(*g, d.y[i] - 5, d.y[i] + 5, d.x[i], 1, colBlack, dashstyle::Solid);
    }
    for (auto _ : state) benchmark::DoNotOptimize(drawgraph(*g));
    freegraph(g);
}
BENCHMARK(BM_XYErrorBarsDraw)->Arg(200000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

// A spectrum drawn as one line through every frequency (as the periodogram
// draws a long series' powers), its upper half beyond the Nyquist edge of
// the plot: one render at the window's size.
void BM_SpectrumLineDraw(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    TarrayD f(n + 1), p(n + 1);
    std::mt19937 gen(20240611u);
    std::exponential_distribution<double> power(1.0);
    for (std::size_t i = 1; i <= n; ++i) {
        f[i] = static_cast<double>(i) / static_cast<double>(n);
        p[i] = power(gen);
    }
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    addpolyline(*g, f, p, 2, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    autoscale(*g, false, true);
    g->xscaleend /= 2;
    setscale(*g);
    for (auto _ : state) benchmark::DoNotOptimize(drawgraph(*g));
    freegraph(g);
}
BENCHMARK(BM_SpectrumLineDraw)->Arg(200000)->Arg(1600000)->ArgNames({"vertices"})->Unit(benchmark::kMillisecond);

// The Graph window's column plot of a large table: four columns drawn as
// lines, a segment between each row and the next, the range fitted to
// them (autoscale, with the room the lines keep from the frame).
void BM_ColumnLinesFit(benchmark::State& state) {
    const xydata d(static_cast<int>(state.range(0)));
    QImage bitmap(540, 400, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    for (int k = 0; k < 4; ++k) plotlines(*g, k % 2 ? d.x : d.y, 1, 0xFF0000FFu, dashstyle::Solid, false, -1);
    for (auto _ : state) {
        autoscale(*g, false, true);
        benchmark::DoNotOptimize(g->yscaleend);
    }
    freegraph(g);
}
BENCHMARK(BM_ColumnLinesFit)->Arg(200000)->ArgNames({"rows"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
