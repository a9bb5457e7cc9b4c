// The drawing of one binary tree that the parsimony and the tree-collection
// windows share: the cladogram, with inner nodes where lines at 45 degrees
// from their children meet and the leaf names as labels above the plot, and
// the phylogram, drawn to the scale of the branch lengths from the root,
// each leaf name running straight up from its tip. Lines are blue in layer
// 1, branch-length labels blue in layer 2, tied to their branch and placed
// beside it by the graph's label placement, clear of the branches and of
// each other.
#pragma once

#include <QString>
#include <functional>

#include "graph/grcontext.h"
#include "numlib/tree.h"

namespace stelk {

inline constexpr TColor phylolinecolour = 0xFF0000FFu;

struct Tphylodraw {
    grcontext* g = nullptr;
    bool branchlengths = false;  // "Branch lengths" ticked
    // The label of a branch length.
    std::function<QString(double)> lengthtext;
    // A leaf's name and its colour.
    std::function<QString(const nodeT*)> name;
    std::function<TColor(const nodeT*)> namecolour;
    // The support shown at an inner node other than the root; empty: none.
    std::function<QString(const nodeT*)> support;
    int clevel = 1;  // running leaf counter
};

// Cladogram layout: leaves at x = 1, 2, ... from the left and y = 0; an
// inner node where lines at 45 degrees from its children meet.
void set_node_xy(nodeT* node, int& clevel);
// The cladogram of a laid-out tree.
void plotree(Tphylodraw& d, nodeT* node, const nodeT* root);
// The phylogram: y is the length from the root; sets every node's x and y.
void plot_phylo(Tphylodraw& d, nodeT* node, const nodeT* root, double ypos);
// The leaf names as top labels, in leaf order, of M slots.
void plotnames(Tphylodraw& d, const nodeT* node, int M);
// The whole laid-out tree of M leaves on d.g, which the caller has begun
// and scaled and ends: the phylogram when phylo, else the cladogram with the
// leaf names; the horizontal range one slot per leaf with a slot of room
// on both sides for the cladogram's names, half a slot for the phylogram.
// Sets the graph's rotation of names and lets the label placement put the
// branch numbers.
void plotwholetree(Tphylodraw& d, nodeT* root, int M, bool phylo);

}  // namespace stelk
