/*
 * Fits a piecewise-constant model to one or more series with a Markov chain and shows the outcome
 * as plots and a table. The chain keeps a current state (partition b with K inner points, noise
 * scales s, log-likelihood LL); a step builds its proposal in separate copies and takes it over
 * only on acceptance. Rows count from 0 inside the chain, from 1 in the input block and the
 * result. In the window, execute takes the selected columns and drops any earlier result, compute
 * runs the chain, and columnsplot and filltable read the stored result, doing nothing until there
 * is one.
 */
#include "analyses/fitting/changepointUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// Mean and standard deviation of rows from..to (0-based, inclusive) of
// series c, missing values skipped; one row gives a deviation of 0/0.
void segmentstats(const std::vector<double>& d, int n, int c, int from, int to, double& mean, double& sd) {
    // The series lie one after another, n values each: with n = 100, series 2 starts at element
    // 200.
    const double* v = d.data() + static_cast<std::size_t>(c) * n;
    double sum = 0;
    int count = 0;
    for (int r = from; r <= to; ++r)
        if (v[r] != MISSING) {
            sum += v[r];
            ++count;
        }
    // A range without any value divides 0 by 0, so both results become not a number.
    mean = sum / count;
    double s2 = 0, s1 = 0;
    for (int r = from; r <= to; ++r)
        if (v[r] != MISSING) {
            const double dev = v[r] - mean;
            s1 += dev;
            s2 += dev * dev;
        }
    // In exact arithmetic s1 is zero; subtracting its square over count takes out the rounding
    // error left in the mean. Values 1, 2, 6 have mean 3 and s2 = 14, so sd = sqrt(14 / 2), about
    // 2.65.
    sd = std::sqrt((s2 - s1 * s1 / count) / (count - 1));
}

}  // namespace

// The block is indexed row first but the interpolation takes one series, so each column passes
// through a 1-based vector whose element 0 carries no data. Columns without any value have to be
// turned away beforehand, as execute does.
void interimpute(TarrayDD& a, int rows, int cols) {
    TarrayD col(static_cast<std::size_t>(rows) + 1);
    for (int c = 1; c <= cols; ++c) {
        for (int r = 1; r <= rows; ++r) col[r] = a[r][c];
        interpolatemissing(col);
        for (int r = 1; r <= rows; ++r) a[r][c] = col[r];
    }
}

// Callers pass a partition with both its ends, so the inner points number the returned count less
// 2: {0, 4, 4, 10} becomes {0, 4, 10}, count 3, one point. Elements from the count up to np are
// leftovers and must not be read.
int unique_uints(std::vector<int>& a, int np) {
    std::sort(a.begin(), a.begin() + np);
    const auto end = std::unique(a.begin(), a.begin() + np);
    return static_cast<int>(end - a.begin());
}

// Overwrites m whether or not the proposal is accepted afterwards, so m follows the last proposed
// partition, not the current one.
void update_model(const std::vector<int>& b, int K, int n, int p, const std::vector<double>& d,
                  std::vector<double>& m) {
    for (int c = 0; c < p; ++c)
        for (int k = 0; k <= K; ++k) {
            const int from = b[static_cast<std::size_t>(k)], to = b[static_cast<std::size_t>(k) + 1] - 1;
            double mu = 0, sd = 0;
            segmentstats(d, n, c, from, to, mu, sd);
            // A segment of 25 rows with deviation 0.5 gets a level spread by 0.1 around its mean.
            // A one-row segment gets a level that is not a number; the likelihood then is not one
            // either, the acceptance comparison is false, and the proposal is dropped.
            const double level = mu + normaldeviate() * sd / std::sqrt(static_cast<double>(to - from + 1));
            double* row = m.data() + static_cast<std::size_t>(c) * n;
            for (int r = from; r <= to; ++r) row[r] = level;
        }
}

// Half the negative sum of squared scaled residuals, without the normalising terms of the Gaussian
// density; it is therefore at most 0, reached when the model equals the data.
double log_likelihood(const std::vector<double>& d, const std::vector<double>& m, const std::vector<double>& s, int n,
                      int p) {
    double sum = 0;
    for (int c = 0; c < p; ++c) {
        const double* dc = d.data() + static_cast<std::size_t>(c) * n;
        const double* mc = m.data() + static_cast<std::size_t>(c) * n;
        const double sc = s[static_cast<std::size_t>(c)];
        for (int r = 0; r < n; ++r) {
            const double e = (dc[r] - mc[r]) / sc;
            sum += e * e;
        }
    }
    return -0.5 * sum;
}

// Adds up, over the series, the log normal density of the segment's first value under the
// segment's own mean and deviation, plus the log of the series' range. A birth subtracts the
// result from its log acceptance ratio, a death adds it.
double lqxz(const std::vector<double>& d, const std::vector<int>& b, int k, int n, int p) {
    double sum = 0;
    bool any = false;
    for (int c = 0; c < p; ++c) {
        const double* v = d.data() + static_cast<std::size_t>(c) * n;
        double mu = 0, sd = 0;
        segmentstats(d, n, c, b[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k) + 1] - 1, mu, sd);
        // The tiny addend keeps the division and the logarithm finite when all values of the
        // segment are equal: sd = 0 and x = mu give z = 0 and a log density of about 33.6.
        const double sdp = sd + 1e-15;
        const double x = v[b[static_cast<std::size_t>(k)]];
        const double z = (x - mu) / sdp;
        const double logdens = -std::log(sdp * std::sqrt(6.283185307)) - 0.5 * z * z;
        // The range is taken over the whole series, not the segment; the addend below covers a
        // constant series, whose range is 0.
        const auto [lo, hi] = std::minmax_element(v, v + n);
        const double logrange = std::log(*hi - *lo + 1e-15);
        if (logdens != MISSING && logrange != MISSING) {
            sum += logdens + logrange;
            any = true;
        }
    }
    return any ? sum : MISSING;
}

// Two random sources are drawn from in a fixed sequence, so adding, dropping or reordering a draw
// changes the course of the chain from there on.
ChangepointResult computechangepoint(const TarrayDD& a, int n, int p, const ChangepointOptions& opt,
                                     const std::function<void(int i)>& progress) {
    cleanvectorstate();
    ChangepointResult res;
    res.n = n;
    res.p = p;
    const std::size_t cells = static_cast<std::size_t>(n) * p;
    // Each series standardised (a constant one only centred). Its scale
    // does not move a change point, but values a few denormals apart have
    // squares that underflow to zero and would pass for a constant series:
    // so the series is first brought to the power of two of its largest
    // magnitude, which moves only exponents and loses no digit, and its
    // mean and deviation are scaled back by the same power.
    std::vector<double> d(cells);
    res.colmeans = TarrayD(static_cast<std::size_t>(p) + 1);
    res.colstd = TarrayD(res.colmeans.length());
    TarrayD col(static_cast<std::size_t>(n) + 1);
    for (int c = 1; c <= p; ++c) {
        double largest = 0;
        for (int r = 1; r <= n; ++r) largest = std::max(largest, std::fabs(a[r][c]));
        int e = 0;
        // A largest magnitude of 12 is 0.75 times 2 to the 4th, so e = 4 and the series is divided
        // by 16. An all-zero series gives e = 0 and stays as it is.
        std::frexp(largest, &e);
        for (int r = 1; r <= n; ++r) col[r] = std::ldexp(a[r][c], -e);
        const double mean = meanvec(col), sd = stdevvec(col);
        res.colmeans[c] = std::ldexp(mean, e);
        res.colstd[c] = std::ldexp(sd, e);
        for (int r = 1; r <= n; ++r)
            d[static_cast<std::size_t>(c - 1) * n + static_cast<std::size_t>(r - 1)] = sd > 0 ? (col[r] - mean) / sd : col[r] - mean;
    }
    const int kmax = opt.kmax, nsims = opt.nsims;
    std::vector<double> s(static_cast<std::size_t>(p), 1.0), sp(s), m(cells, 0.0);
    // A partition with K points fills K + 2 elements, and a birth writes one more at K + 2, at
    // most kmax + 1. The four elements of the start also fit when kmax is 1.
    const std::size_t bsize = static_cast<std::size_t>(kmax) + 4;
    std::vector<int> b(bsize, 0), bp(bsize, 0);
    auto U = [] { return rtlRandom(); };
    b[0] = 0;
    b[3] = n;
    // Both candidates lie in 0..n-2 and may be 0 or equal, so the start has zero to two inner
    // points: with n = 10, {0, 3, 0, 10} reduces to {0, 3, 10} and K = 1.
    b[1] = static_cast<int>(U() * (n - 1));
    b[2] = static_cast<int>(U() * (n - 1));
    int K = unique_uints(b, 4) - 2;
    double aS = (n - 1) / 2.0;
    // The model m is still all zero here, so LL starts as the likelihood of one flat level at the
    // series means, not of the partition just drawn.
    double LL = log_likelihood(d, m, s, n, p);
    res.histogram.assign(static_cast<std::size_t>(n) + 1, 0);
    res.meanmodel = TarrayDD(static_cast<std::size_t>(p) + 1, static_cast<std::size_t>(n) + 1);
    res.history.reserve(static_cast<std::size_t>(nsims / changepointthinning + 10));

    // Every iteration goes over the whole table: on a large one the progress
    // comes every few tens of million cells rather than every 1000
    // iterations, so that the window stays live and Stop is heard.
    const int progressstep = static_cast<int>(std::clamp(2e7 / static_cast<double>(std::max<std::size_t>(cells, 1)), 1.0, 1000.0));
    for (int i = 0; i < nsims; ++i) {
        // The callback runs before the lock below is taken, so interface work is not done while
        // holding it.
        if (progress && i % progressstep == 0) progress(i);
        // One iteration's normal draws in one stretch of the shared stream.
        RandomStreamLock lock;
        // u1 picks the kind of step and u2 is its acceptance threshold. With points present the
        // shares are 0.3 move, 0.2 scale, 0.25 add and 0.25 remove; with none, the share of the
        // move falls to the scale step.
        const double u1 = U(), u2 = U();
        if (u1 < 0.3 && K > 0) {
            // Move a change point: a uniform candidate between its
            // neighbours or a normal jump, whichever lands nearer.
            bp = b;
            // j runs from 1 to K, so the fixed ends 0 and n are not picked.
            const int j = static_cast<int>(U() * K) + 1;
            const std::size_t js = static_cast<std::size_t>(j);
            // With neighbours at 10 and 20 the draw gives 0..8 and the candidate 11..19, strictly
            // between them.
            const int cu = static_cast<int>(U() * (bp[js + 1] - bp[js - 1] - 1)) + bp[js - 1] + 1;
            const int cn = static_cast<int>(normaldeviate() * aS + b[js]);
            // The normal jump is unbounded, so it has to be tested against the neighbours; without
            // that the partition could lose its increasing order. The uniform candidate needs no
            // such test.
            if (std::abs(cn - b[js]) < std::abs(cu - b[js]) && bp[js - 1] < cn && cn < bp[js + 1])
                bp[js] = cn;
            else
                bp[js] = cu;
            update_model(bp, K, n, p, d, m);
            const double LLp = log_likelihood(d, m, s, n, p);
            // A likelihood gain is accepted outright, a loss of 1 with a chance of about 0.37. LL
            // must change together with b, as later steps compare against it.
            if (u2 < std::exp(LLp - LL)) {
                // The spread of later normal jumps, for whichever point, is 2.9 times the distance
                // just moved: from 40 to 50 gives 29.
                aS = std::fabs((bp[js] - b[js]) * 2.9);
                b = bp;
                LL = LLp;
            }
        } else if (u1 < 0.5) {
            // A new noise scale for one series, judged against the levels of
            // the last proposed partition.
            sp = s;
            // One series is picked, and its candidate scale is a uniform draw in units of the
            // standardised data.
            const std::size_t c = static_cast<std::size_t>(U() * p);
            sp[c] = U();
            // n ln(s'/s) rather than the logarithm of the n-th power, which
            // overflows for long series.
            const double r = n * std::log(sp[c] / s[c]);
            const double LLp = log_likelihood(d, m, sp, n, p);
            if (u2 < std::exp(r + LLp - LL)) {
                s = sp;
                LL = LLp;
            }
        } else if (u1 < 0.75) {
            // At kmax points the iteration makes no proposal, yet it still counts in the records
            // below.
            if (K < kmax) {
                bp = b;
                const int k = static_cast<int>(U() * (K + 1));
                const std::size_t ks = static_cast<std::size_t>(k);
                // The new point falls strictly inside segment k. In a one-row segment it lands on
                // the segment's end instead, and the duplicate is then removed, leaving the number
                // of points unchanged.
                const int c = static_cast<int>(U() * (bp[ks + 1] - bp[ks] - 1)) + bp[ks] + 1;
                // The point is appended behind the closing n and sorted into place: {0, 5, 10}
                // with 7 appended becomes {0, 5, 7, 10}, so Kp = 2.
                bp[static_cast<std::size_t>(K) + 2] = c;
                const int Kp = unique_uints(bp, K + 3) - 2;
                update_model(bp, Kp, n, p, d, m);
                // After sorting, the new point stands at k + 1, so segment k of bp is the part
                // from the old start up to that point.
                const double lq = lqxz(d, bp, k, n, p);
                const double LLp = log_likelihood(d, m, s, n, p);
                if (u2 < std::exp(LLp - lq - LL)) {
                    K = Kp;
                    b = bp;
                    LL = LLp;
                }
            }
        } else if (K > 0) {
            bp = b;
            const int j = static_cast<int>(U() * K) + 1;
            // Copying the next point over the removed one makes a duplicate that unique_uints
            // drops: {0, 4, 7, 10} with j = 1 becomes {0, 7, 7, 10}, then {0, 7, 10}. For the last
            // point the copy is of n.
            bp[static_cast<std::size_t>(j)] = bp[static_cast<std::size_t>(j) + 1];
            const int Kp = unique_uints(bp, K + 2) - 2;
            update_model(bp, Kp, n, p, d, m);
            const double LLp = log_likelihood(d, m, s, n, p);
            // Taken on b rather than bp, since the removed point exists only in the old partition,
            // where segment j starts at it.
            const double lq = lqxz(d, b, j, n, p);
            if (u2 < std::exp(lq + LLp - LL)) {
                K = Kp;
                b = bp;
                LL = LLp;
            }
        }
        // The current state is recorded after rejected and empty steps too, so a state weighs by
        // the number of iterations the chain stays in it.
        if (i >= changepointburnin) {
            // b holds the 0-based first row of a segment, which equals the 1-based number of the
            // row before the change: b = 4 separates rows 1..4 from row 5 onward and counts at
            // position 4.
            for (int j = 1; j <= K; ++j) ++res.histogram[static_cast<std::size_t>(b[static_cast<std::size_t>(j)])];
            for (int c = 0; c < p; ++c)
                for (int k = 0; k <= K; ++k) {
                    const int from = b[static_cast<std::size_t>(k)], to = b[static_cast<std::size_t>(k) + 1] - 1;
                    double mu = 0, sd = 0;
                    // The segment means are computed afresh from b, because m may hold the
                    // randomly drawn levels of a rejected proposal.
                    segmentstats(d, n, c, from, to, mu, sd);
                    auto row = res.meanmodel[static_cast<std::size_t>(c) + 1];
                    for (int r = from; r <= to; ++r) row[static_cast<std::size_t>(r) + 1] += mu;
                }
            ++res.nupdated;
            res.avchp += K;
        }
        // The history includes the burn-in; its entry h, from 0, belongs to iteration 10 h + 1.
        if (i % changepointthinning == 0) res.history.push_back(LL);
    }
    // A run no longer than the burn-in records nothing, and the sums then stay zero instead of
    // being divided by zero.
    if (res.nupdated > 0) {
        for (int c = 1; c <= p; ++c)
            for (int r = 1; r <= n; ++r) res.meanmodel[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] /= res.nupdated;
        res.avchp /= res.nupdated;
    }
    return res;
}

TchangepointForm::TchangepointForm(QWidget* owner)
    : TtabbedForm(owner, "Change-point model", "changepoint.html", QSize(640, 480)) {
    setObjectName("changepointForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(459, 428), "PaintBox1", &panel);
    npointsNumber = addspin(panel, "Max chpoints:", 1, 1000, 10, "npointsNumber");
    // The lower limit of 50000 lies above the burn-in of 20000, so a run started here records at
    // least 30000 samples.
    nsimNumber = addspin(panel, "Simulations:", 50000, 1000000, 100000, "nsimNumber");
    computeButton = named(new QPushButton("Compute"), "computeButton");
    panel->addWidget(computeButton);
    nLabel = addvaluelabel(panel, "Av. # chpoints:", "nLabel");
    QGroupBox* plot = addgroup(panel, "Plot", "plotGroup");
    cpRadio = addradio(plot, "Change points", "cpRadio", true);
    modelRadio = addradio(plot, "Av. model", "modelRadio", false);
    historyRadio = addradio(plot, "History", "historyRadio", false);
    varComboBox = addcombo(panel, "Model plot", {}, -1, "varComboBox");
    flipCheck = addcheck(panel, "Flip axes", "flipCheck", false);
    xlabelsCheck = addcheck(panel, "Row labels", "xlabelsCheck", false);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");

    connect(computeButton, &QPushButton::clicked, this, &TchangepointForm::compute);
    for (QRadioButton* r : {cpRadio, modelRadio, historyRadio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Changing the choice toggles two buttons, one off and one on; acting on the latter
            // alone avoids drawing twice.
            if (!on) return;
            columnsplot();
            filltable();
        });
    // These three controls redraw the plot alone, since the table does not depend on them: it
    // lists all series side by side, with row names.
    connect(varComboBox, &QComboBox::currentIndexChanged, this, &TchangepointForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TchangepointForm::columnsplot);
    connect(xlabelsCheck, &QCheckBox::toggled, this, &TchangepointForm::columnsplot);
}

void TchangepointForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    // A row alone has no position for a change and no spread to standardise
    // by; a column without any value has nothing to fill its gaps from.
    if (fresh->numrows < 2) return refuse(fresh, "At least two rows required");
    for (int c = 1; c <= fresh->numcolumns; ++c) {
        bool any = false;
        for (int r = 1; r <= fresh->numrows && !any; ++r) any = fresh->arr[r][c] != MISSING;
        if (!any)
            return refuse(fresh, "Column " + QString::fromStdString(fresh->colnames[static_cast<std::size_t>(c - 1)]) +
                                     " holds no value");
    }
    // The gaps are filled before the array is adopted, because compute hands it to the chain as it
    // stands and the chain does not accept missing values.
    interimpute(fresh->arr, fresh->numrows, fresh->numcolumns);
    adoptarray(std::move(fresh));
    // The stored result belongs to the previous columns; clearing the flag keeps it from being
    // drawn against the new ones.
    computed = false;
    // Without the blocker, each change to the list would call columnsplot while the list is only
    // partly filled.
    const QSignalBlocker quiet(varComboBox);
    varComboBox->clear();
    for (int c = 1; c <= arr->numcolumns; ++c) varComboBox->addItem(colname(c));
    varComboBox->setCurrentIndex(0);
    show();
}

void TchangepointForm::compute() {
    if (processing || !arr) return;
    if (nsimNumber->value() < 50000) return showError("Number of simulations must be at least 50000");
    ChangepointOptions opt;
    opt.kmax = npointsNumber->value();
    opt.nsims = nsimNumber->value();
    // The run writes to a local result that replaces res_ only once it is complete, so a stopped
    // run leaves the earlier result and its plot usable.
    ChangepointResult out;
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            out = computechangepoint(arr->arr, arr->numrows, arr->numcolumns, opt,
                                     [&](int i) { progress(static_cast<int>(100.0 * i / opt.nsims)); });
        },
        {computeButton, npointsNumber, nsimNumber, cpRadio, modelRadio, historyRadio, varComboBox, flipCheck,
         xlabelsCheck});
    if (!done) return;
    res_ = std::move(out);
    computed = true;
    nLabel->setText(mainForm ? mainForm->myfloat(res_.avchp, 3, 2) : QString::number(res_.avchp));
    columnsplot();
    filltable();
}

void TchangepointForm::columnsplot() {
    if (!computed) return;
    const ChangepointResult& r = res_;
    const int n = r.n;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    const bool flip = flipCheck->isChecked();
    const bool history = historyRadio->isChecked();
    // Series count from 1 while the combo box counts from 0; an empty selection (-1) falls back to
    // series 1.
    const int c = std::max(varComboBox->currentIndex() + 1, 1);
    // Flipping swaps the axis titles along with the axes; the history view sets its own titles and
    // ignores the flip.
    auto titles = [&](const QString& position, const QString& value) {
        g.xlabeltext = flip ? value : position;
        g.ylabeltext = flip ? position : value;
    };
    if (history) {
        g.xlabeltext = "Iteration";
        g.ylabeltext = "Log likelihood";
    } else if (cpRadio->isChecked()) {
        titles("Position", "Change points (%)");
    } else {
        titles("Position", colname(c));
    }
    g.xlabels = xlabelsCheck->isChecked() && !history;
    if (g.xlabels) {
        g.M = n;
        g.xlabelstringlist = rownames_;
    }
    if (history) {
        TarrayD hx(r.history.size() + 1), hy(hx.length());
        // Log-likelihoods are at most 0, so lo can start at 0, while hi has to start far below any
        // of them. Both give the extent of the vertical line marking the end of the burn-in.
        double lo = 0, hi = -1e300;
        for (std::size_t h = 0; h < r.history.size(); ++h) {
            hx[h + 1] = static_cast<double>(h) * changepointthinning + 1;
            hy[h + 1] = r.history[h];
            lo = std::min(lo, r.history[h]);
            hi = std::max(hi, r.history[h]);
        }
        addpolyline(g, hx, hy, 2, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
        addline(g, changepointburnin, lo, changepointburnin, hi, 1, 0xFF0000FFu, dashstyle::Solid, -1.0);
        autoscale(g, false, true);
    } else {
        if (cpRadio->isChecked()) {
            for (int i = 1; i <= n; ++i) {
                // A position holding a point in 7500 of 30000 recorded samples gets a bar of 25.
                // The bar is one row wide, centred on the row before the change.
                const double h = r.nupdated > 0 ? r.histogram[static_cast<std::size_t>(i)] * 100.0 / r.nupdated : 0.0;
                if (flip)
                    addrec(g, 0, i - 0.5, h, i + 0.5, 1, 0xFF008080u, false, false);
                else
                    addrec(g, i - 0.5, 0, i + 0.5, h, 1, 0xFF008080u, false, false);
            }
        } else {
            TarrayD rows(static_cast<std::size_t>(n) + 1), values(rows.length()), model(rows.length());
            for (int i = 1; i <= n; ++i) {
                rows[i] = i;
                values[i] = arr->arr[i][c];
                // Brings the average level back from the standardised scale to the units of the
                // data. A constant series has a deviation of 0 and returns its mean.
                model[i] = r.meanmodel[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] * r.colstd[c] + r.colmeans[c];
            }
            plotsymbols(g, rows, values, 1, rowsymbols_, rownames_, arr->rowcolors, flip);
            plotlines(g, model, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1.0);
        }
        // The rows' exact extent, with room beside the outer bars.
        autoscalehistogram(g, flip, flip, !flip);
    }
    PaintBox1->endplot();
}

void TchangepointForm::filltable() {
    if (!computed) return;
    const ChangepointResult& r = res_;
    const NumFormat fmt = resultformat();
    // Painting is held back while the cells are filled, as a history of 1,000,000 iterations has
    // 100,000 rows. An early return added below would have to switch it on again.
    TMSFNCGrid1->setUpdatesEnabled(false);
    if (historyRadio->isChecked()) {
        setgridsize(TMSFNCGrid1, 2, static_cast<int>(r.history.size()) + 1);
        setgridcell(TMSFNCGrid1, 0, 0, "Iteration");
        setgridcell(TMSFNCGrid1, 1, 0, "Log likel.");
        for (std::size_t h = 0; h < r.history.size(); ++h) {
            // Row 0 holds the headings, so entry h goes to row h + 1, under the same iteration
            // number as in the plot.
            setgridcell(TMSFNCGrid1, 0, static_cast<int>(h) + 1, fmt(static_cast<double>(h) * changepointthinning + 1, 5));
            setgridcell(TMSFNCGrid1, 1, static_cast<int>(h) + 1, fmt(r.history[h], 5));
        }
    } else if (cpRadio->isChecked()) {
        setgridsize(TMSFNCGrid1, 2, r.n + 1);
        setgridcell(TMSFNCGrid1, 0, 0, "Position");
        setgridcell(TMSFNCGrid1, 1, 0, " % change points");
        for (int i = 1; i <= r.n; ++i) {
            setgridcell(TMSFNCGrid1, 0, i, rowname(i));
            // The same percentage as the bars of columnsplot; the two have to be changed together.
            const double h = r.nupdated > 0 ? r.histogram[static_cast<std::size_t>(i)] * 100.0 / r.nupdated : 0.0;
            setgridcell(TMSFNCGrid1, 1, i, fmt(h, 4));
        }
    } else {
        setgridsize(TMSFNCGrid1, r.p + 1, r.n + 1);
        setgridcell(TMSFNCGrid1, 0, 0, "Position");
        for (int c = 1; c <= r.p; ++c) setgridcell(TMSFNCGrid1, c, 0, colname(c));
        for (int i = 1; i <= r.n; ++i) {
            setgridcell(TMSFNCGrid1, 0, i, rowname(i));
            for (int c = 1; c <= r.p; ++c)
                setgridcell(TMSFNCGrid1, c, i,
                            fmt(r.meanmodel[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] * r.colstd[c] + r.colmeans[c], 5));
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
