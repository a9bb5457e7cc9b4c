#include "analyses/clustering/boxmUnit.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "numlib/linsolve.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

double TboxmForm::logdet(TarrayDD& a, int n, int& err, int& sign) {
    TarrayI indx(n + 1, 0);
    double d = 1;
    sign = 0;
    if (!ludecompose(a, n, indx, d)) {
        err = 1;
        return 0;
    }
    double log = 0;
    sign = d < 0 ? -1 : 1;
    for (int j = 1; j <= n; ++j) {
        if (a[j][j] < 0) sign = -sign;
        log += std::log(std::fabs(a[j][j]));
    }
    return log;
}

double TboxmForm::cumf(double f, double dfn, double dfd) {
    if (f <= 0) return 0;
    // c2 = c1^2 in Box's approximation leaves no denominator degrees of
    // freedom to speak of: the F tends to chi-square / dfn.
    if (std::isinf(dfd)) return gammq(dfn / 2, dfn * f / 2);
    double x = dfd / (dfd + dfn * f);
    if (x > 0.5) x = 1 - dfn * f / (dfd + dfn * f);
    // Many variables give degrees of freedom in the tens of thousands and
    // millions, where the compact continued fraction does not settle in its
    // hundred steps; the careful form converges there and agrees with it to
    // its accuracy elsewhere.
    return incbetareg(dfd / 2, dfn / 2, x);
}

bool boxmstatistic(const TarrayDD& x, const TarrayI& groups, int k, double& M, int& signS, double* suma,
                   double* sumb, const std::function<void()>& tick) {
    const int N = static_cast<int>(x.rows()), p = static_cast<int>(x.cols());
    TarrayDD S = TarrayDD(p + 1, p + 1);
    TarrayDD Sg = TarrayDD(p + 1, p + 1);
    TarrayD mean(p + 1, 0.0);
    double L = 0;
    if (suma) *suma = 0;
    if (sumb) *sumb = 0;
    for (int g = 1; g <= k; ++g) {
        int ng = 0;
        mean.fill(0);
        for (int i = 1; i <= N; ++i)
            if (groups[i] == g) {
                ++ng;
                for (int j = 1; j <= p; ++j) mean[j] += x[i][j];
            }
        for (int j = 1; j <= p; ++j) mean[j] = ng > 0 ? mean[j] / ng : 0;
        for (int a = 1; a <= p; ++a)
            for (int b = 1; b <= p; ++b) Sg[a][b] = 0;
        if (ng > 1) {
            for (int i = 1; i <= N; ++i)
                if (groups[i] == g)
                    for (int a = 1; a <= p; ++a)
                        for (int b = 1; b <= p; ++b) Sg[a][b] += (x[i][a] - mean[a]) * (x[i][b] - mean[b]);
            for (int a = 1; a <= p; ++a)
                for (int b = 1; b <= p; ++b) Sg[a][b] /= ng - 1;
            if (suma) *suma += 1.0 / (ng - 1);
            if (sumb) *sumb += 1.0 / ((ng - 1.0) * (ng - 1.0));
        }
        if (k < N)
            for (int a = 1; a <= p; ++a)
                for (int b = 1; b <= p; ++b) S[a][b] += (ng - 1) * Sg[a][b] / (N - k);
        if (tick) tick();
        int err = 0, sign = 0;
        const double logdg = TboxmForm::logdet(Sg, p, err, sign);
        if (err) return false;
        if (sign > 0) L += (ng - 1) * logdg;
    }
    if (tick) tick();
    int err = 0;
    const double logdetS = TboxmForm::logdet(S, p, err, signS);
    if (err) return false;
    M = signS > 0 ? (N - k) * logdetS - L : 0;
    return true;
}

QString boxmsmallgroup(const TarrayI& groups, int k, int p, const std::vector<std::string>& names) {
    std::vector<int> sizes(static_cast<std::size_t>(k) + 1, 0);
    for (std::size_t i = 1; i < groups.length(); ++i)
        if (groups[i] >= 1 && groups[i] <= k) ++sizes[static_cast<std::size_t>(groups[i])];
    for (int g = 1; g <= k; ++g) {
        const int ng = sizes[static_cast<std::size_t>(g)];
        if (ng > p) continue;
        const std::size_t label = static_cast<std::size_t>(g) - 1;
        const QString name = label < names.size() ? QString::fromStdString(names[label]) : QString::number(g);
        return QString("Each group needs more rows than there are variables: group \"%1\" has %2 %3 for %4 variables")
            .arg(name)
            .arg(ng)
            .arg(ng == 1 ? "row" : "rows")
            .arg(p);
    }
    return {};
}

BoxmF boxmfapproximation(double M, int p, int k, double N, double suma, double sumb) {
    BoxmF f;
    const double pp = p;
    f.df1 = (k - 1) * pp * (pp + 1) / 2;
    const double c1 = ((2 * pp * pp + 3 * pp - 1) / (6 * (pp + 1) * (k - 1))) * (suma - 1 / (N - k));
    const double c2 = ((pp - 1) * (pp + 2) / (6 * (k - 1.0))) * (sumb - 1 / ((N - k) * (N - k)));
    f.df2 = (f.df1 + 2) / std::fabs(c2 - c1 * c1);
    const double factor = 1 - c1 - f.df1 / f.df2;
    if (!(factor > 0) || !(f.df2 > 0)) {
        f.defined = false;
        return f;
    }
    // M is never negative (the pooled log-determinant is at least the
    // weighted mean of the groups'); below 0 it is rounding of equal
    // matrices, whose F of 0 leaves the whole upper tail.
    f.F = std::max(M, 0.0) * factor / f.df1;
    f.p = f.F > 0 ? TboxmForm::cumf(f.F, f.df1, f.df2) : 1.0;
    return f;
}

BoxmResult computeboxm(const TarrayDD& x, TarrayI& groups, int k, const NumFormat& fmt,
                       const std::function<void()>& tick) {
    BoxmResult res;
    const double N = static_cast<double>(x.rows()), p = static_cast<double>(x.cols());
    double suma = 0, sumb = 0;
    int signS = 0;
    if (!boxmstatistic(x, groups, k, res.M, signS, &suma, &sumb, tick)) {
        res.messages << "Singular covariance matrix";
        return res;
    }
    if (signS <= 0) {
        res.messages << "Non-positive determinant of pooled covariance matrix";
        return res;
    }
    const BoxmF f = boxmfapproximation(res.M, static_cast<int>(p), k, N, suma, sumb);
    res.F = f.F;
    res.df1 = f.df1;
    res.df2 = f.df2;
    res.p = f.p;
    res.fdefined = f.defined;
    auto f5 = [&](double v) { return fmt(v, 5); };
    const QString na = "NA";
    res.report = QString::fromUtf8("<b>Box\u00B4s <i>M</i> test</b><br><br><b>Box\u00B4s <i>M</i>:</b>") +
                 "<ind x=\"150\">" + f5(res.M) + "<br><b><i>F</i>:</b><ind x=\"150\">" +
                 (f.defined ? f5(res.F) : na) + "<br><b><i>df1; df2</i>:</b><ind x=\"150\">" + f5(res.df1) + "; " +
                 f5(res.df2) + "<br><b><i>p</i> (equal var-covar):</b><ind x=\"150\">" +
                 (f.defined ? f5(res.p) : na) + "<br>";
    if (!f.defined)
        res.report += QString::fromUtf8(
            "<i>F</i> and its <i>p</i> are not defined: with groups this small Box\u00B4s factor 1 \u2212 c1 "
            "\u2212 df1/df2 is not positive, so the F approximation does not hold; the Monte Carlo <i>p</i> "
            "does not rest on it.<br>");

    const int n = static_cast<int>(x.rows());
    long long count = 0;
    res.montecarlo = true;
    for (int rep = 1; rep <= BOXM_REPLICATES; ++rep) {
        for (int i = n; i >= 2; --i) {
            const int j = static_cast<int>(uniformdeviate() * i) + 1;
            std::swap(groups[i], groups[j]);
        }
        double Mr = 0;
        int signr = 0;
        if (!boxmstatistic(x, groups, k, Mr, signr, nullptr, nullptr, tick)) {
            res.messages << "Singular covariance matrix";
            res.montecarlo = false;
            break;
        }
        // A pooled determinant that rounding leaves at zero or below has no
        // logarithm: such a replicate does not count as extreme.
        if (signr > 0 && Mr >= res.M) ++count;
    }
    if (res.montecarlo) {
        res.pmc = resamplingp(count, BOXM_REPLICATES);
        res.report += "<b>Monte Carlo <i>p</i>:</b><ind x=\"150\">" + f5(res.pmc) + "<br>";
    } else {
        res.report += "Monte Carlo test failed";
    }
    return res;
}

// ---- window -----------------------------------------------------------------

TboxmForm::TboxmForm(QWidget* owner)
    : TanalysisForm(owner, "Box's M test for equal var-covar", "boxm.html", QSize(420, 260)) {
    TMSFNCHTMLText = new TreportView;
    TMSFNCHTMLText->setObjectName("TMSFNCHTMLText");
    contentLayout()->addWidget(TMSFNCHTMLText);
    AniIndicator1 = makeBusyIndicator();
    AniIndicator1->setObjectName("AniIndicator1");
}

TboxmForm::~TboxmForm() = default;

QWidget* TboxmForm::currentOutput() const { return TMSFNCHTMLText; }

void TboxmForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // Covariances of tiny values underflow to a singular matrix.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    auto refuse = [&](const QString& message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    if (fresh->numrows < 4 || fresh->numcolumns < 2) return refuse("At least 4 rows and 2 columns required");
    if (fresh->numgroups1 <= 1) return refuse("At least two groups required");
    for (int i = 1; i <= fresh->numrows; ++i)
        for (int j = 1; j <= fresh->numcolumns; ++j)
            if (ismissing(fresh->arr[i][j])) return refuse("Missing values not supported");
    const QString small = boxmsmallgroup(fresh->group1nums, fresh->numgroups1, fresh->numcolumns, fresh->group1names);
    if (!small.isEmpty()) return refuse(small);
    arr = std::move(fresh);
    n = arr->numrows;
    r = arr->numcolumns;
    g = arr->numgroups1;
    // Shown first, so that its Stop can be reached during a long test.
    show();
    compute();
}

void TboxmForm::compute() {
    // Rows without a group belong to none; counting them in N would bias
    // the pooled covariance, so the test runs on the grouped rows alone.
    int N = 0;
    for (int i = 1; i <= n; ++i)
        if (arr->group1nums[i] != MISSING_INT) ++N;
    TarrayDD x = TarrayDD(N + 1, r + 1);
    TarrayI codes(N + 1, 0);
    for (int i = 1, row = 0; i <= n; ++i) {
        if (arr->group1nums[i] == MISSING_INT) continue;
        ++row;
        codes[row] = arr->group1nums[i];
        for (int j = 1; j <= r; ++j) x[row][j] = arr->arr[i][j];
    }

    // The Monte Carlo test on many variables takes long: it runs with Stop,
    // the spinning indicator as its busy sign, and a stopped test leaves the
    // previous report.
    AniIndicator1->setVisible(true);
    AniIndicator1->setEnabled(true);
    BoxmResult res;
    const bool done = runbusy([&](const BusyProgress& progress) {
        TMSFNCProgressBar1->setVisible(false);
        res = computeboxm(x, codes, g, resultformat(), [&] { progress(-1); });
    });
    AniIndicator1->setVisible(false);
    AniIndicator1->setEnabled(false);
    if (!done) return;
    for (const QString& m : res.messages) showError(m);
    if (!res.report.isEmpty()) TMSFNCHTMLText->setReport(res.report);
}

}  // namespace stelk
