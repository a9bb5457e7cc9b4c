// The alpha diversity indices window: sixteen indices for every selected
// column of counts (one sample per column, one taxon per row), with 95 %
// limits by bootstrap or analytic formulas, and a plot of one index across
// the samples. The indices themselves are computed in diversityCompute.
#pragma once

#include <QStringList>
#include <vector>

#include "analyses/diversity/diversityCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

class TdiversityForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdiversityForm(QWidget* owner);
    ~TdiversityForm() override;

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItemSummary = nullptr;  // "Numbers"
    QWidget* TabItemScatter = nullptr;  // "Plot"
    QTableWidget* divGrid = nullptr;
    QComboBox* bootCombo = nullptr;
    QSpinBox* bootEdit = nullptr;
    QCheckBox* unbiasCheck = nullptr;
    QCheckBox* chaoShannonCheck = nullptr;
    QCheckBox* log2Check = nullptr;
    QPushButton* computeButton = nullptr;

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* indexCombo = nullptr;
    QCheckBox* errorCheck = nullptr;
    QCheckBox* fenceCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void compute();
    void fillgrid();
    void columnsplot();
    void computeButtonClick() { compute(); }
    void graphsetButtonClick();

    // The results of the last complete computation, samples from 0.
    const std::vector<DiversityEstimates>& estimates() const { return est_; }
    const std::vector<DiversityLimits>& bootlimits() const { return boot_; }
    int BOOTREP = 9999;
    bool haveboot = false;

protected:
    QWidget* currentOutput() const override;

private:
    // The lower and upper limit of one index of sample c as the grid and the
    // plot show them; false when the index has none.
    bool limitsof(int c, DivIndex index, double& lo, double& hi) const;

    TcolumnsP columns;
    int ncols = 0;
    // What the shown results were computed with: the grid and the plot
    // describe one computation even when an option has changed since.
    std::vector<DiversityEstimates> est_;
    std::vector<DiversityLimits> boot_;
    QStringList names_;
    DivCiType ci_ = DivCiType::None;
    DiversityOptions opt_;
    bool log2_ = false;
};

}  // namespace stelk
