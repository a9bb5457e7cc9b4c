/*
 * Runs the regression window from column selection to displayed result. A selection is checked and
 * accepted first, then the fits and the bulk of the plot objects are made in the background on
 * copies, and finally the interface thread takes over the results and fills grids, reports and
 * graphs from them. Changing the method, Zero intercept or Log-log refits; changing a band, label
 * or plot type just redraws from the stored results. Pairs are numbered from 1, pair i being
 * columns 2i-2 and 2i-1 of the list, while a single column is regressed on its positions 1, 2, 3
 * and so on. The selected columns, the number of pairs and the result slots must change together,
 * because the fill and plot methods index one by another.
 */
#include "analyses/linear/linmodUnit.h"

#include "analyses/linear/slopesCompute.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>
#include <memory>

#include "analyses/linear/regressionpages.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/virtualGrid.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Opaque ARGB values. Blue serves the labels and the regression band, green the bootstrap band,
// brown the forecast band; red is the line of a single pair, black the zero line and the fallback
// for marks without a row colour.
constexpr TColor red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF008000, brown = 0xFFA52A2A, black = 0xFF000000;

// The new label is appended to labels so that execute can hide it together with its combo when
// there is just one pair. The page has no parent yet; the caller hands it to a tab or a layout,
// which then owns it.
QWidget* reportWithPair(TreportView* report, QComboBox* combo, QList<QLabel*>& labels) {
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    h->addWidget(report, 1);
    auto* panel = new QVBoxLayout;
    auto* label = new QLabel("x-y pair:");
    labels << label;
    panel->addWidget(label);
    panel->addWidget(combo);
    panel->addStretch();
    h->addLayout(panel);
    return page;
}

// The band as one translucent polygon in the line's colour (lower limits
// forward, upper limits back), or as two lines of its own colour.
void addband(grcontext& g, const TarrayD& x, const TarrayD& lo, const TarrayD& hi, TColor linecolour,
             TColor bandcolour) {
    // Slot 0 of the arrays is unused, so length 12 means 11 abscissae.
    const std::size_t m = x.length() - 1;
    if (!g.filledpoly) {
        addpolyline(g, x, lo, 1, bandcolour, dashstyle::Solid, false, -1);
        addpolyline(g, x, hi, 1, bandcolour, dashstyle::Solid, false, -1);
        return;
    }
    // The outline must go round the band: with three abscissae the corners are lo1, lo2, lo3, hi3,
    // hi2, hi1. Appending both limits left to right would make the polygon cross itself. A missing
    // limit drops its own corner and leaves the opposite one in place.
    std::vector<double> px, py;
    for (std::size_t k = 1; k <= m; ++k)
        if (!ismissing(lo[k])) {
            px.push_back(x[k]);
            py.push_back(lo[k]);
        }
    // The unsigned counter stops at 0, where the condition fails, so it does not wrap round.
    for (std::size_t k = m; k >= 1; --k)
        if (!ismissing(hi[k])) {
            px.push_back(x[k]);
            py.push_back(hi[k]);
        }
    // A band whose limits are all missing draws nothing.
    if (px.empty()) return;
    addshade(g, std::move(px), std::move(py), 1, linecolour);
}

// The points of pair i that take part in its fit (x and y both present, in
// row order; one column: position and value), and the rows with x present
// and y missing, which get predictions.
struct FitPoints {
    // x and y run in parallel and are compact: the position in them is not the sheet row.
    // forecastrow keeps the row, counted from 1, for each entry of forecastx, so that a prediction
    // can be named and coloured after its row.
    std::vector<double> x, y;
    std::vector<double> forecastx;
    std::vector<int> forecastrow;
};

// Sorts each row by what is present. With x = 1, missing, 3 and y = 2, 5, missing, row 1 becomes
// the point (1, 2), row 2 is dropped and row 3 gives a forecast at x = 3. Both execute and compute
// take their points from here, so the pair that is checked is the pair that is fitted. Values are
// raw; logarithms come later.
FitPoints fitpoints(const Tcolumns& columns, int i) {
    FitPoints p;
    // The position k acts as x, and a gap in the column becomes a row to predict: values 4,
    // missing, 6 give the points (1, 4) and (3, 6) and a forecast at 2.
    if (columns.numcolumns == 1) {
        const Tcolumn& c = *columns.columnlist[0];
        for (int k = 1; k <= c.nall; ++k) {
            if (!ismissing(c.vec[k])) {
                p.x.push_back(k);
                p.y.push_back(c.vec[k]);
            } else {
                p.forecastx.push_back(k);
                p.forecastrow.push_back(k);
            }
        }
        return p;
    }
    const Tcolumn& cx = *columns.columnlist[2 * i - 2];
    const Tcolumn& cy = *columns.columnlist[2 * i - 1];
    // Both columns are read at the same k up to the length of the x column, which relies on the
    // equal lengths and the row alignment that execute establishes.
    for (int k = 1; k <= cx.nall; ++k) {
        if (ismissing(cx.vec[k])) continue;
        if (!ismissing(cy.vec[k])) {
            p.x.push_back(cx.vec[k]);
            p.y.push_back(cy.vec[k]);
        } else {
            p.forecastx.push_back(cx.vec[k]);
            p.forecastrow.push_back(k);
        }
    }
    return p;
}

// Converts from counting at 0 to counting at 1: v[0] lands in slot 1. An empty vector therefore
// gives length 1, which showfits turns into zero forecasts.
TarrayD tarray(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

}  // namespace

// Builds the tabs first and connects the signals last, so the initial checked states set on the
// way do not start a computation or a plot. The order of the addTab calls is fixed by
// currentOutput, which picks the output by tab number.
TlinmodForm::TlinmodForm(QWidget* owner) : TanalysisForm(owner, "Linear fit", "linearmod-bi.html", QSize(820, 480)) {
    // Returns the widget with its own type, so that creating, naming and assigning fit in one
    // expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };

    // Plot: the graph and the options.
    const TplotTab plot = beginplottab(QSize(394, 355));
    TabControl1 = plot.tabs;
    PaintBox1 = plot.box;
    QVBoxLayout* panel = plot.panel;
    auto* methodBox = new QGroupBox("Method");
    auto* mv = new QVBoxLayout(methodBox);
    auto* methodGroup = new QButtonGroup(this);
    OLSButton = named(new QRadioButton("Ordinary LS"), "OLSButton");
    RMAButton = named(new QRadioButton("RMA"), "RMAButton");
    MAButton = named(new QRadioButton("MA"), "MAButton");
    RobustButton = named(new QRadioButton("Robust"), "RobustButton");
    praisButton = named(new QRadioButton("Prais-Winsten"), "praisButton");
    for (QRadioButton* b : {OLSButton, RMAButton, MAButton, RobustButton, praisButton}) {
        methodGroup->addButton(b);
        mv->addWidget(b);
    }
    OLSButton->setChecked(true);
    panel->addWidget(methodBox);
    auto* values = new QHBoxLayout;
    auto* captions = new QVBoxLayout;
    auto* numbers = new QVBoxLayout;
    slopeCaption_ = new QLabel("Slope:");
    intCaption_ = new QLabel("Intercept:");
    slopeLabel = named(new QLabel, "slopeLabel");
    intLabel = named(new QLabel, "intLabel");
    captions->addWidget(slopeCaption_);
    captions->addWidget(intCaption_);
    numbers->addWidget(slopeLabel);
    numbers->addWidget(intLabel);
    values->addLayout(captions);
    values->addLayout(numbers);
    panel->addLayout(values);
    auto check = [&panel, &named](const char* caption, const char* name) {
        auto* c = named(new QCheckBox(caption), name);
        panel->addWidget(c);
        return c;
    };
    zeroCheck = check("Zero intercept", "zeroCheck");
    loglogCheck = check("Log-log", "loglogCheck");
    confidenceCheck = check("95% regression", "confidenceCheck");
    bootconfCheck = check("95% bootstrap", "bootconfCheck");
    forecastCheck = check("95% forecast", "forecastCheck");
    predictionsCheck = check("Predictions", "predictionsCheck");
    // Stays disabled until showfits finds rows of pair 1 that have an x but no y.
    predictionsCheck->setEnabled(false);
    labelsCheck = check("Labels", "labelsCheck");
    graphsetButton = finishplottab(plot);

    stat_HTMLText = computingreport("stat_HTMLText");
    pairCombo = named(new QComboBox, "pairCombo");
    TabControl1->addTab(reportWithPair(stat_HTMLText, pairCombo, pairLabels_), "Statistics");

    anova_HTMLText = named(new TreportView, "anova_HTMLText");
    pairComboANOVA = named(new QComboBox, "pairComboANOVA");
    TabControl1->addTab(reportWithPair(anova_HTMLText, pairComboANOVA, pairLabels_), "ANOVA");

    auto* residPage = new QWidget;
    auto* rh = new QHBoxLayout(residPage);
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    rh->addWidget(TMSFNCGrid1, 1);
    res_HTMLText = named(new TreportView, "res_HTMLText");
    pairCombo2 = named(new QComboBox, "pairCombo2");
    auto* rpanel = reportWithPair(res_HTMLText, pairCombo2, pairLabels_);
    rpanel->setMinimumWidth(300);
    rh->addWidget(rpanel);
    TabControl1->addTab(residPage, "Residuals");

    auto* residPlotPage = new QWidget;
    auto* rph = new QHBoxLayout(residPlotPage);
    PaintBox2 = named(new grpaintbox(QSize(394, 355)), "PaintBox2");
    rph->addWidget(PaintBox2, 1);
    auto* rp = new QVBoxLayout;
    auto* pairLabel3 = new QLabel("x-y pair:");
    pairLabels_ << pairLabel3;
    rp->addWidget(pairLabel3);
    pairCombo3 = named(new QComboBox, "pairCombo3");
    rp->addWidget(pairCombo3);
    auto* typeBox = new QGroupBox("Plot type");
    auto* tv = new QVBoxLayout(typeBox);
    res_scatRadio = named(new QRadioButton("Scatter plot"), "res_scatRadio");
    res_histRadio = named(new QRadioButton("Histogram"), "res_histRadio");
    res_scatRadio->setChecked(true);
    tv->addWidget(res_scatRadio);
    tv->addWidget(res_histRadio);
    rp->addWidget(typeBox);
    normalCheck = named(new QCheckBox("Fit normal"), "normalCheck");
    kernelCheck = named(new QCheckBox("Kernel density"), "kernelCheck");
    labelsCheck2 = named(new QCheckBox("Labels"), "labelsCheck2");
    graphsetButton2 = named(new QPushButton("Graph settings"), "graphsetButton2");
    for (QWidget* w : std::initializer_list<QWidget*>{normalCheck, kernelCheck, labelsCheck2, graphsetButton2})
        rp->addWidget(w);
    rp->addStretch();
    rph->addLayout(rp);
    TabControl1->addTab(residPlotPage, "Plot residuals");

    compare_HTMLText = named(new TreportView, "compare_HTMLText");
    TabControl1->addTab(compare_HTMLText, "Compare regressions");

    TMSFNCGrid2 = makeResultGrid("TMSFNCGrid2");
    TabControl1->addTab(TMSFNCGrid2, "Prediction");

    contentLayout()->addWidget(TabControl1);

    // A change of method emits toggled twice, once from the button switched off and once from the
    // one switched on; methodChanged reacts to the second kind.
    for (QRadioButton* b : {OLSButton, RMAButton, MAButton, RobustButton, praisButton})
        connect(b, &QRadioButton::toggled, this, &TlinmodForm::methodChanged);
    // These two change the fitted model or the units it is fitted in, so they need new fits.
    connect(zeroCheck, &QCheckBox::toggled, this, &TlinmodForm::optionChanged);
    connect(loglogCheck, &QCheckBox::toggled, this, &TlinmodForm::optionChanged);
    // The limits behind the bands are already stored with the fit, so showing or hiding them needs
    // a redraw and no new computation.
    for (QCheckBox* c : {confidenceCheck, bootconfCheck, forecastCheck, labelsCheck})
        connect(c, &QCheckBox::toggled, this, &TlinmodForm::replot);
    connect(predictionsCheck, &QCheckBox::toggled, this, &TlinmodForm::columnsplot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
    connect(graphsetButton2, &QPushButton::clicked, this, [this] { PaintBox2->showsettings(); });
    // The combos are also refilled and reset by code; execute and showfits block their signals
    // then, so these slots run from here just for a choice by the user.
    connect(pairCombo, &QComboBox::currentIndexChanged, this, &TlinmodForm::fillstats);
    connect(pairComboANOVA, &QComboBox::currentIndexChanged, this, &TlinmodForm::fillanova);
    connect(pairCombo2, &QComboBox::currentIndexChanged, this, &TlinmodForm::fillresidualstats);
    connect(pairCombo3, &QComboBox::currentIndexChanged, this, &TlinmodForm::columnsplot2);
    // The button being switched off is ignored, otherwise each change of plot type would draw
    // twice.
    for (QRadioButton* b : {res_scatRadio, res_histRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot2();
        });
    for (QCheckBox* c : {normalCheck, kernelCheck, labelsCheck2})
        connect(c, &QCheckBox::toggled, this, &TlinmodForm::columnsplot2);
}

TlinmodForm::~TlinmodForm() = default;

// The numbers must follow the order of addTab in the constructor; a tab inserted there shifts the
// cases here. On the Residuals tab the grid is chosen, not the report beside it, and without a
// current tab the result is null.
QWidget* TlinmodForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return PaintBox1;
        case 1: return stat_HTMLText;
        case 2: return anova_HTMLText;
        case 3: return TMSFNCGrid1;
        case 4: return PaintBox2;
        case 5: return compare_HTMLText;
        case 6: return TMSFNCGrid2;
        default: return nullptr;
    }
}

// Reads the controls as they stand now. The reports and plots call this again after a fit, which
// agrees with the fit because compute holds the method, Zero intercept and Log-log controls while
// it runs. With no other button checked the method stays ordinary least squares.
LinmodOptions TlinmodForm::options() const {
    LinmodOptions o;
    if (RMAButton->isChecked()) o.method = RegressionMethod::RMA;
    else if (MAButton->isChecked()) o.method = RegressionMethod::MA;
    else if (RobustButton->isChecked()) o.method = RegressionMethod::Robust;
    else if (praisButton->isChecked()) o.method = RegressionMethod::Prais;
    o.zeroInter = zeroCheck->isChecked();
    o.loglog = loglogCheck->isChecked();
    return o;
}

// Going from Ordinary LS to RMA arrives here twice, with false and then true; reacting to true
// alone gives one computation, at a moment when the new button is already set.
void TlinmodForm::methodChanged(bool checked) {
    if (checked && !processing) compute();
}

void TlinmodForm::optionChanged() {
    if (!processing) compute();
}

// Redraws from the stored results without refitting, and does nothing while a fit runs.
void TlinmodForm::replot() {
    if (!processing) columnsplot();
}

// Checks everything on a fresh set of columns and replaces the window's own set last, so a refused
// selection leaves the previous columns and results as they were.
void TlinmodForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    const int k = fresh->numcolumns;
    if (k == 0) {
        showError("No data selected");
        mainForm->freecolumns(fresh);
        return;
    }
    // 1, 2, 4 or 6 columns pass; 3 would leave an x without its y.
    if (k > 1 && k % 2 == 1) {
        showError("Need either one or an even number of columns");
        mainForm->freecolumns(fresh);
        return;
    }
    // Six columns make three pairs; a single column counts as one pair with its position as x.
    const int nreg = k == 1 ? 1 : k / 2;
    QStringList items;
    if (k == 1) {
        items << QString::fromStdString(fresh->columnlist[0]->name);
    } else {
        for (int i = 1; i <= nreg; ++i) {
            const Tcolumn& cx = *fresh->columnlist[2 * i - 2];
            const Tcolumn& cy = *fresh->columnlist[2 * i - 1];
            // fitpoints and pairpointsof walk both columns with one index bounded by the x column,
            // so a shorter y column would be read past its end.
            if (cx.nall != cy.nall) {
                showError("x-y columns must have equal numbers of values");
                mainForm->freecolumns(fresh);
                return;
            }
            items << QString::fromStdString(cx.name) + "-" + QString::fromStdString(cy.name);
        }
    }
    // The values of a pair are those of one sheet row, also where its columns
    // start on different rows.
    if (k > 1) alignbyrow(*fresh);
    // A pair that cannot be fitted is refused before anything is shown: its
    // tests would read as results (a p of 0 from no degrees of freedom).
    for (int i = 1; i <= nreg; ++i) {
        // The points come from the same function the fit uses. They are checked as raw values,
        // also with Log-log on, because the logarithm is taken inside the fit.
        const FitPoints pts = fitpoints(*fresh, i);
        const std::string refusal = pairrefusal(tarray(pts.x), tarray(pts.y), static_cast<int>(pts.x.size()));
        if (!refusal.empty()) {
            showError(QString::fromStdString(refusal));
            mainForm->freecolumns(fresh);
            return;
        }
    }
    // From here on the new selection is in force. The columns and the number of pairs are set
    // together since every later loop over pairs uses one to index the other.
    columns = std::move(fresh);
    numreg = nreg;
    // Clearing and filling a combo changes its current index, which would call the report and plot
    // slots while the results still belong to the previous selection.
    for (QComboBox* c : {pairCombo, pairCombo2, pairCombo3, pairComboANOVA}) {
        const QSignalBlocker block(c);
        c->clear();
        c->addItems(items);
    }
    const bool single = numreg == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{pairCombo, pairCombo2, pairCombo3, pairComboANOVA})
        w->setVisible(!single);
    for (QLabel* l : pairLabels_) l->setVisible(!single);
    // These labels have room for one line's numbers, so with several pairs they are hidden and the
    // values are read from the reports.
    for (QWidget* w : std::initializer_list<QWidget*>{slopeCaption_, intCaption_, slopeLabel, intLabel})
        w->setVisible(single);
    if (single) compare_HTMLText->setReport("Only one regression");
    // Must come before compute, which copies the results into the run; the fits then write into
    // slots 1 to numreg of that copy.
    results.resize(numreg);
    compute();
    show();
}

namespace {

// Unlike fitpoints, this keeps one slot per row, missing values included, so that index k still
// matches the names, symbols and colours from pairrowsof. With Log-log a value of 100 becomes 2.
// It takes the columns and the flag as arguments and reads no widget, which lets the background
// work call it.
void pairpointsof(const Tcolumns& columns, int i, bool loglog, TarrayD& x, TarrayD& y) {
    auto tr = [loglog](double v) { return loglog && !ismissing(v) && v > 0 ? std::log10(v) : v; };
    if (columns.numcolumns == 1) {
        const Tcolumn& c = *columns.columnlist[0];
        x.setlength(c.nall + 1);
        y.setlength(c.nall + 1);
        for (int k = 1; k <= c.nall; ++k) {
            x[k] = tr(k);
            y[k] = tr(c.vec[k]);
        }
        return;
    }
    const Tcolumn& cx = *columns.columnlist[2 * i - 2];
    const Tcolumn& cy = *columns.columnlist[2 * i - 1];
    x.setlength(cx.nall + 1);
    y.setlength(cx.nall + 1);
    for (int k = 1; k <= cx.nall; ++k) {
        x[k] = tr(cx.vec[k]);
        y[k] = tr(cy.vec[k]);
    }
}

// Fills the three lists for the rows of pair i. If the selection starts at row 5 and the column at
// row 7, the offset is 2, so the column's first value belongs to block row 3 and takes its name
// from rownames[2]. It reads no widget and so can run in the background.
void pairrowsof(const Tcolumns& columns, int i, QStringList& names, QStringList& symbols, TarrayCol& colours) {
    // The x column stands for the whole pair, since its rows are also those of the y column.
    const Tcolumn& c = *columns.columnlist[columns.numcolumns == 1 ? 0 : 2 * i - 2];
    // Position k of the column is block row offset + k of the selection.
    const int offset = std::max(0, c.firstrow - columns.firstrow);
    names.clear();
    symbols.clear();
    // Colours start as opaque black, which remains wherever the selection has no colour for a row.
    colours.setlength(c.nall + 1, 0xFF000000u);
    for (int k = 1; k <= c.nall; ++k) {
        const std::size_t row = static_cast<std::size_t>(offset + k);
        // Names and symbols are stored from 0 and row counts from 1, hence row - 1 here, whereas
        // rowcolors below is read at row itself. Rows beyond a list get an empty name or a dot, so
        // the lists stay as long as the column.
        names << (row <= columns.rownames.size() ? QString::fromStdString(columns.rownames[row - 1]) : QString());
        symbols << (row <= columns.rowsymbols.size() ? QString::fromStdString(columns.rowsymbols[row - 1])
                                                      : QString("Dot"));
        if (row < columns.rowcolors.length()) colours[k] = columns.rowcolors[row];
    }
}

// Objects made in the background for a plot, with room for the lines,
// bands and marks the plot adds to them: growing a list of hundreds of
// thousands of objects moves them all, a quarter of a second on the
// interface thread.
grobjectlist withroom(grobjectlist made) {
    // A list of 100000 objects gets room for 100256, enough for the line, the bands and a moderate
    // number of prediction marks; beyond that the list grows as usual.
    constexpr std::size_t added = 256;
    grobjectlist out;
    out.reserve(made.size() + added);
    out.insert(out.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    return out;
}

// Moves the objects made in the background into the graph: into an empty
// graph by taking their list whole (and its room), instead of moving them
// one by one into a list made on the interface thread.
void takeobjects(grcontext& g, grobjectlist& made) {
    if (g.grobjects.empty())
        g.grobjects.swap(made);
    else
        g.grobjects.insert(g.grobjects.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    // An empty list marks the objects as taken: the plots test for this and then draw the points
    // themselves.
    made.clear();
}

// The residuals of pair i's points from the line y = a + b x.
TarrayD residualsof(const TarrayD& x, const TarrayD& y, double a, double b) {
    // Here a is the intercept and b the slope, the other way round from the local names in
    // columnsplot. With a = 1, b = 2 and the point (3, 8) the fitted value is 7 and the residual
    // 1. A missing x or y gives a missing residual in the same slot, so the row names still match.
    TarrayD e(x.length());
    for (std::size_t k = 1; k < x.length(); ++k)
        e[k] = ismissing(x[k]) || ismissing(y[k]) ? MISSING : y[k] - (a + b * x[k]);
    return e;
}

// The residuals' histogram layout: their range (kept when no residual is
// present) and the number of bins.
struct ResidualBins {
    // While any is false, start and end hold no range and must not be used.
    bool any = false;
    double start = 0, end = 0;
    int bins = 1;
};
// The first residual present sets both ends of the range. Starting from 0 instead would stretch
// it: residuals 2 and 5 must give 2 to 5, not 0 to 5.
ResidualBins residualbins(const TarrayD& e) {
    ResidualBins h;
    for (std::size_t k = 1; k < e.length(); ++k) {
        if (ismissing(e[k])) continue;
        h.start = h.any ? std::min(h.start, e[k]) : e[k];
        h.end = h.any ? std::max(h.end, e[k]) : e[k];
        h.any = true;
    }
    h.bins = histbins(e);
    return h;
}

}  // namespace

// Filled in the background by compute, lent to the plots through made_ during showfits, and
// dropped afterwards. The flags record what the objects look like, so a plot can tell whether they
// still suit the current controls.
struct TlinmodForm::Tmade {
    // The options the objects were made for.
    bool loglog = false, labels = false, labels2 = false, histogram = false;
    int numreg = 0;
    int scheme = 0;  // the data plot's palette
    // rows[i]: the points and labels of pair i in the data plot, in the
    // order the plot adds them; residuals: those of pair 1 in the residual
    // scatter plot. Empty once taken.
    std::vector<grobjectlist> rows;
    grobjectlist residuals;
    ResidualBins bins;  // of pair 1's residuals, with the residuals
};

// Reads the window's own columns and the Log-log box, so it belongs to the interface thread; the
// background work calls pairpointsof with its captured values instead.
void TlinmodForm::pairpoints(int i, TarrayD& x, TarrayD& y) const {
    pairpointsof(*columns, i, loglogCheck->isChecked(), x, y);
}

void TlinmodForm::pairrows(int i, QStringList& names, QStringList& symbols, TarrayCol& colours) const {
    pairrowsof(*columns, i, names, symbols, colours);
}

// Settles which bands the method allows, copies what the fits need, and hands startbackground the
// work, the closing step and the controls to hold meanwhile. The work touches just the captured
// copies and shared objects; widgets are read before it and written after it.
void TlinmodForm::compute() {
    if (processing || !columns) return;
    const LinmodOptions opt = options();
    const bool ols = opt.method == RegressionMethod::OLS;
    const bool prais = opt.method == RegressionMethod::Prais;
    {
        // Without the blockers, unchecking a box would redraw the plot from the previous results
        // under the newly chosen method.
        const QSignalBlocker b1(confidenceCheck), b2(forecastCheck), b3(bootconfCheck);
        // The regression and forecast bands are defined for ordinary least squares alone, and the
        // bootstrap covers each method but Prais-Winsten.
        if (!ols) {
            confidenceCheck->setChecked(false);
            forecastCheck->setChecked(false);
        }
        confidenceCheck->setEnabled(ols);
        forecastCheck->setEnabled(ols);
        if (prais) bootconfCheck->setChecked(false);
        bootconfCheck->setEnabled(!prais);
    }
    // The fits (with their bootstraps and permutation tests, long on a
    // large table) run in the background with the bar and Stop, on the
    // points as they were when they started; the window keeps its previous
    // results until every pair is done, and says what the fits said then.
    auto run = std::make_shared<LinmodRun>();
    // The run starts from a copy of the current results, so a pair whose fit fails still carries
    // its former estimates, while the window can go on drawing from its own copy.
    run->results = results;
    run->accum = accum;
    run->accum.resize(numreg);
    // Slot 0 stays unused, so that fits[i] belongs to pair i as in the result arrays.
    run->fits.resize(static_cast<std::size_t>(numreg) + 1);
    auto made = std::make_shared<Tmade>();
    // The states of the boxes are taken now, on the interface thread. The plots compare them with
    // the boxes again before they use the objects.
    made->loglog = opt.loglog;
    made->labels = labelsCheck->isChecked();
    made->labels2 = labelsCheck2->isChecked();
    made->histogram = res_histRadio->isChecked();
    made->numreg = numreg;
    // Before the first plot there may be no graph yet; the scheme then stays at 0.
    if (const grcontextP g = PaintBox1->grc()) made->scheme = g->discretecolorscheme;
    startbackground(
        [run, opt, numreg = numreg, made, cols = columns](const BusyProgress& progress) {
            RegressHooks hooks;
            // Messages are collected in order and shown in the closing step, because a dialog
            // cannot be opened from the background.
            hooks.message = [&run](const std::string& text) { run->said.push_back(text); };
            hooks.progress = progress;
            // The pairs' points, gathered here: hundreds of thousands of
            // rows are not gone over on the interface thread.
            for (int i = 1; i <= numreg; ++i) {
                // Rows to predict are kept for pair 1 alone, the pair that the Prediction tab and
                // the marks in the plot refer to.
                const FitPoints pts = fitpoints(*cols, i);
                if (i == 1) {
                    run->firstforecastx = tarray(pts.forecastx);
                    run->firstforecastrow = TarrayI::fromRange(pts.forecastrow.begin(), pts.forecastrow.end());
                }
                LinmodRun::Pair& f = run->fits[static_cast<std::size_t>(i)];
                // px and py are the raw points given to the fit; f.x and f.y receive the fitted
                // ones, in log10 units with Log-log, and stay empty if the fit fails.
                f.px = tarray(pts.x);
                f.py = tarray(pts.y);
                f.n = static_cast<int>(pts.x.size());
            }
            // The pairs are fitted one after another into the same results and moments, each in
            // its own slot.
            for (int i = 1; i <= numreg; ++i) {
                LinmodRun::Pair& f = run->fits[static_cast<std::size_t>(i)];
                f.error = oneregress(f.px, f.py, f.x, f.y, f.n, i, opt, run->results, run->accum, hooks);
            }
            // The plots' points and labels, as columnsplot and columnsplot2
            // add them for these options.
            made->rows.resize(static_cast<std::size_t>(numreg) + 1);
            // These loops must follow the fits, since the residuals need the finished line of pair
            // 1.
            for (int i = 1; i <= numreg; ++i) {
                progress(-1);
                TarrayD x, y;
                pairpointsof(*cols, i, made->loglog, x, y);
                QStringList names, symbols;
                TarrayCol colours;
                pairrowsof(*cols, i, names, symbols, colours);
                // A graph that belongs to no paint box: it just collects the objects, so the
                // drawing functions can be used away from the interface thread.
                grcontext scratch;
                // A single pair shows each row's own symbol and colour; with several pairs the
                // colour is needed to tell the series apart.
                if (numreg == 1)
                    plotsymbols(scratch, x, y, 2, symbols, names, colours, false);
                else
                    plotxy(scratch, x, y, strokedseries(numreg, made->scheme)[static_cast<std::size_t>(i - 1)].colour, false);
                plotlabels(scratch, x, y, blue, names, made->labels, false);
                made->rows[static_cast<std::size_t>(i)] = withroom(std::move(scratch.grobjects));
                // showfits sets the combo of the residual plot back to the first pair, so
                // residuals of other pairs would not be shown at that point. The histogram is made
                // by columnsplot2 itself.
                if (i != 1 || made->histogram) continue;
                progress(-1);
                // Uses the line just fitted in the run; the window's own results are still the
                // previous ones here.
                const TarrayD e = residualsof(x, y, run->results.avec[1], run->results.bvec[1]);
                made->bins = residualbins(e);
                grcontext residual;
                plotsymbols(residual, x, e, 1, symbols, names, colours, false);
                plotlabels(residual, x, e, blue, names, made->labels2, false);
                made->residuals = withroom(std::move(residual.grobjects));
            }
        },
        [this, run, opt, made] {
            // The order matters: the results and moments must be in place before showfits, whose
            // reports and plots read them from the window. made_ is set for that call alone, so a
            // later redraw builds its points from the current state of the controls.
            for (const std::string& text : run->said) showError(QString::fromStdString(text));
            results = std::move(run->results);
            accum = std::move(run->accum);
            made_ = made;
            showfits(*run, opt);
            made_.reset();
        },
        // Every method is held while a fit runs: a method chosen meanwhile
        // would be shown over the results of the one computing.
        {OLSButton, RMAButton, MAButton, RobustButton, praisButton, zeroCheck, loglogCheck});
}

// Fills every tab from a finished run. The sums and predictions are computed before the plots and
// the comparison because those read them from the window's fields, and the plots come while made_
// still holds the prepared objects.
void TlinmodForm::showfits(const LinmodRun& run, const LinmodOptions& opt) {
    const NumFormat fmt = resultformat();
    const bool single = columns->numcolumns == 1;
    const auto& fits = run.fits;
    // Fitted values and residuals of a large table are hundreds of
    // thousands of cells: the grid formats those it shows.
    auto logname = [&opt](const QString& name) { return opt.loglog ? "log10 " + name : name; };
    QStringList captions;
    for (int i = 1; i <= numreg; ++i) {
        if (single) {
            captions << (opt.loglog ? "log10 x" : "x") << (opt.loglog ? "log10 y" : "y") << "Regr. y" << "Residual";
        } else {
            captions << logname(QString::fromStdString(columns->columnlist[2 * i - 2]->name))
                     << logname(QString::fromStdString(columns->columnlist[2 * i - 1]->name)) << "Regress."
                     << "Residual";
        }
    }
    struct TFitted {
        TarrayD x, y;
        double a = 0, b = 0;
    };
    // The grid asks for cells long after the run is gone, for instance on scrolling, so the points
    // and coefficients are copied and then owned by its callback.
    std::vector<TFitted> fitted;
    for (int i = 1; i <= numreg; ++i)
        fitted.push_back({fits[static_cast<std::size_t>(i)].x, fits[static_cast<std::size_t>(i)].y, results.avec[i],
                          results.bvec[i]});
    // Each pair takes four columns: x, y, fitted y and residual. Column 6 is thus 6 / 4 = 1, the
    // second pair, and 6 % 4 = 2, its fitted value. Rows below the header are the fitted points in
    // order, not sheet rows, so a row with a missing value leaves no gap.
    TMSFNCGrid1->setcells(4 * numreg, columns->numrows + 1,
                          [captions, fitted = std::move(fitted), fmt](int col, int row) -> QString {
                              if (row == 0) return captions.value(col);
                              const TFitted& f = fitted[static_cast<std::size_t>(col / 4)];
                              // A pair whose fit failed leaves its rows empty.
                              if (row >= static_cast<int>(f.x.length())) return QString();
                              // The fitted value and the residual are in the units of the fit, so
                              // with Log-log they are log10 values.
                              const double yhat = f.a + f.b * f.x[row];
                              switch (col % 4) {
                                  case 0: return fmt(f.x[row], 5);
                                  case 1: return fmt(f.y[row], 5);
                                  case 2: return fmt(yhat, 5);
                                  default: return fmt(f.y[row] - yhat, 5);
                              }
                          });
    TMSFNCGrid2->clearContents();
    // Column 0 holds the row names; beside it stand four columns, or eight with Log-log, where the
    // prediction is given in both log and original units.
    setgridsize(TMSFNCGrid2, opt.loglog ? 9 : 5, 1);
    const QStringList headers = opt.loglog ? QStringList{"log10 x", "Pred. log10 y", "Low conf.", "High conf.", "x",
                                                         "Pred. y", "Low conf.", "High conf."}
                                           : QStringList{"x", "Pred. y", "Low conf.", "High conf."};
    for (int c = 0; c < headers.size(); ++c) setgridcell(TMSFNCGrid2, c + 1, 0, headers[c]);

    forecastx = run.firstforecastx;
    forecastrow = run.firstforecastrow;
    numforecast = static_cast<int>(forecastx.length()) - 1;
    // The pooled sums are fields of the window and must start from zero at each showing, or they
    // would add up from one computation to the next.
    Pxx = Pyy = Pxy = 0;
    bool anyfailed = false;  // a failed pair leaves no moments to compare
    for (int i = 1; i <= numreg; ++i) {
        const LinmodRun::Pair& f = fits[static_cast<std::size_t>(i)];
        const int n = f.n;
        // The field is overwritten by each pair and ends with the flag of the last one, so the
        // failure of an earlier pair is remembered in anyfailed.
        error = f.error;
        if (error != 0) anyfailed = true;
        // After a failed fit the labels keep their former numbers, in line with the results, which
        // keep the former estimates.
        if (error == 0 && numreg == 1) {
            slopeLabel->setText(fmt(results.bvec[1], 5));
            intLabel->setText(fmt(results.avec[1], 5));
        }
        // Unchecking the box here would trigger a plot before the predictions below are computed;
        // the plot further down shows the new state anyway.
        if (i == 1) {
            const QSignalBlocker block(predictionsCheck);
            if (numforecast == 0) predictionsCheck->setChecked(false);
            predictionsCheck->setEnabled(numforecast > 0);
        }
        // Multiplying by n - 1 turns a variance or covariance back into a sum about the mean,
        // which can be added over pairs: n = 5 with a variance of 2 contributes 8.
        Pxx += (n - 1) * accum.s2xi[i];
        Pyy += (n - 1) * accum.s2yi[i];
        Pxy += (n - 1) * accum.sxyi[i];
    }

    // Predictions for the rows of pair 1 whose y is missing.
    setgridsize(TMSFNCGrid2, opt.loglog ? 9 : 5, numforecast + 1);
    // Sized for entries 1 to numforecast, matching forecastx and forecastrow. With no forecasts
    // they have length 1 and the loops below do not run.
    forecasty.setlength(numforecast + 1);
    forecastlo.setlength(numforecast + 1);
    forecasthi.setlength(numforecast + 1);
    // The rows' names label the predictions; reading those of every row
    // takes long on a large table, so only when there are predictions.
    QStringList names, symbols;
    TarrayCol colours;
    if (numforecast > 0) pairrows(1, names, symbols, colours);
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    for (int j = 1; j <= numforecast; ++j) {
        // The row counts from 1 and the names from 0, hence row - 1.
        const int row = forecastrow[j];
        setgridcell(TMSFNCGrid2, 0, j, row - 1 < names.size() ? names[row - 1] : QString());
        const double raw = forecastx[j];
        // Without Log-log any x can be predicted; with it x must be positive. An invalid row keeps
        // its place in the arrays, so index j still means the same row in the grid and in the
        // plot.
        const bool valid = !opt.loglog || raw > 0;
        const double x = opt.loglog ? (valid ? std::log10(raw) : MISSING) : raw;
        if (!valid) {
            // No logarithm of a non-positive x: no prediction.
            forecasty[j] = forecastlo[j] = forecasthi[j] = MISSING;
            continue;
        }
        const Prediction p = predict(results, opt.zeroInter, x);
        forecasty[j] = p.y;
        forecastlo[j] = p.lo;
        forecasthi[j] = p.hi;
        if (!opt.loglog) {
            setgridcell(TMSFNCGrid2, 1, j, myfloat(x, 6, 2, dsep));
            setgridcell(TMSFNCGrid2, 2, j, myfloat(p.y, 15, 0, 0));
            setgridcell(TMSFNCGrid2, 3, j, myfloat(p.lo, 15, 0, 0));
            setgridcell(TMSFNCGrid2, 4, j, myfloat(p.hi, 15, 0, 0));
        } else {
            // Raising 10 to the three log values gives the original units. The limits are
            // converted one by one and so lose their symmetry: 1 and 3 around 2 become 10 and 1000
            // around 100.
            const double cells[8] = {x, p.y, p.lo, p.hi, raw, std::pow(10.0, p.y), std::pow(10.0, p.lo),
                                     std::pow(10.0, p.hi)};
            for (int c = 0; c < 8; ++c) setgridcell(TMSFNCGrid2, c + 1, j, myfloat(cells[c], 6, 2, dsep));
        }
    }

    // All combos go back to the first pair without signals; the calls that follow then fill each
    // report and plot once, whether or not an index changed. The prepared residuals depend on
    // this, being those of pair 1.
    for (QComboBox* c : {pairCombo, pairCombo2, pairCombo3, pairComboANOVA}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(0);
    }
    fillstats();
    fillanova();
    fillresidualstats();
    columnsplot();
    columnsplot2();
    fillcompare(anyfailed);
    TabControl1->update();
}

// Gathers the moments of all pairs for the test of equal slopes. It needs the pooled sums that
// showfits has just added up.
void TlinmodForm::fillcompare(bool anyfailed) {
    // A failed pair has no valid moments, and comparing the rest with it would give a result that
    // looks genuine.
    if (numreg >= 2 && anyfailed) {
        compare_HTMLText->setReport("Comparison of slopes needs a successful fit of every pair");
        return;
    }
    SlopeMoments m;
    m.k = numreg;
    m.n = results.n1vec;
    m.s2x = accum.s2xi;
    m.s2y = accum.s2yi;
    m.sxy = accum.sxyi;
    m.sumx = accum.sumx;
    m.sumy = accum.sumy;
    m.sumxx = accum.sumxx;
    m.sumyy = accum.sumyy;
    m.sumxy = results.sumxyvec;
    m.Pxx = Pxx;
    m.Pyy = Pyy;
    m.Pxy = Pxy;
    // The comparison writes its numbers in the locale's own format.
    compare_HTMLText->setReport(compareslopes(m, options(), 0));
}

// The combo counts from 0 and the result slots from 1, hence idx + 1. An empty combo has index -1
// and leaves the report as it is.
void TlinmodForm::fillstats() {
    const int idx = pairCombo->currentIndex();
    if (idx < 0 || idx >= numreg) return;
    stat_HTMLText->setReport(statsreport(results, idx + 1, options(), reporttext(pairCombo->currentText()), resultformat()));
}

void TlinmodForm::fillanova() {
    const int idx = pairComboANOVA->currentIndex();
    if (idx < 0 || idx >= numreg) return;
    anova_HTMLText->setReport(anovareport(results, idx + 1, options(), reporttext(pairComboANOVA->currentText()), resultformat()));
}

void TlinmodForm::fillresidualstats() {
    const int idx = pairCombo2->currentIndex();
    if (idx < 0 || idx >= numreg) return;
    res_HTMLText->setReport(residualreport(results, idx + 1, resultformat()));
    TabControl1->update();
}

// Draws pair by pair: points and labels, the line, the bands asked for, then the prediction marks
// of pair 1. The function is also handed to the paint box as the way to draw the plot again, so it
// must take everything from the window's fields and controls, and do without the objects in made_
// once those are gone.
void TlinmodForm::columnsplot() {
    if (!columns) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // The defaults are set on a fresh graph alone, so a redraw does not undo what was changed in
    // the graph settings.
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
    }
    const LinmodOptions opt = options();
    const bool single = columns->numcolumns == 1;
    // Lines and points of colours that show on white.
    const std::vector<serieslook> palette = strokedseries(numreg, g.discretecolorscheme);
    auto logname = [&opt](const QString& name) { return opt.loglog ? "log10 " + name : name; };
    if (numreg == 1) {
        if (single) {
            g.xlabeltext = logname("i");
            g.ylabeltext = logname(QString::fromStdString(columns->columnlist[0]->name));
        } else {
            g.xlabeltext = logname(QString::fromStdString(columns->columnlist[0]->name));
            g.ylabeltext = logname(QString::fromStdString(columns->columnlist[1]->name));
        }
    } else {
        g.xlabeltext = opt.loglog ? "log10 x" : "x";
        g.ylabeltext = opt.loglog ? "log10 y" : "y";
    }
    // The legend is rebuilt at each drawing, otherwise its entries would pile up. Its texts are
    // appended in pair order, while the colours are stored from slot 1.
    g.legend = numreg > 1;
    g.legendstringlist = QStringList();
    g.legendcolors.setlength(numreg + 1, 0u);
    setscale(g);
    for (int i = 1; i <= numreg; ++i) {
        TarrayD x, y;
        pairpoints(i, x, y);
        // The rows' names, symbols and colours, read only when the points
        // are drawn here or predictions are marked (reading those of
        // hundreds of thousands of rows takes a tenth of a second).
        QStringList names, symbols;
        TarrayCol colours;
        bool rowsread = false;
        // Reads the rows at the first request and remembers it, since both the points and the
        // prediction marks may ask for them.
        auto readrows = [&] {
            if (!rowsread) pairrows(i, names, symbols, colours);
            rowsread = true;
        };
        const TColor ci = palette[static_cast<std::size_t>(i - 1)].colour;
        // The points and labels made with the fits, when they were made
        // for what this plot shows (the palette of a graph's own colour
        // scheme differs from the scratch graph's default).
        grobjectlist* rows = made_ && made_->loglog == opt.loglog && made_->labels == labelsCheck->isChecked() &&
                                     made_->numreg == numreg && (numreg == 1 || g.discretecolorscheme == made_->scheme) &&
                                     static_cast<std::size_t>(i) < made_->rows.size() &&
                                     !made_->rows[static_cast<std::size_t>(i)].empty()
                                 ? &made_->rows[static_cast<std::size_t>(i)]
                                 : nullptr;
        if (numreg > 1) {
            g.legendstringlist << QString::fromStdString(columns->columnlist[2 * i - 1]->name);
            g.legendcolors[i] = ci;
        }
        // The prepared list already contains the labels behind the points, so both are drawn again
        // just in the other branch.
        if (rows) {
            takeobjects(g, *rows);
        } else {
            readrows();
            if (numreg == 1)
                plotsymbols(g, x, y, 2, symbols, names, colours, false);
            else
                plotxy(g, x, y, ci, false);
            plotlabels(g, x, y, blue, names, labelsCheck->isChecked(), false);
        }
        const TColor line = numreg == 1 ? red : ci;
        // The names are swapped against the result arrays: a is the slope, from bvec, and b the
        // intercept, from avec.
        const double a = results.bvec[i], b = results.avec[i];
        const double minx = results.minxvec[i], maxx = results.maxxvec[i];
        // The line spans the x range of the fitted points and does not extend beyond the data.
        // With slope 2, intercept 1 and x from 0 to 10 it runs from (0, 1) to (10, 21).
        addline(g, minx, b + a * minx, maxx, b + a * maxx, 2, line,
                numreg == 1 ? dashstyle::Solid : seriesdash(palette[static_cast<std::size_t>(i - 1)].round), -1);
        TarrayD bx, lo, hi;
        // Each band function resizes and overwrites the same three arrays, so a band must be drawn
        // before the next is computed.
        if (confidenceCheck->isChecked()) {
            regressionband(results, i, opt.zeroInter, bx, lo, hi);
            addband(g, bx, lo, hi, line, blue);
        }
        if (bootconfCheck->isChecked()) {
            bootstrapband(results, i, bx, lo, hi);
            addband(g, bx, lo, hi, line, green);
        }
        if (forecastCheck->isChecked()) {
            forecastband(results, i, opt.zeroInter, bx, lo, hi);
            addband(g, bx, lo, hi, line, brown);
        }
        // forecasty and its limits were computed for pair 1 and mean nothing for the others.
        if (i == 1 && predictionsCheck->isChecked()) {
            // Needed even when the prepared points were taken, because those carry no names or
            // colours for the marks.
            readrows();
            for (int j = 1; j <= numforecast && j < static_cast<int>(forecasty.length()); ++j) {
                // Repeats the conversion done in showfits, so a non-positive x becomes missing
                // here just as its predicted y is missing there.
                const double fx = opt.loglog ? (forecastx[j] > 0 ? std::log10(forecastx[j]) : MISSING) : forecastx[j];
                const int row = forecastrow[j];
                const QString sym = row - 1 < symbols.size() ? symbols[row - 1] : QString("Dot");
                const QString name = row - 1 < names.size() ? names[row - 1] : QString();
                const TColor col = row < static_cast<int>(colours.length()) ? colours[row] : black;
                addsymbol(g, fx, forecasty[j], 2, sym, name, col);
                addvertbarline(g, forecastlo[j], forecasthi[j], fx, 2, col, dashstyle::Solid);
            }
        }
    }
    // Scaling comes last so that the axes also take in the bands and the prediction bars, not just
    // the points.
    autoscale(g, true, true);
    PaintBox1->endplot();
}

// Draws the residuals of the pair chosen in its own combo, as a scatter against x or as a
// histogram. Like columnsplot it is passed on as its own redraw and works from the stored results.
void TlinmodForm::columnsplot2() {
    if (!columns) return;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { columnsplot2(); }, &fresh);
    setscale(g);
    const int idx = pairCombo3->currentIndex();
    // Before the combo is filled there is no pair to show, but the plot that was begun must still
    // be ended.
    if (idx < 0 || idx >= numreg) {
        PaintBox2->endplot();
        return;
    }
    const int i = idx + 1;
    const bool histogram = res_histRadio->isChecked();
    // A normal curve or a density belongs to the histogram and labels to the scatter, so the boxes
    // without effect are disabled.
    normalCheck->setEnabled(histogram);
    kernelCheck->setEnabled(histogram);
    labelsCheck2->setEnabled(!histogram);
    const bool loglog = loglogCheck->isChecked();
    if (histogram) {
        g.xlabeltext = "Residual";
        g.ylabeltext = "Frequency";
    } else {
        const QString name = QString::fromStdString(columns->columnlist[columns->numcolumns == 1 ? 0 : 2 * i - 2]->name);
        g.xlabeltext = loglog ? "log10 " + name : name;
        g.ylabeltext = "Residual";
    }
    // With no residual present the previous range is kept and just the number of bins changes.
    const auto setbins = [this](const ResidualBins& h) {
        if (h.any) {
            startbin = h.start;
            endbin = h.end;
        }
        numbins = h.bins;
    };
    // The prepared residuals fit one case: the scatter of pair 1 with the same Log-log and label
    // settings, not yet taken. In any other case they are worked out again from the stored line.
    if (!histogram && made_ && i == 1 && !made_->histogram && made_->loglog == loglog &&
        made_->labels2 == labelsCheck2->isChecked() && !made_->residuals.empty()) {
        // Made with the fits for these options, with their bins.
        setbins(made_->bins);
        takeobjects(g, made_->residuals);
    } else {
        TarrayD x, y;
        // Keeps a slot for each row, so the residuals line up with the names and colours read
        // further down.
        pairpoints(i, x, y);
        const TarrayD e = residualsof(x, y, results.avec[i], results.bvec[i]);
        const ResidualBins h = residualbins(e);
        setbins(h);
        if (histogram) {
            // Without any residual there is no range to divide into bins, so no bars are drawn.
            if (h.any)
                plothistogram(g, e, 0, 1, 0, numbins, startbin, endbin, normalCheck->isChecked(),
                              kernelCheck->isChecked(), false, false, false);
        } else {
            QStringList names, symbols;
            TarrayCol colours;
            pairrows(i, names, symbols, colours);
            plotsymbols(g, x, e, 1, symbols, names, colours, false);
            plotlabels(g, x, e, blue, names, labelsCheck2->isChecked(), false);
        }
    }
    // The residuals' scatter shares this graph: only the histogram's counts
    // are numbered in whole steps.
    numbercounts(g, histogram);
    if (histogram)
        autoscalehistogram(g, false);
    else
        autoscale(g, true, true);
    // Must follow the scaling, which determines the ends of the x axis used here. In the scatter
    // this is the line of zero residual: points above it lie above the fitted line.
    addline(g, g.xscalestart, 0, g.xscaleend, 0, 1, black, dashstyle::Solid, -1);
    PaintBox2->endplot();
}

}  // namespace stelk
