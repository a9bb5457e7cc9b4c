// The catalogue against independent reference matrices, in both forms.
#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <functional>

#include "numlib/distances.h"
#include "numlib/distprogress.h"
#include "numlib/parallel.h"
#include "test_distances_support.h"

using namespace stelk;
using namespace stelk::disttest;

namespace {

struct ReferenceCase {
    const char* name;
    DistIndex index;
    std::function<TarrayDD()> data;
    std::vector<double> lower;  // lower triangle, column by column
    double tol;
};

// X = the abundances fixture, XNA with its missing entries (NA in R, nan in
// NumPy); Y = the measurements fixture, YNA with its two missing entries;
// S = the alignment (gaps as "-").
const std::vector<ReferenceCase>& referencecases() {
    static const std::vector<ReferenceCase> cases = {
        // R: dist(X)
        {"Euclidean", DistIndex::Euclidean, abundances,
         {5.7445626465380286, 6.6332495807107996, 5.4772255750516612, 8.1853527718724504,
          8.426149773176359, 8.8881944173155887, 5.6568542494923806, 10.488088481701515,
          9.5393920141694561, 9.1104335791442992}, 1e-12},
        // R: dist(XNA) (R rescales the sum by m / k as we do)
        {"Euclidean missing", DistIndex::Euclidean, abundancesNA,
         {6.1967733539318672, 8.031189202104505, 5.0497524691810387, 6.099180272790762,
          8.966604708583958, 7.1833139984271881, 5.6568542494923806, 8.2158383625774913,
          10.392304845413264, 6.3874877690685246}, 1e-12},
        // R: dist(X, "manhattan")
        {"Manhattan", DistIndex::Manhattan, abundances,
         {13, 12, 12, 17, 17, 19, 10, 20, 17, 19}, 1e-12},
        // R: dist(XNA, "manhattan")
        {"Manhattan missing", DistIndex::Manhattan, abundancesNA,
         {14.4, 16.5, 10.5, 13.2, 18, 15.6, 10, 16.5, 19.2, 14.4}, 1e-12},
        // R: vegan::vegdist(X, "bray")
        {"Bray-Curtis", DistIndex::BrayCurtis, abundances,
         {0.61904761904761907, 0.54545454545454541, 0.46153846153846156, 0.68, 0.80952380952380953,
          0.76, 0.41666666666666669, 0.76923076923076927, 0.68, 0.65517241379310343}, 1e-12},
        // R: vegan::vegdist(XNA, "bray", na.rm = TRUE)
        {"Bray-Curtis missing", DistIndex::BrayCurtis, abundancesNA,
         {0.6, 0.52380952380952384, 0.63636363636363635, 0.57894736842105265, 0.88235294117647056,
          0.8666666666666667, 0.41666666666666669, 0.6470588235294118, 0.72727272727272729, 0.6},
         1e-12},
        // R: vegan::vegdist(X, "gower")
        {"Gower", DistIndex::Gower, abundances,
         {0.45337301587301582, 0.33829365079365076, 0.37400793650793651, 0.51587301587301593,
          0.55555555555555547, 0.67658730158730152, 0.34027777777777785, 0.54563492063492069,
          0.49305555555555558, 0.60019841269841268}, 1e-12},
        // R: vegan::vegdist(XNA, "gower", na.rm = TRUE); also a NumPy mean over the
        // common columns of |x - y| / nanmax - nanmin gives the same
        {"Gower missing", DistIndex::Gower, abundancesNA,
         {0.55571428571428572, 0.51785714285714279, 0.3839285714285714, 0.47904761904761906,
          0.56333333333333324, 0.66190476190476188, 0.3527777777777778, 0.48511904761904762,
          0.54, 0.5452380952380953}, 1e-12},
        // R: vegan::vegdist(X, "chord")
        {"Chord", DistIndex::Chord, abundances,
         {0.97341172010181032, 0.95938324317301582, 0.60611577723574739, 1.1972644972049695,
          1.2866016575684442, 1.1345015509274523, 0.8414568396537766, 1.2494945160038604,
          1.2921729259128174, 1.0832479433764202}, 1e-12},
        // R: vegan::vegdist(XNA, "chord", na.rm = TRUE)
        {"Chord missing", DistIndex::Chord, abundancesNA,
         {0.96412558299731133, 0.95418337645285856, 1.0452343215886903, 1.0093033424469988,
          1.3275671175625738, 1.3523371632088039, 0.8414568396537766, 1.053152027783858,
          1.3155112596926621, 0.89499648118841146}, 1e-12},
        // Our Morisita is the form with lambda = sum x^2 / (sum x)^2, which vegan
        // names "horn". R: vegan::vegdist(X, "horn")
        {"Morisita", DistIndex::Morisita, abundances,
         {0.47410358565737054, 0.46808510638297862, 0.18625393494228748, 0.71759063337565232,
          0.83132530120481929, 0.64590163934426226, 0.35460992907801425, 0.78155339805825252,
          0.83989834815756037, 0.59180839986115941}, 1e-12},
        // With missing entries the row totals use each row's own known entries,
        // which vegan does not offer. NumPy: lambda and total from the known
        // entries of each row, sum x y over the common columns,
        // 1 - 2 Sxy / ((lx + ly) Tx Ty)
        {"Morisita missing", DistIndex::Morisita, abundancesNA,
         {0.47410358565737054, 0.47287713245160057, 0.75786163522012573, 0.71759063337565232,
          0.90476190476190477, 0.92156862745098045, 0.35460992907801414, 0.55752212389380529,
          0.87737737737737742, 0.42028985507246375}, 1e-12},
        // Horn's information overlap has no R or SciPy routine. NumPy over the
        // common columns: 1 - [sum (x+y) ln(x+y) - sum x ln x - sum y ln y] /
        // [(X+Y) ln(X+Y) - X ln X - Y ln Y]
        {"Horn", DistIndex::Horn, abundances,
         {0.44902132400208039, 0.34896890924391544, 0.24275721908057235, 0.53476474763491977,
          0.67304819159190687, 0.58909676731228322, 0.20703892102155141, 0.61422224260769043,
          0.5957911842845045, 0.42953387480289673}, 1e-12},
        {"Horn missing", DistIndex::Horn, abundancesNA,
         {0.41821533894771179, 0.31684957096213795, 0.3730981675196251, 0.38308130193748435,
          0.7827625107644306, 0.81574969038837075, 0.20703892102155141, 0.40670260587259588,
          0.6686989071822188, 0.35764851763525662}, 1e-12},
        // SciPy: pdist(X, "cosine")
        {"Cosine", DistIndex::Cosine, abundances,
         {0.47376518841578252, 0.46020810364058695, 0.1836881677070471, 0.71672113813373417,
          0.82767191262893425, 0.64354688452839726, 0.35402480650006074, 0.7806182727618608,
          0.83485543523104588, 0.58671305341462232}, 1e-12},
        // NumPy: 1 - a.b / sqrt(a.a b.b) over the common columns
        {"Cosine missing", DistIndex::Cosine, abundancesNA,
         {0.4647690698949527, 0.45523295794948881, 0.5462573935134849, 0.50934661853734187,
          0.88121722581670026, 0.91440790149781748, 0.35402480650006074, 0.55456459681262604,
          0.86528493718908739, 0.4005093506698193}, 1e-12},
        // SciPy: pdist(X, "correlation")
        {"Correlation", DistIndex::Correlation, abundances,
         {1.0210351580955837, 0.81129403297473945, 0.34803510771424828, 1.6319305999758524,
          1.5258849911562842, 1.2781517949836592, 0.841886116991581, 1.3073022148006013,
          1.6113949850556479, 1.2198983018531402}, 1e-12},
        // NumPy: 1 - corrcoef over the common columns
        {"Correlation missing", DistIndex::Correlation, abundancesNA,
         {1.1307785935867967, 1.1569412051435861, 1.0681994339470473, 1.524354865475686,
          1.5124500385567423, 1.7566444492037343, 0.841886116991581, 1.1569412051435861,
          1.6332009130018805, 0.87725243674225428}, 1e-12},
        // R: as.dist(1 - cor(t(X), method = "spearman"))
        {"Rho", DistIndex::Rho, abundances,
         {1.088235294117647, 0.88058371319469353, 0.60294117647058831, 1.6911764705882353,
          1.4776651472212257, 1.5294117647058822, 0.60294117647058831, 1.2985407170132661,
          1.4925921830718889, 1.25}, 1e-12},
        // R: the same after each NA is replaced by the mean of its row's known
        // entries
        {"Rho missing", DistIndex::Rho, abundancesNA,
         {1.2319084142609793, 1.3530939318018997, 0.79708013752164308, 1.4058397249567138,
          1.4030299679679092, 1.7352941176470589, 0.60294117647058831, 1.2239055377599495,
          1.5373732906238788, 0.92647058823529416}, 1e-12},
        // R: vegan::vegdist(X, "bray", binary = TRUE)
        {"Dice", DistIndex::Dice, abundances,
         {0.5, 0.25, 0.25, 1.0 / 3, 0.5, 0.5, 1.0 / 9, 0.5, 1.0 / 3, 1.0 / 3}, 1e-12},
        // R: vegan::vegdist(X, "jaccard", binary = TRUE)
        {"Jaccard", DistIndex::Jaccard, abundances,
         {2.0 / 3, 0.4, 0.4, 0.5, 2.0 / 3, 2.0 / 3, 0.2, 2.0 / 3, 0.5, 0.5}, 1e-12},
        // R: vegan::vegdist(XNA, "jaccard", binary = TRUE, na.rm = TRUE)
        {"Jaccard missing", DistIndex::Jaccard, abundancesNA,
         {0.6, 0.25, 1.0 / 3, 0.4, 0.8, 0.8, 0.2, 0.5, 0.6, 0.6}, 1e-12},
        // R: vegan::designdist(X, "1-J/sqrt(A*B)", terms = "binary")
        {"Ochiai", DistIndex::Ochiai, abundances,
         {0.5, 0.25, 0.25, 0.32917960675006308, 0.5, 0.5, 0.10557280900008414, 0.5,
          0.32917960675006308, 0.32917960675006308}, 1e-12},
        // R: vegan::vegdist(X, "kulczynski", binary = TRUE)
        {"Kulczynski", DistIndex::Kulczynski, abundances,
         {0.5, 0.25, 0.25, 0.325, 0.5, 0.5, 0.1, 0.5, 0.325, 0.325}, 1e-12},
        // R: vegan::betadiver(X, "sim")
        {"Simpson", DistIndex::Simpson, abundances,
         {0.5, 0.25, 0.25, 0.25, 0.5, 0.5, 0, 0.5, 0.25, 0.25}, 1e-12},
        // SciPy: pdist(Y, "mahalanobis", VI = inv(cov(Y.T)))
        {"Mahalanobis", DistIndex::Mahalanobis, measurements,
         {1.9525979601222776, 1.9749169773143624, 2.5874258398412935, 3.3535797922100556,
          1.8332487162306357, 2.1509691498236068, 2.0228723715548411, 1.9040174967879429,
          2.1615352751647139, 2.0572480074858488, 1.1786395668119742, 0.79882765430594216,
          2.9131357147895236, 3.6642518541544629, 2.449332235616227, 2.0978286049294081,
          1.9221288453996908, 2.5476801906209623, 3.0923970278653332, 2.7978420898139125,
          2.0691479731774276, 2.9552858671852502, 3.1606018103231284, 1.3898598239468203,
          2.9766294179986712, 1.9404243546394235, 3.4872919009616594, 2.4691951514301556},
         1e-10},
        // No library restricts Mahalanobis to common columns. NumPy: covariances
        // over pairwise-complete rows, W = inv(C), sqrt(m d'W_kk d / k) over the
        // common columns k
        {"Mahalanobis missing", DistIndex::Mahalanobis, measurementsNA,
         {1.862639635939743, 2.0261597159916866, 2.5254758601018605, 3.3298073839242135,
          2.4528244302764315, 3.265833531318616, 2.4987697542215415, 3.4731589835613299,
          4.2735361048689278, 2.4202133634074614, 1.3337619405472383, 1.3994145813974572,
          0.48426287630389209, 3.6075135671105194, 2.482637252477474, 2.0724213222366497,
          2.121481840775755, 3.4652795858407783, 2.9455062025667242, 3.4139510553092998,
          2.7125326019235487, 2.969219054574106, 3.3229861434236012, 3.1532642438523566,
          3.5378612265189515, 4.1885147463075754, 4.6731886427396239, 2.8911842495544566},
         1e-10},
        // R: ape::dist.dna(S, "raw", pairwise.deletion = TRUE)
        {"Hamming", DistIndex::Hamming, [] { return sequences(alignment); },
         {0.2, 0.15789473684210525, 0.15789473684210525, 0.36842105263157893,
          0.31578947368421051, 1.0 / 3}, 1e-12},
        // R: ape::dist.dna(S, "JC69", pairwise.deletion = TRUE)
        {"Jukes-Cantor", DistIndex::JukesCantor, [] { return sequences(alignment); },
         {0.2326161962278796, 0.17729158354817279, 0.17729158354817279, 0.50681657838605709,
          0.40990777977605242, 0.44083999867658918}, 1e-12},
        // R: ape::dist.dna(S, "K80", pairwise.deletion = TRUE)
        {"Kimura", DistIndex::Kimura, [] { return sequences(alignment); },
         {0.23300977221057356, 0.18974481085245185, 0.18049723355314695, 0.52737112416952814,
          0.40990777977605236, 0.50167656333452171}, 1e-12},
        // ape has no Tajima-Nei distance. Python, Tajima & Nei (1984):
        // b = (1 - sum g^2 + p^2 / h) / 2, h = sum_{i<j} x_ij^2 / (2 g_i g_j),
        // d = -b ln(1 - p / b), over the sites without a gap in either sequence
        {"Tajima-Nei", DistIndex::TajimaNei, [] { return sequences(alignment); },
         {0.26222792425649566, 0.19175441388795425, 0.1849970305051519, 0.61487763502270532,
          0.44766584564685641, 0.52846895885207734}, 1e-12},
        // ape's T92 takes the G+C content of the whole alignment, ours that of
        // the pair (they agree for two sequences, below). Python:
        // C = 2 th (1 - th), th the pooled G+C share of the pair,
        // d = -C ln(1 - P/C - Q) - (1 - C)/2 ln(1 - 2Q)
        {"Tamura", DistIndex::Tamura, [] { return sequences(alignment); },
         {0.23303978598023886, 0.18974481085245187, 0.18049723355314695, 0.52782284001390689,
          0.41003319291864015, 0.50167656333452149}, 1e-12},
        // R: ape::dist.dna(S[1:2, ], "T92")
        {"Tamura pair", DistIndex::Tamura, [] { return sequences({alignment[0], alignment[1]}); },
         {0.23303978598023886}, 1e-12},
    };
    return cases;
}

DistConversion conversionof(DistIndex index) {
    return distIndexTable[static_cast<int>(index)].conversion;
}

}  // namespace

TEST(DistanceCatalogue, MatchesReferencesInBothForms) {
    for (const ReferenceCase& c : referencecases()) {
        SCOPED_TRACE(c.name);
        const TarrayDD data = c.data();
        const int n = static_cast<int>(data.rows()), m = static_cast<int>(data.cols());
        TarrayDD d, s;
        int err = 0;
        indexmatrix(data, d, n, m, c.index, DistForm::Distance, err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(d.length(), static_cast<std::size_t>(n + 1));
        const std::vector<double> got = lowerbycolumn(d, n);
        ASSERT_EQ(got.size(), c.lower.size());
        for (std::size_t t = 0; t < got.size(); ++t) EXPECT_NEAR(got[t], c.lower[t], c.tol) << t;
        for (int i = 1; i <= n; ++i) {
            // Every index here is 0 for a row against itself, except Horn,
            // whose diagonal is 0 for integer abundances.
            EXPECT_NEAR(d(i, i), 0.0, 1e-12) << i;
            for (int j = 1; j <= n; ++j) EXPECT_EQ(d(i, j), d(j, i));
        }

        indexmatrix(data, s, n, m, c.index, DistForm::Similarity, err);
        ASSERT_EQ(err, 0);
        const bool oneminus = conversionof(c.index) == DistConversion::OneMinus;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                EXPECT_DOUBLE_EQ(s(i, j), oneminus ? 1 - d(i, j) : -d(i, j));
    }
}

TEST(DistanceCatalogue, CosineOfOpposedRowsIsCappedAtOne) {
    // SciPy: minimum(pdist(Y[:6], "cosine"), 1); the uncapped values exceed 1
    // where the cosine is negative.
    const std::vector<double> expected = {
        0.39962631786047842, 0.41997289408591543, 0.53884874569478636, 1, 0.15682958851921003,
        0.67760383560134407, 0.15769372718962471, 0.70634500419823087, 0.0678027231690711, 1,
        0.82375299784801292, 0.5876007810266497, 1, 0.19539237530745113, 1};
    TarrayDD y = measurements();
    y.setlength(7, 4);
    TarrayDD d;
    int err = 0;
    indexmatrix(y, d, 6, 3, DistIndex::Cosine, DistForm::Similarity, err);
    const std::vector<double> got = lowerbycolumn(d, 6);
    for (std::size_t t = 0; t < got.size(); ++t) EXPECT_NEAR(got[t], 1 - expected[t], 1e-12);
}

TEST(DistanceCatalogue, CaptionTableIsTheListOrder) {
    const char* expected[] = {"Euclidean", "Gower", "Chord", "Manhattan", "Bray-Curtis", "Cosine",
                              "Morisita", "Horn", "Mahalanobis", "Correlation", "Rho", "Dice",
                              "Jaccard", "Ochiai", "Kulczynski", "Simpson", "Raup-Crick",
                              "Hamming/p-distance", "Jukes-Cantor", "Kimura", "Tajima-Nei",
                              "Tamura", "Mixed", "User-supplied similarity",
                              "User-supplied distance", "Geographical distance"};
    for (int code = 0; code < DIST_INDEX_COUNT; ++code) {
        EXPECT_EQ(static_cast<int>(distIndexTable[code].index), code);
        EXPECT_STREQ(distIndexTable[code].caption, expected[code]);
        EXPECT_EQ(distindexfromcaption(expected[code]), distIndexTable[code].index);
    }
    EXPECT_THROW(distindexfromcaption("Euclid"), StelkError);
    // Mixed lists: the defaults and the "Hamming" caption of the ordinal list.
    EXPECT_STREQ(mixedTypeTable[0].choices[0].caption, "Gower");
    EXPECT_EQ(mixedTypeTable[0].choices.size(), 18u);
    EXPECT_STREQ(mixedTypeTable[1].choices[3].caption, "Hamming");
    EXPECT_EQ(mixedTypeTable[1].choices[3].index, DistIndex::Hamming);
    EXPECT_EQ(mixedTypeTable[2].choices[0].index, DistIndex::Hamming);
    EXPECT_EQ(mixedTypeTable[3].choices[0].index, DistIndex::Jaccard);
    EXPECT_EQ(mixedTypeTable[3].choices.size(), 7u);
}

// ---- Large matrices: rows on all cores ------------------------------------------

TEST(DistanceCatalogue, LargeMatricesAreTheSameOnAnyNumberOfThreadsAndPairByPair) {
    // 150 rows of 40 counts: enough pairs that the rows go to all cores.
    std::uint32_t seed = 77;
    const int n = 150, m = 40;
    TarrayDD x(n + 1, m + 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            seed = seed * 1664525u + 1013904223u;
            const int v = static_cast<int>((seed >> 16) % 30) - 10;
            x(i, j) = v > 0 ? v + 0.25 * (seed % 4) : 0;
        }
    for (DistIndex index : {DistIndex::BrayCurtis, DistIndex::Euclidean, DistIndex::Cosine, DistIndex::Jaccard}) {
        SCOPED_TRACE(distindexcaption(index));
        for (DistForm form : {DistForm::Distance, DistForm::Similarity}) {
            TarrayDD serial, parallel;
            int err = 0;
            setparallelthreads(1);
            indexmatrix(x, serial, n, m, index, form, err);
            setparallelthreads(4);
            indexmatrix(x, parallel, n, m, index, form, err);
            setparallelthreads(0);
            EXPECT_EQ(err, 0);
            EXPECT_TRUE(serial == parallel);
        }
    }
    // Pair by pair, one running sum: Euclidean adds in the same order, so
    // it is exact; Bray-Curtis adds in four interleaved partial sums, so it
    // agrees within rounding.
    TarrayDD eu, bc;
    int err = 0;
    euclideandist(x, eu, n, m, err);
    braycurtisdist(x, bc, n, m);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double s = 0, a = 0, b = 0;
            for (int c = 1; c <= m; ++c) {
                s += (x(i, c) - x(j, c)) * (x(i, c) - x(j, c));
                a += std::fabs(x(i, c) - x(j, c));
                b += x(i, c) + x(j, c);
            }
            ASSERT_EQ(eu(i, j), std::sqrt(m * s / m));
            ASSERT_NEAR(bc(i, j), b == 0 ? 0 : std::min(a / b, 1.0), 1e-15);
        }
}

// A matrix tells its thread how far it is from its first row on and stops
// when the tick throws, on one core and on all, for an index spread over the cores and
// for one computed pair by pair; a tick set by an outer computation
// answers again once the inner one has ended.
TEST(DistanceCatalogue, TheTickOfTheCallingThreadHearsTheRowsAndStopsTheMatrix) {
    struct Stopped {};
    const int n = 3000;
    TarrayDD data(static_cast<std::size_t>(n) + 1, 4, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= 3; ++j) data[i][j] = std::fmod(i * 0.618033988749895 * j, 1.0);
    for (const DistIndex index : {DistIndex::Euclidean, DistIndex::BrayCurtis, DistIndex::Gower}) {
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(std::string(distindexcaption(index)) + (threads == 1 ? ", one core" : ", all cores"));
            setparallelthreads(threads);
            int outer = 0, inner = 0;
            double last = 0;
            const DistanceProgress outertick([&outer](double) { ++outer; });
            {
                const DistanceProgress tick([&](double share) {
                    ++inner;
                    last = share;
                    throw Stopped();
                });
                TarrayDD out;
                int err = 0;
                EXPECT_THROW(indexmatrix(data, out, n, 3, index, DistForm::Distance, err, true), Stopped);
                EXPECT_EQ(inner, 1);
                EXPECT_GE(last, 0);
                EXPECT_LT(last, 1);
            }
            EXPECT_EQ(outer, 0);
            TarrayDD out;
            int err = 0;
            indexmatrix(data, out, n, 3, index, DistForm::Distance, err, true);
            EXPECT_EQ(err, 0);
            EXPECT_GT(outer, 0);
        }
    }
    setparallelthreads(0);
    // The matrices an index holds at once: Mixed keeps one more for each
    // column type the selection holds.
    EXPECT_EQ(indexmatrices(DistIndex::Euclidean), 1);
    EXPECT_EQ(indexmatrices(DistIndex::Mixed, {"-", "Ordinal", "-", "Binary"}), 4);
    EXPECT_EQ(indexmatrices(DistIndex::Mixed, {"Nominal"}), 2);
}
