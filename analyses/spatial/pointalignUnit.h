// Point alignments: for each point at least the search radius inside the
// points' bounding box, the directions to its neighbours within the radius
// are taken as axial data (doubled), and a preferred orientation is tested
// by the modified Rayleigh statistic S* = (2n - 1) R^2 + n R^4 / 2 (Jupp
// 2001, Mardia & Jupp 2000 eq. 6.3.6), p = exp(-S*/2), with tabled critical
// values of R for two to seven neighbours. A point is an alignment when p
// is below alpha and, with the dispersion filter, its neighbours' mean
// distance lies strictly between 0.6 and 0.74 of the radius (about 2/3 for
// points spread evenly along a line through it).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "forms/timeseriesFrame.h"
#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLineEdit;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

struct AlignPoints {
    int NP = 0;
    TarrayD x, y;  // 1..NP, the rows with both values, in sheet order
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// The test around point k with radius R.
struct AlignTest {
    int n = 0;              // neighbours closer than R
    double Rbar = 0;        // mean resultant length of the doubled directions
    double orientation = 0; // radians, half the mean doubled direction
    double p = 1;
    double relmean = 0;     // mean neighbour distance / R
};

bool insideboundary(const AlignPoints& pts, int k, double R);
AlignTest insidecircle(const AlignPoints& pts, int k, double R);

struct AlignResult {
    std::vector<int> alignindex;     // point of each alignment
    std::vector<double> thetavec;    // its orientation, radians
    int numlines() const { return static_cast<int>(alignindex.size()); }
};

// Every point inside the boundary tested in order. A point with fewer than
// two neighbours has no orientation and is never an alignment.
// progress (on the calling thread, between batches of points) may throw
// to stop.
AlignResult pointalignments(const AlignPoints& pts, double R, double alpha, bool dispersion,
                            const std::function<void(int percent)>& progress = {});

// ---- Window half -------------------------------------------------------------------

class TpointalignForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TpointalignForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QLineEdit* radiusEdit = nullptr;
    QLineEdit* alphaEdit = nullptr;
    QCheckBox* dispersionCheck = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    void execute();
    // False when the radius or level cannot be read or the search was
    // stopped: the results shown stay.
    bool compute();
    void columnsplot();
    void filltable();

    const AlignPoints& points() const { return pts; }
    const AlignResult& result() const { return res; }
    double radius() const { return R; }

private:
    AlignPoints pts;
    AlignResult res;
    // The points' dots, made on the pool with the alignments and handed to
    // the next plot (empty once taken).
    std::shared_ptr<grobjectlist> dots_;
    double R = 0;
    double alpha = 0.1;
    bool autoradius = false;
};

}  // namespace stelk
