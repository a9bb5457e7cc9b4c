// The contingency table window: the selected block as an r x c table of
// counts, tested for independence by chi-square (Yates-corrected for a
// 2 x 2 table), a Monte Carlo p from random tables with the same margins
// and Fisher's exact test (in a background task), with Cramer's V, the
// contingency coefficient and a tab of per-cell residuals. A check box
// turns it into a goodness-of-fit test of a sample column against a column
// of expected values.
#pragma once

#include <functional>
#include <memory>

#include <QStringList>
#include <string>
#include <vector>

#include "forms/analysiscommon.h"
#include "app/selection.h"
#include "forms/analysisForm.h"
#include "forms/virtualGrid.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QSpinBox;
class QTabWidget;

namespace stelk {

class TreportView;

// Chi-square test of independence of the ni x nj table nn (from 1). Rows and
// columns without counts take no part; when two rows and two columns have
// counts, each cell's deviation is reduced by 0.5 (Yates), never below 0.
void cntab1(const TarrayII& nn, int ni, int nj, double& chisq, double& df, double& prob, double& cramrv, double& ccc);

// Monte Carlo p of the observed chi-square: R random tables with the margins
// of table, (c + 1) / (R + 1) with c the tables whose chi-square is at least
// chisqorg, drawn over the rows and columns that hold counts. -1 when no
// random table can be drawn; fault then holds 1 (2) when fewer than two rows
// (columns) hold counts, else the code of randomtable (3 to 5), else 0. progress(percent) is told every 64
// tables, after every one for a table of 4096 cells or more (it may stop
// the work by throwing).
double montecarl(const TarrayII& table, int r, int c, double chisqorg, int R, int& fault,
                 const std::function<void(int)>& progress = {});
// The message of a Monte Carlo fault, empty for the codes that have none.
QString montecarlmessage(int fault);

// The outcome of Fisher's exact test as the report shows it.
struct FisherOutcome {
    double p = MISSING;
    bool err = false;
    std::string errmsg;
};
// progress: handed to the exact test, which calls it every so often with -1
// (it may stop the test by throwing).
FisherOutcome fisheroutcome(const TarrayII& table, int r, int c, const std::function<void(int)>& progress = {});

struct ContingencyReport {
    QString text;          // the report markup
    QString refusal;       // a message instead of a report (the report is kept)
    int mcfault = 0;       // the Monte Carlo fault, 0 when none
    double chisqorg = 0;   // the observed chi-square
};
// arr: the selection's values (for the sample-vs-expected mode); arrI: the
// truncated counts; permN: the random tables of the Monte Carlo test, whose
// progress goes to progress.
ContingencyReport contingencyreport(const TarrayDD& arr, const TarrayII& arrI, bool expected, int permN,
                                    const FisherOutcome& fisher, const NumFormat& fmt,
                                    const std::function<void(int)>& progress = {});

// The per-cell tables of the "Residuals" tab, in the order of its list.
enum class ResidualKind { Raw, Standardized, Adjusted, P, Bonferroni, Expected };
QStringList residualcaptions();
struct ResidualCell {
    QString text;
    bool significant = false;  // a p value below 0.05, shown with the "pink" fill
};
// The residual table of one kind, each cell formed when it is asked for: a
// table of hundreds of thousands of rows shows at once, its grid forming
// only the cells on view. Shares the table with its window.
class Tresiduals {
public:
    Tresiduals(std::shared_ptr<const TarrayDD> arr, std::shared_ptr<const TarrayII> arrI, bool expected,
               ResidualKind kind, NumFormat fmt);
    int rows() const { return r_; }
    int cols() const { return c_; }
    // Table row i and column j, both from 1.
    ResidualCell cell(int i, int j) const;

private:
    std::shared_ptr<const TarrayDD> arr_;
    std::shared_ptr<const TarrayII> arrI_;
    bool expected_;
    ResidualKind kind_;
    NumFormat fmt_;
    int r_, c_;
    std::vector<double> R_, C_;  // the margins, from 1
    double T_ = 0;               // the grand total
};
// cells[i][j] for table row i + 1 and column j + 1.
std::vector<std::vector<ResidualCell>> residualtable(const TarrayDD& arr, const TarrayII& arrI, bool expected,
                                                     ResidualKind kind, const NumFormat& fmt);

// The counts of a block: every value truncated toward zero (values beyond
// the 32-bit range held at its ends). False when a value is missing.
bool truncatecounts(const TarrayDD& arr, TarrayII& counts);

class TcontingencyForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcontingencyForm(QWidget* owner);
    ~TcontingencyForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* contingency_HTMLText = nullptr;
    QCheckBox* expectedCheck = nullptr;
    QSpinBox* permNumber = nullptr;
    QPushButton* computeButton = nullptr;
    QComboBox* residCombo = nullptr;
    // The residuals of a table of thousands of rows and columns: a virtual
    // grid, which formats only the cells on view.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;  // busy indicator

    // The last exact test's result, set by the finishing step.
    double fisherp = MISSING;
    bool exact_err = false;
    std::string errmsg;
    double chisqorg = 0;

    void execute();
    void columnsplot();
    void filltable();
    void computeButtonClick();
    void expectedCheckChange();
    void residComboChange();

protected:
    QWidget* currentOutput() const override;

private:
    void setBusyState(bool busy);

    TmyarrayP arr;
    // The counts and, for the residual tables, the values and row names as
    // read, shared with the grid that forms its cells when shown.
    std::shared_ptr<const TarrayII> counts_;
    std::shared_ptr<const TarrayDD> values_;
    QStringList rownames_;
};

}  // namespace stelk
