/*
 * Tests hierarchical clustering from the merge algorithms up to the window. The first tests build
 * trees from small tables and compare levels, clades and cophenetic correlations with values
 * computed in R, or with literalpasses, a slow reference that recomputes every similarity from the
 * leaf pairs. The next ones bootstrap trees and check the exported text. The ClusterWindow tests
 * fill a sheet, open the form on its selection, wait until it is idle and then read its controls,
 * recorded drawing objects and dialogs. Tables, item colours and group codes are 1-based
 * throughout, with slot 0 unused.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <cstdint>
#include <algorithm>

#include "analyses/clustering/clusterCompute.h"
#include "analyses/clustering/clusterUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/analysisForm.h"
#include "forms/dendrogram.h"
#include "graph/grcontext.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/random.h"
#include "sheetfill.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Eight rows of three variables, all pairwise distances distinct.
const std::vector<std::vector<double>> X = {{1.0, 2.0, 3.5}, {1.3, 2.4, 3.1}, {5.0, 6.1, 0.2}, {5.5, 5.8, 0.9},
                                            {9.1, 1.2, 4.4}, {8.7, 0.6, 5.0}, {3.0, 4.0, 2.2}, {4.2, 9.9, 7.1}};

// Copies 0-based rows into a 1-based table, leaving row 0 and column 0 at zero. The width comes
// from the first row, so the list must not be empty and no row may be longer than the first.
TarrayDD rowsmatrix(const std::vector<std::vector<double>>& rows) {
    TarrayDD m(rows.size() + 1, rows[0].size() + 1, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m[i + 1][j + 1] = rows[i][j];
    return m;
}

// Makes n items named A, B, C and so on, all black. The names go on past Z through other character
// codes and repeat in the sets of 400 and 600 items, so the tests tell rows apart by indx. The
// groups are either empty or hold n + 1 codes with slot 0 unused.
ClusterItems plainitems(int n, std::vector<int> groups = {}) {
    ClusterItems items;
    for (int i = 1; i <= n; ++i) items.names.push_back(std::string(1, static_cast<char>('A' + i - 1)));
    // One entry more than there are items, because colours are indexed from 1 while names are
    // filled from 0.
    items.colors.assign(n + 1, 0xFF000000u);
    items.groups = std::move(groups);
    return items;
}

// Keeps the tree together with the similarities it was built from, since copheneticcorrelation and
// literalpasses need that same matrix.
struct Built {
    Dendrogram tree;
    TarrayDD sim;
    // The return value of clustertree. The tests assert it before they walk the tree, whose root
    // may be null after a failure.
    bool ok = false;
};

// Runs clustertree as one call for a 1-based table of n rows and m columns. The leaf level and the
// column means are derived here from the same data and options, so a test cannot pass values that
// do not match.
Built build(const TarrayDD& data, int n, int m, ClusterAlgorithm algo, DistIndex index,
            ClusterConstraint constraint = ClusterConstraint::None, std::vector<int> groups = {}) {
    Built b;
    ClusterOptions o;
    o.algorithm = algo;
    o.index = index;
    o.constraint = constraint;
    b.ok = clustertree(data, n, m, plainitems(n, std::move(groups)), o, rowleaflevel(o, data), varmeans(data, n, m),
                       true, b.tree, b.sim);
    return b;
}

// Level of the lowest common ancestor of every pair of leaves, found by
// walking up from the leaves (independent of the code under test).
std::map<std::pair<int, int>, double> lcalevels(const Dendrogram& t, int n) {
    // Leaves by row number, because make_toplist returns them in drawing order and not in row
    // order.
    std::map<int, const nodetype*> leaf;
    for (nodetypeP nd : make_toplist(t.root)) leaf[nd->indx] = nd;
    std::map<std::pair<int, int>, double> out;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b) {
            // The path from leaf a to the root, lowest node first. For the tree ((1,2),3) and the
            // pair 1, 3 it holds leaf 1, the node of 1 and 2, and the root. Walking up from leaf 3
            // meets the root as the first shared node.
            std::vector<const nodetype*> up;
            for (const nodetype* p = leaf[a]; p; p = p->parent) up.push_back(p);
            for (const nodetype* p = leaf[b]; p; p = p->parent)
                if (std::find(up.begin(), up.end(), p) != up.end()) {
                    // The first node found on both paths is the lowest one, so the walk has to
                    // stop here. Going on would overwrite the level with that of a higher
                    // ancestor, in the end the root's.
                    out[{a, b}] = p->level;
                    break;
                }
        }
    return out;
}

// An R dist-ordered vector (pairs (2,1), (3,1), ..., (n,1), (3,2), ...).
void expectcophenetic(const Dendrogram& t, int n, const std::vector<double>& r, double sign, double offset) {
    // Turns each level back into a distance as offset + sign * level. Distance trees store negated
    // distances (sign -1, offset 0), and Bray-Curtis trees store 1 - distance (sign -1, offset 1).
    // The vector r must hold n * (n - 1) / 2 values, as its length is not checked.
    const auto lca = lcalevels(t, n);
    // Advances with every pair. The tree is symmetric, so (1,2), (1,3), ..., (1,n), (2,3) visits
    // the pairs in the same order as R's columns of the lower triangle.
    std::size_t k = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = a + 1; b <= n; ++b, ++k)
            EXPECT_NEAR(offset + sign * lca.at({a, b}), r[k], 1e-12) << "pair " << a << "," << b;
}

}  // namespace

// ---- Tree builders against R ---------------------------------------------------

TEST(ClusterLinkage, EuclideanLinkagesAgainstR) {
    // R: x <- matrix(c(X), ncol=3, byrow=TRUE); d <- dist(x); h <- hclust(d, method)
    //    as.vector(cophenetic(h)); cor(d, cophenetic(h))
    const struct {
        ClusterAlgorithm algo;
        // The 28 pairs of 8 rows, in the order expectcophenetic reads them.
        std::vector<double> coph;
        double cor;
    } cases[] = {
        {ClusterAlgorithm::PairedGroup,
         {0.640312423743285, 5.28867565775824, 5.28867565775824, 7.62659785071891, 7.62659785071891,
          2.80743784194702,  8.90661692907189, 5.28867565775824, 5.28867565775824, 7.62659785071891,
          7.62659785071891,  2.80743784194702, 8.90661692907189, 0.91104335791443, 7.62659785071891,
          7.62659785071891,  5.28867565775824, 8.90661692907189, 7.62659785071891, 7.62659785071891,
          5.28867565775824,  8.90661692907189, 0.938083151964686, 7.62659785071891, 8.90661692907189,
          7.62659785071891,  8.90661692907189, 8.90661692907189},
         0.945212973139521},
        {ClusterAlgorithm::SingleLinkage,
         {0.640312423743285, 3.3436506994601,  3.3436506994601,  6.80955211449329, 6.80955211449329,
          2.50199920063936,  7.54585979196539, 3.3436506994601,  3.3436506994601,  6.80955211449329,
          6.80955211449329,  2.50199920063936, 7.54585979196539, 0.91104335791443, 6.80955211449329,
          6.80955211449329,  3.3436506994601,  7.54585979196539, 6.80955211449329, 6.80955211449329,
          3.3436506994601,   7.54585979196539, 0.938083151964686, 6.80955211449329, 7.54585979196539,
          6.80955211449329,  7.54585979196539, 7.54585979196539},
         0.91962573644553},
        {ClusterAlgorithm::CompleteLinkage,
         {0.640312423743285, 6.61059755241536, 6.61059755241536, 8.1890170350293,  8.1890170350293,
          3.11287648325468,  10.5427700344833, 6.61059755241536, 6.61059755241536, 8.1890170350293,
          8.1890170350293,   3.11287648325468, 10.5427700344833, 0.91104335791443, 8.1890170350293,
          8.1890170350293,   6.61059755241536, 10.5427700344833, 8.1890170350293,  8.1890170350293,
          6.61059755241536,  10.5427700344833, 0.938083151964686, 8.1890170350293, 10.5427700344833,
          8.1890170350293,   10.5427700344833, 10.5427700344833},
         0.934189717902135},
    };
    // Rows 1 and 2 differ by 0.3, 0.4 and 0.4, so all three methods join them at sqrt(0.41) =
    // 0.6403. Row 7 lies 3.1129 from row 1 and 2.5020 from row 2. It therefore joins them at
    // 2.5020 by single linkage, at 3.1129 by complete linkage and at the mean 2.8074 by paired
    // group.
    const TarrayDD data = rowsmatrix(X);
    for (const auto& c : cases) {
        // The captions are indexed by the enum's value, so their order has to follow
        // ClusterAlgorithm.
        SCOPED_TRACE(clusterAlgorithmCaptions[static_cast<int>(c.algo)]);
        Built b = build(data, 8, 3, c.algo, DistIndex::Euclidean);
        ASSERT_TRUE(b.ok);
        // At the root this count is the number of all leaves, which shows that no row was lost in
        // the merges.
        EXPECT_EQ(b.tree.root->nodesabove, 8);
        // Levels are negated distances.
        expectcophenetic(b.tree, 8, c.coph, -1, 0);
        EXPECT_NEAR(copheneticcorrelation(b.tree, b.sim, 8), c.cor, 1e-12);
    }
}

// The level of a Ward node is -sqrt(W) of the whole merged group and not R's merge height. For
// rows 1 and 2, W is half their squared distance, 0.41 / 2 = 0.205, which gives 0.4528 where
// hclust reports a height of 0.6403.
TEST(ClusterLinkage, WardMergesAsWardD2WithLevelsFromTheMergedSumOfSquares) {
    // R: h <- hclust(dist(x), "ward.D2"); for each merge k, W[k] <-
    //    sum(scale(x[members,], scale=FALSE)^2); per pair sqrt(W) of the
    //    smallest merged cluster holding both; cor(dist(x), that vector)
    const std::vector<double> sqrtW = {
        0.452769256906871, 6.25715590344367, 6.25715590344367,  12.965145583448,  12.965145583448,
        2.33523731841827,  9.50368349641338, 6.25715590344367,  6.25715590344367, 12.965145583448,
        12.965145583448,   2.33523731841827, 9.50368349641338,  0.644204936336256, 12.965145583448,
        12.965145583448,   6.25715590344367, 9.50368349641338,  12.965145583448,  12.965145583448,
        6.25715590344367,  9.50368349641338, 0.66332495807108,  12.965145583448,  12.965145583448,
        12.965145583448,   12.965145583448,  9.50368349641338};
    Built b = build(rowsmatrix(X), 8, 3, ClusterAlgorithm::Ward, DistIndex::Euclidean);
    ASSERT_TRUE(b.ok);
    expectcophenetic(b.tree, 8, sqrtW, -1, 0);
    EXPECT_NEAR(copheneticcorrelation(b.tree, b.sim, 8), 0.876503502237975, 1e-12);
}

namespace {

// A table of numbers, one row per line, comma-separated.
// The dune meadow data, 20 sites x 30 species (R: library(vegan); data(dune);
// write.table(dune, "dune.csv", sep = ",", col.names = FALSE, row.names = FALSE)).
std::vector<std::vector<double>> dunerows() { return stelk::test::csvrows("dune.csv"); }

// Rows of `cols` values from a flat list.
std::vector<std::vector<double>> rowsof(const std::vector<double>& flat, std::size_t cols) {
    // Cuts the list into consecutive slices. The length must be a multiple of cols, because the
    // last slice would otherwise reach past the end. The 48 values of x24 give 24 rows of 2.
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < flat.size(); i += cols) rows.emplace_back(flat.begin() + i, flat.begin() + i + cols);
    return rows;
}

// One merge of R's hclust (its $merge row: a negative number is a leaf, a
// positive one an earlier merge) with sqrt(W) of the merged group.
struct RMerge {
    // Rows are numbered from 1, so the sign alone tells a leaf from a merge. In the dune list,
    // {-16, 1} adds row 16 to the group of merge 1, which holds rows 15 and 20.
    int a, b;
    double sqrtW;
};

// The tree has every clade of R's merges at level -sqrt(W), and no other.
void expectwardclades(const Dendrogram& t, int n, const std::vector<RMerge>& merges) {
    // Keyed by the sorted rows of each merged node, so neither the order of the merges nor which
    // child is left or right matters to the comparison.
    std::map<std::vector<int>, double> ours;
    for (nodetypeP nd : postorder(t.root)) {
        if (nd->isleaf()) continue;
        std::vector<int> rows;
        for (nodetypeP leaf : make_toplist(nd)) rows.push_back(leaf->indx);
        std::sort(rows.begin(), rows.end());
        ours[rows] = nd->level;
    }
    // A binary tree of n leaves has n - 1 merged nodes. With that count equal and each R merge
    // found below, there is no room for an extra clade. A failed ASSERT leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(ours.size(), static_cast<std::size_t>(n - 1));
    // Entry k - 1 holds the rows of merge k. A merge may only refer to merges listed before it,
    // because its members are read from here.
    std::vector<std::vector<int>> members;
    for (const RMerge& m : merges) {
        std::vector<int> rows;
        for (int s : {m.a, m.b})
            if (s < 0)
                rows.push_back(-s);
            else
                rows.insert(rows.end(), members[s - 1].begin(), members[s - 1].end());
        std::sort(rows.begin(), rows.end());
        members.push_back(rows);
        const auto it = ours.find(rows);
        ASSERT_NE(it, ours.end()) << "clade of merge " << members.size() << " missing";
        // The tolerance scales with the level, so small groups are held to the same relative
        // precision as large ones.
        EXPECT_NEAR(it->second, -m.sqrtW, 1e-12 * m.sqrtW) << "merge " << members.size();
    }
}

}  // namespace

// R orders its merges by the increase in W, so the sqrt(W) column does not rise steadily: in the
// dune list 7.916 comes before 6.083. The trees are therefore compared clade by clade and not
// merge by merge.
TEST(ClusterLinkage, WardIsTheGreedyTreeOnDuneAndRandomSets) {
    // R: h <- hclust(dist(x), "ward.D2"); h$merge with, for each merge, sqrt(W) of the merged rows,
    //    W = sum(scale(x[members,], scale=FALSE)^2); the correlation of dist(x) with the per-pair
    //    sqrt(W) of the smallest merged group holding both rows.
    // dune: library(vegan); data(dune)
    const std::vector<RMerge> dunemerges = {
        {-15, -20, 4.79583152331272}, {-5, -7, 5.1478150704935},   {-11, -18, 5.1478150704935},
        {-2, -10, 5.78791845139511},  {-12, -13, 5.91607978309962}, {-17, -19, 5.91607978309962},
        {-16, 1, 7.6594168620507},    {-6, 2, 7.91622805802528},    {-3, -8, 6.08276253029822},
        {-9, 9, 9.05538513813742},    {-4, 10, 11.629703349613},    {-14, 7, 10.7354552767919},
        {-1, 3, 9.66091783079296},    {5, 11, 15.9426053914242},    {4, 8, 13.5793961574144},
        {6, 13, 14.9799866488592},    {15, 16, 24.106015846672},    {12, 14, 25.2467819731545},
        {17, 18, 39.9793696798736}};
    // set.seed(24); x <- matrix(round(runif(48), 3), 24, 2)
    const std::vector<double> x24 = {
        0.293, 0.223, 0.225, 0.688, 0.704, 0.076, 0.519, 0.600, 0.663, 0.630, 0.920, 0.047, 0.280, 0.320, 0.764, 0.239,
        0.802, 0.369, 0.255, 0.148, 0.605, 0.938, 0.371, 0.212, 0.672, 0.729, 0.673, 0.625, 0.320, 0.697, 0.904, 0.969,
        0.198, 0.470, 0.044, 0.376, 0.501, 0.273, 0.139, 0.220, 0.094, 0.044, 0.552, 0.075, 0.725, 0.394, 0.138, 0.364};
    // The first merge can be checked by hand. Rows 5 and 14 differ by 0.010 and 0.005, so W =
    // 0.000125 / 2 = 0.0000625 and its square root is 0.0079057.
    const std::vector<RMerge> merges24 = {
        {-5, -14, 0.00790569415042095}, {-1, -12, 0.0557000897665345}, {-9, -23, 0.0572450871254469},
        {-18, -24, 0.0670074622710038}, {-2, -15, 0.0674759216313494}, {-13, 1, 0.0833146645755315},
        {-10, 2, 0.101367318862311},    {-3, -22, 0.107482556724335},  {-7, 7, 0.150464281475704},
        {-8, 3, 0.12967137952018},      {-17, 4, 0.137074189158037},   {-20, -21, 0.128454272019268},
        {-4, 6, 0.163440356093592},     {-19, 9, 0.238383724276638},   {-11, -16, 0.212558227316658},
        {-6, 8, 0.262557930115749},     {12, 14, 0.399877838488564},   {10, 16, 0.442370319980896},
        {5, 11, 0.386269336085587},     {13, 15, 0.466967700524708},   {17, 19, 0.787146693232378},
        {18, 20, 1.15403083436564},     {21, 22, 1.84211892259973}};
    // set.seed(60); x <- matrix(round(rnorm(180), 3), 60, 3)
    const std::vector<double> x60 = {
        0.721,  -0.012, 0.091,  0.500,  -1.285, -0.744, -0.575, -0.978, 0.411,  -0.154, -1.712, -0.762, -1.733, 1.171,
        0.030,  -1.722, 0.462,  -0.664, 1.077,  -0.484, 0.684,  0.324,  -0.556, 1.508,  -0.906, 0.804,  1.318,  0.440,
        0.893,  2.414,  -0.202, 0.779,  0.705,  -0.013, 0.651,  1.174,  1.365,  -0.056, -1.813, -0.592, 0.512,  0.267,
        -0.394, 0.154,  -0.833, 1.538,  0.546,  0.072,  -0.198, 0.193,  0.460,  0.593,  -1.124, 0.114,  -0.329, -0.500,
        0.440,  0.442,  -0.979, -0.240, -0.291, 0.227,  -1.093, -0.490, 1.709,  -0.368, 0.678,  2.096,  1.333,  0.694,
        1.342,  -1.039, 0.305,  -0.267, 0.724,  0.444,  0.489,  0.967,  -0.229, -0.739, 0.267,  -1.744, -1.104, 1.255,
        2.175,  0.013,  0.308,  1.628,  -0.669, 0.474,  -0.276, -0.203, 0.850,  1.629,  0.226,  0.079,  -0.122, 1.514,
        0.257,  -0.539, 0.169,  -0.388, 0.371,  0.397,  0.734,  -1.495, 0.020,  -0.881, -0.777, 1.814,  -0.274, -0.925,
        0.254,  -0.166, 0.392,  -0.380, -0.033, -0.178, -1.271, 1.109,  1.827,  1.034,  -0.345, 1.198,  1.289,  2.140,
        0.406,  -1.585, 2.880,  0.397,  -0.602, -0.405, 0.565,  1.724,  0.245,  1.035,  -1.292, -0.256, -2.155, -0.933,
        -0.880, 0.071,  -1.779, -0.679, 2.163,  -1.041, -1.343, 0.900,  -0.868, -1.655, 1.709,  0.651,  0.481,  1.621,
        -2.084, -1.168, 1.077,  -1.092, 0.093,  -0.055, -0.252, -0.291, 0.471,  -0.523, 0.194,  -1.394, -1.855, -1.295,
        -0.298, -1.368, -0.153, -0.024, 0.284,  -0.131, -0.597, -0.178, 1.179,  0.062,  -0.175, 1.137};
    // The 59 merges of 60 rows. The last one holds every row, so its 13.0958 is the root's level
    // with the sign turned.
    const std::vector<RMerge> merges60 = {
        {-4, -48, 0.176072428278819},  {-26, -35, 0.18450203250913},  {-39, -55, 0.197761219656433},
        {-15, -21, 0.204374655963013}, {-19, -27, 0.220283907719107}, {-22, -37, 0.226086266721356},
        {-16, -32, 0.235297683796505}, {-46, -53, 0.285976397627496}, {-18, -20, 0.290810935145156},
        {-31, -60, 0.314163174162727}, {-34, -38, 0.320550308064117}, {-11, -12, 0.368826517484847},
        {-3, 5, 0.441385696792877},    {-6, -36, 0.383394053162018},  {-14, -17, 0.383566161176921},
        {-54, -58, 0.396142019987782}, {-25, 10, 0.514137465405249},  {-51, 7, 0.471489130309491},
        {-44, 3, 0.460590201082625},   {-7, -30, 0.436993134957519},  {-33, -45, 0.508041828986551},
        {-1, 19, 0.694404961099789},   {8, 9, 0.690230577415982},     {-2, 1, 0.606815183286202},
        {2, 12, 0.719168964847622},    {-59, 17, 0.785735801653457},  {-29, 18, 0.784620131018826},
        {-10, -42, 0.635002362200331}, {-57, 24, 0.89293882769202},   {-13, -50, 0.671019001221277},
        {-8, -40, 0.679128117515392},  {11, 16, 0.884202182761386},   {15, 32, 1.22357168431877},
        {-41, 27, 1.11917433851925},   {-49, -52, 0.840308871784655}, {-47, -56, 0.894826798883449},
        {26, 31, 1.39644936654837},    {-5, 14, 1.078546243793},      {-23, 21, 1.1529108089238},
        {-9, 25, 1.26212360725881},    {22, 23, 1.49448502836261},    {4, 33, 1.67805609262623},
        {13, 37, 1.880676474038},      {20, 41, 1.98153945204228},    {-24, 6, 1.29882844645986},
        {30, 35, 1.78137257472995},    {39, 45, 2.36462840632519},    {-28, 43, 2.4926867031378},
        {28, 40, 2.41229487654983},    {38, 42, 2.81287003222364},    {29, 36, 2.51051976690087},
        {-43, 48, 3.34545936511511},   {34, 44, 3.65330675781088},    {47, 49, 4.46993949365347},
        {46, 53, 5.1450822202013},     {50, 51, 5.22178941607974},    {52, 56, 7.51618186220333},
        {54, 57, 10.4046523318341},    {55, 58, 13.0958332514583}};
    const struct {
        const char* name;
        std::vector<std::vector<double>> rows;
        std::vector<RMerge> merges;
        // The expected cophenetic correlation, a single number that depends on the levels of all
        // pairs at once.
        double coph;
    } cases[] = {{"dune", dunerows(), dunemerges, 0.672588904939944},
                 {"x24", rowsof(x24, 2), merges24, 0.645052932920345},
                 {"x60", rowsof(x60, 3), merges60, 0.425587483538518}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes come from the data, so each list of merges has to belong to exactly as many
        // rows as its set holds.
        const int n = static_cast<int>(c.rows.size()), m = static_cast<int>(c.rows[0].size());
        Built b = build(rowsmatrix(c.rows), n, m, ClusterAlgorithm::Ward, DistIndex::Euclidean);
        ASSERT_TRUE(b.ok);
        expectwardclades(b.tree, n, c.merges);
        EXPECT_NEAR(copheneticcorrelation(b.tree, b.sim, n), c.coph, 1e-12);
    }
}

// Fixes how ties are broken. A change to the chain's starting point or to a strict comparison can
// leave every level the same and still swap the children, which changes the order of the leaves in
// the drawing.
TEST(ClusterLinkage, WardJoinsEqualIncreasesInListOrder) {
    // Four corners of a square: every side is a smallest increase. The
    // first cluster joins its earliest nearest neighbour, then the other
    // two join, and the left child is always the earlier cluster.
    Built b = build(rowsmatrix({{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}), 4, 2, ClusterAlgorithm::Ward,
                    DistIndex::Euclidean);
    ASSERT_TRUE(b.ok);
    const nodetype* root = b.tree.root;
    // Both children must be merged nodes before the next lines follow their pointers. A
    // chain-shaped tree would have a leaf here, without children of its own.
    ASSERT_FALSE(root->left->isleaf());
    ASSERT_FALSE(root->right->isleaf());
    EXPECT_EQ(root->left->left->indx, 1);
    EXPECT_EQ(root->left->right->indx, 2);
    EXPECT_EQ(root->right->left->indx, 3);
    EXPECT_EQ(root->right->right->indx, 4);
    // Two corners one unit apart have W = 1/2. All four lie sqrt(0.5) from the centre, so the root
    // has W = 4 * 0.5 = 2.
    EXPECT_NEAR(root->left->level, -std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(root->level, -std::sqrt(2.0), 1e-15);
    // Undefined values give no pair and no tree.
    EXPECT_FALSE(build(rowsmatrix({{0.0}, {std::nan("")}, {std::nan("")}}), 3, 1, ClusterAlgorithm::Ward,
                       DistIndex::Euclidean)
                     .tree.root);
}

namespace {

// Reproducible uniform numbers in [0, 1) from a small LCG, independent of
// the library's stream.
struct Uniform {
    // The whole state of the stream. The same start gives the same numbers on each run, but one
    // draw added or moved in a test shifts all the data drawn after it.
    std::uint32_t seed;
    double operator()() {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence does not depend on
        // the platform.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, and 16777216 is 2^24. The result is exact in a double
        // and stays below 1, so 1 + int(next() * 4) cannot give 5.
        return (seed >> 8) / 16777216.0;
    }
};

// Every merged node of a tree: its rows (sorted), its level and its left
// child's rows.
struct Clade {
    // The level is the similarity at which the node's two parts were joined. The rows of the whole
    // node are not stored here, because they are the key of the maps that hold a Clade.
    double level;
    std::vector<int> left;
};
// Lists the row numbers below a node in ascending order, so that two nodes with the same leaves
// give equal keys whatever their inner shape. A leaf gives just its own row. The cast is there
// because make_toplist takes a nodetypeP.
std::vector<int> rowsof(const nodetype* nd) {
    std::vector<int> rows;
    for (nodetypeP leaf : make_toplist(const_cast<nodetypeP>(nd))) rows.push_back(leaf->indx);
    std::sort(rows.begin(), rows.end());
    return rows;
}
// Makes trees comparable without regard to traversal order. No two merged nodes of a tree cover
// the same rows, so no entry overwrites another. The left child's rows are kept because the sorted
// key would hide swapped children.
std::map<std::vector<int>, Clade> cladesof(const Dendrogram& t) {
    std::map<std::vector<int>, Clade> out;
    for (nodetypeP nd : postorder(t.root))
        if (!nd->isleaf()) out[rowsof(nd)] = {nd->level, rowsof(nd->left)};
    return out;
}

// The merge passes exactly as written out: every pass takes every cluster
// similarity afresh from the leaf pairs (clustersim), scans for the best
// partner and tests it for mutuality pair by pair. groups: one code per item
// (1-based), empty for none.
std::map<std::vector<int>, Clade> literalpasses(ClusterAlgorithm algo, const TarrayDD& sim, int n,
                                                ClusterConstraint constraint, const std::vector<int>& groups) {
    // One cluster of the current pass. Its leaves stand in merge order. Its group is the code
    // shared by its rows, or 0 once all groupn rows of that group are together.
    struct C {
        std::vector<int> leaves;
        int group, groupn;
    };
    // The order of this list matters. Partners are positions in it, ties go to the earlier
    // cluster, and under the stratigraphic constraint neighbours in the list are the only ones
    // that may join.
    std::vector<C> L;
    for (int i = 1; i <= n; ++i) {
        const int g = groups.empty() ? 1 : groups[i];
        // The count starts after slot 0, which holds no item. Without groups all rows share code 1
        // and a group size of n.
        const int size = groups.empty() ? n : static_cast<int>(std::count(groups.begin() + 1, groups.end(), g));
        // A group of one row is complete from the start and gets code 0. When each row has a group
        // of its own, all codes are 0 and the constraint no longer restricts anything.
        L.push_back({{i}, size == 1 ? 0 : g, size});
    }
    std::map<std::vector<int>, Clade> out;
    while (L.size() > 1) {
        // Positions run from 1 to k, and the lambdas subtract 1. That leaves 0 free to mean no
        // partner.
        const int k = static_cast<int>(L.size());
        // Computed from all leaf pairs on each call and never cached, which keeps this reference
        // independent of the updating code it checks. It also makes the function slow for large n.
        auto S = [&](int a, int b) { return clustersim(algo, sim, L[a - 1].leaves, L[b - 1].leaves); };
        // Under groups, equal codes may join. Unfinished groups thus stay among themselves, while
        // complete ones, all with code 0, can join each other. Under the stratigraphic constraint
        // only list neighbours may join, which keeps each cluster a run of consecutive rows.
        auto allowed = [&](int a, int b) {
            if (constraint == ClusterConstraint::Stratigraphic) return std::abs(a - b) == 1;
            if (constraint == ClusterConstraint::Groups) return L[a - 1].group == L[b - 1].group;
            return true;
        };
        // 0 means still free. A positive entry marks the left child and names its partner, and a
        // negative one marks the right child, which the left one takes along.
        std::vector<int> partner(k + 1, 0);
        // Cluster 1 does no scan of its own. It can only be picked by a later cluster, so it
        // becomes a right child when it merges.
        for (int i = 2; i <= k; ++i) {
            if (partner[i] != 0) continue;
            // Similarities have to exceed this start value to count. A NaN fails the comparison,
            // so an undefined pair is never chosen.
            double o = -1e20;
            int best = 0;
            for (int j = 1; j <= k; ++j)
                if (S(j, i) > o && j != i && allowed(j, i)) {
                    best = j;
                    o = S(j, i);
                }
            // Nothing was allowed or defined for this cluster, so it waits for a later pass.
            if (best == 0) continue;
            // The pair only stands if no other allowed cluster is closer to best. A lead of up to
            // 1e-10 counts as a tie, so rounding does not break a pair up.
            bool mutual = true;
            for (int l = 1; l <= k; ++l)
                if (l != i && l != best && allowed(l, best) && S(l, best) > o + 1e-10) mutual = false;
            // The partner may have been taken earlier in this pass. The cluster then stays free
            // and scans again in the next one.
            if (mutual && partner[best] == 0) {
                partner[i] = best;
                partner[best] = -i;
            }
        }
        // The merged list is built separately, because S, a and b still refer to the clusters of
        // the current pass.
        std::vector<C> next;
        for (int p = 1; p <= k; ++p) {
            if (partner[p] == 0) next.push_back(L[p - 1]);
            // Negative entries are skipped, since the merge is written once, at the position of
            // its left child. With partner[2] = 1 and partner[1] = -2 the node {2, 1} takes the
            // place of cluster 2.
            if (partner[p] <= 0) continue;
            const C& a = L[p - 1];
            const C& b = L[partner[p] - 1];
            C node{a.leaves, a.group, a.groupn};
            node.leaves.insert(node.leaves.end(), b.leaves.begin(), b.leaves.end());
            // The last row of the group has arrived. With code 0 the cluster may now join other
            // complete groups.
            if (static_cast<int>(node.leaves.size()) == node.groupn) node.group = 0;
            std::vector<int> rows = node.leaves, left = a.leaves;
            std::sort(rows.begin(), rows.end());
            std::sort(left.begin(), left.end());
            // The left child is the first argument here, while the scan reads S(j, i) with the
            // scanning cluster second. For a matrix that is not symmetric the two orders give
            // different numbers.
            out[rows] = {S(p, partner[p]), left};
            next.push_back(node);
        }
        // A pass without any merge would repeat forever. The empty result then fails the size
        // check in expectliteral when the tree has clades.
        if (next.size() == L.size()) return {};
        L = std::move(next);
    }
    return out;
}

// Tree and literal passes agree on every clade, its left child and (within
// tol, relative) its level.
void expectliteral(const Dendrogram& t, const std::map<std::vector<int>, Clade>& literal, double tol) {
    // Equal sizes together with each literal clade found in the tree mean that the two sets of
    // clades are the same.
    const auto ours = cladesof(t);
    ASSERT_EQ(ours.size(), literal.size());
    for (const auto& [rows, c] : literal) {
        const auto it = ours.find(rows);
        ASSERT_NE(it, ours.end());
        EXPECT_EQ(it->second.left, c.left);
        // Exact equality is asked for when the level is one of the original similarities, merely
        // picked as the largest or smallest. Averages pass a tolerance instead.
        if (tol == 0) {
            EXPECT_EQ(it->second.level, c.level);
        } else {
            // The tolerance is relative for levels beyond 1 and absolute below that, so a level
            // near 0 does not demand an impossible precision.
            EXPECT_NEAR(it->second.level, c.level, tol * std::max(1.0, std::fabs(c.level)));
        }
    }
}

}  // namespace

TEST(ClusterLinkage, PassesAgreeWithTheLiteralPassesOnRandomSets) {
    // The updated cluster similarities average the parts' instead of all leaf
    // pairs: the same numbers within rounding (1e-12 relative); the largest
    // and smallest are exact. Integer data (dune) bring ties.
    Uniform next{5};
    // 70 rows with values from 0 to 10 in steps of 0.01.
    std::vector<std::vector<double>> random(70, std::vector<double>(3));
    for (auto& row : random)
        for (double& v : row) v = std::round(next() * 1000) / 100;
    // One slot more than there are rows, as the codes are read from index 1. The codes run from 1
    // to 4.
    std::vector<int> groups(71);
    for (int i = 1; i <= 70; ++i) groups[i] = 1 + static_cast<int>(next() * 4);
    const auto dune = dunerows();
    const struct {
        const char* name;
        // Points at the vectors above, which have to outlive this array. Five of the six sets
        // reuse a table in this way with another index or constraint.
        const std::vector<std::vector<double>>* rows;
        DistIndex index;
        ClusterConstraint constraint;
    } sets[] = {{"random euclidean", &random, DistIndex::Euclidean, ClusterConstraint::None},
                {"random bray-curtis", &random, DistIndex::BrayCurtis, ClusterConstraint::None},
                {"random groups", &random, DistIndex::Euclidean, ClusterConstraint::Groups},
                {"random stratigraphic", &random, DistIndex::Manhattan, ClusterConstraint::Stratigraphic},
                {"dune euclidean", &dune, DistIndex::Euclidean, ClusterConstraint::None},
                {"dune jaccard", &dune, DistIndex::Jaccard, ClusterConstraint::None}};
    for (const auto& set : sets)
        for (ClusterAlgorithm algo :
             {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::SingleLinkage, ClusterAlgorithm::CompleteLinkage}) {
            SCOPED_TRACE(std::string(set.name) + " " + clusterAlgorithmCaptions[static_cast<int>(algo)]);
            const int n = static_cast<int>(set.rows->size()), m = static_cast<int>((*set.rows)[0].size());
            // The codes are handed over only for the groups constraint, and the tree and the
            // literal passes get the same vector.
            const std::vector<int> g = set.constraint == ClusterConstraint::Groups ? groups : std::vector<int>{};
            Built b = build(rowsmatrix(*set.rows), n, m, algo, set.index, set.constraint, g);
            ASSERT_TRUE(b.ok);
            // Both sides start from b.sim, so a difference points to the merging and not to the
            // similarity index.
            expectliteral(b.tree, literalpasses(algo, b.sim, n, set.constraint, g),
                          algo == ClusterAlgorithm::PairedGroup ? 1e-12 : 0);
        }
    // A matrix that is not symmetric (user-supplied): S(j, i) is read as
    // the passes read it, column by column.
    TarrayDD asym(41, 41, 0.0);
    // Each off-diagonal cell gets its own draw, so asym[i][j] and asym[j][i] differ and code that
    // reads the wrong one ends up with another tree or level.
    for (int i = 1; i <= 40; ++i)
        for (int j = 1; j <= 40; ++j) asym[i][j] = i == j ? 1 : next();
    for (ClusterAlgorithm algo : {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::CompleteLinkage}) {
        Dendrogram t;
        // Calls linkagetree directly, because clustertree would first compute similarities from
        // data. The leaves are made with the same tree t that linkagetree receives, and they sit
        // at level 1, the value on the diagonal.
        ASSERT_TRUE(linkagetree(algo, asym, makeleaves(t, 40, plainitems(40), 1), ClusterConstraint::None, t));
        expectliteral(t, literalpasses(algo, asym, 40, ClusterConstraint::None, {}),
                      algo == ClusterAlgorithm::PairedGroup ? 1e-12 : 0);
    }
}

TEST(ClusterLinkage, InPlacePassesAgreeWithTheLiteralPassesOnLargerSets) {
    // 400 items: the similarities are updated in place for many passes
    // (a cluster keeps its slot, freed slots are skipped, each column's
    // bests are carried from pass to pass) between the compactions that
    // happen once half of the slots are free. Rounded data bring ties, one
    // far group makes late passes with few clusters.
    Uniform next{23};
    std::vector<std::vector<double>> rows(400, std::vector<double>(3));
    // Values from 0 to 10 in steps of 0.025. Every 50th row, 8 of the 400, is moved by 30 in each
    // column and forms the far group.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (double& v : rows[i]) v = std::round(next() * 400) / 40 + (i % 50 == 0 ? 30 : 0);
    std::vector<int> groups(401);
    for (int i = 1; i <= 400; ++i) groups[i] = 1 + static_cast<int>(next() * 6);
    const TarrayDD data = rowsmatrix(rows);
    for (ClusterConstraint constraint :
         {ClusterConstraint::None, ClusterConstraint::Groups, ClusterConstraint::Stratigraphic})
        for (ClusterAlgorithm algo :
             {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::SingleLinkage, ClusterAlgorithm::CompleteLinkage}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(constraint)) + " " +
                         clusterAlgorithmCaptions[static_cast<int>(algo)]);
            const std::vector<int> g = constraint == ClusterConstraint::Groups ? groups : std::vector<int>{};
            Built b = build(data, 400, 3, algo, DistIndex::Manhattan, constraint, g);
            ASSERT_TRUE(b.ok);
            // The literal passes are by far the slowest part here, because each pass reads all
            // leaf pairs again. Raising the 400 rows makes the test much slower.
            expectliteral(b.tree, literalpasses(algo, b.sim, 400, constraint, g),
                          algo == ClusterAlgorithm::PairedGroup ? 1e-12 : 0);
        }
}

TEST(ClusterLinkage, ParallelPassesGiveTheSerialTree) {
    // 600 items: the passes spread their columns over the cores.
    Uniform next{11};
    std::vector<std::vector<double>> rows(600, std::vector<double>(4));
    for (auto& row : rows)
        for (double& v : row) v = next();
    const TarrayDD data = rowsmatrix(rows);
    std::map<std::vector<int>, Clade> serial;
    // One thread has to come first, because that round fills the reference the other is compared
    // with.
    for (int threads : {1, 4}) {
        setparallelthreads(threads);
        Built b = build(data, 600, 4, ClusterAlgorithm::PairedGroup, DistIndex::Euclidean);
        ASSERT_TRUE(b.ok);
        const auto clades = cladesof(b.tree);
        if (threads == 1) serial = clades;
        ASSERT_EQ(clades.size(), serial.size());
        for (const auto& [r, c] : serial) {
            // Exact equality is intended: the thread count must not change even the last bit of a
            // level. A missing clade makes at() throw, which fails the test too.
            EXPECT_EQ(clades.at(r).level, c.level);
            EXPECT_EQ(clades.at(r).left, c.left);
        }
    }
    // The thread count is a setting of the program and not of one build, so without this line the
    // tests that follow would run with the 4 threads of the last round.
    setparallelthreads(0);
}

TEST(ClusterLinkage, ProgressPointsLeaveTheTreeAsItIsAndAThrowStopsIt) {
    // 600 items: many passes of the linkages and a long chain for Ward's.
    Uniform next{5};
    std::vector<std::vector<double>> rows(600, std::vector<double>(3));
    for (auto& row : rows)
        for (double& v : row) v = next();
    const TarrayDD data = rowsmatrix(rows);
    for (ClusterAlgorithm algo : {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::SingleLinkage,
                                  ClusterAlgorithm::CompleteLinkage, ClusterAlgorithm::Ward}) {
        SCOPED_TRACE(clusterAlgorithmCaptions[static_cast<int>(algo)]);
        ClusterOptions o;
        o.algorithm = algo;
        // The reference is built without a progress function, so the comparison below shows
        // whether the calls themselves change anything.
        const Built quiet = build(data, 600, 3, algo, DistIndex::Euclidean);
        ASSERT_TRUE(quiet.ok);

        int points = 0;
        Dendrogram watched;
        TarrayDD sim;
        // The tree's steps are reported with -1 and not with a percentage, which is why the
        // callback checks for that value.
        ASSERT_TRUE(clustertree(data, 600, 3, plainitems(600), o, rowleaflevel(o, data), varmeans(data, 600, 3), true,
                                watched, sim, [&](int percent) {
                                    EXPECT_EQ(percent, -1);
                                    ++points;
                                }));
        // More than two points are needed for the second half of this test, which stops at the
        // second one.
        EXPECT_GT(points, 2);
        const auto a = cladesof(quiet.tree), b = cladesof(watched);
        ASSERT_EQ(a.size(), b.size());
        for (const auto& [r, c] : a) {
            EXPECT_EQ(b.at(r).level, c.level);
            EXPECT_EQ(b.at(r).left, c.left);
        }

        // A stop request thrown at the second point ends the tree there.
        struct Stopped {};
        int seen = 0;
        Dendrogram stopped;
        EXPECT_THROW(clustertree(data, 600, 3, plainitems(600), o, rowleaflevel(o, data), varmeans(data, 600, 3), true,
                                 stopped, sim,
                                 [&](int) {
                                     if (++seen == 2) throw Stopped();
                                 }),
                     Stopped);
        // No further point was reported after the throw.
        EXPECT_EQ(seen, 2);
        // An interrupted build leaves an empty tree behind, so a caller cannot mistake a
        // half-merged one for a result.
        EXPECT_TRUE(stopped.empty());
    }
}

TEST(ClusterLinkage, EveryIndexCalledSymmetricGivesASymmetricMatrix) {
    // Counts with zeros and a missing value, sequences coded 1..4.
    Uniform next{3};
    TarrayDD counts(13, 9), seqs(13, 9);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 8; ++j) {
            // Counts from 0 to 6, so zeros occur. The sequence codes below run from 1 to 4.
            counts[i][j] = std::floor(next() * 7);
            seqs[i][j] = 1 + std::floor(next() * 4);
        }
    counts[3][2] = MISSING;
    for (const DistIndexInfo& info : distIndexTable) {
        // Only indices that symmetricindex vouches for are tested. Adding an index to that
        // function brings it under this check without a change here.
        if (!symmetricindex(info.index) || info.index == DistIndex::Geographical) continue;
        SCOPED_TRACE(info.caption);
        // Relies on the sequence indices standing next to each other in the enum, from Hamming to
        // Tamura. One placed outside that range would be tested on the count data.
        const bool sequence = info.index >= DistIndex::Hamming && info.index <= DistIndex::Tamura;
        TarrayDD sim;
        int err = 0;
        clustersimilarity(sequence ? seqs : counts, 12, 8, info.index, nullptr, sim, err);
        // An index that reports an error for these data has no matrix to check.
        if (err != 0) continue;
        // Each pair below the diagonal is compared with its mirror image, bit for bit. NaN is
        // unequal to itself, so two NaN cells are accepted separately.
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j < i; ++j)
                EXPECT_TRUE(sim[i][j] == sim[j][i] || (std::isnan(sim[i][j]) && std::isnan(sim[j][i])))
                    << i << "," << j;
    }
}

TEST(ClusterLinkage, BrayCurtisSimilarityWithPairedGroupAgainstVegan) {
    // R: b <- vegan::vegdist(x, "bray"); h <- hclust(b, "average");
    //    as.vector(cophenetic(h)); cor(b, cophenetic(h))
    const std::vector<double> coph = {
        0.0827067669172932, 0.494187857692596, 0.494187857692596, 0.494187857692596, 0.494187857692596,
        0.494187857692596,  0.494187857692596, 0.494187857692596, 0.494187857692596, 0.494187857692596,
        0.494187857692596,  0.494187857692596, 0.494187857692596, 0.0638297872340425, 0.479244263142892,
        0.479244263142892,  0.279621609300205, 0.365296128390991, 0.479244263142892, 0.479244263142892,
        0.279621609300205,  0.365296128390991, 0.0551724137931035, 0.479244263142892, 0.479244263142892,
        0.479244263142892,  0.479244263142892, 0.365296128390991};
    // Rows 1 and 2 differ by 0.3 + 0.4 + 0.4 = 1.1 in sum and total 13.3, so their distance is 1.1
    // / 13.3 = 0.0827 and the node stands at 0.9173.
    Built b = build(rowsmatrix(X), 8, 3, ClusterAlgorithm::PairedGroup, DistIndex::BrayCurtis);
    ASSERT_TRUE(b.ok);
    expectcophenetic(b.tree, 8, coph, -1, 1);  // similarity = 1 - distance
    EXPECT_NEAR(copheneticcorrelation(b.tree, b.sim, 8), 0.893850962425095, 1e-12);
    // A row's similarity to itself is 1, so the leaves stand at the top of the scale.
    for (nodetypeP leaf : make_toplist(b.tree.root)) EXPECT_EQ(leaf->level, 1);
}

TEST(ClusterLinkage, EqualSimilaritiesMergeTheSecondItemWithTheFirstFirst) {
    // All pairs tie at 0.5. Item 2 is the first to look for a partner and takes item 1, so 2 is
    // the left child. In the next pass item 3 is second in the list, scans, and becomes the left
    // child of the root.
    TarrayDD sim(4, 4, 0.5);
    Dendrogram t;
    ASSERT_TRUE(linkagetree(ClusterAlgorithm::PairedGroup, sim, makeleaves(t, 3, plainitems(3), 1),
                            ClusterConstraint::None, t));
    const nodetype* first = t.root->right;
    ASSERT_FALSE(first->isleaf());
    EXPECT_EQ(first->left->indx, 2);
    EXPECT_EQ(first->right->indx, 1);
    EXPECT_EQ(t.root->left->indx, 3);
    // The average of two similarities of 0.5, so both merges stand at the same level.
    EXPECT_EQ(t.root->level, 0.5);
}

// NaN compares false with everything, so no pair is ever found. The build has to notice a pass
// without merges, return false and leave the root null.
TEST(ClusterLinkage, UndefinedSimilaritiesFailInsteadOfLooping) {
    TarrayDD sim(4, 4, std::nan(""));
    Dendrogram t;
    EXPECT_FALSE(linkagetree(ClusterAlgorithm::PairedGroup, sim, makeleaves(t, 3, plainitems(3), 1),
                             ClusterConstraint::None, t));
    EXPECT_EQ(t.root, nullptr);
}

TEST(ClusterLinkage, StratigraphicOrderKeepsRowsInOrderAndLevelsMonotone) {
    // Rows 1 and 3 are the closest pair, row 2 lies apart.
    const TarrayDD data = rowsmatrix({{0.0}, {5.0}, {0.1}, {5.2}, {9.0}});
    Built b = build(data, 5, 1, ClusterAlgorithm::PairedGroup, DistIndex::Euclidean,
                    ClusterConstraint::Stratigraphic);
    ASSERT_TRUE(b.ok);
    // Averaging can give a parent that is closer than its child. Rows 2 and 3 join at distance
    // 4.9, but row 1 then joins them at (5.0 + 0.1) / 2 = 2.55, which is -2.55 above -4.9. The
    // order and level checks below therefore apply to the tree after both of these calls.
    set_tree_ordpos(b.tree.root);
    fixconstraintree(b.tree.root);
    std::vector<int> order;
    for (nodetypeP leaf : make_toplist(b.tree.root)) order.push_back(leaf->indx);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    for (nodetypeP nd : postorder(b.tree.root)) {
        if (nd->isleaf()) continue;
        // Levels are negated distances, so a parent must not stand higher than either child.
        // Otherwise the branches of the drawing would cross back over themselves.
        EXPECT_LE(nd->level, nd->left->level);
        EXPECT_LE(nd->level, nd->right->level);
        // Every cluster is a run of consecutive rows.
        std::vector<int> rows;
        for (nodetypeP leaf : make_toplist(nd)) rows.push_back(leaf->indx);
        // For leaves in ascending order, last - first + 1 equals their number only when no row is
        // skipped.
        EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size()));
    }
}

TEST(ClusterLinkage, GroupsMergeWithinThemselvesFirst) {
    // Rows alternate between two groups while the data pair them across.
    const TarrayDD data = rowsmatrix({{0.0}, {0.1}, {5.0}, {5.1}, {10.0}, {10.1}});
    // Slot 0 is unused. The closest pairs, rows 1 and 2, 3 and 4, and 5 and 6, each hold one row
    // of either group.
    const std::vector<int> groups = {0, 1, 2, 1, 2, 1, 2};
    Built b = build(data, 6, 1, ClusterAlgorithm::PairedGroup, DistIndex::Euclidean, ClusterConstraint::Groups,
                    groups);
    ASSERT_TRUE(b.ok);
    int complete = 0;
    for (nodetypeP nd : postorder(b.tree.root)) {
        std::vector<int> rows;
        for (nodetypeP leaf : make_toplist(nd)) rows.push_back(leaf->indx);
        // The root is the one node that has to mix the groups, as it joins the two complete ones.
        if (nd == b.tree.root) continue;
        // Below the root no cluster mixes the groups.
        for (int r : rows) EXPECT_EQ(groups[r], groups[rows[0]]);
        // Code 0 marks a group whose rows are all together, here {1, 3, 5} and {2, 4, 6}.
        if (!nd->isleaf() && nd->group == 0) ++complete;
    }
    EXPECT_EQ(complete, 2);
    EXPECT_EQ(b.tree.root->group, 0);

    // Every row in a group of its own: no restriction, the free tree.
    Built own = build(data, 6, 1, ClusterAlgorithm::PairedGroup, DistIndex::Euclidean, ClusterConstraint::Groups,
                      {0, 1, 2, 3, 4, 5, 6});
    Built free = build(data, 6, 1, ClusterAlgorithm::PairedGroup, DistIndex::Euclidean);
    // The levels are compared exactly, since both runs should take the same steps on the same
    // data.
    EXPECT_EQ(lcalevels(own.tree, 6), lcalevels(free.tree, 6));
}

TEST(ClusterLinkage, WardJoinsIdenticalRowsAtZero) {
    Built b = build(rowsmatrix({{1.0, 2.0}, {1.0, 2.0}}), 2, 2, ClusterAlgorithm::Ward, DistIndex::Euclidean);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.tree.root->level, 0);
    // Negating a zero gives -0.0, which passes the comparison with 0 above but carries a minus
    // sign into printed output.
    EXPECT_FALSE(std::signbit(b.tree.root->level));
    // Two rows: a single pair without spread.
    EXPECT_TRUE(std::isnan(copheneticcorrelation(b.tree, b.sim, 2)));
}

TEST(ClusterLinkage, WardReplacesMissingValuesByTheColumnMeans) {
    // Row 2's missing value stands in as the column mean 3 (of 1 and 5).
    const TarrayDD data = rowsmatrix({{1.0, 0.0}, {MISSING, 0.0}, {5.0, 0.0}});
    Built b = build(data, 3, 2, ClusterAlgorithm::Ward, DistIndex::Euclidean);
    ASSERT_TRUE(b.ok);
    // x = 1, 3, 5: the first pair has W = 2, the whole W = 8.
    EXPECT_NEAR(b.tree.root->level, -std::sqrt(8.0), 1e-12);
    // The pairs 1, 3 and 3, 5 are equally close, so the test accepts the merged node on either
    // side. Both choices have W = 2.
    const nodetype* pair = b.tree.root->left->isleaf() ? b.tree.root->right : b.tree.root->left;
    EXPECT_NEAR(pair->level, -std::sqrt(2.0), 1e-12);
}

// ---- Bootstrap and export -------------------------------------------------------

// Progress before every replicate: one replicate of thousands of rows takes
// seconds, and Stop is heard at progress points.
TEST(ClusterBootstrap, OneColumnGivesFullSupportAndProgressEveryReplicate) {
    // Resampling columns when there is just one draws that same column again, so each replicate
    // repeats the original tree and each node gets full support.
    const TarrayDD data = rowsmatrix({{0.0}, {1.0}, {5.0}, {7.0}, {20.0}});
    ClusterOptions o;
    o.bootn = 250;
    Dendrogram t;
    TarrayDD sim;
    const ClusterItems items = plainitems(5);
    const auto means = varmeans(data, 5, 1);
    ASSERT_TRUE(clustertree(data, 5, 1, items, o, 0, means, true, t, sim));
    std::vector<int> shown;
    ASSERT_TRUE(clusterboot(data, 5, 1, items, o, means, t, [&](int p) { shown.push_back(p); }));
    ASSERT_EQ(shown.size(), 250u);
    // Integer division, reported before replicate r: 0 for r = 0 to 2, 1 from r = 3, and 99 for
    // the last one, r = 249. The bootstrap itself does not report 100.
    for (std::size_t r = 0; r < shown.size(); ++r) EXPECT_EQ(shown[r], static_cast<int>(r * 100 / 250)) << r;
    for (nodetypeP nd : postorder(t.root)) {
        if (!nd->isleaf()) {
            EXPECT_EQ(bootpercent(nd, 250), 100);
        }
    }
}

// A replicate of thousands of rows takes seconds: Stop is heard at the steps
// of its tree, through the stop point, while the bar still moves once per
// replicate and the counts stay those of a run without stop points.
TEST(ClusterBootstrap, StopPointsInsideEveryReplicate) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({std::sin(1.3 * i) * 5, std::cos(0.7 * i) * 3, 0.1 * i});
    const TarrayDD data = rowsmatrix(rows);
    const ClusterItems items = plainitems(60);
    const auto means = varmeans(data, 60, 3);
    for (ClusterAlgorithm algorithm : {ClusterAlgorithm::PairedGroup, ClusterAlgorithm::Ward}) {
        SCOPED_TRACE(static_cast<int>(algorithm));
        ClusterOptions o;
        o.algorithm = algorithm;
        o.bootn = 6;
        // Two separate trees from the same data, because clusterboot writes its counts into the
        // nodes of the tree it is given.
        Dendrogram plain, stopped;
        TarrayDD sim;
        ASSERT_TRUE(clustertree(data, 60, 3, items, o, 0, means, true, plain, sim));
        ASSERT_TRUE(clustertree(data, 60, 3, items, o, 0, means, true, stopped, sim));
        // The generator is set to the same start before both runs, so they draw the same
        // replicates and their counts can be compared one by one.
        setrandseed(-5);
        int shown = 0;
        ASSERT_TRUE(clusterboot(data, 60, 3, items, o, means, plain, [&](int) { ++shown; }));
        EXPECT_EQ(shown, 6);
        setrandseed(-5);
        shown = 0;
        int points = 0, beforesecond = 0;
        ASSERT_TRUE(clusterboot(
            data, 60, 3, items, o, means, stopped,
            [&](int) {
                // The number of stop points already passed when the second replicate begins.
                if (++shown == 2) beforesecond = points;
            },
            [&] { ++points; }));
        EXPECT_EQ(shown, 6);
        // At least one point per replicate besides the one before its tree.
        EXPECT_GE(points, 12);
        // Built from the same data, both trees have the same shape, so equal positions in
        // postorder are the same node.
        const auto a = postorder(plain.root), b = postorder(stopped.root);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k]->numrep, b[k]->numrep) << k;

        // A stop asked inside the second replicate's tree (its second point)
        // ends the bootstrap there.
        struct Halt {};
        shown = 0;
        int calls = 0;
        // The first stop point after beforesecond lies ahead of the second replicate's tree and
        // the next one inside it. The throw should therefore come after two progress calls and
        // before a third.
        const int stopat = beforesecond + 2;
        EXPECT_THROW(clusterboot(data, 60, 3, items, o, means, stopped, [&](int) { ++shown; },
                                 [&] {
                                     if (++calls == stopat) throw Halt();
                                 }),
                     Halt);
        EXPECT_EQ(shown, 2);
    }
}

TEST(ClusterBootstrap, CountsOnlyExactRowSets) {
    // Two clear groups on both columns, so every replicate keeps them.
    const TarrayDD data = rowsmatrix({{0.0, 0.0}, {0.1, 0.2}, {10.0, 9.0}, {10.2, 9.1}});
    ClusterOptions o;
    o.bootn = 20;
    Dendrogram t;
    TarrayDD sim;
    const ClusterItems items = plainitems(4);
    const auto means = varmeans(data, 4, 2);
    ASSERT_TRUE(clustertree(data, 4, 2, items, o, 0, means, true, t, sim));
    // The progress function may be left out.
    ASSERT_TRUE(clusterboot(data, 4, 2, items, o, means, t, nullptr));
    for (nodetypeP nd : postorder(t.root)) {
        if (!nd->isleaf()) {
            // Each replicate has to contain exactly the node's rows, no more and no fewer. The
            // pairs {1, 2} and {3, 4} and the whole set appear in all 20.
            EXPECT_EQ(nd->numrep, 20);
        }
    }
    EXPECT_NEAR(copheneticcorrelation(t, sim, 4), 1.0, 0.01);
}

TEST(ClusterExport, NexusTreeOfThreeRows) {
    // The user similarity matrix: A-B 0.75, C with each 0.25, leaves at 1.
    const TarrayDD data = rowsmatrix({{1, 0.75, 0.25}, {0.75, 1, 0.25}, {0.25, 0.25, 1}});
    Built b = build(data, 3, 3, ClusterAlgorithm::PairedGroup, DistIndex::UserSimilarity);
    ASSERT_TRUE(b.ok);
    std::string line;
    // A branch length is the difference between a node's level and its parent's. Passing the root
    // its own level gives it length 0. C hangs at 1 - 0.25 = 0.75, the pair at 0.75 - 0.25 = 0.5,
    // and A and B at 1 - 0.75 = 0.25.
    writenexusnode(line, b.tree.root, b.tree.root->level, 0);
    EXPECT_EQ(line, "(C:0.75,(B:0.25,A:0.25):0.5):0");
    // Sets the counts by hand: 7 of 7 replicates is written as 100 after each closing bracket,
    // while the 0 passed above leaves the percentages out.
    for (nodetypeP nd : postorder(b.tree.root)) nd->numrep = 7;
    EXPECT_EQ(dendronexus(b.tree, 7),
              "#NEXUS\r\nbegin trees;\r\n\r\nutree STELK_cluster=\r\n(C:0.75,(B:0.25,A:0.25)100:0.5)100:0;\r\n\r\nend;\r\n");
}

TEST(ClusterExport, MatrixTextIsTransposedAndReordered) {
    // The order lists are 1-based with slot 0 unused. Rows go across as r3, r1, r2. The columns
    // become lines, taken from the end of their order {2, 1}, so c1 comes before c2.
    const TarrayDD data = rowsmatrix({{1.5, 2}, {3, MISSING}, {5, 6}});
    const std::string text = clustermatrixtext(data, 3, 2, {"r1", "r2", "r3"}, {"c1", "c2"}, {0, 3, 1, 2}, {0, 2, 1},
                                               ',');
    // The last argument is the decimal sign, which turns 1.5 into 1,5. A missing value is written
    // as its plain number and not as an empty field.
    EXPECT_EQ(text,
              ":\t\t\t-\t-\t-\t\r\n"
              "\t\t\tr3\tr1\tr2\t\r\n"
              "#FF000000\tDot\tc1\t5\t1,5\t3\t\r\n"
              "#FF000000\tDot\tc2\t6\t2\t2147483647\t\r\n");
}

// ---- The window ------------------------------------------------------------------

namespace {

// Gives each test a fresh main form and an empty list of recorded dialogs. A test calls fill, then
// open, then sets options and calls recompute. fill must come first, because the window takes its
// data from the sheet's selection.
class ClusterWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder is shared by all tests, so dialogs left by an earlier one would show up in
        // the comparisons here.
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // Writes the table where the form expects it: names of the variables in sheet row 2, names of
    // the items in column 3, values from column 4 and row 3 on. The optional group codes go in one
    // more column to the right.
    void fill(const std::vector<std::vector<double>>& rows, const std::vector<std::string>& groups = {}) {
        TSheet& s = form->currentSheet();
        if (s.rowCount() < static_cast<int>(rows.size()) + 4) s.setRowCount(static_cast<int>(rows.size()) + 4);
        const int ncols = static_cast<int>(rows[0].size());
        for (int j = 0; j < ncols; ++j) s.setCell(4 + j, 2, "v" + std::to_string(j + 1));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            s.setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
            // QString::number keeps six significant digits, so a value with more would reach the
            // analysis rounded.
            for (int j = 0; j < ncols; ++j)
                s.setCell(4 + j, 3 + static_cast<int>(i), QString::number(rows[i][j]).toStdString());
        }
        int last = 3 + ncols;
        if (!groups.empty()) {
            ++last;
            // The word stands in row 1, above the row with the variables' names, and marks the
            // column as groups and not as data.
            s.setCell(last, 1, "Group");
            for (std::size_t i = 0; i < groups.size(); ++i) s.setCell(last, 3 + static_cast<int>(i), groups[i]);
        }
        // Three rows of two variables select columns 4 to 5 and rows 3 to 5. With groups the
        // selection grows by one column, otherwise the form would not get the codes.
        s.selectRange(4, 3, last, 2 + static_cast<int>(rows.size()));
    }
    // Opens the form on the current selection and returns once it is idle, so that the trees can
    // be read. The window may have refused the data, in which case rowtree() is null.
    TclusterForm* open() {
        auto* w = openform<TclusterForm>(form.get());
        w->execute();
        EXPECT_TRUE(stelk::test::waitidle(w));
        return w;
    }
    // Computes again with the options set, and waits for the trees.
    static void recompute(TclusterForm* w) {
        w->recomputeButton->click();
        EXPECT_TRUE(stelk::test::waitidle(w));
    }
    // Counts the recorded drawing objects of one kind, without looking at pixels. It returns 0
    // while nothing has been drawn.
    static int count(TclusterForm* w, otype kind) {
        int c = 0;
        if (grcontextP g = w->PaintBox1->grc())
            for (const grobject& o : g->grobjects) c += o.otyp == kind;
        return c;
    }
    // Belongs to the fixture, since the form pointers returned by open() are used while this main
    // form is alive.
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(ClusterWindow, RefusesOneRow) {
    fill({{1, 2}});
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows required"}));
    EXPECT_EQ(w->rowtree(), nullptr);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ClusterWindow, DrawsTheDendrogramWithLabelsAndCopheneticLabel) {
    fill({{0, 0}, {0.1, 0.2}, {10, 9}, {10.2, 9.1}});
    auto* w = open();
    // A refusal or warning would appear here. Its text goes into the failure message, and the
    // asserts stop the test before the null tree is used.
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->rowtree(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(count(w, otype::Line), 9);  // three lines per merged node
    EXPECT_EQ(count(w, otype::Toplabel), 4);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Distance");
    EXPECT_TRUE(w->PaintBox1->grc()->absolutey);
    EXPECT_FALSE(w->cophLabel2->text().isEmpty());
    // There is no matrix picture in one-way mode, so there is nothing for this button to save.
    EXPECT_FALSE(w->savematButton->isEnabled());

    // Rotation redraws with right labels and the level on x.
    w->flipCheck->setChecked(true);
    EXPECT_EQ(count(w, otype::Rightlabel), 4);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Distance");
    EXPECT_EQ(w->PaintBox1->grc()->vertfontrotation, 0);

    // Zoom: "+" stops at 1, "-" halves.
    w->plusButton->click();
    EXPECT_EQ(w->zoomfactor(), 1.0);
    w->minusButton->click();
    w->minusButton->click();
    // Halved twice: 1, 0.5, 0.25. Computing again starts from 1.
    EXPECT_EQ(w->zoomfactor(), 0.25);
    recompute(w);
    EXPECT_EQ(w->zoomfactor(), 1.0);
}

TEST_F(ClusterWindow, WardResetsTheIndexToEuclidean) {
    fill({{1, 0}, {0, 1}, {1, 1}, {0, 0}});
    auto* w = open();
    w->algoCombo->setCurrentIndex(2);
    // The user cannot change the index while Ward's method is selected, but code can still set it,
    // as the next line does. Computing has to put it back to Euclidean.
    EXPECT_FALSE(w->corrCombo->isEnabled());
    w->corrCombo->setCurrentIndex(11);  // Dice
    recompute(w);
    EXPECT_EQ(w->corrCombo->currentIndex(), 0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Distance");
}

TEST_F(ClusterWindow, RefusalsResetTheBootstrapAndBlockSaving) {
    fill({{1, 0.5, 0.2}, {0.5, 1, 0.3}, {0.2, 0.3, 1}});
    auto* w = open();
    ASSERT_EQ(w->errorflag(), 0);
    w->corrCombo->setCurrentIndex(24);
    w->bootNumber->setValue(10);
    recompute(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Can not bootstrap a user-defined distance matrix"}));
    EXPECT_EQ(w->bootNumber->value(), 0);
    // The refusal comes before the old trees are given up, so the window keeps a valid tree to
    // show.
    ASSERT_NE(w->rowtree(), nullptr);  // the old picture stays
    dialogs().clear();
    // The tree on show no longer matches the options, so the click must not even ask for a file
    // name.
    w->saveButton->click();
    EXPECT_TRUE(dialogs().requests.empty());

    // Two-way with "Mixed": the box is unchecked and the next run is one-way.
    w->corrCombo->setCurrentIndex(22);
    w->twowayCheck->setChecked(true);
    recompute(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Mixed data not supported in two-way mode"}));
    EXPECT_FALSE(w->twowayCheck->isChecked());
}

TEST_F(ClusterWindow, UserSimilarityLeavesSitAtTheFirstCell) {
    fill({{100, 60, 20}, {60, 100, 30}, {20, 30, 100}});
    auto* w = open();
    w->corrCombo->setCurrentIndex(23);
    recompute(w);
    ASSERT_NE(w->rowtree(), nullptr);
    for (nodetypeP leaf : make_toplist(w->rowtree()->root)) EXPECT_EQ(leaf->level, 100);
    // Items 1 and 2 join at 60. Item 3 has similarity 20 and 30 to them, and the mean is 25.
    EXPECT_EQ(w->rowtree()->root->level, 25);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Similarity");
}

TEST_F(ClusterWindow, BootstrapPutsPercentagesOnTheNodes) {
    fill({{0, 0}, {0.1, 0.2}, {10, 9}, {10.2, 9.1}});
    auto* w = open();
    w->bootNumber->setValue(30);
    recompute(w);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->bootreplicates(), 30);
    // Four leaves give three merged nodes, each with its percentage, the root included.
    EXPECT_EQ(count(w, otype::Txt), 3);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
}

TEST_F(ClusterWindow, TwoWayDrawsBothTreesAndSavesTheMatrix) {
    fill({{1, 5, 2}, {1.2, 5.5, 2.1}, {9, 0, 4}});
    auto* w = open();
    w->twowayCheck->setChecked(true);
    recompute(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->coltree(), nullptr);
    EXPECT_TRUE(w->savematButton->isEnabled());
    EXPECT_FALSE(w->flipCheck->isEnabled());
    EXPECT_FALSE(w->cophLabel1->isVisible());
    EXPECT_EQ(count(w, otype::Matrix), 1);
    // Three rows and three columns give two merged nodes each, drawn with three lines per node.
    EXPECT_EQ(count(w, otype::Line), 3 * 2 + 3 * 2);
    EXPECT_TRUE(w->PaintBox1->grc()->colorscale);
    // The colour scale runs from the smallest to the largest cell of the data.
    EXPECT_EQ(w->PaintBox1->grc()->colorscalemin, 0);
    EXPECT_EQ(w->PaintBox1->grc()->colorscalemax, 9);
    // The rescaled row tree: root at 0, leaves at M.
    EXPECT_EQ(w->rowtree()->root->level, 0);
    // Here the tree is stretched to the height given by the number of columns, 3, so that it fits
    // beside the matrix. Its levels are no longer distances.
    for (nodetypeP leaf : make_toplist(w->rowtree()->root)) EXPECT_EQ(leaf->level, 3);

    QTemporaryDir dir;
    const QString file = dir.filePath("m.txt");
    // The answer has to be queued before the click, because the file dialog is opened and answered
    // inside it.
    stelk::test::answerNext(true, file);
    w->savematButton->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 6);  // five lines and the empty rest after the last CR LF
    // The split is at the line feed, so the carriage return remains at the end of each line.
    EXPECT_EQ(lines[0], ":\t\t\t-\t-\t-\t\r");
}

TEST_F(ClusterWindow, SaveNexusWritesTheTree) {
    fill({{0, 0}, {0.1, 0.2}, {10, 9}});
    auto* w = open();
    QTemporaryDir dir;
    const QString file = dir.filePath("t.nex");
    stelk::test::answerNext(true, file);
    w->saveButton->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The rows 1 and 2 merge first. In the next pass r3 looks for its partner and becomes the left
    // child, which is written first.
    EXPECT_TRUE(text.startsWith("#NEXUS\r\nbegin trees;\r\n\r\nutree STELK_cluster=\r\n(r3:"));
    EXPECT_TRUE(text.endsWith(":0;\r\n\r\nend;\r\n"));
}

TEST_F(ClusterWindow, GroupsCollapseIntoPolygons) {
    fill({{0}, {0.1}, {5}, {5.1}, {9}}, {"a", "b", "a", "b", "c"});
    auto* w = open();
    w->groupRadio->setChecked(true);
    EXPECT_TRUE(w->collapseCheck->isEnabled());
    w->collapseCheck->setChecked(true);
    recompute(w);
    ASSERT_NE(w->rowtree(), nullptr);
    // The groups a and b, with two rows each, collapse into a polygon. Group c has a single row
    // and stays a plain leaf.
    EXPECT_EQ(count(w, otype::Polygon), 2);
}

// A tree of more leaves than its view holds opens where a reader starts:
// upright, on its first leaves with the distance axis beside them (it
// opened on the middle of the tree, its axis scrolled out of view);
// rotated, on its first leaves at the top, their names whole (the canvas
// was as wide as the view before its scroll bar took room, and the names
// stood under the bar). It scrolls along the leaves only.
TEST_F(ClusterWindow, ATreeWiderThanItsViewOpensOnItsAxisAndFirstLeaves) {
    // 118 rows is a good deal more than the view holds, and the values are computed, so the tree
    // is the same on each run.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 118; ++i) rows.push_back({std::fmod(i * 7.31, 23.0), std::fmod(i * 3.17, 11.0)});
    fill(rows);
    auto* w = open();
    ASSERT_NE(w->rowtree(), nullptr);
    ASSERT_TRUE(w->isVisible());
    for (const bool rotated : {false, true}) {
        SCOPED_TRACE(rotated ? "rotated" : "upright");
        w->flipCheck->setChecked(rotated);
        // The new size and scroll positions take effect through events, so they have to be
        // processed before the scroll bars are read.
        QApplication::processEvents();
        ASSERT_TRUE(stelk::test::waitidle(w));
        // The leaves run from left to right when upright and from top to bottom when rotated, so
        // the two scroll bars change roles.
        QScrollBar* along = rotated ? w->ScrollBox1->verticalScrollBar() : w->ScrollBox1->horizontalScrollBar();
        QScrollBar* across = rotated ? w->ScrollBox1->horizontalScrollBar() : w->ScrollBox1->verticalScrollBar();
        ASSERT_GT(along->maximum(), 0) << "the tree fits its view";
        // The levels show whole across the view: the leaves' names (rotated)
        // and the root (upright) are not left under the other scroll bar.
        EXPECT_EQ(across->maximum(), 0) << "the tree scrolls across its leaves too";
        grcontext& g = *w->PaintBox1->grc();
        // Rendering fills drawntexts with the box of each text, which the checks below read. The
        // pointer first refers into that list, so it must not be rendered again before the last
        // check.
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        // The visible part of the canvas: the scroll positions give its corner and the viewport
        // its size, in the same coordinates as the text boxes.
        const QRectF shown(QPointF(w->ScrollBox1->horizontalScrollBar()->value(), w->ScrollBox1->verticalScrollBar()->value()),
                           QSizeF(w->ScrollBox1->viewport()->size()));
        const grtextbox* first = nullptr;
        int axis = 0;
        for (const grtextbox& t : g.drawntexts) {
            if (t.role == grtextrole::Axis && !rotated) {
                ++axis;
                EXPECT_TRUE(shown.contains(t.box)) << t.text.toStdString() << " of the axis out of view";
            }
            // Picks the leaf name nearest to the start of the tree by its position, so the order
            // in which the texts were drawn does not matter.
            if (t.role == grtextrole::Object &&
                (!first || (rotated ? t.box.top() < first->box.top() : t.box.left() < first->box.left())))
                first = &t;
        }
        if (!rotated) {
            EXPECT_GT(axis, 2) << "the axis has no numbers";
        }
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(shown.contains(first->box)) << "the first leaf " << first->text.toStdString() << " out of view";
    }
}

// Rotated, the tree runs down: the window takes the height its leaves ask
// for where the screen has it, as the upright tree takes the width, and
// scrolls only a tree taller than a usual screen (the window then stands
// at the screen's height).
TEST_F(ClusterWindow, ARotatedTreeTakesTheHeightItNeedsWithinTheScreen) {
    for (const int leaves : {30, 118}) {
        SCOPED_TRACE(std::to_string(leaves) + " leaves");
        std::vector<std::vector<double>> rows;
        for (int i = 0; i < leaves; ++i) rows.push_back({std::fmod(i * 7.31, 23.0), std::fmod(i * 3.17, 11.0)});
        // The second round needs its own main form, since fill would otherwise write over the
        // sheet of the first.
        form = std::make_unique<TmainForm>();
        fill(rows);
        auto* w = open();
        ASSERT_NE(w->rowtree(), nullptr);
        ASSERT_TRUE(w->isVisible());
        // Read before rotating, as the comparison for the 30-leaf tree needs the height the window
        // had.
        const int upright = w->height();
        w->flipCheck->setChecked(true);
        QApplication::processEvents();
        ASSERT_TRUE(stelk::test::waitidle(w));
        const QSize room = screenroom(w->screen());
        // The tree scrolls exactly when its canvas is higher than the viewport.
        const int canvas = w->PaintBox1->height(), view = w->ScrollBox1->viewport()->height();
        EXPECT_LE(w->height(), room.height());
        EXPECT_EQ(w->ScrollBox1->horizontalScrollBar()->maximum(), 0) << "the levels scroll across";
        if (leaves == 30) {
            EXPECT_GT(w->height(), upright);
            EXPECT_LE(canvas, view) << "a " << canvas << " px tree scrolls in a " << w->height()
                                    << " px window while the screen has " << room.height();
            EXPECT_EQ(w->ScrollBox1->verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(w->height(), room.height()) << "a tree taller than the screen scrolls in a smaller window";
            EXPECT_GT(w->ScrollBox1->verticalScrollBar()->maximum(), 0);
        }
        // Closes the window before the next round replaces the main form it was opened from.
        w->close();
    }
}

TEST(DendrogramLayout, CanvasAndFontOfLargeTrees) {
    // The length along the leaves is 10 pixels per leaf plus 100, but not less than the box and at
    // most 8100. 20 leaves need 300 and keep the 391 of the box, 50 need 600, and 2000 would need
    // 20100 and are cut to 8100.
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 20, false), QSize(391, 380));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 50, false), QSize(600, 380));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 50, true), QSize(391, 600));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 2000, false), QSize(8100, 380));
    // Leaves a line of the names' font apart: 32 leaves of 14 pixels.
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 32, false, 14), QSize(548, 380));
    // The fourth argument replaces the 10 pixels: 32 * 14 + 100 = 548.
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 32, true, 14), QSize(391, 548));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 2000, true, 14), QSize(391, 8100));
    // A canvas that scrolls along its leaves leaves the scroll bar its
    // breadth across them, so that it scrolls one way only; one that fits
    // keeps the whole box.
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 50, false, 10, 15), QSize(600, 365));
    // The last argument is the breadth of the scroll bar, taken off the other direction: 391 - 15
    // = 376 when rotated.
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 50, true, 10, 15), QSize(376, 600));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 2000, true, 14, 15), QSize(376, 8100));
    EXPECT_EQ(dendrocanvassize(QSize(391, 380), 20, false, 10, 15), QSize(391, 380));
    // The size falls from 11 by one point per 320 leaves above 800: 11 - 1200 / 320 = 7.25. At
    // 5000 leaves that would be negative, so it stops at 1.
    EXPECT_EQ(dendrofontsize(2000), 7.25);
    EXPECT_EQ(dendrofontsize(5000), 1.0);
}

TEST_F(ClusterWindow, MoreThan800RowsWarnAndCompress) {
    std::vector<std::vector<double>> rows;
    // 801 is the first count above the limit, so a limit moved by one row would show up here.
    for (int i = 0; i < 801; ++i) rows.push_back({std::fmod(i * 7.31, 97.0)});
    fill(rows);
    auto* w = open();
    EXPECT_EQ(dialogs().texts(),
              QStringList({"Showing compressed dendrogram (N>800), export as SVG or PDF for full resolution"}));
    ASSERT_NE(w->rowtree(), nullptr);
    EXPECT_TRUE(w->isbigdata());
    // 801 * 10 + 100 = 8110 is just over the largest canvas, so the width is cut to 8100.
    EXPECT_EQ(w->PaintBox1->bitmap().width(), 8100);
    // One leaf above 800 takes 1/320 of a point off the font size of 11.
    EXPECT_FLOAT_EQ(w->PaintBox1->grc()->fontsize, 11.0f - 1.0f / 320.0f);
}
