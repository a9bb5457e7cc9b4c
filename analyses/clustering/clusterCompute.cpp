#include "analyses/clustering/clusterCompute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <QString>

#include "app/output.h"
#include "forms/dendrogram.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"

namespace stelk {

const std::array<const char*, 4> clusterAlgorithmCaptions = {"Paired group (UPGMA)", "Single linkage",
                                                              "Ward's method", "Complete linkage"};

nodetypeP Dendrogram::newnode() {
    store_.push_back(std::make_unique<nodetype>());
    return store_.back().get();
}

// ---- Index dispatch ----------------------------------------------------------

bool isdistanceitem(DistIndex index) {
    switch (index) {
        case DistIndex::Euclidean:
        case DistIndex::Gower:
        case DistIndex::Chord:
        case DistIndex::Manhattan:
        case DistIndex::Mahalanobis:
        case DistIndex::Hamming:
        case DistIndex::JukesCantor:
        case DistIndex::Kimura:
        case DistIndex::TajimaNei:
        case DistIndex::Tamura:
        case DistIndex::UserDistance: return true;
        default: return false;
    }
}

void clustersimilarity(const TarrayDD& data, int n, int m, DistIndex index, const MixedOptions* mixed, TarrayDD& sim,
                       int& err) {
    int e = 0;
    try {
        if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
            // The matrix is the square block of the first n columns; columns
            // beyond it are not read.
            const int cols = std::min(n, m);
            TarrayDD square(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= cols; ++j) square[i][j] = data[i][j];
            indexmatrix(square, sim, n, cols, index, DistForm::Similarity, e, false);
        } else {
            indexmatrix(data, sim, n, m, index, DistForm::Similarity, e, false, mixed);
        }
    } catch (const StelkError& error) {
        nlmessage(error.what());
        e = 1;
    }
    if (e != 0) err = 1;
}

// ---- Leaves ------------------------------------------------------------------

std::vector<nodetypeP> makeleaves(Dendrogram& tree, int n, const ClusterItems& items, double level) {
    const bool grouped = static_cast<int>(items.groups.size()) > n;
    std::map<int, int> groupsize;
    if (grouped)
        for (int i = 1; i <= n; ++i) ++groupsize[items.groups[i]];
    std::vector<nodetypeP> leaves;
    leaves.reserve(n);
    for (int i = 1; i <= n; ++i) {
        nodetypeP leaf = tree.newnode();
        if (static_cast<int>(items.names.size()) >= i) leaf->name = items.names[i - 1];
        leaf->color = static_cast<int>(items.colors.size()) > i ? items.colors[i] : 0xFF000000u;
        leaf->level = level;
        leaf->indx = i;
        leaf->ordpos = i;
        leaf->group = grouped ? items.groups[i] : 1;
        leaf->groupn = grouped ? groupsize[items.groups[i]] : n;
        if (leaf->groupn == 1) leaf->group = 0;
        leaf->nodesabove = 1;
        leaf->leaflist = {i};
        leaves.push_back(leaf);
    }
    return leaves;
}

// ---- Paired group, single and complete linkage -------------------------------

double clustersim(ClusterAlgorithm algorithm, const TarrayDD& sim, const std::vector<int>& a,
                  const std::vector<int>& b) {
    switch (algorithm) {
        case ClusterAlgorithm::SingleLinkage: {
            double best = -1e20;
            for (int x : a)
                for (int y : b)
                    if (sim[x][y] > best) best = sim[x][y];
            return best;
        }
        case ClusterAlgorithm::CompleteLinkage: {
            double worst = 1e20;
            for (int x : a)
                for (int y : b)
                    if (sim[x][y] < worst) worst = sim[x][y];
            return worst;
        }
        default: {
            double sum = 0;
            for (int x : a)
                for (int y : b) sum += sim[x][y];
            return sum / (static_cast<double>(a.size()) * static_cast<double>(b.size()));
        }
    }
}

namespace {

bool allowed(ClusterConstraint constraint, const std::vector<nodetypeP>& list, int a, int b) {
    switch (constraint) {
        case ClusterConstraint::Stratigraphic: return std::abs(a - b) == 1;
        case ClusterConstraint::Groups: return list[a - 1]->group == list[b - 1]->group;
        default: return true;
    }
}

void link(nodetypeP node, nodetypeP left, nodetypeP right) {
    node->left = left;
    node->right = right;
    left->parent = node;
    right->parent = node;
    node->nodesabove = left->nodesabove + right->nodesabove;
    node->color = left->color;
}

}  // namespace

bool linkagetree(ClusterAlgorithm algorithm, const TarrayDD& sim, std::vector<nodetypeP> list,
                 ClusterConstraint constraint, Dendrogram& tree) {
    tree.root = nullptr;
    if (list.empty()) return false;
    // The cluster similarities of the current list, S(a, b) = C[rep[a]][rep[b]].
    // While the clusters are single leaves the item matrix serves as it is;
    // after each pass the merged clusters' similarities follow from their
    // parts' (mean weighted by leaf counts, largest or smallest), which equals
    // the value over all leaf pairs without visiting them again.
    const int k0 = static_cast<int>(list.size());
    TarrayDD owned;
    const TarrayDD* C = &sim;
    std::vector<int> rep(k0 + 1);
    bool direct = true;
    for (int p = 1; p <= k0 && direct; ++p) {
        const auto& leaves = list[p - 1]->leaflist;
        direct = leaves.size() == 1 && leaves[0] >= 1 && static_cast<std::size_t>(leaves[0]) < sim.rows() + 1;
        if (direct) rep[p] = leaves[0];
    }
    if (!direct) {
        owned = TarrayDD(static_cast<std::size_t>(k0) + 1, static_cast<std::size_t>(k0) + 1, 0.0);
        for (int a = 1; a <= k0; ++a)
            for (int b = 1; b <= k0; ++b)
                if (a != b) owned[a][b] = clustersim(algorithm, sim, list[a - 1]->leaflist, list[b - 1]->leaflist);
        C = &owned;
        for (int p = 1; p <= k0; ++p) rep[p] = p;
    }
    while (list.size() > 1) {
        const int k = static_cast<int>(list.size());
        auto S = [&](int a, int b) { return (*C)[rep[a]][rep[b]]; };
        std::vector<int> partner(k + 1, 0);
        for (int i = 2; i <= k; ++i) {
            if (partner[i] != 0) continue;
            double o = -1e20;
            int best = 0;
            for (int j = 1; j <= k; ++j)
                if (S(j, i) > o && j != i && allowed(constraint, list, j, i)) {
                    best = j;
                    o = S(j, i);
                }
            if (best == 0) continue;
            bool mutual = true;
            for (int l = 1; l <= k && mutual; ++l)
                if (l != i && l != best && allowed(constraint, list, l, best) && S(l, best) > o + 1e-10)
                    mutual = false;
            if (mutual && partner[best] == 0) {
                partner[i] = best;
                partner[best] = -i;
            }
        }
        std::vector<nodetypeP> next;
        std::vector<std::array<int, 2>> parts;  // old positions of each new cluster (0: none)
        next.reserve(k);
        parts.reserve(k);
        for (int p = 1; p <= k; ++p) {
            if (partner[p] == 0) {
                next.push_back(list[p - 1]);
                parts.push_back({p, 0});
            } else if (partner[p] > 0) {
                const int q = partner[p];
                nodetypeP a = list[p - 1], b = list[q - 1];
                nodetypeP node = tree.newnode();
                link(node, a, b);
                node->group = a->group;
                node->groupn = a->groupn;
                node->level = S(p, q);
                if (node->nodesabove == node->groupn) node->group = 0;
                node->leaflist = std::move(a->leaflist);
                node->leaflist.insert(node->leaflist.end(), b->leaflist.begin(), b->leaflist.end());
                a->leaflist = {};
                b->leaflist = {};
                next.push_back(node);
                parts.push_back({p, q});
            }
        }
        if (next.size() == list.size()) return false;  // no pair formed
        const int nk = static_cast<int>(next.size());
        TarrayDD merged(static_cast<std::size_t>(nk) + 1, static_cast<std::size_t>(nk) + 1, 0.0);
        for (int x = 1; x <= nk; ++x)
            for (int y = 1; y <= nk; ++y) {
                if (x == y) continue;
                // The starts of the leaf-pair rules, so undefined values are
                // skipped by the largest and smallest alike.
                double value = algorithm == ClusterAlgorithm::SingleLinkage     ? -1e20
                               : algorithm == ClusterAlgorithm::CompleteLinkage ? 1e20
                                                                                : 0.0;
                double weight = 0;
                for (int pa : parts[x - 1]) {
                    if (pa == 0) continue;
                    for (int pb : parts[y - 1]) {
                        if (pb == 0) continue;
                        const double v = S(pa, pb);
                        const double w = static_cast<double>(list[pa - 1]->nodesabove) * list[pb - 1]->nodesabove;
                        switch (algorithm) {
                            case ClusterAlgorithm::SingleLinkage:
                                if (v > value) value = v;
                                break;
                            case ClusterAlgorithm::CompleteLinkage:
                                if (v < value) value = v;
                                break;
                            default: value += w * v;
                        }
                        weight += w;
                    }
                }
                if (algorithm != ClusterAlgorithm::SingleLinkage && algorithm != ClusterAlgorithm::CompleteLinkage)
                    value /= weight;
                merged[x][y] = value;
            }
        owned = std::move(merged);
        C = &owned;
        rep.assign(static_cast<std::size_t>(nk) + 1, 0);
        for (int p = 1; p <= nk; ++p) rep[p] = p;
        list = std::move(next);
    }
    tree.root = list[0];
    tree.root->leaflist.clear();
    return true;
}

// ---- Ward's method -----------------------------------------------------------

std::vector<double> varmeans(const TarrayDD& data, int n, int m) {
    std::vector<double> means(m + 1, 0.0);
    for (int j = 1; j <= m; ++j) {
        double sum = 0;
        int count = 0;
        for (int i = 1; i <= n; ++i)
            if (!ismissing(data[i][j])) {
                sum += data[i][j];
                ++count;
            }
        means[j] = count > 0 ? sum / count : MISSING;
    }
    return means;
}

namespace {

// Appends the leaf numbers of a subtree, left subtree first.
void tallymembers(const nodetype* node, std::vector<int>& members) {
    std::vector<const nodetype*> stack{node};
    while (!stack.empty()) {
        const nodetype* nd = stack.back();
        stack.pop_back();
        if (nd->isleaf()) {
            members.push_back(nd->indx);
        } else {
            stack.push_back(nd->right);
            stack.push_back(nd->left);
        }
    }
}

}  // namespace

bool wardtree(const TarrayDD& data, int n, int m, const std::vector<double>& means, std::vector<nodetypeP> nodes,
              Dendrogram& tree) {
    tree.root = nullptr;
    // The data with each missing value replaced by its stand-in.
    std::vector<double> x(static_cast<std::size_t>(n + 1) * (m + 1), 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            const double v = data[i][j];
            x[static_cast<std::size_t>(i) * (m + 1) + j] = ismissing(v) ? means[j] : v;
        }
    nodetypeP last = nullptr;
    for (;;) {
        std::vector<nodetypeP> clusters;
        for (nodetypeP nd : nodes)
            if (nd->parent == nullptr) clusters.push_back(nd);
        const int k = static_cast<int>(clusters.size());
        if (k < 2) break;
        // Size, centroid and within-group sum of squares of every cluster.
        std::vector<double> size(k + 1), wss(k + 1), centroid(static_cast<std::size_t>(k + 1) * m);
        for (int c = 1; c <= k; ++c) {
            std::vector<int> members;
            tallymembers(clusters[c - 1], members);
            size[c] = static_cast<double>(members.size());
            double w = 0;
            for (int j = 1; j <= m; ++j) {
                double mean = 0;
                for (int r : members) mean += x[static_cast<std::size_t>(r) * (m + 1) + j];
                mean /= size[c];
                centroid[static_cast<std::size_t>(c) * m + j - 1] = mean;
                for (int r : members) {
                    const double d = x[static_cast<std::size_t>(r) * (m + 1) + j] - mean;
                    w += d * d;
                }
            }
            wss[c] = w;
        }
        // The increase of W on joining p and q: W(p and q) - W(p) - W(q),
        // which equals the weighted squared distance of the centroids.
        auto increase = [&](int p, int q) {
            double d2 = 0;
            const double* cp = &centroid[static_cast<std::size_t>(p) * m];
            const double* cq = &centroid[static_cast<std::size_t>(q) * m];
            for (int j = 0; j < m; ++j) d2 += (cp[j] - cq[j]) * (cp[j] - cq[j]);
            return size[p] * size[q] / (size[p] + size[q]) * d2;
        };
        std::vector<bool> merged(k + 1, false);
        int made = 0;
        for (int i = 1; i <= k; ++i) {
            double O = 1e50;
            int best = 0;
            for (int j = 2; j <= k; ++j) {
                if (j == i || merged[i] || merged[j]) continue;
                const double inc = increase(i, j);
                if (inc < O) {
                    O = inc;
                    best = j;
                }
            }
            if (!(O < 1e50)) continue;
            bool mutual = true;
            for (int l = 1; l <= k && mutual; ++l)
                if (l != i && l != best && increase(best, l) < O - 1e-30) mutual = false;
            if (!mutual) continue;
            nodetypeP a = clusters[i - 1], b = clusters[best - 1];
            nodetypeP node = tree.newnode();
            link(node, a, b);
            // Ward ignores groups; a node keeps a code only while all its
            // rows share it, so that collapsing draws whole groups only.
            node->groupn = a->groupn;
            node->group = (a->group > 0 && a->group == b->group) ? a->group : -1;
            if (node->group > 0 && node->nodesabove == node->groupn) node->group = 0;
            node->level = -std::sqrt(wss[i] + wss[best] + O) + 0.0;
            nodes.push_back(node);
            merged[i] = merged[best] = true;
            last = node;
            ++made;
        }
        if (made == 0) return false;
    }
    tree.root = last;
    return last != nullptr;
}

// ---- Stratigraphic post-processing -------------------------------------------

std::vector<nodetypeP> postorder(nodetypeP root) {
    std::vector<nodetypeP> out;
    if (!root) return out;
    // Reversed (node, right, left) pre-order is (left, right, node) post-order.
    std::vector<nodetypeP> stack{root};
    while (!stack.empty()) {
        nodetypeP nd = stack.back();
        stack.pop_back();
        out.push_back(nd);
        if (!nd->isleaf()) {
            stack.push_back(nd->left);
            stack.push_back(nd->right);
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

void set_tree_ordpos(nodetypeP root) {
    for (nodetypeP nd : postorder(root))
        if (!nd->isleaf()) nd->ordpos = (nd->left->ordpos + nd->right->ordpos) / 2;
}

void fixconstraintree(nodetypeP root) {
    for (nodetypeP nd : postorder(root)) {
        if (nd->isleaf()) continue;
        nd->level = std::min({nd->level, nd->left->level, nd->right->level});
        if (nd->left->ordpos > nd->right->ordpos) std::swap(nd->left, nd->right);
    }
}

// ---- One computation ---------------------------------------------------------

double rowleaflevel(const ClusterOptions& options, const TarrayDD& data) {
    if (options.algorithm == ClusterAlgorithm::Ward) return 0;
    if (options.index == DistIndex::UserSimilarity) return data[1][1];
    return isdistanceitem(options.index) ? 0 : 1;
}

bool clustertree(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 double leaflevel, const std::vector<double>& means, bool computematrix, Dendrogram& tree,
                 TarrayDD& sim) {
    tree = Dendrogram();
    std::vector<nodetypeP> leaves = makeleaves(tree, n, items, leaflevel);
    int err = 0;
    if (computematrix) clustersimilarity(data, n, m, options.index, &options.mixed, sim, err);
    if (err != 0) return false;
    if (options.algorithm == ClusterAlgorithm::Ward) return wardtree(data, n, m, means, std::move(leaves), tree);
    return linkagetree(options.algorithm, sim, std::move(leaves), options.constraint, tree);
}

// ---- Bootstrap ---------------------------------------------------------------

namespace {

struct bootgroupT {
    setofbyte20 taxa;
    nodetypeP belongstonode = nullptr;
};

// The row set of every node of a tree, in post-order.
std::vector<std::pair<nodetypeP, setofbyte20>> rowsets(nodetypeP root) {
    std::vector<std::pair<nodetypeP, setofbyte20>> sets;
    std::map<const nodetype*, std::size_t> at;
    for (nodetypeP nd : postorder(root)) {
        setofbyte20 s;
        if (nd->isleaf())
            s.set(static_cast<std::size_t>(nd->indx));
        else
            s = sets[at[nd->left]].second | sets[at[nd->right]].second;
        at[nd] = sets.size();
        sets.emplace_back(nd, s);
    }
    return sets;
}

std::vector<bootgroupT> bootmakegroups(nodetypeP root) {
    std::vector<bootgroupT> list;
    for (auto& [nd, s] : rowsets(root)) {
        nd->numrep = 0;
        if (!nd->isleaf()) list.push_back({s, nd});
    }
    return list;
}

void bootcountgroups(nodetypeP root, const std::vector<bootgroupT>& list) {
    for (auto& [nd, s] : rowsets(root)) {
        if (nd->isleaf()) continue;
        for (const bootgroupT& g : list)
            if (g.taxa == s) {
                ++g.belongstonode->numrep;
                break;
            }
    }
}

}  // namespace

bool clusterboot(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 const std::vector<double>& colmeans, Dendrogram& real, const std::function<void(int)>& progress) {
    if (n > maxbootrows) throw StelkError("Maximum 4095 rows in bootstrap mode");
    const std::vector<bootgroupT> groups = bootmakegroups(real.root);
    const bool ward = options.algorithm == ClusterAlgorithm::Ward;
    // Replicate leaves carry no names; their level only mirrors the real tree's.
    ClusterItems anonymous{{}, items.colors, items.groups};
    const double level = (ward || isdistanceitem(options.index)) ? 0 : 1;
    TarrayDD resampled(n + 1, m + 1);
    TarrayDD sim;
    for (int r = 1; r <= options.bootn; ++r) {
        if (r % 100 == 0 && progress) progress(static_cast<int>((r - 1) * 100LL / options.bootn));
        for (int j = 1; j <= m; ++j) {
            const int k = static_cast<int>(uniformdeviate() * m) + 1;
            for (int i = 1; i <= n; ++i) resampled[i][j] = data[i][k];
        }
        Dendrogram replicate;
        if (!clustertree(resampled, n, m, anonymous, options, level, colmeans, !ward, replicate, sim)) return false;
        bootcountgroups(replicate.root, groups);
    }
    return true;
}

int bootpercent(const nodetype* node, int bootn) {
    return bootn > 0 ? static_cast<int>(static_cast<long long>(node->numrep) * 100 / bootn) : 0;
}

// ---- Cophenetic correlation --------------------------------------------------

double copheneticcorrelation(const Dendrogram& tree, const TarrayDD& sim, int n) {
    if (!tree.root || n < 2) return std::numeric_limits<double>::quiet_NaN();
    // Leaves in tree order; every node covers a run [lo, hi] of that order,
    // split after mid between its children. The pairs across the split have
    // the node as their lowest common ancestor.
    const std::vector<nodetypeP> order = make_toplist(tree.root);
    struct Run {
        std::size_t lo, mid, hi;
    };
    std::map<const nodetype*, Run> runs;
    std::size_t next = 0;
    std::vector<std::pair<const nodetype*, Run>> merged;
    for (nodetypeP nd : postorder(tree.root)) {
        if (nd->isleaf()) {
            runs[nd] = {next, next, next};
            ++next;
        } else {
            const Run a = runs[nd->left], b = runs[nd->right];
            runs[nd] = {a.lo, a.hi, b.hi};
            merged.emplace_back(nd, runs[nd]);
        }
    }
    auto forpairs = [&](auto&& f) {
        for (const auto& [nd, run] : merged)
            for (std::size_t a = run.lo; a <= run.mid; ++a)
                for (std::size_t b = run.mid + 1; b <= run.hi; ++b) {
                    const int i = std::min(order[a]->indx, order[b]->indx);
                    const int p = std::max(order[a]->indx, order[b]->indx);
                    f(sim[i][p], nd->level);
                }
    };
    double sx = 0, sy = 0, count = 0;
    forpairs([&](double x, double y) {
        sx += x;
        sy += y;
        count += 1;
    });
    const double mx = sx / count, my = sy / count;
    double sxx = 0, syy = 0, sxy = 0;
    forpairs([&](double x, double y) {
        sxx += (x - mx) * (x - mx);
        syy += (y - my) * (y - my);
        sxy += (x - mx) * (y - my);
    });
    if (sxx * syy == 0) return std::numeric_limits<double>::quiet_NaN();
    return sxy / std::sqrt(sxx * syy);
}

// ---- Layout ------------------------------------------------------------------

std::vector<nodetypeP> make_toplist(nodetypeP root) {
    std::vector<nodetypeP> leaves;
    for (nodetypeP nd : postorder(root))
        if (nd->isleaf()) leaves.push_back(nd);
    return leaves;
}

void set_tree_xpos(nodetypeP root, int& clevel) {
    for (nodetypeP nd : postorder(root)) {
        if (nd->isleaf()) {
            nd->leftx = nd->rightx = clevel++;
        } else {
            nd->leftx = (nd->left->leftx + nd->left->rightx) / 2;
            nd->rightx = (nd->right->leftx + nd->right->rightx) / 2;
        }
    }
}

double find_leftmost(const nodetype* node) {
    while (!node->isleaf()) node = node->left;
    return node->leftx;
}

double find_rightmost(const nodetype* node) {
    while (!node->isleaf()) node = node->right;
    return node->rightx;
}

void minmax_xpos(const nodetype* root, double& mn, double& mx) {
    mn = 1e300;
    mx = -1e300;
    for (nodetypeP nd : postorder(const_cast<nodetypeP>(root))) {
        mn = std::min(mn, nd->level);
        mx = std::max(mx, nd->level);
    }
}

void scale_xpos(nodetypeP root, double bias, double factor) {
    for (nodetypeP nd : postorder(root)) nd->level = (nd->level - bias) * factor;
}

// ---- Export ------------------------------------------------------------------

void writenexusnode(std::string& out, const nodetype* node, double parentlevel, int bootn) {
    // Branch lengths always take a point, whatever the decimal-mark setting:
    // Nexus readers expect one.
    const std::string length = myfloat(node->level - parentlevel, 4, 2, 1).toStdString();
    if (node->isleaf()) {
        out += node->name + ":" + length;
        return;
    }
    out += "(";
    writenexusnode(out, node->left, node->level, bootn);
    out += ",";
    writenexusnode(out, node->right, node->level, bootn);
    out += ")";
    if (bootn >= 1) out += std::to_string(bootpercent(node, bootn));
    out += ":" + length;
}

std::string dendronexus(const Dendrogram& tree, int bootn) {
    std::string line;
    if (tree.root) writenexusnode(line, tree.root, tree.root->level, bootn);
    return dendronexusfile(line);
}

std::string clustermatrixtext(const TarrayDD& data, int M, int N, const std::vector<std::string>& rownames,
                              const std::vector<std::string>& colnames, const std::vector<int>& qpermut,
                              const std::vector<int>& rpermut, char decimal) {
    auto number = [decimal](double v) {
        if (ismissing(v)) return std::string("2147483647");
        std::string s = QString::number(v, 'g', 15).toUpper().toStdString();
        std::replace(s.begin(), s.end(), '.', decimal);
        return s;
    };
    std::string out = ":\t\t\t";
    for (int k = 1; k <= M; ++k) out += "-\t";
    out += "\r\n\t\t\t";
    for (int k = 1; k <= M; ++k) out += rownames[qpermut[k] - 1] + "\t";
    out += "\r\n";
    for (int i = 1; i <= N; ++i) {
        const int c = rpermut[N - i + 1];
        out += "#FF000000\tDot\t" + colnames[c - 1] + "\t";
        for (int k = 1; k <= M; ++k) out += number(data[qpermut[k]][c]) + "\t";
        out += "\r\n";
    }
    return out;
}

}  // namespace stelk
