// The "Matrix plot" window: the selected block as a colour-mapped image,
// one cell per value, optionally smoothed, with contours and with column and
// row names along the axes.
#pragma once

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
    void columnsplot() override;
};

}  // namespace stelk
