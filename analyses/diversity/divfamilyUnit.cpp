#include "analyses/diversity/divfamilyUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analyses/diversity/divformhelpers.h"
#include "analyses/diversity/samplecolumnsintake.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr int kPoints = 100;
constexpr int kBootReps = 2000;

double abundance(double v) { return v > 0 && !ismissing(v) ? v : 0.0; }
}  // namespace

namespace {

// The proportions of a sample that are present, each value once with the
// number of taxa that have it: counts repeat (a large table of counts has
// far fewer values than taxa), and every point of a profile is a sum over
// the taxa of a power of their proportion.
struct Tproportions {
    std::vector<std::pair<double, double>> values;  // (proportion, taxa)
    int S = 0;                                      // taxa present
    double H = 0;                                   // Shannon entropy
};

Tproportions proportions(const TarrayD& p) {
    Tproportions t;
    std::vector<double> present;
    present.reserve(p.length());
    for (std::size_t j = 1; j < p.length(); ++j)
        if (p[j] > 0) present.push_back(p[j]);
    std::sort(present.begin(), present.end());
    for (double v : present) {
        if (t.values.empty() || t.values.back().first != v)
            t.values.emplace_back(v, 1.0);
        else
            t.values.back().second += 1;
    }
    t.S = static_cast<int>(present.size());
    for (const auto& [v, taxa] : t.values) t.H -= taxa * v * std::log(v);
    return t;
}

// Point k of the profile of a sample with at least one taxon present.
double hillnumber(const Tproportions& t, int k) {
    if (k == 1) return t.S;
    if (k == 26) return std::exp(t.H);
    const double a = profilealpha(k);
    double s = 0;
    for (const auto& [v, taxa] : t.values) s += taxa * std::pow(v, a);
    return std::exp(std::log(s) / (1 - a));
}

}  // namespace

TarrayD diversityprofile(const TarrayD& p) {
    TarrayD d(kPoints + 1);
    const Tproportions t = proportions(p);
    if (t.S == 0) return d;
    for (int k = 1; k <= kPoints; ++k) d[k] = hillnumber(t, k);
    return d;
}

TarrayDD computeprofiles(const TarrayDD& x, int m, int n) {
    TarrayDD dxy(kPoints + 1, n + 1);
    std::vector<Tproportions> samples(static_cast<std::size_t>(n));
    parallelfor(n, [&](int k) {
        const int c = k + 1;
        TarrayD p(m + 1);
        double T = 0;
        for (int j = 1; j <= m; ++j) T += abundance(x[j][c]);
        for (int j = 1; j <= m; ++j) p[j] = T > 0 ? abundance(x[j][c]) / T : 0.0;
        samples[static_cast<std::size_t>(k)] = proportions(p);
    });
    // Every point of every profile is its own piece of work: a few samples
    // of many taxa keep all cores busy as well as many small samples do.
    parallelfor(n * kPoints, [&](int piece) {
        const int c = piece / kPoints + 1, k = piece % kPoints + 1;
        const Tproportions& t = samples[static_cast<std::size_t>(c) - 1];
        dxy[k][c] = t.S == 0 ? 0.0 : hillnumber(t, k);
    });
    return dxy;
}

ProfileLimits bootprofiles(const TarrayDD& x, int m, int n, const std::function<void(double)>& progress) {
    // Every replicate draws the sample's individuals one by one: their
    // number bounds the loops and becomes an integer, so it is checked while
    // it is still a double.
    for (int c = 1; c <= n; ++c) {
        double T = 0;
        for (int j = 1; j <= m; ++j) T += abundance(x[j][c]);
        if (!(T <= largestcounttotal)) throw StelkError(toolargetext);
    }
    ProfileLimits b{TarrayDD(kPoints + 1, n + 1), TarrayDD(kPoints + 1, n + 1)};
    TarrayD p(m + 1);
    std::vector<long long> C(m + 1, 0), count(m + 1);
    std::vector<TarrayD> reps(kPoints + 1, TarrayD(kBootReps + 1));
    for (int c = 1; c <= n; ++c) {
        double T = 0;
        for (int j = 1; j <= m; ++j) {
            T += abundance(x[j][c]);
            C[j] = C[j - 1] + static_cast<long long>(std::trunc(abundance(x[j][c])));
        }
        const long long draws = static_cast<long long>(std::trunc(T));
        for (int r = 1; r <= kBootReps; ++r) {
            if (progress && r % 16 == 1) progress((c - 1 + static_cast<double>(r - 1) / kBootReps) / n);
            std::fill(count.begin(), count.end(), 0);
            for (long long d = 0; d < draws; ++d) {
                const long long u = rtlRandom(static_cast<int>(std::min<long long>(draws, 2147483647)));
                int lo = 0, hi = m;
                while (hi - lo > 1) {
                    const int mid = (lo + hi) / 2;
                    if (C[mid] >= u + 1)
                        hi = mid;
                    else
                        lo = mid;
                }
                ++count[hi];
            }
            // Proportions of the drawn individuals, so that every replicate
            // is a complete sample also when the counts carry fractions.
            for (int j = 1; j <= m; ++j) p[j] = draws > 0 ? double(count[j]) / double(draws) : 0.0;
            const TarrayD d = diversityprofile(p);
            for (int k = 1; k <= kPoints; ++k) reps[k][r] = d[k];
        }
        for (int k = 1; k <= kPoints; ++k) {
            sortvec(kBootReps, reps[k]);
            b.lo[k][c] = reps[k][50];
            b.hi[k][c] = reps[k][1950];
        }
    }
    return b;
}

TdivfamilyForm::TdivfamilyForm(QWidget* owner)
    : TanalysisForm(owner, "Diversity profiles", "diversityprofiles.html", QSize(600, 460)) {
    using namespace divform;
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    auto* plotPage = new QWidget;
    auto* plotRow = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(381, 345));
    PaintBox1->setObjectName("PaintBox1");
    plotRow->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(bootCheck = check("bootCheck", "95% confidence", false));
    panel->addWidget(graphsetButton = button("graphsetButton", "Graph settings"));
    panel->addStretch();
    plotRow->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(80);
    TabControl1->addTab(TMSFNCGrid1, "Numbers");
    contentLayout()->addWidget(TabControl1);

    connect(bootCheck, &QCheckBox::toggled, this, [this] {
        if (computed) columnsplot();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TdivfamilyForm::~TdivfamilyForm() = default;

QWidget* TdivfamilyForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TdivfamilyForm::execute() {
    if (processing) return;
    TmyarrayP fresh = takesamplerows();
    if (!fresh) return;
    arr = std::move(fresh);
    m = arr->numrows;
    n = arr->numcolumns;
    fillmissingmean(arr->arr);
    haveboot = false;
    compute();
    columnsplot();
    fillgrid();
    show();
}

void TdivfamilyForm::compute() {
    dxy = computeprofiles(arr->arr, m, n);
    computed = true;
}

bool TdivfamilyForm::bootdivfamily() {
    // The replicates of a large sample take long: they run with the bar and
    // Stop; a refused or stopped bootstrap leaves the profiles without limits.
    ProfileLimits fresh;
    if (!runbusy(
            [&](const BusyProgress& progress) {
                fresh = bootprofiles(arr->arr, m, n, [&](double f) { progress(static_cast<int>(100 * f)); });
            },
            {bootCheck})) {
        const QSignalBlocker block(bootCheck);
        bootCheck->setChecked(false);
        return false;
    }
    boot = std::move(fresh);
    haveboot = true;
    fillgrid();
    return true;
}

void TdivfamilyForm::columnsplot() {
    if (!computed || processing) return;
    // A refused or stopped bootstrap clears the box: the profiles are drawn
    // without limits.
    if (bootCheck->isChecked() && !haveboot) bootdivfamily();
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        // Series are told apart by hue: a new graph takes the categorical
        // palette, whose dark end of the blue-yellow scale would leave a few
        // curves in like shades of blue and green.
        g.discretecolorscheme = 1;
        g.axes = true;
        g.xlabeltext = "alpha";
        g.ylabeltext = "Diversity";
        g.mintick = 10;
    }
    g.legend = true;
    const std::vector<serieslook> looks = strokedseries(n, g.discretecolorscheme);
    std::vector<TColor> colours;
    for (const serieslook& l : looks) colours.push_back(l.colour);
    setscale(g);
    g.legendstringlist.clear();
    g.legendcolors = TarrayCol(n + 1);
    for (int c = 1; c <= n; ++c) {
        g.legendstringlist << QString::fromStdString(arr->colnames[c - 1]);
        g.legendcolors[c] = colours[c - 1];
    }
    TarrayD xs(kPoints + 1), ys(kPoints + 1), lo(kPoints + 1), hi(kPoints + 1);
    for (int c = 1; c <= n; ++c) {
        for (int k = 1; k <= kPoints; ++k) {
            xs[k] = profilealpha(k);
            ys[k] = dxy[k][c];
            if (bootCheck->isChecked()) {
                lo[k] = boot.lo[k][c];
                hi[k] = boot.hi[k][c];
            }
        }
        // A profile that takes an earlier one's colour again differs by its
        // dash (the dashed lines around a profile are its limits).
        addpolyline(g, xs, ys, 2, colours[c - 1], looks[c - 1].round > 0 ? dashstyle::Dot : dashstyle::Solid, false, -1.0);
        if (bootCheck->isChecked()) {
            addpolyline(g, xs, lo, 2, colours[c - 1], dashstyle::Dash, false, -1.0);
            addpolyline(g, xs, hi, 2, colours[c - 1], dashstyle::Dash, false, -1.0);
        }
    }
    // A profile flat at the lowest or the highest value (a sample of one
    // taxon) would be drawn on the frame's line and not be seen.
    autoscaleclear(g, false, true, false, true);
    PaintBox1->endplot();
}

void TdivfamilyForm::fillgrid() {
    const NumFormat fmt = resultformat();
    const int per = haveboot ? 3 : 1;
    QTableWidget* g = TMSFNCGrid1;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, per * n + 1, kPoints + 1);
    setgridcell(g, 0, 0, "alpha");
    for (int k = 1; k <= kPoints; ++k) setgridcell(g, 0, k, fmt(profilealpha(k), 5));
    for (int c = 1; c <= n; ++c) {
        const int col = per * (c - 1) + 1;
        setgridcell(g, col, 0, QString::fromStdString(arr->colnames[c - 1]));
        if (haveboot) {
            setgridcell(g, col + 1, 0, "Boot lo");
            setgridcell(g, col + 2, 0, "Boot hi");
        }
        for (int k = 1; k <= kPoints; ++k) {
            setgridcell(g, col, k, fmt(dxy[k][c], 5));
            if (haveboot) {
                setgridcell(g, col + 1, k, fmt(boot.lo[k][c], 5));
                setgridcell(g, col + 2, k, fmt(boot.hi[k][c], 5));
            }
        }
    }
    g->setUpdatesEnabled(true);
}

}  // namespace stelk
