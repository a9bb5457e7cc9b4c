// The vector plot window: one arrow per row from its position (x, y),
// ending by its components (dx, dy) or by an angle and a length, with an
// optional line width per row, labels, head size and style, and a length
// scale of ten to the power of "Scale:".
#pragma once

#include "forms/graphFrame.h"

class QDoubleSpinBox;
class QSpinBox;

namespace stelk {

class TvectorForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TvectorForm(QWidget* owner);

    QSpinBox* headComboTrack = nullptr;
    QDoubleSpinBox* scaleComboTrack = nullptr;
    QCheckBox* filledCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* anglesCheck = nullptr;

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
