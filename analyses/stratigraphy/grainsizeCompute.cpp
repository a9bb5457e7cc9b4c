#include "analyses/stratigraphy/grainsizeCompute.h"

#include <cmath>
#include <cstdio>

namespace stelk {

namespace {
std::size_t z(int i) { return static_cast<std::size_t>(i); }
}  // namespace

TarrayD grainphi(const TarrayD& mesh) {
    const int n = static_cast<int>(mesh.count());
    TarrayD L(z(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) L[z(i)] = std::log2(mesh[z(i)]);
    if (n >= 1 && mesh[1] <= 0) L[1] = -10;
    return L;
}

TarrayD graincumulative(const TarrayD& weights, int n) {
    double S = 0;
    for (int i = 1; i <= n - 1; ++i) S += weights[z(i)];
    TarrayD C(z(n) + 1, 0.0);
    double run = 0;
    for (int j = 1; j <= n - 1; ++j) {
        C[z(j)] = 100 * run / S;
        run += weights[z(j)];
    }
    C[z(n)] = 100;
    return C;
}

double phipercentile(const TarrayD& phi, const TarrayD& cumulvec, double percent) {
    const int n = static_cast<int>(cumulvec.count());
    int k = 1;
    while (k < n && cumulvec[z(k)] < percent) ++k;
    if (k == 1) return -phi[1];
    const double c0 = cumulvec[z(k) - 1], c1 = cumulvec[z(k)];
    return -(phi[z(k) - 1] + (percent - c0) * (phi[z(k)] - phi[z(k) - 1]) / (c1 - c0));
}

std::string folk1954(double gravel, double sand, double mud) {
    const double g = gravel / (gravel + sand + mud), s = sand / (sand + mud);
    if (g > 0.8) return "Gravel";
    if (g > 0.3) return s > 0.9 ? "Sandy gravel" : s > 0.5 ? "Muddy sandy gravel" : "Muddy gravel";
    if (g > 0.05) return s > 0.9 ? "Gravelly sand" : s > 0.5 ? "Gravelly muddy sand" : "Gravelly mud";
    if (g > 0)
        return s > 0.9   ? "Slightly gravelly sand"
               : s > 0.5 ? "Slightly gravelly muddy sand"
               : s > 0.1 ? "Slightly gravelly sandy mud"
                         : "Slightly gravelly mud";
    return s > 0.9 ? "Sand" : s > 0.5 ? "Muddy sand" : s > 0.1 ? "Sandy mud" : "Mud";
}

std::string folkwardsorting(double sorting) {
    if (sorting < 0.35) return "Very well sorted";
    if (sorting < 0.5) return "Well sorted";
    if (sorting < 0.7) return "Moderately well sorted";
    if (sorting < 1) return "Moderately sorted";
    if (sorting < 2) return "Poorly sorted";
    if (sorting < 4) return "Very poorly sorted";
    return "Extremely poorly sorted";
}

std::string folkwardskewness(double skewness) {
    if (skewness < -0.3) return "Very coarse skewed";
    if (skewness < -0.1) return "Coarse skewed";
    if (skewness < 0.1) return "Symmetrical";
    if (skewness < 0.3) return "Fine skewed";
    return "Very fine skewed";
}

Tgrainsample grainsample(const TarrayD& L, const TarrayD& w, int n) {
    Tgrainsample out;
    const TarrayD C = graincumulative(w, n);
    // The share finer than the boundary at L = limit, by interpolation
    // between the rows around it.
    auto finer = [&](int k, double limit) {
        return C[z(k) - 1] + (limit - L[z(k) - 1]) * (C[z(k)] - C[z(k) - 1]) / (L[z(k)] - L[z(k) - 1]);
    };
    if (L[z(n)] <= 1) {
        out.gravel = 0;
    } else if (L[1] >= 1) {
        out.gravel = 100;
    } else {
        int k = 1;
        while (L[z(k)] < 1) ++k;
        out.gravel = 100 - finer(k, 1);
    }
    if (L[1] >= -4) {
        out.mud = 0;
    } else {
        int k = 1;
        while (k <= n && L[z(k)] < -4) ++k;
        // Every mesh finer than 1/16 mm: all of it is mud.
        out.mud = k > n ? 100 : finer(k, -4);
    }
    out.sand = 100 - out.gravel - out.mud;

    double S = 0, sum = 0;
    for (int i = 1; i <= n - 1; ++i) {
        S += w[z(i)];
        sum += w[z(i)] * -(L[z(i)] + L[z(i) + 1]) / 2;
    }
    out.meanphimom = sum / S;
    double dev = 0;
    for (int i = 1; i <= n - 1; ++i) {
        const double d = -(L[z(i)] + L[z(i) + 1]) / 2 - out.meanphimom;
        dev += w[z(i)] * d * d;
    }
    out.sortingmom = std::sqrt(dev / S);
    out.meanmmmom = std::pow(2.0, -out.meanphimom);

    const double P5 = phipercentile(L, C, 5), P16 = phipercentile(L, C, 16), P50 = phipercentile(L, C, 50),
                 P84 = phipercentile(L, C, 84), P95 = phipercentile(L, C, 95);
    out.meanphifw = (P16 + P50 + P84) / 3;
    out.meanmmfw = std::pow(2.0, -out.meanphifw);
    out.sortingfw = (P16 - P84) / 4 + (P5 - P95) / 6.6;
    out.skewnessfw = (P16 + P84 - 2 * P50) / (2 * (P16 - P84)) + (P5 + P95 - 2 * P50) / (2 * (P5 - P95));
    out.texture = folk1954(out.gravel, out.sand, out.mud);
    out.sortingclass = folkwardsorting(out.sortingfw);
    out.skewnessclass = folkwardskewness(out.skewnessfw);
    return out;
}

std::string graintablenumber(double x, int decimals) {
    if (!std::isfinite(x)) return x != x ? "NAN" : x > 0 ? "INF" : "-INF";
    char buf[64];
    if (std::fabs(x) >= 99999.5) {
        std::snprintf(buf, sizeof buf, "%.4E", x);
        return buf;
    }
    // Digits before the point; no more than 5 significant digits in all.
    const int before = x == 0 ? 1 : std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1);
    const int kept = std::min(decimals, std::max(0, 5 - before));
    const double scale = std::pow(10.0, kept);
    double r = std::round(x * scale) / scale;
    if (r == 0) r = 0;  // no "-0.000"
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    return buf;
}

}  // namespace stelk
