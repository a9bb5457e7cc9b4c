// The principal components window: eigenvalues, scores and loadings of
// the selected columns on the covariance or correlation matrix, with group
// options, supplementary variables, missing-value imputation, a row
// bootstrap, the scatter, loadings and scree plots and the sphericity tests.
#pragma once

#include "analyses/ordination/pcaCompute.h"
#include "forms/ordinationFrame.h"
#include "forms/scatter3d.h"

#include <memory>

class QComboBox;
class QGroupBox;
class QRadioButton;
class QSpinBox;

namespace stelk {

class TvirtualGrid;

class grpaintbox;
class T3dpanel;
class TViewport3D;

class TpcaForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TpcaForm(QWidget* owner);
    ~TpcaForm() override;

    // Summary tab and its options.
    QTableWidget* summaryGrid = nullptr;
    QComboBox* matrixCombo = nullptr;
    QComboBox* groupsCombo = nullptr;
    QComboBox* missingCombo = nullptr;
    QSpinBox* envirNumber = nullptr;
    QSpinBox* bootNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* biplotCheck = nullptr;
    QCheckBox* triplotCheck = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores and Loadings tables.
    // Scores: one row per sheet row, so a virtual grid (no item per cell).
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    // Loadings: a row per column of the selection, so a virtual grid too.
    TvirtualGrid* TMSFNCGrid2 = nullptr;
    // Loadings plot tab.
    grpaintbox* PaintBox2 = nullptr;
    QGroupBox* valuesGroup = nullptr;
    QRadioButton* coeffRadio = nullptr;
    QRadioButton* corrRadio = nullptr;
    QComboBox* compoCombo = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Scree plot tab.
    grpaintbox* PaintBox3 = nullptr;
    QCheckBox* brstickCheck = nullptr;
    QCheckBox* guttmanCheck = nullptr;
    QCheckBox* logCheck = nullptr;
    QPushButton* graphsetButton3 = nullptr;
    // Sphericity tab.
    TreportView* sphericityHTMLText = nullptr;
    // 3D scatter tab: the scores on the first three components.
    TViewport3D* Viewport3D1 = nullptr;
    T3dpanel* panel3d = nullptr;
    Tscatter3dscene scene3d;

    // Outcome of the last computation: 0 success, 1 failure.
    int err = 0;

    void execute();
    void recompute();
    void fillscoretable();
    void filloadtable();
    void columnsplot1();
    void columnsplot2(bool loadtable);
    void columnsplot3();
    // Rebuilds the 3D scatter after a computation with more than two
    // components and fewer than 1000 rows and variables.
    void columnsplot3d();

    const PcaResult& results() const { return res; }
    int bootn() const { return bootn_; }

private:
    enum class Analysis { Done, Refused, Failed };  // Failed: stopped, or no result to show
    PcaOptions options() const;
    // Runs the analysis of data with the bar and Stop; a refusal or failure
    // has been told. texts, when given, receives the texts of data's rows,
    // made in the same busy block.
    Analysis analyse(const Tmyarray& data, PcaResult& r, Tselectiontexts* texts = nullptr);
    // Takes r as the window's results and fills its tables and plots.
    void present(PcaResult r);
    void bootstrap();

    int M = 0, N = 0, nmiss = 0;
    int bootn_ = 0;
    bool computed = false;
    PcaResult res;
    // The scatter plot's row symbols and labels for the components and
    // options it opens with, made in the analysis's busy block: the next
    // plot takes them (or makes its own where they differ).
    struct Tmade;
    std::unique_ptr<Tmade> made_;
};

}  // namespace stelk
