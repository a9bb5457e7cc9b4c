// The discriminant analysis window: canonical variates of the groups of the
// first group column, their scores, loadings and centroids, classification
// of every row with a jackknifed check and the confusion matrix, and a
// scatter plot of the scores (for two groups, histograms of the single
// discriminant axis).
#pragma once

#include <optional>

#include <QList>

#include "analyses/ordination/discrimCompute.h"
#include "forms/ordinationFrame.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

class TdiscrimForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TdiscrimForm(QWidget* owner);
    ~TdiscrimForm() override;

    // Plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QLabel* yaxisLabel = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QLabel* binsLabel = nullptr;
    QSpinBox* binsSpin = nullptr;
    QCheckBox* biplotCheck = nullptr;
    QLabel *e1Label = nullptr, *e2Label = nullptr, *e3Label = nullptr, *e4Label = nullptr;
    QLabel *p1Label = nullptr, *p2Label = nullptr, *p3Label = nullptr, *p4Label = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Result tabs.
    // The tables of one row per case are virtual: thousands of rows open at once.
    TvirtualGrid* scoreGrid = nullptr;
    QRadioButton* matCRadio = nullptr;
    QRadioButton* matWCRadio = nullptr;
    QTableWidget* loadGrid = nullptr;
    TvirtualGrid* classGrid = nullptr;
    QTableWidget* confusGrid = nullptr;
    QCheckBox* jackCheck = nullptr;
    QLabel* percLabel = nullptr;
    QTableWidget* centroidGrid = nullptr;

    void execute();
    void columnsplot();
    void fillscoretable();
    void filloadtable();
    void fillclasstable(int errtype);
    void fillconfustable();
    void fillcentroidtable();

    // The last results (read by the tests).
    const CvaResult& results() const { return res; }
    bool iscomputed() const { return computed; }
    int numbins = 10;
    double startbin = 0, endbin = 0;

private:
    void preparecontrols(int G, int K);
    QString groupname(int g) const;

    int m = 0, n = 0;
    bool computed = false;
    // The rows' own colours do not tell the groups apart: the score plot
    // draws each group in its palette colour.
    bool groupcolours_ = false;
    // Nor do their symbols: where the palette's colours run out, a group in
    // a later round takes that round's symbol in place of the sheet's one
    // symbol (kept here, so that a change of palette starts from it again).
    std::optional<QString> sheetsymbol_;
    CvaResult res;
    // The eigenvalue panel's rows 1..4: number, eigenvalue and percentage.
    QList<QWidget*> eigrow[4];
};

}  // namespace stelk
