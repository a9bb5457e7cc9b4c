// Semivariogram models, equal-width bins and the model search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numlib/histclass.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/semivariogram.h"

using namespace stelk;

namespace {

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

}  // namespace

TEST(Semivariogram, ModelsAgainstTheirFormulas) {
    // numpy: 0.5 + 2 * shape(x, model, 4.0) at x = 0, 1, 3, 4, 6 with the
    // unit-sill shapes written out (spherical 1.5h - 0.5h^3, exponential
    // 1 - exp(-h), Gaussian 1 - exp(-h^2), cubic 7h^2 - 8.75h^3 + 3.5h^5 - 0.75h^7).
    const double xs[5] = {0, 1, 3, 4, 6};
    const double expected[4][5] = {{0.5, 1.234375, 2.328125, 2.5, 2.5},
                                   {0.5, 0.9423984338571902, 1.5552668945179706, 1.7642411176571153, 2.05373967970314},
                                   {0.5, 0.6211738743730484, 1.360434350538154, 1.7642411176571153, 2.289201550876271},
                                   {0.5, 1.108306884765625, 2.453094482421875, 2.5, 2.5}};
    const SemiParams p{0.5, 2, 4};
    for (int model = 0; model < SEMI_MODEL_COUNT; ++model)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(semimodel(xs[i], model, p), expected[model][i], 1e-14) << model << " at " << xs[i];
    EXPECT_EQ(semimodel(2, 4, p), 0);
    EXPECT_EQ(semimodel(2, -1, p), 0);
}

TEST(Semivariogram, BinsAreHalfOpenAndEmptyOnesSitAtTheOrigin) {
    // The four corners of the unit square: four sides of length 1 and two
    // diagonals of length sqrt(2), the largest separation, which fall in no
    // class. With 10 classes the sides lie in class 8, [0.7, 0.8) sqrt(2).
    const double r2 = std::sqrt(2.0);
    const TarrayD d = vec({1, 1, 1, 1, r2, r2}), s = vec({2, 4, 6, 8, 100, 100});
    double maxx = 0;
    TarrayD bd, bs;
    calcbins(d, s, 6, 10, maxx, bd, bs);
    EXPECT_EQ(maxx, r2);
    for (int j = 1; j <= 10; ++j) {
        EXPECT_EQ(bd[j], j == 8 ? 1.0 : 0.0) << j;
        EXPECT_EQ(bs[j], j == 8 ? 5.0 : 0.0) << j;
    }
    // A pair exactly on a class boundary belongs to the upper class.
    calcbins(vec({0, 0.5, 1}), vec({1, 2, 3}), 3, 2, maxx, bd, bs);
    EXPECT_EQ(bs[1], 1);
    EXPECT_EQ(bs[2], 2);
    // Empty classes count in the squared error with the model at 0.
    const SemiParams p{0.25, 1, 1};
    EXPECT_DOUBLE_EQ(semisserror(bd, bs, 2, 1, p),
                     std::pow(1 - semimodel(0, 1, p), 2) + std::pow(2 - semimodel(0.5, 1, p), 2));
}

// The classes of pairs yielded item by item, without a table, on any
// number of threads: the corners of the unit square give the classes of
// the table above, with the histogram's count of the diagonals (the
// largest separation) in the last class; on 300 scattered items the means
// agree with those of the table and the counts with a count of it.
TEST(Semivariogram, PairsBinnedWithoutATableAgreeWithTheTable) {
    const double r2 = std::sqrt(2.0);
    const std::vector<double> cx = {0, 1, 0, 1}, cy = {0, 0, 1, 1}, cz = {0, 2, 4, 6};
    struct Items {
        std::vector<double> x, y, z;
    };
    auto pairsof = [](const Items& it, double maxx) {
        SemiPairs p;
        p.n = static_cast<int>(it.x.size());
        p.maxx = maxx;
        p.row = [&it](int i, SemiBinner& into) {
            for (int k = 1; k < i; ++k) {
                const double dx = it.x[i - 1] - it.x[k - 1], dy = it.y[i - 1] - it.y[k - 1];
                const double dz = it.z[i - 1] - it.z[k - 1];
                into.add(std::sqrt(dx * dx + dy * dy), 0.5 * dz * dz);
            }
        };
        return p;
    };
    const Items square{cx, cy, cz};
    const SemiPairs sp = pairsof(square, r2);
    const SemiBins b = binpairs(sp.n, 10, sp.maxx, sp.row);
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(b.counts[static_cast<std::size_t>(j)], j == 8 ? 4 : j == 10 ? 2 : 0) << j;
    // The classes' own pairs leave the diagonals out, and tell the empty
    // classes, whose means are zeros, from measured ones.
    for (int j = 1; j <= 10; ++j) EXPECT_EQ(b.pairs[static_cast<std::size_t>(j)], j == 8 ? 4 : 0) << j;
    EXPECT_EQ(b.bindvec[8], 1.0);

    Items many;
    for (int i = 1; i <= 300; ++i) {
        many.x.push_back(std::fmod(i * 0.618033988749895, 1.0) * 50);
        many.y.push_back(std::fmod(i * 0.754877666246693, 1.0) * 30);
        many.z.push_back(std::sin(i * 0.1));
    }
    TarrayD d(1, 0.0), s(1, 0.0);
    for (int i = 2; i <= 300; ++i)
        for (int k = 1; k < i; ++k) {
            const double dx = many.x[i - 1] - many.x[k - 1], dy = many.y[i - 1] - many.y[k - 1];
            const double dz = many.z[i - 1] - many.z[k - 1];
            d.storage().push_back(std::sqrt(dx * dx + dy * dy));
            s.storage().push_back(0.5 * dz * dz);
        }
    const int npairs = static_cast<int>(d.count());
    double maxx = 0;
    TarrayD bd, bs;
    calcbins(d, s, npairs, 17, maxx, bd, bs);
    std::vector<long long> counted(18, 0);
    for (int i = 1; i <= npairs; ++i) ++counted[static_cast<std::size_t>(histogramclass(d[i], 0, maxx, 17))];
    const SemiPairs mp = pairsof(many, maxx);
    for (const int threads : {1, 0}) {
        setparallelthreads(threads);
        const SemiBins m = binpairs(mp.n, 17, mp.maxx, mp.row);
        for (int j = 1; j <= 17; ++j) {
            EXPECT_NEAR(m.bindvec[j], bd[j], 1e-12 * maxx) << j;
            EXPECT_NEAR(m.binsvec[j], bs[j], 1e-12) << j;
            EXPECT_EQ(m.counts[static_cast<std::size_t>(j)], counted[static_cast<std::size_t>(j)]) << j;
        }
    }
    // A tick that throws stops the binning.
    struct Stopped {};
    setparallelthreads(1);
    EXPECT_THROW(binpairs(mp.n, 17, mp.maxx, mp.row, [](double) { throw Stopped(); }), Stopped);
    setparallelthreads(0);
}

TEST(Semivariogram, OptimizeMatchesTheLeastSquaresGrid) {
    struct Case {
        const char* name;
        std::vector<double> bd, bs;
        double maxx;
        int model;
        double range, nugget, scale, chisq;
    };
    // Reference: for model 0..3 and step 0..1000, range = maxx/2 + step maxx/1000,
    // a = numpy.linalg.lstsq(column_stack([ones, shape(bd, model, range)]), bs,
    // rcond=1e-5)[0]; the first trial of smallest residual sum of squares.
    const std::vector<Case> cases = {
        // A cubic model (nugget 1, scale 5, range 8.3) with noise: found inside the grid.
        {"cubic", {0.6, 1.4, 2.5, 3.6, 4.4, 5.5, 6.7, 7.4, 8.6, 9.5},
         {1.216407650244177, 1.7082094118759614, 3.122355191544005, 4.2523532312415, 5.076711190109483,
          5.604158122888121, 5.98457974119554, 5.894827838939475, 6.04, 6.0},
         10.0, 3, 8.22, 1.003255865119479, 4.979009751895267, 0.03767385588217527},
        // The squared-chord bins of the modern analogue tests' samples: the
        // shortest range of the grid wins.
        {"analogues",
         {0.07033044538370739, 0.1892876129836894, 0.26403314441670944, 0.4015624045273827, 0.49139902042935546,
          0.6445580386022012, 0.786483214481296, 0.8617925365700237, 0.9475845316137501, 1.1116994362961872},
         {1.9158823529411766, 6.384374999999999, 12.510625000000005, 21.10916666666667, 33.898999999999994,
          51.382999999999996, 40.09333333333333, 70.95875000000001, 36.125, 69.955},
         1.1614695827695116, 2, 0.5807347913847558, 0.8902651179724651, 60.59099457031865, 1015.6244893335712},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SemiFit f = semioptimize(vec(c.bd), vec(c.bs), 10, c.maxx);
        EXPECT_EQ(f.model, c.model);
        EXPECT_NEAR(f.params.range, c.range, 1e-12);
        EXPECT_NEAR(f.params.nugget, c.nugget, 1e-9 * std::fabs(c.scale));
        EXPECT_NEAR(f.params.scale, c.scale, 1e-9 * std::fabs(c.scale));
        EXPECT_NEAR(f.chisq, c.chisq, 1e-9 * c.chisq);
    }
}

TEST(Semivariogram, OptimizeRefusesFewerThanThreeBinsAtOnce) {
    for (int bins : {1, 2}) {
        try {
            semioptimize(vec({1, 2}), vec({3, 4}), bins, 2);
            ADD_FAILURE() << bins << " bins accepted";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), "Too few points to calculate F and p");
        }
    }
}

TEST(Semivariogram, OptimizeCanSearchOneOrTwoBinsWithoutTheFRatio) {
    // Two parameters through one or two bins fit exactly wherever the
    // design has full rank; the search runs without a message.
    for (int bins : {1, 2}) {
        const SemiFit f = semioptimize(vec({1, 2}), vec({3, 4}), bins, 2, false);
        EXPECT_LT(f.chisq, 1e-20) << bins;
        EXPECT_GE(f.params.range, 1.0);
        EXPECT_LE(f.params.range, 3.0);
        EXPECT_NEAR(semimodel(1, f.model, f.params), 3, 1e-9) << bins;
    }
}
