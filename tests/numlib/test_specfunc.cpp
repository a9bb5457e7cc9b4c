// Special functions against values computed offline with R and SciPy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"

using namespace stelk;

namespace {

// Records what the library would show the user, and restores the previous
// sink afterwards.
class MessageRecorder {
public:
    MessageRecorder() {
        previous_ = setNlMessageSink([this](const std::string& m) { messages.push_back(m); });
    }
    ~MessageRecorder() { setNlMessageSink(previous_); }
    std::vector<std::string> messages;

private:
    NlMessageSink previous_;
};

void expectClose(double expected, double actual, double rel, double abs, const std::string& what) {
    EXPECT_NEAR(actual, expected, abs + rel * std::fabs(expected)) << what;
}

}  // namespace

TEST(LogGamma, MatchesReference) {
    struct Case {
        double x, lgamma;
    };
    // R: lgamma(x)
    const Case cases[] = {
        {0.1, 2.252712651734206},   {0.5, 0.57236494292470008},  {1.5, -0.12078223763524518},
        {3.7, 1.4280723266653881},  {10, 12.801827480081469},    {50.5, 146.51925549072064},
        {171.3, 708.11494703899712}, {1000, 5905.2204232091808},
        // Regression: below 1e-16 the shifted argument x - 1 + 1 rounded to 0
        // and loggamma returned infinity (incbetainv then hung for df 1e-16).
        {1e-10, 23.025850929882736}, {5e-17, 37.534508668464674},
    };
    for (const Case& c : cases) {
        // The 6-term series is good to about 2e-10 in Gamma, the 9-term one
        // to about 1e-15.
        expectClose(c.lgamma, loggamma(c.x), 1e-12, 2e-10, "loggamma " + std::to_string(c.x));
        expectClose(c.lgamma, loggamma2(c.x), 1e-14, 1e-13, "loggamma2 " + std::to_string(c.x));
    }
    EXPECT_NEAR(loggamma(1), 0, 1e-9);
    EXPECT_NEAR(loggamma2(1), 0, 1e-12);
    EXPECT_NEAR(loggamma2(2), 0, 1e-12);
    EXPECT_EQ(loggamma2(0), -1e29);
    EXPECT_EQ(loggamma2(-3), -1e29);
}

TEST(IncompleteGamma, UpperAndLowerTailsMatchReference) {
    struct Case {
        double a, x, q, p;
    };
    // R: pgamma(x, a, lower.tail=FALSE), pgamma(x, a)
    const Case cases[] = {
        {0.5, 0.1, 0.65472084601857694, 0.34527915398142295},
        {1, 2.5, 0.0820849986238988, 0.91791500137610116},
        {3, 2, 0.6766764161830634, 0.3233235838169366},
        {2.5, 100, 2.8406228986415315e-41, 1},
        {10, 3, 0.99889751186988451, 0.0011024881301154794},
        {10, 25, 0.0002214766382487836, 0.99977852336175121},
        {100, 90, 0.84177901081356976, 0.15822098918643021},
        {100, 130, 0.0027504083673065261, 0.99724959163269344},
        {1000, 1001, 0.48318854707021375, 0.51681145292978614},
        {1000, 1005, 0.43313905533391572, 0.56686094466608428},
        {5000, 5100, 0.079328881077618985, 0.92067111892238107},
        {0.5, 30, 9.4857375710738494e-15, 0.99999999999999056},
        {50, 400, 1.1366407840501796e-109, 1},
    };
    MessageRecorder rec;
    for (const Case& c : cases) {
        const std::string what = "a=" + std::to_string(c.a) + " x=" + std::to_string(c.x);
        // The series and the fraction stop at a relative change of 3e-7.
        expectClose(c.q, gammq(c.a, c.x), 2e-6, 1e-7, "gammq " + what);
        expectClose(c.p, gammalower(c.a, c.x), 2e-6, 1e-7, "gammalower " + what);
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST(IncompleteGamma, LargeShapeByUniformExpansion) {
    // Regression: near x = a the series and the fraction need about 5 sqrt(a)
    // terms; from chi-square df 2e5 on the series ran out of its 1000 terms
    // ("Internal error" message) and was off by 5.6e-4, by 0.14 at 2e6 df.
    struct Case {
        double a, x, q, p;
    };
    // SciPy: gammaincc(a, x), gammainc(a, x); the rows at a = 2000, 20000
    // and x = 1e6 + 1000 from R: pgamma(x, a, lower.tail=FALSE), pgamma(x, a).
    const Case cases[] = {
        {150, 130, 0.953934455985104, 0.04606554401489606},
        {150, 190, 0.001180835388749418, 0.9988191646112505},
        {2000, 1980, 0.67048514285041716, 0.3295148571495829},
        {20000, 19800, 0.9216995049878226, 0.078300495012177354},
        {1e5, 1e5, 0.4995794778896348, 0.5004205221103651},
        {1e5, 1e5 + 500, 0.05710326997602869, 0.9428967300239712},
        {1e6, 1e6, 0.4998670192391274, 0.5001329807608725},
        {1e6, 1e6 - 3000, 0.9986618958326864, 0.0013381041673135986},
        {1e6, 1e6 + 1000, 0.15865521363165971, 0.84134478636834031},
        {1e6, 1e6 + 5000, 2.987490140114635e-07, 0.999999701250986},
        {1e7, 1e7 + 3000, 0.17138817066812956, 0.8286118293318705},
    };
    MessageRecorder rec;
    for (const Case& c : cases) {
        const std::string what = "a=" + std::to_string(c.a) + " x=" + std::to_string(c.x);
        expectClose(c.q, gammq(c.a, c.x), 1e-12, 0, "gammq " + what);
        expectClose(c.p, gammalower(c.a, c.x), 1e-12, 0, "gammalower " + what);
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST(IncompleteGamma, LargeArgumentsNearTheMeanAreNotCutOff) {
    // Regression: a chi-square of 2010 on 2000 degrees of freedom once came
    // out with p = 0 because the fraction was skipped for every x > 1000.
    // R: pchisq(2010, 2000, lower.tail=FALSE)
    EXPECT_NEAR(gammq(1000, 1005), 0.43313905533391572, 1e-6);
    // R: pchisq(25000, 24000, lower.tail=FALSE)
    EXPECT_NEAR(gammq(12000, 12500), 3.3109844206981436e-06, 7e-12);
    // The tail does vanish where it is truly negligible.
    EXPECT_EQ(gammq(0.5, 1200), 0.0);
    EXPECT_EQ(gammalower(0.5, 1200), 1.0);
    EXPECT_EQ(gammq(3, INFINITY), 0.0);
}

TEST(IncompleteGamma, Identities) {
    for (double x : {0.01, 0.5, 1.9, 2.0, 7.5, 40.0, 300.0}) {
        // Chi-square with 2 degrees of freedom: Q(1, x) = exp(-x).
        EXPECT_NEAR(gammq(1, x), std::exp(-x), 3e-7 * std::exp(-x) + 1e-12) << x;
        EXPECT_NEAR(gammq(2.5, x) + gammalower(2.5, x), 1.0, 1e-6) << x;
    }
    EXPECT_EQ(gammq(0.7, 0), 1.0);
    EXPECT_EQ(gammq(12, 0), 1.0);
}

TEST(IncompleteGamma, InvalidArgumentsGiveMissingQuietly) {
    MessageRecorder rec;
    EXPECT_EQ(gammq(1, -0.5), MISSING);
    EXPECT_EQ(gammq(0, 1), MISSING);
    EXPECT_EQ(gammq(-2, 1), MISSING);
    EXPECT_EQ(gammq(NAN, 1), MISSING);
    EXPECT_EQ(gammq(1, NAN), MISSING);
    EXPECT_TRUE(rec.messages.empty());
}

TEST(IncompleteGamma, SeriesFailuresAreReported) {
    MessageRecorder rec;
    double p = -1, gln = 0;
    gser(2, -1, p, gln);
    EXPECT_EQ(p, 0);
    EXPECT_NEAR(gln, 0, 1e-9);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "Internal error: GSER - x less than 0");
    // A huge a just below its mean needs far more than 1000 terms.
    gser(1e7, 1e7 - 10, p, gln);
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1], "Internal error: GSER - a too large, itmax too small");
}

TEST(IncompleteBeta, BothFormsMatchReference) {
    struct Case {
        double a, b, x, p;
    };
    // R: pbeta(x, a, b)
    const Case cases[] = {
        {2, 3, 0.4, 0.52480000000000004},
        {0.5, 0.5, 1e-10, 6.3661977237819169e-06},
        {50, 0.5, 0.999, 0.75236901996537675},
        {1, 1, 0.3, 0.3},
        {5, 2, 0.9, 0.88573500000000005},
        {10, 10, 0.5, 0.5},
        {0.2, 3, 0.05, 0.71313057668716628},
        {200, 300, 0.35, 0.010341770254687655},
        {200, 300, 0.45, 0.98814634562026282},
        {500, 600, 0.4, 0.00012305476058402151},
        {30, 0.8, 0.98, 0.44277709773752782},
        {3, 40, 0.002, 8.662738212315786e-05},
        {0.5, 15, 0.3, 0.99882465772095386},
    };
    MessageRecorder rec;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.x);
        // Compact form: fraction to 3e-7 and the 6-term log-gamma.
        expectClose(c.p, incbeta(c.a, c.b, c.x), 1e-6, 1e-7, "incbeta " + what);
        // Careful form: limited by the 6-term log-gamma (about 2e-10 each).
        expectClose(c.p, incbetareg(c.a, c.b, c.x), 2e-9, 1e-15, "incbetareg " + what);
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST(IncompleteBeta, Edges) {
    MessageRecorder rec;
    EXPECT_EQ(incbeta(2, 3, 0), 0.0);
    EXPECT_EQ(incbeta(2, 3, 1), 1.0);
    EXPECT_EQ(incbeta(2, 3, -0.5), 0.0);
    EXPECT_EQ(incbeta(2, 3, 1.5), 1.0);
    EXPECT_NEAR(incbeta(1, 1, 0.3), 0.3, 3e-7);
    EXPECT_EQ(incbetareg(2, 3, 1), 1.0);
    EXPECT_EQ(incbetareg(2, 3, 0), 0.0);
    EXPECT_EQ(incbetareg(2, 3, 1.5), 0.0);
    EXPECT_EQ(incbetareg(2, 3, -0.1), 0.0);
    EXPECT_EQ(incbetareg(0, 3, 0.5), 0.0);
    EXPECT_EQ(incbetareg(2, -1, 0.5), 0.0);
    // Far above the mean the complement underflows: never exactly 1.
    // R: pbeta(0.7, 200, 300, lower.tail=FALSE) is about 1e-80.
    EXPECT_EQ(incbetareg(200, 300, 0.7), 0.9999999999999999);
    EXPECT_TRUE(rec.messages.empty());
}

TEST(IncompleteBeta, CompactFractionReportsNonConvergence) {
    MessageRecorder rec;
    // Parameters this large need several hundred steps of the fraction.
    const double v = incbeta(1e5, 1e5, 0.5);
    EXPECT_FALSE(rec.messages.empty());
    if (!rec.messages.empty()) {
        EXPECT_EQ(rec.messages[0], "Error in betacf");
    }
    EXPECT_TRUE(std::isfinite(v));
}

TEST(Polynomials, HornerForms) {
    const double c[] = {2, -3, 0.5, 4};  // 2x^3 - 3x^2 + 0.5x + 4
    EXPECT_DOUBLE_EQ(polyeval(1.5, c, 3), 2 * 3.375 - 3 * 2.25 + 0.75 + 4);
    const double d[] = {-3, 0.5, 4};  // x^3 - 3x^2 + 0.5x + 4
    EXPECT_DOUBLE_EQ(polyeval1(-2, d, 3), -8 - 12 - 1 + 4);
}

TEST(ErrorFunction, MatchesReferenceAndSymmetry) {
    struct Case {
        double x, erfc;
    };
    // R: 2 * pnorm(-x * sqrt(2))
    const Case cases[] = {
        {-2, 1.9953222650189528},   {-0.5, 1.5204998778130465}, {0, 1},
        {0.3, 0.67137324054087255}, {1, 0.15729920705028513},   {2.5, 0.00040695201744495865},
        {5, 1.5374597944280319e-12}, {9, 4.1370317465137291e-37},
    };
    for (const Case& c : cases) expectClose(c.erfc, erfcomp(c.x), 1.2e-7, 0, "erfcomp " + std::to_string(c.x));
    for (double x : {0.1, 0.9, 3.3}) EXPECT_DOUBLE_EQ(erfcomp(-x), 2 - erfcomp(x));
    // Regression: the fit gave 1.00000003 at 0, a two-tailed p above 1 for a
    // zero deviate (erfc is at most 1 for x >= 0).
    EXPECT_EQ(erfcomp(0), 1.0);
    for (double x = 0; x < 0.01; x += 1e-4) EXPECT_LE(erfcomp(x), 1.0) << x;
}

TEST(BesselLog, MatchesReference) {
    struct Case {
        double x, li0, li1;
    };
    // R: log(besselI(x, 0, TRUE)) + x, log(besselI(x, 1, TRUE)) + x
    const Case cases[] = {
        {0.5, 0.061549719185481189, -1.3552054470253345}, {2, 0.82399354148295623, 0.46413447354615989},
        {3.7, 2.1677519991433281, 2.006298883763205},     {3.75, 2.2103542119720192, 2.0515582957493628},
        {10, 7.9429720831186961, 7.8902038341042129},     {50, 47.127575501871803, 47.117473616587127},
        {500, 495.97400766810671, 495.97300666626836},
    };
    // Abramowitz & Stegun 9.8.1-9.8.4 are good to a few parts in 1e7.
    for (const Case& c : cases) {
        EXPECT_NEAR(logbesseli0(c.x), c.li0, 1e-6) << c.x;
        EXPECT_NEAR(logbesseli1(c.x), c.li1, 1e-6) << c.x;
        EXPECT_NEAR(logbesseli0(-c.x), c.li0, 1e-6) << c.x;
    }
    EXPECT_EQ(logbesseli0(0), 0.0);
    EXPECT_TRUE(std::isnan(logbesseli1(-1)));
}

TEST(Fresnel, MatchesReferenceAndIsOdd) {
    struct Case {
        double x, s, c;
    };
    // SciPy: scipy.special.fresnel(x)  -> (S, C)
    const Case cases[] = {
        {0.001, 5.235987755982066e-10, 0.0009999999999997533}, {0.1, 0.0005235895476122108, 0.09999753262708506},
        {0.7, 0.17213645786347742, 0.6596523519045103},        {1.5, 0.697504960082093, 0.44526117603982157},
        {1.6, 0.6388876835093806, 0.36546168344048763},        {2, 0.34341567836369824, 0.48825340607534073},
        {5, 0.4991913819171169, 0.5636311887040122},           {20.5, 0.48565015873667594, 0.5059311691275604},
    };
    for (const Case& c : cases) {
        double s = 0, co = 0;
        fresnel(c.x, s, co);
        expectClose(c.s, s, 2e-7, 1e-12, "S " + std::to_string(c.x));
        expectClose(c.c, co, 2e-7, 1e-12, "C " + std::to_string(c.x));
        double sn = 0, cn = 0;
        fresnel(-c.x, sn, cn);
        EXPECT_EQ(sn, -s);
        EXPECT_EQ(cn, -co);
    }
    double s = 7, c = 7;
    fresnel(1e-16, s, c);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1e-16);
}
