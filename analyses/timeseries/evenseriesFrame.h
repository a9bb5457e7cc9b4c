// The frame of the windows that analyse one evenly spaced series by
// position (evolutive Fourier, wavelets): the series taken as evenseries
// makes it.
#pragma once

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

namespace stelk {

class TevenseriesForm : public TtimeseriesForm {
    Q_OBJECT
public:
    using TtimeseriesForm::TtimeseriesForm;
    ~TevenseriesForm() override;

protected:
    // Takes the selected column into vec and npoints and adopts it; false
    // while a computation runs, after getcolumns' message or after the
    // refusal of evenseries (the previous series kept).
    bool takeevenseries();

    TarrayD vec;  // the series, gaps filled and trend removed, 1..npoints
    int npoints = 0;
};

}  // namespace stelk
