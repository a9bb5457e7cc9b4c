// The bivariate regression window: straight lines fitted to one column (y
// against the row position) or to each of several x-y column pairs, with
// the data plot and its bands, a statistics report, an ANOVA table, fitted
// values and residuals, a residual plot with diagnostics, a comparison of
// the pairs' slopes and predictions for rows whose y is missing. Every
// change of method, intercept or transformation recomputes everything in
// the background; the band and label options only redraw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyses/linear/linmodCompute.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TreportView;
class TvirtualGrid;
class grpaintbox;
struct Tcolumns;

// One computation of the window, made in the background: the points of
// each pair, the fits' results and what the fits said.
struct LinmodRun {
    struct Pair {
        TarrayD px, py;  // the pair's points
        TarrayD x, y;    // as fitted (logarithms under Log-log)
        int n = 0, error = 0;
    };
    std::vector<Pair> fits;  // 1..numreg
    LinmodResults results;
    PairAccumulators accum;
    TarrayD firstforecastx;
    TarrayI firstforecastrow;
    std::vector<std::string> said;
};

class TlinmodForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TlinmodForm(QWidget* owner);
    ~TlinmodForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    TreportView* stat_HTMLText = nullptr;
    TreportView* anova_HTMLText = nullptr;
    TreportView* res_HTMLText = nullptr;
    TreportView* compare_HTMLText = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;  // fitted values and residuals
    QTableWidget* TMSFNCGrid2 = nullptr;  // predictions
    QComboBox* pairCombo = nullptr;
    QComboBox* pairComboANOVA = nullptr;
    QComboBox* pairCombo2 = nullptr;
    QComboBox* pairCombo3 = nullptr;
    QRadioButton* OLSButton = nullptr;
    QRadioButton* RMAButton = nullptr;
    QRadioButton* MAButton = nullptr;
    QRadioButton* RobustButton = nullptr;
    QRadioButton* praisButton = nullptr;
    QCheckBox* zeroCheck = nullptr;
    QCheckBox* loglogCheck = nullptr;
    QCheckBox* confidenceCheck = nullptr;
    QCheckBox* bootconfCheck = nullptr;
    QCheckBox* forecastCheck = nullptr;
    QCheckBox* predictionsCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QRadioButton* res_scatRadio = nullptr;
    QRadioButton* res_histRadio = nullptr;
    QCheckBox* normalCheck = nullptr;
    QCheckBox* kernelCheck = nullptr;
    QCheckBox* labelsCheck2 = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    QLabel* slopeLabel = nullptr;
    QLabel* intLabel = nullptr;

    void execute();
    void compute();
    void fillstats();
    void fillanova();
    void fillresidualstats();
    // The "Compare regressions" tab from the pairs' moments.
    void fillcompare(bool anyfailed);
    void columnsplot();
    void columnsplot2();

    // The data and the per-pair results of the last computation.
    int numreg = 0;
    int error = 0;
    LinmodResults results;
    int numforecast = 0;
    TarrayD forecastx, forecasty, forecastlo, forecasthi;
    TarrayI forecastrow;
    int numbins = 1;
    double startbin = 0, endbin = 0;
    LinmodOptions options() const;
    // The moments the comparison of slopes reads: per pair, and pooled over
    // the pairs as (n_i - 1) times the pair's moments.
    PairAccumulators accum;
    double Pxx = 0, Pyy = 0, Pxy = 0;

protected:
    QWidget* currentOutput() const override;

private:
    // The points of pair i over every position of its columns (missing
    // values kept), with Log-log applied to the positive values.
    void pairpoints(int i, TarrayD& x, TarrayD& y) const;
    // The sheet rows' names, symbols and colours aligned with the positions
    // of pair i.
    void pairrows(int i, QStringList& names, QStringList& symbols, TarrayCol& colours) const;
    // The plots' largest parts, the points and labels of every row, made
    // with the fits in the background for the options they started with,
    // so that showing the results holds the window only for the drawing.
    struct Tmade;
    // Made by the computation under way; taken by the next plots when
    // their options are those.
    std::shared_ptr<Tmade> made_;
    // Shows the results of a computation.
    void showfits(const LinmodRun& run, const LinmodOptions& opt);
    void methodChanged(bool checked);
    void optionChanged();
    void replot();

    // Shared with the computation under way, which reads it in the
    // background.
    std::shared_ptr<const Tcolumns> columns;
    QList<QLabel*> pairLabels_;
    QLabel* slopeCaption_ = nullptr;
    QLabel* intCaption_ = nullptr;
};

}  // namespace stelk
