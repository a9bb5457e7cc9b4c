// The polar plot window: series of (angle in degrees, radius) pairs from
// consecutive column pairs, as points, lines, spokes, labels and convex
// hulls over a polar grid, in the mathematical or the geographic
// convention.
#pragma once

#include "forms/graphFrame.h"

class QGroupBox;

namespace stelk {

class TpolarplotForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TpolarplotForm(QWidget* owner);

    QCheckBox* pointsCheck = nullptr;
    QCheckBox* lineCheck = nullptr;
    QCheckBox* arrowCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QCheckBox* geoCheck = nullptr;
    QCheckBox* columnCheck = nullptr;
    QGroupBox* gridGroup = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* coarseRadio = nullptr;
    QRadioButton* fineRadio = nullptr;
    QCheckBox* radvalsCheck = nullptr;

    int N2 = 0;  // number of series

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
