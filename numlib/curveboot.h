// The resampling loops of the curve-fitting windows: the pace at which a
// long loop reports its progress, the bootstrap of a fitted curve (redrawn
// failed samples, a band of percentile limits over the x range) and the
// percentile limits of rows of replicate values.
#pragma once

#include <chrono>
#include <functional>

#include "arrays.h"

namespace stelk {

// Progress of a loop whose steps may take long on large data: the loop
// reports at its fixed points (every so many replicates) and calls step()
// after every step in between, which reports too once a tenth of a second
// has passed since the last report. A window that lets its events run at
// each report so stays responsive and answers Stop within that time however
// large the data are; small data see only the fixed points.
class SteadyProgress {
public:
    using Tclock = std::chrono::steady_clock::time_point (*)();
    // `now` reads the time (the steady clock; a test's own clock).
    explicit SteadyProgress(const std::function<void(int percent)>& progress, Tclock now = [] { return std::chrono::steady_clock::now(); });
    // A fixed point of the loop.
    void report(int percent);
    // After a step between the fixed points.
    void step(int percent);

private:
    const std::function<void(int percent)>& progress_;
    Tclock now_;
    std::chrono::steady_clock::time_point last_;
};

// The bootstrap of a fitted curve: 1999 replicates, at most 9999 samples
// drawn in all (failed fits included), the limits at sorted positions 50
// and 1950 (2.5 % and 97.5 %), the band at 200 abscissae spread evenly over
// the x range.
inline constexpr int curvereplicates = 1999;
inline constexpr int curveattempts = 9999;
inline constexpr int curvelowpos = 50, curvehighpos = 1950;
inline constexpr int curvepoints = 200;

// The i-th (1..curvepoints) abscissa of the band from minx to maxx.
double curveabscissa(double minx, double maxx, int i);

// N pairs drawn with replacement from (x, y) into (bx, by): the index
// 1 + rtlRandom(N) picks x and y together.
void resamplepairs(const TarrayD& x, const TarrayD& y, int N, TarrayD& bx, TarrayD& by);

// Makes the curvereplicates replicates: attempt(r) draws one sample, fits
// it and keeps it as replicate r, answering false when the fit failed; such
// a sample is drawn again, up to curveattempts samples in all.
// progress(percent) every 200 replicates (at the pace of SteadyProgress).
// False when the samples ran out.
bool curvebootstrap(const std::function<bool(int r)>& attempt, const std::function<void(int percent)>& progress);

// For rows j = 1..rows of reps, each holding B replicate values in slots
// 1..B: lo[j] and hi[j] are the values at sorted positions lopos and hipos.
void replicatelimits(const TarrayDD& reps, int rows, int B, int lopos, int hipos, TarrayD& lo, TarrayD& hi);

}  // namespace stelk
