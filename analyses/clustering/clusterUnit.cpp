/*
 * Runs a clustering from the window's options and draws the result as one dendrogram, or as two
 * around a colour matrix. A new selection passes the size checks in execute, and start then turns
 * the options into a background job whose results stay in a shared record. The completion step
 * moves them into the window's members on success, and plotpage or plotpagetwoway draws from
 * there. Drawing also fills qpermut and rpermut, the leaf orders that the matrix export reads, so
 * a two-way page must be plotted before it can be saved. While processing is set, new runs and
 * redraws are turned away.
 */
#include "analyses/clustering/clusterUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/dendrogram.h"
#include "forms/distanceindex.h"
#include "forms/graphplace.h"
#include "forms/matrixroom.h"
#include "forms/mixeddistForm.h"
#include "forms/negativecounts.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/rtlrandom.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

const char* const illconditioned = "Ill conditioned data, cannot cluster";

// Returns the pointer it was given with its own type, so a widget can be made, named and stored in
// one expression.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

}  // namespace

// The signals are connected last because filling an empty combo box already changes its current
// index. An earlier connection would run algoComboChange before corrCombo exists.
TclusterForm::TclusterForm(QWidget* owner)
    : TanalysisForm(owner, "Hierarchical clustering", "clustering.html", QSize(640, 520)) {
    auto* row = new QHBoxLayout;
    auto* options = new QVBoxLayout;

    options->addWidget(new QLabel("Algorithm"));
    algoCombo = named(new QComboBox, "algoCombo");
    // The list position is cast straight to ClusterAlgorithm in start, so the captions must keep
    // the order of the enum's values.
    for (const char* caption : clusterAlgorithmCaptions) algoCombo->addItem(caption);
    options->addWidget(algoCombo);

    options->addWidget(new QLabel("Similarity index"));
    corrCombo = named(new QComboBox, "corrCombo");
    // The position in this list is likewise cast to DistIndex, so its order must match that enum.
    filldistcombo(corrCombo);
    options->addWidget(corrCombo);

    twowayCheck = named(new QCheckBox("Two-way"), "twowayCheck");
    options->addWidget(twowayCheck);

    auto* constraints = named(new QGroupBox("Constraints"), "constraintGroup");
    auto* cbox = new QVBoxLayout(constraints);
    noneRadio = named(new QRadioButton("None"), "noneRadio");
    stratRadio = named(new QRadioButton("Stratigraphic"), "stratRadio");
    groupRadio = named(new QRadioButton("Groups"), "groupRadio");
    noneRadio->setChecked(true);
    cbox->addWidget(noneRadio);
    cbox->addWidget(stratRadio);
    cbox->addWidget(groupRadio);
    options->addWidget(constraints);

    collapseCheck = named(new QCheckBox("Collapse to groups"), "collapseCheck");
    // Follows the Groups button through groupRadioChange; it starts disabled because None is
    // checked.
    collapseCheck->setEnabled(false);
    options->addWidget(collapseCheck);

    auto* bootRow = new QHBoxLayout;
    bootRow->addWidget(new QLabel("Boot N:"));
    bootNumber = named(new QSpinBox, "bootNumber");
    bootNumber->setRange(0, 99999);
    bootNumber->setValue(0);
    bootRow->addWidget(bootNumber);
    options->addLayout(bootRow);

    recomputeButton = named(new QPushButton("Compute"), "recomputeButton");
    options->addWidget(recomputeButton);

    flipCheck = named(new QCheckBox("Rotate dendrogram"), "flipCheck");
    options->addWidget(flipCheck);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(new QLabel("Zoom:"));
    plusButton = named(new QPushButton("+"), "plusButton");
    minusButton = named(new QPushButton("-"), "minusButton");
    zoomRow->addWidget(plusButton);
    zoomRow->addWidget(minusButton);
    options->addLayout(zoomRow);

    auto* cophRow = new QHBoxLayout;
    cophLabel1 = named(new QLabel("Cophen. corr.:"), "cophLabel1");
    cophLabel2 = named(new QLabel, "cophLabel2");
    cophRow->addWidget(cophLabel1);
    cophRow->addWidget(cophLabel2);
    options->addLayout(cophRow);

    saveButton = named(new QPushButton("Save Nexus"), "saveButton");
    savematButton = named(new QPushButton("Save matrix"), "savematButton");
    // Enabled by a two-way run that gave a row tree, and disabled again by a successful one-way
    // run.
    savematButton->setEnabled(false);
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    options->addWidget(saveButton);
    options->addWidget(savematButton);
    options->addWidget(graphsetButton);
    options->addStretch();

    PaintBox1 = new TdendroPaintBox(QSize(391, 380));
    ScrollBox1 = named(new Tcanvasscroll(PaintBox1), "ScrollBox1");
    row->addWidget(ScrollBox1, 1);
    row->addLayout(options);
    contentLayout()->addLayout(row, 1);

    connect(algoCombo, &QComboBox::currentIndexChanged, this, [this] { algoComboChange(); });
    connect(groupRadio, &QRadioButton::toggled, this, [this] { groupRadioChange(); });
    connect(flipCheck, &QCheckBox::toggled, this, [this] { flipCheckChange(); });
    connect(recomputeButton, &QPushButton::clicked, this, [this] { recomputeButtonClick(); });
    connect(plusButton, &QPushButton::clicked, this, [this] { plusButtonClick(); });
    connect(minusButton, &QPushButton::clicked, this, [this] { minusButtonClick(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveButtonClick(); });
    connect(savematButton, &QPushButton::clicked, this, [this] { savematButtonClick(); });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { graphsetButtonClick(); });
}

TclusterForm::~TclusterForm() = default;

QWidget* TclusterForm::currentOutput() const { return PaintBox1; }

// None is the fallback: it is returned whenever neither of the other two buttons is checked.
ClusterConstraint TclusterForm::constraint() const {
    if (stratRadio->isChecked()) return ClusterConstraint::Stratigraphic;
    if (groupRadio->isChecked()) return ClusterConstraint::Groups;
    return ClusterConstraint::None;
}

// Copies names, colours and group codes into lists indexed from 1. A row without a stored colour
// becomes black and a row without a stored group gets code 1, so without a group column all rows
// share one group.
ClusterItems TclusterForm::rowitems(const Tmyarray& rows) {
    const int m = rows.numrows;
    ClusterItems items;
    items.names = rows.rownames;
    items.colors.assign(static_cast<std::size_t>(m) + 1, 0xFF000000u);
    items.groups.assign(static_cast<std::size_t>(m) + 1, 1);
    for (int i = 1; i <= m; ++i) {
        // Entry 0 is unused, so row i is present only when the length is greater than i: 5 rows
        // need a length of 6.
        if (rows.rowcolors.length() > static_cast<std::size_t>(i)) items.colors[i] = rows.rowcolors[i];
        if (rows.group1nums.length() > static_cast<std::size_t>(i)) items.groups[i] = rows.group1nums[i];
    }
    return items;
}

// ---- Entry and computation ---------------------------------------------------

void TclusterForm::execute() {
    // A run under way may be reading the window's data, so a new selection waits until it has
    // ended.
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (fresh->numrows < 2) {
        showError("At least 2 rows required");
        mainForm->freearray(fresh);
        return;
    }
    if (fresh->numrows > 8000) {
        showError("Can not cluster more than 8000 rows");
        mainForm->freearray(fresh);
        return;
    }
    // Asked before any matrix is allocated, for as many matrices as the chosen index needs with
    // these column types. An empty text means that the run may go on.
    if (const QString refusal = pairmatrixrefusal(fresh->numrows, "similarity matrix",
                                                  distancematrices(corrCombo->currentIndex(), fresh->datatypes));
        !refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    // This is a notice and not a refusal: the run goes on after it.
    if (fresh->numrows > dendrobigrows)
        showError("Showing compressed dendrogram (N>800), export as SVG or PDF for full resolution");
    start(std::move(fresh));
}

// Clusters the held data again with the present options; the null argument tells start that there
// is no new selection.
void TclusterForm::dendroplot() {
    if (data && !processing) start(nullptr);
}

// Checks the options, freezes them in shared objects and hands two functions to startbackground:
// the work, and the completion that updates the window. With a null fresh the member data must be
// set, which dendroplot makes sure of.
void TclusterForm::start(TmyarrayP fresh) {
    // The selection clustered: a new one replaces the shown data only with
    // its trees, so a stopped run leaves the window with the data of the
    // results it shows.
    const Tmyarray& rows = fresh ? *fresh : *data;
    // Lower-case m and n belong to this run. The members M and N go on describing the trees on
    // view until the completion replaces them.
    const int m = rows.numrows, n = rows.numcolumns;
    int wanted = bootNumber->value();
    if (wanted < 0 || wanted > 100000) {
        showError("Invalid bootstrap value");
        wanted = bootn = 0;
        bootNumber->setValue(0);
    }
    const bool twoway = twowayCheck->isChecked();
    const auto item = static_cast<DistIndex>(corrCombo->currentIndex());
    // A refusal leaves the shown trees without a usable result.
    auto refuse = [this](const char* message, bool reset) {
        // Both save buttons do nothing while errflag is 1. Clearing bootn as well takes the
        // percentages off the next redraw of the old tree.
        errflag = 1;
        showError(message);
        if (reset) {
            bootn = 0;
            bootNumber->setValue(0);
        }
    };
    if (twoway && n < 2) return refuse("At least 2 columns required in two-way mode", false);
    if (wanted > 0 && m > maxbootrows) return refuse("Maximum 4095 rows in bootstrap mode", true);
    if (wanted > 0 && (item == DistIndex::UserSimilarity || item == DistIndex::UserDistance))
        return refuse("Can not bootstrap a user-defined distance matrix", true);
    if (twoway && wanted > 0) return refuse("Bootstrapping not supported in two-way mode", true);
    if (twoway && groupRadio->isChecked())
        return refuse("Group-constrained clustering not supported in two-way mode", true);
    if (item == DistIndex::Mixed && wanted > 0) return refuse("Bootstrapping not supported for mixed data", true);
    if (twoway && item == DistIndex::Mixed) {
        errflag = 1;
        showError("Mixed data not supported in two-way mode");
        // With the box cleared, the next press of Compute runs the same mixed data one-way.
        twowayCheck->setChecked(false);
        return;
    }

    // Held by shared pointers because the work and the completion both use these objects after
    // start has returned.
    auto options = std::make_shared<ClusterOptions>();
    options->algorithm = static_cast<ClusterAlgorithm>(algoCombo->currentIndex());
    // Ward's method clusters the data themselves, and its similarity matrix serves the cophenetic
    // correlation. The list must be set before the next line reads it back, or the old index would
    // be used.
    if (options->algorithm == ClusterAlgorithm::Ward) corrCombo->setCurrentIndex(0);
    options->index = static_cast<DistIndex>(corrCombo->currentIndex());
    options->constraint = constraint();
    options->bootn = wanted;
    warnnegativecounts(rows.arr, m, n, options->index);
    if (options->index == DistIndex::Mixed) {
        options->mixed.datatypes = rows.datatypes;
        options->mixed.choices = choosemixedindices(rows.datatypes, this);
    }
    const bool ward = options->algorithm == ClusterAlgorithm::Ward;
    // Worked out here from the settings of this run, but stored in leaflevel only on completion,
    // as the old tree is still drawn with the old value.
    const double level = rowleaflevel(*options, rows.arr);
    auto items = std::make_shared<const ClusterItems>(rowitems(rows));

    // The trees and the bootstrap of many rows take long: they run in the
    // background with the bar and Stop, and nothing on view changes before
    // they are done, so a stopped run leaves the previous results. Nothing
    // here draws from the platform's generator; its seed is set so that
    // the windows which do draw from it follow from a known state.
    rtlRandSeed(5);
    // Everything the work produces. The members are untouched until the completion reads this
    // record, so a stopped run simply drops it. bootok starts true because a run without bootstrap
    // must not count as a failed one.
    struct Outcome {
        DendrogramP tree = std::make_unique<Dendrogram>(), tree2 = std::make_unique<Dendrogram>();
        TarrayDD sim, transposed;
        double cophenetic = 0;
        std::vector<double> means;
        std::vector<std::string> colnames;
        bool rowok = false, bootok = true, colok = false;
    };
    auto out = std::make_shared<Outcome>();
    // Must come before fresh is moved away two lines below, since the test would then find it
    // null. Clustering the held data again reuses the means stored with them.
    out->means = fresh ? varmeans(rows.arr, m, n) : colmeans;
    out->colnames = rows.colnames;
    // A shared holder, so that the work can read the new selection and the completion can then
    // move it into data. It holds null when the window's own data are clustered again.
    auto taken = std::make_shared<TmyarrayP>(std::move(fresh));
    // The work reads the window's own data when it clusters them again: they
    // change only when it is done, as no other computation starts meanwhile.
    const TarrayDD* values = *taken ? &(*taken)->arr : &data->arr;
    // Shown first, so that a long clustering can be watched and stopped.
    show();
    // The work has no access to the window object: it reads its captured inputs and writes to out.
    // Widgets and members are left to the completion.
    startbackground(
        [out, taken, values, items, options, level, m, n, twoway, ward](const BusyProgress& progress) {
            const TarrayDD& arr = *values;
            Dendrogram& tree = *out->tree;
            // The matrix is requested for Ward's method too, because the cophenetic correlation
            // below compares it with the tree.
            out->rowok = clustertree(arr, m, n, *items, *options, level, out->means, true, tree, out->sim, progress);
            if (out->rowok && options->constraint == ClusterConstraint::Stratigraphic) {
                // The order matters: fixconstraintree puts children in row order, which relies on
                // the positions set here. Both come before the cophenetic correlation, which reads
                // the final levels.
                set_tree_ordpos(tree.root);
                fixconstraintree(tree.root);
            }
            if (!out->rowok) return;
            if (!twoway && options->bootn > 0)
                out->bootok = clusterboot(arr, m, n, *items, *options, out->means, tree, progress, [&] { progress(-1); });
            if (!twoway) {
                // Over all pairs of rows: as long as a pass of the tree.
                out->cophenetic = copheneticcorrelation(tree, out->sim, m);
                // The completion has no use for the similarity matrix, so its memory is given back
                // now rather than when out goes away.
                out->sim = TarrayDD();
                return;
            }
            // The row tree is done and the column tree still to come, hence the halfway mark.
            progress(50);
            TarrayDD& transposed = out->transposed;
            // Indexed by column and then row, both from 1, so that the same tree builder can treat
            // columns as items. The completion also takes the colour range from it.
            transposed = TarrayDD(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(m) + 1);
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j) transposed[j][i] = arr[i][j];
            // In column mode the variables are the rows; a missing cell takes
            // the mean of the known values of its row.
            const std::vector<double> rowmeans = varmeans(transposed, n, m);
            // The group list stays empty, which gives every column the same code.
            ClusterItems colitems;
            colitems.names = out->colnames;
            colitems.colors.assign(static_cast<std::size_t>(n) + 1, 0xFF000000u);
            TarrayDD colsim;
            // Leaves sit at 0 on a distance scale and at 1 on a similarity scale. Ward's method
            // skips the matrix here, as no cophenetic correlation is computed for the column tree.
            out->colok = clustertree(transposed, n, m, colitems, *options, ward || isdistanceitem(options->index) ? 0 : 1,
                                     rowmeans, !ward, *out->tree2, colsim, progress);
        },
        [this, out, taken, options, level, twoway, ward] {
            // From here on the window describes the new selection. The holder is null when the
            // held data were clustered again, and M, N and the means then stay as they are.
            if (*taken) {
                data = std::move(*taken);
                M = data->numrows;
                N = data->numcolumns;
                bigdata = M > dendrobigrows;
                colmeans = std::move(out->means);
                // Whether the index list is enabled depends on N as well, so it is renewed once N
                // has changed.
                algoComboChange();
            }
            // Taken from the options of this run and not from the spin box, which may have been
            // changed meanwhile; the percentages must be divided by the number of replicates
            // really used.
            bootn = options->bootn;
            distancelevels = ward || isdistanceitem(options->index);
            root.reset();
            root2.reset();
            // Stays false until plotpagetwoway has drawn, so a failed column tree does not leave
            // the window in two-way state.
            twowaypage = false;
            zoom = 1.0;
            PaintBox1->setzoom(1.0);
            // Tells whether the drawing context is new, and is unrelated to the selection passed
            // to start. The defaults below go in only then, so a kept context is not reset to
            // them.
            bool fresh = false;
            grcontext& g = PaintBox1->beginplot([this] { replot(); }, &fresh);
            if (fresh) {
                g.frame = false;
                g.axes = true;
                g.fixedlabels = true;
                g.filledpoly = true;
                g.scrollbox = true;
            }
            leaflevel = level;
            errflag = out->rowok ? 0 : 1;
            if (errflag != 0)
                showError(illconditioned);
            else
                root = std::move(out->tree);

            if (!twoway && errflag == 0) {
                // A failed bootstrap still shows the tree, with the counts of the replicates
                // finished before the failure, but errflag then blocks the export.
                if (!out->bootok) {
                    showError(illconditioned);
                    errflag = 1;
                }
                const double r = out->cophenetic;
                // The correlation is NaN when the similarities or the tree levels have no spread,
                // for instance when all pairs join at one level.
                cophLabel2->setText(std::isnan(r) ? QString("Undef") : myfloat(r, 4, 2, mainForm->decimalsep));
                plotpage();
                cophLabel1->setVisible(true);
                cophLabel2->setVisible(true);
                flipCheck->setEnabled(true);
                savematButton->setEnabled(false);
            }

            if (twoway && root) {
                cophLabel1->setVisible(false);
                cophLabel2->setVisible(false);
                {
                    // Without the blocker, clearing the box would run flipCheckChange and could
                    // draw a one-way page in the middle of this step.
                    const QSignalBlocker block(flipCheck);
                    flipCheck->setChecked(false);
                }
                flipCheck->setEnabled(false);
                savematButton->setEnabled(true);
                // Start values beyond ordinary data, so that the first known cell replaces both.
                // Cells 2, MISSING, 7 and 4 give the range 2 to 7.
                mincolscale = 1e300;
                maxcolscale = -1e300;
                for (int j = 1; j <= N; ++j)
                    for (int i = 1; i <= M; ++i) {
                        const double v = out->transposed[j][i];
                        if (ismissing(v)) continue;
                        mincolscale = std::min(mincolscale, v);
                        maxcolscale = std::max(maxcolscale, v);
                    }
                errflag = 0;
                if (!out->colok) {
                    errflag = 1;
                    showError(illconditioned);
                } else {
                    root2 = std::move(out->tree2);
                    plotpagetwoway();
                }
            }

            // The two-way canvas size uses the label widths measured by the plot just made. The
            // label room in world units in turn depends on the canvas, so the page is plotted a
            // second time at the new size.
            FormResize();
            if (twowaypage && root && root2) {
                plotpagetwoway();
                FormResize();
            } else {
                showstart();
            }
        },
        {recomputeButton});
}

void TclusterForm::recomputeButtonClick() {
    zoom = 1.0;
    PaintBox1->setzoom(1.0);
    dendroplot();
}

// ---- Options -----------------------------------------------------------------

void TclusterForm::algoComboChange() {
    // Ward's method takes no index from the user, and with a single column the choice is closed as
    // well.
    corrCombo->setEnabled(!(algoCombo->currentIndex() == static_cast<int>(ClusterAlgorithm::Ward) || N == 1));
}

void TclusterForm::groupRadioChange() { collapseCheck->setEnabled(groupRadio->isChecked()); }

void TclusterForm::flipCheckChange() {
    // A change during a run needs no action here: plotpage reads the box itself when the run
    // completes.
    if (processing) return;
    if (twowayCheck->isChecked() || twowaypage || !root || !PaintBox1->grc()) return;
    PaintBox1->grc()->vertfontrotation = flipCheck->isChecked() ? 0 : 90;
    plotpage();
    FormResize();
    // The tree turned runs down: a window still at its own size takes the
    // height its leaves ask for, as the upright tree takes the width, and
    // scrolls only where the screen has no more room.
    regrow();
    showstart();
}

void TclusterForm::showstart() {
    // The canvas grows along the leaves only, so the levels show whole
    // across the view: its top left corner holds the first leaves and,
    // upright, the level axis beside them, where a reader starts; the
    // middle of a wide tree showed branches without a scale to read
    // them by.
    ScrollBox1->keepinview(QPointF(0, 0));
}

// Zoom never exceeds 1. Two presses of minus give 0.25, and two of plus lead back to exactly 1.
void TclusterForm::plusButtonClick() {
    if (zoom < 1) zoom *= 2;
    PaintBox1->setzoom(zoom);
}

void TclusterForm::minusButtonClick() {
    zoom /= 2;
    PaintBox1->setzoom(zoom);
}

void TclusterForm::graphsetButtonClick() { PaintBox1->showsettings(); }

// The redraw callback given to beginplot. It chooses the page by the trees at hand and the last
// page drawn, not by the Two-way box, which may have changed since.
void TclusterForm::replot() {
    // While a computation runs, the data may be newer than the trees on view.
    if (processing) return;
    if (twowaypage && root && root2)
        plotpagetwoway();
    else if (root)
        plotpage();
    FormResize();
}

void TclusterForm::resizeEvent(QResizeEvent* event) {
    TanalysisForm::resizeEvent(event);
    FormResize();
}

void TclusterForm::FormResize() {
    // A picture under way is for the size the window had: it is given up,
    // not waited for.
    PaintBox1->giveuppicture();
    grcontextP g = PaintBox1->grc();
    // Resize events also arrive before the first plot, when there is no drawing context yet.
    if (!g) return;
    const QSize box = ScrollBox1->viewport()->size();
    QSize size;
    if (twowaypage) {
        // Ten pixels per world unit plus the widest column name and a margin, but never less than
        // the view. With M = 40, N = 9 and names 60 pixels wide this is 500 + 60 + 100 = 660.
        const int w = std::max(box.width(), static_cast<int>(10.0 * (M + N + 1) + maxrlabelwidth + 100));
        const int h = std::max(box.height(), static_cast<int>(10.0 * (M + N + 1) + maxqlabelwidth + 100));
        size = bigdata ? QSize(dendrobigside, dendrobigside) : QSize(w, h);
    } else {
        // One-way pages grow with the number of leaves, along the direction that the Rotate box
        // gives.
        size = dendrocanvassize(*ScrollBox1, QSize(), M, flipCheck->isChecked(), dendroleafpitch(*g));
    }
    if (bigdata) g->fontsize = static_cast<float>(dendrofontsize(M));
    PaintBox1->setcanvassize(size.width(), size.height());
}

// ---- Drawing -----------------------------------------------------------------

void TclusterForm::plotree(nodetypeP top, bool rotated) {
    grcontext& g = *PaintBox1->grc();
    const double width = dendropenwidth(g, bigdata);
    const bool collapse = groupRadio->isChecked() && collapseCheck->isChecked();
    // Turned, the leaf order is mirrored so that the first leaf has the highest y: with M = 10,
    // position 1 goes to y = 10 and position 10 to y = 1.
    const double flipM = M + 1;
    // World point of (position, level) in the current orientation.
    auto at = [&](double pos, double level, double& x, double& y) {
        if (rotated) {
            x = level;
            y = flipM - pos;
        } else {
            x = pos;
            y = level;
        }
    };
    auto line = [&](double p1, double l1, double p2, double l2) {
        double x1, y1, x2, y2;
        at(p1, l1, x1, y1);
        at(p2, l2, x2, y2);
        addline(g, x1, y1, x2, y2, 1, dendrobranchcolour, dashstyle::Solid, width);
    };
    std::vector<nodetypeP> stack{top};
    while (!stack.empty()) {
        nodetypeP nd = stack.back();
        stack.pop_back();
        if (nd->isleaf()) continue;
        const double middle = (nd->leftx + nd->rightx) / 2;
        // A merged node gets code 0 once it holds its whole group, so code 0 above a left child
        // with a code marks the top of a group. It becomes a filled triangle down to its outermost
        // leaves, and its subtree is not visited. A row alone in its group has code 0 already and
        // is drawn as usual.
        if (collapse && nd->group == 0 && nd->left->group != 0) {
            std::vector<double> px(3), py(3);
            at(middle, nd->level, px[0], py[0]);
            at(find_leftmost(nd->left), leaflevel, px[1], py[1]);
            at(find_rightmost(nd->right), leaflevel, px[2], py[2]);
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 0;
            o.Color = nd->color;
            o.fillColor = nd->color;
            o.style = dashstyle::Solid;
            o.width = -1;
            o.pointlistx = makepointlist(std::move(px));
            o.pointlisty = makepointlist(std::move(py));
            g.grobjects.push_back(std::move(o));
            continue;
        }
        // Each merged node draws the bar joining its children and one leg down to each child's
        // level, so leaves need no lines of their own.
        line(nd->leftx, nd->level, nd->rightx, nd->level);
        line(nd->leftx, nd->level, nd->leftx, nd->left->level);
        line(nd->rightx, nd->level, nd->rightx, nd->right->level);
        if (bootn > 0) {
            double x, y;
            at(middle, nd->level, x, y);
            addtxt(g, x, y, 1, colBlack, QString::number(bootpercent(nd, bootn)), true);
        }
        // The right child is pushed first so that the left one is taken off the stack first.
        stack.push_back(nd->right);
        stack.push_back(nd->left);
    }
}

// Labels the leaves at successive positions from clevel, which the caller must have set to 1, as
// qpermut is sized for positions 1 to M.
void TclusterForm::plotnames(nodetypeP top, bool rotated) {
    grcontext& g = *PaintBox1->grc();
    for (nodetypeP leaf : make_toplist(top)) {
        const QString name = QString::fromStdString(leaf->name);
        if (rotated)
            addrightlabel(g, clevel, M, 10, leaf->color, name);
        else
            addtoplabel(g, clevel, M, 10, leaf->color, name);
        // Records which row stands at this position: if row 7 is the first leaf, qpermut[1] is 7.
        qpermut[clevel] = leaf->indx;
        ++clevel;
    }
}

// Draws the row tree alone. The positions must be set before the branches, and the axis ends are
// fixed after autoscale, which would otherwise overwrite them.
void TclusterForm::plotpage() {
    grcontextP gp = PaintBox1->grc();
    if (!gp || !root) return;
    grcontext& g = *gp;
    twowaypage = false;
    const bool rotated = flipCheck->isChecked();
    cleargraph(g);
    g.axes = true;
    g.colorscale = false;
    g.vertfontrotation = rotated ? 0 : 90;
    const QString title = distancelevels ? "Distance" : "Similarity";
    g.nohorizaxis = !rotated;
    g.novertaxis = rotated;
    g.xlabeltext = rotated ? title : QString();
    g.ylabeltext = rotated ? QString() : title;
    // Distance levels are stored negated, so the flag goes to whichever axis carries the levels;
    // similarities keep their sign.
    g.absolutex = rotated && distancelevels;
    g.absolutey = !rotated && distancelevels;

    qpermut.assign(static_cast<std::size_t>(M) + 1, 0);
    clevel = 1;
    set_tree_xpos(root->root, clevel);
    plotree(root->root, rotated);
    autoscale(g, true, true);
    if (!rotated) {
        // One unit is left free on either side of leaves 1 to M, and the level axis ends exactly
        // at the leaves. Its other end stays as autoscale chose it.
        g.xscalestart = 0;
        g.xscaleend = M + 1;
        g.yscaleend = leaflevel;
    } else {
        g.yscalestart = 0;
        g.yscaleend = M + 1;
        g.xscaleend = leaflevel;
    }
    setscale(g);
    // set_tree_xpos has advanced the counter past the last leaf, so it must start again for the
    // labels.
    clevel = 1;
    plotnames(root->root, rotated);
}

// Draws the column tree on its side. Higher levels lie further left, so after scaling the root is
// at xend and the leaves are at xend - N, facing the matrix; leaf k lies at height ybase + k.
void TclusterForm::plotree_r(nodetypeP top, double xend, double ybase) {
    grcontext& g = *PaintBox1->grc();
    for (nodetypeP nd : postorder(top)) {
        if (nd->isleaf()) continue;
        const double x = xend - nd->level;
        addline(g, x, nd->leftx + ybase, x, nd->rightx + ybase, 1, dendrobranchcolour, dashstyle::Solid, -1);
        addline(g, x, nd->leftx + ybase, xend - nd->left->level, nd->leftx + ybase, 1, dendrobranchcolour,
                dashstyle::Solid, -1);
        addline(g, x, nd->rightx + ybase, xend - nd->right->level, nd->rightx + ybase, 1, dendrobranchcolour,
                dashstyle::Solid, -1);
    }
}

// Needs both leaf orders, which plotpagetwoway fills first.
void TclusterForm::plotmatrix(double q) {
    grcontext& g = *PaintBox1->grc();
    TarrayDD values(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(M) + 1, 0.0);
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= M; ++i) values[N - j + 1][i] = data->arr[qpermut[i]][rpermut[j]];
    // The edges lie half a unit outside the whole numbers, so cell i spans i - 0.5 to i + 0.5 and
    // is centred on leaf i of the row tree.
    addmatrix(g, values, 0.5, M + q + 1.5, M + 0.5, M + N + q + 1.5, 0, 0, false);
}

// Places, by increasing height, the row tree, the row names and the matrix, with the column names
// and the column tree to the right of the matrix. Label widths are in pixels and all positions in
// world units, so the scale has to be settled before the matrix and the column tree can be placed.
void TclusterForm::plotpagetwoway() {
    grcontextP gp = PaintBox1->grc();
    if (!gp || !root || !root2) return;
    grcontext& g = *gp;
    twowaypage = true;
    cleargraph(g);
    qpermut.assign(static_cast<std::size_t>(M) + 1, 0);
    rpermut.assign(static_cast<std::size_t>(N) + 1, 0);
    g.axes = false;
    g.xlabeltext.clear();
    g.ylabeltext.clear();
    g.vertfontrotation = 90;
    g.colorscale = true;
    g.colorscalemin = mincolscale;
    g.colorscalemax = maxcolscale;

    clevel = 1;
    set_tree_xpos(root->root, clevel);
    // Each tree counts its own leaves from 1.
    clevel = 1;
    set_tree_xpos(root2->root, clevel);

    // Label widths as the render pass will measure them.
    const QFontMetricsF metrics(grfont(g), &PaintBox1->bitmap());
    const std::vector<nodetypeP> rowleaves = make_toplist(root->root);
    const std::vector<nodetypeP> colleaves = make_toplist(root2->root);
    maxqlabelwidth = 0;
    for (std::size_t k = 1; k <= rowleaves.size(); ++k) {
        const nodetypeP leaf = rowleaves[k - 1];
        const QString name = QString::fromStdString(leaf->name);
        addtxtrot(g, static_cast<double>(k), M + 0.5, 2, 0, leaf->color, name);
        maxqlabelwidth = std::max(maxqlabelwidth, metrics.horizontalAdvance(name));
        qpermut[k] = leaf->indx;
    }
    maxrlabelwidth = 0;
    for (std::size_t k = 1; k <= colleaves.size(); ++k) {
        maxrlabelwidth =
            std::max(maxrlabelwidth, metrics.horizontalAdvance(QString::fromStdString(colleaves[k - 1]->name)));
        rpermut[k] = colleaves[k - 1]->indx;
    }

    // The label room in world units depends on the scale, which depends on
    // the range: a few rounds settle both.
    g.xscalestart = 0;
    g.yscalestart = 0;
    g.xscaleend = M + N + 2;
    g.yscaleend = M + N + 2;
    setscale(g);
    // For example, with M + N = 50, 600 pixels for the range and a label of 100, the end 52 first
    // grows to about 60.7 and settles at 62.4, where the label takes 10.4 units. A scale of zero
    // or less is skipped, as it cannot be divided by.
    for (int round = 0; round < 10; ++round) {
        if (g.scalex > 0) g.xscaleend = M + N + maxrlabelwidth / g.scalex + 2;
        if (g.scaley > 0) g.yscaleend = M + N + maxqlabelwidth / g.scaley + 2;
        setscale(g);
    }
    const double q = g.scaley > 0 ? maxqlabelwidth / g.scaley : 0;
    const double r = g.scalex > 0 ? maxrlabelwidth / g.scalex : 0;
    // Waits for q, because the row names below push the column names up to the height of their
    // matrix rows.
    for (std::size_t k = 1; k <= colleaves.size(); ++k)
        addtxt(g, M + 1, M + static_cast<double>(k) + q + 1, 2, colleaves[k - 1]->color,
               QString::fromStdString(colleaves[k - 1]->name), true);

    double mn, mx;
    minmax_xpos(root->root, mn, mx);
    // Stretches the levels, in the nodes themselves, to 0 at the lowest and M at the leaves:
    // levels 0.2 to 1 with M = 40 get the factor 50. Plotting again finds the range 0 to M and so
    // a factor of 1. A tree with a single level gets factor 1 instead of a division by zero.
    scale_xpos(root->root, mn, mx > mn ? M / (mx - mn) : 1.0);
    minmax_xpos(root2->root, mn, mx);
    scale_xpos(root2->root, mn, mx > mn ? N / (mx - mn) : 1.0);

    plotree(root->root, false);
    // The leaves end up at M + 1 + r, just past the room for the column names, and column leaf k
    // at the centre height of its matrix row.
    plotree_r(root2->root, M + N + 1 + r, M + q + 1);
    plotmatrix(q);
}

// ---- Export ------------------------------------------------------------------

void TclusterForm::saveButtonClick() {
    // The refusals in start and the failed runs set errflag, so a tree that is still on view is
    // not exported after them.
    if (errflag == 1 || !root) return;
    const QString filename = getSaveFileName("Save Nexus", QString());
    if (filename.isEmpty()) return;
    savedendrotext(filename, dendronexus(*root, bootn));
}

void TclusterForm::savematButtonClick() {
    // Only the two-way page fills both leaf orders, so it must be the page on view for the
    // reordered matrix to be written.
    if (errflag == 1 || !root || !root2 || !twowaypage) return;
    const QString filename = getSaveFileName("Save matrix", QString());
    if (filename.isEmpty()) return;
    savedendrotext(filename, clustermatrixtext(data->arr, M, N, data->rownames, data->colnames, qpermut, rpermut,
                                               localeDecimalSeparator()));
}

}  // namespace stelk
