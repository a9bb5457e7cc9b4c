#include "plots/percentilesUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grbounds.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

TarrayD percentilecurve(const TarrayD& values, bool interpolate) {
    TarrayD out(101, 0.0);
    TarrayD x = values;
    const int n = static_cast<int>(x.count());
    if (n == 0) return out;
    sortvec(n, x);
    for (int p = 1; p <= 100; ++p) {
        // p (n + 1) is a whole number, so a rank that is exactly half-way
        // between two ranks comes out exact and rounds to the even one.
        const double v = p * (n + 1.0) / 100.0;
        if (interpolate) {
            const int k = static_cast<int>(v);
            if (k < 1)
                out[p] = x[1];
            else if (k >= n)
                out[p] = x[n];
            else
                out[p] = x[k] + (x[k + 1] - x[k]) * (v - k);
        } else {
            const int k = std::clamp(static_cast<int>(std::nearbyint(v)), 1, n);
            out[p] = x[k];
        }
    }
    return out;
}

TpercentilesForm::TpercentilesForm(QWidget* owner)
    : TgraphFrame(owner, "Percentile plot", QString(), QSize(540, 400), QSize(400, 346)) {
    addnumberstab("Graph");
    auto* method = new QGroupBox("Method", Panel2);
    method->setObjectName("GroupBox1");
    new QVBoxLayout(method);
    panellayout()->addWidget(method);
    roundingRadio = addradio("roundingRadio", "Rounding", true, method);
    interpolRadio = addradio("interpolRadio", "Interpolation", false, method);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    finishpanel();
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Percentile numbers and values from the first row: no captions.
    setgridcaptions(TMSFNCGrid1, false, false);
}

void TpercentilesForm::execute() {
    startexecute();
    TcolumnsP temp;
    if (!mainForm->getcolumns(temp)) return;
    if (temp->numcolumns == 0 || presentvalues(*temp->columnlist.front()).count() < 2) {
        showError("More than one value must be given");
        return;
    }
    const bool groups = temp->numcolumns == 1;
    TcolumnsP samples;
    groupsorcolumns(temp, samples);
    // A later sample of one value has that value at every percentile; one
    // without values has no percentiles at all, and a curve or a column of
    // numbers for it would show values that are not in the data.
    for (const TcolumnP& col : samples->columnlist)
        if (presentvalues(*col).count() == 0) {
            showError((groups ? "No valid data in group " : "No valid data in column ") +
                      QString::fromStdString(col->name));
            return;
        }
    columns = std::move(samples);
    columnsplot();
    show();
}

void TpercentilesForm::columnsplot() {
    if (!columns) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        // Series are told apart by hue: a new graph takes the categorical
        // palette, whose dark end of the blue-yellow scale would leave a few
        // curves in like shades of blue and green.
        g.discretecolorscheme = 1;
        g.legend = true;
        g.xlabeltext = "Percentile";
        g.ylabeltext = "Value";
    }
    const Tcolumns& c = *columns;
    const int samples = c.numcolumns;
    TarrayI rounds;
    const TarrayCol palette = linecolours(samples, g.discretecolorscheme, &rounds);
    setsamplelegend(g, c, palette);
    setscale(g);
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;

    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 2 * samples, 100);
    TarrayD pct(101);
    for (int p = 1; p <= 100; ++p) pct[p] = p;
    for (int k = 1; k <= samples; ++k) {
        const TarrayD curve =
            percentilecurve(presentvalues(*c.columnlist[static_cast<std::size_t>(k - 1)]), interpolRadio->isChecked());
        for (int p = 1; p <= 100; ++p) {
            setgridcell(TMSFNCGrid1, 2 * k - 2, p - 1, QString::number(p));
            setgridcell(TMSFNCGrid1, 2 * k - 1, p - 1, mainForm->myfloat(curve[p], 6, 2));
        }
        addpolyline(g, pct, curve, 1, palette[k], seriesdash(rounds[k]), flip, -1);
    }
    TMSFNCGrid1->setUpdatesEnabled(true);

    autoscale(g, true, true);
    // The percentile axis shows its whole scale, 0 to 100, numbered at both
    // ends: a range ending exactly on 100 draws no tick there, and the
    // curves' last step (often the steepest, the largest values) would run
    // up the frame's side. Held at its bounds, the axis keeps its end ticks
    // and a narrow strip beyond them.
    holdbounds(g, flip ? axisbounds{.ylo = 0, .yhi = 100} : axisbounds{.xlo = 0, .xhi = 100});
    endplot();
}

}  // namespace stelk
