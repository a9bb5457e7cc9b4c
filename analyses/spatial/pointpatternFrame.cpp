/*
 * Takes point pairs from the sheet, compares a distance statistic of them with the same statistic
 * of random patterns, and shows curves, a table and a p value. takepoints checks a selection and
 * only then replaces the window's points and rectangle. compute copies these into a background
 * task whose results gather in a shared block, and the finishing step moves them into the fields.
 * columnsplot and filltable read only those fields, so they can run again without new computing. A
 * derived window adds its controls between the base constructor and endpanel, in the order they
 * are to appear.
 */
#include "analyses/spatial/pointpatternFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/numtext.h"

namespace stelk {

// ---- The frame ----------------------------------------------------------------------

TpointpatternForm::TpointpatternForm(QWidget* owner, const QString& caption, const QString& helppage,
                                     QSize bitmapsize, int gridcolumnwidth)
    : TpairsForm(owner, caption, helppage, QSize(640, 480)) {
    PaintBox1 = addgraphtab("Plot", bitmapsize, "PaintBox1", &panel);
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(gridcolumnwidth);
}

// Must run before the first startwork, which hands computeButton over to be disabled during the
// work.
void TpointpatternForm::addcomputebutton(std::function<void()> onclick) {
    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    connect(computeButton, &QPushButton::clicked, this, std::move(onclick));
}

void TpointpatternForm::endpanel() {
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
}

// measure runs inside takepairs, before the new selection is adopted, and writes only to locals.
// The fields change together after takepairs succeeds, so a refusal cannot leave new points beside
// an old rectangle.
bool TpointpatternForm::takepoints(bool zeroarea, int most) {
    double rx = 0, ry = 0, area = 0;
    PatternRect rc;
    auto measure = [&](const TarrayD& x, const TarrayD& y) -> QString {
        // A most of 0 means no limit.
        if (most > 0 && static_cast<int>(x.count()) > most)
            return toomanypoints(x.count(), most);
        // Distances, bins and the random patterns all need a finite box.
        if (QString m = measurablepoints(x, y); !m.isEmpty()) return m;
        // Element 0 is unused padding and would distort the extremes, so the scan starts one
        // later. pairedcolumns has already refused fewer than two pairs, so the range is not
        // empty.
        const auto [x0, x1] = std::minmax_element(x.storage().begin() + 1, x.storage().end());
        const auto [y0, y1] = std::minmax_element(y.storage().begin() + 1, y.storage().end());
        // Widened about the centre by 0.1 %, so that no point lies on an edge.
        auto widen = [](double lo, double hi, double& a, double& b) {
            // For 0 to 10 the centre is 5 and the half width 5.005, giving -0.005 to 10.005. Equal
            // ends give a half width of 0 and stay equal.
            const double c = (lo + hi) / 2, half = (hi - lo) / 2 * 1.001;
            a = c - half;
            b = c + half;
        };
        widen(*x0, *x1, rc.minx, rc.maxx);
        widen(*y0, *y1, rc.miny, rc.maxy);
        // These extents stay unwidened, unlike rc; compute takes the diagonal from them.
        rx = *x1 - *x0;
        ry = *y1 - *y0;
        // Points on one horizontal or vertical line, such as (1, 5) and (3, 5), give an area of 0,
        // which is refused only when zeroarea is set.
        area = (rc.maxx - rc.minx) * (rc.maxy - rc.miny);
        // Checked before the new points replace the old, so that a window
        // that shows results keeps computable data.
        return zeroarea && !(area > 0) ? QString("Zero area") : QString();
    };
    TarrayD x, y;
    TarrayI r;
    if (!takepairs(x, y, r, measure)) return false;
    N = static_cast<int>(x.count());
    vec1 = std::move(x);
    vec2 = std::move(y);
    rows = std::move(r);
    rangex = rx;
    rangey = ry;
    rect = rc;
    A = area;
    return true;
}

void TpointpatternForm::startwork(std::function<void(const Progress&)> work, std::function<void()> finish) {
    startbackground(std::move(work), std::move(finish), {computeButton});
}

// ---- Correlation length and spanning tree -----------------------------------------

void distancebins(int bins, double top, TarrayD& counts, TarrayD* centres) {
    counts.setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    if (!centres) return;
    centres->setlength(static_cast<std::size_t>(bins) + 1, 0.0);
    // With 10 bins up to 50 the centres run from 2.5 to 47.5 in steps of 5.
    for (int j = 1; j <= bins; ++j) (*centres)[j] = (j - 0.5) * top / bins;
}

TdistributionForm::TdistributionForm(QWidget* owner, const QString& caption, const QString& helppage,
                                     int gridcolumnwidth, const QString& symbol, int defaultbins,
                                     DistanceStatistic statistic)
    : TpointpatternForm(owner, caption, helppage, QSize(459, 414), gridcolumnwidth),
      symbol_(symbol),
      defaultbins_(defaultbins),
      statistic_(std::move(statistic)) {
    confCheck = addpanelcheck(panel, "95% confidence", "confCheck", true);
    meanCheck = addpanelcheck(panel, "Expected mean", "meanCheck");
    residCheck = addpanelcheck(panel, "Residual", "residCheck");
    binsEdit = addpaneledit(panel, "Bins:", "binsEdit", QString::number(defaultbins));
    addcomputebutton([this] { compute(); });
    distLabel = addpaneloutput(panel, "Mean dist:", "distLabel");
    expLabel = addpaneloutput(panel, "Exp. dist:", "expLabel");
    pLabel = addpaneloutput(panel, "p(random):", "pLabel");
    endpanel();
    // Connected after the boxes got their initial state, so building the panel triggers no plot. A
    // toggle redraws stored results; a new bin count waits for Compute.
    for (QCheckBox* c : {confCheck, meanCheck, residCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void TdistributionForm::execute() {
    if (processing) return;
    if (!takepoints(true, mostpairpoints)) return;
    // Set before compute, which falls back on bins when the typed text is no usable number.
    bins = defaultbins_;
    binsEdit->setText(QString::number(bins));
    show();
    compute();
}

void TdistributionForm::compute() {
    if (processing || N < 2) return;
    bool ok = false;
    const int typed = binsEdit->text().trimmed().toInt(&ok);
    // A bin count below 1 cannot size the curves: the previous count stays.
    const int b = ok && typed >= 1 ? typed : bins;
    // Extents of 3 and 4 give 5. The random patterns get this same D, so their counts are
    // comparable with the observed ones bin by bin.
    const double D = std::sqrt(rangex * rangex + rangey * rangey);
    // The observed pattern's statistic is computed with the random ones, in
    // the background: on hundreds of thousands of points it takes a while
    // itself, and a stop leaves the previous results whole.
    struct Tresult {
        TarrayD dist, fd;
        double sbar = 0;
        PatternSimulation sim;
    };
    // Owned by both lambdas: the work fills it, then the finishing step empties it on the
    // interface thread.
    auto out = std::make_shared<Tresult>();
    const int S = 999, n = N;
    const PatternRect rc = rect;
    // The points and the rectangle are captured by value, so the work reads no field of the
    // window.
    startwork(
        [out, S, n, b, D, rc, x = vec1, y = vec2, statistic = statistic_](const Progress& progress) {
            out->dist.setlength(static_cast<std::size_t>(b) + 1);
            out->fd.setlength(static_cast<std::size_t>(b) + 1, 0.0);
            out->sbar = statistic(x, y, n, b, D, out->fd, &out->dist);
            // The random patterns pass no centres, since the observed call has already written
            // them.
            out->sim = simulatepatterns(
                S, n, b, rc,
                [&](const TarrayD& px, const TarrayD& py, TarrayD& row) { return statistic(px, py, n, b, D, row, nullptr); },
                progress);
        },
        [this, out, S, b] {
            // bins changes together with the arrays it indexes, as the plot and table loop to bins
            // over all of them.
            bins = b;
            dist = std::move(out->dist);
            fd = std::move(out->fd);
            sbar = out->sbar;
            for (TarrayD* a : {&fdlo, &fdhi, &fdmean}) a->setlength(static_cast<std::size_t>(b) + 1);
            distLabel->setText(mainForm->myfloat(sbar, 4, 2));
            // Needs the three arrays sized above, and must precede columnsplot, which subtracts
            // fdmean in residual mode.
            patternenvelopes(out->sim.all, S, b, 25, 974, fdlo, fdhi, &fdmean);
            csr_sbar = out->sim.meanofmeans;
            p = meandistancep(out->sim.means, S, csr_sbar, sbar);
            columnsplot();
            filltable();
            expLabel->setText(mainForm->myfloat(csr_sbar, 4, 2));
            pLabel->setText(mainForm->myfloat(p, 4, 2));
        });
}

void TdistributionForm::columnsplot() {
    // Before the first result fd is empty, so toggling a box then draws nothing.
    if (bins < 1 || fd.length() < static_cast<std::size_t>(bins) + 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Distance";
        g.ylabeltext = "f(d)";
    }
    setscale(g);
    const bool resid = residCheck->isChecked();
    // Residual mode subtracts the patterns' mean bin by bin: a count of 12 against a mean of 10 is
    // drawn at 2.
    auto curve = [&](const TarrayD& v) {
        TarrayD c(static_cast<std::size_t>(bins) + 1);
        for (int j = 1; j <= bins; ++j) c[j] = resid ? v[j] - fdmean[j] : v[j];
        return c;
    };
    addpolyline(g, dist, curve(fd), 1, colBlack, dashstyle::Solid, false, -1);
    if (confCheck->isChecked()) {
        addpolyline(g, dist, curve(fdlo), 1, 0xFFFF0000u, dashstyle::Solid, false, -1);
        addpolyline(g, dist, curve(fdhi), 1, 0xFFFF0000u, dashstyle::Solid, false, -1);
    }
    // The mean less itself is zero, so in residual mode it becomes a flat line from the first bin
    // centre to the last.
    if (meanCheck->isChecked()) {
        if (resid)
            addline(g, dist[1], 0, dist[bins], 0, 1, 0xFF0000FFu, dashstyle::Solid, -1);
        else
            addpolyline(g, dist, fdmean, 1, 0xFF0000FFu, dashstyle::Solid, false, -1);
    }
    autoscale(g, false, true);
    // The first centre lies half a bin above 0, so the axis start is set by hand after autoscale,
    // and setscale follows to apply it.
    g.xscalestart = 0;
    setscale(g);
    PaintBox1->endplot();
}

void TdistributionForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    // Row 0 holds the headers, so bin j stands in row j.
    setgridsize(TMSFNCGrid1, 5, bins + 1);
    const QString s = symbol_ + "(d)";
    const QString headers[5] = {"d", s, s + " 2.5%", s + " 97.5%", s + " mean"};
    for (int c = 0; c < 5; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
    for (int j = 1; j <= bins; ++j) {
        // The table lists the plain counts even while the plot shows residuals.
        const double values[5] = {dist[j], fd[j], fdlo[j], fdhi[j], fdmean[j]};
        for (int c = 0; c < 5; ++c) setgridcell(TMSFNCGrid1, c, j, mainForm->myfloat(values[c], 5, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
