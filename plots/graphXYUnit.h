// The "XY graph" window: pairs of selected columns (x, y) as points with
// the rows' symbols, optional lines, silhouettes, labels, group hulls,
// ellipses, spanning tree, legends and the van Krevelen type curves.
#pragma once

#include "forms/graphFrame.h"

class QCheckBox;
class QLabel;

namespace stelk {

class TgraphXYForm : public TgraphFrame {
    Q_OBJECT
public:
    explicit TgraphXYForm(QWidget* owner);

    QCheckBox* pointsCheck = nullptr;
    QCheckBox* lineCheck = nullptr;
    QCheckBox* silhouetteCheck = nullptr;
    QCheckBox* logCheck = nullptr;
    QCheckBox* avgCheck = nullptr;
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QCheckBox* mstCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* grouplabelsCheck = nullptr;
    QCheckBox* grouplegendCheck = nullptr;
    QCheckBox* vankrevelenCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* columnCheck = nullptr;

    int N2 = 0;  // number of (x, y) pairs

    void execute();
    void columnsplot() override;
    void columnCheckChange();
};

// The symbol of pair p (from 1) when pairs are told apart by symbol.
QString pairsymbol(int p);

// The three van Krevelen type curves with their labels (red, layer 1).
void addvankrevelen(grcontext& g, bool flip);

}  // namespace stelk
