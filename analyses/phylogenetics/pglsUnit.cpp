/*
 * Runs a phylogenetic regression for a two-column selection and shows it as a scatter plot, a
 * report and likelihood curves. execute checks the selection and stores it in arr and rows, then
 * hands over to compute, which fits the line on a copy of the chosen tree and, once for each tree,
 * works out the lambda profile. haslambda ties these steps together: while it is false, compute
 * fits with lambda 1 and neither plot is drawn. A change of lambda refits and reuses the stored
 * profile, while a change of tree discards it. The plots read only stored results, so the tick
 * boxes redraw without a new fit.
 */
#include "analyses/phylogenetics/pglsUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/phylogenetics/phyloWidgets.h"
#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {
const QSize graphsize(394, 355);
}

// Builds the three tabs and sets the starting choices before connecting the signals, so that no
// slot runs while the window is still being put together.
TpglsForm::TpglsForm(QWidget* owner) : TtabbedForm(owner, "Phylogenetic GLS", "PGLS.html", QSize(554, 421)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", graphsize, "PaintBox1", &panel);
    labelsCheck = named<QCheckBox>("labelsCheck", "Labels");
    panel->addWidget(labelsCheck);
    slopeLabel = named<QLabel>("slopeLabel");
    intLabel = named<QLabel>("intLabel");
    addrows(panel, {{"Slope:", slopeLabel}, {"Intercept:", intLabel}});
    auto* method = new QGroupBox("Method");
    auto* methodbox = new QVBoxLayout(method);
    PGLSButton = named<QRadioButton>("PGLSButton", "PGLS");
    PGLSButton->setChecked(true);
    RMAButton = named<QRadioButton>("RMAButton", "PhylRMA");
    RMAButton->setEnabled(false);
    methodbox->addWidget(PGLSButton);
    methodbox->addWidget(RMAButton);
    panel->addWidget(method);
    panel->addWidget(new QLabel("Tree no.:"));
    treeSpin = new QSpinBox;
    treeSpin->setObjectName("treeSpin");
    // One tree is the smallest valid range; execute widens it to the size of the collection.
    treeSpin->setRange(1, 1);
    panel->addWidget(treeSpin);
    auto* lambda = new QGroupBox("Lambda");
    auto* lambdabox = new QVBoxLayout(lambda);
    lambdazeroRadio = named<QRadioButton>("lambdazeroRadio", "0 (=OLS)");
    lambdaoneRadio = named<QRadioButton>("lambdaoneRadio", "1 (full PGLS)");
    lambdaoptimRadio = named<QRadioButton>("lambdaoptimRadio", "Max likelihood");
    lambdaoneRadio->setChecked(true);
    for (QRadioButton* b : {lambdazeroRadio, lambdaoneRadio, lambdaoptimRadio}) lambdabox->addWidget(b);
    panel->addWidget(lambda);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");

    stat_HTMLText = addreporttab("Statistics", "stat_HTMLText");
    stat_HTMLText->setReport("Computing ...");

    PaintBox2 = addgraphtab("Lambda", graphsize, "PaintBox2", &panel);
    xCheck = named<QCheckBox>("xCheck", "x");
    yCheck = named<QCheckBox>("yCheck", "y");
    bothCheck = named<QCheckBox>("bothCheck", "Both");
    residCheck = named<QCheckBox>("residCheck", "Residuals");
    residCheck->setChecked(true);
    for (QCheckBox* c : {xCheck, yCheck, bothCheck, residCheck}) {
        panel->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { lambdaplot(); });
    }
    panel->addStretch();
    graphsetButton2 = addgraphsettings(panel, PaintBox2, "graphsetButton2");

    // A profile belongs to one tree. Clearing haslambda makes compute build a new one, and the
    // button goes back to lambda 1 because the old optimum says nothing about the new tree.
    connect(treeSpin, &QSpinBox::valueChanged, this, [this] {
        haslambda = false;
        selectlambdaone();
        compute();
    });
    for (QRadioButton* b : {lambdazeroRadio, lambdaoneRadio, lambdaoptimRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // Switching buttons sends two signals, one for the button going off and one for the
            // button going on. Only the second computes, so one click gives one fit.
            if (on) compute();
        });
    connect(labelsCheck, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void TpglsForm::selectlambdaone() {
    // The window's own change starts no computation.
    const QSignalBlocker b0(lambdazeroRadio), b1(lambdaoneRadio), b2(lambdaoptimRadio);
    lambdaoneRadio->setChecked(true);
}

void TpglsForm::execute() {
    // The profile computation reads rows by reference, so they must not be replaced while it is
    // running.
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (fresh->numrows < 3 || fresh->numcolumns != 2) {
        showError("Two columns and at least 3 rows required");
        mainForm->freearray(fresh);
        return;
    }
    if (mainForm->mainForest.empty()) {
        showError("No trees in tree collection");
        mainForm->freearray(fresh);
        return;
    }
    // The selection can have enough rows and still fail here, since nred counts only the rows that
    // take part in the fit.
    Tpglsrows r = pglsrows(fresh->arr, fresh->numrows);
    // The fit divides by n - 2.
    if (r.nred < 3) {
        showError("At least 3 rows with x and y besides the first row required");
        mainForm->freearray(fresh);
        return;
    }
    // The members are replaced only after every check has passed, so a refused selection leaves
    // the earlier data and results in place.
    arr = std::move(fresh);
    rows = std::move(r);
    haslambda = false;
    selectlambdaone();
    {
        // Without the block, a changed value would run the tree slot and compute once there and
        // once more below.
        const QSignalBlocker block(treeSpin);
        treeSpin->setMaximum(static_cast<int>(mainForm->mainForest.size()));
        treeSpin->setValue(1);
    }
    compute();
    show();
}

void TpglsForm::compute() {
    if (!arr || processing) return;
    const auto& forest = mainForm->mainForest;
    // The collection may have shrunk since execute (a file was opened).
    if (forest.empty()) {
        showError("No trees in tree collection");
        return;
    }
    if (treeSpin->maximum() > static_cast<int>(forest.size())) {
        const QSignalBlocker block(treeSpin);
        treeSpin->setMaximum(static_cast<int>(forest.size()));
    }
    treeP tree;
    // The spin box counts from 1 and the collection from 0, so tree 1 is element 0. The work is
    // done on a copy, which leaves the collection's own tree alone.
    copytree(forest[static_cast<std::size_t>(treeSpin->value()) - 1].get(), tree);
    // The leaves are compared with all selected rows, not with nred: row t belongs to taxon t even
    // when that row is left out of the fit.
    if (!tree->root || countleaves(tree->root) != arr->numrows) {
        showError("Number of data rows does not match number of taxa in tree");
        return;
    }
    const int n = rows.nred;
    double lambda = 1;
    TarrayDD C;
    try {
        checktreerows(tree->root, arr->numrows);
        C = buildCphyl(tree->root, rows);
        // The optimum is known only once a profile exists. Until then lambda stays 1, the choice
        // selectlambdaone has set for a new tree.
        if (haslambda) lambda = lambdazeroRadio->isChecked() ? 0 : (lambdaoptimRadio->isChecked() ? optimlambda : 1);
        fit_ = glsfit(C, lambda, rows.vecx, rows.vecy, n);
    } catch (const StelkError& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    if (!haslambda) {
        // The profile is collected in a local variable. If the run is not completed, profile_
        // keeps its old content and haslambda stays false.
        Tlambdaprofile p;
        const bool done = runbusy(
            [&](const BusyProgress& progress) {
                p = lambdaprofile(C, rows.vecx, rows.vecy, n, [&](double f) {
                    // The fraction is passed on as a whole percentage: 0.25 becomes 25.
                    progress(static_cast<int>(f * 100));
                    return true;
                });
            },
            {treeSpin, lambdazeroRadio, lambdaoneRadio, lambdaoptimRadio});
        if (!done) return;
        for (const std::string& w : p.warnings) showError(QString::fromStdString(w));
        profile_ = std::move(p);
        haslambda = true;
        // "Max likelihood" uses the optimum for the residuals, not the ones for x, y or both
        // together.
        optimlambda = profile_.lambdamaxresid;
    }

    auto f4 = [](double v) { return mainForm->myfloat(v, 4, 2); };
    auto f5 = [](double v) { return mainForm->myfloat(v, 5, 2); };
    const QString ind = "<ind x=\"200\">";
    // The four optima come from the profile and stay the same when another lambda is chosen; the
    // lines from "Lambda used for PGLS" on follow the current fit.
    stat_HTMLText->setReport("<b>Pagel lambda:<br>  For x:</b>" + ind + f4(profile_.lambdamax1) + "<br>" +
                             "<b>  For y</b>:" + ind + f4(profile_.lambdamax2) + "<br>" + "<b>  For x and y:</b>" +
                             ind + f4(profile_.lambdamaxboth) + "<br>" + "<b>  For residuals:</b>" + ind +
                             f4(profile_.lambdamaxresid) + "<br><br>" + "<b>Lambda used for PGLS:</b>" + ind +
                             f4(lambda) + "<br>" + "<b>Slope:</b>" + ind + f5(fit_.slope) + "<br>" +
                             "<b>Std. error on slope:</b>" + ind + f5(fit_.slopestd) + "<br>" + "<b>Intercept:</b>" +
                             ind + f5(fit_.intercept) + "<br>" + "<b>Std. error on intercept:</b>" + ind +
                             f5(fit_.interceptstd) + "<br>");
    slopeLabel->setText(f4(fit_.slope));
    intLabel->setText(f4(fit_.intercept));
    columnsplot();
    lambdaplot();
}

void TpglsForm::columnsplot() {
    // The Labels box can be toggled before any data has been taken or while no profile is ready.
    if (!arr || !haslambda) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    // Set only on a fresh graph, so that a redraw does not undo a later change of the setting.
    if (fresh) g.axes = true;
    g.xlabeltext = QString::fromStdString(arr->colnames.at(0));
    g.ylabeltext = QString::fromStdString(arr->colnames.at(1));
    setscale(g);
    const int n = rows.nred;
    QStringList symbols, names;
    TarrayCol colours(static_cast<std::size_t>(n) + 1, 0u);
    double xmin = 2147483647.0, xmax = -2147483647.0;
    for (int k = 1; k <= n; ++k) {
        // Fitted point k comes from selection row index[k]. Colours count from 1 but symbols and
        // names from 0: if point 1 is row 2, it takes rowcolors[2] and rownames.at(1).
        const std::size_t row = static_cast<std::size_t>(rows.index[static_cast<std::size_t>(k)]);
        colours[static_cast<std::size_t>(k)] = arr->rowcolors[row];
        symbols << QString::fromStdString(arr->rowsymbols.at(row - 1));
        names << QString::fromStdString(arr->rownames.at(row - 1));
        xmin = std::min(xmin, rows.vecx[static_cast<std::size_t>(k)]);
        xmax = std::max(xmax, rows.vecx[static_cast<std::size_t>(k)]);
    }
    plotsymbols(g, rows.vecx, rows.vecy, 1, symbols, names, colours, false);
    plotlabels(g, rows.vecx, rows.vecy, 0xFF0000FFu, names, labelsCheck->isChecked(), false);
    // The line spans just the fitted x values. With slope 2, intercept 1 and x from 0 to 10 it
    // runs from (0, 1) to (10, 21).
    addline(g, xmin, fit_.intercept + fit_.slope * xmin, xmax, fit_.intercept + fit_.slope * xmax, 1, 0xFFFF0000u,
            dashstyle::Solid, -1);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TpglsForm::lambdaplot() {
    // No curve before a profile has been completed.
    if (!haslambda) return;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { lambdaplot(); }, &fresh);
    if (fresh) g.axes = true;
    const std::vector<serieslook> looks = strokedseries(4, g.discretecolorscheme);
    g.xlabeltext = "Lambda";
    g.ylabeltext = "Log likelihood";
    setscale(g);
    TarrayD grid(1002, 0.0);
    // Slot 0 is unused. The 1001 points go from 0 to 1 in steps of 0.001: i = 1 gives 0, i = 501
    // gives 0.5 and i = 1001 gives 1.
    for (int i = 1; i <= 1001; ++i) grid[static_cast<std::size_t>(i)] = (i - 1) / 1000.0;
    g.legendcolors = TarrayCol(5, 0u);
    g.legendstringlist.clear();
    const std::tuple<QCheckBox*, const TarrayD*> curves[] = {{xCheck, &profile_.xprofile},
                                                              {yCheck, &profile_.yprofile},
                                                              {bothCheck, &profile_.bothprofile},
                                                              {residCheck, &profile_.residprofile}};
    int drawn = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const auto& [box, prof] = curves[c];
        if (!box->isChecked()) continue;
        double top = -2147483647.0;
        // The order of the arguments matters: a NaN as the second one compares false and leaves
        // top unchanged.
        for (int i = 1; i <= 1001; ++i) top = std::max(top, (*prof)[static_cast<std::size_t>(i)]);
        TarrayD curve(1002, 0.0);
        for (int i = 1; i <= 1001; ++i) {
            // Each curve is shifted so that its highest point is 0, which lets curves of different
            // likelihood levels share one axis. With top -50, a value of -52.3 is drawn at -2.3.
            const double v = (*prof)[static_cast<std::size_t>(i)] - top;
            // Grid values without a likelihood leave a gap.
            curve[static_cast<std::size_t>(i)] = std::isfinite(v) ? v : MISSING;
        }
        // The look follows the position of the box, so a curve keeps its colour whichever others
        // are ticked. Legend slots follow the drawn curves: with only x and Residuals ticked, slot
        // 1 takes looks[0] and slot 2 takes looks[3].
        const TColor colour = looks.size() > c ? looks[c].colour : colBlack;
        addpolyline(g, grid, curve, 1, colour, looks.size() > c ? seriesdash(looks[c].round) : dashstyle::Solid, false, -1);
        g.legendstringlist << box->text();
        g.legendcolors[static_cast<std::size_t>(++drawn)] = colour;
    }
    g.legend = drawn >= 2;
    autoscale(g, false, false);
    // Lambda is shown over its full range whatever autoscale chose, so these limits must come
    // after it and be followed by setscale.
    g.xscalestart = 0;
    g.xscaleend = 1;
    setscale(g);
    PaintBox2->endplot();
}

}  // namespace stelk
