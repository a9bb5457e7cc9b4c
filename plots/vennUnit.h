// The "Venn diagram" window: two, three or four sets from raw membership
// data (one row per item, one column per set) or from counts tallied per
// region. Two sets are two circles, three sets three circles whose areas can
// follow the counts (plots/vennGeometry.h), four sets four fixed ellipses;
// each region's count is written into it, a grey box can stand for the
// items in none of the sets, and a legend names the sets by their colours.
#pragma once

#include <QPointF>
#include <QStringList>
#include <array>
#include <vector>

#include "forms/graphFrame.h"
#include "plots/vennGeometry.h"

class QCheckBox;

namespace stelk {

// Counts of the membership patterns of raw data in columns 1..sets of the
// block: pattern bit k - 1 set when the row is a member of set k (a value
// above 0; 0, an empty cell and "?" are not). A row with a negative value
// counts nowhere. Index 0 is the rows in none of the sets.
std::array<double, 16> vennpatterns(const Tmyarray& a, int sets);
// The names the legend gives the sets: the column names of raw data,
// "Set 1", "Set 2", ... for counts tallied per region.
QStringList vennsetnames(const Tmyarray& a, int sets);

class TvennForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TvennForm(QWidget* owner);

    QCheckBox* proportionalCheck = nullptr;
    QCheckBox* outsideboxCheck = nullptr;
    QCheckBox* numbersCheck = nullptr;

    int numsets = 0;
    bool haveoutside = false;
    double c100 = 0, c010 = 0, c110 = 0, c001 = 0, c101 = 0, c011 = 0, c111 = 0, c000 = 0;

    void execute();
    void columnsplot() override;
    void plot2(grcontext& g);
    void plot3(grcontext& g);
    void plot4(grcontext& g);

private:
    // A region's count (index: its membership pattern less 1, as
    // venn::widest_point takes it), whether it is written, and where it
    // stands when its region is too small to measure.
    struct regioncount {
        int index = 0;
        double n = 0;
        bool shown = true;
        QPointF fallback;
    };
    void count(grcontext& g, double x, double y, double n);
    // The count of a region too thin to hold it, beside the first `sets`
    // circles on the ray from their middle (mx, my) through its place
    // (x, y) in the region, and tied to that place; where it stands.
    QPointF countoutside(grcontext& g, const venn::Tcircles3& c, int sets, double mx, double my, double reach, double x,
                         double y, double n);
    // Writes the counts of the diagram of the first `sets` circles, each
    // at the centre of the largest disc its region holds, or, where that
    // disc is too small for a number, led out beside the circles; the
    // range (xmin..ymax, the circles' or the box's) grows to hold those.
    void placecounts(grcontext& g, const venn::Tcircles3& c, int sets, const std::vector<regioncount>& counts,
                     double& xmin, double& xmax, double& ymin, double& ymax);
};

}  // namespace stelk
