// Distances between aligned sequences coded A = 1, T = 2, C = 3, G = 4:
// p-distance, Jukes-Cantor, Kimura two-parameter, Tajima-Nei and Tamura.
// Missing sites (gaps, unknowns) are left out pair by pair.
#include <cmath>

#include "distances.h"
#include "distcommon.h"

namespace stelk {

using namespace distdetail;

namespace {

// k common sites and the number of them that differ.
struct SiteCount {
    int k = 0;
    int differ = 0;
};

SiteCount countsites(const double* x, const double* y, int m) {
    SiteCount s;
    for (int c = 1; c <= m; ++c) {
        if (ismissing(x[c]) || ismissing(y[c])) continue;
        ++s.k;
        s.differ += x[c] != y[c];
    }
    return s;
}

// Walks the pairs i <= j in row order and mirrors them; `pair` returns false
// to stop at a failing pair. Failure conditions are symmetric in the two rows,
// so the pair reported first is the one a walk over both triangles meets first.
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

template <class Dist>
void negatedfrom(Dist dist, TarrayDD& result, int n, int& err) {
    dist();
    if (err == 0) tosimilarity(result, n, DistConversion::Negate);
}

bool istransition(int v, int w) {
    return (v == 1 && w == 4) || (v == 4 && w == 1) || (v == 2 && w == 3) || (v == 3 && w == 2);
}

// Tajima-Nei and Tamura read the codes as nucleotides: every known entry
// must be exactly 1, 2, 3 or 4.
bool nucleotidecodes(const TarrayDD& data, int n, int m) {
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c])) continue;
            if (x[c] != 1 && x[c] != 2 && x[c] != 3 && x[c] != 4) return false;
        }
    }
    return true;
}

}  // namespace

void hammingdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, [&](int i, int j, double& d) {
        const SiteCount s = countsites(row(data, i), row(data, j), m);
        if (s.k == 0) {
            fail(err, quiet, MSG_NO_COMMON_VALUES);
            return false;
        }
        d = static_cast<double>(s.differ) / s.k;
        return true;
    });
}

void hammingsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    negatedfrom([&] { hammingdist(data, result, n, m, err, quiet); }, result, n, err);
}

void jukescantordist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err,
                     bool quiet) {
    prepare(data, result, n, m);
    symmetricpairs(result, n, [&](int i, int j, double& d) {
        const SiteCount s = countsites(row(data, i), row(data, j), m);
        if (s.k == 0) {
            fail(err, quiet, MSG_NO_COMMON_VALUES);
            return false;
        }
        const double p = static_cast<double>(s.differ) / s.k;
        if (p >= 0.75) {
            fail(err, quiet, "Undefined Jukes-Cantor distance (p>0.75)");
            return false;
        }
        d = -0.75 * std::log(1 - 4 * p / 3);
        return true;
    });
}

void jukescantorsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err,
                    bool quiet) {
    negatedfrom([&] { jukescantordist(data, result, n, m, err, quiet); }, result, n, err);
}

void kimuradist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    prepare(data, result, n, m);
    // Not mirrored: a non-nucleotide code counts as neither transition nor
    // transversion only when it stands in the first row of the pair, so
    // [i][j] and [j][i] can differ.
    for (int i = 1; i <= n; ++i) {
        const double* x = row(data, i);
        double* r = row(result, i);
        for (int j = 1; j <= n; ++j) {
            const double* y = row(data, j);
            int k = 0, ts = 0, tv = 0;
            for (int c = 1; c <= m; ++c) {
                if (ismissing(x[c]) || ismissing(y[c])) continue;
                ++k;
                if (x[c] == y[c]) continue;
                if (x[c] != 1 && x[c] != 2 && x[c] != 3 && x[c] != 4) continue;
                const bool transition = (x[c] == 1 && y[c] == 4) || (x[c] == 4 && y[c] == 1) ||
                                        (x[c] == 2 && y[c] == 3) || (x[c] == 3 && y[c] == 2);
                ts += transition;
                tv += !transition;
            }
            if (k == 0) {
                fail(err, quiet, MSG_NO_COMMON_VALUES);
                return;
            }
            const double p = static_cast<double>(ts) / k, q = static_cast<double>(tv) / k;
            const double e = 1 - 2 * p - q;
            r[j] = e <= 0 || 1 - 2 * q <= 0 ? 1.0 : -0.5 * std::log(e) - 0.25 * std::log(1 - 2 * q);
        }
        rowdone(i, n);
    }
}

void kimurasim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    negatedfrom([&] { kimuradist(data, result, n, m, err, quiet); }, result, n, err);
}

void tajimaneidist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    prepare(data, result, n, m);
    if (!nucleotidecodes(data, n, m)) {
        fail(err, quiet, "Matrix contains unknown sequence codes");
        return;
    }
    symmetricpairs(result, n, [&](int i, int j, double& d) {
        if (i == j) {
            d = 0;
            return true;
        }
        const double* x = row(data, i);
        const double* y = row(data, j);
        int k = 0, differ = 0;
        double g[5] = {0, 0, 0, 0, 0};
        double pairs[5][5] = {};
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            const int v = static_cast<int>(x[c]), w = static_cast<int>(y[c]);
            ++k;
            differ += v != w;
            g[v] += 1;
            g[w] += 1;
            pairs[std::min(v, w)][std::max(v, w)] += 1;
        }
        if (k == 0) {
            fail(err, quiet, MSG_NO_COMMON_VALUES);
            return false;
        }
        for (int l = 1; l <= 4; ++l) {
            g[l] /= 2.0 * k;
            if (g[l] == 0) {
                fail(err, quiet, "Matrix contains row with missing nucleotides");
                return false;
            }
            for (int t = 1; t <= 4; ++t) pairs[l][t] /= k;
        }
        double h = 0;
        for (int l = 1; l <= 4; ++l)
            for (int t = l + 1; t <= 4; ++t) h += pairs[l][t] * pairs[l][t] / (2 * g[l] * g[t]);
        if (h == 0) h = 1e-10;
        const double p = static_cast<double>(differ) / k;
        const double b = 0.5 * (1 - (g[1] * g[1] + g[2] * g[2] + g[3] * g[3] + g[4] * g[4]) +
                                p * p / h);
        if (p / b >= 1) {
            fail(err, quiet, "Undefined Tajima-Nei distance (p/b>1)");
            return false;
        }
        d = -b * std::log(1 - p / b);
        return true;
    });
}

void tajimaneisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    negatedfrom([&] { tajimaneidist(data, result, n, m, err, quiet); }, result, n, err);
}

void tamuradist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet) {
    prepare(data, result, n, m);
    if (!nucleotidecodes(data, n, m)) {
        fail(err, quiet, "Matrix contains unknown sequence codes");
        return;
    }
    symmetricpairs(result, n, [&](int i, int j, double& d) {
        if (i == j) {
            d = 0;
            return true;
        }
        const double* x = row(data, i);
        const double* y = row(data, j);
        int k = 0, gc = 0, ts = 0, tv = 0;
        for (int c = 1; c <= m; ++c) {
            if (ismissing(x[c]) || ismissing(y[c])) continue;
            const int v = static_cast<int>(x[c]), w = static_cast<int>(y[c]);
            ++k;
            gc += (v == 3 || v == 4) + (w == 3 || w == 4);
            if (v == w) continue;
            if (istransition(v, w))
                ++ts;
            else
                ++tv;
        }
        if (k == 0) {
            fail(err, quiet, MSG_NO_COMMON_VALUES);
            return false;
        }
        const double theta = static_cast<double>(gc) / (2.0 * k);
        const double cc = 2 * theta * (1 - theta);
        if (cc == 0) {
            fail(err, quiet, "No C or G in data - Tamura can not be computed");
            return false;
        }
        const double p = static_cast<double>(ts) / k, q = static_cast<double>(tv) / k;
        const double u = 1 - p / cc - q;
        d = u <= 0 || 1 - 2 * q <= 0 ? 1.0
                                     : -cc * std::log(u) - 0.5 * (1 - cc) * std::log(1 - 2 * q);
        return true;
    });
}

}  // namespace stelk
