// Sequence statistics: composition and polymorphic sites by hand, the
// pairwise means against ape::dist.dna, the undefined cases, and the window.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <random>

#include "analyses/clustering/genestatUnit.h"
#include "app/openform.h"
#include "calibrationfixture.h"
#include "numlib/parallel.h"
#include "support/busystop.h"
#include "support/stopprobe.h"
#include "support/waitidle.h"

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

// The pairwise means as one pass over the pairs, site by site on the
// numbers themselves: the definition the coded, parallel count must give
// to the last bit.
void pairmeans(const TarrayDD& a, int n, int L, GeneStats& s) {
    double sump = 0, sumjc = 0, sumP = 0, sumQ = 0, maxjc = 0;
    bool jcdefined = true;
    s.pairs = 0;
    for (int i = 2; i <= n; ++i)
        for (int j = 1; j < i; ++j) {
            int m = 0, D = 0, S = 0;
            for (int k = 1; k <= L; ++k) {
                const double x = a[i][k], y = a[j][k];
                if (ismissing(x) || ismissing(y)) continue;
                ++m;
                if (x == y) continue;
                ++D;
                if ((x == 1 && y == 4) || (x == 4 && y == 1) || (x == 2 && y == 3) || (x == 3 && y == 2)) ++S;
            }
            if (m == 0) continue;
            ++s.pairs;
            const double p = static_cast<double>(D) / m;
            sump += p;
            sumP += static_cast<double>(S) / m;
            sumQ += static_cast<double>(D - S) / m;
            if (p < 0.75) {
                const double d = -0.75 * std::log(1 - 4 * p / 3);
                sumjc += d;
                maxjc = std::max(maxjc, d);
            } else {
                jcdefined = false;
            }
        }
    if (s.pairs == 0) return;
    s.p = sump / s.pairs;
    s.P = sumP / s.pairs;
    s.Q = sumQ / s.pairs;
    if (jcdefined) {
        s.jc = sumjc / s.pairs;
        s.jcmax = maxjc;
    }
    if (s.Q > 0) s.R = s.P / s.Q;
}

}  // namespace

// Random alignments with gaps and with numbers that are no base (which
// differ from every other number but their own, -0 equal to 0), over more
// rows than one batch: the same sums to the last bit on one thread and on
// all.
TEST(GeneStats, TheCodedCountGivesTheNumbersOfOnePassOverThePairs) {
    std::mt19937 gen(7);
    const double others[] = {0, -0.0, 7, 7.5, 1e308, -3};
    struct Tcase {
        int n, L;
        double gaps, nonbases;  // shares of the cells
    };
    for (const Tcase& c : {Tcase{70, 37, 0.1, 0.05}, Tcase{33, 5, 0.6, 0}, Tcase{90, 12, 0, 0.3}, Tcase{40, 1, 0.2, 0.2}}) {
        SCOPED_TRACE(c.n);
        std::uniform_real_distribution<double> u(0, 1);
        std::uniform_int_distribution<int> base(1, 4), other(0, 5);
        TarrayDD a(static_cast<std::size_t>(c.n) + 1, static_cast<std::size_t>(c.L) + 1);
        for (int i = 1; i <= c.n; ++i)
            for (int k = 1; k <= c.L; ++k) {
                const double r = u(gen);
                a[i][k] = r < c.gaps ? MISSING : r < c.gaps + c.nonbases ? others[other(gen)] : base(gen);
            }
        GeneStats want;
        pairmeans(a, c.n, c.L, want);
        ASSERT_GT(want.pairs, 0);
        for (int threads : {1, 0}) {
            setparallelthreads(threads);
            const GeneStats got = genestats(a, c.n, c.L);
            EXPECT_EQ(got.pairs, want.pairs);
            for (auto [x, y] : {std::pair{got.p, want.p}, {got.jc, want.jc}, {got.jcmax, want.jcmax}, {got.P, want.P},
                                {got.Q, want.Q}, {got.R, want.R}})
                EXPECT_EQ(x, y);
        }
        setparallelthreads(0);
    }
}

// The percentage of the pairs done rises to 100; a progress function that
// throws ends the count there, with no call after it.
TEST(GeneStats, ProgressAndStop) {
    const int n = 200, L = 4;
    TarrayDD a(n + 1, L + 1);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= L; ++k) a[i][k] = 1 + (i * 7 + k * 3) % 4;
    std::vector<int> seen;
    genestats(a, n, L, [&](int percent) { seen.push_back(percent); });
    ASSERT_GT(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);

    stelk::test::StopProbe probe{.from = 0.3, .throws = true};
    auto callback = probe.callback();
    EXPECT_THROW(genestats(a, n, L, [&](int percent) { callback(percent / 100.0); }), stelk::test::Halt);
    EXPECT_TRUE(probe.stopped);
    EXPECT_GT(probe.calls, 1);
    EXPECT_EQ(probe.after, 0);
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
    // The table has no caption row: the first value is as plain as the
    // others, its label as bold as the others.
    EXPECT_FALSE(g->item(0, 1)->font().bold());
    EXPECT_TRUE(g->item(0, 0)->font().bold());
    EXPECT_EQ(text(g, 1, 1), "11");
    EXPECT_EQ(text(g, 1, 2), "0.5");
    EXPECT_EQ(text(g, 1, 4), "3.25");
    EXPECT_EQ(text(g, 1, 7), "0.3724");
    EXPECT_EQ(text(g, 1, 9), "1.128");
    w->close();
    // The closed window goes, as it does before the user can give the next
    // command, so that the command opens a new one.
    ASSERT_TRUE(gonewithin(w));

    // A single sequence: every pairwise row undefined.
    sheet().selectRange(4, 3, 16, 3);
    w = openform<TgenestatForm>(form.get());
    w->execute();
    for (int r = 7; r <= 12; ++r) EXPECT_EQ(text(w->statGrid, 1, r), "Undefined") << r;
    w->close();
}

// Thousands of sequences are compared with the bar and Stop offered; Stop
// ends the comparison at once and the table keeps the previous results.
TEST_F(GeneStatWindow, StopKeepsThePreviousTable) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 13; ++j) sheet().setCell(4 + j, 3 + i, std::string(1, seqs[i][j] == '-' ? '?' : seqs[i][j]));
    sheet().selectRange(4, 3, 16, 6);
    QPointer<TgenestatForm> w = openform<TgenestatForm>(form.get());
    w->execute();
    ASSERT_FALSE(w->processing);
    QStringList before;
    for (int r = 0; r < 13; ++r) before << text(w->statGrid, 1, r);
    ASSERT_EQ(before[0], "13");

    // 3,000 sequences of 40 sites: four and a half million pairs.
    const int n = 3000, L = 40;
    sheet().setRowCount(n + 4);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < L; ++j) sheet().setCell(4 + j, 3 + i, std::string(1, "ATCG"[(i * 7 + j * 5 + i / 3) % 4]));
    sheet().selectRange(4, 3, 3 + L, 2 + n);
    {
        // Clicked once the computation shows it runs: a selection this
        // large is read first, the events running meanwhile.
        const stelk::test::StopAtProgressPoint stop(w.data());
        w->execute();
        EXPECT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->isVisible());
    for (int r = 0; r < 13; ++r) EXPECT_EQ(text(w->statGrid, 1, r), before[r]) << r;
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}
