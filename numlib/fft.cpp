#include "fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stelk {

namespace {

void requirepower2(std::int32_t nn) {
    if (nn < 1 || (nn & (nn - 1)) != 0)
        throw std::invalid_argument("fft: the number of points must be a power of 2");
}

void requirelength(const TarrayD& a, std::size_t need) {
    if (a.length() < need) throw TarrayBoundsError(need - 1, a.length());
}

}  // namespace

void bitreversepairs(double* p, std::int32_t count) {
    std::int32_t j = 0;
    for (std::int32_t i = 0; i < count; i += 2) {
        if (i < j) {
            std::swap(p[i], p[j]);
            std::swap(p[i + 1], p[j + 1]);
        }
        std::int32_t m = count / 2;
        while (m >= 2 && j >= m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
}

namespace {

// The butterfly stages of a transform whose points are in bit-reversed
// order, from the stages of half-span `from` points on (1: all of them).
void butterflies(double* p, std::int32_t nn, int isign, std::int32_t from) {
    const std::int32_t n = 2 * nn;
    // The twiddle factors of a stage come from the angle-addition
    // recurrence; they are kept for the stage, so that its butterflies can
    // run through the data in order.
    thread_local std::vector<double> twiddle;
    if (twiddle.size() < static_cast<std::size_t>(nn)) twiddle.resize(static_cast<std::size_t>(nn));
    double* tw = twiddle.data();
    if (from == 1) {
        // The first stage multiplies by 1 only: plain sums and differences.
        for (std::int32_t i = 0; n >= 4 && i < n; i += 4) {
            const double tr = p[i + 2], ti = p[i + 3];
            p[i + 2] = p[i] - tr;
            p[i + 3] = p[i + 1] - ti;
            p[i] += tr;
            p[i + 1] += ti;
        }
        from = 2;
    }
    for (std::int32_t mmax = 2 * from; mmax < n; mmax *= 2) {
        const std::int32_t istep = 2 * mmax;
        const double theta = (isign >= 0 ? 6.283185307179586 : -6.283185307179586) / mmax;
        const double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (std::int32_t m = 0; m < mmax; m += 2) {
            tw[m] = wr;
            tw[m + 1] = wi;
            const double wt = wr;
            wr = wr + (wr * wpr - wi * wpi);
            wi = wi + (wi * wpr + wt * wpi);
        }
        for (std::int32_t base = 0; base < n; base += istep) {
            double* a = p + base;
            double* b = a + mmax;
            for (std::int32_t m = 0; m < mmax; m += 2) {
                const double tr = tw[m] * b[m] - tw[m + 1] * b[m + 1];
                const double ti = tw[m] * b[m + 1] + tw[m + 1] * b[m];
                b[m] = a[m] - tr;
                b[m + 1] = a[m + 1] - ti;
                a[m] += tr;
                a[m + 1] += ti;
            }
        }
    }
}

}  // namespace

void fftcore(double* p, std::int32_t nn, int isign) {
    requirepower2(nn);
    bitreversepairs(p, 2 * nn);
    butterflies(p, nn, isign, 1);
}

void fftcore(double* p, std::int32_t nn, int isign, std::int32_t filled) {
    requirepower2(nn);
    if (filled >= nn) return fftcore(p, nn, isign);
    // After the bit reversal only the points at multiples of g can be
    // non-zero (g filled <= nn): the butterflies of half-span below g meet
    // zeros only and copy each such point over its group of g.
    std::int32_t g = 1;
    while (filled > 0 && 2 * g * filled <= nn) g *= 2;
    const std::int32_t groups = nn / g;
    thread_local std::vector<double> in;
    in.assign(2 * static_cast<std::size_t>(groups), 0.0);
    for (std::int32_t i = 0; i < 2 * std::max(filled, 0); ++i) in[static_cast<std::size_t>(i)] = p[i];
    std::int32_t j = 0;  // group q's point, bit-reversed among the groups
    for (std::int32_t q = 0; q < groups; ++q) {
        const double re = in[2 * static_cast<std::size_t>(j)], im = in[2 * static_cast<std::size_t>(j) + 1];
        double* out = p + 2 * static_cast<std::size_t>(q) * g;
        for (std::int32_t k = 0; k < g; ++k) {
            out[2 * k] = re;
            out[2 * k + 1] = im;
        }
        std::int32_t m = groups / 2;
        while (m >= 1 && j >= m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    butterflies(p, nn, isign, g);
}

void FFT2(TarrayD& ar, TarrayD& ai, std::int32_t N) {
    requirepower2(N);
    requirelength(ar, static_cast<std::size_t>(N) + 1);
    requirelength(ai, static_cast<std::size_t>(N) + 1);
    std::vector<double> buf(2 * static_cast<std::size_t>(N));
    for (std::int32_t i = 0; i < N; ++i) {
        buf[2 * i] = ar[i + 1];
        buf[2 * i + 1] = ai[i + 1];
    }
    fftcore(buf.data(), N, 1);
    for (std::int32_t i = 0; i < N; ++i) {
        ar[i + 1] = buf[2 * i];
        ai[i + 1] = buf[2 * i + 1];
    }
}

void fftcomplex1(TarrayD& data, std::int32_t nn, int isign) {
    requirepower2(nn);
    requirelength(data, 2 * static_cast<std::size_t>(nn) + 1);
    fftcore(data.data() + 1, nn, isign);
}

namespace {

// realfft1; the forward transform knows that only data[1..2 filled] may be
// non-zero.
void realtransform(TarrayD& data, std::int32_t n, int isign, std::int32_t filled) {
    if (n < 2 || n % 2 != 0) throw std::invalid_argument("realfft1: the length must be even");
    requirelength(data, static_cast<std::size_t>(n) + 1);
    const double c1 = 0.5;
    double c2;
    double theta = 3.141592653589793 / (n / 2);
    if (isign == 1) {
        c2 = -0.5;
        fftcore(data.data() + 1, n / 2, 1, filled);
    } else {
        c2 = 0.5;
        theta = -theta;
    }
    double* d = data.data();
    const double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr, wi = wpi;
    const std::int32_t np3 = n + 3;
    for (std::int32_t i = 2; i <= n / 4; ++i) {
        const std::int32_t i1 = 2 * i - 1, i2 = i1 + 1, i3 = np3 - i2, i4 = i3 + 1;
        const double h1r = c1 * (d[i1] + d[i3]);
        const double h1i = c1 * (d[i2] - d[i4]);
        const double h2r = -c2 * (d[i2] + d[i4]);
        const double h2i = c2 * (d[i1] - d[i3]);
        d[i1] = h1r + wr * h2r - wi * h2i;
        d[i2] = h1i + wr * h2i + wi * h2r;
        d[i3] = h1r - wr * h2r + wi * h2i;
        d[i4] = -h1i + wr * h2i + wi * h2r;
        const double wt = wr;
        wr = wr + (wr * wpr - wi * wpi);
        wi = wi + (wi * wpr + wt * wpi);
    }
    const double h = d[1];
    if (isign == 1) {
        d[1] = h + d[2];
        d[2] = h - d[2];
    } else {
        d[1] = c1 * (h + d[2]);
        d[2] = c1 * (h - d[2]);
        fftcomplex1(data, n / 2, -1);
    }
}

}  // namespace

void realfft1(TarrayD& data, std::int32_t n, int isign) { realtransform(data, n, isign, n / 2); }

void zerorange(double* a, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) a[i] = 0.0;
}

void padrealfft(const double* x, std::int32_t n, std::int32_t nfft, TarrayD& out) {
    if (n > nfft) throw std::invalid_argument("padrealfft: the series is longer than the transform");
    if (out.length() < static_cast<std::size_t>(nfft) + 1) out.setlength(static_cast<std::size_t>(nfft) + 1);
    // The transform works 1-based in place: w[l + 1] holds out[l], the
    // series followed by zeros up to nfft.
    thread_local TarrayD w;
    w.setlength(static_cast<std::size_t>(nfft) + 2);
    double* wp = w.data();
    for (std::int32_t l = 0; l < n; ++l) wp[l + 1] = x[l];
    zerorange(wp + 1, n, nfft + 1);
    // The points past the series are zeros: the first stages only copy.
    realtransform(w, nfft, 1, (n + 1) / 2);
    double* o = out.data();
    for (std::int32_t l = 0; l <= nfft; ++l) o[l] = wp[l + 1];
}

}  // namespace stelk
