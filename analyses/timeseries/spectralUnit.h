// The Lomb periodogram of one series that may be unevenly spaced in time,
// with the false-alarm probability of its highest peak. The periodogram
// runs in the background with a progress bar.
#pragma once

#include <QString>
#include <functional>

#include "app/selection.h"
#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QLabel;
class QTableWidget;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

struct LombResult {
    TarrayD px, py;     // frequencies and powers, 1..nout
    int nout = 0;
    int jmax = 0;       // index of the peak (0 when no frequency qualifies)
    double prob = 1.0;  // false-alarm probability of the peak
    double sig001 = 0.0, sig005 = 0.0;  // powers at false-alarm levels 0.01 and 0.05
};

// The normalised Lomb periodogram of y[1..n] at times x[1..n], computed with
// trigonometric recurrences over nout = int(ofac 0.5 hifac n) frequencies
// spaced 1 / (ofac span) apart. progress(i, nout) is called every 100
// frequencies (may be empty). Requires n >= 2, a positive time span and a
// positive variance of y (StelkError otherwise). A frequency at which all
// rotated cosines (or sines) vanish contributes nothing from that term.
LombResult period(const TarrayD& x, const TarrayD& y, int n, double ofac, double hifac,
                  const std::function<void(int, int)>& progress = {});

// The value pairs of a selection of one column (time = row position within
// the column) or two columns (time, value), missing cells skipped. Returns
// the refusal's message, or an empty text with N, times and values filled.
QString lombpairs(const Tcolumns& columns, int& N, TarrayD& times, TarrayD& values);

// Mean removed, pairs sorted by time, linear trend removed; the refusal's
// message when the series cannot be analysed, else empty.
QString lombprepare(int N, TarrayD& times, TarrayD& values);

// ---- Window half -------------------------------------------------------------------

class TspectralForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TspectralForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QLabel* fLabel = nullptr;
    QLabel* powLabel = nullptr;
    QLabel* pLabel = nullptr;
    QLabel* Label001 = nullptr;
    QLabel* Label005 = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const LombResult& result() const { return res_; }

    void columnsplot();
    void fillgrid();

private:
    LombResult res_;
};

}  // namespace stelk
