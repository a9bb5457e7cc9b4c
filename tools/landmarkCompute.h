// The arithmetic of the landmark tools of the Transform menu on plain
// matrices, one specimen per row (2D: x1, y1, x2, y2, ...; 3D: x1, y1, z1,
// ...):
//
// * Generalized Procrustes fitting (Gower 1975, Psychometrika 40:33-51;
//   ten Berge 1977, Psychometrika 42:267-276): every configuration centred,
//   scaled to unit centroid size, then rotated onto the consensus and
//   rescaled, pass after pass. In 2D each rotation is the closed form of the
//   SVD solution for the 2 x 2 cross-product matrix and each pass rescales
//   by the fit to the consensus; in 3D each configuration is rotated onto the mean of the
//   others and the scale factors come from the first eigenvector of the
//   configurations' correlation matrix (ten Berge's rule).
// * Rotation and mirroring of all configurations about their common centre.
// * Bookstein shape coordinates on the baseline from landmark 1 to 2
//   (Bookstein 1991, Morphometric Tools for Landmark Data, 5.1).
//
// A configuration that cannot be fitted (a missing cell, all landmarks at
// one point, a baseline of length 0, a fit that runs into undefined values)
// refuses the whole computation with a StelkError naming its row.
#pragma once

#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

struct ProcrustesOptions {
    bool threeD = false;      // "3D" (else "2D")
    bool major = true;        // "Rotate to major axis"
    bool keepsize = false;    // "Keep size (only translate+rotate)"
    bool mirror = true;       // "Allow mirroring" (2D; 3D always allows reflections)
};

struct ProcrustesResult {
    TarrayDD X;    // M x c fitted coordinates
    TarrayD size;  // 1..M: centroid sizes before the fit
    int passes = 0;
};

// Checks (the window's messages "At least 2 rows and 4 columns required",
// "Wrong number of columns", a missing cell, a configuration of size 0) and
// fits data[1..M][1..c]. Throws StelkError.
ProcrustesResult procrustesfit(const TarrayDD& data, int M, int c, const ProcrustesOptions& o,
                               const TStringList& rownames, const TStringList& colnames);

// The 2D superimposition in place of Xp[1..M][1..2 N2], rows centred and of
// unit size; at most 1000 passes, which it returns. Throws StelkError naming
// the row whose scale factor is undefined.
int GeneralizedLs2D(TarrayDD& Xp, int M, int N2, bool mirror, const TStringList& rownames);

// The 3D superimposition in place of x, y, z [1..n][1..k], rows centred and
// of unit size; returns the number of scalings. Throws StelkError when a
// row's values have no variance or the fit meets undefined values.
int GeneralizedLs3D(TarrayDD& x, TarrayDD& y, TarrayDD& z, int n, int k, const TStringList& rownames);

// The landmark window's rotation: 0, -90, 90, 180 or an arbitrary angle.
enum class LandRotation { Zero, Minus90, Plus90, Half, Arbitrary };
enum class LandFlip { None, TopBottom, LeftRight };
// Every landmark of data[1..R][1..2k] (k = C div 2; an odd last column is
// left out) turned about the centre of all landmarks (which becomes the
// origin) and mirrored; returns the R x 2k coordinates.
TarrayDD rotatelandmarks(const TarrayDD& data, int R, int C, LandRotation rot, double degrees, LandFlip flip);

// Bookstein coordinates of data[1..R][1..2k] (k = C div 2). Throws
// StelkError "At least six columns (three landmarks) must be selected" and,
// naming the row, for two coinciding first landmarks.
TarrayDD booksteincoordinates(const TarrayDD& data, int R, int C, const TStringList& rownames);

}  // namespace stelk
