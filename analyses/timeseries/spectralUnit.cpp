#include "analyses/timeseries/spectralUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "analyses/timeseries/seriescheck.h"
#include "analyses/timeseries/spectrumplot.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/fft.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

constexpr double pi = std::numbers::pi;

// The sums a frequency's power is made of: over the points, with a = 2 pi
// (x - xave) f and d the value less its mean, C2 = sum cos 2a, S2 = sum sin
// 2a, Yc = sum d cos a, Ys = sum d sin a.
struct LombSums {
    double C2, S2, Yc, Ys;
};

// The normalised power at one frequency from its sums: tau from the angle
// of (C2, S2), then the sums of squares of the rotated basis, n/2 plus or
// minus half the length of (C2, S2). A basis that vanishes at every point
// (the Nyquist frequency of an even grid, where the sines are rounding
// noise) carries no power.
double lombpower(const LombSums& s, int n, double var) {
    const double wtau = 0.5 * std::atan2(s.S2, s.C2);
    const double swtau = std::sin(wtau), cwtau = std::cos(wtau);
    const double r2 = std::hypot(s.C2, s.S2);
    const double sumc2 = 0.5 * (n + r2), sums = 0.5 * (n - r2);
    const double sumcy = cwtau * s.Yc + swtau * s.Ys, sumsy = cwtau * s.Ys - swtau * s.Yc;
    const double degenerate = 1e-9 * n;
    const double tc = sumc2 > degenerate ? sumcy * sumcy / sumc2 : 0.0;
    const double ts = sums > degenerate ? sumsy * sumsy / sums : 0.0;
    return 0.5 * (tc + ts) / var;
}

// The unscaled transform X_k = sum_j z_j e^{+2 pi i jk/L}, k = 0..L-1, of
// L complex points (interleaved pairs, replaced by it) for any L, by
// Bluestein's chirp: jk = (j^2 + k^2 - (k - j)^2) / 2 turns it into a
// convolution, done by power-of-two transforms. The chirp's angles pi j^2 / L are reduced in
// whole numbers first, so that they stay exact for large j.
void dftanylength(std::vector<double>& z, std::int64_t L) {
    std::int32_t M = 1;
    while (M < 2 * L - 1) M *= 2;
    auto chirp = [L](std::int64_t j, double& c, double& s) {
        const double angle = pi * static_cast<double>((j * j) % (2 * L)) / static_cast<double>(L);
        c = std::cos(angle);
        s = std::sin(angle);
    };
    std::vector<double> w(2 * static_cast<std::size_t>(L)), a(2 * static_cast<std::size_t>(M), 0.0),
        b(2 * static_cast<std::size_t>(M), 0.0);
    for (std::int64_t j = 0; j < L; ++j) {
        double c, s;
        chirp(j, c, s);
        w[2 * j] = c;
        w[2 * j + 1] = s;
        // a_j = z_j e^{+i pi j^2/L}
        const double re = z[2 * j], im = z[2 * j + 1];
        a[2 * j] = re * c - im * s;
        a[2 * j + 1] = re * s + im * c;
        // b_m = e^{-i pi m^2/L} for m = -(L-1)..L-1
        b[2 * j] = c;
        b[2 * j + 1] = -s;
        if (j > 0) {
            b[2 * (M - j)] = c;
            b[2 * (M - j) + 1] = -s;
        }
    }
    fftcore(a.data(), M, -1, static_cast<std::int32_t>(L));
    fftcore(b.data(), M, -1);
    for (std::int32_t k = 0; k < M; ++k) {
        const double re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        const double im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
        a[2 * k] = re;
        a[2 * k + 1] = im;
    }
    fftcore(a.data(), M, 1);
    for (std::int64_t k = 0; k < L; ++k) {
        const double re = a[2 * k] / M, im = a[2 * k + 1] / M;
        z[2 * k] = re * w[2 * k] - im * w[2 * k + 1];
        z[2 * k + 1] = re * w[2 * k + 1] + im * w[2 * k];
    }
}

// Whether the times lie on an even grid, t = tmin + k span / K with whole
// k (to 1e-10 of the spacing, which moves no angle by more than 1e-9), and
// the grid's K; a grid finer than 16 points per time is not worth a
// transform.
bool evengrid(const TarrayD& x, int n, double tmin, double span, std::int64_t& K, std::vector<std::int64_t>& k) {
    std::vector<double> t(x.data() + 1, x.data() + n + 1);
    std::sort(t.begin(), t.end());
    double gap = 0;
    for (int j = 1; j < n; ++j) {
        const double d = t[static_cast<std::size_t>(j)] - t[static_cast<std::size_t>(j - 1)];
        if (d > 0 && (gap == 0 || d < gap)) gap = d;
    }
    if (!(gap > 0)) return false;
    const double steps = span / gap;
    if (!(steps < 16.0 * n + 16)) return false;
    K = std::llround(steps);
    if (K < 1) return false;
    const double h = span / static_cast<double>(K);
    k.resize(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j) {
        const double u = (x[j] - tmin) / h;
        const double whole = std::round(u);
        if (!(std::fabs(u - whole) <= 1e-10)) return false;
        k[static_cast<std::size_t>(j - 1)] = static_cast<std::int64_t>(whole);
    }
    return true;
}

}  // namespace

LombResult period(const TarrayD& x, const TarrayD& y, int n, double ofac, double hifac,
                  const std::function<void(int, int)>& progress) {
    if (n < 2) throw StelkError("More than one value pair must be given");
    LombResult r;
    const double nfreq = ofac * 0.5 * hifac * n;
    if (!(nfreq >= 1 && nfreq < 2e9)) throw StelkError("Too many frequencies");
    r.nout = static_cast<int>(nfreq);
    r.px = TarrayD(static_cast<std::size_t>(r.nout) + 1);
    r.py = TarrayD(static_cast<std::size_t>(r.nout) + 1);

    TarrayD yv(static_cast<std::size_t>(n) + 1);
    double xmin = x[1], xmax = x[1];
    for (int j = 1; j <= n; ++j) {
        yv[j] = y[j];
        xmin = std::min(xmin, x[j]);
        xmax = std::max(xmax, x[j]);
    }
    const double ave = meanvec(yv);
    const double var = variancevec(yv);
    const double span = xmax - xmin;
    if (!std::isfinite(span) || !std::isfinite(var)) throw StelkError(tooLargeMessage);
    if (!(span > 0.0)) throw StelkError("The times must not all be equal");
    if (!(var > 0.0)) throw StelkError("The values must not all be equal after removing the trend");

    const double xave = 0.5 * (xmax + xmin);
    const double fhi = hifac * 0.5 * n / span;
    const double df = 1.0 / (ofac * span);
    // The frequencies as the running sum of their step.
    double f = df;
    for (int i = 1; i <= r.nout; ++i, f += df) r.px[i] = f;

    std::int64_t K = 0;
    std::vector<std::int64_t> k;
    if (ofac == std::round(ofac) && ofac >= 1 && evengrid(x, n, xmin, span, K, k)) {
        // On an even grid a = 2 pi (k - K/2) i / L with L = K ofac, so the
        // sums over the points are one transform of length L: the values
        // (real part) and the point counts (imaginary part) placed at their
        // grid positions; cos 2a and sin 2a are the counts' transform at 2i.
        const std::int64_t L = K * static_cast<std::int64_t>(ofac);
        std::vector<double> z(2 * static_cast<std::size_t>(L), 0.0);
        for (int j = 1; j <= n; ++j) {
            const std::size_t at = 2 * static_cast<std::size_t>(k[static_cast<std::size_t>(j - 1)]);
            z[at] += y[j] - ave;
            z[at + 1] += 1.0;
        }
        dftanylength(z, L);
        const std::vector<double>& Z = z;
        // The transforms of the two real sequences, from Z_k and Z_{L-k}.
        auto values = [&](std::int64_t m, double& re, double& im) {
            const std::int64_t mm = (L - m) % L;
            re = 0.5 * (Z[2 * m] + Z[2 * mm]);
            im = 0.5 * (Z[2 * m + 1] - Z[2 * mm + 1]);
        };
        auto counts = [&](std::int64_t m, double& re, double& im) {
            const std::int64_t mm = (L - m) % L;
            re = 0.5 * (Z[2 * m + 1] + Z[2 * mm + 1]);
            im = -0.5 * (Z[2 * m] - Z[2 * mm]);
        };
        for (int i = 1; i <= r.nout; ++i) {
            if (progress && i % 100 == 0) progress(i, r.nout);
            // The shift to the centre of the span, e^{-i pi K i / L} and its
            // square, with the angle reduced in whole numbers.
            const std::int64_t ii = i;
            const double a1 = pi * static_cast<double>((K * ii) % (2 * L)) / static_cast<double>(L);
            const double a2 = pi * static_cast<double>((2 * K * ii) % (2 * L)) / static_cast<double>(L);
            double gr, gi, cr, ci;
            values(ii % L, gr, gi);
            counts((2 * ii) % L, cr, ci);
            const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
            const LombSums s{cr * c2 + ci * s2, ci * c2 - cr * s2, gr * c1 + gi * s1, gi * c1 - gr * s1};
            r.py[i] = lombpower(s, n, var);
        }
    } else {
        // Uneven times: the sums point by point, in blocks of frequencies
        // spread over the cores. Each block takes its sines and cosines
        // once per point at its first frequency and advances them by the
        // angle-addition recurrence.
        const int block = 256;
        const int blocks = (r.nout + block - 1) / block;
        parallelfor(blocks, [&](int b) {
            const int first = b * block + 1, last = std::min(r.nout, first + block - 1);
            std::vector<double> wpr(static_cast<std::size_t>(n)), wpi(wpr.size()), wr(wpr.size()), wi(wpr.size());
            for (int j = 1; j <= n; ++j) {
                const double arg = 2.0 * pi * (x[j] - xave) * df;
                const double sh = std::sin(0.5 * arg);
                const double at = 2.0 * pi * (x[j] - xave) * r.px[first];
                const std::size_t u = static_cast<std::size_t>(j - 1);
                wpr[u] = -2.0 * sh * sh;
                wpi[u] = std::sin(arg);
                wr[u] = std::cos(at);
                wi[u] = std::sin(at);
            }
            for (int i = first; i <= last; ++i) {
                if (progress && i % 100 == 0) progress(i, r.nout);
                double C2 = 0, S2 = 0, Yc = 0, Ys = 0;
                for (int j = 1; j <= n; ++j) {
                    const std::size_t u = static_cast<std::size_t>(j - 1);
                    const double c = wr[u], s = wi[u], d = y[j] - ave;
                    C2 += (c - s) * (c + s);
                    S2 += 2.0 * s * c;
                    Yc += d * c;
                    Ys += d * s;
                    wr[u] = (c * wpr[u] - s * wpi[u]) + c;
                    wi[u] = (s * wpr[u] + c * wpi[u]) + s;
                }
                r.py[i] = lombpower({C2, S2, Yc, Ys}, n, var);
            }
        });
    }

    double pmax = 0.0;
    for (int i = 1; i <= r.nout; ++i) {
        if (r.py[i] >= pmax && r.px[i] <= 0.49 * fhi) {
            r.jmax = i;
            pmax = r.py[i];
        }
    }
    const double expy = std::exp(-pmax);
    const double effm = 2.0 * r.nout / ofac;
    r.prob = effm * expy;
    if (r.prob > 0.01) r.prob = 1.0 - std::pow(1.0 - expy, effm);
    r.sig001 = std::log(effm) - std::log(0.01);
    r.sig005 = -std::log(1.0 - std::exp(std::log(0.95) / effm));
    return r;
}

QString lombpairs(const Tcolumns& columns, int& N, TarrayD& times, TarrayD& values) {
    N = 0;
    if (columns.numcolumns < 1) return "No data selected";
    if (columns.numcolumns > 2) return "One or two columns must be selected";
    const Tcolumn& c1 = *columns.columnlist[0];
    if (columns.numcolumns == 1) {
        times = TarrayD(static_cast<std::size_t>(c1.nall) + 1);
        values = TarrayD(times.length());
        for (int i = 1; i <= c1.nall; ++i)
            if (c1.vec[i] != MISSING) {
                ++N;
                times[N] = i;
                values[N] = c1.vec[i];
            }
    } else {
        const Tcolumn& c2 = *columns.columnlist[1];
        if (c1.nall != c2.nall) return "Equal number of values in the two columns required";
        // A time and its value stand in one sheet row.
        const TarrayD a = rowaligned(columns, c1), b = rowaligned(columns, c2);
        times = TarrayD(a.length());
        values = TarrayD(a.length());
        for (int i = 1; i <= columns.numrows; ++i)
            if (a[i] != MISSING && b[i] != MISSING) {
                ++N;
                times[N] = a[i];
                values[N] = b[i];
            }
    }
    if (N <= 1) return "More than one value pair must be given";
    times.setlength(static_cast<std::size_t>(N) + 1);
    values.setlength(static_cast<std::size_t>(N) + 1);
    return {};
}

QString lombprepare(int N, TarrayD& times, TarrayD& values) {
    double tmin = times[1], tmax = times[1];
    for (int i = 2; i <= N; ++i) {
        tmin = std::min(tmin, times[i]);
        tmax = std::max(tmax, times[i]);
    }
    // Equal times leave no span for the frequency grid and no slope for the
    // trend line.
    if (!(tmax > tmin)) return "The times must not all be equal";
    if (const char* refusal = spanrefusal(tmin, tmax)) return refusal;
    if (const char* refusal = squaresrefusal(values, N)) return refusal;
    const double m = meanvec(values);
    for (int i = 1; i <= N; ++i) values[i] -= m;
    sortvec2(N, times, values);
    detrendvec(times, values, N);
    // The power divides by the variance: the squares must stay finite.
    double ss = 0;
    for (int i = 1; i <= N; ++i) ss += values[i] * values[i];
    if (!std::isfinite(ss)) return tooLargeMessage;
    if (!(variancevec(values) > 0.0)) return "The values must not all be equal after removing the trend";
    return {};
}

// ---- Window half -------------------------------------------------------------------

TspectralForm::TspectralForm(QWidget* owner)
    : TtimeseriesForm(owner, "Lomb periodogram", "periodogram.html", QSize(600, 444)) {
    setObjectName("spectralForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 378), "PaintBox1", &panel);
    auto addvalue = [&](const char* caption, QLabel*& label, const char* name) {
        panel->addWidget(new QLabel(caption));
        label = new QLabel;
        label->setObjectName(name);
        panel->addWidget(label);
    };
    addvalue("Peak freq:", fLabel, "fLabel");
    addvalue("Peak power:", powLabel, "powLabel");
    addvalue("p(random):", pLabel, "pLabel");
    addvalue("p<0.01 line:", Label001, "Label001");
    addvalue("p<0.05 line:", Label005, "Label005");
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    // A virtual grid: the table of 12,000 values has 48,000 rows, whose
    // cells are formatted only when they are shown.
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(150);
}

void TspectralForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    auto N = std::make_shared<int>(0);
    auto times = std::make_shared<TarrayD>();
    auto values = std::make_shared<TarrayD>();
    QString message = lombpairs(*fresh, *N, *times, *values);
    if (message.isEmpty()) message = lombprepare(*N, *times, *values);
    if (!message.isEmpty()) return refuse(fresh, message);
    adoptcolumns(std::move(fresh));
    show();

    auto out = std::make_shared<LombResult>();
    startbackground(
        [N, times, values, out](const Progress& progress) {
            *out = period(*times, *values, *N, 8.0, 2.0,
                          [&progress](int i, int nout) { progress(static_cast<int>(100.0 * i / nout)); });
        },
        [this, out] {
            res_ = std::move(*out);
            const int j = res_.jmax;
            fLabel->setText(j > 0 ? mainForm->myfloat(res_.px[j], 4, 2) : QString());
            powLabel->setText(j > 0 ? mainForm->myfloat(res_.py[j], 4, 2) : QString());
            pLabel->setText(mainForm->myfloat(res_.prob, 4, 2));
            Label001->setText(mainForm->myfloat(res_.sig001, 4, 2));
            Label005->setText(mainForm->myfloat(res_.sig005, 4, 2));
            columnsplot();
            fillgrid();
        });
}

void TspectralForm::columnsplot() {
    if (res_.nout < 1) return;
    grcontext& g = beginspectrumplot(PaintBox1, [this] { columnsplot(); });
    addpolyline(g, res_.px, res_.py, 2, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    // Only up to the mean Nyquist frequency; the level lines come after the
    // autoscale, so a level above the powers lies outside the plot.
    g.xscaleend = g.xscaleend / 2.0;
    // The whole spectrum set the power range; the line shown stops at the
    // mean Nyquist frequency, where the table stops too, instead of running
    // on past the end of the axis.
    g.grobjects.pop_back();
    addpolylinewithin(g, res_.px, res_.py, 0.0, g.xscaleend, g.yscalestart, g.yscaleend, 2, 0xFF0000FFu,
                      dashstyle::Solid, -1.0);
    addline(g, 0.0, res_.sig001, g.xscaleend, res_.sig001, 1, 0xFFFF0000u, dashstyle::Dash, -1.0);
    addline(g, 0.0, res_.sig005, g.xscaleend, res_.sig005, 1, 0xFFFF0000u, dashstyle::Dash, -1.0);
    g.xscalestart = 0.0;
    setscale(g);
    PaintBox1->endplot();
}

void TspectralForm::fillgrid() {
    const int rows = std::min(res_.nout / 2 + 1, res_.nout);
    // The cells read the window's own result rather than a copy of it: a
    // long series has millions of frequencies, and copying them held the
    // window. A new result always fills the grid again before it paints.
    TMSFNCGrid1->setcells(2, rows + 1, [this](int col, int row) -> QString {
        if (row == 0) return col == 0 ? "Frequency" : "Power";
        const TarrayD& v = col == 0 ? res_.px : res_.py;
        if (row < 1 || static_cast<std::size_t>(row) >= v.length()) return QString();
        return mainForm->myfloat(v[static_cast<std::size_t>(row)], 5, 2);
    });
}

}  // namespace stelk
