// Alpha diversity of one sample of counts: the sixteen indices, their
// analytic 95 % limits and their multinomial bootstrap limits. No widgets;
// every diversity window takes its index definitions from here so that they
// all agree on one formula per index.
//
// A sample vector holds the counts of the taxa present (all > 0) in slots
// 1..S, slot 0 unused; diversitysample() builds one from a column of cells.
// Logarithms are natural. Degenerate samples follow IEEE arithmetic (a zero
// denominator gives an infinity or NaN in the result), as the grids show them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "numlib/arrays.h"
#include "numlib/fisheralpha.h"

namespace stelk {

// ---------------------------------------------------------------------------
// Index catalogue
// ---------------------------------------------------------------------------

// The sixteen indices in the order of the result rows (row = index + 1) and
// of the plot's index list.
enum class DivIndex {
    TaxaS = 0, Individuals, Dominance, Simpson, Shannon, Evenness, Brillouin, Menhinick,
    Margalef, Equitability, FisherAlpha, BergerParker, Chao1, iChao1, ACE, Squares
};
inline constexpr int divIndexCount = 16;
// Result grid row names ("Taxa_S" ...); the Shannon row reads "ShannonH_log2"
// when H is shown in log2 (divShannonLog2RowName).
extern const std::array<const char*, 16> divRowNames;
extern const char* const divShannonLog2RowName;
// Captions of the plot's index list ("Taxa S" ...).
extern const std::array<const char*, 16> divPlotCaptions;
// Value-axis titles of the plot ("S" ...); the Shannon title with log2 is
// divShannonLog2Title.
extern const std::array<const char*, 16> divAxisTitles;
extern const char* const divShannonLog2Title;

// Kind of confidence limits of the indices window.
enum class DivCiType { None = 0, BootPercentiles, BootCentered, Analytic };
extern const std::array<const char*, 4> divCiCaptions;  // "None", "Boot, percentiles", ...

struct DiversityOptions {
    bool unbiased = true;  // bias-corrected D, H and Chao-1
    bool aceForS = false;  // ACE replaces S in the correction of H and in evenness
};

// ---------------------------------------------------------------------------
// Building blocks shared by the diversity windows
// ---------------------------------------------------------------------------

// The positive, known values of cells 1..nall of a column, in row order.
TarrayD diversitysample(const TarrayD& cells, int nall);
// True when a known cell of 1..nall is not a whole number.
bool hasnoninteger(const TarrayD& cells, int nall);

// Fisher's alpha comes from numlib/fisheralpha.h, the one solver that every
// window showing it uses.
// Analytic variance of Fisher's alpha a of a sample with N individuals and S
// taxa.
double fishervariance(double a, double N, double S);

// The indices that a degenerate sample leaves undefined, as every diversity
// window shows them (MISSING, an empty cell):
// Fisher's alpha of N individuals in S taxa; MISSING for S >= N, where the
// log-series has no alpha (a 0 would read as the least diverse sample).
double fisheralphaindex(double N, double S);
// Margalef (S - 1)/ln N of N whole individuals; MISSING for N < 2 (ln 1 = 0
// and ln 0 are no divisors).
double margalefindex(double S, double N);
// Equitability H / ln S; MISSING for S < 2 (one taxon: 0/0).
double equitabilityindex(double H, double S);

// Over the values > 0 of slots 1..length-1 (zeros, negatives and MISSING are
// skipped), with p = x / N and N their sum:
// Shannon H0 = -sum p ln p (no bias correction).
double shannonindex(const TarrayD& x);
// Dominance: sum p^2, or with unbiased sum x(x - 1) / (N(N - 1)), which is
// MISSING for N <= 1 (one individual has no second to draw: 0/0).
double dominanceindex(const TarrayD& x, bool unbiased);
// Analytic variance of H: (sum p ln^2 p - (sum p ln p)^2) / N + (S - 1)/(2 N^2).
double shannonvariance(const TarrayD& x);
// Analytic variance of the uncorrected dominance D = sum p^2.
double dominancevariance(const TarrayD& x);
// Brillouin: (lnGamma(Ntot + 1) - sum lnGamma(x + 1)) / N, Ntot the sum of
// the truncated counts.
double brillouinindex(const TarrayD& x);

// ---------------------------------------------------------------------------
// The indices window's per-sample results
// ---------------------------------------------------------------------------

// Point estimates of one sample and the analytic 95 % limits of D, H,
// Fisher's alpha, Chao-1 and iChao-1 (always computed).
struct DiversityEstimates {
    int S = 0;                 // taxa present
    std::int64_t Ntot = 0;     // sum of the counts truncated toward zero
    double N = 0;              // sum of the counts
    std::int64_t nmax = 0;     // largest truncated count
    double D = 0;              // dominance (bias-corrected when chosen)
    double H = 0;              // Shannon H (bias-corrected when chosen)
    double H0 = 0;             // Shannon H without correction
    double brillouin = 0;
    double chao1 = 0;          // reported Chao-1 (bias-corrected form when chosen)
    double ichao1 = 0;
    double ace = 0;
    double squares = 0;
    double alpha = 0;          // Fisher's alpha
    double simpsonLo = 0, simpsonHi = 0;  // limits of D
    double shannonLo = 0, shannonHi = 0;  // limits of H
    double fisherLo = 0, fisherHi = 0;
    double chao1Lo = 0, chao1Hi = 0;
    double ichao1Lo = 0, ichao1Hi = 0;    // both -1 when iChao-1 does not exceed S
};

// The largest total of counts a sample may hold: its individuals are tallied
// as whole numbers, which doubles hold exactly only up to 2^53.
inline constexpr double largestdiversitytotal = 9007199254740992.0;

// Every estimate and analytic limit of one sample vector (S >= 1). A sample
// of more than largestdiversitytotal individuals is refused (StelkError).
// An index that the sample does not define is MISSING: the unbiased D (and
// its limits) for N <= 1, Squares with every individual a singleton, and
// Fisher's alpha (and its limits) for S >= N.
DiversityEstimates computeone(const TarrayD& vec, const DiversityOptions& opt);

// Derived indices as the grid shows them.
double divevenness(const DiversityEstimates& e, bool aceForS);  // e^H / S or e^H / ACE
double divmenhinick(const DiversityEstimates& e);               // S / sqrt(N)
double divmargalef(const DiversityEstimates& e);                // (S - 1)/ln Ntot; MISSING for Ntot < 2
double divequitability(const DiversityEstimates& e);            // H0 / ln S; MISSING for S < 2
double divbergerparker(const DiversityEstimates& e);            // nmax / N

// Lower and upper 95 % limit of every index (indexed by DivIndex).
struct DiversityLimits {
    std::array<double, 16> lo{}, hi{};
};

// Multinomial bootstrap of one sample: `bootrep` replicates of Ntot
// individuals drawn by successive binomials from the library's shared stream,
// twelve indices resampled, the limits by percentiles or centred on the
// estimates (`centered`); Menhinick, Margalef and Fisher's alpha derived from
// the limits of S. Individuals has no limits (both Ntot). progress(share
// done) is told every 256 replicates, outside the stream's lock (it may stop
// the work by throwing).
DiversityLimits bootstrapone(const TarrayD& vec, const DiversityEstimates& est, const DiversityOptions& opt,
                             int bootrep, bool centered, const std::function<void(double)>& progress = {});

// The value of one index for the plot (Menhinick and Berger-Parker over Ntot),
// H divided by ln 2 when log2; MISSING where the index is undefined.
double divplotvalue(const DiversityEstimates& e, DivIndex index, bool aceForS, bool log2);

}  // namespace stelk
