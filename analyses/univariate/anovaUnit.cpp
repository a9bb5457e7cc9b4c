/*
 * Builds the window that compares several samples and carries their values from the sheet
 * selection to reports, pairwise grids and a residuals graph. execute copies the selected columns
 * into samples, runs onewaytests in the background and hands the outcome to showresults, which
 * stores it in anova_ and kruskal_. The grid fillers and the plot read those two members
 * afterwards, so a change of combo refills a grid without testing again. Residual plots go through
 * redraw, which may prepare the marks on the pool, and then columnsplot, which draws them. anovaOK
 * guards whatever needs the ANOVA, while the rank tests are shown even when it failed.
 */
#include "analyses/univariate/anovaUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "analyses/univariate/flippedplot.h"
#include "forms/analysiscommon.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/backgroundTask.h"
#include "forms/optioncolumn.h"
#include "graph/grbuilders.h"
#include "graph/grhandover.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

// The order must be that of the ResidualPlot values, since residualoptions casts the combo index
// straight to the enum and showoptions casts it back. Reordering the captions alone would draw
// another plot than the one named.
const std::array<const char*, 3> residualPlotCaptions = {"Normal probability", "Residuals vs means", "Histogram"};
// filltukey takes index 0 as AS 190 and any other index as the quadrature, so the two must keep
// their places.
const std::array<const char*, 2> tukeyAlgorithmCaptions = {"Algorithm AS 190", "Gauss-Legendre quadrature"};
// Positions 0 to 3 are the cases of the switch in fillranktable. The Dunn captions below keep the
// same order because that one function fills both grids.
const std::array<const char*, 4> mannwhitTableCaptions = {
    "Raw p values, uncorrected significance", "Raw p values, sequential Bonferroni significance",
    "Bonferroni corrected p values", "Mann-Whitney U"};
const std::array<const char*, 4> dunnsTableCaptions = {
    "Raw p values, uncorrected significance", "Raw p values, sequential Bonferroni significance",
    "Bonferroni corrected p values", "z statistic"};

namespace {

template <std::size_t K>
QComboBox* captionCombo(const char* name, const std::array<const char*, K>& items, int current) {
    auto* c = new QComboBox;
    c->setObjectName(name);
    for (const char* s : items) c->addItem(s);
    // Set before the constructor connects any signal, so choosing the starting entry runs no slot.
    c->setCurrentIndex(current);
    return c;
}

// The residuals e_j = resvals[j] - resmeans[j], in sample order.
TarrayD residualsof(const oneway::AnovaResult& a) {
    const int N = a.N;
    // The values sit in slots 1..N, as in the ANOVA's own arrays, so N + 1 slots are needed and
    // slot 0 goes unused.
    TarrayD e(N + 1);
    for (int j = 1; j <= N; ++j) e[j] = a.resvals[j] - a.resmeans[j];
    return e;
}

// The Residuals graph's options as a new result sets them: the plot type
// and boxes as they stand, the histogram's bins and ends from the
// residuals (the bins as the box, which holds 1..1000, takes them).
Tresidualoptions freshoptions(Tresidualoptions o, const TarrayD& e, int& numbins) {
    // numbins hands back the unclamped count. With 1500 bins numbins is 1500 and o.bins 1000; the
    // spin box also stops at 1000, so options read back from it later still equal these and the
    // prepared marks are accepted.
    numbins = histbins(e);
    o.bins = std::clamp(numbins, 1, 1000);
    // The ends start inverted so that the first residual replaces both. Residuals -2, 0.5 and 1.5
    // end with start -2 and end 1.5. Without residuals start stays MISSING, which mayspeak
    // catches.
    o.start = MISSING;
    o.end = -MISSING;
    for (std::size_t j = 1; j < e.length(); ++j) {
        o.start = std::min(o.start, e[j]);
        o.end = std::max(o.end, e[j]);
    }
    return o;
}

// A histogram whose ends are equal, or are to be found, may say "No spread
// in data": it is drawn on the interface thread, where messages are shown.
bool mayspeak(const Tresidualoptions& o) {
    // Residuals that are all 0 give start 0 and end 0, so their histogram is kept off the pool;
    // the same bins with ends -2 and 1.5 may be made there. The other two plot types return their
    // messages through said instead.
    return o.type == ResidualPlot::Histogram && (o.start == o.end || o.start >= MISSING || o.end >= MISSING);
}

// The marks of the Residuals graph for o; what the plot has to tell the
// user goes to said, to be shown where the marks are drawn.
void addresidualmarks(grcontext& g, const oneway::AnovaResult& a, Tresidualoptions o, QStringList& said) {
    // A local copy in sample order: the probability plot sorts it, while the plot against the
    // means needs e[j] to stay paired with resmeans[j].
    TarrayD e = residualsof(a);
    const int N = a.N;
    const bool flip = o.flip;
    constexpr TColor black = 0xFF000000;
    if (o.type == ResidualPlot::NormalProbability) {
        sortvec(N, e);
        TarrayD q(N + 1);
        // After the sort the j-th smallest residual faces the normal quantile of the j-th plotting
        // position, so normal residuals fall near a straight line.
        for (int j = 1; j <= N; ++j) q[j] = normalinv(fillibenposition(j, N));
        const double sq = stdevvec(q), se = stdevvec(e);
        // A zero sq would divide by zero in the slope. Either zero drops the line and leaves a
        // message, but the points are plotted all the same.
        if (sq == 0) said << "Zero variance on X";
        if (se == 0) said << "Zero variance on Y";
        if (sq != 0 && se != 0) {
            // The line has the ratio of the standard deviations as slope and passes through both
            // means. With se 2, sq 1 and both means 0, b is 2 and c is 0, so quantiles from -1.5
            // to 1.5 give a line from -3 to 3.
            const double b = se / sq, c = meanvec(e) - b * meanvec(q);
            const double x1 = q[1], x2 = q[N];  // q rises with j
            // addline takes plain coordinates, so the axes are swapped by hand here; plotxy is
            // given flip and needs no swap.
            if (flip)
                addline(g, c + b * x1, x1, c + b * x2, x2, 1, 0xFFFF0000, dashstyle::Solid, -1);
            else
                addline(g, x1, c + b * x1, x2, c + b * x2, 1, 0xFFFF0000, dashstyle::Solid, -1);
        }
        plotxy(g, q, e, black, flip);
    } else if (o.type == ResidualPlot::VersusMeans) {
        plotxy(g, a.resmeans, e, black, flip);
    } else {
        plothistogram(g, e, 0, 1, 0xFF0000FF, o.bins, o.start, o.end, o.normal, o.kernel, flip, false, false);
    }
}

// A tab holding a caption or a combo above a pairwise grid.
QWidget* gridTab(QWidget* above, QWidget* above2, QTableWidget* grid) {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Either widget may be null and is then left out; the grid takes the remaining height.
    if (above) v->addWidget(above);
    if (above2) v->addWidget(above2);
    v->addWidget(grid, 1);
    return page;
}

}  // namespace

// Creates the tabs and controls first and connects them last, so that setting starting values
// draws nothing. The order of the addTab calls fixes the tab indices that currentOutput relies on.
TanovaForm::TanovaForm(QWidget* owner)
    : TanalysisForm(owner, "Several-sample tests", "anova.html", QSize(800, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    anova_HTMLText = new TreportView;
    anova_HTMLText->setObjectName("anova_HTMLText");
    anova_HTMLText->setReport("Computing ...");
    TabControl1->addTab(anova_HTMLText, "One-way ANOVA");

    TMSFNCGrid4 = makeResultGrid("TMSFNCGrid4");
    TabControl1->addTab(
        gridTab(new QLabel("95% confidence intervals for group differences (Multiple-t), row-column"), nullptr,
                TMSFNCGrid4),
        "Effects");

    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    // Starts on index 1, so filltukey shows the quadrature p values until the user picks the other
    // algorithm.
    ComboBox2 = captionCombo("ComboBox2", tukeyAlgorithmCaptions, 1);
    TabControl1->addTab(
        gridTab(new QLabel("Tukey's Q below the diagonal, p(same) above the diagonal. Significant comparisons are "
                           "pink."),
                ComboBox2, TMSFNCGrid1),
        "Tukey's pairwise");

    // Residuals: the graph, and its options in a panel on the right.
    auto* residualsPage = new QWidget;
    auto* h = new QHBoxLayout(residualsPage);
    PaintBox1 = new grpaintbox(QSize(630, 343));
    h->addWidget(PaintBox1, 1);
    auto* panel = new Toptioncolumn(170);
    auto* pv = panel->column();
    pv->addWidget(new QLabel("Plot type"));
    ComboBox1 = captionCombo("ComboBox1", residualPlotCaptions, 0);
    pv->addWidget(ComboBox1);
    auto labelled = [pv](const char* caption, QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        row->addWidget(w, 1);
        pv->addLayout(row);
    };
    binsSpin = new QSpinBox;
    binsSpin->setObjectName("binsSpin");
    // The same limits as the clamp in freshoptions; change both together, or prepared marks stop
    // matching the box.
    binsSpin->setRange(1, 1000);
    binsSpin->setValue(1);
    labelled("Bins:", binsSpin);
    startEdit = new QLineEdit;
    startEdit->setObjectName("startEdit");
    labelled("Start:", startEdit);
    endEdit = new QLineEdit;
    endEdit->setObjectName("endEdit");
    labelled("End:", endEdit);
    auto check = [pv](const char* caption, const char* name) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        pv->addWidget(c);
        return c;
    };
    normalCheck = check("Fit normal", "normalCheck");
    kernelCheck = check("Kernel density", "kernelCheck");
    flipCheck = check("Flip axes", "flipCheck");
    WLabel = new QLabel;
    WLabel->setObjectName("WLabel");
    labelled("Shapiro-Wilk W:", WLabel);
    pLabel = new QLabel;
    pLabel->setObjectName("pLabel");
    labelled("p(normal)", pLabel);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    pv->addWidget(graphsetButton);
    pv->addStretch();
    h->addWidget(panel);
    TabControl1->addTab(residualsPage, "Residuals");

    kruskal_HTMLText = new TreportView;
    kruskal_HTMLText->setObjectName("kruskal_HTMLText");
    TabControl1->addTab(kruskal_HTMLText, "Kruskal-Wallis");

    TMSFNCGrid2 = makeResultGrid("TMSFNCGrid2");
    mannwhitCombo = captionCombo("mannwhitCombo", mannwhitTableCaptions, 0);
    TabControl1->addTab(gridTab(mannwhitCombo, nullptr, TMSFNCGrid2), "Mann-Whitney pairwise");

    TMSFNCGrid3 = makeResultGrid("TMSFNCGrid3");
    dunnsCombo = captionCombo("dunnsCombo", dunnsTableCaptions, 0);
    TabControl1->addTab(gridTab(dunnsCombo, nullptr, TMSFNCGrid3), "Dunn's post hoc");

    contentLayout()->addWidget(TabControl1);

    // Drops the index, number or state that these signals carry. The two edit boxes have slots of
    // their own because their text must parse before startbin or endbin may change.
    auto replot = [this] { redraw(); };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, replot);
    connect(binsSpin, &QSpinBox::valueChanged, this, replot);
    connect(normalCheck, &QCheckBox::toggled, this, replot);
    connect(kernelCheck, &QCheckBox::toggled, this, replot);
    connect(flipCheck, &QCheckBox::toggled, this, replot);
    connect(startEdit, &QLineEdit::textChanged, this, &TanovaForm::startEditChange);
    connect(endEdit, &QLineEdit::textChanged, this, &TanovaForm::endEditChange);
    connect(graphsetButton, &QPushButton::clicked, this, &TanovaForm::graphsetButtonClick);
    // This and the next two connections refill a grid from the stored results.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TanovaForm::filltukey);
    connect(mannwhitCombo, &QComboBox::currentIndexChanged, this, &TanovaForm::fillmannwhit);
    connect(dunnsCombo, &QComboBox::currentIndexChanged, this, &TanovaForm::filldunns);
}

TanovaForm::~TanovaForm() = default;

QWidget* TanovaForm::currentOutput() const {
    // The cases follow the order in which the constructor adds the tabs; a tab inserted there
    // shifts every later number here. With no current tab the index is -1 and the result is null.
    switch (TabControl1->currentIndex()) {
        case 0: return anova_HTMLText;
        case 1: return TMSFNCGrid4;
        case 2: return TMSFNCGrid1;
        case 3: return PaintBox1;
        case 4: return kruskal_HTMLText;
        case 5: return TMSFNCGrid2;
        case 6: return TMSFNCGrid3;
        default: return nullptr;
    }
}

void TanovaForm::execute() {
    // The results on screen and the data they came from stay until a
    // running computation is complete.
    if (processing) return;
    TcolumnsP columns;
    // Values too small for the ANOVA's variances fail the ANOVA alone, so
    // that the rank tests still take them.
    if (!samplecolumns(columns, Tmagnitudes::Large)) return;
    // This early return has to release the columns itself, as the regular release comes further
    // down.
    if (columns->numcolumns < 2) {
        showError("Need at least two columns or groups for ANOVA");
        mainForm->freecolumns(columns);
        return;
    }
    oneway::Samples samples;
    QStringList names;
    for (const TcolumnP& c : columns->columnlist) {
        // Missing values are dropped within each column, so the samples may differ in size and a
        // column without known values becomes an empty sample.
        std::vector<double> v;
        for (std::size_t i = 1; i < c->vec.length(); ++i)
            if (!ismissing(c->vec[i])) v.push_back(c->vec[i]);
        samples.push_back(TarrayD::fromRange(v.begin(), v.end()));
        names << QString::fromStdString(c->name);
    }
    // Values and names have been copied by now, so the background work does not depend on the
    // columns.
    mainForm->freecolumns(columns);

    show();
    // The Residuals graph of many residuals (its sort, its quantiles and
    // its points) is made with the tests, off the interface thread, for
    // the options that stand now.
    struct Tmade {
        oneway::OnewayResults results;
        int numbins = 1;
        Tresidualoptions options;
        std::unique_ptr<Tresidualmarks> marks;
    };
    // Shared by the work and the completion callback: the first fills it, the second empties it.
    // Its unique_ptr member rules out handing over copies.
    auto made = std::make_shared<Tmade>();
    // The widgets are read here, before the work starts, because the background callback must not
    // touch them.
    made->options = residualoptions();
    startbackground(
        [samples = std::move(samples), made](const BusyProgress& progress) {
            made->results = oneway::onewaytests(samples, progress);
            const oneway::AnovaResult& a = made->results.anova;
            // Without an ANOVA there are no residuals to prepare; the rank tests are already in
            // results.
            if (!a.ok) return;
            made->options = freshoptions(made->options, residualsof(a), made->numbins);
            progress(-1);
            // With few residuals, or a histogram that may show a message, no marks are prepared
            // and columnsplot makes them while drawing.
            if (a.N <= busymarks || mayspeak(made->options)) return;
            auto marks = std::make_unique<Tresidualmarks>();
            marks->options = made->options;
            // The marks are built in a context of their own, as the visible graph belongs to the
            // interface thread; their objects are moved into it later by takeobjects.
            grcontext scratch;
            addresidualmarks(scratch, a, marks->options, marks->said);
            marks->objects = std::move(scratch.grobjects);
            made->marks = std::move(marks);
            // A Stop clicked while the marks were made is heard too.
            progress(-1);
        },
        [this, made, names] {
            // After a failed ANOVA the earlier bins and ends are kept. They must be set before
            // showresults, which copies them into the boxes.
            if (made->results.anova.ok) {
                numbins = made->numbins;
                startbin = made->options.start;
                endbin = made->options.end;
            }
            showresults(std::move(made->results), names, std::move(made->marks));
        });
}

void TanovaForm::showresults(oneway::OnewayResults results, const QStringList& names,
                             std::unique_ptr<Tresidualmarks> marks) {
    names_ = names;
    marks_ = std::move(marks);
    const NumFormat fmt = resultformat();
    // Moves out just the two result structures; W and pW stay in results and are read further
    // down.
    anova_ = std::move(results.anova);
    kruskal_ = std::move(results.kruskal);
    anovaOK = anova_.ok;
    if (!anovaOK) showError(anova_.message);

    // The rank tests run whatever the ANOVA said.
    kruskal_HTMLText->setReport(oneway::kruskalreport(kruskal_, fmt));
    pairwisegrid(TMSFNCGrid2, names_);
    pairwisegrid(TMSFNCGrid3, names_);
    fillmannwhit();
    filldunns();

    if (anovaOK) {
        anova_HTMLText->setReport(oneway::anovareport(anova_, fmt));
        pairwisegrid(TMSFNCGrid4, names_);
        pairwisegrid(TMSFNCGrid1, names_);
        filleffects();
        filltukey();

        // The bins and ends came with the results.
        enableHistogramControls(true);
        {
            // With signals live, setText would run startEditChange, which would parse the rounded
            // text, overwrite the exact startbin and redraw for each box. Blocked, startbin and
            // endbin keep full precision.
            const QSignalBlocker b1(startEdit), b2(endEdit), b3(binsSpin);
            startEdit->setText(myfloat(startbin, 4, 2, 0));
            endEdit->setText(myfloat(endbin, 4, 2, 0));
            binsSpin->setValue(numbins);
        }
        WLabel->setText(fmt(results.W, 4));
        pLabel->setText(fmt(results.pW, 4));
    } else {
        enableHistogramControls(false);
        WLabel->setText("N/A");
        pLabel->setText("N/A");
        anova_HTMLText->setReport("ANOVA failed");
    }
    // Options changed while the tests ran have their marks made now.
    redraw();
    TabControl1->update();
}

void TanovaForm::enableHistogramControls(bool on) {
    startEdit->setEnabled(on);
    endEdit->setEnabled(on);
    binsSpin->setEnabled(on);
}

// The bins come from the box, but the ends come from startbin and endbin, since the edit boxes
// show rounded text and may hold something that is not a number.
Tresidualoptions TanovaForm::residualoptions() const {
    Tresidualoptions o;
    o.type = static_cast<ResidualPlot>(ComboBox1->currentIndex());
    o.flip = flipCheck->isChecked();
    o.normal = normalCheck->isChecked();
    o.kernel = kernelCheck->isChecked();
    o.bins = binsSpin->value();
    o.start = startbin;
    o.end = endbin;
    return o;
}

void TanovaForm::showoptions(const Tresidualoptions& o) {
    // Without the blockers, putting back the old options would start a redraw for each control, in
    // the middle of undoing one.
    const QSignalBlocker b1(ComboBox1), b2(flipCheck), b3(normalCheck), b4(kernelCheck), b5(binsSpin),
        b6(startEdit), b7(endEdit);
    ComboBox1->setCurrentIndex(static_cast<int>(o.type));
    flipCheck->setChecked(o.flip);
    normalCheck->setChecked(o.normal);
    kernelCheck->setChecked(o.kernel);
    binsSpin->setValue(o.bins);
    // Compared before startbin is assigned below: the text is rewritten just when the value
    // differs, so an unchanged number keeps the form in which the user typed it.
    if (startbin != o.start) startEdit->setText(myfloat(o.start, 4, 2, 0));
    if (endbin != o.end) endEdit->setText(myfloat(o.end, 4, 2, 0));
    startbin = o.start;
    endbin = o.end;
}

void TanovaForm::redraw() {
    // Up to busymarks residuals, or while a computation is running, the pool is skipped and
    // columnsplot makes the marks directly.
    if (anovaOK && !processing && anova_.N > busymarks) {
        const Tresidualoptions o = residualoptions();
        // Marks that already fit the controls, such as those delivered with new results, are not
        // made a second time.
        if (!mayspeak(o) && (!marks_ || !(marks_->options == o))) {
            auto made = std::make_unique<Tresidualmarks>();
            made->options = o;
            if (!runbusy([&](const BusyProgress& progress) {
                    runpooled([&] {
                        grcontext scratch;
                        addresidualmarks(scratch, anova_, made->options, made->said);
                        made->objects = std::move(scratch.grobjects);
                    }, progress);
                }, {ComboBox1, binsSpin, startEdit, endEdit, normalCheck, kernelCheck, flipCheck, graphsetButton})) {
                // Stopped: the controls show again what the graph shows.
                showoptions(drawn_);
                return;
            }
            marks_ = std::move(made);
        }
    }
    columnsplot();
}

void TanovaForm::columnsplot() {
    const Tresidualoptions o = residualoptions();
    // Remembered so that redraw can set the controls back to the plot on screen when the making of
    // marks is stopped.
    drawn_ = o;
    grcontext& g = beginflippedplot(PaintBox1, [this] { columnsplot(); }, o.flip);
    if (!anovaOK) {
        // Shows the emptied graph rather than a previous selection's picture.
        marks_.reset();
        // The plot begun above is ended on this early path too, as at the foot of the method.
        PaintBox1->endplot();
        return;
    }
    const bool histogram = o.type == ResidualPlot::Histogram;
    // Bins, ends, normal fit and kernel density act on the histogram alone, so they are greyed out
    // for the other two plots.
    enableHistogramControls(histogram);
    normalCheck->setEnabled(histogram);
    kernelCheck->setEnabled(histogram);
    if (o.type == ResidualPlot::NormalProbability) {
        g.xlabeltext = "Normal order statistic medians";
        g.ylabeltext = "Residual";
    } else if (o.type == ResidualPlot::VersusMeans) {
        g.xlabeltext = "Group means";
        g.ylabeltext = "Residual";
    } else {
        g.xlabeltext = "Residual";
        g.ylabeltext = "Frequency";
        numbins = o.bins;
    }
    // The marks made on the pool for what this plot shows are taken once;
    // otherwise they are made here.
    QStringList said;
    if (marks_ && marks_->options == o) {
        said = marks_->said;
        takeobjects(g, marks_->objects);
    } else {
        addresidualmarks(g, anova_, o, said);
    }
    // Dropped even when they did not match, as they belong to options no longer shown. When the
    // method runs again without new marks, addresidualmarks builds them afresh.
    marks_.reset();
    // Shown here and not in addresidualmarks, which may run on the pool, where no message can be
    // shown.
    for (const QString& text : said) showError(text);
    // The graph is shared by the three plots: the counts' axis of the
    // histogram is numbered in whole steps, the residuals of the others
    // freely again.
    numbercounts(g, histogram, o.flip);
    if (histogram)
        autoscalehistogram(g, o.flip);
    else
        autoscale(g, true, true);
    PaintBox1->endplot();
}

void TanovaForm::startEditChange() {
    double v;
    // Text that does not parse, as can happen halfway through typing, leaves startbin and the
    // graph as they are.
    if (!parseNumber(startEdit->text().trimmed().toStdString(), localeDecimalSeparator(), v)) return;
    startbin = v;
    redraw();
}

void TanovaForm::endEditChange() {
    double v;
    // The same rule as for the start: endbin changes just when the whole text reads as a number.
    if (!parseNumber(endEdit->text().trimmed().toStdString(), localeDecimalSeparator(), v)) return;
    endbin = v;
    redraw();
}

void TanovaForm::graphsetButtonClick() { PaintBox1->showsettings(); }

void TanovaForm::filleffects() {
    // The combo can change before any result exists or after a failed ANOVA, when the matrices
    // hold nothing to read.
    if (!anovaOK) return;
    const int k = anova_.k;
    // One t value serves all pairs, as k and the degrees of freedom are common to them.
    const double t = oneway::effectst(k, anova_.df_within);
    const NumFormat fmt = resultformat();
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j) {
            if (i == j) continue;
            const double d = anova_.means[i] - anova_.means[j];
            // The half-width is t standard errors of the difference. Cell j, i holds the same
            // interval with its signs turned and its ends exchanged.
            const double lo = d - t * anova_.multiplet[i][j], hi = d + t * anova_.multiplet[i][j];
            setgridcell(TMSFNCGrid4, j, i, fmt(lo, 4) + "; " + fmt(hi, 4));
            // A negative product means that the interval contains 0. For t 2.5 and standard error
            // 1, a difference of 2 gives -0.5 to 4.5, product -2.25, plain; a difference of 5
            // gives 2.5 to 7.5, product 18.75, significant.
            setgridfill(TMSFNCGrid4, j, i, lo * hi < 0 ? plainFill : significantFill);
        }
}

void TanovaForm::filltukey() {
    if (!anovaOK) return;
    const int k = anova_.k;
    const NumFormat fmt = resultformat();
    const bool as190 = ComboBox2->currentIndex() == 0;
    for (int i = 1; i <= k; ++i)
        for (int j = i + 1; j <= k; ++j) {
            const double p = as190 ? anova_.tukeyaP[i][j] : anova_.tukeybP[i][j];
            // The grid calls take the column before the row. With i < j, column i and row j lie
            // below the diagonal and get Q; the swapped call puts p above it.
            setgridcell(TMSFNCGrid1, i, j, fmt(anova_.tukeyQ[i][j], 4));
            setgridcell(TMSFNCGrid1, j, i, fmt(p, 4));
            // Both fills are written, so a pair that was pink under one algorithm turns plain when
            // the other gives p of 0.05 or more.
            setgridfill(TMSFNCGrid1, j, i, p < 0.05 ? significantFill : plainFill);
        }
}

namespace {

// One of the two rank-test tables by its combo index: raw p, raw p with the
// sequential Bonferroni flags, corrected p, or the statistic.
void fillranktable(QTableWidget* grid, int k, int index, const oneway::PairMatrix& p, const TarrayBB& seq,
                   const oneway::PairMatrix& bonf, const oneway::PairMatrix& stat, int statprecision) {
    const NumFormat fmt = resultformat();
    // Clears the colours of the table shown before, since the loop below colours significant cells
    // and leaves the others alone.
    for (int r = 1; r <= k; ++r)
        for (int c = 1; c <= k; ++c) setgridfill(grid, c, r, plainFill);
    for (int i = 1; i <= k; ++i)
        for (int j = 1; j <= k; ++j) {
            if (i == j) continue;
            QString text;
            bool significant = false;
            switch (index) {
                case 0:
                    text = fmt(p[i][j], 4);
                    significant = p[i][j] < 0.05;
                    break;
                case 1:
                    text = fmt(p[i][j], 4);
                    // The flag decides here, not the p value in the cell: a raw p of 0.03 stays
                    // plain if the sequential procedure did not mark the pair.
                    significant = seq[i][j] != 0;
                    break;
                case 2:
                    text = fmt(bonf[i][j], 4);
                    significant = bonf[i][j] < 0.05;
                    break;
                // Index 3 shows the statistic, which has no 0.05 limit, so significant stays false
                // and the table is plain.
                default: text = fmt(stat[i][j], statprecision);
            }
            setgridcell(grid, i, j, text);
            if (significant) setgridfill(grid, i, j, significantFill);
        }
}

}  // namespace

void TanovaForm::fillmannwhit() {
    // k is 0 until the first result arrives, so a combo changed before then does nothing.
    if (kruskal_.k < 2) return;
    fillranktable(TMSFNCGrid2, kruskal_.k, mannwhitCombo->currentIndex(), kruskal_.mannwhitP, kruskal_.seqbonfsig,
                  kruskal_.mannwhitbonfP, kruskal_.mannwhitU, 6);
}

void TanovaForm::filldunns() {
    // Unlike the Tukey and Effects grids, this does not look at anovaOK, because Dunn's test
    // stands without the ANOVA.
    if (kruskal_.k < 2) return;
    fillranktable(TMSFNCGrid3, kruskal_.k, dunnsCombo->currentIndex(), kruskal_.dunnsP, kruskal_.seqbonfsig_dunn,
                  kruskal_.dunnbonfP, kruskal_.dunnsZ, 4);
}

}  // namespace stelk
