// Fixed values for undefined pairs, missing-value rules, failures and their
// messages, and the indices that are not plain formulas (geodesic,
// user-supplied, Mixed, Raup-Crick).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "numlib/distances.h"
#include "numlib/random.h"
#include "test_distances_support.h"

using namespace stelk;
using namespace stelk::disttest;

namespace {

TarrayDD computed(DistIndex index, const TarrayDD& data, DistForm form = DistForm::Distance) {
    TarrayDD d;
    int err = 0;
    indexmatrix(data, d, static_cast<int>(data.rows()), static_cast<int>(data.cols()), index,
                form, err, true);
    EXPECT_EQ(err, 0);
    return d;
}

}  // namespace

TEST(DistanceRules, FixedValuesForUndefinedPairs) {
    // Rows 1 and 2 have no presence; row 3 is constant; row 4 is ordinary.
    const TarrayDD data = matrix({{0, 0, 0, 0}, {0, 0, 0, 0}, {2, 2, 2, 2}, {1, 3, 0, 5}});
    struct Case {
        DistIndex index;
        int i, j;
        double expected;
    };
    const Case cases[] = {
        {DistIndex::BrayCurtis, 1, 2, 0}, {DistIndex::BrayCurtis, 1, 1, 0},
        {DistIndex::Cosine, 1, 1, 1},     {DistIndex::Cosine, 1, 3, 1},
        {DistIndex::Morisita, 1, 1, 1},   {DistIndex::Chord, 1, 4, 1},
        {DistIndex::Horn, 1, 1, 1},       {DistIndex::Horn, 2, 4, 1},
        {DistIndex::Dice, 1, 1, 1},       {DistIndex::Jaccard, 1, 2, 1},
        {DistIndex::Ochiai, 1, 4, 1},     {DistIndex::Kulczynski, 2, 2, 1},
        {DistIndex::Simpson, 1, 2, 1},    {DistIndex::Correlation, 3, 4, 1},
        {DistIndex::Correlation, 3, 3, 0}, {DistIndex::Rho, 3, 3, 1},
        {DistIndex::Rho, 3, 4, 1},        {DistIndex::RaupCrick, 1, 2, 0.5},
        {DistIndex::RaupCrick, 1, 1, 0},  {DistIndex::RaupCrick, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(distindexcaption(c.index));
        const TarrayDD d = computed(c.index, data);
        EXPECT_DOUBLE_EQ(d(c.i, c.j), c.expected) << c.i << "," << c.j;
    }
}

TEST(DistanceRules, NegativeEntriesAreAbsences) {
    // Row 1 is present in columns 1 and 3 only.
    const TarrayDD data = matrix({{1, -2, 3}, {1, 0, 2}});
    EXPECT_DOUBLE_EQ(computed(DistIndex::Jaccard, data)(1, 2), 0.0);
    // Bray-Curtis caps a ratio above 1 that negative entries produce.
    const TarrayDD negative = matrix({{-1, 2}, {3, -2}});
    EXPECT_DOUBLE_EQ(computed(DistIndex::BrayCurtis, negative)(1, 2), 1.0);
}

TEST(DistanceRules, HornDiagonalWithFractionalAbundances) {
    // NumPy for the row (1.5, 2.5) against itself, N from the integer parts 1 + 2:
    // 1 - (sum 2x ln 2x - 2 sum x ln x) / (2N ln 2N - 2N ln N)
    const TarrayDD data = matrix({{1.5, 2.5}});
    EXPECT_NEAR(computed(DistIndex::Horn, data)(1, 1), -0.33333333333333304, 1e-12);
}

TEST(DistanceRules, MissingColumnsAreRescaledToAllColumns) {
    // Two rows that differ by 1 in each of their 2 common columns out of 4.
    const TarrayDD data = matrix({{1, NA, 3, 5}, {2, 7, NA, 6}});
    EXPECT_DOUBLE_EQ(computed(DistIndex::Euclidean, data)(1, 2), 2.0);
    EXPECT_DOUBLE_EQ(computed(DistIndex::Manhattan, data)(1, 2), 4.0);
}

TEST(DistanceRules, GowerConstantColumnCountsButAddsNothing) {
    // Column 2 is constant: (|1 - 3| / 2 + 0) / 2
    const TarrayDD data = matrix({{1, 5}, {3, 5}});
    EXPECT_DOUBLE_EQ(computed(DistIndex::Gower, data)(1, 2), 0.5);
}

TEST(DistanceRules, PairsWithoutCommonValues) {
    // Row 1 and row 2 share no known column; row 3 is all missing.
    const TarrayDD pair = matrix({{1, NA}, {NA, 2}});
    // Enough complete rows for an invertible covariance; rows 5 and 6 share
    // no known column.
    const TarrayDD data = matrix({{1, 2}, {2, 1}, {4, 3}, {3, 5}, {1, NA}, {NA, 2}});
    struct Case {
        DistIndex index;
        const TarrayDD* data;
        bool quietable;
    };
    const Case failing[] = {
        {DistIndex::Euclidean, &pair, false},   {DistIndex::Mahalanobis, &data, false},
        {DistIndex::Gower, &pair, true},        {DistIndex::Hamming, &pair, true},
        {DistIndex::JukesCantor, &pair, true},  {DistIndex::Kimura, &pair, true},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(distindexcaption(c.index));
        const int n = static_cast<int>(c.data->rows());
        for (bool quiet : {false, true}) {
            MessageRecorder rec;
            TarrayDD d;
            int err = 0;
            indexmatrix(*c.data, d, n, 2, c.index, DistForm::Distance, err, quiet);
            EXPECT_EQ(err, 1);
            const bool shown = !quiet || !c.quietable;
            ASSERT_EQ(rec.messages.size(), shown ? 1u : 0u);
            if (shown) {
                EXPECT_EQ(rec.messages[0], MSG_NO_COMMON_VALUES);
            }
        }
    }
    // An all-missing row fails already against itself.
    {
        MessageRecorder rec;
        TarrayDD d;
        int err = 0;
        const TarrayDD single = matrix({{NA, NA}});
        hammingdist(single, d, 1, 2, err, false);
        EXPECT_EQ(err, 1);
        EXPECT_EQ(rec.messages.size(), 1u);
    }
    // Mended: Manhattan gives the pair no result instead of dividing by zero,
    // in both forms; the abundance indices give their fixed values; Horn skips
    // the missing entries instead of reading them as abundances.
    const TarrayDD md = computed(DistIndex::Manhattan, pair);
    EXPECT_EQ(md(1, 2), MISSING);
    EXPECT_EQ(md(1, 1), 0.0);
    const TarrayDD ms = computed(DistIndex::Manhattan, pair, DistForm::Similarity);
    EXPECT_EQ(ms(2, 1), MISSING);
    EXPECT_DOUBLE_EQ(computed(DistIndex::BrayCurtis, pair)(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(computed(DistIndex::Jaccard, pair)(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(computed(DistIndex::Horn, pair)(1, 2), 1.0);
    // A missing entry in an otherwise identical pair changes nothing for Horn.
    const TarrayDD horn = matrix({{3, NA, 5}, {3, 4, 5}});
    EXPECT_NEAR(computed(DistIndex::Horn, horn)(1, 2), 0.0, 1e-12);
}

TEST(DistanceRules, SimilarityKeepsAFlagLeftByTheCaller) {
    const TarrayDD data = abundances();
    TarrayDD d;
    int err = 1;
    braycurtissim(data, d, 5, 6, err);
    EXPECT_NEAR(d(2, 1), 0.61904761904761907, 1e-12);  // vegdist(X, "bray"), untransformed
    err = 1;
    euclideansim(data, d, 5, 6, err);
    EXPECT_GT(d(2, 1), 0);
}

TEST(DistanceRules, MahalanobisSingularCovariance) {
    // Column 2 is twice column 1: the covariance matrix cannot be inverted.
    const TarrayDD data = matrix({{1, 2, 0}, {2, 4, 1}, {3, 6, 5}, {4, 8, 2}});
    MessageRecorder rec;
    TarrayDD d;
    int err = 0;
    mahalanobisdist(data, d, 4, 3, err);
    EXPECT_EQ(err, 1);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], MSG_MAHALANOBIS_SINGULAR);
}

// Covariances over the rows known in each pair of columns need not form a
// positive definite matrix, and then the quadratic form is no squared
// distance. The covariance the routine forms (column means over every known
// value, cross products over the rows known in both columns) was checked in
// R:
//   pcov <- function(X) { m <- colMeans(X, na.rm = TRUE); p <- ncol(X)
//     S <- matrix(0, p, p); for (a in 1:p) for (b in 1:p) {
//       ok <- !is.na(X[, a]) & !is.na(X[, b])
//       S[a, b] <- sum((X[ok, a] - m[a]) * (X[ok, b] - m[b])) / (sum(ok) - 1) }
//     S }
//   eigen(pcov(X), symmetric = TRUE)$values
// In the first table the restricted form of rows 1 and 2 is negative (the
// all-zero row is the one the fault was first seen with); in the second
// every pair's restricted form is positive, so only the check of the matrix
// itself finds that it is no metric.
TEST(DistanceRules, MahalanobisWithoutAPositiveDefiniteCovarianceIsRefused) {
    const double na = MISSING;
    struct Case {
        const char* name;
        TarrayDD data;
    };
    const Case cases[] = {
        // eigenvalues 6.560 1.631 -0.291
        {"a pair's form negative", matrix({{0, 0, 0}, {1, 2, na}, {2, na, 1}, {na, 3, 5}, {4, 1, 2}, {3, 3, 3}})},
        // eigenvalues 13.9007 0.0373 -1.1379; all 15 restricted forms between
        // 1.19 and 213.6
        {"every pair's form positive",
         matrix({{2, 5, na}, {3, na, 3}, {na, 3, 5}, {6, 2, 1}, {1, 6, 6}, {5, 2, 1}})},
    };
    for (const Case& c : cases)
        for (DistForm form : {DistForm::Distance, DistForm::Similarity}) {
            SCOPED_TRACE(c.name);
            MessageRecorder rec;
            TarrayDD d;
            int err = 0;
            indexmatrix(c.data, d, 6, 3, DistIndex::Mahalanobis, form, err, false);
            EXPECT_EQ(err, 1);
            EXPECT_EQ(rec.messages, std::vector<std::string>{MSG_MAHALANOBIS_UNDEFINED});
        }
}

// ---- Sequence failures ------------------------------------------------------

TEST(SequenceDistances, RefusalsAndTheirMessages) {
    struct Case {
        const char* name;
        DistIndex index;
        TarrayDD data;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"three quarters differ", DistIndex::JukesCantor, sequences({"ACGT", "CATT"}),
         "Undefined Jukes-Cantor distance (p>0.75)"},
        {"code 0", DistIndex::TajimaNei, matrix({{1, 2, 3, 4}, {1, 2, 3, 0}}),
         "Matrix contains unknown sequence codes"},
        {"code 5", DistIndex::Tamura, matrix({{1, 2, 3, 4}, {5, 2, 3, 4}}),
         "Matrix contains unknown sequence codes"},
        {"fractional code", DistIndex::TajimaNei, matrix({{1, 2, 3, 4}, {1.5, 2, 3, 4}}),
         "Matrix contains unknown sequence codes"},
        {"no G in the pair", DistIndex::TajimaNei, sequences({"ACTA", "ACTT"}),
         "Matrix contains row with missing nucleotides"},
        {"only A and T", DistIndex::Tamura, sequences({"ATTA", "ATAA"}),
         "No C or G in data - Tamura can not be computed"},
        {"only C and G", DistIndex::Tamura, sequences({"CGGC", "CGCC"}),
         "No C or G in data - Tamura can not be computed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool quiet : {false, true}) {
            MessageRecorder rec;
            TarrayDD d;
            int err = 0;
            indexmatrix(c.data, d, 2, 4, c.index, DistForm::Distance, err, quiet);
            EXPECT_EQ(err, 1);
            // Mended: the Jukes-Cantor message honours quiet like the others.
            ASSERT_EQ(rec.messages.size(), quiet ? 0u : 1u);
            if (!quiet) {
                EXPECT_EQ(rec.messages[0], c.message);
            }
        }
    }
}

TEST(SequenceDistances, CodesOutsideTheNucleotides) {
    // Hamming counts code 5 like any other code: 1 of 4 sites differs.
    const TarrayDD odd = matrix({{5, 2, 3, 4}, {1, 2, 3, 4}});
    EXPECT_DOUBLE_EQ(computed(DistIndex::Hamming, odd)(1, 2), 0.25);
    // Kimura counts a non-nucleotide site in k, and as a substitution only when
    // the nucleotide stands in the first row: [2][1] sees a transversion
    // (A -> 5) of 4 sites, [1][2] none. K80 with P = 0, Q = 1/4:
    // -0.5 ln(1 - Q) - 0.25 ln(1 - 2Q)
    const TarrayDD d = computed(DistIndex::Kimura, odd);
    EXPECT_DOUBLE_EQ(d(1, 2), 0.0);
    EXPECT_NEAR(d(2, 1), -0.5 * std::log(0.75) - 0.25 * std::log(0.5), 1e-15);
    // Saturation is no failure: Kimura gives 1.
    const TarrayDD sat = sequences({"AAAA", "CTCT"});
    EXPECT_DOUBLE_EQ(computed(DistIndex::Kimura, sat)(1, 2), 1.0);
}

TEST(SequenceDistances, TamuraSimilarityIsTheNegatedDistance) {
    const TarrayDD data = sequences(alignment);
    const TarrayDD d = computed(DistIndex::Tamura, data);
    const TarrayDD s = computed(DistIndex::Tamura, data, DistForm::Similarity);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(s(i, j), -d(i, j));
    EXPECT_NEAR(d(2, 1), 0.23303978598023886, 1e-12);  // ape::dist.dna(S[1:2, ], "T92")
}

// ---- Geographical distance --------------------------------------------------

TEST(GeographicalDistance, KnownLinesAndFailures) {
    auto dms = [](double d, double m, double s) { return d < 0 ? d - m / 60 - s / 3600 : d + m / 60 + s / 3600; };
    const TarrayDD data = matrix({
        {0, 0},
        {0, 1},
        // Flinders Peak and Buninyong, the worked example of the Geoscience
        // Australia geodetic calculations: 54972.271 m.
        {dms(-37, 57, 3.72030), dms(144, 25, 29.52440)},
        {dms(-37, 39, 10.15610), dms(143, 55, 35.38390)},
        {0, 180},
        {NA, 10},
    });
    MessageRecorder rec;
    TarrayDD d;
    int err = 0;
    geodist(data, d, 6, 2, err);
    EXPECT_EQ(d(1, 1), 0.0);
    EXPECT_EQ(d(3, 3), 0.0);
    // One degree of the equator: a pi / 180.
    EXPECT_NEAR(d(1, 2), 6378137.0 * 3.141592653589793 / 180, 1e-6);
    EXPECT_NEAR(d(3, 4), 54972.271, 1e-3);
    EXPECT_NEAR(d(4, 3), 54972.271, 1e-3);
    // Antipodal points on the equator do not settle; a missing coordinate has no
    // distance (mended: it was read as a number of degrees).
    EXPECT_TRUE(std::isnan(d(1, 5)));
    EXPECT_TRUE(std::isnan(d(6, 2)));
    EXPECT_TRUE(std::isnan(d(6, 6)));
    EXPECT_FALSE(std::isnan(d(2, 5)));
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(rec.messages.empty());

    TarrayDD s;
    EXPECT_THROW(indexmatrix(data, s, 6, 2, DistIndex::Geographical, DistForm::Similarity, err),
                 StelkError);
}

// ---- User-supplied matrices -------------------------------------------------

TEST(UserSuppliedMatrices, FormsAndSquareSelection) {
    const TarrayDD sim = matrix({{1, 0.4, 0.2}, {0.4, 1, 0.7}, {0.2, 0.7, 1}});
    const TarrayDD d = computed(DistIndex::UserSimilarity, sim);
    const TarrayDD s = computed(DistIndex::UserSimilarity, sim, DistForm::Similarity);
    const TarrayDD dd = computed(DistIndex::UserDistance, sim);
    const TarrayDD ds = computed(DistIndex::UserDistance, sim, DistForm::Similarity);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_DOUBLE_EQ(d(i, j), 1 - sim(i, j));
            EXPECT_EQ(s(i, j), sim(i, j));
            EXPECT_EQ(dd(i, j), sim(i, j));
            EXPECT_EQ(ds(i, j), -sim(i, j));
        }
    // The first diagonal entry is the reference similarity.
    const TarrayDD uneven = matrix({{5, 2}, {2, 4}});
    EXPECT_EQ(computed(DistIndex::UserSimilarity, uneven)(2, 2), 1.0);

    // Mended: a selection that is not square is refused instead of read
    // beyond its columns.
    const TarrayDD wide = matrix({{0, 1, 2}, {1, 0, 3}});
    const TarrayDD narrow = matrix({{0, 1}, {1, 0}, {2, 3}});
    for (const TarrayDD* bad : {&wide, &narrow})
        for (DistIndex index : {DistIndex::UserSimilarity, DistIndex::UserDistance})
            for (DistForm form : {DistForm::Distance, DistForm::Similarity}) {
                TarrayDD r;
                int err = 0;
                EXPECT_THROW(indexmatrix(*bad, r, static_cast<int>(bad->rows()),
                                         static_cast<int>(bad->cols()), index, form, err),
                             StelkError);
            }
}

// ---- Mixed ------------------------------------------------------------------

TEST(MixedDistance, WeightsTypesByColumnCount) {
    const TarrayDD data = matrix({{1.5, 1, 0, 1, 7}, {3.0, 0, 1, 1, 8}, {2.0, 1, 1, 0, 9}});
    const std::vector<std::string> types = {"-", "Binary", "Binary", "Binary", "Group"};
    TarrayDD mixed, num, bin;
    int err = 0;
    mixeddist(data, mixed, 3, 5, types, err, {0, 0, 0, 0});
    ASSERT_EQ(err, 0);
    // The same indices on the columns of each type alone.
    const TarrayDD numcols = matrix({{1.5}, {3.0}, {2.0}});
    const TarrayDD bincols = matrix({{1, 0, 1}, {0, 1, 1}, {1, 1, 0}});
    gowerdist(numcols, num, 3, 1, err, true);
    jaccarddist(bincols, bin, 3, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(mixed(i, j), (num(i, j) + 3 * bin(i, j)) / 4);
    // Gower between rows 1 and 2: |1.5 - 3| / 1.5 = 1; Jaccard 1 - 1/3.
    EXPECT_DOUBLE_EQ(mixed(1, 2), (1 + 3 * (2.0 / 3)) / 4);

    // One type only: the chosen index on all columns (Binary entry 1 is Dice).
    TarrayDD dice, only;
    mixeddist(bincols, only, 3, 3, {"Binary", "Binary", "Binary"}, err, {0, 0, 0, 1});
    dicedist(bincols, dice, 3, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(only(i, j), dice(i, j));

    TarrayDD s;
    mixedsim(data, s, 3, 5, types, err, {0, 0, 0, 0});
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(s(i, i), 1.0);
        for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(s(i, j), 1 - mixed(i, j));
    }
    EXPECT_EQ(err, 0);
    EXPECT_THROW(mixeddist(data, s, 3, 5, types, err, {0, 0, 0, 7}), StelkError);
}

TEST(MixedDistance, FailingTypeIsDroppedAndNoTypeFails) {
    // The continuous column has a missing entry: Gower fails there (quietly)
    // and the binary columns decide alone.
    const TarrayDD data = matrix({{NA, 1, 0}, {2, 0, 1}, {3, 1, 1}});
    const std::vector<std::string> types = {"-", "Binary", "Binary"};
    MessageRecorder rec;
    TarrayDD mixed, bin;
    int err = 0;
    mixeddist(data, mixed, 3, 3, types, err, {0, 0, 0, 0});
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(rec.messages.empty());
    const TarrayDD bincols = matrix({{1, 0}, {0, 1}, {1, 1}});
    jaccarddist(bincols, bin, 3, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_DOUBLE_EQ(mixed(i, j), bin(i, j));

    // No column of the four types: nothing to average.
    mixeddist(data, mixed, 3, 3, {"String", "Group", "binary"}, err, {0, 0, 0, 0});
    EXPECT_EQ(err, 1);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "Matrix contains too many unknowns");

    // Through the entry point, which needs the column types.
    MixedOptions options{types, {0, 0, 0, 0}};
    TarrayDD viaentry;
    indexmatrix(data, viaentry, 3, 3, DistIndex::Mixed, DistForm::Distance, err, false, &options);
    EXPECT_EQ(err, 0);
    EXPECT_DOUBLE_EQ(viaentry(3, 2), bin(3, 2));
    EXPECT_THROW(indexmatrix(data, viaentry, 3, 3, DistIndex::Mixed, DistForm::Distance, err),
                 StelkError);
}

// ---- Raup-Crick -------------------------------------------------------------

TEST(RaupCrick, EqualFrequenciesGiveTheHypergeometricMidP) {
    // Every taxon occurs in two of the four rows, so the draws are uniform and
    // the overlap is hypergeometric. R, for each pair with S shared taxa:
    // 1 - (phyper(S - 1, kA, 10 - kA, kB) + 0.5 * dhyper(S, kA, 10 - kA, kB))
    const TarrayDD data = matrix({{1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
                                  {0, 0, 0, 1, 1, 1, 1, 1, 0, 0},
                                  {1, 1, 1, 0, 0, 0, 1, 1, 1, 1},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 1, 1}});
    const std::vector<double> expected = {0.5, 0.91666666666666663, 0.93333333333333324,
                                          0.95833333333333337, 0.88888888888888884,
                                          0.23333333333333317};
    setrandseed(-2);
    const TarrayDD d = computed(DistIndex::RaupCrick, data);
    const std::vector<double> got = lowerbycolumn(d, 4);
    // 1000 replicates: standard error at most 0.016; four of them allowed.
    for (std::size_t t = 0; t < got.size(); ++t) EXPECT_NEAR(got[t], expected[t], 0.065) << t;
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d(i, i), 0.0);
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(d(i, j), d(j, i));
    }
    // The stream, not the call, decides: the same seed repeats the matrix.
    setrandseed(-2);
    EXPECT_EQ(computed(DistIndex::RaupCrick, data), d);
    EXPECT_NE(computed(DistIndex::RaupCrick, data), d);
}

TEST(RaupCrick, WeightedDrawsMatchAnIndependentSimulation) {
    // R, 200000 replicates per pair of the same scheme (sample(m, k, prob = f)
    // draws without replacement in proportion to f):
    // 1 - (mean(o < S) + 0.5 * mean(o == S))
    const TarrayDD data = matrix({{5, 0, 3, 2, 0, 1, 0, 1}, {2, 1, 0, 4, 3, 0, 0, 0},
                                  {0, 0, 7, 1, 1, 2, 1, 0}, {8, 2, 1, 0, 0, 4, 0, 0},
                                  {1, 6, 0, 3, 2, 2, 0, 3}, {0, 1, 0, 0, 1, 5, 2, 0}});
    const std::vector<double> expected = {0.7553, 0.6057, 0.3291, 0.4287, 0.9736,
                                          0.7535, 0.5437, 0.1329, 0.5430, 0.7558,
                                          0.8557, 0.3282, 0.5494, 0.5438, 0.5497};
    setrandseed(-2);
    const TarrayDD d = computed(DistIndex::RaupCrick, data);
    const std::vector<double> got = lowerbycolumn(d, 6);
    for (std::size_t t = 0; t < got.size(); ++t) EXPECT_NEAR(got[t], expected[t], 0.065) << t;
    const TarrayDD s = computed(DistIndex::RaupCrick, data, DistForm::Similarity);
    EXPECT_EQ(s(1, 1), 1.0);
}
