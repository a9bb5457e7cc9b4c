/*
 * Designs a finite impulse response filter from the band edges, transition width and tap count on
 * the panel, and applies it to one series on request. A changed setting goes through designChange
 * to computeFilter, which corrects the edges, runs remez and derives the gain curve from the new
 * coefficients. The series is filtered separately, by filterData, so vecout keeps its values while
 * the design changes. The plot and the table both read these shared results and choose among them
 * by the index of plotCombo.
 */
#include "analyses/timeseries/filterUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/remez.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

FirBands firbands(FirType type, double& startfreq, double& endfreq, double t) {
    // startfreq and endfreq are corrected in place, so the caller sees the edges really used.
    // Frequencies are in cycles per sample, with 0.5 as the upper end. bands holds a pair of edges
    // for each band, while desired and weights hold one entry for each band.
    FirBands b;
    switch (type) {
        case FirType::Lowpass:
            startfreq = 0;
            if (endfreq <= 0) endfreq = 0.01;
            // Leaves a stopband at least 0.002 wide above the transition: with t = 0.02 the edge
            // stops at 0.478, and the stopband runs from 0.498 to 0.5.
            if (endfreq >= 0.5 - t - 0.002) endfreq = 0.5 - t - 0.002;
            b.bands = {0, endfreq, endfreq + t, 0.5};
            b.desired = {1, 0};
            // The stopband error counts five times as much, so an equiripple design makes its
            // ripple there a fifth of that in the passband.
            b.weights = {1, 5};
            break;
        case FirType::Highpass:
            endfreq = 0.5;
            if (startfreq <= 0) startfreq = 0.01;
            if (startfreq >= 0.5 - t - 0.002) startfreq = 0.5 - t - 0.002;
            // The transition lies above startfreq here: 0.1 with t = 0.02 gives full gain from
            // 0.12 up. In the two types below it lies outside the interval from startfreq to
            // endfreq.
            b.bands = {0, startfreq, startfreq + t, 0.5};
            b.desired = {0, 1};
            b.weights = {5, 1};
            break;
        case FirType::Bandpass:
        case FirType::Bandstop:
            // Keeps room for a first band: with t = 0.02 a start of 0 becomes 0.022, so that band
            // runs from 0 to 0.002.
            if (startfreq - t < 0.002) startfreq = t + 0.002;
            if (endfreq + t > 0.498) endfreq = 0.5 - t - 0.002;
            if (startfreq >= endfreq) endfreq = startfreq + (type == FirType::Bandpass ? 0.01 : 0.002);
            b.bands = {0, startfreq - t, startfreq, endfreq, endfreq + t, 0.5};
            if (type == FirType::Bandpass) {
                b.desired = {0, 1, 0};
                b.weights = {5, 1, 5};
            } else {
                b.desired = {1, 0, 1};
                b.weights = {1, 5, 1};
            }
            break;
    }
    return b;
}

TarrayD firresponse(const std::vector<double>& h, int& specN) {
    const int taps = static_cast<int>(h.size());
    // a becomes the smallest power of two, from 2 up, that holds the taps. The padding to 32 times
    // that makes the curve smooth: 67 taps give a = 128, M = 4096 and specN = 2048.
    int a = 2;
    while (a < taps) a *= 2;
    const int M = 32 * a;
    specN = M / 2;
    TarrayD buf(2 * static_cast<std::size_t>(M), 0.0);
    // buf holds real and imaginary parts in turn, so the real taps go to the even places and the
    // zeros between them are the imaginary parts.
    for (int k = 0; k < taps; ++k) buf[2 * static_cast<std::size_t>(k)] = h[static_cast<std::size_t>(k)];
    fftcomplex(buf, M, true);
    TarrayD hspec(static_cast<std::size_t>(specN) + 1, 0.0);
    // Entry l + 1 belongs to frequency l / M, so the curve starts at 0 and ends one step short of
    // 0.5. The plot and the table rebuild the same frequencies from specN.
    for (int l = 0; l < specN; ++l)
        hspec[l + 1] = 2.0 * M * std::hypot(buf[2 * static_cast<std::size_t>(l)], buf[2 * static_cast<std::size_t>(l) + 1]);
    return hspec;
}

TarrayD firapply(const TarrayD& vec, int n, const std::vector<double>& h) {
    // The middle tap of an odd count falls on x[i], so symmetric coefficients filter without
    // shifting the series.
    const int taps = static_cast<int>(h.size()), half = taps / 2;
    TarrayD out(static_cast<std::size_t>(n) + 1, 0.0);
    const double* x = vec.data();
    const double* c = h.data();
    double* y = out.data();
    // Blocks of outputs on all cores; each output is its own sum.
    constexpr int block = 16384;
    // The count is rounded up: n = 20000 gives two blocks, the second from 16385 to 20000. Blocks
    // write separate parts of y and only read x and c, so they need no lock.
    parallelfor((n + block - 1) / block, [&](int b) {
        const int i0 = 1 + b * block, i1 = std::min(n, i0 + block - 1);
        for (int i = i0; i <= i1; ++i) {
            // Terms with 1 <= i + half - j <= n.
            const int jlo = std::max(0, i + half - n), jhi = std::min(taps - 1, i + half - 1);
            double s = 0;
            for (int j = jlo; j <= jhi; ++j) s += c[j] * x[i + half - j];
            y[i] = s;
        }
    });
    return out;
}

// ---- Window half -------------------------------------------------------------------

namespace {

QDoubleSpinBox* addfreqspin(QVBoxLayout* panel, const QString& caption, double lo, double hi, double value,
                            const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* s = named(new QDoubleSpinBox, name);
    // Must come before the range and value: at the default two decimals a minimum of 0.004 would
    // be rounded to 0.
    s->setDecimals(3);
    s->setRange(lo, hi);
    s->setSingleStep(0.002);
    s->setValue(value);
    // A typed value acts when editing ends.
    s->setKeyboardTracking(false);
    panel->addWidget(s);
    return s;
}

// The gain in decibels; a zero gain as -300 dB.
double decibels(double gain) { return gain > 0 ? std::max(-300.0, 20 * std::log10(gain)) : -300.0; }

}  // namespace

TfilterForm::TfilterForm(QWidget* owner) : TtimeseriesForm(owner, "FIR filter", "firfilter.html", QSize(640, 480)) {
    setObjectName("filterForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(448, 416), "PaintBox1", &panel);
    filtertypeCombo = addcombo(panel, "Filter type", {"Lowpass", "Highpass", "Bandpass", "Bandstop"}, 0,
                               "filtertypeCombo");
    fromSpin = addfreqspin(panel, "From (0-0.5)", 0, 0.5, 0, "fromSpin");
    toSpin = addfreqspin(panel, "To (0-0.5)", 0, 0.5, 0.1, "toSpin");
    tapsSpin = addspin(panel, "Order", 5, 255, 5, "tapsSpin");
    // Steps of 2 from an odd value keep the tap count odd, which gives the filter a middle tap.
    tapsSpin->setSingleStep(2);
    tapsSpin->setKeyboardTracking(false);
    transSpin = addfreqspin(panel, "Transition", 0.004, 0.2, 0.01, "transSpin");
    applyButton = named(new QPushButton("Apply filter"), "applyButton");
    panel->addWidget(applyButton);
    plotCombo = addcombo(panel, "Plot",
                         {"Filter response, linear", "Filter response, log", "Impulse response", "Filtered data",
                          "Original+filtered data"},
                         0, "plotCombo");
    flipCheck = addcheck(panel, "Flip axes", "flipCheck", false);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    // Connected only after the controls have their starting values, so that building the panel
    // starts no design.
    connect(filtertypeCombo, &QComboBox::currentIndexChanged, this, &TfilterForm::designChange);
    connect(fromSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        startfreq = v;
        designChange();
    });
    connect(toSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        endfreq = v;
        designChange();
    });
    connect(transSpin, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        transition = v;
        designChange();
    });
    connect(tapsSpin, &QSpinBox::valueChanged, this, [this](int v) {
        tapn = v;
        designChange();
    });
    connect(plotCombo, &QComboBox::currentIndexChanged, this, [this] {
        columnsplot();
        fillgrid();
    });
    connect(flipCheck, &QCheckBox::toggled, this, &TfilterForm::columnsplot);
    connect(applyButton, &QPushButton::clicked, this, [this] {
        filterData();
        // Only choices 3 and 4 draw vecout; the other plots do not change when the filter is
        // applied.
        if (plotCombo->currentIndex() >= 3) columnsplot();
        fillgrid();
    });
}

void TfilterForm::setspins() {
    // Without the blockers each setValue could call designChange, which comes back here through
    // computeFilter, while the other spins still show old values.
    const QSignalBlocker a(fromSpin), b(toSpin), c(tapsSpin), d(transSpin);
    fromSpin->setValue(startfreq);
    toSpin->setValue(endfreq);
    tapsSpin->setValue(tapn);
    transSpin->setValue(transition);
}

void TfilterForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    const QString refusal = rowseries(*fresh, 3, vec, ndata);
    if (!refusal.isEmpty()) return refuse(fresh, refusal);
    // firapply has no test for missing values, so the gaps must be filled before filtering.
    interpolatemissing(vec);
    // Until the filter is applied, the filtered plots and table show the unfiltered series.
    vecout = vec;
    // The name is copied before fresh is moved away on the next line.
    colname_ = QString::fromStdString(fresh->columnlist[0]->name);
    adoptcolumns(std::move(fresh));
    tapn = 67;
    startfreq = 0;
    endfreq = 0.1;
    transition = 0.02;
    setspins();
    computeFilter();
    columnsplot();
    show();
}

void TfilterForm::designChange() {
    computeFilter();
    // Choices below 3 show the design itself and are redrawn at once; the filtered series waits
    // for the button.
    if (plotCombo->currentIndex() < 3) {
        columnsplot();
        fillgrid();
    }
}

void TfilterForm::computeFilter() {
    if (ndata < 3) return;
    const FirBands b = firbands(static_cast<FirType>(filtertypeCombo->currentIndex()), startfreq, endfreq, transition);
    // firbands may have moved the edges, so the spins are brought back in line with them.
    setspins();
    std::vector<double> bands = b.bands, design;
    bool converged = false;
    try {
        converged = remez(design, tapn, static_cast<int>(b.desired.size()), bands, b.desired, b.weights,
                          RemezType::Bandpass);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        // The design is built in a local vector, so after an exception h, hspec and specN still
        // describe the previous filter together.
        return;
    }
    h = std::move(design);
    // A design that did not converge is kept and can be plotted; the warning waits until it is
    // applied.
    filterfailed = !converged;
    hspec = firresponse(h, specN);
    fillgrid();
}

void TfilterForm::filterData() {
    if (h.empty()) return;
    if (filterfailed) showError("The filter does not seem optimal - another order suggested");
    // The input is vec and not the last output, so applying twice does not filter twice.
    vecout = firapply(vec, ndata, h);
}

void TfilterForm::columnsplot() {
    if (h.empty()) return;
    PaintBox1->releasegraph();
    // The callback runs this whole method again, so a repaint uses the results and settings of
    // that moment.
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); });
    g.axes = true;
    setscale(g);
    const bool flip = flipCheck->isChecked();
    const int choice = plotCombo->currentIndex();
    if (choice <= 1) {
        g.xlabeltext = "Frequency";
        g.ylabeltext = choice == 0 ? "Gain" : "Gain (dB)";
        TarrayD f(static_cast<std::size_t>(specN) + 1), v(static_cast<std::size_t>(specN) + 1);
        for (int i = 1; i <= specN; ++i) {
            f[i] = (i - 1) * 0.5 / specN;
            v[i] = choice == 0 ? hspec[i] : decibels(hspec[i]);
        }
        addpolyline(g, f, v, 2, 0xFF000000u, dashstyle::Solid, flip, -1.0);
    } else if (choice == 2) {
        g.xlabeltext = "Tap";
        g.ylabeltext = "Coefficient";
        const TarrayD taps = TarrayD::fromRange(h.begin(), h.end());
        plotlines(g, taps, 1, 0xFF000000u, dashstyle::Solid, flip, -1.0);
        plotseries(g, taps, 1, 0xFF000000u, flip);
    } else {
        g.xlabeltext = "i";
        g.ylabeltext = colname_;
        plotlines(g, vecout, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1.0);
        if (choice == 4) plotlines(g, vec, 1, 0xFF000000u, dashstyle::Solid, flip, -1.0);
    }
    // The drawing calls take flip for the data only; the labels were set for the unflipped axes
    // and are exchanged here.
    if (flip) std::swap(g.xlabeltext, g.ylabeltext);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

void TfilterForm::fillgrid() {
    if (h.empty()) return;
    const int choice = plotCombo->currentIndex();
    auto num = [](double v) { return mainForm->myfloat(v, 5, 2); };
    // The cells are formatted when shown: a filtered series may have a
    // million rows.
    if (choice <= 1) {
        // Copied into locals because [=] would capture this instead of the member, and cells
        // formatted later would then mix a new hspec with an old row count.
        const TarrayD spec = hspec;
        const int N = specN;
        const bool db = choice == 1;
        TMSFNCGrid1->setcells(2, N + 1, [=](int col, int row) -> QString {
            if (row == 0) return col == 0 ? "Freq" : db ? "Gain (dB)" : "Gain";
            if (col == 0) return num((row - 1) * 0.5 / N);
            return num(db ? decibels(spec[row]) : spec[row]);
        });
    } else if (choice == 2) {
        const std::vector<double> taps = h;
        TMSFNCGrid1->setcells(2, static_cast<int>(taps.size()) + 1, [=](int col, int row) -> QString {
            if (row == 0) return col == 0 ? "Tap" : "Coeff.";
            // Row 0 is the heading and taps counts from 0, so row 1 shows taps[0] as tap 1.
            return num(col == 0 ? row : taps[static_cast<std::size_t>(row - 1)]);
        });
    } else {
        const TarrayD out = vecout;
        // Choice 4 also lists only the filtered values; the original series appears in the plot
        // alone.
        TMSFNCGrid1->setcells(2, ndata + 1, [=](int col, int row) -> QString {
            if (row == 0) return col == 0 ? "i" : "Filtered";
            return num(col == 0 ? row : out[row]);
        });
    }
}

}  // namespace stelk
