// Phylogenetic and clustering trees: one record for a node of a rooted
// binary tree and one for a whole tree, with the routines that make, copy and
// release them. Readers of tree text, the tree collection of the main window
// and the tree windows all share these records.
//
// Ownership: a tree owns its root, a node owns its two children. The four
// per-character arrays are reference counted, because copies of a node share
// them with their source (an evaluation that rewrites the state sets of a
// copy is seen through the source too; users recompute state sets before
// reading them, flagged by `evaluated`).
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

// Set of taxon numbers 0..511.
using setofbyte2 = std::bitset<512>;

struct nodeT;
using nodeP = nodeT*;

struct nodeT {
    nodeP left = nullptr;    // first child; nil for a leaf
    nodeP right = nullptr;   // second child; nil for a leaf
    nodeP parent = nullptr;  // nil for the root
    // For a leaf: the data row (1 = first data row) whose row name matched
    // the leaf, else the number given in the tree text.
    int taxon = 0;
    int deltasteps = 0;  // parsimony steps in the subtree below the node
    setofbyte2 taxa;     // taxon numbers below the node
    // Per character 1..nchar (slot 0 unused): possible states as bits, the
    // lowest and highest possible state, and whether the state is missing.
    std::shared_ptr<TarrayWord> states;
    std::shared_ptr<TarrayByte> lostate;
    std::shared_ptr<TarrayByte> histate;
    double x = 0.0;  // drawing position, set by the windows that draw
    double y = 0.0;
    std::shared_ptr<TarrayBool> misschar;
    bool evaluated = false;  // the state sets are up to date
    bool isroot = false;
    double oldestfad = 0.0;     // oldest first-appearance datum below; set by its users
    double contchar = 0.0;      // continuous character value (independent contrasts)
    double branchlength = 0.0;  // length of the branch above the node
    double sum = 0.0;           // branch length summed from the root down to the node
    std::string leafname;       // for a leaf, its name in the tree text
};

struct treeT {
    int length = 0;  // tree length in parsimony steps; 0 for trees read from files
    nodeP root = nullptr;

    treeT() = default;
    treeT(const treeT&) = delete;  // copy with copytree
    treeT& operator=(const treeT&) = delete;
    ~treeT();
};
using treeP = std::shared_ptr<treeT>;

// A new node for the given taxon with room for nchar characters: no parent or
// children, misschar all false, taxa empty, nothing evaluated, branch length
// and sum 0, no leaf name.
nodeP newtreenode(int taxon, int nchar);
// Deep copy of the subtree under node, in pre-order. The per-character
// arrays are shared with the source; x, y, oldestfad and sum are not copied
// (callers recompute them). The copy's root has no parent.
nodeP copynode(const nodeT* node);
// A new tree with the same length and a copy of the source's nodes.
void copytree(const treeT* tree, treeP& newtree);
// Releases the subtree under node (left, right, then the node); nil is
// ignored. Works without recursion, so degenerate trees of any depth are
// released safely.
void freenode(nodeP node);
// Drops this holder's reference; the nodes are released with the last one.
void freetree(treeP& tree);
// Releases every tree of the list, in list order, and empties the list.
void freetreelist(std::vector<treeP>* list);

// Number of leaves (nodes with neither child) in the subtree; 0 for nil.
int countleaves(const nodeT* node);
// Fills `taxa` bottom-up: a leaf gets the set holding its own taxon (none
// when the taxon lies outside 0..511), an inner node the union of its
// children's sets. Works without recursion.
void settaxasets(nodeT* node);
// The nodes of the subtree in pre-order (node, left subtree, right subtree),
// found without recursion.
std::vector<nodeP> preorder(nodeT* node);

}  // namespace stelk
