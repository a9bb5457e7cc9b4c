// Ranking-scaling: the normal function and the line of correlation against
// SciPy and R, a three-well fixture worked through the ranking and scaling
// formulas, the ranking's edge cases (tolerance, cycles, pair threshold,
// empty cells), and the window driven headless.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "analyses/stratigraphy/rankingUnit.h"
#include "app/output.h"
#include "graph/graxes.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "plotsfixture.h"
#include "support/pageopen.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Rows are wells, columns events; 0 = absent.
TarrayDD table(const std::vector<std::vector<double>>& rows) {
    TarrayDD t(rows.size() + 1, rows.front().size() + 1, 0.0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) t[r + 1][c + 1] = rows[r][c];
    return t;
}

Tranking run(const std::vector<std::vector<double>>& rows, Trankingoptions o = {}) {
    Tranking r;
    r.compute(table(rows), static_cast<int>(rows.size()), static_cast<int>(rows.front().size()), o);
    return r;
}

// s2 is s in the order of rank.
void expectconsistent(const Tranking& r, const TarrayDD& s) {
    for (int p = 1; p <= r.N; ++p)
        for (int q = 1; q <= r.N; ++q)
            EXPECT_EQ(r.s2[p][q], s[static_cast<std::size_t>(r.rank[p])][static_cast<std::size_t>(r.rank[q])])
                << p << "," << q;
}

}  // namespace

// scipy.stats.norm.cdf(z); the approximation promises 7.5e-8.
TEST(RankingScaling, ZtofAgainstScipy) {
    const std::pair<double, double> cases[] = {
        {-6, 9.865876450377e-10}, {-4.5, 3.397673124730e-06}, {-3, 1.349898031630e-03},
        {-1.645, 4.998490553912e-02}, {-1, 1.586552539315e-01}, {-0.3, 3.820885778110e-01},
        {0, 5.000000000000e-01}, {0.25, 5.987063256829e-01}, {0.5, 6.914624612740e-01},
        {1, 8.413447460685e-01}, {1.28, 8.997274320456e-01}, {1.645, 9.500150944609e-01},
        {1.96, 9.750021048518e-01}, {2.5, 9.937903346742e-01}, {3.5, 9.997673709210e-01},
        {5, 9.999997133484e-01}};
    for (const auto& [z, p] : cases) EXPECT_NEAR(ZTOF(z), p, 7.5e-8) << z;
}

// R: x <- 1:6; coef(lm(y ~ x + I(x^2))) and coef(lm(y2 ~ x)).
TEST(RankingScaling, LineOfCorrelationAgainstR) {
    TarrayD x = TarrayD::fromValues({1, 2, 3, 4, 5, 6}), a(4, 0.0);
    // y = c(1.2, 2.1, 3.9, 6.2, 9.1, 12.8): turning point left of the data.
    TarrayD y = TarrayD::fromValues({1.2, 2.1, 3.9, 6.2, 9.1, 12.8});
    ASSERT_TRUE(fitquad(x, y, a, 6));
    EXPECT_NEAR(a[1], 0.8200000000000024, 1e-10);
    EXPECT_NEAR(a[2], 0.0228571428571419, 1e-10);
    EXPECT_NEAR(a[3], 0.3285714285714286, 1e-10);
    // y2 = c(1, 4, 6, 6.5, 5.8, 4): the parabola (-3.34 + 4.947 x - 0.6214 x^2)
    // turns at x = 3.98, inside the data, so the straight line stands.
    y = TarrayD::fromValues({1, 4, 6, 6.5, 5.8, 4});
    ASSERT_TRUE(fitquad(x, y, a, 6));
    EXPECT_NEAR(a[1], 2.460000000000002, 1e-10);
    EXPECT_NEAR(a[2], 0.597142857142857, 1e-10);
    EXPECT_EQ(a[3], 0);
    // Two points: the line through them; one point: no line.
    x = TarrayD::fromValues({2, 5});
    y = TarrayD::fromValues({10, 16});
    ASSERT_TRUE(fitquad(x, y, a, 2));
    EXPECT_NEAR(a[1], 6, 1e-12);
    EXPECT_NEAR(a[2], 2, 1e-12);
    EXPECT_EQ(a[3], 0);
    EXPECT_FALSE(fitquad(x, y, a, 1));
}

// The line of correlation of one well worked without the code under test:
// least squares in long double through the normal equations (Cramer's
// rule), the parabola y = a + b x + c x^2 replaced by the straight line
// where it turns strictly inside the well's span of x, the line alone for
// two points. Returns false where there is no line (fewer than two points,
// or all at one x); unsure is set where the turning point lies within
// rounding of an end of the span, where either answer is right.
bool bruteforceline(const std::vector<long double>& x, const std::vector<long double>& y, long double& a,
                    long double& b, long double& c, bool& unsure) {
    const std::size_t n = x.size();
    unsure = false;
    if (n < 2) return false;
    long double s[5] = {0}, t[3] = {0};
    for (std::size_t i = 0; i < n; ++i) {
        long double p = 1;
        for (int k = 0; k < 5; ++k, p *= x[i]) {
            s[k] += p;
            if (k < 3) t[k] += p * y[i];
        }
    }
    auto line = [&] {
        const long double d = s[0] * s[2] - s[1] * s[1];
        b = (s[0] * t[1] - s[1] * t[0]) / d;
        a = (t[0] - b * s[1]) / s[0];
        c = 0;
    };
    if (!(s[0] * s[2] - s[1] * s[1] > 0)) return false;
    if (n == 2) {
        line();
        return true;
    }
    auto det3 = [](const long double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const long double m[3][3] = {{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}};
    const long double d = det3(m);
    long double coef[3];
    for (int col = 0; col < 3; ++col) {
        long double mc[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) mc[r][k] = k == col ? t[r] : m[r][k];
        coef[col] = det3(mc) / d;
    }
    a = coef[0];
    b = coef[1];
    c = coef[2];
    const long double lo = std::min(x.front(), x.back()), hi = std::max(x.front(), x.back());
    if (std::fabs(c) > 1e-12L) {
        const long double turn = -b / (2 * c);
        unsure = std::fabs(turn - lo) < 1e-7L || std::fabs(turn - hi) < 1e-7L;
        if (turn > lo && turn < hi) line();
    } else {
        unsure = c != 0;
    }
    return true;
}

TEST(RankingScaling, DeviationsOfManyWellsAreEachWellsOwnFit) {
    // The wells' lines are fitted in blocks on all cores: every well gets
    // the deviation of its own fit, across the blocks' edges, as a fit of
    // that well alone gives it.
    std::vector<std::vector<double>> wells;
    for (int w = 0; w < 1300; ++w)
        wells.push_back({10.0 + w % 7, 20.0 + w % 11, w % 5 == 0 ? 0.0 : 30.0 + w % 13, 40.0 + w % 3 + w % 17});
    const Tranking r = run(wells);
    for (const bool scaled : {false, true}) {
        const TarrayD dev = eventdeviations(r, 3, scaled, false);
        int event = 0;
        for (int k = 1; k <= r.N; ++k)
            if (r.eventindices[static_cast<std::size_t>(k)] == 3) event = k;
        ASSERT_GT(event, 0);
        int fitted = 0;
        for (int w = 1; w <= r.M; ++w) {
            SCOPED_TRACE(w);
            const Trankingpoints pts = wellpoints(r, w, scaled, false);
            const auto at = std::find(pts.kept.begin(), pts.kept.end(), event);
            TarrayD a(4, 0.0);
            if (at == pts.kept.end() || !fitquad(pts.x, pts.y, a, pts.n())) {
                EXPECT_EQ(dev[static_cast<std::size_t>(w)], MISSING);
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(at - pts.kept.begin()) + 1;
            EXPECT_EQ(dev[static_cast<std::size_t>(w)], pts.y[i] - evalquad(a, pts.x[i]));
            ++fitted;
        }
        // The same deviations from the table itself: the well's depths of
        // the events present (non-zero), in the order of the optimum
        // sequence, at their positions in it (or its cumulative distances),
        // each well's line fitted by brute force.
        int compared = 0;
        for (int w = 1; w <= r.M; ++w) {
            SCOPED_TRACE(w);
            const std::vector<double>& well = wells[static_cast<std::size_t>(w) - 1];
            std::vector<long double> x, y;
            long double at = -1, depth = 0;
            for (int k = 1; k <= r.N; ++k) {
                const int column = r.eventindices[static_cast<std::size_t>(r.ircode[static_cast<std::size_t>(k)])];
                const double d = well[static_cast<std::size_t>(column) - 1];
                if (d == 0) continue;
                x.push_back(scaled ? r.qdar[static_cast<std::size_t>(k)] : k);
                y.push_back(d);
                if (column == 3) at = x.back(), depth = d;
            }
            long double a = 0, b = 0, c = 0;
            bool unsure = false;
            if (at < 0 || !bruteforceline(x, y, a, b, c, unsure)) {
                EXPECT_EQ(dev[static_cast<std::size_t>(w)], MISSING);
                continue;
            }
            if (unsure) continue;
            const long double expected = depth - (a + b * at + c * at * at);
            EXPECT_NEAR(dev[static_cast<std::size_t>(w)], static_cast<double>(expected), 1e-9);
            ++compared;
        }
        EXPECT_GT(compared, 1000);
        // Wells without event C (every fifth) have none.
        EXPECT_EQ(fitted, 1300 - 260);
    }
}

// Events A B C D in three wells (depths; 0 = absent):
//   W1: 10 20 30 40   W2: 10 25 20 0   W3: 15 15 30 35
// By hand: s[A][B] = 2.5 (B coeval with A in W3), s[B][A] = 0.5,
// s[A][C] = 3, s[B][C] = 2, s[C][B] = 1 (W2), s[.][D] = 2. Scores
// A 3, B 2, C 1, D 0: the presort order A B C D stands, no exchange. z-values:
// z[A][B] = Phi^-1(2.5/3), z[B][C] = Phi^-1(2/3), the others saturated at
// 1.645 with companion 3 Phi(-1.645) or 2 Phi(-1.645). Unweighted intervals
// (two pairs each, the saturated D pairs taken off):
//   A-B (z_AB + z_AC - z_BC)/2, B-C (z_AC - z_AB + z_BC)/2, C-D (z_BD - z_BC + 1.645)/2.
// Weighted distances, weights and deviations from the formulas worked in
// Python with scipy.stats.norm.ppf for the quantile (/tmp script
// rasc_ref.py): 0.811106, 0.312631, 0.509049; weights 2.116485, 2.458960,
// 1.748876; deviations 0.207111, 0.192147, 0.209497.
TEST(RankingScaling, ThreeWellsWorkedByHand) {
    const Tranking r = run({{10, 20, 30, 40}, {10, 25, 20, 0}, {15, 15, 30, 35}});
    ASSERT_EQ(r.N, 4);
    const double s[5][5] = {{0}, {0, 0, 2.5, 3, 2}, {0, 0.5, 0, 2, 2}, {0, 0, 1, 0, 2}, {0, 0, 0, 0, 0}};
    EXPECT_EQ(r.Ai[1], 3);
    EXPECT_EQ(r.Ai[2], 2);
    EXPECT_EQ(r.Ai[3], 1);
    EXPECT_EQ(r.Ai[4], 0);
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(r.rank[p], p);
        for (int q = 1; q <= 4; ++q) EXPECT_EQ(r.s2[p][q], s[p][q]) << p << "," << q;
    }
    EXPECT_TRUE(r.rankingdone);
    EXPECT_EQ(r.exchanges, 0);
    EXPECT_EQ(r.cycles, 0);

    const double zab = 0.967421566101701, zbc = 0.43072729929545744, sat = 1.645;
    // normalinv is good to about 1e-5 relative.
    EXPECT_NEAR(r.z[1][2], zab, 2e-5);
    EXPECT_NEAR(r.z[2][3], zbc, 2e-5);
    EXPECT_EQ(r.z[1][3], sat);
    EXPECT_NEAR(r.z[3][1], 0.1499546695135633, 1e-9);
    EXPECT_NEAR(r.z[4][2], 0.09996977967570886, 1e-9);
    EXPECT_EQ(r.z[2][1], 0.5);

    for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.mpair[k], 2) << k;
    const double t[] = {0, 0.811106129629279, 0.31263088527238403, 0.509049375430239};
    const double w[] = {0, 2.116485409531686, 2.458959849756557, 1.7488760487601867};
    const double sd[] = {0, 0.20711062288157314, 0.19214730407561653, 0.20949741815749737};
    double cum = 0;
    for (int k = 1; k <= 3; ++k) {
        cum += t[k];
        EXPECT_NEAR(r.qdar[k + 1] - r.qdar[k], t[k], 1e-4) << k;
        EXPECT_NEAR(r.qdar[k + 1], cum, 2e-4) << k;
        EXPECT_NEAR(r.wgt[k], w[k], 1e-4) << k;
        EXPECT_NEAR(r.st[k], sd[k], 1e-4) << k;
        EXPECT_EQ(r.ssize[k], 2);
        EXPECT_EQ(r.ircode[k], k);
    }
    EXPECT_EQ(r.scalingiterations, 1);

    // The unweighted distances of the same pairs.
    Tranking u = r;
    u.z = r.s;
    u.compute_z(rankingAAA);
    TarrayD q(6, 0.0);
    TarrayI m(5, 0);
    u.dist(q, m, rankingAAA);
    EXPECT_NEAR(q[2] - q[1], (zab + sat - zbc) / 2, 2e-5);
    EXPECT_NEAR(q[3] - q[2], (sat - zab + zbc) / 2, 2e-5);
    EXPECT_NEAR(q[4] - q[3], (sat - zbc + sat) / 2, 2e-5);
}

// A above B, B above C and C above A, each pair in one well: the ranking
// exchanges round the circle until the repeat is found, breaks the weakest
// link and restores it at the end. With a tolerance of the number of wells
// nothing is exchanged.
TEST(RankingScaling, CycleBrokenAndRestoredToleranceStopsExchanges) {
    const std::vector<std::vector<double>> rows = {{1, 2, 0}, {0, 1, 2}, {2, 0, 1}};
    const Tranking r = run(rows);
    EXPECT_TRUE(r.rankingdone);
    EXPECT_GE(r.cycles, 1);
    EXPECT_GT(r.exchanges, 100);
    Tranking fresh;
    fresh.M = 3;
    fresh.ncols = 3;
    fresh.eventfilter(table(rows));
    fresh.compute_s();
    expectconsistent(r, fresh.s);

    Trankingoptions o;
    o.tol = 3;
    const Tranking still = run(rows, o);
    EXPECT_EQ(still.exchanges, 0);
    EXPECT_EQ(still.cycles, 0);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(still.rank[p], p);
}

// A pair threshold above the number of wells clears every frequency: the
// column order stands and every range spans all positions.
TEST(RankingScaling, PairThresholdAboveWells) {
    Trankingoptions o;
    o.mc1 = 4;
    const Tranking r = run({{3, 1, 2}, {1, 2, 3}, {2, 3, 1}}, o);
    ASSERT_EQ(r.N, 3);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(r.rank[p], p);
        EXPECT_EQ(r.irange[p][1], 0);
        EXPECT_EQ(r.irange[p][2], 4);
    }
    EXPECT_EQ(r.exchanges, 0);
}

// An empty or "?" cell is an event not found, as 0 is: it neither passes
// the well threshold nor counts as lying below the other events.
TEST(RankingScaling, EmptyCellsAreAbsent) {
    Trankingoptions o;
    o.kc = 2;
    const Tranking r = run({{1, 2, MISSING}, {2, 1, 5}, {1, 2, MISSING}}, o);
    ASSERT_EQ(r.N, 2);
    EXPECT_EQ(r.eventindices[1], 1);
    EXPECT_EQ(r.eventindices[2], 2);
    o.kc = 1;
    const Tranking all = run({{1, 2, MISSING}, {2, 1, 5}, {1, 2, MISSING}}, o);
    ASSERT_EQ(all.N, 3);
    Tranking s;
    s.M = 3;
    s.ncols = 3;
    s.eventfilter(table({{1, 2, MISSING}, {2, 1, 5}, {1, 2, MISSING}}));
    s.compute_s();
    EXPECT_EQ(s.s[1][3], 1);  // only well 2 holds events 1 and 3
    EXPECT_EQ(s.s[3][1], 0);
}

// Twelve wells of fifteen events (0 = absent), drawn at random around true
// depths: the ranking breaks two cycles and the scaling reorders twice.
// Reference from an independent NumPy transcription of the ranking and
// scaling (the normal quantile by the same handbook approximation applied
// twice, as the scaling prescribes; the wells are the drawn table, seed 13):
// /usr/bin/python3 tests/data/ranking_reference.py
TEST(RankingScaling, TwelveWellsAgainstIndependentTranscription) {
    const std::vector<std::vector<double>> wells = {
        {281, 274, 306, 0, 0, 324, 0, 222, 0, 276, 245, 276, 203, 257, 0},
        {297, 278, 0, 0, 0, 298, 265, 208, 290, 297, 0, 295, 0, 238, 0},
        {296, 0, 292, 235, 193, 0, 255, 196, 0, 0, 230, 0, 215, 0, 0},
        {299, 0, 278, 221, 210, 291, 282, 0, 0, 303, 0, 0, 0, 0, 268},
        {271, 0, 294, 228, 0, 281, 245, 196, 0, 336, 241, 281, 0, 0, 249},
        {300, 282, 295, 233, 213, 290, 262, 0, 292, 0, 229, 0, 215, 0, 0},
        {299, 0, 0, 189, 0, 0, 276, 0, 273, 0, 0, 281, 191, 259, 0},
        {0, 0, 0, 230, 0, 0, 270, 0, 0, 327, 212, 302, 170, 224, 283},
        {267, 283, 277, 253, 212, 279, 258, 208, 306, 0, 225, 305, 238, 0, 0},
        {0, 283, 0, 212, 217, 293, 239, 0, 297, 0, 238, 281, 0, 0, 283},
        {0, 250, 0, 0, 211, 273, 266, 0, 314, 299, 260, 285, 211, 0, 0},
        {278, 0, 280, 0, 195, 291, 263, 0, 264, 0, 241, 283, 222, 250, 288}};
    const Tranking r = run(wells);
    ASSERT_EQ(r.N, 15);
    EXPECT_TRUE(r.rankingdone);
    EXPECT_EQ(r.exchanges, 204);
    EXPECT_EQ(r.cycles, 2);
    EXPECT_EQ(r.scalingiterations, 3);
    const int rank[] = {5, 8, 13, 11, 4, 14, 7, 2, 15, 12, 9, 1, 3, 6, 10};
    const int ircode[] = {5, 8, 13, 11, 4, 14, 7, 2, 15, 12, 3, 9, 1, 6, 10};
    const int ranges[][2] = {{0, 3}, {0, 3}, {2, 4},  {3, 5},  {4, 7},   {4, 7},   {6, 8},  {7, 10},
                             {7, 12}, {8, 14}, {8, 12}, {11, 13}, {12, 14}, {13, 15}, {14, 16}};
    const double qdar[] = {0,          0.210133302, 0.641785782, 1.30811187, 1.46742961,
                           1.57347157, 2.01207577,  2.47196952,  2.77782764, 3.08276082,
                           3.15647333, 3.16070807,  3.20921865,  3.47273565, 3.69067874};
    const double st[] = {0.238083061, 0.235563195, 0.151684924, 0.181361085, 0.215515364,
                         0.298755926, 0.175615893, 0.150116776, 0.137311566, 0.139295784,
                         0.240416267, 0.238807839, 0.235977836, 0.141573964};
    const double wgt[] = {3.01645703, 4.39572316, 7.02997579, 7.4768289, 3.70639455, 5.52483742, 9.57094429,
                          7.64161935, 9.28215486, 11.8720969, 10.4310145, 11.2502893, 12.7960161, 8.87178763};
    const int mp[] = {4, 4, 7, 7, 5, 7, 10, 10, 8, 8, 8, 8, 7, 7};
    for (int p = 1; p <= 15; ++p) {
        EXPECT_EQ(r.rank[static_cast<std::size_t>(p)], rank[p - 1]) << p;
        EXPECT_EQ(r.ircode[static_cast<std::size_t>(p)], ircode[p - 1]) << p;
        EXPECT_EQ(r.irange[static_cast<std::size_t>(p)][1], ranges[p - 1][0]) << p;
        EXPECT_EQ(r.irange[static_cast<std::size_t>(p)][2], ranges[p - 1][1]) << p;
        EXPECT_NEAR(r.qdar[static_cast<std::size_t>(p)], qdar[p - 1], 1e-7) << p;
        if (p == 15) break;
        EXPECT_NEAR(r.st[static_cast<std::size_t>(p)], st[p - 1], 1e-7) << p;
        EXPECT_NEAR(r.wgt[static_cast<std::size_t>(p)], wgt[p - 1], 1e-6) << p;
        EXPECT_EQ(r.ssize[static_cast<std::size_t>(p)], mp[p - 1]) << p;
    }
}

namespace {

class RankingWindow : public PlotFixture {
protected:
    TrankingForm* run(const std::vector<std::vector<std::string>>& wells, int ncols) {
        for (int c = 0; c < ncols; ++c) {
            std::vector<std::string> cells;
            for (const auto& w : wells) cells.push_back(w[static_cast<std::size_t>(c)]);
            column(4 + c, "E" + std::to_string(c + 1), cells);
        }
        std::vector<std::string> names;
        for (std::size_t w = 0; w < wells.size(); ++w) names.push_back("W" + std::to_string(w + 1));
        rownames(names);
        select(4, 3 + ncols, static_cast<int>(wells.size()));
        auto* w = open<TrankingForm>();
        w->execute();
        return w;
    }
};

}  // namespace

// E1, E2 and E3 each above E5 in one well, E4 alone: equal scores keep the
// column order E1..E5; E1 may move 3 positions down ("0-3"), E3 two up and
// one down ("-2-1").
TEST_F(RankingWindow, RangesTablesAndGraphs) {
    TrankingForm* w = run({{"0", "0", "1", "0", "2"},
                           {"1", "0", "0", "0", "2"},
                           {"0", "1", "0", "0", "2"},
                           {"0", "0", "0", "5", "0"}},
                          5);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Ranking-scaling");
    EXPECT_EQ(w->rankingGrid->rowCount(), 1);  // nothing computed yet
    w->goButton->click();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    const QTableWidget* g = w->rankingGrid;
    ASSERT_EQ(g->rowCount(), 6);
    EXPECT_EQ(gridcell(g, 0, 0), "Position");
    EXPECT_EQ(gridcell(g, 1, 0), "Range");
    const QStringList expected[] = {{"5", "-1-0", "E5"}, {"4", "-3-1", "E4"}, {"3", "-2-1", "E3"},
                                    {"2", "-1-2", "E2"}, {"1", "0-3", "E1"}};
    for (int row = 1; row <= 5; ++row)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(gridcell(g, c, row), expected[row - 1][c]) << row << "," << c;
    EXPECT_EQ(w->rankitLabel->text(), "0");
    EXPECT_EQ(w->cyclesLabel->text(), "0");
    EXPECT_EQ(w->scalingGrid->rowCount(), 6);
    EXPECT_EQ(gridcell(w->scalingGrid, 6, 0), "Stdev");
    // The top row (position N) holds only its position and event.
    EXPECT_EQ(gridcell(w->scalingGrid, 2, 1), "");
    EXPECT_EQ(w->wellSpin->maximum(), 4);

    // Event distribution: counts per well sorted downwards: 2, 2, 2, 1.
    const grcontext& ev = *w->PaintBox1->grc();
    ASSERT_EQ(count(ev, otype::Line), 3);
    EXPECT_EQ(objects(ev, otype::Line)[0]->y1, 2);
    EXPECT_EQ(objects(ev, otype::Line)[2]->y2, 1);
    {
        // Counts are numbered at whole numbers, and the fewest (1) stands
        // clear of the bottom frame, the most (2) clear of the top one.
        grcontext& drawn = *w->PaintBox1->grc();
        ASSERT_TRUE(drawgraph(drawn));
        QImage canvas(10, 10, QImage::Format_ARGB32);
        QPainter p(&canvas);
        p.setFont(grfont(drawn));
        const std::vector<axistick> ticks = axisticks(drawn, false, QFontMetricsF(p.font(), p.device()));
        p.end();
        ASSERT_GE(ticks.size(), 2u);
        for (const axistick& t : ticks) EXPECT_EQ(t.value, std::round(t.value)) << t.label.toStdString();
        EXPECT_GE((1 - drawn.yscalestart) * drawn.scaley, 5);
        EXPECT_GE((drawn.yscaleend - 2) * drawn.scaley, 5);
    }
    // Well 1 holds E3 and E5: two points, and with the line of correlation
    // the straight line through them and its two bands.
    w->LOCCheck->setChecked(true);
    const grcontext& sc = *w->PaintBox2->grc();
    EXPECT_EQ(count(sc, otype::Dot), 2);
    EXPECT_EQ(count(sc, otype::Polyline), 3);
    EXPECT_EQ(w->wellLabel->text(), "W1");
    // Event 5 deviates from the lines of wells 1 to 3; two-point lines pass
    // through it, so the three bars have height 0.
    w->varianceSpin->setValue(5);
    EXPECT_EQ(w->eventLabel->text(), "E5");
    EXPECT_EQ(count(*w->PaintBox4->grc(), otype::Rec), 3);
    EXPECT_NE(w->PaintBox3->grc(), nullptr);
}

// No column reaches the well threshold: both tables keep only their header,
// the ranking labels show 0 and 0 and the scaling iterations 1.
TEST_F(RankingWindow, NothingKept) {
    TrankingForm* w = run({{"1", "0"}, {"0", "2"}}, 2);
    w->wellthreshNumber->setValue(2);
    w->goButton->click();
    ASSERT_TRUE(dialogs().texts().isEmpty());
    EXPECT_EQ(w->rankingGrid->rowCount(), 1);
    EXPECT_EQ(w->scalingGrid->rowCount(), 1);
    EXPECT_EQ(w->rankitLabel->text(), "0");
    EXPECT_EQ(w->cyclesLabel->text(), "0");
    EXPECT_EQ(w->scaleitLabel->text(), "1");
    // The event distribution still counts every selected column.
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Line), 1);
}

// Ten events each above the next in one well and the last above the first:
// a cycle of ten is longer than the repeats the ranking looks for, so the
// exchanges go round until their limit; the message comes, the ranking
// labels keep their texts and the rest of the run goes on.
TEST_F(RankingWindow, ExchangeLimit) {
    std::vector<std::vector<std::string>> wells(10, std::vector<std::string>(10, "0"));
    for (int w = 0; w < 10; ++w) {
        wells[static_cast<std::size_t>(w)][static_cast<std::size_t>(w)] = "1";
        wells[static_cast<std::size_t>(w)][static_cast<std::size_t>((w + 1) % 10)] = "2";
    }
    TrankingForm* w = run(wells, 10);
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"NUMBER OF ALLOWED MATRIX TRANSFORMATIONS EXCEEDED"});
    ASSERT_NE(w->result(), nullptr);
    EXPECT_FALSE(w->result()->rankingdone);
    EXPECT_EQ(w->result()->exchanges, 90000);
    EXPECT_EQ(w->rankitLabel->text(), "0");
    EXPECT_EQ(w->rankingGrid->rowCount(), 11);
    EXPECT_EQ(w->scalingGrid->rowCount(), 11);
}

// The menu command run again on the open window takes new data: the tables
// and graphs of the earlier Compute stay, and the option controls redraw
// them from the data they were computed on (names, wells, columns) until
// the next Compute.
TEST_F(RankingWindow, NewDataKeepsEarlierResultsWhole) {
    TrankingForm* w = run({{"1", "2", "3", "4", "5"}, {"2", "1", "3", "5", "4"}, {"1", "3", "2", "4", "5"}}, 5);
    w->goButton->click();
    ASSERT_EQ(w->rankingGrid->rowCount(), 6);
    w->wellSpin->setValue(3);
    w->varianceSpin->setValue(5);
    // Two wells of two events, in other columns.
    for (int c = 4; c <= 8; ++c)
        for (int r = 1; r <= 5; ++r) sheet().setCell(c, r, "");
    column(4, "X1", {"1", "2"});
    column(5, "X2", {"2", "1"});
    rownames({"N1", "N2"});
    select(4, 5, 2);
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->data()->numcolumns, 2);
    // Redrawing the earlier results keeps their own names and wells.
    w->labelCheck->setChecked(true);
    w->LOCCheck->setChecked(true);
    EXPECT_EQ(w->wellLabel->text(), "W3");
    QStringList labels = texts(*w->PaintBox2->grc(), otype::Txt);
    labels.sort();
    EXPECT_EQ(labels, QStringList({"E1", "E2", "E3", "E4", "E5"}));
    w->scaledoptseqvarCheck->setChecked(true);
    EXPECT_EQ(w->eventLabel->text(), "E5");
    EXPECT_EQ(w->PaintBox4->grc()->M, 3);
    EXPECT_EQ(w->PaintBox4->grc()->xlabelstringlist, QStringList({"W1", "W2", "W3"}));
    EXPECT_EQ(gridcell(w->rankingGrid, 2, 1).left(1), "E");
    // The next Compute works on the new data.
    w->goButton->click();
    EXPECT_EQ(w->rankingGrid->rowCount(), 3);
    EXPECT_EQ(w->wellSpin->maximum(), 2);
    EXPECT_EQ(w->varianceSpin->maximum(), 2);
    EXPECT_EQ(w->wellLabel->text(), "N2");
}

// The graphs stand on pages the window does not open at: each is drawn
// when its page is shown, at the size it has there, not before.
TEST_F(RankingWindow, GraphsOnClosedPagesAreDrawnWhenShown) {
    TrankingForm* w = run({{"1", "2", "3", "4", "5"}, {"2", "1", "3", "5", "4"}, {"1", "3", "2", "4", "5"}}, 5);
    w->goButton->click();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    for (grpaintbox* box : {w->PaintBox1, w->PaintBox4}) {
        SCOPED_TRACE(box->objectName().toStdString());
        // The event distribution's red line, the variance plot's blue bars.
        const bool red = box == w->PaintBox1;
        ASSERT_FALSE(box->isVisible());
        EXPECT_EQ(stelk::test::inkedpixels(box->bitmap(), red), 0);
        stelk::test::openpageof(w, box);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->bitmap().size(), box->size());
        EXPECT_GT(stelk::test::inkedpixels(box->bitmap(), red), 0);
    }
    // Another event chosen while the variance page is closed: its bars
    // replace the earlier ones when the page is opened again.
    const QImage earlier = w->PaintBox4->bitmap();
    stelk::test::openpageof(w, w->PaintBox1);
    w->varianceSpin->setValue(2);
    stelk::test::openpageof(w, w->PaintBox4);
    EXPECT_EQ(w->PaintBox4->bitmap().size(), earlier.size());
    EXPECT_NE(w->PaintBox4->bitmap(), earlier);
}
