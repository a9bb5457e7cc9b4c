// Label placement of a scatter plot whose points all carry their names, as
// an ordination's score plot does: n points in a few clusters on a graph
// of the default window size, each a dot with a label. "Placement" times
// the placement alone (the render calls it before its layers); "Render"
// a whole render on screen, every label drawn or left out. "Crowd" places
// the labels of points nearly all crowded into a spot a few pixels wide,
// as scores are where outliers stretch the axes. "ClearOfMarks" asks
// whether a few boxes stand clear of the points. "Triplot" renders a
// constrained ordination's triplot: sites and species, each a dot with its
// name, and variables' arrows with their names, which the render places
// first and shrinks the type for (at the default window's graph and at a
// small one); "ScorePlot" renders an ordination's scores with their
// names, rows and columns of the table or rows only; "Crowded" renders n
// labels of points crowded into a small part of the plot, where most
// labels need leader lines and some are left out, so that the render
// tries the least type too. "CurveNames" renders
// a crowd of named curves (individual rarefaction's), named in a column
// beside the plot or at the curves' ends. "PieLabels" renders a pie of n
// slices each named at the end of its leader line, as the pie chart
// window names them: the names of thin slices meet and are shortened or
// left out, names that all start alike ("Taxon number 17").
#include <benchmark/benchmark.h>

#include <QPainter>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "graph/grarcs.h"
#include "graph/grbuilders.h"
#include "graph/grcontext.h"
#include "graph/grrender.h"
#include "graph/grplacemarks.h"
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

// A fixed sequence of uniform numbers, so that every run draws the same.
struct sequence {
    unsigned state = 977u;
    double operator()() {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFFFF) / 16777216.0;
    }
};

// Sites in two clusters and species along a gradient, every one a dot and
// a name of 4 to 14 characters, and `variables` arrows of very different
// lengths with their names.
void triplot(grcontext& g, int sites, int species, int variables) {
    sequence u;
    auto name = [&u](const char* stem, int i) {
        return QStringLiteral("%1%2").arg(QString::fromLatin1(stem).left(2 + static_cast<int>(u() * 11))).arg(i);
    };
    for (int i = 0; i < sites; ++i) {
        const double x = (i % 2 ? 1.2 : -0.8) + 0.5 * (u() - 0.5), y = 0.9 * (u() - 0.5);
        adddot(g, x, y, 1, 0xFF000000u);
        addtxt(g, x, y, 2, colBlack, name("Sitewetlandmarsh", i + 1), true);
    }
    for (int j = 0; j < species; ++j) {
        const double x = 3 * (u() - 0.5), y = 2 * (u() - 0.5);
        adddot(g, x, y, 1, 0xFFFF0000u);
        addtxt(g, x, y, 2, 0xFFFF0000u, name("Speciesgenusname", j + 1), true);
    }
    for (int k = 0; k < variables; ++k) {
        const double a = 6.2831853 * u(), r = 0.2 + 1.2 * u() * u();
        addbiplotarrow(g, r * std::cos(a), r * std::sin(a), 1, 0xFF008000u, 0xFF0000FFu, name("Conductivity", k + 1));
    }
    autoscale(g, true, true);
}

// n labelled points, all but a few in a spot a tenth of the plot across.
void crowded(grcontext& g, int n) {
    sequence u;
    for (int i = 0; i < n; ++i) {
        const double s = i % 10 == 0 ? 1 : 0.1;
        const double x = s * (u() - 0.5), y = s * (u() - 0.5);
        adddot(g, x, y, 1, 0xFF0000FFu);
        addtxt(g, x, y, 2, colBlack, QStringLiteral("Core %1 %2").arg(i + 1).arg(QString(static_cast<int>(u() * 9), QChar('x'))), true);
    }
    autoscale(g, true, true);
}

void render(benchmark::State& state, QSize size, const std::function<void(grcontext&)>& fill) {
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    grcontextP g = creategraph(&bitmap, nullptr, nullptr);
    fill(*g);
    drawgraph(*g);
    for (auto _ : state) {
        drawgraph(*g);
        benchmark::DoNotOptimize(g->drawntexts.size());
    }
    state.counters["leftout"] = static_cast<double>(g->labelsleftout.size());
    state.counters["notes"] = g->textsleftout;
    state.counters["pointsize"] = g->fontsize * 0.75;
    freegraph(g);
}

// sites, variables; graph width (its height three quarters of it).
void BM_TriplotRender(benchmark::State& state) {
    const int w = static_cast<int>(state.range(2));
    render(state, QSize(w, w * 3 / 4), [&](grcontext& g) {
        triplot(g, static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 2, static_cast<int>(state.range(1)));
    });
}
BENCHMARK(BM_TriplotRender)
    ->Args({24, 14, 640})
    ->Args({24, 14, 430})
    ->Args({70, 14, 640})
    ->ArgNames({"sites", "variables", "width"})
    ->Unit(benchmark::kMillisecond);

// A score plot of an ordination whose rows and columns are both named (a
// correspondence analysis of 28 samples by 18 taxa) or of named rows only
// (a principal components analysis of 45 rows): sites, species; graph
// width (its height three quarters of it).
void BM_ScorePlotRender(benchmark::State& state) {
    const int w = static_cast<int>(state.range(2));
    render(state, QSize(w, w * 3 / 4), [&](grcontext& g) {
        triplot(g, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
    });
}
BENCHMARK(BM_ScorePlotRender)
    ->Args({28, 18, 640})
    ->Args({28, 18, 430})
    ->Args({45, 0, 640})
    ->Args({45, 0, 430})
    ->ArgNames({"sites", "species", "width"})
    ->Unit(benchmark::kMillisecond);

void BM_CrowdedRender(benchmark::State& state) {
    const int w = static_cast<int>(state.range(1));
    render(state, QSize(w, w * 3 / 4), [&](grcontext& g) { crowded(g, static_cast<int>(state.range(0))); });
}
BENCHMARK(BM_CrowdedRender)
    ->Args({40, 640})
    ->Args({40, 430})
    ->Args({60, 430})
    ->Args({200, 640})
    ->Args({1000, 640})
    ->ArgNames({"labels", "width"})
    ->Unit(benchmark::kMillisecond);

// n curves as individual rarefaction draws them: three reach far along the
// axis, the rest end in one crowd near its foot, each named in its colour,
// in a column beside the plot (column 1) or at its end (column 0).
void curves(grcontext& g, int n, bool column) {
    sequence u;
    for (int i = 0; i < n; ++i) {
        const bool far = i % 15 == 1;
        const double endx = far ? 2000 + 1000 * u() : 10 + 70 * u(), endy = far ? 30 + 15 * u() : 3 + 17 * u();
        TarrayD x(21), y(21);
        for (int k = 1; k <= 20; ++k) {
            x[k] = 1 + (endx - 1) * (k - 1) / 19.0;
            y[k] = 1 + (endy - 1) * (1 - std::exp(-4.0 * (k - 1) / 19.0)) / (1 - std::exp(-4.0));
        }
        const TColor colour = 0xFF000000u | ((37u * static_cast<unsigned>(i) % 200u) << 16) | ((91u * static_cast<unsigned>(i)) % 200u);
        addpolyline(g, x, y, 2, colour, dashstyle::Solid, false, -1.0);
        const QString name = QStringLiteral("Sample %1 core GC-%2").arg(i + 1).arg(10 + i);
        if (column)
            addcolumnname(g, x[20], y[20], colour, name);
        else
            addtxtname(g, x[20] - 1, y[20], 1, colour, name);
    }
    autoscale(g, true, true);
}

// Renders of the crowd of curves; "notes" counts the texts the render left
// out with a note (names at the curves' ends, or in a column the bitmap is
// too short for).
void BM_CurveNamesRender(benchmark::State& state) {
    render(state, QSize(640, static_cast<int>(state.range(2))),
           [&](grcontext& g) { curves(g, static_cast<int>(state.range(0)), state.range(1) != 0); });
}
BENCHMARK(BM_CurveNamesRender)
    ->Args({12, 1, 340})
    ->Args({12, 0, 340})
    ->Args({45, 1, 700})
    ->Args({45, 0, 700})
    ->Args({200, 1, 2900})
    ->ArgNames({"curves", "column", "height"})
    ->Unit(benchmark::kMillisecond);

// A pie of n slices of unequal sizes, each named beside it: the names
// stand where the window puts them (fixed labels), right of the pie
// starting there and left of it ending there.
void BM_PieLabelsRender(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    render(state, QSize(371, 500), [n](grcontext& g) {
        g.axes = false;
        g.frame = false;
        g.keepaspect = true;
        g.fixedlabels = true;
        sequence u;
        std::vector<double> size(static_cast<std::size_t>(n));
        double total = 0;
        for (double& v : size) total += v = 1 + 49 * u();
        double a = 0;
        for (int i = 0; i < n; ++i) {
            const double sweep = 360 * size[static_cast<std::size_t>(i)] / total;
            addsector(g, a, a + sweep, 100, 0, 0, 1, 0xFF000000u | (37u * static_cast<unsigned>(i) % 255u) << 8,
                      dashstyle::Solid, false, false);
            // Clockwise from the top, as the window draws its slices.
            const double m = std::numbers::pi / 2 - (a + sweep / 2) * std::numbers::pi / 180;
            const double c = std::cos(m), s = std::sin(m);
            const QString name = QStringLiteral("Taxon number %1").arg(i);
            if (c >= 0)
                addtxt(g, 120 * c, 120 * s, 2, 0xFF000000u, QStringLiteral(" ") + name, true);
            else
                addtxtright(g, 120 * c, 120 * s, 2, 0xFF000000u, name + QStringLiteral("  "), true);
            grobject& label = g.grobjects.back();
            label.x1r = 105 * c;
            label.y1r = 105 * s;
            a += sweep;
        }
        g.xscalestart = g.yscalestart = -230;
        g.xscaleend = g.yscaleend = 230;
        setscale(g);
    });
}
BENCHMARK(BM_PieLabelsRender)->Arg(20)->Arg(100)->Arg(300)->ArgNames({"slices"})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return stelk::bench::rungraphbenchmarks(argc, argv); }
