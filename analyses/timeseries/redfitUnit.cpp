/*
 * Carries a series from the user's columns to a plot and a table of its spectrum. execute checks
 * the columns and stores a sorted, mean-free series in t, x and np. compute hands that series and
 * the panel's options to computeredfit and keeps the outcome in res_, from which columnsplot and
 * fillgrid take their numbers. So execute has to succeed once before compute does anything, and
 * compute before there is a result to show. Ticking a significance line needs no new computation,
 * only a redraw.
 */
#include "analyses/timeseries/redfitUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/timeseries/seriescheck.h"
#include "analyses/timeseries/spectralUnit.h"
#include "analyses/timeseries/spectrumplot.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

TredfitForm::TredfitForm(QWidget* owner) : TtimeseriesForm(owner, "REDFIT spectral analysis", "redfit.html", QSize(640, 480)) {
    setObjectName("redfitForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(459, 414), "PaintBox1", &panel);
    // The entries stand in the order of the RedfitWindow values 0 to 4, because compute casts the
    // index straight to the enum; an entry moved here would select another window.
    winCombo = addcombo(panel, "Window:", {"Rectangle", "Welch", "Hanning", "Triangle", "Blackman-Harris"}, 0, "winCombo");
    ofacSpinBox = addspin(panel, "Oversample:", 1, 64, 2, "ofacSpinBox");
    segSpinBox = addspin(panel, "Segments:", 1, 10, 2, "segSpinBox");
    monteCheck = addcheck(panel, "Monte Carlo", "monteCheck", false);
    computeButton = named(new QPushButton("Compute"), "computeButton");
    panel->addWidget(computeButton);
    // The significance lines, in a section that opens on demand.
    auto* expander = named(new QToolButton, "sigExpander");
    expander->setText("Significance lines");
    expander->setCheckable(true);
    expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    expander->setArrowType(Qt::RightArrow);
    panel->addWidget(expander);
    auto* lines = new QWidget;
    auto* linebox = new QVBoxLayout(lines);
    linebox->setContentsMargins(8, 0, 0, 0);
    AR1Check = addcheck(linebox, "Theoretical AR(1)", "AR1Check", false);
    chi80Check = addcheck(linebox, "80% level chi2", "chi80Check", false);
    chi90Check = addcheck(linebox, "90% level chi2", "chi90Check", false);
    chi95Check = addcheck(linebox, "95% level chi2", "chi95Check", false);
    chi99Check = addcheck(linebox, "99% level chi2", "chi99Check", false);
    chicritCheck = addcheck(linebox, "Critical level chi2", "chicritCheck", false);
    mc80Check = addcheck(linebox, "80% Monte Carlo", "mc80Check", false);
    mc90Check = addcheck(linebox, "90% Monte Carlo", "mc90Check", false);
    mc95Check = addcheck(linebox, "95% Monte Carlo", "mc95Check", false);
    mc99Check = addcheck(linebox, "99% Monte Carlo", "mc99Check", false);
    // Hidden explicitly, so that Qt keeps the section closed when the window itself is shown.
    lines->setVisible(false);
    panel->addWidget(lines);
    connect(expander, &QToolButton::toggled, this, [expander, lines](bool open) {
        lines->setVisible(open);
        expander->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    tauLabel = addvaluelabel(panel, "tau:", "tauLabel");
    bwLabel = addvaluelabel(panel, "Bandwidth:", "bwLabel");
    alLabel = addvaluelabel(panel, "False-alarm:", "alLabel");
    runsBox = new QWidget;
    auto* runs = new QVBoxLayout(runsBox);
    runs->setContentsMargins(0, 0, 0, 0);
    runsCaption = named(new QLabel("Red-noise test:"), "runsCaption");
    runs->addWidget(runsCaption);
    runsLabel = addvaluelabel(runs, "Runs:", "runsLabel");
    runsintLabel = addvaluelabel(runs, "5% interval:", "runsintLabel");
    panel->addWidget(runsBox);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(90);

    connect(computeButton, &QPushButton::clicked, this, &TredfitForm::compute);
    // Before the first computation a toggle has no effect, as columnsplot returns when res_ is
    // null.
    for (QCheckBox* c : {AR1Check, chi80Check, chi90Check, chi95Check, chi99Check, chicritCheck, mc80Check, mc90Check,
                         mc95Check, mc99Check})
        connect(c, &QCheckBox::toggled, this, &TredfitForm::columnsplot);
}

// All checks work on local arrays, and t, x and np are replaced only after the last one, so a
// refused selection leaves the earlier series in place for compute.
void TredfitForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    int n = 0;
    TarrayD times, values;
    QString message = lombpairs(*fresh, n, times, values);
    if (message.isEmpty() && n > 6000) message = "Max N=6000 for REDFIT";
    if (!message.isEmpty()) return refuse(fresh, message);
    // Without variation there is no persistence time to estimate (the
    // least-squares function is flat and has minima everywhere).
    bool constant = true;
    // The flag also stays true for n below 2, where the loop does not run. Past this check there
    // are at least two points, so times[1] and times[n] exist.
    for (int i = 2; i <= n; ++i) constant = constant && values[i] == values[1];
    if (constant) return refuse(fresh, "The column has no variation");
    if (const char* refusal = squaresrefusal(values, n)) return refuse(fresh, refusal);
    const double m = meanvec(values);
    for (int i = 1; i <= n; ++i) values[i] -= m;
    // The values move along with their times. Sorting makes equal times neighbours, which is why
    // comparing adjacent entries finds every duplicate, and puts the smallest and largest time at
    // 1 and n for spanrefusal.
    sortvec2(n, times, values);
    for (int i = 2; i <= n; ++i)
        if (times[i] == times[i - 1]) return refuse(fresh, "Duplicate time values not supported");
    if (const char* refusal = spanrefusal(times[1], times[n])) return refuse(fresh, refusal);
    t = std::move(times);
    x = std::move(values);
    np = n;
    adoptcolumns(std::move(fresh));
    show();
}

// np is 0 until execute has accepted a series, so a press before that does nothing. The result is
// built in out and reaches res_ only on success; labels, boxes, plot and grid are then all set
// from that one object.
void TredfitForm::compute() {
    if (processing || np < 2) return;
    // The options are read once, when the computation starts.
    RedfitOptions opt;
    // currentIndex is -1 when nothing is selected; the clamp turns that into 0, Rectangle, so the
    // cast yields a declared value.
    opt.iwin = static_cast<RedfitWindow>(std::clamp(winCombo->currentIndex(), 0, 4));
    opt.ofac = ofacSpinBox->value();
    opt.n50 = segSpinBox->value();
    opt.montecarlo = monteCheck->isChecked();
    std::shared_ptr<RedfitResult> out;
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            out = std::make_shared<RedfitResult>(computeredfit(
                t, x, np, opt, [](const std::string& w) { showError(QString::fromStdString(w)); }, progress));
        },
        {monteCheck, ofacSpinBox, winCombo, segSpinBox, computeButton});
    // A failed computation leaves the previous results whole.
    if (!done) return;
    // Has to precede the changes to the check boxes: unticking one emits toggled, which calls
    // columnsplot, and that must find the new result.
    res_ = out;
    const RedfitResult& r = *res_;
    tauLabel->setText(mainForm->myfloat(r.tau, 5, 2));
    bwLabel->setText(mainForm->myfloat(r.bandwidth, 4, 2));
    alLabel->setText(mainForm->myfloat(r.alarm, 4, 2));
    // Disabling the box greys its caption as well, while the two values are hidden so that numbers
    // of an earlier run do not stay on view.
    runsBox->setEnabled(r.runsshown);
    runsLabel->setVisible(r.runsshown);
    runsintLabel->setVisible(r.runsshown);
    if (r.runsshown) {
        runsLabel->setText(QString::number(r.runs));
        runsintLabel->setText(QString("%1-%2").arg(r.runlow).arg(r.runhigh));
    }
    // Without Monte Carlo levels these boxes have nothing to draw, so they are cleared as well as
    // disabled. A later Monte Carlo run enables them but does not tick them again.
    for (QCheckBox* c : {mc80Check, mc90Check, mc95Check, mc99Check}) {
        if (!r.mctest) c->setChecked(false);
        c->setEnabled(r.mctest);
    }
    columnsplot();
    fillgrid();
}

// Builds the whole plot anew. The function given to beginspectrumplot calls this same method, so a
// later redraw uses the check boxes and res_ as they are then.
void TredfitForm::columnsplot() {
    // Check boxes changed during a run wait for the run's final plot.
    if (!res_ || processing) return;
    const RedfitResult& r = *res_;
    grcontext& g = beginspectrumplot(PaintBox1, [this] { columnsplot(); });
    auto line = [&](const TarrayD& y, TColor colour) {
        addpolyline(g, r.freq, y, 2, colour, dashstyle::Solid, false, -1.0);
    };
    // The same choice as in the Power column of fillgrid, so that plot and table agree.
    line(r.mctest ? r.gxxc : r.gxx, 0xFF000000u);
    if (AR1Check->isChecked()) line(r.gredth, 0xFFFF0000u);
    TarrayD level(r.gredth.length());
    const std::pair<QCheckBox*, double> chi[] = {
        {chi80Check, r.fac80}, {chi90Check, r.fac90}, {chi95Check, r.fac95}, {chi99Check, r.fac99}, {chicritCheck, r.faccrit}};
    for (const auto& [check, fac] : chi)
        if (check->isChecked()) {
            // A chi-square level is the theoretical AR(1) spectrum times one factor for all
            // frequencies: gredth 4 with a factor of 1.5 puts the line at 6.
            for (int i = 1; i <= r.nout; ++i) level[i] = r.gredth[i] * fac;
            line(level, 0xFF008000u);
        }
    if (r.mctest) {
        const std::pair<QCheckBox*, const TarrayD*> mc[] = {
            {mc80Check, &r.ci80}, {mc90Check, &r.ci90}, {mc95Check, &r.ci95}, {mc99Check, &r.ci99}};
        for (const auto& [check, ci] : mc)
            if (check->isChecked()) line(*ci, 0xFFFF0000u);
    }
    autoscale(g, false, true);
    PaintBox1->endplot();
}

// The cell function holds its own shared pointer, so the result it reads stays alive even after
// compute has put another one in res_.
void TredfitForm::fillgrid() {
    if (!res_) return;
    std::shared_ptr<const RedfitResult> r = res_;
    const NumFormat fmt = resultformat();
    // Row 0 is the heading, which lets row serve directly as the 1-based array index. Columns 8 to
    // 11 read the Monte Carlo arrays and are counted in only when mctest holds.
    TMSFNCGrid1->setcells(r->mctest ? 12 : 8, r->nout + 1, [r, fmt](int col, int row) -> QString {
        static const char* const headers[] = {"Freq",     "Power",    "Theor.AR(1)", "chi2 80%", "chi2 90%", "chi2 95%",
                                              "chi2 99%", "chi2 crit.", "MoCa 80%",  "MoCa 90%", "Moca 95%", "Moca 99%"};
        if (row == 0) return headers[col];
        const double facs[] = {r->fac80, r->fac90, r->fac95, r->fac99, r->faccrit};
        switch (col) {
            case 0: return fmt(r->freq[row], 5);
            case 1: return fmt((r->mctest ? r->gxxc : r->gxx)[row], 5);
            case 2: return fmt(r->gredth[row], 5);
            case 8: return fmt(r->ci80[row], 5);
            case 9: return fmt(r->ci90[row], 5);
            case 10: return fmt(r->ci95[row], 5);
            case 11: return fmt(r->ci99[row], 5);
            // Columns 3 to 7 arrive here: column 3 takes facs[0], the 80% factor, and column 7
            // takes facs[4], faccrit. The order of facs must therefore follow the headings.
            default: return fmt(r->gredth[row] * facs[col - 3], 5);
        }
    });
}

}  // namespace stelk
