#include "linefit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "specfunc.h"

namespace stelk {

void fitline(const TarrayD& x, const TarrayD& y, std::int32_t n, const TarrayD& sig, bool usesig, double& a,
             double& b, double& siga, double& sigb, double& chi2, double& q, bool throughorigin, bool& err) {
    err = false;
    b = 0;
    auto complete = [&](std::int32_t i) { return isknown(x[i]) && isknown(y[i]); };
    std::int32_t k = 0;
    double ss = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    bool xvaries = false, yvaries = false;
    double firstx = 0, firsty = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!complete(i)) continue;
        const double wt = usesig ? 1.0 / (sig[i] * sig[i]) : 1.0;
        if (k == 0) {
            firstx = x[i];
            firsty = y[i];
        } else {
            xvaries = xvaries || x[i] != firstx;
            yvaries = yvaries || y[i] != firsty;
        }
        ++k;
        ss += wt;
        sx += wt * x[i];
        sy += wt * y[i];
        sxx += wt * x[i] * x[i];
        syy += wt * y[i] * y[i];
        sxy += wt * x[i] * y[i];
    }
    if (!usesig) ss = k;
    if (ss == 0) {
        err = true;
        return;
    }
    // Equal x are tested directly: x - mean(x) need not round to exactly 0.
    if (!xvaries) {
        err = true;
        return;
    }
    const double sxoss = sx / ss;
    // y is taken about its mean as x is: the same slope, and for a constant
    // y exactly 0 (the deviations of x sum to 0 only up to rounding, which
    // times a large y made a slope of rounding error).
    const double syoss = sy / ss;
    double st2 = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!complete(i)) continue;
        double t = x[i] - sxoss;
        if (usesig) {
            t /= sig[i];
            b += t * (y[i] - syoss) / sig[i];
        } else {
            b += t * (y[i] - syoss);
        }
        st2 += t * t;
    }
    if (st2 == 0) {
        b = 0;
        err = true;
        return;
    }
    if (throughorigin) {
        a = 0;
        b = sxy / sxx;
        siga = 0;
    } else {
        b /= st2;
        a = (sy - sx * b) / ss;
        // A constant y lies on its flat line exactly; its mean need not
        // come out exact (0.1 three times sums to more than 0.3), which
        // left a slope of rounding error.
        if (!yvaries) {
            b = 0;
            a = firsty;
        }
        siga = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss);
        sigb = std::sqrt(1.0 / st2);
    }
    chi2 = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (!complete(i)) continue;
        const double r = y[i] - a - b * x[i];
        chi2 += usesig ? (r / sig[i]) * (r / sig[i]) : r * r;
    }
    if (usesig) {
        q = gammq(0.5 * (k - 2), 0.5 * chi2);
        // With known errors the slope through the origin has variance 1/Sxx
        // (weighted sum of squares of x).
        if (throughorigin) sigb = std::sqrt(1.0 / sxx);
    } else {
        q = 1;
        const double sdat = std::sqrt(chi2 / (k - 2));
        siga *= sdat;
        // Through the origin one parameter is fitted: residual variance
        // RSS/(k - 1), RSS = Syy - Sxy^2/Sxx = chi2, slope variance that over Sxx.
        if (throughorigin)
            sigb = std::sqrt(chi2 / ((k - 1) * sxx));
        else
            sigb *= sdat;
    }
}

void varimax(std::int32_t nfac, std::int32_t nvar, std::int32_t /*unused*/, TarrayDD& loadings, TarrayDD& rotation,
             TarrayD& communalities) {
    const std::size_t f1 = static_cast<std::size_t>(std::max(nfac, 0)) + 1;
    const std::size_t v1 = static_cast<std::size_t>(std::max(nvar, 0)) + 1;
    if (rotation.length() < f1 || rotation.rowlength() < f1)
        rotation.setlength(std::max(rotation.length(), f1), std::max(rotation.rowlength(), f1));
    if (communalities.length() < v1) communalities.setlength(v1);
    for (std::int32_t i = 1; i <= nfac; ++i)
        for (std::int32_t j = 1; j <= nfac; ++j) rotation[i][j] = i == j ? 1.0 : 0.0;

    std::vector<double> h(v1);
    for (std::int32_t i = 1; i <= nvar; ++i) {
        double s = 0;
        for (std::int32_t j = 1; j <= nfac; ++j) s += loadings[i][j] * loadings[i][j];
        h[i] = std::sqrt(s);
        // A variable without loadings stays at zero instead of becoming 0/0.
        if (h[i] != 0)
            for (std::int32_t j = 1; j <= nfac; ++j) loadings[i][j] /= h[i];
    }

    // cos and sin of 45 degrees at full precision: an 8-digit value would
    // make every such rotation shrink the loadings by a few parts in 1e9.
    const double rt = std::sqrt(0.5);
    // The criterion grows with every rotation, so the cycles end; the cap
    // only guards against data that are not numbers.
    for (std::int32_t cycle = 0; cycle < 10000; ++cycle) {
        bool rotated = false;
        for (std::int32_t l = 1; l < nfac; ++l) {
            for (std::int32_t m = l + 1; m <= nfac; ++m) {
                double A = 0, B = 0, C = 0, D = 0;
                for (std::int32_t i = 1; i <= nvar; ++i) {
                    const double xl = loadings[i][l], xm = loadings[i][m];
                    const double u = xl * xl - xm * xm, v = 2.0 * xl * xm;
                    A += u;
                    B += v;
                    C += u * u - v * v;
                    D += 2.0 * u * v;
                }
                const double num = D - 2.0 * A * B / nvar;
                const double den = C - (A * A - B * B) / nvar;
                if (!std::isfinite(num) || !std::isfinite(den)) continue;
                if (std::fabs(num) + std::fabs(den) == 0) continue;
                double c, s;
                double cos4 = rt, sin4 = rt;
                bool direct = false;
                if (std::fabs(num) > std::fabs(den)) {
                    const double ctn = std::fabs(den / num);
                    if (ctn < 0.06993) {
                        cos4 = 0;
                        sin4 = 1;
                    } else {
                        sin4 = 1.0 / std::sqrt(ctn * ctn + 1.0);
                        cos4 = sin4 * ctn;
                    }
                } else if (std::fabs(num) < std::fabs(den)) {
                    const double tn = std::fabs(num / den);
                    if (tn < 0.06993) {
                        if (den >= 0) continue;
                        direct = true;
                    } else {
                        cos4 = std::cos(std::atan(tn));
                        sin4 = std::sin(std::atan(tn));
                    }
                }
                if (direct) {
                    c = rt;
                    s = rt;
                } else {
                    const double cos2 = std::sqrt((1.0 + cos4) / 2.0);
                    c = std::sqrt((1.0 + cos2) / 2.0);
                    s = sin4 / (4.0 * c * cos2);
                    if (den < 0) {
                        const double c0 = c;
                        c = (c0 + s) * rt;
                        s = (c0 - s) * rt;
                    }
                    if (num < 0) s = -s;
                }
                for (std::int32_t i = 1; i <= nvar; ++i) {
                    const double xl = loadings[i][l], xm = loadings[i][m];
                    loadings[i][l] = xl * c + xm * s;
                    loadings[i][m] = xm * c - xl * s;
                }
                for (std::int32_t i = 1; i <= nfac; ++i) {
                    const double xl = rotation[i][l], xm = rotation[i][m];
                    rotation[i][l] = xl * c + xm * s;
                    rotation[i][m] = xm * c - xl * s;
                }
                rotated = true;
            }
        }
        if (!rotated) break;
    }
    for (std::int32_t i = 1; i <= nvar; ++i) {
        for (std::int32_t j = 1; j <= nfac; ++j) loadings[i][j] *= h[i];
        communalities[i] = h[i] * h[i];
    }
}

namespace {
// True when all points lie on the line through the first two (distinct).
bool collinear(const std::vector<double>& px, const std::vector<double>& py) {
    const double dx = px[1] - px[0], dy = py[1] - py[0];
    for (std::size_t r = 2; r < px.size(); ++r)
        if (dx * (py[r] - py[0]) - dy * (px[r] - px[0]) != 0) return false;
    return true;
}
}  // namespace

void convexhull(const TarrayD& x, const TarrayD& y, TarrayD& hullx, TarrayD& hully) {
    const std::int32_t n = static_cast<std::int32_t>(std::min(x.length(), y.length())) - 1;
    // The distinct points in the order first collected: sorted by place,
    // each place kept at its first row.
    struct Place {
        double x, y;
        std::int32_t row;
    };
    std::vector<Place> places;
    for (std::int32_t i = 1; i <= n; ++i) {
        // Missing coordinates are skipped; so are non-finite ones, which have
        // no place in the plane. Adding 0.0 turns -0 into +0, so that the two
        // compare as one point.
        if (isknown(x[i]) && isknown(y[i])) places.push_back({x[i] + 0.0, y[i] + 0.0, i});
    }
    std::sort(places.begin(), places.end(),
              [](const Place& a, const Place& b) { return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.row < b.row; });
    places.erase(std::unique(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.x == b.x && a.y == b.y; }),
                 places.end());
    std::vector<std::size_t> byrow(places.size());
    for (std::size_t i = 0; i < byrow.size(); ++i) byrow[i] = i;
    std::sort(byrow.begin(), byrow.end(), [&](std::size_t a, std::size_t b) { return places[a].row < places[b].row; });
    std::vector<double> px(places.size()), py(places.size());
    std::vector<std::size_t> order(places.size());  // collection order of each sorted place
    for (std::size_t k = 0; k < byrow.size(); ++k) {
        px[k] = places[byrow[k]].x;
        py[k] = places[byrow[k]].y;
        order[byrow[k]] = k;
    }
    const std::size_t L = px.size();
    std::vector<std::size_t> hull;
    if (L >= 2 && collinear(px, py)) {
        // Every candidate is acceptable on a line, and the walk could turn
        // back to the start from a point in the middle, losing the far end:
        // the hull of collinear points is their two ends, the lower (or the
        // first collected of two at one height) first.
        const double dx = px[1] - px[0], dy = py[1] - py[0];
        std::size_t lo = 0, hi = 0;
        for (std::size_t i = 1; i < L; ++i) {
            const double t = dx * (px[i] - px[0]) + dy * (py[i] - py[0]);
            if (t < dx * (px[lo] - px[0]) + dy * (py[lo] - py[0])) lo = i;
            if (t > dx * (px[hi] - px[0]) + dy * (py[hi] - py[0])) hi = i;
        }
        if (py[hi] < py[lo] || (py[hi] == py[lo] && hi < lo)) std::swap(lo, hi);
        hull = {lo, hi};
    } else if (L == 1) {
        hull = {0};
    } else if (L > 0) {
        // Every point on the boundary, counter-clockwise, those on an edge
        // kept in their place along it (the lower and upper chains of the
        // places sorted by x, a chain giving up a point only at a turn to
        // the right), in n log n where wrapping every point round every
        // other took hours on a large pattern.
        auto turn = [&](std::size_t a, std::size_t b, std::size_t c) {
            const double dx = px[b] - px[a], dy = py[b] - py[a];
            return dx * (py[c] - py[a]) - dy * (px[c] - px[a]);
        };
        std::vector<std::size_t> ring;
        for (int pass = 0; pass < 2; ++pass) {
            const std::size_t base = ring.size();
            for (std::size_t k = 0; k < L; ++k) {
                const std::size_t q = order[pass == 0 ? k : L - 1 - k];
                while (ring.size() >= base + 2 && turn(ring[ring.size() - 2], ring.back(), q) < 0) ring.pop_back();
                ring.push_back(q);
            }
            // The chain's last point starts the other.
            ring.pop_back();
        }
        // The corners, where the boundary turns; the points between two
        // corners lie on the edge that joins them.
        const std::size_t R = ring.size();
        std::vector<bool> corner(R);
        for (std::size_t k = 0; k < R; ++k) corner[k] = turn(ring[(k + R - 1) % R], ring[k], ring[(k + 1) % R]) != 0;
        // From a point, gift wrapping takes the first collected of the
        // points ahead of it up to the next corner (each leaves every point
        // on its left or on the line): for each place on the ring, that one.
        // (The ring starts at the lowest of the leftmost points, a corner,
        // so the last point's answer is known when it is asked.)
        std::vector<std::size_t> next(R);
        for (std::size_t k = R; k-- > 0;) {
            const std::size_t ahead = (k + 1) % R;
            next[k] = corner[ahead] ? ahead : ring[ahead] < ring[next[ahead]] ? ahead : next[ahead];
        }
        std::size_t at = 0;
        for (std::size_t k = 1; k < R; ++k)
            if (py[ring[k]] < py[ring[at]] || (py[ring[k]] == py[ring[at]] && ring[k] < ring[at])) at = k;
        const std::size_t start = at;
        hull.push_back(ring[start]);
        for (std::size_t step = 0; step < R; ++step) {
            at = next[at];
            if (at == start) break;
            hull.push_back(ring[at]);
        }
    }
    hullx.setlength(hull.size() + 1);
    hully.setlength(hull.size() + 1);
    for (std::size_t k = 0; k < hull.size(); ++k) {
        hullx[k + 1] = px[hull[k]];
        hully[k + 1] = py[hull[k]];
    }
}

}  // namespace stelk
