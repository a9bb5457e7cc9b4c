#include "vecstat.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "radixsort.h"

namespace stelk {

namespace {

// A companion that ignores every move, for the plain sort.
struct NoCompanion {
    struct Slot {
        Slot& operator=(const Slot&) { return *this; }
    };
    using value_type = Slot;
    Slot operator[](std::size_t) const { return Slot(); }
};

template <class C>
struct CompanionValue {
    using type = typename std::remove_reference_t<decltype(std::declval<C&>()[0])>;
};

// Ascending order in which not-a-number comes after every other value. A NaN
// compares false with everything, which would break the heap's and the
// partition's invariants and leave the vector unsorted; this order keeps
// them, and is the plain "<" for all other values.
inline bool before(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }
struct NanLast {
    bool operator()(double a, double b) const { return before(a, b); }
};
struct Plain {
    bool operator()(double a, double b) const { return a < b; }
};

// Heap sort of keys[1..n] in the order less; every move of a key is repeated
// on the companion, so both vectors see exactly the same permutation.
template <class Companion, class Less>
void heapsort(int n, TarrayD& ra, Companion& rb, Less less) {
    if (n < 2) return;
    using B = std::remove_cv_t<typename CompanionValue<Companion>::type>;
    // Bounds are checked once here; the loops below stay within 1..n.
    (void)ra[static_cast<std::size_t>(n)];
    (void)rb[static_cast<std::size_t>(n)];
    std::size_t l = static_cast<std::size_t>(n) / 2 + 1;
    std::size_t ir = static_cast<std::size_t>(n);
    for (;;) {
        double rra;
        B rrb;
        if (l > 1) {
            --l;
            rra = ra[l];
            rrb = rb[l];
        } else {
            rra = ra[ir];
            rrb = rb[ir];
            ra[ir] = ra[1];
            rb[ir] = rb[1];
            if (--ir == 1) {
                ra[1] = rra;
                rb[1] = rrb;
                return;
            }
        }
        std::size_t i = l;
        std::size_t j = l + l;
        while (j <= ir) {
            if (j < ir && less(ra[j], ra[j + 1])) ++j;
            if (less(rra, ra[j])) {
                ra[i] = ra[j];
                rb[i] = rb[j];
                i = j;
                j += j;
            } else {
                break;
            }
        }
        ra[i] = rra;
        rb[i] = rrb;
    }
}

std::size_t vn(const TarrayD& v) { return v.count(); }

}  // namespace

double unitscale(double largest) {
    if (!(largest > 0) || !std::isfinite(largest)) return 1;
    int e = 0;
    std::frexp(largest, &e);
    return std::ldexp(1.0, -e);
}

bool allequal(int n, const TarrayD& v) {
    for (int i = 2; i <= n; ++i)
        if (v[i] != v[1]) return false;
    return true;
}

bool allfinite(int n, const TarrayD& v) {
    if (n < 1) return true;
    (void)v[static_cast<std::size_t>(n)];
    const double* p = v.data();
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

bool allfinite(const TarrayD& v) { return allfinite(static_cast<int>(vn(v)), v); }

namespace {
// The NaN-aware order costs a few per cent, so it is used only when needed.
// Long vectors of keys without a companion are sorted by their bits in
// linear time, which gives the same vector as the heap sort: values that
// compare equal are the same bits, unless both -0 and +0 occur, whose order
// the heap sort decides.
constexpr int kRadixFrom = 256;
template <class Companion>
void sortkeys(int n, TarrayD& keys, Companion& companion) {
    bool nan = false, negzero = false, poszero = false;
    if (n >= 2) {
        (void)keys[static_cast<std::size_t>(n)];
        const double* k = keys.data();
        for (int i = 1; i <= n && !nan; ++i) {
            nan = std::isnan(k[i]);
            if (k[i] == 0) (std::signbit(k[i]) ? negzero : poszero) = true;
        }
    }
    if constexpr (std::is_same_v<Companion, NoCompanion>) {
        if (!nan && !(negzero && poszero) && n >= kRadixFrom) {
            double* k = keys.data() + 1;
            std::vector<std::uint64_t> bits(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = orderbits(k[i]);
            radixsort(bits, [](std::uint64_t b) { return b; });
            for (std::size_t i = 0; i < bits.size(); ++i) k[i] = fromorderbits(bits[i]);
            return;
        }
    }
    if (nan)
        heapsort(n, keys, companion, NanLast());
    else
        heapsort(n, keys, companion, Plain());
}
}  // namespace

void sortvec(int n, TarrayD& v) {
    NoCompanion none;
    sortkeys(n, v, none);
}

void sortvec2(int n, TarrayD& keys, TarrayD& companion) { sortkeys(n, keys, companion); }

void sortvec2(int n, TarrayD& keys, TarrayI& companion) { sortkeys(n, keys, companion); }

double selectkth(int k, int n, TarrayD& arr) {
    const std::size_t kk = static_cast<std::size_t>(k);
    std::size_t l = 1;
    std::size_t ir = static_cast<std::size_t>(n);
    if (k < 1 || k > n) throw TarrayBoundsError(kk, static_cast<std::size_t>(n < 0 ? 0 : n) + 1);
    (void)arr[ir];
    for (;;) {
        if (ir <= l + 1) {
            if (ir == l + 1 && before(arr[ir], arr[l])) std::swap(arr[l], arr[ir]);
            return arr[kk];
        }
        const std::size_t mid = (l + ir) / 2;
        std::swap(arr[mid], arr[l + 1]);
        if (before(arr[ir], arr[l + 1])) std::swap(arr[l + 1], arr[ir]);
        if (before(arr[ir], arr[l])) std::swap(arr[l], arr[ir]);
        if (before(arr[l], arr[l + 1])) std::swap(arr[l + 1], arr[l]);
        // Now arr[l+1] <= arr[l] <= arr[ir]: the pivot sits in slot l and the
        // two ends act as sentinels for the scans.
        std::size_t i = l + 1;
        std::size_t j = ir;
        const double a = arr[l];
        for (;;) {
            do ++i; while (before(arr[i], a));
            do --j; while (before(a, arr[j]));
            if (j < i) break;
            std::swap(arr[i], arr[j]);
        }
        arr[l] = arr[j];
        arr[j] = a;
        if (j >= kk) ir = j - 1;
        if (j <= kk) l = i;
    }
}

double medianvec(const TarrayD& v) {
    const std::size_t n = vn(v);
    if (n == 0 || !allfinite(v)) return MISSING;
    TarrayD w = v;
    const int ni = static_cast<int>(n);
    if (n % 2 == 0) {
        const double lo = selectkth(ni / 2, ni, w);
        const double hi = selectkth(ni / 2 + 1, ni, w);
        return (lo + hi) / 2;
    }
    return selectkth((ni + 1) / 2, ni, w);
}

double percentilevec(const TarrayD& v, double p) {
    const std::size_t n = vn(v);
    if (n == 0 || !allfinite(v)) return MISSING;
    const double position = static_cast<double>(v.length()) * p;
    const double f = std::floor(position);
    if (!(f >= 1)) return v[1];  // also catches a NaN p
    if (f >= static_cast<double>(n)) return v[n];
    const std::size_t fi = static_cast<std::size_t>(f);
    return v[fi] + (position - f) * (v[fi + 1] - v[fi]);
}

void rankvec(int n, TarrayD& w, double& s) {
    s = 0;
    if (n < 1) return;
    const std::size_t nn = static_cast<std::size_t>(n);
    (void)w[nn];
    std::size_t j = 1;
    while (j < nn) {
        if (std::isnan(w[j])) {
            ++j;  // not a number has no rank and ties with nothing
            continue;
        }
        if (w[j + 1] != w[j]) {
            w[j] = static_cast<double>(j);
            ++j;
        } else {
            std::size_t jt = j + 1;
            while (jt <= nn && w[jt] == w[j]) ++jt;
            const double rank = 0.5 * static_cast<double>(j + jt - 1);
            for (std::size_t ji = j; ji <= jt - 1; ++ji) w[ji] = rank;
            const double t = static_cast<double>(jt - j);
            s += t * t * t - t;
            j = jt;
        }
    }
    if (j == nn && !std::isnan(w[nn])) w[nn] = static_cast<double>(nn);
}

double sumvec(const TarrayD& v) {
    double s = 0;
    for (std::size_t i = 1; i < v.length(); ++i)
        if (isknown(v[i])) s += v[i];
    return s;
}

double meanvec(const TarrayD& v) {
    double s = 0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < v.length(); ++i)
        if (isknown(v[i])) {
            s += v[i];
            ++k;
        }
    return k == 0 ? 0.0 : s / static_cast<double>(k);
}

double variancevec(const TarrayD& v) {
    const double mean = meanvec(v);
    double ss = 0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < v.length(); ++i)
        if (isknown(v[i])) {
            const double d = v[i] - mean;
            ss += d * d;
            ++k;
        }
    return k < 2 ? ss : ss / static_cast<double>(k - 1);
}

double stdevvec(const TarrayD& v) { return std::sqrt(variancevec(v)); }

namespace {
// Sum of the p-th powers of the standardised values over all slots.
double sumzpower(const TarrayD& v, double mean, double sd, int power) {
    double s = 0;
    for (std::size_t i = 1; i < v.length(); ++i) {
        const double z = (v[i] - mean) / sd;
        double zp = z;
        for (int e = 1; e < power; ++e) zp *= z;
        s += zp;
    }
    return s;
}
}  // namespace

double skewnessvec(const TarrayD& v) {
    if (!allfinite(v)) return MISSING;
    const double n = static_cast<double>(vn(v));
    const double sd = stdevvec(v);
    if (sd == 0 || n <= 2) return 0;
    return n / ((n - 1) * (n - 2)) * sumzpower(v, meanvec(v), sd, 3);
}

double kurtosisvec(const TarrayD& v) {
    if (!allfinite(v)) return MISSING;
    const double n = static_cast<double>(vn(v));
    const double sd = stdevvec(v);
    if (sd == 0) return 0;
    const double s4 = sumzpower(v, meanvec(v), sd, 4);
    if (n <= 3) return s4 / n - 3;
    return (n + 1) * n / ((n - 1) * (n - 2) * (n - 3)) * s4 - 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
}

double geomeanvec(const TarrayD& v) {
    if (!allfinite(v)) return MISSING;
    double s = 0;
    for (std::size_t i = 1; i < v.length(); ++i) {
        if (v[i] <= 0) return 0;
        s += std::log(v[i]);
    }
    const std::size_t n = vn(v);
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    return std::exp(s / static_cast<double>(n));
}

double harmmeanvec(const TarrayD& v) {
    if (!allfinite(v)) return MISSING;
    double s = 0;
    for (std::size_t i = 1; i < v.length(); ++i) {
        if (v[i] <= 0) return 0;
        s += 1 / v[i];
    }
    const std::size_t n = vn(v);
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(n) / s;
}

double covariancevec(const TarrayD& x, const TarrayD& y, int n) {
    // Two passes, the mean first: the one-pass k Sxy - Sx Sy cancels to
    // nothing when the values are large against their spread.
    const double* xp = x.data();
    const double* yp = y.data();
    if (n >= 1) {
        (void)x[static_cast<std::size_t>(n)];
        (void)y[static_cast<std::size_t>(n)];
    }
    double sx = 0, sy = 0;
    int k = 0;
    for (int i = 1; i <= n; ++i)
        if (isknown(xp[i]) && isknown(yp[i])) {
            sx += xp[i];
            sy += yp[i];
            ++k;
        }
    if (k < 2) return std::numeric_limits<double>::quiet_NaN();
    const double mx = sx / k, my = sy / k;
    double sxy = 0;
    for (int i = 1; i <= n; ++i)
        if (isknown(xp[i]) && isknown(yp[i])) sxy += (xp[i] - mx) * (yp[i] - my);
    return sxy / (k - 1.0);
}

void fillmissingmean(TarrayDD& m) {
    const std::size_t rows = m.rows();
    const std::size_t cols = m.cols();
    for (std::size_t c = 1; c <= cols; ++c) {
        double s = 0;
        std::size_t k = 0;
        for (std::size_t r = 1; r <= rows; ++r)
            if (isknown(m(r, c))) {
                s += m(r, c);
                ++k;
            }
        // 0/0 for a column without known cells: NaN, as documented.
        const double mean = k == 0 ? std::numeric_limits<double>::quiet_NaN() : s / static_cast<double>(k);
        for (std::size_t r = 1; r <= rows; ++r)
            if (!isknown(m(r, c))) m(r, c) = mean;
    }
}

void interpolatemissing(TarrayD& v) {
    const std::size_t n = vn(v);
    if (n == 0) return;
    if (!isknown(v[1])) {
        std::size_t i = 1;
        while (i <= n && !isknown(v[i])) ++i;
        if (i > n) return;
        for (std::size_t j = 1; j < i; ++j) v[j] = v[i];
    }
    if (!isknown(v[n])) {
        std::size_t i = n;
        while (!isknown(v[i])) --i;  // slot 1 is known by now
        for (std::size_t j = i + 1; j <= n; ++j) v[j] = v[i];
    }
    std::size_t e = 2;
    while (e < n) {
        if (isknown(v[e])) {
            ++e;
            continue;
        }
        std::size_t i = e;
        while (!isknown(v[i + 1])) ++i;  // slot n is known
        const double lo = v[e - 1];
        const double hi = v[i + 1];
        const double span = static_cast<double>(i - e + 2);
        for (std::size_t j = e; j <= i; ++j) v[j] = lo + static_cast<double>(j - e + 1) * (hi - lo) / span;
        e = i + 1;
    }
}

}  // namespace stelk
