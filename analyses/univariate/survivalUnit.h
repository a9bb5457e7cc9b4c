// Survival analysis: Kaplan-Meier survival functions of groups of (time,
// censoring code) pairs, shown as a step plot and a table, the average time
// and hazard of the first two groups, and their comparison by the log rank,
// Wilcoxon (Gehan-Breslow) and Tarone-Ware tests.
#pragma once

#include <array>
#include <vector>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

struct Tcolumns;
class TreportView;
class grpaintbox;

// One group's data and survival function. Codes: 1 an event, 0 censored,
// any other number neither (the pair stays at risk for ever).
struct SurvivalCurve {
    QString name;     // the time column's name
    TarrayD vecs;     // usable times, ascending (1..ns)
    TarrayD censors;  // their codes, moved with the sort
    int ns = 0;       // usable pairs
    double maxt = 0;  // largest usable time
    int events = 0;   // pairs with code 1
    int nt = 0;       // steps: distinct event times + 1
    TarrayD tvecs;    // step times (1..nt): 0, then the distinct event times
    TarrayD Svecs;    // survival probability from each step time on; S(1) = 1
};

// The Kaplan-Meier function of one group's pairs (either missing: the pair
// is left out). Throws StelkError "Error in input data for group " + group
// when the group has no usable pair or a negative time.
SurvivalCurve kaplanmeier(const TarrayD& times, const TarrayD& codes, int group);

struct SurvivalTest {
    bool ok = false;  // false when the variance is 0
    double chi2 = 0, p = 1;
};
// Log rank, Wilcoxon (weight N at risk) and Tarone-Ware (weight sqrt N)
// tests of two curves, in that order.
std::array<SurvivalTest, 3> survivaltests(const SurvivalCurve& g1, const SurvivalCurve& g2);

// The report: averages of the first one or two groups, then the tests
// when there are at least two.
QString survivalreport(const std::vector<SurvivalCurve>& curves, const NumFormat& fmt);

class TsurvivalForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TsurvivalForm(QWidget* owner);
    ~TsurvivalForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* censorCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    TreportView* survival_HTMLText = nullptr;

    void execute();
    void columnsplot();
    void fillgrid();

    const std::vector<SurvivalCurve>& curves() const { return curves_; }

protected:
    QWidget* currentOutput() const override;

private:
    std::unique_ptr<Tcolumns> columns;
    std::vector<SurvivalCurve> curves_;
    int numcurves = 0;
};

}  // namespace stelk
