/*
 * Calibrates rows of radiocarbon ages and errors in the background and shows the outcome as a
 * table, a graph and a citation. execute checks the data and replaces arr once they pass;
 * recompute then reads the options, copies the ages and gives a worker lambda the calibration and
 * the making of the graph's objects, collected in a Trun. After the run, showrun fills the window
 * from that Trun and from arr. The processing flag turns execute and recompute away during a run,
 * which keeps arr in step with the samples. Data rows and label colours count from 1, while
 * rownames, ages and samples count from 0.
 */
#include "analyses/stratigraphy/radiocarbonUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Index cast for the containers. A negative i would wrap to a huge index, so callers test for -1
// first.
std::size_t z(int i) { return static_cast<std::size_t>(i); }
constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;

// The button becomes a child of the group box that owns the layout. Qt makes radio buttons with
// the same parent exclusive, so one group box per option keeps the choices independent of each
// other.
QRadioButton* radio(QVBoxLayout* box, const char* name, const char* text, bool checked) {
    auto* r = new QRadioButton(text);
    r->setObjectName(name);
    r->setChecked(checked);
    box->addWidget(r);
    return r;
}

QVBoxLayout* group(QHBoxLayout* row, const char* title) {
    auto* g = new QGroupBox(title);
    row->addWidget(g);
    return new QVBoxLayout(g);
}

// The reservoir correction or its error from an edit: empty or "-" is 0.
double readcorrection(const QLineEdit* edit, const char* message) {
    // A failed parse comes back as MISSING after the message, so the caller has to test for
    // MISSING before it computes with the result.
    const QString text = edit->text().trimmed();
    if (text.isEmpty() || text == "-") return 0;
    double v;
    if (parseNumber(text.toStdString(), v)) return v;
    showError(message);
    return MISSING;
}

// Names the dates with more than a negligible part beyond either end of
// the curve, with that part, in one message.
void warnbeyondcurve(const std::vector<Tc14sample>& samples, const std::vector<std::string>& names,
                     const NumFormat& fmt) {
    // A date beyond an end of the curve is calibrated only up to that end,
    // which then looks like its age: the results are shown, and the user is
    // told how much of each such date was cut off, and where.
    auto listed = [&](double Tc14sample::*part, const char* end, int year) {
        // Ten dates are named and the rest counted, to keep the message short: with 12 such dates
        // it has ten lines and "and 2 more".
        constexpr int most = 10;
        QStringList cut;
        int more = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Tc14sample& s = samples[i];
            // An invalid sample is left out here because its table row already says why it has no
            // result.
            if (!s.valid || s.*part <= negligiblebeyond) continue;
            if (cut.size() == most) {
                ++more;
                continue;
            }
            // A share just below 1 is not written as a plain number, which could round to 100:
            // 0.9996 would be 99.96 % and reads "more than 99.9 %".
            const QString share = s.*part >= 0.9995 ? QString("more than 99.9") : fmt(100 * s.*part, 3);
            cut << QString::fromStdString(names[i]) + ": " + share + " %";
        }
        if (cut.isEmpty()) return QString();
        if (more > 0) cut << QString("and %1 more").arg(more);
        return QString("Part of the probability of these dates lies beyond the %1 end of the curve; their "
                       "calibration is cut off at %2 cal BP:\n")
                   .arg(end, fmt(year, 6)) +
               cut.join("\n");
    };
    // A wide date can pass both ends of the curve and is then listed twice, once under each end.
    // Both texts go into one message.
    QStringList parts;
    for (const QString& part : {listed(&Tc14sample::beyondyoung, "young", youngestcalyear),
                                listed(&Tc14sample::beyondold, "old", oldestcalyear)})
        if (!part.isEmpty()) parts << part;
    if (!parts.isEmpty()) showError(parts.join("\n\n"));
}

}  // namespace

TradiocarbonForm::TradiocarbonForm(QWidget* owner)
    : TtabbedForm(owner, "Radiocarbon calibration", "radiocarbon.html", QSize(729, 399)) {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    v->addLayout(top);
    QVBoxLayout* curve = group(top, "Curve");
    intcal20Radio = radio(curve, "intcal20Radio", "IntCal20", true);
    marinecal20Radio = radio(curve, "marinecal20Radio", "MarineCal20", false);
    auto* edits = new QVBoxLayout;
    top->addLayout(edits);
    // Builds a labelled edit that starts at "0", a valid correction that changes nothing.
    auto edit = [&](const char* label, const char* name) {
        edits->addWidget(new QLabel(label));
        auto* e = new QLineEdit("0");
        e->setObjectName(name);
        edits->addWidget(e);
        return e;
    };
    deltaREdit = edit("Delta R:", "deltaREdit");
    sigma_deltaREdit = edit("Delta R sigma:", "sigma_deltaREdit");
    QVBoxLayout* format = group(top, "Output format");
    bp1950Radio = radio(format, "bp1950Radio", "BP 1950", true);
    bp2kRadio = radio(format, "bp2kRadio", "BP 2000", false);
    bceRadio = radio(format, "bceRadio", "+/- CE", false);
    QVBoxLayout* interval = group(top, "Confidence int");
    percentileRadio = radio(interval, "percentileRadio", "Percentile", true);
    levelsetRadio = radio(interval, "levelsetRadio", "Level set", false);
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    top->addWidget(computeButton);
    refText = new TreportView;
    refText->setObjectName("refText");
    // The citation is prose: it wraps at the view's width (reports
    // otherwise keep their lines whole).
    refText->setLineWrapMode(QTextEdit::WidgetWidth);
    refText->setWordWrapMode(QTextOption::WordWrap);
    refText->setFrameShape(QFrame::NoFrame);
    top->addWidget(refText, 1);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1", page);
    v->addWidget(TMSFNCGrid1, 1);
    addtab(page, "Calibration", TMSFNCGrid1);
    // addgraphtab fills in the panel through this pointer, so the settings button can be added
    // only after that call.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(559, 333), "PaintBox1", &panel);
    panel->addStretch();
    addgraphsettings(panel, PaintBox1, "graphsetButton");

    // One connection serves both curve buttons: they exclude each other, so choosing either one
    // toggles IntCal20. It is made after the initial setChecked, so building the window does not
    // trigger it; execute sets the edits' first state.
    connect(intcal20Radio, &QRadioButton::toggled, this, &TradiocarbonForm::intcal20RadioChange);
    connect(computeButton, &QPushButton::clicked, this, &TradiocarbonForm::recompute);
}

void TradiocarbonForm::execute() {
    // A running calibration reads the window's data when it is shown.
    if (!mainForm || processing) return;
    // The data go into a local first, so that a failed check below leaves arr, which the shown
    // results belong to, as it was.
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (fresh->numcolumns != 2) {
        showError("Two columns required (14C ages and 1-sigma)");
        return;
    }
    // An empty cell is no age: it would be calibrated as the number that
    // marks it.
    for (int i = 1; i <= fresh->numrows; ++i)
        if (fresh->arr[z(i)][1] == MISSING || fresh->arr[z(i)][2] == MISSING) {
            // The cells count from 1 but rownames from 0, hence the name of row i at i - 1.
            showError("Missing 14C age or 1-sigma in row " + QString::fromStdString(fresh->rownames[z(i) - 1]));
            return;
        }
    arr = std::move(fresh);
    intcal20RadioChange();
    recompute();
    // Reached even if recompute returned early over an invalid correction, so the user gets the
    // window in which to change it.
    show();
}

void TradiocarbonForm::intcal20RadioChange() {
    // The texts stay in the disabled edits and come back into use when the marine curve is chosen
    // again.
    const bool marine = !intcal20Radio->isChecked();
    deltaREdit->setEnabled(marine);
    sigma_deltaREdit->setEnabled(marine);
}

double TradiocarbonForm::get_deltaR() { return readcorrection(deltaREdit, "Invalid numerical value for delta R"); }

double TradiocarbonForm::get_sigma_deltaR() {
    return readcorrection(sigma_deltaREdit, "Invalid numerical value for delta R sigma");
}

// What one calibration run hands to the window: each sample's results
// (its distribution only as the graph's line) and the graph's objects, made
// on a pool thread.
struct TradiocarbonForm::Trun {
    // Row i of the data is at i - 1. x and p are empty by the time showrun reads the samples; the
    // modes, medians, limits and ranges remain.
    std::vector<Tc14sample> samples;
    grobjectlist objects;
};

// Collects everything the worker needs on the window's side, so that the worker itself reads
// neither widgets nor arr.
void TradiocarbonForm::recompute() {
    if (!arr || processing) return;
    const Tmyarray& a = *arr;
    const int N = a.numrows;
    const bool marine = !intcal20Radio->isChecked();
    // With IntCal20 both stay 0, whatever the disabled edits contain.
    double dR = 0, sdR = 0;
    if (marine) {
        // A stop here leaves the grid with the previous results.
        dR = get_deltaR();
        if (dR == MISSING) return;
        sdR = get_sigma_deltaR();
        if (sdR == MISSING) return;
    }
    const Tc14scale scale = bp1950Radio->isChecked() ? Tc14scale::bp1950
                            : bp2kRadio->isChecked() ? Tc14scale::bp2000
                                                     : Tc14scale::ce;
    const bool levelset = levelsetRadio->isChecked();
    // The worker captures this reference and not a copy, so the table has to outlive the run.
    const std::vector<Tcurverow>& curve = calibrationcurve(marine ? Tc14curve::marine20 : Tc14curve::intcal20);
    std::vector<double> ages(z(N)), errors(z(N));
    for (int i = 1; i <= N; ++i) {
        ages[z(i) - 1] = a.arr[z(i)][1];
        errors[z(i) - 1] = a.arr[z(i)][2];
    }
    // Thousands of samples of wide errors are millions of calendar years:
    // they are calibrated, and their lines made, on pool threads, with the
    // bar and Stop; a stopped run leaves the table and the graph as they were.
    auto run = std::make_shared<Trun>();
    // The shared run keeps the results alive from the worker to the closing lambda. That lambda
    // carries marine, scale and levelset as they were at the start, so options clicked during the
    // run cannot mislabel results computed with the earlier ones.
    startbackground(
        [run, ages = std::move(ages), errors = std::move(errors), &curve, dR, sdR, scale, levelset](
            const BusyProgress& progress) {
            const int N = static_cast<int>(ages.size());
            grcontext lines;
            // Sized before the parallel loop, so that threads write to separate elements and
            // nothing is reallocated under them.
            run->samples.resize(z(N));
            // A batch at a time on every core, so that only one batch of
            // distributions is held beside the lines made of them.
            constexpr int batch = 256;
            // For N = 600 the batches start at 1, 257 and 513 and hold 256, 256 and 88 samples.
            for (int first = 1; first <= N; first += batch) {
                const int count = std::min(batch, N - first + 1);
                parallelfor(count, [&](int k) {
                    const std::size_t at = z(first + k) - 1;
                    run->samples[at] = calibratesample(curve, ages[at], errors[at], dR, sdR, scale);
                });
                // Back to a single loop: the samples append to the same lines object, which the
                // parallel part must not touch, and they do so in row order.
                for (int i = first; i < first + count; ++i) {
                    Tc14sample& s = run->samples[z(i) - 1];
                    if (!s.valid) continue;
                    // Sample i has its baseline at 1 - i and its interval bar 0.1 below that.
                    // Sample 1 runs from 0 up to 0.9 with its bar at -0.1; sample 2 runs from -1
                    // up to -0.1 with its bar at -1.1.
                    const double y = 0.9 - i;
                    if (levelset)
                        for (const Tc14range& r : s.ranges) addline(lines, r.start, y, r.end, y, 2, red, dashstyle::Solid, 2);
                    else
                        addline(lines, s.lo, y, s.hi, y, 2, red, dashstyle::Solid, 2);
                    addsymbol(lines, s.median, y, 2, "Plus", QString(), colBlack);
                    // Slot 0 is unused and counted in length(), so the points are 1 to length() -
                    // 1. The factor 0.9 keeps a peak of 1 from reaching the baseline of the sample
                    // above.
                    TarrayD py(s.p.length());
                    for (std::size_t j = 1; j < s.p.length(); ++j) py[j] = 0.9 * s.p[j] - i + 1;
                    addpolyline(lines, s.x, py, 1, blue, dashstyle::Solid, false, -1);
                    // The polyline now stands for the distribution. Emptying both arrays here is
                    // what limits the memory to one batch of them.
                    s.x = TarrayD();
                    s.p = TarrayD();
                }
                // Percent of samples done: 256 of 600 gives 42, and the last batch gives 100. With
                // no rows the loop is not entered, so N is not 0 here.
                progress(static_cast<int>(100.0 * (first + count - 1) / N));
            }
            run->objects = std::move(lines.grobjects);
        },
        [this, run, marine, scale, levelset] { showrun(*run, marine, scale, levelset); }, {computeButton});
}

// Takes the options as arguments because the radio buttons may have changed since the run began.
// It moves the graph's objects out of run, so a Trun can be shown once.
void TradiocarbonForm::showrun(Trun& run, bool marine, Tc14scale scale, bool levelset) {
    const Tmyarray& a = *arr;
    const int N = a.numrows;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    // Set only for a fresh plot, so that a later Recompute does not overwrite these two settings.
    if (fresh) {
        g.axes = true;
        g.ylabels = true;
    }
    if (!marine) {
        g.title = "IntCal20 (Reimer et al. 2020)";
        refText->setReport(
            "<font size=\"10\">Reimer, P., Austin, W.E.N., Bard, E. et al. 2020. The IntCal20 Northern Hemisphere "
            "radiocarbon age calibration curve (0-55 cal kBP). <i>Radiocarbon</i> 62(4):725-757. "
            "doi:10.1017/RDC.2020.41</font>");
    } else {
        g.title = "MarineCal20 (Heaton et al. 2020)";
        refText->setReport(
            "<font size=\"10\">Heaton, T.J., K" + QString(QChar(0xF6)) +
            "hler, P., Butzin, M. et al. 2020. Marine20-the marine radiocarbon age calibration curve "
            "(0-55,000 cal BP). <i>Radiocarbon</i> 62(4):779-820. doi:10.1017/RDC.2020.68</font>");
    }
    g.xlabeltext = scale == Tc14scale::bp1950 ? "cal BP 1950" : scale == Tc14scale::bp2000 ? "cal BP 2000" : "cal CE/BCE";
    // The BP scales hold years as negative numbers so that time runs to the right; in CE the sign
    // has to stay, as it tells BCE from CE.
    g.absolutex = scale != Tc14scale::ce;
    g.N = N;
    // Cleared first, as a second Recompute would otherwise append the names again.
    g.ylabelstringlist.clear();
    for (const std::string& name : a.rownames) g.ylabelstringlist << QString::fromStdString(name);
    // One slot more than there are rows, because the colours are indexed from 1; slot 0 is just
    // filler.
    g.ylabelcolors = TarrayCol(z(N) + 1, colBlack);
    for (int i = 1; i <= N; ++i) g.ylabelcolors[z(i)] = a.rowcolors[z(i)];
    setscale(g);
    g.grobjects = std::move(run.objects);
    const NumFormat fmt = resultformat();
    QTableWidget* grid = TMSFNCGrid1;
    // Repainting is off while the cells are filled. Nothing between here and the matching call may
    // return early, or the grid would stay frozen.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    // Four leading columns, then either one lo/hi pair (6 in all) or three groups of lo, hi and
    // percent (13). The extra row holds the headers, whose lists have to match these counts.
    setgridsize(grid, levelset ? 13 : 6, N + 1);
    const QStringList headers = levelset ? QStringList{"", "14C age", "cal age, mode", "cal age, median", "CI lo", "CI hi",
                                                       "CI %", "CI lo", "CI hi", "CI %", "CI lo", "CI hi", "CI %"}
                                         : QStringList{"", "14C age", "cal age, mode", "cal age, median", "95% CI low",
                                                       "95% CI hi"};
    for (int c = 0; c < headers.size(); ++c) setgridcell(grid, c, 0, headers[c]);
    for (int i = 1; i <= N; ++i) {
        setgridcell(grid, 0, i, QString::fromStdString(a.rownames[z(i) - 1]));
        setgridcell(grid, 1, i, fmt(a.arr[z(i)][1], 6));
        const Tc14sample& s = run.samples[z(i) - 1];
        // A sample beyond either end of the curve has no distribution: the
        // row says so where its results would stand.
        if (!s.valid) {
            // The later cells of the row stay empty, as clearContents left them.
            setgridcell(grid, 2, i,
                        s.status == Tc14status::toolarge ? "Too large to calibrate" : "Outside the curve");
            continue;
        }
        auto cell = [&](int col, double x) { setgridcell(grid, col, i, fmt(shownvalue(x, scale), 5)); };
        // The lower limit is the smaller number in every scale.
        auto range = [&](int col, double a, double b) {
            const auto [low, high] = shownrange(a, b, scale);
            setgridcell(grid, col, i, fmt(low, 5));
            setgridcell(grid, col + 1, i, fmt(high, 5));
        };
        cell(2, s.mode);
        cell(3, s.median);
        if (!levelset) {
            range(4, s.lo, s.hi);
            continue;
        }
        // Group k fills columns 4 + 3k to 6 + 3k: 4 to 6, 7 to 9 and 10 to 12. The first -1 in
        // largest ends the row, so unused entries have to come last.
        for (int k = 0; k < 3; ++k) {
            const int which = s.largest[z(k)];
            if (which < 0) break;
            const Tc14range& r = s.ranges[z(which)];
            range(4 + 3 * k, r.start, r.end);
            // A single interval holds the whole level set and is labelled with the nominal 95
            // instead of its computed share; several intervals show their own shares.
            setgridcell(grid, 6 + 3 * k, i, s.ranges.size() == 1 ? QString("95") : fmt(r.share, 4));
        }
    }
    grid->setUpdatesEnabled(true);
    autoscale(g, true, true);
    // The automatic scale may end above 0, which in a BP scale would lie after the reference year,
    // so it is cut there.
    if (scale != Tc14scale::ce && g.xscaleend > 0) g.xscaleend = 0;
    // The lowest bar is at 0.9 - N, so this leaves 0.1 beneath it: with N = 3 the bar is at -2.1
    // and the axis starts at -2.2.
    g.yscalestart = 0.8 - N;
    // Needed again because both ends may have been changed after autoscale.
    setscale(g);
    PaintBox1->endplot();
    keepcategoryroom(PaintBox1);
    // Comes last, so that the table and the graph are already filled when the message appears.
    warnbeyondcurve(run.samples, a.rownames, fmt);
}

}  // namespace stelk
