// The FIR filter window: an equiripple linear-phase lowpass, highpass,
// bandpass or bandstop filter for one evenly spaced series, its frequency
// response (linear or in decibels) or impulse response, and on request the
// filtered series. The design is redone on every design change.
#pragma once

#include <vector>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

enum class FirType { Lowpass = 0, Highpass, Bandpass, Bandstop };

struct FirBands {
    std::vector<double> bands, desired, weights;
};

// The band set-up of a filter type with transition width t, after the
// corrections of the band edges (written back into startfreq and endfreq).
FirBands firbands(FirType type, double& startfreq, double& endfreq, double t);

// The gain |sum_k h_k e^{2 pi i k l / M}| at l = 0..specN - 1 (frequency
// l / M, M = 32 a with a the least power of two >= 2 and >= the taps;
// specN = M / 2) into hspec[1..specN].
TarrayD firresponse(const std::vector<double>& h, int& specN);

// vecout[i] = sum_j h[j] vec[i + taps div 2 - j] over i = 1..n, the series
// extended by zeros, so that the output is aligned with the input.
TarrayD firapply(const TarrayD& vec, int n, const std::vector<double>& h);

// ---- Window half -------------------------------------------------------------------

class TfilterForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TfilterForm(QWidget* owner);
    void execute();
    // Designs the filter, its response and the grid; after a message the
    // previous filter stays.
    void computeFilter();
    void filterData();
    void columnsplot();
    void fillgrid();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* filtertypeCombo = nullptr;
    QDoubleSpinBox* fromSpin = nullptr;
    QDoubleSpinBox* toSpin = nullptr;
    QSpinBox* tapsSpin = nullptr;
    QDoubleSpinBox* transSpin = nullptr;
    QPushButton* applyButton = nullptr;
    QComboBox* plotCombo = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const std::vector<double>& coefficients() const { return h; }
    const TarrayD& response() const { return hspec; }
    const TarrayD& filtered() const { return vecout; }
    bool filterfailed = false;

private:
    void designChange();
    void setspins();
    int ndata = 0, tapn = 67, specN = 0;
    TarrayD vec, vecout, hspec;
    std::vector<double> h;
    double startfreq = 0, endfreq = 0.1, transition = 0.02;
    QString colname_;
};

}  // namespace stelk
