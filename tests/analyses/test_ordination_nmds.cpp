// Non-metric scaling (the sort, target ranks, starting configuration, runs
// and stress against R, the window's checks, tables and plots) and ISOMAP
// (geodesic distances and scaling against vegan, the window).
//
// The reference runs come from a line-by-line R transcription of the force
// method (tests' R script: renormalise, rank the distances with order(),
// forces lo - l / hi - l, step 1/M^3, stop at sqrt(sum g^2)/M < 5e-5)
// started from cmdscale(); the target blocks are rank(d, ties="min"/"max").
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "analyses/ordination/isomapUnit.h"
#include "analyses/ordination/nmdsCompute.h"
#include "analyses/ordination/nmdsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/distances.h"
#include "numlib/ordination.h"
#include "numlib/parallel.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "support/figurecheck.h"
#include "support/pageopen.h"
#include "support/testdialogs.h"
#include "support/threadcount.h"
#include "support/stopprobe.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::Halt;
using stelk::test::StopProbe;
using stelk::test::waitidle;

namespace {

// R: X <- matrix(c(...), ncol=4, byrow=TRUE)
const double Xdata[8][4] = {{2.1, 5.3, 0.4, 7.7}, {3.4, 4.1, 1.9, 6.2}, {1.9, 6.8, 0.8, 8.1}, {5.6, 2.2, 3.1, 4.4},
                            {4.4, 3.9, 2.6, 5.0}, {3.3, 5.0, 1.2, 6.9}, {6.1, 1.8, 3.9, 3.1}, {2.8, 4.6, 1.1, 7.4}};

// R: set.seed(7); Y <- matrix(rpois(60, 5), 12, 5)   (rows listed)
const double Ydata[12][5] = {{11, 7, 11, 5, 8}, {4, 2, 2, 7, 9},  {2, 5, 6, 7, 5}, {2, 2, 5, 5, 6},
                             {3, 5, 10, 7, 7}, {7, 1, 4, 4, 6},  {4, 10, 6, 6, 6}, {10, 4, 3, 4, 4},
                             {3, 6, 3, 8, 3},  {5, 4, 3, 4, 3},  {3, 12, 4, 2, 4}, {3, 8, 7, 7, 4}};

template <int R, int C>
TarrayDD matrixof(const double (&m)[R][C]) {
    TarrayDD a(R + 1, C + 1, 0.0);
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j) a[i + 1][j + 1] = m[i][j];
    return a;
}

TarrayDD euclid(const TarrayDD& x, int rows, int cols) {
    TarrayDD d;
    int err = 0;
    euclideandist(x, d, rows, cols, err);
    EXPECT_EQ(err, 0);
    return d;
}

// a equals b up to one sign for the whole vector.
void expectUpToSign(const TarrayD& a, const double* b, int n, double tol, const char* what) {
    const double s = a[1] * b[0] < 0 ? -1 : 1;
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(s * a[i], b[i - 1], tol) << what << " " << i;
}

TarrayD row(const TarrayDD& m, int r, int n) {
    TarrayD v(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) v[i] = m[r][i];
    return v;
}

double cellvalue(const QTableWidget* g, int col, int r) {
    QString t = g->item(r, col) ? g->item(r, col)->text() : QString();
    t.replace(',', '.');
    return t.toDouble();
}

}  // namespace

// ---- The sort -------------------------------------------------------------------

TEST(NmdsSort, PermutationRearrangementAndErrors) {
    const double x[7] = {0.5, -1.2, 3.3, 2.2, 0.1, 9.7, -4.4};
    // R: order(x); order(-x)
    const int asc[7] = {7, 2, 5, 1, 4, 3, 6}, desc[7] = {6, 3, 4, 1, 5, 2, 7};
    for (int kflag : {1, 2, -1, -2}) {
        TarrayD v(8, 0.0);
        for (int i = 0; i < 7; ++i) v[i + 1] = x[i];
        TarrayI perm;
        int ier = -1;
        SPSORT(v, 7, perm, kflag, ier);
        ASSERT_EQ(ier, 0);
        const int* want = kflag > 0 ? asc : desc;
        for (int l = 1; l <= 7; ++l) {
            EXPECT_EQ(perm[l], want[l - 1]) << kflag << " " << l;
            EXPECT_EQ(v[l], std::abs(kflag) == 2 ? x[want[l - 1] - 1] : x[l - 1]) << kflag << " " << l;
        }
    }
    // Values from a later start slot.
    TarrayD w(5, 0.0);
    w[2] = 3;
    w[3] = 1;
    w[4] = 2;
    TarrayI perm;
    int ier = 0;
    SPSORT(w, 3, perm, 2, ier, 2);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(perm[1], 2);
    EXPECT_EQ(perm[3], 1);
    EXPECT_EQ(w[2], 1);
    EXPECT_EQ(w[4], 3);
    SPSORT(w, 0, perm, 1, ier);
    EXPECT_EQ(ier, 1);
    SPSORT(w, 3, perm, 3, ier);
    EXPECT_EQ(ier, 2);
}

TEST(NmdsSort, LongVectorsWithTiesComeOutOrdered) {
    // Long enough for the quicksort and the insertion passes, with many ties.
    TarrayD v(2001, 0.0);
    for (int i = 1; i <= 2000; ++i) v[i] = static_cast<double>((i * 7919) % 613) / 7.0;
    const TarrayD original = v;
    TarrayI perm;
    int ier = 0;
    SPSORT(v, 2000, perm, 2, ier);
    ASSERT_EQ(ier, 0);
    std::vector<int> seen(2001, 0);
    for (int l = 1; l <= 2000; ++l) {
        if (l > 1) {
            EXPECT_LE(v[l - 1], v[l]);
        }
        EXPECT_EQ(v[l], original[perm[l]]);
        ++seen[static_cast<std::size_t>(perm[l])];
    }
    for (int i = 1; i <= 2000; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], 1);
}

// ---- Engine ---------------------------------------------------------------------

TEST(NmdsEngine, TargetBlocksOfTiedDissimilarities) {
    // Pairs (1,2),(1,3),(1,4),(2,3),(2,4),(3,4) with dissimilarities 3,1,3,2,1,3.
    TarrayDD c(5, 5, 0.0);
    const double dv[6] = {3, 1, 3, 2, 1, 3};
    int q = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j) c[i][j] = c[j][i] = dv[q++];
    NmdsEngine e(c, 4, 2);
    EXPECT_EQ(e.ntbnd, 6);
    // R: rank(c(3,1,3,2,1,3), ties.method="min"); ... "max"
    const int lo[6] = {4, 1, 4, 3, 1, 4}, hi[6] = {6, 2, 6, 3, 2, 6};
    for (int p = 1; p <= 6; ++p) {
        EXPECT_EQ(e.nbdrnklo[p], lo[p - 1]) << p;
        EXPECT_EQ(e.nbdrnkhi[p], hi[p - 1]) << p;
    }
    EXPECT_EQ(e.nbdwk1[4], 2);
    EXPECT_EQ(e.nbdwk2[4], 3);
}

TEST(NmdsEngine, PrincipalCoordinatesStart) {
    const TarrayDD d = euclid(matrixof(Xdata), 8, 4);
    NmdsEngine e(d, 8, 2);
    TarrayDD rval;
    e.init(true, rval);
    // R: cmdscale(dist(X), k=2)
    const double cmd1[8] = {-2.85871000986848, -0.139724626902186, -3.80575565200976, 3.44573930740656,
                            1.42712411713512,  -1.33036570860832,  4.962019559001,    -1.70032698615394};
    const double cmd2[8] = {0.471265047154984,  0.146098924288433,  -0.767076001339935, 0.331060314089272,
                            -0.520667440372058, -0.028404831964511, -0.204418722926671, 0.572142711070484};
    expectUpToSign(row(rval, 1, 8), cmd1, 8, 1e-8, "axis 1");
    expectUpToSign(row(rval, 2, 8), cmd2, 8, 1e-8, "axis 2");
    // Random starts are uniform in [0, 1).
    e.init(false, rval);
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= 8; ++i) {
            EXPECT_GE(rval[k][i], 0);
            EXPECT_LT(rval[k][i], 1);
        }
}

TEST(NmdsEngine, RunsFromPrincipalCoordinatesMatchR) {
    struct Case {
        const char* name;
        int M, p;
        int iterations;
        double stress;
        std::vector<std::vector<double>> axes;
    };
    // R: r <- nmdsrun(t(cmdscale(dist(X), k=p)))
    const Case cases[] = {
        {"euclid 2D", 8, 2, 8, 0,
         {{-0.348924495248948, -0.0187320318024134, -0.462199982396225, 0.419877682366051, 0.175677388886605,
           -0.162156128424609, 0.60377618897632, -0.20731862235678},
          {0.0578338110041572, 0.0212243484199592, -0.0918145284353767, 0.0421203372603075, -0.0637239081736582,
           -0.00604802132944879, -0.0265822001113945, 0.0669901613654544}}},
        {"euclid 3D", 8, 3, 1, 0,
         {{-0.347403960428009, -0.0169799974770364, -0.462493425833808, 0.418742536970576, 0.173430872177859,
           -0.161672332762919, 0.603008084264377, -0.206631776911039},
          {0.0572703573387167, 0.017754632242117, -0.0932187035043246, 0.0402320150900669, -0.0632739698069232,
           -0.00345188951859344, -0.024841929991223, 0.0695294881501636},
          {0.0241638956476726, 0.0270770855525175, -0.00839854170875922, -0.0311613967261772, 0.0114635017272752,
           -0.0332417137592244, 0.015738774747449, -0.00564160548075338}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TarrayDD d = euclid(matrixof(Xdata), 8, 4);
        NmdsEngine e(d, c.M, c.p);
        TarrayD x, y, z;
        e.mds(x, y, z, true);
        EXPECT_EQ(e.iterations, c.iterations);
        EXPECT_NEAR(e.stress(), c.stress, 1e-12);
        const TarrayD* got[3] = {&x, &y, &z};
        for (int k = 0; k < c.p; ++k) expectUpToSign(*got[k], c.axes[static_cast<std::size_t>(k)].data(), c.M, 1e-9, "axis");
    }
}

TEST(NmdsEngine, BrayCurtisRunFollowsR) {
    // A configuration that does not reach rank agreement: the forces keep
    // moving it for all 500 iterations, and rounding differences grow along
    // the way, so the comparison starts from R's own start and stops early.
    TarrayDD d;
    braycurtisdist(matrixof(Ydata), d, 12, 5);
    // R: sprintf("%.17g", t(cmdscale(vegdist(Y, "bray"), k=2)))
    const double st[2][12] = {
        {-0.023607711148341967, -0.11560693680666277, 0.065875399646621965, -0.062091945982556809,
         0.061255080091053925, -0.20458559234051979, 0.097506790280534134, -0.14221059028942531,
         0.080989728634123223, -0.086144500992876613, 0.18030788233613912, 0.14831239657190967},
        {0.050408549709780308, 0.13937416807608297, 0.0727522253930349, 0.087308379287112839, 0.14704678121097284,
         -0.029794590354708866, 0.018149934271511372, -0.15095152342891435, -0.035074504872638468,
         -0.1388074835598018, -0.1792154425153728, 0.018803506782942063}};
    struct Stop {
        int iterations;
        double stress, tol;
        double x[12], y[12];
    };
    // R: nmdsrun(st, maxit=10), nmdsrun(st, maxit=100)
    const Stop stops[] = {
        {10, 0.353847232038151, 1e-12,
         {-0.129508763575712, -0.216869937707191, 0.133166136204352, -0.106219391414242, 0.110283143926789,
          -0.358138638765339, 0.154630360764797, -0.220528907500279, 0.167823528089095, -0.113772206117865,
          0.362660908007229, 0.216473768088366},
         {0.0317108254142152, 0.287112007339472, 0.126386152369986, 0.235503018436065, 0.198773932949169,
          -0.0216931820422561, 0.0410584911826388, -0.25521156389542, -0.120037903217205, -0.247803046539836,
          -0.292047886359518, 0.0162491543626888}},
        {100, 0.309591357012739, 1e-6,
         {-0.346925031878828, -0.0991652715442095, 0.112012836779636, -0.058217753803256, 0.0843099550375764,
          -0.306757617261633, 0.129663955793972, -0.212676366960818, 0.172505698713235, -0.0683062044015866,
          0.410690176996397, 0.182865622529515},
         {0.129306284135788, 0.31769552821375, 0.0963737746148301, 0.173327329412797, 0.183951587568968,
          -0.097686158965277, 0.0443499861365892, -0.259083182021013, -0.0929825897876732, -0.256751349539798,
          -0.254886545072159, 0.0163853353031989}},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.iterations);
        NmdsEngine e(d, 12, 2);
        e.maxiterations = s.iterations;
        TarrayDD r(3, 13, 0.0);
        for (int k = 1; k <= 2; ++k)
            for (int i = 1; i <= 12; ++i) r[k][i] = st[k - 1][i - 1];
        e.mds(r);
        EXPECT_EQ(e.iterations, s.iterations);
        EXPECT_NEAR(e.stress(), s.stress, 1e-12);
        for (int i = 1; i <= 12; ++i) {
            EXPECT_NEAR(r[1][i], s.x[i - 1], s.tol) << i;
            EXPECT_NEAR(r[2][i], s.y[i - 1], s.tol) << i;
        }
    }
}

namespace {

// One run as the method writes it out: every iteration copies the
// configuration, ranks the pair distances with SPSORT from the pairs in
// order, and moves the points by the forces.
void literalrun(const NmdsEngine& e, TarrayDD& rval, TarrayI& ranking, int& iterations) {
    const int M = e.M, p = e.p, T = e.ntbnd;
    const float mf = static_cast<float>(M);
    const double step = 1.0 / static_cast<double>(mf * mf * mf);
    for (int iter = 1; iter <= 500; ++iter) {
        iterations = iter;
        NmdsEngine::renorm(rval, M, p);
        const TarrayDD R = rval;
        TarrayDD D(M + 1, M + 1, 0.0), F(M + 1, M + 1, 0.0);
        for (int i = 1; i <= M; ++i)
            for (int j = i + 1; j <= M; ++j) {
                double s = 0;
                for (int k = 1; k <= p; ++k) s += (R[k][i] - R[k][j]) * (R[k][i] - R[k][j]);
                D[i][j] = D[j][i] = std::sqrt(s);
            }
        TarrayD dist(T + 1);
        for (int q = 1; q <= T; ++q) dist[q] = D[e.nbdwk1[q]][e.nbdwk2[q]];
        int ier = 0;
        SPSORT(dist, T, ranking, 1, ier);
        for (int l = 1; l <= T; ++l) {
            const int q = ranking[l];
            const double f = l < e.nbdrnklo[q] ? e.nbdrnklo[q] - l : l > e.nbdrnkhi[q] ? e.nbdrnkhi[q] - l : 0;
            F[e.nbdwk1[q]][e.nbdwk2[q]] = F[e.nbdwk2[q]][e.nbdwk1[q]] = f;
        }
        double s = 0;
        for (int i = 1; i <= M; ++i)
            for (int k = 1; k <= p; ++k) {
                double sum = 0;
                for (int j = 1; j <= M; ++j)
                    if (j != i && D[i][j] != 0) sum += F[i][j] * (R[k][j] - R[k][i]) / D[i][j];
                const double g = -step * sum;
                rval[k][i] = R[k][i] + g;
                s += g * g;
            }
        if (std::sqrt(s) / M < 0.00005) break;
    }
}

}  // namespace

TEST(NmdsEngine, RunsAreThoseOfTheLiteralLoop) {
    // The engine ranks the distances from the previous ranking or by a radix
    // sort, calls SPSORT only when two distances are equal, and sums the
    // forces pair by pair; its runs must be those of the loop that sorts
    // from scratch every time, to the last digit. Points on a square grid
    // give equal distances in every iteration.
    TarrayDD grid(17, 3, 0.0);
    for (int i = 1; i <= 16; ++i) {
        grid[i][1] = (i - 1) % 4;
        grid[i][2] = (i - 1) / 4;
    }
    // 60 scattered points: 1770 pairs, whose ranking from a random start is
    // far from the order of the last iteration (the engine then ranks them
    // afresh by their bits).
    std::uint32_t seed = 21;
    TarrayDD scattered(61, 4, 0.0);
    for (int i = 1; i <= 60; ++i)
        for (int j = 1; j <= 3; ++j) {
            seed = seed * 1664525u + 1013904223u;
            scattered[i][j] = (seed >> 8) / 16777216.0;
        }
    const struct {
        const char* name;
        TarrayDD d;
        int M, p;
    } cases[] = {{"grid", euclid(grid, 16, 2), 16, 2},
                 {"scattered 2D", euclid(scattered, 15, 3), 15, 2},
                 {"scattered 3D", euclid(scattered, 15, 3), 15, 3},
                 {"60 scattered", euclid(scattered, 60, 3), 60, 2},
                 {"counts", euclid(matrixof(Ydata), 12, 5), 12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NmdsEngine e(c.d, c.M, c.p);
        for (bool pco : {true, false}) {
            TarrayDD start;
            e.init(pco, start);
            TarrayDD ours = start, literal = start;
            e.mds(ours);
            TarrayI ranking;
            int iterations = 0;
            literalrun(e, literal, ranking, iterations);
            EXPECT_EQ(e.iterations, iterations);
            EXPECT_TRUE(ours == literal);
            for (int l = 1; l <= e.ntbnd; ++l) ASSERT_EQ(e.iperm[l], ranking[l]) << l;
        }
    }
}

TEST(NmdsEngine, StressFormulaAndDegenerateCases) {
    // All dissimilarities equal: one block 1..T, no force, stress from the formula.
    TarrayDD eq(5, 5, 1.0);
    for (int i = 1; i <= 4; ++i) eq[i][i] = 0;
    NmdsEngine e(eq, 4, 2);
    TarrayD x, y, z;
    e.mds(x, y, z, false);
    EXPECT_EQ(e.iterations, 1);
    // R: sqrt(sum((1 - 1:6)^2) / sum((1:6)^2))
    EXPECT_NEAR(e.stress(), 0.777428842014241, 1e-14);

    // Two objects: one pair, stress 0, one iteration.
    TarrayDD two(3, 3, 0.0);
    two[1][2] = two[2][1] = 5;
    NmdsEngine e2(two, 2, 2);
    e2.mds(x, y, z, true);
    EXPECT_EQ(e2.iterations, 1);
    EXPECT_EQ(e2.stress(), 0);
    // Every point at one place: the message, the run goes on unscaled.
    dialogs().clear();
    TarrayDD same(3, 4, 0.5);
    NmdsEngine::renorm(same, 3, 2);
    EXPECT_EQ(dialogs().texts(), QStringList({"All points coincide"}));
    EXPECT_EQ(same[1][1], 0);
}

TEST(NmdsEngine, ElevenRunsOnCollinearData) {
    // Positions along a line, untied distances: the principal coordinates
    // start is already in perfect rank order, so every statistic is known.
    const double t[6] = {0, 1, 3, 7, 12, 20};
    TarrayDD data(7, 3, 0.0), env(7, 2, 0.0);
    for (int i = 1; i <= 6; ++i) {
        data[i][1] = t[i - 1];
        data[i][2] = 2 * t[i - 1] + 1;
        env[i][1] = -t[i - 1] * t[i - 1];  // monotone in position, not linear
    }
    const TarrayDD d = euclid(data, 6, 2);
    int runs = 0;
    const NmdsResult r = computeNmds(d, 6, 2, data, 2, env, 1, [&](int run) { EXPECT_EQ(run, ++runs); });
    EXPECT_EQ(runs, 11);
    EXPECT_EQ(r.beststress, 0);
    EXPECT_EQ(r.T, 15);
    // Shepard data on the diagonal.
    for (int l = 1; l <= 15; ++l) EXPECT_EQ(r.shepvec1[l], r.shepvec2[l]);
    // Axis 1 is the line, centred, unit sum of squares, oriented upward;
    // R: tt <- c(0,1,3,7,12,20); (tt - mean(tt)) / sqrt(sum((tt - mean(tt))^2))
    const double line[6] = {-0.417377385187224, -0.359138680277379,  -0.242661270457689,
                            -0.00970645081830756, 0.281487073730919, 0.74739671300968};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NEAR(r.vec1[i], line[i - 1], 1e-9) << i;
        EXPECT_NEAR(r.vec2[i], 0, 1e-7) << i;  // the Jacobi start leaves residuals of this size
    }
    EXPECT_NEAR(r.ax1r2, 1, 1e-12);
    // R: cor(line, -tt^2)
    EXPECT_NEAR(r.envcorr1[1], -0.960893895347459, 1e-9);
    // R: sum(line * tt) / sum(tt); sum(line * (2*tt+1)) / sum(2*tt+1)
    EXPECT_NEAR(r.colscores[1][1], 0.399318872036884, 1e-9);
    EXPECT_NEAR(r.colscores[2][1], 0.373276336904044, 1e-9);
}

TEST(NmdsEngine, ElevenRunsOnAllCoresGiveTheSerialResult) {
    const TarrayDD y = matrixof(Ydata);
    const TarrayDD d = euclid(y, 12, 5), env;
    std::vector<NmdsResult> results;
    for (int threads : {1, 4}) {
        setparallelthreads(threads);
        rtlRandSeed(99);  // the same random starts
        int runs = 0;
        results.push_back(computeNmds(d, 12, 2, y, 5, env, 0, [&](int run) { EXPECT_EQ(run, ++runs); }));
        EXPECT_EQ(runs, 11);
    }
    setparallelthreads(0);
    EXPECT_EQ(results[0].beststress, results[1].beststress);
    EXPECT_TRUE(results[0].vec1 == results[1].vec1);
    EXPECT_TRUE(results[0].vec2 == results[1].vec2);
    EXPECT_TRUE(results[0].shepvec1 == results[1].shepvec1);
}

namespace {

// The rank stress of a configuration as written out: the pairs (i < j, in
// row order) ranked by their distance in the configuration (equal distances
// in pair order), each pair's target the first rank of its block of equal
// dissimilarities (R: rank(d, ties.method = "min")). shepard receives the
// target of the pair at each rank.
double rankstressof(const TarrayDD& d, int M, const std::vector<const TarrayD*>& axes,
                    std::vector<int>* shepard = nullptr) {
    std::vector<double> dis, con;
    for (int i = 1; i < M; ++i)
        for (int j = i + 1; j <= M; ++j) {
            dis.push_back(d[i][j]);
            double s = 0;
            for (const TarrayD* a : axes) s += ((*a)[i] - (*a)[j]) * ((*a)[i] - (*a)[j]);
            con.push_back(std::sqrt(s));
        }
    const std::size_t T = dis.size();
    std::vector<std::size_t> bydis(T), bycon(T);
    for (std::size_t q = 0; q < T; ++q) bydis[q] = bycon[q] = q;
    std::stable_sort(bydis.begin(), bydis.end(), [&](std::size_t a, std::size_t b) { return dis[a] < dis[b]; });
    std::stable_sort(bycon.begin(), bycon.end(), [&](std::size_t a, std::size_t b) { return con[a] < con[b]; });
    std::vector<double> lo(T);
    for (std::size_t k = 0; k < T; ++k) lo[bydis[k]] = k > 0 && dis[bydis[k]] == dis[bydis[k - 1]] ? lo[bydis[k - 1]] : k + 1.0;
    double num = 0, den = 0;
    if (shepard) shepard->clear();
    for (std::size_t l = 1; l <= T; ++l) {
        const double target = lo[bycon[l - 1]];
        num += (target - l) * (target - l);
        den += double(l) * l;
        if (shepard) shepard->push_back(static_cast<int>(target));
    }
    return std::sqrt(num / den);
}

// The dune meadow data, 20 sites x 30 species (R: library(vegan); data(dune);
// write.table(dune, "dune.csv", sep = ",", col.names = FALSE, row.names = FALSE)).
TarrayDD dune() {
    QFile f(QString(STELK_TEST_DATA) + "/dune.csv");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    TarrayDD y(lines.size() + 1, 31, 0.0);
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split(',');
        for (int j = 0; j < cells.size() && j < 30; ++j) y[i + 1][j + 1] = cells[j].trimmed().toDouble();
    }
    return y;
}

}  // namespace

// The stress shown, the Shepard plot and the scores belong to one
// configuration: the rank stress of the scores themselves, whatever the
// random starts (the runs on dune end after 500 iterations still moving, so
// a stress taken from before a run's last move is not that of its scores).
TEST(NmdsEngine, StressShepardAndScoresBelongToOneConfiguration) {
    const TarrayDD y = dune();
    TarrayDD d;
    braycurtisdist(y, d, 20, 30);
    const TarrayDD env;
    for (int p : {2, 3})
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(testing::Message() << p << "D, seed " << seed);
            rtlRandSeed(seed);
            const NmdsResult r = computeNmds(d, 20, p, y, 30, env, 0);
            std::vector<const TarrayD*> axes = {&r.vec1, &r.vec2};
            if (p == 3) axes.push_back(&r.vec3);
            std::vector<int> shepard;
            EXPECT_NEAR(r.beststress, rankstressof(d, 20, axes, &shepard), 1e-12);
            for (int l = 1; l <= r.T; ++l) {
                ASSERT_EQ(r.shepvec1[l], shepard[static_cast<std::size_t>(l) - 1]) << l;
                ASSERT_EQ(r.shepvec2[l], l);
            }
            // No worse than vegan's configuration by the same measure (R:
            // set.seed(1); m <- metaMDS(dune, k = p, trace = 0); the rank
            // stress above of m$points: 2D 0.153137, 3D 0.126968).
            EXPECT_LT(r.beststress, p == 2 ? 0.153137 : 0.126968);
        }
}

// 600 rows of random counts: the configuration kept is no worse, by the
// program's own rank stress, than the one vegan's metaMDS finds for the same
// table (tests/data/nmds_reference.R). The method's step throws that many
// points about, and its last configurations were near random (0.685).
TEST(NmdsEngine, LargeTableSettlesBelowMetaMDS) {
    const int M = 600, n = 100;
    TarrayDD y(M + 1, n + 1, 0.0);
    std::uint32_t s = 52;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= n; ++j) {
            s = 1664525u * s + 1013904223u;
            y[i][j] = (s >> 24) % 5;
        }
    const double first[10] = {0, 4, 3, 1, 0, 3, 3, 1, 1, 0};  // the script's first row
    for (int j = 1; j <= 10; ++j) ASSERT_EQ(y[1][j], first[j - 1]);
    TarrayDD d;
    braycurtisdist(y, d, M, n);
    const TarrayDD env;
    rtlRandSeed(7);
    const NmdsResult r = computeNmds(d, M, 2, y, n, env, 0);
    const double kept = rankstressof(d, M, {&r.vec1, &r.vec2});
    EXPECT_NEAR(r.beststress, kept, 1e-12);
    // Rscript tests/data/nmds_reference.R: "rank stress of its configuration"
    EXPECT_LE(kept, 0.5231411609);
}

TEST(NmdsEngine, AdviceBands) {
    EXPECT_STREQ(nmdsadvice(0.25), "This is bad. The NMDS distances do not reflect well the original distances, and the "
                                   "Shepard plot is very scattered.");
    // A value on a boundary falls into the better band.
    EXPECT_EQ(std::string(nmdsadvice(0.2)).substr(0, 25), "This is OK but not great.");
    EXPECT_EQ(std::string(nmdsadvice(0.15)).substr(0, 13), "This is good.");
    EXPECT_EQ(std::string(nmdsadvice(0.1)).substr(0, 21), "This is almost ideal.");
}

// ---- Windows --------------------------------------------------------------------

namespace {

class OrdinationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows x cols block from row 3 (column names in row 2), starting at
    // column 4, or at column 5 after a group column in column 4.
    void fill(int rows, int cols, const double* values, const std::vector<std::string>& groups = {}) {
        TSheet& s = form->currentSheet();
        const int first = groups.empty() ? 4 : 5;
        if (!groups.empty()) {
            s.setCell(4, 1, "Group");
            for (int i = 0; i < rows; ++i) s.setCell(4, 3 + i, groups[static_cast<std::size_t>(i)]);
        }
        for (int j = 0; j < cols; ++j) {
            s.setCell(first + j, 2, std::string(1, static_cast<char>('a' + j)));
            for (int i = 0; i < rows; ++i)
                s.setCell(first + j, 3 + i, QString::number(values[i * cols + j]).toStdString());
        }
        s.selectRange(4, 3, first + cols - 1, 2 + rows);
    }
    std::unique_ptr<TmainForm> form;
};

// Objects of the graph (all of them when kind is left out).
std::size_t objects(const grcontext* g) { return g ? g->grobjects.size() : 0; }

int count(const grcontext* g, otype kind) {
    int n = 0;
    if (g)
        for (const grobject& o : g->grobjects)
            if (o.otyp == kind) ++n;
    return n;
}

}  // namespace

// Dune with Bray-Curtis, computed again and again: the "Stress" label is the
// rank stress of the scores the table shows, and the Shepard plot's dots are
// the targets of those scores' ranking.
TEST_F(OrdinationWindow, NmdsStressLabelIsThatOfTheScoresShown) {
    const TarrayDD y = dune();
    std::vector<double> cells;
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 30; ++j) cells.push_back(y[i][j]);
    fill(20, 30, cells.data());
    auto* w = openform<TnmdsForm>(form.get());
    w->execute();
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::BrayCurtis));
    for (int computation = 1; computation <= 5; ++computation) {
        SCOPED_TRACE(computation);
        w->recomputeButton->click();
        waitidle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        ASSERT_TRUE(w->iscomputed());
        TarrayD a(21, 0.0), b(21, 0.0);
        for (int i = 1; i <= 20; ++i) {
            a[i] = cellvalue(w->TMSFNCGrid1, 1, i);
            b[i] = cellvalue(w->TMSFNCGrid1, 2, i);
        }
        QString label = w->stressLabel->text();
        label.replace(',', '.');
        // The label has four digits, the table five.
        EXPECT_NEAR(label.toDouble(), rankstressof(w->distances(), 20, {&a, &b}), 1e-4);
        std::vector<int> targets;
        rankstressof(w->distances(), 20, {&w->results().vec1, &w->results().vec2}, &targets);
        std::vector<std::pair<double, double>> dots;
        for (const grobject& o : w->PaintBox2->grc()->grobjects)
            if (o.otyp == otype::Dot) dots.emplace_back(o.x1, o.y1);
        ASSERT_EQ(dots.size(), targets.size());
        for (std::size_t l = 0; l < dots.size(); ++l) {
            ASSERT_EQ(dots[l].first, targets[l]) << l;
            ASSERT_EQ(dots[l].second, l + 1.0) << l;
        }
    }
}

// Three specimens give three pairs, ranked 1 to 3: the Shepard plot's
// axes are numbered by whole ranks only, where they were numbered 1.25,
// 1.50, ... between them.
TEST_F(OrdinationWindow, NmdsShepardPlotNumbersWholeRanks) {
    const double three[12] = {3.2, 1.1, 0.4, 12, 2.9, 1.5, 0.3, 15, 3.6, 0.9, 0.6, 9};
    fill(3, 4, three);
    auto* w = openform<TnmdsForm>(form.get());
    w->execute();
    w->recomputeButton->click();
    waitidle(w);
    ASSERT_TRUE(w->iscomputed()) << dialogs().texts().join("|").toStdString();
    stelk::test::openpageof(w, w->PaintBox2);
    grcontext& g = *w->PaintBox2->grc();
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    int numbers = 0;
    for (const grtextbox& t : g.drawntexts) {
        bool ok = false;
        const double v = QString(t.text).replace(',', '.').toDouble(&ok);
        if (t.role != grtextrole::Axis || !ok) continue;
        ++numbers;
        EXPECT_EQ(v, std::round(v)) << t.text.toStdString();
    }
    EXPECT_GE(numbers, 4);  // two numbers on each axis at least
    w->close();
}

// The R^2 of an axis is that of the dissimilarities against the separations
// along it: with one pair (two rows), or dissimilarities all equal, no line
// is fitted and the label says NA (it read 0). Expected by hand: rows on a
// line (x, 2x + 1) keep their order on axis 1, whose separations are then
// proportional to the dissimilarities: R^2 = 1.
TEST_F(OrdinationWindow, NmdsShowsNoRSquaredWhereNoneIsDefined) {
    const double two[6] = {0, 5, 1, 3, 4, 2};
    const double alike[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // every pair at sqrt(2)
    const double line[12] = {0, 1, 1, 3, 3, 7, 7, 15, 12, 25, 20, 41};
    const struct {
        const char* what;
        int rows, cols;
        const double* values;
        const char* axis1;  // expected label texts; nullptr: not checked
        const char* axis2;
    } cases[] = {
        {"two rows", 2, 3, two, "NA", "NA"},
        {"dissimilarities all equal", 3, 3, alike, "NA", "NA"},
        {"rows along a line", 6, 2, line, "1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int row = 3; row < 10; ++row)
            for (int col = 4; col < 8; ++col) form->currentSheet().setCell(col, row, "");
        fill(c.rows, c.cols, c.values);
        dialogs().clear();
        auto* w = openform<TnmdsForm>(form.get());
        w->execute();
        w->recomputeButton->click();
        waitidle(w);
        ASSERT_TRUE(w->iscomputed()) << dialogs().texts().join("|").toStdString();
        EXPECT_EQ(w->R2Label1->text(), c.axis1);
        if (c.axis2) {
            EXPECT_EQ(w->R2Label2->text(), c.axis2);
        }
        w->close();
    }
}

TEST_F(OrdinationWindow, NmdsChecksAndComputesOnDemand) {
    const double one[4] = {1, 2, 3, 4};
    fill(1, 4, one);
    auto* w = openform<TnmdsForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill(8, 4, &Xdata[0][0], {"x", "x", "x", "y", "y", "x", "y", "x"});
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->iscomputed());
    EXPECT_EQ(objects(w->PaintBox1->grc()), 0u);
    EXPECT_EQ(w->stressLabel->text(), mainForm->myfloat(0, 4, 2));
    EXPECT_FALSE(w->dataCombo->isEnabled());

    // Three environmental columns leave one data column.
    w->envirNumber->setValue(3);
    w->recomputeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 5 columns required"}));
    EXPECT_FALSE(w->iscomputed());

    // One environmental column, 3D, computed in the background.
    dialogs().clear();
    w->envirNumber->setValue(1);
    w->dim3DRadio->setChecked(true);
    w->recomputeButton->click();
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->recomputeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    EXPECT_FALSE(w->iscomputed());
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->iscomputed());
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_TRUE(w->axesGroup->isEnabled());
    EXPECT_FALSE(w->R2Label3->isHidden());
    EXPECT_EQ(w->Nglobal, 3);
    const NmdsResult& r = w->results();
    // The distances are over columns 2..4 only.
    EXPECT_NEAR(w->distances()[1][2], std::sqrt(1.2 * 1.2 + 1.5 * 1.5 + 1.5 * 1.5), 1e-12);
    EXPECT_LE(r.vec1[1], r.vec1[8]);
    EXPECT_LE(r.vec2[1], r.vec2[8]);
    EXPECT_LE(r.vec3[1], r.vec3[8]);
    EXPECT_EQ(w->stressLabel->text(), mainForm->myfloat(r.beststress, 4, 2));
    EXPECT_TRUE(w->prundelHTMLText->report().startsWith("<i>Prundel says:</i> The stress value is "));

    // Scores table in its three forms.
    const QTableWidget* t = w->TMSFNCGrid1;
    ASSERT_EQ(t->columnCount(), 4);
    ASSERT_EQ(t->rowCount(), 9);
    EXPECT_EQ(t->item(0, 0)->text(), "Name");
    EXPECT_EQ(t->item(0, 3)->text(), "Axis 3");
    EXPECT_NEAR(cellvalue(t, 2, 5), r.vec2[5], 1e-4 * std::fabs(r.vec2[5]) + 1e-12);
    w->dataCombo->setCurrentIndex(1);
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->item(1, 0)->text(), "b");
    w->dataCombo->setCurrentIndex(2);
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(1, 0)->text(), "a");
    EXPECT_LE(std::fabs(cellvalue(t, 1, 1)), 1.0);

    // Variance: one column per group, distances to the centroid.
    const QTableWidget* v = w->TMSFNCGrid2;
    ASSERT_EQ(v->columnCount(), 2);
    ASSERT_EQ(v->rowCount(), 6);
    EXPECT_EQ(v->item(0, 1)->text(), "y");
    EXPECT_EQ(v->item(4, 1), nullptr);

    // Plot: 8 row names and one green arrow with its label, axes 2+3 on
    // request, purple column scores when ticked.
    const grcontext* g = w->PaintBox1->grc();
    EXPECT_EQ(count(g, otype::Txt), 9);
    EXPECT_EQ(count(g, otype::Line), 1);
    w->ax23Radio->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Coordinate 2");
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Coordinate 3");
    const int texts = count(w->PaintBox1->grc(), otype::Txt);
    w->speciesCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Txt), texts + 3);
    // The Shepard plot holds one dot per pair.
    EXPECT_EQ(w->PaintBox2->grc()->xlabeltext, "Target rank");

    // A later 2D computation forces 1+2 and hides the third R^2; until it
    // is complete the window shows the 3D results.
    w->dim2DRadio->setChecked(true);
    w->recomputeButton->click();
    EXPECT_TRUE(w->axesGroup->isEnabled());
    EXPECT_EQ(w->results().p, 3);
    w->ax12Radio->setChecked(true);  // a redraw meanwhile still draws the old result
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Txt), texts + 3);
    waitidle(w);
    EXPECT_TRUE(w->ax12Radio->isChecked());
    EXPECT_FALSE(w->axesGroup->isEnabled());
    EXPECT_TRUE(w->R2Label3->isHidden());
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 3);

    // Copy of the variance tab.
    w->TabControl1->setCurrentIndex(3);
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("x\ty\r\n"));
    w->close();
}

// ---- ISOMAP -----------------------------------------------------------------------

TEST(Isomap, DefaultNeighbours) {
    const int cases[][2] = {{2, 2}, {100, 51}, {101, 50}, {200, 50}, {201, 21}, {10000, 1001}};
    for (const auto& c : cases) EXPECT_EQ(isomapneighbours(c[0]), c[1]) << c[0];
}

TEST(Isomap, GeodesicsAndScalingMatchVegan) {
    const TarrayDD d = euclid(matrixof(Xdata), 8, 4);
    const TarrayDD G = isomapgeodesic(d, 8, 2);
    // R: as.matrix(isomapdist(dist(X), k=2))[c(1,4), ]
    const double g1[8] = {0, 2.88912154636535, 1.61554944214035, 6.83510141741605,
                          4.61249034032676, 2.06753487686692, 8.16213821018653, 1.24899959967968};
    const double g4[8] = {6.83510141741605, 3.9459798710507, 8.0820986126061, 0,
                          2.22261107708929, 5.28762065755057, 1.65529453572468, 5.58610181773637};
    for (int j = 1; j <= 8; ++j) {
        EXPECT_NEAR(G[1][j], g1[j - 1], 1e-12) << j;
        EXPECT_NEAR(G[4][j], g4[j - 1], 1e-12) << j;
    }
    const IsomapResult r = computeIsomap(d, 8, 2);
    // R: iso <- isomap(dist(X), ndim=2, k=2); iso$eig; iso$points
    const double eig[7] = {75.3750153548922, 1.43033101138784, 0.475872774328802, 0.428655044188947,
                           -0.00435944439123981, -0.0415333188776985, -0.524393328383665};
    // vegan leaves out the zero eigenvalue that double centring always makes.
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(r.d[k], eig[k - 1], 1e-8) << k;
    EXPECT_NEAR(r.d[5], 0, 1e-8);
    for (int k = 6; k <= 8; ++k) EXPECT_NEAR(r.d[k], eig[k - 2], 1e-8) << k;
    const double p1[8] = {-2.99734955732778, -0.139678090327714, -4.24799309930505, 3.79366773042375,
                          1.59274074015349,  -1.35458761423255,  5.13639295742365,  -1.7831930668078};
    const double p2[8] = {0.0896908602116193, -0.101965876844327, 0.642220490638604, 0.0967449438843666,
                          0.0207496827383143, -0.965059969783464, 0.24040073942476,  -0.0227808702698759};
    TarrayD x(9, 0.0), y(9, 0.0);
    for (int i = 1; i <= 8; ++i) {
        x[i] = r.ordvecs[i][1] * std::sqrt(r.d[1]);
        y[i] = r.ordvecs[i][2] * std::sqrt(r.d[2]);
    }
    expectUpToSign(x, p1, 8, 1e-7, "coordinate 1");
    expectUpToSign(y, p2, 8, 1e-7, "coordinate 2");
}

TEST(Isomap, DisconnectedGraphKeepsTheMarker) {
    // Two clusters far apart, one neighbour each: no path joins them.
    const double pts[4][2] = {{0, 0}, {1, 0}, {100, 0}, {101, 0}};
    const TarrayDD d = euclid(matrixof(pts), 4, 2);
    const TarrayDD G = isomapgeodesic(d, 4, 1);
    EXPECT_EQ(G[1][2], 1);
    EXPECT_EQ(G[1][3], 2147483647.0);
    EXPECT_EQ(G[4][2], 2147483647.0);
    dialogs().clear();
    const IsomapResult r = computeIsomap(d, 4, 1);
    EXPECT_TRUE(dialogs().requests.empty());
    // The marker dominates: the first axis splits the two clusters.
    EXPECT_GT(r.d[1], 1e17);
    EXPECT_EQ(r.ordvecs[1][1] > 0, r.ordvecs[2][1] > 0);
    EXPECT_NE(r.ordvecs[1][1] > 0, r.ordvecs[3][1] > 0);
    // Equal distances: the lower row number is taken first.
    const double line[3][2] = {{0, 0}, {1, 0}, {2, 0}};
    const TarrayDD dl = euclid(matrixof(line), 3, 2);
    const TarrayDD Gl = isomapgeodesic(dl, 3, 1);
    EXPECT_EQ(Gl[2][1], 1);
    EXPECT_EQ(Gl[1][3], 2);  // through row 2: row 3's own nearest is row 2
}

namespace {

// The neighbour graph and shortest paths as written out: k scans for the
// nearest unused row (strictly below the marker, ties to the lower row),
// then Floyd-Warshall element by element.
TarrayDD literalgeodesic(const TarrayDD& dist, int n, int k) {
    const double none = 2147483647.0;
    TarrayDD G(n + 1, n + 1, none);
    for (int i = 1; i <= n; ++i) G[i][i] = 0;
    for (int i = 1; i <= n; ++i) {
        std::vector<bool> used(n + 1, false);
        for (int pass = 0; pass < k; ++pass) {
            double best = none;
            int j0 = 0;
            for (int j = 1; j <= n; ++j)
                if (j != i && !used[j] && dist[i][j] < best) {
                    best = dist[i][j];
                    j0 = j;
                }
            if (j0 == 0) continue;
            G[i][j0] = G[j0][i] = dist[i][j0];
            used[j0] = true;
        }
    }
    for (int m = 1; m <= n; ++m)
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j)
                if (G[i][j] > G[i][m] + G[m][j] && G[i][m] != none && G[m][j] != none) G[i][j] = G[i][m] + G[m][j];
    return G;
}

}  // namespace

TEST(Isomap, FasterStepsKeepTheGraphAndTheEmbedding) {
    // Random rows, some on a coarse grid so that distances tie, some far
    // off so that the graph falls apart: the sorted neighbour choice and
    // the branch-free shortest paths give the literal steps' matrix to the
    // last digit, and the Householder-QL embedding gives the Jacobi
    // rotations' one (the eigen step the window used up to 500 rows) up to
    // the sign of each axis, within the rotations' own accuracy (their
    // threshold leaves relative residuals near 1e-9).
    std::mt19937_64 g(31);
    std::uniform_int_distribution<int> grid(0, 6);
    std::normal_distribution<double> z(0, 1);
    for (int n : {40, 150, 320}) {
        SCOPED_TRACE(n);
        TarrayDD x(n + 1, 4, 0.0);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= 3; ++j) x[i][j] = i % 3 == 0 ? grid(g) : z(g) + (i % 7 == 0 ? 50 : 0);
        const TarrayDD d = euclid(x, n, 3);
        for (int k : {1, 4, isomapneighbours(n), n}) {
            const TarrayDD G = isomapgeodesic(d, n, k), L = literalgeodesic(d, n, k);
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) ASSERT_EQ(G[i][j], L[i][j]) << k << " " << i << " " << j;
        }
        const int k = isomapneighbours(n) + n / 4;  // a connected graph
        const IsomapResult r = computeIsomap(d, n, k);
        TarrayDD B = isomapgeodesic(d, n, k);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) B[i][j] = B[i][j] * -0.5 * B[i][j];
        transform(B);
        TarrayD jd;
        TarrayDD jv;
        ordinationeigen(B, n, jd, jv, {});  // the Jacobi rotations up to 500 rows
        const double scale = std::fabs(jd[1]);
        for (int c = 1; c <= n; ++c) EXPECT_NEAR(r.d[c], jd[c], 1e-8 * scale) << c;
        for (int c = 1; c <= 2; ++c) {
            double dot = 0;
            for (int i = 1; i <= n; ++i) dot += r.ordvecs[i][c] * jv[i][c];
            const double sign = dot < 0 ? -1 : 1;
            for (int i = 1; i <= n; ++i) ASSERT_NEAR(r.ordvecs[i][c], sign * jv[i][c], 1e-6) << c << " " << i;
        }
    }
}

TEST(Isomap, StopInThePathsAndInTheEigenanalysis) {
    // The shortest paths take the shares below 0.4, the eigenanalysis the
    // rest; 150 rows take the eigen routine's threaded path.
    const int n = 150;
    TarrayDD x(n + 1, 3, 0.0);
    for (int i = 1; i <= n; ++i) {
        x[i][1] = std::cos(i * 0.21) * i;
        x[i][2] = std::sin(i * 0.21) * i;
    }
    const TarrayDD d = euclid(x, n, 2);
    const int k = isomapneighbours(n);
    for (double from : {0.2, 0.4}) {
        SCOPED_TRACE(from);
        for (bool throws : {false, true}) {
            StopProbe probe{from, throws};
            const auto progress = probe.callback();
            if (throws) {
                EXPECT_THROW(computeIsomap(d, n, k, progress), Halt);
            } else {
                const IsomapResult r = computeIsomap(d, n, k, progress);
                EXPECT_TRUE(r.d.empty());
                EXPECT_EQ(r.ordvecs.length(), 0u);
            }
            EXPECT_TRUE(probe.stopped);
            EXPECT_EQ(probe.after, 0);
        }
    }
}

TEST(NmdsEngine, StopInTheStepsThatAreNoIterations) {
    // The ranking of the dissimilarities of a large table and the principal
    // coordinates of the first run's start report meanwhile; a throw from
    // there ends the computation, as from an iteration.
    auto table = [](int M) {
        TarrayDD x(M + 1, 3, 0.0);
        for (int i = 1; i <= M; ++i) {
            x[i][1] = std::cos(i * 0.5) * (1 + i % 7);
            x[i][2] = std::sin(i * 0.3) * (1 + i % 5);
        }
        return x;
    };
    {
        // 1,500 rows: over a million pairs to rank.
        const TarrayDD x = table(1500), d = euclid(x, 1500, 2);
        int calls = 0;
        EXPECT_THROW(NmdsEngine(d, 1500, 2,
                                [&calls] {
                                    ++calls;
                                    throw Halt();
                                }),
                     Halt);
        EXPECT_EQ(calls, 1);
    }
    {
        // On one thread the first run asks once before it starts, then
        // within the Jacobi sweeps of its start.
        stelk::test::ThreadCount one(1);
        const int M = 60;
        const TarrayDD x = table(M), d = euclid(x, M, 2), env;
        int calls = 0, iterations = 0;
        EXPECT_THROW(computeNmds(d, M, 2, x, 2, env, 0, {}, [&iterations] { ++iterations; },
                                 [&calls] {
                                     if (++calls == 2) throw Halt();
                                 }),
                     Halt);
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(iterations, 0);
    }
}

TEST(NmdsEngine, ProgressRisesWithTheWorkFromTheFirstStartOn) {
    // 240 rows on one thread, the runs one after the other: the principal
    // coordinates of the first start come before any iteration and tell
    // their share as their sweeps go; then every iteration moves the share
    // on, and a run that ends early counts as made in full. The share never
    // goes back and ends at the whole.
    stelk::test::ThreadCount one(1);
    const int M = 240;
    TarrayDD x(M + 1, 3, 0.0);
    for (int i = 1; i <= M; ++i) {
        x[i][1] = std::cos(i * 0.5) * (1 + i % 7);
        x[i][2] = std::sin(i * 0.3) * (1 + i % 5);
    }
    const TarrayDD d = euclid(x, M, 2), env;
    int iterations = 0;
    std::vector<double> told;
    std::vector<int> atiteration;
    rtlRandSeed(11);
    computeNmds(d, M, 2, x, 2, env, 0, {}, [&iterations] { ++iterations; }, {}, [&](double done) {
        told.push_back(done);
        atiteration.push_back(iterations);
    });
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(std::adjacent_find(told.begin(), told.end(), std::greater_equal<double>()), told.end());
    EXPECT_EQ(told.back(), 1.0);
    // The start's own steps, within its share of the work.
    const double startshare = nmdsstartiterations(M, 2) / (nmdsstartiterations(M, 2) + nmdsruns * nmdsmaxiterations);
    const auto beforefirst = std::count(atiteration.begin(), atiteration.end(), 0);
    EXPECT_GE(beforefirst, 3);
    EXPECT_GT(told.front(), 0.0);
    EXPECT_LE(told[static_cast<std::size_t>(beforefirst) - 1], startshare + 1e-12);
    // Then the iterations: the share rises over the whole run, in steps of
    // single iterations, not only at the ends of the runs.
    const auto middle = std::count_if(told.begin(), told.end(), [](double t) { return t > 0.25 && t < 0.75; });
    EXPECT_GE(middle, 100);
    EXPECT_GE(iterations, 11);
}

TEST(Isomap, DistancesTooLargeToSquareAreRefused) {
    // A user-supplied distance of -1e308 is taken as a neighbour (it lies
    // below the no-path marker); the paths through it and their squares
    // overflow, and the eigen step would meet values that are not finite:
    // refused in the user's words. (Distances of 1e308 and more lie above
    // the marker and are never taken: they leave the rows unconnected.)
    TarrayDD d(5, 5, 0.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) d[i][j] = i == j ? 0 : std::abs(i - j);
    d[1][2] = d[2][1] = -1e308;
    try {
        computeIsomap(d, 4, 3);
        ADD_FAILURE() << "no refusal";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "The values are too large to compute with.");
    }
}

TEST_F(OrdinationWindow, IsomapOpensEmptyAndComputesOnDemand) {
    auto* w = openform<TisomapForm>(form.get());
    const double one[4] = {1, 2, 3, 4};
    fill(1, 4, one);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    fill(8, 4, &Xdata[0][0]);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->embednNumber->value(), 5);
    EXPECT_EQ(w->windowTitle(), "ISOMAP");
    // Nothing drawn before Compute, not even after ticking a layer box.
    w->labelsCheck->setChecked(true);
    EXPECT_EQ(objects(w->PaintBox1->grc()), 0u);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 0);

    w->embednNumber->setValue(2);
    w->recomputeButton->click();
    // In the background: busy, and the layout comes with the finishing step.
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->recomputeButton->isEnabled());
    EXPECT_FALSE(w->iscomputed());
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->iscomputed());
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->TMSFNCProgressBar1->isHidden());
    const QTableWidget* t = w->TMSFNCGrid1;
    ASSERT_EQ(t->rowCount(), 9);
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->item(0, 2)->text(), "Coord 2");
    // The table holds the unit eigenvectors, unscaled. R: iso$points[,1] / sqrt(iso$eig[1])
    double ss = 0;
    for (int i = 1; i <= 8; ++i) ss += std::pow(cellvalue(t, 1, i), 2);
    EXPECT_NEAR(ss, 1, 1e-3);
    EXPECT_NEAR(std::fabs(cellvalue(t, 1, 7)), 5.13639295742365 / std::sqrt(75.3750153548922), 1e-4);
    const grcontext* g = w->PaintBox1->grc();
    EXPECT_EQ(count(g, otype::Txt), 8);
    EXPECT_EQ(g->xlabeltext, "Coordinate 1");
    // The spanning tree is over the index distances.
    w->mstCheck->setChecked(true);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Line), 7);

    // A new selection drops the old result.
    fill(3, 2, &Xdata[0][0]);
    w->execute();
    EXPECT_FALSE(w->iscomputed());
    EXPECT_EQ(objects(w->PaintBox1->grc()), 0u);
    EXPECT_EQ(w->embednNumber->value(), 2);
    w->close();
}
