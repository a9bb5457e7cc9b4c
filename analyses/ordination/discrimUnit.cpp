/*
 * Runs a canonical variates analysis on the selected rows and columns and shows it as a plot and
 * five tables. One method fetches and checks the data, computes into local storage, then adopts
 * array and result together, sets the controls and calls the drawing and filling methods. Those
 * methods read the adopted array and result, return at once while no result is marked as computed,
 * and are called again by the check boxes, radio buttons and selectors. Two groups give a single
 * axis and are drawn as histograms; three or more give a scatter of two chosen axes.
 */
#include "analyses/ordination/discrimUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/ordinationpages.h"
#include "forms/scoreplot.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// Alpha is the high byte, then red, green and blue, so both colours are fully opaque.
constexpr TColor blue = 0xFF0000FFu, red = 0xFFFF0000u;

// Turns the 1-based int counters into container indexes. A negative value would wrap to a huge
// index, so callers check the range first.
std::size_t sz(int n) { return static_cast<std::size_t>(n); }

QString num(double x, int precision) { return mainForm->myfloat(x, precision, 2); }

}  // namespace

// Builds the tabs in display order and connects most signals at the end, so the starting values
// set on the way trigger no filling or drawing of a result that does not exist yet.
TdiscrimForm::TdiscrimForm(QWidget* owner)
    : TordinationForm(owner, "Discriminant analysis", "discriminant.html", QSize(640, 480)) {
    // Plot: the graph with axes, bins, layers and the eigenvalue panel.
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(480, 414), "PaintBox1", &panel);
    panel->addWidget(new QLabel("X axis:"));
    pc1Combo = new QComboBox;
    pc1Combo->setObjectName("pc1Combo");
    panel->addWidget(pc1Combo);
    yaxisLabel = new QLabel("Y axis:");
    panel->addWidget(yaxisLabel);
    pc2Combo = new QComboBox;
    pc2Combo->setObjectName("pc2Combo");
    panel->addWidget(pc2Combo);
    binsLabel = new QLabel("Bins:");
    panel->addWidget(binsLabel);
    binsSpin = new QSpinBox;
    binsSpin->setObjectName("binsSpin");
    binsSpin->setRange(1, 100);
    binsSpin->setValue(10);
    panel->addWidget(binsSpin);
    // Shared by the layer check boxes. It may fire while the window is still being built, which is
    // harmless because columnsplot() returns until a result is computed.
    const auto replot = [this] { columnsplot(); };
    addscatterlayers(panel, replot,
                     {ScoreLayer::Ellipses, ScoreLayer::Hulls, ScoreLayer::RowLabels, ScoreLayer::GroupLabels,
                      ScoreLayer::Legend});
    biplotCheck = addlayerbox(panel, "Biplot", "biplotCheck", replot);
    // The groups are what the analysis separates: the plot names them from
    // the start.
    grouplegendCheck->setChecked(true);

    auto* eig = new QGridLayout;
    eig->addWidget(new QLabel("Axis"), 0, 0);
    eig->addWidget(new QLabel("Eigval"), 0, 1);
    eig->addWidget(new QLabel("Percent"), 0, 2);
    // These hold the addresses of the members, so the loop below can create each label and store
    // it in its own member. In execute() the arrays of the same names hold the labels themselves.
    QLabel** evalues[4] = {&e1Label, &e2Label, &e3Label, &e4Label};
    QLabel** pvalues[4] = {&p1Label, &p2Label, &p3Label, &p4Label};
    for (int k = 0; k < 4; ++k) {
        auto* axis = new QLabel(QString::number(k + 1));
        *evalues[k] = new QLabel;
        (*evalues[k])->setObjectName(QString("e%1Label").arg(k + 1));
        *pvalues[k] = new QLabel;
        (*pvalues[k])->setObjectName(QString("p%1Label").arg(k + 1));
        eig->addWidget(axis, k + 1, 0);
        eig->addWidget(*evalues[k], k + 1, 1);
        eig->addWidget(*pvalues[k], k + 1, 2);
        // Keeps the three widgets of an axis together, so that a row of the eigenvalue panel is
        // hidden or shown as a whole.
        eigrow[k] = {axis, *evalues[k], *pvalues[k]};
    }
    panel->addLayout(eig);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    scoreGrid = addvirtualgridtab("Scores", "scoreGrid");

    auto* loadPage = new QWidget;
    auto* loadBox = new QVBoxLayout(loadPage);
    auto* matrixBox = new QGroupBox("Matrix");
    auto* matrixRow = new QHBoxLayout(matrixBox);
    matCRadio = new QRadioButton("C");
    matCRadio->setObjectName("matCRadio");
    matCRadio->setChecked(true);
    matWCRadio = new QRadioButton("WcovC");
    matWCRadio->setObjectName("matWCRadio");
    matrixRow->addWidget(matCRadio);
    matrixRow->addWidget(matWCRadio);
    matrixRow->addStretch();
    loadBox->addWidget(matrixBox);
    loadGrid = makeResultGrid("loadGrid", loadPage);
    loadBox->addWidget(loadGrid, 1);
    addtab(loadPage, "Loadings", loadGrid);

    classGrid = addvirtualgridtab("Classifier", "classGrid");

    auto* confusPage = new QWidget;
    auto* confusRow = new QHBoxLayout(confusPage);
    confusGrid = makeResultGrid("confusGrid", confusPage);
    confusRow->addWidget(confusGrid, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel("Rows: Given groups"));
    side->addWidget(new QLabel("Columns: Predicted grps"));
    jackCheck = new QCheckBox("Jackknifed");
    jackCheck->setObjectName("jackCheck");
    side->addWidget(jackCheck);
    side->addWidget(new QLabel("% correctly classified:"));
    percLabel = new QLabel;
    percLabel->setObjectName("percLabel");
    side->addWidget(percLabel);
    side->addStretch();
    confusRow->addLayout(side);
    addtab(confusPage, "Confusion matrix", confusGrid);

    centroidGrid = addgridtab("Centroids", "centroidGrid");

    connect(pc1Combo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(pc2Combo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    // numbins, not the spin box, is what the histogram reads. execute() changes the box with its
    // signals blocked and therefore sets numbins itself.
    connect(binsSpin, &QSpinBox::valueChanged, this, [this](int v) {
        numbins = v;
        columnsplot();
    });
    connect(jackCheck, &QCheckBox::toggled, this, [this] { fillconfustable(); });
    // Switching the matrix toggles both radio buttons, one off and one on. Acting only on the one
    // turned on fills the table once per switch.
    connect(matCRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) filloadtable();
    });
    connect(matWCRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) filloadtable();
    });
}

TdiscrimForm::~TdiscrimForm() = default;

namespace {

// Whether the rows' own colours leave the groups apart: false where every
// row of a group shares one colour with every row of the other groups (the
// sheet's default black, or one colour given to all).
bool coloursapart(const Tmyarray& a) {
    // The first grouped row's colour is the reference, and one grouped row that differs is enough,
    // even inside a single group: black, black, red gives true whichever groups the three rows
    // belong to. Rows without a valid group are ignored.
    std::optional<TColor> first;
    for (int r = 1; r <= a.numrows; ++r) {
        const int grp = a.group1nums[r];
        if (grp < 1 || grp > a.numgroups1) continue;
        if (!first) first = a.rowcolors[r];
        if (a.rowcolors[r] != *first) return true;
    }
    return false;
}

// The one symbol every grouped row shares, or none where the rows' symbols
// tell some groups apart.
std::optional<QString> sharedsymbol(const Tmyarray& a, const QStringList& symbols) {
    std::optional<QString> first;
    for (int r = 1; r <= a.numrows; ++r) {
        const int grp = a.group1nums[r];
        if (grp < 1 || grp > a.numgroups1) continue;
        // The list counts from 0 and the rows from 1. A list shorter than the rows yields an empty
        // string here, which is compared like any other symbol name.
        const QString s = symbols.value(r - 1);
        if (!first) first = s;
        if (s != *first) return std::nullopt;
    }
    return first;
}

// Looks the kind up among the known symbols and falls back to the first symbol's name when none
// matches.
QString nameofsymbol(otype kind) {
    for (int i = 0; i < symbolcount; ++i)
        if (symbolkind(i) == kind) return symbolname(i);
    return symbolname(0);
}

}  // namespace

// Group codes start at 1, the name vector at 0. A code outside the names, or a call before there
// is an array, gives an empty string, so table cells can pass a code unchecked.
QString TdiscrimForm::groupname(int g) const {
    if (!arr || g < 1 || g > static_cast<int>(arr->group1names.size())) return QString();
    return QString::fromStdString(arr->group1names[sz(g - 1)]);
}

// Until adoptarray(), the fetched data belongs to this call alone: each way out before that hands
// it to refuse() or frees it, and the window keeps its earlier array and result.
void TdiscrimForm::execute() {
    // While a computation lets the event loop run, its data is in use.
    if (processing) return;
    // The discriminant divides by the pooled within-group covariances.
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    // No selection came back, so there is nothing to free.
    if (!fresh) return;
    const int rows = fresh->numrows, cols = fresh->numcolumns;
    if (rows < 4 || cols < 2) return refuse(fresh, "Must have at least 4 rows and 2 columns");
    // At least one more row than columns is required: 5 columns need 6 rows or more.
    if (cols >= rows) return refuse(fresh, "Need more cases than variables");
    if (fresh->numgroups1 < 2) return refuse(fresh, "Must have at least two groups");
    // The pooled within-group matrix needs more grouped rows than groups
    // (its divisor is their difference).
    if (cvagroupedrows(fresh->group1nums, rows, fresh->numgroups1) <= fresh->numgroups1)
        return refuse(fresh, "Must have more rows with a group than groups");
    // Missing cells take their column's mean: a column without a value has
    // none to take (as a constant it would leave the covariances singular).
    if (const QString r = emptycolumnrefusal(fresh->arr, rows, cols, fresh->colnames); !r.isEmpty())
        return refuse(fresh, r);
    // Must come after the check for empty columns, since each column needs at least one value to
    // have a mean, and before cva(), which accepts no missing values.
    fillmissingmean(fresh->arr);

    // Many rows and columns take a while: the window is shown first, so that
    // its Stop can be reached, and keeps its previous data and results until
    // the new ones are complete.
    show();
    // Computed into a local so that the tables can go on reading res while events are handled.
    // cva() centres the data in place, so the array adopted later holds centred values.
    CvaResult fresult;
    const bool done = runbusy([&](const BusyProgress& progress) {
        fresult = cva(fresh->arr, rows, cols, fresh->group1nums, fresh->numgroups1,
                      [&progress](double share) { progress(static_cast<int>(100 * share)); });
    });
    // The run did not finish, so the fetched array is released and neither it nor the partial
    // result reaches the members.
    if (!done) {
        mainForm->freearray(fresh);
        return;
    }
    adoptarray(std::move(fresh));
    // Both decisions must be made before columnsplot() runs, because it overwrites the row colours
    // and symbols. Judged afterwards, the palette colours would pass for colours of the sheet's
    // own. The shared symbol is kept because the groups of the first palette round get it back.
    groupcolours_ = !coloursapart(*arr);
    sheetsymbol_ = groupcolours_ ? sharedsymbol(*arr, rowsymbols_) : std::nullopt;
    m = arr->numrows;
    n = arr->numcolumns;
    res = std::move(fresult);
    // With 4 columns and 3 groups there are min(4, 2) = 2 axes.
    const int G = arr->numgroups1, K = std::min(n, G - 1);
    preparecontrols(G, K);
    // The total runs over all K axes, while the panel has four rows. Eigenvalues 6, 3, 0.5, 0.3
    // and 0.2 sum to 10 and show 60, 30, 5 and 3 percent; the fifth axis's 2 percent appears
    // nowhere in the panel.
    double total = 0;
    for (int k = 1; k <= K; ++k) total += res.eigenvalues[k];
    QLabel* evalues[4] = {e1Label, e2Label, e3Label, e4Label};
    QLabel* pvalues[4] = {p1Label, p2Label, p3Label, p4Label};
    for (int k = 1; k <= 4; ++k) {
        // preparecontrols() shows rows by the number of groups alone, so this also covers few
        // columns: with 2 columns and 5 groups it shows four rows, and K = 2 hides the last two
        // here.
        if (k > K) {
            for (QWidget* w : eigrow[k - 1]) w->setVisible(false);
            evalues[k - 1]->clear();
            pvalues[k - 1]->clear();
            continue;
        }
        evalues[k - 1]->setText(num(res.eigenvalues[k], 5));
        pvalues[k - 1]->setText(num(100 * res.eigenvalues[k] / total, 4));
    }
    if (G == 2) {
        // Ungrouped rows have scores too, but the histograms leave them out, so they must not
        // widen the range. The list cannot be empty, as more grouped rows than groups were
        // required above.
        std::vector<double> known;
        for (int r = 1; r <= m; ++r)
            if (arr->group1nums[r] >= 1 && arr->group1nums[r] <= G) known.push_back(res.CVscores[r][1]);
        const TarrayD sample = TarrayD::fromRange(known.begin(), known.end());
        numbins = std::max(histbins(sample), 10);
        // One range for both groups, so that their bars share the same bin edges.
        startbin = *std::min_element(known.begin(), known.end());
        endbin = *std::max_element(known.begin(), known.end());
        const QSignalBlocker block(binsSpin);
        binsSpin->setValue(numbins);
        // Read back because the spin box clamps to 1..100: a suggested 130 becomes 100, and plot
        // and box must agree.
        numbins = binsSpin->value();
    }

    // Must precede the calls below, each of which does nothing while this is false.
    computed = true;
    columnsplot();
    fillscoretable();
    filloadtable();
    fillcentroidtable();
    // With errtype 2 the classification is still valid, and only the jackknife column stays blank.
    // With errtype 1 an empty grid replaces whatever an earlier run left there.
    if (res.errtype != 1)
        fillclasstable(res.errtype);
    else
        classGrid->setcells(4, 1, [](int, int) { return QString(); });
    if (res.errtype == 0)
        fillconfustable();
    else {
        confusGrid->clearContents();
        setgridsize(confusGrid, 1, 1);
        percLabel->clear();
    }
    // Said once the tables hold the new result: a message box repaints the
    // window, whose tables read the result as they draw.
    if (res.errtype == 1) showError(cvaSingularWarning);
    if (res.errtype == 2) showError(cvaJackknifeError);
    show();
}

// Fits the controls to the number of axes. At least 2 columns are required, so K is 1 exactly when
// there are two groups, which matches the G == 2 test in columnsplot().
void TdiscrimForm::preparecontrols(int G, int K) {
    for (int k = 2; k <= 4; ++k)
        for (QWidget* w : eigrow[k - 1]) w->setVisible(G >= k + 1);
    for (QWidget* w : eigrow[0]) w->setVisible(true);
    {
        // Clearing and refilling changes the current index. Unblocked, each change would redraw
        // with half-filled selectors.
        const QSignalBlocker b1(pc1Combo), b2(pc2Combo);
        pc1Combo->clear();
        pc2Combo->clear();
        if (K == 1) {
            pc1Combo->addItem("Axis 1");
            pc1Combo->setCurrentIndex(0);
        } else {
            // At most four axes can be plotted, as many as the eigenvalue panel has rows; the
            // tables list all K.
            for (int k = 1; k <= std::min(K, 4); ++k) {
                pc1Combo->addItem(QString("Axis %1").arg(k));
                pc2Combo->addItem(QString("Axis %1").arg(k));
            }
            pc1Combo->setCurrentIndex(0);
            pc2Combo->setCurrentIndex(1);
        }
    }
    const bool single = K == 1;
    yaxisLabel->setVisible(!single);
    pc2Combo->setVisible(!single);
    // These layers need two axes. The legend and group label boxes stay, since the histogram uses
    // them as well.
    for (QWidget* w : {static_cast<QWidget*>(biplotCheck), static_cast<QWidget*>(ellipseCheck),
                       static_cast<QWidget*>(convexCheck), static_cast<QWidget*>(labelsCheck)})
        w->setVisible(!single);
    binsLabel->setVisible(single);
    binsSpin->setVisible(single);
}

// Redraws everything from res and the state of the controls. It also serves as the redraw callback
// given to beginplot(), so it must be repeatable at any time.
void TdiscrimForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Axes are switched on only when beginplot() reports a fresh plot; other redraws leave the
    // setting as it stands.
    if (fresh) g.axes = true;
    const int G = res.G;
    if (G == 2) {
        g.xlabeltext = "Discriminant";
        g.ylabeltext = "Frequency";
        g.centerAx = false;
        g.frame = true;
        setscale(g);
        // The key names each group in the colour of its bars.
        g.legend = grouplegendCheck->isChecked();
        g.grouplegend = false;
        g.legendstringlist = QStringList({groupname(1), groupname(2)});
        // Three entries because the key's colours are used from index 1, with slot 0 idle, while
        // the palette starts at 0.
        g.legendcolors = TarrayCol(3, 0);
        // The bars' colours (plothistogram's palette).
        const std::vector<TColor> palette = getpalette(2, g.discretecolorscheme);
        for (int grp = 1; grp <= 2 && sz(grp) <= palette.size(); ++grp) g.legendcolors[sz(grp)] = palette[sz(grp - 1)];
        for (int grp = 1; grp <= 2; ++grp) {
            std::vector<double> v;
            for (int r = 1; r <= m; ++r)
                if (arr->group1nums[r] == grp) v.push_back(res.CVscores[r][1]);
            const TarrayD sample = TarrayD::fromRange(v.begin(), v.end());
            // Each group starts from its own copies of the common range, so the call below cannot
            // alter startbin or endbin for the second group.
            double lo = startbin, hi = endbin;
            plothistogram(g, sample, grp - 1, 2, 0, numbins, lo, hi, false, false, false, false, false);
            // The name stands at the group's mean score. The test for an empty group also keeps
            // the division below away from zero.
            if (grouplabelsCheck->isChecked() && !v.empty()) {
                double mean = 0;
                for (double s : v) mean += s;
                addtxtcenter(g, mean / static_cast<double>(v.size()), 4, 2, red, groupname(grp), true);
            }
        }
    } else {
        const int a = pc1Combo->currentIndex() + 1, b = pc2Combo->currentIndex() + 1;
        // A selector without a current item reports index -1, which becomes axis 0 here and has no
        // column of scores.
        if (a < 1 || b < 1) return;
        g.xlabeltext = QString("Axis %1").arg(a);
        g.ylabeltext = QString("Axis %1").arg(b);
        g.centerAx = true;
        g.frame = false;
        setscale(g);
        g.legend = grouplegendCheck->isChecked();
        // Slot 0 is unused, so x[r] and y[r] go with row r. Rows without a group are plotted too,
        // as every row has scores.
        TarrayD x(sz(m) + 1), y(sz(m) + 1);
        for (int r = 1; r <= m; ++r) {
            x[r] = res.CVscores[r][a];
            y[r] = res.CVscores[r][b];
        }
        // Rows whose colours do not tell the groups apart take their
        // group's colour of the palette, a shade that shows as a symbol; the
        // ellipses, hulls and legend follow the rows.
        // Past the colours that stay clearly apart as small dots, a group
        // shares its colour with one before it and is told by its round's
        // symbol, where the rows' symbols do not tell the groups apart either.
        if (groupcolours_) {
            // Taken anew on each redraw, so the groups follow the colour scheme currently set. The
            // colours are written into the adopted array, where the layers drawn later find them.
            const std::vector<serieslook> looks = strokedseries(G, g.discretecolorscheme);
            for (int r = 1; r <= m; ++r)
                if (const int grp = arr->group1nums[r]; grp >= 1 && grp <= G) {
                    const serieslook& look = looks[sz(grp - 1)];
                    arr->rowcolors[r] = look.colour;
                    if (sheetsymbol_ && r <= rowsymbols_.size())
                        rowsymbols_[r - 1] = look.round > 0 ? nameofsymbol(seriessymbol(look.round)) : *sheetsymbol_;
                }
        }
        plotscoresymbols(g, x, y);
        if (biplotCheck->isChecked()) {
            // The largest absolute component over both plotted axes, used to bring the vectors
            // into -1..1.
            double big = 0;
            for (int j = 1; j <= n; ++j) big = std::max({big, std::fabs(res.CVvis[j][a]), std::fabs(res.CVvis[j][b])});
            // Vectors of length zero everywhere cannot be scaled up. Each
            // component takes its own axis's reach: the first axis's scores
            // often span several times the second's, and on axes of unequal
            // units a common scale would flatten the arrows that lie along it.
            std::vector<double> cx, cy;
            for (int j = 1; j <= n; ++j) {
                cx.push_back(big > 0 ? res.CVvis[j][a] / big : 0);
                cy.push_back(big > 0 ? res.CVvis[j][b] / big : 0);
            }
            // biplotreach() is given components already divided by big, so its result is divided
            // by big once more to suit the raw ones. With big = 4, a component of 2 is passed as
            // 0.5; a reach of 3 gives sx = 0.75 and an arrow end at 0.75 * 2 = 1.5, which is 3 *
            // 0.5.
            const double sx = big > 0 ? biplotreach(x, cx) / big : 0;
            const double sy = big > 0 ? biplotreach(y, cy) / big : 0;
            for (int j = 1; j <= n; ++j) {
                const double ex = sx * res.CVvis[j][a], ey = sy * res.CVvis[j][b];
                addbiplotarrow(g, ex, ey, 1, blue, blue, colname(j));
            }
        }
        plotscorelabels(g, x, y);
        plotgrouplayers(*this, g, x, y);
    }
    // Two groups draw histograms of counts; the scatter of more groups is
    // numbered freely.
    numbercounts(g, G == 2);
    if (G == 2)
        autoscalehistogram(g, false);
    else
        autoscale(g, true, true);
    PaintBox1->endplot();
}

void TdiscrimForm::fillscoretable() {
    if (!computed) return;
    QStringList captions, names;
    for (int k = 1; k <= res.K; ++k) captions << QString("Axis %1").arg(k);
    for (int r = 1; r <= m; ++r) names << rowname(r);
    // The grid gets a function instead of texts: cells are formatted from res when asked for, so
    // res has to match the row and axis counts given here.
    setscoretable(scoreGrid, captions, names, [this](int r, int k) { return num(res.CVscores[r][k], 5); });
}

void TdiscrimForm::filloadtable() {
    if (!computed) return;
    const int K = res.K;
    // A reference, since the matrix need not be copied. WcovC shows the pooled covariance times
    // the coefficients, C the coefficients themselves. Only the first K columns are listed, as
    // those beyond are 0.
    const TarrayDD& L = matWCRadio->isChecked() ? res.CVvis : res.CV;
    loadGrid->clearContents();
    setgridsize(loadGrid, K + 1, n + 1);
    for (int k = 1; k <= K; ++k) setgridcell(loadGrid, k, 0, QString("Axis %1").arg(k));
    for (int j = 1; j <= n; ++j) {
        setgridcell(loadGrid, 0, j, colname(j));
        for (int k = 1; k <= K; ++k) setgridcell(loadGrid, k, j, num(L[j][k], 5));
    }
}

void TdiscrimForm::fillclasstable(int errtype) {
    if (!computed || errtype == 1) return;
    // Static, so the cell function can use it after this method has returned.
    static const QString heads[4] = {"Point", "Given group", "Classification", "Jackknifed"};
    // Row 0 is the heading and row r is data row r. errtype is captured by value, while arr and
    // res are read through the form whenever a cell is drawn.
    classGrid->setcells(4, m + 1, [this, errtype](int col, int r) -> QString {
        if (r == 0) return heads[col];
        const int given = arr->group1nums[r];
        const bool known = given >= 1 && given <= res.G;
        switch (col) {
        case 0: return rowname(r);
        case 1: return known ? groupname(given) : QString("?");
        case 2: return groupname(res.classified[r]);
        // Leaving a row out means something only if it belongs to a group, so ungrouped rows have
        // a classification but a blank here.
        default: return known && errtype == 0 ? groupname(res.jackknifed[r]) : QString();
        }
    });
    for (int c = 0; c < 4; ++c) classGrid->setColumnWidth(c, 125);
}

void TdiscrimForm::fillconfustable() {
    if (!computed) return;
    const bool jack = jackCheck->isChecked();
    confusGrid->clearContents();
    percLabel->clear();
    // Assignments that were never made (failed classification or jackknife)
    // would give a misleading matrix: it stays empty.
    if (res.errtype == 1 || (jack && res.errtype == 2)) {
        setgridsize(confusGrid, 1, 1);
        return;
    }
    const int G = res.G;
    const TarrayI& assigned = jack ? res.jackknifed : res.classified;
    // Indexes 1..G are the groups, G + 1 holds the totals and 0 is unused, hence G + 2 each way.
    TarrayII counts(sz(G) + 2, sz(G) + 2, 0);
    for (int r = 1; r <= m; ++r) {
        const int given = arr->group1nums[r], got = assigned[r];
        // Rows without a given group or without an assigned one count nowhere, not even in the
        // totals, so the percentage refers only to rows that have both.
        if (given < 1 || given > G || got < 1 || got > G) continue;
        // Given group first, assigned group second. For G = 2 and the pairs (1,1), (1,2), (2,2),
        // row 1 totals 2, column 2 totals 2 and the corner is 3.
        ++counts[given][got];
        ++counts[given][G + 1];
        ++counts[G + 1][got];
        ++counts[G + 1][G + 1];
    }
    setgridsize(confusGrid, G + 2, G + 2);
    for (int g = 1; g <= G; ++g) {
        setgridcell(confusGrid, g, 0, groupname(g));
        setgridcell(confusGrid, 0, g, groupname(g));
    }
    setgridcell(confusGrid, G + 1, 0, "Total");
    setgridcell(confusGrid, 0, G + 1, "Total");
    int diagonal = 0;
    // setgridcell() takes the column before the row, the reverse of counts, so given groups run
    // down and predicted ones across.
    for (int r = 1; r <= G + 1; ++r)
        for (int c = 1; c <= G + 1; ++c) setgridcell(confusGrid, c, r, QString::number(counts[r][c]));
    // Agreements lie on the diagonal: 2 of the 3 pairs above, or 66.67 percent. When no row was
    // counted the label stays empty, as cleared at the start.
    for (int g = 1; g <= G; ++g) diagonal += counts[g][g];
    if (counts[G + 1][G + 1] > 0) percLabel->setText(num(100.0 * diagonal / counts[G + 1][G + 1], 4));
}

// Averages the scores of each group's rows, so the centroids are in the units of the plot's axes;
// res.Gmeans holds means of the data columns instead.
void TdiscrimForm::fillcentroidtable() {
    if (!computed) return;
    const int G = res.G, K = res.K;
    centroidGrid->clearContents();
    setgridsize(centroidGrid, K + 1, G + 1);
    for (int k = 1; k <= K; ++k) setgridcell(centroidGrid, k, 0, QString("Axis %1").arg(k));
    for (int g = 1; g <= G; ++g) {
        setgridcell(centroidGrid, 0, g, groupname(g));
        for (int k = 1; k <= K; ++k) {
            double s = 0;
            int cnt = 0;
            for (int r = 1; r <= m; ++r)
                if (arr->group1nums[r] == g) {
                    s += res.CVscores[r][k];
                    ++cnt;
                }
            // A group without rows has no mean, and its cells stay blank.
            if (cnt > 0) setgridcell(centroidGrid, k, g, num(s / cnt, 5));
        }
    }
}

}  // namespace stelk
