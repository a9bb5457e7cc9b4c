// The "Pie chart" window: one pie per selected column, side by side, with
// optional doughnut holes, exploded slices, row labels and a legend.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QComboBox;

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
};

}  // namespace stelk
