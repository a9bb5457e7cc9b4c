// The regular interpolation window: resamples series given at irregular
// positions (the first selected column) to a regular spacing. The rows are
// sorted by position, a new row count or spacing is chosen, and the block
// is rewritten in place: regularly spaced positions in the first column,
// values interpolated by one of four methods in the others.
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
class QSpinBox;

namespace stelk {

enum class TinterpolMethod { Nearest, Linear, Quadratic, Antialiasing };

// The resampled block: row i = 1..newM holds the position xvals[1] +
// (i - 1) newdt in column 1 and, in columns
// 2..N, the values of arr's columns interpolated there. xvals[1..M] are
// the positions sorted ascending and index[p] the row of arr that position
// p came from. Refuses (StelkError) a method that cannot be used on these
// positions: quadratic on fewer than three rows, and equal positions where
// an interpolation would divide by their difference.
TarrayDD reginterpolate(const TarrayDD& arr, int M, int N, const TarrayD& xvals, const TarrayD& index, int newM,
                        double newdt, double meandt, TinterpolMethod method);

class TreginterpolForm : public QWidget {
    Q_OBJECT
public:
    explicit TreginterpolForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* nLabel = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* dtLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* nearestRadio = nullptr;
    QRadioButton* linearRadio = nullptr;
    QRadioButton* quadRadio = nullptr;
    QRadioButton* sincRadio = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* nNumber = nullptr;
    QPushButton* nButton = nullptr;
    QLabel* Label4 = nullptr;
    QDoubleSpinBox* dtNumber = nullptr;
    QPushButton* dtButton = nullptr;
    QPushButton* closeButton = nullptr;

    TmyarrayP arr;  // the block taken by execute; column 1 the positions
    int M = 0;      // rows
    int N = 0;      // columns
    TarrayD xvals;  // the positions, ascending
    TarrayD index;  // the row of arr of each sorted position
    int newM = 0;
    double newdt = 0;
    double meandt = 0;
    int sheet = 1;  // the sheet current at execute: 1 or 2
    std::uint64_t datarevision = 0;  // that sheet's revision when the data were taken

    void execute();
    void nButtonClick();
    void dtButtonClick();
    // Interpolates and writes back; false when it refused.
    bool compute();
    void closeButtonClick();
};

}  // namespace stelk
