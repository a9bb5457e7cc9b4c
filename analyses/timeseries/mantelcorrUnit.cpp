#include "analyses/timeseries/mantelcorrUnit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

DistIndex mantelindex(int item) {
    // Mixed (22) is not offered; the user-supplied matrices follow Tamura.
    return static_cast<DistIndex>(item < 22 ? item : item + 1);
}

MantelCorrelogram mantelviews(const TarrayDD& cmat, int M, const std::function<void(int)>& progress) {
    MantelCorrelogram res;
    res.M = M;
    const int K = res.K = M / 2 + 1;
    res.r = TarrayD(static_cast<std::size_t>(M / 2) + 2, 0.0);
    // The mean of each diagonal d (pairs j + d, j), read along the matrix's
    // rows rather than down its diagonals, which on a large matrix misses
    // the cache at every entry. Row a holds the d-th diagonal's pair
    // j = a - d, so each diagonal is still summed in increasing j.
    {
        const int D = M / 2;
        std::vector<double> sum(static_cast<std::size_t>(D) + 1, 0.0);
        std::vector<int> count(sum.size(), 0);
        for (int a = 1; a <= M; ++a) {
            const double* row = cmat[a].data();
            (void)cmat(static_cast<std::size_t>(a), static_cast<std::size_t>(a));
            for (int b = std::max(1, a - D); b <= a; ++b) {
                const double v = row[b];
                if (v == MISSING) continue;
                sum[static_cast<std::size_t>(a - b)] += v;
                ++count[static_cast<std::size_t>(a - b)];
            }
        }
        for (int d = 0; d <= D; ++d) {
            const std::size_t at = static_cast<std::size_t>(d);
            res.r[d + 1] = count[at] ? sum[at] / count[at] : MISSING;
        }
    }

    // Periodogram of the correlogram about its mean.
    double mean = 0;
    int known = 0;
    for (int k = 1; k <= K; ++k)
        if (res.r[k] != MISSING) {
            mean += res.r[k];
            ++known;
        }
    if (known) mean /= known;
    std::vector<double> c(static_cast<std::size_t>(K) + 1, 0.0);
    for (int k = 1; k <= K; ++k) c[static_cast<std::size_t>(k)] = res.r[k] != MISSING ? res.r[k] - mean : 0.0;
    res.specy = TarrayD(static_cast<std::size_t>(K) + 1, 0.0);
    for (int l = 1; l <= K - 1; ++l) {
        double s = 0;
        for (int k = 1; k <= K; ++k) s += c[static_cast<std::size_t>(k)] * std::cos(M_PI * (l - 1) * (k - 1) / K);
        res.specy[l] = std::fabs(s) / K;
    }

    // Colour range over the whole matrix: a matrix typed by the user need not
    // be symmetric, and its last column may hold the extremes.
    res.minsim = 2147483647;
    res.maxsim = -2147483647;
    for (int a = 1; a <= M; ++a)
        for (int b = 1; b <= M; ++b) {
            const double v = cmat[a][b];
            if (v == MISSING) continue;
            res.minsim = std::min(res.minsim, v);
            res.maxsim = std::max(res.maxsim, v);
        }

    // t[q][d]: the pair at distance d around position q, stored by
    // distance so that the smoothing runs along contiguous memory.
    const std::size_t len = static_cast<std::size_t>(M) + 1;
    TarrayDD t(len, len, MISSING);
    parallelfor(std::max(M - 1, 0), [&](int k) {
        const int d = k + 1;
        double* row = t[d].data();
        for (int b = 1; b + d <= M; ++b) row[(2 * b + d) / 2] = cmat[b + d][b];
    });
    res.w2 = TarrayDD(len, len, MISSING);
    // Each distance's row is smoothed on its own, over a window that widens
    // with the distance (M^3 / 12 steps in all): the rows go to all cores.
    auto smooth = [&](int d) {
        std::vector<double> g;
        const int h = d / 4;
        const double width = d / 4.0;
        g.assign(static_cast<std::size_t>(2 * h) + 1, 0.0);
        for (int u = -h; u <= h; ++u) g[static_cast<std::size_t>(u + h)] = std::exp(-(u / width) * (u / width));
        const double* row = t[d].data();
        double* out = res.w2[d].data();
        // Positions filled at distance d: 1 + d div 2 .. M - d + d div 2.
        const int first = 1 + d / 2, last = M - d + d / 2;
        for (int q = first; q <= last; ++q) {
            if (row[q] == MISSING) continue;
            double sg = 0, s = 0;
            const int v0 = std::max(first, q - h), v1 = std::min(last, q + h);
            for (int v = v0; v <= v1; ++v) {
                const double x = row[v];
                if (x == MISSING) continue;
                const double w = g[static_cast<std::size_t>(v - q + h)];
                sg += w;
                s += w * x;
            }
            out[q] = s / sg;
        }
    };
    constexpr int stretch = 64;
    for (int first = 1; first <= M; first += stretch) {
        if (progress) progress(static_cast<int>((first - 1) * 100LL / M));
        parallelfor(std::min(stretch, M - first + 1), [&](int t) { smooth(first + t); });
    }
    return res;
}

// ---- Window half -------------------------------------------------------------------

TmantelcorrForm::TmantelcorrForm(QWidget* owner)
    : TtimeseriesForm(owner, "Mantel correlogram", "mantelcorr.html", QSize(600, 444)) {
    setObjectName("mantelcorrForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    QStringList indices;
    for (int i = 0; i < MANTEL_INDEX_COUNT; ++i) indices << distindexcaption(mantelindex(i));
    corrCombo = addcombo(panel, "Similarity index", indices, 0, "corrCombo");
    corrCombo->setMaxVisibleItems(24);
    plotCombo = addplotstylecombo(panel);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    PaintBox2 = addgraphtab("Spectrum", QSize(419, 380), "PaintBox2", &panel);
    panel->addStretch();
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");
    TMSFNCGrid2 = addgridtab("Numbers", "TMSFNCGrid2");
    PaintBox3 = addgraphtab("Scalogram", QSize(419, 380), "PaintBox3", &panel);
    panel->addStretch();
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");
    connect(corrCombo, &QComboBox::currentIndexChanged, this, &TmantelcorrForm::compute);
    connect(plotCombo, &QComboBox::currentIndexChanged, this, &TmantelcorrForm::redrawcorr);
}

void TmantelcorrForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) return refuse(fresh, "At least 2 rows and 2 columns required");
    // The new selection replaces the shown one only with its results.
    start(std::move(fresh));
}

void TmantelcorrForm::compute() {
    if (!processing) {
        if (arr) start(nullptr);
        return;
    }
    // Another index while the matrix is made: the computation starts again
    // with it, on the selection it was computing.
    restartbackground([this, taken = running_] { start(std::move(*taken)); });
}

void TmantelcorrForm::start(TmyarrayP fresh) {
    const Tmyarray& data = fresh ? *fresh : *arr;
    // Beside the similarities: the pairs by distance and the smoothed
    // scalogram of the views, and the scalogram on view.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!catalogmatrixjob(data, mantelindex(corrCombo->currentIndex()), DistForm::Similarity, this, *job, 3)) {
        if (fresh) mainForm->freearray(fresh);
        return;
    }
    // Shown first, so that the matrix of a long selection can be watched
    // and stopped.
    show();
    struct Outcome {
        MantelCorrelogram views;
        bool made = false, finite = true;
        Tsharedmatrix scalogram;
    };
    auto out = std::make_shared<Outcome>();
    // The scalogram's colours as its graph draws them now, so that the
    // picture made with the views is the one the graph shows.
    auto look = std::make_shared<grcontext>();
    if (const grcontextP g = PaintBox3->grc()) {
        look->colorscheme = g->colorscheme;
        look->invertgradient = g->invertgradient;
    }
    auto taken = std::make_shared<TmyarrayP>(std::move(fresh));
    running_ = taken;
    startbackground(
        [job, out, look](const BusyProgress& progress) {
            TarrayDD cmat;
            if (!catalogmatrices(*job, cmat)) return;
            out->made = true;
            progress(-1);
            // Values near the largest double make distances and their means
            // overflow: no such number is shown.
            const int M = job->rows;
            bool& finite = out->finite;
            for (int a = 1; a <= M && finite; ++a)
                for (int b = 1; b <= M && finite; ++b) finite = std::isfinite(cmat[a][b]);
            if (!finite) return;
            MantelCorrelogram& views = out->views;
            views = mantelviews(cmat, M, progress);
            finite = std::isfinite(views.minsim) && std::isfinite(views.maxsim);
            for (int i = 1; i <= views.K && finite; ++i) finite = std::isfinite(views.r[i]);
            for (int l = 1; l < views.K && finite; ++l) finite = std::isfinite(views.specy[l]);
            for (int d = 1; d <= M && finite; ++d)
                for (int q = 1; q <= M && finite; ++q) finite = std::isfinite(views.w2[d][q]);
            if (!finite) return;
            progress(-1);
            // The scalogram's values and their picture are made here: for
            // thousands of rows, copying the one and colouring the other
            // would hold the interface for a good part of a second.
            look->colorscalemin = views.minsim;
            look->colorscalemax = views.maxsim;
            addmatrix(*look, views.w2, 0, -M, M, 0, 0, 0, false);
            matriximage(*look, look->grobjects.back());
            out->scalogram = look->grobjects.back().matrix;
        },
        [this, out, taken] {
            // A failed matrix has shown the catalogue's message; the
            // selection it was made of goes with the work.
            if (!out->made) return;
            if (!out->finite) return showError(tooLargeMessage);
            if (*taken) adoptarray(std::move(*taken));
            res_ = std::move(out->views);
            scalogram_ = std::move(out->scalogram);
            redrawcorr();
            filltable();
            redrawspec();
            specfilltable();
            redrawarch();
        });
}

void TmantelcorrForm::redrawcorr() {
    if (res_.M < 2) return;
    grcontext& g = beginlagplot(PaintBox1, [this] { redrawcorr(); }, "Mean similarity");
    setscale(g);
    TarrayD r(static_cast<std::size_t>(res_.K) + 1);
    for (int i = 1; i <= res_.K; ++i) r[i] = res_.r[i];
    plotlagcurve(g, r, 0, plotstyle(plotCombo), {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu});
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TmantelcorrForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 2, res_.K + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Lag");
    setgridcell(TMSFNCGrid1, 1, 0, "Similarity");
    for (int i = 1; i <= res_.K; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, QString::number(i - 1));
        setgridcell(TMSFNCGrid1, 1, i, lagnumber(res_.r[i]));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

void TmantelcorrForm::redrawspec() {
    if (res_.M < 2) return;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { redrawspec(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Frequency";
        g.ylabeltext = "Power";
    }
    setscale(g);
    TarrayD s(static_cast<std::size_t>(res_.K));
    for (int l = 1; l <= res_.K - 1; ++l) s[l] = res_.specy[l];
    plotlines(g, s, 0, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    PaintBox2->endplot();
}

void TmantelcorrForm::specfilltable() {
    TMSFNCGrid2->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid2, 2, res_.K);
    setgridcell(TMSFNCGrid2, 0, 0, "Frequency");
    setgridcell(TMSFNCGrid2, 1, 0, "Power");
    for (int l = 1; l <= res_.K - 1; ++l) {
        setgridcell(TMSFNCGrid2, 0, l, QString::number(l - 1));
        setgridcell(TMSFNCGrid2, 1, l, lagnumber(res_.specy[l]));
    }
    TMSFNCGrid2->setUpdatesEnabled(true);
}

void TmantelcorrForm::redrawarch() {
    if (res_.M < 2 || !scalogram_) return;
    bool fresh = false;
    grcontext& g = PaintBox3->beginplot([this] { redrawarch(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Position";
        g.ylabeltext = "Distance";
        g.negativey = true;
        g.colorscaletitle = "Similarity";
    }
    setscale(g);
    const double M = res_.M;
    addmatrix(g, scalogram_, 0, -M, M, 0, 0, 0, false);
    g.colorscale = true;
    g.colorscalemin = res_.minsim;
    g.colorscalemax = res_.maxsim;
    g.xscalestart = 0;
    g.xscaleend = M;
    g.yscalestart = -M;
    g.yscaleend = 0;
    setscale(g);
    PaintBox3->endplot();
}

}  // namespace stelk
