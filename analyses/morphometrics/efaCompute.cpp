#include "analyses/morphometrics/efaCompute.h"

#include <algorithm>
#include <cmath>

#include "forms/landmarkcells.h"
#include "forms/valuerange.h"
#include "numlib/cpustate.h"
#include "numlib/efa.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {
inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }
}  // namespace

std::string outlinerefusal(const Tmyarray& data, bool tworows, bool pcalimit) {
    const int M = data.numrows, N = data.numcolumns;
    if (N < 20) return "At least 20 columns required (10 x,y pairs)";
    if (N % 2 != 0) return "Even number of columns required (x/y)";
    if (tworows && M < 2) return "At least two rows required";
    if (pcalimit && N > 10000) return "PCA handles maximum 10,000 columns";
    try {
        refusemissingcells(data.arr, M, N, data.rownames, data.colnames);
    } catch (const StelkError& e) {
        return e.what();
    }
    // Steps, perimeter and mean of such coordinates leave the range of
    // doubles: refused before any outline is computed, so that no window
    // reports a failed computation after it.
    if (const char* r = magnituderefusal(data.arr, M, N)) return r;
    return std::string();
}

std::string efacoeffname(int p) {
    static const char* const heads[] = {"cosx ", "sinx ", "cosy ", "siny "};
    return heads[(p - 1) % 4] + std::to_string((p + 3) / 4);
}

bool computefourier(int specimen, int npic, const TarrayDD& arr, int nharm, bool rotinv, EfaOutline& out,
                    EfaWork& w) {
    if (static_cast<int>(w.x.length()) < npic + 1) {
        w.x.setlength(sz(npic));
        w.y.setlength(sz(npic));
    }
    for (int i = 1; i <= npic; ++i) {
        w.x[i] = arr[specimen][2 * i - 1];
        w.y[i] = arr[specimen][2 * i];
    }
    double mx = 0, my = 0, x1 = 0, y1 = 0;
    outlinediffs(npic, w.x, w.y, w.dx, w.dy, mx, my, x1, y1);
    EfaOutline r;
    double T = 0;
    int err = 0;
    // A0 and C0 come out relative to the mean of the points.
    efacoefficients(specimen, npic, w.dx, w.dy, nharm, x1 - mx, y1 - my, r.a, r.b, r.c, r.d, r.A0, r.C0, T, w.dxdt,
                    w.dydt, w.dt, err);
    if (err != 0) return false;
    const int flag = rotinv ? 1 : 0;
    double psi = 0, theta = 0;
    efanormalize(nharm, r.a, r.b, r.c, r.d, 1, flag, flag, r.size, psi, theta, r.A0, r.C0);
    // Coordinates such as 1e308 make steps, perimeter or mean beyond the
    // range of doubles, and the coefficients would not be numbers.
    bool finite = std::isfinite(T) && std::isfinite(r.size) && std::isfinite(r.A0) && std::isfinite(r.C0);
    for (int k = 1; k <= nharm && finite; ++k)
        finite = std::isfinite(r.a[k]) && std::isfinite(r.b[k]) && std::isfinite(r.c[k]) && std::isfinite(r.d[k]);
    if (!finite) {
        nlmessage(toolargemessage);
        return false;
    }
    out = std::move(r);
    return true;
}

EfaMatrix efacoefficientmatrix(const TarrayDD& arr, int M, int npic, int nharm, bool rotinv,
                               const std::function<void(int row)>& tick) {
    // Thirty sines and cosines per point: the library calls must not wait on
    // stale wide registers.
    cleanvectorstate();
    EfaMatrix m;
    const int KM = 4 * nharm;
    m.coeffs = TarrayDD(sz(M), sz(KM), 0.0);
    m.sizes = TarrayD(sz(M), 0.0);
    EfaWork work;
    EfaOutline o;
    for (int i = 1; i <= M; ++i) {
        if (!computefourier(i, npic, arr, nharm, rotinv, o, work)) {
            m.err = 1;
            m.failedrow = i;
            return m;
        }
        for (int k = 1; k <= nharm; ++k) {
            m.coeffs[i][4 * k - 3] = o.a[k];
            m.coeffs[i][4 * k - 2] = o.b[k];
            m.coeffs[i][4 * k - 1] = o.c[k];
            m.coeffs[i][4 * k] = o.d[k];
        }
        m.sizes[i] = o.size;
        m.ea0 = o.A0;
        m.ec0 = o.C0;
        if (tick) tick(i);
    }
    return m;
}

EfaMatrix efacoefficientmatrix(const Tmyarray& data, int nharm, bool rotinv, int every,
                               const std::function<void()>& tick) {
    const int step = std::max(every, 1);
    return efacoefficientmatrix(data.arr, data.numrows, data.numcolumns / 2, nharm, rotinv, [&](int row) {
        if (row % step == 0) tick();
    });
}

EfaOutline efaoutlineof(const TarrayD& v, int H, double A0, double C0) {
    EfaOutline o;
    o.a = TarrayD(sz(H), 0.0);
    o.b = TarrayD(sz(H), 0.0);
    o.c = TarrayD(sz(H), 0.0);
    o.d = TarrayD(sz(H), 0.0);
    for (int k = 1; k <= H; ++k) {
        o.a[k] = v[4 * k - 3];
        o.b[k] = v[4 * k - 2];
        o.c[k] = v[4 * k - 1];
        o.d[k] = v[4 * k];
    }
    o.A0 = A0;
    o.C0 = C0;
    return o;
}

}  // namespace stelk
