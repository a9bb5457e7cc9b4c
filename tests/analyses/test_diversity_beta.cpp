#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/diversity/betadivUnit.h"
#include "analyses/diversity/distinctUnit.h"
#include "numlib/nlmessage.h"
#include "analyses/diversity/sheUnit.h"
#include "analyses/diversity/sqsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayDD taxatable(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(rows[0].size());
    TarrayDD t(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) t[i][j] = rows[i - 1][j - 1];
    return t;
}

NumFormat plain() {
    return [](double v, int precision) { return QString::number(v, 'g', precision); };
}

class DiversityBetaWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    void fill(const std::vector<std::vector<std::string>>& rows, int firstcol = 4) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                sheet().setCell(firstcol + static_cast<int>(c), 3 + static_cast<int>(r), rows[r][c]);
    }
    std::unique_ptr<TmainForm> form;
};

// Taxa in rows; the fourth sample holds nothing.
const TarrayDD betadata = taxatable({{1, 0, 2, 0}, {3, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {0, 2, 0, 0}, {0, 0, 4, 0}});

}  // namespace

TEST(BetaDiversity, GlobalIndicesAgainstR) {
    const BetaDiversity b = betadiversity(betadata, 6, {1, 2, 3, 4});
    ASSERT_TRUE(b.defined);
    // R: P <- X > 0; s <- colSums(P); e <- rowSums(P); S <- sum(e>0); T <- sum(e); K <- 4;
    //    ab <- sum(s)/K; am <- max(s); g, l: gains and losses between consecutive columns;
    //    S/ab-1, (S/ab-1)/(K-1), (g+l)/2, log10(T)-sum(e*log10(e))/T-sum(s*log10(s))/T,
    //    (g+l)/(2ab), (g+l)/(2ab(K-1)), (S/am-1)/(K-1), 1-am/S
    const double expected[] = {1.4, 0.466666666666667, 5.5, 0.209354875955526,
                               2.2, 0.733333333333333, 0.166666666666667, 0.333333333333333};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(b.values[i], expected[i], 1e-14) << betaIndexCaptions[i];
    // Cody and Wilson-Shmida follow the sample order; Whittaker does not.
    const BetaDiversity r = betadiversity(betadata, 6, {3, 1, 4, 2});
    EXPECT_NEAR(r.values[int(BetaIndex::Whittaker)], 1.4, 1e-14);
    EXPECT_NE(r.values[int(BetaIndex::Cody)], 5.5);

    const QString rep = betadivreport(b, plain());
    EXPECT_TRUE(rep.startsWith("<b>Global beta diversities</b><br><br><b>Whittaker:</b><ind x=\"150\">1.4<br>"));
    EXPECT_TRUE(rep.endsWith("<b>Williams:</b><ind x=\"150\">0.33333<br>"));
    const BetaDiversity none = betadiversity(taxatable({{0, 0}, {MISSING, -1}}), 2, {1, 2});
    EXPECT_FALSE(none.defined);
    EXPECT_TRUE(betadivreport(none, plain()).contains("<b>Cody:</b><ind x=\"150\">NA<br>"));
}

TEST(BetaDiversity, PairsAgainstVeganBetadiver) {
    // R: Y <- t(X[,1:3] > 0) * 1; betadiver(Y, m) for m = "w", "c", "I",
    // "t", "-2", "-3": Whittaker, Cody, Routledge (natural logarithms, so
    // divided by log(10)), Wilson-Shmida, Harrison 2 and Williams of a pair.
    struct Case { int i, j; double w, c, I, t, m2, m3; };
    const Case cases[] = {{1, 2, 0.333333333333333, 1, 0.231049060186648, 0.333333333333333, 0.333333333333333, 0.25},
                          {1, 3, 0.428571428571429, 1.5, 0.286824001523360, 0.428571428571429, 0.25, 0.2},
                          {2, 3, 0.714285714285714, 2.5, 0.484866053111916, 0.714285714285714, 0.5, 0.333333333333333}};
    for (const Case& c : cases) {
        const BetaDiversity b = betadiversity(betadata, 6, {c.j, c.i});
        EXPECT_NEAR(b.values[int(BetaIndex::Whittaker)], c.w, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Harrison)], c.w, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Cody)], c.c, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Routledge)], c.I / std::log(10.0), 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::WilsonShmida)], c.t, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Mourelle)], c.t, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Harrison2)], c.m2, 1e-14);
        EXPECT_NEAR(b.values[int(BetaIndex::Williams)], c.m3, 1e-14);
    }
    // One empty sample against a non-empty one: Whittaker 1.
    EXPECT_NEAR(betadiversity(betadata, 6, {1, 4}).values[0], 1, 1e-15);
    EXPECT_FALSE(betadiversity(betadata, 6, {4, 4}).defined);
}

TEST_F(DiversityBetaWindows, BetaDiversityWindow) {
    fill({{"1"}, {"0"}});
    sheet().selectRange(4, 3, 4, 4);
    auto* w = openform<TbetadivForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two columns (samples) required"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill({{"1", "0", "?"}, {"3", "1", "0"}, {"0", "0", "0"}, {"1", "1", "0"}});
    sheet().selectRange(4, 3, 6, 6);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Whittaker:</b><ind x=\"150\">0.8<br>"));  // 3 taxa, mean richness 5/3
    QTableWidget* g = w->TMSFNCGrid1;
    EXPECT_EQ(g->columnCount(), 4);
    EXPECT_EQ(gridcell(g, 2, 0), "B");
    EXPECT_EQ(gridcell(g, 1, 1), "0");
    EXPECT_EQ(gridcell(g, 2, 1), "0.2");  // 1 of 5 presences unshared
    EXPECT_EQ(gridcell(g, 3, 1), "1");    // against the empty sample
    w->indexCombo->setCurrentIndex(int(BetaIndex::Cody));
    EXPECT_EQ(gridcell(g, 1, 2), "0.5");
    w->close();
}

TEST(TaxonomicDistinctness, DeltaAndDeltaStarAgainstVeganTaxondive) {
    // Genus codes 1,1,2,3,3 (level 1) and family codes 1,1,1,2,2 (level 2).
    std::vector<TarrayI> codes = {TarrayI(), TarrayI::fromValues({1, 1, 2, 3, 3}), TarrayI::fromValues({1, 1, 1, 2, 2})};
    const TarrayDD omega = taxonomicdistances(codes, 5);
    EXPECT_EQ(omega[2][1], 1);
    EXPECT_EQ(omega[3][1], 2);
    EXPECT_EQ(omega[4][1], 3);
    EXPECT_EQ(omega[5][4], 1);
    const TarrayDD x = taxatable({{3, 1, 0.5}, {2, 0, 2.5}, {0, 5, 0}, {1, 2, 1}, {4, 0, 0}});
    // R: om <- outer(1:5, 1:5, function(i,j) ifelse(g[i]==g[j], 1, ifelse(f[i]==f[j], 2, 3)));
    //    td <- taxondive(comm, as.dist(om)); td$D; td$Dstar
    const double D[] = {1.88888888888889, 1.64285714285714, 1.70833333333333};
    const double Dstar[] = {2.42857142857143, 2.70588235294118, 2.41176470588235};
    setrandseed(-3);
    const std::vector<DistinctResult> r = computedistinctness(x, 5, 3, omega, 2000);
    for (int s = 1; s <= 3; ++s) {
        ASSERT_TRUE(r[s].present);
        EXPECT_NEAR(r[s].delta, D[s - 1], 1e-13);
        EXPECT_NEAR(r[s].deltastar, Dstar[s - 1], 1e-13);
        ASSERT_TRUE(r[s].limits);
        EXPECT_LE(r[s].deltalo, r[s].deltahi);
        EXPECT_LE(r[s].starlo, r[s].starhi);
        EXPECT_GE(r[s].starlo, 1);
        EXPECT_LE(r[s].starhi, 3);
    }
    // The same seed repeats the limits; the stream then moves on.
    setrandseed(-3);
    const std::vector<DistinctResult> again = computedistinctness(x, 5, 3, omega, 2000);
    EXPECT_EQ(again[2].deltalo, r[2].deltalo);
    EXPECT_EQ(again[2].starhi, r[2].starhi);

    // A sample of one taxon has no pair of different taxa.
    const std::vector<DistinctResult> one = computedistinctness(taxatable({{4, 1}, {0, 1}}), 2, 2,
                                                                taxonomicdistances({TarrayI(), TarrayI::fromValues({1, 2})}, 2), 100);
    EXPECT_FALSE(one[1].present);
    EXPECT_TRUE(one[2].present);
}

// The subsamples drew each individual from the whole pool, so that one
// individual could be taken twice and the funnel came out too wide.
TEST(TaxonomicDistinctness, SubsamplesTakeDifferentIndividualsOfThePool) {
    std::vector<TarrayI> codes = {TarrayI(), TarrayI::fromValues({1, 1, 2, 3, 3}), TarrayI::fromValues({1, 1, 1, 2, 2})};
    const TarrayDD omega = taxonomicdistances(codes, 5);

    // A single sample is the whole pool: every subsample is the sample
    // itself, and both limits are its own values.
    setrandseed(-5);
    const std::vector<DistinctResult> whole = computedistinctness(taxatable({{3}, {2}, {0}, {1}, {4}}), 5, 1, omega, 200);
    ASSERT_TRUE(whole[1].limits);
    for (double v : {whole[1].deltalo, whole[1].deltahi}) EXPECT_NEAR(v, whole[1].delta, 1e-13);
    for (double v : {whole[1].starlo, whole[1].starhi}) EXPECT_NEAR(v, whole[1].deltastar, 1e-13);

    // Forty of a pool of sixty, against an independent simulation in R that
    // samples without replacement:
    //   g <- c(1,1,2,3,3); f <- c(1,1,1,2,2)
    //   om <- outer(1:5, 1:5, function(i,j) ifelse(i==j, 0, ifelse(g[i]==g[j], 1, ifelse(f[i]==f[j], 2, 3))))
    //   s1 <- c(10,6,8,9,7); s2 <- c(2,8,3,5,2); ind <- rep(1:5, s1 + s2)
    //   dd <- function(x) { A <- 0; B <- 0; for (i in 2:5) for (j in 1:(i-1)) {
    //     A <- A + om[i,j]*x[i]*x[j]; B <- B + x[i]*x[j] }; C <- sum(x*(x-1)/2); c(A/(B+C), A/B) }
    //   set.seed(20240601)
    //   sim <- function(n, R, replace) t(replicate(R, dd(tabulate(sample(ind, n, replace=replace), 5))))
    //   lims <- function(m) { V <- nrow(m); a <- sort(m[,1]); b <- sort(m[,2])
    //     c(a[floor(V*0.025)], a[floor(V*0.975)], b[floor(V*0.025)], b[floor(V*0.975)]) }
    //   lims(sim(40, 400000, FALSE))
    // gives 1.85384615384615 1.97435897435897 2.31645569620253 2.44356120826709.
    // Runs of 10000 subsamples spread these limits with standard deviations
    // 0.0010, 0.00045, 0.0012 and 0.00097 (apply(t(replicate(200, lims(sim(40,
    // 10000, FALSE)))), 2, sd)); drawn with replacement (lims(sim(40, 400000,
    // TRUE))) the limits are 1.73461538461538 1.97435897435897
    // 2.24428822495606 2.49072512647555, three of them far outside 0.01.
    const TarrayDD x = taxatable({{10, 2}, {6, 8}, {8, 3}, {9, 5}, {7, 2}});
    setrandseed(-17);
    const std::vector<DistinctResult> r = computedistinctness(x, 5, 2, omega, 10000);
    ASSERT_TRUE(r[1].limits);
    const double expected[] = {1.85384615384615, 1.97435897435897, 2.31645569620253, 2.44356120826709};
    const double got[] = {r[1].deltalo, r[1].deltahi, r[1].starlo, r[1].starhi};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 0.01) << k;
}

TEST(TaxonomicDistinctness, CountsTooLargeForThePoolAreRefusedBeforeItIsMade) {
    // Every individual has a place in the pool of the subsamples: a count
    // of 1e300 (or one past the limit in all) is refused in words instead
    // of being turned into a pool size.
    const TarrayDD omega = taxonomicdistances({TarrayI(), TarrayI::fromValues({1, 2})}, 2);
    for (const double big : {1e300, 1e8 - 2.0, 1e6}) {
        SCOPED_TRACE(big);
        const TarrayDD x = taxatable({{big, 2}, {3, 1}});
        const bool refused = big + 6 > DISTINCT_MAX_INDIVIDUALS;
        try {
            if (refused) computedistinctness(x, 2, 2, omega, 1);
            else EXPECT_TRUE(computedistinctness(x, 2, 2, omega, 0)[2].present);
            EXPECT_FALSE(refused);
        } catch (const StelkError& e) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(std::string(e.what()), distincttoomanymessage);
        }
    }
}

TEST_F(DiversityBetaWindows, DistinctnessWindowMessagesAndTable) {
    fill({{"3", "1"}, {"2", "0"}, {"0", "5"}});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TdistinctForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least one Group column must be included"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    sheet().setCell(6, 1, "Group");
    fill({{"a"}, {"a"}, {"b"}}, 6);
    sheet().selectRange(4, 3, 6, 5);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->distinctGrid;
    EXPECT_EQ(g->rowCount(), 7);
    EXPECT_EQ(gridcell(g, 0, 4), "Distinctness");
    EXPECT_EQ(gridcell(g, 1, 0), "A");
    // Sample A: A = 6 (taxa 1 and 2 share group a), B = 6, C = 3 + 1.
    EXPECT_EQ(gridcell(g, 1, 1), "0.6");
    EXPECT_EQ(gridcell(g, 1, 4), "1");
    EXPECT_FALSE(gridcell(g, 1, 2).isEmpty());
    w->close();
}

TEST(SheAnalysis, PooledSamplesAgainstVegan) {
    const TarrayDD x = taxatable({{3, 1, 0}, {2, 0, 5}, {0, 4, 1}, {1, 0, 2}});
    const SheResult r = computeshe(x, 4, 3);
    ASSERT_TRUE(r.error.isEmpty());
    // R: P <- t(apply(X, 1, cumsum)); colSums(P); diversity(t(P)); log(colSums(P>0))
    const double N[] = {6, 11, 19}, H[] = {1.01140426470735, 1.26365443188210, 1.33867187832215};
    const double lnS[] = {1.09861228866811, 1.38629436111989, 1.38629436111989};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(r.nvec[k], N[k - 1]);
        EXPECT_NEAR(r.lnnvec[k], std::log(N[k - 1]), 1e-15);
        EXPECT_NEAR(r.hvec[k], H[k - 1], 1e-13);
        EXPECT_NEAR(r.lnsvec[k], lnS[k - 1], 1e-14);
        EXPECT_NEAR(r.lnevec[k], H[k - 1] - lnS[k - 1], 1e-13);
    }
    EXPECT_EQ(computeshe(taxatable({{0, 1}, {0, 2}}), 2, 2).error, "First column contains all zero counts");
    EXPECT_EQ(computeshe(taxatable({{1, 1}, {2, MISSING}}), 2, 2).error, "Missing values not supported in SHE analysis");
}

TEST_F(DiversityBetaWindows, SheWindow) {
    fill({{"3", "1"}});
    sheet().selectRange(4, 3, 5, 3);
    auto* w = openform<TsheForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two rows must be selected"}));
    dialogs().clear();
    fill({{"3", "1", "0"}, {"2", "0", "5"}, {"0", "4", "1"}, {"1", "0", "2"}});
    sheet().selectRange(4, 3, 6, 6);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 5, 0), "ln E");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 3), "19");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 1), "1.0114");
    grcontext* g = w->PaintBox1->grc();
    EXPECT_EQ(g->legendstringlist, QStringList({"ln S", "ln E", "H"}));
    EXPECT_EQ(g->ylabeltext, "Diversity");
    EXPECT_EQ(g->xlabeltext, "N");
    w->flipCheck->setChecked(true);
    EXPECT_EQ(g->xlabeltext, "Diversity");
    w->close();
}

TEST(ShareholderQuorum, GoodsUAndMessages) {
    SqsOptions opt;
    opt.trials = 10;
    const std::vector<TarrayD> data = {TarrayD::fromValues({5, 3, 1, 1, 2, 0, MISSING, 0.5})};
    const SqsResult r = computesqs(data, opt);
    ASSERT_TRUE(r.error.isEmpty());
    EXPECT_EQ(r.columns[0].N, 12);
    EXPECT_EQ(r.columns[0].S, 5);
    EXPECT_NEAR(r.columns[0].u, 1 - 2.0 / 12, 1e-15);
    opt.ignoreDominant = true;  // u = 1 - f1 / (N - 5)
    EXPECT_NEAR(computesqs(data, opt).columns[0].u, 1 - 2.0 / 7, 1e-15);
    opt.ignoreDominant = false;

    opt.quota = 1;
    EXPECT_EQ(computesqs(data, opt).error, "Quota must be >0 and <1");
    opt.quota = 0.5;
    const SqsResult single = computesqs({TarrayD::fromValues({4, 2}), TarrayD::fromValues({1, 1, 1})}, opt);
    EXPECT_EQ(single.error, "Coverage is zero because all taxa are singletons");
    EXPECT_EQ(single.columns.size(), 2u);
    EXPECT_TRUE(single.columns[0].hassqs);
    opt.quota = 0.9;  // shares (x - (f1 + f2/2)/S)/N sum to (12 - 2.5)/12
    EXPECT_EQ(computesqs(data, opt).error, "SQS quota is too large relative to the estimated coverage");
}

TEST(ShareholderQuorum, TrialsCountTheTaxonThatReachesTheQuorumWithItsShare) {
    rtlRandSeed(99);
    SqsOptions opt;
    opt.trials = 20000;
    // One taxon: its share 1 always reaches the quorum and is always counted.
    EXPECT_DOUBLE_EQ(computesqs({TarrayD::fromValues({5})}, opt).columns[0].sqs, 1);
    // Two taxa of share 0.5: with q = 0.5 the first taxon reaches the quorum
    // and counts with probability 0.5, so S_SQS = k/T is near 0.5; with
    // q = 0.6 the second one does, and the geometric mean of 1s and 2s in
    // equal parts is sqrt(2).
    const std::vector<TarrayD> even = {TarrayD::fromValues({10, 10})};
    EXPECT_NEAR(computesqs(even, opt).columns[0].sqs, 0.5, 0.02);
    opt.quota = 0.6;
    EXPECT_NEAR(computesqs(even, opt).columns[0].sqs, std::sqrt(2.0), 0.02);
    opt.trials = 0;
    EXPECT_FALSE(computesqs(even, opt).columns[0].hassqs);
}

TEST_F(DiversityBetaWindows, SqsWindow) {
    fill({{"5", "1"}, {"3", "1"}, {"1", "1"}, {"2", "1"}});
    sheet().selectRange(4, 3, 5, 6);
    auto* w = openform<TsqsForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Coverage is zero because all taxa are singletons"}));
    QTableWidget* g = w->sqsGrid;
    EXPECT_EQ(gridcell(g, 0, 3), QString::fromUtf8("Good\u00b4s u"));
    EXPECT_EQ(gridcell(g, 1, 1), "11");
    EXPECT_FALSE(gridcell(g, 1, 4).isEmpty());
    EXPECT_EQ(gridcell(g, 2, 3), "0");
    EXPECT_EQ(gridcell(g, 2, 4), "");
    dialogs().clear();
    w->quotaNumber->setText("0");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Quota must be >0 and <1"}));
    w->close();
}

// Regression: a quorum refused at the first column left the previous S_SQS
// beside its fresh Good's u, and the columns after it as they were.
TEST_F(DiversityBetaWindows, SqsRefusalLeavesNoStaleValues) {
    fill({{"5", "4"}, {"3", "4"}, {"1", "2"}, {"2", "3"}});
    sheet().selectRange(4, 3, 5, 6);
    auto* w = openform<TsqsForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->sqsGrid;
    for (int col : {1, 2})
        for (int row = 1; row <= 4; ++row) EXPECT_FALSE(gridcell(g, col, row).isEmpty()) << col << " " << row;
    // The first column's coverage sum is (11 - 1.5)/11 = 0.864: a quorum of
    // 0.87 is refused there, after N, S and u were found.
    w->quotaNumber->setText(QString("0") + localeDecimalSeparator() + "87");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"SQS quota is too large relative to the estimated coverage"}));
    EXPECT_EQ(gridcell(g, 1, 1), "11");
    EXPECT_FALSE(gridcell(g, 1, 3).isEmpty());
    EXPECT_EQ(gridcell(g, 1, 4), "");
    EXPECT_FALSE(gridcell(g, 2, 0).isEmpty());
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(gridcell(g, 2, row), "") << row;
    w->close();
}
