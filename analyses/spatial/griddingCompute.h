// The compute half of the gridding window: scattered points (x, y, z) are
// detrended by a least-squares plane, and their residuals are interpolated
// onto a regular grid by inverse distance weighting, a thin-plate spline, a
// multiquadric or ordinary kriging; the plane is added back at every node.
// A jackknife predicts each point from the others by the same method.
//
// - Inverse distance weighting: weights 1/d over the nn nearest points; a
//   node on a point takes that point's value.
// - Thin-plate spline (phi(r) = r^2 ln r) and multiquadric (phi(r) = r, no
//   added constant) with a linear polynomial part (Duchon 1977; Hardy 1971),
//   solved as one symmetric system of order n + 3. Coordinates are divided
//   by 1000 before any distance is taken, which keeps r^2 ln r of map
//   coordinates in metres within range.
// - Ordinary kriging (Cressie 1993, section 3.2) with the semivariogram
//   model of the Semivariogram tab: gamma(0) = nugget between a node and a
//   point at the same place, but 0 on the system's own diagonal, so a
//   nugget above 0 smooths the data. The standard error is the square root
//   of the kriging variance sum(lambda_k gamma_k) + mu, 0 where that is
//   negative.
//
// Everything here is plain data; the interpolators and the jackknife
// report progress every few hundredths of a second (between pieces of the
// grid, left-out points and the steps of solving a system) through a
// function that may let the event loop run or stop the work.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/semivariogram.h"

namespace stelk {

enum class GridMethod : int { InverseDistance = 0, Spline, Multiquadric, Kriging };
inline constexpr int GRID_METHOD_COUNT = 4;
// The captions of the "Algorithm" group, in enum order.
extern const std::array<const char*, GRID_METHOD_COUNT> gridMethodCaptions;

// The complete rows of a selection and their trend plane.
struct GridPoints {
    int n = 0;
    TarrayD x, y;       // coordinates, 1..n in sheet order
    TarrayD zorg;       // z as read
    TarrayD z;          // residual from the trend plane
    std::vector<std::string> names;  // name of point k at k - 1
    double b0 = 0, b1 = 0, b2 = 0;   // z = b0 + b1 x + b2 y
};

// The rows of arr (columns 1 to 3 = x, y, z) with all three values known,
// in sheet order, with their row names; z and zorg both hold z.
GridPoints gridpoints(const TarrayDD& arr, int numrows, const std::vector<std::string>& rownames);

// Whether the points can be gridded in double precision: every value finite
// and the squares of their spreads (the distances, the half squared
// differences and the sums of the trend's normal equations) finite too.
bool gridcomputable(const GridPoints& p);
// The refusal of points that are not.
inline constexpr const char* gridtoolarge = "The values are too large to compute with.";

// Fits the trend plane by its normal equations (in coordinates centred on
// their means, which gives the same plane with less cancellation) and
// replaces z by the residuals. A singular system (points on one line or at
// one place) gives false, the points unchanged; the caller refuses them
// with gridonelinemessage.
bool gridtrend(GridPoints& p);
inline constexpr const char* gridonelinemessage =
    "The points lie on one straight line (or at one place): they span no area to grid";

// The pairs of the points for the semivariogram, without a table of them
// (the pairs of 30,000 points would take 7 GB): for i = 1..n and k < i in
// that order, the distance of the pair and half the squared difference of
// their residuals, read from a copy of the points. The largest distance is
// that of two corners of the points' convex hull.
SemiPairs gridpairs(const GridPoints& p);

// The order of the one system a Compute by method solves at a time over n
// points (the spline's and the multiquadric's n + 3, kriging's n + 1; the
// jackknife's are one smaller); 0 for inverse distance weighting, which
// solves none.
int gridsystemorder(GridMethod method, int n);

// The square extent: the points' bounding box widened to a square whose
// side is 1.05 times its longer side, about its centre.
struct GridExtent {
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
};
GridExtent boundgridding(const GridPoints& p);
// Node positions: column j of N from minx to maxx, row i of M from maxy
// (row 1) down to miny (row M).
double gridnodex(const GridExtent& e, int j, int N);
double gridnodey(const GridExtent& e, int i, int M);

struct GriddingOptions {
    GridMethod method = GridMethod::InverseDistance;  // the checked "Algorithm"
    int nn = 10;           // "Neighbourhood:" of inverse distance weighting
    int rows = 100;        // M, "Rows:"
    int cols = 100;        // N, "Columns:"
    int model = 0;         // semivariogram model of kriging (0 Spherical .. 3 Cubic)
    SemiParams semi;       // nugget, scale and range of kriging
    bool crossval = false; // "Cross-validate (jackknife)"
};

struct GriddingResult {
    GridExtent ext;
    TarrayDD grd;       // (M + 1) x (N + 1), [row][column] from 1, trend included
    TarrayDD varians;   // kriging standard errors (kriging only)
    bool kriged = false;
    bool crossvalidated = false;
    TarrayD jack;       // 1..n: leave-one-out prediction with trend; MISSING when its system was singular
    int unpredicted = 0;  // points whose system was singular
    double mse = 0;     // mean of (z - prediction)^2 over the predictions made
};

// The refusals of points whose system of equations cannot be solved.
inline constexpr const char* gridsplinefailedmessage =
    "The spline cannot be fitted to these points: its system of equations is singular (for example, with two points "
    "at the same place)";
inline constexpr const char* gridkrigingfailedmessage =
    "Kriging cannot be done with these points and this semivariogram model: its system of equations is singular "
    "(for example, with two points at the same place)";

using GridProgress = std::function<void(int percent)>;

// Interpolators of the residuals into grd[1..M][1..N] (sized by the caller).
// movingaverage refuses nn < 0 or nn > n with StelkError("Invalid
// neighbourhood value"); gridspline and kriging refuse a singular system
// with StelkError(gridsplinefailedmessage, gridkrigingfailedmessage).
void movingaverage(const GridPoints& p, int nn, const GridExtent& e, TarrayDD& grd, int M, int N,
                   const GridProgress& progress);
void gridspline(const GridPoints& p, bool thinplate, const GridExtent& e, TarrayDD& grd, int M, int N,
                const GridProgress& progress);
void kriging(const GridPoints& p, int model, const SemiParams& semi, const GridExtent& e, TarrayDD& grd,
             TarrayDD& varians, int M, int N, const GridProgress& progress);

// Leave-one-out predictions of the residual at point l (1..n) from the other
// points. movingaverage_jack uses at most the n - 1 others. The spline and
// kriging predictors return MISSING when the system of the others is
// singular; progress(-1) is called at each step of solving the system.
double movingaverage_jack(const GridPoints& p, int nn, int l);
double gridspline_jack(const GridPoints& p, bool thinplate, int l, const GridProgress& progress = {});
double kriging_jack(const GridPoints& p, int model, const SemiParams& semi, int l, const GridProgress& progress = {});

// One Compute: the chosen interpolator, the trend added back at every node,
// then with crossval the jackknife (the points whose prediction failed are
// counted in unpredicted and left out of the mean squared error). A grid, standard error
// or prediction that overflowed refuses the whole result (StelkError
// gridtoolarge). Progress runs from 0 to
// 100 over the grid and again over the left-out points; while a system is
// solved it is called with -1.
GriddingResult computegridding(const GridPoints& p, const GriddingOptions& o, const GridProgress& progress);

}  // namespace stelk
