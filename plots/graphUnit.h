// The "Graph" window: the selected columns (or rows) as series against
// their index, as lines, points, bars, steps, stems or silhouettes.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QGroupBox;

namespace stelk {

class TgraphForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TgraphForm(QWidget* owner);

    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* lineCheck = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* silhouetteCheck = nullptr;
    QCheckBox* barsCheck = nullptr;
    QCheckBox* stepsCheck = nullptr;
    QCheckBox* stemsCheck = nullptr;
    QCheckBox* logCheck = nullptr;
    QCheckBox* avgCheck = nullptr;
    QCheckBox* xlabelsCheck = nullptr;
    QCheckBox* labelcolorCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* rowsCheck = nullptr;
    // The frame's `arr` holds the block copy drawn in row mode.

    bool groupdata = false;  // columns made by splitting one column by groups

    void execute();
    void columnsplot() override;
    void xlabelsCheckChange();

private:
    void plotrowmode(grcontext& g, bool flip);
    void plotcolumns();
    void keepnamesroom();
};

}  // namespace stelk
