// The LOESS smoothing window: y smoothed against x by locally weighted
// linear regression with robustness iterations, an optional residual
// bootstrap band, and a cross-validated choice of the span.
#pragma once

#include <memory>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;
struct Tmyarray;

class TloessForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TloessForm(QWidget* owner);
    ~TloessForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QLineEdit* smoothEdit = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* optimButton = nullptr;
    QCheckBox* bootCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* reverseCheck = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void compute();
    void columnsplot();
    void fillgrid();
    void optimButtonClick();

    std::unique_ptr<Tmyarray> arr;
    int N = 0, nomiss = 0;
    TarrayD vec1org, vec2org, vec1, vec2, orgpos, ys, res, bootlo, boothi;
    double smoothfact = 0.3;
    bool haveboot = false;  // bootlo/boothi belong to the current curve

protected:
    QWidget* currentOutput() const override;

private:
    void setrunning(bool running);
};

}  // namespace stelk
