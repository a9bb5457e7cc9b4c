// The "Bubble plot" window: rows of three columns as circles at (x, y)
// whose size, or colour, shows the third value, with row labels, group
// ellipses and the minimal spanning tree of the points.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QLabel;
class QSpinBox;

namespace stelk {

// The bubble size factor of the size box value v: 10^((v - 50)/25).
double bubblefactor(int v);

class TbubbleplotForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TbubbleplotForm(QWidget* owner);

    QCheckBox* labelsCheck = nullptr;
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* mstCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* colorCheck = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* bubbleComboTrackBar = nullptr;  // 0..100
    QCheckBox* subtractCheck = nullptr;

    void execute();
    void columnsplot() override;
};

}  // namespace stelk
