// The "Stacked chart" window: the rows of the selection as stacked bars or
// stacked areas, one series per data column, optionally as percentages of
// the row total and at x positions from the first column.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QComboBox;

namespace stelk {

// The width of the stacked bar of row r (1..n) at the positions x[1..n]:
// 0.6 apart from x values; with them 0.6 of the distance to the only
// neighbour for the first and last row, 0.3 of the distance between the two
// neighbours for the others, and 0.6 for a single row.
double stackedbarwidth(const TarrayD& x, int r, bool xvalues);

class TstackedchartForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TstackedchartForm(QWidget* owner);

    QComboBox* typeComboBox = nullptr;  // "Stacked bar", "Stacked area"
    QCheckBox* flipCheck = nullptr;
    QCheckBox* percCheck = nullptr;
    QCheckBox* xvaluesCheck = nullptr;

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
