// The tangent-angle (Hangle) Fourier analysis of closed outlines.
//
// Method: a smooth curve is laid through the points of an outline, one
// segment per pair of neighbours, each segment's tangent angle a quadratic
// in the fraction of its arc length, fitted so that the segment ends on its
// chord and meets the tangent of the circle through three neighbouring
// points at each vertex (five-point Lobatto quadrature over each segment).
// The tangent angle is sampled at 1024 equal arc-length positions, the
// growth of a circle is taken away, and the unscaled complex FFT
// (numlib/efa.h, realfftangle) divided by 1024 gives the coefficients;
// frequencies 2 to 24 describe the shape. Optionally the starting point is
// normalised on one frequency, or the starting points of all outlines are
// matched to each other: by whole sampling steps towards the mean of the
// others (HMATCH), or by merging the closest pairs into weighted consensus
// outlines with the best continuous shift (HTREE, DIST, CMEAN). An outline
// is drawn back from its first coefficients by the inverse transform and a
// damped Newton correction that closes it.
//
// Arrays are indexed from 1 as in the rest of the numerical code. The
// routines report warnings and errors through a message function (the
// window shows each at once, in order) and let the event loop run through
// a pump function; neither is required.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

inline constexpr int hangleNFFT = 1024;   // arc-length samples and transform length
inline constexpr int hangleNCOEFF = 25;   // one more than the highest frequency kept
inline constexpr int hangleNFREQ = 23;    // frequencies 2..24 in the table

// The items of "Starting point normal.:" in order.
enum class HangleStart { None = 0, Second = 1, Third = 2, Fourth = 3, Hmatch = 4, Htree = 5 };
const std::vector<const char*>& hanglestartcaptions();
// The items of "Smooth at least N times:" and their pass counts.
const std::vector<int>& hanglesmoothpasses();

struct HangleOptions {
    HangleStart start = HangleStart::Hmatch;  // starting point: normalised, matched or left
    int nadj = 5;                             // smoothing passes at least (0: none)
};

// The five-point Lobatto nodes on [0, 1] and their weights, from 1.
struct HangleQuadrature {
    double POS[6];
    double W[6];
};
const HangleQuadrature& lobatto();

// Warnings and errors, and the event loop.
struct HangleHooks {
    std::function<void(const std::string&)> message;  // shown at once (may be empty)
    std::function<void()> pump;                       // lets the event loop run (may be empty)
    void say(const std::string& text) const {
        if (message) message(text);
    }
    void run() const {
        if (pump) pump();
    }
};

// The once-per-computation flags of three messages.
struct HangleFlags {
    bool duplicatewarning = false;
    bool exceededwarning = false;
    bool cappedwarning = false;  // a spline segment's fit stopped at its round limit
};

// The outlines of a selection: each row's known values packed to the left.
struct HangleData {
    int Marr = 0, Narr = 0;
    TarrayDD arr;         // (Marr + 1) x (Narr + 1): x1, y1, x2, y2, ... per row
    TarrayI Nsthisrow;    // packed values of each row
    TStringList rownames;
};

// Packs the known cells of each row of the selection and checks them, in
// this order: fewer than 8 columns ("At least 8 columns required (four x/y
// pairs)"); then row by row, stopping at the first failing row: fewer than
// 8 values ("At least 8 columns required (four x/y pairs), row" and the
// row's name), an odd count ("Even number of columns required (x/y pairs),
// row " and the name), fewer than three distinct points ("At least three
// distinct points required, row " and the name) and an outline whose
// perimeter or one of whose steps is zero or not finite ("Outline has zero
// perimeter, row " and the name). Throws StelkError with the message.
HangleData packhanglerows(const Tmyarray& sel);
// The point checks of one packed row (three distinct points, a perimeter).
void checkhanglerow(const double* values, int n, const std::string& rowname);

// The working arrays of one outline (SUBFIT), indexed from 1.
struct HangleWork {
    int N = 0, NM = 0, K0 = 0;
    TarrayD XVAL, YVAL, DSVAL, AMEAN, AVAL, DDA, SVAL, AOUT;
    TarrayD XADJ, YADJ;
};

// One outline's tangent angle sampled at NFFT equal arc-length positions
// (w.AOUT), from the first Narrthis packed values of a row. Shows "Warning:
// Have discarded duplicate of point" (for a repeated point once per
// computation, for a row that repeats its first point each time), "Warning:
// Angle between segments exceeds 90 degrees, row " + name (once per
// computation), "Warning: Spline fit did not converge, row " + name (once
// per computation, when a segment's fit stops after 1,000 rounds) and
// "Error: Approach will fail as this is not a simple loop" (each such
// outline); the computation goes on after each.
void SUBFIT(const double* values, int Narrthis, const std::string& rowname, int NADJ, int NFFT, HangleWork& w,
            HangleFlags& flags, const HangleHooks& hooks);
// passes smoothing passes of the closed sequence of NM points (position N
// repeats point 1), with XADJ, YADJ as scratch.
void SUBADJ(int passes, int NM, int N, TarrayD& XVAL, TarrayD& YVAL, TarrayD& XADJ, TarrayD& YADJ);
// Fits one segment: on entry DS is the chord, on exit the arc length; the
// curvature parameter goes to DDA. False when the fit stopped at its round
// limit (1,000).
bool FITSPL(double A0, double A1, double AMEAN, double& DDA, double& DS, const HangleQuadrature& q);
// The tangent angle A and the point (X, Y) at the fraction T of a fitted
// segment's arc length from its start (X0, Y0).
void GETSPL(double T, double& A, double& X, double& Y, double X0, double Y0, double A0, double A1, double AMEAN,
            double DDA, double DS, const HangleQuadrature& q);
// The coefficients of the tangent angle (DOUTre, DOUTim, 1..NFFT, position j
// frequency j - 1), normalised on frequency INDEX when INDEX > 0 ("Warning:
// Have kept initital starting point because coefficient to be used iz zero"
// when that coefficient is zero). DEQV is the interleaved work array.
void SUBPOS(int INDEX, int NCOEFF, int NFFT, const TarrayD& AOUT, TarrayD& DOUTre, TarrayD& DOUTim, TarrayD& DEQV,
            const HangleHooks& hooks);
// (cre + i cim) to the integer power expo, by modulus and angle.
void complexpow(double cre, double cim, int expo, double& outre, double& outim);

// Starting-point matching of Nr outlines' coefficients (rows 1..Nr,
// columns 1..NCOEFF - 2 for frequencies 2..NCOEFF - 1), in place. merges,
// when given, receives HTREE's merged pairs (k, m) in order.
void HMATCH(int NFFT, int NCOEFF, int Nr, TarrayDD& coeffsre, TarrayDD& coeffsim, const HangleHooks& hooks);
void HTREE(int NFFT, int NCOEFF, int Nr, TarrayDD& coeffsre, TarrayDD& coeffsim, const HangleHooks& hooks,
           std::vector<std::pair<int, int>>* merges = nullptr);
// For the columns ini and inj of a transposed coefficient matrix (positions
// 3..IMAX, position i frequency i - 1): the smallest distance between column
// ini and column inj turned by any angle, and that angle in (-pi, pi].
void DIST(int IMAX, int ini, int inj, const TarrayDD& Cre, const TarrayDD& Cim, double& DMIN, double& SMIN);
// Column ini := FI (column ini turned by SI) + FJ (column inj turned by SJ).
void CMEAN(int IMAX, int ini, int inj, TarrayDD& Cre, TarrayDD& Cim, double FI, double FJ, double SI, double SJ);

struct HangleResult {
    int Marr = 0;
    TarrayDD outcoeffsre, outcoeffsim;  // (Marr + 1) x 24: column c frequency c + 1
};

// The whole computation: every row's coefficients, then the matching the
// start option asks for. hooks.pump runs once per outline and inside the
// matching. Throws StelkError when a row fails the point checks.
HangleResult computeHangle(const HangleData& data, const HangleOptions& options, const HangleHooks& hooks);

// An outline drawn back from frequencies 2..modes + 1 of one row's
// coefficients (re[0..22], im[0..22] for frequencies 2..24): 1025 points,
// the last equal to the first, centred on the mean of the first 1024.
// Singular: the closing correction's equations have no solution (the
// window says so with hanglesingularmessage); NotClosed: the correction did
// not settle.
enum class HangleDraw { Drawn, Singular, NotClosed };
inline constexpr const char* hanglesingularmessage =
    "The outline could not be closed: the correction that closes it has no solution for these coefficients";
HangleDraw hangleoutline(const double* re, const double* im, int modes, TarrayD& x, TarrayD& y);

}  // namespace stelk
