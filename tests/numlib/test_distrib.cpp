// Distributions and their inverses against values computed offline with R
// and SciPy, plus identities (a quantile of its own probability, symmetry).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numlib/distrib.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"

using namespace stelk;

namespace {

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

double tol(double expected, double rel, double abs) { return abs + rel * std::fabs(expected); }

struct NormalCase {
    double x, lower, upper;
};
// R: pnorm(x), pnorm(x, lower.tail=FALSE)
const NormalCase kNormal[] = {
    {-5, 2.8665157187919391e-07, 0.99999971334842808},
    {-2, 0.022750131948179212, 0.97724986805182079},
    {-0.5, 0.30853753872598694, 0.69146246127401301},
    {0, 0.5, 0.5},
    {0.7, 0.75803634777692697, 0.24196365222307298},
    {1.28, 0.89972743204555794, 0.10027256795444206},
    {1.5, 0.93319279873114191, 0.066807201268858071},
    {1.96, 0.97500210485177963, 0.024997895148220428},
    {3, 0.9986501019683699, 0.0013498980316300946},
    {6, 0.9999999990134123, 9.8658764503769809e-10},
    {8, 0.99999999999999933, 6.2209605742717849e-16},
    {12, 1, 1.776482112077679e-33},
    {18, 1, 9.7409489189371508e-73},
};

struct QuantileCase {
    double p, z;
};
// R: qnorm(p)
const QuantileCase kQuantiles[] = {
    {1e-20, -9.2623400897984052}, {1e-08, -5.61200124417479},    {0.001, -3.0902323061678132},
    {0.025, -1.9599639845400538}, {0.3, -0.52440051270804067},   {0.5, 0},
    {0.8, 0.84162123357291441},   {0.975, 1.9599639845400536},   {0.999999, 4.7534243088170891},
};

}  // namespace

TEST(Normal, LowerTailPolynomial) {
    // Abramowitz & Stegun 26.2.17: absolute error below 7.5e-8.
    for (const NormalCase& c : kNormal) EXPECT_NEAR(normalcdf(c.x), c.lower, 7.5e-8) << c.x;
    EXPECT_NEAR(normalcdf(0), 0.5, 1e-9);
    for (double x : {0.3, 1.7, 4.2}) EXPECT_NEAR(normalcdf(-x), 1 - normalcdf(x), 1e-15);
}

TEST(Normal, TailsBothSides) {
    for (const NormalCase& c : kNormal) {
        // AS 66: a few parts in 1e8 absolute near its split at 1.28, about
        // 1e-7 relative far out in the upper tail.
        EXPECT_NEAR(normaltail(c.x, true), c.upper, tol(c.upper, 1e-7, 2e-8)) << c.x;
        EXPECT_NEAR(normaltail(c.x, false), c.lower, tol(c.lower, 1e-7, 2e-8)) << c.x;
        EXPECT_NEAR(normaltail(-c.x, false), c.upper, tol(c.upper, 1e-7, 2e-8)) << c.x;
        if (c.x > 3) {
            EXPECT_NEAR(normaltail(c.x, true), c.upper, tol(c.upper, 1e-7, 0)) << c.x;
        }
        EXPECT_NEAR(normaltail(c.x, true) + normaltail(c.x, false), 1.0, 1e-15) << c.x;
    }
    EXPECT_EQ(normaltail(8, false), 1.0);  // beyond 7 the lower side is not computed
    EXPECT_EQ(normaltail(20, true), 0.0);
    EXPECT_EQ(normaltail(-20, true), 1.0);
}

TEST(Normal, QuantileForms) {
    for (const QuantileCase& c : kQuantiles) {
        // Cephes' three-region rational approximations: close to double precision.
        EXPECT_NEAR(normalquantile3(c.p), c.z, tol(c.z, 1e-14, 1e-15)) << c.p;
        if (c.p < 1e-10) continue;  // AS 111, AS 70 and A&S are meant for ordinary p
        // AS 70: about 1.5e-8.
        double z = 99;
        normalquantile2(c.p, z);
        EXPECT_NEAR(z, c.z, 1.5e-8) << c.p;
        const bool central = c.p > 0.08 && c.p < 0.92;
        // AS 111: about 1e-7 in the centre, 1e-5 relative in the tails.
        EXPECT_NEAR(normalquantile(c.p), c.z, tol(c.z, central ? 2e-7 : 2e-5, 1e-9)) << c.p;
        // A&S 26.2.23 corrected once through normalcdf, whose 7.5e-8 absolute
        // error dominates far out.
        const bool ordinary = c.p >= 0.001 && c.p <= 0.999;
        EXPECT_NEAR(normalinv(c.p), c.z, ordinary ? tol(c.z, 1e-5, 1e-6) : tol(c.z, 2e-4, 0)) << c.p;
    }
}

TEST(Normal, QuantileSentinels) {
    EXPECT_TRUE(std::isnan(normalinv(0)));
    EXPECT_TRUE(std::isnan(normalinv(1)));
    EXPECT_EQ(normalquantile(0), 0.0);
    EXPECT_EQ(normalquantile(1), 0.0);
    EXPECT_EQ(normalquantile(-0.2), 0.0);
    double z = 5;
    normalquantile2(0, z);
    EXPECT_EQ(z, -2147483647.0);
    normalquantile2(0.5, z);
    EXPECT_EQ(z, 0.0);
    z = 5;
    normalquantile2(1, z);
    EXPECT_EQ(z, 5.0);
    normalquantile2(-0.1, z);
    EXPECT_EQ(z, 5.0);
    EXPECT_EQ(normalquantile3(0), -1e40);
    EXPECT_EQ(normalquantile3(1), 1e40);
    EXPECT_NEAR(normalquantile3(0.975), 1.959964, 5e-7);
}

TEST(Normal, QuantileOfItsOwnTail) {
    // Lower tails from x = -18 to 0, where they are representable to full
    // relative precision; AS 66's 1e-7 relative becomes about 1e-7/|x| in x.
    for (double x = -18; x <= 0; x += 0.37) {
        const double p = normaltail(x, false);
        EXPECT_NEAR(normalquantile3(p), x, 3e-8 + 1e-7 / (1 + std::fabs(x))) << x;
    }
    for (double p : {0.3, 0.01, 1e-7}) EXPECT_NEAR(normalquantile3(1 - p), -normalquantile3(p), 1e-8) << p;
}

TEST(Normal, BisectionQuantile) {
    MessageRecorder rec;
    for (const QuantileCase& c : kQuantiles) {
        if (c.p < 1e-4 || c.p > 1 - 1e-4) continue;
        // Stops within 1e-5 of 2p (or 2p - 1): translate that into z.
        const double density = std::exp(-c.z * c.z / 2) / std::sqrt(2 * M_PI);
        EXPECT_NEAR(getz(c.p), c.z, 1.1e-5 / (2 * density)) << c.p;
    }
    EXPECT_EQ(getz(NAN), 0.0);
    EXPECT_TRUE(rec.messages.empty());
}

TEST(ChiSquare, QuantileByBisection) {
    struct Case {
        double df, alpha, x, tolerance;
    };
    // R: q <- qchisq(alpha, df, lower.tail=FALSE);
    //    tolerance 0.001 * min(alpha, 1 - alpha) / dchisq(q, df)
    const Case cases[] = {
        {1, 0.05, 3.8414588206941258, 0.0016767573304970135},   {1, 0.01, 6.6348966010212127, 0.0017813797235219776},
        {1, 0.5, 0.45493642311957283, 0.0010612641210442121},   {1, 0.9, 0.015790774093431218, 3.1748306725078796e-05},
        {2, 0.05, 5.991464547107979, 0.002},                    {2, 0.01, 9.2103403719761818, 0.002},
        {2, 0.5, 1.3862943611198906, 0.002},                    {2, 0.9, 0.21072103131565256, 0.00022222222222222218},
        {5, 0.05, 11.070497693516351, 0.0025873697996930127},   {5, 0.01, 15.086272469388993, 0.0024225944121886124},
        {5, 0.5, 4.3514601910955264, 0.0036486839448779309},    {5, 0.9, 1.6103079869623229, 0.00082323097874724253},
        {10, 0.05, 18.307038053275146, 0.0032298450704816538},  {10, 0.01, 23.209251158954359, 0.0029009587983528664},
        {10, 0.5, 9.3418177655919692, 0.0053846268605530065},   {10, 0.9, 4.8651820519253288, 0.0015610819263191104},
        {30, 0.05, 43.772971825742182, 0.0048208530618219191},  {30, 0.01, 50.892181311517085, 0.0041099839346616096},
        {30, 0.5, 29.336031516661588, 0.0095818089273754584},   {30, 0.9, 20.599234614585342, 0.0034277573681374689},
    };
    MessageRecorder rec;
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_NEAR(getchi2(c.df, c.alpha, err), c.x, 1.1 * c.tolerance) << c.df << " " << c.alpha;
        EXPECT_EQ(err, 0);
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST(ChiSquare, WilsonHilfertyAboveThirty) {
    struct Case {
        double df, alpha, x;
    };
    // R: qchisq(alpha, df, lower.tail=FALSE)
    const Case cases[] = {
        {40, 0.05, 55.75847927888703},  {40, 0.5, 39.335344846611349},  {100, 0.05, 124.34211340400407},
        {100, 0.5, 99.334129235988485}, {500, 0.05, 553.12680893425681}, {500, 0.5, 499.33349158887381},
    };
    // The cube approximation is good to about 1e-3 relative here, the
    // bisection for z adds 1e-5 in probability.
    for (const Case& c : cases) {
        int err = 0;
        EXPECT_NEAR(getchi2(c.df, c.alpha, err), c.x, 1e-3 * c.x) << c.df << " " << c.alpha;
        EXPECT_EQ(err, 0);
    }
}

TEST(StudentT, ExactFormsAndRefinedSmallDf) {
    struct Case {
        double p, df, t;
    };
    // R: qt(p, df)
    const Case cases[] = {
        {0.6, 1, 0.32491969623290634},   {0.975, 1, 12.706204736174694},   {0.9995, 1, 636.6192487687897},
        {0.01, 1, -31.820515953773956},  {0.6, 2, 0.28867513459481314},    {0.975, 2, 4.3026527297494619},
        {0.9995, 2, 31.599054576445365}, {0.01, 2, -6.9645567342832733},   {0.6, 3, 0.27667066233268983},
        {0.975, 3, 3.1824463052837078},  {0.9995, 3, 12.923978636687961},  {0.01, 3, -4.5407028585681335},
        {0.6, 4, 0.27072229470759746},   {0.975, 4, 2.7764451051977934},   {0.9995, 4, 8.6103015813795221},
        {0.01, 4, -3.7469473879791964},  {0.6, 5, 0.26718086570414518},    {0.975, 5, 2.5705818356363137},
        {0.9995, 5, 6.8688266258812734}, {0.01, 5, -3.3649299989072183},   {0.6, 6, 0.26483453293357351},
        {0.975, 6, 2.4469118511449688},  {0.9995, 6, 5.9588161788188847},  {0.01, 6, -3.1426684032909833},
    };
    for (const Case& c : cases) {
        double t = 0;
        tquantile(c.p, c.df, t);
        EXPECT_NEAR(t, c.t, tol(c.t, 1e-8, 1e-10)) << c.p << " df " << c.df;
    }
}

TEST(StudentT, NonIntegerDfBelowThreeInvertsTheDistribution) {
    // Regression: every df below 3 once used the df = 2 formula, so
    // t(0.975, 2.5) came out 4.303 instead of 3.575.
    struct Case {
        double p, df, t;
    };
    // R: qt(p, df)
    const Case cases[] = {
        {0.6, 0.5, 0.39797542678478237},   {0.975, 0.5, 164.55767348049446}, {0.9995, 0.5, 411396.46252640733},
        {0.01, 0.5, -1028.4910104716355},  {0.6, 1.5, 0.30074539256979543},  {0.975, 1.5, 6.0166631044279288},
        {0.9995, 1.5, 82.847446703663707}, {0.01, 1.5, -11.1973161795684},   {0.6, 2.5, 0.28145951274854752},
        {0.975, 2.5, 3.5746548420036919},  {0.9995, 2.5, 18.277893528131514}, {0.01, 2.5, -5.3531111730308893},
        {0.6, 2.9, 0.27749471091611733},   {0.975, 2.9, 3.2454380624331098}, {0.9995, 2.9, 13.702879730762337},
        {0.01, 2.9, -4.6683023788050821},
        // Regression: near df = 0 the answer x = df/(df + t^2) of the inverse
        // beta lies far below the rounding unit of 1, which the complementary
        // form lost (9.5e6 for the first row), or below the smallest double.
        {0.6, 0.01, 246458794.8055436},    {0.3, 0.05, -3119.2191460329659}, {0.01, 0.1, -16044257056666112},
        // Beyond the largest double: R gives Inf.
        {0.9, 0.002, INFINITY},            {0.6, 1e-16, INFINITY},
    };
    for (const Case& c : cases) {
        double t = 0;
        tquantile(c.p, c.df, t);
        if (std::isinf(c.t))
            EXPECT_EQ(t, c.t) << c.p << " df " << c.df;
        else
            EXPECT_NEAR(t, c.t, tol(c.t, 1e-7, 1e-9)) << c.p << " df " << c.df;
    }
}

TEST(StudentT, CornishFisherForLargerDf) {
    struct Case {
        double p, df, t;
    };
    // R: qt(p, df)
    const Case cases[] = {
        {0.6, 7, 0.26316686135202277},    {0.975, 7, 2.3646242515927844},   {0.9995, 7, 5.4078825208618291},
        {0.01, 7, -2.9979515668685277},   {0.6, 10, 0.26018482949208016},   {0.975, 10, 2.2281388519862739},
        {0.9995, 10, 4.5868938587027079}, {0.01, 10, -2.7637694581126961},  {0.6, 30, 0.25560536495191277},
        {0.975, 30, 2.0422724563012378},  {0.9995, 30, 3.6459586350420627}, {0.01, 30, -2.4572615424005919},
        {0.6, 100, 0.25402218245822766},  {0.975, 100, 1.9839715185235516}, {0.9995, 100, 3.3904913111642636},
        {0.01, 100, -2.3642173662384818},
    };
    // The expansion to 1/df^4 loses accuracy as df falls and p moves out.
    for (const Case& c : cases) {
        double t = 0;
        tquantile(c.p, c.df, t);
        const double rel = c.df < 10 ? 2e-3 : c.df < 30 ? 5e-4 : 1e-5;
        EXPECT_NEAR(t, c.t, tol(c.t, rel, 0)) << c.p << " df " << c.df;
    }
}

TEST(StudentT, QuantileToTenDigitsOverTheWholeRange) {
    // Regression: above df = 6 the quantile was the Cornish-Fisher series
    // alone, off by 1e-5 at df = 9, which moved every confidence interval.
    struct Case {
        double p, df, t;
    };
    // R: qt(p, df). Above df = 4e5 R's own t tail is a normal approximation
    // good to about 1e-11, well inside the tolerance.
    const Case cases[] = {
        {1e-12, 1, -318309886183.79071}, {1e-9, 1, -318309886.18379068}, {1e-5, 1, -31830.988607907086}, {0.025, 1, -12.706204736174707}, {0.3, 1, -0.72654252800536101}, {0.5, 1, 0}, {0.75, 1, 1}, {0.975, 1, 12.706204736174694}, {0.999, 1, 318.30883898555015}, {1 - 1e-7, 1, 3183098.8635132448}, {1 - 1e-12, 1, 318316927901.77966},
        {1e-12, 1.5, -52194694.273446366}, {1e-9, 1.5, -521946.9427334374}, {1e-5, 1.5, -1124.5001233812075}, {0.025, 1.5, -6.0166631044279324}, {0.3, 1.5, -0.65179548260235731}, {0.5, 1.5, 0}, {0.75, 1.5, 0.87259466254157103}, {0.975, 1.5, 6.0166631044279288}, {0.999, 1.5, 52.184430008992628}, {1 - 1e-7, 1.5, 24226.630997734752}, {1 - 1e-12, 1.5, 52195464.045249306},
        {1e-12, 3, -10331.108244292485}, {1e-9, 3, -1033.1096745038083}, {1e-5, 3, -47.92772837593391}, {0.025, 3, -3.1824463052837091}, {0.3, 3, -0.58438972743981865}, {0.5, 3, 0}, {0.75, 3, 0.76489232840434518}, {0.975, 3, 3.1824463052837078}, {0.999, 3, 10.214531852407383}, {1 - 1e-7, 3, 222.57159098625121}, {1 - 1e-12, 3, 10331.184426046098},
        {1e-12, 4.5, -670.94270250510647}, {1e-9, 4.5, -144.53766345843917}, {1e-5, 4.5, -18.567279910697764}, {0.025, 4.5, -2.6589123472044034}, {0.3, 4.5, -0.56350580393937788}, {0.5, 4.5, 0}, {0.75, 4.5, 0.73286668623599471}, {0.975, 4.5, 2.6589123472044025}, {0.999, 4.5, 6.4212428842957907}, {1 - 1e-7, 4.5, 51.912218685498551}, {1 - 1e-12, 4.5, 670.9460008901907},
        {1e-12, 9, -51.414916023282245}, {1e-9, 9, -23.729919819378502}, {1e-5, 9, -8.1020578793948221}, {0.025, 9, -2.2621571627982049}, {0.3, 9, -0.54348024145429685}, {0.5, 9, 0}, {0.75, 9, 0.70272214675132627}, {0.975, 9, 2.2621571627982049}, {0.999, 9, 4.296805662729918}, {1 - 1e-7, 9, 14.040718740925186}, {1 - 1e-12, 9, 51.415042792146416},
        {1e-12, 10, -40.532096178662592}, {1e-9, 10, -20.144697766673996}, {1e-5, 10, -7.5269540193396507}, {0.025, 10, -2.2281388519862744}, {0.3, 10, -0.54152803875501587}, {0.5, 10, 0}, {0.75, 10, 0.69981206131243168}, {0.975, 10, 2.2281388519862739}, {0.999, 10, 4.1437004940465894}, {1 - 1e-7, 10, 12.492209688254743}, {1 - 1e-12, 10, 40.532186343811453},
        {1e-12, 27.3, -12.031867824756022}, {1e-9, 27.3, -8.7686970272335554}, {1e-5, 27.3, -5.145150510249775}, {0.025, 27.3, -2.0507760093868259}, {0.3, 27.3, -0.5305797049006612}, {0.5, 27.3, 0}, {0.75, 27.3, 0.68358275401185808}, {0.975, 27.3, 2.0507760093868259}, {0.999, 27.3, 3.4170620565206757}, {1 - 1e-7, 27.3, 6.8867764385582655}, {1 - 1e-12, 27.3, 12.031879339864467},
        {1e-12, 100, -8.0258255944932539}, {1e-9, 100, -6.5989398206555308}, {1e-5, 100, -4.4784269029927355}, {0.025, 100, -1.983971518523552}, {0.3, 100, -0.5260762706003459}, {0.5, 100, 0}, {0.75, 100, 0.67695104301147091}, {0.975, 100, 1.9839715185235516}, {0.999, 100, 3.1737394937387822}, {1 - 1e-7, 100, 5.5869004747069528}, {1 - 1e-12, 100, 8.025830060218647},
        {1e-12, 1000, -7.1242289253143918}, {1e-9, 1000, -6.0536902720798293}, {1e-5, 1000, -4.2854376826529581}, {0.025, 1000, -1.9623390808264078}, {0.3, 1000, -0.52456770730922675}, {0.5, 1000, 0}, {0.75, 1000, 0.67473516460700933}, {0.975, 1000, 1.9623390808264076}, {0.999, 1000, 3.098402163912922}, {1 - 1e-7, 1000, 5.2359984693922188}, {1 - 1e-12, 1000, 7.1242321273824238},
        {1e-12, 10000, -7.0433716020557764}, {1e-9, 10000, -6.0033554479471407}, {1e-5, 10000, -4.2669376657666627}, {0.025, 10000, -1.9602012398906259}, {0.3, 10000, -0.52441722834546667}, {0.5, 10000, 0}, {0.75, 10000, 0.67451428448359241}, {0.975, 10000, 1.9602012398906257}, {0.999, 10000, 3.0910475160306117}, {1 - 1e-7, 10000, 5.2029836383653238}, {1 - 1e-12, 10000, 7.0433746983484715},
        {1e-12, 1e+05, -7.0353717423935773}, {1e-9, 1e+05, -5.9983614616790764}, {1e-5, 1e+05, -4.2650954031813253}, {0.025, 1e+05, -1.959987707534609}, {0.3, 1e+05, -0.52440218423354557}, {0.5, 1e+05, 0}, {0.75, 1e+05, 0.6744922035532922}, {0.975, 1e+05, 1.9599877075346088}, {0.999, 1e+05, 3.0903138094272373}, {1 - 1e-7, 1e+05, 5.1997019884629179}, {1 - 1e-12, 1e+05, 7.0353748282930377},
        {1e-12, 1e+06, -7.0345726084112563}, {1e-9, 1e+06, -5.9978624557108953}, {1e-5, 1e+06, -4.2649112540696601}, {0.025, 1e+06, -1.9599663568141066}, {0.3, 1e+06, -0.52440067986020866}, {0.5, 1e+06, 0}, {0.75, 1e+06, 0.67448999553108735}, {0.975, 1e+06, 1.9599663568141066}, {0.999, 1e+06, 3.0902404563165193}, {1 - 1e-7, 1e+06, 5.1993740209144228}, {1 - 1e-12, 1e+06, 7.0345756932732177},
    };
    for (const Case& c : cases) {
        double t = 0;
        tquantile(c.p, c.df, t);
        EXPECT_NEAR(t, c.t, tol(c.t, 1e-10, 0)) << c.p << " df " << c.df;
    }
}

TEST(StudentT, UpperTailMatchesReference) {
    struct Case {
        double t, df, q;
    };
    // R: pt(t, df, lower.tail=FALSE)
    const Case cases[] = {
        {-3, 1, 0.89758361765043326}, {0.001, 1, 0.49968169021991943}, {0.5, 1, 0.35241638234956679}, {2.2622, 1, 0.13248726924026974}, {6, 1, 0.052568456711253424}, {40, 1, 0.007956089912025812}, {1000, 1, 0.00031830978008055887},
        {-3, 2, 0.95226701686664539}, {0.001, 2, 0.49964644669779501}, {0.5, 2, 0.33333333333333337}, {2.2622, 2, 0.076029368083964002}, {6, 2, 0.013335736607712385}, {40, 2, 0.0003122073360923703}, {1000, 2, 4.9999925000125002e-07},
        {-3, 3.5, 0.97631238025762679}, {0.001, 3.5, 0.49962822773593341}, {0.5, 3.5, 0.32342521966127552}, {2.2622, 3.5, 0.048006638845772366}, {6, 3.5, 0.002944476322457821}, {40, 3.5, 4.3832205546865114e-06}, {1000, 3.5, 5.6280760643370629e-11},
        {-3, 9, 0.99252181804479289}, {0.001, 9, 0.49961196516298667}, {0.5, 9, 0.31453564991301319}, {2.2622, 9, 0.024998249658255669}, {6, 9, 0.00010124966103382041}, {40, 9, 9.4914992246699174e-12}, {1000, 9, 2.5458033039484779e-24},
        {-3, 40, 0.99768493010792192}, {0.001, 40, 0.49960354314302868}, {0.5, 40, 0.30990736761672399}, {2.2622, 40, 0.014594247185714532}, {6, 40, 2.3632275663941041e-07}, {40, 40, 3.5204052873892249e-34}, {1000, 40, 6.8869460709257533e-90},
        {-3, 41, 0.99771161030754585}, {0.001, 41, 0.4996034827212949}, {0.5, 41, 0.30987408875872902}, {2.2622, 41, 0.014525328798600169}, {6, 41, 2.1633079051890073e-07}, {40, 41, 8.9012145251294679e-35}, {1000, 41, 7.1381027841705113e-92},
        {-3, 300, 0.99853689006796698}, {0.001, 300, 0.49960139009905702}, {0.5, 300, 0.30872081127711271}, {2.2622, 300, 0.012200151481848418}, {6, 300, 2.8382195461795745e-09}, {40, 300, 1.4262090197655547e-122},
        {-3, 10000, 0.99864677590500117}, {0.001, 10000, 0.49960106775952628}, {0.5, 10000, 0.30854303966161667}, {2.2622, 10000, 0.011853209135234641}, {6, 10000, 1.0208092364613102e-09},
        {-3, 1e+05, 0.99864976955796769}, {0.001, 1e+05, 0.49960105878344385}, {0.5, 1e+05, 0.30853808882720901}, {2.2622, 1e+05, 0.011843592984335616}, {6, 1e+05, 9.8996472780088155e-10},
    };
    for (const Case& c : cases) EXPECT_NEAR(tupper(c.t, c.df), c.q, tol(c.q, 3e-12, 0)) << c.t << " df " << c.df;
    EXPECT_TRUE(std::isnan(tupper(1, 0)));
    EXPECT_TRUE(std::isnan(tupper(NAN, 5)));
}

TEST(StudentT, SymmetryAndUntouchedOutput) {
    for (double df : {1.0, 1.5, 2.0, 2.5, 3.0, 5.0, 8.0, 40.0})
        for (double p : {0.55, 0.8, 0.99}) {
            double a = 0, b = 0;
            tquantile(p, df, a);
            tquantile(1 - p, df, b);
            EXPECT_NEAR(a, -b, 1e-9 * std::fabs(a)) << p << " " << df;
        }
    double t = 42;
    tquantile(0, 5, t);
    tquantile(1, 5, t);
    tquantile(-0.5, 5, t);
    EXPECT_EQ(t, 42.0);
    // The two-tailed probability of the quantile comes back through the
    // incomplete beta.
    for (double df : {1.5, 2.5, 4.0}) {
        double q = 0;
        tquantile(0.975, df, q);
        EXPECT_NEAR(incbetareg(df / 2, 0.5, df / (df + q * q)), 0.05, 1e-9) << df;
    }
}

TEST(KolmogorovSmirnov, TailMatchesReference) {
    struct Case {
        double lambda, q;
    };
    // SciPy: scipy.special.kolmogorov(lambda)
    const Case cases[] = {
        {0.3, 0.9999906941986655},    {0.5, 0.9639452436648751},   {0.8, 0.5441424115741981},
        {1.0, 0.26999967167735456},   {1.36, 0.049485876755377876}, {2.0, 0.0006709252557796953},
        {3.0, 3.045995948942526e-08},
    };
    // The sum stops at a term below 1e-3 of the one before or 1e-8 of the sum.
    for (const Case& c : cases) EXPECT_NEAR(ksprob(c.lambda), c.q, tol(c.q, 1e-7, 1e-6)) << c.lambda;
    EXPECT_EQ(ksprob(0.2), 1.0);
    EXPECT_EQ(ksprob(0.22), 1.0);
}

TEST(PlottingPositions, FillibenMedians) {
    // Filliben (1975): m_n = 0.5^(1/n), m_1 = 1 - m_n, m_i = (i - 0.3175)/(n + 0.365).
    EXPECT_DOUBLE_EQ(fillibenposition(1, 1), 0.5);
    EXPECT_NEAR(fillibenposition(1, 10), 0.066967008463192, 1e-14);
    EXPECT_NEAR(fillibenposition(10, 10), 0.933032991536808, 1e-14);
    EXPECT_NEAR(fillibenposition(5, 10), 4.6825 / 10.365, 1e-15);
    for (int i = 1; i <= 7; ++i) EXPECT_NEAR(fillibenposition(i, 7) + fillibenposition(8 - i, 7), 1.0, 1e-14) << i;
}

TEST(GaussLegendre, NodesAndWeightsMatchPublishedTables) {
    // Abramowitz & Stegun table 25.4; the same digits from
    // NumPy: numpy.polynomial.legendre.leggauss(n), positive half, largest first.
    const double x12[] = {0.9815606342467192, 0.9041172563704748, 0.7699026741943047,
                          0.5873179542866175, 0.3678314989981802, 0.1252334085114689};
    const double w12[] = {0.04717533638651202, 0.10693932599531888, 0.1600783285433461,
                          0.20316742672306565, 0.23349253653835464, 0.2491470458134027};
    const double x16[] = {0.9894009349916499, 0.9445750230732326, 0.8656312023878318, 0.755404408355003,
                          0.6178762444026438, 0.45801677765722737, 0.2816035507792589, 0.09501250983763745};
    const double w16[] = {0.027152459411754037, 0.062253523938647706, 0.09515851168249259, 0.12462897125553403,
                          0.14959598881657676, 0.16915651939500262, 0.1826034150449236, 0.18945061045506859};
    std::vector<double> x, w;
    gausslegendre(12, x, w);
    ASSERT_EQ(x.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(x[i], x12[i], 1e-15);
        EXPECT_NEAR(w[i], w12[i], 1e-15);
    }
    gausslegendre(16, x, w);
    ASSERT_EQ(x.size(), 8u);
    double sum = 0, x14 = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(x[i], x16[i], 1e-15);
        EXPECT_NEAR(w[i], w16[i], 1e-15);
        sum += 2 * w[i];
        x14 += 2 * w[i] * std::pow(x[i], 14);
    }
    EXPECT_NEAR(sum, 2.0, 1e-14);
    EXPECT_NEAR(x14, 2.0 / 15, 1e-14);  // exact for polynomials of degree < 32
}

TEST(StudentizedRange, QuadratureMatchesReference) {
    struct Case {
        double q, rr, cc, df, p;
    };
    // R: ptukey(q, nmeans = cc, df, nranges = rr)
    const Case cases[] = {
        {3.5, 1, 3, 10, 0.9228966891613396},    {1, 1, 2, 2, 0.4472265936580529},
        {2, 1, 10, 5, 0.11908435831022407},     {5, 1, 10, 30, 0.96257701714929922},
        {4.2, 1, 5, 120, 0.97092604387675463},  {3, 1, 4, 2, 0.6240214218138409},
        {3.5, 2, 3, 10, 0.85998012928524947},   {2.5, 3, 6, 1000, 0.13587330259150204},
        {3.2, 1, 3, 30000, 0.93883999854067124}, {0.3, 1, 2, 10, 0.16373461310390572},
        {6, 1, 20, 60, 0.9896649422801258},
    };
    // Normal probabilities inside come from erfcomp (1.2e-7).
    for (const Case& c : cases) EXPECT_NEAR(studrangecdf(c.q, c.rr, c.cc, c.df), c.p, 3e-7) << c.q << " " << c.cc << " " << c.df;
    EXPECT_EQ(studrangecdf(0, 3, 3, 10), 0.0);
    EXPECT_TRUE(std::isnan(studrangecdf(3, 1, 3, 1)));
    EXPECT_TRUE(std::isnan(studrangecdf(3, 0, 3, 10)));
    EXPECT_TRUE(std::isnan(studrangecdf(3, 1, 1, 10)));
    EXPECT_EQ(rangeprob(16, 1, 3), 1.0);
}

TEST(StudentizedRange, QuadratureAccuracyAsStated) {
    // The worst cases of the stated accuracy: few df with many means in the
    // upper tail, and the switch to infinite df above 25000.
    struct Case {
        double q, cc, df, p, err;
    };
    // SciPy: studentized_range.cdf(q, cc, df) (the first row checked by
    // direct quadrature with mpmath to 15 digits)
    const Case cases[] = {
        {37.943462287637324, 20, 2, 0.99, 3e-3},      {43.04287109643285, 20, 3, 0.999, 6e-4},
        {19.502378727719154, 20, 5, 0.999, 1.5e-5},   {4.695128932763119, 20, 24999, 0.9001261110237542, 1e-6},
        {4.695128932763119, 20, 25001, 0.900126117754, 1e-4},
    };
    for (const Case& c : cases) EXPECT_NEAR(studrangecdf(c.q, 1, c.cc, c.df), c.p, c.err) << c.df;
}

TEST(StudentizedRange, AS190MatchesReference) {
    struct Case {
        double q, r, v, p;
    };
    // R: ptukey(q, nmeans = r, df = v); Inf for the infinite-df branch
    const Case cases[] = {
        {3.5, 3, 10, 0.9228966891613396}, {1, 2, 2, 0.4472265936580529},  {2, 10, 5, 0.11908435831022407},
        {5, 10, 30, 0.96257701714929922}, {4.2, 5, 120, 0.97092604387675463}, {3, 4, 2, 0.6240214218138409},
        {6, 20, 60, 0.9896649422801258},
    };
    // Lund & Lund's cut-offs leave a few parts in 1e4.
    for (const Case& c : cases) {
        int ifault = 7;
        EXPECT_NEAR(studrangeprob(c.q, c.v, c.r, ifault), c.p, 5e-4) << c.q << " " << c.r << " " << c.v;
        EXPECT_EQ(ifault, 0);
    }
    // R: ptukey(3.5, 3, Inf), ptukey(2, 10, Inf)
    int ifault = 0;
    EXPECT_NEAR(studrangeprob(3.5, 1e6, 3, ifault), 0.964442958136556, 5e-5);
    EXPECT_NEAR(studrangeprob(2, 1e6, 10, ifault), 0.076785762, 5e-5);
    EXPECT_EQ(studrangeprob(3, 10, 1, ifault), 0.0);
    EXPECT_EQ(ifault, 1);
    EXPECT_EQ(studrangeprob(3, 0.5, 3, ifault), 0.0);
    EXPECT_EQ(ifault, 1);
    EXPECT_EQ(studrangeprob(-1, 10, 3, ifault), 0.0);
    EXPECT_EQ(ifault, 0);
}

TEST(BetaInverse, MatchesReferenceAndRoundTrips) {
    struct Case {
        double a, b, y, x;
    };
    // R: qbeta(y, a, b)
    const Case cases[] = {
        {2, 3, 0.5, 0.38572756813238951},       {0.5, 0.5, 0.3, 0.20610737385376351},
        {0.5, 0.5, 1e-08, 2.4674011002723406e-16}, {5, 1, 0.99, 0.99799195166142585},
        {200, 300, 0.01, 0.34973301124554151},  {30, 0.8, 0.5, 0.98337254788139072},
        {1.5, 40, 0.999, 0.18298078878308754},  {0.1, 0.1, 0.5, 0.5},
        {1000, 2, 0.2, 0.99701166131172025},
        // Regression: a or b near 0 once hung (the search mirrored the
        // problem back and forth) or lost the answer near 0.
        {0.005, 0.5, 0.8, 1.6463090256067507e-19}, {0.5, 0.005, 0.2, 1},
        {5e-17, 0.5, 0.8, 5.5626846462680035e-309}, {0.5, 5e-17, 0.2, 0.99999999999999989},
        {1e-300, 1e-16, 0.5, 0},
    };
    // incbetareg carries the 6-term log-gamma's 2e-10, so x is good to about
    // that relative to the slope.
    for (const Case& c : cases) EXPECT_NEAR(incbetainv(c.a, c.b, c.y), c.x, tol(c.x, 1e-8, 1e-15)) << c.a << " " << c.b << " " << c.y;
    for (double a : {0.3, 1.0, 2.5, 40.0})
        for (double b : {0.7, 3.0, 120.0})
            for (double y : {1e-6, 0.05, 0.5, 0.93, 0.999999}) {
                const double x = incbetainv(a, b, y);
                EXPECT_NEAR(incbetareg(a, b, x), y, tol(y, 1e-9, 1e-14)) << a << " " << b << " " << y;
            }
    EXPECT_EQ(incbetainv(2, 3, 0), 0.0);
    EXPECT_EQ(incbetainv(2, 3, 1), 1.0);
    EXPECT_EQ(incbetainv(2, 3, -0.2), 0.0);
}

TEST(FQuantile, MatchesReference) {
    struct Case {
        double df1, df2, p, f;
    };
    // R: qf(p, df1, df2, lower.tail=FALSE)
    const Case cases[] = {
        {2, 10, 0.05, 4.1028210151304005},   {5, 3, 0.5, 1.1023581184073123},     {1, 1, 0.01, 4052.180695476829},
        {3.5, 7.25, 0.1, 2.968381625963338}, {10, 20, 1e-6, 13.094480421231731},  {10, 20, 0.999, 0.12814356913492064},
        {1, 200, 0.05, 3.8883747167816729},  {100, 100, 0.3, 1.1108958732651764}, {4, 2.5, 0.0005, 522.03484747080904},
    };
    for (const Case& c : cases) EXPECT_NEAR(finv(c.df1, c.df2, c.p), c.f, tol(c.f, 1e-8, 0)) << c.df1 << " " << c.df2 << " " << c.p;
    EXPECT_EQ(finv(0.5, 10, 0.05), 0.0);
    EXPECT_EQ(finv(2, 10, 0), 0.0);
    EXPECT_EQ(finv(2, 10, 1), 0.0);
    EXPECT_EQ(finv(2, 10, 1.2), 0.0);
}

TEST(SearchFailures, AreReportedThroughTheMessageSink) {
    MessageRecorder rec;
    // No z has 1 - erfc(z/sqrt 2) within 1e-5 of 2(1.5 - 0.5).
    EXPECT_EQ(getz(1.5), 0.0);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], "Error in GETZ: Iter > ItMax");
    // The tail at 1000 is still far above 1e-300: the bracket cannot hold it.
    int err = 0;
    getchi2(2, 1e-300, err);
    EXPECT_EQ(err, 1);
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1], "Error in GETCHI2: Iter > ItMax");
    // err is only ever set, never cleared.
    getchi2(2, 0.05, err);
    EXPECT_EQ(err, 1);
}
