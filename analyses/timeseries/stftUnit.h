// The evolutive Fourier window: the short-time power spectrum of one evenly
// spaced series as a colour image of log power over time and frequency, and
// as a table. Computed on the interface thread with a progress bar.
#pragma once

#include <memory>

#include "analyses/timeseries/evenseriesFrame.h"
#include "analyses/timeseries/stftCompute.h"

class QComboBox;

namespace stelk {

class grpaintbox;

class TstftForm : public TevenseriesForm {
    Q_OBJECT
public:
    explicit TstftForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* winCombo = nullptr;
    QComboBox* winsizeCombo = nullptr;

    // Recompute with the current options (also the Recompute button).
    void compute();
    void columnsplot();
    void fillgrid();

    // The power matrix shown [centre 1..N][bin 0..2W] (null before the first
    // computation), and the window length and interval it was made with.
    const TarrayDD* powers() const { return powmatrix.get(); }
    int windowsize() const { return winsize; }

private:
    int winsize = 0;
    double interval = 1.0;
    std::shared_ptr<const TarrayDD> powmatrix;
    // The plot's image of powmatrix and its range, made with it.
    std::shared_ptr<const TarrayDD> image_;
    double imagelo_ = 0, imagehi_ = 0;
};

}  // namespace stelk
