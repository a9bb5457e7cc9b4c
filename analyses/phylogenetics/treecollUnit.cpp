/*
 * Shows one tree of the shared collection at a time and lets the user delete one or all. The
 * collection belongs to the main window and can change between calls, so treeplot and the single
 * deletion get their index from currenttree, which first brings the spin box back into range.
 * Wherever the code itself moves the spin box it blocks the signal and then draws once,
 * explicitly. Layout positions are written into the trees as they are drawn.
 */
#include "analyses/phylogenetics/treecollUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analyses/phylogenetics/phyloDraw.h"
#include "analyses/phylogenetics/phyloWidgets.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/tree.h"

namespace stelk {

namespace {
const QSize graphsize(392, 343);
}

TtreecollForm::TtreecollForm(QWidget* owner) : TtabbedForm(owner, "Tree collection", "treecoll.html", QSize(631, 409)) {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Trees", graphsize, "PaintBox1", &panel);
    numtreesLabel = named<QLabel>("numtreesLabel", "0");
    treeSpin = named<QSpinBox>("treeSpin");
    treeSpin->setRange(1, 1);
    addrows(panel, {{"Number of trees:", numtreesLabel}, {"View tree no.:", treeSpin}});
    branchCheck = named<QCheckBox>("branchCheck", "Branch lengths");
    phyloCheck = named<QCheckBox>("phyloCheck", "Phylogram");
    panel->addWidget(branchCheck);
    panel->addWidget(phyloCheck);
    deleteoneButton = named<QPushButton>("deleteoneButton", "Delete from collection");
    deleteallButton = named<QPushButton>("deleteallButton", "Clear collection");
    panel->addWidget(deleteoneButton);
    panel->addWidget(deleteallButton);
    panel->addStretch();
    graphsetButton1 = addgraphsettings(panel, PaintBox1, "graphsetButton1");

    addconsensustab(*this, graphsize, PaintBox2, strictRadio, majorityRadio, graphsetButton2);
    // Index 1 is the Consensus tab, the second one added.
    TabControl1->setTabEnabled(1, false);

    connect(treeSpin, &QSpinBox::valueChanged, this, [this] { treeplot(); });
    connect(branchCheck, &QCheckBox::toggled, this, [this] { treeplot(); });
    connect(phyloCheck, &QCheckBox::toggled, this, [this] { treeplot(); });
    connect(deleteoneButton, &QPushButton::clicked, this, &TtreecollForm::deleteoneButtonClick);
    connect(deleteallButton, &QPushButton::clicked, this, &TtreecollForm::deleteallButtonClick);
}

// Fits the controls to n trees. The maximum stays at least 1 because the spin box starts at 1,
// even when nothing can be shown. Lowering it can change the value, hence the block.
void TtreecollForm::setcount(int n) {
    numtreesLabel->setText(QString::number(n));
    for (QWidget* w : std::initializer_list<QWidget*>{treeSpin, branchCheck, phyloCheck, deleteoneButton, deleteallButton})
        w->setEnabled(n > 0);
    const QSignalBlocker block(treeSpin);
    treeSpin->setMaximum(std::max(n, 1));
}

void TtreecollForm::execute() {
    const int n = static_cast<int>(mainForm->mainForest.size());
    setcount(n);
    {
        const QSignalBlocker block(treeSpin);
        treeSpin->setValue(1);
    }
    // Called directly because the value may already have been 1, in which case no signal would
    // come even without the block.
    treeplot();
    show();
}

int TtreecollForm::currenttree() {
    const int n = static_cast<int>(mainForm->mainForest.size());
    // With 5 shown and 3 trees left, the value becomes 3 and the result is 2. With none left, the
    // value becomes 1, the controls go grey and the result is -1.
    if (treeSpin->value() > n) {
        setcount(n);
        const QSignalBlocker block(treeSpin);
        treeSpin->setValue(std::max(n, 1));
    }
    return n == 0 ? -1 : treeSpin->value() - 1;
}

void TtreecollForm::treeplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { treeplot(); }, &fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        g.fixedlabels = true;
        g.vertfontrotation = 45;
    }
    const int k = currenttree();
    const treeT* tree = k < 0 ? nullptr : mainForm->mainForest[static_cast<std::size_t>(k)].get();
    if (!tree || !tree->root) {
        // A plot that has been begun must be ended on this path too; it leaves an empty graph.
        PaintBox1->endplot();
        return;
    }
    setscale(g);
    nodeT* root = tree->root;
    M = countleaves(root);
    int clevel = 1;
    // The cladogram needs these positions before it is drawn. For ((A,B),C) the leaves stand at x
    // = 1, 2, 3, the node of A and B at (1.5, -0.5) and the root at (2, -1).
    set_node_xy(root, clevel);
    // Made anew for each plot, so its own leaf counter starts at 1. No support function is set, so
    // no support numbers appear.
    Tphylodraw d;
    d.g = &g;
    d.branchlengths = branchCheck->isChecked();
    d.lengthtext = [](double length) { return myfloat(length, 3, 1, 0); };
    d.name = [](const nodeT* n) { return QString::fromStdString(n->leafname); };
    d.namecolour = [](const nodeT*) { return colBlack; };
    plotwholetree(d, root, M, phyloCheck->isChecked());
    PaintBox1->endplot();
}

void TtreecollForm::deleteoneButtonClick() {
    const int k = currenttree();
    if (k < 0) return;
    auto& forest = mainForm->mainForest;
    freetree(forest[static_cast<std::size_t>(k)]);
    forest.erase(forest.begin() + k);
    const int n = static_cast<int>(forest.size());
    {
        const QSignalBlocker block(treeSpin);
        // The tree before the deleted one is shown.
        if (n > 0 && treeSpin->value() > 1) treeSpin->setValue(treeSpin->value() - 1);
    }
    setcount(n);
    treeplot();
}

void TtreecollForm::deleteallButtonClick() {
    auto& forest = mainForm->mainForest;
    while (!forest.empty()) {
        freetree(forest.front());
        forest.erase(forest.begin());
    }
    setcount(0);
    {
        const QSignalBlocker block(treeSpin);
        treeSpin->setValue(1);
    }
    // With the collection empty, currenttree gives -1 and the graph is cleared.
    treeplot();
}

}  // namespace stelk
