// The several-sample tests window: two or more columns, or one column split
// by its groups, compared by the one-way ANOVA (with Levene, Welch, a
// permutation p and a Bayes factor), Kruskal-Wallis and four pairwise tables.
// Everything is computed once by execute; the options only redisplay.
#pragma once

#include <QStringList>
#include <array>
#include <memory>

#include "analyses/univariate/anovaCompute.h"
#include "forms/analysisForm.h"
#include "graph/grcontext.h"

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

// What the Residuals graph shows: the plot type and its options.
struct Tresidualoptions {
    ResidualPlot type = ResidualPlot::NormalProbability;
    bool flip = false;
    bool normal = false, kernel = false;  // the histogram's curves
    int bins = 1;
    double start = MISSING, end = -MISSING;  // the histogram's ends
    bool operator==(const Tresidualoptions&) const = default;
};
// The marks of the Residuals graph made for `options`, and what the plot
// tells the user about them.
struct Tresidualmarks {
    Tresidualoptions options;
    grobjectlist objects;
    QStringList said;
};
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
    // The Residuals graph after an option changed: the marks of many
    // residuals are made on the pool first, with the bar and Stop.
    void redraw();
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
    // The finishing step of execute's computation, with the marks of the
    // Residuals graph made with it.
    void showresults(oneway::OnewayResults results, const QStringList& names,
                     std::unique_ptr<Tresidualmarks> marks);
    void enableHistogramControls(bool on);
    // What the Residuals graph's controls ask for.
    Tresidualoptions residualoptions() const;
    // The controls set back to what the graph shows.
    void showoptions(const Tresidualoptions& o);

    // More residuals than this have their graph's marks made on the pool.
    static constexpr int busymarks = 20000;

    QStringList names_;
    // Marks made off the interface thread for the graph to take.
    std::unique_ptr<Tresidualmarks> marks_;
    Tresidualoptions drawn_;  // what the graph shows
    oneway::AnovaResult anova_;
    oneway::KruskalResult kruskal_;
};

}  // namespace stelk
