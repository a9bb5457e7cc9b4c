// Values on lines drawn for the eye: a polar grid of many rings, each
// ring's value standing on it at four places, as a fine grid of rings or
// a grid of many lines carries them. Every value that a line crosses steps
// off it to a place clear of the lines and of the data's marks; the lines
// are found once per render, the marks are filed again for each value
// that steps.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QString>

#include "graph/grcontext.h"
#include "graph/grellipse.h"
#include "graph/grrecord.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "graphbench.h"

using namespace stelk;

namespace {

void BM_RenderRingValues(benchmark::State& state) {
    const int rings = static_cast<int>(state.range(0));
    QImage bitmap(800, 800, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    g->axes = false;
    g->frame = false;
    g->fixedlabels = true;
    g->keepaspect = true;
    const std::size_t from = g->grobjects.size();
    for (int k = 1; k <= rings; ++k) addellipse(*g, 0, 0, k, k, 0, 0, 0xFF808080u, dashstyle::Solid, 0, false, true);
    markguides(*g, from);
    // Each ring's value at four places round it.
    for (int k = 1; k <= rings; ++k)
        for (const auto& [x, y] : {std::pair(0.0, 1.0), std::pair(0.0, -1.0), std::pair(1.0, 0.0), std::pair(-1.0, 0.0)})
            addtxtcenter(*g, k * x, k * y, 1, colBlack, QString::number(k), true);
    g->xscalestart = g->yscalestart = -rings - 1.0;
    g->xscaleend = g->yscaleend = rings + 1.0;
    setscale(*g);
    for (auto _ : state) benchmark::DoNotOptimize(drawgraph(*g));
    if (g->drawntexts.empty()) state.SkipWithError("no value drawn");
    state.counters["values"] = static_cast<double>(4 * rings);
    freegraph(g);
}
BENCHMARK(BM_RenderRingValues)->Arg(10)->Arg(40)->Arg(160)->ArgNames({"rings"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
