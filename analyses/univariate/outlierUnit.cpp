#include "analyses/univariate/outlierUnit.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <numeric>
#include <cmath>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/virtualGrid.h"
#include "forms/valuerange.h"
#include "numlib/distrib.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// A data value as quoted to the user: 15 significant digits, the locale's mark.
QString valuetext(double x) { return myfloat(x, 15, 0, 0); }

struct MeanSd {
    double mean, sd;
};

MeanSd meansd(const std::vector<double>& x) {
    const double n = static_cast<double>(x.size());
    double sum = 0;
    for (double v : x) sum += v;
    const double m = sum / n;
    double ss = 0;
    for (double v : x) ss += (v - m) * (v - m);
    return {m, std::sqrt(ss / (n - 1))};
}

// The first value farthest from the mean.
std::size_t farthest(const std::vector<double>& x, double mean) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i] - mean) > std::fabs(x[best] - mean)) best = i;
    return best;
}

QString outlierline(bool significant, double value, const QString& row) {
    if (significant) return "The value " + valuetext(value) + " in row " + reporttext(row) + " is an outlier at p&lt;0.05<br><hr>";
    return "No significant outliers<br><hr>";
}

}  // namespace

double grubbscritical(double p, int N) {
    double t = 0;
    tquantile(p / (2.0 * N), N - 2.0, t);
    return ((N - 1) / std::sqrt(static_cast<double>(N))) * std::sqrt(t * t / (N - 2 + t * t));
}

double grubbsp(double G, int N) {
    // grubbscritical solved for t: G^2 N/(N-1)^2 = t^2/(N - 2 + t^2).
    const double r = G * G * N / ((N - 1.0) * (N - 1.0));
    if (r >= 1) return 0;  // G at its largest possible value
    const double t = std::sqrt(r * (N - 2) / (1 - r));
    return std::fmin(1.0, 2.0 * N * tupper(t, N - 2.0));
}

GrubbsResult grubbstest(const OutlierSample& s) {
    GrubbsResult r;
    const int N = static_cast<int>(s.x.size());
    const MeanSd d = meansd(s.x);
    r.suspect = static_cast<int>(farthest(s.x, d.mean));
    r.G = std::fabs(s.x[r.suspect] - d.mean) / d.sd;
    r.p = grubbsp(r.G, N);
    return r;
}

const char* dixonlabel(int N) {
    if (N <= 7) return "(r10)";
    if (N <= 10) return "(r11)";
    if (N <= 13) return "(r21)";
    return "(r22)";
}

double dixonratio(const TarrayD& x, int N, bool& lowend) {
    lowend = x[2] - x[1] > x[N] - x[N - 1];
    double num, den;
    if (N <= 7) {
        num = lowend ? x[2] - x[1] : x[N] - x[N - 1];
        den = x[N] - x[1];
    } else if (N <= 10) {
        num = lowend ? x[2] - x[1] : x[N] - x[N - 1];
        den = lowend ? x[N - 1] - x[1] : x[N] - x[2];
    } else if (N <= 13) {
        num = lowend ? x[3] - x[1] : x[N] - x[N - 2];
        den = lowend ? x[N - 1] - x[1] : x[N] - x[2];
    } else {
        num = lowend ? x[3] - x[1] : x[N] - x[N - 2];
        den = lowend ? x[N - 2] - x[1] : x[N] - x[3];
    }
    // A suspect that is not apart from its neighbours has the ratio 0. Only
    // then can the range below be empty too (x1 = x2 < x3 = ... = xN with
    // r22), where 0/0 would otherwise be counted as reached by no simulated
    // sample and so flag an outlier.
    if (num == 0) return 0;
    return num / den;
}

DixonResult dixontest(const OutlierSample& s, int samples, int burnin) {
    DixonResult r;
    const int N = static_cast<int>(s.x.size());
    TarrayD sorted = TarrayD::fromRange(s.x.begin(), s.x.end());
    TarrayI index(N + 1);
    for (int i = 1; i <= N; ++i) index[i] = i - 1;
    sortvec2(N, sorted, index);
    bool lowend;
    r.R = dixonratio(sorted, N, lowend);
    r.suspect = lowend ? index[1] : index[N];

    // One unbroken stretch of the shared stream for the whole simulation.
    RandomStreamLock stream;
    for (int i = 0; i < burnin; ++i) normaldeviate();
    long long c = 0;
    TarrayD y(N + 1);
    for (int k = 0; k < samples; ++k) {
        for (int i = 1; i <= N; ++i) y[i] = normaldeviate();
        sortvec(N, y);
        bool low;
        if (dixonratio(y, N, low) >= r.R) ++c;
    }
    r.p = resamplingp(c, samples);
    return r;
}

std::vector<GesdStep> gesdsteps(const OutlierSample& s) {
    const int N = static_cast<int>(s.x.size());
    const int k = std::max(1, N / 5);
    // The value farthest from the mean of those left lies at one end of
    // them in sorted order: the values are sorted once (by value, then by
    // their place, so that of equal values the first in the sample comes
    // first, as a scan in the sample's order finds it), and each step takes
    // an end and updates the sums, instead of scanning and shrinking the
    // sample at every step (quadratic on a large table). The sums are of
    // the values less their first mean, so that little is lost by
    // cancellation.
    std::vector<int> order(s.x.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return s.x[a] < s.x[b] || (s.x[a] == s.x[b] && a < b); });
    double shift = meansd(s.x).mean;
    double s1 = 0, s2 = 0;
    for (double v : s.x) {
        s1 += v - shift;
        s2 += (v - shift) * (v - shift);
    }
    // The values left are order[lo..hi] without those taken from the run
    // of equal largest values; its next value, at hirun, is the first in the
    // sample's order.
    int lo = 0, hi = N - 1;
    const auto runstart = [&](int top) {
        int r = top;
        while (r > lo && s.x[order[r - 1]] == s.x[order[top]]) --r;
        return r;
    };
    // The run starts at runfirst; hirun is its first value not yet taken.
    int runfirst = runstart(hi), hirun = runfirst;
    std::vector<GesdStep> steps;
    int last = 0;
    for (int i = 1; i <= k; ++i) {
        const int n = N - i + 1;
        const double mean = shift + s1 / n;
        // All the values left equal have no spread and no outlier (the
        // sums could leave a hair of either sign there).
        const bool alike = s.x[order[lo]] == s.x[order[hi]];
        const double sd = alike ? 0 : std::sqrt(std::max(0.0, s2 - s1 * s1 / n) / (n - 1));
        const int low = order[lo], high = order[hirun];
        const double dlow = std::fabs(s.x[low] - mean), dhigh = std::fabs(s.x[high] - mean);
        // The first farthest in the sample's order (the ends are one value
        // when all left are equal).
        const bool takelow = lo == hirun || dlow > dhigh || (dlow == dhigh && low < high);
        const int j = takelow ? low : high;
        GesdStep st;
        st.index = j;
        st.R = alike ? 0 : std::fabs(s.x[j] - mean) / sd;
        double t = 0;
        tquantile(0.05 / (2.0 * n), n - 2.0, t);
        st.Rcrit = ((n - 1) / std::sqrt(static_cast<double>(n))) * std::sqrt(t * t / (n - 2 + t * t));
        st.significant = st.R > st.Rcrit;
        if (st.significant) last = i;
        steps.push_back(st);
        // A value that held most of the squares is not taken out of the
        // sums but the sums are made again over the values left: taking
        // out a far outlier would leave rounding as large as the spread of
        // the rest. This happens a few times at most.
        const double dj = s.x[j] - shift;
        const bool remake = dj * dj > 0.5 * s2;
        s1 -= dj;
        s2 -= dj * dj;
        if (takelow) {
            ++lo;
        } else if (hirun < hi) {
            ++hirun;
        } else {
            // The run is all taken: the next largest values form the next.
            hi = runfirst - 1;
            runfirst = hirun = runstart(hi);
        }
        // The low end may have reached the run of the largest values.
        runfirst = std::max(runfirst, lo);
        hirun = std::max(hirun, lo);
        if (remake) {
            // The values left: order[lo..hi] less the first ones of the run
            // of equal largest values that were taken (those before hirun),
            // about their own mean.
            const auto add = [&](const auto& f) {
                for (int q = lo; q < runfirst; ++q) f(s.x[order[q]]);
                for (int q = hirun; q <= hi; ++q) f(s.x[order[q]]);
            };
            double total = 0;
            add([&](double v) { total += v; });
            shift = n > 1 ? total / (n - 1) : 0;
            s1 = s2 = 0;
            add([&](double v) {
                s1 += v - shift;
                s2 += (v - shift) * (v - shift);
            });
        }
    }
    for (int i = 0; i < last; ++i) steps[i].outlier = true;
    return steps;
}

QString outlierreport(const OutlierSample& s, const std::function<QString(int)>& rowname, const NumFormat& fmt) {
    const int N = static_cast<int>(s.x.size());
    auto f = [&](double v) { return fmt(v, 4); };
    const GrubbsResult g = grubbstest(s);
    QString r = "<b>Grubbs test</b><br><br><b><i>G</i>:</b><ind x=\"100\">" + f(g.G) + "<br>";
    r += "<b><i>p(no outlier)</i>:</b><ind x=\"100\">" + f(g.p) + "<br><br>";
    r += outlierline(g.p < 0.05, s.x[g.suspect], rowname(g.suspect));
    r += "<br><b>Dixon <i>Q</i> test</b><br><br>";
    if (N > 30) return r + "Sample size too large for Dixon test (n>30)<br>";
    const DixonResult d = dixontest(s);
    r += QString("<b><i>Q ") + dixonlabel(N) + "</i>:</b><ind x=\"100\">" + f(d.R) + "<br>";
    r += "<b><i>p(no outlier)</i>:</b><ind x=\"100\">" + f(d.p) + "<br><br>";
    r += outlierline(d.p < 0.05, s.x[d.suspect], rowname(d.suspect));
    return r;
}

ToutlierForm::ToutlierForm(QWidget* owner) : TanalysisForm(owner, "Outlier tests", "outliers.html", QSize(430, 377)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* page1 = new QWidget;
    page1->setObjectName("TabItem1");
    auto* v1 = new QVBoxLayout(page1);
    outlier_HTMLText = new TreportView;
    outlier_HTMLText->setObjectName("outlier_HTMLText");
    outlier_HTMLText->setReport("Computing ...");
    v1->addWidget(outlier_HTMLText);
    TabControl1->addTab(page1, "Single outlier");

    auto* page2 = new QWidget;
    page2->setObjectName("TabItem2");
    auto* v2 = new QVBoxLayout(page2);
    Label1 = new QLabel("The 20% most extreme values are shown. R>Rcrit (p<0.05) marked in pink.");
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    v2->addWidget(Label1);
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(80);
    v2->addWidget(TMSFNCGrid1, 1);
    TabControl1->addTab(page2, "Multiple outliers");
    contentLayout()->addWidget(TabControl1);
}

ToutlierForm::~ToutlierForm() = default;

// Copy copies the report whichever page is shown.
QWidget* ToutlierForm::currentOutput() const { return outlier_HTMLText; }

QString ToutlierForm::rowname(int index) const {
    const Tcolumns& c = *columns;
    const Tcolumn& col = *c.columnlist[0];
    // The block row of the column's first entry, then the value's own entry.
    const auto& gr = c.gridrows.storage();
    const auto at = std::find(gr.begin() + 1, gr.end(), col.firstrow);
    const std::size_t row = static_cast<std::size_t>(at - gr.begin()) + sample.pos[index] - 1;
    return row >= 1 && row <= c.rownames.size() ? QString::fromStdString(c.rownames[row - 1]) : QString();
}

void ToutlierForm::execute() {
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    // The tests divide by the standard deviation.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freecolumns(fresh);
    };
    if (fresh->numcolumns != 1) return refuse("One column must be selected");
    const Tcolumn& col = *fresh->columnlist[0];
    OutlierSample s;
    for (std::size_t i = 1; i < col.vec.length(); ++i)
        if (!ismissing(col.vec[i])) {
            s.x.push_back(col.vec[i]);
            s.pos.push_back(static_cast<int>(i));
        }
    if (s.x.size() < 3) return refuse("At least 3 values must be given");
    if (meansd(s.x).sd == 0) return refuse("All values are equal");
    columns = std::move(fresh);
    sample = std::move(s);
    N = static_cast<int>(sample.x.size());
    computeone();
    computemultiple();
    show();
}

void ToutlierForm::computeone() {
    outlier_HTMLText->setReport(outlierreport(sample, [this](int i) { return rowname(i); }, resultformat()));
}

void ToutlierForm::computemultiple() {
    const NumFormat fmt = resultformat();
    auto steps = std::make_shared<const std::vector<GesdStep>>(gesdsteps(sample));
    const int k = static_cast<int>(steps->size());
    // The rows name sample values of the selection shown: the table is
    // filled anew whenever the selection changes.
    TMSFNCGrid1->setcells(
        5, k + 1,
        [this, steps, fmt](int col, int row) -> QString {
            static const char* const headers[] = {"Row", "Value", "R", "Rcrit", "Outlier"};
            if (row == 0) return headers[col];
            const GesdStep& st = (*steps)[static_cast<std::size_t>(row) - 1];
            switch (col) {
                case 0: return rowname(st.index);
                case 1: return valuetext(sample.x[st.index]);
                case 2: return fmt(st.R, 4);
                case 3: return fmt(st.Rcrit, 4);
                default: return st.outlier ? "Yes" : "No";
            }
        },
        [steps](int, int row) -> unsigned {
            if (row == 0) return 0;
            return (*steps)[static_cast<std::size_t>(row) - 1].significant ? significantFill : plainFill;
        });
}

}  // namespace stelk
