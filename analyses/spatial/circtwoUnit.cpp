#include "analyses/spatial/circtwoUnit.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "forms/graphFrame.h"
#include "numlib/circular.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

CirctwoResult computecirctwo(const TarrayD& vec1, int n1, const TarrayD& vec2, int n2, bool axial) {
    if (!finiteangles(vec1, n1) || !finiteangles(vec2, n2)) throw StelkError(nonfiniteanglemessage);
    const int m = axial ? 2 : 1;
    CirctwoResult r;
    r.n1 = n1;
    r.n2 = n2;
    double S[2] = {0, 0}, C[2] = {0, 0};
    const TarrayD* v[2] = {&vec1, &vec2};
    const int n[2] = {n1, n2};
    double mean[2], R[2];
    for (int j = 0; j < 2; ++j) {
        for (int i = 1; i <= n[j]; ++i) {
            const double x = m * degtorad((*v[j])[i]);
            S[j] += std::sin(x);
            C[j] += std::cos(x);
        }
        double g = std::atan2(S[j], C[j]);
        if (g < 0) g += 2 * pi;
        mean[j] = g * 180.0 / pi / m;
        R[j] = std::sqrt(S[j] * S[j] + C[j] * C[j]);
    }
    r.mean1 = mean[0];
    r.mean2 = mean[1];
    r.R1 = R[0];
    r.R2 = R[1];
    r.mean1defined = R[0] >= 1e-8;
    r.mean2defined = R[1] >= 1e-8;

    const int N = n1 + n2, k = 2;
    const double h = N / 2.0;
    r.kappa = rtbis(0.0001, 2000, 0.0001, (r.R1 + r.R2) / N, h);
    if (h <= 15 && r.kappa >= 2) r.kappa = (h - 1) * (h - 1) * (h - 1) * r.kappa / (h * h * h + 1);
    r.R = std::sqrt((S[0] + S[1]) * (S[0] + S[1]) + (C[0] + C[1]) * (C[0] + C[1]));

    // Watson-Williams, corrected by the combined mean resultant length. The
    // spread within the samples, N - R1 - R2, divides: samples whose angles
    // all coincide within each (up to rounding) leave the test undefined.
    const double within = N - r.R1 - r.R2;
    double F = 0;
    const double rn = r.R / N;
    if (!(within > 1e-12 * N)) {
        r.Fundefined = CirctwoResult::Undefined::NoSpread;
    } else {
        F = (N - k) * (r.R1 + r.R2 - r.R) / ((k - 1) * within);
        // The corrections have no value at kappa 0 (no sign change in the
        // concentration's root search: nearly uniform data).
        if (rn < 0.95 && !(r.kappa > 0))
            r.Fundefined = CirctwoResult::Undefined::NoConcentration;
        else if (rn < 0.45)
            F /= 1 - r.kappa * r.kappa / 8 + k / (2.0 * N * r.kappa * r.kappa);
        else if (rn < 0.95)
            F *= 1 + 3 / (8 * r.kappa);
    }
    r.Fdefined = r.Fundefined == CirctwoResult::Undefined::No;
    r.F = F;
    r.pF = r.Fdefined ? incbeta((N - k) / 2.0, (k - 1) / 2.0, (N - k) / ((N - k) + (k - 1) * F)) : 1.0;

    // Uniform scores: the ranks of all N values on the circle. Equal angles
    // share the mean of the ranks they span, so that W does not depend on
    // the order a sort happens to leave them in (grouped readings, such as
    // angles to the nearest 5 degrees, tie often).
    TarrayD all(static_cast<std::size_t>(N) + 1), label(static_cast<std::size_t>(N) + 1);
    for (int j = 0, at = 0; j < 2; ++j)
        for (int i = 1; i <= n[j]; ++i) {
            all[++at] = wrapangle(m * degtorad((*v[j])[i]), 0.0, 2 * pi, true);
            label[at] = j;
        }
    sortvec2(N, all, label);
    double Cs[2] = {0, 0}, Ss[2] = {0, 0};
    for (int first = 1; first <= N;) {
        int last = first;
        while (last < N && all[last + 1] == all[first]) ++last;
        if (last > first) ++r.tiedgroups;
        const double score = 2 * pi * (0.5 * (first + last)) / N;
        for (int i = first; i <= last; ++i) {
            const int j = label[i] == 0 ? 0 : 1;
            Cs[j] += std::cos(score);
            Ss[j] += std::sin(score);
        }
        first = last + 1;
    }
    r.W = 2 * ((Cs[0] * Cs[0] + Ss[0] * Ss[0]) / n1 + (Cs[1] * Cs[1] + Ss[1] * Ss[1]) / n2);
    r.pW = gammq(1, r.W / 2);
    return r;
}

QString circtworeport(const CirctwoResult& r, const QString& name1, const QString& name2, const NumFormat& fmt) {
    auto meantext = [&](double mean, bool defined) { return defined ? fmt(mean, 5) : QString("undefined"); };
    QString s;
    s += "<i><b>" + reporttext(name1) + "</b></i>" + reporttab(200) + "<i><b>" + reporttext(name2) + "</b></i><br><br>";
    s += "<b><i>N</i>:</b>" + reporttab(100) + QString::number(r.n1) + reporttab(200) + "<b><i>N</i> :</b>" + reporttab(310) +
         QString::number(r.n2) + "<br>";
    s += "<b>Mean:</b>" + reporttab(100) + meantext(r.mean1, r.mean1defined) + reporttab(200) + "<b>Mean:</b>" + reporttab(310) +
         meantext(r.mean2, r.mean2defined) + "<br>";
    s += "<b>Res. length <i>R</i>:</b>" + reporttab(100) + fmt(r.R1, 5) + reporttab(200) + "<b>Res. length <i>R</i> :</b>" +
         reporttab(310) + fmt(r.R2, 5) + "<br><br>";
    s += "<b>Watson-Williams test for equal means</b><br>";
    s += "<b>Overall <i>kappa</i> :</b>" + reporttab(100) + fmt(r.kappa, 5) + "<br>";
    s += "<b>Overall <i>R</i> :</b>" + reporttab(100) + fmt(r.R, 5) + "<br>";
    s += "<b><i>U</i> :</b>" + reporttab(100) + (r.Fdefined ? fmt(r.F, 5) : QString("undefined")) + reporttab(200) +
         "<b><i>p</i> (same mean):</b>" + reporttab(310) + (r.Fdefined ? fmt(r.pF, 5) : QString("undefined")) +
         "<br><br>";
    s += "<b>Mardia-Watson-Wheeler test for equal distributions</b><br>";
    s += "<b><i>W</i> :</b>" + reporttab(100) + fmt(r.W, 5) + reporttab(200) + "<b><i>p</i> (same):</b>" + reporttab(310) +
         fmt(r.pW, 5) + "<br>";
    if (r.tiedgroups > 0)
        s += QString("Ties: %1 %2 of equal angles scored at their mean rank<br>")
                 .arg(r.tiedgroups)
                 .arg(r.tiedgroups == 1 ? "group" : "groups");
    if (r.Fundefined == CirctwoResult::Undefined::NoSpread)
        s += "<br><i>U</i> is undefined: the angles within each sample coincide<br>";
    else if (r.Fundefined == CirctwoResult::Undefined::NoConcentration)
        s += "<br><i>U</i> is undefined: the concentration could not be estimated (nearly uniform data)<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TcirctwoForm::TcirctwoForm(QWidget* owner)
    : TpairsForm(owner, "Circular analysis, two samples", "circ-twosample.html", QSize(419, 356)) {
    setObjectName("circtwoForm");
    circtwo_HTMLText = addsinglereport("circtwo_HTMLText", orientationsCheck, "Axial (orientations)", "orientationsCheck");
    connect(orientationsCheck, &QCheckBox::toggled, this, [this] { compute(); });
}

void TcirctwoForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 2) return refuse(fresh, "Two columns must be selected");
    TarrayD v1 = presentvalues(*fresh->columnlist[0]), v2 = presentvalues(*fresh->columnlist[1]);
    const int n1 = static_cast<int>(v1.count()), n2 = static_cast<int>(v2.count());
    if (n1 < 2 || n2 < 2) return refuse(fresh, "More than one value must be given");
    if (!finiteangles(v1, n1) || !finiteangles(v2, n2)) return refuse(fresh, nonfiniteanglemessage);
    adoptcolumns(std::move(fresh));
    vec1_ = std::move(v1);
    vec2_ = std::move(v2);
    n1_ = n1;
    n2_ = n2;
    compute();
    show();
}

void TcirctwoForm::compute() {
    if (!columns) return;
    res_ = computecirctwo(vec1_, n1_, vec2_, n2_, orientationsCheck->isChecked());
    circtwo_HTMLText->setReport(circtworeport(res_, QString::fromStdString(columns->columnlist[0]->name),
                                              QString::fromStdString(columns->columnlist[1]->name),
                                              resultformat()));
}

}  // namespace stelk
