/*
 * Tests one sample against a number the user types, on four tabs with a report each. execute
 * checks the selection and copies its non-missing values into vec and N; the Compute button of a
 * tab then passes vec and the text of its box to a report function, which parses the text,
 * calculates and returns HTML. The sample is the only state the tabs share, so each can be
 * computed alone and in any order once execute has accepted a column. Bad input comes back as a
 * one-line report in place of the results.
 */
#include "analyses/univariate/onesampleUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "numlib/distrib.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// A typed value in the locale's number format.
bool readTyped(const QString& text, double& v) {
    // Surrounding blanks are dropped before parsing. When this returns false the callers leave
    // with an error text and do not use v.
    return parseNumber(text.trimmed().toStdString(), localeDecimalSeparator(), v);
}

struct MeanSd {
    int n;
    double m, s;
};

// Reads slots 1 to n and divides the squares by n - 1, so it needs at least two values: 2, 4, 6
// give m = 4, a sum of squares of 8 and s = 2. Equal values normally give s = 0, which the callers
// test before dividing by it.
MeanSd meansd(const TarrayD& x) {
    const int n = static_cast<int>(x.count());
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += x[i];
    const double m = sum / n;
    double ss = 0;
    for (int i = 1; i <= n; ++i) ss += (x[i] - m) * (x[i] - m);
    return {n, m, std::sqrt(ss / (n - 1))};
}

// Two-tailed p of Student's t through the incomplete beta function. Squaring t makes the sign
// irrelevant; t = 0 gives the argument 1 and so p = 1, while df = 1 with t = 1 gives the argument
// 0.5 and p = 0.5.
double tailp(double df, double t) { return incbeta(df / 2, 0.5, df / (df + t * t)); }

}  // namespace

QString onesamplettest(const TarrayD& x, const QString& given, const NumFormat& fmt) {
    double mu0;
    if (!readTyped(given, mu0)) return "Invalid value for mean<br>";
    const MeanSd d = meansd(x);
    if (d.s == 0) return "Zero variance in data, can not compute<br>";
    const double df = d.n - 1;
    double tc = 0;
    // 0.975 leaves 2.5 % in each tail, which makes the interval a two-sided 95 % one; with 9
    // degrees of freedom tc is about 2.262.
    tquantile(0.975, df, tc);
    const double se = d.s / std::sqrt(static_cast<double>(d.n));
    const double h = tc * se;
    const double t = (d.m - mu0) / se;
    const double p = tailp(df, t);
    // The difference is shown without its sign, but its interval may reach below zero: 0.5 with h
    // = 1 gives -0.5 to 1.5. That happens exactly when |t| is smaller than tc, so interval and p
    // value agree.
    const double diff = std::fabs(d.m - mu0);
    auto f = [&](double v) { return fmt(v, 5); };
    QString r;
    r += "<b>Given mean:</b><ind x=\"130\">" + reporttext(given) + "<br>";
    r += "<b>Sample mean:</b><ind x=\"130\">" + f(d.m) + "<br>";
    r += "<b>95% conf. interval:</b><ind x=\"130\">(" + f(d.m - h) + " " + f(d.m + h) + ")<br>";
    r += "<b>Difference:</b><ind x=\"130\">" + f(diff) + "<br>";
    r += "<b>95% conf. interval:</b><ind x=\"130\">(" + f(diff - h) + " " + f(diff + h) + ")<br><br>";
    r += "<b><i>t</i> :</b><ind x=\"130\">" + f(t) + "<br>";
    r += "<b><i>p</i> (same mean)</b>:<ind x=\"130\">" + f(p) + "<br><br>";
    r += p < 0.05 ? "Means are significantly different<br>" : "Means are not significantly different</br>";
    return r;
}

// Example with 1, 5, 6, 8 and m = 4: the differences -3, 1, 2, 4 have ranks 3, 1, 2, 4, so W+ = 7,
// W- = 3 and W = 7. Then z = (7 - 5) / sqrt(7.5), about 0.73, and 10 of the 16 sign patterns reach
// 7, so the exact p is 0.625.
WilcoxonResult wilcoxonsignedrank(const TarrayD& x, double m) {
    WilcoxonResult res;
    std::vector<double> d;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (x[i] != m) d.push_back(x[i] - m);
    const int r = static_cast<int>(d.size());
    res.r = r;
    TarrayD absd(r + 1), signd(r + 1);
    for (int k = 1; k <= r; ++k) {
        absd[k] = std::fabs(d[k - 1]);
        signd[k] = d[k - 1];
    }
    // Sorts by size and carries the signed differences along, so that signd[k] still tells the
    // sign of the value whose rank ends up in absd[k].
    sortvec2(r, absd, signd);
    double T = 0;
    // Replaces the sorted sizes by their ranks, equal sizes sharing a mean rank, and collects in T
    // the tie term that lowers the variance of W below.
    if (r > 0) rankvec(r, absd, T);
    double wplus = 0, wminus = 0;
    for (int k = 1; k <= r; ++k) (signd[k] > 0 ? wplus : wminus) += absd[k];
    // The two sums add up to r(r + 1) / 2, so the larger is at least the mean r(r + 1) / 4 and z
    // does not fall below zero.
    res.W = std::max(wplus, wminus);
    res.z = (res.W - r * (r + 1) / 4.0) / std::sqrt(r * (r + 1) * (2 * r + 1) / 24.0 - T / 48);
    res.p = erfcomp(std::fabs(res.z) / std::sqrt(2.0));
    // Bounds the enumeration at 2^12 = 4096 patterns. onesamplewilcoxon uses the same limit to
    // decide whether pexact can be read, so both must change together. With no differences left
    // there is one empty pattern, it counts, and pexact is 1.
    if (r <= 12) {
        // Every way of giving the ranks a sign: the share whose larger rank
        // sum reaches W. Sums of whole and half ranks are exact in doubles.
        double total = wplus + wminus;
        long long count = 0;
        const long long patterns = 1LL << r;
        for (long long mask = 0; mask < patterns; ++mask) {
            double pos = 0;
            for (int k = 0; k < r; ++k)
                if (mask & (1LL << k)) pos += absd[k + 1];
            // Taking the larger of the two sums counts patterns extreme in either direction, which
            // makes the share two-sided.
            if (std::max(pos, total - pos) >= res.W) ++count;
        }
        res.pexact = static_cast<double>(count) / static_cast<double>(patterns);
    }
    return res;
}

QString onesamplewilcoxon(const TarrayD& x, const QString& given, const NumFormat& fmt) {
    double m;
    if (!readTyped(given, m)) return "Invalid value for median<br>";
    const WilcoxonResult w = wilcoxonsignedrank(x, m);
    auto f = [&](double v) { return fmt(v, 5); };
    QString r;
    // r counts the differences left after dropping values equal to the median, not the sample
    // size: 14 values with two on the median still have r = 12 and get the exact test.
    if (w.r < 6) r += "Normal approximation inaccurate (N&lt;6)</br><br>";
    r += "<b>Given median:</b><ind x=\"120\">" + reporttext(given) + "<br>";
    r += "<b>Sample median:</b><ind x=\"120\">" + f(medianvec(x)) + "<br>";
    r += "<b><i>W</i> :</b><ind x=\"120\">" + f(w.W) + "<br>";
    r += "<b>Normal appr. <i>z :</i></b><ind x=\"120\">" + f(w.z) + "<br>";
    r += "<b><i>p</i> (same median)</b>:<ind x=\"120\">" + f(w.p) + "<br>";
    // The verdict follows the exact p when there is one and falls back on the normal approximation
    // otherwise.
    double pused = w.p;
    if (w.r > 12) {
        r += "Exact test not executed (N>12)<br><br>";
    } else {
        r += "<b><i>p</i> (exact)</b>:<ind x=\"120\">" + f(w.pexact) + "<br><br>";
        pused = w.pexact;
    }
    r += pused < 0.05 ? "Medians are significantly different<br>" : "Medians are not significantly different</br>";
    return r;
}

QString onesamplesingle(const TarrayD& x, const QString& given, const NumFormat& fmt) {
    double x0;
    if (!readTyped(given, x0)) return "Invalid value for mean<br>";
    const MeanSd d = meansd(x);
    if (d.s == 0) return "Zero variance in data, can not compute<br>";
    // Z takes the sample's mean and deviation as if they were the population's; t below allows for
    // their being estimated. With mean 10, s = 2, n = 4 and a case of 14, Z = 2 but t = 4 / (2 *
    // sqrt(1.25)), about 1.79. The verdict uses the p of t.
    const double Z = (x0 - d.m) / d.s;
    const double pz = erfcomp(std::fabs(Z) / std::sqrt(2.0));
    const double df = d.n - 1;
    const double t = (x0 - d.m) / (d.s * std::sqrt((d.n + 1.0) / d.n));
    const double pt = tailp(df, t);
    auto f = [&](double v) { return fmt(v, 5); };
    QString r;
    r += "<b>Sample mean:</b><ind x=\"120\">" + f(d.m) + "<br><br>";
    r += "<b>Z:</b><ind x=\"120\">" + f(Z) + "<br>";
    r += "<b>p(two tailed):</b><ind x=\"120\">" + f(pz) + "<br><br>";
    r += "<b>t:</b><ind x=\"120\">" + f(t) + "<br>";
    r += "<b>p(two tailed):</b><ind x=\"120\">" + f(pt) + "<br><br>";
    r += pt < 0.05 ? "Single case is significantly different from sample"
                   : "Single case is not significantly different from sample";
    return r;
}

void clopperpearson(int k, int n, double& lower, double& upper) {
    // The ends are set directly because the formula breaks down there: k = 0 would divide by zero,
    // and k = n would ask for an F with zero degrees of freedom. For k = 0 and n = 10 the limits
    // are 0 and about 0.3085.
    lower = k == 0 ? 0 : 1 / (1 + (n - k + 1) / (k * finv(2.0 * k, 2.0 * (n - k + 1), 0.975)));
    upper = k == n ? 1 : 1 / (1 + (n - k) / ((k + 1) * finv(2.0 * (k + 1), 2.0 * (n - k), 0.025)));
}

QString onesamplebinomial(const TarrayD& x, const QString& given, const NumFormat& fmt) {
    double p0;
    // A hypothetical proportion must lie strictly between 0 and 1, or the
    // test's z and p are not numbers.
    if (!readTyped(given, p0) || !(p0 > 0 && p0 < 1)) return "Invalid value for proportion<br>";
    const int n = static_cast<int>(x.count());
    int k = 0;
    for (int i = 1; i <= n; ++i) k += x[i] != 0;
    const double ph = static_cast<double>(k) / n;
    // The test uses the spread expected under the hypothetical proportion, the interval below that
    // of the sample. For 12 of 20 against 0.5, Z = 0.1 / sqrt(0.0125), about 0.89, while half is
    // 1.96 * sqrt(0.012), about 0.215. With no successes, or only successes, half is 0 and the
    // normal interval shrinks to a point.
    const double Z = (ph - p0) / std::sqrt(p0 * (1 - p0) / n);
    const double p = erfcomp(std::fabs(Z) / std::sqrt(2.0));
    const double half = 1.96 * std::sqrt(ph * (1 - ph) / n);
    double lo, hi;
    clopperpearson(k, n, lo, hi);
    auto f = [&](double v) { return fmt(v, 5); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    QString r;
    r += "<b>Sample proportion:</b><ind x=\"160\">" + f(ph) + "<br>";
    r += "<b><i>N</i> </b>:<ind x=\"160\">" + QString::number(n) + "<br>";
    r += "<b>95% conf. (exact):</b><ind x=\"160\">(" + f4(lo) + " " + f4(hi) + ")<br>";
    r += "<b>95% conf. (normal):</b><ind x=\"160\">(" + f4(ph - half) + " " + f4(ph + half) + ")<br><br>";
    r += "<b>Hypothetical proportion:</b><ind x=\"160\">" + f(p0) + "<br><br>";
    r += "<b><i>Z</i> </b>:<ind x=\"160\">" + f(Z) + "<br>";
    r += "<b><i>p</i> (same)</b>:<ind x=\"160\">" + f(p) + "<br><br>";
    return r;
}

TonesampleForm::TonesampleForm(QWidget* owner)
    : TanalysisForm(owner, "One-sample tests", "onesample.html", QSize(416, 275)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    // One row describes a whole tab. It holds the addresses of the form's pointer members, so the
    // loop below can create the widgets and store them in those members, and the method that the
    // button runs.
    struct Tab {
        const char* caption;
        TreportView** view;
        const char* viewName;
        const char* label;
        QLineEdit** edit;
        const char* editName;
        QPushButton** button;
        const char* buttonName;
        void (TonesampleForm::*run)();
    };
    // The order here is the tab order, and currentOutput lists the views in the same order.
    const Tab tabs[] = {
        {"t test", &t_HTMLText, "t_HTMLText", "Given mean:", &meanEdit, "meanEdit", &tcomputeButton, "tcomputeButton",
         &TonesampleForm::ttest},
        {"Wilcoxon test", &wilcox_HTMLText, "wilcox_HTMLText", "Given median:", &medianEdit, "medianEdit",
         &wilcox_computeButton, "wilcox_computeButton", &TonesampleForm::wilcoxontest},
        {"Single case", &single_HTMLText, "single_HTMLText", "Single case:", &singleEdit, "singleEdit",
         &single_computeButton, "single_computeButton", &TonesampleForm::singletest},
        {"Binomial prop.", &binom_HTMLText, "binom_HTMLText", "Proportion:", &binomEdit, "binomEdit",
         &binom_computeButton, "binom_computeButton", &TonesampleForm::binomtest},
    };
    for (const Tab& t : tabs) {
        auto* page = new QWidget;
        auto* h = new QHBoxLayout(page);
        *t.view = new TreportView;
        (*t.view)->setObjectName(t.viewName);
        h->addWidget(*t.view, 1);
        auto* panel = new Toptioncolumn(128);
        auto* v = panel->column();
        v->addWidget(new QLabel(t.label));
        *t.edit = new QLineEdit("0");
        (*t.edit)->setObjectName(t.editName);
        v->addWidget(*t.edit);
        *t.button = new QPushButton("Compute");
        (*t.button)->setObjectName(t.buttonName);
        v->addWidget(*t.button);
        v->addStretch();
        h->addWidget(panel);
        TabControl1->addTab(page, t.caption);
        connect(*t.button, &QPushButton::clicked, this, t.run);
    }
    contentLayout()->addWidget(TabControl1);
}

TonesampleForm::~TonesampleForm() = default;

NumFormat TonesampleForm::formatter() const { return resultformat(); }

void TonesampleForm::execute() {
    TcolumnsP columns;
    if (!mainForm->getcolumns(columns)) return;
    if (!magnitudesok(*columns)) return;
    if (columns->numcolumns != 1) {
        showError("One column must be selected");
        mainForm->freecolumns(columns);
        return;
    }
    const Tcolumn& col1 = *columns->columnlist[0];
    std::vector<double> v;
    for (std::size_t i = 1; i < col1.vec.length(); ++i)
        if (!ismissing(col1.vec[i])) v.push_back(col1.vec[i]);
    // A rejected selection leaves the earlier sample in place.
    if (v.size() < 2) {
        showError("More than one value must be given");
        mainForm->freecolumns(columns);
        return;
    }
    // Replaced only after all checks have passed. Missing values are gone by now, so the report
    // functions can treat slots 1 to count() as data.
    vec = TarrayD::fromRange(v.begin(), v.end());
    N = static_cast<int>(v.size());
    mainForm->freecolumns(columns);
    show();
    // Reports of the earlier sample would no longer belong to vec; they stay blank until a Compute
    // button is pressed.
    for (TreportView* r : {t_HTMLText, wilcox_HTMLText, single_HTMLText, binom_HTMLText}) r->setReport(QString());
    // Built with the locale's separator because readTyped expects it. The 0 that the box is
    // created with would be refused, since a proportion must be above 0.
    binomEdit->setText(QString("0") + QChar(localeDecimalSeparator()) + "5");
}

void TonesampleForm::ttest() {
    // N is 0 until a column has been accepted, so the button does nothing before that; two values
    // are also the least for which n - 1 can divide. The other three handlers keep the same guard.
    if (N >= 2) t_HTMLText->setReport(onesamplettest(vec, meanEdit->text(), formatter()));
}

void TonesampleForm::wilcoxontest() {
    if (N >= 2) wilcox_HTMLText->setReport(onesamplewilcoxon(vec, medianEdit->text(), formatter()));
}

void TonesampleForm::singletest() {
    if (N >= 2) single_HTMLText->setReport(onesamplesingle(vec, singleEdit->text(), formatter()));
}

void TonesampleForm::binomtest() {
    if (N >= 2) binom_HTMLText->setReport(onesamplebinomial(vec, binomEdit->text(), formatter()));
}

QWidget* TonesampleForm::currentOutput() const {
    // Must stay in tab order. The clamp turns the -1 that Qt reports for no current tab into the
    // first view.
    const TreportView* views[] = {t_HTMLText, wilcox_HTMLText, single_HTMLText, binom_HTMLText};
    return const_cast<TreportView*>(views[std::clamp(TabControl1->currentIndex(), 0, 3)]);
}

}  // namespace stelk
