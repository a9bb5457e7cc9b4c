/*
 * Tests a table with one value per cell for equal row means and equal column means, and shows the
 * result as a report. norepsums splits the total variation, twowaynorep turns the parts into F
 * ratios and p values or a refusal, and twowaynorepreport formats them. execute runs these in
 * order and releases the data on both outcomes, so nothing but the report text outlives the call.
 */
#include "analyses/univariate/twowaynorepUnit.h"

#include <QVBoxLayout>

#include "analyses/univariate/completetable.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

// For the rows 1 2 and 3 5 the mean is 2.75, SST 8.75, SSR 6.25 and SSC 2.25, which leaves SSE
// 0.25.
NorepSums norepsums(const TarrayDD& x) {
    NorepSums s;
    const int r = static_cast<int>(x.rows()), c = static_cast<int>(x.cols());
    s.r = r;
    s.c = c;
    double G = 0;
    for (int i = 1; i <= r; ++i)
        for (int j = 1; j <= c; ++j) G += x[i][j];
    const double mean = G / (static_cast<double>(r) * c);
    // Deviations about the means rather than the raw-sums formulas, which
    // lose the error sum to cancellation when the values are large.
    for (int i = 1; i <= r; ++i) {
        double R = 0;
        for (int j = 1; j <= c; ++j) {
            R += x[i][j];
            s.SST += (x[i][j] - mean) * (x[i][j] - mean);
        }
        s.SSR += c * (R / c - mean) * (R / c - mean);
    }
    for (int j = 1; j <= c; ++j) {
        double K = 0;
        for (int i = 1; i <= r; ++i) K += x[i][j];
        s.SSC += r * (K / r - mean) * (K / r - mean);
    }
    s.SSE = s.SST - (s.SSR + s.SSC);
    // A purely additive table, such as rows 1 2 and 3 4, could otherwise keep a rounding residue
    // that passes the check in twowaynorep and gives huge F ratios. The test also holds when all
    // values are equal and SST is 0.
    if (s.SSE <= 1e-12 * s.SST) s.SSE = 0;
    return s;
}

TwowayNorepResult twowaynorep(const TarrayDD& x) {
    TwowayNorepResult t;
    t.s = norepsums(x);
    // Guards the divisions below. A table with a single row or column ends here too, since its one
    // varying factor takes up the whole total.
    if (t.s.SSE <= 0) {
        t.refusal = "Zero error sum-of-squares, can not continue";
        return t;
    }
    t.dfR = t.s.r - 1;
    t.dfC = t.s.c - 1;
    t.dfE = t.dfR * t.dfC;
    t.MSR = t.s.SSR / t.dfR;
    t.MSC = t.s.SSC / t.dfC;
    t.MSE = t.s.SSE / t.dfE;
    t.FR = t.MSR / t.MSE;
    t.FC = t.MSC / t.MSE;
    // Upper tail of the F distribution through the incomplete beta function: F = 0 makes the last
    // argument 1 and p = 1, and a growing F takes both towards 0.
    t.pR = incbeta(t.dfE / 2.0, t.dfR / 2.0, t.dfE / (t.dfE + t.dfR * t.FR));
    t.pC = incbeta(t.dfE / 2.0, t.dfC / 2.0, t.dfE / (t.dfE + t.dfC * t.FC));
    return t;
}

// Expects a result without a refusal; a refused one still holds the default F and p values. The
// total's degrees of freedom are the sum of the others: for 3 by 4 cells, 2 + 3 + 6 = 11.
QString twowaynorepreport(const TwowayNorepResult& t, const NumFormat& fmt) {
    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    auto I = [](int v) { return QString::number(v); };
    return "<b>Test for equal means</b><br><br><b><ind x=\"100\">Sum of sqrs<ind x=\"200\">df<ind x=\"250\">Mean "
           "square<ind x=\"350\"><i>F</i><ind x=\"450\"><i>p</i> (same)</b><br><b>Rows:</b><ind x=\"100\">" +
           f6(t.s.SSR) + "<ind x=\"200\">" + I(t.dfR) + "<ind x=\"250\">" + f6(t.MSR) + "<ind x=\"350\">" + f4(t.FR) +
           "<ind x=\"450\">" + f4(t.pR) + "<br>" + "<b>Columns:</b><ind x=\"100\">" + f6(t.s.SSC) + "<ind x=\"200\">" +
           I(t.dfC) + "<ind x=\"250\">" + f6(t.MSC) + "<ind x=\"350\">" + f4(t.FC) + "<ind x=\"450\">" + f4(t.pC) +
           "<br>" + "<b>Error:</b><ind x=\"100\">" + f6(t.s.SSE) + "<ind x=\"200\">" + I(t.dfE) + "<ind x=\"250\">" +
           f6(t.MSE) + "<br>" + "<b>Total:</b><ind x=\"100\">" + f6(t.s.SST) + "<ind x=\"200\">" +
           I(t.s.r * t.s.c - 1) + "<br><br>";
}

TtwowaynorepForm::TtwowaynorepForm(QWidget* owner)
    : TanalysisForm(owner, "Two-way ANOVA without replication", "twowaynorep.html", QSize(560, 240)) {
    anova_HTMLText = addcomputingreport(contentLayout());
}

TtwowaynorepForm::~TtwowaynorepForm() = default;

void TtwowaynorepForm::execute() {
    TmyarrayP data = takecompletetable();
    if (!data) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(data);
    };
    const TwowayNorepResult t = twowaynorep(data->arr);
    // refusal serves only as a flag here; the message shown is the literal on this line.
    if (!t.refusal.isEmpty()) return refuse("Zero error sum-of-squares, can not continue");
    anova_HTMLText->setReport(twowaynorepreport(t, resultformat()));
    mainForm->freearray(data);
    show();
}

}  // namespace stelk
