// The non-metric multidimensional scaling window: the rows of the selection
// ordered in two or three dimensions so that their distances follow the
// rank order of a chosen distance index, optionally with leading columns set
// aside as environmental variables drawn as correlation arrows. Scatter
// plot, score tables, Shepard plot with stress and per-axis R^2, and the
// spread of each group about its centroid. Computes when "Compute" is
// pressed.
#pragma once

#include "analyses/ordination/nmdsCompute.h"
#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;

class TnmdsForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TnmdsForm(QWidget* owner);
    ~TnmdsForm() override;

    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QRadioButton* dim2DRadio = nullptr;
    QRadioButton* dim3DRadio = nullptr;
    QSpinBox* envirNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QGroupBox* axesGroup = nullptr;
    QRadioButton* ax12Radio = nullptr;
    QRadioButton* ax23Radio = nullptr;
    QCheckBox* speciesCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores tab.
    QComboBox* dataCombo = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    // Shepard plot tab.
    grpaintbox* PaintBox2 = nullptr;
    QLabel* stressLabel = nullptr;
    QLabel* R2Label1 = nullptr;
    QLabel* R2Label2 = nullptr;
    QLabel* R2Caption3 = nullptr;
    QLabel* R2Label3 = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Variance tab.
    QTableWidget* TMSFNCGrid2 = nullptr;

    void execute();
    void recompute();
    void plotplot();
    void plotshepard();
    void fillscores();
    void fillvariance();

    // The last results (read by the tests).
    const NmdsResult& results() const { return res; }
    const TarrayDD& distances() const { return carr; }
    bool iscomputed() const { return computed; }
    int numdim = 0;
    int envN = 0;
    int Nglobal = 0;

private:
    int M = 0, N = 0;
    TarrayDD carr;
    NmdsResult res;
    bool computed = false;
};

}  // namespace stelk
