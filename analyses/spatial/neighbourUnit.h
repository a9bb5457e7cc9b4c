// Nearest-neighbour analysis of a point pattern: each point's nearest
// neighbour, and the mean nearest-neighbour distance against its
// expectation for a Poisson process of the same density (Clark & Evans'
// ratio R, the normal score Z and its two-sided p), with the area from the
// convex hull or the bounding rectangle and three edge corrections.
#pragma once

#include <QString>
#include <functional>

#include "forms/analysiscommon.h"
#include "analyses/spatial/pointsForm.h"
#include "numlib/arrays.h"

class QComboBox;
class QSpinBox;

namespace stelk {

class TvirtualGrid;

class grpaintbox;
class TreportView;

// ---- Compute half ---------------------------------------------------------------

enum class NnArea { ConvexHull = 0, Rectangle = 1 };
enum class NnEdge { None = 0, WrapAround = 1, Donnelly = 2 };

struct NeighbourResult {
    int N = 0;
    double W = 0, H = 0;  // extents of the bounding box
    double A = 0;         // area used
    TarrayD nndists;      // 1..N
    TarrayD directions;   // 1..N, degrees 0..180 (an axis, east 0, north 90)
    double dmean = 0, delta = 0, SE = 0;
    double R = 0, Z = 0, p = 1;
};

// The area of the convex hull of x[1..N], y[1..N] (the library's hull, which
// keeps both ends of an edge that holds three or more points).
double convexarea(const TarrayD& x, const TarrayD& y);

// False when the area is not positive ("Zero area"); points whose squared
// distances leave the range of doubles are refused (StelkError,
// toolargemessage). Each point's nearest neighbour is the first of the other
// points (in row order) at the smallest distance; with wrap-around the
// differences are taken across the bounding box's edges. progress, when
// given, hears the percentage of the points done every few thousand points
// and may throw to end the search. Clark & Evans, Ecology 35 (1954) 445;
// Donnelly, in Simulation Methods in Archaeology (1978).
bool computeneighbour(const TarrayD& x, const TarrayD& y, NnArea area, NnEdge edge, NeighbourResult& r,
                      const std::function<void(int percent)>& progress = {});
QString neighbourreport(const NeighbourResult& r, NnEdge edge, const NumFormat& fmt);

// ---- Window half -------------------------------------------------------------------

class TneighbourForm : public TpairsForm {
    Q_OBJECT
public:
    explicit TneighbourForm(QWidget* owner);
    void execute();
    // The search on the points shown, or on new ones: false when it was
    // stopped (the results shown stay).
    void compute();
    bool compute(const TarrayD& x, const TarrayD& y);
    void columnsplot();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* areaCombo = nullptr;
    QComboBox* edgeCombo = nullptr;
    QSpinBox* binsSpin = nullptr;
    QPushButton* graphsetButton = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;
    // One row per point: formatted when shown, so a pattern of hundreds of
    // thousands of points fills it at once.
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const NeighbourResult& result() const { return res_; }

private:
    TarrayD vec1_, vec2_;
    NeighbourResult res_;
};

}  // namespace stelk
