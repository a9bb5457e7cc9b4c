// The independent-contrasts window: the standardised contrasts of every
// selected column on one tree of the tree collection (Felsenstein, Am. Nat.
// 125, 1985), found by pruning the tree cherry by cherry. The leaf whose
// taxon is t takes the values of selected row t.
#pragma once

#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/tree.h"

class QSpinBox;
class QTableWidget;

namespace stelk {

// The cherry the pruning takes next: the last node with two leaf children
// met by a walk that enters a node's children only while none was found,
// except that a right child that is itself a cherry always replaces the
// choice. k is its parent, i and j its left and right leaf.
void findadjacent(nodeT* node, nodeT*& nodei, nodeT*& nodej, nodeT*& nodek);

// The contrasts of column col of arr on the tree, in pruning order (one
// fewer than the leaves). The tree is pruned: pass a copy. Refusals:
// "Missing values not supported" (a leaf's value is missing), "Zero branch
// lengths in tree - contrasts can not be computed" (a cherry whose two
// branches sum to 0 or less). Leaves must be rows of arr (checktreerows).
std::vector<double> contrasts(nodeT* root, const TarrayDD& arr, int col);
// Refuses leaves whose taxon is not a row 1..numrows: "Tree taxa do not
// match the selected rows".
void checkcontrastrows(const nodeT* root, int numrows);

class TcontrastsForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcontrastsForm(QWidget* owner);

    QTableWidget* outGrid = nullptr;
    QSpinBox* treeSpin = nullptr;

    void execute();
    // Fills outGrid on the chosen tree; false after a message.
    bool compute();

private:
    TmyarrayP arr;
};

}  // namespace stelk
