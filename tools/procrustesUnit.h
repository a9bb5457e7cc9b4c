// The "Procrustes fit" window: superimposes the landmark configurations of
// the selected rows (2D or 3D) by generalized Procrustes fitting and writes
// the fitted coordinates over the cells they were read from, optionally
// with the centroid sizes in a new first data column "Size". The data are
// taken when the window opens; the result goes into that sheet.
#pragma once

#include <cstdint>

#include <QWidget>

#include "app/selection.h"
#include "tools/landmarkCompute.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace stelk {

class TprocrustesForm : public QWidget {
    Q_OBJECT
public:
    explicit TprocrustesForm(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;  // "Dimensionality"
    QRadioButton* Radio2D = nullptr;
    QRadioButton* Radio3D = nullptr;
    QCheckBox* majorCheck = nullptr;
    QCheckBox* rescaleCheck = nullptr;
    QCheckBox* addsizeCheck = nullptr;
    QCheckBox* mirrorCheck = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;

    TmyarrayP arr;  // the selection as taken by execute
    int sheet = 1;  // the sheet current at execute: 1 or 2
    std::uint64_t datarevision = 0;  // that sheet's revision when the data were taken

    void execute();
    // "3D" keeps "Allow mirroring" checked and disabled.
    void Radio3DChange();
    // procrustes, then the window closes, whether or not it wrote.
    void computeButtonClick();
    void closeButtonClick();
    // Fits and writes back; false after a refusal (nothing written).
    bool procrustes();

    ProcrustesOptions options() const;
};

}  // namespace stelk
