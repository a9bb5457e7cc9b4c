// Counts far beyond any real sample (a typo of 1e20 for 120, a column of
// 1e308) must be refused or computed, never turned into an integer that
// indexes, sizes or bounds anything: a count of 1e20 cast to an integer is
// undefined (in practice the most negative one), and a count of 1e13 used as
// a table size asks for terabytes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <cmath>
#include <functional>

#include "analyses/diversity/divcompareUnit.h"
#include "analyses/diversity/diversityCompute.h"
#include "analyses/diversity/diversityUnit.h"
#include "analyses/diversity/divfamilyUnit.h"
#include "analyses/diversity/sheUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/rtlrandom.h"
#include "refusal.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::refusedwith;

namespace {

// Taxa in rows, samples in columns.
TarrayDD taxa(const std::vector<std::vector<double>>& rows) {
    TarrayDD t(rows.size() + 1, rows[0].size() + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) t[r + 1][c + 1] = rows[r][c];
    return t;
}

const char* const toolarge = "The values are too large to compute with.";

}  // namespace

TEST(DiversityHugeCounts, EveryComputationRefusesCountsItCannotTally) {
    struct Case {
        const char* what;
        std::function<std::string()> run;  // the refusal, empty when none
    };
    auto indices = [](const std::vector<double>& v) {
        return [v] { return refusedwith([&] { computeone(TarrayD::fromRange(v.begin(), v.end()), DiversityOptions{}); }); };
    };
    auto permutation = [](const std::vector<std::vector<double>>& rows) {
        return [rows] {
            rtlRandSeed(3);
            return refusedwith([&] { computedivperm(taxa(rows), static_cast<int>(rows.size()), false, 20); });
        };
    };
    auto profiles = [](const std::vector<std::vector<double>>& rows) {
        return [rows] {
            rtlRandSeed(3);
            return refusedwith([&] { bootprofiles(taxa(rows), static_cast<int>(rows.size()), 1); });
        };
    };
    auto she = [](const std::vector<std::vector<double>>& rows) {
        return [rows] {
            return computeshe(taxa(rows), static_cast<int>(rows.size()), static_cast<int>(rows[0].size()))
                .error.toStdString();
        };
    };
    const Case cases[] = {
        // The frequency table was sized by the largest count: 1e20 made
        // its size the most negative integer, then a vector past max_size.
        {"indices, one count of 1e20", indices({1, 2, 3, 1e20})},
        {"indices, a total past 2^53", indices({5e15, 5e15})},
        // The permutations tabulate every individual: 3e9 became INT_MIN,
        // and the table of factorials a size beyond the address space.
        {"permutation, a count of 3e9", permutation({{3e9, 2}, {1, 3}})},
        {"permutation, a count of 1e60", permutation({{1, 2}, {1e60, 3}})},
        // The replicates draw every individual: 1e60 became a negative
        // number of draws and limits of 0 around the profile.
        {"profile bootstrap, a count of 1e60", profiles({{1e60}, {3}})},
        {"profile bootstrap, 2e7 individuals", profiles({{1e7}, {1e7}})},
        // N, the tally of individuals, was a 64-bit integer of 1e20.
        {"SHE, a count of 1e20", she({{1e20, 1}, {2, 3}})},
        {"SHE, a count of -1e20", she({{3, 1}, {-1e20, 3}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), toolarge) << c.what;
}

TEST(DiversityHugeCounts, ACountOfTenTrillionStillComputesEveryIndex) {
    // The frequency table runs only as far as a count can change case c) of
    // Chao-1, not to 1e13. R (vegan 2.6-4), x <- c(3, 5, 7, 1e13):
    // estimateR(x); diversity(x); max(x)/sum(x); and the case c) limits
    // S/(1-P) -+ 1.96 sqrt(v)/(1-P) with P = sum(exp(-x))/4,
    // v = sum(exp(-x) - exp(-2*x)) - sum(x*exp(-x))^2/sum(x).
    DiversityOptions o;
    o.unbiased = false;
    const DiversityEstimates e = computeone(TarrayD::fromValues({3, 5, 7, 1e13}), o);
    EXPECT_EQ(e.S, 4);
    EXPECT_EQ(e.Ntot, 10000000000015);
    EXPECT_EQ(e.nmax, 10000000000000);
    EXPECT_EQ(e.chao1, 4);
    EXPECT_EQ(e.ace, 4);
    EXPECT_EQ(e.chao1Lo, 4);  // 3.59228999010447 lies below S
    EXPECT_NEAR(e.chao1Hi, 4.52425733372889, 1e-12);
    EXPECT_NEAR(e.H0, 4.39039918947363e-11, 1e-20);
    EXPECT_NEAR(divbergerparker(e), 0.9999999999985, 1e-15);
}

TEST(DiversityHugeCounts, IndicesWindowSaysWhyInsteadOfALibraryText) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    const char* cells[] = {"10", "5", "1e20", "2"};
    for (int i = 0; i < 4; ++i) s.setCell(4, 3 + i, cells[i]);
    s.selectRange(4, 3, 4, 6);
    auto* w = openform<TdiversityForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({toolarge}));
    w->close();
}

TEST(DiversityHugeCounts, ProfileBootstrapOfTooManyIndividualsClearsItsBox) {
    // Drawing 2e7 individuals 2000 times held the window for hours; the
    // refusal leaves the profiles drawn without limits.
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    const char* cells[] = {"1e7", "1e7", "3"};
    for (int i = 0; i < 3; ++i) s.setCell(4, 3 + i, cells[i]);
    s.selectRange(4, 3, 4, 5);
    auto* w = openform<TdivfamilyForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->bootCheck->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList({toolarge}));
    EXPECT_FALSE(w->bootCheck->isChecked());
    EXPECT_FALSE(w->haveboot);
    EXPECT_FALSE(w->processing);
    EXPECT_NEAR(w->profiles()[1][1], 3, 1e-12);  // three taxa at alpha 0
    w->close();
}
