/*
 * Turns a presence table into a rarefaction curve with standard deviations and an extrapolated
 * tail, then shows it as plot and table. The calculation reduces the table to the number of taxa
 * found in exactly 1, 2, ... samples, and everything else follows from those tallies. execute
 * takes the selection and sets the dimensions before compute stores the result; the check boxes
 * and the error choice only redraw from that stored result.
 */
#include "analyses/diversity/samprarefactUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "analyses/diversity/divformhelpers.h"
#include "analyses/diversity/rarefactUnit.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"

namespace stelk {

double LnGamma(double z) { return loggamma2(z); }

// The share of all choices of h samples that miss a taxon present in j of them, C(H-j, h) / C(H,
// h). It is summed as logarithms because the factorials themselves soon overflow. For bigH = 4, j
// = 1, h = 2 it is 3! 2! / (1! 4!) = 0.5.
double alphajh(int bigH, int j, int h) {
    // With fewer than h samples lacking the taxon, no choice can miss it; the return also keeps
    // the gamma arguments at 1 or more.
    if (bigH < j + h) return 0;
    return std::exp(LnGamma(bigH - h + 1.0) + LnGamma(bigH - j + 1.0) - LnGamma(bigH - h - j + 1.0) -
                    LnGamma(bigH + 1.0));
}

SampleRarefaction computesamplerarefaction(const TarrayDD& x, int M, int bigH) {
    SampleRarefaction r;
    r.bigH = bigH;
    std::vector<double> Q(bigH + 1, 0.0);
    for (int t = 1; t <= M; ++t) {
        int q = 0;
        for (int s = 1; s <= bigH; ++s) q += !ismissing(x[t][s]) && x[t][s] > 0;
        if (q > 0) {
            ++r.Sobs;
            // Q[q] counts the taxa present in exactly q samples. Taxa found nowhere are left out,
            // so the entries sum to Sobs.
            Q[q] += 1;
        }
    }
    const double H = bigH, Q1 = bigH >= 1 ? Q[1] : 0, Q2 = bigH >= 2 ? Q[2] : 0;
    // The second form serves when no taxon occurs in exactly two samples, where the first would
    // divide by zero. With H = 5 and Q1 = 4, Q2 = 2 gives 0.8 * 16 / 4 = 3.2, and Q2 = 0 gives 0.8
    // * 4 * 3 / 2 = 4.8. bigH must be at least 1.
    r.f0 = Q2 > 0 ? (H - 1) / H * Q1 * Q1 / (2 * Q2) : (H - 1) / H * Q1 * (Q1 - 1) / (2 * (Q2 + 1));
    const double Shat = r.Sobs + r.f0;
    r.tau = TarrayD(4 * bigH + 1);
    r.sigma = TarrayD(bigH + 1);
    for (int h = 1; h <= bigH; ++h) {
        double t = r.Sobs, v = 0;
        for (int j = 1; j <= bigH; ++j) {
            const double a = alphajh(bigH, j, h);
            // Each tally loses the part expected to be missed by h samples. At h = bigH every
            // weight is 0, so the curve ends exactly at Sobs.
            t -= a * Q[j];
            v += (1 - a) * (1 - a) * Q[j];
        }
        r.tau[h] = t;
        // A table without any presence has a zero total, and the next line would then be 0/0.
        if (Shat == 0) continue;
        v -= t * t / Shat;
        // The difference can fall slightly below zero by rounding, and the root would then be NaN.
        // At h = bigH with Sobs = 8 and f0 = 2 it is 8 - 64 / 10 = 1.6.
        r.sigma[h] = v > 0 ? std::sqrt(v) : 0;
    }
    // Without uniques no taxa are estimated to be missing and the curve stays
    // at S_obs (the formula's fraction would be 0/0).
    for (int m = 1; m <= 3 * bigH; ++m)
        r.tau[bigH + m] = r.f0 > 0 ? r.Sobs + r.f0 * (1 - std::pow(1 - Q1 / (Q1 + H * r.f0), m)) : r.Sobs;
    return r;
}

TsamprarefactForm::TsamprarefactForm(QWidget* owner)
    : TrarefactionFrame(owner, "Sample rarefaction", "samprarefact.html", QSize(680, 520)) {
    using namespace divform;
    panel->addWidget(confCheck = check("confCheck", "95% confidence", true));
    panel->addWidget(extraCheck = check("extraCheck", "Extrapolate", false));
    finishpages();

    for (QCheckBox* c : {confCheck, extraCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (computed) columnsplot();
        });
}

TsamprarefactForm::~TsamprarefactForm() = default;

void TsamprarefactForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) {
        showError("Need at least two rows (taxa) and two columns (samples)");
        mainForm->freearray(fresh);
        return;
    }
    // The previous table is replaced only after the new selection has passed the size test, so a
    // refused one leaves the window's data as they were.
    arr = std::move(fresh);
    M = arr->numrows;
    bigH = arr->numcolumns;
    compute();
    show();
}

void TsamprarefactForm::compute() {
    if (!arr) return;
    res = computesamplerarefaction(arr->arr, M, bigH);
    computed = true;
    columnsplot();
    fillgrid();
}

void TsamprarefactForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Samples";
        g.filledpoly = true;
    }
    g.ylabeltext = confCheck->isChecked() ? "Taxa (95% confidence)" : "Taxa";
    setscale(g);
    const bool extra = extraCheck->isChecked();
    // Points run from 1, hence the extra slot in the arrays below; tau always holds the full 4 *
    // bigH points, so switching the extrapolation needs no new calculation.
    const int last = extra ? 4 * bigH : bigH;
    TarrayD xs(last + 1), ys(last + 1), lo(bigH + 1), hi(bigH + 1);
    for (int h = 1; h <= last; ++h) {
        xs[h] = h;
        ys[h] = res.tau[h];
    }
    addpolyline(g, xs, ys, 2, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    // The band belongs to the observed range alone, since sigma stops at bigH.
    if (!extra && confCheck->isChecked()) {
        TarrayD bx(bigH + 1);
        for (int h = 1; h <= bigH; ++h) {
            bx[h] = h;
            lo[h] = res.tau[h] - 1.96 * res.sigma[h];
            hi[h] = res.tau[h] + 1.96 * res.sigma[h];
        }
        plotband(g, bx, lo, hi, 0xFF0000FFu);
    }
    autoscale(g, false, true);
    PaintBox1->endplot();
}

void TsamprarefactForm::fillgrid() {
    if (!computed) return;
    const NumFormat fmt = resultformat();
    const int table = gridCombo->currentIndex();  // 0 one sigma, 1 two sigma, 2 none
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, table == 2 ? 2 : 3, 4 * bigH + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Samples");
    setgridcell(TMSFNCGrid1, 1, 0, "Taxa");
    if (table != 2) setgridcell(TMSFNCGrid1, 2, 0, table == 0 ? "Std.err 1s" : "Std.err 2s");
    for (int h = 1; h <= 4 * bigH; ++h) {
        setgridcell(TMSFNCGrid1, 0, h, QString::number(h));
        setgridcell(TMSFNCGrid1, 1, h, fmt(res.tau[h], 5));
        // Rows past bigH get no error cell for the same reason; the heading row accounts for the
        // extra row in the grid size.
        if (table != 2 && h <= bigH) setgridcell(TMSFNCGrid1, 2, h, fmt(table == 1 ? 2 * res.sigma[h] : res.sigma[h], 5));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
