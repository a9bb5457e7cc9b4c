// The "XY graph with error bars" window: groups of four selected columns
// (x, y, error of x, error of y) as points with error bars.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QGroupBox;

namespace stelk {

class TgraphXYerrorForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TgraphXYerrorForm(QWidget* owner);

    QGroupBox* styleGroupBox = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* linesCheck = nullptr;
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QCheckBox* mstCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* grouplabelsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;

    int N2 = 0;  // number of series (groups of four columns)

    void execute();
    void columnsplot() override;
};

// The error bars of one series: an x bar (x - ex .. x + ex at y) and a y bar
// (y - ey .. y + ey at x) for each row whose error is positive and whose
// point and error are present; black, layer 1, across when flipped.
void adderrorbars(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayD& ex, const TarrayD& ey, bool flip);

}  // namespace stelk
