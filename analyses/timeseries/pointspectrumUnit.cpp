#include "analyses/timeseries/pointspectrumUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "app/output.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

constexpr double twopi = 6.283185307179586;

// sin and cos of 2 pi f for f in [0, 1): the nearest quarter turn is taken
// out and the rest, at most pi/4, goes through the Taylor series to the
// 15th and 16th power (truncation error below 1e-16). Used for the half
// million folds of every simulated series, where it is several times
// faster than the library's sine and cosine.
inline void sincosturn(double f, double& s, double& c) {
    const int q = static_cast<int>(4.0 * f + 0.5);
    const double x = twopi * (f - 0.25 * q);
    const double x2 = x * x;
    const double sn =
        x * (1 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 +
        x2 * (1.0 / 6227020800 + x2 * (-1.0 / 1307674368000))))))));
    const double cs =
        1 + x2 * (-0.5 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800 +
        x2 * (1.0 / 479001600 + x2 * (-1.0 / 87178291200 + x2 * (1.0 / 20922789888000))))))));
    // Turned by q quarters without branches: odd quarters exchange the
    // two, the second pair of quarters changes both signs.
    const double odd = q & 1, sign = 1 - 2 * ((q >> 1) & 1);
    s = sign * (odd * cs + (1 - odd) * sn);
    c = sign * ((1 - odd) * cs - odd * sn);
}

}  // namespace

namespace {

// What every fold of one trial period shares: the events are measured from
// t0 in turns of the period (inv = 1 / period); a turn's fraction below last
// (the incomplete last cycle) weighs lastweight.
struct Fold {
    double t0, inv, last, lastweight;
};

// The weighted sums of the events' weights, sines and cosines.
struct FoldSums {
    double w = 0, s = 0, c = 0;
};

// Events from j on, one at a time.
void foldeach(const double* t, int j, int n, const Fold& f, FoldSums& sums) {
    for (; j < n; ++j) {
        const double u = (t[j] - f.t0) * f.inv;
        const double frac = u - static_cast<double>(static_cast<long long>(u));
        const double w = frac < f.last ? f.lastweight : 1.0;
        double s, cs;
        sincosturn(frac, s, cs);
        sums.w += w;
        sums.s += w * s;
        sums.c += w * cs;
    }
}

// Two doubles at a time (the SSE2 registers every x86-64 processor has):
// the folds of two events go through one sequence of instructions.
typedef double pair2 __attribute__((vector_size(16)));

inline pair2 both(double x) { return pair2{x, x}; }

FoldSums foldpairs(const double* t, int n, const Fold& fold) {
    // Adding and taking away 1.5 2^52 rounds a number below 2^51 to the
    // nearest whole one: the whole turns, the quarter turns and the parity
    // of the quarter are taken without leaving the registers. (The events
    // lie within T of t0 and the shortest period folds T fewer than 1e15
    // times, so every number rounded here is far below 2^51.)
    const pair2 magic = both(6755399441055744.0), one = both(1.0);
    pair2 sw = both(0.0), ss = sw, sc = sw;
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        const pair2 u = (pair2{t[j], t[j + 1]} - both(fold.t0)) * both(fold.inv);
        // u less its whole turns (the nearest whole number, one less where
        // that lies above u), the same difference as one by one.
        const pair2 nearest = (u + magic) - magic;
        const pair2 f = u - (nearest > u ? nearest - one : nearest);
        const pair2 w = f < both(fold.last) ? both(fold.lastweight) : one;
        // The nearest quarter turn qd and the rest x, at most pi / 4, as in
        // sincosturn.
        const pair2 qd = (both(4.0) * f + magic) - magic;
        const pair2 x = both(twopi) * (f - both(0.25) * qd);
        const pair2 x2 = x * x;
        const pair2 sn =
            x * (one + x2 * (both(-1.0 / 6) + x2 * (both(1.0 / 120) + x2 * (both(-1.0 / 5040) + x2 * (both(1.0 / 362880) +
            x2 * (both(-1.0 / 39916800) + x2 * (both(1.0 / 6227020800) + x2 * both(-1.0 / 1307674368000))))))));
        const pair2 cs =
            one + x2 * (both(-0.5) + x2 * (both(1.0 / 24) + x2 * (both(-1.0 / 720) + x2 * (both(1.0 / 40320) +
            x2 * (both(-1.0 / 3628800) + x2 * (both(1.0 / 479001600) + x2 * (both(-1.0 / 87178291200) +
            x2 * both(1.0 / 20922789888000))))))));
        // Odd quarters (qd less twice its nearest half is -1 or 1) exchange
        // sine and cosine; the quarters 2 and 3 change both signs.
        const pair2 half = (both(0.5) * qd + magic) - magic;
        const pair2 d = qd - both(2.0) * half;
        const pair2 odd = d * d;
        const pair2 sign = (qd > both(1.5)) & (qd < both(3.5)) ? both(-1.0) : one;
        sw += w;
        ss += w * sign * (odd * cs + (one - odd) * sn);
        sc += w * sign * ((one - odd) * cs - odd * sn);
    }
    FoldSums sums{sw[0] + sw[1], ss[0] + ss[1], sc[0] + sc[1]};
    foldeach(t, j, n, fold, sums);
    return sums;
}

// Four doubles at a time with fused multiply-adds, on processors that have
// them (nearly all made since 2013): the same turns, quarters and series as
// foldpairs, in half the instructions. The sums differ from the pairs' only
// by the rounding of their order and of the fused products.
__attribute__((target("avx2,fma"))) FoldSums foldquads(const double* t, int n, const Fold& fold) {
    const __m256d t0 = _mm256_set1_pd(fold.t0), inv = _mm256_set1_pd(fold.inv), last = _mm256_set1_pd(fold.last),
                  lastweight = _mm256_set1_pd(fold.lastweight), one = _mm256_set1_pd(1.0),
                  negzero = _mm256_set1_pd(-0.0);
    // The series of sincosturn, highest power first.
    static constexpr double sinc[] = {-1.0 / 1307674368000, 1.0 / 6227020800, -1.0 / 39916800, 1.0 / 362880,
                                      -1.0 / 5040, 1.0 / 120, -1.0 / 6, 1.0};
    static constexpr double cosc[] = {1.0 / 20922789888000, -1.0 / 87178291200, 1.0 / 479001600, -1.0 / 3628800,
                                      1.0 / 40320, -1.0 / 720, 1.0 / 24, -0.5, 1.0};
    __m256d sw = _mm256_setzero_pd(), ss = sw, sc = sw;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(t + j), t0), inv);
        const __m256d f = _mm256_sub_pd(u, _mm256_floor_pd(u));
        const __m256d w = _mm256_blendv_pd(one, lastweight, _mm256_cmp_pd(f, last, _CMP_LT_OQ));
        const __m256d qd = _mm256_round_pd(_mm256_mul_pd(_mm256_set1_pd(4.0), f), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d x = _mm256_mul_pd(_mm256_set1_pd(twopi), _mm256_fnmadd_pd(_mm256_set1_pd(0.25), qd, f));
        const __m256d x2 = _mm256_mul_pd(x, x);
        __m256d sn = _mm256_set1_pd(sinc[0]), cs = _mm256_set1_pd(cosc[0]);
        for (int k = 1; k < 8; ++k) sn = _mm256_fmadd_pd(sn, x2, _mm256_set1_pd(sinc[k]));
        for (int k = 1; k < 9; ++k) cs = _mm256_fmadd_pd(cs, x2, _mm256_set1_pd(cosc[k]));
        sn = _mm256_mul_pd(sn, x);
        // Odd quarters exchange sine and cosine (the cosine's sign turned);
        // the quarters 2 and 3 change both signs.
        const __m256d half = _mm256_round_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), qd), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d odd = _mm256_cmp_pd(qd, _mm256_add_pd(half, half), _CMP_NEQ_OQ);
        const __m256d turned = _mm256_and_pd(negzero, _mm256_and_pd(_mm256_cmp_pd(qd, _mm256_set1_pd(1.5), _CMP_GT_OQ),
                                                                     _mm256_cmp_pd(qd, _mm256_set1_pd(3.5), _CMP_LT_OQ)));
        const __m256d s = _mm256_xor_pd(_mm256_blendv_pd(sn, cs, odd), turned);
        const __m256d c = _mm256_xor_pd(_mm256_blendv_pd(cs, _mm256_xor_pd(sn, negzero), odd), turned);
        sw = _mm256_add_pd(sw, w);
        ss = _mm256_fmadd_pd(w, s, ss);
        sc = _mm256_fmadd_pd(w, c, sc);
    }
    alignas(32) double w4[4], s4[4], c4[4];
    _mm256_store_pd(w4, sw);
    _mm256_store_pd(s4, ss);
    _mm256_store_pd(c4, sc);
    FoldSums sums{(w4[0] + w4[1]) + (w4[2] + w4[3]), (s4[0] + s4[1]) + (s4[2] + s4[3]), (c4[0] + c4[1]) + (c4[2] + c4[3])};
    foldeach(t, j, n, fold, sums);
    return sums;
}

}  // namespace

bool foldsfourwide() {
    static const bool quads = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return quads;
}

void foldedresultant(const double* t, int n, double t0, double p, double T, bool wrap, double& R, double& angle,
                     int lanes) {
    const double inv = 1.0 / p;
    // The turns of the span are taken as every event's are, so that the
    // event that ends the span lies exactly at the end of the incomplete
    // last cycle and not, by a rounding, inside it.
    const double turns = T * inv;
    const double c = std::trunc(turns);
    // The phase reached by the incomplete last cycle, as a fraction of one.
    const Fold fold{t0, inv, turns - c, wrap ? c / (c + 1) : 1.0};
    const FoldSums sums = lanes != 2 && foldsfourwide() ? foldquads(t, n, fold) : foldpairs(t, n, fold);
    const double S = sums.s / sums.w, C = sums.c / sums.w;
    R = std::sqrt(S * S + C * C);
    angle = std::atan2(S, C);
}

const char* pointspectrumrefusal(const TarrayD& vec, int N) {
    if (N < 4) return "At least 4 event times required";
    const double T = vec[N] - vec[1];
    if (!(T > 0)) return "The event times must not all be equal";
    if (!std::isfinite(T)) return tooLargeMessage;
    // The shortest trial period must fold the span into a countable number
    // of cycles (a span of a few denormal numbers has none).
    const double d = T / (N - 1), shortest = d + (T / 3 - d) / 500;
    const double least = std::min(d, shortest);
    if (!(least > 0) || !std::isfinite(1.0 / least) || !(T / least < 1e15))
        return "The event times are too close together to compute with.";
    return nullptr;
}

PointSpectrumResult pointspectrum(const TarrayD& vec, int N, int k, bool wrap, int monteN,
                                  const std::function<void(double percent)>& progress,
                                  const std::function<void()>& between) {
    if (const char* refusal = pointspectrumrefusal(vec, N)) throw StelkError(refusal);
    cleanvectorstate();
    PointSpectrumResult r;
    const int specN = 500;
    r.specN = specN;
    for (TarrayD* a : {&r.periodvec, &r.Rvec, &r.sigvec, &r.phasevec}) a->setlength(specN + 1);
    const double T = vec[N] - vec[1], d = T / (N - 1);
    for (int i = 1; i <= specN; ++i) r.periodvec[i] = d + i * (T / 3 - d) / specN;
    const double* events = vec.data() + 1;
    // A stop asked for is heard within a few folds of many events: the
    // pool threads of the simulations have no stop scope of their own, so
    // checkstop alone would hear only the program ending there.
    const auto look = [&between] {
        checkstop();
        if (between) between();
    };
    for (int i = 1; i <= specN; ++i) {
        if (i % 50 == 0) look();
        double R = 0, angle = 0;
        foldedresultant(events, N, vec[1], r.periodvec[i], T, wrap, R, angle);
        r.Rvec[i] = R;
        r.phasevec[i] = r.periodvec[i] / twopi * angle + vec[1];
    }
    // sims[(i - 1) monteN + m - 1]: R of simulation m at trial period i.
    std::vector<double> sims(static_cast<std::size_t>(specN) * monteN);
    // The simulations go in batches of 50: each batch's series are drawn
    // one after the other from the shared stream (the same draws in the
    // same order as one by one), then folded on all cores.
    const int batch = 50;
    std::vector<std::vector<double>> times(static_cast<std::size_t>(batch), std::vector<double>(static_cast<std::size_t>(N)));
    for (int first = 1; first <= monteN; first += batch) {
        const int count = std::min(batch, monteN - first + 1);
        for (int b = 0; b < count; ++b) {
            look();
            std::vector<double>& t = times[static_cast<std::size_t>(b)];
            // One simulation's draws in one stretch of the shared stream.
            RandomStreamLock lock;
            if (k == 1) {
                for (double& v : t) v = lock.uniform() * T;
            } else {
                double sum = 0;
                t[0] = 0;
                for (int j = 1; j < N; ++j) t[static_cast<std::size_t>(j)] = sum += gammadeviate(k);
                gammadeviate(k);  // drawn and not used, as the series always draws N
                const double scale = T / t[static_cast<std::size_t>(N - 1)];
                for (double& v : t) v *= scale;
            }
        }
        parallelfor(count, [&](int b) {
            const int mont = first + b;
            cleanvectorstate();
            for (int i = 1; i <= specN; ++i) {
                // Within a few folds, not at the end of the batch (many
                // events make a batch long).
                if (i % 50 == 0) look();
                double R = 0, angle = 0;
                foldedresultant(times[static_cast<std::size_t>(b)].data(), N, 0.0, r.periodvec[i], T, wrap, R, angle);
                sims[static_cast<std::size_t>(i - 1) * monteN + static_cast<std::size_t>(mont - 1)] = R;
            }
        });
        if (progress && count == batch) progress(100.0 * (first + count - 1) / monteN);
    }
    TarrayD column(static_cast<std::size_t>(monteN) + 1);
    for (int i = 1; i <= specN; ++i) {
        for (int m = 1; m <= monteN; ++m) column[m] = sims[static_cast<std::size_t>(i - 1) * monteN + static_cast<std::size_t>(m - 1)];
        sortvec(monteN, column);
        r.sigvec[i] = column[std::min(950 * monteN / 1000, monteN)];
    }
    return r;
}

TpointspectrumForm::TpointspectrumForm(QWidget* owner)
    : TtimeseriesForm(owner, "Point events spectrum", "pointspectrum.html", QSize(600, 444)) {
    setObjectName("pointspectrumForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    phaseCheck = addcheck(panel, "Phases", "phaseCheck", false);
    sigCheck = addcheck(panel, "95% significance", "sigCheck", true);
    QGroupBox* shape = addgroup(panel, "Gamma shape", "gammaGroup");
    gamma1Radio = addradio(shape, "k=1 (exponential)", "gamma1Radio", true);
    gamma2Radio = addradio(shape, "k=2", "gamma2Radio", false);
    gamma3Radio = addradio(shape, "k=3", "gamma3Radio", false);
    wrapCheck = addcheck(panel, "Wrapping correction", "wrapCheck", true);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    for (QRadioButton* r : {gamma1Radio, gamma2Radio, gamma3Radio})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
    connect(wrapCheck, &QCheckBox::toggled, this, &TpointspectrumForm::compute);
    connect(phaseCheck, &QCheckBox::toggled, this, &TpointspectrumForm::columnsplot);
    connect(sigCheck, &QCheckBox::toggled, this, &TpointspectrumForm::columnsplot);
}

void TpointspectrumForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns < 1) return refuse(fresh, "No data selected");
    if (fresh->numcolumns > 1) return refuse(fresh, "One column of event times must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.n <= 3) return refuse(fresh, "At least 4 event times required");
    TarrayD events(static_cast<std::size_t>(c.n) + 1);
    int n = 0;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) events[++n] = c.vec[i];
    sortvec(n, events);
    if (const char* refusal = pointspectrumrefusal(events, n)) return refuse(fresh, refusal);
    vec = std::move(events);
    N = n;
    adoptcolumns(std::move(fresh));
    show();
    compute();
}

void TpointspectrumForm::compute() {
    if (processing || N < 4) return;
    // The options are taken once, when the task starts.
    const int k = gamma3Radio->isChecked() ? 3 : gamma2Radio->isChecked() ? 2 : 1;
    const bool wrap = wrapCheck->isChecked();
    auto events = std::make_shared<const TarrayD>(vec);
    const int n = N;
    auto out = std::make_shared<PointSpectrumResult>();
    startbackground(
        [=](const Progress& progress) {
            *out = pointspectrum(*events, n, k, wrap, 1000, [&](double p) { progress(static_cast<int>(p)); },
                                 [&] { progress(-1); });
        },
        [this, out] {
            res_ = out;
            columnsplot();
            filltable();
        });
}

void TpointspectrumForm::columnsplot() {
    // While a task runs the plot keeps showing the previous results.
    if (!res_ || processing) return;
    const PointSpectrumResult& r = *res_;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Period";
    }
    const bool phases = phaseCheck->isChecked();
    g.ylabeltext = phases ? "Phase" : "R";
    setscale(g);
    if (phases) {
        addpolyline(g, r.periodvec, r.phasevec, 2, 0xFF008000u, dashstyle::Solid, false, -1.0);
    } else {
        addpolyline(g, r.periodvec, r.Rvec, 2, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
        if (sigCheck->isChecked()) addpolyline(g, r.periodvec, r.sigvec, 2, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    }
    autoscale(g, false, true);
    g.xscalestart = 0;
    setscale(g);
    PaintBox1->endplot();
}

void TpointspectrumForm::filltable() {
    if (!res_) return;
    const PointSpectrumResult& r = *res_;
    // The general format with 6 digits, without the decimal-mark setting.
    auto text = [](double v) { return myfloat(v, 6, 2, 0); };
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 4, r.specN + 1);
    const char* headers[] = {"Period", "R", "95% level", "Phase"};
    for (int c = 0; c < 4; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
    for (int i = 1; i <= r.specN; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, text(r.periodvec[i]));
        setgridcell(TMSFNCGrid1, 1, i, text(r.Rvec[i]));
        setgridcell(TMSFNCGrid1, 2, i, text(r.sigvec[i]));
        setgridcell(TMSFNCGrid1, 3, i, text(r.phasevec[i]));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
