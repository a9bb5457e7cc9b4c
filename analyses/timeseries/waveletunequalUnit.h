// The wavelets-for-unequal-spacing window: the weighted wavelet Z-transform
// of a series sampled at uneven times (Foster, Astron. J. 112 (1996) 1709).
// For each cell of a grid of times by frequencies a constant and a
// sinusoid of that frequency are fitted by weighted least squares, the
// weights a Gaussian of the phase distance 2 pi f (t - tau), and the cell
// keeps the Z statistic of the fit. Shown as a colour image of log Z with
// the cone of influence, and as a table; computed in the background.
#pragma once

#include <functional>
#include <memory>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

struct WwzResult {
    int ntau = 0, nfreq = 0;
    TarrayD tau, freq;  // 1..ntau, 1..nfreq
    TarrayD coi;        // 1..ntau, the cone of influence as a frequency
    TarrayDD all;       // [time 1..ntau][frequency 1..nfreq]: the Z statistic
};

// The time grid (400 steps over the span, at most 401 points), the 1001
// frequencies from 1/T to 100/T and the cone of influence, for times
// t[1..n] in ascending order with t[n] > t[1].
WwzResult wwzgrids(const TarrayD& t, int n);
// Fills r.all from the times t and detrended values x (1..n, sorted by
// time); progress(percent) every 10 time steps (may be empty). between (may
// be empty) looks at Stop after about a million weighted terms, within a
// time step; it stops the computation by throwing.
void wwztransform(const TarrayD& t, const TarrayD& x, int n, WwzResult& r,
                  const std::function<void(int percent)>& progress, const std::function<void()>& between = {});
// Inverts the 3 x 3 matrix a in place by Gauss-Jordan elimination without
// row exchanges, a zero pivot first being filled by adding later rows.
// False (a undefined) when the matrix is singular.
bool matinv(double a[3][3]);

class TwaveletunequalForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TwaveletunequalForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* coiCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    void compute();
    void columnsplot();
    void fillgrid();

    const WwzResult* result() const { return res_.get(); }

private:
    TarrayD dt, dx;  // times and detrended values, sorted by time, 1..numdat
    int numdat = 0;
    QString timename;  // the title of the time axis
    std::shared_ptr<const WwzResult> res_;
};

}  // namespace stelk
