// The two-sample tests window: two columns, or one column split by its
// groups, compared by eight families of tests, one tab each. Mood's test is
// shown at once; the others run in one background task.
#pragma once

#include <array>

#include "analyses/univariate/twosampleCompute.h"
#include "forms/analysisForm.h"

class QProgressBar;
class QSpinBox;
class QTabWidget;

namespace stelk {

class TreportView;

class TtwosampleForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TtwosampleForm(QWidget* owner);
    ~TtwosampleForm() override;

    QTabWidget* TabControl1 = nullptr;
    QProgressBar* AniIndicator1 = nullptr;  // busy indicator
    TreportView* t_HTMLText = nullptr;
    TreportView* F_HTMLText = nullptr;
    TreportView* mann_HTMLText = nullptr;
    TreportView* mood_HTMLText = nullptr;
    TreportView* ks_HTMLText = nullptr;
    TreportView* ad_HTMLText = nullptr;
    TreportView* es_HTMLText = nullptr;
    TreportView* cvar_HTMLText = nullptr;
    QSpinBox* ttest_bootN_Number = nullptr;
    QSpinBox* ttest_permN_Number = nullptr;
    QSpinBox* ftest_permN_Number = nullptr;
    QSpinBox* mwtest_permN_Number = nullptr;
    QSpinBox* kstest_permN_Number = nullptr;
    QSpinBox* cv_bootN_Number = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* F_computeButton = nullptr;
    QPushButton* mann_computeButton = nullptr;
    QPushButton* ks_computeButton = nullptr;
    QPushButton* cvar_computeButton = nullptr;

    void execute();
    void computeButtonClick();
    void F_computeButtonClick();
    void mann_computeButtonClick();
    void ks_computeButtonClick();
    void cvar_computeButtonClick();

    // The samples the tests run on (kept until a new selection is valid).
    const TwoSampleData& samples() const { return data_; }

protected:
    QWidget* currentOutput() const override;

private:
    std::vector<QWidget*> recomputeButtons() const;
    TwoSampleCounts counts() const;
    // Runs the builders in the background; each result goes to its view.
    using Builder = std::function<QString()>;
    void runTask(std::vector<std::pair<TreportView*, Builder>> jobs);
    // One tab's Recompute: its builder alone, on the current samples.
    void recompute(TreportView* view, std::function<QString(const TwoSampleData&, const NumFormat&)> build);
    std::array<TreportView*, 8> views() const;

    TwoSampleData data_;
    bool haveData_ = false;
};

}  // namespace stelk
