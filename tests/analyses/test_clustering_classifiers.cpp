#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analyses/clustering/dbscanUnit.h"
#include "analyses/clustering/knnUnit.h"
#include "analyses/clustering/naivebayesUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

TarrayDD euclid(const std::vector<std::array<double, 2>>& p) {
    const int m = static_cast<int>(p.size());
    TarrayDD d(m + 1, m + 1, 0.0);
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j)
            d[i][j] = std::hypot(p[i - 1][0] - p[j - 1][0], p[i - 1][1] - p[j - 1][1]);
    return d;
}

// Row 1 is a border row of the first cluster that is met before any of its
// core rows; rows 11..14 are noise.
const std::vector<std::array<double, 2>> DB = {{1.6, 1.5}, {1, 1},     {1.2, 1.1}, {0.9, 1.3}, {1.1, 0.8},
                                               {1.3, 1.2}, {5, 5},     {5.2, 5.1}, {4.9, 5.3}, {5.1, 4.8},
                                               {3, 3},     {9, 0},     {5.6, 5.6}, {8, 8}};

// R: set.seed(7); tr <- round(rbind(matrix(rnorm(16,0,1),ncol=2), matrix(rnorm(16,1.2,1),ncol=2)),2);
//    te <- round(matrix(rnorm(8,0.6,1),ncol=2),2); groups 1 (rows 1..8) and 2 (rows 9..16)
const std::vector<std::array<double, 2>> KT = {{2.29, 0.15}, {-1.2, 2.19}, {-0.69, 0.36}, {-0.41, 2.72},
                                               {-0.97, 2.28}, {-0.95, 0.32}, {0.75, 1.9},  {-0.12, 0.47},
                                               {0.31, 2.47}, {0.89, 1.38},  {1.2, 1.95},   {2.19, 1.79},
                                               {2.04, 0.22}, {1.91, 0.92},  {2.51, 0.33},  {-0.19, 1.92}};
const std::vector<std::array<double, 2>> KQ = {{0.71, 1.6}, {0.52, -0.51}, {0.18, 0.46}, {0.04, 0.91}};

// The training rows followed by the query rows, with MISSING_INT groups.
void knnfixture(TarrayDD& dist, TarrayI& groups) {
    std::vector<std::array<double, 2>> all = KT;
    all.insert(all.end(), KQ.begin(), KQ.end());
    dist = euclid(all);
    groups.setlength(21, 0);
    for (int i = 1; i <= 20; ++i) groups[i] = i <= 8 ? 1 : i <= 16 ? 2 : MISSING_INT;
}

class ClassSheet : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Columns 1..3 hold colour, symbol and row name; the group column (when
    // given) is column 4 and the data follow.
    void fill(const std::vector<std::string>& groups, const std::vector<std::vector<double>>& rows) {
        const bool grouped = !groups.empty();
        const int first = grouped ? 5 : 4;
        if (grouped) {
            sheet().setCell(4, 1, "Group");
            sheet().setCell(4, 2, "Class");
        }
        const int nc = static_cast<int>(rows[0].size());
        for (int j = 0; j < nc; ++j) sheet().setCell(first + j, 2, "v" + std::to_string(j + 1));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            sheet().setCell(3, 3 + i, "r" + std::to_string(i + 1));
            if (grouped) sheet().setCell(4, 3 + i, groups[i]);
            for (int j = 0; j < nc; ++j)
                sheet().setCell(first + j, 3 + i, QString::number(rows[i][j], 'g', 17).toStdString());
        }
        sheet().selectRange(4, 3, first + nc - 1, 2 + static_cast<int>(rows.size()));
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// ---- DBSCAN ---------------------------------------------------------------------

TEST(Dbscan, ClustersBorderRowsNoiseAndKDistancesAgainstR) {
    const TarrayDD d = euclid(DB);
    // R (by hand, the expansion in row order, D <- as.matrix(dist(X))): labels with eps 0.45, MinPts 4
    const int expected[] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, -1, -1, -1, -1};
    for (int minpts : {4, 3}) {
        const DbscanResult r = dbscan(d, 14, 0.45, minpts);
        EXPECT_EQ(r.clusters, 2);
        EXPECT_EQ(r.noise, 4);
        for (int i = 1; i <= 14; ++i) EXPECT_EQ(r.labels[i], expected[i - 1]) << "row " << i << " minpts " << minpts;
    }
    // R: sort(apply(D, 1, function(r) sort(r)[4-1]))
    const double kd[] = {0.223606797749979, 0.223606797749979, 0.223606797749979, 0.316227766016838,
                         0.316227766016838, 0.316227766016838, 0.360555127546399, 0.360555127546399,
                         0.360555127546399, 0.565685424949238, 0.76157731058639,  2.47588368062799,
                         4.03112887414927,  6.36003144646314};
    const DbscanResult r = dbscan(d, 14, 0.45, 4);
    for (int i = 1; i <= 14; ++i) EXPECT_NEAR(r.kdist[i], kd[i - 1], 1e-12);
    // R: max(D)
    EXPECT_NEAR(largestdistance(d, 14), 9.9724620831568, 1e-12);
}

TEST(Dbscan, EpsilonZeroKeepsOnlyGroupsOfIdenticalRows) {
    const TarrayDD d = euclid({{1, 1}, {2, 2}, {1, 1}, {1, 1}, {3, 0}, {2, 2}});
    const DbscanResult r = dbscan(d, 6, 0, 3);
    EXPECT_EQ(r.clusters, 1);
    EXPECT_EQ(r.noise, 3);
    const int expected[] = {1, -1, 1, 1, -1, -1};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(r.labels[i], expected[i - 1]);
    // Row 1 lies within Epsilon of core rows of both clusters: it is noise
    // first, then taken by the cluster that reaches it first; the second
    // cluster is numbered by its first core row (row 6).
    // R (the same expansion by hand): x <- c(0.5, 0.2, 0.25, 0.3, 0.36, 0.64, 0.7, 0.75, 0.8),
    //   eps 0.155, MinPts 4: 1 1 1 1 1 2 2 2 2
    const TarrayDD e =
        euclid({{0.5, 0}, {0.2, 0}, {0.25, 0}, {0.3, 0}, {0.36, 0}, {0.64, 0}, {0.7, 0}, {0.75, 0}, {0.8, 0}});
    const DbscanResult s = dbscan(e, 9, 0.155, 4);
    EXPECT_EQ(s.clusters, 2);
    EXPECT_EQ(s.noise, 0);
    const int labels[] = {1, 1, 1, 1, 1, 2, 2, 2, 2};
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(s.labels[i], labels[i - 1]) << "row " << i;
}

// The K-distance as first computed: the smallest remaining distance of the
// row taken minpts - 1 times (the last of equal ones), each taken one set to
// the missing value.
double repeatedminimum(const TarrayDD& dist, int m, int i, int minpts) {
    std::vector<double> row(m + 1);
    for (int j = 1; j <= m; ++j) row[j] = dist[i][j];
    double last = 0;
    for (int t = 1; t <= minpts - 1; ++t) {
        double best = MISSING;
        int at = 1;
        for (int j = 1; j <= m; ++j)
            if (row[j] <= best) {
                best = row[j];
                at = j;
            }
        last = best;
        row[at] = MISSING;
    }
    return last;
}

// The selection that replaced the repeated search gives the same K-distances
// on random matrices with many ties, missing and overlarge entries, entries
// that are not numbers, and MinPts beyond the number of rows.
TEST(Dbscan, KDistancesEqualTheRepeatedMinimumSearch) {
    std::uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int trial = 0; trial < 40; ++trial) {
        const int m = 3 + static_cast<int>(next() % 30);
        TarrayDD d(m + 1, m + 1, 0.0);
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) {
                const unsigned kind = next() % 20;
                d[i][j] = kind == 0   ? MISSING
                          : kind == 1 ? 3e12
                          : kind == 2 && trial % 2 ? std::nan("")
                                                   : static_cast<double>(next() % 7);
            }
        for (int minpts : {1, 2, 3, m / 2 + 1, m, m + 2}) {
            std::vector<double> expected;
            for (int i = 1; i <= m; ++i) expected.push_back(repeatedminimum(d, m, i, minpts));
            std::sort(expected.begin(), expected.end());
            const DbscanResult r = dbscan(d, m, 2.5, minpts);
            for (int i = 1; i <= m; ++i)
                EXPECT_EQ(r.kdist[i], expected[static_cast<std::size_t>(i - 1)])
                    << "trial " << trial << " m " << m << " minpts " << minpts << " rank " << i;
        }
    }
}

TEST_F(ClassSheet, DbscanWindowSuggestsAndComputesOnlyOnRequest) {
    std::vector<std::vector<double>> rows;
    for (const auto& p : DB) rows.push_back({p[0], p[1]});
    fill({}, rows);
    QPointer<TdbscanForm> w = openform<TdbscanForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    // 2 n = 4 against m div 4 = 3: MinPts 3, the lower end of its range 3..14.
    EXPECT_EQ(w->minPts, 3);
    EXPECT_EQ(w->minptsNumber->value(), 3);
    EXPECT_EQ(w->minptsNumber->maximum(), 14);
    EXPECT_NEAR(w->epsilonNumberBox->value(), 0.99724620831568, 1e-6);
    EXPECT_EQ(w->clustersLabel->text(), "-");
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);

    w->epsilonNumberBox->setValue(0.45);
    w->minptsNumber->setValue(4);
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(w->clustersLabel->text(), "2");
    EXPECT_EQ(w->noiseLabel->text(), "4");
    EXPECT_EQ(w->dbscanGrid->rowCount(), 15);
    EXPECT_EQ(gridcell(w->dbscanGrid, 1, 0), "Cluster");
    EXPECT_EQ(gridcell(w->dbscanGrid, 0, 1), "r1");
    EXPECT_EQ(gridcell(w->dbscanGrid, 1, 1), "1");
    EXPECT_EQ(gridcell(w->dbscanGrid, 1, 14), "-1");
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "K-distance rank");
    EXPECT_FALSE(w->PaintBox1->grc()->grobjects.empty());

    // A new index only refreshes Epsilon. R: max(dist(X, "manhattan")) = 14.1
    w->corrCombo->setCurrentIndex(3);
    ASSERT_TRUE(waitidle(w));
    EXPECT_NEAR(w->epsilonNumberBox->value(), 1.41, 1e-6);
    EXPECT_EQ(w->clustersLabel->text(), "2");
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

// ---- k nearest neighbours --------------------------------------------------------

TEST(Knn, WeightsFollowTheirRules) {
    const TarrayD d = TarrayD::fromValues({0.5, 1.0, 2.0});
    const TarrayD lin = knnweights(d, KnnWeighting::Linear);
    EXPECT_DOUBLE_EQ(lin[1], 1);
    EXPECT_DOUBLE_EQ(lin[2], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(lin[3], 0);
    const TarrayD dual = knnweights(d, KnnWeighting::Dual);
    EXPECT_DOUBLE_EQ(dual[2], 2.0 / 3.0 * 2.5 / 3.0);
    EXPECT_DOUBLE_EQ(knnweights(TarrayD::fromValues({0.0}), KnnWeighting::Inverse)[1], 1 / 0.000001);
    const TarrayD same = knnweights(TarrayD::fromValues({1.5, 1.5}), KnnWeighting::Dual);
    EXPECT_DOUBLE_EQ(same[1], 1);
    EXPECT_DOUBLE_EQ(same[2], 1);
}

TEST(Knn, ClassificationAndLeaveOneOutAgainstR) {
    TarrayDD dist;
    TarrayI groups;
    knnfixture(dist, groups);
    // R: class::knn(tr, te, cl, k) and mean(knn.cv(tr, cl, k) == cl); the weighted rows by hand
    //    (order(d)[1:k], weights as the rules say, which.max of the group sums)
    struct Case {
        KnnWeighting w;
        int k;
        int pred[4];
        double correct;
    } cases[] = {
        {KnnWeighting::None, 3, {2, 1, 1, 1}, 68.75},    {KnnWeighting::None, 5, {2, 1, 1, 1}, 81.25},
        {KnnWeighting::Inverse, 3, {2, 1, 1, 1}, 56.25}, {KnnWeighting::Inverse, 5, {2, 1, 1, 1}, 81.25},
        {KnnWeighting::Linear, 3, {2, 1, 1, 1}, 56.25},  {KnnWeighting::Linear, 5, {2, 1, 1, 1}, 68.75},
        {KnnWeighting::Dual, 3, {2, 1, 1, 1}, 56.25},    {KnnWeighting::Dual, 5, {2, 1, 1, 1}, 62.5},
    };
    for (const Case& c : cases) {
        const KnnResult r = knn(dist, groups, 20, 2, c.k, c.w);
        ASSERT_EQ(r.unknowns.size(), 4u);
        EXPECT_EQ(r.unknowns[0], 17);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.decided[j], c.pred[j]) << static_cast<int>(c.w) << " k " << c.k;
        EXPECT_DOUBLE_EQ(r.correct, c.correct) << static_cast<int>(c.w) << " k " << c.k;
    }
}

TEST(Knn, TiesGoToTheLaterRowAndTheLowerGroup) {
    // Query row 4 is at distance 1 from rows 1 (group 1) and 3 (group 2)
    // and 2 from row 2 (group 1). k = 1 takes row 3, the later one.
    const TarrayDD d = euclid({{1, 0}, {2, 0}, {-1, 0}, {0, 0}});
    TarrayI g = TarrayI::fromValues({1, 1, 2, MISSING_INT});
    EXPECT_EQ(knnclassify(d, g, 4, 2, 4, 1, KnnWeighting::None), 2);
    // k = 2 takes rows 3 and 1: one vote each, the lower group wins.
    EXPECT_EQ(knnclassify(d, g, 4, 2, 4, 2, KnnWeighting::None), 1);
}

TEST_F(ClassSheet, KnnWindowChecksComputesAndRecomputes) {
    std::vector<std::string> g;
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 16; ++i) {
        g.push_back(i < 8 ? "low" : "high");
        rows.push_back({KT[i][0], KT[i][1]});
    }
    for (const auto& q : KQ) {
        g.push_back("?");
        rows.push_back({q[0], q[1]});
    }
    fill(g, rows);
    QPointer<TknnForm> w = openform<TknnForm>(form.get());
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->kSpin->maximum(), 15);
    EXPECT_EQ(w->kSpin->value(), 2);
    EXPECT_TRUE(w->linearRadio->isChecked());
    EXPECT_EQ(w->knnGrid->rowCount(), 5);
    EXPECT_EQ(gridcell(w->knnGrid, 0, 0), "Row");
    EXPECT_EQ(gridcell(w->knnGrid, 0, 1), "r17");
    // Linear weights with k = 2: the nearest row alone decides, as
    // R: mean(knn.cv(tr, cl, k=1) == cl) * 100 = 56.25
    EXPECT_EQ(w->jackLabel->text(), "56.25");
    w->kSpin->setValue(5);
    w->noneRadio->setChecked(true);
    EXPECT_EQ(w->jackLabel->text(), "56.25");  // unchanged until Recompute
    w->computeButton->click();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(gridcell(w->knnGrid, 1, 1), "high");
    EXPECT_EQ(gridcell(w->knnGrid, 1, 2), "low");
    EXPECT_EQ(w->jackLabel->text(), "81.25");
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();

    struct Case {
        std::vector<std::string> groups;
        const char* message;
    } cases[] = {
        {{"a", "b", "?"}, "Must have at least 4 rows"},
        {{"a", "a", "?", "a"}, "Must have at least two groups, and unknowns"},
        {{"a", "b", "a", "b"}, "No rows with missing group (\"?\") to classify"},
        {{"a", "b", "?", "?"}, "Too few rows in training set"},
    };
    for (const Case& c : cases) {
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        std::vector<std::vector<double>> r;
        for (std::size_t i = 0; i < c.groups.size(); ++i) r.push_back({1.0 * i, 2.0 * i * i});
        fill(c.groups, r);
        QPointer<TknnForm> v = openform<TknnForm>(form.get());
        v->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(v->isVisible());
        delete v;
    }
}

// ---- Naive Bayes -----------------------------------------------------------------------

namespace {

struct BayesData {
    TarrayDD x;
    TarrayI g;
    int m = 0, n = 0, G = 0;
    BayesInput input(BayesModel model, bool flat) const {
        BayesInput in;
        in.x = &x;
        in.groups = &g;
        in.m = m;
        in.n = n;
        in.G = G;
        in.model = model;
        in.flatprior = flat;
        return in;
    }
};

BayesData bayesdata(const std::vector<std::vector<double>>& rows, const std::vector<int>& groups) {
    BayesData d;
    d.m = static_cast<int>(rows.size());
    d.n = static_cast<int>(rows[0].size());
    d.x = TarrayDD(d.m + 1, d.n + 1, 0.0);
    d.g.setlength(d.m + 1, 0);
    for (int i = 1; i <= d.m; ++i) {
        for (int j = 1; j <= d.n; ++j) d.x[i][j] = rows[i - 1][j - 1];
        d.g[i] = groups[i - 1] == 0 ? MISSING_INT : groups[i - 1];
        d.G = std::max(d.G, groups[i - 1]);
    }
    return d;
}

const std::vector<std::vector<double>> NB_IRIS = {
    {5.1, 3.5, 1.4}, {4.9, 3.0, 1.4}, {4.7, 3.2, 1.3}, {4.6, 3.1, 1.5}, {5.0, 3.6, 1.4}, {7.0, 3.2, 4.7},
    {6.4, 3.2, 4.5}, {6.9, 3.1, 4.9}, {5.5, 2.3, 4.0}, {6.5, 2.8, 4.6}, {6.3, 3.3, 6.0}, {5.8, 2.7, 5.1},
    {7.1, 3.0, 5.9}, {6.3, 2.9, 5.6}, {5.4, 3.9, 1.7}, {6.0, 2.9, 4.3}, {6.7, 3.1, 5.6}, {5.9, 3.0, 4.2}};
const std::vector<int> NB_IRIS_G = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0, 0, 0};
const std::vector<std::vector<double>> NB_COUNTS = {{3, 0, 1, 2}, {4, 1, 0, 2}, {2, 0, 0, 3}, {5, 2, 1, 1},
                                                    {0, 3, 4, 0}, {1, 4, 2, 0}, {0, 2, 5, 1}, {1, 5, 3, 0},
                                                    {3, 1, 0, 1}, {0, 2, 3, 1}};
const std::vector<int> NB_COUNTS_G = {1, 1, 1, 1, 2, 2, 2, 2, 0, 0};
const std::vector<std::vector<double>> NB_SIZES = {
    {-1.2, 0.3}, {-0.5, -0.8}, {0.1, 0.4}, {0.6, -0.2}, {-0.3, 1.0}, {1.1, 0.2}, {-0.9, -0.4}, {0.4, 0.7},
    {0.2, -1.1}, {-0.6, 0.5},  {1.5, 1.4}, {2.6, 2.2},  {2.0, 1.7},  {1.3, 1.0}, {0.9, 1.2},   {2.5, 2.0}};
const std::vector<int> NB_SIZES_G = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0, 0, 0};

}  // namespace

TEST(NaiveBayes, ThreeModelsAgainstR) {
    // R (by hand: per group means and var(), 0.1*var of the column where a
    // group variance is 0; (colSums+1)/(sum+n); (colSums(X>0)+1)/(Ng+2);
    // log(Ng/m) priors; which.max of the scores; jackknife retraining
    // without each training row, priors over m - 1)
    struct Case {
        const std::vector<std::vector<double>>* rows;
        const std::vector<int>* groups;
        BayesModel model;
        bool flat;
        std::vector<int> pred;
        double correct;
    } cases[] = {
        {&NB_IRIS, &NB_IRIS_G, BayesModel::Gaussian, false, {1, 2, 3, 2}, 85.7142857142857},
        {&NB_IRIS, &NB_IRIS_G, BayesModel::Gaussian, true, {1, 2, 3, 2}, 85.7142857142857},
        {&NB_COUNTS, &NB_COUNTS_G, BayesModel::Multinomial, false, {1, 2}, 100},
        {&NB_COUNTS, &NB_COUNTS_G, BayesModel::Bernoulli, false, {1, 2}, 87.5},
        // Unequal group sizes: the prior moves two decisions.
        {&NB_SIZES, &NB_SIZES_G, BayesModel::Gaussian, false, {1, 1, 2}, 100},
        {&NB_SIZES, &NB_SIZES_G, BayesModel::Gaussian, true, {2, 2, 2}, 100},
    };
    for (const Case& c : cases) {
        const BayesData d = bayesdata(*c.rows, *c.groups);
        const BayesResult r = naivebayes(d.input(c.model, c.flat));
        EXPECT_EQ(r.decided, c.pred) << static_cast<int>(c.model) << " flat " << c.flat;
        EXPECT_NEAR(r.correct, c.correct, 1e-9);
    }
}

TEST(NaiveBayes, ConstantWithinAGroupUsesATenthOfTheOverallVariance) {
    std::vector<std::vector<double>> rows = NB_SIZES;
    for (int i = 10; i < 13; ++i) rows[i][1] = 1.5;
    const BayesData d = bayesdata(rows, NB_SIZES_G);
    const BayesInput in = d.input(BayesModel::Gaussian, false);
    const TarrayD overall = overallvariances(in);
    const BayesModelFit f = bayestrain(in, overall, 0);
    EXPECT_DOUBLE_EQ(f.s2[2][2], 0.1 * overall[2]);
    // R: the same by hand gives the decisions 2 1 2 (flat: 2 2 2), jackknife 100
    EXPECT_EQ(naivebayes(in).decided, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(naivebayes(d.input(BayesModel::Gaussian, true)).decided, (std::vector<int>{2, 2, 2}));
}

TEST_F(ClassSheet, NaiveBayesWindowRecomputesOnEveryOption) {
    std::vector<std::string> g;
    for (int c : NB_SIZES_G) g.push_back(c == 0 ? "?" : c == 1 ? "near" : "far");
    fill(g, NB_SIZES);
    QPointer<TnaivebayesForm> w = openform<TnaivebayesForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->knnGrid->rowCount(), 4);
    EXPECT_EQ(gridcell(w->knnGrid, 1, 0), "Group");
    EXPECT_EQ(gridcell(w->knnGrid, 0, 1), "r14");
    EXPECT_EQ(gridcell(w->knnGrid, 1, 1), "near");
    EXPECT_EQ(w->jackLabel->text(), "100");
    w->flatCheck->setChecked(true);
    EXPECT_EQ(gridcell(w->knnGrid, 1, 1), "far");
    w->bernoulliRadio->setChecked(true);
    EXPECT_EQ(w->knnGrid->rowCount(), 4);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();

    form = std::make_unique<TmainForm>();
    std::vector<std::vector<double>> rows = NB_SIZES;
    for (auto& r : rows) r[1] = 4;
    fill(g, rows);
    QPointer<TnaivebayesForm> v = openform<TnaivebayesForm>(form.get());
    v->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"One or more variables has zero variance"});
    EXPECT_FALSE(v->isVisible());
    delete v;
}
