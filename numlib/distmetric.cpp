// Distances that treat rows as points in a space: Euclidean, Mahalanobis,
// Manhattan, Chord, Gower, and the geodesic distance on the WGS84 ellipsoid.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "distances.h"
#include "distcommon.h"
#include "linsolve.h"

namespace stelk {

using namespace distdetail;

namespace {

// Computes the pairs i <= j in row order and mirrors them. `pair` returns
// false to stop at a failing pair (it has set the flag), as the catalogue stops
// at the first pair that fails; every pair (j, i) with j > i comes later in row
// order than (i, j), so the pair reported first is the same as when both
// triangles are walked.
template <class Pair>
void symmetricpairs(TarrayDD& result, int n, Pair pair) {
    for (int i = 1; i <= n; ++i) {
        double* r = row(result, i);
        for (int j = i; j <= n; ++j)
            if (!pair(i, j, r[j])) return;
        rowdone(i, n);
    }
    mirrorupper(result, n);
}

// symmetricpairs over the rows of data: pair(x, y, d) gets the values of
// the two rows.
template <class Pair>
void rowpairs(const TarrayDD& data, TarrayDD& result, int n, Pair pair) {
    symmetricpairs(result, n, [&](int i, int j, double& d) { return pair(row(data, i), row(data, j), d); });
}

// The sum of term(x[c], y[c], c) over the columns c = 1..m where both rows
// have a value, in column order; k: how many columns that is.
template <class Term>
double knownsum(const double* x, const double* y, int m, int& k, Term term) {
    k = 0;
    double s = 0;
    for (int c = 1; c <= m; ++c) {
        if (ismissing(x[c]) || ismissing(y[c])) continue;
        ++k;
        s += term(x[c], y[c], c);
    }
    return s;
}

template <class Dist>
void similarityfrom(Dist dist, TarrayDD& result, int n, int& err, DistConversion c) {
    dist();
    if (err == 0) tosimilarity(result, n, c);
}

}  // namespace

// ---- Euclidean --------------------------------------------------------------

namespace {

// Euclidean distances of rows without a missing value, times sign (1, or -1
// for the similarity form): no pair can fail, so the rows go to all cores;
// every pair is the same sum as in euclideandist. False when a value is
// missing.
bool completeeuclidean(const TarrayDD& data, TarrayDD& result, int n, int m, double sign) {
    if (m <= 0) return false;
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        for (int c = 1; c <= m; ++c)
            if (ismissing(x[c])) return false;
    }
    eachrow(n, 3.0 * m, [&](int i) {
        const double* x = row(data, i);
        double* r = row(result, i);
        for (int j = i; j <= n; ++j) {
            const double* y = row(data, j);
            double s = 0;
            for (int c = 1; c <= m; ++c) s += (x[c] - y[c]) * (x[c] - y[c]);
            r[j] = sign * std::sqrt(m * s / m);
        }
    });
    mirrorupper(result, n);
    return true;
}

}  // namespace

void euclideandist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    prepare(data, result, n, m);
    if (completeeuclidean(data, result, n, m, 1.0)) return;
    rowpairs(data, result, n, [&](const double* x, const double* y, double& d) {
        int k = 0;
        const double s = knownsum(x, y, m, k, [](double a, double b, int) { return (a - b) * (a - b); });
        if (k == 0) {
            fail(err, false, MSG_NO_COMMON_VALUES);
            return false;
        }
        d = std::sqrt(m * s / k);
        return true;
    });
}

void euclideansim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    // The negation in the same pass when the data are complete.
    if (err == 0) {
        prepare(data, result, n, m);
        if (completeeuclidean(data, result, n, m, -1.0)) return;
    }
    similarityfrom([&] { euclideandist(data, result, n, m, err); }, result, n, err,
                   DistConversion::Negate);
}

// ---- Manhattan --------------------------------------------------------------

void manhattandist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    rowpairs(data, result, n, [&](const double* x, const double* y, double& d) {
        int k = 0;
        const double s = knownsum(x, y, m, k, [](double a, double b, int) { return std::fabs(a - b); });
        // Without a common column there is nothing to rescale: the pair has
        // no result rather than an infinity or not-a-number.
        d = k == 0 ? MISSING : m * s / k;
        return true;
    });
}

void manhattansim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    similarityfrom([&] { manhattandist(data, result, n, m); }, result, n, err,
                   DistConversion::Negate);
}

// ---- Chord ------------------------------------------------------------------

void chorddist(const TarrayDD& data, TarrayDD& result, int n, int m) {
    prepare(data, result, n, m);
    rowpairs(data, result, n, [&](const double* x, const double* y, double& d) {
        double sxx = 0, syy = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            sxx += x[c] * x[c];
            syy += y[c] * y[c];
        }
        if (!(sxx * syy > 0)) {
            d = 1;
            return true;
        }
        const double nx = std::sqrt(sxx), ny = std::sqrt(syy);
        double s = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            const double t = x[c] / nx - y[c] / ny;
            s += t * t;
        }
        d = std::sqrt(s);
        return true;
    });
}

void chordsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    similarityfrom([&] { chorddist(data, result, n, m); }, result, n, err,
                   DistConversion::Negate);
}

// ---- Gower ------------------------------------------------------------------

void gowerdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    prepare(data, result, n, m);
    std::vector<double> range(static_cast<std::size_t>(m) + 1);
    for (int c = 1; c <= m; ++c) {
        double lo = 1e10, hi = -1e10;
        for (int i = 1; i <= n; ++i) {
            const double v = row(data, i)[c];
            if (ismissing(v)) continue;
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
        range[c] = hi - lo;
    }
    rowpairs(data, result, n, [&](const double* x, const double* y, double& d) {
        int k = 0;
        const double s = knownsum(x, y, m, k, [&](double a, double b, int c) {
            return range[c] != 0 ? std::fabs(a - b) / range[c] : 0.0;
        });
        if (k == 0) {
            fail(err, quiet, MSG_NO_COMMON_VALUES);
            return false;
        }
        d = s / k;
        return true;
    });
}

void gowersim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    similarityfrom([&] { gowerdist(data, result, n, m, err, quiet); }, result, n, err,
                   DistConversion::Negate);
}

// ---- Mahalanobis ------------------------------------------------------------

namespace {

// Lower-triangular L with L L' = the symmetric part of w, or false when w is
// not positive definite.
bool cholesky(const TarrayDD& w, int m, std::vector<double>& l) {
    l.assign(static_cast<std::size_t>(m) * m, 0.0);
    for (int a = 0; a < m; ++a) {
        for (int b = 0; b <= a; ++b) {
            double s = 0.5 * (w(a + 1, b + 1) + w(b + 1, a + 1));
            for (int k = 0; k < b; ++k) s -= l[a * m + k] * l[b * m + k];
            if (a == b) {
                if (!(s > 0)) return false;
                l[a * m + a] = std::sqrt(s);
            } else {
                l[a * m + b] = s / l[b * m + b];
            }
        }
    }
    return true;
}

}  // namespace

void mahalanobisdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    prepare(data, result, n, m);
    std::vector<double> mean(static_cast<std::size_t>(m) + 1, 0.0);
    for (int c = 1; c <= m; ++c) {
        double s = 0;
        int k = 0;
        for (int i = 1; i <= n; ++i) {
            const double v = row(data, i)[c];
            if (ismissing(v)) continue;
            s += v;
            ++k;
        }
        mean[c] = s / k;
    }
    TarrayDD w(static_cast<std::size_t>(m) + 1, static_cast<std::size_t>(m) + 1);
    for (int c = 1; c <= m; ++c)
        for (int e = 1; e <= m; ++e) {
            double s = 0;
            int k = 0;
            for (int i = 1; i <= n; ++i) {
                const double* x = row(data, i);
                if (ismissing(x[c]) || ismissing(x[e])) continue;
                s += (x[c] - mean[c]) * (x[e] - mean[e]);
                ++k;
            }
            w(c, e) = s / (k - 1);
        }
    // Covariances taken over the rows known in each pair of columns need not
    // form a positive definite matrix, and without one the quadratic form is
    // no squared distance (some pairs would come out negative, the others
    // would mean nothing). Complete rows always give a positive
    // semi-definite matrix, whose only failure, singularity, the inversion
    // reports.
    bool gaps = false;
    for (int i = 1; i <= n && !gaps; ++i) {
        const double* x = row(data, i);
        for (int c = 1; c <= m && !gaps; ++c) gaps = ismissing(x[c]);
    }
    std::vector<double> l;
    if (gaps && !cholesky(w, m, l)) {
        fail(err, false, MSG_MAHALANOBIS_UNDEFINED);
        return;
    }
    TarrayDD none;
    int gjerr = 0;
    gaussjordan(w, m, none, 0, gjerr, true);
    if (gjerr) {
        fail(err, false, MSG_MAHALANOBIS_SINGULAR);
        return;
    }

    // The quadratic form costs m^2 per pair. For two complete rows it equals
    // the squared Euclidean distance between the rows whitened once by the
    // Cholesky factor of the inverse, at m per pair. Pairs with a missing
    // entry restrict the form to their common columns and are evaluated
    // directly; so is everything when rounding leaves the inverse of a
    // nearly singular matrix short of positive definite.
    const bool whiten = m > 0 && cholesky(w, m, l);
    std::vector<char> complete(static_cast<std::size_t>(n) + 1, 0);
    std::vector<double> z;
    if (whiten) {
        z.assign(static_cast<std::size_t>(n + 1) * m, 0.0);
        for (int i = 1; i <= n; ++i) {
            const double* x = row(data, i);
            bool ok = true;
            for (int c = 1; c <= m && ok; ++c) ok = !ismissing(x[c]);
            complete[i] = ok;
            if (!ok) continue;
            double* zi = &z[static_cast<std::size_t>(i) * m];
            for (int c = 0; c < m; ++c) {
                double s = 0;
                for (int e = c; e < m; ++e) s += l[e * m + c] * x[e + 1];
                zi[c] = s;
            }
        }
    }
    std::vector<int> common;
    std::vector<double> delta;
    common.reserve(m);
    delta.reserve(m);
    symmetricpairs(result, n, [&](int i, int j, double& d) {
        double q = 0;
        int k = 0;
        if (whiten && complete[i] && complete[j]) {
            const double* zi = &z[static_cast<std::size_t>(i) * m];
            const double* zj = &z[static_cast<std::size_t>(j) * m];
            for (int c = 0; c < m; ++c) q += (zj[c] - zi[c]) * (zj[c] - zi[c]);
            k = m;
        } else {
            const double* x = row(data, i);
            const double* y = row(data, j);
            common.clear();
            delta.clear();
            for (int c = 1; c <= m; ++c) {
                if (ismissing(x[c]) || ismissing(y[c])) continue;
                common.push_back(c);
                delta.push_back(y[c] - x[c]);
            }
            k = static_cast<int>(common.size());
            for (int a = 0; a < k; ++a) {
                const auto wa = w[common[a]];
                for (int b = 0; b < k; ++b) q += delta[a] * wa[common[b]] * delta[b];
            }
            // The inverse is positive definite, and so is every block of
            // it on common columns: a form below zero is rounding.
            q = std::max(q, 0.0);
        }
        if (k == 0) {
            fail(err, false, MSG_NO_COMMON_VALUES);
            return false;
        }
        d = std::sqrt(m * q / k);
        return true;
    });
}

void mahalanobissim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err) {
    similarityfrom([&] { mahalanobisdist(data, result, n, m, err); }, result, n, err,
                   DistConversion::Negate);
}

// ---- Geographical distance --------------------------------------------------

namespace {

// Vincenty's inverse solution; NaN when the iteration does not settle.
double vincenty(double lat1deg, double lon1deg, double lat2deg, double lon2deg) {
    const double a = 6378137.0, b = 6356752.3142, f = 0.0033528106647474805;
    const double pi = 3.141592653589793;
    const double lat1 = lat1deg * pi / 180, lat2 = lat2deg * pi / 180;
    const double lon1 = lon1deg * pi / 180, lon2 = lon2deg * pi / 180;
    const double L = lon2 - lon1;
    const double u1 = std::atan((1 - f) * std::tan(lat1));
    const double u2 = std::atan((1 - f) * std::tan(lat2));
    const double sinU1 = std::sin(u1), cosU1 = std::cos(u1);
    const double sinU2 = std::sin(u2), cosU2 = std::cos(u2);
    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    int count = 0;
    while (true) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0) return 0;  // coincident points
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1 - sinAlpha * sinAlpha;
        cos2SigmaM = cos2Alpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cos2Alpha : 0;
        const double C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha));
        const double next =
            L + (1 - C) * f * sinAlpha *
                    (sigma + C * sinSigma *
                                 (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        ++count;
        if (std::fabs(next - lambda) <= 1e-12 || count >= 100) break;
        lambda = next;
    }
    if (count >= 100) return std::numeric_limits<double>::quiet_NaN();
    const double uSq = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma =
        B * sinSigma *
        (cos2SigmaM + B / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) *
                               (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    return b * A * (sigma - deltaSigma);
}

}  // namespace

void geodist(const TarrayDD& data, TarrayDD& result, int n, int /*m*/, int& err) {
    prepare(data, result, n, 2);
    for (int i = 1; i <= n; ++i) {
        const double* p = row(data, i);
        double* r = row(result, i);
        for (int j = 1; j <= n; ++j) {
            const double* q = row(data, j);
            // A missing coordinate is no position: the pair has no distance,
            // marked like a pair whose iteration does not settle.
            const bool known =
                !ismissing(p[1]) && !ismissing(p[2]) && !ismissing(q[1]) && !ismissing(q[2]);
            r[j] = known ? vincenty(p[1], p[2], q[1], q[2])
                         : std::numeric_limits<double>::quiet_NaN();
            if (std::isnan(r[j])) err = 1;
        }
        rowdone(i, n);
    }
}

}  // namespace stelk
