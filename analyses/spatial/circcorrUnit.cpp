/*
 * Measures how two columns of paired angles vary together, and tests that correlation. The window
 * takes the pairs once in execute; compute then passes them through computecirccorr and
 * circcorrreport, and runs again on the stored pairs when the axial box is toggled. The
 * calculation and the text need no window. Two flags in the result, defined and Tdefined, mark
 * which values exist, and the report prints "undefined" for the others.
 */
#include "analyses/spatial/circcorrUnit.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "numlib/circular.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

// Mean direction in radians of the angles times m, found from the summed sines and cosines. atan2
// gives -pi to pi, so a negative result is moved up by a full turn: -90 degrees becomes 270.
double meanangle(const TarrayD& v, int N, int m) {
    double S = 0, C = 0;
    for (int i = 1; i <= N; ++i) {
        S += std::sin(degtorad(v[i]) * m);
        C += std::cos(degtorad(v[i]) * m);
    }
    const double g = std::atan2(S, C);
    return g < 0 ? g + 2 * pi : g;
}

}  // namespace

// ---- Compute half ---------------------------------------------------------------

CirccorrResult computecirccorr(const TarrayD& vec1, const TarrayD& vec2, int N, bool axial) {
    if (!finiteangles(vec1, N) || !finiteangles(vec2, N)) throw StelkError(nonfiniteanglemessage);
    // Axial data have no front or back, so angles are doubled: 10 and 190 become 20 and 380, the
    // same direction. Their mean of 20 is halved again for the report, giving 10.
    const int m = axial ? 2 : 1;
    CirccorrResult r;
    r.N = N;
    const double abar = meanangle(vec1, N, m), bbar = meanangle(vec2, N, m);
    r.mean1 = abar * 180.0 / pi / m;
    r.mean2 = bbar * 180.0 / pi / m;
    double st = 0, ss = 0, tt = 0, sstt = 0;
    for (int i = 1; i <= N; ++i) {
        // The means are still on the multiplied scale here, so the angle is multiplied before the
        // mean is taken off.
        const double s = std::sin(degtorad(vec1[i]) * m - abar);
        const double t = std::sin(degtorad(vec2[i]) * m - bbar);
        st += s * t;
        ss += s * s;
        tt += t * t;
        sstt += s * s * t * t;
    }
    // Angles all at their mean leave sines of rounding size only.
    r.defined = ss / N > 1e-24 && tt / N > 1e-24;
    if (!r.defined) return r;
    r.r = st / std::sqrt(ss * tt);
    const double l20 = ss / N, l02 = tt / N, l22 = sstt / N;
    // Where no pair has both sines away from 0 the test's variance
    // estimate is 0 and T has no value (r is then 0).
    r.Tdefined = l22 > 1e-48;
    if (!r.Tdefined) return r;
    // If every sine is 0.5 in size and N is 4, then l20 and l02 are 0.25, l22 is 0.0625 and T is
    // 2r.
    r.T = r.r * std::sqrt(N * l20 * l02 / l22);
    // Two-sided p from the normal distribution: the sign of T is dropped, and a T of 1.96 gives
    // about 0.05.
    r.p = erfcomp(std::fabs(r.T) / std::sqrt(2.0));
    return r;
}

QString circcorrreport(const CirccorrResult& r, const QString& name1, const QString& name2, const NumFormat& fmt) {
    const QString undefined = "undefined";
    QString s;
    s += "<i><b>" + reporttext(name1) + "</b></i>" + reporttab(200) + "<i><b>" + reporttext(name2) + "</b></i><br><br>";
    s += "<b><i>N</i>:</b>" + reporttab(100) + QString::number(r.N) + "<br>";
    s += "<b>Mean:</b>" + reporttab(100) + fmt(r.mean1, 5) + reporttab(200) + "<b>Mean:</b>" + reporttab(310) + fmt(r.mean2, 5) +
         "<br><br>";
    s += "<b>Circular correlation coefficient <i>R</i> :</b>" + reporttab(250) + (r.defined ? fmt(r.r, 5) : undefined) +
         "<br><br>";
    s += "<b>Jammalamadaka-Sengupta test for circular correlation</b><br>";
    // Both flags are needed, since the calculation returns before setting T when R itself is
    // undefined.
    const bool T = r.defined && r.Tdefined;
    s += "<b><i>T</i> :</b>" + reporttab(100) + (T ? fmt(r.T, 5) : undefined) + reporttab(200) +
         "<b><i>p</i> (uncorr):</b>" + reporttab(310) + (T ? fmt(r.p, 5) : undefined) + "<br>";
    if (!r.defined)
        s += "<br><i>R</i> and <i>T</i> are undefined: the angles of a column all lie at its mean<br>";
    else if (!r.Tdefined)
        s += "<br><i>T</i> is undefined: no pair has both angles away from their means<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TcirccorrForm::TcirccorrForm(QWidget* owner)
    : TpairsForm(owner, "Circular correlation", "circ-corr.html", QSize(419, 356)) {
    setObjectName("circcorrForm");
    circcorr_HTMLText = addsinglereport("circcorr_HTMLText", orientationsCheck, "Axial (orientations)", "orientationsCheck");
    connect(orientationsCheck, &QCheckBox::toggled, this, [this] { compute(); });
}

void TcirccorrForm::execute() {
    TarrayI rows;
    if (!takepairs(vec1_, vec2_, rows, finitepairs)) return;
    N_ = static_cast<int>(vec1_.count());
    compute();
    show();
}

void TcirccorrForm::compute() {
    // The box can be toggled before any columns have been taken.
    if (!columns) return;
    res_ = computecirccorr(vec1_, vec2_, N_, orientationsCheck->isChecked());
    circcorr_HTMLText->setReport(circcorrreport(res_, QString::fromStdString(columns->columnlist[0]->name),
                                                QString::fromStdString(columns->columnlist[1]->name),
                                                resultformat()));
}

}  // namespace stelk
