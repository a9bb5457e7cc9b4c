/*
 * Turns the selected columns of counts into a table of diversity indices with optional 95 %
 * limits, and into a plot of one index across the samples. execute() takes the columns over and
 * calls compute(), which collects its results in local variables and moves them into est_, boot_,
 * names_, ci_, opt_ and log2_ once the whole run has succeeded. fillgrid() and columnsplot() then
 * draw from these members and not from the computing controls, so a redraw needs no new
 * computation. Samples count from 1 in the loops but from 0 in the stored vectors, hence the many
 * c - 1.
 */
#include "analyses/diversity/diversityUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
inline std::size_t at(DivIndex i) { return static_cast<std::size_t>(i); }
// Dividing a natural-log entropy by this gives it in base 2: ln 4 = 1.386 becomes 2.
const double ln2 = std::log(2.0);
// Limits are shown only around an estimate that exists.
bool definedindex(const DiversityEstimates& e, DivIndex index) {
    // The value itself is dropped and just its missing state counts, so it is asked for with ACE
    // and log2 both off.
    return !ismissing(divplotvalue(e, index, false, false));
}
}  // namespace

// The signals are connected last, so filling the combo boxes and setting the check boxes here
// draws nothing. The plot options redraw at once; CI type, bootstrap N, unbiased, ACE and log2
// have no such connection and take effect at the next compute().
TdiversityForm::TdiversityForm(QWidget* owner)
    : TanalysisForm(owner, "Alpha diversity indices", "diversity.html", QSize(720, 560)) {
    // Takes the member pointer by reference: the box is created, stored in its member and
    // returned, so one addWidget() line does it all.
    auto check = [](QCheckBox*& box, const char* caption, const char* name, bool on) {
        box = new QCheckBox(caption);
        box->setObjectName(name);
        box->setChecked(on);
        return box;
    };
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    // "Numbers": the grid with the options below it.
    TabItemSummary = new QWidget;
    TabItemSummary->setObjectName("TabItemSummary");
    auto* numbers = new QVBoxLayout(TabItemSummary);
    divGrid = makeResultGrid("divGrid");
    // One column of row names; 17 rows are the header row 0 and one row for each of the 16
    // indices.
    setgridsize(divGrid, 1, 17);
    numbers->addWidget(divGrid, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel("CI type:"));
    bootCombo = new QComboBox;
    bootCombo->setObjectName("bootCombo");
    // The entries must stand in the order of DivCiType, because compute() casts the current
    // position to that type.
    for (const char* c : divCiCaptions) bootCombo->addItem(c);
    options->addWidget(bootCombo);
    options->addWidget(new QLabel("Bootstrap N:"));
    bootEdit = new QSpinBox;
    bootEdit->setObjectName("bootEdit");
    // 0 can be entered here; compute() refuses it when a bootstrap is asked for.
    bootEdit->setRange(0, 999999);
    bootEdit->setValue(9999);
    options->addWidget(bootEdit);
    options->addWidget(check(unbiasCheck, "Unbiased versions", "unbiasCheck", true));
    options->addWidget(new QLabel("Shannon settings:"));
    options->addWidget(check(chaoShannonCheck, "Use ACE for S", "chaoShannonCheck", false));
    options->addWidget(check(log2Check, "log2", "log2Check", false));
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    options->addWidget(computeButton);
    options->addStretch();
    numbers->addLayout(options);
    TabControl1->addTab(TabItemSummary, "Numbers");

    // "Plot": the graph with its options on the right.
    TabItemScatter = new QWidget;
    TabItemScatter->setObjectName("TabItemScatter");
    auto* plotRow = new QHBoxLayout(TabItemScatter);
    PaintBox1 = new grpaintbox(QSize(462, 432));
    PaintBox1->setObjectName("PaintBox1");
    plotRow->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Index"));
    indexCombo = new QComboBox;
    indexCombo->setObjectName("indexCombo");
    // The same holds here for DivIndex: columnsplot() casts the position in this list to an index.
    for (const char* c : divPlotCaptions) indexCombo->addItem(c);
    indexCombo->setCurrentIndex(static_cast<int>(DivIndex::Dominance));
    panel->addWidget(indexCombo);
    panel->addWidget(check(errorCheck, "Error bars", "errorCheck", true));
    panel->addWidget(check(fenceCheck, "Connecting line", "fenceCheck", false));
    panel->addWidget(check(flipCheck, "Flip axes", "flipCheck", false));
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    plotRow->addLayout(panel);
    TabControl1->addTab(TabItemScatter, "Plot");
    contentLayout()->addWidget(TabControl1);

    connect(computeButton, &QPushButton::clicked, this, &TdiversityForm::computeButtonClick);
    connect(indexCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    for (QCheckBox* c : {errorCheck, fenceCheck, flipCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(graphsetButton, &QPushButton::clicked, this, &TdiversityForm::graphsetButtonClick);
}

TdiversityForm::~TdiversityForm() = default;

QWidget* TdiversityForm::currentOutput() const {
    if (TabControl1->currentWidget() == TabItemScatter) return PaintBox1;
    return divGrid;
}

void TdiversityForm::graphsetButtonClick() {
    // Before the first complete computation there is no graph to set up.
    PaintBox1->showsettings();
}

// The columns are fetched into a local first, so a failed or refused selection leaves the previous
// data and results in place. The processing test comes before that because a running computation
// still reads the columns that would be replaced.
void TdiversityForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    columns = std::move(fresh);
    ncols = columns->numcolumns;
    // Fractional counts give a warning, not a refusal: the computation goes on below.
    bool noninteger = false;
    for (const TcolumnP& c : columns->columnlist)
        if (hasnoninteger(c->vec, c->nall)) noninteger = true;
    if (noninteger) showError("Noninteger species counts - bootstrapping invalidated");
    show();
    compute();
}

// Reads the options, computes each sample into locals, then commits and redraws. Any early return
// before the commit keeps the shown results, along with the options they were computed with.
void TdiversityForm::compute() {
    if (!columns || processing) return;
    const auto ci = static_cast<DivCiType>(bootCombo->currentIndex());
    const bool boot = ci == DivCiType::BootPercentiles || ci == DivCiType::BootCentered;
    if (boot) {
        const int b = bootEdit->value();
        // Checked for the two bootstrap types alone, so a 0 in the box does not stop an analytic
        // run or one without limits.
        if (b < 1 || b > 100000000) {
            showError("Illegal value for bootstrap N");
            return;
        }
        BOOTREP = b;
    }
    DiversityOptions opt;
    opt.unbiased = unbiasCheck->isChecked();
    opt.aceForS = chaoShannonCheck->isChecked();

    // The new results replace the shown ones only when every sample is done,
    // so a stop leaves the grid and the plot describing one computation.
    std::vector<DiversityEstimates> est;
    // Filled for the bootstrap types alone and otherwise left empty, so ci_ must be tested before
    // boot_ is indexed.
    std::vector<DiversityLimits> lim;
    QStringList names;
    bool empty = false;
    auto work = [&](const BusyProgress& progress) {
        for (int c = 1; c <= ncols; ++c) {
            const Tcolumn& col = *columns->columnlist[c - 1];
            const TarrayD vec = diversitysample(col.vec, col.nall);
            if (vec.empty()) {
                // One sample without usable values ends the loop and discards the whole run, also
                // the samples done before it. The flag carries this out of the lambda, and the
                // message follows after the work.
                empty = true;
                return;
            }
            names << QString::fromStdString(col.name);
            est.push_back(computeone(vec, opt));
            if (!boot) continue;
            lim.push_back(bootstrapone(vec, est.back(), opt, BOOTREP, ci == DivCiType::BootCentered, [&](double share) {
                // Percentage over the whole run: halfway through sample 2 of 4 it is 100 * (1 +
                // 0.5) / 4 = 37.5, passed on as 37.
                progress(static_cast<int>(100 * (c - 1 + share) / ncols));
            }));
        }
    };
    // Only the bootstrap takes long: it runs with the bar and Stop, and a
    // stopped one leaves the previous results.
    if (boot) {
        if (!runbusy(work, {computeButton})) return;
    } else {
        try {
            // Without a bootstrap the same work runs directly with a progress function that does
            // nothing. A StelkError becomes a message here, before any shown result has been
            // touched.
            work([](int) {});
        } catch (const StelkError& e) {
            showError(QString::fromStdString(e.what()));
            return;
        }
    }
    if (empty) {
        showError("A column contains all zero or negative values");
        return;
    }

    // The commit: these members must change together, since the grid and the plot index est_,
    // boot_ and names_ by the same sample number and choose by ci_.
    est_ = std::move(est);
    boot_ = std::move(lim);
    names_ = names;
    ci_ = ci;
    opt_ = opt;
    // log2 is a matter of display: the entropies and their limits stay in natural logs and are
    // scaled when shown.
    log2_ = log2Check->isChecked();
    haveboot = boot;
    {
        // Without the blocker, setChecked() could fire toggled and draw the plot once more, ahead
        // of fillgrid(). The box follows the CI type at each computation, so a user's earlier
        // choice is overwritten.
        const QSignalBlocker block(errorCheck);
        errorCheck->setEnabled(ci != DivCiType::None);
        errorCheck->setChecked(ci != DivCiType::None);
    }
    fillgrid();
    columnsplot();
}

// Row 0 holds the sample names and column 0 the index names. Row r must show the index with enum
// value r - 1, because the row names and the limits are looked up by that number while the
// estimates are written to fixed rows.
void TdiversityForm::fillgrid() {
    const int n = static_cast<int>(est_.size());
    const bool withci = ci_ != DivCiType::None;
    const NumFormat fmt = resultformat();
    // An index the sample does not define shows an empty cell, and so do
    // its limits.
    auto num = [&fmt](double v) { return ismissing(v) ? QString() : fmt(v, 4); };
    divGrid->setUpdatesEnabled(false);
    setgridsize(divGrid, withci ? 3 * n + 1 : n + 1, 17);
    for (int r = 1; r <= divIndexCount; ++r)
        setgridcell(divGrid, 0, r,
                    r - 1 == static_cast<int>(DivIndex::Shannon) && log2_ ? QString(divShannonLog2RowName)
                                                                           : QString(divRowNames[r - 1]));
    const double hscale = log2_ ? 1 / ln2 : 1;
    for (int c = 1; c <= n; ++c) {
        const DiversityEstimates& e = est_[c - 1];
        // With limits a sample takes three columns: for 4 samples the grid has 13, and sample 3
        // has its estimate in column 7 and its limits in 8 and 9.
        const int col = withci ? 3 * c - 2 : c;
        setgridcell(divGrid, col, 0, names_[c - 1]);
        setgridcell(divGrid, col, 1, QString::number(e.S));
        setgridcell(divGrid, col, 2, QString::number(e.Ntot));
        setgridcell(divGrid, col, 3, num(e.D));
        setgridcell(divGrid, col, 4, num(divplotvalue(e, DivIndex::Simpson, opt_.aceForS, false)));
        setgridcell(divGrid, col, 5, num(e.H * hscale));
        setgridcell(divGrid, col, 6, num(divevenness(e, opt_.aceForS)));
        setgridcell(divGrid, col, 7, num(e.brillouin));
        setgridcell(divGrid, col, 8, num(divmenhinick(e)));
        setgridcell(divGrid, col, 9, num(divmargalef(e)));
        setgridcell(divGrid, col, 10, num(divequitability(e)));
        setgridcell(divGrid, col, 11, num(e.alpha));
        setgridcell(divGrid, col, 12, num(divbergerparker(e)));
        setgridcell(divGrid, col, 13, num(e.chao1));
        setgridcell(divGrid, col, 14, num(e.ichao1));
        setgridcell(divGrid, col, 15, num(e.ace));
        setgridcell(divGrid, col, 16, num(e.squares));
        if (!withci) continue;
        setgridcell(divGrid, col + 1, 0, "95% Lower");
        setgridcell(divGrid, col + 2, 0, "95% Upper");
        for (int r = 1; r <= divIndexCount; ++r) {
            const auto index = static_cast<DivIndex>(r - 1);
            QString lo, hi;
            if (ci_ == DivCiType::Analytic) {
                double a, b;
                // a and b are set only when limitsof() returns true, so that call must stay first.
                // For iChao1 a negative lower limit leaves both cells empty.
                if (limitsof(c - 1, index, a, b) && !(index == DivIndex::iChao1 && a < 0)) {
                    lo = num(a);
                    hi = num(b);
                }
            } else if (index == DivIndex::TaxaS || index == DivIndex::Individuals) {
                const DiversityLimits& L = boot_[c - 1];
                // Both are whole numbers, so their limits are shown without decimals; the cast
                // cuts off any fraction.
                lo = QString::number(static_cast<long long>(L.lo[at(index)]));
                hi = QString::number(static_cast<long long>(L.hi[at(index)]));
            } else {
                const DiversityLimits& L = boot_[c - 1];
                const double s = index == DivIndex::Shannon ? hscale : 1;
                lo = num(L.lo[at(index)] * s);
                hi = num(L.hi[at(index)] * s);
            }
            // Needed for the bootstrap branches, which read boot_ directly; limitsof() has made
            // this test already for the analytic one.
            if (!definedindex(e, index)) lo = hi = QString();
            setgridcell(divGrid, col + 1, r, lo);
            setgridcell(divGrid, col + 2, r, hi);
        }
    }
    divGrid->setUpdatesEnabled(true);
}

// Here c counts from 0. On false lo and hi are left unset and must not be read. Shannon limits
// come back already scaled to log2 when that was chosen.
bool TdiversityForm::limitsof(int c, DivIndex index, double& lo, double& hi) const {
    const double hscale = log2_ ? 1 / ln2 : 1;
    if (!definedindex(est_[static_cast<std::size_t>(c)], index)) return false;
    if (ci_ == DivCiType::BootPercentiles || ci_ == DivCiType::BootCentered) {
        // The plot gets no bars for the number of individuals, although fillgrid() lists its
        // bootstrap limits.
        if (index == DivIndex::Individuals) return false;
        const DiversityLimits& L = boot_[static_cast<std::size_t>(c)];
        const double s = index == DivIndex::Shannon ? hscale : 1;
        lo = L.lo[at(index)] * s;
        hi = L.hi[at(index)] * s;
        return true;
    }
    if (ci_ != DivCiType::Analytic) return false;
    const DiversityEstimates& e = est_[static_cast<std::size_t>(c)];
    switch (index) {
        case DivIndex::Dominance: lo = e.simpsonLo, hi = e.simpsonHi; return true;
        // Simpson is 1 minus dominance, so the ends change places: dominance limits of 0.2 and 0.3
        // give 0.7 and 0.8.
        case DivIndex::Simpson: lo = 1 - e.simpsonHi, hi = 1 - e.simpsonLo; return true;
        case DivIndex::Shannon: lo = e.shannonLo * hscale, hi = e.shannonHi * hscale; return true;
        case DivIndex::FisherAlpha: lo = e.fisherLo, hi = e.fisherHi; return true;
        case DivIndex::Chao1: lo = e.chao1Lo, hi = e.chao1Hi; return true;
        case DivIndex::iChao1: lo = e.ichao1Lo, hi = e.ichao1Hi; return true;
        default: return false;
    }
}

// Rebuilds the graph from the stored results and the current plot options. It also hands itself to
// beginplot() as the function that draws the plot again.
void TdiversityForm::columnsplot() {
    // Nothing to plot before the first complete computation.
    if (est_.empty()) return;
    const int n = static_cast<int>(est_.size());
    const bool flip = flipCheck->isChecked();
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Set on a new graph alone, so a later change to this setting is not undone by each redraw.
    if (fresh) g.axes = true;
    g.flipaxes = flip;
    g.xlabels = true;
    g.M = n;
    g.xlabelstringlist = names_;
    setscale(g);

    // A combo box without a selection reports -1, which would be no valid subscript; it falls back
    // to the first index.
    const auto index = static_cast<DivIndex>(std::max(0, indexCombo->currentIndex()));
    // One slot more than there are samples, as the series is filled from slot 1.
    TarrayD series(static_cast<std::size_t>(n) + 1);
    for (int c = 1; c <= n; ++c) series[c] = divplotvalue(est_[c - 1], index, opt_.aceForS, log2_);
    const QString title =
        index == DivIndex::Shannon && log2_ ? QString(divShannonLog2Title) : QString(divAxisTitles[at(index)]);
    // Flipping puts the values on the horizontal axis, so the title moves there and the other
    // label is cleared.
    g.ylabeltext = flip ? QString() : title;
    g.xlabeltext = flip ? title : QString();

    plotseries(g, series, 1, colBlack, flip);
    if (fenceCheck->isChecked()) plotlines(g, series, 1, colBlack, dashstyle::Solid, flip, -1.0);
    if (errorCheck->isChecked())
        for (int c = 1; c <= n; ++c) {
            double lo, hi;
            // Skips samples without limits, before lo and hi are read, and bars that would have no
            // length.
            if (!limitsof(c - 1, index, lo, hi) || lo == hi) continue;
            if (flip)
                addhoribarline(g, lo, hi, c, 1, colBlack, dashstyle::Solid);
            else
                addvertbarline(g, lo, hi, c, 1, colBlack, dashstyle::Solid);
        }
    // autoscale() must come before the lines below, which replace its range on the sample axis: 5
    // samples at 1 to 5 get an axis from 0 to 6, one free unit at either end. setscale() then runs
    // again because the ranges have changed.
    autoscale(g, true, true);
    if (flip) {
        g.yscalestart = 0;
        g.yscaleend = n + 1;
    } else {
        g.xscalestart = 0;
        g.xscaleend = n + 1;
    }
    setscale(g);
    PaintBox1->endplot();
    // Every category keeps its whole name: a box too small for them at the
    // least text size keeps the size they need, and its place scrolls.
    keepcategoryroom(PaintBox1);
}

}  // namespace stelk
