/*
 * Turns a series into a matrix of short-time powers, one row per centre sample. The data window or
 * the tapers are built once, then parallel blocks of centres cut their segments, transform them
 * and write their own rows of the shared matrix, so no two blocks touch the same row.
 */
#include "analyses/timeseries/stftCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numlib/geometry.h"
#include "numlib/cpustate.h"
#include "numlib/multitaper.h"
#include "numlib/parallel.h"

namespace stelk {

// Element 0 is unused. The cosine windows are symmetric over k = 1..W because b divides by W - 1;
// the Welch parabola is 0 at k = 1 and 1 at k = h + 1. W = 1 would make both divisors zero.
TarrayD stftdatawindow(StftWindow kind, int W) {
    TarrayD w(static_cast<std::size_t>(W) + 1, 1.0);
    const int h = W / 2;
    const double b = 2.0 * 3.141592653589793 / (W - 1);
    for (int k = 1; k <= W; ++k) {
        const double m = k - 1;
        switch (kind) {
            case StftWindow::Welch: {
                const double g = static_cast<double>(k - h - 1) / h;
                w[k] = 1.0 - g * g;
                break;
            }
            case StftWindow::Hanning: w[k] = 0.5 - 0.5 * std::cos(m * b); break;
            case StftWindow::Hamming: w[k] = 0.54 - 0.46 * std::cos(m * b); break;
            case StftWindow::BlackmanHarris:
                w[k] = 0.35875 - 0.48829 * std::cos(m * b) + 0.14128 * std::cos(2 * m * b) - 0.01168 * std::cos(3 * m * b);
                break;
            default: w[k] = 1.0;
        }
    }
    return w;
}

TarrayDD computestft(const TarrayD& vec, int N, const StftOptions& opt, const std::function<void(int centre)>& progress) {
    cleanvectorstate();
    const int W = opt.W, h = W / 2, bins = 2 * W;
    // The extra row lets centres count from 1; the extra column is bin 2W, which neither branch
    // below writes.
    TarrayDD pow(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(bins) + 1);
    // Sample j = 1..W of the segment centred on c, zero outside the series.
    auto takesegment = [&](int c, std::vector<double>& segment) {
        for (int j = 1; j <= W; ++j) {
            // With W = 32 and c = 100 the segment runs from sample 85 to 116, the centre falling
            // at j = 16.
            const int i = c + j - h;
            segment[static_cast<std::size_t>(j - 1)] = i >= 1 && i <= N ? vec[i] : 0.0;
        }
    };
    const bool multitaper = opt.window >= StftWindow::Multitaper3;
    // Relies on the multitaper choices being consecutive in the enum: Multitaper5 gives 3 + 7 - 5
    // = 5.
    const int K = 3 + static_cast<int>(opt.window) - static_cast<int>(StftWindow::Multitaper3);
    std::vector<double> tapers, tapsum;
    TarrayD el;
    if (multitaper) dpsstapers(W, K, el, 3.0, tapers, tapsum);
    const TarrayD w = multitaper ? TarrayD() : stftdatawindow(opt.window, W);
    // The columns of centres first..last, each from its own segment alone.
    auto columns = [&](int first, int last) {
        cleanvectorstate();
        std::vector<double> segment(static_cast<std::size_t>(W));
        if (multitaper) {
            TarrayD spectrum, dof;
            for (int c = first; c <= last; ++c) {
                takesegment(c, segment);
                multitaperspectrum(segment.data(), W, 2, K, 1, 1.0, spectrum, dof, nullptr, el, tapers, tapsum, 4 * W);
                auto row = pow[static_cast<std::size_t>(c)];
                for (int j = 0; j <= bins - 2; ++j) row[static_cast<std::size_t>(j)] = spectrum[j + 1];
                row[static_cast<std::size_t>(bins - 1)] = 0.0;
            }
            return;
        }
        const int nn = 4 * W;
        TarrayD buffer(2 * static_cast<std::size_t>(nn));
        for (int c = first; c <= last; ++c) {
            takesegment(c, segment);
            // The transform works in place, so the previous centre's output must be cleared; this
            // also supplies the zero padding and the zero imaginary parts.
            buffer.fill(0.0);
            for (int k = 1; k <= W; ++k) buffer[2 * static_cast<std::size_t>(k - 1)] = segment[static_cast<std::size_t>(k - 1)] * w[k];
            fftcomplex(buffer, nn, true);
            auto row = pow[static_cast<std::size_t>(c)];
            for (int j = 0; j < bins; ++j) {
                const double re = buffer[2 * static_cast<std::size_t>(j)], im = buffer[2 * static_cast<std::size_t>(j) + 1];
                row[static_cast<std::size_t>(j)] = re * re + im * im;
            }
        }
    };
    // Blocks of 200 centres on all cores, a round of blocks at a time, so
    // that progress (which may let the interface's events run, or stop the
    // computation) is reported on the calling thread between rounds.
    const int block = 200, round = block * std::max(1, parallelthreads());
    for (int start = 1; start <= N; start += round) {
        // With 4 threads a round is 800 centres: for N = 1000 the second round covers 801..1000,
        // 199 / 200 + 1 = 1 block.
        const int end = std::min(N, start + round - 1), blocks = (end - start) / block + 1;
        parallelfor(blocks, [&](int b) {
            const int first = start + b * block;
            columns(first, std::min(end, first + block - 1));
        });
        // Rounded down to a whole block: N = 1050 ends with progress(1000), and a series shorter
        // than 200 reports nothing.
        if (progress && end >= block) progress(end - end % block);
    }
    return pow;
}

}  // namespace stelk
