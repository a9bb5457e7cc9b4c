// Indices that compare rows of abundances or presences: Bray-Curtis, Cosine,
// Morisita, Horn, Correlation, Rho, the presence-absence indices and the
// Raup-Crick probability index. All are similarities by nature; each distance
// routine gives d = 1 - s. None can fail: an undefined pair gets a fixed value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "distances.h"
#include "distcommon.h"
#include "random.h"
#include "vecstat.h"

namespace stelk {

using namespace distdetail;

namespace {

// Evaluates `pair` once for i <= j and mirrors; every index here is
// symmetric in its two rows. None of them can fail or draws random numbers,
// so the rows are spread over the cores (m: the columns a pair visits).
template <class Pair>
void symmetricpairs(TarrayDD& result, int n, int m, Pair pair) {
    eachrow(n, 4.0 * std::max(m, 1), [&](int i) {
        double* r = row(result, i);
        for (int j = i; j <= n; ++j) r[j] = pair(i, j);
    });
    mirrorupper(result, n);
}

template <class Dist>
void onefrom(Dist dist, TarrayDD& result, int n, int& err) {
    dist();
    if (err == 0) tosimilarity(result, n, DistConversion::OneMinus);
}

// Rows without a missing entry, so that pairs of them can take a loop
// without tests.
std::vector<char> completerows(const TarrayDD& data, int n, int m) {
    std::vector<char> complete(static_cast<std::size_t>(n) + 1, 1);
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        for (int c = 1; c <= m; ++c)
            if (ismissing(x[c])) {
                complete[i] = 0;
                break;
            }
    }
    return complete;
}

// Two vector lanes of doubles (a GCC and Clang extension; each lane is
// plain IEEE arithmetic).
typedef double lanes2 __attribute__((vector_size(16)));

lanes2 load2(const double* p) {
    lanes2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// sum |x - y| and sum (x + y) over c = 0..m-1 in four partial sums (column
// c into sum c mod 4, the columns after the last multiple of four into sum
// 0), added as (s0 + s1) + (s2 + s3): independent sums that run in vector
// registers, the same numbers on every processor.
void partialsums4(const double* x, const double* y, int m, double& a, double& b) {
    lanes2 a01 = {0, 0}, a23 = {0, 0}, b01 = {0, 0}, b23 = {0, 0};
    int c = 0;
    for (; c + 4 <= m; c += 4) {
        const lanes2 x01 = load2(x + c), x23 = load2(x + c + 2), y01 = load2(y + c), y23 = load2(y + c + 2);
        lanes2 d01 = x01 - y01, d23 = x23 - y23;
        d01 = d01 < 0 ? -d01 : d01;
        d23 = d23 < 0 ? -d23 : d23;
        a01 += d01;
        a23 += d23;
        b01 += x01 + y01;
        b23 += x23 + y23;
    }
    double a0 = a01[0], a1 = a01[1], a2 = a23[0], a3 = a23[1];
    double b0 = b01[0], b1 = b01[1], b2 = b23[0], b3 = b23[1];
    for (; c < m; ++c) {
        a0 += std::fabs(x[c] - y[c]);
        b0 += x[c] + y[c];
    }
    a = (a0 + a1) + (a2 + a3);
    b = (b0 + b1) + (b2 + b3);
}

}  // namespace

// ---- Bray-Curtis ------------------------------------------------------------

void braycurtisdist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    const std::vector<char> complete = completerows(data, n, m);
    symmetricpairs(result, n, m, [&](int i, int j) {
        const double* x = row(data, i) + 1;
        const double* y = row(data, j) + 1;
        double a = 0, b = 0;
        if (complete[i] && complete[j]) {
            partialsums4(x, y, m, a, b);
        } else {
            for (int c = 0; c < m; ++c) {
                if (ismissing(x[c]) || ismissing(y[c])) continue;
                a += std::fabs(x[c] - y[c]);
                b += x[c] + y[c];
            }
        }
        if (b == 0) return 0.0;
        return std::min(a / b, 1.0);
    });
}

void braycurtissim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { braycurtisdist(data, result, n, m); }, result, n, err);
}

// ---- Cosine -----------------------------------------------------------------

void cosinedist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, m, [&](int i, int j) {
        const double* x = row(data, i);
        const double* y = row(data, j);
        double sxx = 0, syy = 0, sxy = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            sxx += x[c] * x[c];
            syy += y[c] * y[c];
            sxy += x[c] * y[c];
        }
        if (!(sxx * syy > 0)) return 1.0;
        return std::min(1.0 - sxy / std::sqrt(sxx * syy), 1.0);
    });
}

void cosinesim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { cosinedist(data, result, n, m); }, result, n, err);
}

// ---- Morisita ---------------------------------------------------------------

void morisitadist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    // Totals and lambdas over each row's own known columns.
    std::vector<double> total(static_cast<std::size_t>(n) + 1), lambda(total.size());
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        double t = 0, q = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c])) continue;
            t += x[c];
            q += x[c] * x[c];
        }
        total[i] = t;
        lambda[i] = t * t == 0 ? 0 : q / (t * t);
    }
    symmetricpairs(result, n, m, [&](int i, int j) {
        const double* x = row(data, i);
        const double* y = row(data, j);
        double sxy = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            sxy += x[c] * y[c];
        }
        const double denom = (lambda[i] + lambda[j]) * total[i] * total[j];
        if (denom == 0) return 1.0;
        return 1.0 - 2 * sxy / denom;
    });
}

void morisitasim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { morisitadist(data, result, n, m); }, result, n, err);
}

// ---- Horn -------------------------------------------------------------------

void horndist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, m, [&](int i, int j) {
        const double* x = row(data, i);
        const double* y = row(data, j);
        // Missing entries are left out pairwise like in the other abundance
        // indices: a missing value is no abundance.
        // The whole parts are summed as doubles (exact up to 2^53): a count
        // such as 1e308 has no 64-bit integer.
        double ni = 0, nj = 0;
        double hi = 0, hj = 0, joint = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            if (x[c] > 0) {
                ni += std::trunc(x[c]);
                hi += x[c] * std::log(x[c]);
            }
            if (y[c] > 0) {
                nj += std::trunc(y[c]);
                hj += y[c] * std::log(y[c]);
            }
            const double s = x[c] + y[c];
            if (s > 0) joint += s * std::log(s);
        }
        if (ni < 1 || nj < 1) return 1.0;
        const double a = ni, b = nj;
        const double dd = (a + b) * std::log(a + b) - a * std::log(a) - b * std::log(b);
        if (!(dd > 0)) return 1.0;
        return 1.0 - (joint - hi - hj) / dd;
    });
}

void hornsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { horndist(data, result, n, m); }, result, n, err);
}

// ---- Correlation ------------------------------------------------------------

void correlationdist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, m, [&](int i, int j) {
        if (i == j) return 0.0;
        const double* x = row(data, i);
        const double* y = row(data, j);
        int k = 0;
        double sx = 0, sy = 0, sxy = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            ++k;
            sx += x[c];
            sy += y[c];
            sxy += x[c] * y[c];
        }
        if (k < 2) return 1.0;
        const double mx = sx / k, my = sy / k;
        double ssx = 0, ssy = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            ssx += (x[c] - mx) * (x[c] - mx);
            ssy += (y[c] - my) * (y[c] - my);
        }
        const double dx = std::sqrt(ssx / (k - 1)), dy = std::sqrt(ssy / (k - 1));
        if (dx == 0 || dy == 0) return 1.0;
        const double cov = (k * sxy - sx * sy) / (static_cast<double>(k) * (k - 1));
        return 1.0 - cov / (dx * dy);
    });
}

void correlationsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { correlationdist(data, result, n, m); }, result, n, err);
}

// ---- Rho --------------------------------------------------------------------

namespace {

// Spearman's rank correlation with tied ranks averaged, in the tie-corrected
// form (Press et al., Numerical Recipes, 14.6), which equals Pearson's r of
// the mid-ranks. A constant vector (or fewer than two values) gives 0.
double spearmanrs(const TarrayD& a, const TarrayD& b, int n) {
    if (n < 2) return 0;
    TarrayD x = a, y = b;
    double sf = 0, sg = 0;
    sortvec2(n, x, y);
    rankvec(n, x, sf);
    sortvec2(n, y, x);
    rankvec(n, y, sg);
    double d = 0;
    for (int t = 1; t <= n; ++t) d += (x[t] - y[t]) * (x[t] - y[t]);
    const double e = static_cast<double>(n) * n * n - n;
    const double fac = (1 - sf / e) * (1 - sg / e);
    if (fac == 0) return 0;
    return (1 - (6 / e) * (d + (sf + sg) / 12)) / std::sqrt(fac);
}

}  // namespace

void rhodist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    // Each row with its missing entries replaced by the mean of its known ones
    // (0 for a row without any, which then ranks as a constant row).
    std::vector<TarrayD> filled(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        TarrayD v = TarrayD::fromRange(x + 1, x + 1 + m);
        const double mean = meanvec(v);
        for (int c = 1; c <= m; ++c)
            if (ismissing(v[c])) v[c] = mean;
        filled[i] = std::move(v);
    }
    symmetricpairs(result, n, m,
                   [&](int i, int j) { return 1.0 - spearmanrs(filled[i], filled[j], m); });
}

void rhosim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { rhodist(data, result, n, m); }, result, n, err);
}

// ---- Presence-absence indices -----------------------------------------------

namespace {

struct Matches {
    int a = 0, b = 0, c = 0;  // both present; only x present; only y present
};

template <class Formula>
void presenceabsence(const TarrayDD& data, TarrayDD& result, int n, int m, Formula formula) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, m, [&](int i, int j) {
        const double* x = row(data, i);
        const double* y = row(data, j);
        Matches t;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            const bool px = x[c] > 0, py = y[c] > 0;
            t.a += px && py;
            t.b += px && !py;
            t.c += !px && py;
        }
        return formula(static_cast<double>(t.a), static_cast<double>(t.b),
                       static_cast<double>(t.c));
    });
}

}  // namespace

void dicedist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    presenceabsence(data, result, n, m, [](double a, double b, double c) {
        return a + b + c > 0 ? 1 - 2 * a / (2 * a + b + c) : 1.0;
    });
}

void jaccarddist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    presenceabsence(data, result, n, m, [](double a, double b, double c) {
        return a + b + c > 0 ? 1 - a / (a + b + c) : 1.0;
    });
}

void ochiaidist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    presenceabsence(data, result, n, m, [](double a, double b, double c) {
        return a + b > 0 && a + c > 0 ? 1 - a / std::sqrt((a + b) * (a + c)) : 1.0;
    });
}

void kulczynskidist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    presenceabsence(data, result, n, m, [](double a, double b, double c) {
        return a + b > 0 && a + c > 0 ? 1 - (a / (a + b) + a / (a + c)) / 2 : 1.0;
    });
}

void simpsondist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    presenceabsence(data, result, n, m, [](double a, double b, double c) {
        const double mn = std::min(b, c);
        return a + mn > 0 ? 1 - a / (a + mn) : 1.0;
    });
}

void dicesim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { dicedist(data, result, n, m); }, result, n, err);
}
void jaccardsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { jaccarddist(data, result, n, m); }, result, n, err);
}
void ochiaisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { ochiaidist(data, result, n, m); }, result, n, err);
}
void kulczynskisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { kulczynskidist(data, result, n, m); }, result, n, err);
}
void simpsonsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    onefrom([&] { simpsondist(data, result, n, m); }, result, n, err);
}

// ---- Raup-Crick -------------------------------------------------------------

namespace {

constexpr int RAUPCRICK_REPLICATES = 1000;

// The taxa as the replicates draw them: u picks the first taxon whose
// cumulative frequency reaches u (the last taxon when u exceeds them all).
class TaxonSampler {
public:
    TaxonSampler(const std::vector<std::int64_t>& freq, int m) : m_(m), cum_(m + 1, 0.0) {
        std::int64_t total = 0;
        for (int t = 1; t <= m; ++t) total += freq[t];
        std::int64_t running = 0;
        for (int t = 1; t <= m; ++t) {
            running += freq[t];
            cum_[t] = total > 0 ? static_cast<double>(running) / static_cast<double>(total) : 0;
        }
        while (slices_ < 8 * m) slices_ *= 2;
        start_.assign(slices_, m);
        int first = 1;
        for (int b = 0; b < slices_; ++b) {
            const double lower = static_cast<double>(b) / slices_;  // exact: slices_ is 2^k
            while (first < m && cum_[first] < lower) ++first;
            start_[b] = first;
        }
        // Taxa that some u in (0, 0.9999999] selects. A replicate cannot draw
        // more distinct taxa than this, whatever the row asks for.
        constexpr double umax = 0.9999999;
        for (int t = 1; t <= m; ++t) {
            const bool reachable = t < m ? cum_[t] > cum_[t - 1] && cum_[t - 1] < umax
                                         : m == 1 || cum_[m - 1] < umax;
            drawable_ += reachable;
        }
    }
    // The cumulative frequencies rise with t. A table over 2^k equal slices of
    // (0, 1) gives, for the slice that u falls in, the first taxon whose
    // cumulative frequency reaches the slice's lower end; the taxon for u is at
    // or after it, usually at it. The result is the taxon a scan from 1 gives.
    int draw(RandomStreamLock& stream) const {
        const double u = stream.uniform();
        int t = start_[static_cast<std::size_t>(u * slices_)];
        while (t < m_ && cum_[t] < u) ++t;
        return t;
    }
    int drawable() const { return drawable_; }

private:
    int m_;
    std::vector<double> cum_;
    int slices_ = 1024;
    std::vector<int> start_;
    int drawable_ = 0;
};

// Mid-p of the observed overlap s of two rows with ka >= kb taxa present:
// the share of replicates that overlap less, plus half the share that overlap
// exactly as much. `mark` holds one stamp per taxon, carried across calls so
// that it never needs clearing.
double raupcrickprob(const TaxonSampler& sampler, RandomStreamLock& stream, int s, int ka, int kb,
                     std::vector<std::uint32_t>& mark, std::uint32_t& stamp) {
    // A taxon whose share of the frequencies is below 1e-7 may be beyond every
    // u; a row asking for more taxa than the draws reach would never finish.
    ka = std::min(ka, sampler.drawable());
    kb = std::min(kb, sampler.drawable());
    int less = 0, equal = 0;
    for (int rep = 0; rep < RAUPCRICK_REPLICATES; ++rep) {
        // A repeated taxon is discarded. Whether a draw repeats is a coin toss
        // the processor cannot predict, so the loops count without branching
        // on it.
        const std::uint32_t first = ++stamp;
        for (int drawn = 0; drawn < ka;) {
            const int t = sampler.draw(stream);
            drawn += mark[t] != first;
            mark[t] = first;
        }
        // The second set is drawn into its own stamp; a taxon that carries the
        // first set's stamp when it is first drawn is shared.
        const std::uint32_t second = ++stamp;
        int overlap = 0;
        for (int drawn = 0; drawn < kb;) {
            const int t = sampler.draw(stream);
            const std::uint32_t old = mark[t];
            drawn += old != second;
            overlap += old == first;
            mark[t] = second;
        }
        less += overlap < s;
        equal += overlap == s;
    }
    return (less + 0.5 * equal) / RAUPCRICK_REPLICATES;
}

}  // namespace

void raupcrickdist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    auto present = [&](int i, int t) {
        const double v = row(data, i)[t];
        return !ismissing(v) && v > 0;
    };
    std::vector<std::int64_t> freq(static_cast<std::size_t>(m) + 1, 0);
    std::vector<int> richness(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i)
        for (int t = 1; t <= m; ++t)
            if (present(i, t)) {
                ++freq[t];
                ++richness[i];
            }
    const TaxonSampler sampler(freq, m);
    std::vector<std::uint32_t> mark(static_cast<std::size_t>(m) + 1, 0);
    std::uint32_t stamp = 0;
    // One unbroken stretch of the shared stream for the whole matrix.
    RandomStreamLock lock;
    for (int i = 1; i <= n; ++i) {
        result(i, i) = 0;
        for (int j = 1; j < i; ++j) {
            // Row a has the more taxa; on a tie it is row j.
            const int a = richness[i] > richness[j] ? i : j;
            const int b = a == i ? j : i;
            int shared = 0;
            for (int t = 1; t <= m; ++t) shared += present(a, t) && present(b, t);
            if (stamp > 0xFFFFFFF0u - 2 * RAUPCRICK_REPLICATES) {
                std::fill(mark.begin(), mark.end(), 0u);
                stamp = 0;
            }
            result(i, j) =
                1.0 - raupcrickprob(sampler, lock, shared, richness[a], richness[b], mark, stamp);
        }
        rowdone(i, n);
    }
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) result(i, j) = result(j, i);
}

void raupcricksim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err,
                  bool /*quiet*/) {
    onefrom([&] { raupcrickdist(data, result, n, m); }, result, n, err);
}

}  // namespace stelk
