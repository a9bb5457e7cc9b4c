// Sequence statistics: composition and polymorphic sites by hand, the
// pairwise means against ape::dist.dna, the undefined cases, and the window.
#include <gtest/gtest.h>

#include <QPointer>
#include <cmath>

#include "analyses/clustering/genestatUnit.h"
#include "app/openform.h"
#include "calibrationfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Four aligned sequences with two gaps ("-").
const char* const seqs[4] = {"ACGTTACG-ATCG", "ACGATGCGTATCG", "GCATTATGTACCG", "ACGTCACAT-TGG"};

double code(char c) { return c == 'A' ? 1 : c == 'T' ? 2 : c == 'C' ? 3 : c == 'G' ? 4 : MISSING; }

TarrayDD sequences(const std::vector<std::string>& s) {
    const int L = static_cast<int>(s[0].size());
    TarrayDD a(s.size() + 1, static_cast<std::size_t>(L) + 1);
    for (std::size_t i = 0; i < s.size(); ++i)
        for (int j = 0; j < L; ++j) a[i + 1][static_cast<std::size_t>(j) + 1] = code(s[i][static_cast<std::size_t>(j)]);
    return a;
}

// ape::dist.dna(as.DNAbin(S), pairwise.deletion = TRUE) for the pairs
// (2,1), (3,1), (4,1), (3,2), (4,2), (4,3): model "raw" and "JC69", and the
// counts of model "TS" and "TV" with the sites known in both ("N" / "raw").
const double rawR[6] = {0.16666666666666666, 0.33333333333333331, 0.27272727272727271,
                        0.46153846153846156, 0.41666666666666669, 0.58333333333333337};
const double tsR[6] = {1, 4, 2, 5, 3, 6}, tvR[6] = {1, 0, 1, 1, 2, 1}, sitesR[6] = {12, 12, 11, 13, 12, 12};

double mean6(const double* v, const double* div = nullptr) {
    double s = 0;
    for (int k = 0; k < 6; ++k) s += div ? v[k] / div[k] : v[k];
    return s / 6;
}

}  // namespace

TEST(GeneStats, AgainstApeAndByHand) {
    const std::vector<std::string> s(seqs, seqs + 4);
    const GeneStats g = genestats(sequences(s), 4, 13);
    EXPECT_EQ(g.L, 13);
    // Sites 2 (all C) and 13 (all G) are the only ones without a difference
    // from the first sequence; a gap opposite a base counts.
    EXPECT_EQ(g.polymorphic, 11);
    EXPECT_DOUBLE_EQ(g.gap, 0.5);
    EXPECT_DOUBLE_EQ(g.A, 3);
    EXPECT_DOUBLE_EQ(g.T, 3.25);
    EXPECT_DOUBLE_EQ(g.C, 3);
    EXPECT_DOUBLE_EQ(g.G, 3.25);
    EXPECT_EQ(g.pairs, 6);
    EXPECT_NEAR(g.p, mean6(rawR), 1e-15);
    EXPECT_NEAR(g.p, 0.3723776223776224, 1e-15);  // mean(dist.dna(..., "raw"))
    EXPECT_NEAR(g.jc, 0.57020065936826514, 1e-14);  // mean(dist.dna(..., "JC69"))
    EXPECT_NEAR(g.jcmax, 1.1280580475822055, 1e-14);
    EXPECT_NEAR(g.P, mean6(tsR, sitesR), 1e-15);
    EXPECT_NEAR(g.Q, mean6(tvR, sitesR), 1e-15);
    EXPECT_NEAR(g.R, g.P / g.Q, 1e-15);
}

TEST(GeneStats, UndefinedCases) {
    // Identical sequences: nothing polymorphic, distances 0, P/Q undefined.
    GeneStats g = genestats(sequences({"ACGT", "ACGT"}), 2, 4);
    EXPECT_EQ(g.polymorphic, 0);
    EXPECT_EQ(g.p, 0);
    EXPECT_EQ(g.jc, 0);
    EXPECT_TRUE(ismissing(g.R));
    // One pair at p >= 0.75: both Jukes-Cantor rows undefined, the others not.
    g = genestats(sequences({"AAAA", "AAAA", "CCCT"}), 3, 4);
    EXPECT_TRUE(ismissing(g.jc) && ismissing(g.jcmax));
    EXPECT_NEAR(g.p, 2.0 / 3, 1e-15);
    // A pair without a common site is left out of the means; C against G
    // is a transversion.
    g = genestats(sequences({"AC--", "--GT", "AG--"}), 3, 4);
    EXPECT_EQ(g.pairs, 1);
    EXPECT_DOUBLE_EQ(g.p, 0.5);
    EXPECT_DOUBLE_EQ(g.P, 0);
    EXPECT_DOUBLE_EQ(g.Q, 0.5);
    // A single sequence: no pair at all.
    g = genestats(sequences({"ACGT"}), 1, 4);
    EXPECT_EQ(g.pairs, 0);
    for (double v : {g.p, g.jc, g.jcmax, g.P, g.Q, g.R}) EXPECT_TRUE(ismissing(v));
    EXPECT_DOUBLE_EQ(g.A, 1);
}

namespace {
class GeneStatWindow : public CalibrationFixture {};
}  // namespace

TEST_F(GeneStatWindow, ShowsTheTable) {
    for (int i = 0; i < 4; ++i) {
        sheet().setCell(3, 3 + i, "s" + std::to_string(i + 1));
        for (int j = 0; j < 13; ++j) {
            const char c = seqs[i][j];
            sheet().setCell(4 + j, 3 + i, c == '-' ? std::string("?") : std::string(1, c));
        }
    }
    sheet().selectRange(4, 3, 16, 6);
    QPointer<TgenestatForm> w = openform<TgenestatForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QTableWidget* g = w->statGrid;
    ASSERT_EQ(g->rowCount(), 13);
    const char* labels[13] = {"Total length",       "Polymorphic sites",   "Average gap",          "Average A",
                              "Average T or U",     "Average C",           "Average G",            "Average p dist",
                              "Av. Jukes-Cantor d", "Max Jukes-Cantor d",  "Av. transitions (P)", "Av. transversions (Q)",
                              "R=P/Q"};
    for (int r = 0; r < 13; ++r) EXPECT_EQ(text(g, 0, r), labels[r]);
    EXPECT_EQ(text(g, 1, 0), "13");
    EXPECT_EQ(text(g, 1, 1), "11");
    EXPECT_EQ(text(g, 1, 2), "0.5");
    EXPECT_EQ(text(g, 1, 4), "3.25");
    EXPECT_EQ(text(g, 1, 7), "0.3724");
    EXPECT_EQ(text(g, 1, 9), "1.128");
    w->close();

    // A single sequence: every pairwise row undefined.
    sheet().selectRange(4, 3, 16, 3);
    w = openform<TgenestatForm>(form.get());
    w->execute();
    for (int r = 7; r <= 12; ++r) EXPECT_EQ(text(w->statGrid, 1, r), "Undefined") << r;
    w->close();
}
