/*
 * Estimates how large a sudden change in a time series is, and how it decays, against an ARMA
 * model fitted to a stretch at one end of the series. The compute half fits the mean-corrected
 * stretch, turns the whole series into innovations under those coefficients, and regresses them on
 * an equally filtered step or pulse for a grid of decay values. In the window half, execute checks
 * and stores a column, compute runs the analysis in the background on copies of the data and
 * settings, and showanalysis passes the result to the tables and the plot. The stored n stays
 * below 1 until a column is accepted, which keeps compute and columnsplot idle.
 */
#include "analyses/timeseries/armaUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// The intervention series of a start s: a step (1 from s on) or a pulse (1
// at s), passed through the decay delta.
void intervention(TarrayD& I, int n, int s, bool pulse, double delta) {
    // Clears all n values first, because the same array is reused for trial after trial.
    for (int i = 1; i <= n; ++i) I[i] = 0;
    if (pulse) {
        // The start may lie at n + 1. The step's loop is then empty by itself, but the single
        // pulse value needs this guard.
        if (s <= n) I[s] = 1;
    } else {
        for (int i = s; i <= n; ++i) I[i] = 1;
    }
    // Runs upwards in place, so I[i - 1] is already the decayed value. With n = 5, s = 3 and delta
    // = 0.5 a pulse becomes 0, 0, 1, 0.5, 0.25 and a step 0, 0, 1, 1.5, 1.75. With delta = 0 the
    // input is unchanged; with delta = 1 a pulse becomes a step and a step a ramp.
    for (int i = 2; i <= n; ++i) I[i] = delta * I[i - 1] + I[i];
}

}  // namespace

// The stretch s0..s1 supplies the mean and the coefficients, and the rest of the series is judged
// against them. Refusals before the fit return empty arrays. A failed fit still goes through the
// later steps, so its result can carry residuals and an intervention beside the error text.
ArmaAnalysis armaanalysis(const TarrayD& x, int n, int p, int q, int s0, int s1, bool pulse,
                          const ArmaTick& progress) {
    ArmaAnalysis a;
    if (p + q == 0) {
        a.error = "p and q can not both be zero";
        return a;
    }
    if (s0 < 1 || s1 > n || s1 < s0) {
        a.error = "Invalid value";
        return a;
    }
    const int m = s1 - s0 + 1;
    if (m <= p + q) {
        a.error = "The analyzed range must hold more values than AR and MA coefficients together";
        return a;
    }
    TarrayD y(static_cast<std::size_t>(m) + 1);
    // Shifts the stretch to index 1: with s0 = 61, y[1] is x[61].
    for (int j = 1; j <= m; ++j) y[j] = x[s0 + j - 1];
    const double mean = meanvec(y);
    double ss = 0;
    for (int j = 1; j <= m; ++j) {
        y[j] -= mean;
        ss += y[j] * y[j];
    }
    // The likelihood takes the logarithm of the mean square: it must be a
    // positive number.
    if (!std::isfinite(ss)) {
        a.error = tooLargeMessage;
        return a;
    }
    if (!(ss > 0)) {
        a.error = "The analyzed range has no variation";
        return a;
    }

    ArmaFit fit = armafit(y, m, p, q, progress);
    a.alpha = fit.alpha;
    a.beta = fit.beta;
    a.L2 = fit.am2ll;

    ArmaWork w;
    int ier = 0;
    TarrayD xc(static_cast<std::size_t>(n) + 1);
    // The whole series is centred on the stretch's mean, the level the model was fitted at. Its
    // own overall mean would already contain part of the effect being measured.
    for (int i = 1; i <= n; ++i) xc[i] = x[i] - mean;
    a.e = TarrayD(static_cast<std::size_t>(n) + 1, 0.0);
    myarmalk(p, q, n, xc, a.alpha, a.beta, a.e, w, ier);

    // Start of the effect. With n = 100, a stretch 1..60 gives s = 61, and so does a stretch
    // 61..100. The test for s0 == 1 comes first, so the whole series gives s = n + 1, which skips
    // the search below.
    int s = 0;
    if (s0 == 1)
        s = s1 + 1;  // the effect starts just after the stretch
    else if (s1 == n)
        s = s0;  // the effect starts at the stretch's first point
    else {
        // This refusal comes after the innovations are computed, so the residuals of a stretch in
        // the middle can still be plotted.
        a.error = "Analyzed range must include one end point";
        return a;
    }

    // Slots 1..1001 hold the trials for delta = 0.000 to 1.000 in steps of 0.001; slot 0 is
    // unused.
    a.deltavec = TarrayD(1002, 0.0);
    a.sevec = TarrayD(1002, 0.0);
    a.indicator = TarrayD(static_cast<std::size_t>(n) + 1, 0.0);
    // A stretch that is the whole series leaves no point for the effect:
    // every trial's indicator is zero (U = 0), so the search would only
    // confirm the empty tables it starts with.
    if (s <= n) {
        TarrayD f(static_cast<std::size_t>(n) + 1, 0.0);
        // There are n - s + 1 points from s on, and three are taken off: n = 100 and s = 61 give
        // 40 points and dfse = 37.
        const double dfse = n - s - 2;
        double best = 1e10, deltahat = 0, delta = 0;
        // k counts the trials and selects the table slot. The bound on delta leaves a margin of
        // one step, so rounding in the repeated addition can't drop the last trial.
        for (int k = 1; delta <= 1.001 && k <= 1001; ++k, delta += 0.001) {
            if (progress) progress(-1);
            intervention(a.indicator, n, s, pulse, delta);
            // The intervention passes through the same filter as the series. An effect of size
            // omega in the series then appears as omega * f in the innovations, where ordinary
            // least squares applies.
            myarmalk(p, q, n, a.indicator, a.alpha, a.beta, f, w, ier);
            double T = 0, U = 0;
            // The indicator is zero before s, and so is f; earlier points would add nothing to T
            // or U.
            for (int i = s; i <= n; ++i) {
                T += a.e[i] * f[i];
                U += f[i] * f[i];
            }
            if (U == 0) continue;  // deltavec and sevec stay 0
            // Least-squares slope through the origin. For e = (2, 1) and f = (1, 0.5), T = 2.5 and
            // U = 1.25, so omega = 2 and SSE = 0.
            const double omega = T / U;
            double SSE = 0;
            for (int i = s; i <= n; ++i) SSE += (a.e[i] - omega * f[i]) * (a.e[i] - omega * f[i]);
            // The strict comparison keeps the smallest delta when several give the same sum of
            // squares.
            if (SSE < best) {
                best = SSE;
                deltahat = delta;
            }
            a.deltavec[k] = delta;
            // Without residual degrees of freedom there is no standard error.
            a.sevec[k] = dfse > 0 ? std::sqrt(SSE / dfse) : MISSING;
        }
        // The loop leaves the indicator and f at its last trial, so both must be rebuilt for the
        // chosen delta before the magnitude is taken.
        intervention(a.indicator, n, s, pulse, deltahat);
        myarmalk(p, q, n, a.indicator, a.alpha, a.beta, f, w, ier);
        double T = 0, U = 0;
        for (int i = 1; i <= n; ++i) {
            T += a.e[i] * f[i];
            U += f[i] * f[i];
        }
        if (U != 0) {
            const double omega = T / U;
            double S3 = 0;
            for (int i = 1; i <= n; ++i) S3 += (a.e[i] - omega * f[i]) * (a.e[i] - omega * f[i]);
            a.magnitude = omega;
            a.se = dfse > 0 ? std::sqrt(S3 / dfse) / std::sqrt(U) : MISSING;
            a.delta = deltahat;
            // Scaled only after the regression, which needs the unit intervention. The array now
            // holds the estimated effect in the units of the series, as the plot shows it.
            for (int i = 1; i <= n; ++i) a.indicator[i] *= omega;
        }
    }
    // Sums of squares near the largest double can still overflow in the
    // residuals or the intervention: no such number is shown.
    bool finite = std::isfinite(a.L2) && std::isfinite(a.magnitude) && std::isfinite(a.se);
    for (const TarrayD* v : {&a.alpha, &a.beta, &a.e, &a.indicator, &a.sevec})
        for (std::size_t i = 1; i < v->length() && finite; ++i) finite = std::isfinite((*v)[i]);
    if (!finite) {
        // A new object, so that none of the overflowed arrays reaches the window along with the
        // message.
        ArmaAnalysis refused;
        refused.error = tooLargeMessage;
        return refused;
    }
    // Zero and negative statuses both count as a fit: a negative one only tells at which
    // observation the recursions were switched.
    if (fit.ier == 1)
        a.error = "Optimization did not converge";
    else if (fit.ier >= 2)
        a.error = "Error in optimization";
    else
        a.fitted = true;
    return a;
}

// ---- Window half -------------------------------------------------------------------

TarmaForm::TarmaForm(QWidget* owner) : TtimeseriesForm(owner, "ARMA models", "arma.html", QSize(640, 480)) {
    setObjectName("armaForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(448, 416), "PaintBox1", &panel);
    // The limit of 9 keeps max(p, q + 1) at 10 or less, within the 20 that the work vectors allow.
    pSpin = addspin(panel, "AR coeffs", 0, 9, 2, "pSpin");
    qSpin = addspin(panel, "MA coeffs", 0, 9, 0, "qSpin");
    // Without this, each digit typed into a spin box would start a fit of its own.
    pSpin->setKeyboardTracking(false);
    qSpin->setKeyboardTracking(false);
    firstnNumber = addedit(panel, "First N", "1", "firstnNumber");
    lastnNumber = addedit(panel, "Last N", "1", "lastnNumber");
    QGroupBox* model = addgroup(panel, "Intervention model", "interventionGroup");
    RadioButton1 = addradio(model, "Step", "RadioButton1", true);
    RadioButton2 = addradio(model, "Pulse", "RadioButton2", false);
    dataCheck = addcheck(panel, "Data", "dataCheck", true);
    residualCheck = addcheck(panel, "Residual", "residualCheck", true);
    interventCheck = addcheck(panel, "Plot intervention", "interventCheck", false);
    lhoodLabel = addvaluelabel(panel, "Log l.hood:", "lhoodLabel");
    akaLabel = addvaluelabel(panel, "Akaike IC:", "akaLabel");
    auto* heading = new QLabel("<b>Intervention analysis</b>");
    panel->addWidget(heading);
    magLabel = addvaluelabel(panel, "Magnitude:", "magLabel");
    errLabel = addvaluelabel(panel, "Stand. error:", "errLabel");
    deltaLabel = addvaluelabel(panel, "Delta:", "deltaLabel");
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Residuals", "TMSFNCGrid1");
    TMSFNCGrid2 = addgridtab("Coefficients", "TMSFNCGrid2");
    TMSFNCGrid3 = addvirtualgridtab("Optimization", "TMSFNCGrid3");
    // The AR coefficients and the trial deltas stand in column 0 as values.
    setgridcaptions(TMSFNCGrid2, true, false);
    TMSFNCGrid3->setcaptions(true, false);
    connect(pSpin, &QSpinBox::valueChanged, this, &TarmaForm::compute);
    connect(qSpin, &QSpinBox::valueChanged, this, &TarmaForm::compute);
    for (QRadioButton* r : {RadioButton1, RadioButton2})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // Switching between the two buttons toggles both; only the one turned on starts a fit,
            // so one click gives one run.
            if (on) compute();
        });
    for (QCheckBox* c : {dataCheck, residualCheck, interventCheck})
        connect(c, &QCheckBox::toggled, this, &TarmaForm::columnsplot);
    oneditdone(firstnNumber, [this] { firstnNumberChange(); });
    oneditdone(lastnNumber, [this] { lastnNumberChange(); });
}

// The stored series, n and the range change only after every check has passed, so a refused
// selection leaves the earlier analysis in place.
void TarmaForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    // A gap would enter the fit as a number.
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] == MISSING) {
            // Finds the grid position of the column's first row, to name the row by its label.
            // Both first and i count from 1 and rownames from 0: first = 3 and i = 2 give index 3,
            // the fourth name. If no position is found, the row number stands in.
            int first = 0;
            for (int k = 1; k <= fresh->numrows; ++k)
                if (fresh->gridrows[k] == c.firstrow) first = k;
            const std::size_t at = static_cast<std::size_t>(first + i - 2);
            const QString row = first > 0 && at < fresh->rownames.size() ? QString::fromStdString(fresh->rownames[at])
                                                                         : QString::number(c.firstrow + i - 1);
            return refuse(fresh, "Missing value in row " + row);
        }
    // First N runs from 1 to n - 4 and Last N from 4 to n.
    if (c.nall < 5) return refuse(fresh, "Too few values: at least 5 are needed");
    bool constant = true;
    for (int i = 2; i <= c.nall; ++i) constant = constant && c.vec[i] == c.vec[1];
    if (constant) return refuse(fresh, "The column has no variation");
    if (const char* refusal = squaresrefusal(c.vec, c.nall)) return refuse(fresh, refusal);
    // c refers into fresh, so everything needed from it is copied before adoptcolumns takes it
    // over.
    n = c.nall;
    dat = c.vec;
    dat.setlength(static_cast<std::size_t>(n) + 1);
    adoptcolumns(std::move(fresh));
    // Emptied before the first redraw, otherwise the residuals of the previous column would be
    // drawn over the new series.
    res_ = ArmaAnalysis();
    firstsamp = 1;
    lastsamp = n;
    firstnNumber->setText("1");
    lastnNumber->setText(QString::number(n));
    show();
    // Shows the raw series at once, while the fit runs in the background.
    columnsplot();
    compute();
}

namespace {

// Trunc of a typed number; false when the text is none.
bool readwhole(const QLineEdit* edit, int& v) {
    double x = 0;
    // The bound of 2e9 keeps the conversion within the range of int. A typed 3.9 gives 3, and on
    // failure v is left as it was.
    if (!readeditnumber(edit->text(), x) || !std::isfinite(x) || std::fabs(x) > 2e9) return false;
    v = static_cast<int>(std::trunc(x));
    return true;
}

}  // namespace

// An entry outside 1..n - 4 is replaced by 1 and the analysis still runs. How the two ends fit
// together is left to armaanalysis, which refuses a reversed or too short range.
void TarmaForm::firstnNumberChange() {
    int v = 0;
    if (!readwhole(firstnNumber, v) || v <= 0 || v > n - 4) {
        showError("Invalid value");
        v = 1;
        firstnNumber->setText("1");
    }
    firstsamp = v;
    compute();
}

// Accepts 4..n and falls back to n, the end of the series.
void TarmaForm::lastnNumberChange() {
    int v = 0;
    if (!readwhole(lastnNumber, v) || v <= 3 || v > n) {
        showError("Invalid value");
        v = n;
        lastnNumber->setText(QString::number(n));
    }
    lastsamp = v;
    compute();
}

void TarmaForm::compute() {
    if (n < 1 || processing) return;
    const int p = pSpin->value(), q = qSpin->value();
    // Needs no background run: armaanalysis returns its error for this case before any fitting.
    if (p + q == 0) return showanalysis(armaanalysis(dat, n, p, q, firstsamp, lastsamp, false), 0);
    // The worker gets its own copy of the series and plain values read from the controls
    // beforehand, so it touches neither the form's members nor its widgets. The shared result
    // keeps out alive until the second function has taken it over.
    auto x = std::make_shared<const TarrayD>(dat);
    auto out = std::make_shared<ArmaAnalysis>();
    const int nn = n, s0 = firstsamp, s1 = lastsamp;
    const bool pulse = RadioButton2->isChecked();
    startbackground([=](const Progress& progress) { *out = armaanalysis(*x, nn, p, q, s0, s1, pulse, progress); },
                    [this, out, p, q] { showanalysis(std::move(*out), p + q); },
                    {pSpin, qSpin, firstnNumber, lastnNumber, RadioButton1, RadioButton2});
}

// pq is the number of ARMA coefficients, needed only for the Akaike criterion. An empty array in
// the result leaves the earlier curve in res_ as it is.
void TarmaForm::showanalysis(ArmaAnalysis a, int pq) {
    auto label = [](double v) { return ismissing(v) ? QString("-") : mainForm->myfloat(v, 4, 2); };
    // Residuals and the intervention are kept for the plot whatever the
    // outcome; the tables only after a fit.
    if (!a.e.empty()) res_.e = a.e;
    if (!a.indicator.empty()) {
        res_.indicator = a.indicator;
        magLabel->setText(label(a.magnitude));
        errLabel->setText(label(a.se));
        deltaLabel->setText(label(a.delta));
    }
    if (!a.error.isEmpty()) {
        lhoodLabel->setText("-");
        akaLabel->setText("-");
        // The tables of an earlier fit must not stand beside a failed one:
        // they keep their headings only.
        filltables(false);
        columnsplot();
        showError(a.error);
        return;
    }
    // L2 is -2 log L of the stretch, so L2 = 200 with two coefficients shows a log likelihood of
    // -100 and an Akaike value of 204.
    lhoodLabel->setText(mainForm->myfloat(-0.5 * a.L2, 4, 2));
    akaLabel->setText(mainForm->myfloat(a.L2 + 2 * pq, 4, 2));
    res_ = std::move(a);
    filltables();
    columnsplot();
}

// With fitted false each table shrinks to its heading row, and no cell asks for a value from the
// arrays.
void TarmaForm::filltables(bool fitted) {
    auto num = [](double v) { return ismissing(v) ? QString("-") : mainForm->myfloat(v, 6, 2); };
    // Local copies, which the cell functions capture by value; a cell requested later doesn't
    // depend on what res_ holds by then.
    const TarrayD e = res_.e, ind = res_.indicator;
    TMSFNCGrid1->setcells(3, fitted ? n + 1 : 1, [=](int col, int row) -> QString {
        if (row == 0) return col == 0 ? "i" : col == 1 ? "Residual" : "Intervention";
        if (col == 0) return num(row);
        return num(col == 1 ? e[row] : ind[row]);
    });
    const int p = fitted ? static_cast<int>(res_.alpha.count()) : 0, q = fitted ? static_cast<int>(res_.beta.count()) : 0;
    TMSFNCGrid2->setUpdatesEnabled(false);
    TMSFNCGrid2->clearContents();
    // The longer list sets the height: p = 2 and q = 1 give three rows, with the last MA cell
    // blank.
    setgridsize(TMSFNCGrid2, 2, std::max(p, q) + 1);
    setgridcell(TMSFNCGrid2, 0, 0, "AR");
    setgridcell(TMSFNCGrid2, 1, 0, "MA");
    for (int i = 1; i <= p; ++i) setgridcell(TMSFNCGrid2, 0, i, num(res_.alpha[i]));
    for (int i = 1; i <= q; ++i) setgridcell(TMSFNCGrid2, 1, i, num(res_.beta[i]));
    TMSFNCGrid2->setUpdatesEnabled(true);
    const TarrayD d = res_.deltavec, se = res_.sevec;
    // One heading row and 1001 trials, so the row number is also the index into both arrays.
    TMSFNCGrid3->setcells(2, fitted ? 1002 : 1, [=](int col, int row) -> QString {
        if (row == 0) return col == 0 ? "Delta" : "SE";
        return num(col == 0 ? d[row] : se[row]);
    });
}

void TarmaForm::columnsplot() {
    if (n < 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // The defaults are set only when beginplot reports a fresh plot, so later redraws don't
    // overwrite settings changed since.
    if (fresh) {
        g.grid = true;
        g.xlabeltext = "Time";
        g.ylabeltext = "Signal";
    }
    setscale(g);
    if (dataCheck->isChecked()) plotlines(g, dat, 1, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    // Residuals may be absent, as on the first drawing after a column is loaded, so the check box
    // alone doesn't decide.
    if (residualCheck->isChecked() && !res_.e.empty()) plotlines(g, res_.e, 1, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    if (interventCheck->isChecked() && !res_.indicator.empty())
        plotlines(g, res_.indicator, 1, 0xFF008000u, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    PaintBox1->endplot();
}

}  // namespace stelk
