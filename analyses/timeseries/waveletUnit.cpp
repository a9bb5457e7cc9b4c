#include "analyses/timeseries/waveletUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/timeseries/evenseries.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "numlib/cpustate.h"
#include "graph/grbuilders.h"
#include "graph/grcontour.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// The basis list's (mother, parameter) pairs.
struct Basis {
    Mother mother;
    double param;
};
const Basis bases[] = {{Mother::Morlet, 6}, {Mother::Paul, 4}, {Mother::DOG, 2}, {Mother::DOG, 6}};

}  // namespace

WaveletResult waveletscalogram(const TarrayD& vec, int N, Mother mother, double param, bool power, double lag,
                               const std::function<void(int percent)>& progress) {
    WaveletResult r;
    cleanvectorstate();
    r.N = N;
    r.power = power;
    r.J = static_cast<int>((std::log(N / 2.0) / std::log(2.0)) / 0.0625) - 16;
    const int J = r.J;
    int b = 1;
    while (2 * b <= N) b *= 2;
    const int npad = 4 * b;
    r.all = TarrayDD(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(J) + 1);
    TarrayD period;
    WAVELET(N, vec, 1.0, mother, param, 2.0, 0.0625, J, npad, r.scale, period, r.coi,
            [&](int j, const double* re, const double* im) {
                const std::size_t col = static_cast<std::size_t>(J - j + 1);
                for (int t = 1; t <= N; ++t) {
                    const double x = re[t - 1], y = im[t - 1];
                    r.all[static_cast<std::size_t>(t)][col] = power ? x * x + y * y : x;
                }
                if (progress) progress(100 * j / J);
            });
    r.signif = WAVE_SIGNIF(N, vec, 1.0, mother, J, period, lag, 0.05).signif;
    // The cone comes as a Fourier period; the plot's axis and the filter's
    // slider are scales, and the two differ by the wavelet's Fourier factor
    // (Torrence & Compo 1998, Table 1): the cone then reaches the scale whose
    // e-folding time is the distance to the nearer end.
    // The ends keep their tiny stand-in for 0, whose logarithm is drawn.
    const double fourierfactor = period[1] / r.scale[1];
    for (int i = 2; i < N; ++i) r.coi[i] /= fourierfactor;
    return r;
}

void waveletimage(WaveletResult& r) {
    const int N = r.N, J = r.J;
    // Row j is scale j (the smallest at the top), column t is time; read
    // time by time, as the results are stored.
    auto M = std::make_shared<TarrayDD>(static_cast<std::size_t>(J) + 1, static_cast<std::size_t>(N) + 1);
    const std::size_t stride = M->rowlength();
    double* mp = M->data();
    double lmin = 1e300, lmax = -1e300;
    for (int t = 1; t <= N; ++t) {
        const double* at = &r.all[static_cast<std::size_t>(t)][0];
        for (int j = 1; j <= J; ++j) {
            const double v = at[J - j + 1];
            const double m = r.power ? std::log2(v > 0 ? v : 1e-20) : v;
            mp[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(t)] = m;
            lmax = std::max(lmax, m);
            lmin = std::min(lmin, m);
        }
    }
    if (r.power) {
        // Thirteen octaves of power below the largest.
        lmin = 1e300;
        for (int j = 1; j <= J; ++j)
            for (int t = 1; t <= N; ++t) {
                double& m = mp[static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(t)];
                m = std::max(m, lmax - 13);
                lmin = std::min(lmin, m);
            }
    }
    r.shown = std::move(M);
    r.shownmin = lmin;
    r.shownmax = lmax;
}

TwaveletForm::TwaveletForm(QWidget* owner)
    : TevenseriesForm(owner, "Continuous wavelet transform", "wavelet.html", QSize(600, 444)) {
    setObjectName("waveletForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 380), "PaintBox1", &panel);
    basisCombo = addcombo(panel, "Basis function", {"Morlet", "Paul, m=4", "DOG, m=2", "DOG, m=6"}, 0, "basisCombo");
    powerCheck = addcheck(panel, "Power", "powerCheck", true);
    linearCheck = addcheck(panel, "Linear scale units", "linearCheck", false);
    coiCheck = addcheck(panel, "Cone of influence", "coiCheck", true);
    sigCheck = addcheck(panel, "p=0.05 signif. level", "sigCheck", false);
    Label1 = named(new QLabel("Lag:"), "Label1");
    panel->addWidget(Label1);
    lagEdit = addedit(panel, "", "0", "lagEdit");
    finishplotpanel(panel, PaintBox1);
    QVBoxLayout* panel2 = nullptr;
    PaintBox2 = addgraphtab("Filter", QSize(419, 380), "PaintBox2", &panel2);
    panel2->addWidget(new QLabel("Scale"));
    scaleTrack = named(new QSlider(Qt::Horizontal), "scaleTrack");
    scaleTrack->setRange(1, 100);
    scaleTrack->setValue(1);
    panel2->addWidget(scaleTrack);
    scaleLabel = addvaluelabel(panel2, "Scale:", "scaleLabel", "");
    logscaleLabel = addvaluelabel(panel2, "log2 scale:", "logscaleLabel", "");
    filtcoiCheck = addcheck(panel2, "Cone of influence", "filtcoiCheck", false);
    panel2->addStretch();
    graphsetButton2 = addgraphsettings(panel2, PaintBox2, "graphsetButton2");
    Label1->setEnabled(false);
    lagEdit->setEnabled(false);

    connect(basisCombo, &QComboBox::currentIndexChanged, this, &TwaveletForm::compute);
    connect(powerCheck, &QCheckBox::toggled, this, &TwaveletForm::compute);
    connect(linearCheck, &QCheckBox::toggled, this, &TwaveletForm::compute);
    connect(coiCheck, &QCheckBox::toggled, this, &TwaveletForm::columnsplot);
    connect(sigCheck, &QCheckBox::toggled, this, &TwaveletForm::columnsplot);
    connect(computeButton, &QPushButton::clicked, this, &TwaveletForm::computeButtonClick);
    connect(scaleTrack, &QSlider::valueChanged, this, &TwaveletForm::columnsplot2);
    connect(filtcoiCheck, &QCheckBox::toggled, this, &TwaveletForm::columnsplot2);
}

void TwaveletForm::execute() {
    if (!takeevenseries()) return;
    // A new series starts from white noise and unit interval; the edit
    // boxes keep what they show until Recompute.
    lagval = 0;
    interval = 1;
    show();
    compute();
}

void TwaveletForm::computeButtonClick() {
    double lag = 0;
    if (!readeditnumber(lagEdit->text(), lag)) return showError("Invalid numerical value for lag");
    if (lag < 0 || lag >= 1) return showError("Lag must be between 0 and 1");
    lagval = lag;
    double dt = 0;
    if (!readinterval(dt)) return;
    interval = dt;
    compute();
}

void TwaveletForm::compute() {
    if (processing || npoints < 1) return;
    // The task works on copies of what it reads.
    const Basis basis = bases[std::clamp(basisCombo->currentIndex(), 0, 3)];
    const bool power = powerCheck->isChecked();
    const double lag = lagval, dt = interval;
    auto series = std::make_shared<const TarrayD>(vec);
    const int N = npoints;
    auto out = std::make_shared<WaveletResult>();
    startbackground(
        [=](const Progress& progress) {
            *out = waveletscalogram(*series, N, basis.mother, basis.param, power, lag, progress);
            out->dt = dt;
            waveletimage(*out);
        },
        [this, out] {
            res_ = out;
            columnsplot();
            columnsplot2();
            fillgrid();
        },
        {basisCombo, powerCheck, linearCheck, computeButton});
}

void TwaveletForm::columnsplot() {
    const bool sig = sigCheck->isChecked();
    Label1->setEnabled(sig);
    lagEdit->setEnabled(sig);
    if (!res_) return;
    const WaveletResult& r = *res_;
    const int N = r.N, J = r.J;
    const double dt = r.dt;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "i";
        g.negativey = true;
        g.colorscaletitle = "Log power";
    }
    const bool linear = linearCheck->isChecked();
    g.linearizey = linear;
    g.ylabeltext = linear ? "Scale" : "log2 scale";
    setscale(g);
    const double ylo = -std::log2(r.scale[J] * dt), yhi = -std::log2(r.scale[1] * dt);
    if (sig && r.power) {
        TarrayDD allsig(static_cast<std::size_t>(J) + 1, static_cast<std::size_t>(N) + 1);
        for (int j = 1; j <= J; ++j)
            for (int t = 1; t <= N; ++t)
                allsig[static_cast<std::size_t>(j)][static_cast<std::size_t>(t)] =
                    r.all[static_cast<std::size_t>(t)][static_cast<std::size_t>(J - j + 1)] / r.signif[j];
        plotcontours(g, allsig, 0, ylo, N * dt, yhi, false, TarrayD(), TarrayD(), 1, 0, 2,
                     g.colorscheme == 0 ? 0xFF000000u : 0xFF0000FFu);
    }
    if (r.shown) addmatrix(g, r.shown, 0, ylo, N * dt, yhi, 0, 0, true);
    if (coiCheck->isChecked()) {
        TarrayD x(static_cast<std::size_t>(N) + 1), y(x.length());
        for (int i = 1; i <= N; ++i) {
            x[i] = i * dt;
            y[i] = -std::log2(r.coi[i] * dt);
        }
        // Near the ends the cone climbs far past the smallest scale shown.
        addpolylinewithin(g, x, y, 0, N * dt, ylo, yhi, 0, 0xFF000000u, dashstyle::Solid, -1.0);
    }
    g.colorscale = true;
    g.colorscalemin = r.shownmin;
    g.colorscalemax = r.shownmax;
    g.xscalestart = 0;
    g.xscaleend = N * dt;
    g.yscalestart = ylo;
    g.yscaleend = yhi;
    setscale(g);
    PaintBox1->endplot();
}

void TwaveletForm::columnsplot2() {
    if (!res_) return;
    const WaveletResult& r = *res_;
    const int N = r.N, J = r.J;
    const double dt = r.dt;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { columnsplot2(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "i";
    }
    // The curve is the transform at one scale: its power, or its real part,
    // a band of the series itself in the series' own units.
    g.ylabeltext = r.power ? QStringLiteral("Power") : seriesname();
    setscale(g);
    int k = J * scaleTrack->value() / 100;
    if (k < 1) k = 1;
    const NumFormat fmt = resultformat();
    scaleLabel->setText(fmt(r.scale[k] * dt, 5));
    logscaleLabel->setText(fmt(std::log2(r.scale[k] * dt), 5));
    TarrayD x(static_cast<std::size_t>(N) + 1), y(x.length());
    for (int i = 1; i <= N; ++i) {
        x[i] = (i - 1) * dt;
        y[i] = r.all[static_cast<std::size_t>(i)][static_cast<std::size_t>(J - k + 1)];
    }
    addpolyline(g, x, y, 1, 0xFF000000u, dashstyle::Solid, false, -1.0);
    // Where the scale leaves the cone of influence.
    int a = 1, b = N;
    while (a < N && !(r.scale[k] <= r.coi[a])) ++a;
    while (b > 1 && !(r.scale[k] <= r.coi[b])) --b;
    autoscale(g, false, true);
    if (filtcoiCheck->isChecked() && b > a) {
        addline(g, a * dt, g.yscalestart, a * dt, g.yscaleend, 1, 0xFF808080u, dashstyle::Solid, -1.0);
        addline(g, b * dt, g.yscalestart, b * dt, g.yscaleend, 1, 0xFF808080u, dashstyle::Solid, -1.0);
    }
    PaintBox2->endplot();
}

void TwaveletForm::fillgrid() {
    if (!res_) return;
    std::shared_ptr<const WaveletResult> r = res_;
    const NumFormat fmt = resultformat();
    const bool linear = linearCheck->isChecked();
    const int e = r->power ? 2 : 1;
    const double dt = r->dt;
    TMSFNCGrid1->setcells(r->N + e, r->J + 1, [r, fmt, linear, e, dt](int col, int row) -> QString {
        if (row == 0) {
            if (col == 0) return linear ? "Scale" : "log2 scale";
            if (col == 1 && e == 2) return "p=0.05 level";
            return fmt((col - e + 1) * dt, 6);
        }
        if (col == 0) {
            const double v = std::log2(r->scale[row] * dt);
            return fmt(linear ? std::pow(2.0, v) : v, 6);
        }
        if (col == 1 && e == 2) return fmt(r->signif[row], 6);
        return fmt(r->all[static_cast<std::size_t>(col - e + 1)][static_cast<std::size_t>(r->J - row + 1)], 5);
    });
}

}  // namespace stelk
