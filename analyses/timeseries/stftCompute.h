// The short-time power spectrum of the evolutive Fourier window: a window
// of W samples slides over the series one sample at a time, centred on
// every sample (zero outside the series), and the power spectrum of each
// segment becomes one row of a time-frequency matrix. A segment is either
// multiplied by a classical data window and transformed (4W points, zero
// padded), or analysed by the adaptive multitaper spectrum of
// numlib/multitaper.h with K tapers of time-bandwidth 3 (nfft = 4W).
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

// The choices of the window list, in its order.
enum class StftWindow { Rectangle, Welch, Hanning, Hamming, BlackmanHarris, Multitaper3, Multitaper4, Multitaper5 };

struct StftOptions {
    StftWindow window = StftWindow::Rectangle;  // data window or multitaper
    int W = 32;                                 // window length: 32 .. 1024, a power of two
};

// The data window w[1..W] of a classical choice.
TarrayD stftdatawindow(StftWindow kind, int W);

// The power matrix [centre 1..N][bin 0..2W] (bin 2W stays 0; bin j stands
// for frequency j / (4 W dt)). The columns are computed on all cores in
// blocks of 200 centres; progress(c) (may be empty) is called on the calling
// thread after each round of blocks, c the last multiple of 200 done.
TarrayDD computestft(const TarrayD& vec, int N, const StftOptions& opt, const std::function<void(int centre)>& progress);

}  // namespace stelk
