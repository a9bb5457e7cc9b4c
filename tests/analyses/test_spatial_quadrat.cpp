// Quadrat counts: Morisita's index, its F test and the standardized index
// against vegan, the permutation test against a large multinomial
// simulation in R, and the window's report and refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "analyses/spatial/quadratcountUnit.h"
#include "app/output.h"
#include "numlib/nlmessage.h"
#include "platform/reportview.h"
#include "spatialfixture.h"
#include "refusal.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

const std::vector<double> clumped = {0, 12, 1, 0, 9, 0, 2, 15, 0, 1, 0, 7, 3, 0, 0, 11, 1, 0, 6, 2};
const std::vector<double> scattered = {3, 5, 4, 2, 6, 3, 4, 5, 2, 3, 7, 4, 3, 5, 4, 2, 6, 3, 4, 5};

}  // namespace

TEST(QuadratCounts, IndicesAgainstVegan) {
    // R: d <- vegan::dispindmorisita(matrix(x)); imor, muni, mclu, imst;
    // F = (imor (N - 1) + q - N) / (q - 1); p = 2 min(pf(F, q - 1, 99999),
    // pf(F, q - 1, 99999, lower.tail = FALSE)).
    struct Case {
        const char* name;
        std::vector<double> x;
        double Id, F, p, Mu, Mc, Ip;
    };
    const Case cases[] = {
        {"clumped", clumped, 2.5093167701863357, 6.4812030075187979, 5.8820540581922785e-17, 0.8537176301737387,
         1.2007583603149232, 0.53480348928302124},
        {"scattered", scattered, 0.879746835443038, 0.5, 0.071571451270524278, 0.8722343858479491,
         1.1753459096421481, -0.4706006594773281},
        {"even", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, 0.81632653061224481, 0, 0, 0.87143652040776243, 1.2045462816049315,
         -0.53162019751578149},
        // Counts that are not whole numbers enter as they are.
        {"fractions", {2.5, 3.1, 0.4, 7.7, 1.2, 4.4}, 1.3048500806931118, 2.1157512953367892, 0.12082276544295815,
         0.77219735592823291, 1.4280055734442638, 0.35612863430715386},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuadratCountResult r = quadratindices(c.x);
        EXPECT_NEAR(r.Id, c.Id, 1e-13);
        EXPECT_NEAR(r.F, c.F, 1e-12);
        // incbeta is good to about 1e-7.
        EXPECT_NEAR(r.prandom, c.p, 2e-7);
        // getchi2 finds the quantile to 0.1 % of its tail probability.
        EXPECT_NEAR(r.Mu, c.Mu, 1e-4);
        EXPECT_NEAR(r.Mc, c.Mc, 1e-4);
        EXPECT_NEAR(r.Ip, c.Ip, 1e-4);
    }
    for (const auto& [x, message] : std::vector<std::pair<std::vector<double>, const char*>>{
             {{1, 2}, "At least 3 values required"}, {{0, 1, 0.5}, "The total count must be at least 2"}}) {
        try {
            quadratindices(x);
            ADD_FAILURE() << message;
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(QuadratCounts, PRandomKeepsSmallTails) {
    // SciPy: F as above; p = 2 min(scipy.stats.f.sf(F, q - 1, 99999),
    // f.cdf(F, q - 1, 99999)): each tail computed directly, so that a p far
    // below 1e-16 is not lost as 1 minus the other tail.
    std::vector<double> spike(20, 0.0);
    spike[5] = 1, spike[6] = 2, spike[7] = 3, spike[10] = 40;
    struct Case {
        const char* name;
        std::vector<double> x;
        double p;
    };
    const Case cases[] = {
        {"clumped", clumped, 5.8820540581922785e-17},
        {"spike", spike, 4.659734472294225e-126},
        {"upper", {3, 5, 2, 4, 6, 3, 4, 5}, 0.23000108710120012},
        {"lower", {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1}, 4.289691757679238e-05},
    };
    for (const Case& c : cases) EXPECT_NEAR(quadratindices(c.x).prandom, c.p, 1e-7 * c.p) << c.name;
    // Totals or squares beyond the range of doubles, and totals too large to
    // scatter one individual at a time, are refused.
    const std::string toolarge = "The values are too large to compute with.";
    for (const std::vector<double>& x : {std::vector<double>{1e308, 1e308, 1}, std::vector<double>{1e200, 1, 1},
                                         std::vector<double>{-1e308, 1e308, 3, 4}, std::vector<double>{5e11, 6e11, 1}})
        EXPECT_EQ(stelk::test::refusedwith([&] { quadratindices(x); }), toolarge) << x[0];
    EXPECT_EQ(stelk::test::refusedwith([] { quadratpermutation(3, NAN, 1, 99, {}); }), toolarge);
}

TEST(QuadratCounts, PermutationTest) {
    // R: 10^6 columns of rmultinom(, 80, rep(1/20, 20)); the share with
    // |Id* - 1| > |Id - 1| is 0.096232. 9999 replicates: within 4 standard
    // errors (0.012).
    const QuadratCountResult r = quadratindices(scattered);
    const double p = quadratpermutation(r.q, r.N, r.Id, 9999, {});
    EXPECT_NEAR(p, 0.096232, 0.012);
    // Strong clumping: no random placement comes close.
    const QuadratCountResult c = quadratindices(clumped);
    EXPECT_EQ(quadratpermutation(c.q, c.N, c.Id, 9999, {}), 1.0 / 10000);
    // Fractions: only Trunc(N) individuals are scattered.
    int calls = 0;
    const double f = quadratpermutation(6, 19.3, 1.3048500806931118, 999, [&](int) { ++calls; });
    EXPECT_GT(f, 0);
    EXPECT_LE(f, 1);
    EXPECT_GT(calls, 0);
}

TEST(QuadratCounts, AStopIsHeardBetweenReplicatesOfManyIndividuals) {
    // Four million individuals a replicate, each below one run of draws: a
    // batch of 64 replicates still looks for a stop every few replicates,
    // and a stop ends the test there.
    struct Stopped {};
    int looks = 0;
    EXPECT_THROW(quadratpermutation(10, 4e6, 1.0, 64,
                                    [&](int percent) {
                                        if (percent < 0 && ++looks == 1) throw Stopped{};
                                    }),
                 Stopped);
    EXPECT_EQ(looks, 1);
}

using QuadratWindow = SpatialWindowTest;

TEST_F(QuadratWindow, ReportAndRefusals) {
    std::vector<std::vector<double>> rows;
    for (double x : clumped) rows.push_back({x});
    rows.insert(rows.begin() + 3, {MISSING});  // a missing cell is no quadrat
    fill(rows);
    QPointer<TquadratcountForm> w = open<TquadratcountForm>();
    ASSERT_TRUE(w->isVisible());
    waitidle(w.data());
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->result().q, 20);
    const QString text = htmltotext(w->quadcount_HTMLText->report());
    EXPECT_TRUE(text.startsWith("Morisita index:\t2.50932\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("p (permut):\t0.0001\r\n\r\nUniform index:")) << text.toStdString();
    EXPECT_TRUE(w->quadcount_HTMLText->report().endsWith(
        "<b>Standardized Morisita:</b><ind x=\"150\">" + mainForm->myfloat(w->result().Ip, 6, 2) + "<br>"));
    w->close();

    for (const auto& [cells, message] : std::vector<std::pair<std::vector<std::vector<double>>, QString>>{
             {{{1, 2}, {3, 4}, {5, 6}}, "One column must be selected"},
             {{{1}, {2}, {MISSING}}, "At least 3 values required"}}) {
        SetUp();
        fill(cells);
        QPointer<TquadratcountForm> v = open<TquadratcountForm>();
        EXPECT_EQ(dialogs().texts(), QStringList{message});
        EXPECT_FALSE(v->isVisible());
    }
}
