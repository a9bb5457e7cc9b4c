// The "Pie chart" window: one pie per selected column, in rows and columns
// that use the box, with optional doughnut holes, exploded slices, row
// labels and a legend.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QComboBox;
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

    // How the pies stand in the box: in rows of `columns`, with `room`
    // world units around each (the radius is 100) for the pulled out
    // slices and the row labels.
    struct arrangement {
        int columns = 1;
        double room = 116;
        double scale = 1;   // pixels per world unit the pies then have
        double height = 0;  // pixels of height the figure then fills
        bool operator==(const arrangement& o) const { return columns == o.columns && room == o.room; }
    };
    // The arrangement that gives the pies of `count` columns the most room
    // in a box of w x h pixels (with `legend` pixels above them and a title
    // line of `title` pixels over each pie): the widest room for the row
    // labels that still lets every pie be 60 pixels across, else the
    // largest pies.
    static arrangement arrange(int count, bool labels, double w, double h, double legend, double title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    arrangement arranged_;
    QScrollArea* boxScroll_ = nullptr;  // holds the paint box when it needs more room than the window has
    // The arrangement for a box of w x h pixels, with the legend laid out
    // for a box `legendh` high (h when negative); the pies' size in pixels
    // in `pie`.
    arrangement arrangeforbox(double w, double h, double* pie = nullptr, double legendh = -1) const;
    // The least height of a box of width w whose pies are 60 pixels across
    // and whose legend keeps every entry's name.
    int leastheight(double w) const;
    // Whether the legend, laid out as the render lays it out on a box of
    // w x h, keeps a name for every entry.
    bool legendnamed(double w, double h) const;
};

}  // namespace stelk
