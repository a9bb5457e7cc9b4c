/*
 * Follows richness, Shannon index and evenness as samples are pooled one after another, and shows
 * the three curves as plot and table. execute takes the selection, compute runs the calculation
 * and reports its error text, and only a successful run goes on to drawing, table and display. The
 * check boxes redraw from the stored result, guarded by computed.
 */
#include "analyses/diversity/sheUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/diversity/diversityCompute.h"
#include "analyses/diversity/divformhelpers.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

// Each column is added to the running pool before the indices are taken, so column order matters.
// Columns (3, 1) and (1, 3) give N = 4, H = 0.562, ln E = -0.131 at first, then the pool (4, 4)
// with N = 8, H = ln 2 and ln E = 0. On an error the vectors are only partly filled, so the error
// text must be tested before they are used.
SheResult computeshe(const TarrayDD& x, int m, int n) {
    SheResult r;
    for (TarrayD* v : {&r.nvec, &r.lnnvec, &r.lnsvec, &r.hvec, &r.lnevec}) *v = TarrayD(n + 1);
    TarrayD pooled(m + 1);
    // N is a tally of whole individuals, kept as a double: exact up to
    // largestdiversitytotal, which each count and the running total are held
    // to (1e308 has no whole-number tally, and its squares overflow H).
    double N = 0;
    for (int k = 1; k <= n; ++k) {
        for (int j = 1; j <= m; ++j) {
            const double v = x[j][k];
            if (ismissing(v)) {
                r.error = "Missing values not supported in SHE analysis";
                return r;
            }
            // The pool keeps fractions while N takes whole individuals: a cell of 2.7 adds 2.7
            // here and 2 to N.
            pooled[j] += v;
            N += std::trunc(v);
            // Written as a negated "within limits" test so that a NaN, which fails every
            // comparison, is refused as well.
            if (!(std::fabs(v) <= largestdiversitytotal && std::fabs(N) <= largestdiversitytotal)) {
                r.error = toolargemessage;
                return r;
            }
        }
        // Keeps ln N from being taken of zero. The test follows the whole column, so single zero
        // cells do no harm; with non-negative counts N cannot fall, and only the first column can
        // stop here.
        if (N == 0) {
            r.error = "First column contains all zero counts";
            return r;
        }
        int S = 0;
        // Counted from the pool, not from column k, so a taxon met in an earlier sample still
        // counts when it is absent from this one.
        for (int j = 1; j <= m; ++j) S += pooled[j] > 0;
        const double H = shannonindex(pooled);
        r.nvec[k] = N;
        r.lnnvec[k] = std::log(N);
        r.hvec[k] = H;
        r.lnsvec[k] = std::log(double(S));
        // H cannot exceed ln S, which it reaches when all taxa present are equally abundant; ln E
        // is then 0 and otherwise negative.
        r.lnevec[k] = H - std::log(double(S));
    }
    return r;
}

TsheForm::TsheForm(QWidget* owner) : TanalysisForm(owner, "SHE analysis", "she.html", QSize(560, 440)) {
    using namespace divform;
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* plotPage = new QWidget;
    plotPage->setObjectName("TabItemPlot");
    auto* plotRow = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(381, 345));
    PaintBox1->setObjectName("PaintBox1");
    plotRow->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(lognCheck = check("lognCheck", "Log n", false));
    panel->addWidget(flipCheck = check("flipCheck", "Flip axes", false));
    panel->addWidget(graphsetButton = button("graphsetButton", "Graph settings"));
    panel->addStretch();
    plotRow->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(85);
    TabControl1->addTab(TMSFNCGrid1, "Numbers");
    contentLayout()->addWidget(TabControl1);
    for (QCheckBox* c : {lognCheck, flipCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            // A box may be toggled before any result exists; the axes then take its state at the
            // first drawing.
            if (computed) columnsplot();
        });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TsheForm::~TsheForm() = default;

QWidget* TsheForm::currentOutput() const {
    // The plot page is added first, so index 0 means the plot; changing the page order would
    // change what is returned here.
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TsheForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (fresh->numcolumns < 2 || fresh->numrows < 2) {
        showError(fresh->numcolumns < 2 ? "At least two columns must be selected" : "At least two rows must be selected");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    m = arr->numrows;
    n = arr->numcolumns;
    // Both flags are cleared first because compute sets just one of them: she_err on failure,
    // computed on success. Without this an old error would block a good run, or an old success
    // would let the boxes plot a failed one.
    she_err = 0;
    computed = false;
    compute();
    if (she_err) return;
    columnsplot();
    fillgrid();
    show();
}

void TsheForm::compute() {
    res = computeshe(arr->arr, m, n);
    if (!res.error.isEmpty()) {
        she_err = 1;
        showError(res.error);
        return;
    }
    computed = true;
}

void TsheForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) g.axes = true;
    g.legend = true;
    // Flipping exchanges the axis titles here and the coordinates in the drawing calls below, so
    // both must use the same flag.
    const bool flip = flipCheck->isChecked(), logn = lognCheck->isChecked();
    (flip ? g.xlabeltext : g.ylabeltext) = "Diversity";
    (flip ? g.ylabeltext : g.xlabeltext) = logn ? "ln N" : "N";
    g.legendstringlist = QStringList({"ln S", "ln E", "H"});
    // Colours pair with the legend names by position. The curves below are listed in another
    // order, ln S, H, ln E, so a colour changed in one place must be changed for the same quantity
    // in the other.
    g.legendcolors = TarrayCol::fromValues({0xFF000000u, 0xFF0000FFu, 0xFFFF0000u});
    setscale(g);
    // A reference into the stored result: both abscissas were computed together, so the log box
    // only selects one.
    const TarrayD& xs = logn ? res.lnnvec : res.nvec;
    const std::pair<const TarrayD*, TColor> curves[] = {
        {&res.lnsvec, 0xFF000000u}, {&res.hvec, 0xFFFF0000u}, {&res.lnevec, 0xFF0000FFu}};
    for (const auto& [ys, colour] : curves) {
        addpolyline(g, xs, *ys, 2, colour, dashstyle::Solid, flip, -1.0);
        plotxy(g, xs, *ys, colour, flip);
    }
    // The two flags trade places when the axes do; unflipped they are false and true.
    autoscale(g, flip, !flip);
    PaintBox1->endplot();
}

void TsheForm::fillgrid() {
    const NumFormat fmt = resultformat();
    QTableWidget* g = TMSFNCGrid1;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, 6, n + 1);
    const char* heads[] = {"Sample", "N", "ln N", "ln S", "H", "ln E"};
    for (int c = 0; c < 6; ++c) setgridcell(g, c, 0, heads[c]);
    for (int k = 1; k <= n; ++k) {
        setgridcell(g, 0, k, QString::number(k));
        // N is a sum of truncated values, so the conversion to an integer loses nothing and the
        // count prints without decimals.
        setgridcell(g, 1, k, QString::number(static_cast<long long>(res.nvec[k])));
        setgridcell(g, 2, k, fmt(res.lnnvec[k], 5));
        setgridcell(g, 3, k, fmt(res.lnsvec[k], 5));
        setgridcell(g, 4, k, fmt(res.hvec[k], 5));
        setgridcell(g, 5, k, fmt(res.lnevec[k], 5));
    }
    g->setUpdatesEnabled(true);
}

}  // namespace stelk
