#include "analyses/clustering/neighjoinCompute.h"

#include <QString>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "app/output.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "numlib/tree.h"

namespace stelk::neighjoin {

namespace {

int leafcount(const nodetype* node) { return node->nodesabove == 0 ? 1 : node->nodesabove; }

// Structural test: copies made while rerooting have no leaf counts yet.
bool isleaf(const nodetype* node) { return !node->left && !node->right; }

nodetypeP newnode(const std::string& name) {
    auto* n = new nodetype;
    n->name = name;
    return n;
}

void hang(nodetypeP parent, nodetypeP left, double llen, nodetypeP right, double rlen) {
    parent->left = left;
    parent->right = right;
    parent->lbranchlength = llen;
    parent->rbranchlength = rlen;
    if (left) left->parent = parent;
    if (right) right->parent = parent;
}

// The nodes of a subtree, children before their parent (left subtree, right
// subtree, node), without recursion.
std::vector<const nodetype*> postorder(const nodetype* root) {
    std::vector<const nodetype*> out;
    std::vector<std::pair<const nodetype*, bool>> todo;
    if (root) todo.emplace_back(root, false);
    while (!todo.empty()) {
        auto [node, expanded] = todo.back();
        todo.pop_back();
        if (expanded || isleaf(node)) {
            out.push_back(node);
            continue;
        }
        todo.emplace_back(node, true);
        if (node->right) todo.emplace_back(node->right, false);
        if (node->left) todo.emplace_back(node->left, false);
    }
    return out;
}

// The row set of every node of a subtree, in post-order.
std::vector<setofbyte16> rowsets(const std::vector<const nodetype*>& order) {
    std::vector<setofbyte16> sets(order.size());
    std::unordered_map<const nodetype*, std::size_t> at;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const nodetype* node = order[k];
        at[node] = k;
        if (isleaf(node)) {
            if (node->index >= 1 && node->index <= BOOT_MAX_ROWS) sets[k].set(static_cast<std::size_t>(node->index));
        } else {
            if (node->left) sets[k] |= sets[at.at(node->left)];
            if (node->right) sets[k] |= sets[at.at(node->right)];
        }
    }
    return sets;
}

}  // namespace

nodetypeP newleaf(int index, const std::string& name, std::uint32_t color) {
    auto* n = newnode(name);
    n->index = index;
    n->color = color;
    return n;
}

void freetree(nodetypeP node) {
    std::vector<nodetypeP> todo;
    if (node) todo.push_back(node);
    while (!todo.empty()) {
        nodetypeP n = todo.back();
        todo.pop_back();
        if (n->left) todo.push_back(n->left);
        if (n->right) todo.push_back(n->right);
        delete n;
    }
}

void setnodesabove(nodetypeP node) {
    for (const nodetype* c : postorder(node)) {
        auto* n = const_cast<nodetypeP>(c);
        if (!n->left && !n->right) {
            n->nodesabove = 0;
            continue;
        }
        n->nodesabove = (n->left ? leafcount(n->left) : 0) + (n->right ? leafcount(n->right) : 0);
    }
}

void neighjoin(nodetypeP& root, std::vector<nodetypeP>& nodes, TarrayDD& D, int n, int outgroup,
               const std::function<void(int)>& progress) {
    freetree(root);
    root = nullptr;
    nodetypeP outleaf = outgroup >= 1 && outgroup <= n ? nodes[static_cast<std::size_t>(outgroup)] : nullptr;
    // The matrix is read through plain pointers below: its size is checked
    // once here instead of at every one of the O(n^3) reads.
    (void)D[static_cast<std::size_t>(n)][static_cast<std::size_t>(n)];
    (void)nodes.at(static_cast<std::size_t>(n));
    double* const base = D.data();
    const std::size_t stride = D.rowlength();
    auto row = [base, stride](int s) { return base + static_cast<std::size_t>(s) * stride; };

    // The current nodes in list order, each with the matrix slot that holds
    // its distances; a joined node takes over a slot of one of its children.
    std::vector<nodetypeP> cur(nodes.begin() + 1, nodes.begin() + 1 + n);
    std::vector<int> slot(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) slot[static_cast<std::size_t>(k)] = k + 1;
    std::vector<double> r(static_cast<std::size_t>(n)), dnew(static_cast<std::size_t>(n));
    // Per row of the pair search: the smallest Q and the first column with it.
    std::vector<double> rowbest(static_cast<std::size_t>(n));
    std::vector<int> rowarg(static_cast<std::size_t>(n));

    const int n0 = n;
    auto lastpoint = std::chrono::steady_clock::now();
    while (n > 2) {
        if (progress && std::chrono::steady_clock::now() - lastpoint > std::chrono::milliseconds(20)) {
            try {
                progress(static_cast<int>(100.0 * (n0 - n) / n0));
            } catch (...) {
                // A stopped joining releases the subtrees made so far.
                for (nodetypeP c : cur) freetree(c);
                throw;
            }
            lastpoint = std::chrono::steady_clock::now();
        }
        const int* const sl = slot.data();
        // The rows are shared out in blocks over the cores. Each row sum is
        // added up in list order as before; four rows at a time keep the
        // processor's adders busy with four independent sums.
        const int blocks = (n + 63) / 64;
        parallelfor(blocks, [&](int blk) {
            const int lo = blk * 64, hi = std::min(n, lo + 64);
            int a = lo;
            for (; a + 4 <= hi; a += 4) {
                const double *r0 = row(sl[a]), *r1 = row(sl[a + 1]), *r2 = row(sl[a + 2]), *r3 = row(sl[a + 3]);
                double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                for (int b = 0; b < n; ++b) {
                    const int c = sl[b];
                    s0 += r0[c];
                    s1 += r1[c];
                    s2 += r2[c];
                    s3 += r3[c];
                }
                r[static_cast<std::size_t>(a)] = s0;
                r[static_cast<std::size_t>(a + 1)] = s1;
                r[static_cast<std::size_t>(a + 2)] = s2;
                r[static_cast<std::size_t>(a + 3)] = s3;
            }
            for (; a < hi; ++a) {
                const double* ra = row(sl[a]);
                double sum = 0;
                for (int b = 0; b < n; ++b) sum += ra[sl[b]];
                r[static_cast<std::size_t>(a)] = sum;
            }
        });
        for (int a = 0; a < n; ++a) cur[static_cast<std::size_t>(a)]->r = r[static_cast<std::size_t>(a)];
        // The pair (a, b), b < a, of the smallest Q, the first in the order
        // a = 0.., b = 0..a-1 on ties: each row finds its first smallest,
        // then the rows are compared in order.
        const double* const rr = r.data();
        const double denominator = n - 2;
        parallelfor(blocks, [&](int blk) {
            const int lo = blk * 64, hi = std::min(n, lo + 64);
            for (int a = lo; a < hi; ++a) {
                const double* ra = row(sl[a]);
                const double ra_sum = rr[a];
                double best = std::numeric_limits<double>::infinity();
                int arg = -1;
                for (int b = 0; b < a; ++b) {
                    const double Q = ra[sl[b]] - (ra_sum + rr[b]) / denominator;
                    if (Q < best) {
                        best = Q;
                        arg = b;
                    }
                }
                rowbest[static_cast<std::size_t>(a)] = best;
                rowarg[static_cast<std::size_t>(a)] = arg;
            }
        });
        // The first pair stands when no Q is smaller than infinity (all NaN):
        // a pair must be joined in every step.
        int bi = 1, bj = 0;
        double best = std::numeric_limits<double>::infinity();
        for (int a = 1; a < n; ++a)
            if (rowbest[static_cast<std::size_t>(a)] < best) {
                best = rowbest[static_cast<std::size_t>(a)];
                bi = a;
                bj = rowarg[static_cast<std::size_t>(a)];
            }
        const int si = sl[bi], sj = sl[bj];
        double* const Di = row(si);
        double* const Dj = row(sj);
        const double dij = Di[sj];
        double llen = dij / 2 + (r[static_cast<std::size_t>(bi)] - r[static_cast<std::size_t>(bj)]) / (2.0 * (n - 2));
        double rlen = dij - llen;
        if (llen < 0) {
            rlen += llen;
            llen = 0;
        } else if (rlen < 0) {
            llen += rlen;
            rlen = 0;
        }
        if (llen < 0) llen = 0;
        if (rlen < 0) rlen = 0;

        nodetypeP joined = newnode("internal");
        nodetypeP left = cur[static_cast<std::size_t>(bi)], right = cur[static_cast<std::size_t>(bj)];
        hang(joined, left, llen, right, rlen);
        joined->nodesabove = leafcount(left) + leafcount(right);

        for (int k = 0; k < n; ++k) {
            const int sk = sl[k];
            dnew[static_cast<std::size_t>(k)] = (Di[sk] + Dj[sk] - dij) / 2;
        }
        // The joined node takes the slot of its right child.
        for (int k = 0; k < n; ++k) {
            if (k == bi || k == bj) continue;
            const int sk = sl[k];
            Dj[sk] = row(sk)[sj] = dnew[static_cast<std::size_t>(k)];
        }
        Dj[sj] = 0;
        // bi > bj: erase the later position first.
        cur.erase(cur.begin() + bi);
        slot.erase(slot.begin() + bi);
        cur.erase(cur.begin() + bj);
        slot.erase(slot.begin() + bj);
        cur.push_back(joined);
        slot.push_back(sj);
        --n;
    }

    root = newnode("root");
    const double half = row(slot[0])[slot[1]] / 2;
    hang(root, cur[0], half, cur[1], half);
    root->nodesabove = leafcount(cur[0]) + leafcount(cur[1]);
    if (outleaf) reroot(root, outleaf);
}

nodetypeP rerootnode(nodetypeP node, nodetypeP from, nodetypeP oldroot) {
    if (!node) return nullptr;
    if (node == oldroot) {
        nodetypeP other = node->left == from ? node->right : node->left;
        return rerootnode(other, oldroot, oldroot);
    }
    if (!node->left && !node->right) return newleaf(node->index, node->name, node->color);
    nodetypeP copy = newnode(node->name);
    copy->color = node->color;
    auto parentlength = [&] {
        nodetypeP p = node->parent;
        if (!p) return 0.0;
        const double len = p->left == node ? p->lbranchlength : p->rbranchlength;
        return p == oldroot ? 2 * len : len;
    };
    if (from == node->left) {
        hang(copy, rerootnode(node->right, node, oldroot), node->rbranchlength,
             rerootnode(node->parent, node, oldroot), parentlength());
    } else if (from == node->right) {
        hang(copy, rerootnode(node->left, node, oldroot), node->lbranchlength,
             rerootnode(node->parent, node, oldroot), parentlength());
    } else {
        hang(copy, rerootnode(node->left, node, oldroot), node->lbranchlength, rerootnode(node->right, node, oldroot),
             node->rbranchlength);
    }
    return copy;
}

void reroot(nodetypeP& root, nodetypeP outgroup) {
    nodetypeP oldroot = root;
    nodetypeP parent = outgroup ? outgroup->parent : nullptr;
    if (!oldroot || !parent) return;  // the outgroup is not below a root
    double a = parent->left == outgroup ? parent->lbranchlength : parent->rbranchlength;
    if (parent == oldroot) a *= 2;
    nodetypeP fresh = newnode("root");
    hang(fresh, newleaf(outgroup->index, outgroup->name, outgroup->color), a / 2,
         rerootnode(parent, outgroup, oldroot), a / 2);
    setnodesabove(fresh);
    freetree(oldroot);
    root = fresh;
}

// ---- Bootstrap ------------------------------------------------------------

void bootmakegroups(nodetypeP node, setofbyte16& group, std::vector<bootgroupT>& list) {
    const std::vector<const nodetype*> order = postorder(node);
    const std::vector<setofbyte16> sets = rowsets(order);
    for (std::size_t k = 0; k < order.size(); ++k) {
        auto* n = const_cast<nodetypeP>(order[k]);
        n->numrep = 0;
        if (!isleaf(n)) list.push_back({sets[k], n});
    }
    group = order.empty() ? setofbyte16() : sets.back();
}

void bootcountgroups(const nodetype* node, setofbyte16& group, std::vector<bootgroupT>& list) {
    std::unordered_map<setofbyte16, nodetypeP> first;
    for (const bootgroupT& g : list) first.emplace(g.taxa, g.belongstonode);
    const std::vector<const nodetype*> order = postorder(node);
    const std::vector<setofbyte16> sets = rowsets(order);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (isleaf(order[k])) continue;
        const auto hit = first.find(sets[k]);
        if (hit != first.end()) hit->second->numrep += 1;
    }
    group = order.empty() ? setofbyte16() : sets.back();
}

NjBootOutcome clusterboot(nodetypeP root, const TarrayDD& data, int M, int N, int bootn, int outgroup,
                          const NjDistance& distance, const std::function<void(int)>& progress) {
    NjBootOutcome out;
    std::vector<bootgroupT> bootgrouplist;
    setofbyte16 all;
    bootmakegroups(root, all, bootgrouplist);
    TarrayDD resampled(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1, 0.0);
    nodetypeP reptree = nullptr;
    const std::function<void(int)> within = [&progress](int) {
        if (progress) progress(-1);
    };
    struct Release {
        nodetypeP& tree;
        ~Release() { freetree(tree); }
    } release{reptree};
    for (int rep = 1; rep <= bootn; ++rep) {
        if (progress) progress(static_cast<int>((rep - 1) * 100LL / bootn));
        for (int j = 1; j <= N; ++j) {
            const int k = static_cast<int>(uniformdeviate() * N) + 1;
            for (int i = 1; i <= M; ++i) resampled[i][j] = data[i][k];
        }
        std::vector<nodetypeP> leaves(static_cast<std::size_t>(M) + 1, nullptr);
        for (int i = 1; i <= M; ++i) leaves[static_cast<std::size_t>(i)] = newleaf(i);
        TarrayDD dist;
        if (distance(resampled, dist) != 0) {
            for (nodetypeP leaf : leaves) delete leaf;
            out.failed = true;
            break;
        }
        neighjoin::neighjoin(reptree, leaves, dist, M, outgroup, within);
        setofbyte16 rows;
        bootcountgroups(reptree, rows, bootgrouplist);
        ++out.completed;
    }
    return out;
}

int bootpercent(const nodetype* node, int bootn) {
    return bootn > 0 ? static_cast<int>(node->numrep * 100 / bootn) : 0;
}

// ---- Output ------------------------------------------------------------------

std::string nexuslength(double x) {
    QString text = myfloat(x, 4, 2, 0);
    text.replace(',', '.');
    return text.toStdString();
}

void writenexusnode(std::string& out, const nodetype* node, double length) {
    // Written without recursion: a stack of pending pieces, so that trees of
    // thousands of leaves in a chain cannot exhaust the stack.
    struct Piece {
        const nodetype* node;
        double length;
        int stage;  // 0 open, 1 after the left subtree, 2 after the right
    };
    std::vector<Piece> todo{{node, length, 0}};
    while (!todo.empty()) {
        Piece& p = todo.back();
        if (!p.node) {
            todo.pop_back();
            continue;
        }
        if (!p.node->left && !p.node->right) {
            out += p.node->name + ":" + nexuslength(p.length);
            todo.pop_back();
            continue;
        }
        if (p.stage == 0) {
            out += "(";
            p.stage = 1;
            const Piece next{p.node->left, p.node->lbranchlength, 0};
            todo.push_back(next);
        } else if (p.stage == 1) {
            out += ",";
            p.stage = 2;
            const Piece next{p.node->right, p.node->rbranchlength, 0};
            todo.push_back(next);
        } else {
            out += "):" + nexuslength(p.length);
            todo.pop_back();
        }
    }
}

nodeT* copynode_nj(const nodetype* node) {
    if (!node) return nullptr;
    nodeT* copy = newtreenode(node->index, 0);
    copy->leafname = node->name;
    if (node->left || node->right) {
        copy->left = copynode_nj(node->left);
        copy->right = copynode_nj(node->right);
        if (copy->left) {
            copy->left->parent = copy;
            copy->left->branchlength = node->lbranchlength;
        }
        if (copy->right) {
            copy->right->parent = copy;
            copy->right->branchlength = node->rbranchlength;
        }
    }
    return copy;
}

}  // namespace stelk::neighjoin
