// UMAP and the spectral embedding: memberships, the curve fit, the
// embedding, the gradient and the layout steps against NumPy/SciPy
// computations of the same formulas; determinism; the window (defaults,
// checks, method boxes, Scores table and plot).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "analyses/ordination/isomapUnit.h"
#include "analyses/ordination/umapUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "numlib/levmar.h"
#include "support/figurecheck.h"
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

// 7 points in the plane; the matrices below use their squared Euclidean
// distances. Python: X = np.array([[0,0],[1,0.2],[0.3,1.1],[2.5,2.0],[3.1,2.4],[2.2,3.0],[5,0.5]])
//                   D = ((X[:,None,:]-X[None,:,:])**2).sum(-1)
const double Xpts[7][2] = {{0, 0}, {1, 0.2}, {0.3, 1.1}, {2.5, 2.0}, {3.1, 2.4}, {2.2, 3.0}, {5, 0.5}};
constexpr int NP = 7;

TarrayDD squareddist() {
    TarrayDD d(NP + 1, NP + 1, 0.0);
    for (int i = 1; i <= NP; ++i)
        for (int j = 1; j <= NP; ++j) {
            const double a = Xpts[i - 1][0] - Xpts[j - 1][0], b = Xpts[i - 1][1] - Xpts[j - 1][1];
            d[i][j] = a * a + b * b;
        }
    return d;
}

bool nearrel(double got, double want, double rel) { return std::fabs(got - want) <= rel * std::fabs(want) + 1e-300; }

// Python (SciPy 1.10, Debian python3), the formulas written out:
//   rho[i] = min_{j!=i} D[i,j]; prob(s,i) = exp(-maximum(D[i]-rho[i],0)/s); k(p) = 2**p.sum()
//   sig(i, 5): lo, hi = 0, 1000; 20 times s = (lo+hi)/2, lo = s if k < 5 else hi = s, stop when |5-k| <= 1e-5
//   P = (pr + pr.T) / 2
const double sigma5[NP] = {2.2983551025390625e-01, 2.2983551025390625e-01, 9.5367431640625000e-04,
                           5.0258636474609375e-01, 5.7315826416015625e-01, 7.1525573730468750e-02,
                           1.1205673217773438e+00};
const double P5[NP][NP] = {
    {1.0, 1.0, 6.6131585590207742e-01, 1.9547493179542347e-09, 2.7977058042979826e-12, 3.2526720402832535e-25,
     5.1421408231242151e-08},
    {1.0, 1.0, 6.6131585590207742e-01, 2.5370640564868044e-05, 1.2135541039457415e-07, 1.3451253024875896e-16,
     1.8249633375139502e-04},
    {6.6131585590207742e-01, 6.6131585590207742e-01, 1.0, 1.8451809961852823e-05, 7.4455546081350311e-08,
     3.0085992947808066e-38, 6.2564860909565176e-07},
    {1.9547493179542347e-09, 2.5370640564868044e-05, 1.8451809961852823e-05, 1.0, 1.0, 6.6085038768146731e-01,
     1.5954562966868313e-01},
    {2.7977058042979826e-12, 1.2135541039457415e-07, 7.4455546081350311e-08, 1.0, 1.0, 3.2424892268862071e-01,
     5.0000419019555220e-01},
    {3.2526720402832535e-25, 1.3451253024875896e-16, 3.0085992947808066e-38, 6.6085038768146731e-01,
     3.2424892268862071e-01, 1.0, 1.0873950978394368e-03},
    {5.1421408231242151e-08, 1.8249633375139502e-04, 6.2564860909565176e-07, 1.5954562966868313e-01,
     5.0000419019555220e-01, 1.0873950978394368e-03, 1.0}};

TarrayDD pmatrix() {
    TarrayDD p(NP + 1, NP + 1, 0.0);
    for (int i = 1; i <= NP; ++i)
        for (int j = 1; j <= NP; ++j) p[i][j] = P5[i - 1][j - 1];
    return p;
}

}  // namespace

TEST(OrdinationUmap, MembershipsAgainstPython) {
    const TarrayDD d = squareddist();
    TarrayD rho;
    umaprho(d, NP, rho);
    // Nearest squared distances: row 1 to row 2 is 1.04, row 7's nearest is row 5 (7.22).
    EXPECT_NEAR(rho[1], 1.04, 1e-14);
    EXPECT_NEAR(rho[7], 7.22, 1e-12);
    for (int i = 1; i <= NP; ++i) EXPECT_DOUBLE_EQ(sigma_binary_search(d, rho, NP, i, 5), sigma5[i - 1]) << i;
    // Row 3's memberships sum above log2(5) for every scale: the bisection
    // halves the upper bound 20 times, 1000 / 2^20.
    EXPECT_DOUBLE_EQ(sigma5[2], 1000.0 / (1 << 20));
    const TarrayDD P = umapmemberships(d, NP, 5);
    for (int i = 1; i <= NP; ++i)
        for (int j = 1; j <= NP; ++j) EXPECT_PRED3(nearrel, P[i][j], P5[i - 1][j - 1], 1e-9) << i << "," << j;

    // One membership row: the nearest row and the row itself get 1.
    TarrayD row;
    prob_high_dim(d, rho, NP, 0.5, 1, row);
    EXPECT_EQ(row[1], 1.0);
    EXPECT_EQ(row[2], 1.0);
    // Python: np.exp(-(D[0,2]-rho[0])/0.5) = exp(-(1.3 - 1.04) / 0.5)
    EXPECT_NEAR(row[3], std::exp(-0.52), 1e-14);
    EXPECT_DOUBLE_EQ(umapk(row, 2), 4.0);
}

TEST(OrdinationUmap, CurveFitAgainstSciPy) {
    // Python: x = np.arange(1000)/100; y = np.where(x < md, 1, np.exp(md - x))
    //         curve_fit(lambda x, a, b: 1/(1 + a*x**(2*b)), x, y, p0=[1, 1], xtol=1e-14, ftol=1e-14, gtol=1e-14)
    struct Case {
        double mindist, a, b;
    };
    const Case cases[] = {{0.1, 1.6129823822205747, 0.9757704877011795},
                          {0.2, 1.2711606622567266, 1.0724516488052045},
                          {0.0, 2.0167727197741767, 0.8832147075152346}};
    for (const Case& c : cases) {
        double a = 0, b = 0;
        find_ab(a, b, c.mindist);
        EXPECT_NEAR(a, c.a, 1e-6 * c.a) << c.mindist;
        EXPECT_NEAR(b, c.b, 1e-6 * c.b) << c.mindist;
    }
    // The same model on the customary grid of 300 points over 0..3 gives the
    // well-known a = 1.577, b = 0.895 for min_dist 0.1.
    // Python: x = np.linspace(0, 3, 300); curve_fit(f, x, np.where(x < 0.1, 1, np.exp(0.1 - x))) -> [1.57694346, 0.89506088]
    TarrayD x(301, 0.0), y(301, 0.0);
    for (int i = 1; i <= 300; ++i) {
        x[i] = 3.0 * (i - 1) / 299;
        y[i] = x[i] < 0.1 ? 1 : std::exp(0.1 - x[i]);
    }
    std::vector<double> par{1, 1};
    lmstatus status;
    lmminimize(2, par, x, y, 300, 99, false, lmdefaultcontrol, status, 0);
    EXPECT_NEAR(par[0], 1.57694346, 1e-6);
    EXPECT_NEAR(par[1], 0.89506088, 1e-6);
}

TEST(OrdinationUmap, SpectralEmbeddingAgainstNumPy) {
    // Python: W from 3 nearest neighbours (first pass strict <), kernel
    //         W = exp(-D/(0.02*max D)) on the edges; L = (diag(W.sum(1)) - W) / sqrt(d_i) / sqrt(d_j);
    //         ev, V = np.linalg.eigh(L); coordinates V[:,1], V[:,2]
    struct Case {
        bool kernel;
        double y1[NP], y2[NP];
    };
    const Case cases[] = {
        {false,
         {4.4459509092209093e-01, 4.4459509092209115e-01, 3.2352806718421701e-01, -1.6653345369377348e-16,
          -4.4459509092209121e-01, -3.2352806718421689e-01, -4.4459509092209126e-01},
         {0.22645540682891974, 0.22645540682891804, -0.5883484054145518, 0.3202563076101749, 0.22645540682891818,
          -0.5883484054145527, 0.22645540682891918}},
        {true,
         {-4.9417871336596353e-01, -4.9415952816243991e-01, -4.2741248798338216e-01, 3.6886045609167539e-01,
          3.6222705514008208e-01, 2.4828543558532234e-01, 4.3821305638729513e-04},
         {-8.1167669820322696e-08, -1.4770223893374792e-08, 2.1370164473427306e-08, 6.7901001197215088e-04,
          -7.8115369048741392e-04, 1.8956763012801464e-03, -9.9999766757511388e-01}},
    };
    for (const Case& c : cases) {
        TarrayDD y;
        SpectralEmbedding(squareddist(), y, 3, c.kernel);
        ASSERT_EQ(y.rows(), static_cast<std::size_t>(NP));
        const double* want[2] = {c.y1, c.y2};
        for (int k = 1; k <= 2; ++k) {
            // Eigenvectors are defined up to their sign.
            int big = 0;
            for (int i = 0; i < NP; ++i)
                if (std::fabs(want[k - 1][i]) > std::fabs(want[k - 1][big])) big = i;
            const double sign = y[big + 1][k] * want[k - 1][big] < 0 ? -1 : 1;
            for (int i = 1; i <= NP; ++i) EXPECT_NEAR(sign * y[i][k], want[k - 1][i - 1], 1e-7) << c.kernel << k << i;
        }
    }
}

TEST(OrdinationUmap, SpectralEmbeddingEdgeCases) {
    // Two rows: 1/sqrt(2) and -1/sqrt(2) on the first axis, 0 on the second.
    TarrayDD two(3, 3, 0.0);
    two[1][2] = two[2][1] = 4;
    TarrayDD y;
    SpectralEmbedding(two, y, 1, false);
    EXPECT_NEAR(std::fabs(y[1][1]), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(y[1][1] + y[2][1], 0, 1e-12);
    EXPECT_EQ(y[1][2], 0.0);
    EXPECT_EQ(y[2][2], 0.0);
    // More neighbours than rows connect every pair, like n - 1 neighbours.
    TarrayDD ya, yb;
    SpectralEmbedding(squareddist(), ya, 6, false);
    SpectralEmbedding(squareddist(), yb, 50, false);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(ya[i][c], yb[i][c]);
    // No neighbours and all-zero distances under the kernel stay finite.
    TarrayDD zero(4, 4, 0.0);
    dialogs().clear();
    for (int nb : {0, 2}) {
        SpectralEmbedding(zero, y, nb, true);
        for (int i = 1; i <= 3; ++i)
            for (int c = 1; c <= 2; ++c) EXPECT_TRUE(std::isfinite(y[i][c])) << nb;
    }
    dialogs().clear();
}

namespace {

// A fixed layout for the gradient.
const double Ystart[NP][2] = {{0.1, -0.2}, {0.4, 0.0}, {-0.3, 0.5}, {0.9, 0.8}, {1.2, 1.0}, {0.7, 1.3}, {2.0, -0.1}};
// a, b of min_dist 0.2 (the SciPy values above).
constexpr double A2 = 1.2711606622567266, B2 = 1.0724516488052045;

TarrayDD ystart() {
    TarrayDD y(NP + 1, 3, 0.0);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) y[i][c] = Ystart[i - 1][c - 1];
    return y;
}

}  // namespace

TEST(OrdinationUmap, GradientAndStepsAgainstNumPy) {
    // Python: d = Y[:,None,:]-Y[None,:,:]; DD = (d**2).sum(-1); V = 1/(a*DD**b+1); Z = 1/(DD+0.001)
    //         Q = (1-P) @ Z.T; fill_diagonal(Q, 0); Q /= Q.sum(1)[:,None]
    //         F = a*P*(DD+1e-8)**(b-1) - Q; grad = 2*b*einsum('ij,ij,ijc->ic', F, V, d)
    const double grad[NP][2] = {{0.19685251910125098, -0.5693836517833615}, {1.6604297348206971, 0.5197763466367168},
                                {-0.3398030171039989, 1.2215410065795054}, {-0.8609805024966729, -1.3633279352684364},
                                {0.08731025193338762, 0.3271570184843384}, {-0.5529432384225025, 0.16240120366923194},
                                {-0.13595514686035273, -0.2981629090540251}};
    TarrayDD g;
    CE_gradient(g, pmatrix(), ystart(), NP, A2, B2);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) EXPECT_NEAR(g[i][c], grad[i - 1][c - 1], 1e-12) << i << c;

    // Python: for _ in range(10): Y = Y - 1.0*grad(Y)
    const double after10[NP][2] = {{-3.2399865556201934, -2.4618975076513636}, {-1.570293805558323, -1.2611837293324668},
                                   {-2.8813293223594685, -1.1711018012573218}, {3.0261403854536706, 2.1577550443305653},
                                   {3.381595406522277, 2.1390789609478214},    {3.3879112918388676, 2.4776311675959306},
                                   {2.4840065623592937, 1.6183138761793794}};
    TarrayDD y = ystart();
    umapoptimise(y, pmatrix(), NP, A2, B2, 10);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) EXPECT_NEAR(y[i][c], after10[i - 1][c - 1], 1e-9) << i << c;

    // Odd and even row counts split into two halves: a one-row half and the
    // two-row case still give a finite gradient.
    TarrayDD P2(3, 3, 1.0), Y2(3, 3, 0.0);
    Y2[2][1] = 1;
    CE_gradient(g, P2, Y2, 2, A2, B2);
    EXPECT_TRUE(std::isfinite(g[1][1]) && std::isfinite(g[2][1]));
}

namespace {

// n points on a spiral: their squared distances, and a membership matrix
// and layout to take gradients of.
TarrayDD spiraldist(int n) {
    TarrayDD d(n + 1, n + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const double a = i * std::cos(i * 0.3) - j * std::cos(j * 0.3), b = i * std::sin(i * 0.3) - j * std::sin(j * 0.3);
            d[i][j] = a * a + b * b;
        }
    return d;
}

}  // namespace

TEST(OrdinationUmap, GradientStopsBetweenRows) {
    const int n = 100;
    const TarrayDD P = umapmemberships(spiraldist(n), n, 10);
    TarrayDD Y(n + 1, 3, 0.0);
    for (int i = 1; i <= n; ++i) {
        Y[i][1] = std::sin(i * 1.7);
        Y[i][2] = std::cos(i * 0.9);
    }
    TarrayDD plain, watched;
    ASSERT_TRUE(CE_gradient(plain, P, Y, n, A2, B2));
    // Asked on the calling thread only, and without a change to a digit.
    std::vector<std::thread::id> callers;
    ASSERT_TRUE(CE_gradient(watched, P, Y, n, A2, B2, [&](double done) {
        callers.push_back(std::this_thread::get_id());
        EXPECT_EQ(done, 0.25);
        return true;
    }, 0.25));
    for (std::thread::id t : callers) EXPECT_EQ(t, std::this_thread::get_id());
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= 2; ++c) ASSERT_EQ(watched[i][c], plain[i][c]) << i << c;

    // Matrices kept from a gradient of another layout give the same digits.
    UmapGradientWork work;
    TarrayDD other = Y, kept;
    for (int i = 1; i <= n; ++i) other[i][1] += 0.5 * i;
    ASSERT_TRUE(CE_gradient(kept, P, other, n, A2, B2, {}, 0, &work));
    ASSERT_EQ(work.Q.length(), static_cast<std::size_t>(n + 1));
    ASSERT_TRUE(CE_gradient(kept, P, Y, n, A2, B2, {}, 0, &work));
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= 2; ++c) ASSERT_EQ(kept[i][c], plain[i][c]) << i << c;

    // The first row asks at once: false abandons the
    // gradient and leaves ans alone, a throw is passed on.
    stelk::test::ThreadCount one(1);
    TarrayDD untouched;
    int calls = 0;
    EXPECT_FALSE(CE_gradient(untouched, P, Y, n, A2, B2, [&](double) { return ++calls > 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(untouched.length(), 0u);
    EXPECT_THROW(CE_gradient(untouched, P, Y, n, A2, B2, [](double) -> bool { throw Halt(); }), Halt);
}

TEST(OrdinationUmap, StopInEveryStageEndsTheComputation) {
    // UMAP's shares: memberships up to 0.2, the spectral layout up to 0.5
    // (its neighbour graph up to 0.29, then the eigenvectors), the steps
    // after; a stop in the memberships, the graph and the steps.
    UmapOptions o;
    o.umap = true;
    o.embedneighbors = 5;
    o.umapneighbors = 5;
    o.iterations = 20;
    const int n = 60;
    const TarrayDD d = spiraldist(n);
    const UmapResult whole = computeUmap(d, n, o);
    ASSERT_EQ(whole.yfinal.length(), static_cast<std::size_t>(n + 1));
    for (double from : {0.1, 0.25, 0.7}) {
        SCOPED_TRACE(from);
        for (bool throws : {false, true}) {
            StopProbe probe{from, throws};
            const auto progress = probe.callback();
            if (throws) {
                EXPECT_THROW(computeUmap(d, n, o, progress), Halt);
            } else {
                const UmapResult r = computeUmap(d, n, o, progress);
                // Stopped before the layout is complete: none is offered.
                if (from < 0.5) {
                    EXPECT_EQ(r.yfinal.length(), 0u);
                }
            }
            EXPECT_TRUE(probe.stopped);
            EXPECT_EQ(probe.after, 0);
        }
    }
}

TEST(OrdinationUmap, LayoutIsDeterministic) {
    UmapOptions o;
    o.umap = true;
    o.embedneighbors = 4;
    o.umapneighbors = 4;
    o.iterations = 30;
    const UmapResult r1 = computeUmap(squareddist(), NP, o);
    const UmapResult r2 = computeUmap(squareddist(), NP, o);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) {
            EXPECT_TRUE(std::isfinite(r1.yfinal[i][c]));
            EXPECT_EQ(r1.yfinal[i][c], r2.yfinal[i][c]);
        }
    EXPECT_NEAR(r1.a, A2, 1e-6);
    // No steps: the spectral embedding itself.
    o.iterations = 0;
    const UmapResult none = computeUmap(squareddist(), NP, o);
    o.umap = false;
    o.iterations = 30;
    const UmapResult spectral = computeUmap(squareddist(), NP, o);
    for (int i = 1; i <= NP; ++i)
        for (int c = 1; c <= 2; ++c) EXPECT_EQ(none.yfinal[i][c], spectral.yfinal[i][c]);
}

TEST(OrdinationUmap, NeighbourDefaults) {
    const int rows[] = {2, 27, 28, 100, 101, 200, 201, 10000};
    const int embed[] = {2, 14, 15, 51, 50, 50, 21, 1001};
    const int umapn[] = {2, 14, 15, 15, 15, 15, 15, 15};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(umapembeddefault(rows[k]), embed[k]) << rows[k];
        EXPECT_EQ(umapneighborsdefault(rows[k]), umapn[k]) << rows[k];
    }
}

namespace {

class UmapWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(int rows, int cols, const double* values) {
        TSheet& s = form->currentSheet();
        for (int j = 0; j < cols; ++j) {
            s.setCell(4 + j, 2, std::string(1, static_cast<char>('a' + j)));
            for (int i = 0; i < rows; ++i) s.setCell(4 + j, 3 + i, QString::number(values[i * cols + j]).toStdString());
        }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    TumapForm* open() {
        auto* w = openform<TumapForm>(form.get());
        w->execute();
        return w;
    }
    std::unique_ptr<TmainForm> form;
};

double cellvalue(const QTableWidget* g, int col, int row) {
    QString t = gridcell(g, col, row);
    t.replace(',', '.');
    return t.toDouble();
}

}  // namespace

TEST_F(UmapWindow, RefusesSmallSelections) {
    const double one[2] = {1, 2};
    fill(1, 2, one);
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());
    w->close();
}

TEST_F(UmapWindow, OpensEmptyThenComputes) {
    fill(NP, 2, &Xpts[0][0]);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->iscomputed());
    EXPECT_EQ(w->embednNumber->value(), 4);
    EXPECT_EQ(w->umapnNumber->value(), 4);
    EXPECT_EQ(w->iterNumber->value(), 100);
    EXPECT_DOUBLE_EQ(w->mindistNumber->value(), 0.2);
    EXPECT_TRUE(w->spectralRadio->isChecked());
    EXPECT_FALSE(w->umapnNumber->isEnabled());
    EXPECT_FALSE(w->iterNumber->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 0);
    // A layer box before the first Compute draws nothing.
    w->labelsCheck->setChecked(true);
    EXPECT_TRUE(w->PaintBox1->grc() == nullptr || w->PaintBox1->grc()->grobjects.empty());

    // Spectral embedding: the table holds the layout of the squared distances.
    w->embednNumber->setValue(3);
    w->recomputeButton->click();
    // In the background: busy, and the layout comes with the finishing step.
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->recomputeButton->isEnabled());
    EXPECT_FALSE(w->iscomputed());
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->iscomputed());
    const QTableWidget* t = w->TMSFNCGrid1;
    ASSERT_EQ(t->rowCount(), NP + 1);
    ASSERT_EQ(t->columnCount(), 3);
    EXPECT_EQ(gridcell(t, 1, 0), "Coord 1");
    EXPECT_EQ(gridcell(t, 2, 0), "Coord 2");
    TarrayDD y;
    SpectralEmbedding(squareddist(), y, 3, false);
    for (int i = 1; i <= NP; ++i) EXPECT_NEAR(cellvalue(t, 1, i), y[i][1], 1e-4);
    EXPECT_NEAR(w->distances()[1][2], 1.04, 1e-12);
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Coordinate 1");
    EXPECT_EQ(g->ylabeltext, "Coordinate 2");
    EXPECT_TRUE(g->axes);

    // UMAP enables its boxes; with 0 iterations it is the spectral layout.
    w->umapRadio->setChecked(true);
    EXPECT_TRUE(w->iterNumber->isEnabled());
    w->iterNumber->setValue(0);
    w->recomputeButton->click();
    waitidle(w);
    for (int i = 1; i <= NP; ++i) EXPECT_NEAR(cellvalue(t, 2, i), y[i][2], 1e-4);
    w->iterNumber->setValue(20);
    w->recomputeButton->click();
    // The previous layout stays in the table until the new one is complete.
    EXPECT_NEAR(cellvalue(t, 2, 1), y[1][2], 1e-4);
    waitidle(w);
    UmapOptions o;
    o.umap = true;
    o.embedneighbors = 3;
    o.umapneighbors = 4;
    o.iterations = 20;
    const UmapResult r = computeUmap(squareddist(), NP, o);
    for (int i = 1; i <= NP; ++i) EXPECT_NEAR(w->results().yfinal[i][1], r.yfinal[i][1], 1e-6);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_FALSE(w->processing);
    w->close();
}

// The embedding windows give their row names room as the other scores
// plots do: 40 named rows crowded into two clusters, with row labels on,
// keep every name at the window's own size (the plot takes the least size
// its names need and scrolls where the window has no more room).
TEST_F(UmapWindow, EveryRowNameKeepsItsPlaceInBothEmbeddings) {
    const int rows = 40;
    TSheet& s = form->currentSheet();
    if (s.rowCount() < rows + 4) s.setRowCount(rows + 4);
    for (int j = 0; j < 3; ++j) s.setCell(4 + j, 2, std::string(1, static_cast<char>('a' + j)));
    for (int i = 0; i < rows; ++i) {
        s.setCell(3, 3 + i, "Globorotalia menardii cultrata " + std::to_string(i + 1));
        // Two tight clusters of twenty.
        const double cx = 10.0 * (i % 2), cy = 0;
        s.setCell(4, 3 + i, QString::number(cx + 0.1 * std::sin(1.7 * i)).toStdString());
        s.setCell(5, 3 + i, QString::number(cy + 0.1 * std::cos(2.3 * i)).toStdString());
        s.setCell(6, 3 + i, QString::number(0.05 * std::fmod(i * 7.3, 5.0)).toStdString());
    }
    s.selectRange(4, 3, 6, 2 + rows);
    const std::vector<std::pair<const char*, std::function<TembeddingForm*()>>> windows = {
        {"UMAP", [this] { return static_cast<TembeddingForm*>(openform<TumapForm>(form.get())); }},
        {"ISOMAP", [this] { return static_cast<TembeddingForm*>(openform<TisomapForm>(form.get())); }},
    };
    for (const auto& [caption, make] : windows) {
        SCOPED_TRACE(caption);
        TembeddingForm* w = make();
        if (auto* u = qobject_cast<TumapForm*>(w)) {
            u->execute();
            // The layout optimised: its points spread less evenly than the
            // spectral start.
            u->umapRadio->setChecked(true);
        }
        if (auto* i = qobject_cast<TisomapForm*>(w)) i->execute();
        ASSERT_TRUE(w->isVisible());
        w->recomputeButton->click();
        waitidle(w);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        w->labelsCheck->setChecked(true);
        waitidle(w);
        stelk::test::resizewindow(w, w->size());
        w->PaintBox1->finishpicture();
        grcontext& g = *w->PaintBox1->grc();
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        int names = 0;
        for (const grtextbox& t : g.drawntexts) names += t.text.startsWith("Globorotalia");
        EXPECT_EQ(g.textsleftout, 0);
        EXPECT_EQ(names, rows);
        w->close();
    }
}
