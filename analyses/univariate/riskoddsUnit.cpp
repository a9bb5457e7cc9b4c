#include "analyses/univariate/riskoddsUnit.h"

#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/valuerange.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

double twotailed(double z) { return erfcomp(std::fabs(z) / std::sqrt(2.0)); }

}  // namespace

QString riskoddscheck(const TarrayDD& t) {
    if (t.rows() != 2 || t.cols() != 2) return "Exactly 2 rows and 2 columns required";
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j)
            if (ismissing(t[i][j])) return "Missing values not allowed for risk/odds analysis";
    const double a = t[1][1], b = t[1][2], c = t[2][1], d = t[2][2];
    if (a + b <= 0 || c + d <= 0) return "All-zero rows not allowed";
    if (a + c == 0 || b + d == 0) return "All-zero columns not allowed";
    return {};
}

RiskOddsResult riskodds(double a, double b, double c, double d) {
    RiskOddsResult r;
    const double r1 = a + b, r2 = c + d, N = r1 + r2;
    const double p1 = a / r1, p2 = c / r2;
    const double k = 1.96;

    r.RD = p1 - p2;
    const double seu = std::sqrt(p1 * (1 - p1) / r1 + p2 * (1 - p2) / r2);
    r.RDlower = r.RD - k * seu;
    r.RDupper = r.RD + k * seu;
    const double P = (a + c) / N;
    const double sep = std::sqrt(P * (1 - P) * (1 / r1 + 1 / r2));
    r.zpooled = r.RD / sep;
    r.ppooled = twotailed(r.zpooled);
    r.zunpooled = r.RD / seu;
    r.punpooled = twotailed(r.zunpooled);

    r.RR = p1 / p2;
    const double serr = std::sqrt(1 / a - 1 / r1 + 1 / c - 1 / r2);
    r.RRlower = r.RR / std::exp(k * serr);
    r.RRupper = r.RR * std::exp(k * serr);
    r.zRR = std::log(r.RR) / serr;
    r.pRR = twotailed(r.zRR);

    r.OR = a * d / (b * c);
    const double seor = std::sqrt(1 / a + 1 / b + 1 / c + 1 / d);
    r.ORlower = r.OR / std::exp(k * seor);
    r.ORupper = r.OR * std::exp(k * seor);
    r.zOR = std::log(r.OR) / seor;
    r.pOR = twotailed(r.zOR);
    return r;
}

QString riskoddsreport(const RiskOddsResult& r, const NumFormat& fmt) {
    const QString tab = "<ind x=\"150\">";
    auto f = [&](double v) { return fmt(v, 5); };
    auto interval = [&](double lo, double hi) {
        return "<b>95% confidence:</b>" + tab + "[" + fmt(lo, 4) + " .. " + fmt(hi, 4) + "]<br>";
    };
    QString s;
    s += "<b>Risk difference:</b>" + tab + f(r.RD) + "<br>";
    s += interval(r.RDlower, r.RDupper);
    s += "<b><i>z pooled:</i></b>" + tab + f(r.zpooled) + "<br>";
    s += "<b><i>p</i> (same):</b>" + tab + f(r.ppooled) + "<br>";
    s += "<b><i>z unpooled:</i></b>" + tab + f(r.zunpooled) + "<br>";
    s += "<b><i>p</i> (same):</b>" + tab + f(r.punpooled) + "<br>";
    s += "<hr><br>";
    s += "<b>Risk ratio:</b>" + tab + f(r.RR) + "<br>";
    s += interval(r.RRlower, r.RRupper);
    s += "<b><i>z:</i></b>" + tab + f(r.zRR) + "<br>";
    s += "<b><i>p</i> (ratio=1):</b>" + tab + f(r.pRR);
    s += "<br><hr><br>";
    s += "<b>Odds ratio:</b>" + tab + f(r.OR) + "<br>";
    s += interval(r.ORlower, r.ORupper);
    s += "<b><i>z:</i></b>" + tab + f(r.zOR) + "<br>";
    s += "<b><i>p</i> (ratio=1):</b>" + tab + f(r.pOR) + "<br>";
    return s;
}

TriskoddsForm::TriskoddsForm(QWidget* owner) : TanalysisForm(owner, "Risk/odds", "riskodds.html", QSize(360, 420)) {
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->document()->setDocumentMargin(10);
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1, 1);
}

QWidget* TriskoddsForm::currentOutput() const { return TMSFNCHTMLText1; }

void TriskoddsForm::execute() {
    TmyarrayP arr;
    if (!mainForm->getarray(arr, false)) return;
    if (!magnitudesok(*arr, Tmagnitudes::LargeAndSmall)) return;
    const QString refusal = riskoddscheck(arr->arr);
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(arr);
        return;
    }
    const TarrayDD& t = arr->arr;
    TMSFNCHTMLText1->setReport(riskoddsreport(riskodds(t[1][1], t[1][2], t[2][1], t[2][2]), resultformat()));
    show();
    mainForm->freearray(arr);
}

}  // namespace stelk
