// The "Transform landmarks" window: turns every two-dimensional landmark
// configuration of the selection about the common centre of all its
// landmarks (by 0, -90, 90, 180 degrees or a typed angle), optionally
// mirrors it, and writes the centred result over the cells it was read from.
// Missing cells take their column's mean first.
#pragma once

#include <cstdint>

#include <QWidget>

#include "app/selection.h"
#include "tools/filledselection.h"

class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace stelk {

class TlandtransForm : public QWidget, public TfilledSelection {
    Q_OBJECT
public:
    explicit TlandtransForm(QWidget* owner = nullptr);

    QGroupBox* rotGroup = nullptr;  // "Rotation (degrees)"
    QRadioButton *rot0Radio = nullptr, *rotm90Radio = nullptr, *rot90Radio = nullptr, *rot180Radio = nullptr,
                 *rotarbRadio = nullptr;
    QDoubleSpinBox* rotNumber = nullptr;
    QGroupBox* flipGroup = nullptr;  // "Flip"
    QRadioButton *flipnoneRadio = nullptr, *fliptopRadio = nullptr, *flipleftRadio = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;

    void execute();
    // The angle box is usable only while "Arbitrary" is chosen.
    void rotarbRadioChange();
    // The transform and the writing back, then the window closes.
    void computeButtonClick();
    void closeButtonClick();
};

}  // namespace stelk
