// The several-sample tests window: two or more columns, or one column split
// by its groups, compared by the one-way ANOVA (with Levene, Welch, a
// permutation p and a Bayes factor), Kruskal-Wallis and four pairwise tables.
// Everything is computed once by execute; the options only redisplay.
#pragma once

#include <QStringList>
#include <array>

#include "analyses/univariate/anovaCompute.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace stelk {

class TreportView;
class grpaintbox;

// The plot types of the Residuals tab.
enum class ResidualPlot { NormalProbability = 0, VersusMeans = 1, Histogram = 2 };
extern const std::array<const char*, 3> residualPlotCaptions;
extern const std::array<const char*, 2> tukeyAlgorithmCaptions;
extern const std::array<const char*, 4> mannwhitTableCaptions;
extern const std::array<const char*, 4> dunnsTableCaptions;

class TanovaForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TanovaForm(QWidget* owner);
    ~TanovaForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* anova_HTMLText = nullptr;
    TreportView* kruskal_HTMLText = nullptr;
    QTableWidget* TMSFNCGrid4 = nullptr;  // Effects
    QTableWidget* TMSFNCGrid1 = nullptr;  // Tukey's pairwise
    QTableWidget* TMSFNCGrid2 = nullptr;  // Mann-Whitney pairwise
    QTableWidget* TMSFNCGrid3 = nullptr;  // Dunn's post hoc
    QComboBox* ComboBox2 = nullptr;       // Tukey algorithm
    QComboBox* mannwhitCombo = nullptr;
    QComboBox* dunnsCombo = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* ComboBox1 = nullptr;       // plot type
    QSpinBox* binsSpin = nullptr;
    QLineEdit* startEdit = nullptr;
    QLineEdit* endEdit = nullptr;
    QCheckBox* normalCheck = nullptr;
    QCheckBox* kernelCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QLabel* WLabel = nullptr;
    QLabel* pLabel = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    // Draws the Residuals graph; also the graph's re-plot callback.
    void columnsplot();
    void filleffects();
    void filltukey();
    void fillmannwhit();
    void filldunns();

    void startEditChange();
    void endEditChange();
    void graphsetButtonClick();

    // What the last execute computed.
    bool anovaOK = false;
    const oneway::AnovaResult& anovaResult() const { return anova_; }
    const oneway::KruskalResult& kruskalResult() const { return kruskal_; }
    int numbins = 1;
    double startbin = MISSING, endbin = -MISSING;

protected:
    QWidget* currentOutput() const override;

private:
    // The finishing step of execute's computation.
    void showresults(oneway::OnewayResults results, const QStringList& names);
    // The residuals e_j = resvals[j] - resmeans[j], in sample order.
    TarrayD residuals() const;
    void enableHistogramControls(bool on);

    QStringList names_;
    oneway::AnovaResult anova_;
    oneway::KruskalResult kruskal_;
};

}  // namespace stelk
