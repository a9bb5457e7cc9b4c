#include "analyses/calibration/waCompute.h"

#include <algorithm>
#include <cmath>

#include "numlib/nlmessage.h"

namespace stelk {

namespace {

std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

// Mean and sample standard deviation of v[1..n].
void meansd(const std::vector<double>& v, double& mean, double& sd) {
    const auto n = static_cast<double>(v.size());
    mean = 0;
    for (double x : v) mean += x;
    mean /= n;
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0;
}

// The least share of a taxon's total that may be left after a left-out
// sample's count is subtracted: below it the subtraction has lost more than
// half the digits.
constexpr double relativeremainder = 1e-8;

// A degenerate model: the full run refuses it with the cause, a
// leave-one-out run has no estimate.
struct Degenerate {
    std::string cause;
};

}  // namespace

WaData waprepare(const Tmyarray& arr, int nmod, int npal, int ntax) {
    WaData d;
    d.ntax = ntax;
    d.nmod = nmod;
    d.npal = npal;
    d.Y = TarrayDD(sz(nmod), sz(ntax), 0.0);
    d.D = TarrayDD(sz(npal), sz(ntax), 0.0);
    d.x = TarrayD(sz(nmod), 0.0);
    for (int j = 1; j <= nmod; ++j) {
        d.x[j] = arr.arr[j][1];
        double s = 0;
        for (int k = 1; k <= ntax; ++k) s += d.Y[j][k] = arr.arr[j][k + 1];
        if (s == 0) throw StelkError("Row " + arr.rownames.at(static_cast<std::size_t>(j - 1)) + " has zero total");
    }
    for (int k = 1; k <= ntax; ++k) {
        double s = 0;
        for (int j = 1; j <= nmod; ++j) s += d.Y[j][k];
        if (s == 0) throw StelkError("Column " + arr.colnames.at(static_cast<std::size_t>(k)) + " has zero total");
    }
    for (int m = 1; m <= npal; ++m)
        for (int k = 1; k <= ntax; ++k) d.D[m][k] = arr.arr[nmod + m][k + 1];
    return d;
}

namespace {

// Per taxon over every modern sample: the abundance total, the total of
// abundance times observed value and the number of samples holding the
// taxon. A leave-one-out run takes its own by removing one sample, instead
// of summing all the others again.
struct WaSums {
    std::vector<double> C, S1;
    std::vector<int> occurrences;
};

WaSums wasums(const WaData& data) {
    WaSums s;
    s.C.assign(sz(data.ntax), 0.0);
    s.S1.assign(sz(data.ntax), 0.0);
    s.occurrences.assign(sz(data.ntax), 0);
    for (int j = 1; j <= data.nmod; ++j) {
        const double* y = data.Y[static_cast<std::size_t>(j)].data();
        for (int k = 1; k <= data.ntax; ++k) {
            s.C[k] += y[k];
            s.S1[k] += y[k] * data.x[j];
            s.occurrences[k] += y[k] != 0;
        }
    }
    return s;
}

double warun(const WaData& data, const WaOptions& options, int h, WaResult* out, const WaSums& sums) {
    const int nmod = data.nmod, ntax = data.ntax;
    const int n = nmod - (h > 0 ? 1 : 0);
    if (n < 2) throw Degenerate{"At least two modern samples required"};
    const double* x = data.x.data();
    (void)data.Y[static_cast<std::size_t>(nmod)][static_cast<std::size_t>(ntax)];
    auto Y = [&](int j) { return data.Y[static_cast<std::size_t>(j)].data(); };

    // Without spread in the observed values there is nothing to calibrate
    // (and every tolerance would be 0).
    std::vector<double> xt;
    xt.reserve(static_cast<std::size_t>(n));
    for (int j = 1; j <= nmod; ++j)
        if (j != h) xt.push_back(x[j]);
    double mx = 0, sx = 0;
    meansd(xt, mx, sx);
    if (!(sx > 0)) throw Degenerate{"The modern samples have no spread in their observed values: deshrinking is undefined"};

    // Optima and tolerances of the taxa present in the training samples; a
    // taxon held by the left-out sample alone is absent from this run.
    std::vector<double> C(sz(ntax), 0.0), u(sz(ntax), 0.0), t(sz(ntax), 0.0);
    std::vector<char> present(sz(ntax), 0);
    const double* yh = h > 0 ? Y(h) : nullptr;
    for (int k = 1; k <= ntax; ++k) {
        const double left = yh ? yh[k] : 0.0;
        present[k] = sums.occurrences[k] - (left != 0) > 0;
        if (!present[k]) continue;
        C[k] = sums.C[k] - left;
        u[k] = (sums.S1[k] - left * (yh ? x[h] : 0.0)) / C[k];
        // Taking the left-out sample's share from the totals cancels
        // nearly everything when that sample held nearly all of the taxon
        // (a count near zero elsewhere leaves C at 0 and u at 0/0): then
        // the remaining samples are summed on their own.
        if (!(C[k] > relativeremainder * sums.C[k])) {
            double c = 0, s1 = 0;
            for (int j = 1; j <= nmod; ++j)
                if (j != h) {
                    c += Y(j)[k];
                    s1 += Y(j)[k] * x[j];
                }
            C[k] = c;
            u[k] = s1 / c;
        }
    }
    for (int j = 1; j <= nmod; ++j) {
        if (j == h) continue;
        const double* y = Y(j);
        for (int k = 1; k <= ntax; ++k) t[k] += y[k] * (x[j] - u[k]) * (x[j] - u[k]);
    }
    std::vector<int> zerotol;
    double tolsum = 0;
    int tolcount = 0;
    for (int k = 1; k <= ntax; ++k) {
        if (!present[k]) continue;
        t[k] = std::sqrt(t[k] / C[k]);
        if (t[k] > 0) {
            tolsum += t[k];
            ++tolcount;
        } else {
            zerotol.push_back(k);
        }
    }
    // Weights of the initial estimate; 0 leaves a taxon out.
    std::vector<double> w(sz(ntax), 0.0);
    if (options.tolweighted) {
        // A taxon found in one sample only (or at one value) has tolerance
        // 0 and would take an infinite weight: it gets the mean tolerance
        // of the others.
        if (tolcount == 0) throw Degenerate{"Every taxon has zero tolerance: tolerance weighting is undefined"};
        const double meantol = tolsum / tolcount;
        for (int k : zerotol) t[k] = meantol;
        for (int k = 1; k <= ntax; ++k)
            if (present[k]) w[k] = 1 / (t[k] * t[k]);
    } else {
        for (int k = 1; k <= ntax; ++k)
            if (present[k]) w[k] = 1;
    }
    std::vector<double> wu(sz(ntax), 0.0);
    for (int k = 1; k <= ntax; ++k) wu[k] = w[k] * u[k];
    auto estimate = [&](const double* y) {
        // Four partial sums: the loop is the inner loop of every
        // leave-one-out run, and independent sums let it run in parallel
        // lanes.
        double num[4] = {0, 0, 0, 0}, den[4] = {0, 0, 0, 0};
        int k = 1;
        for (; k + 3 <= ntax; k += 4)
            for (int l = 0; l < 4; ++l) {
                num[l] += y[k + l] * wu[static_cast<std::size_t>(k + l)];
                den[l] += y[k + l] * w[static_cast<std::size_t>(k + l)];
            }
        for (; k <= ntax; ++k) {
            num[0] += y[k] * wu[static_cast<std::size_t>(k)];
            den[0] += y[k] * w[static_cast<std::size_t>(k)];
        }
        const double N = (num[0] + num[1]) + (num[2] + num[3]), D = (den[0] + den[1]) + (den[2] + den[3]);
        return D != 0 ? N / D : MISSING;
    };

    // Deshrinking by the classical regression of e on x.
    std::vector<double> e;
    e.reserve(static_cast<std::size_t>(n));
    for (int j = 1; j <= nmod; ++j)
        if (j != h) e.push_back(estimate(Y(j)));
    double me = 0, se = 0;
    meansd(e, me, se);
    if (!(se > 0)) throw Degenerate{"The initial estimates have no spread: deshrinking is undefined"};
    const double b = se / sx, a = me - b * mx;
    auto deshrunk = [&](double est) { return ismissing(est) ? MISSING : (est - a) / b; };

    if (h > 0) return deshrunk(estimate(Y(h)));
    out->xhat = TarrayD(sz(nmod), 0.0);
    for (int j = 1; j <= nmod; ++j) out->xhat[j] = deshrunk(e[static_cast<std::size_t>(j - 1)]);
    out->uhat = TarrayD(sz(ntax), 0.0);
    out->that = TarrayD(sz(ntax), 0.0);
    for (int k = 1; k <= ntax; ++k) {
        out->uhat[k] = u[k];
        out->that[k] = t[k];
    }
    out->xpal = TarrayD(sz(data.npal), MISSING);
    for (int m = 1; m <= data.npal; ++m) out->xpal[m] = deshrunk(estimate(data.D[m].data()));
    out->zerotolerance = options.tolweighted ? zerotol : std::vector<int>{};
    return 0;
}

}  // namespace

namespace {

double waorrefuse(const WaData& data, const WaOptions& options, int leaveout, WaResult* out, const WaSums& sums) {
    try {
        return warun(data, options, leaveout, out, sums);
    } catch (const Degenerate& d) {
        if (leaveout == 0) throw StelkError(d.cause);
        return MISSING;
    }
}

}  // namespace

double computewa(const WaData& data, const WaOptions& options, int leaveout, WaResult* out) {
    return waorrefuse(data, options, leaveout, out, wasums(data));
}

WaResult crossvalidated(const WaData& data, const WaModelRun& model, const WaProgress& progress) {
    WaResult r;
    model(0, &r);
    r.x = data.x;
    r.rmse = rms(r.x, r.xhat, data.nmod);
    r.crossval = TarrayD(sz(data.nmod), MISSING);
    parallelblocks(data.nmod, [&](int h) { r.crossval[static_cast<std::size_t>(h)] = model(h, nullptr); }, progress);
    r.rmsep = rms(r.x, r.crossval, data.nmod);
    return r;
}

WaResult computeWaAll(const WaData& data, const WaOptions& options, const WaProgress& progress) {
    const WaSums sums = wasums(data);
    return crossvalidated(
        data, [&](int h, WaResult* out) { return waorrefuse(data, options, h, out, sums); }, progress);
}

}  // namespace stelk
