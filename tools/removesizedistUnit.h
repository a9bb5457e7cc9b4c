// The "Remove size from distances" window: replaces a block of distance
// measurements (rows = specimens, columns = distances) by size-free values
// in place. Burnaby's method removes the direction of the first principal
// component from the raw values (isometric) or from their decimal
// logarithms (allometric); "Allometric vs. standard" scales each column to
// the mean of the first column along its own log-log line against it.
#pragma once

#include <cstdint>

#include <QWidget>

#include "app/selection.h"
#include "tools/filledselection.h"
#include "numlib/arrays.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace stelk {

enum class TsizeMethod { IsoBurnaby, AlloBurnaby, AlloStandard };

// The size-free values of the M x N block a (no missing values). Refuses
// (StelkError) fewer than two rows, a logarithm of a value of 0 or less
// ("Can not log-transform zero or negative values"), an eigenanalysis that
// does not converge and a standard column without spread in its logarithms.
TarrayDD removesize(const TarrayDD& a, int M, int N, TsizeMethod method);

// carr[1..N][1..N]: the sample covariance matrix (divisor M - 1) of the N
// columns of a over its M rows.
void covar(const TarrayDD& a, TarrayDD& carr, int M, int N);

class TremovesizedistForm : public QWidget, public TfilledSelection {
    Q_OBJECT
public:
    explicit TremovesizedistForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioIsoBurnaby = nullptr;
    QRadioButton* RadioAlloBurnaby = nullptr;
    QRadioButton* RadioAlloStandard = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;

    void execute();
    // burnaby, then the window closes, whether or not it wrote.
    void computeButtonClick();
    void closeButtonClick();
    // Computes by the selected method and writes into the sheet; false
    // after a refusal.
    bool burnaby();
};

}  // namespace stelk
