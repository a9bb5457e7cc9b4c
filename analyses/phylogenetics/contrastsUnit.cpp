/*
 * Computes independent contrasts for each selected column on one tree and lists them in a grid.
 * Opening the window stores the selection and sets the tree chooser, then the computation runs, as
 * it does again whenever another tree is chosen. Leaf taxa are checked against the rows first;
 * each column then prunes its own copy of the tree, two sibling leaves at a time, until no pair is
 * left. The grid is filled only once every column has succeeded.
 */
#include "analyses/phylogenetics/contrastsUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/phylogenetics/phyloWidgets.h"
#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
bool isleaf(const nodeT* n) { return !n->left && !n->right; }
}  // namespace

// The three outputs must be null on entry, since nodei doubles as the "found" flag. A node with a
// single child ends the walk on that branch.
void findadjacent(nodeT* node, nodeT*& nodei, nodeT*& nodej, nodeT*& nodek) {
    if (!node->left || !node->right) return;
    if (isleaf(node->left) && isleaf(node->right)) {
        nodek = node;
        nodei = node->left;
        nodej = node->right;
        return;
    }
    // Tested after the cherry check, so in ((A,B),(C,D)) the pair C,D replaces A,B, while in
    // ((A,B),((C,D),E)) the walk stops here on the right and A,B stays.
    if (nodei) return;
    findadjacent(node->left, nodei, nodej, nodek);
    findadjacent(node->right, nodei, nodej, nodek);
}

// Must run before contrasts, which uses the taxon as a row index without checking it. The cast
// only satisfies preorder; the nodes are just read.
void checkcontrastrows(const nodeT* root, int numrows) {
    for (const nodeT* n : preorder(const_cast<nodeT*>(root)))
        if (isleaf(n) && (n->taxon < 1 || n->taxon > numrows)) throw StelkError("Tree taxa do not match the selected rows");
}

std::vector<double> contrasts(nodeT* root, const TarrayDD& arr, int col) {
    for (nodeT* n : preorder(root)) {
        if (!isleaf(n)) continue;
        n->contchar = arr[n->taxon][col];
        if (ismissing(n->contchar)) throw StelkError("Missing values not supported");
    }
    // Each step turns two leaves into one, so n leaves allow at most n - 1 contrasts.
    const int ntaxa = countleaves(root);
    std::vector<double> out;
    for (int r = 1; r <= ntaxa - 1; ++r) {
        nodeT *nodei = nullptr, *nodej = nullptr, *nodek = nullptr;
        findadjacent(root, nodei, nodej, nodek);
        if (!nodei) break;
        // Values and lengths are copied out because both leaves are freed before the parent is
        // updated.
        const double ci = nodei->contchar, cj = nodej->contchar;
        const double vi = nodei->branchlength, vj = nodej->branchlength;
        // Written as a negated comparison so that a NaN sum is refused too.
        if (!(vi + vj > 0)) throw StelkError("Zero branch lengths in tree - contrasts can not be computed");
        // Values 5 and 3 on branches 1 and 3 give 2 / sqrt(4) = 1.
        out.push_back((ci - cj) / std::sqrt(vi + vj));
        freenode(nodei);
        freenode(nodej);
        // Clearing the freed children makes the parent a leaf, which a later step can pair in
        // turn.
        nodek->left = nodek->right = nullptr;
        // The weighted mean (ci/vi + cj/vj) / (1/vi + 1/vj) written so that
        // one branch of length 0 gives its own tip's value, not 0/0.
        nodek->contchar = (ci * vj + cj * vi) / (vi + vj);
        // The parent's value is an estimate, so its branch is lengthened: branches 1 and 3 add 3 /
        // 4 = 0.75.
        nodek->branchlength += vi * vj / (vi + vj);
    }
    return out;
}

TcontrastsForm::TcontrastsForm(QWidget* owner)
    : TanalysisForm(owner, "Phylogenetically Independent Contrasts", "contrasts.html", QSize(533, 379)) {
    auto* row = new QHBoxLayout;
    outGrid = makeResultGrid("outGrid");
    outGrid->horizontalHeader()->setDefaultSectionSize(90);
    row->addWidget(outGrid, 1);
    auto* Panel2 = new QVBoxLayout;
    Panel2->addWidget(new QLabel("Tree no.:"));
    treeSpin = new QSpinBox;
    treeSpin->setObjectName("treeSpin");
    // Set before the connection below, so the change from 0 to 1 starts no computation.
    treeSpin->setRange(1, 1);
    Panel2->addWidget(treeSpin);
    Panel2->addStretch();
    row->addLayout(Panel2);
    contentLayout()->addLayout(row);
    connect(treeSpin, &QSpinBox::valueChanged, this, [this] { compute(); });
}

void TcontrastsForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (mainForm->mainForest.empty()) {
        showError("No trees in tree collection");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    {
        // Without the block, changing the maximum or value could trigger compute here, in addition
        // to the call below.
        const QSignalBlocker block(treeSpin);
        treeSpin->setMaximum(static_cast<int>(mainForm->mainForest.size()));
        treeSpin->setValue(1);
    }
    if (compute()) show();
}

bool TcontrastsForm::compute() {
    if (!arr) return false;
    const auto& forest = mainForm->mainForest;
    // The collection may have changed since execute (a file was opened).
    if (forest.empty()) {
        setgridsize(outGrid, 0, 0);
        showError("No trees in tree collection");
        return false;
    }
    // Lowering the maximum also pulls the value down, which keeps the index below within the
    // collection.
    if (treeSpin->maximum() > static_cast<int>(forest.size())) {
        const QSignalBlocker block(treeSpin);
        treeSpin->setMaximum(static_cast<int>(forest.size()));
    }
    const treeT* tree = forest[static_cast<std::size_t>(treeSpin->value()) - 1].get();
    const int cols = arr->numcolumns;
    std::vector<std::vector<double>> values;
    try {
        if (!tree || !tree->root) throw StelkError("Tree taxa do not match the selected rows");
        checkcontrastrows(tree->root, arr->numrows);
        for (int col = 1; col <= cols; ++col) {
            // The pruning destroys the tree: a fresh copy for each column.
            treeP copy;
            copytree(tree, copy);
            values.push_back(contrasts(copy->root, arr->arr, col));
        }
    } catch (const StelkError& e) {
        setgridsize(outGrid, 0, 0);
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    outGrid->setUpdatesEnabled(false);
    outGrid->clearContents();
    // Row 0 holds the column names, so 4 contrasts need 5 rows; the grid never has fewer rows than
    // the selection.
    const int rows = std::max(arr->numrows, values.empty() ? 0 : static_cast<int>(values[0].size()) + 1);
    setgridsize(outGrid, cols, rows);
    // The grid has no fixed column: cells are written as they are.
    auto cell = [this](int col, int row, const QString& text) { outGrid->setItem(row, col, new QTableWidgetItem(text)); };
    for (int col = 1; col <= cols; ++col) {
        // Grid columns and colnames count from 0, the data columns from 1.
        cell(col - 1, 0, QString::fromStdString(arr->colnames.at(static_cast<std::size_t>(col - 1))));
        const std::vector<double>& v = values[static_cast<std::size_t>(col - 1)];
        for (std::size_t r = 0; r < v.size(); ++r) cell(col - 1, static_cast<int>(r) + 1, mainForm->myfloat(v[r], 5, 2));
    }
    outGrid->setUpdatesEnabled(true);
    return true;
}

}  // namespace stelk
