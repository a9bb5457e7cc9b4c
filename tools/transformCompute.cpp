#include "tools/transformCompute.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "numlib/linefit.h"
#include "numlib/nlmessage.h"
#include "numlib/cpustate.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

constexpr double kLog10e = 0.4342944819032518;

// The known values of v with their positions.
void knownvalues(const TarrayD& v, TarrayD& values, TarrayD& positions) {
    values.setlength(1);
    positions.setlength(1);
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!ismissing(v[j])) {
            values.storage().push_back(v[j]);
            positions.storage().push_back(static_cast<double>(j));
        }
}

// Row i as the known values' sum f(x) over its columns.
template <class F>
double rowsum(const TarrayDD& a, int i, int cols, F f) {
    double s = 0;
    for (int j = 1; j <= cols; ++j)
        if (!ismissing(a[i][j])) s += f(a[i][j]);
    return s;
}

}  // namespace

void log10column(TarrayD& v) {
    // Every value is tested before the first is changed, so a refused column
    // is never half transformed.
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!ismissing(v[j]) && v[j] <= 0) throw StelkError("Can not log-transform zero or negative values");
    cleanvectorstate();
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!ismissing(v[j])) v[j] = std::log(v[j]) * kLog10e;
}

void subtractmeancolumn(TarrayD& v) {
    double sum = 0;
    int n = 0;
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!ismissing(v[j])) {
            sum += v[j];
            ++n;
        }
    if (n == 0) return;
    const double mean = sum / n;
    for (std::size_t j = 1; j < v.length(); ++j)
        if (!ismissing(v[j])) v[j] -= mean;
}

void rankcolumn(TarrayD& v) {
    TarrayD w, pos;
    knownvalues(v, w, pos);
    const int k = static_cast<int>(w.count());
    // The values ascending with their positions. Equal values get one
    // rank, so the order among them does not matter and any sort serves;
    // an index sort is several times faster than the heap sort on long
    // columns.
    std::vector<int> order(static_cast<std::size_t>(k));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&w](int a, int b) { return w[a] < w[b]; });
    TarrayD sorted(static_cast<std::size_t>(k) + 1), sortedpos(static_cast<std::size_t>(k) + 1);
    for (int i = 1; i <= k; ++i) {
        sorted[i] = w[order[i - 1]];
        sortedpos[i] = pos[order[i - 1]];
    }
    double ties = 0;
    rankvec(k, sorted, ties);
    for (int i = 1; i <= k; ++i) v[static_cast<std::size_t>(sortedpos[i])] = sorted[i];
}

TarrayD removetrend(const TarrayD& x, const TarrayD& y, int m) {
    if (m < 3) throw StelkError("More than two values must be given");
    if (stdevvec(x) == 0) throw StelkError("Zero variation on X");
    if (stdevvec(y) == 0) throw StelkError("Zero variance on Y");
    double a = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
    bool err = false;
    const TarrayD sig(static_cast<std::size_t>(m) + 1, 1.0);
    fitline(x, y, m, sig, false, a, b, siga, sigb, chi2, q, false, err);
    // The x values may spread while those of the complete pairs do not:
    // there is then no line, and nothing may change.
    if (err) throw StelkError("Zero variation on X");
    TarrayD r(static_cast<std::size_t>(m) + 1, MISSING);
    for (int i = 1; i <= m; ++i)
        if (!ismissing(x[i]) && !ismissing(y[i])) r[i] = y[i] - (a + b * x[i]);
    return r;
}

void rowpercentage(TarrayDD& a, int rows, int cols) {
    for (int i = 1; i <= rows; ++i) {
        const double s = rowsum(a, i, cols, [](double x) { return x; });
        if (s == 0) continue;
        for (int j = 1; j <= cols; ++j)
            if (!ismissing(a[i][j])) a[i][j] = a[i][j] * 100 / s;
    }
}

void rownormalize(TarrayDD& a, int rows, int cols) {
    for (int i = 1; i <= rows; ++i) {
        // The squares of values beyond about 1e154 overflow and those below
        // about 1e-154 vanish, so the row is first scaled by its largest
        // magnitude: the scaled squares lie in [0, 1] and their sum cannot
        // overflow, and x / length = (x / big) / scaled length.
        double big = 0;
        for (int j = 1; j <= cols; ++j)
            if (!ismissing(a[i][j])) big = std::max(big, std::fabs(a[i][j]));
        if (big == 0) continue;
        const double len = std::sqrt(rowsum(a, i, cols, [big](double x) { return (x / big) * (x / big); }));
        for (int j = 1; j <= cols; ++j)
            if (!ismissing(a[i][j])) a[i][j] = a[i][j] / big / len;
    }
}

}  // namespace stelk
