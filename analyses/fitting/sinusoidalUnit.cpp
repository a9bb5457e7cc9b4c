/*
 * Fits an offset plus a chosen number of sinusoids to paired x and y by linear least squares, and
 * runs the window that shows the result. With the periods held fixed the model is linear in its
 * coefficients, so a period search is a run of such fits over trial periods, keeping the one with
 * the least residual sum. The window works on copies of the periods and the fit and stores them
 * after the work has run to its end. Plot, residual table and labels then draw on that stored
 * state, so periods, phase mode, partial count and coefficients must stay a matching set. Arrays
 * are used from index 1, hence the extra element in each allocation.
 */
#include "analyses/fitting/sinusoidalUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/curveboot.h"
#include "numlib/specfunc.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double twopi = 2 * std::numbers::pi;

// The basis at the transformed abscissa xp = 2 pi (x - minx) / range: the
// angle of partial k is xp range / P_k = 2 pi (x - minx) / P_k.
void sinbasis(double xp, double range, int mode, int K, const SinPeriods& pers, TarrayE& p) {
    p[1] = 1;
    int j = 2;
    for (int k = 1; k <= K; ++k) {
        // The range cancels out, leaving 2 pi times the cycles since minx: with range 10 and
        // period 5, the midpoint has xp = pi and t = 2 pi, one full cycle. A period must not be
        // zero.
        const double t = xp * range / pers[k];
        if (mode == sinFree) {
            p[j++] = std::cos(t);
            p[j++] = std::sin(t);
        } else {
            p[j++] = mode == sinCosines ? std::cos(t) : std::sin(t);
        }
    }
}

}  // namespace

// The extra one is the offset. Three partials need 7 coefficients with free phase and 4 otherwise;
// array sizes and degrees of freedom all rest on this count.
int sincoefcount(int mode, int K) { return mode == sinFree ? 2 * K + 1 : K + 1; }

// Needs maxx above minx, because the range divides the abscissa. When the decomposition fails,
// fit.a has already been replaced while the other fields keep their earlier values, so callers
// should pass a scratch fit and copy it on success.
std::int32_t sinfit(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int K,
                    const SinPeriods& pers, bool quiet, SinFit& fit) {
    const int m = sincoefcount(mode, K);
    const double range = maxx - minx;
    TarrayE xp(n + 1), yy(n + 1), w(m + 1);
    for (int i = 1; i <= n; ++i) {
        // Maps x from minx..maxx onto 0..2 pi; sinbasis undoes the scaling with the same range, so
        // the two must change together.
        xp[i] = twopi * (x[i] - minx) / range;
        yy[i] = y[i];
    }
    TarrayEE u(n + 1, m + 1), v(m + 1, m + 1);
    fit.a = TarrayE(m + 1);
    double chisq = 0, r2 = 0, F = 0;
    std::int32_t err = 0;
    const SvdBasis basis = [range, mode, K, &pers](double xx, TarrayE& p) { sinbasis(xx, range, mode, K, pers, p); };
    // The chisq, r2 and F filled in here are local and dropped; the statistics handed back are
    // worked out below from the coefficients.
    svdfit(xp, yy, n, fit.a, m, basis, u, v, w, chisq, r2, F, err, quiet);
    if (err != 0) return err;
    // y all one value is its offset exactly, every partial 0 (the fit sees
    // to that); R^2 and F are then 0/0.
    fit.flat = allequal(n, yy);
    // The sums of squares from the coefficients; the total is taken about
    // the fitted offset.
    TarrayE p(m + 1);
    double rss = 0, tss = 0;
    for (int i = 1; i <= n; ++i) {
        sinbasis(xp[i], range, mode, K, pers, p);
        double f = 0;
        for (int j = 1; j <= m; ++j) f += fit.a[j] * p[j];
        rss += (y[i] - f) * (y[i] - f);
        // The fitted offset need not be the mean of y, and a sum of squares about any other value
        // is larger. For y = 1, 3 and an offset of 1 it is 4, against 2 about the mean, so R^2 can
        // come out above the usual one.
        tss += (y[i] - fit.a[1]) * (y[i] - fit.a[1]);
    }
    fit.chisq = rss;
    fit.r2 = fit.flat || tss == 0 ? MISSING : 1 - rss / tss;
    // This test comes first because n - m is a divisor below. With two free-phase partials and 20
    // points, m = 5 and the ratio has 4 and 15 degrees of freedom.
    if (n - m <= 0) fit.F = 0;
    else if (rss == 0 || fit.flat) fit.F = MISSING;
    else fit.F = ((tss - rss) / (m - 1)) / (rss / (n - m));
    return 0;
}

// Must walk the coefficients in the order sinbasis lays them out and use the same phase origin, or
// the curve drawn would not be the one fitted. The angle is taken straight from x, so no range is
// needed.
double sinvalue(const SinFit& fit, int mode, int K, const SinPeriods& pers, double minx, double x) {
    double f = fit.a[1];
    int j = 2;
    for (int k = 1; k <= K; ++k) {
        const double t = twopi * (x - minx) / pers[k];
        if (mode == sinFree) {
            f += fit.a[j] * std::cos(t) + fit.a[j + 1] * std::sin(t);
            j += 2;
        } else {
            f += fit.a[j++] * (mode == sinCosines ? std::cos(t) : std::sin(t));
        }
    }
    return f;
}

double sinamplitude(const SinFit& fit, int mode, int k) {
    // Cosine and sine coefficients sit in pairs after the offset: partial 3 has a[6] and a[7],
    // while with a single coefficient per partial it has a[4].
    if (mode == sinFree) return std::hypot(fit.a[2 * k], fit.a[2 * k + 1]);
    return fit.a[k + 1];
}

// The partial equals A cos(t - phase), so the phase is a lag: coefficients 0 and 2 give pi/2, a
// peak a quarter of a period after minx.
double sinphase(const SinFit& fit, int k) { return std::atan2(fit.a[2 * k + 1], fit.a[2 * k]); }

double sinpvalue(const SinFit& fit, int n, int m) {
    const double d1 = m - 1, d2 = n - m;
    // F is MISSING both for constant y and for an exact fit, so flat has to be tested before F to
    // tell the two apart.
    if (d2 <= 0 || fit.flat) return MISSING;
    // An exact fit with spare points: the F ratio is unbounded.
    if (ismissing(fit.F)) return 0;
    // The F tail written as an incomplete beta function: F = 0 makes the last argument 1 and p =
    // 1, and a growing F drives both towards 0.
    return incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * fit.F));
}

std::int32_t sinsearch(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int h,
                       SinPeriods& pers, const std::function<void()>& tick) {
    const double range = maxx - minx;
    // The coarse grid steps by v / 1000 cycles. For n = 21, v is 10, so the trials run from 1 to
    // 10.99 cycles over the range in steps of 0.01.
    const double v = n / 2.0 - 0.5;
    double best = 999999999999999.0, bestp = pers[h], g = 0, f = 0;
    SinFit fit;
    int count = 0;
    // tick() at every 200th grid point, and more often on large data.
    const std::function<void(int)> ticks = [&tick](int) {
        if (tick) tick();
    };
    SteadyProgress pace(ticks);
    for (int j = 0; j <= 999; ++j) {
        if (++count % 200 == 0) pace.report(0);
        else pace.step(0);
        pers[h] = range / (v * j / 1000 + 1);
        // Passing h as the partial count leaves later partials out, and refits the offset and the
        // earlier amplitudes for each trial period.
        if (sinfit(x, y, n, minx, maxx, mode, h, pers, false, fit) != 0) return 1;
        if (fit.chisq < best) {
            best = fit.chisq;
            bestp = pers[h];
            // More cycles mean a shorter period, so g is the lower end of the fine grid and f the
            // upper. With range 100, n = 21 and the best at j = 500 (6 cycles, period 16.67), they
            // are about 16.64 and 16.69.
            g = range / (v * (j + 1) / 1000 + 1);
            f = range / (v * (j - 1) / 1000 + 1);
        }
    }
    for (int l = 0; l <= 999; ++l) {
        if (++count % 200 == 0) pace.report(0);
        else pace.step(0);
        pers[h] = g + (l / 1000.0) * (f - g);
        if (sinfit(x, y, n, minx, maxx, mode, h, pers, false, fit) != 0) return 1;
        // The best sum carries over from the coarse grid, so a fine point has to beat it strictly
        // and the second stage cannot worsen the result.
        if (fit.chisq < best) {
            best = fit.chisq;
            bestp = pers[h];
        }
    }
    // pers[h] still holds the last trial period here, not the best one.
    pers[h] = bestp;
    return 0;
}

// ---- The window ----

namespace {

// General format with 4 significant digits in the locale's format, as the
// period edits show and read them.
QString periodtext(double p) { return myfloat(p, 4, 2, 0); }

}  // namespace

TsinusoidalForm::TsinusoidalForm(QWidget* owner)
    : TxyfitForm(owner, "Sum-of-sinusoids fit", "sinusoidal.html", QSize(720, 500), QSize(436, 436), 0, true) {
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Partials"), 0, 0);
    nCombo = named(new QComboBox, "nCombo");
    for (int k = 1; k <= 8; ++k) nCombo->addItem(QString::number(k));
    top->addWidget(nCombo, 0, 1);
    top->addWidget(new QLabel("Phase"), 1, 0);
    phaseCombo = named(new QComboBox, "phaseCombo");
    // The order must follow SinPhase, because compute takes the index as the mode.
    phaseCombo->addItems({"Free", "Cosines", "Sines"});
    top->addWidget(phaseCombo, 1, 1);
    periodCheck = named(new QCheckBox("Fit periods"), "periodCheck");
    top->addWidget(periodCheck, 2, 0, 1, 2);
    top->addWidget(new QLabel("Offset:"), 3, 0);
    constLabel = named(new QLabel, "constLabel");
    top->addWidget(constLabel, 3, 1);
    panel()->addLayout(top);
    auto* rows = new QGridLayout;
    rows->addWidget(new QLabel("Period"), 0, 1);
    rows->addWidget(new QLabel("Amplitude"), 0, 2);
    rows->addWidget(new QLabel("Phase"), 0, 3);
    for (int k = 1; k <= 8; ++k) {
        rowLabel[k] = new QLabel(QString::number(k));
        Edit[k] = new QLineEdit;
        // A period is a number of a few digits: an edit of
        // the usual width would keep the options wide and squeeze the plot
        // when the window is made small.
        Edit[k]->setMaximumWidth(Edit[k]->fontMetrics().horizontalAdvance(QString(8, QChar('0'))) + 12);
        Edit[k]->setObjectName(QString("Edit%1").arg(k));
        aLabel[k] = new QLabel;
        aLabel[k]->setObjectName(QString("a%1Label").arg(k));
        pLabelk[k] = new QLabel;
        pLabelk[k]->setObjectName(QString("p%1Label").arg(k));
        rows->addWidget(rowLabel[k], k, 0);
        rows->addWidget(Edit[k], k, 1);
        rows->addWidget(aLabel[k], k, 2);
        rows->addWidget(pLabelk[k], k, 3);
    }
    panel()->addLayout(rows);
    Button1 = named(new QPushButton("Compute"), "Button1");
    panel()->addWidget(Button1);
    auto* stats = new QGridLayout;
    auto valueRow = [&](int r, const char* caption, const char* name) {
        stats->addWidget(new QLabel(caption), r, 0);
        auto* l = named(new QLabel, name);
        stats->addWidget(l, r, 1);
        return l;
    };
    chi2Label = valueRow(0, "Chi-sq:", "chi2Label");
    akaikeLabel = valueRow(1, "Akaike IC:", "akaikeLabel");
    r2Label = valueRow(2, "R^2:", "r2Label");
    pLabel = valueRow(3, "p:", "pLabel");
    panel()->addLayout(stats);
    auto* plotRow = new QHBoxLayout;
    plotRow->addWidget(new QLabel("Plot style"));
    plotCombo = named(new QComboBox, "plotCombo");
    // columnsplot tests these by index: 0 graph, 1 points, 2 spectrum.
    plotCombo->addItems({"Graph", "Points", "Spectrum"});
    plotRow->addWidget(plotCombo);
    panel()->addLayout(plotRow);
    endpanel();
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TabControl1->addTab(TMSFNCGrid1, "Residuals");
    AniIndicator1 = makeBusyIndicator();
    AniIndicator1->setObjectName("AniIndicator1");
    enablepartials();

    // Connected last, since filling an empty combo box changes its index and would call these
    // slots during construction. Changing the partials just shows or hides rows; a new fit waits
    // for Compute.
    connect(nCombo, &QComboBox::currentIndexChanged, this, [this] { enablepartials(); });
    connect(Button1, &QPushButton::clicked, this, [this] { compute(); });
    connect(plotCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
}

TsinusoidalForm::~TsinusoidalForm() = default;

QWidget* TsinusoidalForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TsinusoidalForm::enablepartials() {
    const int idx = nCombo->currentIndex();
    for (int k = 2; k <= 8; ++k) {
        // Index 2 means three partials, so rows 2 and 3 show; row 1 is left visible throughout.
        const bool on = idx >= k - 1;
        for (QWidget* w : std::initializer_list<QWidget*>{rowLabel[k], aLabel[k], pLabelk[k], Edit[k]})
            w->setVisible(on);
    }
}

void TsinusoidalForm::execute() {
    if (processing) return;
    if (!takepairs(4)) return;
    err = 0;
    enablepartials();
    for (int k = 1; k <= 8; ++k) {
        // Starts from the harmonics of the x range: a range of 24 gives periods 24, 12, 8 and so
        // on.
        pers[k] = (maxx - minx) / k;
        Edit[k]->setText(periodtext(pers[k]));
    }
    compute();
    if (err == 0) show();
}

void TsinusoidalForm::compute() {
    if (processing || !columns) return;
    const int K = nCombo->currentIndex() + 1;
    const int md = phaseCombo->currentIndex();
    const int m = sincoefcount(md, K);
    // N equal to m is let through: the fit then has no spare points and p shows as NA. Eight
    // free-phase partials need 17 points.
    if (N < m) {
        err = 1;
        showError("Need at least " + QString::number(m) + " data points");
        return;
    }
    err = 0;
    // The search works on a copy: a stopped one leaves the periods, the
    // edits and the fit on show as they were.
    SinPeriods trial = pers;
    int searched = 0;
    SinFit fitted;
    AniIndicator1->setVisible(true);
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            if (periodCheck->isChecked()) {
                // Periods are found one after another, each with the earlier ones held at their
                // found values, so the order of the partials matters.
                for (int k = 1; k <= K && err == 0; ++k) {
                    progress(100 * (k - 1) / K);
                    err = sinsearch(vec1, vec2, N, minx, maxx, md, k, trial, [&progress] { progress(-1); });
                    searched = k;
                }
            } else {
                for (int k = 1; k <= K; ++k) {
                    double v = 0;
                    // Text that does not parse leaves the period as it was. The edits show 4
                    // significant digits, so a period of 100/3 is read back as 33.33.
                    if (parseNumber(Edit[k]->text().toStdString(), localeDecimalSeparator(), v)) trial[k] = v;
                }
            }
            if (err == 0) {
                progress(-1);
                err = sinfit(vec1, vec2, N, minx, maxx, md, K, trial, false, fitted);
            }
        },
        {Button1});
    AniIndicator1->setVisible(false);
    if (!done) return;
    pers = trial;
    for (int k = 1; k <= searched; ++k) Edit[k]->setText(periodtext(pers[k]));
    if (err != 0) return;
    // Saved along with the partial count and mode, which the plot and table read instead of the
    // combo boxes; those may be changed without a new fit.
    fit = fitted;
    numharms = K;
    mode = md;
    const NumFormat fmt = resultformat();
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    auto short4 = [dsep](double v) { return myfloat(v, 4, 1, dsep); };
    chi2Label->setText(fmt(fit.chisq, 5));
    // q leaves out the offset. Two free-phase partials on 20 points give q = 4 and add 8 + 40/15,
    // about 10.67, to chi-square. As N is at least m, the correction's divisor reaches zero just
    // when N equals m.
    const int q = md == sinFree ? 2 * K : K;
    akaikeLabel->setText(N - q - 1 > 0 ? fmt(fit.chisq + 2 * q + 2.0 * q * (q + 1) / (N - q - 1), 5) : "NA");
    r2Label->setText(ismissing(fit.r2) ? naAllYEqual : fmt(fit.r2, 5));
    const double p = sinpvalue(fit, N, m);
    pLabel->setText(ismissing(p) ? QString("NA") : fmt(p, 5));
    constLabel->setText(short4(fit.a[1]));
    // Runs over all eight rows so that values from an earlier fit with more partials are cleared.
    for (int k = 1; k <= 8; ++k) {
        if (k > K) {
            aLabel[k]->clear();
            pLabelk[k]->clear();
        } else if (md == sinFree) {
            aLabel[k]->setText(short4(sinamplitude(fit, md, k)));
            pLabelk[k]->setText(short4(sinphase(fit, k)));
        } else {
            aLabel[k]->setText(short4(sinamplitude(fit, md, k)));
            pLabelk[k]->clear();
        }
    }
    columnsplot();
    fillgrid();
}

void TsinusoidalForm::fillgrid() {
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    const auto six = [dsep](double v) { return myfloat(v, 6, 2, dsep); };
    fillresiduals(
        TMSFNCGrid1, {"Given x", "Given y", "Fitted y", "Residual"},
        [this](double x) { return sinvalue(fit, mode, numharms, pers, minx, x); }, six, six);
}

int TsinusoidalForm::curvesamples(int n, double range) const {
    // Sixteen samples to the shortest period draw each cycle smoothly; more
    // than that, or than four to a data point, only cost drawing time (a
    // curve through four samples to every one of hundreds of thousands of
    // points held the window for seconds).
    double fastest = 0;
    for (int k = 1; k <= numharms; ++k)
        if (pers[k] != 0 && std::isfinite(pers[k])) fastest = std::max(fastest, range / std::fabs(pers[k]));
    const double wanted = std::max(2000.0, std::ceil(16 * fastest) + 1);
    // The cap is applied before the conversion to int, so a tiny period cannot overflow it. With
    // range 100 and shortest period 0.5, 3201 samples are wanted: 1000 points allow them, 100
    // points cut them to 400.
    return std::max(200, static_cast<int>(std::min(wanted, 4.0 * n)));
}

void TsinusoidalForm::columnsplot() {
    // Before the first successful fit the coefficient array is too short for the model, and
    // sinvalue would read past its end.
    if (!columns || fit.a.length() < static_cast<std::size_t>(sincoefcount(mode, numharms) + 1)) return;
    const int style = plotCombo->currentIndex();
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    grcontext& g = style == 2 ? beginfitplot("Frequency", "Amplitude", false, false)
                              : beginfitplot(QString::fromStdString(c1.name), QString::fromStdString(c2.name), false,
                                             false);
    setscale(g);
    const int M = curvesamples(N, maxx - minx);
    TarrayD cx(M + 1), cy(M + 1);
    for (int i = 1; i <= M; ++i) {
        cx[i] = minx + (i - 1.0) / (M - 1) * (maxx - minx);
        cy[i] = sinvalue(fit, mode, numharms, pers, minx, cx[i]);
    }
    if (style == 0) {
        addpolyline(g, c1.vec, c2.vec, 2, 0xFF0000FFu, dashstyle::Solid, false, -1);
        addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
    } else if (style == 1) {
        QStringList names, symbols;
        TarrayCol colours;
        columnrows(*columns, c1, names, symbols, colours);
        plotsymbols(g, c1.vec, c2.vec, 1, symbols, names, colours, false);
        addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
    } else {
        // One vertical line per partial at its frequency 1 / period. The absolute value is needed
        // because cosine-only and sine-only amplitudes carry a sign.
        for (int k = 1; k <= numharms; ++k)
            addline(g, 1 / pers[k], 0, 1 / pers[k], std::fabs(sinamplitude(fit, mode, k)), 1, 0xFFFF0000u,
                    dashstyle::Solid, -1);
    }
    if (style == 2) autoscale(g, true, false);
    else autoscale(g, false, true);
    endfitplot();
}

}  // namespace stelk
