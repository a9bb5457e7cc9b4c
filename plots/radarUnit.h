// The radar chart window: one spoke per variable (or, for a single column,
// per row), each row a closed polygon with its vertices on the spokes at
// the row's values, with a radar or polar grid.
#pragma once

#include "forms/graphFrame.h"

class QGroupBox;

namespace stelk {

class TradarForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TradarForm(QWidget* owner);

    QGroupBox* typeGroup = nullptr;
    QRadioButton* typeNonebutton = nullptr;
    QRadioButton* typeRadarbutton = nullptr;
    QRadioButton* typePolarbutton = nullptr;
    QGroupBox* densityGroup = nullptr;
    QRadioButton* densityCoarsebutton = nullptr;
    QRadioButton* densityFinebutton = nullptr;
    QCheckBox* pointsCheck = nullptr;

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
