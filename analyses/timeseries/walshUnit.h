// The power spectrum of an evenly spaced series of zeros and ones by the
// Walsh transform in sequency order. No options; computed on the interface
// thread.
#pragma once

#include <cstdint>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QLabel;
class QTableWidget;

namespace stelk {

class grpaintbox;

// ---- Compute half ---------------------------------------------------------------

// Sign of the sequency-ordered Walsh function of index w at Q in [0, 1):
// 1 for +1, 0 for -1 (product of the Rademacher functions selected by the
// Gray code of w).
std::uint8_t walsh(std::uint16_t w, double Q);

// y[1..n] = Walsh transform of x[1..n], evaluated directly (n^2 terms);
// n at most 65536.
void WT(const TarrayI& x, TarrayD& y, int n);
// The same transform (n a power of two) by the fast Walsh-Hadamard
// butterflies in whole numbers: walsh(w, j / n) is the sign of (-1) to the
// number of common bits of the Gray code of w and the bit-reversed j, so
// the sequency-ordered sum is the natural-ordered Hadamard transform of x
// in bit-reversed order, read at the Gray code of w. n log n additions
// instead of n^2 terms, and the same numbers (exact integer sums).
void fastWT(const TarrayI& x, TarrayD& y, int n);

struct WalshResult {
    int M = 0;          // padded length, a power of 2
    TarrayD xaxis;      // sequency of each line, 1..M/2+1
    TarrayD sequency;   // power of each line
    int peak = 0;       // line of the peak (2..M/2+1)
};

// The spectrum of vec[1..n] (n >= 4, n <= 65536; StelkError otherwise).
WalshResult walshspectrum(const TarrayD& vec, int n);

// ---- Window half -------------------------------------------------------------------

class TwalshForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TwalshForm(QWidget* owner);
    void execute();
    void compute();

    grpaintbox* PaintBox1 = nullptr;
    QLabel* fLabel = nullptr;
    QLabel* powLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    const WalshResult& result() const { return res_; }

    void columnsplot();
    void filltable();

private:
    void showresult(WalshResult res);
    TarrayD vec;
    int n = 0;
    WalshResult res_;
};

}  // namespace stelk
