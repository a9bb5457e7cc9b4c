#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "analyses/diversity/divcompareUnit.h"
#include "analyses/diversity/divttestUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Sample A = (10,5,3,1,1,0), sample B = (2,4,0,6,1,3), taxa in rows.
TarrayDD pairtable(const std::vector<double>& a, const std::vector<double>& b) {
    TarrayDD t(a.size() + 1, 3);
    for (std::size_t i = 0; i < a.size(); ++i) {
        t[i + 1][1] = a[i];
        t[i + 1][2] = b[i];
    }
    return t;
}
const std::vector<double> A = {10, 5, 3, 1, 1, 0}, B = {2, 4, 0, 6, 1, 3};

NumFormat plain() {
    return [](double v, int precision) { return QString::number(v, 'g', precision); };
}

class DiversityCompareWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(const std::vector<std::vector<std::string>>& rows) {
        TSheet& s = form->currentSheet();
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                s.setCell(4 + static_cast<int>(c), 3 + static_cast<int>(r), rows[r][c]);
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST(DiversityPermutation, ObservedIndicesAgainstVegan) {
    rtlRandSeed(11);
    const DivPermResult r = computedivperm(pairtable(A, B), 6, false, 99);
    ASSERT_TRUE(r.complete);
    // R (vegan 2.6-4), per sample x: diversity(x); 1 - diversity(x, "simpson");
    // exp(H)/S; S/sqrt(N); (S-1)/log(N); H/log(S); fisher.alpha(x); max(x)/N
    const double expected[2][12] = {
        {0, 5, 20, 0.34, 1.277288405648227, 0.717380061649237, 0.66, 1.118033988749895, 1.335232802781336,
         0.793623907937192, 2.139825773944648, 0.5},
        {0, 5, 16, 0.2578125, 1.461472129304024, 0.862460625140194, 0.7421875, 1.25, 1.442695040888963,
         0.908063689821813, 2.496746520371459, 0.375}};
    for (int c = 1; c <= 2; ++c)
        for (int row = 1; row <= 11; ++row)
            EXPECT_NEAR(r.values[row][c], expected[c - 1][row], row == dpFisher ? 1e-4 : 1e-12)
                << divpermRowLabels[row] << " sample " << c;

    // Unbiased: D = sum x(x-1)/(N(N-1)), H + (S-1)/(2N), J and evenness from
    // the corrected H. R: the same formulas on A and B.
    const DivPermResult u = computedivperm(pairtable(A, B), 6, true, 99);
    EXPECT_NEAR(u.values[dpDominance][1], 0.305263157894737, 1e-12);
    EXPECT_NEAR(u.values[dpShannon][2], 1.586472129304024, 1e-12);
    EXPECT_NEAR(u.values[dpEquitability][1], 0.855757401393153, 1e-12);
    EXPECT_NEAR(u.values[dpEvenness][2], 0.977295923208659, 1e-12);
}

TEST(DiversityPermutation, PValuesAgreeWithRandomTablesInR) {
    // R: tt <- r2dtable(100000, rowSums(tab), colSums(tab)) on the rows with
    // individuals; share of tables with |I1* - I2*| >= |I1 - I2| for S, H,
    // sum p^2 and Berger-Parker: 1, 0.42572, 0.21269, 0.29486. Both sides
    // are Monte Carlo estimates; 0.03 is about five standard errors.
    rtlRandSeed(12345);
    const DivPermResult r = computedivperm(pairtable(A, B), 6, false, 9999);
    ASSERT_EQ(r.errorcode, 0);
    EXPECT_NEAR(r.p[dpTaxa], 1, 1e-12);
    EXPECT_NEAR(r.p[dpShannon], 0.42572, 0.03);
    EXPECT_NEAR(r.p[dpDominance], 0.21269, 0.03);
    EXPECT_NEAR(r.p[dpBerger], 0.29486, 0.03);
    EXPECT_TRUE(ismissing(r.p[dpIndividuals]));
}

TEST(DiversityPermutation, IdenticalSamplesEmptySamplesAndTableFaults) {
    rtlRandSeed(3);
    const DivPermResult same = computedivperm(pairtable({4, 2, 1}, {4, 2, 1}), 3, false, 200);
    for (int row = 1; row <= 11; ++row) {
        if (row == dpIndividuals) continue;
        EXPECT_DOUBLE_EQ(same.p[row], 1) << divpermRowLabels[row];
    }

    // A sample of no individuals stops after its S and N.
    const DivPermResult empty = computedivperm(pairtable({0, MISSING}, {1, 2}), 2, false, 200);
    EXPECT_FALSE(empty.complete);
    EXPECT_EQ(empty.N[1], 0);
    EXPECT_TRUE(ismissing(empty.values[dpTaxa][2]));

    // One row with individuals: the random table routine refuses (code 1);
    // one taxon per sample leaves equitability and its p empty.
    const DivPermResult one = computedivperm(pairtable({5, 0}, {3, 0}), 2, false, 200);
    EXPECT_TRUE(one.complete);
    EXPECT_EQ(one.errorcode, 1);
    EXPECT_TRUE(ismissing(one.values[dpEquitability][1]));

    // Negative cells are absences; all singletons leave Fisher's alpha
    // undefined (S = N: the log-series has no alpha), and so its p.
    const DivPermResult neg = computedivperm(pairtable({1, 1, 1, -4}, {2, 1, 0, 1}), 4, false, 50);
    EXPECT_EQ(neg.S[1], 3);
    EXPECT_EQ(neg.N[1], 3);
    EXPECT_TRUE(ismissing(neg.values[dpFisher][1]));
    EXPECT_FALSE(ismissing(neg.values[dpFisher][2]));
    EXPECT_TRUE(ismissing(neg.p[dpFisher]));
}

TEST(DiversityPermutation, IndicesASampleLeavesUndefinedHaveNoValueAndNoP) {
    // Sample 1 is one individual: the unbiased D (0/0) and 1 - D, Margalef
    // (0/ln 1), equitability (one taxon) and Fisher's alpha (S = N) are
    // undefined for it, and a difference from sample 2 has no p. The sum
    // p^2 of one individual is 1, a value (and so its difference).
    struct Case {
        bool unbiased;
        std::vector<int> undefined;  // rows with no value for sample 1 and no p
    };
    const std::vector<int> always = {dpMargalef, dpEquitability, dpFisher};
    for (const Case& c : {Case{true, {dpDominance, dpSimpson, dpMargalef, dpEquitability, dpFisher}},
                          Case{false, always}}) {
        rtlRandSeed(5);
        const DivPermResult r = computedivperm(pairtable({1, 0, 0}, {3, 2, 1}), 3, c.unbiased, 200);
        ASSERT_TRUE(r.complete);
        ASSERT_EQ(r.errorcode, 0);
        for (int row = 1; row <= 11; ++row) {
            const bool none = std::find(c.undefined.begin(), c.undefined.end(), row) != c.undefined.end();
            SCOPED_TRACE(std::string(divpermRowLabels[row]) + (c.unbiased ? " unbiased" : ""));
            EXPECT_EQ(ismissing(r.values[row][1]), none);
            EXPECT_FALSE(ismissing(r.values[row][2]));
            EXPECT_EQ(ismissing(r.p[row]), none || row == dpIndividuals);
        }
        if (!c.unbiased) { EXPECT_EQ(r.values[dpDominance][1], 1); }
    }
}

TEST(DiversityPermutation, ReplicatesThatLeaveAnIndexUndefinedDoNotCount) {
    // Both samples define Fisher's alpha, but a random table may give a
    // column as many taxa as individuals, where it has none. Python 3
    // (standard library), exact over every table with these margins
    // (multivariate hypergeometric weights), alpha solving
    // a*log1p(N/a) = S by bisection: among the tables where both columns
    // define alpha, P(|a1* - a2*| >= |a1 - a2|) = 0.120253; counting an
    // undefined alpha as 0 gives 0.513986.
    rtlRandSeed(777);
    const DivPermResult r = computedivperm(pairtable({0, 0, 1, 2}, {3, 4, 3, 0}), 4, false, 9999);
    ASSERT_EQ(r.errorcode, 0);
    EXPECT_NEAR(r.values[dpFisher][1], 2.622302342872632, 1e-9);
    EXPECT_NEAR(r.values[dpFisher][2], 1.453088313410016, 1e-9);
    EXPECT_NEAR(r.p[dpFisher], 0.120253, 0.03);
}

TEST(DiversityTTest, ShannonAndSimpsonAgainstR) {
    const DivTTests r = computedivttests(TarrayD::fromRange(A.begin(), A.end()), TarrayD::fromRange(B.begin(), B.end()));
    // R: H = -sum(p log p); vH = (sum(x log(x)^2) - sum(x log x)^2/N)/N^2 + (S-1)/(2N^2);
    //    a = sum(p^2), b = sum(p^3), vD = (4N(N-1)(N-2)b + 2N(N-1)a - 2N(N-1)(2N-3)a^2)/(N(N-1))^2;
    //    t = (I1-I2)/sqrt(v1+v2), df = (v1+v2)^2/(v1^2/N1 + v2^2/N2), p = 2*pt(-abs(t), df)
    EXPECT_NEAR(r.shannon.index[1], 1.27728840564822654, 1e-12);
    EXPECT_NEAR(r.shannon.variance[1], 0.03132573353566103, 1e-14);
    EXPECT_NEAR(r.shannon.variance[2], 0.02354291242981366, 1e-14);
    EXPECT_NEAR(r.shannon.t, -0.786301542132162, 1e-12);
    EXPECT_NEAR(r.shannon.df, 35.965604145475822, 1e-10);
    EXPECT_NEAR(r.shannon.p, 0.436841203970976, 1e-10);
    EXPECT_NEAR(r.simpson.index[2], 0.2578125, 1e-15);
    EXPECT_NEAR(r.simpson.variance[1], 0.00660947368421052, 1e-15);
    EXPECT_NEAR(r.simpson.t, 0.794674479977672, 1e-12);
    EXPECT_NEAR(r.simpson.df, 35.441689721978754, 1e-10);
    EXPECT_NEAR(r.simpson.p, 0.432092378373708, 1e-10);

    // Swapping the samples changes only the sign of t.
    const DivTTests s = computedivttests(TarrayD::fromRange(B.begin(), B.end()), TarrayD::fromRange(A.begin(), A.end()));
    EXPECT_NEAR(s.shannon.t, -r.shannon.t, 1e-14);
    EXPECT_NEAR(s.simpson.p, r.simpson.p, 1e-14);

    // One taxon in each sample: no variance, no test.
    const DivTTests z = computedivttests(TarrayD::fromValues({5, 0, 0}), TarrayD::fromValues({0, 3, 0}));
    EXPECT_TRUE(z.shannon.failed);
    EXPECT_TRUE(z.simpson.failed);
    const QString rep = divttestreport(z, "A", "B", plain());
    EXPECT_EQ(rep.count("t test failed due to zero variance<br><br>"), 2);
    EXPECT_TRUE(rep.startsWith("<b>Shannon index</b><br><br><b>A<ind x=\"200\"><b>B</b><br>"));
    const QString ok = divttestreport(r, "A", "B", plain());
    EXPECT_TRUE(ok.contains("<b><i>p</i>(same):</b><ind x=\"100\">0.43684<br><br><b>Simpson index</b><br><br>"));
    EXPECT_TRUE(ok.endsWith("<b><i>p</i>(same):</b><ind x=\"100\">0.43209<br>"));
}

TEST_F(DiversityCompareWindows, PermutationWindow) {
    fill({{"10", "2", "1"}, {"5", "4", "1"}});
    form->currentSheet().selectRange(4, 3, 6, 4);
    auto* w = openform<TdivcompareForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns must be selected"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill({{"10", "2"}, {"5", "4"}, {"3", "0"}, {"1", "6"}, {"1", "1"}, {"0", "3"}});
    form->currentSheet().selectRange(4, 3, 5, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->divpermGrid;
    EXPECT_EQ(gridcell(g, 3, 0), "Perm p(eq)");
    EXPECT_EQ(gridcell(g, 0, 6), "Simpson indx");
    EXPECT_EQ(gridcell(g, 1, 2), "20");
    EXPECT_EQ(gridcell(g, 2, 1), "5");
    EXPECT_EQ(gridcell(g, 1, 4), "1.277");
    EXPECT_EQ(gridcell(g, 3, 2), "0");
    EXPECT_EQ(gridcell(g, 3, 1), "1");
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->unbiasCheck->setChecked(true);
    EXPECT_EQ(gridcell(g, 1, 3), "0.3053");

    // A sample of one individual: no unbiased D or Simpson index, nor their
    // p (they read 1, 0 and a p); its Shannon H is 0 with a p.
    fill({{"1", "3"}, {"0", "2"}, {"0", "1"}, {"0", "0"}, {"0", "0"}, {"0", "0"}});
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    for (int row : {dpDominance, dpSimpson, dpMargalef, dpFisher}) {
        EXPECT_EQ(gridcell(g, 1, row), "") << divpermRowLabels[row];
        EXPECT_NE(gridcell(g, 2, row), "") << divpermRowLabels[row];
        EXPECT_EQ(gridcell(g, 3, row), "") << divpermRowLabels[row];
    }
    EXPECT_EQ(gridcell(g, 1, dpShannon), "0");
    EXPECT_NE(gridcell(g, 3, dpShannon), "");

    // One row holding individuals: the table routine's code 1.
    fill({{"5", "3"}, {"0", "0"}, {"0", "0"}, {"0", "0"}, {"0", "0"}, {"0", "0"}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Error 1 in permutation"}));
    EXPECT_EQ(gridcell(g, 3, 1), "");
    EXPECT_EQ(gridcell(g, 1, 2), "5");
    w->close();
}

TEST_F(DiversityCompareWindows, TTestWindow) {
    fill({{"10", "2"}, {"5", "4"}});
    form->currentSheet().selectRange(4, 3, 5, 4);
    auto* w = openform<TdivttestForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least three values must be given"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill({{"10", "2"}, {"5", "4"}, {"3", "0"}, {"1", "6"}, {"1", "1"}, {"0", "3"}});
    form->currentSheet().selectRange(4, 3, 5, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b><i>t</i>:</b><ind x=\"100\">-0.7863<br>"));
    w->close();
}
