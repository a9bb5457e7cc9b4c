// The wavelet transform window: the scalogram of one evenly spaced series
// (log power or real part over time and scale) with the cone of influence
// and the 5 % significance contour against red noise, the transform at one
// chosen scale as a series, and a table of all values. The transform runs
// in the background with a progress bar.
#pragma once

#include <memory>

#include "analyses/timeseries/evenseriesFrame.h"
#include "analyses/timeseries/waveletCompute.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

namespace stelk {

class grpaintbox;

// What one transform of the window produced.
struct WaveletResult {
    int N = 0, J = 0;
    bool power = true;        // all holds the power (else the real part)
    double dt = 1.0;          // the sample interval of the axes and labels
    TarrayD scale, coi;       // 1..J in samples; 1..N as a scale in samples
    TarrayD signif;           // 1..J: the 5 % level of the power
    TarrayDD all;             // [time 1..N][J - j + 1] for scale j: power or real part
    // The plot's image, made with the transform off the interface thread
    // (J x N values, hundreds of megabytes for a long series): row j scale
    // j from the smallest, column t time; log2 of the power, at most 13
    // octaves below the largest, or the real part. shownmin and shownmax
    // are its range.
    std::shared_ptr<const TarrayDD> shown;
    double shownmin = 0, shownmax = 0;
};

// The window's transform of vec[1..N]: scales 2 2^((j-1)/16), j = 1..J with
// J = trunc(log2(N/2) / 0.0625) - 16, padding to 4 times the largest power
// of two not above N; progress(percent) after each scale (may be empty).
WaveletResult waveletscalogram(const TarrayD& vec, int N, Mother mother, double param, bool power, double lag,
                               const std::function<void(int percent)>& progress);
// Makes r.shown, r.shownmin and r.shownmax from r.all.
void waveletimage(WaveletResult& r);

class TwaveletForm : public TevenseriesForm {
    Q_OBJECT
public:
    explicit TwaveletForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    QComboBox* basisCombo = nullptr;
    QCheckBox* powerCheck = nullptr;
    QCheckBox* linearCheck = nullptr;
    QCheckBox* coiCheck = nullptr;
    QCheckBox* sigCheck = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* lagEdit = nullptr;
    QSlider* scaleTrack = nullptr;
    QCheckBox* filtcoiCheck = nullptr;
    QLabel* scaleLabel = nullptr;
    QLabel* logscaleLabel = nullptr;
    QPushButton* graphsetButton2 = nullptr;

    void computeButtonClick();
    // Starts the transform with the current options (unless one runs).
    void compute();
    void columnsplot();
    void columnsplot2();
    void fillgrid();

    // The results shown (null before the first transform finished).
    const WaveletResult* result() const { return res_.get(); }
    double lag() const { return lagval; }

private:
    double lagval = 0, interval = 1;
    std::shared_ptr<const WaveletResult> res_;
};

}  // namespace stelk
