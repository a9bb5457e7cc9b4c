#include "semivariogram.h"

#include <cmath>

#include "nlmessage.h"
#include "svdfit.h"

namespace stelk {

const std::array<const char*, SEMI_MODEL_COUNT> semiModelCaptions = {"Spherical", "Exponential", "Gaussian",
                                                                      "Cubic"};

double semishape(double x, int model, double range) {
    const double h = x / range;
    switch (model) {
        case 0: return h <= 1 ? 1.5 * h - 0.5 * h * h * h : 1.0;
        case 1: return 1 - std::exp(-h);
        case 2: return 1 - std::exp(-h * h);
        case 3: {
            if (h > 1) return 1.0;
            const double h2 = h * h, h3 = h2 * h, h5 = h3 * h2, h7 = h5 * h2;
            return 7 * h2 - 8.75 * h3 + 3.5 * h5 - 0.75 * h7;
        }
        default: return 0;
    }
}

double semimodel(double x, int model, const SemiParams& p) {
    if (model < 0 || model >= SEMI_MODEL_COUNT) return 0;
    return p.nugget + p.scale * semishape(x, model, p.range);
}

void calcbins(const TarrayD& dvec, const TarrayD& svec, int npairs, int numbins, double& maxx, TarrayD& bindvec,
              TarrayD& binsvec) {
    maxx = -2147483647.0;
    for (int i = 1; i <= npairs; ++i)
        if (dvec[i] > maxx) maxx = dvec[i];
    const auto slots = static_cast<std::size_t>(numbins > 0 ? numbins : 0) + 1;
    bindvec = TarrayD(slots, 0.0);
    binsvec = TarrayD(slots, 0.0);
    if (numbins < 1 || npairs < 1) return;
    TarrayI count(slots, 0);
    auto bound = [&](int j) { return j * maxx / numbins; };
    for (int i = 1; i <= npairs; ++i) {
        const double d = dvec[i];
        if (!(maxx > 0) || !(d >= 0)) continue;
        // A first guess of the class, then the class whose bounds hold d, so
        // that rounding in the guess never moves a pair across a boundary.
        // The guess is limited before the cast: a distance beyond the range
        // of doubles would make no int.
        const double guess = d / maxx * numbins;
        int j = guess < numbins ? static_cast<int>(guess) + 1 : numbins;
        while (j > 1 && d < bound(j - 1)) --j;
        while (j <= numbins && d >= bound(j)) ++j;
        if (j > numbins) continue;
        bindvec[j] += d;
        binsvec[j] += svec[i];
        ++count[j];
    }
    for (int j = 1; j <= numbins; ++j)
        if (count[j] > 0) {
            bindvec[j] /= count[j];
            binsvec[j] /= count[j];
        }
}

double semisserror(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, int model, const SemiParams& p) {
    double ss = 0;
    for (int j = 1; j <= numbins; ++j) {
        const double e = binsvec[j] - semimodel(bindvec[j], model, p);
        ss += e * e;
    }
    return ss;
}

SemiFit semioptimize(const TarrayD& bindvec, const TarrayD& binsvec, int numbins, double maxx, bool refusefewbins) {
    constexpr int ma = 2;
    if (numbins < 1) throw StelkError("Too few points to calculate F and p");
    if (refusefewbins && numbins <= ma) throw StelkError("Too few points to calculate F and p");
    const auto rows = static_cast<std::size_t>(numbins) + 1;
    TarrayE a(ma + 1), w(ma + 1);
    TarrayEE u(rows, ma + 1), v(ma + 1, ma + 1);
    SemiFit best;
    bool found = false;
    for (int model = 0; model < SEMI_MODEL_COUNT; ++model) {
        for (int step = 0; step <= 1000; ++step) {
            const double range = maxx / 2 + step * maxx / 1000;
            const SvdBasis basis = [model, range](double x, TarrayE& p) {
                p[1] = 1;
                p[2] = semishape(x, model, range);
            };
            double chisq = 0, r2 = 0, F = 0;
            std::int32_t err = 0;
            svdfit(bindvec, binsvec, numbins, a, ma, basis, u, v, w, chisq, r2, F, err, true);
            if (err != 0 || std::isnan(chisq)) continue;
            if (!found || chisq < best.chisq) {
                found = true;
                best.model = model;
                best.params = {a[1], a[2], range};
                best.chisq = chisq;
            }
        }
    }
    if (!found) throw StelkError("SVD did not converge");
    return best;
}

}  // namespace stelk
