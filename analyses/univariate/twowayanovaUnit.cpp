/*
 * Shows a two-way analysis of variance in a window with a report, a graph of cell means and a
 * table of Tukey comparisons. execute checks the selection's shape and passes it to showfor, which
 * stores it in arr, runs the virtual twoanova and draws the graph only if that succeeds. twoanova
 * leaves r, c and meang in the form, and columnsplot reads them together with the names in arr, so
 * the analysis has to come before the graph. The base form and the plotting functions know nothing
 * of the design; a derived window supplies its own twoanova.
 */
#include "analyses/univariate/twowayanovaUnit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

// Keeps the order, so the name of level code 1 stays at index 0, where plotmeans and twowayposthoc
// look for it.
QStringList tostringlist(const TStringList& names) {
    QStringList l;
    for (const std::string& s : names) l << QString::fromStdString(s);
    return l;
}

// Fills tab with the created widgets and returns a page without a parent; the caller hands it over
// by adding it to a tab widget. The lambdas keep copies of replot, so what it captures must live
// as long as the page.
QWidget* buildmeanstab(MeansGraphTab& tab, QSize startsize, const std::function<void()>& replot) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    tab.PaintBox1 = new grpaintbox(startsize, page);
    row->addWidget(tab.PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    auto* order = new QGroupBox("Factor order", page);
    order->setObjectName("factorGroup");
    auto* orderLayout = new QVBoxLayout(order);
    tab.ARadio = new QRadioButton("Factor A", order);
    tab.ARadio->setObjectName("ARadio");
    // Set before the signals are connected below, so choosing the default does not call replot.
    tab.ARadio->setChecked(true);
    tab.BRadio = new QRadioButton("Factor B", order);
    tab.BRadio->setObjectName("BRadio");
    orderLayout->addWidget(tab.ARadio);
    orderLayout->addWidget(tab.BRadio);
    panel->addWidget(order);
    tab.flipCheck = new QCheckBox("Flip axes", page);
    tab.flipCheck->setObjectName("flipCheck");
    panel->addWidget(tab.flipCheck);
    tab.graphsetButton = new QPushButton("Graph settings", page);
    tab.graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(tab.graphsetButton);
    panel->addStretch();
    row->addLayout(panel);

    // Only the button that became selected redraws, so one change draws once.
    QObject::connect(tab.ARadio, &QRadioButton::toggled, page, [replot](bool on) { if (on) replot(); });
    QObject::connect(tab.BRadio, &QRadioButton::toggled, page, [replot](bool on) { if (on) replot(); });
    QObject::connect(tab.flipCheck, &QCheckBox::toggled, page, [replot](bool) { replot(); });
    // The lambda captures this copy of the pointer and not tab, because the caller's MeansGraphTab
    // may be a local that is gone when the button is clicked.
    grpaintbox* box = tab.PaintBox1;
    QObject::connect(tab.graphsetButton, &QPushButton::clicked, page, [box] { box->showsettings(); });
    return page;
}

void plotmeans(grpaintbox* box, const TarrayDD& meang, int r, int c, const QStringList& anames,
               const QStringList& bnames, const QString& dataname, bool axisA, bool flip, Tprocedure replot) {
    // beginplot reports through fresh whether the defaults are to be applied, so other redraws
    // leave the axes and xlabels settings alone.
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = true;
    }
    g.legend = true;
    // Both factor orders share the code below by swapping counts and names here. With r = 2 and c
    // = 3, axisA gives 2 categories and 3 lines; otherwise there are 3 categories and 2 lines.
    const int kaxis = axisA ? r : c, kline = axisA ? c : r;
    const QStringList& axisnames = axisA ? anames : bnames;
    const QStringList& linenames = axisA ? bnames : anames;
    // Lines of colours that show on white, each with a symbol of its own.
    const std::vector<serieslook> colours = strokedseries(kline, g.discretecolorscheme);
    // Levels count from 1 and the palette from 0; a level beyond the end of the palette is drawn
    // black.
    auto colour = [&](int l) { return l - 1 < static_cast<int>(colours.size()) ? colours[static_cast<std::size_t>(l - 1)].colour : colBlack; };
    setscale(g);
    g.flipaxes = flip;
    g.M = kaxis;
    g.legendcolors.setlength(kline + 1, 0);
    g.xlabelstringlist.clear();
    // A level without a name gets an empty label, so there is still one entry per category.
    for (int i = 1; i <= kaxis; ++i) g.xlabelstringlist << (i - 1 < axisnames.size() ? axisnames[i - 1] : QString());
    for (int l = 1; l <= kline; ++l) {
        g.legendstringlist << (l - 1 < linenames.size() ? linenames[l - 1] : QString());
        g.legendcolors[l] = colour(l);
        TarrayD values(kaxis + 1, 0.0);
        // meang is always indexed by A first and B second, so the subscripts change places with
        // the factor order.
        for (int i = 1; i <= kaxis; ++i) values[i] = axisA ? meang[i][l] : meang[l][i];
        plotlines(g, values, 1, colour(l), dashstyle::Solid, flip, -1);
        for (int i = 1; i <= kaxis; ++i)
            addsymbol(g, flip ? values[i] : i, flip ? i : values[i], 2, symbolname((l - 1) % 16), QString(),
                      colour(l));
    }
    autoscale(g, true, true);
    // The means axis carries the data column's name; a title of ours left
    // on the other axis by an earlier drawing goes.
    if (flip) {
        // Categories lie at 1 to kaxis, so the limits leave one unit free at either end: 3
        // categories run from 0 to 4. This follows autoscale so that these limits stand.
        g.yscalestart = 0;
        g.yscaleend = kaxis + 1;
        g.xlabeltext = dataname;
        if (g.ylabeltext == dataname) g.ylabeltext.clear();
    } else {
        g.xscalestart = 0;
        g.xscaleend = kaxis + 1;
        g.ylabeltext = dataname;
        if (g.xlabeltext == dataname) g.xlabeltext.clear();
    }
    // Repeated because the axis limits have changed since the first call.
    setscale(g);
    box->endplot();
    // Every category keeps its whole name: a box too small for them at the
    // least text size keeps the size they need, and its place scrolls.
    keepcategoryroom(box);
}

namespace {

void showgridtable(QTableWidget* grid, const GridTable& t) {
    grid->setUpdatesEnabled(false);
    // The old items go first, since cells with fill 0 are skipped below and are given no colour.
    grid->clearContents();
    setgridsize(grid, t.cols, t.rows);
    for (int row = 0; row < t.rows; ++row)
        for (int col = 0; col < t.cols; ++col) {
            setgridcell(grid, col, row, t.at(col, row));
            if (t.fillat(col, row) != 0) setgridfill(grid, col, row, t.fillat(col, row));
        }
    grid->setUpdatesEnabled(true);
}

}  // namespace

TtwowaymeansForm::TtwowaymeansForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                                   QSize plotsize)
    : TanalysisForm(owner, caption, helppage, size) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    anova_HTMLText = new TreportView;
    anova_HTMLText->setObjectName("anova_HTMLText");
    // The table of the test shows whole.
    anova_HTMLText->fitcontent(true);
    anova_HTMLText->setReport("Computing ...");
    TabControl1->addTab(anova_HTMLText, "Two-way ANOVA");

    // Only a carrier for the pointers, which are copied into the form's own members below.
    MeansGraphTab tab;
    TabControl1->addTab(buildmeanstab(tab, plotsize, [this] { columnsplot(); }), "Graph of means");
    PaintBox1 = tab.PaintBox1;
    ARadio = tab.ARadio;
    BRadio = tab.BRadio;
    flipCheck = tab.flipCheck;
    graphsetButton = tab.graphsetButton;
    contentLayout()->addWidget(TabControl1);
}

// The cases follow the order in which the tabs were added: report, graph, then the tab a derived
// window may add.
QWidget* TtwowaymeansForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
    case 0:
        return anova_HTMLText;
    case 1:
        return PaintBox1;
    default:
        return thirdtab_;
    }
}

// Takes over the selection. arr must be set before twoanova, which reads it; when that refuses, it
// has already given its message and the window is not shown from here.
void TtwowaymeansForm::showfor(TmyarrayP fresh) {
    arr = std::move(fresh);
    if (!twoanova()) return;
    columnsplot();
    TabControl1->update();
    show();
}

void TtwowaymeansForm::columnsplot() {
    // Nothing is drawn until a selection has been analysed; r stays 0 until the first success.
    if (!arr || r == 0) return;
    const QString dataname = arr->colnames.empty() ? QString() : QString::fromStdString(arr->colnames[0]);
    plotmeans(PaintBox1, meang, r, c, tostringlist(arr->group1names), tostringlist(arr->group2names), dataname,
              ARadio->isChecked(), flipCheck->isChecked(), [this] { columnsplot(); });
}

TtwowayANOVAForm::TtwowayANOVAForm(QWidget* owner)
    : TtwowaymeansForm(owner, "Two-way ANOVA", "twowayanova.html", QSize(649, 447), QSize(489, 380)) {
    auto* posthocPage = new QWidget;
    auto* v = new QVBoxLayout(posthocPage);
    posthocCombo = new QComboBox;
    posthocCombo->setObjectName("posthocCombo");
    for (const char* caption : twowayPosthocCaptions) posthocCombo->addItem(caption);
    v->addWidget(posthocCombo);
    TMSFNCGrid2 = makeResultGrid("TMSFNCGrid2");
    setgridsize(TMSFNCGrid2, 4, 1);
    v->addWidget(TMSFNCGrid2, 1);
    TabControl1->addTab(posthocPage, "Tukey's post-hoc");
    // Lets currentOutput return the grid while this tab is in front.
    thirdtab_ = TMSFNCGrid2;

    anovaCombo = new QComboBox(this);
    anovaCombo->setObjectName("anovaCombo");
    for (const char* caption : twowayDesignCaptions) anovaCombo->addItem(caption);
    // Places the design list in the button row, found through the close button. If that item is
    // not a box layout, the list stays a child of the form outside the row.
    if (auto* bottom = qobject_cast<QBoxLayout*>(closeButton->parentWidget()->layout()->itemAt(1)->layout()))
        bottom->insertWidget(4, anovaCombo);

    // Connected after the lists are filled, because adding the first item to an empty combo box
    // changes its index and would start an analysis.
    connect(anovaCombo, &QComboBox::currentIndexChanged, this, &TtwowayANOVAForm::anovaComboChange);
    connect(posthocCombo, &QComboBox::currentIndexChanged, this, &TtwowayANOVAForm::posthocComboChange);
}

TtwowayANOVAForm::~TtwowayANOVAForm() = default;

void TtwowayANOVAForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // The F tests divide by the mean squares.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    if (fresh->numrows < 4 || fresh->numcolumns != 1 || fresh->numgroups != 2) {
        showError("Must have at least 4 rows and exactly 3 columns (two group columns, one data)");
        mainForm->freearray(fresh);
        return;
    }
    // Ownership moves to the form here, so unlike the refusal above this path does not free the
    // selection.
    showfor(std::move(fresh));
}

bool TtwowayANOVAForm::twoanova() {
    if (!arr) return false;
    TwowayInput in;
    in.values.setlength(arr->numrows + 1, MISSING);
    for (int i = 1; i <= arr->numrows; ++i) in.values[i] = arr->arr[i][1];
    in.acodes = arr->group1nums;
    in.bcodes = arr->group2nums;
    in.aname = QString::fromStdString(arr->group1name);
    in.bname = QString::fromStdString(arr->group2name);
    // The list index is the enum value, so the captions must stay in the order of TwowayDesign;
    // the same holds for TwowayPosthoc below.
    const auto design = static_cast<TwowayDesign>(anovaCombo->currentIndex());
    const NumFormat fmt = resultformat();
    TwowayAnovaResult res;
    try {
        res = computetwoanova(in, design, fmt);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    // Reached only when nothing was thrown, so a refused analysis leaves the earlier numbers, grid
    // and report in place.
    M = res.M;
    r = res.r;
    c = res.c;
    meang = res.meang;
    // The Tukey table is defined for crossed designs only, so a nested design hides the grid
    // instead of filling it.
    if (isnested(design)) {
        TMSFNCGrid2->setVisible(false);
    } else {
        TMSFNCGrid2->setVisible(true);
        showgridtable(TMSFNCGrid2, twowayposthoc(res, static_cast<TwowayPosthoc>(posthocCombo->currentIndex()),
                                                 tostringlist(arr->group1names), tostringlist(arr->group2names), fmt));
    }
    anova_HTMLText->setReport(res.report);
    return true;
}

void TtwowayANOVAForm::anovaComboChange() {
    twoanova();
    TabControl1->update();
}

// The result is local to twoanova, so another choice of comparisons repeats the whole analysis on
// the stored selection.
void TtwowayANOVAForm::posthocComboChange() { twoanova(); }

}  // namespace stelk
