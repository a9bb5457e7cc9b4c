#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>

#include "analyses/diversity/rarefactUnit.h"
#include "analyses/diversity/samprarefactUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Taxa in rows, samples in columns, as the windows read a selection.
TarrayDD taxatable(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size()), m = static_cast<int>(rows[0].size());
    TarrayDD t(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) t[i][j] = rows[i - 1][j - 1];
    return t;
}

// Sample A = (10,5,3,1,1,0), sample B = (2,4,0,6,1,3).
const TarrayDD twosamples =
    taxatable({{10, 2}, {5, 4}, {3, 0}, {1, 6}, {1, 1}, {0, 3}});

class DiversityWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Grid column 4 on is data column 1 on; row 3 is the first data row.
    void fill(const std::vector<std::vector<std::string>>& rows) {
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                sheet().setCell(4 + static_cast<int>(c), 3 + static_cast<int>(r), rows[r][c]);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST(IndividualRarefaction, ExpectedTaxaAndConditionalSdAgainstVegan) {
    const RarefactionResult r = computerarefaction(twosamples, 6, 2, false);
    ASSERT_EQ(r.step, 1);
    ASSERT_EQ(r.maxN, 20);
    EXPECT_EQ(r.veclens[1], 20);
    EXPECT_EQ(r.veclens[2], 16);
    EXPECT_EQ(r.smallestindx, 16);
    struct Case { int sample, n; double S, se; };
    // R (vegan 2.6-4): rarefy(c(10,5,3,1,1,0), sample=c(1,5,10,20), se=TRUE);
    //                  rarefy(c(2,4,0,6,1,3), sample=c(1,7,16), se=TRUE)
    const Case cases[] = {{1, 1, 1, 0},
                          {1, 5, 2.890931372549023, 0.739676322704558},
                          {1, 10, 3.878477559592111, 0.730174610656269},
                          {1, 20, 5, 0},
                          {2, 1, 1, 0},
                          {2, 7, 3.907779720279722, 0.698756863489761},
                          {2, 16, 5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.nv[c.n], c.n);
        EXPECT_NEAR(r.rfv[c.n][c.sample], c.S, 1e-9) << c.sample << " n=" << c.n;
        EXPECT_NEAR(r.sdv[c.n][c.sample], c.se, 1e-8) << c.sample << " n=" << c.n;
    }
    // Points beyond a sample's total stay 0.
    EXPECT_EQ(r.rfv[17][2], 0);
}

TEST(IndividualRarefaction, ShannonSimpsonAndUnconditionalSdAgainstR) {
    const RarefactionResult r = computerarefaction(twosamples, 6, 2, false);
    struct Case { int sample, n; double expH, invD, sdopen; };
    // R: ef <- function(x,n){x<-x[x>0]; N<-sum(x); sapply(1:n, function(r) sum(dhyper(r,x,N-x,n)))}
    //    expH = exp(-sum((1:n)/n*log((1:n)/n)*ef(x,n))), invD = 1/sum(((1:n)/n)^2*ef(x,n));
    //    sdopen = sqrt(sum((1-(1-n/N)^x)^2) - rarefy(x,n)^2/(length(x)+f0)),
    //    f0 = F1^2/(2 F2), or F1(F1-1)/2 when F2 = 0
    const Case cases[] = {{1, 1, 1, 1, 0},
                          {1, 5, 2.54254115628811, 2.25118483412322, 0.733868383560544},
                          {1, 10, 3.1382022447721, 2.6685393258427, 0.833697403816909},
                          {1, 20, 3.58690030824618, 2.94117647058824, 0.912870929175277},
                          {2, 7, 3.47149860888891, 3.11111111111111, 0.552607302742144},
                          {2, 16, 4.31230312570097, 3.87878787878788, 0.674199862463242}};
    for (const Case& c : cases) {
        EXPECT_NEAR(r.hrfv[c.n][c.sample], c.expH, 1e-9) << c.sample << " n=" << c.n;
        EXPECT_NEAR(r.drfv[c.n][c.sample], c.invD, 1e-9) << c.sample << " n=" << c.n;
        EXPECT_NEAR(r.sdvopen[c.n][c.sample], c.sdopen, 1e-8) << c.sample << " n=" << c.n;
        EXPECT_NEAR(rarefactvalue(r, RarefactIndex::ShannonH, c.n, c.sample), std::log(c.expH), 1e-9);
    }
}

TEST(IndividualRarefaction, ManyTaxaOfFewCountsAgainstVegan) {
    // 79 taxa of five counts, listed out of order: the sums over taxa and
    // pairs of taxa taken count by count.
    // R: library(vegan); x <- c(rep(1,40), rep(2,25), rep(5,10), rep(17,3), 60)
    //    rarefy(x, c(10, 50, 150), se = TRUE)
    std::vector<std::vector<double>> rows;
    const int counts[5] = {1, 2, 5, 17, 60}, taxa[5] = {40, 25, 10, 3, 1};
    for (int c = 4; c >= 0; --c)
        for (int t = 0; t < taxa[c]; ++t) rows.push_back({static_cast<double>(counts[c])});
    std::rotate(rows.begin(), rows.begin() + 30, rows.end());
    const RarefactionResult r = computerarefaction(taxatable(rows), 79, 1, false);
    ASSERT_EQ(r.step, 1);
    const struct {
        int n;
        double S, se;
    } cases[] = {{10, 7.87349160751163, 1.27767502376242},
                 {50, 27.63233411141649, 2.79791248516343},
                 {150, 58.78116792128184, 3.08720466285255}};
    for (const auto& c : cases) {
        EXPECT_NEAR(r.rfv[c.n][1], c.S, 1e-9) << c.n;
        EXPECT_NEAR(r.sdv[c.n][1], c.se, 1e-8) << c.n;
    }
}

TEST(IndividualRarefaction, StepRuleAndTruncatedCounts) {
    // A total of 1001 switches to step 10: sizes 1, 11, 21, ...; a sample of
    // total 995 ends at ((995 div 10) - 1) 10 + 1 = 981.
    const TarrayDD big = taxatable({{1000, 990}, {1, 5}, {0, 0}});
    const RarefactionResult r = computerarefaction(big, 3, 2, false);
    EXPECT_EQ(r.step, 10);
    EXPECT_EQ(r.nv[2], 11);
    EXPECT_EQ(r.veclens[1], 100);
    EXPECT_EQ(r.veclens[2], 99);
    EXPECT_EQ(r.nv[r.veclens[2]], 981);
    EXPECT_EQ(computerarefaction(big, 3, 2, true).step, 1);

    // Fractions are truncated; values below 1, missing and negative cells
    // count as absences.
    const TarrayDD odd = taxatable({{2.7}, {0.5}, {MISSING}, {-3}, {1}});
    const RarefactionResult o = computerarefaction(odd, 5, 1, false);
    EXPECT_EQ(o.maxN, 3);
    EXPECT_NEAR(o.rfv[3][1], 2, 1e-12);
}

// The largest sample (20,000 specimens) sets the step, 100: a sample of 3
// had no point (its curve and name were missing), one of 150 only the
// point at one specimen (drawn at one taxon), and the largest ended at
// 19,901. Each curve now ends at its own total, where a subsample is the
// sample itself: its taxa, exp(H) and 1/D are the sample's own, without
// conditional spread.
TEST(IndividualRarefaction, EveryCurveEndsAtItsSampleTotal) {
    const TarrayDD counts = taxatable({{2, 100, 12000}, {1, 40, 5000}, {0, 9, 2000}, {0, 1, 1000}});
    const RarefactionResult r = computerarefaction(counts, 4, 3, false);
    ASSERT_EQ(r.step, 100);
    struct Case {
        int sample, total, points;
        std::vector<double> n;  // the sample's counts
    };
    const Case cases[] = {{1, 3, 1, {2, 1}}, {2, 150, 2, {100, 40, 9, 1}}, {3, 20000, 201, {12000, 5000, 2000, 1000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        ASSERT_EQ(r.curvelens[c.sample], c.points);
        const int last = c.points;
        EXPECT_EQ(rarefactsize(r, last, c.sample), c.total);
        double H = 0, D = 0;
        for (double x : c.n) {
            const double p = x / c.total;
            H -= p * std::log(p);
            D += p * p;
        }
        EXPECT_NEAR(r.rfv[last][c.sample], static_cast<double>(c.n.size()), 1e-9);
        EXPECT_NEAR(r.sdv[last][c.sample], 0, 1e-9);
        EXPECT_NEAR(r.hrfv[last][c.sample], std::exp(H), 1e-9);
        EXPECT_NEAR(r.drfv[last][c.sample], 1 / D, 1e-9);
        // The points before stand at the shared sizes 1, 101, 201, ...
        if (last > 1) {
            EXPECT_EQ(rarefactsize(r, last - 1, c.sample), (last - 2) * 100 + 1);
        }
    }
    // A total on the shared sizes adds no point.
    const RarefactionResult even = computerarefaction(taxatable({{3}, {2}}), 2, 1, false);
    EXPECT_EQ(even.curvelens[1], 5);
    EXPECT_EQ(even.veclens[1], 5);
}

TEST(SampleRarefaction, MaoTauAndSdAgainstVegan) {
    const TarrayDD x = taxatable({{1, 1, 1, 1}, {1, 0, 1, 0}, {0, 0, 0, 2}, {3, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 0, 0}});
    const SampleRarefaction r = computesamplerarefaction(x, 6, 4);
    // R: sa <- specaccum(t(X), method="exact", conditioned=FALSE); sa$richness; sa$sd
    const double tau[] = {2.75, 3.83333333333333, 4.5, 5};
    const double sd[] = {0.879794556438298, 0.966312932626219, 1.004796190585626, 1.074172311059149};
    for (int h = 1; h <= 4; ++h) {
        EXPECT_NEAR(r.tau[h], tau[h - 1], 1e-12);
        EXPECT_NEAR(r.sigma[h], sd[h - 1], 1e-12);
    }
    // R: Sobs + f0 (1 - (1 - Q1/(Q1 + H f0))^m), f0 = (H-1)/H Q1^2/(2 Q2), m = 1..3H
    EXPECT_NEAR(r.tau[5], 5.375, 1e-12);
    EXPECT_NEAR(r.tau[8], 6.025390625, 1e-12);
    EXPECT_NEAR(r.tau[16], 6.45248547196388, 1e-12);
}

TEST(SampleRarefaction, BiasCorrectedChaoWithoutDuplicatesAndNoUniques) {
    // Q2 = 0: f0 = (H-1)/H Q1 (Q1-1) / (2 (Q2+1)) = 4, the specpool chao total 9.
    const TarrayDD y = taxatable({{1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 1, 1}, {2, 0, 0}});
    const SampleRarefaction r = computesamplerarefaction(y, 5, 3);
    EXPECT_NEAR(r.f0, 4, 1e-12);
    // R: sb <- specaccum(t(Y), method="exact"); sb$richness (tau). The
    // deviations with the Chao total 9 (specpool(t(Y))$chao):
    //   q <- rowSums(Y>0); q <- q[q>0]; H <- 3
    //   a <- sapply(1:H, function(h) ifelse(H-q < h, 0, exp(lchoose(H-q,h)-lchoose(H,h))))
    //   sqrt(colSums((1-a)^2) - colSums(1-a)^2/9)
    // (specaccum's own unconditional sd uses another total here, 7.667).
    const double tau[] = {2.33333333333333, 3.66666666666667, 5};
    const double sd[] = {0.916245694581702, 1.133115447465063, 1.490711984999860};
    for (int h = 1; h <= 3; ++h) {
        EXPECT_NEAR(r.tau[h], tau[h - 1], 1e-12);
        EXPECT_NEAR(r.sigma[h], sd[h - 1], 1e-12);
    }
    EXPECT_NEAR(r.tau[4], 6, 1e-12);  // R: the extrapolation formula, m = 1
    EXPECT_NEAR(r.tau[12], 8.69966125488281, 1e-12);

    // No uniques: nothing is estimated missing and the extrapolation stays at
    // S_obs instead of dividing 0 by 0. Missing cells are absences.
    const TarrayDD z = taxatable({{1, 1}, {2, 3}, {MISSING, 0}});
    const SampleRarefaction s = computesamplerarefaction(z, 3, 2);
    EXPECT_EQ(s.Sobs, 2);
    for (int h = 1; h <= 8; ++h) EXPECT_EQ(s.tau[h], 2) << h;
}

TEST_F(DiversityWindows, IndividualRarefactionWindow) {
    fill({{"10", "2"}, {"5", "4"}});
    sheet().selectRange(4, 3, 5, 4);
    auto* w = openform<TrarefactForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than two rows must be given"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill({{"10", "2"}, {"5", "4"}, {"3", "0"}, {"1", "6"}, {"1", "1"}, {"0", "3"}});
    sheet().selectRange(4, 3, 5, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->oneNCheck->isEnabled());
    EXPECT_EQ(w->sampleCombo->count(), 3);
    QTableWidget* g = w->TMSFNCGrid1;
    EXPECT_EQ(g->rowCount(), 21);
    EXPECT_EQ(g->columnCount(), 5);
    EXPECT_EQ(gridcell(g, 0, 0), "Samp size");
    EXPECT_EQ(gridcell(g, 1, 0), "A");
    EXPECT_EQ(gridcell(g, 2, 0), "Std.err 1s");
    EXPECT_EQ(gridcell(g, 1, 5), "2.89093");
    EXPECT_EQ(gridcell(g, 2, 5), "0.739676");
    EXPECT_EQ(gridcell(g, 3, 17), "");  // sample B ends at 16
    w->gridCombo->setCurrentIndex(1);
    EXPECT_EQ(gridcell(g, 2, 0), "Std.err 2s");
    EXPECT_EQ(gridcell(g, 2, 5), "1.47935");
    // Two curves with labels and two bands.
    int polygons = 0, texts = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects) {
        polygons += o.otyp == otype::Polygon;
        texts += o.otyp == otype::Txt;
    }
    EXPECT_EQ(polygons, 2);
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Taxa S (95% confidence)");

    // Another index has no limits: both choices go to "None" and are disabled.
    w->indexCombo->setCurrentIndex(3);
    EXPECT_EQ(w->confCombo->currentIndex(), 0);
    EXPECT_FALSE(w->confCombo->isEnabled());
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(gridcell(g, 1, 20), "1.27729");  // ln 3.58690030824618
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Shannon H");
    w->indexCombo->setCurrentIndex(0);
    EXPECT_TRUE(w->confCombo->isEnabled());
    EXPECT_EQ(w->confCombo->currentIndex(), 0);

    w->oneNCheck->setChecked(true);
    EXPECT_FALSE(w->sampleCombo->isEnabled());
    EXPECT_EQ(w->PaintBox1->grc()->title, "Rarefaction to N=16");
    w->close();
}

// The 95 % limits are E(S_n) -+ 1.96 sd, but a subsample of n specimens
// holds at least one taxon and at most n, and, given the sample, at most the
// sample's own taxa. Three taxa of very unequal counts put the plain limits
// at 3.6 of 3 and below 1; the band and the bars stay within what can be.
TEST_F(DiversityWindows, RichnessLimitsStayWithinWhatASubsampleCanHold) {
    // Sample A: 3 taxa (12, 1, 1); sample B: 2 taxa (3, 0, 4).
    fill({{"12", "3"}, {"1", "0"}, {"1", "4"}});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TrarefactForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const double taxa[] = {3, 2};
    for (int conf : {1, 2}) {
        SCOPED_TRACE(conf == 1 ? "conditional" : "unconditional");
        w->confCombo->setCurrentIndex(conf);
        w->oneNCheck->setChecked(false);
        int bands = 0;
        bool spread = false;
        for (const grobject& o : w->PaintBox1->grc()->grobjects) {
            if (o.otyp != otype::Polygon) continue;
            const double most = taxa[bands++];
            const std::vector<double>&xs = *o.pointlistx, &ys = *o.pointlisty;
            for (std::size_t k = 0; k < xs.size(); ++k) {
                const double n = xs[k], y = ys[k];
                EXPECT_GE(y, 1.0 - 1e-12) << "n=" << n;
                EXPECT_LE(y, n + 1e-12) << "n=" << n;
                if (conf == 1) { EXPECT_LE(y, most + 1e-12) << "n=" << n; }
            }
            // Clamped, not collapsed: somewhere the band still has a width.
            for (std::size_t k = 0, m = ys.size(); k < m / 2; ++k) spread = spread || ys[m - 1 - k] - ys[k] > 0.3;
        }
        EXPECT_EQ(bands, 2);
        EXPECT_TRUE(spread);
        // The same limits as bars at the smallest sample's size (7).
        w->oneNCheck->setChecked(true);
        int bars = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects) {
            if (o.otyp != otype::Vertbarline) continue;
            ++bars;
            EXPECT_GE(std::min(o.y1, o.y2), 1.0 - 1e-12);
            if (conf == 1) { EXPECT_LE(std::max(o.y1, o.y2), taxa[static_cast<int>(std::lround(o.x1)) - 1] + 1e-12); }
        }
        // Sample B ends at 7 specimens, where its limits meet: no bar.
        EXPECT_EQ(bars, 1);
    }
    w->close();
}

// A table without a single specimen (negatives, zeros, fractions below
// one) is refused with the reason, not opened on an empty graph; one
// specimen anywhere is enough to draw. A sample too large to compute is
// refused before the window opens too, where it left it open and empty.
TEST_F(DiversityWindows, IndividualRarefactionRefusesWhatItCannotDraw) {
    const QString none = "No specimens to rarefy: every count is below 1 (zero and negative values count as absent)";
    const std::vector<std::pair<std::vector<std::vector<std::string>>, QString>> cases = {
        {{{"-3", "-1"}, {"-2", "-7"}, {"-5", "-4"}}, none},
        {{{"0", "0.5"}, {"0.9", "0"}, {"-1", "0"}}, none},
        {{{"3", "5"}, {"6000000", "1"}, {"5000000", "2"}}, toolargetext},
        {{{"0", "0.5"}, {"1", "0"}, {"-1", "0"}}, QString()},
    };
    for (const auto& [rows, refusal] : cases) {
        SCOPED_TRACE(rows[1][0] + " " + rows[1][1]);
        dialogs().clear();
        fill(rows);
        sheet().selectRange(4, 3, 5, 5);
        auto* w = openform<TrarefactForm>(form.get());
        w->execute();
        EXPECT_EQ(w->isVisible(), refusal.isEmpty());
        EXPECT_EQ(dialogs().texts(), refusal.isEmpty() ? QStringList() : QStringList({refusal}));
        w->close();
    }
}

TEST_F(DiversityWindows, SampleRarefactionWindow) {
    fill({{"1", "1"}});
    sheet().selectRange(4, 3, 5, 3);
    auto* w = openform<TsamprarefactForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need at least two rows (taxa) and two columns (samples)"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill({{"1", "1", "1", "1"}, {"1", "0", "1", "0"}, {"0", "0", "0", "2"}, {"3", "0", "0", "0"},
          {"0", "1", "1", "1"}, {"0", "0", "0", "0"}});
    sheet().selectRange(4, 3, 7, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->TMSFNCGrid1;
    EXPECT_EQ(g->rowCount(), 17);
    EXPECT_EQ(gridcell(g, 1, 0), "Taxa");
    EXPECT_EQ(gridcell(g, 1, 1), "2.75");
    EXPECT_EQ(gridcell(g, 2, 4), "1.0742");
    EXPECT_EQ(gridcell(g, 2, 5), "");
    EXPECT_EQ(gridcell(g, 1, 5), "5.375");
    auto polygons = [&] {
        int n = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects) n += o.otyp == otype::Polygon;
        return n;
    };
    EXPECT_EQ(polygons(), 1);
    w->extraCheck->setChecked(true);
    EXPECT_EQ(polygons(), 0);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Taxa (95% confidence)");
    w->gridCombo->setCurrentIndex(2);
    EXPECT_EQ(g->columnCount(), 2);
    w->close();
}
