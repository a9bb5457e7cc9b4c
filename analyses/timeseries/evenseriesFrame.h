// The frame of the windows that analyse one evenly spaced series by
// position (evolutive Fourier, wavelets): the series taken as evenseries
// makes it.
#pragma once

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

class TevenseriesForm : public TtimeseriesForm {
    Q_OBJECT
public:
    using TtimeseriesForm::TtimeseriesForm;
    ~TevenseriesForm() override;

    // The controls that both windows end their plot's options with, and
    // their table of values.
    QLineEdit* intervalEdit = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

protected:
    // Ends the options of plot's panel with "Sample interval:" (1),
    // "Recompute" and plot's graph settings, then adds the "Numbers" tab.
    void finishplotpanel(QVBoxLayout* panel, grpaintbox* plot);
    // The interval typed in "Sample interval:"; false after the message when
    // it is not a number or not positive.
    bool readinterval(double& dt);

    // Takes the selected column into vec and npoints and adopts it; false
    // while a computation runs, after getcolumns' message or after the
    // refusal of evenseries (the previous series kept).
    bool takeevenseries();

    TarrayD vec;  // the series, gaps filled and trend removed, 1..npoints
    int npoints = 0;
};

}  // namespace stelk
