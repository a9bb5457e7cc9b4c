// The LOESS smoothing window: y smoothed against x by locally weighted
// linear regression with robustness iterations, an optional residual
// bootstrap band, and a cross-validated choice of the span.
#pragma once

#include <memory>

#include "forms/curvefitForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace stelk {

class TvirtualGrid;

struct Tmyarray;

class TloessForm : public TcurvefitForm {
    Q_OBJECT
public:
    explicit TloessForm(QWidget* owner);
    ~TloessForm() override;

    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QLineEdit* smoothEdit = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* optimButton = nullptr;
    QCheckBox* bootCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* reverseCheck = nullptr;

    void execute();
    // Smooths with the factor typed, with the bootstrap band when Bootstrap
    // is checked; a stopped bootstrap leaves the curve on show.
    void compute();
    void columnsplot() override;
    void fillgrid();
    // Stopped, it leaves the factor and the curve as they were.
    void optimButtonClick();

    // Shared with the table and the points made off the interface thread,
    // which outlive a new selection.
    std::shared_ptr<Tmyarray> arr;
    int N = 0, nomiss = 0;
    TarrayD vec1org, vec2org, vec1, vec2, orgpos, ys, res, bootlo, boothi;
    double smoothfact = 0.3;
    bool haveboot = false;  // bootlo/boothi belong to the current curve

protected:
    QWidget* currentOutput() const override;

private:
    // The data points and their labels, made on a pool thread while the
    // curve is smoothed: hundreds of thousands of them take a quarter of a
    // second, which the interface would otherwise wait when the curve is
    // shown.
    struct Tmarks;
    std::shared_ptr<Tmarks> marks_;
    void startmarks();
    // vec1 sorted, orgpos and vec2 in its order: sorting hundreds of
    // thousands of points is done on the pool when the first computation
    // begins, not while the window opens.
    bool sorted_ = false;
    void sortpoints(const BusyProgress& progress);
};

}  // namespace stelk
