// The ternary maps: the gridded map of 1,000 distinct points (point merge,
// spline system and grid) and the density map of 10,000 points, each
// computed afresh, and a re-plot of the ternary window that keeps its data
// and so reuses the grid.
#include <benchmark/benchmark.h>

#include "benchapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <cstdio>
#include <random>

#include "app/mainUnit.h"
#include "forms/ternarymaps.h"
#include "graph/grcontext.h"
#include "numlib/ternarygrid.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "plots/ternaryUnit.h"

using namespace stelk;

namespace {

// n compositions as ternary points with a value each; every point twice,
// so that the merge has work to do.
void makepoints(int n, TarrayD& x, TarrayD& y, TarrayD& z) {
    std::mt19937_64 rng(7);
    std::gamma_distribution<double> part(2.0);
    x = TarrayD(static_cast<std::size_t>(2 * n) + 1);
    y = x;
    z = x;
    for (int i = 1; i <= n; ++i) {
        const double a = part(rng), b = part(rng), c = part(rng);
        ternarypoint(a, b, c, x[i], y[i]);
        z[i] = a - c;
        x[n + i] = x[i];
        y[n + i] = y[i];
        z[n + i] = b;
    }
}

void BM_trigrid(benchmark::State& state) {
    TarrayD x, y, z;
    makepoints(static_cast<int>(state.range(0)), x, y, z);
    QImage bitmap(380, 380, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    for (auto _ : state) {
        cleargraph(*g);
        Tternarymapcache cache;
        benchmark::DoNotOptimize(trigrid(*g, x, y, z, cache));
    }
    freegraph(g);
}
BENCHMARK(BM_trigrid)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_tridensity(benchmark::State& state) {
    TarrayD x, y, z;
    makepoints(static_cast<int>(state.range(0)) / 2, x, y, z);
    QImage bitmap(380, 380, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    for (auto _ : state) {
        cleargraph(*g);
        Tternarymapcache cache;
        tridensity(*g, x, y, cache);
    }
    freegraph(g);
}
BENCHMARK(BM_tridensity)->Arg(10000)->Unit(benchmark::kMillisecond);

TternaryForm* gWindow = nullptr;

// A re-plot after an option change: the grid of the same data is reused.
void BM_replotwithmap(benchmark::State& state) {
    for (auto _ : state) gWindow->columnsplot();
}
BENCHMARK(BM_replotwithmap)->Unit(benchmark::kMillisecond);

void fillSheet(TmainForm& form, int n) {
    TarrayD x, y, z;
    std::mt19937_64 rng(3);
    std::gamma_distribution<double> part(2.0);
    TSheet& s = form.currentSheet();
    s.beginUpdate();
    s.setSize(8, 3 + n);
    for (int r = 3; r < 3 + n; ++r) {
        const double a = part(rng), b = part(rng), c = part(rng);
        s.setCell(4, r, formatShortest(a));
        s.setCell(5, r, formatShortest(b));
        s.setCell(6, r, formatShortest(c));
        s.setCell(7, r, formatShortest(a - c));
    }
    s.endUpdate();
    s.selectRange(4, 3, 7, 3 + n - 1);
}

}  // namespace

int main(int argc, char** argv) {
    bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    fillSheet(form, 1000);
    auto* w = new TternaryForm(&form);
    w->execute();
    w->mapRadio->setChecked(true);
    gWindow = w;
    return bench::runbenchmarks(argc, argv);
}
