// The redundancy analysis window: the response variables fitted to the
// explanatory variables and the fitted values ordinated, with the triplot
// of responses, sites and explanatory variables, the score and eigenvalue
// tables and the overall test of the fit.
#pragma once

#include "analyses/ordination/rdaCompute.h"
#include "forms/ordinationFrame.h"

class QComboBox;
class QDoubleSpinBox;

namespace stelk {

class grpaintbox;

class TrdaForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TrdaForm(QWidget* owner);
    ~TrdaForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* rowCheck = nullptr;
    QCheckBox* rowlabelsCheck = nullptr;
    QCheckBox* dotCheck = nullptr;
    QCheckBox* labelCheck = nullptr;
    QCheckBox* triplotCheck = nullptr;
    QCheckBox* scalingCheck = nullptr;
    QCheckBox* fittedCheck = nullptr;
    QDoubleSpinBox* colSpin = nullptr;
    QDoubleSpinBox* triplotSpin = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;

    // Outcome of the last computation: 0 success, 1 X'X not invertible,
    // 2 and 3 a decomposition failed, stoppedrun when the user stopped it
    // (the window stays open, without results).
    int err = 0;
    static constexpr int stoppedrun = -1;

    void execute();
    void compute();
    void scatplot();
    void fillgrid1();
    void fillgrid2();

    bool isComputed() const { return computed; }
    const RdaResult& results() const { return res; }

    // Scores as shown (k a canonical axis, or a residual axis for the
    // residual forms), with the current scaling and fitted-score options.
    double responsescore(int j, int k) const;
    double sitescore(int i, int k) const;  // i = 1..N+Nmyst
    double explscore(int i, int k) const;

private:
    int M = 0, N = 0, Nmyst = 0, P = 0, numaxes = 0, numnon = 0;
    bool computed = false;
    RdaResult res;
};

}  // namespace stelk
