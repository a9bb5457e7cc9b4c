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

    std::unique_ptr<Tmyarray> arr;
    int N = 0, nomiss = 0;
    TarrayD vec1org, vec2org, vec1, vec2, orgpos, ys, res, bootlo, boothi;
    double smoothfact = 0.3;
    bool haveboot = false;  // bootlo/boothi belong to the current curve

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
