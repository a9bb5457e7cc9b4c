// The "Ternary plot" window: rows of three components as points in an
// equilateral triangle, optionally with a fourth column as bubbles or as a
// gridded colour map, a point-density map, the triangle's percentage grid,
// row labels, group hulls, group labels and a group legend.
#pragma once

#include "forms/graphFrame.h"
#include "forms/ternarymaps.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

// The bubble scale of the size box value S: 10^((S - 50)/25) / 1000.
double ternarybubblefactor(int S);
// The bubble size box's start for a table of four columns: the S (0..100)
// at which the largest value's bubble has a radius of about 0.08 of the
// triangle's side; 50 when no row has a value.
int ternarybubblestart(const Tmyarray& a);

class TternaryForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TternaryForm(QWidget* owner);

    QCheckBox* labelsCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QCheckBox* finegridCheck = nullptr;
    QGroupBox* GroupBox1 = nullptr;  // "Fourth column as"
    QRadioButton* bubblesRadio = nullptr;
    QRadioButton* mapRadio = nullptr;
    QLabel* bubbleLabel = nullptr;
    QSpinBox* bubbleComboTrackBar = nullptr;  // read at each re-plot
    QCheckBox* subtractCheck = nullptr;
    QCheckBox* grouplabelsCheck = nullptr;
    QCheckBox* densityCheck = nullptr;
    QCheckBox* grouplegendCheck = nullptr;

    int M2 = 0;  // distinct points of the gridded map

    void execute();
    void columnsplot() override;

private:
    void showbubbleoptions(bool shown);
    // The maps' grids, kept while the data stay the same.
    Tternarymapcache gridcache, densitycache;
};

}  // namespace stelk
