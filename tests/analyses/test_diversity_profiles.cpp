#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/diversity/divfamilyUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "numlib/rtlrandom.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayDD columns(const std::vector<std::vector<double>>& cols) {
    const std::size_t m = cols[0].size();
    TarrayDD t(m + 1, cols.size() + 1);
    for (std::size_t c = 0; c < cols.size(); ++c)
        for (std::size_t j = 0; j < m; ++j) t[j + 1][c + 1] = cols[c][j];
    return t;
}

}  // namespace

TEST(DiversityProfiles, HillNumbersAgainstVeganRenyi) {
    const TarrayDD x = columns({{10, 5, 3, 1, 1, 0}, {2, 4, 0, 6, 1, 3}});
    const TarrayDD d = computeprofiles(x, 6, 2);
    // R (vegan 2.6-4): renyi(rbind(A,B), scales=c(0, 0.04, 0.48, 1, 2, 3.96), hill=TRUE)
    struct Case { int k; double a, b; };
    const Case cases[] = {{1, 5, 5},
                          {2, 4.92395163478355, 4.96642722950614},
                          {13, 4.19645475949948, 4.63168380528472},
                          {26, 3.58690030824618, 4.31230312570097},
                          {51, 2.94117647058823, 3.87878787878788},
                          {100, 2.46828242300228, 3.41822934937634}};
    for (const Case& c : cases) {
        EXPECT_NEAR(d[c.k][1], c.a, 1e-12) << "alpha " << profilealpha(c.k);
        EXPECT_NEAR(d[c.k][2], c.b, 1e-12) << "alpha " << profilealpha(c.k);
    }
    // One taxon: 1 everywhere; four equal taxa: 4 everywhere; no abundance: 0.
    const TarrayDD e = computeprofiles(columns({{0, 7, 0, 0}, {3, 3, 3, 3}, {0, 0, -1, 0}}), 4, 3);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_NEAR(e[k][1], 1, 1e-12);
        EXPECT_NEAR(e[k][2], 4, 1e-12);
        EXPECT_EQ(e[k][3], 0);
    }
}

// Thousands of taxa that share a few counts: each count's proportion is
// raised to a power once for all its taxa, and the profile must still be
// that of every taxon counted on its own.
TEST(DiversityProfiles, ManyTaxaWithRepeatedCountsAgainstVeganRenyi) {
    std::vector<double> a(5000), b(5000);
    for (int i = 1; i <= 5000; ++i) {
        a[static_cast<std::size_t>(i) - 1] = (i - 1) / 1000 + 1;
        b[static_cast<std::size_t>(i) - 1] = i % 7;
    }
    const TarrayDD d = computeprofiles(columns({a, b}), 5000, 2);
    // R (vegan 2.6-4): A <- rep(1:5, each=1000); B <- (1:5000) %% 7;
    // renyi(rbind(A,B), scales=c(0, 0.04, 0.48, 1, 2, 3.96), hill=TRUE)
    struct Case { int k; double a, b; };
    const Case cases[] = {{1, 5000, 4286},
                          {2, 4972.02005609908, 4259.46944787768},
                          {13, 4695.49187917363, 4001.21653305204},
                          {26, 4435.98779818870, 3765.53047917446},
                          {51, 4090.90909090909, 3461.27224180120},
                          {100, 3730.55071269440, 3150.40977755919}};
    for (const Case& c : cases) {
        EXPECT_NEAR(d[c.k][1], c.a, 1e-10 * c.a) << "alpha " << profilealpha(c.k);
        EXPECT_NEAR(d[c.k][2], c.b, 1e-10 * c.b) << "alpha " << profilealpha(c.k);
    }
}

TEST(DiversityProfiles, BootstrapLimitsBracketTheProfile) {
    rtlRandSeed(5);
    const TarrayDD x = columns({{40, 25, 10, 5, 3, 1}, {500, 500, 0, 0, 0, 0}});
    const TarrayDD d = computeprofiles(x, 6, 2);
    const ProfileLimits b = bootprofiles(x, 6, 2);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_LE(b.lo[k][1], b.hi[k][1]);
        EXPECT_LE(b.lo[k][1], d[k][1] + 1e-9) << k;
        // The rare taxa drop out of some replicates, so richness can only fall.
        EXPECT_GE(b.hi[k][1], k == 1 ? 5.0 : 0.0);
    }
    EXPECT_LE(b.hi[1][1], 6);
    // Two taxa of 500: every replicate holds both, near-even.
    EXPECT_EQ(b.lo[1][2], 2);
    EXPECT_EQ(b.hi[1][2], 2);
    EXPECT_GT(b.lo[51][2], 1.98);
}

TEST(DiversityProfiles, Window) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    s.setCell(4, 3, "3");
    s.selectRange(4, 3, 4, 3);
    auto* w = openform<TdivfamilyForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two rows must be selected"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    const char* a[] = {"10", "5", "3", "1", "1", "?"};
    const char* b[] = {"2", "4", "0", "6", "1", "3"};
    for (int r = 0; r < 6; ++r) {
        s.setCell(4, 3 + r, a[r]);
        s.setCell(5, 3 + r, b[r]);
    }
    s.selectRange(4, 3, 5, 8);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QTableWidget* g = w->TMSFNCGrid1;
    EXPECT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->rowCount(), 101);
    EXPECT_EQ(gridcell(g, 0, 0), "alpha");
    EXPECT_EQ(gridcell(g, 0, 26), "1");
    // The missing cell takes its column's mean (4): six taxa in sample A.
    EXPECT_EQ(gridcell(g, 1, 1), "6");
    EXPECT_EQ(gridcell(g, 2, 26), "4.3123");
    EXPECT_EQ(w->PaintBox1->grc()->legendstringlist, QStringList({"A", "B"}));
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 2u);
    w->bootCheck->setChecked(true);
    EXPECT_TRUE(w->haveboot);
    EXPECT_EQ(g->columnCount(), 7);
    EXPECT_EQ(gridcell(g, 2, 0), "Boot lo");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 6u);
    w->bootCheck->setChecked(false);
    EXPECT_EQ(g->columnCount(), 7);  // only the bootstrap refills the grid
    w->close();
}
