// Radiocarbon calibration, the compute half: conventional radiocarbon ages
// with their 1-sigma errors are turned into probability distributions over
// calendar years against the IntCal20 (Reimer et al. 2020) or Marine20
// (Heaton et al. 2020) curve, with a marine reservoir correction (delta R)
// for the marine curve. Each distribution gives its mode, its median and a
// 95 % interval, either between the 2.5 % and 97.5 % percentiles or as the
// highest-probability level set (up to three separate intervals with their
// shares of the probability).
//
// The curves are compiled into the program (resources/curves.qrc), each row
// a calendar age (cal BP), the curve's radiocarbon age and its 1-sigma,
// from 55000 cal BP down to 0 cal BP.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

enum class Tc14curve { intcal20, marine20 };
// The calendar scale of the results: years BP (before 1950), BP before
// 2000, or CE (negative for BCE).
enum class Tc14scale { bp1950, bp2000, ce };

struct Tcurverow {
    double cal, c14, sigma;
};
// The curve's rows 0..last, row 0 at 55000 cal BP, the last at 0 cal BP.
const std::vector<Tcurverow>& calibrationcurve(Tc14curve curve);

// The calendar years (cal BP) a distribution gives densities to: every
// year outside them has none, so a date's distribution is cut off there.
inline constexpr int youngestcalyear = 1, oldestcalyear = 54950;

namespace radiocarbon {

// The curve at calendar age T (cal BP): the radiocarbon age, and in csigma
// its 1-sigma, interpolated linearly between the two rows around T (the
// first row from the old end at or below T and the one before it),
// extrapolated from the end pair outside the curve. The row is found by
// bisection on the falling calendar column.
double g(const std::vector<Tcurverow>& curve, double T, double& csigma);
// g at a run of calendar ages that move little from one to the next (a
// distribution's years): each lookup starts from the row of the one before
// and steps to the row bisection would find, so that a run of n years costs
// n plus the rows crossed instead of n bisections. The same numbers as g.
class Tcurvewalk {
public:
    explicit Tcurvewalk(const std::vector<Tcurverow>& curve);
    double g(double T, double& csigma);

private:
    const std::vector<Tcurverow>& curve_;
    int row_ = -1;  // the row of the last lookup (-1: none yet)
};
// The calendar age at which the curve has the radiocarbon age T: 0 at or
// below the curve's age at 0 cal BP; otherwise interpolated between the
// first row from the old end at or below T and the one before it, so that
// where the curve takes T more than once the oldest crossing is used.
double h(const std::vector<Tcurverow>& curve, double T);
// area less the sum of the y[1..] strictly greater than level.
double efunc(double level, double area, const TarrayD& y);
// Bisection for the root of efunc on (x1, x2): 0 without a sign change;
// otherwise from the end where efunc is negative, halving the step until it
// is below xacc, efunc is exactly 0 at the midpoint, or after 100 halvings.
double rtbis(const TarrayD& y, double area, double x1, double x2, double xacc);

}  // namespace radiocarbon

// One level-set interval: its ends (as x values of the plot) and its share
// of the probability in percent.
struct Tc14range {
    double start = 0, end = 0, share = 0;
};

// Why a sample has, or has not, a calendar distribution.
enum class Tc14status {
    calibrated,
    outside,   // the age lies beyond the curve: no calendar year is likely
    toolarge,  // the age or its error is too large to compute with
};

// The calibration of one sample.
struct Tc14sample {
    // False when no year of the calendar window has any density (an age
    // beyond either end of the curve): nothing else is set but status.
    bool valid = false;
    Tc14status status = Tc14status::outside;
    // The distribution over the calendar window, one point per year from
    // the young end: x in the chosen scale (years BP as negative numbers),
    // p normalised to a peak of 1.
    TarrayD x, p;
    double mode = 0, median = 0, lo = 0, hi = 0;  // as x values
    double level = 0;                              // the level-set threshold
    std::vector<Tc14range> ranges;                 // the first 100 level-set intervals found
    std::array<int, 3> largest{-1, -1, -1};        // the ranges with the largest shares (-1: none)
    // The parts of the date's probability beyond the curve's young and old
    // ends, 0 to 1 each (beyondcurve); the distribution is cut off there.
    double beyondyoung = 0, beyondold = 0;
};

// The youngest and the oldest radiocarbon age the curve takes over the
// calibrated years (youngestcalyear..oldestcalyear), each with the curve's
// error there (of equal ages, the larger error).
struct Tc14reach {
    Tcurverow young, old;
};
Tc14reach curvereach(const std::vector<Tcurverow>& curve);

// The parts of a date (a, after the reservoir correction, with the error s)
// that lie beyond the young and the old end of the curve: the shares of its
// normal distribution of radiocarbon ages, with the date's and the curve's
// error combined as in the calibration, younger than the youngest and older
// than the oldest radiocarbon age the curve takes (curvereach). No
// calibrated year can give these ages, so the distribution shown leaves
// them out.
struct Tc14beyond {
    double young = 0, old = 0;
};
Tc14beyond beyondcurve(const std::vector<Tcurverow>& curve, double a, double s);
// A part beyond the curve below this is not worth a word.
inline constexpr double negligiblebeyond = 0.001;

// The calendar window of an age a (after the reservoir correction) with the
// error s: the whole years k0..k1 (cal BP) over which the curve comes within
// eight combined sigmas of a, the combined sigma holding both s and the
// curve's own error (the larger of two neighbouring rows'), so that a young
// marine age, whose curve error is several times its own, keeps the tail of
// its density; a window starting below 300 cal BP starts at 0. False when
// the curve comes nowhere near a.
bool calendarwindow(const std::vector<Tcurverow>& curve, double a, double s, int& k0, int& k1);

// Calibrates the age (14C yr BP, before the reservoir correction dR) with
// its error; sdR is the error of dR.
Tc14sample calibratesample(const std::vector<Tcurverow>& curve, double age, double error, double dR, double sdR,
                           Tc14scale scale);

// The value a result cell shows: years BP as positive numbers in the two BP
// scales, CE with its sign.
inline double shownvalue(double x, Tc14scale scale) { return scale == Tc14scale::ce ? x : (x < 0 ? -x : x); }

// The two ends of an interval as the cells show them, the smaller first: in
// years CE the young end is the larger number, in years BP the smaller.
inline std::pair<double, double> shownrange(double a, double b, Tc14scale scale) {
    const double u = shownvalue(a, scale), v = shownvalue(b, scale);
    return u <= v ? std::pair{u, v} : std::pair{v, u};
}

}  // namespace stelk
