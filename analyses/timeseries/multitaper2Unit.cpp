/*
 * Turns one column of a series into a spectrum computed in the background and shown as a graph and
 * a table. A new column and a changed option both end in start, which reads the controls once on
 * the interface thread and hands the work a copied set of options. When the work succeeds, the
 * result replaces res_, and the plot and the table are redrawn from it. The series in vec changes
 * only after its own spectrum has succeeded, so vec and res_ belong together. The curve check
 * boxes only redraw from res_ and compute nothing.
 */
#include "analyses/timeseries/multitaper2Unit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "forms/workend.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

Tmultitaper2Form::Tmultitaper2Form(QWidget* owner)
    : TtimeseriesForm(owner, "Multitaper spectral analysis", "multitaper.html", QSize(655, 510)) {
    setObjectName("multitaper2Form");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(456, 444), "PaintBox1", &panel);
    QGroupBox* tapers = addgroup(panel, "Number of tapers", "taperGroup");
    taper3Radio = addradio(tapers, "3", "taper3Radio", false);
    taper5Radio = addradio(tapers, "5", "taper5Radio", true);
    QGroupBox* type = addgroup(panel, "Spectrum type", "typeGroup");
    hiresRadio = addradio(type, "High-res", "hiresRadio", false);
    adaptRadio = addradio(type, "Adaptive", "adaptRadio", true);
    intervalEdit = addedit(panel, "Sample interval:", "1", "intervalEdit");
    threshCombo = addcombo(panel, "Reshape thresh.:", {"50%", "90%", "95%", "99%", "99.5%", "99.9%"}, 2, "threshCombo");
    QGroupBox* plot = addgroup(panel, "Plot", "plotGroup");
    auto* plotbox = static_cast<QVBoxLayout*>(plot->layout());
    rawCheck = addcheck(plotbox, "Raw spectrum", "rawCheck", true);
    resCheck = addcheck(plotbox, "Reshaped", "resCheck", false);
    harmCheck = addcheck(plotbox, "Harmonic", "harmCheck", false);
    c90Check = addcheck(plotbox, "90% confidence", "c90Check", false);
    c95Check = addcheck(plotbox, "95% confidence", "c95Check", true);
    c99Check = addcheck(plotbox, "99% confidence", "c99Check", false);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(85);

    // Before the first result there is no series to work on, so option changes then only set what
    // the next execute will read.
    auto recompute = [this] {
        if (res_) compute();
    };
    // Choosing one radio button also switches its neighbour off, and both emit toggled; acting on
    // the one switched on gives one computation per choice.
    for (QRadioButton* r : {taper3Radio, taper5Radio, hiresRadio, adaptRadio})
        connect(r, &QRadioButton::toggled, this, [recompute](bool on) {
            if (on) recompute();
        });
    connect(threshCombo, &QComboBox::currentIndexChanged, this, recompute);
    oneditdone(intervalEdit, recompute);
    for (QCheckBox* c : {rawCheck, resCheck, harmCheck, c90Check, c95Check, c99Check})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void Tmultitaper2Form::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    // Missing cells are dropped: the series closes up.
    auto series = std::make_shared<TarrayD>(static_cast<std::size_t>(c.n) + 1);
    // N counts the values kept and ends as the last used index; slot 0 stays unused, as the series
    // runs from 1. Cells 4, missing, 7 give series[1] = 4, series[2] = 7 and N = 2.
    int N = 0;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) (*series)[++N] = c.vec[i];
    if (N <= 1) return refuse(fresh, "More than one value must be given");
    // Shown while it computes, for its bar and Stop. The new series counts
    // once its spectrum is done: a refusal or a Stop leaves the window as it
    // was (hidden, when it showed nothing yet).
    show();
    // The callback is stored in a std::function, which must be copyable; the shared pointer lets
    // its copies refer to one set of columns, even if that type can only be moved.
    auto taken = std::make_shared<TcolumnsP>(std::move(fresh));
    start(series, N, [this, series, N, taken](bool done) {
        if (!done) {
            if (mainForm) mainForm->freecolumns(*taken);
            if (!res_) hide();
            return;
        }
        // The series can be moved out here because the computation that read it has ended.
        vec = std::move(*series);
        num_points = N;
        adoptcolumns(std::move(*taken));
    });
}

void Tmultitaper2Form::compute() {
    if (processing || !res_) return;
    // The work gets its own copy of vec, independent of the member while it runs.
    start(std::make_shared<TarrayD>(vec), num_points, {});
}

void Tmultitaper2Form::start(std::shared_ptr<const TarrayD> series, int N, std::function<void(bool done)> after) {
    double dt = 1.0;
    // An interval whose Nyquist frequency is not a number is no interval.
    if (!readeditnumber(intervalEdit->text(), dt) || !std::isfinite(dt) || (dt > 0 && !std::isfinite(0.5 / dt))) {
        showError("Illegal value for sample interval");
        dt = 1.0;
    } else if (dt <= 0) {
        showError("Sample interval must be positive");
        dt = 1.0;
    }
    MultitaperOptions opt;
    opt.dt = dt;
    opt.ispec = hiresRadio->isChecked() ? 0 : 1;
    // The combo counts from 0 and iper from 1: the preset entry 2, 95%, becomes level 3.
    opt.iper = threshCombo->currentIndex() + 1;
    opt.K = taper3Radio->isChecked() ? 3 : 5;
    // Both choices keep K = 2 NW - 1: 3 tapers with NW = 2, 5 with NW = 3. K and NW must change
    // together.
    opt.NW = taper3Radio->isChecked() ? 2 : 3;
    const double fhigh = 0.5 / dt, fR = 1.0 / (N * dt);
    // The median window is a fifth of the range up to Nyquist, but never narrower than the full
    // taper bandwidth 2 NW / (N dt). With dt = 1 and NW = 3, N = 100 gives max(0.1, 0.06) = 0.1,
    // while N = 30 gives max(0.1, 0.2) = 0.2.
    opt.fsmooth = std::max(fhigh / 5.0, 2.0 * opt.NW * fR);
    // A series of hundreds of thousands of values takes about a second: on
    // the pool, hearing Stop between its steps, the previous spectrum shown
    // until the new one is complete.
    struct Outcome {
        MultitaperResult r;
        Tworkend end;
    };
    // Shared by the work, which fills it, and the completion step, which reads it, so it outlives
    // this call.
    auto out = std::make_shared<Outcome>();
    startbackground(
        [out, series, N, opt](const BusyProgress& progress) {
            runcaught(out->end, progress, [&] {
                out->r = multitaperspec(*series, N, opt, [&progress] { progress(-1); });
            });
        },
        [this, out, after = std::move(after)] {
            if (endedwithout(out->end)) {
                if (after) after(false);
                return;
            }
            res_ = std::make_shared<const MultitaperResult>(std::move(out->r));
            if (after) after(true);
            filltable();
            columnsplot();
        },
        {taper3Radio, taper5Radio, hiresRadio, adaptRadio, intervalEdit, threshCombo});
}

void Tmultitaper2Form::columnsplot() {
    if (!res_) return;
    const MultitaperResult& r = *res_;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Frequency";
    }
    g.ylabeltext = "Power";
    setscale(g);
    TarrayD x(static_cast<std::size_t>(r.M) + 1), level(x.length());
    for (int q = 1; q <= r.M; ++q) x[q] = (q - 1) * r.df;
    auto curve = [&](const TarrayD& y, TColor colour) { addpolyline(g, x, y, 2, colour, dashstyle::Solid, false, -1.0); };
    if (rawCheck->isChecked()) curve(r.specraw, 0xFF0000FFu);
    if (resCheck->isChecked()) curve(r.specresh, 0xFFFF0000u);
    if (harmCheck->isChecked()) curve(r.harmonic, 0xFF000000u);
    // The numbers index conf, whose entry 1 is the 50 % factor, not offered here.
    const std::pair<QCheckBox*, int> levels[] = {{c90Check, 2}, {c95Check, 3}, {c99Check, 4}};
    for (const auto& [check, l] : levels)
        if (check->isChecked()) {
            for (int q = 1; q <= r.M; ++q) level[q] = r.conf[l] * r.specback[q];
            curve(level, 0xFF008000u);
        }
    autoscale(g, false, true);
    // Set after autoscale so that the axis starts at zero frequency; the second setscale then
    // applies it.
    g.xscalestart = 0;
    setscale(g);
    PaintBox1->endplot();
}

void Tmultitaper2Form::filltable() {
    if (!res_) return;
    const NumFormat fmt = resultformat();
    // The cell function holds its own reference, so the result it reads stays alive when res_ is
    // replaced.
    std::shared_ptr<const MultitaperResult> r = res_;
    // Row 0 holds the headers, so row q is frequency (q - 1) df and indexes the 1-based arrays
    // directly.
    TMSFNCGrid1->setcells(7, r->M + 1, [r, fmt](int col, int row) -> QString {
        static const char* const headers[] = {"Frequency", "Raw spectrum", "Reshaped", "Harmonic",
                                              "90% sig",   "95% sig",      "99% sig"};
        if (row == 0) return headers[col];
        switch (col) {
            case 0: return fmt((row - 1) * r->df, 5);
            case 1: return fmt(r->specraw[row], 5);
            case 2: return fmt(r->specresh[row], 5);
            case 3: return fmt(r->harmonic[row], 5);
            // Columns 4 to 6 use conf[2] to conf[4]: column 5 gives conf[3], the 95 % factor,
            // times the background.
            default: return fmt(r->conf[col - 2] * r->specback[row], 5);
        }
    });
}

}  // namespace stelk
