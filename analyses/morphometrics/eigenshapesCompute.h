// Eigenshapes: principal components of the turning angles of outlines.
//
// Method: every outline (one row of x/y pairs, open or closed) is resampled
// to one common number of points equally spaced along its length, the number
// being the largest over the outlines of the first n = 3, 4, ... whose
// resampled polyline is longer than 0.99 of the outline's length. Each
// outline is described by the turning angles at its resampled points (the
// change of direction, in [-pi, pi]; for a closed outline also across the
// closing segment), and the M x Nang matrix of angles is analysed by the
// shape PCA engine (shapepcaCompute.h: the groups treatments, centring, the
// decomposition, the sign rule) without missing cells and without the
// bootstrap. The eigenvectors are the eigenshapes; an outline is drawn back
// from the mean angles plus a multiple of one of them with steps of length 1
// (Lohmann 1983, Mathematical Geology 15:659-672; MacLeod 1999,
// Paleobiology 25:107-138).
//
// Outlines are point lists indexed from 1, x in column 1 and y in column 2.
#pragma once

#include <functional>

#include "analyses/morphometrics/shapepcaCompute.h"
#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

struct EigenshapesOptions {
    bool closed = false;                          // "Closed outline": angles across the closing segment too
    ShapeGroups groups = ShapeGroups::Disregard;  // "Groups" (only with more than one group)
};

struct EigenshapesResult {
    // 1 when the decomposition failed or the total variance is zero (the
    // message has been shown); the other fields are then not results.
    int err = 0;
    int M = 0, N2 = 0;
    int max = 0;   // the common number of resampled points ("Interpolated points:")
    int Nang = 0;  // turning angles per outline
    // The PCA of the angles: arr the centred angles (M x Nang), meanshape the
    // mean outline's angles, d, V, numcomp, naxes, total, distmat.
    ShapePcaResult pca;
};

// The length of the open polyline through points 1..N.
double outlinelength(const TarrayDD& outlin, int N);
// outN points equally spaced along the open polyline of inN points whose
// length is totlen: the first and the last input points and, between them,
// the points at (i - 1) totlen / (outN - 1) along it (outoutlin is resized).
void makeinterp(const TarrayDD& inoutlin, TarrayDD& outoutlin, int inN, int outN, double totlen);
// Row M of ar := the Nang turning angles of the N-point outline (indices past
// N continue at 1, for closed outlines).
void computephi(const TarrayDD& outlin, TarrayDD& ar, int N, int M, int Nang);
// The direction of the step from P to Q; a vertical step (Q.x = P.x) is
// pi/2 upwards and -pi/2 otherwise, a step of length 0 included.
double stepdirection(double px, double py, double qx, double qy);
// The number of resampled points of one outline of N2 points: the first
// n = 3, 4, ... whose resampled polyline is longer than 0.99 of the
// outline's length, or N2.
int eigenshapepoints(const TarrayDD& outlin, int N2);

// The checks of a selection, in this order: fewer than 20 columns ("At least
// 20 columns required (10 x,y pairs)"), an odd number ("Even number of
// columns required (x/y)"), fewer than two rows ("At least two rows
// required"), more than 10,000 columns ("PCA handles maximum 10,000
// columns"), a missing cell ("Missing value in row R, column C") and an
// outline of length 0 ("Outline of zero length, row " and the row's name).
// Throws StelkError.
void checkeigenshapes(const Tmyarray& data);

// The variance of the turning angles, per angle (radians squared), up to
// which outlines count as one shape: an angle differing by a micro-radian
// is below any digitising accuracy, while resampling a moved, scaled or
// turned copy leaves differences of rounding size only.
inline constexpr double noshapevariation = 1e-12;
inline constexpr const char* noshapemessage =
    "There is no variation in shape: the outlines differ at most in position, size and orientation";

// The whole computation (the checks first). Messages of the decomposition,
// "Total variance is zero" and noshapemessage (a total variance of the
// angles above rounding but at most noshapevariation per angle) go through
// nlmessage and set err. Outlines whose length leaves the range of doubles
// are refused (StelkError, toolargemessage). progress, when given, is called
// between the steps with the share done in percent (it may throw to end the
// computation).
EigenshapesResult computeEigenshapes(const Tmyarray& data, const EigenshapesOptions& options,
                                     const std::function<void(int percent)>& progress = {});

// The outline of component k (1-based) at score s: points 1..Nang of the
// walk with unit steps that turns by the mean angles plus s times the
// eigenshape (times the root of its eigenvalue when scaled).
void eigenshapeoutline(const EigenshapesResult& r, int k, double s, bool scaled, TarrayD& x, TarrayD& y);

}  // namespace stelk
