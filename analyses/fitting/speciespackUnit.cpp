#include "analyses/fitting/speciespackUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/levmar.h"
#include "numlib/parallel.h"
#include "platform/eventloop.h"

namespace stelk {

GaussianFit fitgaussian(const TarrayD& x, const TarrayD& y, int K, double minx, double maxx) {
    GaussianFit f;
    // Without pairs there is nothing to fit: the taxon is absent.
    if (K < 1) {
        f.r2 = MISSING;
        return f;
    }
    double ymax = -2147483647.0;
    for (int k = 1; k <= K; ++k) ymax = std::max(ymax, y[k]);
    double a = 0, u = 1, t = 1;
    if (ymax != 0) {
        // Start: the largest abundance, the abundance-weighted mean of the
        // gradient, and the spread of the gradient where the taxon is present.
        double sxy = 0, sy = 0;
        for (int k = 1; k <= K; ++k) {
            sxy += x[k] * y[k];
            sy += y[k];
        }
        a = ymax;
        u = sxy / sy;
        double q = 0;
        int c = 0;
        for (int k = 1; k <= K; ++k)
            if (y[k] > 0) {
                q += (x[k] - u) * (x[k] - u);
                ++c;
            }
        t = std::sqrt(q / c);
        if (t == 0) {
            t = (maxx - minx) / 100;
        } else {
            std::vector<double> par = {a, u, t, 0};
            lmstatus status;
            lmminimize(3, par, x, y, K, 8, false, lmdefaultcontrol, status, 0);
            a = par[0];
            u = par[1];
            t = par[2];
            f.fitted = true;
            f.converged = lmfailure(status.outcome) == nullptr;
        }
    }
    f.a = a;
    f.u = u;
    // The model holds t squared: its sign means nothing.
    f.t = std::fabs(t);
    double ybar = 0;
    for (int k = 1; k <= K; ++k) ybar += y[k] / K;
    double ssres = 0, sstot = 0;
    for (int k = 1; k <= K; ++k) {
        const double e = y[k] - a * std::exp(-(x[k] - u) * (x[k] - u) / (2 * t * t));
        ssres += e * e;
        sstot += (y[k] - ybar) * (y[k] - ybar);
    }
    f.r2 = sstot > 0 ? 1 - ssres / sstot : MISSING;
    return f;
}

std::vector<GaussianFit> speciespack(const TarrayDD& arr, int rows, int taxa, double& minx, double& maxx,
                                     const std::function<void(int)>& progress) {
    minx = 2147483647.0;
    maxx = -2147483647.0;
    for (int i = 1; i <= rows; ++i)
        if (arr[i][1] != MISSING) {
            minx = std::min(minx, arr[i][1]);
            maxx = std::max(maxx, arr[i][1]);
        }
    std::vector<GaussianFit> fits(static_cast<std::size_t>(std::max(taxa, 0)));
    // Hundreds of taxa of thousands of samples: each taxon's fit is its
    // own, so they go to all cores, in stretches with progress between.
    const double lo = minx, hi = maxx;
    auto fit = [&](int j) {
        TarrayD x(static_cast<std::size_t>(rows) + 1), y(x.length());
        int K = 0;
        for (int i = 1; i <= rows; ++i)
            if (arr[i][1] != MISSING && arr[i][j + 1] != MISSING) {
                ++K;
                x[K] = arr[i][1];
                y[K] = arr[i][j + 1];
            }
        fits[static_cast<std::size_t>(j - 1)] = fitgaussian(x, y, K, lo, hi);
    };
    constexpr int stretch = 16;
    for (int first = 1; first <= taxa; first += stretch) {
        if (progress) progress(static_cast<int>((first - 1) * 100LL / taxa));
        parallelfor(std::min(stretch, taxa - first + 1), [&](int k) { fit(first + k); });
    }
    return fits;
}

TspeciespackForm::TspeciespackForm(QWidget* owner)
    : TtabbedForm(owner, "Species packing (Gaussian)", "speciespack.html", QSize(541, 409)) {
    setObjectName("speciespackForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(381, 346), "PaintBox1", &panel);
    taxaCombo = addcombo(panel, "Show taxa", {}, -1, "taxaCombo");
    flipCheck = addcheck(panel, "Flip axes", "flipCheck", false);
    statusLabel = addvaluelabel(panel, "", "statusLabel", "");
    statusLabel->setWordWrap(true);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    connect(taxaCombo, &QComboBox::currentIndexChanged, this, &TspeciespackForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TspeciespackForm::columnsplot);
}

void TspeciespackForm::execute() {
    if (processing) return;
    // The Gaussian fits divide by squares of the positions and abundances:
    // values so small that their squares vanish are refused with the large.
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    if (!fresh) return;
    if (fresh->numcolumns < 2) return refuse(fresh, "At least two columns required");
    // The curves are spread along the gradient: one position for every
    // sample gives them no width.
    double lo = MISSING, hi = MISSING;
    for (int i = 1; i <= fresh->numrows; ++i)
        if (const double g = fresh->arr[i][1]; g != MISSING) {
            lo = lo == MISSING ? g : std::min(lo, g);
            hi = hi == MISSING ? g : std::max(hi, g);
        }
    // A gradient without a single position has no values, not no variation.
    if (lo == MISSING) return refuse(fresh, emptycolumnrefusal(fresh->arr, fresh->numrows, 1, fresh->colnames));
    if (!(hi > lo)) return refuse(fresh, "The gradient (first column) has no variation");
    // Hundreds of fits on a large table take a while: they run in the
    // background, with the bar and Stop, and a stopped run leaves what the
    // window showed, with the data it came from.
    const int N = fresh->numcolumns - 1;
    auto data = std::make_shared<TmyarrayP>(std::move(fresh));
    struct Fits {
        std::vector<GaussianFit> fits;
        double lowest = 0, highest = 0;
        bool halted = false;
    };
    auto r = std::make_shared<Fits>();
    show();
    startbackground(
        [data, r, N](const BusyProgress& progress) {
            const Tmyarray& d = **data;
            try {
                r->fits = speciespack(d.arr, d.numrows, N, r->lowest, r->highest, progress);
            } catch (const ComputationStopped&) {
                r->halted = true;
            }
        },
        [this, data, r] {
            // A window stopped before it showed any fits has nothing to
            // show, and goes, as a failed one does.
            if (r->halted) {
                if (!computed) hide();
                return;
            }
            showfits(std::move(*data), std::move(r->fits), r->lowest, r->highest);
        });
}

void TspeciespackForm::showfits(TmyarrayP fresh, std::vector<GaussianFit> fits, double lowest, double highest) {
    const int N = fresh->numcolumns - 1;
    adoptarray(std::move(fresh));
    fits_ = std::move(fits);
    minx = lowest;
    maxx = highest;
    computed = true;
    QStringList failed;
    for (int j = 1; j <= N; ++j)
        if (!fits_[static_cast<std::size_t>(j - 1)].converged) failed << colname(j + 1);
    statusLabel->setText(failed.isEmpty() ? QString() : "Fit did not converge: " + failed.join(", "));
    const QSignalBlocker quiet(taxaCombo);
    taxaCombo->clear();
    taxaCombo->addItem("All");
    for (int j = 2; j <= arr->numcolumns; ++j) taxaCombo->addItem(colname(j));
    taxaCombo->setCurrentIndex(0);
    // The list of taxa whose fit failed wraps within the width the other
    // options need, rather than widen the column and squeeze the graph.
    statusLabel->setMaximumWidth(std::max({taxaCombo->sizeHint().width(), graphsetButton->sizeHint().width(),
                                           flipCheck->sizeHint().width()}));
    columnsplot();
    filltable();
}

void TspeciespackForm::columnsplot() {
    if (!computed) return;
    const int N = static_cast<int>(fits_.size());
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = colname(1);
        g.ylabeltext = "Abundance";
    }
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    // Curves of colours that show on white; one that takes an earlier
    // curve's colour again differs by its dash.
    const std::vector<serieslook> palette = strokedseries(N, g.discretecolorscheme);
    setscale(g);
    TarrayD xs(201), ys(201);
    for (int k = 1; k <= 200; ++k) xs[k] = minx + (k - 1) / 199.0 * (maxx - minx);
    const int shown = taxaCombo->currentIndex();
    g.legend = shown <= 0;
    if (shown <= 0) {
        g.legendstringlist.clear();
        g.legendcolors = TarrayCol(static_cast<std::size_t>(N) + 1);
    } else {
        g.title = colname(shown + 1);
    }
    for (int j = 1; j <= N; ++j) {
        if (shown > 0 && j != shown) continue;
        const GaussianFit& f = fits_[static_cast<std::size_t>(j - 1)];
        for (int k = 1; k <= 200; ++k) ys[k] = f.a * std::exp(-(xs[k] - f.u) * (xs[k] - f.u) / (2 * f.t * f.t));
        if (shown <= 0) {
            const serieslook& look = palette[static_cast<std::size_t>(j - 1)];
            g.legendstringlist << colname(j + 1);
            g.legendcolors[static_cast<std::size_t>(j)] = look.colour;
            addpolyline(g, xs, ys, 1, look.colour, seriesdash(look.round), flip, -1.0);
        } else {
            addpolyline(g, xs, ys, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1.0);
            TarrayD gx(static_cast<std::size_t>(arr->numrows) + 1), gy(gx.length());
            for (int i = 1; i <= arr->numrows; ++i) {
                gx[i] = arr->arr[i][1];
                gy[i] = arr->arr[i][j + 1];
            }
            plotsymbols(g, gx, gy, 1, rowsymbols_, rownames_, arr->rowcolors, flip);
        }
    }
    autoscale(g, flip, !flip);
    PaintBox1->endplot();
}

void TspeciespackForm::filltable() {
    const int N = static_cast<int>(fits_.size());
    const NumFormat fmt = resultformat();
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, N + 1, 5);
    setgridcell(TMSFNCGrid1, 0, 0, "");
    const char* rows[] = {"Optimum", "Tolerance", "Maximum", "R^2"};
    for (int r = 0; r < 4; ++r) setgridcell(TMSFNCGrid1, 0, r + 1, rows[r]);
    for (int j = 1; j <= N; ++j) {
        const GaussianFit& f = fits_[static_cast<std::size_t>(j - 1)];
        setgridcell(TMSFNCGrid1, j, 0, colname(j + 1));
        setgridcell(TMSFNCGrid1, j, 1, fmt(f.u, 5));
        setgridcell(TMSFNCGrid1, j, 2, fmt(f.t, 5));
        setgridcell(TMSFNCGrid1, j, 3, fmt(f.a, 5));
        setgridcell(TMSFNCGrid1, j, 4, f.r2 == MISSING ? QString("-") : fmt(f.r2, 5));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
