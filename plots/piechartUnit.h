// The "Pie chart" window: one pie per selected column, in rows and columns
// that use the box, with optional doughnut holes, exploded slices, row
// labels and a legend.
#pragma once

#include <vector>

#include "forms/graphFrame.h"

class QCheckBox;
class QComboBox;
class QFontMetricsF;
class QScrollArea;

namespace stelk {

class TpiechartForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TpiechartForm(QWidget* owner);

    QCheckBox* rowlabelsCheck = nullptr;
    QCheckBox* doughCheck = nullptr;
    QCheckBox* explodeCheck = nullptr;
    QComboBox* explodeCombo = nullptr;  // item k pulls out the slice of block row k
    QCheckBox* legendCheck = nullptr;

    void execute();
    void columnsplot() override;

    // What one pie needs around its centre: its disc (world units, the
    // radius 100 and a pulled out slice's 15 more) and its row labels, each
    // anchored at a point in world units from the centre and reaching its
    // width in pixels to one side, its height about that point; its title
    // is `title` pixels wide.
    struct pieroom {
        struct label {
            double x = 0, y = 0;       // the anchor, world units from the centre
            double width = 0, height = 0;  // pixels
            bool right = true;         // drawn from the anchor on, else ending there
        };
        double right = 100, left = 100, up = 100, down = 100;
        std::vector<label> labels;
        double title = 0;
    };
    // How the pies stand in the box: in rows of `columns`, `pitchx` and
    // `pitchy` world units apart (the first pie's centre at 0, 0), in a
    // range that ends where the pies and their labels end, so that the
    // figure stands centred in the box.
    struct arrangement {
        int columns = 1;
        double scale = 1;      // pixels per world unit the pies then have
        double height = 0;     // pixels of height the figure then fills
        double labelroom = 0;  // pixels a label may take; infinite where every name keeps its width
        double pitchx = 0, pitchy = 0;
        double xstart = -100, xend = 100, ystart = -100, yend = 100;
        double titley = 0;     // world units from a pie's centre to its title's
        bool operator==(const arrangement& o) const {
            return columns == o.columns && pitchx == o.pitchx && pitchy == o.pitchy && xstart == o.xstart &&
                   xend == o.xend && ystart == o.ystart && yend == o.yend && titley == o.titley;
        }
    };
    // The arrangement that gives `pies` the most room in a box of w x h
    // pixels (with `legend` pixels above them and, for several pies, a
    // title line of `title` pixels over each): every label whole with the
    // pies at least 60 pixels across where the box allows, the largest
    // such pies; else the widest room for the labels that keeps the pies
    // 60 pixels across; else the largest pies.
    static arrangement arrange(const std::vector<pieroom>& pies, double w, double h, double legend, double title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    arrangement arranged_;
    QScrollArea* boxScroll_ = nullptr;  // holds the paint box when it needs more room than the window has
    // The arrangement for a box of w x h pixels, with the legend laid out
    // for a box `legendh` high (h when negative); the pies' size in pixels
    // in `pie`.
    arrangement arrangeforbox(double w, double h, double* pie = nullptr, double legendh = -1) const;
    // The box's height for the place beside the options: what the pies
    // need, scrolled where the place is lower.
    void fitbox();
    // The least height of a box of width w whose pies are 60 pixels across,
    // whose row labels keep as much of their names as that width allows
    // (all of them where it can), and whose legend keeps every entry's
    // name.
    int leastheight(double w) const;
    // Whether the legend, laid out as the render lays it out on a box of
    // w x h, keeps a name for every entry.
    bool legendnamed(double w, double h) const;
    // The slices of each pie, as drawn: from angle a1 to a2 (degrees,
    // clockwise from the top), the middle angle m (radians), the offset
    // of a pulled out slice and the slice's row (0 for none).
    struct slice {
        double a1, a2, m, dx, dy;
        int row;
    };
    std::vector<std::vector<slice>> pieslices() const;
    // What each pie needs around it, measured with these metrics.
    std::vector<pieroom> pierooms(const QFontMetricsF& fm) const;
};

}  // namespace stelk
