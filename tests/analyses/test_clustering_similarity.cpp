// The similarity and distance matrix window: one index of each family
// against R (vegan, ape), the similarity forms as 1 - distance, and the
// window's grid, entries and refusals.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <cmath>

#include "analyses/clustering/similarityUnit.h"
#include "app/openform.h"
#include "calibrationfixture.h"
#include "forms/mixeddistForm.h"
#include "numlib/nlmessage.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Five samples of six species.
const double Xsim[5][6] = {
    {5, 0, 3, 2, 8, 1}, {2, 4, 0, 6, 1, 3}, {0, 7, 2, 5, 0, 4}, {9, 1, 4, 0, 6, 2}, {3, 3, 3, 3, 3, 0}};

Tmyarray selection() {
    Tmyarray a;
    a.numrows = 5;
    a.numcolumns = 6;
    a.arr = TarrayDD(6, 7);
    for (int i = 0; i < 5; ++i) {
        a.rownames.push_back("s" + std::to_string(i + 1));
        for (int j = 0; j < 6; ++j) a.arr[i + 1][j + 1] = Xsim[i][j];
    }
    a.datatypes.assign(6, "-");
    return a;
}

// The lower triangle in R's order: (2,1), (3,1), (4,1), (5,1), (3,2), ...
std::vector<std::pair<int, int>> lowerpairs(int n) {
    std::vector<std::pair<int, int>> out;
    for (int j = 1; j <= n; ++j)
        for (int i = j + 1; i <= n; ++i) out.emplace_back(i, j);
    return out;
}

struct IndexCase {
    DistIndex index;
    std::vector<double> values;  // as the window shows them
};

}  // namespace

TEST(SimilarityMatrix, OneIndexPerFamilyAgainstR) {
    // R (vegan 2.6): m <- as.matrix(d); m[lower.tri(m)] for
    // vegdist(X, "euclidean"), vegdist(X, "manhattan"), vegdist(X, "gower");
    // 1 - vegdist(X, "bray"); 1 - vegdist(X, "horn") (the overlap with
    // lambda = sum x^2 / N^2 that the list calls Morisita);
    // 1 - vegdist(X, "jaccard", binary = TRUE);
    // 1 - designdist(X, "1-J/sqrt(A*B)", terms = "binary") (Ochiai);
    // 1 - designdist(X, "1-J/pmin(A,B)", terms = "binary") (Simpson); cor(t(X)).
    const IndexCase cases[] = {
        {DistIndex::Euclidean,
         {10.1488915650922191, 12.5299640861416677, 5.1961524227066320, 6.3245553203367590, 4.4721359549995796,
          11.6619037896906015, 5.7445626465380286, 13.6381816969858551, 7.4161984870956630, 7.9372539331937721}},
        {DistIndex::Manhattan, {23, 27, 11, 12, 10, 26, 13, 30, 17, 17}},
        {DistIndex::Gower,
         {0.61607142857142849, 0.67592592592592593, 0.27843915343915343, 0.28207671957671959, 0.28207671957671954,
          0.68022486772486779, 0.41732804232804233, 0.74007936507936511, 0.47718253968253971, 0.42956349206349209}},
        {DistIndex::BrayCurtis,
         {1 - 0.65714285714285714, 1 - 0.72972972972972971, 1 - 0.26829268292682928, 1 - 0.35294117647058826,
          1 - 0.29411764705882354, 1 - 0.68421052631578949, 1 - 0.41935483870967744, 1 - 0.75, 1 - 0.51515151515151514,
          1 - 0.45945945945945948}},
        {DistIndex::Morisita,
         {1 - 0.60027094871897035, 1 - 0.79674917540783885, 1 - 0.10251831042440052, 1 - 0.21917808219178081,
          1 - 0.11283224784368939, 1 - 0.64419074800808662, 1 - 0.29010238907849828, 1 - 0.79806669031571476,
          1 - 0.36523929471032757, 1 - 0.25042589437819418}},
        {DistIndex::Jaccard,
         {1 - 0.33333333333333337, 0.5, 1 - 0.33333333333333337, 1 - 0.33333333333333337, 0.5,
          1 - 0.33333333333333337, 1 - 0.33333333333333337, 0.5, 0.5, 1 - 0.33333333333333337}},
        {DistIndex::Ochiai,
         {0.8, 1 - 0.32917960675006308, 0.8, 0.8, 1 - 0.32917960675006308, 0.8, 0.8, 1 - 0.32917960675006308,
          1 - 0.32917960675006308, 0.8}},
        {DistIndex::Simpson, {0.8, 0.75, 0.8, 0.8, 0.75, 0.8, 0.8, 0.75, 0.75, 0.8}},
        {DistIndex::Correlation,
         {-0.558824303835271707, -0.893883234742707034, 0.753359441384565676, 0.362653429223586010,
          0.720119037778774729, -0.674401420333252455, -0.075592894601845442, -0.897914249803398401,
          -0.173205080756887730, 0.241121411085206072}},
    };
    const Tmyarray a = selection();
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(distindexcaption(c.index));
        TarrayDD m;
        ASSERT_EQ(similaritymatrix(a, c.index, nullptr, m), 0);
        const auto pairs = lowerpairs(5);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_NEAR(m[pairs[k].first][pairs[k].second], c.values[k], 1e-12);
            EXPECT_NEAR(m[pairs[k].second][pairs[k].first], c.values[k], 1e-12);
        }
    }
}

TEST(SimilarityMatrix, SimilarityEntriesAreOneMinusTheirDistance) {
    const Tmyarray a = selection();
    for (int code = static_cast<int>(DistIndex::BrayCurtis); code < static_cast<int>(DistIndex::RaupCrick); ++code) {
        const auto index = static_cast<DistIndex>(code);
        if (index == DistIndex::Mahalanobis) continue;
        SCOPED_TRACE(distindexcaption(index));
        EXPECT_EQ(similarityform(index), DistForm::Similarity);
        TarrayDD s, d;
        int err = 0;
        ASSERT_EQ(similaritymatrix(a, index, nullptr, s), 0);
        indexdistance(index, a.arr, d, 5, 6, err, true);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) EXPECT_NEAR(s[i][j], 1 - d[i][j], 1e-15);
    }
    EXPECT_EQ(similarityform(DistIndex::RaupCrick), DistForm::Similarity);
    for (DistIndex d : {DistIndex::Mahalanobis, DistIndex::Hamming, DistIndex::Tamura, DistIndex::Mixed,
                        DistIndex::UserSimilarity, DistIndex::Geographical})
        EXPECT_EQ(similarityform(d), DistForm::Distance);
}

TEST(SimilarityMatrix, JukesCantorAgainstApe) {
    // ape::dist.dna(as.DNAbin(S), model = "JC69", pairwise.deletion = TRUE)
    // with "-" for the two gaps; A = 1, T = 2, C = 3, G = 4.
    const char* seq[4] = {"ACGTTACG-ATCG", "ACGATGCGTATCG", "GCATTATGTACCG", "ACGTCACAT-TGG"};
    Tmyarray a;
    a.numrows = 4;
    a.numcolumns = 13;
    a.arr = TarrayDD(5, 14);
    for (int i = 0; i < 4; ++i) {
        a.rownames.push_back("s" + std::to_string(i + 1));
        for (int j = 0; j < 13; ++j) {
            const char c = seq[i][j];
            a.arr[i + 1][j + 1] = c == 'A' ? 1 : c == 'T' ? 2 : c == 'C' ? 3 : c == 'G' ? 4 : MISSING;
        }
    }
    const double jc[6] = {0.18848582121067953, 0.44083999867658918, 0.33898884280729280,
                          0.71663358377057729, 0.60819766216224658, 1.12805804758220551};
    TarrayDD m;
    ASSERT_EQ(similaritymatrix(a, DistIndex::JukesCantor, nullptr, m), 0);
    const auto pairs = lowerpairs(4);
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_NEAR(m[pairs[k].first][pairs[k].second], jc[k], 1e-12);
}

TEST(SimilarityMatrix, SelectionsAnIndexCannotRead) {
    Tmyarray a = selection();
    TarrayDD m;
    // Six columns for five rows: the square block of the first five columns.
    ASSERT_EQ(similaritymatrix(a, DistIndex::UserDistance, nullptr, m), 0);
    EXPECT_EQ(m[2][3], Xsim[1][2]);
    ASSERT_EQ(similaritymatrix(a, DistIndex::UserSimilarity, nullptr, m), 0);
    EXPECT_EQ(m[2][3], Xsim[0][0] - Xsim[1][2]);
    a.numcolumns = 4;
    EXPECT_THROW(similaritymatrix(a, DistIndex::UserDistance, nullptr, m), StelkError);
    a.numcolumns = 1;
    try {
        similaritymatrix(a, DistIndex::Geographical, nullptr, m);
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Geographical distance needs two columns: latitude and longitude");
    }
}

namespace {

class SimilarityWindow : public CalibrationFixture {
protected:
    void TearDown() override {
        setMixedDialogHook({});
        CalibrationFixture::TearDown();
    }
    void fillX(int rows = 5, int cols = 6) {
        std::vector<std::vector<double>> r;
        for (int i = 0; i < rows; ++i) r.emplace_back(Xsim[i], Xsim[i] + cols);
        fill(r);
    }
    QPointer<TsimilarityForm> open() {
        QPointer<TsimilarityForm> w = openform<TsimilarityForm>(form.get());
        w->execute();
        stelk::test::waitidle(w);
        return w;
    }
    // The matrix is computed in the background: the choice waits for it.
    void choose(TsimilarityForm* w, const char* caption) {
        w->corrCombo->setCurrentText(caption);
        stelk::test::waitidle(w);
    }
};

}  // namespace

TEST_F(SimilarityWindow, ShowsTheMatrixOfTheChosenEntry) {
    fillX();
    QPointer<TsimilarityForm> w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->corrCombo->count(), 26);
    EXPECT_EQ(w->corrCombo->itemText(22), "Geographical distance");
    EXPECT_EQ(w->corrCombo->itemText(25), "User-supplied distance");
    const QAbstractItemModel* g = w->simGrid->model();
    ASSERT_EQ(g->rowCount(), 6);
    ASSERT_EQ(g->columnCount(), 6);
    EXPECT_EQ(text(g, 0, 0), "");
    EXPECT_EQ(text(g, 3, 0), "r3");
    EXPECT_EQ(text(g, 0, 3), "r3");
    EXPECT_EQ(text(g, 1, 2), "10.148892");  // Euclidean, 8 digits
    EXPECT_EQ(text(g, 2, 2), "0");
    choose(w, "Bray-Curtis");
    EXPECT_EQ(text(g, 1, 2), "0.34285714");
    // A matrix that is not symmetric is shown transposed: selection row i,
    // column j in grid column i, row j.
    choose(w, "User-supplied distance");
    EXPECT_EQ(cell(g, 2, 3), Xsim[1][2]);
    EXPECT_EQ(cell(g, 3, 2), Xsim[2][1]);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();

    // Mixed asks its dialog at every recompute and follows its choices.
    int asked = 0;
    setMixedDialogHook([&](TmixeddistForm& d) {
        ++asked;
        d.contCombo->setCurrentIndex(0);  // Gower
    });
    choose(w, "Mixed");
    w->recompute();
    EXPECT_EQ(asked, 2);
    EXPECT_NEAR(cell(g, 1, 2), 0.61607142857142849, 1e-8);
    w->close();
}

TEST_F(SimilarityWindow, RefusalsLeaveEmptyCells) {
    fillX(5, 4);
    QPointer<TsimilarityForm> w = open();
    // Four columns for five rows: no square matrix to read.
    choose(w, "User-supplied similarity");
    EXPECT_EQ(dialogs().texts(),
              QStringList{"A user-supplied distance or similarity matrix must be square: select as many columns as rows"});
    EXPECT_EQ(text(w->simGrid, 1, 0), "r1");
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 5; ++r) EXPECT_EQ(text(w->simGrid, c, r), "") << c << "," << r;
    w->close();

    form = std::make_unique<TmainForm>();
    fillX(5, 1);
    w = open();
    dialogs().clear();
    choose(w, "Geographical distance");
    EXPECT_EQ(dialogs().texts(), QStringList{"Geographical distance needs two columns: latitude and longitude"});
    EXPECT_EQ(text(w->simGrid, 1, 1), "");
    w->close();

    // Mahalanobis on rows with missing cells whose covariances are no valid
    // metric (one of them all zero): refused, no cell shows a number.
    form = std::make_unique<TmainForm>();
    fill({{0, 0, 0}, {1, 2, MISSING}, {2, MISSING, 1}, {MISSING, 3, 5}, {4, 1, 2}, {3, 3, 3}});
    w = open();
    dialogs().clear();
    choose(w, "Mahalanobis");
    EXPECT_EQ(dialogs().texts(), QStringList{MSG_MAHALANOBIS_UNDEFINED});
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) EXPECT_EQ(text(w->simGrid, c, r), "") << c << "," << r;
    w->close();

    // One row: refused before the window is shown.
    form = std::make_unique<TmainForm>();
    fillX(1, 6);
    dialogs().clear();
    w = open();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least two rows required"});
    EXPECT_FALSE(w->isVisible());
    delete w.data();
}
