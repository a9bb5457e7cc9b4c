// One sample against a typed value: the t test of the mean, the Wilcoxon
// signed-rank test of the median, a single case against the sample, and the
// binomial test of the proportion of non-zero values. The reports are built
// by plain functions from the sample and the typed text.
#pragma once

#include <functional>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QLineEdit;
class QTabWidget;

namespace stelk {

struct Tcolumns;
class TreportView;

// The reports, each from the sample (slots 1..n, sheet order) and the text
// typed into the tab's box, read in the locale's number format.
QString onesamplettest(const TarrayD& x, const QString& given, const NumFormat& fmt);
QString onesamplewilcoxon(const TarrayD& x, const QString& given, const NumFormat& fmt);
QString onesamplesingle(const TarrayD& x, const QString& given, const NumFormat& fmt);
QString onesamplebinomial(const TarrayD& x, const QString& given, const NumFormat& fmt);

// The Wilcoxon signed-rank statistics of the differences from the median
// m (values equal to m left out): r, W = max(W+, W-), the normal z and
// its two-tailed p, and the exact p over all 2^r sign patterns (r <= 12,
// else MISSING).
struct WilcoxonResult {
    int r = 0;
    double W = 0, z = 0, p = 0, pexact = MISSING;
};
WilcoxonResult wilcoxonsignedrank(const TarrayD& x, double m);

// Clopper-Pearson 95 % limits for k successes in n trials.
void clopperpearson(int k, int n, double& lower, double& upper);

class TonesampleForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TonesampleForm(QWidget* owner);
    ~TonesampleForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* t_HTMLText = nullptr;
    TreportView* wilcox_HTMLText = nullptr;
    TreportView* single_HTMLText = nullptr;
    TreportView* binom_HTMLText = nullptr;
    QLineEdit* meanEdit = nullptr;
    QLineEdit* medianEdit = nullptr;
    QLineEdit* singleEdit = nullptr;
    QLineEdit* binomEdit = nullptr;
    QPushButton* tcomputeButton = nullptr;
    QPushButton* wilcox_computeButton = nullptr;
    QPushButton* single_computeButton = nullptr;
    QPushButton* binom_computeButton = nullptr;

    void execute();
    void ttest();
    void wilcoxontest();
    void singletest();
    void binomtest();

protected:
    QWidget* currentOutput() const override;

private:
    NumFormat formatter() const;
    TarrayD vec;
    int N = 0;
};

}  // namespace stelk
