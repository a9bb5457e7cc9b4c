// What the landmark and shape windows draw and tabulate alike:
//
// * The two-dimensional deformation plot: the deformed landmarks as black
//   dots, the landmark links of the document through them, the thin-plate
//   spline grid that carries the reference configuration onto the deformed
//   one, and displacement vectors. The windows differ only in the vectors'
//   colour and width, in when the grid is coloured by expansion, and in
//   the grid's region, which is either kept from the first drawing after a
//   computation or given by the window.
// * The scree plot of the percentages of variance, with bootstrap bars and
//   the broken stick.
// * The score and loading tables of the component windows.
// * The busy state with the spinning indicator.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QWidget;

namespace stelk {

class TanalysisForm;
class TvirtualGrid;

// The grid's region in the world coordinates of a deformation plot. A region
// marked fresh is taken, at the next drawing, from the autoscaled extent of
// the landmarks and links drawn, and kept from then on.
struct DeformationRegion {
    bool fresh = true;
    double xstart = 0, ystart = 0, xend = 0, yend = 0;
};

struct DeformationPlot {
    int K = 0;             // landmarks
    TarrayD x0, y0;        // the reference configuration, 1..K
    TarrayD x1, y1;        // the deformed configuration, 1..K
    const std::vector<std::vector<int>>* links = nullptr;  // the document's landmark links
    bool showlinks = true;
    bool grid = true;           // the thin-plate spline grid
    bool expansion = false;     // its cells coloured by expansion factor
    int gridlines = 20;         // lines of the grid each way
    bool vectors = true;
    TColor vectorcolour = 0xFF000000u;
    double vectorwidth = -1;    // -1: the pen's width
};

// Dots, links, grid and vectors in that order (the grid over region, which
// is settled first when fresh; none for fewer than three landmarks). The caller has begun the plot and set its
// scale; it autoscales and ends it.
void plotdeformation(grcontext& g, const DeformationPlot& p, DeformationRegion& region);
// The links through the configuration (x, y) of K landmarks: an entry of two
// numbers is a line, of more a closed outline; a number above K counts as K,
// an entry with fewer than two numbers or a number below 1 draws nothing.
void plotlandmarklinks(grcontext& g, const TarrayD& x, const TarrayD& y, int K,
                       const std::vector<std::vector<int>>& links);

// The percentages 100 d_j / sum |d| of components 1..n as a blue line with
// dots, bars from lo to hi at each component when bars (bootstrap limits),
// the broken-stick percentages as a red dash-dot line when brokenstick; the
// x range 0..n + 1 with one tick per component up to 18 components. The
// caller has begun the plot; it ends it.
void plotscree(grcontext& g, const TarrayD& d, int n, bool bars, const TarrayD& lo, const TarrayD& hi,
               bool brokenstick);

// A component table: rowheads.size() + 1 rows and colheads.size() + 1
// columns, the headers in row 0 and column 0 (cell (0, 0) empty) and
// value(i, c) (i, c from 1) through myfloat with precision 5. A table of a
// few thousand specimens by hundreds of components is formatted only where
// it is shown: value is called then, so what it reads must stay in place
// until the next fill, or until clearcomponenttable.
void fillcomponenttable(TvirtualGrid* grid, const QStringList& rowheads, const QStringList& colheads,
                        std::function<double(int i, int c)> value);
// Empties the table: for when the results its cells read are replaced.
void clearcomponenttable(TvirtualGrid* grid);

// Runs work in the window's busy state (runbusy) with the spinning
// indicator shown in place of the progress bar.
bool runspinning(TanalysisForm& form, QWidget* indicator, const std::function<void(const std::function<void(int)>&)>& work,
                 std::vector<QWidget*> controls);

}  // namespace stelk
