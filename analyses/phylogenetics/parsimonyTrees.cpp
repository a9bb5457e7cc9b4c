// Stored parsimony trees as nodes: states, branch lengths, the indices of a
// tree shown, the consensus of the stored trees and the Nexus export.
#include <QString>
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "app/formats/exchange.h"
#include "app/formats/nexuswriter.h"
#include "app/output.h"

namespace stelk {

namespace {

// The character arrays are used from index 1, so these three helpers skip element 0 and give the
// step functions a pointer to character 1; the count that goes with it is N, not N + 1.
std::uint32_t* st(nodeP n) { return n->states->data() + 1; }
std::uint8_t* lo(nodeP n) { return n->lostate->data() + 1; }
std::uint8_t* hi(nodeP n) { return n->histate->data() + 1; }

// Codes a leaf's characters in both forms at once, a bit set for unordered steps and a low-high
// range for ordered ones. State 3 becomes the set 8 and the range 3 to 3. A state must lie in 0 to
// 31, because it is one bit of a 32-bit word.
void terminalstate(nodeP node, const Tcharmatrix& m) {
    for (int i = 1; i <= m.Nred; ++i) {
        const int s = m.redarr[node->taxon][i];
        const std::size_t k = static_cast<std::size_t>(i);
        // A missing entry gets all states and the widest range, so it agrees with whatever it is
        // joined to and costs no step. Later only the misschar mark tells it from real data.
        if (s == MISSING_INT) {
            (*node->states)[k] = ~0u;
            (*node->lostate)[k] = 0;
            (*node->histate)[k] = 255;
            node->misschar->storage()[k] = 1;
        } else {
            (*node->states)[k] = 1u << s;
            (*node->lostate)[k] = (*node->histate)[k] = static_cast<std::uint8_t>(s);
            node->misschar->storage()[k] = 0;
        }
    }
}

// Post-order step count of the subtree (every node recounted).
void countnodes(nodeP n, int N, bool ordered) {
    if (!n->left) return;
    countnodes(n->left, N, ordered);
    countnodes(n->right, N, ordered);
    // The ordered count works on the ranges and the unordered one on the state sets, so later
    // passes must be given the same flag or they read values that were not computed for n.
    const int steps = ordered ? wagnerstep(lo(n->left), hi(n->left), lo(n->right), hi(n->right), lo(n), hi(n), N)
                              : fitchstep(st(n->left), st(n->right), st(n), N);
    n->deltasteps = n->left->deltasteps + n->right->deltasteps + steps;
    n->evaluated = true;
}

// Top-down pass that settles one state per node for character c. The set at node must already be a
// single bit: preparetree sees to that at the root, and the loop below does it for the children
// before the recursion reaches them.
void secondfitch(nodeP node, std::size_t c) {
    const std::uint32_t set = (*node->states)[c];
    (*node->lostate)[c] = static_cast<std::uint8_t>(std::countr_zero(set));
    if (!node->left) return;
    for (nodeP child : {node->left, node->right}) {
        std::uint32_t& cs = (*child->states)[c];
        // Under a parent set of 4 (state 2), a child set of 6 contains that state and becomes 4,
        // so nothing changes on the branch. A child set of 3 does not, and becomes 1, which is
        // state 0. A missing leaf has all bits and takes its parent's state.
        cs = (cs & set) ? set : cs & (~cs + 1);  // its lowest state alone
    }
    secondfitch(node->left, c);
    secondfitch(node->right, c);
}

// Moves each child to the value in its range nearest to the one already fixed at its parent. With
// 5 at the parent, a child range of 1 to 3 gives 3; with 2 it gives 2; with 0 it stays at 1. The
// choice is left in lostate, and histate keeps the upper end of the range.
void secondwagner(nodeP node, std::size_t c) {
    if (!node->left) return;
    const std::uint8_t b = (*node->lostate)[c];
    for (nodeP child : {node->left, node->right}) {
        std::uint8_t& l = (*child->lostate)[c];
        const std::uint8_t h = (*child->histate)[c];
        if (b > h)
            l = h;
        else if (b > l)
            l = b;
    }
    secondwagner(node->left, c);
    secondwagner(node->right, c);
}

// Adds to branchlength instead of setting it, so it must run once per tree, and only after the
// top-down pass has left the final states in lostate.
void countsteps(nodeP root, const Tcharmatrix& m, bool ordered) {
    const std::size_t N = static_cast<std::size_t>(m.Nred);
    const TarrayI& single = ordered ? m.Nsingletons_pertaxon_wagner : m.Nsingletons_pertaxon;
    for (nodeP n : preorder(root)) {
        if (n == root) {
            // The branch from taxon 1 to the rest is drawn as the root's two
            // branches; its singleton steps go on the right one.
            root->right->branchlength += single[static_cast<std::size_t>(root->left->taxon)];
            continue;
        }
        const nodeP p = n->parent;
        for (std::size_t i = 1; i <= N; ++i) {
            const int a = (*n->lostate)[i], b = (*p->lostate)[i];
            // A change from state 1 to state 4 is 3 steps when ordered and 1 when unordered.
            if (a != b && !n->misschar->storage()[i]) n->branchlength += ordered ? std::abs(a - b) : 1;
        }
        // Singleton steps are held as a count per taxon, outside the character loop, and belong to
        // that taxon's own branch. The leaf of taxon 1 is passed over here because its share went
        // to the root's right branch.
        if (!n->left && p != root) n->branchlength += single[static_cast<std::size_t>(n->taxon)];
    }
}

}  // namespace

// Turns the child indices of a stored tree into linked nodes in a fixed order: bottom-up sets,
// total length, new root, top-down states, branch lengths. The length has to be taken before the
// top-down pass, which overwrites the sets it is counted from.
treeP preparetree(const Tstoredtree& stored, const Tcharmatrix& m, bool ordered) {
    const int M = m.M, N = m.Nred;
    auto tree = std::make_shared<treeT>();
    // Search form: the former search root (node M+2) stands for taxon 1.
    std::vector<nodeP> byid(2 * static_cast<std::size_t>(M), nullptr);
    // Ids up to M are taxa, higher ids are inner nodes, and inner node id has its children at 2 *
    // (id - M - 1) and the entry after it. With M = 5, node 7 finds them at kids[2] and kids[3].
    std::function<nodeP(int)> build = [&](int id) -> nodeP {
        if (id <= M) {
            nodeP leaf = newtreenode(id, N);
            terminalstate(leaf, m);
            return leaf;
        }
        nodeP n = newtreenode(id == M + 2 ? 1 : 0, N);
        const std::size_t at = 2 * static_cast<std::size_t>(id - M - 1);
        n->left = build(stored.kids[at]);
        n->right = build(stored.kids[at + 1]);
        n->left->parent = n->right->parent = n;
        return n;
    };
    nodeP sroot = build(M + 2);
    tree->root = sroot;
    countnodes(sroot, N, ordered);

    // The length as the search counted it.
    nodeP leaf1 = newtreenode(1, N);
    terminalstate(leaf1, m);
    int len = sroot->deltasteps + (ordered ? m.Nsingletons_wagner : m.Nsingletons);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(N); ++i) {
        if (leaf1->misschar->storage()[i]) continue;
        // Adds the cost of joining taxon 1 to the rest. When ordered this is its distance from the
        // range at the search root: a value of 1 against 3 to 5 adds 2, and a value inside the
        // range adds nothing. When unordered it is 1 if the two sets have no state in common.
        if (ordered) {
            const int v = (*leaf1->lostate)[i], l = (*sroot->lostate)[i], h = (*sroot->histate)[i];
            len += v < l ? l - v : (v > h ? v - h : 0);
        } else {
            len += ((*sroot->states)[i] & (*leaf1->states)[i]) == 0;
        }
    }
    tree->length = len;

    // Stored form: a new root sharing the taxon-1 leaf's states.
    nodeP root = newtreenode(0, N);
    // From here on, a write to the root's states also changes those of the taxon 1 leaf, so the
    // branch between them carries no change.
    root->states = leaf1->states;
    root->lostate = leaf1->lostate;
    root->histate = leaf1->histate;
    root->left = leaf1;
    root->right = sroot;
    leaf1->parent = sroot->parent = root;
    // The search root was created with taxon number 1; left in place, two nodes would claim that
    // taxon.
    sroot->taxon = 0;
    tree->root = root;

    // Where taxon 1's entry is missing, the root takes the lowest state the
    // rest of the tree allows, so that no step is invented on the root's
    // branch (the leaf of taxon 1 stays marked missing).
    for (std::size_t i = 1; i <= static_cast<std::size_t>(N); ++i) {
        if (!leaf1->misschar->storage()[i]) continue;
        // The expression s & (~s + 1) keeps the lowest set bit: 12 becomes 4, which is state 2.
        // This also gives the unordered pass the single bit it needs at the root.
        const std::uint32_t s = (*sroot->states)[i];
        (*root->states)[i] = s & (~s + 1);
        (*root->lostate)[i] = (*root->histate)[i] = ordered ? (*sroot->lostate)[i] : static_cast<std::uint8_t>(std::countr_zero(s));
    }
    for (std::size_t i = 1; i <= static_cast<std::size_t>(N); ++i) {
        if (ordered)
            secondwagner(root, i);
        else
            secondfitch(root, i);
    }
    countsteps(root, m, ordered);
    return tree;
}

// Collects the figures behind the consistency and retention indices from the final states, so the
// tree must come from preparetree. Per character, s counts the branches where the state changes, m
// is the number of different states less one, and g is the number of taxa outside the commonest
// state. Six taxa with 0, 0, 0, 1, 1, 2 give m = 2 and g = 3.
Ttreestats treestats(const nodeT* root, const Tcharmatrix& matrix) {
    Ttreestats r;
    const std::size_t N = static_cast<std::size_t>(matrix.Nred);
    r.s = TarrayI(N + 1, 0);
    r.m = TarrayI(N + 1, 0);
    r.g = TarrayI(N + 1, 0);
    const std::vector<nodeP> nodes = preorder(const_cast<nodeT*>(root));
    for (std::size_t i = 1; i <= N; ++i) {
        std::uint32_t states = 0;
        int s = 0;
        for (const nodeT* n : nodes) {
            const int v = (*n->lostate)[i];
            states |= 1u << v;
            if (n != root && v != (*n->parent->lostate)[i]) ++s;
        }
        int most = 0;
        for (int state = 0; state < 32; ++state) {
            if (!(states & (1u << state))) continue;
            int count = 0;
            for (int t = 1; t <= matrix.M; ++t) count += matrix.redarr[t][i] == state;
            most = std::max(most, count);
        }
        r.s[i] = s;
        r.m[i] = std::popcount(states) - 1;
        r.g[i] = matrix.M - most;
        r.S += r.s[i];
        r.Mm += r.m[i];
        r.G += r.g[i];
    }
    return r;
}

// ---- Consensus ------------------------------------------------------------------------

std::vector<int> leaforder(const Tstoredtree& tree, int M) {
    // Walks the tree with its own stack. The right child is pushed first so that the left one is
    // taken first: with M = 3, kids of 1, 5, 2, 3 give the order 1, 2, 3.
    std::vector<int> order;
    std::vector<int> todo{M + 1};
    while (!todo.empty()) {
        const int id = todo.back();
        todo.pop_back();
        if (id <= M) {
            order.push_back(id);
            continue;
        }
        const std::size_t at = 2 * static_cast<std::size_t>(id - M - 1);
        todo.push_back(tree.kids[at + 1]);
        todo.push_back(tree.kids[at]);
    }
    return order;
}

// Builds the strict or the majority-rule tree, depending on the flag, by counting in how many
// stored trees each group of taxa occurs. An empty forest gives a tree without a root.
Tctree strictconsensus(const std::vector<Tstoredtree>& forest, int M, bool majority) {
    Tctree t;
    if (forest.empty()) return t;
    const int ntrees = static_cast<int>(forest.size());
    std::unordered_map<setofbyte2, int> intrees;
    std::vector<setofbyte2> order;  // first seen first
    for (const Tstoredtree& tree : forest)
        for (const setofbyte2& g : treegroups(tree, M))
            if (intrees[g]++ == 0) order.push_back(g);
    // Groups that pass the rule are pairwise nested or disjoint: under the
    // majority rule two of them share a tree.
    std::vector<setofbyte2> kept;
    for (const setofbyte2& g : order) {
        // The halving is an integer division, yet exactly half is never enough: 5 trees require 3
        // occurrences, and so do 4 trees.
        const int n = intrees[g];
        if (majority ? n > ntrees / 2 : n == ntrees) kept.push_back(g);
    }
    // Larger groups come first, so a group's containers stand before it; both searches for a
    // parent below rely on this.
    std::stable_sort(kept.begin(), kept.end(), [](const setofbyte2& a, const setofbyte2& b) { return a.count() > b.count(); });

    auto make = [&](Tpnode* parent) {
        // Nodes are allocated one by one, so the raw pointers to parents and children stay valid
        // while the vector grows.
        t.nodes.push_back(std::make_unique<Tpnode>());
        Tpnode* n = t.nodes.back().get();
        n->parent = parent;
        if (parent) parent->children.push_back(n);
        return n;
    };
    t.root = make(nullptr);
    for (int taxon = 1; taxon <= M; ++taxon) t.root->taxa.set(static_cast<std::size_t>(taxon));
    // Each group hangs from the smallest larger group holding it.
    std::vector<Tpnode*> groupnode;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        Tpnode* parent = t.root;
        // Going backwards meets the smaller groups first, so the first one that contains group k
        // is the tightest.
        for (std::size_t j = k; j-- > 0;)
            if ((kept[k] & ~kept[j]).none()) {
                parent = groupnode[j];
                break;
            }
        Tpnode* n = make(parent);
        n->taxa = kept[k];
        groupnode.push_back(n);
    }
    for (int taxon = 1; taxon <= M; ++taxon) {
        Tpnode* parent = t.root;
        for (std::size_t j = kept.size(); j-- > 0;)
            if (kept[j].test(static_cast<std::size_t>(taxon))) {
                parent = groupnode[j];
                break;
            }
        Tpnode* leaf = make(parent);
        leaf->taxon = taxon;
        leaf->taxa.set(static_cast<std::size_t>(taxon));
    }

    // Children in the order of their first leaf in the first stored tree.
    std::vector<int> rank(static_cast<std::size_t>(M) + 1, 0);
    const std::vector<int> first = leaforder(forest.front(), M);
    for (std::size_t k = 0; k < first.size(); ++k) rank[static_cast<std::size_t>(first[k])] = static_cast<int>(k);
    // Sorts the children of n and returns the lowest rank below it, which is the key its own
    // parent sorts by.
    std::function<int(Tpnode*)> arrange = [&](Tpnode* n) {
        if (n->children.empty()) return rank[static_cast<std::size_t>(n->taxon)];
        std::vector<std::pair<int, Tpnode*>> keyed;
        for (Tpnode* c : n->children) keyed.push_back({arrange(c), c});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < keyed.size(); ++k) n->children[k] = keyed[k].second;
        return keyed.front().first;
    };
    arrange(t.root);
    // Positions: leaves at 1, 2, ... from the left; a node where 45-degree
    // lines from its outermost leaves meet.
    std::function<std::pair<double, double>(Tpnode*)> place = [&](Tpnode* n) -> std::pair<double, double> {
        // Leaves are numbered as they are reached, so leaforder[k] stands at x = k + 1. The
        // children must have been arranged before this runs.
        if (n->children.empty()) {
            t.leaforder.push_back(n->taxon);
            n->x = static_cast<double>(t.leaforder.size());
            n->y = 0;
            return {n->x, n->x};
        }
        double lo = 0, hi = 0;
        for (std::size_t k = 0; k < n->children.size(); ++k) {
            const auto span = place(n->children[k]);
            if (k == 0) lo = span.first;
            hi = span.second;
        }
        // With outermost leaves at 2 and 5 the node lands at x = 3.5, y = -1.5; leaves lie at y =
        // 0 and inner nodes below zero.
        n->x = (lo + hi) / 2;
        n->y = (lo - hi) / 2;
        return {lo, hi};
    };
    place(t.root);
    return t;
}

// ---- Nexus export ---------------------------------------------------------------------

char statesymbol(int state) { return state < 10 ? static_cast<char>('0' + state) : static_cast<char>('A' + state - 10); }

// Writes taxa as numbers, which the translate table of the export turns into names. The root gets
// a length too, and the closing semicolon is left to parsimonynexus.
void writenexusnode(std::string& out, const nodeT* node) {
    if (node->left) {
        out += '(';
        writenexusnode(out, node->left);
        out += ',';
        writenexusnode(out, node->right);
        out += ')';
    } else {
        out += std::to_string(node->taxon);
    }
    out += ':';
    out += myfloat(node->branchlength, 3, 2, 1).toStdString();
}

std::string storednewick(const Tstoredtree& tree, const Tcharmatrix& m, bool ordered) {
    // The lengths a tree shows when it is displayed: a tree the user never
    // looked at is written with its true step counts, never with zeros.
    const treeP prepared = preparetree(tree, m, ordered);
    std::string out;
    writenexusnode(out, prepared->root);
    return out;
}

// The matrix is read from index 1 and rownames from 0. The position of a text in treetexts decides
// the number its tree gets.
std::string parsimonynexus(const TarrayDD& arr, const std::vector<std::string>& rownames, int M, int Norg,
                           bool searched, const std::vector<std::string>& treetexts) {
    bool above9 = false;
    for (int t = 1; t <= M; ++t)
        for (int c = 1; c <= Norg; ++c)
            if (!ismissing(arr[t][c]) && std::trunc(arr[t][c]) > 9) above9 = true;
    formats::TLineWriter w;
    w.line("#NEXUS");
    w.line("begin data;");
    w.line("  dimensions ntax=" + std::to_string(M) + " nchar=" + std::to_string(Norg) + ";");
    // One symbol per state keeps every row at nchar symbols; states above 9
    // need the symbols list to be read back.
    w.line(above9 ? "  format missing=? symbols=\"0123456789ABCDEFGHIJKLMNOPQRSTUV\";" : "  format missing=?;");
    w.line("  matrix");
    auto name = [&](int t) { return formats::nexusWord(rownames.at(static_cast<std::size_t>(t - 1))); };
    for (int t = 1; t <= M; ++t) {
        std::string row = name(t) + "\t";
        for (int c = 1; c <= Norg; ++c) {
            const double v = arr[t][c];
            // A value of 12.7 is cut to 12 and written as C, since A stands for 10.
            row += ismissing(v) ? '?' : statesymbol(static_cast<int>(std::trunc(v)));
            if (c % 5 == 0) row += ' ';
        }
        w.line(row);
    }
    w.line(";");
    // The data block is closed here only when a trees block follows; the final end closes
    // whichever block is still open.
    if (searched) {
        w.line("endblock;");
        w.line("begin trees;");
        w.line("  translate");
        // Names go through the same quoting as in the matrix rows, so both places spell a taxon
        // alike.
        for (int t = 1; t <= M; ++t) w.line("    " + std::to_string(t) + " " + name(t) + (t < M ? "," : ""));
        w.line("    ;");
        for (std::size_t k = 0; k < treetexts.size(); ++k) {
            w.line("utree STELK_" + std::to_string(k + 1) + "=");
            w.line(treetexts[k] + ";");
        }
        w.line();
    }
    w.line("end;");
    return w.text();
}

}  // namespace stelk
