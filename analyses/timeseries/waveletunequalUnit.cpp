#include "analyses/timeseries/waveletunequalUnit.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/timeseries/seriescheck.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/geometry.h"
#include "numlib/cpustate.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

constexpr double twopi = 6.283185307179586;
// The decay constant of the Gaussian weights: 1 / (2 k0^2) with k0 = 6, the
// Morlet wavelet's frequency.
constexpr double dcon = 1.0 / 72.0;

}  // namespace

bool matinv(double a[3][3]) {
    double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int p = 0; p < 3; ++p) {
        if (a[p][p] == 0)
            for (int i = p + 1; i < 3; ++i)
                if (a[i][p] != 0)
                    for (int c = 0; c < 3; ++c) {
                        a[p][c] += a[i][c];
                        e[p][c] += e[i][c];
                    }
        const double pivot = a[p][p];
        if (pivot == 0) return false;
        for (int c = 0; c < 3; ++c) {
            a[p][c] /= pivot;
            e[p][c] /= pivot;
        }
        for (int i = 0; i < 3; ++i) {
            if (i == p) continue;
            const double f = a[i][p];
            for (int c = 0; c < 3; ++c) {
                a[i][c] -= f * a[p][c];
                e[i][c] -= f * e[p][c];
            }
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = e[r][c];
    return true;
}

WwzResult wwzgrids(const TarrayD& t, int n) {
    WwzResult r;
    const double T = t[n] - t[1];
    const double step = T / 400;
    std::vector<double> tau{t[1]};
    for (int i = 2; i <= 100000; ++i) {
        const double v = t[1] + (i - 1) * step;
        if (v > t[n]) break;
        tau.push_back(v);
    }
    r.ntau = static_cast<int>(tau.size());
    r.tau = TarrayD::fromRange(tau.begin(), tau.end());
    const double flo = 1.0 / T, fstep = (100.0 / T - 1.0 / T) / 1000;
    r.nfreq = static_cast<int>(std::lround((100.0 / T - 1.0 / T) / fstep)) + 1;
    r.freq = TarrayD(static_cast<std::size_t>(r.nfreq) + 1);
    for (int i = 1; i <= r.nfreq; ++i) r.freq[i] = flo + (i - 1) * fstep;
    // The cone of the Morlet wavelet with k0 = 1/sqrt(2 dcon) = 6, turned
    // into a frequency.
    const double k0 = 1.0 / std::sqrt(2.0 * dcon);
    const double c = 2.0 * twopi / (k0 + std::sqrt(k0 * k0 + 2.0)) / std::sqrt(2.0);
    r.coi = TarrayD(static_cast<std::size_t>(r.ntau) + 1);
    for (int i = 1; i <= (r.ntau + 1) / 2; ++i) {
        r.coi[i] = c * step * (i - 1);
        r.coi[r.ntau - i + 1] = r.coi[i];
    }
    r.coi[1] = r.coi[r.ntau] = 0.00001;
    for (int i = 1; i <= r.ntau; ++i) r.coi[i] = 1.0 / r.coi[i];
    r.all = TarrayDD(static_cast<std::size_t>(r.ntau) + 1, static_cast<std::size_t>(r.nfreq) + 1);
    return r;
}

void wwztransform(const TarrayD& t, const TarrayD& x, int n, WwzResult& r,
                  const std::function<void(int percent)>& progress, const std::function<void()>& between) {
    cleanvectorstate();
    const double* dt = t.data();
    const double* dx = x.data();
    // The low frequencies weigh most of a long series at every time step:
    // Stop is looked at by the terms summed, not by the steps.
    constexpr long long lookevery = 1 << 20;
    long long summed = 0;
    for (int itau = 1; itau <= r.ntau; ++itau) {
        if (progress && itau % 10 == 0) progress((itau - 1) * 100 / std::max(r.ntau - 1, 1));
        int nstart = 1;
        const double dtau = r.tau[itau];
        auto row = r.all[static_cast<std::size_t>(itau)];
        for (int ifreq = 1; ifreq <= r.nfreq; ++ifreq) {
            const double domega = r.freq[ifreq] * twopi;
            double dmat[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            double dvec[3] = {0, 0, 0};
            double dweight2 = 0, dvarw = 0;
            if (between && summed >= lookevery) {
                summed = 0;
                between();
            }
            const int first = nstart;
            int idat = nstart;
            for (; idat <= n; ++idat) {
                const double dz = domega * (dt[idat] - dtau);
                const double dweight = std::exp(-dcon * dz * dz);
                if (dweight > 1e-9) {
                    const double dcc = std::cos(dz), dss = std::sin(dz);
                    const double dcw = dweight * dcc, dsw = dweight * dss, dxw = dweight * dx[idat];
                    dmat[0][0] += dweight;
                    dmat[0][1] += dcw;
                    dmat[0][2] += dsw;
                    dmat[1][1] += dcw * dcc;
                    dmat[1][2] += dcw * dss;
                    dmat[2][2] += dsw * dss;
                    dweight2 += dweight * dweight;
                    dvec[0] += dxw;
                    dvec[1] += dcw * dx[idat];
                    dvec[2] += dsw * dx[idat];
                    dvarw += dxw * dx[idat];
                } else if (dz > 0) {
                    // Beyond the window after tau: the times are sorted.
                    break;
                } else {
                    // Before the window: narrower windows of higher
                    // frequencies at this tau start later still.
                    nstart = idat + 1;
                }
            }
            summed += idat - first;
            double dpowz = 0;
            const double dneff = dweight2 > 0 ? dmat[0][0] * dmat[0][0] / dweight2 : 0;
            if (dneff > 3) {
                const double w = dmat[0][0];
                for (double& v : dvec) v /= w;
                for (int rr = 0; rr < 3; ++rr)
                    for (int c = 1; c < 3; ++c) dmat[rr][c] /= w;
                dvarw = w > 0 ? dvarw / w : 0;
                dmat[0][0] = 1;
                const double davew = dvec[0];
                dvarw -= davew * davew;
                if (dvarw <= 0) dvarw = 1e-12;
                for (int rr = 1; rr < 3; ++rr)
                    for (int c = 0; c < rr; ++c) dmat[rr][c] = dmat[c][rr];
                // A singular weighted matrix has no fit: the cell shows 0.
                if (matinv(dmat)) {
                    double dpower = 0;
                    for (int rr = 0; rr < 3; ++rr) {
                        double coef = 0;
                        for (int c = 0; c < 3; ++c) coef += dmat[rr][c] * dvec[c];
                        dpower += coef * dvec[rr];
                    }
                    dpower -= davew * davew;
                    dpowz = (dneff - 3) * dpower / ((dvarw - dpower) * 2);
                }
            }
            row[static_cast<std::size_t>(ifreq)] = dpowz < 1e-9 ? 0 : dpowz;
        }
    }
}

TwaveletunequalForm::TwaveletunequalForm(QWidget* owner)
    : TtimeseriesForm(owner, "Wavelets for unequally spaced data", "wavelet-unequal.html", QSize(600, 444)) {
    setObjectName("waveletunequalForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    coiCheck = addcheck(panel, "Cone of influence", "coiCheck", true);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    // While the task runs the box is only recorded; the finishing plot
    // reads it.
    connect(coiCheck, &QCheckBox::toggled, this, [this] {
        if (!processing) columnsplot();
    });
}

void TwaveletunequalForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 2) return refuse(fresh, "Two columns must be selected");
    const Tcolumn& c1 = *fresh->columnlist[0];
    const Tcolumn& c2 = *fresh->columnlist[1];
    if (c1.nall != c2.nall) return refuse(fresh, "Columns must have equal number of data points");
    // A time and its value stand in one sheet row.
    const TarrayD a = rowaligned(*fresh, c1), b = rowaligned(*fresh, c2);
    TarrayD t(a.length()), x(a.length());
    int n = 0;
    for (int i = 1; i <= fresh->numrows; ++i)
        if (a[i] != MISSING && b[i] != MISSING) {
            ++n;
            t[n] = a[i];
            x[n] = b[i];
        }
    if (n <= 31) return refuse(fresh, "At least 32 values must be given");
    t.setlength(static_cast<std::size_t>(n) + 1);
    x.setlength(t.length());
    sortvec2(n, t, x);
    // Equal first and last times leave no grid of times or frequencies.
    if (!(t[n] > t[1])) return refuse(fresh, "The times must not all be equal");
    if (const char* refusal = spanrefusal(t[1], t[n])) return refuse(fresh, refusal);
    if (const char* refusal = squaresrefusal(x, n)) return refuse(fresh, refusal);
    detrendvec(t, x, n);
    dt = std::move(t);
    dx = std::move(x);
    numdat = n;
    timename = QString::fromStdString(c1.name);
    adoptcolumns(std::move(fresh));
    show();
    compute();
}

void TwaveletunequalForm::compute() {
    if (processing || numdat < 1) return;
    auto out = std::make_shared<WwzResult>(wwzgrids(dt, numdat));
    auto t = std::make_shared<const TarrayD>(dt);
    auto x = std::make_shared<const TarrayD>(dx);
    const int n = numdat;
    startbackground([out, t, x, n](const Progress& progress) {
                        wwztransform(*t, *x, n, *out, progress, [&progress] { progress(-1); });
                    },
                    [this, out] {
                        res_ = out;
                        columnsplot();
                        fillgrid();
                    });
}

void TwaveletunequalForm::columnsplot() {
    if (!res_) return;
    const WwzResult& r = *res_;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    g.xlabeltext = timename;
    g.ylabeltext = "Frequency";
    g.colorscaletitle = "Log power";
    setscale(g);
    // The highest frequency in row 1; thirteen octaves below the largest
    // value are shown.
    TarrayDD M(static_cast<std::size_t>(r.nfreq) + 1, static_cast<std::size_t>(r.ntau) + 1);
    double lmax = -1e300;
    for (int f = 1; f <= r.nfreq; ++f)
        for (int t = 1; t <= r.ntau; ++t) {
            const double z = r.all[static_cast<std::size_t>(t)][static_cast<std::size_t>(f)];
            const double v = std::log2(z > 0 ? z : 1e-20);
            M[static_cast<std::size_t>(r.nfreq - f + 1)][static_cast<std::size_t>(t)] = v;
            lmax = std::max(lmax, v);
        }
    double lmin = 1e300;
    for (int f = 1; f <= r.nfreq; ++f)
        for (int t = 1; t <= r.ntau; ++t) {
            double& v = M[static_cast<std::size_t>(f)][static_cast<std::size_t>(t)];
            v = std::max(v, lmax - 13);
            lmin = std::min(lmin, v);
        }
    addmatrix(g, M, dt[1], r.freq[1], dt[numdat], r.freq[r.nfreq], 0, 0, false);
    // At the ends of the series the cone reaches frequencies far above
    // those shown.
    if (coiCheck->isChecked())
        addpolylinewithin(g, r.tau, r.coi, dt[1], dt[numdat], r.freq[1], r.freq[r.nfreq], 0, 0xFF000000u,
                          dashstyle::Solid, -1.0);
    g.colorscale = true;
    g.colorscalemin = lmin;
    g.colorscalemax = lmax;
    g.xscalestart = dt[1];
    g.xscaleend = dt[numdat];
    g.yscalestart = r.freq[1];
    g.yscaleend = r.freq[r.nfreq];
    setscale(g);
    PaintBox1->endplot();
}

void TwaveletunequalForm::fillgrid() {
    if (!res_) return;
    std::shared_ptr<const WwzResult> r = res_;
    const NumFormat fmt = resultformat();
    TMSFNCGrid1->setcells(r->ntau + 1, r->nfreq + 1, [r, fmt](int col, int row) -> QString {
        if (row == 0 && col == 0) return "Freq\\time";
        if (col == 0) return fmt(r->freq[row], 6);
        if (row == 0) return fmt(r->tau[col], 6);
        return fmt(r->all[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)], 5);
    });
}

}  // namespace stelk
