// The compute half of the hierarchical clustering window: the dendrogram
// records, the agglomerative tree builders (paired group, single and complete
// linkage by mutual best pairs; Ward's method on the data), the stratigraphic
// and group constraints, the bootstrap over the variables, the cophenetic
// correlation, the leaf layout shared by the drawings, and the texts of the
// two exported files. No widgets; the window reads options and draws.
//
// Convention: every tree is built on similarities, larger meaning closer. A
// distance index enters negated, so its node levels are zero or negative.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/distances.h"

namespace stelk {

// The "Algorithm" list, in list order.
enum class ClusterAlgorithm : int { PairedGroup = 0, SingleLinkage = 1, Ward = 2, CompleteLinkage = 3 };
extern const std::array<const char*, 4> clusterAlgorithmCaptions;

// Which clusters may join.
enum class ClusterConstraint {
    None,
    Stratigraphic,  // only clusters next to each other in the current list
    Groups,         // only clusters carrying the same group code
};

// One node of a dendrogram.
struct nodetype;
using nodetypeP = nodetype*;
struct nodetype {
    std::string name;            // leaf: row (or column) name; merged node: empty
    std::uint32_t color = 0;     // leaf: the row's ARGB colour; merged node: its left child's
    double level = 0;            // similarity at which the two children join; leaves: the leaf level
    double leftx = 0, rightx = 0;  // drawing positions (set_tree_xpos)
    double ordpos = 0;           // leaf: its row number; merged node: the mean of its children's
    nodetypeP left = nullptr, right = nullptr, parent = nullptr;
    int indx = 0;                // leaf: row or column number, from 1
    int numrep = 0;              // bootstrap count
    int nodesabove = 1;          // leaves in the subtree
    // Leaf: the group code of its row, 0 when no other row has it. Merged
    // node: its left child's code, 0 once the node holds the whole group
    // (Ward's nodes: -1 when they mix groups, since Ward ignores groups).
    int group = 0;
    int groupn = 0;              // rows in the node's group
    std::vector<int> leaflist;   // leaves under a cluster while it is being built
    bool isleaf() const { return left == nullptr || right == nullptr; }
};

// A dendrogram owns its nodes; pointers stay valid when it is moved.
class Dendrogram {
public:
    nodetypeP root = nullptr;
    nodetypeP newnode();
    bool empty() const { return root == nullptr; }

private:
    std::vector<std::unique_ptr<nodetype>> store_;
};
using DendrogramP = std::unique_ptr<Dendrogram>;

// ---- Index dispatch ----------------------------------------------------------

// True for the indices whose similarity form is a negated distance (leaf
// level 0, level axis "Distance").
bool isdistanceitem(DistIndex index);
// True for the indices whose matrix is symmetric by construction (every
// pair computed once and mirrored); the user-supplied matrices, Kimura's
// distance and the mixed one (which may include Kimura's) need not be.
bool symmetricindex(DistIndex index);
// The similarity matrix of the n items (rows of data) over m variables by
// the catalogue's similarity form. err is set (after the routine's own
// message) when the routine failed. A selection that is no square matrix
// for the user-supplied indices throws StelkError.
void clustersimilarity(const TarrayDD& data, int n, int m, DistIndex index, const MixedOptions* mixed, TarrayDD& sim,
                       int& err);

// ---- Tree builders -----------------------------------------------------------

// The items to cluster: names, colours and group codes (1..n, entry 0
// unused; groups empty means no group column, every item the same code).
struct ClusterItems {
    std::vector<std::string> names;
    std::vector<std::uint32_t> colors;
    std::vector<int> groups;
};

// One leaf per item, in item order, at the given level: name, colour,
// indx = ordpos = item number, group code and group size (code 0 for an
// item alone in its group), leaflist [item].
std::vector<nodetypeP> makeleaves(Dendrogram& tree, int n, const ClusterItems& items, double level);

// Paired group, single or complete linkage by passes of mutual best pairs
// over the similarity matrix sim (indexed by leaf number). False, with no
// root, when a pass forms no pair (undefined similarities). symmetric: the
// caller knows that sim[i][j] == sim[j][i] (else the tree finds out). Each
// pass costs one read of the current clusters' k x k similarities and one
// write of the next list's; memory: sim and two matrices of the clusters
// after the first pass (or of the items when the matrix is not symmetric).
// progress, when given, is called with -1 before every pass (and every 64
// columns of a first matrix of leaf lists); it may stop the tree by throwing.
bool linkagetree(ClusterAlgorithm algorithm, const TarrayDD& sim, std::vector<nodetypeP> clusters,
                 ClusterConstraint constraint, Dendrogram& tree, bool symmetric = false,
                 const std::function<void(int)>& progress = {});
// Similarity of two clusters given by their leaf lists: mean, largest or
// smallest of sim[x][y], x in a, y in b.
double clustersim(ClusterAlgorithm algorithm, const TarrayDD& sim, const std::vector<int>& a,
                  const std::vector<int>& b);

// Ward's method on the n x m data (missing values replaced by means[j],
// 1..m): the greedy tree that always joins the two clusters whose union
// increases the within-group sum of squares least, found by merging
// reciprocal nearest neighbours over all current clusters (the
// nearest-neighbour chain; O(n^2) time, n(n - 1)/2 doubles). Equal increases
// go to the cluster earlier in the list of clusters (leaves in row order,
// merged nodes appended as they are made), except that the chain keeps its
// previous cluster on a tie. The left child is the earlier of the two; a
// node's level is -sqrt(W) of the merged group. False, with no root, when
// the increases are undefined. progress, when given, is called with -1 every
// 32 rows of the first increases and every 512 steps of the chain; it may
// stop the tree by throwing.
bool wardtree(const TarrayDD& data, int n, int m, const std::vector<double>& means, std::vector<nodetypeP> leaves,
              Dendrogram& tree, const std::function<void(int)>& progress = {});

// Mean of the known values of each column (1..m); MISSING for a column
// without known values.
std::vector<double> varmeans(const TarrayDD& data, int n, int m);

// Stratigraphic post-processing of a finished tree: merged nodes' ordpos
// become the mean of their children's; then, bottom-up, a node's level is
// lowered to its children's and its children are put in row order.
void set_tree_ordpos(nodetypeP root);
void fixconstraintree(nodetypeP root);

// ---- One computation ---------------------------------------------------------

struct ClusterOptions {
    ClusterAlgorithm algorithm = ClusterAlgorithm::PairedGroup;  // the tree builder
    DistIndex index = DistIndex::Euclidean;  // the similarity index (Ward: Euclidean, for the cophenetic correlation)
    ClusterConstraint constraint = ClusterConstraint::None;     // joining restriction
    int bootn = 0;                           // bootstrap replicates, 0 none
    MixedOptions mixed;                      // column types and choices for "Mixed"
};

// Leaf level of the row tree: Ward 0; user-supplied similarity the matrix's
// first cell; 0 for distance indices; else 1.
double rowleaflevel(const ClusterOptions& options, const TarrayDD& data);

// Builds a tree of the n items (rows of data) over m variables. computematrix
// says whether the similarity matrix is made (always except for Ward's
// column tree and Ward's bootstrap replicates); Ward clusters the data with
// means as the missing-value stand-ins. False after a failure (the routine's
// message shown), the tree then has no root. progress is handed to the tree
// builder (called with -1; it may stop the computation by throwing).
bool clustertree(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 double leaflevel, const std::vector<double>& means, bool computematrix, Dendrogram& tree,
                 TarrayDD& sim, const std::function<void(int)>& progress = {});

// ---- Bootstrap and cophenetic correlation ------------------------------------

using setofbyte20 = std::bitset<5120>;  // row numbers 1..5119
inline constexpr int maxbootrows = 4095;

// Resamples the m variables with replacement (uniformdeviate) bootn times,
// clusters each replicate with the same settings and counts on every merged
// node of the real tree the replicates in which its exact row set occurs
// (numrep). progress(percent) runs before every replicate; stoppoint, when
// set, runs inside each replicate at the steps of its tree (a replicate of
// thousands of rows takes seconds), so that a stop is heard there too; either
// may stop the work by throwing. False when a replicate failed; the counts
// of the replicates before it stay.
bool clusterboot(const TarrayDD& data, int n, int m, const ClusterItems& items, const ClusterOptions& options,
                 const std::vector<double>& colmeans, Dendrogram& real, const std::function<void(int)>& progress,
                 const std::function<void()>& stoppoint = {});

// Pearson correlation between the matrix value sim[i][p] (i < p) and the
// level of the pair's lowest common ancestor over all pairs of the n leaves;
// NaN when either has no spread.
double copheneticcorrelation(const Dendrogram& tree, const TarrayDD& sim, int n);

// Bootstrap percentage of a node: integer part of numrep * 100 / bootn.
int bootpercent(const nodetype* node, int bootn);

// ---- Layout ------------------------------------------------------------------

// Leaves one unit apart from clevel upwards in tree order (left first);
// merged nodes' leftx / rightx the middles of their children.
void set_tree_xpos(nodetypeP root, int& clevel);
double find_leftmost(const nodetype* node);
double find_rightmost(const nodetype* node);
// Smallest and largest level in a tree, leaves included.
void minmax_xpos(const nodetype* root, double& mn, double& mx);
// level := (level - bias) * factor throughout a tree.
void scale_xpos(nodetypeP root, double bias, double factor);
// The leaves in tree order.
std::vector<nodetypeP> make_toplist(nodetypeP root);
// Every node, children before their parent (left subtree, right subtree, node).
std::vector<nodetypeP> postorder(nodetypeP root);

// ---- Export ------------------------------------------------------------------

// One subtree in parenthesis notation; branch lengths are level differences
// to the parent, 4 significant digits with a point; merged nodes carry their
// bootstrap percentage when bootn >= 1.
void writenexusnode(std::string& out, const nodetype* node, double parentlevel, int bootn);
// The whole Nexus file of the tree, CR LF line ends (UTF-8 text).
std::string dendronexus(const Dendrogram& tree, int bootn);

// The data matrix transposed and reordered by the two leaf orders as the body
// of a native data file (qpermut: row leaf order, rpermut: column leaf order,
// both 1-based position -> number). decimal: the decimal mark of the values.
std::string clustermatrixtext(const TarrayDD& data, int M, int N, const std::vector<std::string>& rownames,
                              const std::vector<std::string>& colnames, const std::vector<int>& qpermut,
                              const std::vector<int>& rpermut, char decimal);

}  // namespace stelk
