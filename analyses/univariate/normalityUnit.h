// Tests of normality for every selected column (or every group of one
// column): Shapiro-Wilk, Anderson-Darling, Lilliefors and Jarque-Bera, the
// last three also with Monte Carlo p values, in one table with a column per
// sample, and the adviser's sentence on the first sample.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QSpinBox;
class QTableWidget;

namespace stelk {

struct Tcolumns;
class TreportView;
class TportraitImage;
class TadvicePopup;

// The results of one sample. `written` is false when the sample has no
// value, no spread (all values equal) or only two values: then only its
// name is shown.
struct NormalityResult {
    int n = 0;
    bool written = false;
    double W = 1, pW = 1;                // Shapiro-Wilk
    double A = 0, pA = 1, pAmc = 1;      // Anderson-Darling A^2 (unadjusted)
    double L = 0, pL = 1, pLmc = 1;      // Lilliefors
    double JB = 0, pJB = 1, pJBmc = 1;   // Jarque-Bera
};

// The four tests on the values of one column (slots 1.., MISSING skipped),
// with nsim simulated normal samples per Monte Carlo test, drawn from the
// library's shared stream in the order Jarque-Bera, Anderson-Darling,
// Lilliefors. progress(share) is told the share of the simulations made.
NormalityResult normalitytests(const TarrayD& values, int nsim, const std::function<void(double share)>& progress = {});

// The message for the samples that get no results: those without spread
// (one value, or all equal) and those of two values; empty when there are
// none.
QString normalityflatmessage(const std::vector<NormalityResult>& results, const QStringList& names);

// The row captions of the table, rows 1..12.
extern const char* const normalityRowCaptions[13];

// The adviser's text: the warning on normality tests, then the sentence
// that reports the first sample's Shapiro-Wilk result when it was computed.
QString normalityadvice(const std::vector<NormalityResult>& results, const NumFormat& fmt);

class TnormalityForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TnormalityForm(QWidget* owner);
    ~TnormalityForm() override;

    QTableWidget* normGrid = nullptr;
    QSpinBox* permNumber = nullptr;
    QPushButton* computeButton = nullptr;
    TportraitImage* Image1 = nullptr;
    TadvicePopup* prundelPopup = nullptr;
    TreportView* prundelHTMLText = nullptr;

    void execute();
    void compute();
    void computeButtonClick() { compute(); }
    void Image1Click();

private:
    void fillgrid(const Tcolumns& data, const std::vector<NormalityResult>& results);

    // Shared with the computation that runs in the background.
    std::shared_ptr<const Tcolumns> columns;
};

}  // namespace stelk
