// Lines and planes on a lower-hemisphere stereonet (equal area or equal
// angle), as points or great circles, with their vector mean, Kamb density
// contours and a density map, and Bingham's test of uniformity.
#pragma once

#include <functional>

#include <QString>
#include <vector>

#include "app/selection.h"
#include "analyses/spatial/pointsForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace stelk {

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// Data formats of the two angle columns.
enum class SphFormat { TrendPlunge = 0, DipAzimDip = 1, StrikeDip = 2 };

// Trend and plunge (degrees) of a datum; planes give their pole with a
// negative (upward) plunge.
void sphtrendplunge(double d1, double d2, SphFormat format, double& T, double& P);
// The unit vector (east, north, up) of trend T and plunge P (degrees).
void sphvector(double T, double P, double& east, double& north, double& up);

// Vector statistics of k directions: a[i][1] colatitude, a[i][2] azimuth
// (radians), a[i][3] a weight when cond. p[1..12]: sum of weights, mean
// colatitude and azimuth (radians), resultant length, mean resultant
// length, mean vector (3), mean direction cosines (3), concentration;
// t[1..6]: the orientation matrix xx, xy, xz, yy, yz, zz over the weight
// sum. ifault: 0 fine, 1 no resultant (mean not set), 2 no weight, 4
// concentration not estimated. The mean azimuth is atan2 of the direction
// cosines, so that lines trending 0 or 180 never meet a cosine beyond 1.
// Reference: Fisher, Lewis & Embleton, Statistical Analysis of Spherical
// Data (1987), 3.2 and 5.3.
void sphstat(const TarrayDD& a, int k, bool cond, TarrayD& p, TarrayD& t, int& ifault);

// The mean direction of sphstat in the data format: "trend; plunge" (or dip
// azimuth and dip, strike and dip), each rounded to 3 significant digits
// and shown with one decimal and the given mark; "undefined" for ifault 1.
QString sphmeantext(const TarrayD& p, int ifault, SphFormat format, char mark);

// Bingham's test of uniformity from the orientation matrix t[1..6] of n
// data: S = 7.5 n (sum of squared eigenvalues - 1/3), the small-sample
// S*, and p from chi-square with 5 df (of S when n > 50 or S > 30, else of
// S*). Reference: Mardia & Jupp (2000), 10.7.1.
struct BinghamResult {
    double S = 0, Sstar = 0, p = 1;
    bool sstarshown = true;  // false when S > 30 ("N/A")
    int err = 0;             // the decomposition failed
};
BinghamResult binghamtest(const TarrayD& t, int n);

// Projections of the lower hemisphere onto the unit net: proj 1 equal area
// (Schmidt), 2 equal angle (Wulff). An upward vector is turned to its
// antipode; false only for a vector that still points up.
bool SphereProject2(double dcx, double dcy, double dcz, double& x, double& y, int proj);
// The inverse: the vector (east, north, up) of the net point (x, y).
void SphereBProject(double x, double y, double& dc0, double& dc1, double& dc2, int proj);

// The great circle of the plane whose pole has trend T and plunge P, as 61
// points on a net of the given radius (x[1..61], y[1..61]). A vertical
// plane gives the diameter along its strike.
void greatcircle(double T, double P, int proj, double radius, TarrayD& x, TarrayD& y);

// Kamb density of the n unit vectors data[i][0..2] (i = 0..n-1) at the
// nGrid x nGrid nodes of the square -1..1 (grid[i][j], node X = -1 + i
// step, Y = -1 + j step), in standard deviations above the count expected
// for uniform data. smooth 1 inverse area, 2 inverse area squared, 3
// exponential. Reference: Kamb, J. Geophys. Res. 64 (1959) 1891; Vollmer,
// Comput. Geosci. 21 (1995) 31. progress(-1), when set, is called
// between rows of nodes (it may stop the work by throwing).
void GridKamb(const TarrayDD& data, int n, int nGrid, double sigma, int smooth, int proj, TarrayDD& grid,
              double& zMin, double& zMax, const std::function<void(int)>& progress = {});

// Marching squares: the contour segments of one level over the grid laid on
// the square (x1, y1)-(x2, y2), each clipped to the circle of the given
// radius about the origin.
struct SphSegment {
    double x1, y1, x2, y2;
};
std::vector<SphSegment> ContourGrid(const TarrayDD& grid, int nGrid, double x1, double y1, double x2, double y2,
                                    double level, double radius);
// The crossing of the level on the edge (x1, y1, z1)-(x2, y2, z2).
bool Interpolate(double x1, double y1, double z1, double x2, double y2, double z2, double& x, double& y, double z);
// Clips the segment to the circle of radius r in place; false when nothing
// of it lies inside.
bool ClipLineCircle(double& x1, double& y1, double& x2, double& y2, double r);
// The parameters t1 <= t2 where the line through the segment meets the
// circle of radius r about the origin; false when it does not.
bool LineCircleInt(double x1, double y1, double x2, double y2, double r, double& t1, double& t2);

// ---- Window half -------------------------------------------------------------------

class TsphericalForm : public TpairsForm {
    Q_OBJECT
public:
    explicit TsphericalForm(QWidget* owner);
    void execute();
    // False when nothing was drawn (no data, or a Stop while the plot of
    // many data was made).
    bool columnsplot();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* formatCombo = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* contourCheck = nullptr;
    QCheckBox* mapCheck = nullptr;
    QCheckBox* meanCheck = nullptr;
    QCheckBox* planeCheck = nullptr;
    QLabel* meanLabel = nullptr;
    QComboBox* projectCombo = nullptr;
    QComboBox* smoothCombo = nullptr;
    QLabel* sLabel = nullptr;
    QLabel* ssLabel = nullptr;
    QLabel* pLabel = nullptr;
    QPushButton* graphsetButton = nullptr;

    int nData = 0;
    const TarrayDD& densitygrid() const { return grid; }

private:
    TarrayD vec1, vec2;
    TarrayI rows;  // block row of each datum
    TarrayDD data, grid;
    // The next plot is of a new selection: made with default settings.
    bool freshplot_ = false;
};

}  // namespace stelk
