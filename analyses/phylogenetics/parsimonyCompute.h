// The compute half of the parsimony window: the character matrix prepared
// from the selection, the step counts of unordered (Fitch) and ordered
// (Wagner) characters, the exhaustive, branch-and-bound and heuristic
// searches with their tree store, the bootstrap, the consensus of the stored
// trees, and the reconstruction of states and branch lengths of one stored
// tree with its consistency and retention indices.
//
// Trees are unrooted and fully resolved. During a search a tree is held in
// search form: its root stands for taxon 1 and its two subtrees hold the
// other taxa. A stored tree is kept compactly (its topology only, about two
// bytes per node, so that 10,000 trees of 250 taxa take some 10 MB) and is
// built into nodes only when it is shown, in stored form: a root whose left
// child is the leaf of taxon 1 and whose right child is the former search
// root.
//
// Step counting: Fitch, "Toward defining the course of evolution" (Syst.
// Zool. 20, 1971); Farris, "Methods for computing Wagner trees" (Syst. Zool.
// 19, 1970). Branch and bound as in Hendy & Penny (Math. Biosci. 59, 1982),
// with the lower bound of the states not yet seen and, tree by tree, that of
// the remaining taxon that adds most at its best position. It adds the taxa
// in the order that lengthens the tree fastest and then brings the trees it
// keeps into the form and order of the search in row order, so that its
// results are those of that search.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/tree.h"

namespace stelk {

// ---- The character matrix ------------------------------------------------------

inline constexpr int maxparsimonytaxa = 250;
inline constexpr int maxexhaustivetaxa = 12;
inline constexpr int maxbranchboundtaxa = 30;
inline constexpr int maxstoredtrees = 10000;
// Tree lengths the exhaustive histogram counts: 0..this.
inline constexpr int maxcountedlength = 1000000;

struct Tcharmatrix {
    int M = 0;     // taxa (selected rows)
    int Norg = 0;  // characters of the selection
    int Nred = 0;  // informative characters (columns of redarr)
    TarrayI fulltored;  // [1..Norg]: the character's column in redarr, or -1
    TarrayII redarr;    // [1..M][1..Nred]: state 0..31, or MISSING_INT
    TarrayWord allstates;  // [1..Nred]: bit s set when state s occurs
    // [1..M]: states that taxa k+1..M bring into the characters and that
    // taxa 1..k lack, each costing at least one step still to come.
    TarrayI Nabsent;
    int Nsingletons = 0;         // singleton characters (one step each, unordered)
    int Nsingletons_wagner = 0;  // their steps when characters are ordered
    TarrayI Nsingletons_pertaxon;         // [1..M]: singletons in which the taxon deviates
    TarrayI Nsingletons_pertaxon_wagner;  // [1..M]: their ordered steps
};

// What the window prepares when it opens: the checks ("At least four rows
// (taxa) required", "Too many taxa (max 250)", "Character states must be in
// the range 0-31", thrown as StelkError), the singleton counts, the reduced
// matrix of informative characters and the lower-bound table.
Tcharmatrix preparematrix(const TarrayDD& arr, int numrows, int numcolumns);
// allstates and Nabsent from redarr.
void setlowerbound(Tcharmatrix& m);

// The state rules on whole rows of characters, shared by the search and the
// tree shown. fitchstep: out := L ∩ R where not empty, else L ∪ R with one
// step; returns the steps. wagnerstep: the intervals of the two children
// merged, the node's interval into lo/hi; returns the steps.
int fitchstep(const std::uint32_t* L, const std::uint32_t* R, std::uint32_t* out, int n);
int wagnerstep(const std::uint8_t* Llo, const std::uint8_t* Lhi, const std::uint8_t* Rlo, const std::uint8_t* Rhi,
               std::uint8_t* lo, std::uint8_t* hi, int n);
// The steps that a leaf T adds when it joins a branch whose sets
// (intervals) are E: the sets of a root placed on the branch, that is the
// rule above applied to the two parts of the tree the branch joins. A step
// where the leaf shares no state with them (the distance to the interval
// when ordered). The length of a tree does not depend on where it is
// rooted, so this is exact.
int fitchmisses(const std::uint32_t* T, const std::uint32_t* E, int n);
int wagnerdistance(const std::uint8_t* Tlo, const std::uint8_t* Thi, const std::uint8_t* Elo, const std::uint8_t* Ehi,
                   int n);

// The Fitch sets of the searches, bit-parallel: the informative characters
// fill blocks of 64, and a block whose characters have at most k states
// takes k words; bit b of word s is set when the set of the block's
// character b holds that character's s-th state (its states in ascending
// order). The searches' sets are single states, all 32 states (a missing
// entry) and the sets the rule makes of them, so all states can stand for
// the states that occur (both meet every set the rule meets) and the steps
// are those of the 32-bit sets. When no character has more than four states every block takes the
// same number of words, two or four, so that up to 64 such characters make
// rows of fixed length; otherwise the characters are taken in ascending
// number of states. Slots
// beyond the last character hold the first state in every set and never
// cost a step; words beyond a character's states stay empty.
struct Tfitchpack {
    int words = 0;      // words per row
    int uniform = 0;    // 2 or 4 when every block takes that many words, else 0
    // The row length when it is one block of 2 or 4 words, else 0.
    int fixed() const { return planes.size() == 1 ? uniform : 0; }
    std::vector<std::uint8_t> planes;  // per block: its words
    std::vector<int> first;            // per character (0-based): its block's first word
    std::vector<int> bit;              // its bit in the block's words
    std::vector<std::uint32_t> present;  // the states that occur in it
    // A row of 32-bit sets (characters 1..Nred at sets[0..Nred-1]) packed.
    void pack(const std::uint32_t* sets, std::uint64_t* row) const;
};
Tfitchpack fitchpacking(const TarrayWord& allstates, int Nred);

// fitchstep and fitchmisses on packed rows: rows of K words (one block), or
// for K = 0 the blocks of any packing. Inline, so that the search's loops built for
// processors with a popcount instruction count with it.
namespace packed {
template <int K>
[[gnu::always_inline]] inline int fitchblock(const std::uint64_t* L, const std::uint64_t* R, std::uint64_t* out,
                                             int k) {
    const int n = K > 0 ? K : k;
    std::uint64_t meet = 0;
    for (int s = 0; s < n; ++s) meet |= L[s] & R[s];
    const std::uint64_t apart = ~meet;  // the characters whose sets do not meet
    for (int s = 0; s < n; ++s) out[s] = (L[s] & R[s]) | ((L[s] | R[s]) & apart);
    return std::popcount(apart);
}
template <int K>
[[gnu::always_inline]] inline int missblock(const std::uint64_t* T, const std::uint64_t* E, int k) {
    const int n = K > 0 ? K : k;
    std::uint64_t meet = 0;
    for (int s = 0; s < n; ++s) meet |= T[s] & E[s];
    return std::popcount(~meet);
}
}  // namespace packed

template <int K>
[[gnu::always_inline]] inline int packedfitchstep(const Tfitchpack& p, const std::uint64_t* L,
                                                  const std::uint64_t* R, std::uint64_t* out) {
    int steps = 0;
    if constexpr (K > 0) {
        steps = packed::fitchblock<K>(L, R, out, K);
    } else {
        for (const std::uint8_t k : p.planes) {
            steps += packed::fitchblock<0>(L, R, out, k);
            L += k;
            R += k;
            out += k;
        }
    }
    return steps;
}
template <int K>
[[gnu::always_inline]] inline int packedmisses(const Tfitchpack& p, const std::uint64_t* T, const std::uint64_t* E) {
    int steps = 0;
    if constexpr (K > 0) {
        steps = packed::missblock<K>(T, E, K);
    } else {
        for (const std::uint8_t k : p.planes) {
            steps += packed::missblock<0>(T, E, k);
            T += k;
            E += k;
        }
    }
    return steps;
}
// The same for any packing.
[[gnu::always_inline]] inline int packedfitchstep(const Tfitchpack& p, const std::uint64_t* L, const std::uint64_t* R,
                           std::uint64_t* out) {
    switch (p.fixed()) {
        case 2: return packedfitchstep<2>(p, L, R, out);
        case 4: return packedfitchstep<4>(p, L, R, out);
        default: return packedfitchstep<0>(p, L, R, out);
    }
}
[[gnu::always_inline]] inline int packedmisses(const Tfitchpack& p, const std::uint64_t* T,
                                               const std::uint64_t* E) {
    switch (p.fixed()) {
        case 2: return packedmisses<2>(p, T, E);
        case 4: return packedmisses<4>(p, T, E);
        default: return packedmisses<0>(p, T, E);
    }
}

// ---- Searches ----------------------------------------------------------------------

enum class Tparsalgo { Exhaustive = 0, BranchBound = 1, NNI = 2, SPR = 3, TBR = 4 };
// The captions of the algorithm choice, in the order of Tparsalgo.
extern const char* const parsalgocaptions[5];
// The default algorithm for M taxa.
Tparsalgo defaultalgo(int M);

struct Tparsoptions {
    Tparsalgo algo = Tparsalgo::BranchBound;  // the search
    bool ordered = false;         // ordered (Wagner) rather than unordered (Fitch) characters
    int bootreplicates = 0;       // bootstrap replicates run before the main search
    int bremer = 0;               // "Longest tree kept": 0 keeps only the shortest trees
    int reorderings = 9;          // heuristic: addition sequences beyond the first
    std::uint32_t seed = 0;       // seed of the generator of the addition orders and the bootstrap
};

// Refusals of a Compute, tested before anything is discarded: "Exhaustive
// bootstrap is a bad idea.", "Can not do exhaustive search for more than 12
// taxa", "Can not do branch&bound search for more than 30 taxa" (StelkError).
void checkparsoptions(const Tparsoptions& options, int M);

// Where the search reports to the window (each may be empty).
struct Tparshooks {
    // At the first evaluation, then every 10,000: the trees evaluated by the
    // search that runs, and the part of the whole Compute done, 0 to 1,
    // never falling. It is the share of the trees counted in an exhaustive
    // search; in branch and bound the part of the tree of partial trees
    // visited or cut off, each partial tree's part split among the positions
    // it visits by their room under the bound (an estimate: how much lies
    // below a position is known only once it is searched); in a heuristic
    // search the addition sequences finished. The bootstrap replicates and
    // the main search take equal parts.
    std::function<void(long long numtrees, double done)> evaluated;
    std::function<void(int shortest)> shortest;         // a shorter tree was found
    std::function<void(int numshortest)> stored;        // a tree was stored
    std::function<void(int replicate)> replicate;       // a bootstrap replicate starts
};

// A stored tree: its length and its topology in stored form. Leaves are the
// taxa 1..M, inner nodes M+1..2M-1 in pre-order with M+1 the root; the
// children of inner node v are kids[2(v-M-1)] (left) and kids[2(v-M-1)+1].
struct Tstoredtree {
    int length = 0;
    std::vector<std::uint16_t> kids;
};

// A group of taxa recorded in bootstrap replicates, with the number of
// replicates that recorded it.
struct Tbootgroup {
    setofbyte2 taxa;
    std::uint32_t count = 0;
};

struct Tparsresult {
    std::vector<Tstoredtree> forest;  // the stored trees, in the order stored
    int shortest = MISSING_INT;       // the shortest length found
    long long numtrees = 0;           // trees evaluated by the main search
    int numshortest = 0;              // trees stored by the main search
    // Exhaustive search: the number of trees of each length 0..maxcountedlength.
    std::vector<double> lengthcounts;
    int numbootrep = 0;
    std::vector<Tbootgroup> allbootlist;  // groups of the replicates, first recorded first
};

// A whole Compute: the bootstrap (when asked) and then the main search. The
// options must have passed checkparsoptions.
Tparsresult runparsimony(const Tcharmatrix& matrix, const Tparsoptions& options, const Tparshooks& hooks = {});

// The support percentage of a group: count * 100 / replicates, rounded half
// up; 0 for a group never recorded.
int bootval(const std::vector<Tbootgroup>& allbootlist, int numbootrep, const setofbyte2& taxa);

// The groups of a stored tree: the taxon sets below the inner nodes of the
// root's right child, in pre-order (the right child itself first).
std::vector<setofbyte2> treegroups(const Tstoredtree& tree, int M);

// ---- Stored trees as nodes -------------------------------------------------------------

// The stored tree with its states and branch lengths (15.125): evaluated in
// search form, brought into stored form with a new taxon-1 leaf whose state
// arrays the new root shares, final states of every informative character
// and the steps of each branch (singleton steps included) in branchlength.
// The tree's length is its parsimony length. Every node gets nchar = Nred.
treeP preparetree(const Tstoredtree& stored, const Tcharmatrix& m, bool ordered);

// The consistency and retention counts of a prepared tree, per informative
// character i = 1..Nred: s (branches along which the state changes), m
// (states assigned less one) and g (taxa less those of the most common
// assigned state).
struct Ttreestats {
    TarrayI s, m, g;
    long long S = 0, Mm = 0, G = 0;
};
Ttreestats treestats(const nodeT* root, const Tcharmatrix& matrix);

// ---- Consensus ---------------------------------------------------------------------------

// A node of the consensus tree, which may have any number of children.
struct Tpnode {
    Tpnode* parent = nullptr;
    std::vector<Tpnode*> children;
    setofbyte2 taxa;
    int taxon = 0;  // at a leaf
    double x = 0, y = 0;  // drawing position
};
struct Tctree {
    std::vector<std::unique_ptr<Tpnode>> nodes;  // owns every node
    Tpnode* root = nullptr;
    std::vector<int> leaforder;  // the taxa from left to right
};
// The strict (groups of every stored tree) or majority-rule (groups of more
// than half of them) consensus, seen from taxon 1 like the stored trees.
// The leaves keep the left-to-right order of the first stored tree as far as
// the consensus groups allow; leaf k of that order stands at x = k, y = 0,
// and an inner node where lines at 45 degrees from its outermost leaves
// meet, as in the cladogram of a stored tree.
Tctree strictconsensus(const std::vector<Tstoredtree>& forest, int M, bool majority);
// The taxa of a stored tree from left to right.
std::vector<int> leaforder(const Tstoredtree& tree, int M);

// ---- Nexus export ----------------------------------------------------------------------

// One symbol per state in the matrix: 0-9, then A-V for 10-31.
char statesymbol(int state);
// A subtree as Newick text with taxon numbers at the leaves and ":" with the
// branch length (3 significant digits, "." as mark) after every node.
void writenexusnode(std::string& out, const nodeT* node);
// The same for a stored tree never shown, with the branch lengths that
// showing it gives (its step counts under the ordered or unordered rule).
std::string storednewick(const Tstoredtree& tree, const Tcharmatrix& m, bool ordered);
// The Nexus file: a data block with every selected character (values
// truncated; "?" for missing), and, when a search has been run, a trees
// block with a translate table and the given tree texts (CR LF lines).
std::string parsimonynexus(const TarrayDD& arr, const std::vector<std::string>& rownames, int M, int Norg,
                           bool searched, const std::vector<std::string>& treetexts);

}  // namespace stelk
