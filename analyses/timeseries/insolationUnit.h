// The insolation window: a time series of insolation at the top of the
// atmosphere for one latitude, from a start to an end time before the
// present at a fixed step, from the orbital solution file chosen when the
// window opens (the solution ships with the program, and the file dialog
// starts in its folder). Daily insolation at a true or mean longitude, the
// mean of one month, or the annual mean; a two-column table on the Output
// tab.
#pragma once

#include <QString>
#include <memory>

#include "analyses/timeseries/insolationCompute.h"
#include "forms/timeseriesFrame.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace stelk {

class TvirtualGrid;

// The folder of the orbital solution that ships with the program.
QString orbitalfolder();

class TinsolationForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TinsolationForm(QWidget* owner);
    void execute();
    // The run; ends with the status "Done" and `computing` cleared on every
    // path.
    void insola();

    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QSpinBox* startNumber = nullptr;
    QSpinBox* endNumber = nullptr;
    QSpinBox* stepNumber = nullptr;
    QDoubleSpinBox* latNumber = nullptr;
    QDoubleSpinBox* longNumber = nullptr;
    QDoubleSpinBox* meanlongNumber = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QListWidget* ListBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* dateRadio[12] = {};  // RadioButton5 .. RadioButton16
    QPushButton* computeButton = nullptr;
    QLabel* statusLabel = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    QString insolationfilename;  // the chosen file; empty when none was chosen
    bool computing = false;

    const InsolationTable& table() const { return table_; }

private:
    void outputChange();
    Torbital orbital_;
    InsolationTable table_;
};

}  // namespace stelk
