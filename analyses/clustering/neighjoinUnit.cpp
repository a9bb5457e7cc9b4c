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
#include "graph/grmapping.h"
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
    if (processing) return;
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
    if (rows > 800) showError("Showing compressed plot (N>800), export as SVG or PDF for full resolution");
    start(std::move(fresh));
}

void TneighjoinForm::rerun() {
    if (data && !processing) start(nullptr);
}

void TneighjoinForm::adopt(TmyarrayP fresh) {
    data = std::move(fresh);
    M = data->numrows;
    N = data->numcolumns;
    bigdata = M > 800;
    const QSignalBlocker block(rootCombo);
    rootCombo->clear();
    rootCombo->addItem("Final branch");
    for (int i = 0; i < M; ++i) rootCombo->addItem(QString::fromStdString(data->rownames.at(static_cast<std::size_t>(i))));
    rootCombo->setCurrentIndex(0);
}

void TneighjoinForm::start(TmyarrayP fresh) {
    const Tmyarray& rows = fresh ? *fresh : *data;
    const int m = rows.numrows, n = rows.numcolumns;
    // A new selection that gives no tree (not stopped) is taken without the
    // old tree.
    auto notree = [this, &fresh] {
        if (!fresh) return;
        adopt(std::move(fresh));
        freetree(root);
        root = nullptr;
    };
    const int wanted = bootNumber->value();
    const auto item = static_cast<DistIndex>(corrCombo->currentIndex());
    const char* refusal = nullptr;
    if (wanted > 0 && m > BOOT_MAX_ROWS)
        refusal = "Maximum 4095 rows in bootstrap mode";
    else if (wanted > 0 && (item == DistIndex::UserSimilarity || item == DistIndex::UserDistance))
        refusal = "Cannot bootstrap a user-defined distance matrix";
    else if (wanted > 0 && item == DistIndex::Mixed)
        refusal = "Cannot bootstrap in mixed-distance mode";
    if (refusal) {
        showError(refusal);
        errflag = 0;
        bootn = 0;
        bootNumber->setValue(0);
        return notree();
    }

    // The index may ask the user (Mixed), so it is fixed here. Beside the
    // distances, a bootstrap holds those of one replicate at a time.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(rows, corrCombo->currentIndex(), this, *job, wanted > 0 ? 1 : 0)) {
        errflag = 1;
        return notree();
    }
    // The distances of thousands of rows, their joining and the bootstrap
    // take long: they run in the background with the bar and Stop, and the
    // tree on view changes only when they are done. Failed distances keep
    // the old tree, and the replicate count its percentages were counted
    // against.
    struct Outcome {
        nodetypeP tree = nullptr;
        NjBootOutcome boot;
        bool ill = false;
        QString refusal;
        ~Outcome() { freetree(tree); }
    };
    auto out = std::make_shared<Outcome>();
    auto taken = std::make_shared<TmyarrayP>(std::move(fresh));
    // The window's own data change only when the work is done: no other
    // computation starts meanwhile.
    const Tmyarray* source = *taken ? taken->get() : data.get();
    // A new selection is rooted on the final branch until its names are
    // offered.
    const int outgroup = *taken ? 0 : rootCombo->currentIndex();
    // Shown first, so that a long joining can be watched and stopped.
    show();
    startbackground(
        [out, taken, source, job, m, n, wanted, outgroup](const BusyProgress& progress) {
            // A refusal's text is shown once the work is done.
            auto distances = [&out, &job](const std::shared_ptr<const TarrayDD>& rows, TarrayDD& dist) {
                OrdinationDistanceJob one = *job;
                if (rows) one.data = rows;
                try {
                    return ordinationdistances(one, dist, {});
                } catch (const StelkError& e) {
                    out->refusal = QString::fromStdString(e.what());
                    return false;
                }
            };
            TarrayDD dist;
            out->ill = !distances(nullptr, dist);
            if (out->ill) return;
            std::vector<nodetypeP> nodes(static_cast<std::size_t>(m) + 1, nullptr);
            for (int i = 1; i <= m; ++i)
                nodes[static_cast<std::size_t>(i)] =
                    newleaf(i, source->rownames.at(static_cast<std::size_t>(i - 1)), source->rowcolors[i]);
            const BusyProgress within = [&progress](int) { progress(-1); };
            neighjoin::neighjoin(out->tree, nodes, dist, m, outgroup, wanted > 0 ? within : progress);
            if (wanted > 0)
                out->boot = clusterboot(
                    out->tree, source->arr, m, n, wanted, outgroup,
                    [&distances](const TarrayDD& rows, TarrayDD& d) {
                        return distances(std::make_shared<const TarrayDD>(rows), d) ? 0 : 1;
                    },
                    progress);
        },
        [this, out, taken, wanted] {
            const bool adopted = *taken != nullptr;
            if (adopted) adopt(std::move(*taken));
            if (!out->refusal.isEmpty()) showError(out->refusal);
            if (out->ill) {
                errflag = 1;
                showError("Ill conditioned data, cannot cluster");
                // A new selection that gave no tree leaves none of the old one.
                if (adopted) {
                    freetree(root);
                    root = nullptr;
                }
                return;
            }
            errflag = 0;
            freetree(root);
            root = std::exchange(out->tree, nullptr);
            bootn = wanted;
            if (out->boot.failed) {
                errflag = 1;
                showError("Ill conditioned replicate, cannot cluster");
            }
            replot();
            showroot();
        },
        {recomputeButton, corrCombo, rootCombo, bootNumber, flipCheck, saveButton, addcollectionButton});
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
    const QSize canvas = dendrocanvassize(*ScrollBox1, startsize, M, flipCheck->isChecked(), dendroleafpitch(*g));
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
