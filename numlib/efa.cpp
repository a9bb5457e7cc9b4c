/*
 * Turns a closed outline into elliptic Fourier coefficients and back. The steps and mean from
 * outlinediffs feed efacoefficients, which treats the outline as straight segments run through at
 * unit speed and sums each segment's exact contribution. Its a..d, A0 and C0 can then go through
 * efanormalize, which overwrites them, and on to efareconstruct, which evaluates the series at
 * evenly spaced angles. Nothing is kept between calls: all results live in the caller's arrays.
 */
#include "efa.h"

#include <cmath>

#include "fft.h"
#include "nlmessage.h"

namespace stelk {

namespace {

constexpr double pi = 3.141592653589793;

// Grows v but never shrinks it, so an array reused from a larger outline may be longer than n + 1;
// loops must run to n, not to length().
void atleast(TarrayD& v, int slots) {
    if (static_cast<int>(v.length()) < slots) v.setlength(static_cast<std::size_t>(slots));
}

}  // namespace

void outlinediffs(int n, const TarrayD& x, const TarrayD& y, TarrayD& dx, TarrayD& dy, double& meanx,
                  double& meany, double& x1, double& y1) {
    atleast(dx, n + 1);
    atleast(dy, n + 1);
    x1 = x[1];
    y1 = y[1];
    meanx = 0;
    meany = 0;
    // Stops at n - 1 because x[i + 1] is read; point n joins the mean after the loop.
    for (int i = 1; i <= n - 1; ++i) {
        dx[i] = x[i + 1] - x[i];
        dy[i] = y[i + 1] - y[i];
        meanx += x[i];
        meany += y[i];
    }
    dx[n] = x[1] - x[n];
    dy[n] = y[1] - y[n];
    meanx = (meanx + x[n]) / n;
    meany = (meany + y[n]) / n;
}

void efacoefficients(int /*specimen*/, int n, const TarrayD& dx, const TarrayD& dy, int nharm, double x0, double y0,
                     TarrayD& a, TarrayD& b, TarrayD& c, TarrayD& d, double& A0, double& C0, double& T,
                     TarrayD& dxdt, TarrayD& dydt, TarrayD& dt, int& err) {
    err = 0;
    A0 = 0;
    C0 = 0;
    atleast(dxdt, n + 1);
    atleast(dydt, n + 1);
    atleast(dt, n + 1);
    double tprev = 0, t = 0, Sx = 0, Sy = 0;
    for (int i = 1; i <= n; ++i) {
        dt[i] = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
        // The slopes below divide by dt[i], so a zero step has to leave before them.
        if (dt[i] == 0) {
            nlmessage("Consecutive points identical - can not compute");
            err = 1;
            return;
        }
        dxdt[i] = dx[i] / dt[i];
        dydt[i] = dy[i] / dt[i];
        tprev = t;
        t = tprev + dt[i];
        double xi = 0, delta = 0;
        // On this segment x(t) = xi + dxdt[i] * t, with xi the line's value extended back to t =
        // 0; Sx is the x reached so far, measured from point 1.
        if (i > 1) {
            xi = Sx - dxdt[i] * tprev;
            delta = Sy - dydt[i] * tprev;
        }
        // Exact integral of that line over the segment. For the unit square (0,0), (1,0), (1,1),
        // (0,1) the x parts are 0.5, 1, 0.5 and 0; their sum 2 over T = 4 gives 0.5, and x0 = -0.5
        // brings A0 to 0.
        A0 += dxdt[i] * 0.5 * (t * t - tprev * tprev) + xi * dt[i];
        C0 += dydt[i] * 0.5 * (t * t - tprev * tprev) + delta * dt[i];
        Sx += dx[i];
        Sy += dy[i];
    }
    T = t;
    if (T > 0) {
        A0 = x0 + A0 / T;
        C0 = y0 + C0 / T;
    }
    atleast(a, nharm + 1);
    atleast(b, nharm + 1);
    atleast(c, nharm + 1);
    atleast(d, nharm + 1);
    for (int j = 1; j <= nharm; ++j) {
        // 2 pi is taken to seven digits here, as the coefficients stored in
        // users' data were made with it.
        const double omega = 6.283185 * j / T;
        // The cosine and sine of phase 0, where the outline starts; each segment's end values then
        // serve as the next one's start values.
        double phi = 0, cprev = 1, sprev = 0;
        double Sa = 0, Sb = 0, Sc = 0, Sd = 0;
        for (int i = 1; i <= n; ++i) {
            phi += dt[i] * omega;
            const double cphi = std::cos(phi), sphi = std::sin(phi);
            const double dcos = cphi - cprev, dsin = sphi - sprev;
            Sa += dxdt[i] * dcos;
            Sb += dxdt[i] * dsin;
            Sc += dydt[i] * dcos;
            Sd += dydt[i] * dsin;
            cprev = cphi;
            sprev = sphi;
        }
        // Equals 2 pi^2 j^2 / T, the divisor left by integrating a piecewise linear curve against
        // harmonic j.
        const double q = omega * j * pi;
        a[j] = Sa / q;
        b[j] = Sb / q;
        c[j] = Sc / q;
        d[j] = Sd / q;
    }
}

void efanormalize(int nharm, TarrayD& a, TarrayD& b, TarrayD& c, TarrayD& d, int sizeflag, int rotflag,
                  int startflag, double& size, double& psi, double& theta, double& A0, double& C0) {
    const double a1 = a[1], b1 = b[1], c1 = c[1], d1 = d[1];
    // The two-argument arctangent picks the major axis, not the minor one. With a1 = 1, d1 = 2 and
    // b1 = c1 = 0 it gives pi, so th = pi/2, E = 2 and ps = pi/2; the first harmonic ends as a =
    // 1, d = 0.5.
    double th = 0.5 * std::atan2(2 * (a1 * b1 + c1 * d1), a1 * a1 + c1 * c1 - b1 * b1 - d1 * d1);
    const double astar = std::cos(th) * a1 + std::sin(th) * b1;
    const double cstar = std::cos(th) * c1 + std::sin(th) * d1;
    double ps = std::atan2(cstar, astar);
    double E = std::sqrt(astar * astar + cstar * cstar);
    if (E == 0) E = 1;
    // The switches act only after E and ps have been derived from the unswitched th, so size and
    // rotation still refer to the major axis when startflag is 0.
    if (sizeflag == 0) E = 1;
    if (rotflag == 0) ps = 0;
    if (startflag == 0) th = 0;
    const double cpsi = std::cos(ps), spsi = std::sin(ps);
    for (int j = 1; j <= nharm; ++j) {
        // A shift of the start by th moves harmonic j by j * th.
        const double cj = std::cos(j * th), sj = std::sin(j * th);
        // All four rotated values are taken before any coefficient is overwritten, as each result
        // mixes two of them.
        const double p = a[j] * cpsi + c[j] * spsi;
        const double q = b[j] * cpsi + d[j] * spsi;
        const double r = c[j] * cpsi - a[j] * spsi;
        const double s = d[j] * cpsi - b[j] * spsi;
        a[j] = (cj * p + sj * q) / E;
        b[j] = (cj * q - sj * p) / E;
        c[j] = (cj * r + sj * s) / E;
        d[j] = (cj * s - sj * r) / E;
    }
    size = E;
    psi = ps;
    theta = th;
    const double a0 = A0, c0 = C0;
    A0 = (cpsi * a0 + spsi * c0) / E;
    C0 = (-spsi * a0 + cpsi * c0) / E;
}

void efareconstruct(int nharm, const TarrayD& a, const TarrayD& b, const TarrayD& c, const TarrayD& d, double A0,
                    double C0, int npts, TarrayD& xs, TarrayD& ys) {
    atleast(xs, npts + 1);
    atleast(ys, npts + 1);
    for (int i = 1; i <= npts; ++i) {
        const double t = (i - 1) * 2 * pi / npts;
        double x = A0, y = C0, u = 0;
        for (int j = 1; j <= nharm; ++j) {
            // u reaches j * t by repeated addition, so harmonic j runs j times round while t runs
            // once.
            u += t;
            const double cu = std::cos(u), su = std::sin(u);
            x += a[j] * cu + b[j] * su;
            y += c[j] * cu + d[j] * su;
        }
        xs[i] = x;
        ys[i] = y;
    }
}

void realfftangle(TarrayD& data, int nn, int isign) { fftcomplex1(data, nn, isign); }

}  // namespace stelk
