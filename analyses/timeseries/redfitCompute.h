// REDFIT: the spectrum of a series that may be unevenly spaced, tested
// against red noise (Schulz & Mudelsee, Computers & Geosciences 28 (2002)
// 421). The persistence time tau of a first-order autoregressive (AR(1))
// process is fitted to the series (Mudelsee, Math. Geol. 34 (2002) 651);
// the spectrum is a Welch-overlapped-segment average of Lomb-Scargle
// periodograms with one of five data windows; AR(1) series simulated on the
// same times correct its bias and give Monte Carlo levels; chi-square
// levels come from the equivalent degrees of freedom of the averaging.
//
// Segment geometry: M = trunc(2 np / (n50 + 1)) points per segment, segment
// k (1..n50) the points s + 1 .. s + M with s = trunc((k - 1) M / 2); D the
// mean spacing (t[np] - t[1]) / (np - 1).
//
// Arrays are 1-based. Messages of the tau estimation are handed to `warn`;
// a failed computation throws StelkError with the user's message (empty
// when the message was given already).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/rtlrandom.h"

namespace stelk {

enum class RedfitWindow { Rectangle = 0, Welch = 1, Hanning = 2, Triangle = 3, BlackmanHarris = 4 };

using RedfitWarn = std::function<void(const std::string&)>;

// ---- The AR(1) fit -------------------------------------------------------------

// sum_{i=2..n} (x[i] - x[i-1] sign(a) |a|^(t[i] - t[i-1]))^2; 0 for n < 2.
double redfitls(double a, const TarrayD& t, const TarrayD& x, int n);
// The minimum of redfitls over the AR(1) coefficient from three Brent
// searches (tolerance 3e-8) in (-2, 2). multiple: the searches disagree on
// where it lies. False after "brent: exceed maximum iterations" (100
// iterations without convergence).
bool minls(const TarrayD& t, const TarrayD& x, int n, double& amin, bool& multiple, const RedfitWarn& warn);
// tau of the window's series averaged over the segments (each detrended and
// fitted on its own, its lag-one coefficient corrected for bias by
// (rho (M - 1) + 1) / (M - 4)). A segment whose fit has no coefficient in
// (0, 1) is left out after the warning; "Error in GETTAU" when no segment is
// left or the mean coefficient is not in (0, 1). Only the first warning of a
// computation is given (showerr).
double gettau(const TarrayD& t, const TarrayD& x, int np, int n50, const RedfitWarn& warn, bool& showerr);

// An AR(1) series of persistence tau on the times t[1..np].
void makear1(const TarrayD& t, int np, double tau, Tgasdev& gauss, TarrayD& red);

// ---- The spectrum -------------------------------------------------------------------

// Data-window weights of one segment's times t[1..n], scaled so that their
// squares sum to n.
TarrayD winwgt(const TarrayD& t, int n, RedfitWindow iwin);
// 6-dB bandwidth: df ofac times 1.21, 1.59, 2.0, 1.78, 2.26 by window.
double winbw(RedfitWindow iwin, double df, double ofac);
// Equivalent degrees of freedom of the segment averaging.
double getdof(RedfitWindow iwin, int n50);

struct RedfitSpectra {
    int nfreq = 0;
    double df = 0;
    TarrayD frq;        // 1..nfreq: (i - 1) df
    TarrayD gxx;        // 1..nfreq: the spectrum of the data
    std::vector<double> sims;  // nsim x nfreq, row by row: the simulated spectra (unscaled)
};
// The segment-averaged Lomb-Scargle spectrum of the data and of every
// simulated series (row s - 1 of sims holds series s, values on the same
// times). progress(percent) after every eight frequencies (may be empty).
// The trigonometric tables are made for one segment and a block of 64
// frequencies at a time, shared by the data and all simulations, so memory
// stays bounded whatever the oversampling.
RedfitSpectra redfitspectra(const TarrayD& t, const TarrayD& x, int np, double ofac, int n50, RedfitWindow iwin,
                            const std::vector<TarrayD>& simulated, const std::function<void(int percent)>& progress);

// ---- The whole computation ---------------------------------------------------------------

struct RedfitOptions {
    RedfitWindow iwin = RedfitWindow::Rectangle;  // data window
    double ofac = 2;                              // oversampling, 1 to 64
    int n50 = 2;                                  // segments, 1 to 10
    bool montecarlo = false;                      // 1000 simulations with Monte Carlo levels (else 1)
};

struct RedfitResult {
    int nout = 0;
    bool mctest = false;
    TarrayD freq, gxx, gxxc, gredth, corr;  // 1..nout
    TarrayD ci80, ci90, ci95, ci99;         // 1..nout, with Monte Carlo
    double tau = 0;
    double fac80 = 0, fac90 = 0, fac95 = 0, fac99 = 0, faccrit = 0;
    double bandwidth = 0, alarm = 0;  // 6-dB bandwidth; critical level in percent
    int runs = 0, runlow = 0, runhigh = 0;
    bool runsshown = false;  // Rectangle, oversampling 1, one segment, Monte Carlo
};

// The segment length of the geometry above.
inline int redfitsegment(int np, int n50) { return 2 * np / (n50 + 1); }

// Refuses (StelkError) segments of 4 points or fewer; "Error in GETTAU" as
// gettau. progress(percent) every 100 simulated series and every eight
// frequencies of the spectra.
RedfitResult computeredfit(const TarrayD& t, const TarrayD& x, int np, const RedfitOptions& opt,
                           const RedfitWarn& warn, const std::function<void(int percent)>& progress);

}  // namespace stelk
