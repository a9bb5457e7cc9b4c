/*
 * Checks neighbour joining at two levels. The compute tests build small trees straight from
 * distance matrices and compare edge lengths, path lengths, rerooting, bootstrap counts and
 * written text with hand-worked values or results from R. The window tests put rows into a sheet,
 * run the clustering form on the selection and inspect what it draws, saves, collects or refuses.
 * Matrices and leaf arrays count from 1, with slot 0 unused. The computation runs in the
 * background, so a test waits for idle before reading a new tree, and each hand-built tree is
 * freed by the test that made it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <map>

#include "analyses/clustering/neighjoinUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/dendrogram.h"
#include "graph/grcontext.h"
#include "graph/grrender.h"
#include "numlib/distances.h"
#include "numlib/tree.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::neighjoin;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

// A tree built from a square distance matrix given row by row (0-based).
nodetypeP jointree(const std::vector<std::vector<double>>& dist, int outgroup = 0,
                   const std::vector<std::string>& names = {}) {
    // Shifts the 0-based rows to 1-based matrix and leaf slots, so dist[0][1] lands in D[1][2].
    // The caller owns the returned tree and releases it with freetree. An outgroup of 0 keeps the
    // root on the final branch; 1 to n puts it on that row's branch.
    const int n = static_cast<int>(dist.size());
    TarrayDD D(static_cast<std::size_t>(n) + 1, static_cast<std::size_t>(n) + 1, 0.0);
    std::vector<nodetypeP> leaves(static_cast<std::size_t>(n) + 1, nullptr);
    for (int i = 1; i <= n; ++i) {
        // Without names the leaves are lettered from A by row number, which is readable up to 26
        // rows. A names list needs one entry per row.
        leaves[static_cast<std::size_t>(i)] =
            newleaf(i, names.empty() ? std::string(1, static_cast<char>('A' + i - 1)) : names[static_cast<std::size_t>(i - 1)]);
        for (int j = 1; j <= n; ++j) D[i][j] = dist[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    }
    nodetypeP root = nullptr;
    neighjoin::neighjoin(root, leaves, D, n, outgroup);
    return root;
}

std::string line(const nodetype* root) {
    std::string out;
    writenexusnode(out, root, 0);
    return out;
}

// Path lengths between the leaves (by row number) of a tree.
std::map<std::pair<int, int>, double> patristic(const nodetype* root) {
    // Both maps are filled from the leaves upward. Each inner node must have two children, because
    // the walk tests only for both being absent.
    std::map<const nodetype*, std::map<int, double>> below;  // leaf row -> depth under node
    std::map<std::pair<int, int>, double> out;
    // The lambda calls itself, so it needs a std::function captured by reference.
    std::function<void(const nodetype*)> walk = [&](const nodetype* n) {
        if (!n->left && !n->right) {
            below[n][n->index] = 0;
            return;
        }
        walk(n->left);
        walk(n->right);
        // Two leaves meet on opposite sides of exactly one node, so each pair is entered once. In
        // (C:1.5,(B:1,A:1):1.5) the root joins C at depth 0 with B at depth 1: 0 + 1.5 + 1 + 1.5 =
        // 4.
        for (const auto& [a, da] : below[n->left])
            for (const auto& [b, db] : below[n->right]) {
                const double d = da + n->lbranchlength + db + n->rbranchlength;
                out[{std::min(a, b), std::max(a, b)}] = d;
            }
        // Adds this node's edges to the depths, ready for its parent. Inserting into below[n]
        // while reading a child's map is allowed because std::map keeps references to its elements
        // valid.
        for (const auto& [a, da] : below[n->left]) below[n][a] = da + n->lbranchlength;
        for (const auto& [b, db] : below[n->right]) below[n][b] = db + n->rbranchlength;
    };
    walk(root);
    return out;
}

// The order of the points matters: the R path lengths below are listed by row pair, and the window
// tests name the points r1 to r12.
const std::vector<std::vector<double>> X = {{1.0, 1.2}, {1.5, 0.8}, {0.7, 1.9}, {1.9, 1.4}, {5.1, 5.3}, {5.8, 4.7},
                                            {4.6, 5.9}, {9.2, 1.1}, {8.7, 0.4}, {9.9, 1.6}, {3.0, 3.1}, {6.5, 2.2}};

// Uses the first two columns of each row and fills both triangles and the zero diagonal, since
// jointree copies the full square.
std::vector<std::vector<double>> euclidean(const std::vector<std::vector<double>>& rows) {
    std::vector<std::vector<double>> d(rows.size(), std::vector<double>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows.size(); ++j)
            d[i][j] = std::hypot(rows[i][0] - rows[j][0], rows[i][1] - rows[j][1]);
    return d;
}

// A distance matrix that fits the tree ((A:2,B:3):1,C:4,(D:1,E:2):2)
// exactly. R: ape::nj on it gives edge lengths 1 2 2 3 2 3 4.
const std::vector<std::vector<double>> additive = {
    {0, 5, 9, 9, 8}, {5, 0, 10, 10, 9}, {9, 10, 0, 8, 7}, {9, 10, 8, 0, 3}, {8, 9, 7, 3, 0}};

}  // namespace

TEST(NeighjoinCompute, SmallTreesAsTheRulesBuildThem) {
    // Two rows at distance 4.
    nodetypeP root = jointree({{0, 4}, {4, 0}});
    EXPECT_EQ(root->name, "root");
    // nodesabove counts the leaves under a node and is 0 for a leaf itself.
    EXPECT_EQ(root->nodesabove, 2);
    // The last two nodes share one edge, and the root is put at its middle: 4 gives 2 on each
    // side.
    EXPECT_EQ(root->lbranchlength, 2);
    EXPECT_EQ(root->rbranchlength, 2);
    freetree(root);

    // Every Q is -10: B and A are joined first, B on the left.
    root = jointree({{0, 2, 4}, {2, 0, 4}, {4, 4, 0}});
    // A and B are 2 apart with equal row sums, so each gets 1. The joined pair lies (4 + 4 - 2) /
    // 2 = 3 from C, halved to 1.5 around the root.
    EXPECT_EQ(line(root), "(C:1.5,(B:1,A:1):1.5):0");
    EXPECT_EQ(root->right->name, "internal");
    EXPECT_EQ(root->right->nodesabove, 2);
    EXPECT_EQ(root->right->parent, root);
    EXPECT_EQ(root->nodesabove, 3);
    freetree(root);

    // Left length 0.5 + ((1 + 2) - (1 + 3.6)) / 2 = -0.3 moves to the right.
    root = jointree({{0, 1, 3.6}, {1, 0, 2}, {3.6, 2, 0}});
    // Fatal, because the two lengths below mean something only if B is the left child.
    ASSERT_EQ(root->right->left->index, 2);
    // The pair's total stays at its distance of 1: the right length would be 1 - (-0.3) = 1.3 and
    // gives up the 0.3 that raises the left to 0.
    EXPECT_EQ(root->right->lbranchlength, 0);
    EXPECT_DOUBLE_EQ(root->right->rbranchlength, 1);
    freetree(root);
}

TEST(NeighjoinCompute, PathLengthsAgainstApe) {
    // R: t <- ape::nj(dist(X)); C <- cophenetic(t); C[lower.tri(C)]
    // (all edge lengths of t are positive, so no length is clamped)
    const double expected[] = {
        0.780687006250, 0.761577310586, 0.843935393506, 5.502316722045, 5.512040837602, 5.828308068327,
        7.990038294812, 7.850733015039, 8.518106751219, 2.573818344430, 5.425741500597, 1.219772468366,
        0.816108451695, 5.474489780234, 5.484213895791, 5.800481126517, 7.962211353001, 7.822906073228,
        8.490279809409, 2.545991402619, 5.397914558786, 1.283020855622, 5.941402184161, 5.951126299718,
        6.267393530443, 8.429123756928, 8.289818477155, 8.957192213335, 3.012903806546, 5.864826962713,
        4.919383739742, 4.929107855299, 5.245375086024, 7.407105312509, 7.267800032735, 7.935173768916,
        1.990885362127, 4.842808518294, 1.146509687147, 0.781024967591, 5.640417077454, 5.501111797681,
        6.168485533861, 3.468296591341, 3.076120283239, 1.472501033430, 5.650141193011, 5.510835913238,
        6.178209649418, 3.478020706898, 3.085844398796, 5.966408423736, 5.827103143963, 6.494476880144,
        3.794287937623, 3.402111629521, 1.014610172572, 0.860232526704, 5.956018164108, 2.950905378077,
        1.542678628980, 5.816712884335, 2.811600098304, 6.484086620516, 3.478973834485, 3.391721369893};
    // Rooting on a row must not change a path length.
    for (int outgroup : {0, 1, 7, 11}) {
        nodetypeP root = jointree(euclidean(X), outgroup);
        const auto paths = patristic(root);
        int k = 0;
        // Runs down the lower triangle column by column, the order in which R lists it: (2,1),
        // (3,1) and so on, 12 * 11 / 2 = 66 values. k must advance in step with this order.
        for (int j = 1; j <= 12; ++j)
            for (int i = j + 1; i <= 12; ++i) EXPECT_NEAR(paths.at({j, i}), expected[k++], 1e-9) << i << "," << j;
        EXPECT_EQ(root->nodesabove, 12);
        // A chosen outgroup becomes the root's left child; with 0 there is no such promise.
        if (outgroup) {
            EXPECT_EQ(root->left->index, outgroup);
        }
        freetree(root);
    }
    // An additive matrix is reproduced exactly. R: cophenetic(ape::nj(as.dist(D)))
    nodetypeP root = jointree(additive);
    for (const auto& [pair, d] : patristic(root))
        EXPECT_NEAR(d, additive[static_cast<std::size_t>(pair.first - 1)][static_cast<std::size_t>(pair.second - 1)],
                    1e-12);
    freetree(root);
}

TEST(NeighjoinCompute, RerootingMovesTheRootOntoTheOutgroupBranch) {
    // Outgroup C hangs from the final-branch root: its edge (1.5 + 1.5) is
    // halved again.
    nodetypeP root = jointree({{0, 2, 4}, {2, 0, 4}, {4, 4, 0}}, 3);
    // The tree equals the one built without an outgroup, as the root already stood on C's branch.
    EXPECT_EQ(line(root), "(C:1.5,(B:1,A:1):1.5):0");
    freetree(root);
    // Outgroup A deeper down: the old root's halves join into C's branch of 3.
    root = jointree({{0, 2, 4}, {2, 0, 4}, {4, 4, 0}}, 1);
    // A's edge of 1 is split into 0.5 and 0.5, and C's becomes 1.5 + 1.5 = 3. The distances
    // survive: A to C is 0.5 + 0.5 + 3 = 4, A to B is 0.5 + 0.5 + 1 = 2.
    EXPECT_EQ(line(root), "(A:0.5,(B:1,C:3):0.5):0");
    EXPECT_EQ(root->left->parent, root);
    // The leaf counts must follow the move: this node now holds B and C.
    EXPECT_EQ(root->right->nodesabove, 2);
    EXPECT_EQ(root->parent, nullptr);
    freetree(root);
}

TEST(NeighjoinCompute, BootstrapCountsClades) {
    TarrayDD one(6, 2, 0.0);
    const double v[] = {0, 1.0, 1.3, 4.0, 9.0, 9.5};
    for (int i = 1; i <= 5; ++i) one[i][1] = v[i];
    // The distance step handed to clusterboot. It returns an error code, where 0 means success and
    // anything else ends the bootstrap.
    const NjDistance euclid = [](const TarrayDD& data, TarrayDD& dist) {
        int err = 0;
        indexmatrix(data, dist, static_cast<int>(data.rows()), static_cast<int>(data.cols()), DistIndex::Euclidean,
                    DistForm::Distance, err, true);
        return err;
    };
    // Builds the reference tree with the same distance as the replicates, so that differing clades
    // come from the resampled columns alone.
    auto realtree = [&](const TarrayDD& data) {
        TarrayDD d;
        euclid(data, d);
        std::vector<nodetypeP> leaves(static_cast<std::size_t>(data.rows()) + 1, nullptr);
        for (int i = 1; i <= static_cast<int>(data.rows()); ++i) leaves[static_cast<std::size_t>(i)] = newleaf(i);
        nodetypeP root = nullptr;
        neighjoin::neighjoin(root, leaves, d, static_cast<int>(data.rows()));
        return root;
    };
    // Collects the inner nodes, the root first. Leaves are left out because they carry no clade to
    // count.
    auto inner = [](nodetypeP root) {
        std::vector<nodetypeP> out;
        std::function<void(nodetypeP)> walk = [&](nodetypeP n) {
            if (n->nodesabove == 0) return;
            out.push_back(n);
            walk(n->left);
            walk(n->right);
        };
        walk(root);
        return out;
    };
    // One column: every replicate repeats the tree.
    nodetypeP root = realtree(one);
    NjBootOutcome o = clusterboot(root, one, 5, 1, 20, 0, euclid);
    EXPECT_EQ(o.completed, 20);
    EXPECT_FALSE(o.failed);
    // The counts are stored in the nodes of the tree passed in: 20 of 20 replicates make 100
    // percent.
    for (nodetypeP n : inner(root)) EXPECT_EQ(bootpercent(n, 20), 100);
    freetree(root);

    // Three columns, one replicate: every node 0 or 100, the root 100.
    TarrayDD three(6, 4, 0.0);
    const double w[][3] = {{0, 5, 1}, {1, 0, 4}, {2, 3, 3}, {7, 1, 0}, {4, 6, 2}};
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 3; ++j) three[i][j] = w[i - 1][j - 1];
    root = realtree(three);
    clusterboot(root, three, 5, 3, 1, 0, euclid);
    for (nodetypeP n : inner(root)) EXPECT_TRUE(n->numrep == 0 || n->numrep == 1);
    // The root's clade is the whole set of leaves, which every replicate contains.
    EXPECT_EQ(bootpercent(root, 1), 100);

    // A failing replicate stops the counting.
    int calls = 0;
    // Fails on the second call, so exactly one replicate is finished before the stop.
    const NjDistance failsecond = [&](const TarrayDD& data, TarrayDD& dist) {
        return ++calls == 2 ? 1 : euclid(data, dist);
    };
    o = clusterboot(root, three, 5, 3, 10, 0, failsecond);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.completed, 1);
    // This root already held a count of 1 from the run before. Reading 1 again, not 2, shows that
    // each run starts its counts afresh.
    EXPECT_EQ(root->numrep, 1);
    freetree(root);
}

TEST(NeighjoinCompute, TreeTextAndCollectionCopy) {
    // Lengths: 4 significant digits and a point whatever the decimal mark.
    setLocaleDecimalSeparator(',');
    EXPECT_EQ(nexuslength(0.123456), "0.1235");
    // The decimal mark outlives this test, so it is set back. The check above is an EXPECT, which
    // goes on after a failure, so this line is still reached.
    setLocaleDecimalSeparator('.');
    EXPECT_EQ(nexuslength(0.123456), "0.1235");
    nodetypeP root = jointree({{0, 2, 4}, {2, 0, 4}, {4, 4, 0}}, 0, {"a b", "(x)", "c"});
    EXPECT_EQ(line(root), "(c:1.5,((x):1,a b:1):1.5):0");

    // The copy keeps each edge length in the child, where the source tree keeps both in the
    // parent: the root's left length of 1.5 becomes copy->left->branchlength.
    nodeT* copy = copynode_nj(root);
    EXPECT_EQ(copy->leafname, "root");
    EXPECT_EQ(copy->taxon, 0);
    EXPECT_EQ(copy->branchlength, 0);
    EXPECT_EQ(copy->parent, nullptr);
    EXPECT_EQ(copy->left->leafname, "c");
    EXPECT_EQ(copy->left->taxon, 3);
    EXPECT_EQ(copy->left->branchlength, 1.5);
    EXPECT_EQ(copy->right->leafname, "internal");
    EXPECT_EQ(copy->right->parent, copy);
    EXPECT_EQ(copy->right->left->taxon, 2);
    EXPECT_EQ(copy->right->left->branchlength, 1);
    // The copy shares no nodes with its source, so each is released, by the function for its own
    // type.
    freenode(copy);
    freetree(root);
}

// ---- The window ------------------------------------------------------------

namespace {

class NeighjoinWindow : public ::testing::Test {
protected:
    // The dialog record is shared between tests, so it is emptied before a new main form is made.
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // Lays out a table as column, row: variable names in row 2, row names in column 3, values from
    // column 4, row 3. For the twelve points the selection is columns 4 to 5 and rows 3 to 14.
    // Needs at least one row. Cells of an earlier, larger table stay but fall outside the
    // selection.
    void fill(const std::vector<std::vector<double>>& rows) {
        TSheet& s = form->currentSheet();
        if (s.rowCount() < static_cast<int>(rows.size()) + 3) s.setRowCount(static_cast<int>(rows.size()) + 3);
        for (std::size_t j = 0; j < rows[0].size(); ++j) s.setCell(4 + static_cast<int>(j), 2, "v" + std::to_string(j));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            s.setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
            for (std::size_t j = 0; j < rows[i].size(); ++j)
                s.setCell(4 + static_cast<int>(j), 3 + static_cast<int>(i), QString::number(rows[i][j]).toStdString());
        }
        s.selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    }
    // Counts the graph's objects of one kind, and gives 0 when nothing has been drawn.
    static int count(TneighjoinForm* w, otype kind) {
        int n = 0;
        if (grcontextP g = w->PaintBox1->grc())
            for (const grobject& o : g->grobjects) n += o.otyp == kind;
        return n;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(NeighjoinWindow, DrawsSavesAndCollects) {
    fill(X);
    auto* w = openform<TneighjoinForm>(form.get());
    w->execute();
    // execute returns before the tree is ready; nothing about the result may be read before this
    // wait.
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Neighbour joining clustering");
    // "Final branch" plus twelve rows, so an entry's index is the outgroup's row number, with 0
    // for none.
    EXPECT_EQ(w->rootCombo->count(), 13);
    EXPECT_EQ(w->rootCombo->itemText(0), "Final branch");
    EXPECT_EQ(w->rootCombo->itemText(12), "r12");
    // Upright: 12 rotated names, three lines per inner node, no percentages.
    EXPECT_EQ(count(w, otype::TxtRot), 12);
    // A rooted binary tree with 12 leaves has 11 inner nodes.
    EXPECT_EQ(count(w, otype::Line), 3 * 11);
    EXPECT_EQ(count(w, otype::Txt), 0);
    EXPECT_GE(w->PaintBox1->bitmap().width(), 391);

    // Rotated: names as horizontal texts after a space.
    w->flipCheck->setChecked(true);
    // No wait is needed: turning the plot redraws the existing tree at once.
    EXPECT_EQ(count(w, otype::TxtRot), 0);
    int spaced = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects) spaced += o.otyp == otype::Txt && o.text.startsWith(" r");
    EXPECT_EQ(spaced, 12);

    // A bootstrap of 100: percentages 0..100 on the inner nodes, the root 100.
    w->bootNumber->setValue(100);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(w->errorflag(), 0);
    EXPECT_EQ(bootpercent(w->tree(), 100), 100);
    // The 12 names are horizontal texts too in this position, next to one percentage for each of
    // the 11 inner nodes.
    EXPECT_EQ(count(w, otype::Txt), 12 + 11);
    // The leading space is what tells a name from a percentage.
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Txt && !o.text.startsWith(" ")) {
            EXPECT_GE(o.text.toInt(), 0);
            EXPECT_LE(o.text.toInt(), 100);
        }

    // Save Nexus.
    QTemporaryDir dir;
    const QString file = dir.filePath("tree.nex");
    // The answer must be queued before the click, which opens the file dialog.
    answerNext(true, file);
    w->saveButton->click();
    QFile f(file);
    // Opened without text mode, so the \r\n line ends are compared as written.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    EXPECT_EQ(text, "#NEXUS\r\nbegin trees;\r\n\r\nutree STELK_cluster=\r\n" + w->treeline() + ";\r\n\r\nend;\r\n");
    EXPECT_NE(w->treeline().find("r12:"), std::string::npos);

    // Add to collection twice: two separate copies.
    w->addcollectionButton->click();
    w->addcollectionButton->click();
    ASSERT_EQ(form->mainForest.size(), 2u);
    // Each entry needs its own nodes, or changing or freeing one would affect the other.
    EXPECT_NE(form->mainForest[0]->root, form->mainForest[1]->root);
    EXPECT_EQ(form->mainForest[0]->root->leafname, "root");
    EXPECT_EQ(form->mainForest[0]->length, 0);
    w->close();
}

TEST_F(NeighjoinWindow, RefusalsKeepTheOldTree) {
    // Symmetric with a zero diagonal, since the user-distance choice reads the selection itself as
    // the distance matrix.
    fill({{0, 1, 2}, {1, 0, 3}, {2, 3, 0}});
    auto* w = openform<TneighjoinForm>(form.get());
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::UserDistance));
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const std::string before = w->treeline();
    EXPECT_EQ(before.substr(0, 1), "(");
    w->bootNumber->setValue(5);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"Cannot bootstrap a user-defined distance matrix"}));
    // A refused bootstrap sets the number back to 0, which is why it is entered again before the
    // next attempt.
    EXPECT_EQ(w->bootNumber->value(), 0);
    EXPECT_EQ(w->treeline(), before);
    // texts() accumulates, so it is cleared to let the next comparison see only the new message.
    dialogs().clear();
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::Mixed));
    w->bootNumber->setValue(5);
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"Cannot bootstrap in mixed-distance mode"}));
    EXPECT_EQ(w->treeline(), before);

    // Jukes-Cantor cannot measure these rows: its message, then the window's.
    dialogs().clear();
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::JukesCantor));
    w->recomputeButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    // Fatal, because back() below needs a non-empty list.
    ASSERT_EQ(dialogs().texts().size(), 2);
    EXPECT_EQ(dialogs().texts().back(), "Ill conditioned data, cannot cluster");
    EXPECT_EQ(w->errorflag(), 1);
    EXPECT_EQ(w->treeline(), before);

    // One row is too few.
    dialogs().clear();
    fill({{1, 2}});
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows required"}));
    // Unlike the refusals above, running on too few rows leaves no tree at all.
    EXPECT_EQ(w->tree(), nullptr);
    w->close();
}

TEST_F(NeighjoinWindow, LargeTreesAreCompressed) {
    std::vector<std::vector<double>> rows;
    // Unrelated frequencies and a slow drift keep the 1000 rows from repeating in a short cycle.
    for (int i = 0; i < 1000; ++i) rows.push_back({std::sin(i * 0.7) * 10, std::cos(i * 1.3) * 10 + i * 0.01});
    fill(rows);
    auto* w = openform<TneighjoinForm>(form.get());
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    // The message is a notice, not a refusal: the tree is still drawn, as the checks below
    // require.
    EXPECT_EQ(dialogs().texts(),
              QStringList({"Showing compressed plot (N>800), export as SVG or PDF for full resolution"}));
    EXPECT_EQ(w->PaintBox1->bitmap().width(), 8100);
    // The compressed tree asks for its smaller font; the render may draw
    // smaller still where that gives every leaf its name.
    EXPECT_FLOAT_EQ(askedfontsize(*w->PaintBox1->grc()), 10.375f);
    EXPECT_LE(w->PaintBox1->grc()->fontsize, 10.375f);
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Line) {
            EXPECT_TRUE(o.width == 0.5 || o.width == 1.0);
        }
    w->close();
}
