#include "analyses/univariate/mantelcochranUnit.h"

#include <QTextDocument>
#include <QGridLayout>
#include <cmath>

#include "analyses/univariate/adviceUnit.h"
#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

QString mantelcheck(const TarrayDD& t) {
    const int rows = static_cast<int>(t.rows());
    if (t.cols() != 2 || rows % 2 != 0 || rows == 0) return "Two columns, and even number of rows required";
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= 2; ++j) {
            if (ismissing(t[i][j])) return "Missing values not allowed";
            if (t[i][j] < 0) return "Negative counts not allowed";
        }
    return {};
}

MantelResult mantelhaenszel(const TarrayDD& t) {
    double D = 0, V = 0, R = 0, S = 0, PR = 0, PSQR = 0, QS = 0;
    const int k = static_cast<int>(t.rows()) / 2;
    for (int g = 1; g <= k; ++g) {
        const double a = t[2 * g - 1][1], b = t[2 * g - 1][2], c = t[2 * g][1], d = t[2 * g][2];
        const double N = a + b + c + d;
        // A table of fewer than two counts adds nothing to any sum (its
        // deviation and products are 0) but would make its variance 0/0.
        if (N < 2) continue;
        D += a - (a + b) * (a + c) / N;
        V += (a + b) * (a + c) * (b + d) * (c + d) / (N * N * N - N * N);
        const double Ri = a * d / N, Si = b * c / N, P = (a + d) / N, Q = (b + c) / N;
        R += Ri;
        S += Si;
        PR += P * Ri;
        PSQR += P * Si + Q * Ri;
        QS += Q * Si;
    }
    MantelResult r;
    const double undefined = std::nan("");
    r.tested = V > 0;
    r.hasad = R > 0;
    r.hasbc = S > 0;
    // The continuity correction shrinks |D| towards 0 but never past it:
    // below 0.5 it is left out, as an over-corrected deviation would turn
    // perfect agreement into a positive statistic.
    const double dev = std::fabs(D) >= 0.5 ? std::fabs(D) - 0.5 : std::fabs(D);
    r.chi2 = r.tested ? dev * dev / V : undefined;
    r.p = r.tested ? gammq(0.5, r.chi2 / 2) : undefined;
    r.OR = r.hasbc ? R / S : undefined;
    if (r.hasad && r.hasbc) {
        const double var = PR / (2 * R * R) + PSQR / (2 * R * S) + QS / (2 * S * S);
        r.lower = std::exp(std::log(r.OR) - 1.96 * std::sqrt(var));
        r.upper = std::exp(std::log(r.OR) + 1.96 * std::sqrt(var));
    } else {
        r.lower = r.upper = undefined;
    }
    return r;
}

namespace {

constexpr const char* notested = "no table has both rows and both columns filled";

}  // namespace

QString mantelreport(const MantelResult& r, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    const QString tab = "<ind x=\"150\">";
    QString oddsratio, interval;
    if (!r.hasbc) {
        oddsratio = r.hasad ? "undefined (without bound: every table has b = 0 or c = 0)"
                            : "undefined (every table has a zero in a or d, and in b or c)";
        interval = "undefined";
    } else {
        oddsratio = f(r.OR);
        interval = r.hasad ? "(" + f(r.lower) + " " + f(r.upper) + ")" : "undefined (every table has a = 0 or d = 0)";
    }
    QString s;
    s += "<b>chi<sup>2</sup><sub>MH</sub></b>:" + tab + (r.tested ? f(r.chi2) : QString("undefined (") + notested + ")") + "<br>";
    s += "<b><i>p</i> (no effect)</b>:" + tab + (r.tested ? f(r.p) : QString("undefined")) + "<br>";
    s += "<b>Common odds ratio</b>:" + tab + oddsratio + "<br>";
    s += "<b>95 % conf</b>:" + tab + interval + "<br>";
    return s;
}

QString manteladvice(const MantelResult& r, const NumFormat& fmt) {
    QString s = "<i>Prundel says:</i> The odds ratio, pooled over all your 2x2 tables, ";
    if (!r.hasbc) {
        s += "cannot be estimated, as every table has b = 0 or c = 0. ";
        if (!r.tested) return s + "There is no test of an effect either: " + notested + ".";
        return s + "The test of an effect gives <i>p</i> = " + fmt(r.p, 4) + ", meaning there is " +
               (r.p < 0.05 ? "a" : "no") + " significant effect in the 2x2 tables.";
    }
    // A table with b*c above 0 has all four margins filled: the test exists.
    s += "is " + fmt(r.OR, 4) + ". This is ";
    if (r.p < 0.05)
        s += "significantly different from 1 (<i>p</i> = " + fmt(r.p, 4) +
             "), meaning there is a significant effect in the 2x2 tables.";
    else
        s += "not significantly different from 1 (<i>p</i> = " + fmt(r.p, 4) +
             "), meaning there is no significant effect in the 2x2 tables.";
    return s;
}

TmantelcochranForm::TmantelcochranForm(QWidget* owner)
    : TanalysisForm(owner, "Mantel-Cochran-Haenszel test", "mantelcochran.html", QSize(380, 240)) {
    auto* area = new QGridLayout;
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->document()->setDocumentMargin(10);
    TMSFNCHTMLText1->setReport("Computing ...");
    area->addWidget(TMSFNCHTMLText1, 0, 0);
    Image1 = new TportraitImage;
    area->addWidget(Image1, 0, 0, Qt::AlignRight | Qt::AlignBottom);
    contentLayout()->addLayout(area, 1);
    prundelPopup = new TadvicePopup(QSize(250, 70), this);
    prundelHTMLText = prundelPopup->prundelHTMLText;
    connect(Image1, &TportraitImage::clicked, this, &TmantelcochranForm::Image1Click);
}

void TmantelcochranForm::Image1Click() { prundelPopup->popupAt(Image1); }

QWidget* TmantelcochranForm::currentOutput() const { return TMSFNCHTMLText1; }

void TmantelcochranForm::execute() {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr, Tmagnitudes::LargeAndSmall)) return;
    const QString refusal = mantelcheck(arr->arr);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    const NumFormat fmt = resultformat();
    const MantelResult r = mantelhaenszel(arr->arr);
    mainForm->freearray(arr);
    TMSFNCHTMLText1->setReport(mantelreport(r, fmt));
    prundelHTMLText->setReport(manteladvice(r, fmt));
    show();
}

}  // namespace stelk
