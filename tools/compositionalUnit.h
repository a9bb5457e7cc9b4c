// The compositional data window: replaces a selected block of compositions
// (rows of non-negative parts) by their additive, centred or isometric
// log-ratios, after replacing zeros by a small threshold and adjusting the
// other parts of their row so that the row keeps its sum.
#pragma once

#include <cstdint>

#include <QWidget>

#include "app/selection.h"
#include "numlib/arrays.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace stelk {

enum class TlogratioKind { ALR, CLR, ILR };

// The log-ratios of the n x D block a (rows = compositions). With haszero,
// each row's zeros first become zeroval and its other parts x become
// (1 - z zeroval / S) x (z zeros, row sum S). ALR divides by the last part,
// CLR by the row's geometric mean, ILR is the CLR row in the orthonormal
// basis whose k-th vector is (-1, ..., -1, k, 0, ..., 0) / sqrt(k + k^2);
// the last column of ALR and ILR is 0. Refuses (StelkError) a row whose
// adjusted parts are not all positive, naming it by rownames.
TarrayDD logratios(const TarrayDD& a, int n, int D, double zeroval, bool haszero, TlogratioKind kind,
                   const TStringList& rownames);

class TcompositionalForm : public QWidget {
    Q_OBJECT
public:
    explicit TcompositionalForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* alrRadio = nullptr;
    QRadioButton* clrRadio = nullptr;
    QRadioButton* ilrRadio = nullptr;
    QLabel* Label1 = nullptr;
    QDoubleSpinBox* zeroEdit = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* helpButton = nullptr;

    TmyarrayP arr;         // the block taken by execute
    double zeroval = 0.01;  // the zero threshold
    bool haszero = false;   // the block holds a zero
    int sheet = 1;          // the sheet current at execute: 1 or 2
    std::uint64_t datarevision = 0;  // that sheet's revision when the data were taken

    void execute();
    void zeroEditChange();
    void computeButtonClick();
    void helpButtonClick();
    void closeButtonClick();
};

}  // namespace stelk
