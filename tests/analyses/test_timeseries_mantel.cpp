// The Mantel correlogram window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analyses/timeseries/mantelcorrUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "sheetfill.h"
#include "numlib/distances.h"
#include "support/busystop.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const double X7[7][3] = {{1, 2, 0.5}, {2, 1, 1.5}, {3, 3, 0.2}, {0.5, 2.5, 2}, {4, 1, 1}, {2.2, 0.3, 3}, {1.1, 1.9, 0.7}};

TarrayDD euclidsim7() {
    TarrayDD data(8, 4, 0.0), sim;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 3; ++j) data[i][j] = X7[i - 1][j - 1];
    int err = 0;
    indexmatrix(data, sim, 7, 3, DistIndex::Euclidean, DistForm::Similarity, err);
    return sim;
}

}  // namespace

TEST(TimeseriesMantel, ViewsMatchNumpy) {
    // /usr/bin/python3, S = -scipy.spatial.distance.cdist(X, X) of the seven
    // rows above; r_d = mean of S[j + d, j]; the periodogram |sum c_k cos(pi
    // l k / K)| / K of r less its mean; the scalogram's Gaussian means of
    // width d/4 over the pairs at distance d around position (a + b) div 2.
    const MantelCorrelogram m = mantelviews(euclidsim7(), 7);
    ASSERT_EQ(m.K, 4);
    const double r[] = {0.0, -2.8611211043776326, -2.563261464946184, -2.3108571519863723};
    for (int d = 0; d < 4; ++d) EXPECT_NEAR(m.r[d + 1], r[d], 1e-12) << d;
    const double spec[] = {0.0, 0.3861786395372938, 0.640815366236546};
    for (int l = 1; l <= 3; ++l) EXPECT_NEAR(m.specy[l], spec[l - 1], 1e-12) << l;
    const struct { int d, q; double w; } w[] = {{1, 1, -1.7320508075688772}, {1, 3, -3.120897306865447},
                                                {2, 2, -2.2561028345356955}, {4, 3, -2.788944412624215},
                                                {4, 4, -2.1163444811664696}, {5, 3, -2.6487301702316817},
                                                {6, 4, -0.24494897427831783}};
    for (const auto& c : w) EXPECT_NEAR(m.w2[c.d][c.q], c.w, 1e-12) << c.d << " " << c.q;
    EXPECT_EQ(m.w2[4][2], MISSING);  // distance 4 fills positions 3..5
    EXPECT_EQ(m.w2[1][7], MISSING);
    EXPECT_NEAR(m.minsim, -3.971145930332956, 1e-12);
    EXPECT_EQ(m.maxsim, 0.0);
}

TEST(TimeseriesMantel, TwoRowsAndPairsWithoutCommonValues) {
    TarrayDD two(3, 3, 0.0);
    two[1][2] = two[2][1] = -2;
    const MantelCorrelogram m2 = mantelviews(two, 2);
    EXPECT_EQ(m2.K, 2);
    EXPECT_NEAR(m2.specy[1], 0.0, 1e-15);
    EXPECT_EQ(m2.w2[1][1], -2.0);

    // Manhattan gives a pair of rows without common columns no value: it
    // stays out of the means, the scalogram and the colour range.
    TarrayDD data(4, 3, 0.0), sim;
    data[1][1] = 1;
    data[1][2] = MISSING;
    data[2][1] = MISSING;
    data[2][2] = 5;
    data[3][1] = 2;
    data[3][2] = 4;
    int err = 0;
    indexmatrix(data, sim, 3, 2, DistIndex::Manhattan, DistForm::Similarity, err);
    ASSERT_EQ(sim[2][1], MISSING);
    const MantelCorrelogram m = mantelviews(sim, 3);
    EXPECT_DOUBLE_EQ(m.r[2], sim[3][2]);  // lag 1: only the pair (3, 2)
    EXPECT_EQ(m.w2[1][1], MISSING);
    EXPECT_GT(m.minsim, -1e6);
}

// The colour range of the scalogram left out the matrix's last column.
TEST(TimeseriesMantel, ColourRangeSpansTheWholeMatrix) {
    struct Case {
        int a, b;  // the entry set apart from the others (-1 elsewhere, 0 on the diagonal)
        double v, minsim, maxsim;
    } cases[] = {
        {1, 4, 5, -1, 5},    // a user's matrix need not be symmetric
        {2, 4, -9, -9, 0},
        {4, 4, 3, -1, 3},    // the last diagonal entry
        {4, 1, -7, -7, 0},   // the last row, always read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        TarrayDD m(5, 5, -1.0);
        for (int i = 1; i <= 4; ++i) m[i][i] = 0;
        m[c.a][c.b] = c.v;
        const MantelCorrelogram r = mantelviews(m, 4);
        EXPECT_EQ(r.minsim, c.minsim);
        EXPECT_EQ(r.maxsim, c.maxsim);
    }
}

using MantelWindow = test::SheetWindowTest;

TEST_F(MantelWindow, ComputesAllViewsAndKeepsResultsAfterAMessage) {
    for (int j = 0; j < 3; ++j) {
        std::vector<double> col;
        for (int i = 0; i < 7; ++i) col.push_back(X7[i][j]);
        fill(4 + j, col);
    }
    auto* w = openform<TmantelcorrForm>(form.get());
    select(4, 4, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 2 rows and 2 columns required"});
    dialogs().clear();
    select(4, 6, 7);
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->corrCombo->count(), 24);
    EXPECT_EQ(w->corrCombo->itemText(21), "Tamura");
    EXPECT_EQ(w->corrCombo->itemText(22), "User-supplied similarity");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), form->myfloat(-2.8611211043776326, 5, 2));
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 4);
    ASSERT_NE(w->PaintBox3->grc(), nullptr);
    EXPECT_TRUE(w->PaintBox3->grc()->negativey);
    EXPECT_EQ(w->PaintBox3->grc()->yscalestart, -7.0);
    {
        // The scalogram's values, made with the views, are the smoothed
        // similarities on its colour range.
        const grcontext& arch = *w->PaintBox3->grc();
        ASSERT_EQ(arch.grobjects.size(), 1u);
        const grobject& m = arch.grobjects.front();
        ASSERT_EQ(m.otyp, otype::Matrix);
        ASSERT_NE(m.matrix, nullptr);
        for (int d = 1; d <= 7; ++d)
            for (int q = 1; q <= 7; ++q) EXPECT_EQ((*m.matrix)(d, q), w->result().w2[d][q]) << d << " " << q;
        EXPECT_EQ(arch.colorscalemin, w->result().minsim);
        EXPECT_EQ(arch.colorscalemax, w->result().maxsim);
    }

    // A user matrix needs as many columns as rows: the catalogue's message,
    // and the window keeps what it shows.
    w->corrCombo->setCurrentIndex(22);
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(w->result().r[2], -2.8611211043776326);
    dialogs().clear();
    // A row without values leaves pairs without common columns.
    w->corrCombo->setCurrentIndex(0);
    ASSERT_TRUE(stelk::test::waitidle(w));
    for (int j = 4; j <= 6; ++j) form->currentSheet().setCell(j, 5, "");
    select(4, 6, 7);
    w->execute();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(dialogs().texts(), QStringList{"Matrix contains pairs of rows with no common known values"});
    ASSERT_NE(w->TtabbedForm::data(), nullptr);
    EXPECT_EQ(w->TtabbedForm::data()->numrows, 7);
    EXPECT_NEAR(w->result().r[2], -2.8611211043776326, 1e-12);
}

// Another index chosen while a long matrix is made starts the computation
// again: the window ends with the views of the new index on the new
// selection, as the compute half makes them, and never shows the first.
TEST_F(MantelWindow, AnotherIndexDuringTheComputationStartsItAgain) {
    const int M = 1500;
    TarrayDD data(M + 1, 4);
    for (int j = 1; j <= 3; ++j) {
        std::vector<double> col;
        for (int i = 1; i <= M; ++i) col.push_back(data[i][j] = 1 + (i * (7 + j) * 37 + j * 11) % 97);
        fill(3 + j, col);
    }
    select(4, 6, M);
    auto* w = openform<TmantelcorrForm>(form.get());
    // Raup-Crick draws a thousand random samples for each pair of rows.
    w->corrCombo->setCurrentText("Raup-Crick");
    {
        const stelk::test::OnceReady change([w] { return w->processing; },
                                            [w] { w->corrCombo->setCurrentText("Euclidean"); });
        w->execute();
        ASSERT_TRUE(stelk::test::waitidle(w));
        ASSERT_TRUE(change.done);
    }
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->TtabbedForm::data(), nullptr);
    EXPECT_EQ(w->TtabbedForm::data()->numrows, M);
    TarrayDD cmat;
    int err = 0;
    indexmatrix(data, cmat, M, 3, DistIndex::Euclidean, DistForm::Similarity, err, false);
    ASSERT_EQ(err, 0);
    const MantelCorrelogram expected = mantelviews(cmat, M);
    ASSERT_EQ(w->result().K, expected.K);
    for (int k = 1; k <= expected.K; ++k) EXPECT_EQ(w->result().r[k], expected.r[k]) << k;
    EXPECT_EQ(w->result().minsim, expected.minsim);
}

// On a large matrix the correlogram reads its diagonals along the rows and
// the scalogram smooths its distances on all cores: the values must equal,
// to the last bit, those of the definitions read diagonal by diagonal and
// smoothed one distance after the other. The matrix is not symmetric and
// has entries without a value.
TEST(TimeseriesMantel, ReorderedReadingGivesTheDefinitionsValues) {
    const int M = 90;
    TarrayDD cmat(M + 1, M + 1, 0.0);
    std::uint32_t seed = 77;
    for (int a = 1; a <= M; ++a)
        for (int b = 1; b <= M; ++b) {
            seed = seed * 1664525u + 1013904223u;
            cmat[a][b] = (seed >> 8) % 13 == 0 ? MISSING : -static_cast<double>((seed >> 8) % 1000) / 37.0;
        }
    const MantelCorrelogram m = mantelviews(cmat, M);
    for (int d = 0; d <= M / 2; ++d) {
        double s = 0;
        int k = 0;
        for (int j = 1; j <= M - d; ++j) {
            const double v = cmat[j + d][j];
            if (v == MISSING) continue;
            s += v;
            ++k;
        }
        EXPECT_EQ(m.r[d + 1], k ? s / k : MISSING) << "lag " << d;
    }
    TarrayDD t(M + 1, M + 1, MISSING);
    for (int a = 2; a <= M; ++a)
        for (int b = 1; b < a; ++b) t[a - b][(a + b) / 2] = cmat[a][b];
    for (int d = 1; d <= M; ++d) {
        const int h = d / 4;
        const double width = d / 4.0;
        const int first = 1 + d / 2, last = M - d + d / 2;
        for (int q = 1; q <= M; ++q) {
            double expected = MISSING;
            if (q >= first && q <= last && t[d][q] != MISSING) {
                double sg = 0, s = 0;
                for (int v = std::max(first, q - h); v <= std::min(last, q + h); ++v) {
                    if (t[d][v] == MISSING) continue;
                    const double w = std::exp(-((v - q) / width) * ((v - q) / width));
                    sg += w;
                    s += w * t[d][v];
                }
                expected = s / sg;
            }
            EXPECT_EQ(m.w2[d][q], expected) << d << " " << q;
        }
    }
}
