#include "analyses/univariate/intraclassUnit.h"

#include "analyses/univariate/twowaynorepUnit.h"
#include <QVBoxLayout>

#include "analyses/univariate/completetable.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "numlib/distrib.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

IntraclassResult intraclass(const TarrayDD& x) {
    IntraclassResult r;
    const NorepSums s = norepsums(x);
    const double n = s.r, k = s.c;
    r.n = s.r;
    r.k = s.c;
    r.SST = s.SST;
    r.SSB = s.SSR;
    r.SSJ = s.SSC;
    r.SSE = s.SSE;
    if (r.SSE <= 0) {
        r.refusal = "Zero error sum-of-squares, can not continue";
        return r;
    }
    r.SSW = r.SST - r.SSB;
    r.BMS = r.SSB / (n - 1);
    r.JMS = r.SSJ / (k - 1);
    r.EMS = r.SSE / ((n - 1) * (k - 1));
    r.WMS = r.SSW / (n * (k - 1));
    r.Fraters = r.JMS / r.EMS;
    r.Fcases = r.BMS / r.EMS;
    const double BMS = r.BMS, JMS = r.JMS, EMS = r.EMS, WMS = r.WMS;

    // Models 1 and 3: limits from the F ratio of cases over the error term.
    auto fromF = [&](int model, double F, double dferr) {
        const double FL = F / finv(n - 1, dferr, 0.025);
        const double FU = F * finv(dferr, n - 1, 0.025);
        r.icc[model][0].lower = (FL - 1) / (FL + k - 1);
        r.icc[model][0].upper = (FU - 1) / (FU + k - 1);
        r.icc[model][1].lower = 1 - 1 / FL;
        r.icc[model][1].upper = 1 - 1 / FU;
    };
    r.icc[1][0].icc = (BMS - WMS) / (BMS + (k - 1) * WMS);
    r.icc[1][1].icc = (BMS - WMS) / BMS;
    fromF(1, BMS / WMS, n * (k - 1));
    r.icc[3][0].icc = (BMS - EMS) / (BMS + (k - 1) * EMS);
    r.icc[3][1].icc = (BMS - EMS) / BMS;
    fromF(3, BMS / EMS, (n - 1) * (k - 1));

    // Model 2: Satterthwaite's degrees of freedom for the denominator.
    const double rho = (BMS - EMS) / (BMS + (k - 1) * EMS + k * (JMS - EMS) / n);
    r.icc[2][0].icc = rho;
    r.icc[2][1].icc = (BMS - EMS) / (BMS + (JMS - EMS) / n);
    const double Fj = JMS / EMS;
    const double a = k * rho, b = n * (1 + (k - 1) * rho) - k * rho;
    const double v = (k - 1) * (n - 1) * (a * Fj + b) * (a * Fj + b) / ((n - 1) * (a * Fj) * (a * Fj) + b * b);
    const double FsL = finv(n - 1, v, 0.025), FsU = finv(v, n - 1, 0.025);
    const double D = k * JMS + (k * n - k - n) * EMS;
    r.icc[2][0].lower = n * (BMS - FsL * EMS) / (FsL * D + n * BMS);
    r.icc[2][0].upper = n * (FsU * BMS - EMS) / (D + n * FsU * BMS);
    auto stepup = [k](double L) { return k * L / ((k - 1) * L + 1); };
    r.icc[2][1].lower = stepup(r.icc[2][0].lower);
    r.icc[2][1].upper = stepup(r.icc[2][0].upper);
    return r;
}

QString intraclassreport(const IntraclassResult& r, const NumFormat& fmt) {
    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    auto I = [](int v) { return QString::number(v); };
    auto line = [&](const IntraclassValue& c) {
        return f4(c.icc) + "<ind x=\"330\">[" + f4(c.lower) + ", " + f4(c.upper) + "]";
    };
    const int n = r.n, k = r.k;
    QString t;
    t += "<b>ANOVA table</b><br><b><ind x=\"100\">Sum of sqrs<ind x=\"200\">df<ind x=\"250\">Mean square<ind "
         "x=\"350\"><i>F</i></b><br><b>Between raters:</b><ind x=\"100\">" +
         f6(r.SSJ) + "<ind x=\"200\">" + I(k - 1) + "<ind x=\"250\">" + f6(r.JMS) + "<ind x=\"350\">" + f4(r.Fraters) +
         "<br>";
    t += "<b>Between cases:</b><ind x=\"100\">" + f6(r.SSB) + "<ind x=\"200\">" + I(n - 1) + "<ind x=\"250\">" +
         f6(r.BMS) + "<ind x=\"350\">" + f4(r.Fcases) + "<br>";
    t += "<b>Within cases:</b><ind x=\"100\">" + f6(r.SSW) + "<ind x=\"200\">" + I(n * (k - 1)) + "<ind x=\"250\">" +
         f6(r.WMS) + "<br>";
    t += "<b>Residual:</b><ind x=\"100\">" + f6(r.SSE) + "<ind x=\"200\">" + I((n - 1) * (k - 1)) +
         "<ind x=\"250\">" + f6(r.EMS) + "<br>";
    t += "<b>Total:</b><ind x=\"100\">" + f6(r.SST) + "<ind x=\"200\">" + I(n * k - 1) + "<br><br>";
    t += "<ind x=\"330\"><b>95% confidence</b><br>";
    t += "<b>Model 1<ind x=\"80\">Individual<ind x=\"160\">ICC(1,1)</b><ind x=\"250\">" + line(r.icc[1][0]) + "<br>";
    t += "<b><ind x=\"80\">Mean<ind x=\"160\">ICC(1,k)</b><ind x=\"250\">" + line(r.icc[1][1]) + "<br>";
    t += "<font color=\"gcBrown\"><b>Model 2<ind x=\"80\">Individual<ind x=\"160\">ICC(2,1)</b><ind x=\"250\">" +
         line(r.icc[2][0]) + "</font><br>";
    t += "<b><ind x=\"80\">Mean<ind x=\"160\">ICC(2,k)</b><ind x=\"250\">" + line(r.icc[2][1]) + "<br>";
    t += "<b>Model 3<ind x=\"80\">Individual<ind x=\"160\">ICC(3,1)</b><ind x=\"250\">" + line(r.icc[3][0]) + "<br>";
    t += "<b><ind x=\"80\">Mean<ind x=\"160\">ICC(3,k)</b><ind x=\"250\">" + line(r.icc[3][1]) + "<br>";
    return t;
}

TintraclassForm::TintraclassForm(QWidget* owner)
    : TanalysisForm(owner, "Intraclass correlation", "intraclass.html", QSize(560, 330)) {
    anova_HTMLText = addcomputingreport(contentLayout());
}

TintraclassForm::~TintraclassForm() = default;

void TintraclassForm::execute() {
    TmyarrayP data = takecompletetable();
    if (!data) return;
    auto refuse = [&](const QString& message) {
        showError(message);
        mainForm->freearray(data);
    };
    const IntraclassResult r = intraclass(data->arr);
    if (!r.refusal.isEmpty()) return refuse(r.refusal);
    anova_HTMLText->setReport(intraclassreport(r, resultformat()));
    mainForm->freearray(data);
    show();
}

}  // namespace stelk
