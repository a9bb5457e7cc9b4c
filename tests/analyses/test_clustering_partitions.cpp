#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "analyses/clustering/kmeansUnit.h"
#include "analyses/clustering/kmedoidsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "forms/silhouette.h"
#include "forms/virtualGrid.h"
#include "graph/grcolors.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/distances.h"
#include "numlib/parallel.h"
#include "numlib/rtlrandom.h"
#include "platform/eventloop.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

// Twelve points in the plane: three clear groups and two points between them.
const std::vector<std::vector<double>> X = {{1.0, 1.2}, {1.5, 0.8}, {0.7, 1.9}, {1.9, 1.4}, {5.1, 5.3}, {5.8, 4.7},
                                            {4.6, 5.9}, {9.2, 1.1}, {8.7, 0.4}, {9.9, 1.6}, {3.0, 3.1}, {6.5, 2.2}};
constexpr int NX = 12;

TarrayDD rowsmatrix(const std::vector<std::vector<double>>& rows) {
    TarrayDD m(rows.size() + 1, rows[0].size() + 1, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) m[i + 1][j + 1] = rows[i][j];
    return m;
}

TarrayDD distmatrix(const std::vector<std::vector<double>>& rows, DistIndex index) {
    TarrayDD d;
    int err = 0;
    indexmatrix(rowsmatrix(rows), d, static_cast<int>(rows.size()), static_cast<int>(rows[0].size()), index,
                DistForm::Distance, err, true);
    EXPECT_EQ(err, 0);
    return d;
}

// Centres [variable][slot] at the given rows.
TarrayDD centresat(const std::vector<std::vector<double>>& rows, std::initializer_list<int> at) {
    TarrayDD c(rows[0].size() + 1, at.size() + 1, 0.0);
    int k = 1;
    for (int r : at) {
        for (std::size_t v = 0; v < rows[0].size(); ++v) c[v + 1][static_cast<std::size_t>(k)] = rows[r - 1][v];
        ++k;
    }
    return c;
}

TarrayI ints(std::initializer_list<int> v) { return TarrayI::fromRange(v.begin(), v.end()); }

}  // namespace

// ---- k-means ----------------------------------------------------------------

TEST(KmeansCompute, LloydPassesFromFixedCentresAgainstR) {
    const TarrayDD data = rowsmatrix(X);
    const struct {
        std::initializer_list<int> start;
        std::vector<int> cluster;
        double wgss;
        std::vector<double> centre1;
    } cases[] = {
        // R: k <- kmeans(X, centers=X[c(1,5,8),], algorithm="Lloyd", iter.max=100)
        //    k$cluster; k$tot.withinss; k$centers[1,]
        {{1, 5, 8}, {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 1, 3}, 16.0376666666667, {1.62, 1.68}},
        // R: the same from X[c(1,2,3),], a start inside one group that must move
        {{1, 2, 3}, {1, 1, 1, 1, 3, 3, 3, 2, 2, 2, 3, 2}, 18.2875, {1.275, 1.325}},
    };
    for (const auto& c : cases) {
        const KmeansResult r = kmeansiterate(data, NX, 2, 3, centresat(X, c.start));
        for (int i = 1; i <= NX; ++i) EXPECT_EQ(r.c[i], c.cluster[static_cast<std::size_t>(i - 1)]) << i;
        EXPECT_NEAR(r.wgss, c.wgss, 1e-10);
        // R: k$totss
        EXPECT_NEAR(r.totss, 156.389166666667, 1e-10);
        EXPECT_NEAR(r.centres[1][1], c.centre1[0], 1e-12);
        EXPECT_NEAR(r.centres[2][1], c.centre1[1], 1e-12);
    }
}

TEST(KmeansCompute, InitialCentresSkipZeroRowsAndRepeatedRows) {
    // Draws are scripted: each call returns the next row number minus 1.
    auto script = [](std::vector<int> rows, int* count) {
        return [rows, count](int) { return rows[static_cast<std::size_t>((*count)++) % rows.size()] - 1; };
    };
    const std::vector<std::vector<double>> rows = {{0, 0}, {1, 2}, {3, 4}};
    const TarrayDD data = rowsmatrix(rows);
    int count = 0;
    // The zero row lies on an unfilled slot; row 2 repeats centre 1.
    TarrayDD c = kmeansinitialcentres(data, 3, 2, 2, script({1, 2, 2, 1, 3}, &count));
    EXPECT_EQ(count, 5);
    EXPECT_EQ(c[1][1], 1);
    EXPECT_EQ(c[2][1], 2);
    EXPECT_EQ(c[1][2], 3);
    EXPECT_EQ(c[2][2], 4);

    // One cluster takes the first row drawn, the zero row too.
    count = 0;
    c = kmeansinitialcentres(data, 3, 2, 1, script({1, 2}, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(c[1][1], 0);

    // Fewer distinct rows than clusters: the second centre gives up after
    // 1,000,001 draws and takes the last row drawn.
    const std::vector<std::vector<double>> same = {{1, 1}, {1, 1}, {1, 1}};
    count = 0;
    c = kmeansinitialcentres(rowsmatrix(same), 3, 2, 2, script({2, 3}, &count));
    EXPECT_EQ(count, 1 + 1000001);
    EXPECT_EQ(c[1][2], 1);
}

TEST(KmeansCompute, OneClusterAndEmptyClusters) {
    const std::vector<std::vector<double>> line = {{0}, {1}, {10}, {11}};
    const TarrayDD data = rowsmatrix(line);
    KmeansResult r = kmeansiterate(data, 4, 1, 1, centresat(line, {3}));
    EXPECT_EQ(r.passes, 1);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.c[i], 1);
    // R: sum((c(0,1,10,11) - 5.5)^2) = 101
    EXPECT_NEAR(r.wgss, 101, 1e-12);
    EXPECT_NEAR(r.totss, 101, 1e-12);

    // A centre that no row is nearest to keeps its place and its count is 0.
    TarrayDD start(2, 3, 0.0);
    start[1][1] = 0.5;
    start[1][2] = 100;
    r = kmeansiterate(data, 4, 1, 2, start);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.c[i], 1);
    EXPECT_EQ(r.counts[2], 0);
    EXPECT_EQ(r.centres[1][2], 100);
    EXPECT_NEAR(r.wgss, 101, 1e-12);
}

TEST(KmeansCompute, SameSeedSamePartition) {
    const TarrayDD data = rowsmatrix(X);
    rtlRandSeed(7);
    const KmeansResult a = computekmeans(data, NX, 2, 4);
    rtlRandSeed(7);
    const KmeansResult b = computekmeans(data, NX, 2, 4);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.wgss, b.wgss);
}

// ---- Silhouette -------------------------------------------------------------

TEST(Silhouette, AgainstRWhereNoClusterIsASingleton) {
    const TarrayDD d = distmatrix(X, DistIndex::Euclidean);
    const auto dist = [&](int i, int j) { return d[i][j]; };
    // R: silhouette(c(1,1,1,1,2,2,2,3,3,3,1,3), dist(X))[, "sil_width"]
    const double expected[] = {0.7841426625312196, 0.7661637342700302, 0.7340467310715155, 0.7580794354948505,
                               0.8311061978041250, 0.7069552820087164, 0.7612445674664675, 0.7346263901432574,
                               0.7021090803598248, 0.6665936007593184, 0.2000264228516914, 0.0931778714397323};
    const TarrayD s = silhouettevalues(NX, 3, ints({1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 1, 3}), dist);
    for (int i = 1; i <= NX; ++i) EXPECT_NEAR(s[i], expected[i - 1], 1e-12) << i;
    // R: mean(...)
    EXPECT_NEAR(silhouetteaverage(s, NX), 0.644855998016729, 1e-12);

    // Item 12 alone in its cluster has no a(i) and gets 0, as defined (it
    // read 1, calling a singleton perfectly clustered and raising the mean).
    // R: silhouette(pam(dist(X), 4)$clustering, dist(X))[, "sil_width"]
    const TarrayD s4 = silhouettevalues(NX, 4, ints({1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 1, 4}), dist);
    const double expected4[] = {0.772705164779089, 0.736750877584639, 0.734046731071516, 0.733997625146205,
                                0.749670101754228, 0.495597381767727, 0.702105494384683, 0.704942677553307,
                                0.550174469515439, 0.629650593100351, 0.200026422851691, 0};
    for (int i = 1; i <= NX; ++i) EXPECT_NEAR(s4[i], expected4[i - 1], 1e-12) << i;
    // The mean of the twelve values above, by hand: 7.2089...; / 12.
    double sum = 0;
    for (double v : expected4) sum += v;
    EXPECT_NEAR(silhouetteaverage(s4, NX), sum / NX, 1e-12);
}

// The items are shared among the cores: each one's sums keep their order,
// so every thread count gives the same values to the last bit.
TEST(Silhouette, EveryThreadCountGivesTheSameValues) {
    const int n = 300;
    const auto dist = [](int i, int j) { return std::fabs(std::sin(1.7 * i) * 10 - std::sin(1.7 * j) * 10) + (i == j ? 0 : 0.1); };
    TarrayI c(n + 1);
    for (int i = 1; i <= n; ++i) c[i] = 1 + (i * 7) % 5;
    setparallelthreads(1);
    const TarrayD serial = silhouettevalues(n, 6, c, dist);
    for (int threads : {2, 8}) {
        setparallelthreads(threads);
        const TarrayD parallel = silhouettevalues(n, 6, c, dist);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(parallel[i], serial[i]) << threads << " threads, item " << i;
    }
    setparallelthreads(0);
}

TEST(Silhouette, OneClusterTiesAndEmptyClusters) {
    // Points 0, 1, 3 on a line.
    const auto dist = [](int i, int j) {
        const double p[] = {0, 0, 1, 3};
        return std::fabs(p[i] - p[j]);
    };
    // One cluster, or one with members: no item has another cluster to be
    // compared with, and the silhouette is undefined (it read 1 - a/2^31).
    // R: silhouette(rep(1L, 3), dist(c(0, 1, 3))) is NA.
    TarrayD s = silhouettevalues(3, 1, ints({1, 1, 1}), dist);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(ismissing(s[i])) << i;
    EXPECT_TRUE(ismissing(silhouetteaverage(s, 3)));
    s = silhouettevalues(3, 4, ints({2, 2, 2}), dist);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(ismissing(s[i])) << i;
    // {0, 1} and {3}: item 2 has a = 1 and b = 2; cluster 3 has no members;
    // item 3 is alone in its cluster: 0.
    s = silhouettevalues(3, 3, ints({1, 1, 2}), dist);
    EXPECT_DOUBLE_EQ(s[2], 0.5);
    EXPECT_DOUBLE_EQ(s[1], 1 - 1.0 / 3);
    EXPECT_EQ(s[3], 0);
    // {0, 3} and {1}: item 1 has a = 3, b = 1; item 2 (alone) has b = 1.5.
    s = silhouettevalues(3, 2, ints({1, 2, 1}), dist);
    EXPECT_DOUBLE_EQ(s[1], 1.0 / 3 - 1);
    // Equal mean distances to its own and the other cluster: s = 0.
    const auto square = [](int i, int j) { return i == j ? 0.0 : 1.0; };
    s = silhouettevalues(4, 2, ints({1, 1, 2, 2}), square);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s[i], 0);
}

// ---- k-medoids --------------------------------------------------------------

TEST(KmedoidsCompute, BuildAndSwapAgainstR) {
    const struct {
        DistIndex index;
        int k;
        std::set<int> medoids;
        std::vector<int> medoidof;  // each row's medoid
        double totaldev;
    } cases[] = {
        // R: p <- pam(dist(X), k=3); p$id.med; p$id.med[p$clustering]; p$objective["swap"] * 12
        // (the build gives 16.4509726446781; the swaps must improve it)
        {DistIndex::Euclidean, 3, {4, 5, 8}, {4, 4, 4, 4, 5, 5, 5, 8, 8, 8, 4, 8}, 11.3068307881049},
        // R: pam(dist(X), k=4)
        {DistIndex::Euclidean, 4, {4, 5, 8, 12}, {4, 4, 4, 4, 5, 5, 5, 8, 8, 8, 4, 12}, 8.39135484068223},
        // R: pam(X, k=2, metric="manhattan")
        {DistIndex::Manhattan, 2, {4, 12}, {4, 4, 4, 4, 12, 12, 12, 12, 12, 12, 4, 12}, 31.7},
    };
    for (const auto& c : cases) {
        const TarrayDD d = distmatrix(X, c.index);
        const KmedoidsResult r = computekmedoids(d, NX, c.k);
        std::set<int> medoids;
        for (int s = 1; s <= c.k; ++s) medoids.insert(r.mm[s]);
        EXPECT_EQ(medoids, c.medoids);
        for (int p = 1; p <= NX; ++p)
            EXPECT_EQ(r.mm[r.clustering[p]], c.medoidof[static_cast<std::size_t>(p - 1)]) << p;
        EXPECT_NEAR(r.totaldev, c.totaldev, 1e-10);
    }
}

// Three thousand rows: more candidates than one block of the sums, so the
// blocks' sums and the slot table must give R's medoids exactly.
TEST(KmedoidsCompute, ManyRowsAgainstR) {
    constexpr int n = 3000;
    std::vector<std::vector<double>> pts;
    for (int i = 1; i <= n; ++i)
        pts.push_back({std::sin(i * 1.3) * 10 + (i % 4) * 15, std::cos(i * 0.7) * 8 + (i % 3) * 12});
    const TarrayDD d = distmatrix(pts, DistIndex::Euclidean);
    // R: i <- 1:3000; X <- cbind(sin(i*1.3)*10 + (i %% 4)*15, cos(i*0.7)*8 + (i %% 3)*12)
    //    p <- pam(dist(X), k); sort(p$id.med); p$objective["swap"] * 3000
    const struct {
        int k;
        std::set<int> medoids;
        double totaldev;
    } cases[] = {
        {5, {154, 1551, 1559, 1568, 1797}, 26598.708864249336},
        {12, {148, 183, 380, 589, 763, 1198, 1523, 1702, 2097, 2561, 2642, 2799}, 16046.388919326006},
    };
    for (const auto& c : cases) {
        const KmedoidsResult r = computekmedoids(d, n, c.k);
        std::set<int> medoids;
        for (int s = 1; s <= c.k; ++s) medoids.insert(r.mm[s]);
        EXPECT_EQ(medoids, c.medoids) << c.k;
        EXPECT_NEAR(r.totaldev, c.totaldev, 1e-7) << c.k;
    }
}

TEST(KmedoidsCompute, OneClusterAllClustersAndTies) {
    const TarrayDD d = distmatrix(X, DistIndex::Euclidean);
    // One cluster: the row of the smallest sum of distances, no swap.
    KmedoidsResult r = computekmedoids(d, NX, 1);
    int best = 1;
    double bestsum = 1e300;
    for (int i = 1; i <= NX; ++i) {
        double s = 0;
        for (int j = 1; j <= NX; ++j) s += d[j][i];
        if (s < bestsum) bestsum = s, best = i;
    }
    EXPECT_EQ(r.mm[1], best);
    EXPECT_EQ(r.swaps, 0);
    EXPECT_NEAR(r.totaldev, bestsum, 1e-12);
    for (int p = 1; p <= NX; ++p) EXPECT_EQ(r.clustering[p], 1);

    // Every row a medoid: no candidate for a swap, deviation 0, each row in
    // its own slot.
    r = computekmedoids(d, NX, NX);
    EXPECT_EQ(r.totaldev, 0);
    EXPECT_EQ(r.swaps, 0);
    for (int p = 1; p <= NX; ++p) EXPECT_EQ(r.mm[r.clustering[p]], p);

    // Four corners of a square: every sum is equal, rows 2 and 3 have the
    // same gain, so the earliest rows win; every swap leaves the deviation
    // unchanged (T = 0) and is not made.
    const std::vector<std::vector<double>> corners = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const TarrayDD q = distmatrix(corners, DistIndex::Euclidean);
    r = computekmedoids(q, 4, 2);
    EXPECT_EQ(r.mm[1], 1);
    EXPECT_EQ(r.mm[2], 2);
    EXPECT_EQ(r.swaps, 0);
    // Row 3 is nearest to row 1, row 4 to row 2.
    EXPECT_EQ(r.clustering[3], 1);
    EXPECT_EQ(r.clustering[4], 2);
    EXPECT_NEAR(r.totaldev, 2, 1e-12);
}

// ---- The windows ------------------------------------------------------------

namespace {

class PartitionWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(const std::vector<std::vector<double>>& rows) {
        TSheet& s = form->currentSheet();
        for (std::size_t j = 0; j < rows[0].size(); ++j) s.setCell(4 + static_cast<int>(j), 2, "v" + std::to_string(j));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            s.setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
            for (std::size_t j = 0; j < rows[i].size(); ++j)
                s.setCell(4 + static_cast<int>(j), 3 + static_cast<int>(i),
                          ismissing(rows[i][j]) ? std::string("?") : QString::number(rows[i][j]).toStdString());
        }
        s.selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    }
    static int bars(grpaintbox* box) {
        int n = 0;
        if (grcontextP g = box->grc())
            for (const grobject& o : g->grobjects) n += o.otyp == otype::Rec;
        return n;
    }
    QString num(double x) const { return myfloat(x, 5, 2, form->decimalsep); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(PartitionWindows, KmeansFillsGridLabelsAndSilhouette) {
    fill(X);
    auto* w = openform<TkmeansForm>(form.get());
    w->seedCombo->setCurrentIndex(3);  // seeds before any data: nothing computed
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "k-means clustering");
    EXPECT_FALSE(w->computeButton->isEnabled());
    EXPECT_EQ(w->groupSpin->maximum(), NX);
    EXPECT_EQ(gridcell(w->kmeansGrid, 0, 0), "Item");
    EXPECT_EQ(gridcell(w->kmeansGrid, 1, 0), "Cluster");
    EXPECT_EQ(gridcell(w->kmeansGrid, 0, 5), "r5");
    EXPECT_EQ(gridcell(w->kmeansGrid, 1, 5), QString::number(w->result().c[5]));
    const KmeansResult& r = w->result();
    EXPECT_EQ(w->wgssLabel->text(), num(r.wgss));
    EXPECT_EQ(w->fLabel->text(), num((r.totss - r.wgss) / r.wgss));
    EXPECT_EQ(w->varLabel->text(), num((r.totss - r.wgss) * 100 / r.totss));
    EXPECT_EQ(w->silLabel->text(), num(silhouetteaverage(w->sil, NX)));

    // Silhouette table: cluster by cluster, decreasing within each.
    EXPECT_EQ(gridcell(w->silhouetteGrid, 2, 0), "Silhouette");
    int bar = 0;
    for (int row = 1; row <= NX; ++row) {
        const int k = gridcell(w->silhouetteGrid, 1, row).toInt();
        const int item = gridcell(w->silhouetteGrid, 0, row).mid(1).toInt();
        EXPECT_EQ(r.c[item], k);
        EXPECT_EQ(gridcell(w->silhouetteGrid, 2, row), num(w->sil[item]));
        if (row > 1 && gridcell(w->silhouetteGrid, 1, row - 1).toInt() == k) {
            const int prev = gridcell(w->silhouetteGrid, 0, row - 1).mid(1).toInt();
            EXPECT_GE(w->sil[prev], w->sil[item]);
        }
        bar += w->sil[item] != 0;
    }
    EXPECT_EQ(bars(w->PaintBox1), bar);

    // The seed entry chosen anew gives the same partition; a larger number
    // of clusters drops to the number of rows.
    const TarrayI first = r.c;
    w->seedCombo->setCurrentIndex(0);
    EXPECT_TRUE(w->computeButton->isEnabled());
    w->seedCombo->setCurrentIndex(3);
    EXPECT_EQ(w->result().c, first);
    w->groupSpin->setValue(50);
    EXPECT_EQ(w->groupSpin->value(), NX);
    // As many clusters as distinct rows: WGSS 0.
    EXPECT_EQ(w->fLabel->text(), "inf");
    EXPECT_EQ(w->varLabel->text(), "100");
    w->groupSpin->setValue(1);
    EXPECT_EQ(w->fLabel->text(), "0");
    EXPECT_EQ(w->varLabel->text(), "0");
    EXPECT_EQ(w->silLabel->text(), "NA (one cluster)");
    // Row labels: one per item, coloured.
    w->ylabelsCheck->setChecked(true);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->ylabelstringlist.size(), NX);
    EXPECT_TRUE(w->PaintBox1->grc()->ylabels);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

namespace {

// The silhouette's bars as the table lists the items: for row k from the
// top, the bar of that item's value (none for 0) one unit high, ending a
// tenth below the next, in its cluster's colour; compared with the bars
// the graph holds, as (bottom, left, right, colour).
using Bar = std::tuple<double, double, double, TColor>;
std::vector<Bar> barsofgraph(const grcontext& g) {
    std::vector<Bar> v;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Rec) v.emplace_back(o.y1, o.x1, o.x2, o.Color);
    std::sort(v.begin(), v.end());
    return v;
}
std::vector<Bar> barsoftable(const TkmeansForm& w, int n) {
    const std::vector<TColor> colours = getpalette(w.nc, w.PaintBox1->grc()->discretecolorscheme);
    std::vector<Bar> v;
    for (int row = 1; row <= n; ++row) {
        const int item = gridcell(w.silhouetteGrid, 0, row).mid(1).toInt();
        const int k = gridcell(w.silhouetteGrid, 1, row).toInt();
        const double s = w.sil[item];
        if (s != 0) v.emplace_back(n - row, std::min(s, 0.0), std::max(s, 0.0), colours[static_cast<std::size_t>(k - 1)]);
    }
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// The bars are made on the pool with the silhouette and taken into the
// graph: each stands where the table lists its item, also after a new
// number of clusters; made again for the row names, they are the same.
TEST_F(PartitionWindows, KmeansSilhouetteBarsFollowTheTable) {
    fill(X);
    auto* w = openform<TkmeansForm>(form.get());
    w->seedCombo->setCurrentIndex(2);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    for (int clusters : {2, 3}) {
        SCOPED_TRACE(clusters);
        w->groupSpin->setValue(clusters);
        ASSERT_NE(w->PaintBox1->grc(), nullptr);
        const std::vector<Bar> made = barsofgraph(*w->PaintBox1->grc());
        EXPECT_EQ(made, barsoftable(*w, NX));
        w->ylabelsCheck->setChecked(true);
        EXPECT_EQ(barsofgraph(*w->PaintBox1->grc()), made);
        w->ylabelsCheck->setChecked(false);
    }

    // A stop while the bars are made makes none: the plot then draws those
    // of the partition on view.
    const std::vector<Bar> shown = barsofgraph(*w->PaintBox1->grc());
    const TarrayI other(static_cast<std::size_t>(NX) + 1, 1);
    const TarrayD flat(static_cast<std::size_t>(NX) + 1, 0.5);
    EXPECT_THROW(w->makesilhouettebars(other, flat, [](int) { throw ComputationStopped(); }), ComputationStopped);
    w->plotsilhouette();
    EXPECT_EQ(barsofgraph(*w->PaintBox1->grc()), shown);
    w->close();
}

// Seventy items: the silhouette's axis of items is numbered in whole
// items (it read 7.5, 15.0, 22.5, ...).
TEST_F(PartitionWindows, SilhouetteAxisCountsWholeItems) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 70; ++i) rows.push_back({(i % 2) * 5 + 0.01 * i, (i % 2) * 4 + 0.02 * (i % 9)});
    fill(rows);
    auto* w = openform<TkmeansForm>(form.get());
    w->seedCombo->setCurrentIndex(2);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->TabControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    grcontext& g = *w->PaintBox1->grc();
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    const std::vector<axistick> ticks = axisticks(g, false, QFontMetricsF(grfont(g), g.bitmap));
    ASSERT_GE(ticks.size(), 3u);
    for (const axistick& t : ticks) EXPECT_EQ(t.value, std::round(t.value)) << t.label.toStdString();
    w->close();
}

// Rows all alike: no spread to split, so no F ratio or share explained
// (it read "inf" and "100").
TEST_F(PartitionWindows, KmeansOnRowsAllAlikeShowsNoRatio) {
    fill(std::vector<std::vector<double>>(8, {4, 1.5}));
    auto* w = openform<TkmeansForm>(form.get());
    w->execute();
    EXPECT_EQ(w->wgssLabel->text(), num(0));
    EXPECT_EQ(w->fLabel->text(), "NA");
    EXPECT_EQ(w->varLabel->text(), "NA");
    // Every row falls in one cluster, which has no other to be compared
    // with: no silhouette (it read 1 for every row), no bar, NA in the table.
    EXPECT_EQ(w->silLabel->text(), "NA (one cluster)");
    EXPECT_EQ(bars(w->PaintBox1), 0);
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(gridcell(w->silhouetteGrid, 2, row), "NA") << row;
    w->close();
}

// An item alone in its cluster has no mean distance to its own cluster and
// a silhouette of 0, which the table shows and the plot draws as no bar: two
// rows in two clusters read 1 each, a perfect clustering, and drew two full
// bars. Expected values by hand from s = 1 - a/b (a: mean distance to the
// own cluster's other members, b: to the nearest other cluster).
TEST_F(PartitionWindows, KmeansSingletonsHaveSilhouetteZero) {
    const struct {
        const char* what;
        std::vector<std::vector<double>> rows;
        int clusters;
        std::vector<double> silhouette;  // by row
        double average;
    } cases[] = {
        {"two rows, two clusters", {{0, 0}, {3, 4}}, 2, {0, 0}, 0},
        // {r1, r2} and {r3}: r1 a = 1, b = 10, s = 0.9; r2 a = 1, b = 9,
        // s = 8/9; r3 alone: 0. Mean (0.9 + 8/9) / 3.
        {"a pair and a singleton", {{0, 0}, {1, 0}, {10, 0}}, 2, {0.9, 8.0 / 9, 0}, (0.9 + 8.0 / 9) / 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill(c.rows);  // the second table covers the first
        auto* w = openform<TkmeansForm>(form.get());
        w->seedCombo->setCurrentIndex(2);
        w->execute();
        w->groupSpin->setValue(c.clusters);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        ASSERT_EQ(w->nc, c.clusters);
        const int n = static_cast<int>(c.rows.size());
        EXPECT_EQ(w->silLabel->text(), num(c.average));
        int nonzero = 0;
        for (int row = 1; row <= n; ++row) {
            const int item = gridcell(w->silhouetteGrid, 0, row).mid(1).toInt();
            ASSERT_GE(item, 1);
            ASSERT_LE(item, n);
            const double s = c.silhouette[static_cast<std::size_t>(item - 1)];
            EXPECT_EQ(gridcell(w->silhouetteGrid, 2, row), num(s)) << "r" << item;
            nonzero += s != 0;
        }
        EXPECT_EQ(bars(w->PaintBox1), nonzero);
        w->close();
    }
}

TEST_F(PartitionWindows, KmeansTakesMissingValuesAsColumnMeans) {
    std::vector<std::vector<double>> rows = X;
    rows[2][1] = MISSING;
    fill(rows);
    auto* w = openform<TkmeansForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    double mean = 0;
    for (int i = 0; i < NX; ++i)
        if (i != 2) mean += X[static_cast<std::size_t>(i)][1];
    EXPECT_NEAR(w->data()->arr[3][2], mean / 11, 1e-12);
    w->close();
}

TEST_F(PartitionWindows, KmedoidsShowsTotalDeviationAndKeepsResultsAfterAFailure) {
    fill(X);
    auto* w = openform<TkmedoidsForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "k-medoids clustering");
    EXPECT_EQ(w->corrCombo->count(), 25);
    EXPECT_EQ(w->corrCombo->currentText(), "Euclidean");
    // R: pam(dist(X), k=2)$objective["swap"] * 12 is checked through the
    // compute half; the label shows what it found.
    EXPECT_EQ(w->wgssLabel->text(), num(w->result().totaldev));
    w->groupSpin->setValue(3);
    ASSERT_TRUE(waitidle(w));
    // R: pam(dist(X), k=3)$objective["swap"] * 12
    EXPECT_EQ(w->wgssLabel->text(), num(11.3068307881049));
    EXPECT_EQ(gridcell(w->kmedoidsGrid, 1, 0), "Cluster");
    const QString grid = gridcell(w->kmedoidsGrid, 1, 12), label = w->silLabel->text();
    const int bars0 = bars(w->PaintBox1);

    // Jukes-Cantor is undefined for these values: its message, then the
    // window's, and nothing changes.
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::JukesCantor));
    ASSERT_TRUE(waitidle(w));
    ASSERT_EQ(dialogs().texts().size(), 2);
    EXPECT_EQ(dialogs().texts().back(), "Error in distance computation");
    EXPECT_EQ(w->wgssLabel->text(), num(11.3068307881049));
    EXPECT_EQ(gridcell(w->kmedoidsGrid, 1, 12), grid);
    EXPECT_EQ(w->silLabel->text(), label);
    EXPECT_EQ(bars(w->PaintBox1), bars0);
    w->close();
}
