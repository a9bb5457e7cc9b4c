// The point-event spectrum window: a series of event times is tested for
// periodicity. For 500 trial periods the events are folded onto the cycle
// and the mean resultant length R of their phases is compared with the 95th
// percentile of R over 1000 simulated event series of the same count and
// span, whose intervals follow a gamma distribution of shape 1, 2 or 3.
// Computed in the background with a progress bar; the simulations draw
// from the library's shared random stream.
#pragma once

#include <functional>
#include <memory>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QCheckBox;
class QRadioButton;

namespace stelk {

class grpaintbox;

struct PointSpectrumResult {
    int specN = 0;
    TarrayD periodvec, Rvec, sigvec, phasevec;  // 1..specN
};

// The resultant of events at times t[0..n-1] (from t0) folded on period p:
// phases 2 pi (t - t0) / p reduced to [0, 2 pi), weighted c / (c + 1) in the
// incomplete last cycle (phase below 2 pi frac(T / p), c = trunc(T / p))
// when wrap is set. R and the mean phase angle atan2(S, C). The events are
// folded four at a time where the processor can (foldsfourwide), else two;
// lanes = 2 asks for two at a time on any processor.
void foldedresultant(const double* t, int n, double t0, double p, double T, bool wrap, double& R, double& angle,
                     int lanes = 0);
bool foldsfourwide();

// Why the sorted event times vec[1..N] cannot be analysed (fewer than 4,
// all equal, a span beyond the largest double, trial periods too short to
// count cycles with), or null.
const char* pointspectrumrefusal(const TarrayD& vec, int N);

// The spectrum of the sorted event times vec[1..N] (StelkError with the
// refusal above) with monteN simulations of gamma shape k (1, 2 or 3).
// progress(percent) every 50 simulations, on the calling thread (may be
// empty); the simulations of each 50 are folded on all cores. between (may
// be empty) looks at Stop, from any of those threads, after every 50 trial
// periods of one series and before each simulated series is drawn; it
// stops the computation by throwing.
PointSpectrumResult pointspectrum(const TarrayD& vec, int N, int k, bool wrap, int monteN,
                                  const std::function<void(double percent)>& progress,
                                  const std::function<void()>& between = {});

class TpointspectrumForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TpointspectrumForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* phaseCheck = nullptr;
    QCheckBox* sigCheck = nullptr;
    QRadioButton* gamma1Radio = nullptr;
    QRadioButton* gamma2Radio = nullptr;
    QRadioButton* gamma3Radio = nullptr;
    QCheckBox* wrapCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    // Starts the background computation unless one runs.
    void compute();
    void columnsplot();
    void filltable();

    const PointSpectrumResult* result() const { return res_.get(); }

private:
    TarrayD vec;
    int N = 0;
    std::shared_ptr<const PointSpectrumResult> res_;
};

}  // namespace stelk
