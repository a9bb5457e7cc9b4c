#include "analyses/fitting/abundanceCompute.h"

#include <array>
#include <cmath>

#include "numlib/fisheralpha.h"
#include "numlib/linefit.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

constexpr double kFailed = -2147483647.0;

// Q(xi) = phi(xi) / (1 - Phi(xi)) and gamma(xi) for the standardised
// truncation point xi of a left-truncated normal (Cohen 1959).
double cohengamma(double xi, double& theta) {
    const double tail = 0.5 * std::erfc(xi / std::sqrt(2.0));
    const double phi = std::exp(-0.5 * xi * xi) / std::sqrt(2 * M_PI);
    const double Q = phi / tail;
    const double d = Q - xi;
    theta = Q / d;
    return (1 - Q * d) / (d * d);
}

// theta at gamma = 0.049 + 0.001 i, i = 1..810, by bisection on xi
// (gamma rises monotonically from 0 towards 1 with xi).
const std::array<double, 811>& thetatable() {
    static const std::array<double, 811> table = [] {
        std::array<double, 811> t{};
        for (int i = 1; i <= 810; ++i) {
            const double target = 0.049 + 0.001 * i;
            double lo = -30, hi = 25, theta = 0;
            for (int it = 0; it < 200; ++it) {
                const double mid = 0.5 * (lo + hi);
                if (cohengamma(mid, theta) < target)
                    lo = mid;
                else
                    hi = mid;
            }
            cohengamma(0.5 * (lo + hi), theta);
            t[i] = theta;
        }
        return t;
    }();
    return table;
}

// Chi-square over the classes whose expected value is at least 2.
AbundChiSquare chiclasses(const TarrayD& obs, const TarrayD& expect, int n, int knstrn, QStringList& messages) {
    TarrayD bins(n + 1), ebins(n + 1);
    int k = 0;
    for (int r = 1; r <= n; ++r)
        if (expect[r] >= 2.0) {
            ++k;
            bins[k] = obs[r];
            ebins[k] = expect[r];
        }
    return chsone(bins, ebins, k, knstrn, messages);
}

void geometric(const TarrayD& v, AbundanceFit& f) {
    const int S = f.S;
    TarrayD ranks(S + 1), logs(S + 1), sig(S + 1);
    for (int r = 1; r <= S; ++r) {
        ranks[r] = r;
        logs[r] = std::log10(v[r]);
    }
    if (stdevvec(ranks) == 0) {
        f.messages << "Zero variance on X";
        return;
    }
    if (stdevvec(logs) == 0) {
        f.messages << "Zero variance on Y";
        return;
    }
    double a = 0, b = 0, siga, sigb, chi2, q;
    bool err = false;
    fitline(ranks, logs, S, sig, false, a, b, siga, sigb, chi2, q, false, err);
    if (err) {
        f.messages << "Error in regression";
        return;
    }
    f.a = a;
    f.b = b;
    f.par1 = 1 - std::pow(10.0, b);
    for (int r = 1; r <= S; ++r) f.model[r] = std::pow(10.0, a + b * r);
    f.fitted = true;
    f.chi = chiclasses(f.obs, f.model, S, 2, f.messages);
}

void logseries(const TarrayD& v, AbundanceFit& f) {
    const int S = f.S;
    double N = 0;
    for (int r = 1; r <= S; ++r) N += v[r];
    // Fisher's alpha by the solver the diversity windows use, so that the
    // two windows agree on one sample; x = N / (N + alpha).
    const double alpha = fisheralpha(N, S);
    if (alpha == 0) {
        f.messages << "The log series needs more individuals than taxa";
        return;
    }
    const double x = N / (N + alpha);
    f.par1 = alpha;
    f.par2 = x;
    // The step carries over from rank to rank; it starts by the sample size.
    double step = N < 500 ? 1 : N < 1000 ? 2 : N < 2000 ? 5 : N > 2000 ? 10 : 0;
    const double lnfactor = std::log(1 + alpha / N);
    double sum = 0;
    for (int r = 1; r <= S; ++r) {
        double n = std::trunc(N / (r + 1));
        bool up = false, down = false;
        int count = 0;
        while (!(up && down)) {
            if (n < 300)
                step = 0.1;
            else if (n < 500)
                step = 1;
            else if (n < 1000)
                step = 2;
            else if (n < 2000)
                step = 5;
            else if (n > 2000)
                step = 10;
            const double e = expint(n * lnfactor, f.messages);
            if (e == kFailed) return;
            const double val = alpha * e - r;
            if (++count > 3000) break;
            if (val > 0.001) {
                n += step;
                up = true;
            } else if (val < -0.001) {
                if (n - step <= 0) break;
                n -= step;
                down = true;
            } else {
                break;
            }
        }
        f.model[r] = n - step;
        sum += f.model[r];
    }
    for (int r = 1; r <= S; ++r) f.model[r] *= N / sum;
    f.fitted = true;
    f.chi = chiclasses(f.obs, f.model, S, 2, f.messages);
}

void brokenstick(const TarrayD& v, AbundanceFit& f) {
    const int S = f.S;
    double N = 0;
    for (int r = 1; r <= S; ++r) N += std::trunc(v[r]);
    double tail = 0;
    for (int r = S; r >= 1; --r) {
        tail += 1.0 / r;
        f.model[r] = N / S * tail;
    }
    f.fitted = true;
    f.chi = chiclasses(f.obs, f.model, S, 1, f.messages);
}

void lognormal(const TarrayD& v, AbundanceFit& f) {
    f.S = 16;
    f.obs = TarrayD(18);
    f.model = TarrayD(17);
    f.expected = TarrayD(17);
    f.curvex = TarrayD(32);
    f.curvey = TarrayD(32);
    int n = 0;
    double sum = 0, sum2 = 0;
    for (int r = 1; r < static_cast<int>(v.length()); ++r) {
        const double a = v[r];
        if (a < 1 || a >= 32768) continue;
        const int j = static_cast<int>(std::floor(std::log2(a))) + 1;
        f.obs[j] += 1;
        ++n;
        sum += std::log10(a);
    }
    const double m = n > 0 ? sum / n : 0;
    for (int r = 1; r < static_cast<int>(v.length()); ++r)
        if (v[r] >= 1 && v[r] < 32768) sum2 += (std::log10(v[r]) - m) * (std::log10(v[r]) - m);
    // Fewer than two abundances in the octaves leave no variance to fit.
    if (n < 2) {
        f.messages << "Too few abundances between 1 and 32767 for the log-normal";
        return;
    }
    const double var = sum2 / (n - 1);
    const double x0 = std::log10(0.5);
    const double gamma = var / ((m - x0) * (m - x0));
    const double theta = THETA(gamma);
    const double mu = m - theta * (m - x0);
    const double sigma2 = var + theta * (m - x0) * (m - x0);
    const double sigma = std::sqrt(sigma2);
    const double P0 = PROB((x0 - mu) / sigma);
    const double Sstar = n / (1 - P0);
    f.par1 = mu;
    f.par2 = sigma2;
    auto F = [&](double u) { return Sstar * PROB((std::log10(u) - mu) / sigma); };
    const double F0 = Sstar * PROB((-0.301031 - mu) / sigma);
    double prev = F0;
    for (int j = 1; j <= 16; ++j) {
        const double cur = F(j < 16 ? std::pow(2.0, j) - 0.5 : 65533.0);
        f.expected[j] = cur - prev;
        prev = cur;
    }
    double Gprev = 0;
    for (int i = 1; i <= 31; ++i) {
        f.curvex[i] = (i + 1) / 2.0;
        const double G = F(std::pow(2.0, f.curvex[i]) - 0.5);
        f.curvey[i] = i == 1 ? G - F0 : 2 * (G - Gprev);
        Gprev = G;
    }
    for (int j = 1; j <= 16; ++j) f.model[j] = f.curvey[2 * j - 1];
    f.fitted = true;
    f.chi = chiclasses(f.obs, f.expected, 16, 2, f.messages);
}

}  // namespace

TarrayD abundancesample(const TarrayD& values) {
    int S = 0;
    for (int i = 1; i < static_cast<int>(values.length()); ++i)
        if (values[i] > 0 && !ismissing(values[i])) ++S;
    TarrayD v(S + 1);
    int k = 0;
    for (int i = 1; i < static_cast<int>(values.length()); ++i)
        if (values[i] > 0 && !ismissing(values[i])) v[++k] = -values[i];
    sortvec(S, v);
    for (int r = 1; r <= S; ++r) v[r] = -v[r];
    return v;
}

AbundanceFit fitabundance(AbundModel model, const TarrayD& sorted) {
    AbundanceFit f;
    f.S = sorted.length() - 1;
    f.obs = sorted;
    f.model = TarrayD(f.S + 1);
    switch (model) {
        case AbundModel::Geometric: geometric(sorted, f); break;
        case AbundModel::LogSeries: logseries(sorted, f); break;
        case AbundModel::BrokenStick: brokenstick(sorted, f); break;
        case AbundModel::LogNormal: lognormal(sorted, f); break;
    }
    return f;
}

AbundChiSquare chsone(const TarrayD& bins, const TarrayD& ebins, int nbins, int knstrn, QStringList& messages) {
    AbundChiSquare c;
    if (nbins - knstrn <= 0) {
        messages << "Error in chi-square - too few bins";
        return c;
    }
    c.df = nbins - knstrn;
    for (int j = 1; j <= nbins; ++j) {
        if (ebins[j] <= 0) {
            messages << "Error in CHSONE - bad expected number";
            return c;
        }
        c.chsq += (bins[j] - ebins[j]) * (bins[j] - ebins[j]) / ebins[j];
    }
    c.prob = gammq(c.df / 2.0, c.chsq / 2.0);
    c.done = true;
    return c;
}

double expint(double x, QStringList& messages) {
    if (x <= 0) return 0;
    if (x > 1) {
        double b = x + 1, c = 1 / 1e-30, d = 1 / b, h = d;
        for (int i = 1; i <= 100; ++i) {
            const double a = -double(i) * i;
            b += 2;
            d = 1 / (a * d + b);
            c = b + a / c;
            const double del = c * d;
            h *= del;
            if (std::fabs(del - 1) < 1e-7) return h * std::exp(-x);
        }
        messages << "Continued fraction failed in expint";
        return kFailed;
    }
    double ans = -std::log(x) - 0.5772156649, fact = 1;
    for (int i = 1; i <= 100; ++i) {
        fact = -fact * x / i;
        const double term = -fact / i;
        ans += term;
        if (std::fabs(term) < 1e-7 * std::fabs(ans)) return ans;
    }
    messages << "Series failed in expint";
    return kFailed;
}

double THETA(double gamma) {
    if (gamma < 0.05) return 0;
    const double t = (gamma - 0.04899999) * 1000;
    const int i = static_cast<int>(t);
    if (i >= 810) return 0;
    const auto& T = thetatable();
    return T[i] + (T[i + 1] - T[i]) * (t - i);
}

double PROB(double x) {
    const double t = 1 / (1 + 0.2316419 * std::fabs(x));
    const double Q = 0.3989423 * std::exp(-x * x / 2) * t *
                     (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + 1.330274 * t))));
    return x > 0 ? 1 - Q : Q;
}

}  // namespace stelk
