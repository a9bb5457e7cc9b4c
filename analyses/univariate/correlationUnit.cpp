/*
 * Shows pairwise column correlations as a square grid and as a plot of circles or ellipses.
 * Execute takes the selected data and sizes the grid, then recalc fills the shared matrices
 * through compute and redraws both views from them. Changing the statistic recomputes, while the
 * table formats, the significance marks and the Bonferroni box mostly redraw from matrices already
 * held. Permutation p is the exception, computed only once that format is chosen. The drawing
 * functions check that data exist and that the matrices fit the current column count, because the
 * controls can fire before there is anything to show.
 */
#include "analyses/univariate/correlationUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/graphplace.h"
#include "forms/valuerange.h"
#include "graph/grcolors.h"
#include "graph/grellipse.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

// Stores the new button in the caller's member and also returns it, so that a caller can chain
// setChecked on the default choice.
QRadioButton* radio(QRadioButton*& r, const char* caption, const char* name, QVBoxLayout* box) {
    r = new QRadioButton(caption);
    r->setObjectName(name);
    box->addWidget(r);
    return r;
}

// Unlike radio, this adds nothing to a layout; the caller places the returned box.
QCheckBox* check(QCheckBox*& c, const char* caption, const char* name, bool on) {
    c = new QCheckBox(caption);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

// Runs `f` whenever the radio button becomes selected.
template <class F>
void onselected(QRadioButton* r, QObject* ctx, F f) {
    // Switching within a group toggles two buttons, one off and one on. Ignoring the off signal
    // makes f run once per change.
    QObject::connect(r, &QRadioButton::toggled, ctx, [f](bool on) {
        if (on) f();
    });
}

// A cell's number: fixed with 2 decimals after rounding to 3 significant
// digits, scientific when the integer part needs more than 3 digits.
QString cellnumber(double v, char decimal) {
    QString text;
    // From 999.5 upwards, rounding to 3 significant digits would reach 1000, so the switch to
    // scientific comes here and not at 1000. Infinities and NaN also take this branch and never
    // reach the rounding below.
    if (!std::isfinite(v) || std::fabs(v) >= 999.5) {
        text = QString::number(v, 'E', 2);
    } else {
        // The value is rounded through text and read back: 45.678 becomes 45.7 and is then printed
        // as 45.70.
        const double r = QString::number(v, 'g', 3).toDouble();
        text = QString::number(r, 'f', 2);
    }
    text.replace('.', QChar(decimal));
    return text;
}

}  // namespace

TcorrelationForm::TcorrelationForm(QWidget* owner)
    : TanalysisForm(owner, "Correlation", "correlation.html", QSize(640, 526)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    // "Table" tab: the grid with the statistic and table-format choices.
    auto* tablePage = new QWidget;
    auto* tableRow = new QHBoxLayout(tablePage);
    corrGrid = makeResultGrid("corrGrid");
    tableRow->addWidget(corrGrid, 1);
    auto* options = new QVBoxLayout;

    corrGroup = new QGroupBox("Correlation statistic");
    corrGroup->setObjectName("corrGroup");
    auto* cbox = new QVBoxLayout(corrGroup);
    // The order here must match CorrStat and corrStatCaptions: the index picks the caption, and
    // statistic() casts the same index to the enum.
    QRadioButton** statRadios[] = {&pearsonRadio, &spearmanDRadio, &spearmanRSRadio, &kendallRadio,
                                   &polyserialRadio, &partialRadio, &phiRadio, &tetraRadio};
    const char* statNames[] = {"pearsonRadio",    "spearmanDRadio", "spearmanRSRadio", "kendallRadio",
                               "polyserialRadio", "partialRadio",   "phiRadio",        "tetraRadio"};
    for (int i = 0; i < 8; ++i) radio(*statRadios[i], corrStatCaptions[i], statNames[i], cbox);
    // Checked before the signals are connected further down, so building the window starts no
    // computation.
    pearsonRadio->setChecked(true);
    options->addWidget(corrGroup);

    tableGroup = new QGroupBox("Table format");
    tableGroup->setObjectName("tableGroup");
    auto* tbox = new QVBoxLayout(tableGroup);
    radio(stat_and_pRadio, "Statistic \\ p(uncorr)", "stat_and_pRadio", tbox)->setChecked(true);
    radio(statisticRadio, "Statistic", "statisticRadio", tbox);
    radio(pRadio, "p(uncorr)", "pRadio", tbox);
    radio(permutRadio, "Permutation p", "permutRadio", tbox);
    radio(BayesRadio, "Bayes factor", "BayesRadio", tbox);
    options->addWidget(tableGroup);
    options->addWidget(check(bonfCheck, "Bonferroni correction", "bonfCheck", false));
    options->addStretch();
    tableRow->addLayout(options);
    TabControl1->addTab(tablePage, "Table");

    // "Plot" tab: the paint box with the plot options on the right.
    auto* plotPage = new QWidget;
    auto* plotRow = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(480, 460));
    plotRow->addWidget(PaintBox1, 1);
    auto* plotPanel = new QVBoxLayout;
    sigGroup = new QGroupBox("Significance");
    sigGroup->setObjectName("sigGroup");
    auto* sbox = new QVBoxLayout(sigGroup);
    radio(pnoneRadio, "None", "pnoneRadio", sbox)->setChecked(true);
    radio(pcrossRadio, "p>0.05 crossed", "pcrossRadio", sbox);
    radio(pblankRadio, "p>0.05 blank", "pblankRadio", sbox);
    radio(ppinkRadio, "p<0.05 boxed", "ppinkRadio", sbox);
    plotPanel->addWidget(sigGroup);
    plotPanel->addWidget(check(diagonalCheck, "Main diagonal", "diagonalCheck", true));
    plotPanel->addWidget(check(lowerCheck, "Lower triangle", "lowerCheck", true));
    plotPanel->addWidget(check(ellipseCheck, "Ellipses", "ellipseCheck", false));
    plotPanel->addWidget(check(numbersCheck, "Numbers", "numbersCheck", false));
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    plotPanel->addWidget(graphsetButton);
    plotPanel->addStretch();
    plotRow->addLayout(plotPanel);
    TabControl1->addTab(plotPage, "Plot");

    contentLayout()->addWidget(TabControl1);

    // Linear r alone has Bayes factors; leaving it brings the table back to
    // statistic and p. The deselection arrives before the new statistic's
    // selection, so the format is reset before the recomputation.
    connect(pearsonRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            BayesRadio->setEnabled(true);
            recalc();
        } else {
            // If another format was showing, this refills the table from the old statistic's
            // matrices for a moment; the recalc of the newly selected button then replaces them.
            // It also means that leaving linear r never carries the permutation format into the
            // next computation.
            stat_and_pRadio->setChecked(true);
            BayesRadio->setEnabled(false);
        }
    });
    for (QRadioButton* r : {spearmanDRadio, spearmanRSRadio, kendallRadio, polyserialRadio, partialRadio, phiRadio,
                            tetraRadio})
        onselected(r, this, [this] { recalc(); });
    for (QRadioButton* r : {stat_and_pRadio, statisticRadio, pRadio, BayesRadio})
        onselected(r, this, [this] { filltable(); });
    // The permutations are run only if the last computation did not fill them. The button already
    // counts as checked here, so compute() asks for them. The plot is left alone because it draws
    // from rvals and pvals only.
    onselected(permutRadio, this, [this] {
        if (!mats.haveperm) compute();
        filltable();
    });
    // The correction is applied while drawing and the matrices keep uncorrected values, so both
    // views are redrawn without recomputing.
    connect(bonfCheck, &QCheckBox::toggled, this, [this] {
        filltable();
        columnsplot();
    });
    for (QRadioButton* r : {pnoneRadio, pcrossRadio, pblankRadio, ppinkRadio})
        onselected(r, this, [this] { columnsplot(); });
    for (QCheckBox* c : {diagonalCheck, lowerCheck, ellipseCheck, numbersCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(graphsetButton, &QPushButton::clicked, this, &TcorrelationForm::graphsetButtonClick);
}

TcorrelationForm::~TcorrelationForm() = default;

// Turns the position of the checked button into the enum value, with Pearson as the fallback if
// none is checked.
CorrStat TcorrelationForm::statistic() const {
    const QRadioButton* radios[] = {pearsonRadio,    spearmanDRadio, spearmanRSRadio, kendallRadio,
                                    polyserialRadio, partialRadio,   phiRadio,        tetraRadio};
    for (int i = 0; i < 8; ++i)
        if (radios[i]->isChecked()) return static_cast<CorrStat>(i);
    return CorrStat::Pearson;
}

// Index 1 is the Plot tab because it is added second in the constructor.
QWidget* TcorrelationForm::currentOutput() const {
    if (TabControl1->currentIndex() == 1) return PaintBox1;
    return corrGrid;
}

// The new selection is held in a local until it passes the checks, so a refusal leaves the earlier
// data and results in place.
void TcorrelationForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    // Three rows is the least that leaves linear r a degree of freedom for its p value (n - 2 =
    // 1).
    if (!(fresh->numrows > 2 && fresh->numcolumns > 1)) {
        showError("At least 3 rows and 2 columns required");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    M = arr->numrows;
    N = arr->numcolumns;

    corrGrid->clearContents();
    // Row 0 and column 0 carry the names, so variable k sits at grid index k while its name is at
    // k - 1 in colnames.
    setgridsize(corrGrid, N + 1, N + 1);
    for (int k = 1; k <= N; ++k) {
        const QString name = QString::fromStdString(arr->colnames[k - 1]);
        setgridcell(corrGrid, k, 0, name);
        setgridcell(corrGrid, 0, k, name);
        setgridcell(corrGrid, k, k, QString());
    }
    if (N == 2) {
        // One pair needs no correction; the toggle must not redraw yet.
        const QSignalBlocker block(bonfCheck);
        bonfCheck->setChecked(false);
        bonfCheck->setEnabled(false);
    } else {
        // After a two-column selection the box becomes usable again but stays unticked.
        bonfCheck->setEnabled(true);
    }
    // The window is shown even if the computation was refused; the grid then has its names and
    // empty cells.
    recalc();
    show();
}

// Both views are redrawn only after a successful computation. Without data it does nothing, which
// covers a statistic being chosen before the first execute.
void TcorrelationForm::recalc() {
    if (!arr) return;
    if (compute()) {
        filltable();
        columnsplot();
    }
}

// Permutations are requested only while their format is selected, so the other formats do not pay
// for the 9999 replicates. A StelkError ends here as a message and a false result; other
// exceptions pass through.
bool TcorrelationForm::compute() {
    if (!arr) return false;
    try {
        computecorrelation(arr->arr, M, N, statistic(), permutRadio->isChecked(), mats);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

void TcorrelationForm::filltable() {
    // The matrices are used from index 1, hence N + 1. They are empty until the first computation,
    // and indexing them by N would then run outside them.
    if (!arr || mats.rvals.length() != static_cast<std::size_t>(N) + 1) return;
    const int dsep = mainForm->decimalsep;
    auto num = [dsep](double v) { return myfloat(v, 5, 2, dsep); };
    // The number of distinct pairs is the Bonferroni factor. With 10 columns it is 45, so p =
    // 0.002 becomes 0.09 and p = 0.03 is capped at 1.
    const double pairs = N * (N - 1) / 2.0;
    const bool bonf = bonfCheck->isChecked();
    corrGrid->setUpdatesEnabled(false);
    for (int b = 1; b <= N; ++b)
        for (int a = 1; a < b; ++a) {
            double p = mats.pvals[b][a], pp = mats.ppvals[b][a];
            if (bonf) {
                p = std::min(p * pairs, 1.0);
                // A missing permutation p is left uncorrected so that the NA test below still
                // recognises it.
                if (!ismissing(pp)) pp = std::min(pp * pairs, 1.0);
            }
            QString lower, upper;
            const double r = mats.rvals[b][a];
            // A missing statistic gives NA in both triangles whatever format is chosen, so this
            // test has to come first.
            if (ismissing(r)) {
                lower = upper = "NA";
            } else if (statisticRadio->isChecked()) {
                lower = upper = num(r);
            } else if (pRadio->isChecked()) {
                lower = upper = num(p);
            } else if (permutRadio->isChecked()) {
                lower = upper = ismissing(pp) ? QString("NA") : num(pp);
            } else if (BayesRadio->isChecked()) {
                lower = upper = num(mats.bayesvals[b][a]);
            } else {
                lower = num(r);
                upper = num(p);
            }
            // The grid takes the column before the row. As a < b, this cell lies below the
            // diagonal and the next one is its mirror above it.
            setgridcell(corrGrid, a, b, lower);
            setgridcell(corrGrid, b, a, upper);
        }
    corrGrid->setUpdatesEnabled(true);
}

void TcorrelationForm::graphsetButtonClick() {
    // Before the first plot there is no graph whose settings could be shown.
    PaintBox1->showsettings();
}

void TcorrelationForm::columnsplot() {
    if (!arr || mats.rvals.length() != static_cast<std::size_t>(N) + 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Defaults are set only on a fresh graph, so later redraws do not overwrite changed graph
    // settings.
    if (fresh) {
        g.axes = true;
        g.colorscheme = 4;
        g.colorscaletitle = "Correlation";
    }
    // Square cells: a circle's size and an ellipse's slant are what tell
    // the correlation, and a stretched cell would turn circles into the
    // ellipses of the other plot style.
    g.keepaspect = true;
    const double dN = N;
    QStringList names;
    for (int i = 1; i <= N; ++i) {
        names << QString::fromStdString(arr->colnames[i - 1]);
        addtoplabel(g, i - 0.5, N - 1, 10, colBlack, names.back());
    }
    g.xlabels = true;
    g.M = 0;
    g.xlabeloffset = N - 0.5;
    g.ylabels = true;
    g.N = N;
    g.ylabelstringlist = names;
    g.ylabelcolors = TarrayCol(N + 1, colBlack);
    g.colorscale = true;
    g.colorscalemin = -1;
    g.colorscalemax = 1;
    g.filledpoly = true;
    g.grid = true;
    setscale(g);

    const bool bonf = bonfCheck->isChecked();
    const double pairs = N * (N - 1) / 2.0;
    const char dec = localeDecimalSeparator();
    constexpr double quarter = std::numbers::pi / 4;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            const bool diagonal = i == j;
            // The diagonal is not read from the matrices: it counts as correlation 1 with p = 0,
            // so it can be boxed but never crossed or blanked.
            const double v = diagonal ? 1.0 : mats.rvals[i][j];
            if (ismissing(v) || (diagonal && !diagonalCheck->isChecked()) || (i < j && !lowerCheck->isChecked()))
                continue;
            double p = diagonal ? 0.0 : mats.pvals[i][j];
            // Same correction as in the table, so the marks below judge the corrected p. With 4
            // columns there are 6 pairs, and p = 0.01 becomes 0.06, which is crossed and not
            // boxed.
            if (bonf) p = std::min(p * pairs, 1.0);
            // Column i runs from the left and row j from the top, while plot y grows upwards. With
            // N = 4, the pair i = 1, j = 4 is centred at (0.5, 0.5), the bottom left corner, so i
            // < j is the lower triangle.
            const double cx = i - 0.5, cy = dN - j + 0.5;
            const double left = i - 1, bottom = dN - j;
            if (ppinkRadio->isChecked() && p < 0.05)
                addrec(g, left + 0.05, bottom + 0.05, left + 0.95, bottom + 0.95, 1, 0xFFD3D3D3u, false, false);
            if (pcrossRadio->isChecked() && p > 0.05) {
                addline(g, left + 0.2, bottom + 0.2, left + 0.8, bottom + 0.8, 3, colBlack, dashstyle::Solid, -1);
                addline(g, left + 0.2, bottom + 0.8, left + 0.8, bottom + 0.2, 3, colBlack, dashstyle::Solid, -1);
            }
            // Skips the symbol and also the number further down.
            if (pblankRadio->isChecked() && p > 0.05) continue;
            if (!ellipseCheck->isChecked()) {
                addcolcircle(g, cx, cy, std::fabs(v) * 0.45, v, 2, false);
            } else if (v > 0.9999) {
                // A nearly perfect correlation would give an ellipse with almost no width, so a
                // diagonal line stands for it. Values above 1 also end here, which keeps the
                // square root below from getting a negative argument.
                addline(g, left + 0.2, bottom + 0.2, left + 0.8, bottom + 0.8, 2, gradientcolor(g, 1),
                        dashstyle::Solid, 2);
            } else if (v < -0.9999) {
                addline(g, left + 0.2, bottom + 0.8, left + 0.8, bottom + 0.2, 2, gradientcolor(g, -1),
                        dashstyle::Solid, 2);
            } else if (v >= 0) {
                // The axis ratio is that of a bivariate normal contour. At v = 0 it is 1, a
                // circle; at v = 0.6 it is sqrt(0.4 / 1.6) = 0.5, giving a short half axis of
                // 0.225. Negative values use the mirrored formula and slant the other way.
                addellipse(g, cx, cy, 0.45, 0.45 * std::sqrt((1 - v) / (1 + v)), quarter, 1, gradientcolor(g, v),
                           dashstyle::Solid, 0, false, false);
            } else {
                addellipse(g, cx, cy, 0.45, 0.45 * std::sqrt((1 + v) / (1 - v)), -quarter, 1, gradientcolor(g, v),
                           dashstyle::Solid, 0, false, false);
            }
            if (numbersCheck->isChecked()) {
                const QString text = cellnumber(v, dec);
                // The test is on v and not on its size, so strong negative correlations keep black
                // text.
                const TColor colour = (g.colorscheme == 1 || g.colorscheme == 4) && v > 0.7 ? 0xFF808080u : colBlack;
                addtxtcenter(g, cx, cy, 2, colour, text, true);
            }
        }
    // Limits of 0 to N on both axes make each variable pair exactly one unit cell.
    g.xscalestart = 0;
    g.xscaleend = dN;
    g.yscalestart = 0;
    g.yscaleend = dN;
    setscale(g);
    // Every variable keeps its name, down the side and along the top: a box
    // too small for them at the least type keeps the size they need (square
    // cells a line high, beside the colour key) and its place scrolls.
    keepleastsize(PaintBox1, leastsizefornames(names, names, {}, QSize(90, 20)));
    PaintBox1->endplot();
}

}  // namespace stelk
