#include "analyses/diversity/diversityCompute.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"

namespace stelk {

const std::array<const char*, 16> divRowNames = {
    "Taxa_S",      "Individuals", "Dominance_D",    "Simpson_1-D",  "Shannon_H", "Evenness_e^H/S",
    "Brillouin",   "Menhinick",   "Margalef",       "Equitability_J", "Fisher_alpha", "Berger-Parker",
    "Chao-1",      "iChao-1",     "ACE",            "Squares"};
const char* const divShannonLog2RowName = "ShannonH_log2";

const std::array<const char*, 16> divPlotCaptions = {
    "Taxa S",    "Individuals", "Dominance D", "Simpson 1-D", "Shannon H",      "Evenness",
    "Brillouin", "Menhinick",   "Margalef",    "Equitabiliy", "Fisher's alpha", "Berger-Parker",
    "Chao-1",    "iChao-1",     "ACE",         "Squares"};

const std::array<const char*, 16> divAxisTitles = {"S",         "N",     "D",      "1-D",    "H",       "exp(H)/S",
                                                   "Brillouin", "Menhinick", "Margalef", "J",  "alpha",   "Berger",
                                                   "Chao-1",    "iChao-1", "ACE",    "Squares"};
const char* const divShannonLog2Title = "H (log2)";

const std::array<const char*, 4> divCiCaptions = {"None", "Boot, percentiles", "Boot, centered", "Analytic"};

namespace {

constexpr double z95 = 1.96;

// Values > 0 and known: the counts that take part in an index.
inline bool counted(double x) { return x > 0 && !ismissing(x); }

// Chao-1 of a sample's frequency counts, by the first case that applies:
// a) singletons and doubletons, b) several singletons and no doubleton,
// c) neither. `classic` receives the uncorrected value of case a) (else the
// reported one); `biasform` tells whether case a) reported the corrected form.
enum class ChaoCase { a, b, c };
struct Chao1Value {
    ChaoCase kase = ChaoCase::c;
    double value = 0;
    double classic = 0;
    bool biasform = false;
};

// `anyf1` lets the corrected form of case a) apply with a single singleton
// too, as the bootstrap replicates do.
Chao1Value chao1of(double S, double f1, double f2, double N, bool unbiased, bool anyf1) {
    const double k = (N - 1) / N;
    Chao1Value c;
    if (f1 > 0 && f2 > 0) {
        c.kase = ChaoCase::a;
        c.classic = S + k * f1 * f1 / (2 * f2);
        c.biasform = unbiased && (anyf1 || f1 > 1);
        c.value = c.biasform ? S + k * f1 * (f1 - 1) / (2 * (f2 + 1)) : c.classic;
    } else if (f1 > 1 && f2 == 0) {
        c.kase = ChaoCase::b;
        c.value = c.classic = S + k * f1 * (f1 - 1) / 2;
    } else {
        c.kase = ChaoCase::c;
        c.value = c.classic = S;
    }
    return c;
}

// iChao-1 from its base value (the classic Chao-1 in case a, the reported
// one otherwise); a missing quadrupleton count counts as one.
double ichao1of(double base, double f1, double f2, double f3, double f4, double N) {
    if (f4 == 0) f4 = 1;
    const double r = f1 - ((N - 3) / (N - 1)) * f2 * f3 / (2 * f4);
    return r > 0 ? base + r * ((N - 3) / N) * f3 / (4 * f4) : base;
}

// ACE from the rare-taxon summaries: G = sum over i = 1..10 of i(i - 1) F_i.
double aceof(double S, double f1, double Srare, double Sabund, double Nrare, double G, double chao1) {
    if (Nrare == 0) return S;
    const double cace = 1 - f1 / Nrare;
    if (cace == 0) return chao1;
    if (f1 == 0) return Sabund + Srare / cace;
    if (Nrare == 1) return chao1;
    double g = Srare * G / (cace * Nrare * (Nrare - 1)) - 1;
    if (g < 0) g = 0;
    return Sabund + Srare / cace + f1 * g / cace;
}

// The powers (f2 + 1)^4 and f1^4 of the Chao-1 variances are kept in single
// precision: exact for the counts below 64 of usual samples, and only the
// last digits of the limits of larger ones move.
inline double single(double x) { return static_cast<double>(static_cast<float>(x)); }

double chao1varclassic(double f1, double f2, double k) {
    const double r = f1 / f2;
    return f2 * (k / 2 * r * r + k * k * r * r * r + k * k / 4 * r * r * r * r);
}
double chao1varbias(double f1, double f2, double k) {
    const double f2p = f2 + 1;
    return k * f1 * (f1 - 1) / (2 * f2p) + k * k * f1 * (2 * f1 - 1) * (2 * f1 - 1) / (4 * f2p * f2p) +
           k * k * f1 * f1 * f2 * (f1 - 1) * (f1 - 1) / (4 * single(std::pow(f2p, 4)));
}
double chao1varb(double f1, double k, double chao1) {
    return k * f1 * (f1 - 1) / 2 + k * k * f1 * (2 * f1 - 1) * (2 * f1 - 1) / 4 -
           k * k * single(std::pow(f1, 4)) / (4 * chao1);
}

// Log-normal limits of an estimate above S: T = est - S,
// K = exp(z sqrt(ln(1 + var / T^2))).
void lognormallimits(double S, double est, double var, double& lo, double& hi) {
    const double T = est - S;
    const double K = std::exp(z95 * std::sqrt(std::log(1 + var / (T * T))));
    lo = S + T / K;
    hi = S + T * K;
}

// The case c) variance and the centre factor 1 / (1 - P) from the frequency
// counts F[1..]; every term carries e^-k, so counts past 745 add nothing.
struct CaseC {
    double var = 0, P = 0;
};
CaseC casecof(const std::vector<std::int64_t>& F, double N, double S) {
    double s1 = 0, s2 = 0, s3 = 0;
    for (std::size_t k = 1; k < F.size(); ++k) {
        const double Fk = static_cast<double>(F[k]);
        if (Fk == 0) continue;
        const double e1 = std::exp(-static_cast<double>(k)), e2 = std::exp(-2.0 * static_cast<double>(k));
        s1 += Fk * (e1 - e2);
        s2 += static_cast<double>(k) * e1 * Fk;
        s3 += Fk * e1;
    }
    return {s1 - s2 * s2 / N, s3 / S};
}

}  // namespace

// ---------------------------------------------------------------------------
// Building blocks
// ---------------------------------------------------------------------------

TarrayD diversitysample(const TarrayD& cells, int nall) {
    std::vector<double> v;
    const int last = std::min<int>(nall, static_cast<int>(cells.length()) - 1);
    for (int i = 1; i <= last; ++i)
        if (counted(cells[i])) v.push_back(cells[i]);
    return TarrayD::fromRange(v.begin(), v.end());
}

bool hasnoninteger(const TarrayD& cells, int nall) {
    const int last = std::min<int>(nall, static_cast<int>(cells.length()) - 1);
    for (int i = 1; i <= last; ++i)
        if (!ismissing(cells[i]) && cells[i] != std::trunc(cells[i])) return true;
    return false;
}

double fishervariance(double a, double N, double S) {
    const double den = S * N + S * a - N * a;
    return a * a * a * ((N + a) * (N + a) * std::log((2 * N + a) / (N + a)) - a * N) / (den * den);
}

// alpha ln(1 + N/alpha) stays below N for every alpha: with as many taxa as
// individuals (one specimen, or all singletons) there is no root.
double fisheralphaindex(double N, double S) { return S >= N ? MISSING : fisheralpha(N, S); }
double margalefindex(double S, double N) { return N < 2 ? MISSING : (S - 1) / std::log(N); }
double equitabilityindex(double H, double S) { return S < 2 ? MISSING : H / std::log(S); }

namespace {
double positivesum(const TarrayD& x) {
    double N = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) N += x[i];
    return N;
}
}  // namespace

double shannonindex(const TarrayD& x) {
    const double N = positivesum(x);
    double h = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) {
            const double p = x[i] / N;
            h -= p * std::log(p);
        }
    return h;
}

double dominanceindex(const TarrayD& x, bool unbiased) {
    const double N = positivesum(x);
    if (unbiased && N <= 1) return MISSING;
    double d = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) {
            if (unbiased)
                d += x[i] * (x[i] - 1);
            else
                d += (x[i] / N) * (x[i] / N);
        }
    return unbiased ? d / (N * (N - 1)) : d;
}

double shannonvariance(const TarrayD& x) {
    const double N = positivesum(x);
    double s1 = 0, s2 = 0, S = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) {
            const double p = x[i] / N, lp = std::log(p);
            s1 += p * lp;
            s2 += p * lp * lp;
            S += 1;
        }
    return (s2 - s1 * s1) / N + (S - 1) / (2 * N * N);
}

double dominancevariance(const TarrayD& x) {
    const double N = positivesum(x);
    double P2 = 0, P3 = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) {
            const double p = x[i] / N;
            P2 += p * p;
            P3 += p * p * p;
        }
    const double nn = N * (N - 1);
    return (4 * nn * (N - 2) * P3 + 2 * nn * P2 - 2 * nn * (2 * N - 3) * P2 * P2) / (N * N * (N - 1) * (N - 1));
}

double brillouinindex(const TarrayD& x) {
    // The whole parts are summed as doubles: exact for every total a sample
    // can hold, and no count beyond a 64-bit integer's range is ever cast.
    double N = 0, lg = 0, Ntot = 0;
    for (std::size_t i = 1; i < x.length(); ++i)
        if (counted(x[i])) {
            N += x[i];
            Ntot += std::trunc(x[i]);
            lg += loggamma2(x[i] + 1);
        }
    return (loggamma2(Ntot + 1) - lg) / N;
}

// ---------------------------------------------------------------------------
// Point estimates and analytic limits
// ---------------------------------------------------------------------------

DiversityEstimates computeone(const TarrayD& vec, const DiversityOptions& opt) {
    DiversityEstimates e;
    const int S = static_cast<int>(vec.count());
    // The counts become whole numbers below: their total is checked first,
    // while it is still a double (1e60 or an infinity has no integer).
    double whole = 0;
    for (int i = 1; i <= S; ++i) whole += std::trunc(vec[i]);
    if (!(whole <= largestdiversitytotal)) throw StelkError(toolargemessage);
    double N = 0, Q = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0, Srare = 0, Sabund = 0, Nrare = 0;
    std::int64_t Ntot = 0, nmax = 0;
    for (int i = 1; i <= S; ++i) {
        const double x = vec[i];
        const auto t = static_cast<std::int64_t>(x);
        N += x;
        Ntot += t;
        Q += x * x;
        nmax = std::max(nmax, t);
        if (x == 1) f1 += 1;
        if (x == 2) f2 += 1;
        if (x == 3) f3 += 1;
        if (x == 4) f4 += 1;
        if (x > 10) {
            Sabund += 1;
        } else {
            Srare += 1;
            Nrare += static_cast<double>(t);
        }
    }
    // F[k]: the taxa with exactly k individuals. Beyond k = 745 e^-k is zero
    // and case c) gains nothing from F[k], so the table stops there: a count
    // of a billion needs no billion slots.
    constexpr std::int64_t lastfrequency = 1000;
    std::vector<std::int64_t> F(static_cast<std::size_t>(std::min(nmax, lastfrequency)) + 1, 0);
    for (int i = 1; i <= S; ++i) {
        const auto t = static_cast<std::int64_t>(vec[i]);
        if (t >= 1 && t <= lastfrequency) ++F[static_cast<std::size_t>(t)];
    }
    const double dS = S;
    e.S = S;
    e.N = N;
    e.Ntot = Ntot;
    e.nmax = nmax;

    // Shannon, Simpson and Brillouin sums.
    double plp = 0, pl2 = 0, P2 = 0, P3 = 0, xx1 = 0, lg = 0;
    for (int i = 1; i <= S; ++i) {
        const double x = vec[i], p = x / N, lp = std::log(p);
        plp += p * lp;
        pl2 += p * lp * lp;
        P2 += p * p;
        P3 += p * p * p;
        xx1 += x * (x - 1);
        lg += loggamma2(x + 1);
    }
    e.H0 = -plp;
    e.brillouin = (loggamma2(static_cast<double>(Ntot) + 1) - lg) / N;

    // With every individual a singleton (N^2 = f1 S) the estimator divides
    // by zero: it has no value, not an infinite one.
    const double squaresden = N * N - f1 * dS;
    e.squares = squaresden == 0 ? MISSING : dS + f1 * f1 * Q / squaresden;

    // Chao-1 and its limits.
    const double k = (N - 1) / N;
    const Chao1Value c = chao1of(dS, f1, f2, N, opt.unbiased, false);
    e.chao1 = c.value;
    const CaseC cc = casecof(F, N, dS);
    auto caseclimits = [&](double& lo, double& hi) {
        const double centre = dS / (1 - cc.P), half = z95 * std::sqrt(cc.var) / (1 - cc.P);
        lo = std::max(centre - half, dS);
        hi = centre + half;
    };
    switch (c.kase) {
        case ChaoCase::a:
            lognormallimits(dS, e.chao1, c.biasform ? chao1varbias(f1, f2, k) : chao1varclassic(f1, f2, k), e.chao1Lo,
                            e.chao1Hi);
            break;
        case ChaoCase::b: lognormallimits(dS, e.chao1, chao1varb(f1, k, e.chao1), e.chao1Lo, e.chao1Hi); break;
        case ChaoCase::c: caseclimits(e.chao1Lo, e.chao1Hi); break;
    }

    // iChao-1 and its limits.
    e.ichao1 = ichao1of(c.kase == ChaoCase::a ? c.classic : c.value, f1, f2, f3, f4, N);
    if (e.ichao1 - dS < 1e-100) {
        e.ichao1Lo = e.ichao1Hi = -1;
    } else {
        switch (c.kase) {
            case ChaoCase::a: lognormallimits(dS, e.ichao1, chao1varclassic(f1, f2, k), e.ichao1Lo, e.ichao1Hi); break;
            case ChaoCase::b: lognormallimits(dS, e.ichao1, chao1varb(f1, k, e.chao1), e.ichao1Lo, e.ichao1Hi); break;
            case ChaoCase::c: lognormallimits(dS, e.ichao1, cc.var, e.ichao1Lo, e.ichao1Hi); break;
        }
    }

    double G = 0;
    for (std::int64_t i = 1; i <= std::min<std::int64_t>(10, nmax); ++i)
        G += static_cast<double>(i * (i - 1)) * static_cast<double>(F[static_cast<std::size_t>(i)]);
    e.ace = aceof(dS, f1, Srare, Sabund, Nrare, G, e.chao1);

    // H and D with their corrections (the correction of H may need ACE).
    const double Sprime = opt.aceForS ? e.ace : dS;
    e.H = opt.unbiased ? e.H0 + (Sprime - 1) / (2 * N) : e.H0;
    // The unbiased dominance is the chance that two individuals drawn
    // without replacement belong to one taxon: a sample of one individual
    // has no second to draw (0/0), and neither D nor its variance exists.
    const double nn = N * (N - 1);
    if (!opt.unbiased)
        e.D = P2;
    else
        e.D = N <= 1 ? MISSING : xx1 / nn;
    const double hvar = (pl2 - plp * plp) / N + (dS - 1) / (2 * N * N);
    e.shannonLo = e.H - z95 * std::sqrt(hvar);
    e.shannonHi = e.H + z95 * std::sqrt(hvar);
    if (N <= 1) {
        e.simpsonLo = e.simpsonHi = MISSING;
    } else {
        const double dvar = (4 * nn * (N - 2) * P3 + 2 * nn * P2 - 2 * nn * (2 * N - 3) * P2 * P2) / (nn * nn);
        e.simpsonLo = e.D - z95 * std::sqrt(dvar);
        e.simpsonHi = e.D + z95 * std::sqrt(dvar);
    }

    e.alpha = fisheralphaindex(N, dS);
    if (ismissing(e.alpha)) {
        e.fisherLo = e.fisherHi = MISSING;
        return e;
    }
    const double avar = fishervariance(e.alpha, N, dS);
    e.fisherLo = e.alpha - z95 * std::sqrt(avar);
    e.fisherHi = e.alpha + z95 * std::sqrt(avar);
    return e;
}

double divevenness(const DiversityEstimates& e, bool aceForS) {
    return std::exp(e.H) / (aceForS ? e.ace : static_cast<double>(e.S));
}
double divmenhinick(const DiversityEstimates& e) { return e.S / std::sqrt(e.N); }
double divmargalef(const DiversityEstimates& e) { return margalefindex(e.S, static_cast<double>(e.Ntot)); }
double divequitability(const DiversityEstimates& e) { return equitabilityindex(e.H0, e.S); }
double divbergerparker(const DiversityEstimates& e) { return static_cast<double>(e.nmax) / e.N; }

namespace {
double plotvalueof(const DiversityEstimates& e, DivIndex index, bool aceForS, bool log2) {
    const double ntot = static_cast<double>(e.Ntot);
    switch (index) {
        case DivIndex::TaxaS: return e.S;
        case DivIndex::Individuals: return ntot;
        case DivIndex::Dominance: return e.D;
        case DivIndex::Simpson: return ismissing(e.D) ? MISSING : 1 - e.D;
        case DivIndex::Shannon: return log2 ? e.H / std::log(2.0) : e.H;
        case DivIndex::Evenness: return divevenness(e, aceForS);
        case DivIndex::Brillouin: return e.brillouin;
        case DivIndex::Menhinick: return e.S / std::sqrt(ntot);
        case DivIndex::Margalef: return divmargalef(e);
        case DivIndex::Equitability: return divequitability(e);
        case DivIndex::FisherAlpha: return e.alpha;
        case DivIndex::BergerParker: return static_cast<double>(e.nmax) / ntot;
        case DivIndex::Chao1: return e.chao1;
        case DivIndex::iChao1: return e.ichao1;
        case DivIndex::ACE: return e.ace;
        case DivIndex::Squares: return e.squares;
    }
    return 0;
}
}  // namespace

double divplotvalue(const DiversityEstimates& e, DivIndex index, bool aceForS, bool log2) {
    // Menhinick and Berger-Parker over Ntot divide by 0 where every count is
    // below 1: undefined as well.
    const double v = plotvalueof(e, index, aceForS, log2);
    return std::isfinite(v) ? v : MISSING;
}

// ---------------------------------------------------------------------------
// Bootstrap limits
// ---------------------------------------------------------------------------

DiversityLimits bootstrapone(const TarrayD& vec, const DiversityEstimates& est, const DiversityOptions& opt,
                             int bootrep, bool centered, const std::function<void(double)>& progress) {
    // The twelve resampled indices, each with its replicate array.
    enum { rS, rD, rH, rSimp, rJ, rBerger, rEven, rBrill, rChao, rIchao, rAce, rSquares, rCount };
    const int S = static_cast<int>(vec.count());
    const double N = est.N;
    const double ntot = static_cast<double>(est.Ntot);
    const double lgNtot = loggamma2(ntot + 1);
    const int B = std::max(bootrep, 1);

    std::vector<double> p(static_cast<std::size_t>(S) + 1);
    for (int i = 1; i <= S; ++i) p[i] = vec[i] / N;

    std::array<TarrayD, rCount> rep;
    for (auto& r : rep) r.setlength(static_cast<std::size_t>(B) + 1, 0.0);
    std::vector<std::int64_t> n(static_cast<std::size_t>(S) + 1);
    {
        // The stream is held for a batch of replicates at a time, so that
        // draws of other computations wait only briefly; progress is told
        // between batches.
        std::optional<RandomStreamLock> stream;
        for (int b = 1; b <= B; ++b) {
            if ((b - 1) % 256 == 0) {
                stream.reset();
                if (progress) progress(static_cast<double>(b - 1) / B);
                stream.emplace();
            }
            std::int64_t drawn = 0;
            double P = 0;
            for (int i = 1; i <= S; ++i) {
                n[i] = binomialdeviate(static_cast<std::int64_t>(ntot - static_cast<double>(drawn)), p[i] / (1 - P));
                drawn += n[i];
                P += p[i];
            }
            double Sb = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0, Srare = 0, Nrare = 0, Sabund = 0, Q = 0;
            std::int64_t nmax = 0;
            std::array<double, 11> F{};
            double plp = 0, lg = 0, p2 = 0, xx1 = 0;
            for (int i = 1; i <= S; ++i) {
                const std::int64_t c = n[i];
                const double dc = static_cast<double>(c);
                if (c > 0) {
                    Sb += 1;
                    const double q = dc / N;
                    plp += q * std::log(q);
                }
                if (c == 1) f1 += 1;
                if (c == 2) f2 += 1;
                if (c == 3) f3 += 1;
                if (c == 4) f4 += 1;
                nmax = std::max(nmax, c);
                if (c >= 1 && c <= 10) {
                    Srare += 1;
                    Nrare += dc;
                } else if (c > 10) {
                    Sabund += 1;
                }
                if (c <= 10) F[static_cast<std::size_t>(c)] += 1;
                Q += dc * dc;
                lg += loggamma2(dc + 1);
                p2 += (dc / N) * (dc / N);
                xx1 += dc * (dc - 1);
            }
            const double sqden = N * N - f1 * Sb;
            const double squares = sqden > 0 ? Sb + f1 * f1 * Q / sqden : 0.0;
            const Chao1Value c = chao1of(Sb, f1, f2, N, opt.unbiased, true);
            const double ichao = ichao1of(c.kase == ChaoCase::a ? c.classic : c.value, f1, f2, f3, f4, N);
            double G = 0;
            for (std::int64_t i = 1; i <= std::min<std::int64_t>(10, nmax); ++i)
                G += static_cast<double>(i * (i - 1)) * F[static_cast<std::size_t>(i)];
            const double ace = aceof(Sb, f1, Srare, Sabund, Nrare, G, c.value);
            const double H0 = -plp;
            // A single individual has no unbiased dominance: the estimate is
            // undefined and its limits are not shown; the replicates only
            // keep clear of 0/0.
            const double D = opt.unbiased ? (N == 1 ? 1.0 : xx1 / (N * (N - 1))) : p2;
            const double J = Sb > 1 ? H0 / std::log(Sb) : 0.0;
            const double H = opt.unbiased ? H0 + ((opt.aceForS ? ace : Sb) - 1) / (2 * N) : H0;
            double even;
            if (opt.aceForS)
                even = ace > 0 ? std::exp(H) / ace : 0.0;
            else
                even = Sb > 0 ? std::exp(H) / Sb : 0.0;
            rep[rS][b] = Sb;
            rep[rD][b] = D;
            rep[rH][b] = H;
            rep[rSimp][b] = 1 - D;
            rep[rJ][b] = J;
            rep[rBerger][b] = static_cast<double>(nmax) / N;
            rep[rEven][b] = even;
            rep[rBrill][b] = (lgNtot - lg) / N;
            rep[rChao][b] = c.value;
            rep[rIchao][b] = ichao;
            rep[rAce][b] = ace;
            rep[rSquares][b] = squares;
        }
    }
    for (auto& r : rep) sortvec(B, r);
    // Positions of the 2.5 % and 97.5 % replicates, never the empty slot 0.
    const int lo = std::clamp(static_cast<int>(B * 0.025), 1, B);
    const int hi = std::clamp(static_cast<int>(B * 0.975), 1, B);

    DiversityLimits L;
    auto at = [&](DivIndex i) -> std::size_t { return static_cast<std::size_t>(i); };
    L.lo[at(DivIndex::Individuals)] = L.hi[at(DivIndex::Individuals)] = ntot;
    const std::pair<DivIndex, int> resampled[] = {
        {DivIndex::TaxaS, rS},        {DivIndex::Dominance, rD},      {DivIndex::Simpson, rSimp},
        {DivIndex::Shannon, rH},      {DivIndex::Brillouin, rBrill},  {DivIndex::Evenness, rEven},
        {DivIndex::Equitability, rJ}, {DivIndex::BergerParker, rBerger}, {DivIndex::Chao1, rChao},
        {DivIndex::iChao1, rIchao},   {DivIndex::ACE, rAce},          {DivIndex::Squares, rSquares}};
    const double Slo = std::trunc(rep[rS][lo]), Shi = std::trunc(rep[rS][hi]);
    const double lnNtot = std::log(ntot), sqNtot = std::sqrt(ntot);

    if (!centered) {
        for (const auto& [index, r] : resampled) {
            L.lo[at(index)] = rep[r][lo];
            L.hi[at(index)] = rep[r][hi];
        }
        L.lo[at(DivIndex::TaxaS)] = Slo;
        L.hi[at(DivIndex::TaxaS)] = Shi;
        L.lo[at(DivIndex::Menhinick)] = Slo / std::sqrt(N);
        L.hi[at(DivIndex::Menhinick)] = Shi / std::sqrt(N);
        L.lo[at(DivIndex::Margalef)] = est.Ntot < 2 ? 0.0 : (Slo - 1) / lnNtot;
        L.hi[at(DivIndex::Margalef)] = est.Ntot < 2 ? 0.0 : (Shi - 1) / lnNtot;
        L.lo[at(DivIndex::FisherAlpha)] = fisheralpha(ntot, Slo);
        L.hi[at(DivIndex::FisherAlpha)] = fisheralpha(ntot, Shi);
        return L;
    }

    const double dS = est.S;
    auto centre = [&](DivIndex index, double estimate, double w) {
        L.lo[at(index)] = estimate - w;
        L.hi[at(index)] = estimate + w;
    };
    auto halfwidth = [&](int r) { return (rep[r][hi] - rep[r][lo]) / 2; };
    centre(DivIndex::TaxaS, dS, (Shi - Slo) / 2);
    centre(DivIndex::Dominance, est.D, halfwidth(rD));
    centre(DivIndex::Simpson, 1 - est.D, halfwidth(rSimp));
    centre(DivIndex::Shannon, est.H, halfwidth(rH));
    centre(DivIndex::Brillouin, est.brillouin, halfwidth(rBrill));
    centre(DivIndex::Evenness, divevenness(est, opt.aceForS), halfwidth(rEven));
    if (est.S < 2)
        centre(DivIndex::Equitability, 0, 0);
    else
        centre(DivIndex::Equitability, est.H0 / std::log(dS), halfwidth(rJ));
    centre(DivIndex::BergerParker, static_cast<double>(est.nmax) / ntot, halfwidth(rBerger));
    centre(DivIndex::Chao1, est.chao1, halfwidth(rChao));
    centre(DivIndex::iChao1, est.ichao1, halfwidth(rIchao));
    centre(DivIndex::ACE, est.ace, halfwidth(rAce));
    centre(DivIndex::Squares, est.squares, halfwidth(rSquares));
    const double sw = rep[rS][hi] - rep[rS][lo];
    centre(DivIndex::Menhinick, dS / sqNtot, sw / (2 * sqNtot));
    if (est.Ntot < 2)
        centre(DivIndex::Margalef, 0, 0);
    else
        centre(DivIndex::Margalef, (dS - 1) / lnNtot, sw / (2 * lnNtot));
    const double alo = fisheralpha(ntot, Slo);
    const double ahi = fisheralpha(ntot, Shi);
    centre(DivIndex::FisherAlpha, est.alpha, (ahi - alo) / 2);
    return L;
}

}  // namespace stelk
