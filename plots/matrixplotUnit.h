// The "Matrix plot" window: the selected block as a colour-mapped image,
// one cell per value, optionally smoothed, with contours and with column and
// row names along the axes.
#pragma once

#include <memory>

#include "forms/graphFrame.h"

class QCheckBox;

namespace stelk {

// The smallest and largest present value of rows 1.. and columns 1.. of a
// block; 0 and 1 when no value is present.
void knownrange(const TarrayDD& values, double& lo, double& hi);

class TmatrixplotForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TmatrixplotForm(QWidget* owner);

    QCheckBox* interCheck = nullptr;
    QCheckBox* contoursCheck = nullptr;
    QCheckBox* xlabelsCheck = nullptr;
    QCheckBox* ylabelsCheck = nullptr;

    void execute();
    // The picture of the kept block: the image, its bands' names and the
    // contours of a large block are made on the pool, with the bar and
    // Stop; a stopped plot leaves the graph and the boxes as they were.
    void columnsplot() override;

protected:
    void releasedata() override;

private:
    // The block, shared with the plot made on the pool (a new selection
    // does not change it under the plot).
    std::shared_ptr<const Tmyarray> block_;
    // The plots begun: one that a later plot overtook is not shown.
    int plots_ = 0;
    // What the boxes asked of the graph on view.
    struct Tdrawn {
        bool inter = false, contours = false, xlabels = false, ylabels = false;
    } drawn_;
};

}  // namespace stelk
