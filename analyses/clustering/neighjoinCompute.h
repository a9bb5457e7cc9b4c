// Neighbour joining (Saitou & Nei 1987, Mol. Biol. Evol. 4:406, in the form
// of Studier & Keppler 1988, Mol. Biol. Evol. 5:729) on a distance matrix,
// rooted on the final branch or on an outgroup row, with the bootstrap
// support of its clades over resampled columns (Felsenstein 1985,
// Evolution 39:783). Negative branch lengths are moved to the sister branch
// and then held at 0, so the tree's path lengths can differ from the
// distances where these are far from additive.
//
// The records here are the neighbour-joining window's own (the clustering
// window has different ones); they live in their own namespace.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

struct nodeT;

namespace neighjoin {

struct nodetype;
using nodetypeP = nodetype*;

struct nodetype {
    std::string name;         // leaf: the row name; joined node "internal"; root "root"
    std::uint32_t color = 0;  // leaf: the row colour (ARGB), used for its label
    nodetypeP left = nullptr, right = nullptr, parent = nullptr;
    double r = 0;             // row sum of the distance matrix while joining
    double lbranchlength = 0; // branch to the left child
    double rbranchlength = 0; // branch to the right child
    double xpos = 0;          // drawing position across the tree
    double numrep = 0;        // replicate trees that hold this node's rows
    int nodesabove = 0;       // 0 for a leaf, else the number of leaves below
    int index = 0;            // leaf: the row number from 1; 0 elsewhere
};

// A new leaf for row `index`.
nodetypeP newleaf(int index, const std::string& name = std::string(), std::uint32_t color = 0);
// Releases a tree (nil is ignored), without recursion.
void freetree(nodetypeP node);
// Recounts nodesabove in the subtree: 0 for a leaf, else the children's
// counts added, a leaf counting 1.
void setnodesabove(nodetypeP node);

// Builds the tree of the n leaves in nodes[1..n] (slot 0 unused) from the
// distance matrix D ((n + 1) x (n + 1), rows and columns 1..n), both used up.
// The previous tree in root is released first. Each step joins the pair
// (i, j), j < i, of the smallest D[i][j] - (r_i + r_j)/(n - 2), the first
// found on ties; the last two nodes hang from "root" at half their distance.
// outgroup: the row whose leaf the tree is then rerooted on, 0 for none.
// n >= 2. O(n^3) time, the rows of each step shared out over the cores; no
// memory beyond D. progress, when given, is called with the share of the
// joining steps done (in per cent) every 20 ms or so; it may stop the
// joining by throwing, which leaves root empty.
void neighjoin(nodetypeP& root, std::vector<nodetypeP>& nodes, TarrayDD& D, int n, int outgroup = 0,
               const std::function<void(int)>& progress = {});

// Replaces the tree by a copy rooted in the middle of the outgroup leaf's
// branch and releases the old tree (whose root is the final-branch root of
// the joining: its two halves become one branch).
void reroot(nodetypeP& root, nodetypeP outgroup);
// The copy of the part of the tree reached through node from its neighbour
// `from` (a child or the parent), the old root passed through.
nodetypeP rerootnode(nodetypeP node, nodetypeP from, nodetypeP oldroot);

// ---- Bootstrap ------------------------------------------------------------

// Row numbers 1..4095.
using setofbyte16 = std::bitset<4096>;
inline constexpr int BOOT_MAX_ROWS = 4095;

struct bootgroupT {
    setofbyte16 taxa;           // the rows below the node
    nodetypeP belongstonode = nullptr;
};
using bootgroupP = bootgroupT*;

// Sets numrep := 0 on the subtree and returns its rows; appends a group for
// every non-leaf node (left subtree, right subtree, then the node).
void bootmakegroups(nodetypeP node, setofbyte16& group, std::vector<bootgroupT>& list);
// The rows of a replicate subtree; each non-leaf node's set adds 1 to the
// numrep of the node of the first group with exactly that set.
void bootcountgroups(const nodetype* node, setofbyte16& group, std::vector<bootgroupT>& list);

// The distance matrix of the rows of a data matrix (M rows, N columns) into
// dist; returns 0, or non-zero after the routine's own message.
using NjDistance = std::function<int(const TarrayDD& data, TarrayDD& dist)>;

struct NjBootOutcome {
    int completed = 0;    // replicates counted
    bool failed = false;  // a replicate's distance computation failed
};

// bootn replicates: columns drawn with replacement (Trunc(u N) + 1, u from
// uniformdeviate), a tree of the resampled rows with the same outgroup, and
// its clades counted on the real tree's nodes (numrep). Stops at the first
// replicate whose distances fail. At most BOOT_MAX_ROWS rows. progress, when
// given, is told the share of replicates done before every replicate and
// -1 within one; it may stop the bootstrap by throwing.
NjBootOutcome clusterboot(nodetypeP root, const TarrayDD& data, int M, int N, int bootn, int outgroup,
                          const NjDistance& distance, const std::function<void(int)>& progress = {});

// The bootstrap percentage of a node: Trunc(numrep 100 / bootn).
int bootpercent(const nodetype* node, int bootn);

// ---- Output ------------------------------------------------------------------

// A branch length as the tree file writes it: 4 significant digits, at
// least 2 exponent digits, a point as the decimal mark.
std::string nexuslength(double x);
// The tree text of a subtree whose branch has the given length: a leaf as
// "name:length", another node as "(left,right):length" (names of inner
// nodes and bootstrap percentages are not written).
void writenexusnode(std::string& out, const nodetype* node, double length);
// The collection's copy of a node and its subtree: taxon the index, leafname
// the name, the children's branchlength the node's lbranchlength and
// rbranchlength; the copy's own branchlength 0.
nodeT* copynode_nj(const nodetype* node);

}  // namespace neighjoin
}  // namespace stelk
