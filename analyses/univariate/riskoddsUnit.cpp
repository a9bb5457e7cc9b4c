#include "analyses/univariate/riskoddsUnit.h"

#include <QTextDocument>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>
#include <initializer_list>
#include <utility>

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

namespace {

// The 95 % interval of a ratio whose logarithm has the standard error se,
// and the normal test of a ratio of 1.
void logratio(double ratio, double se, double& lower, double& upper, double& z, double& p) {
    lower = ratio / std::exp(1.96 * se);
    upper = ratio * std::exp(1.96 * se);
    z = std::log(ratio) / se;
    p = twotailed(z);
}

// The cells among those named that are 0, as the report names them.
QString zerocells(std::initializer_list<std::pair<const char*, double>> cells) {
    QStringList zeros;
    for (const auto& [name, count] : cells)
        if (count == 0) zeros << QString(name) + " = 0";
    return zeros.join(" and ");
}

}  // namespace

RiskOddsResult riskodds(double a, double b, double c, double d) {
    RiskOddsResult r;
    const double r1 = a + b, r2 = c + d, N = r1 + r2;
    const double p1 = a / r1, p2 = c / r2;
    const double k = 1.96;
    const double undefined = std::nan("");

    r.RD = p1 - p2;
    const double seu = std::sqrt(p1 * (1 - p1) / r1 + p2 * (1 - p2) / r2);
    r.RDlower = r.RD - k * seu;
    r.RDupper = r.RD + k * seu;
    const double P = (a + c) / N;
    const double sep = std::sqrt(P * (1 - P) * (1 / r1 + 1 / r2));
    r.zpooled = r.RD / sep;
    r.ppooled = twotailed(r.zpooled);
    r.zunpooleddefined = seu > 0;
    r.zunpooled = r.zunpooleddefined ? r.RD / seu : undefined;
    r.punpooled = r.zunpooleddefined ? twotailed(r.zunpooled) : undefined;

    r.RRzeros = zerocells({{"a", a}, {"c", c}});
    r.RRbounded = c > 0;
    r.RR = r.RRbounded ? p1 / p2 : undefined;
    if (r.RRzeros.isEmpty())
        logratio(r.RR, std::sqrt(1 / a - 1 / r1 + 1 / c - 1 / r2), r.RRlower, r.RRupper, r.zRR, r.pRR);
    else
        r.RRlower = r.RRupper = r.zRR = r.pRR = undefined;

    r.ORzeros = zerocells({{"a", a}, {"b", b}, {"c", c}, {"d", d}});
    r.ORbounded = b > 0 && c > 0;
    r.OR = r.ORbounded ? a * d / (b * c) : undefined;
    if (r.ORzeros.isEmpty())
        logratio(r.OR, std::sqrt(1 / a + 1 / b + 1 / c + 1 / d), r.ORlower, r.ORupper, r.zOR, r.pOR);
    else
        r.ORlower = r.ORupper = r.zOR = r.pOR = undefined;
    return r;
}

QString riskoddsreport(const RiskOddsResult& r, const NumFormat& fmt) {
    const QString tab = "<ind x=\"150\">";
    const QString undefined = "undefined";
    auto f = [&](double v) { return fmt(v, 5); };
    auto interval = [&](double lo, double hi) {
        return "<b>95% confidence:</b>" + tab + "[" + fmt(lo, 4) + " .. " + fmt(hi, 4) + "]<br>";
    };
    // A ratio whose logarithm has no value: the ratio is 0 or without bound,
    // and its interval, z and p are named undefined with the zero cells.
    auto ratio = [&](const QString& caption, double value, double lo, double hi, double z, double p,
                     const QString& zeros, bool bounded) {
        QString t = "<b>" + caption + ":</b>" + tab;
        if (zeros.isEmpty()) {
            t += f(value) + "<br>" + interval(lo, hi);
            t += "<b><i>z:</i></b>" + tab + f(z) + "<br>";
            t += "<b><i>p</i> (ratio=1):</b>" + tab + f(p);
            return t;
        }
        t += (bounded ? f(value) : undefined + " (without bound: " + zeros + ")") + "<br>";
        t += "<b>95% confidence:</b>" + tab + undefined + (bounded ? " (" + zeros + ")" : QString()) + "<br>";
        t += "<b><i>z:</i></b>" + tab + undefined + "<br>";
        t += "<b><i>p</i> (ratio=1):</b>" + tab + undefined;
        return t;
    };
    QString s;
    s += "<b>Risk difference:</b>" + tab + f(r.RD) + "<br>";
    s += interval(r.RDlower, r.RDupper);
    s += "<b><i>z pooled:</i></b>" + tab + f(r.zpooled) + "<br>";
    s += "<b><i>p</i> (same):</b>" + tab + f(r.ppooled) + "<br>";
    s += "<b><i>z unpooled:</i></b>" + tab +
         (r.zunpooleddefined ? f(r.zunpooled) : undefined + " (each group's counts all in one column)") + "<br>";
    s += "<b><i>p</i> (same):</b>" + tab + (r.zunpooleddefined ? f(r.punpooled) : undefined) + "<br>";
    s += "<hr><br>";
    s += ratio("Risk ratio", r.RR, r.RRlower, r.RRupper, r.zRR, r.pRR, r.RRzeros, r.RRbounded);
    s += "<br><hr><br>";
    s += ratio("Odds ratio", r.OR, r.ORlower, r.ORupper, r.zOR, r.pOR, r.ORzeros, r.ORbounded);
    s += "<br>";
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
