/*
 * Compares the diversity of two samples by t tests on the Shannon and the Simpson index and shows
 * the outcome as a formatted report. execute() checks the selection, copies the values that are
 * present into arrays counted from 1 and passes them to computedivttests(), whose result
 * divttestreport() turns into text. The calculation and the report need no window, and slots 1 and
 * 2 of their arrays stand for the two samples.
 */
#include "analyses/diversity/divttestUnit.h"

#include <QVBoxLayout>
#include <cmath>

#include "analyses/diversity/diversityCompute.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// The test is written as a negation because a NaN variance compares false with 0 and so fails too.
void ttest(DivTTest& d, const double N[3]) {
    const double v = d.variance[1] + d.variance[2];
    // A zero, negative or undefined (no individuals) variance allows no test.
    d.failed = !(v > 0);
    // t, df and p are not set on this path, so failed has to be read before them.
    if (d.failed) return;
    d.t = (d.index[1] - d.index[2]) / std::sqrt(v);
    // With variances 0.01 and 0.03 and N of 50 and 100, v is 0.04 and df = 0.0016 / (0.000002 +
    // 0.000009) = 145.5; an index difference of 0.5 gives t = 0.5 / 0.2 = 2.5.
    d.df = v * v / (d.variance[1] * d.variance[1] / N[1] + d.variance[2] * d.variance[2] / N[2]);
    // Two-sided p from the incomplete beta function: t enters squared, so its sign has no effect,
    // and t = 0 gives p = 1.
    d.p = incbeta(d.df / 2, 0.5, d.df / (d.df + d.t * d.t));
}

}  // namespace

DivTTests computedivttests(const TarrayD& x1, const TarrayD& x2) {
    DivTTests r;
    const TarrayD* xs[3] = {nullptr, &x1, &x2};
    for (int c = 1; c <= 2; ++c) {
        const TarrayD& x = *xs[c];
        for (std::size_t i = 1; i < x.length(); ++i)
            if (x[i] > 0) r.N[c] += x[i];
        r.shannon.index[c] = shannonindex(x);
        r.shannon.variance[c] = shannonvariance(x);
        // The simpson pair holds the dominance index, printed as D in the report.
        r.simpson.index[c] = dominanceindex(x, false);
        r.simpson.variance[c] = dominancevariance(x);
    }
    ttest(r.shannon, r.N);
    ttest(r.simpson, r.N);
    return r;
}

QString divttestreport(const DivTTests& r, const QString& name1, const QString& name2, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    // The argument last closes a successful block; the failure text brings its own line breaks and
    // replaces t, df and p.
    auto test = [&](const DivTTest& d, const char* last) {
        if (d.failed) return QString("t test failed due to zero variance<br><br>");
        return "<b><i>t</i>:</b><ind x=\"100\">" + f(d.t) + "<br>" + "<b>df:</b><ind x=\"100\">" + f(d.df) + "<br>" +
               "<b><i>p</i>(same):</b><ind x=\"100\">" + f(d.p) + last;
    };
    QString s = "<b>Shannon index</b><br><br><b>" + reporttext(name1) + "<ind x=\"200\"><b>" + reporttext(name2) + "</b><br>";
    s += "<b><i>H</i>:</b><ind x=\"100\">" + f(r.shannon.index[1]) + "<ind x=\"200\"><b><i>H</i>:</b><ind x=\"300\">" +
         f(r.shannon.index[2]) + "<br>";
    s += "<b>Variance:</b><ind x=\"100\">" + f(r.shannon.variance[1]) +
         "<ind x=\"200\"><b>Variance:</b><ind x=\"300\">" + f(r.shannon.variance[2]) + "<br><br>";
    s += test(r.shannon, "<br><br>");
    s += "<b>Simpson index</b><br><br>";
    s += "<b><i>D</i>:</b><ind x=\"100\">" + f(r.simpson.index[1]) + "<ind x=\"200\"><b><i>D</i>:</b><ind x=\"300\">" +
         f(r.simpson.index[2]) + "<br>";
    s += "<b>Variance:</b><ind x=\"100\">" + f(r.simpson.variance[1]) +
         "<ind x=\"200\"><b>Variance:</b><ind x=\"300\">" + f(r.simpson.variance[2]) + "<br><br>";
    s += test(r.simpson, "<br>");
    return s;
}

TdivttestForm::TdivttestForm(QWidget* owner)
    : TanalysisForm(owner, "Diversity t tests", "diversityttest.html", QSize(460, 400)) {
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1, 1);
}

TdivttestForm::~TdivttestForm() = default;

void TdivttestForm::execute() {
    TcolumnsP columns;
    if (!mainForm->getcolumns(columns)) return;
    if (!magnitudesok(*columns, Tmagnitudes::LargeAndSmall)) return;
    if (columns->numcolumns != 2) {
        showError("Two columns must be selected");
        mainForm->freecolumns(columns);
        return;
    }
    if (columns->columnlist[0]->n < 3 || columns->columnlist[1]->n < 3) {
        showError("At least three values must be given");
        mainForm->freecolumns(columns);
        return;
    }
    TarrayD x[2];
    for (int c = 0; c < 2; ++c) {
        const Tcolumn& col = *columns->columnlist[c];
        // Creates the unused slot 0, so the values pushed below start at 1. Missing ones are left
        // out and the rest move up: 5, missing, 0, 7 becomes 5, 0, 7.
        x[c].setlength(1);
        for (int i = 1; i <= col.nall && i < static_cast<int>(col.vec.length()); ++i)
            if (!ismissing(col.vec[i])) x[c].storage().push_back(col.vec[i]);
    }
    const DivTTests r = computedivttests(x[0], x[1]);
    // The names are read from the columns here, so freecolumns() has to come after the report is
    // built.
    TMSFNCHTMLText1->setReport(divttestreport(r, QString::fromStdString(columns->columnlist[0]->name),
                                              QString::fromStdString(columns->columnlist[1]->name), resultformat()));
    mainForm->freecolumns(columns);
    // Reached only with a finished report: a refused selection returns earlier and does not open
    // the window.
    show();
}

}  // namespace stelk
