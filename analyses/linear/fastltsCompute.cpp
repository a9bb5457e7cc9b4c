#include "analyses/linear/fastltsCompute.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "numlib/rtlrandom.h"

namespace stelk {

namespace lts {

double findq(std::vector<double>& aw, int ncas, int k, std::vector<int>& index) {
    for (int t = 1; t <= ncas; ++t) index[t] = t;
    int l = 1, r = ncas;
    while (l < r) {
        const double pivot = aw[k];
        int i = l, j = r;
        do {
            while (aw[i] < pivot) ++i;
            while (pivot < aw[j]) --j;
            if (i <= j) {
                std::swap(aw[i], aw[j]);
                std::swap(index[i], index[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < k) l = i;
        if (k < i) r = j;
    }
    return aw[k];
}

double mcduni(const std::vector<double>& w, int ncas, int jqu, int& len) {
    double s = 0, sq = 0;
    for (int j = 1; j <= jqu; ++j) {
        s += w[j];
        sq += w[j] * w[j];
    }
    double best = sq - s * s / jqu;
    std::vector<double> candidates{s};
    len = 1;
    for (int j = 2; j <= ncas - jqu + 1; ++j) {
        const double in = w[j + jqu - 1], out = w[j - 1];
        s += in - out;
        sq += in * in - out * out;
        const double q = sq - s * s / jqu;
        if (q < best) {
            best = q;
            candidates.assign(1, s);
            len = j;
        } else if (q == best) {
            candidates.push_back(s);
        }
    }
    const std::size_t c = candidates.size();
    return candidates[(c + 1) / 2 - 1] / jqu;
}

void genpn(int n, int nsel, std::vector<int>& index) {
    index[nsel] += 1;
    for (int b = nsel; b >= 2; --b) {
        if (index[b] <= n - nsel + b) return;
        index[b - 1] += 1;
        for (int k = b; k <= nsel; ++k) index[k] = index[k - 1] + 1;
    }
}

long long ncomb(int k, int n) {
    double c = 1;
    for (int j = 1; j <= k; ++j) c *= static_cast<double>(n - j + 1) / static_cast<double>(k - j + 1);
    return static_cast<long long>(c + 0.5);
}

double amdan(std::vector<double>& aa, int n) {
    std::vector<int> index(n + 1);
    const int a = n / 2;
    if (n % 2 == 1) return findq(aa, n, a + 1, index);
    const double hi = findq(aa, n, a + 1, index);
    // After the selection aa[1..a] hold the a smallest; the largest of them is the a-th.
    double lo = aa[1];
    for (int t = 2; t <= a; ++t) lo = std::max(lo, aa[t]);
    return (lo + hi) / 2;
}

}  // namespace lts

namespace {

using lts::findq;
using lts::mcduni;

constexpr double emptyMark = 1000000.0;  // first coefficient of an unused best-list entry
constexpr double noObjective = 1e26;
constexpr int keep = 10;                 // best solutions kept per group

using Coef = std::array<double, 3>;  // [1] slope, [2] intercept (standardised units)

// Ascending Shell sort with halving gaps, as the stages expect it.
template <class T>
void shellsort(std::vector<T>& a, int n) {
    for (int g = n / 2; g >= 1; g /= 2)
        for (int c = 1; c <= n - g; ++c)
            for (int e = c; e > 0 && a[e] > a[e + g]; e -= g) std::swap(a[e], a[e + g]);
}

// nsel distinct random row numbers in 1..n.
void rangen(int n, int nsel, std::vector<int>& index) {
    for (int i = 1; i <= nsel; ++i) {
        bool again = true;
        while (again) {
            index[i] = static_cast<int>(rtlRandom() * n) + 1;
            again = false;
            for (int j = 1; j < i; ++j)
                if (index[j] == index[i]) again = true;
        }
    }
}

struct BestList {
    std::array<double, keep + 1> obj{};
    std::array<Coef, keep + 1> coef{};
    BestList() { clear(); }
    void clear() {
        obj.fill(noObjective);
        for (Coef& c : coef) c = {0, emptyMark, 0};
    }
    void resetobjectives() { obj.fill(noObjective); }
    void offer(double o, const Coef& c, int p) {
        int r = 1;
        while (r <= keep && obj[r] < o) ++r;
        if (r > keep) return;
        if (obj[r] == o) {
            bool differs = false;
            for (int q = 1; q <= keep; ++q)
                if (obj[q] == o)
                    for (int j = 1; j <= p; ++j)
                        if (coef[q][j] != c[j]) differs = true;
            if (!differs) return;
        }
        for (int q = keep; q > r; --q) {
            obj[q] = obj[q - 1];
            coef[q] = coef[q - 1];
        }
        obj[r] = o;
        coef[r] = c;
    }
};

class FastLts {
public:
    FastLts(int n, bool intercept) : n_(n), p_(intercept ? 2 : 1), intercept_(intercept) {}

    std::vector<double> x, y;  // standardised data, 1..n
    int n_, p_;
    bool intercept_;
    int h = 0;

    // Working rows of the current stage.
    std::vector<double> dx, dy;
    int nn = 0, hh = 0;
    bool windowed = false;  // the windowed intercept search may be used

    std::vector<double> res, absr, sorted, buf;
    std::vector<int> idx, sel;

    void allocate(int cap) {
        for (auto* v : {&res, &absr, &sorted, &buf, &dx, &dy}) v->assign(cap + 1, 0.0);
        idx.assign(cap + 1, 0);
        sel.assign(cap + 1, 0);
    }

    void loadrows(const std::vector<int>& rows, int count) {
        for (int k = 1; k <= count; ++k) {
            dx[k] = x[rows[k]];
            dy[k] = y[rows[k]];
        }
        nn = count;
    }
    void loadall() {
        for (int k = 1; k <= n_; ++k) {
            dx[k] = x[k];
            dy[k] = y[k];
        }
        nn = n_;
    }

    void residuals(const Coef& c) {
        for (int i = 1; i <= nn; ++i) res[i] = dy[i] - c[1] * dx[i] - (intercept_ ? c[2] : 0.0);
    }

    double windowedlocation() {
        int lend = 200, half = 100;
        bool left = false, right = false;
        for (int i = 1; i <= nn; ++i) buf[i] = std::fabs(sorted[i]);
        findq(buf, nn, hh, idx);
        int jnc = idx[1];
        for (int t = 2; t <= hh; ++t) jnc = std::min(jnc, idx[t]);
        int len = 0;
        if (jnc + lend - half + hh - 1 > nn || jnc - half < 1) return mcduni(sorted, nn, hh, len);
        double loc = 0;
        std::vector<double> w;
        for (;;) {
            const int start = jnc - half, count = hh + lend;
            w.assign(count + 1, 0.0);
            for (int k = 1; k <= count; ++k) w[k] = sorted[start + k - 1];
            loc = mcduni(w, count, hh, len);
            const int last = lend + 1;
            if (len == 1 && !left) {
                if (right) break;
                lend = half;
                half = 2 * half;
                left = true;
                if (jnc - half < 1) break;
            } else if (len == last && !right) {
                if (left) break;
                lend = half;
                half = -half;
                right = true;
                if (jnc + lend - half + hh - 1 > nn) break;
            } else if (len == 1 && left) {
                if (right) break;
                half += 100;
                if (jnc - half < 1) break;
            } else if (len == last && right) {
                if (left) break;
                half -= 100;
                if (jnc + lend - half + hh - 1 > nn) break;
            } else {
                break;
            }
        }
        return loc;
    }

    // Moves the intercept to the LTS location of the residuals.
    void adjustintercept(Coef& c) {
        if (!intercept_) return;
        for (int i = 1; i <= nn; ++i) sorted[i] = res[i];
        shellsort(sorted, nn);
        int len = 0;
        const double loc = (windowed && nn - hh > 200) ? windowedlocation() : mcduni(sorted, nn, hh, len);
        c[2] += loc;
        for (int i = 1; i <= nn; ++i) res[i] -= loc;
    }

    // The hh rows of smallest absolute residual into sel; their sum of squares.
    double selectcoverage() {
        for (int i = 1; i <= nn; ++i) absr[i] = std::fabs(res[i]);
        findq(absr, nn, hh, idx);
        double obj = 0;
        for (int t = 1; t <= hh; ++t) {
            sel[t] = idx[t];
            obj += absr[t] * absr[t];
        }
        return obj;
    }

    // Least squares on the selected rows; an exactly degenerate selection
    // (all its x equal) keeps the coefficients it had.
    void lsreg(Coef& c) {
        if (intercept_) {
            double mx = 0, my = 0;
            for (int t = 1; t <= hh; ++t) {
                mx += dx[sel[t]];
                my += dy[sel[t]];
            }
            mx /= hh;
            my /= hh;
            double sxx = 0, sxy = 0;
            for (int t = 1; t <= hh; ++t) {
                const double u = dx[sel[t]] - mx;
                sxx += u * u;
                sxy += u * (dy[sel[t]] - my);
            }
            if (sxx == 0) return;
            c[1] = sxy / sxx;
            c[2] = my - c[1] * mx;
        } else {
            double sxx = 0, sxy = 0;
            for (int t = 1; t <= hh; ++t) {
                sxx += dx[sel[t]] * dx[sel[t]];
                sxy += dx[sel[t]] * dy[sel[t]];
            }
            if (sxx == 0) return;
            c[1] = sxy / sxx;
        }
    }

    // One start: intercept adjustment, selection and csteps concentration
    // steps. onstep sees each step's objective and coefficients.
    template <class OnStep>
    double concentrate(Coef& c, int csteps, OnStep onstep) {
        residuals(c);
        adjustintercept(c);
        selectcoverage();
        double obj = 0, back1 = 0, back2 = 0;
        for (int t = 1; t <= csteps; ++t) {
            shellsort(sel, hh);
            lsreg(c);
            residuals(c);
            adjustintercept(c);
            obj = selectcoverage();
            onstep(obj, c);
            if (t >= 2 && obj == back2) break;
            back2 = back1;
            back1 = obj;
        }
        return obj;
    }

    // The exact fit through two working rows (false when nearly singular:
    // Gaussian elimination with row pivoting, pivots up to 1e-8 refused).
    bool elemental(int i, int j, Coef& c) const {
        double a[3][4] = {{0, 0, 0, 0}, {0, dx[i], 1, dy[i]}, {0, dx[j], 1, dy[j]}};
        if (std::fabs(a[2][1]) > std::fabs(a[1][1]))
            for (int k = 1; k <= 3; ++k) std::swap(a[1][k], a[2][k]);
        if (std::fabs(a[1][1]) <= 1e-8) return false;
        const double f = a[2][1] / a[1][1];
        for (int k = 1; k <= 3; ++k) a[2][k] -= f * a[1][k];
        if (std::fabs(a[2][2]) <= 1e-8) return false;
        c[2] = a[2][3] / a[2][2];
        c[1] = (a[1][3] - a[1][2] * c[2]) / a[1][1];
        return true;
    }
    void single(int i, Coef& c) const {
        c[1] = dx[i] == 0 ? 0.0 : dy[i] / dx[i];
        c[2] = 0;
    }
};

// Location and scale of a column; false when it cannot be scaled.
bool standardise(std::vector<double>& v, int n, bool centre, double& med, double& mad) {
    std::vector<double> work(n + 1);
    if (centre) {
        for (int i = 1; i <= n; ++i) work[i] = v[i];
        med = lts::amdan(work, n);
    } else {
        med = 0;
    }
    for (int i = 1; i <= n; ++i) work[i] = std::fabs(v[i] - med);
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += work[i];
    mad = 1.4826 * lts::amdan(work, n);
    if (std::fabs(mad) <= 1e-6) {
        mad = 1.2533 * sum / n;
        if (mad <= 1e-6) return false;
    }
    for (int i = 1; i <= n; ++i) v[i] = (v[i] - med) / mad;
    return true;
}

// Group sizes of the partitioned search.
std::vector<int> groupsizes(int n) {
    const int ngroup = std::min(n / 300, 5);
    std::vector<int> mini(ngroup + 1, 0);
    if (ngroup == 2) {
        mini[1] = mini[2] = n / 2;
        if (n % 2 == 1) mini[2] += 1;
    } else if (ngroup == 3) {
        const int q = n / 3, r = n % 3;
        mini[1] = q;
        mini[2] = r == 0 ? q : q + 1;
        mini[3] = r == 2 ? q + 1 : q;
    } else if (ngroup == 4) {
        const int q = n / 4, r = n % 4;
        mini[1] = q;
        mini[2] = r == 0 ? q : q + 1;
        mini[3] = r >= 2 ? q + 1 : q;
        mini[4] = r == 3 ? q + 1 : q;
    } else {
        for (int g = 1; g <= ngroup; ++g) mini[g] = 300;
    }
    return mini;
}

// ntot distinct random rows in ascending order, each assigned to a group.
void rdraw(int n, const std::vector<int>& mini, int ngroup, std::vector<int>& rows, std::vector<int>& group) {
    int i = 0;
    for (int j = 1; j <= ngroup; ++j)
        for (int member = 1; member <= mini[j]; ++member) {
            const int r = static_cast<int>(rtlRandom() * (n - i));
            if (i == 0) {
                rows[1] = r + 1;
                group[1] = j;
            } else {
                int m = 1;
                while (m <= i && r + m >= rows[m]) ++m;
                if (m <= i) {
                    for (int k = i; k >= m; --k) {
                        rows[k + 1] = rows[k];
                        group[k + 1] = group[k];
                    }
                    rows[m] = r + m;
                    group[m] = j;
                } else {
                    rows[i + 1] = i + r + 1;
                    group[i + 1] = j;
                }
            }
            ++i;
        }
}

int finalcsteps(long long np) {
    if (np <= 100000) return 100;
    if (np <= 200000) return 10;
    if (np > 1000000) return 1;
    return static_cast<int>(11 - (np - 1) / 100000);
}

}  // namespace

void fastlts(const TarrayD& xdata, const TarrayD& ydata, int n, double& slope, double& interc, bool& ltserr,
             bool zeroInter, bool quiet, const std::function<void(const std::string&)>& message) {
    ltserr = false;
    const bool intercept = !zeroInter;
    FastLts f(n, intercept);
    const int p = f.p_;
    f.x.assign(std::max(n, 0) + 1, 0.0);
    f.y.assign(std::max(n, 0) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        f.x[i] = xdata[i];
        f.y[i] = ydata[i];
    }
    f.h = (n + p + 1) / 2;

    double medx = 0, madx = 1, medy = 0, mady = 1;
    if (n >= 1 && (!standardise(f.x, n, intercept, medx, madx) || !standardise(f.y, n, intercept, medy, mady))) {
        ltserr = true;
        return;
    }
    if (2 * p >= n) {
        if (!quiet && message) message("The number of rows must be at least 5");
        ltserr = true;
        return;
    }

    const bool part = n >= 600;
    const int replow = p == 2 ? 50 : 500;
    const bool all = !part && n <= replow;
    f.allocate(n);

    BestList merged;
    double best = noObjective;
    Coef bestcoef{0, 0, 0};
    bool bestset = false;
    auto finalstep = [&](bool firstqualifies) {
        return [&, firstqualifies](double obj, const Coef& c) mutable {
            if (obj < best || (firstqualifies && !bestset)) {
                best = obj;
                bestcoef = c;
                bestset = true;
            }
        };
    };
    auto nostep = [](double, const Coef&) {};
    std::vector<int> subset(p + 1, 0);

    // Draws or enumerates the elemental start s of the working rows 1..nn;
    // false when the start is dropped.
    auto elementalstart = [&](int s, bool enumerate, bool dropsingular, Coef& c) {
        for (;;) {
            if (enumerate)
                lts::genpn(f.nn, p, subset);
            else
                rangen(f.nn, p, subset);
            if (p == 1) {
                f.single(subset[1], c);
                return true;
            }
            if (f.elemental(subset[1], subset[2], c)) return true;
            if (enumerate || dropsingular || s <= 2) return false;
        }
    };

    if (!part) {
        // Start stage: all rows, 2 steps per start.
        f.loadall();
        f.hh = f.h;
        f.windowed = false;
        merged.resetobjectives();
        const long long nstarts = all ? lts::ncomb(p, n) : 500;
        if (all) {
            for (int k = 1; k < p; ++k) subset[k] = k;
            subset[p] = p - 1;
        }
        for (long long s = 1; s <= nstarts; ++s) {
            Coef c{0, 0, 0};
            if (!elementalstart(static_cast<int>(std::min<long long>(s, 3)), all, false, c)) continue;
            const double obj = f.concentrate(c, 2, nostep);
            merged.offer(obj, c, p);
        }
    } else {
        const std::vector<int> mini = groupsizes(n);
        const int ngroup = static_cast<int>(mini.size()) - 1;
        int ntot = 0;
        for (int g = 1; g <= ngroup; ++g) ntot += mini[g];
        std::vector<int> rows(ntot + 2, 0), group(ntot + 2, 0);
        rdraw(n, mini, ngroup, rows, group);
        std::vector<BestList> lists(ngroup + 1);

        // Group stage.
        const int hg = static_cast<int>(static_cast<long long>(mini[1]) * f.h / n);
        const int startspergroup = 500 / ngroup;
        f.windowed = false;
        std::vector<int> grouprows(ntot + 1, 0);
        for (int g = 1; g <= ngroup; ++g) {
            lists[g].resetobjectives();
            int count = 0;
            for (int k = 1; k <= ntot; ++k)
                if (group[k] == g) grouprows[++count] = rows[k];
            f.loadrows(grouprows, count);
            f.hh = hg;
            for (int s = 1; s <= startspergroup; ++s) {
                Coef c{0, 0, 0};
                if (!elementalstart(s, false, true, c)) continue;
                const double obj = f.concentrate(c, 2, nostep);
                lists[g].offer(obj, c, p);
            }
        }

        // Merged stage: the groups' best solutions on all drawn rows.
        f.loadrows(rows, ntot);
        f.hh = static_cast<int>(static_cast<long long>(ntot) * f.h / n);
        f.windowed = true;
        merged.resetobjectives();
        for (int g = 1; g <= ngroup; ++g)
            for (int s = 1; s <= keep; ++s) {
                Coef c = lists[g].coef[s];
                if (c[1] == emptyMark) break;
                const double obj = f.concentrate(c, 2, nostep);
                merged.offer(obj, c, p);
            }
    }

    // Final stage: the best solutions on all rows.
    f.loadall();
    f.hh = f.h;
    f.windowed = part;
    const int starts = n > 5000 ? 1 : keep;
    const int csteps = finalcsteps(static_cast<long long>(n) * p);
    for (int s = 1; s <= starts; ++s) {
        Coef c = merged.coef[s];
        if (c[1] == emptyMark) break;
        f.concentrate(c, csteps, finalstep(!part && s == 1));
    }
    if (!bestset) {
        // Every elemental start was singular: no line to report.
        ltserr = true;
        return;
    }
    // Back to the units of the data.
    slope = bestcoef[1] * mady / madx;
    interc = intercept ? bestcoef[2] * mady - slope * medx + medy : 0.0;
}

}  // namespace stelk
