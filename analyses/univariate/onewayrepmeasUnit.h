// The repeated-measures tests window: k treatments measured on the same n
// subjects, read as a table with one row per subject. Four tabs: the
// repeated-measures ANOVA report, Tukey's pairwise grid, the Friedman report
// and the grid of pairwise Wilcoxon tests, whose display choice rewrites the
// grid from the stored results. Everything is computed once, in execute,
// with the progress bar and Stop, as a large table takes long.
#pragma once

#include <vector>

#include "analyses/univariate/onewayrepmeasCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QComboBox;
class QLabel;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TreportView;

class TonewayrepmeasForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TonewayrepmeasForm(QWidget* owner);
    ~TonewayrepmeasForm() override;

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItemANOVA = nullptr;
    QWidget* TabItemTukey = nullptr;
    QWidget* TabItemFriedman = nullptr;
    QWidget* TabItemWilcoxon = nullptr;
    TreportView* anova_HTMLText = nullptr;
    QLabel* Label2 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    TreportView* friedman_HTMLText = nullptr;
    QComboBox* mannwhitCombo = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;

    // The data copy: n subjects (rows) by k treatments (columns).
    TmyarrayP arr;
    // Pairwise Wilcoxon results, (k+1) x (k+1) from 1, both triangles.
    TarrayDD wilcoxP, wilcoxbonfP, wilcoxW;
    std::vector<std::vector<bool>> seqbonfsig;

    void execute();
    void fillwilcox();
    void mannwhitComboChange();

protected:
    QWidget* currentOutput() const override;

private:
    // Everything execute computes, filled in once it is complete.
    struct RepmeasResults {
        RepmeasAnova anova;
        RepmeasTukey tukey;
        RepmeasFriedman friedman;
        RepmeasWilcoxonPairs wilcoxon;
    };
    void fillanova(const RepmeasResults& res);
    QStringList names() const;
};

}  // namespace stelk
