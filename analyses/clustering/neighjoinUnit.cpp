#include "analyses/clustering/neighjoinUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "app/mainUnit.h"
#include "forms/dendrogram.h"
#include "forms/distanceindex.h"
#include "forms/graphplace.h"
#include "forms/matrixroom.h"
#include "forms/valuerange.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/distances.h"
#include "numlib/nlmessage.h"
#include "numlib/tree.h"
#include "platform/dialogs.h"

namespace stelk {

using namespace neighjoin;

namespace {

constexpr int maxrows = 8000;
constexpr TColor branchcolour = dendrobranchcolour;
const QSize startsize(391, 380);

int leaves(const nodetype* node) { return node->nodesabove == 0 ? 1 : node->nodesabove; }

}  // namespace

TneighjoinForm::TneighjoinForm(QWidget* owner)
    : TanalysisForm(owner, "Neighbour joining clustering", "neighborjoin.html", QSize(640, 520)) {
    auto* row = new QHBoxLayout;
    auto* panel = new QVBoxLayout;

    panel->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel->addWidget(corrCombo);

    panel->addWidget(new QLabel("Root"));
    rootCombo = new QComboBox;
    rootCombo->setObjectName("rootCombo");
    rootCombo->addItem("Final branch");
    panel->addWidget(rootCombo);

    auto* bootRow = new QHBoxLayout;
    bootRow->addWidget(new QLabel("Boot N:"));
    bootNumber = new QSpinBox;
    bootNumber->setObjectName("bootNumber");
    bootNumber->setRange(0, 100000);
    bootNumber->setValue(0);
    bootRow->addWidget(bootNumber);
    panel->addLayout(bootRow);

    auto button = [&](QPushButton*& b, const char* caption, const char* name) {
        b = new QPushButton(caption);
        b->setObjectName(name);
        panel->addWidget(b);
    };
    button(recomputeButton, "Compute", "recomputeButton");
    flipCheck = new QCheckBox("Rotate tree");
    flipCheck->setObjectName("flipCheck");
    panel->addWidget(flipCheck);
    button(saveButton, "Save Nexus", "saveButton");
    button(addcollectionButton, "Add to collection", "addcollectionButton");
    button(graphsetButton, "Graph settings", "graphsetButton");
    panel->addStretch();
    row->addLayout(panel);

    PaintBox1 = new TdendroPaintBox(startsize);
    ScrollBox1 = new Tcanvasscroll(PaintBox1);
    ScrollBox1->setObjectName("ScrollBox1");
    row->addWidget(ScrollBox1, 1);
    contentLayout()->addLayout(row);

    connect(recomputeButton, &QPushButton::clicked, this, &TneighjoinForm::recomputeButtonClick);
    connect(flipCheck, &QCheckBox::toggled, this, &TneighjoinForm::flipCheckChange);
    connect(saveButton, &QPushButton::clicked, this, &TneighjoinForm::saveButtonClick);
    connect(addcollectionButton, &QPushButton::clicked, this, &TneighjoinForm::addcollectionButtonClick);
    connect(graphsetButton, &QPushButton::clicked, this, &TneighjoinForm::graphsetButtonClick);
}

TneighjoinForm::~TneighjoinForm() { freetree(root); }

QWidget* TneighjoinForm::currentOutput() const { return PaintBox1; }

void TneighjoinForm::resizeEvent(QResizeEvent* event) {
    TanalysisForm::resizeEvent(event);
    FormResize();
}

void TneighjoinForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    const int rows = fresh->numrows;
    const QString room = pairmatrixrefusal(rows, "distance matrix", distancematrices(corrCombo->currentIndex(), fresh->datatypes));
    if (rows < 2 || rows > maxrows || !room.isEmpty()) {
        freetree(root);
        root = nullptr;
        showError(rows < 2 ? QString("At least 2 rows required") : rows > maxrows ? QString("Can not cluster more than 8000 rows") : room);
        mainForm->freearray(fresh);
        data.reset();
        return;
    }
    // A stopped computation leaves the window with the data, the root list
    // and the tree it showed before.
    const bool shown = isVisible();
    TmyarrayP olddata = std::exchange(data, std::move(fresh));
    const int oldM = std::exchange(M, data->numrows), oldN = std::exchange(N, data->numcolumns);
    const bool oldbig = std::exchange(bigdata, M > 800);
    QStringList oldroots;
    for (int i = 0; i < rootCombo->count(); ++i) oldroots << rootCombo->itemText(i);
    const int oldrootindex = rootCombo->currentIndex();
    if (bigdata) showError("Showing compressed plot (N>800), export as SVG or PDF for full resolution");
    {
        const QSignalBlocker block(rootCombo);
        rootCombo->clear();
        rootCombo->addItem("Final branch");
        for (int i = 0; i < M; ++i) rootCombo->addItem(QString::fromStdString(data->rownames.at(static_cast<std::size_t>(i))));
        rootCombo->setCurrentIndex(0);
    }
    // Shown first, so that Stop and Esc reach a long joining.
    show();
    built_ = false;
    rerun();
    if (!built_ && !stopped_) {
        // A new selection that gave no tree leaves none of the old one.
        freetree(root);
        root = nullptr;
    }
    if (stopped_) {
        data = std::move(olddata);
        M = oldM;
        N = oldN;
        bigdata = oldbig;
        const QSignalBlocker block(rootCombo);
        rootCombo->clear();
        rootCombo->addItems(oldroots);
        rootCombo->setCurrentIndex(oldrootindex);
    }
    if ((errflag != 0 || stopped_) && !shown) hide();
}

int TneighjoinForm::distances(const TarrayDD& rows, TarrayDD& dist) {
    Tmyarray block;
    block.arr = rows;
    block.numrows = M;
    block.numcolumns = N;
    block.datatypes = data->datatypes;
    return ordinationdistance(block, corrCombo->currentIndex(), dist, this);
}

void TneighjoinForm::rerun() {
    const int previous = std::exchange(errflag, 0);
    stopped_ = false;
    if (!data) return;
    const int wanted = bootNumber->value();
    const auto item = static_cast<DistIndex>(corrCombo->currentIndex());
    const char* refusal = nullptr;
    if (wanted > 0 && M > BOOT_MAX_ROWS)
        refusal = "Maximum 4095 rows in bootstrap mode";
    else if (wanted > 0 && (item == DistIndex::UserSimilarity || item == DistIndex::UserDistance))
        refusal = "Cannot bootstrap a user-defined distance matrix";
    else if (wanted > 0 && item == DistIndex::Mixed)
        refusal = "Cannot bootstrap in mixed-distance mode";
    if (refusal) {
        showError(refusal);
        bootn = 0;
        bootNumber->setValue(0);
        return;
    }

    // The index may ask the user (Mixed), so it is fixed here. Beside the
    // distances, a bootstrap holds those of one replicate at a time.
    Tmyarray block;
    block.arr = data->arr;
    block.numrows = M;
    block.numcolumns = N;
    block.datatypes = data->datatypes;
    OrdinationDistanceJob job;
    if (!ordinationdistancejob(block, corrCombo->currentIndex(), this, job, wanted > 0 ? 1 : 0)) {
        errflag = 1;
        return;
    }
    // The distances of thousands of rows, their joining and the bootstrap
    // take long: they run with the bar and Stop, and the tree on view
    // changes only when they are done. Failed distances keep the old tree,
    // and the replicate count its percentages were counted against.
    nodetypeP fresh = nullptr;
    NjBootOutcome outcome;
    bool ill = false;
    const int outgroup = rootCombo->currentIndex();
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            TarrayDD dist;
            try {
                ill = !ordinationdistances(job, dist, [&progress] { progress(-1); });
            } catch (const StelkError& e) {
                showError(QString::fromStdString(e.what()));
                ill = true;
            }
            if (ill) return;
            std::vector<nodetypeP> nodes(static_cast<std::size_t>(M) + 1, nullptr);
            for (int i = 1; i <= M; ++i)
                nodes[static_cast<std::size_t>(i)] =
                    newleaf(i, data->rownames.at(static_cast<std::size_t>(i - 1)), data->rowcolors[i]);
            const BusyProgress within = [&progress](int) { progress(-1); };
            neighjoin::neighjoin(fresh, nodes, dist, M, outgroup, wanted > 0 ? within : progress);
            if (wanted > 0)
                outcome = clusterboot(fresh, data->arr, M, N, wanted, outgroup,
                                      [this](const TarrayDD& rows, TarrayDD& d) { return distances(rows, d); }, progress);
        },
        {recomputeButton, corrCombo, rootCombo, bootNumber, flipCheck, saveButton, addcollectionButton});
    stopped_ = !done;
    if (ill) {
        errflag = 1;
        showError("Ill conditioned data, cannot cluster");
        return;
    }
    if (!done) {
        freetree(fresh);
        errflag = previous;
        return;
    }
    freetree(root);
    root = fresh;
    built_ = true;
    bootn = wanted;
    if (outcome.failed) {
        errflag = 1;
        showError("Ill conditioned replicate, cannot cluster");
    }
    replot();
    showroot();
}

void TneighjoinForm::replot() {
    if (!root) {
        // Nothing to draw: an existing picture is emptied.
        PaintBox1->clearplot();
        return;
    }
    const bool rotated = flipCheck->isChecked();
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { replot(); }, &fresh);
    if (fresh) {
        g.frame = false;
        g.axes = false;
        g.fixedlabels = true;
        g.scrollbox = true;
        g.vertfontrotation = rotated ? 0 : 90;
    }
    setscale(g);
    index = 0;
    plot_tree(root, 0);
    autoscale(g, false, false);
    if (!rotated) {
        // The tree fills the height from its root to its highest tip; the
        // layout widens the top for the names turned up from the tips.
        g.xscaleend += 1;
    } else {
        g.xscalestart = -0.2;
        g.yscalestart -= 1;
        g.yscaleend += 1;
        g.xscaleend *= 1.2;
    }
    // FormResize sets the scale, renders and repaints at the canvas size.
    FormResize();
}

void TneighjoinForm::showroot() {
    grcontextP g = PaintBox1->grc();
    if (!g || !root) return;
    double x = root->xpos, y = 0;
    if (flipCheck->isChecked()) {
        x = 0;
        y = M + 1 - root->xpos;
    }
    topixel(*g, x, y);
    const QSize canvas = PaintBox1->bitmap().size();
    ScrollBox1->keepinview(QPointF(x / canvas.width(), y / canvas.height()));
}

void TneighjoinForm::plot_tree(nodetypeP node, double depth) {
    grcontext& g = *PaintBox1->grc();
    const bool rotated = flipCheck->isChecked();
    const double top = M + 1;
    if (node->nodesabove == 0) {
        node->xpos = ++index;
        const QString name = QString::fromStdString(node->name);
        if (!rotated)
            addtxtrot(g, node->xpos, depth, 1, 0, node->color, name);
        else
            addtxt(g, depth, top - node->xpos, 1, node->color, " " + name, true);
        return;
    }
    // The larger subtree first, the right one on ties.
    const bool leftfirst = leaves(node->left) > leaves(node->right);
    if (leftfirst) {
        plot_tree(node->left, depth + node->lbranchlength);
        plot_tree(node->right, depth + node->rbranchlength);
    } else {
        plot_tree(node->right, depth + node->rbranchlength);
        plot_tree(node->left, depth + node->lbranchlength);
    }
    node->xpos = (node->left->xpos + node->right->xpos) / 2;
    const double width = dendropenwidth(g, bigdata);
    const double lx = node->left->xpos, rx = node->right->xpos;
    const double ltip = depth + node->lbranchlength, rtip = depth + node->rbranchlength;
    if (!rotated) {
        addline(g, lx, depth, rx, depth, 1, branchcolour, dashstyle::Solid, width);
        addline(g, lx, depth, lx, ltip, 1, branchcolour, dashstyle::Solid, width);
        addline(g, rx, depth, rx, rtip, 1, branchcolour, dashstyle::Solid, width);
    } else {
        addline(g, depth, top - lx, depth, top - rx, 1, branchcolour, dashstyle::Solid, width);
        addline(g, depth, top - lx, ltip, top - lx, 1, branchcolour, dashstyle::Solid, width);
        addline(g, depth, top - rx, rtip, top - rx, 1, branchcolour, dashstyle::Solid, width);
    }
    if (bootn > 0) {
        const QString percent = QString::number(bootpercent(node, bootn));
        if (!rotated)
            addtxt(g, node->xpos, depth, 1, colBlack, percent, true);
        else
            addtxt(g, depth, top - node->xpos, 1, colBlack, percent, true);
    }
}

void TneighjoinForm::FormResize() {
    grcontextP g = PaintBox1 ? PaintBox1->grc() : nullptr;
    if (!g || !ScrollBox1) return;
    // Before the window is first laid out its scroll box has no size of its
    // own yet; the start size of the picture stands in for it.
    const QSize box = ScrollBox1->viewport()->size().expandedTo(startsize);
    const QSize canvas = dendrocanvassize(box, M, flipCheck->isChecked(), dendroleafpitch(*g));
    if (M > dendrobigrows) g->fontsize = static_cast<float>(dendrofontsize(M));
    PaintBox1->setcanvassize(canvas.width(), canvas.height());
    ScrollBox1->update();
}

std::string TneighjoinForm::treeline() const {
    std::string out;
    if (root) writenexusnode(out, root, 0);
    return out;
}

void TneighjoinForm::saveButtonClick() {
    if (!root) return;
    const QString filename = getSaveFileName("Save Nexus", "Nexus files (*.nex);;All files (*)");
    if (filename.isEmpty()) return;
    savedendrotext(filename, dendronexusfile(treeline()));
}

void TneighjoinForm::addcollectionButtonClick() {
    if (!root) return;
    auto tree = std::make_shared<treeT>();
    tree->length = 0;
    tree->root = copynode_nj(root);
    mainForm->mainForest.push_back(std::move(tree));
}

void TneighjoinForm::graphsetButtonClick() { PaintBox1->showsettings(); }

}  // namespace stelk
