// The canonical correspondence window: species counts ordinated under the
// constraint of environmental variables, with the triplot of species,
// sites and environmental vectors, the score and eigenvalue tables and the
// permutation test of the axes.
#pragma once

#include "analyses/ordination/ccaCompute.h"
#include "forms/ordinationFrame.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace stelk {

class grpaintbox;

class TccaForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TccaForm(QWidget* owner);
    ~TccaForm() override;

    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* rowCheck = nullptr;
    QCheckBox* rowlabelsCheck = nullptr;
    QCheckBox* dotCheck = nullptr;
    QCheckBox* labelCheck = nullptr;
    QCheckBox* triplotCheck = nullptr;
    QCheckBox* scalingCheck = nullptr;
    QDoubleSpinBox* triplotSpin = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Tables.
    QTableWidget* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;
    QTableWidget* TMSFNCGrid3 = nullptr;
    // Permutation tab.
    QSpinBox* permNumber = nullptr;
    QPushButton* permButton = nullptr;
    QLabel* traceLabel = nullptr;
    QLabel* tracepLabel = nullptr;

    // Outcome of the last computation: 0 success, 1 failure.
    int err = 0;

    void execute();
    void compute();
    void permutation();
    void scatplot();
    void fillgrid1();
    void fillgrid2();
    void fillgrid3();

    bool isComputed() const { return computed; }
    const CcaResult& results() const { return res; }

private:
    int M = 0, N = 0, Nmyst = 0, P = 0, numaxes = 0;
    bool computed = false;
    CcaResult res;
    CcaPermResult perm;
};

}  // namespace stelk
