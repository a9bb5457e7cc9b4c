/*
 * Checks the least-squares fit lmminimize, its residual function and its norm. Most tests go
 * through run, which fits data at x = 1..12 and hands back the status, while the fitted parameters
 * replace the start values in the caller's vector. The status tells how a fit ended: 0 for an
 * exact start, 10 for refused input, 11 for residuals that are not finite, and 1 to 8 except 5 for
 * the reference fits. Parameter vectors start at slot 0, the x and y arrays at slot 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "messagerecorder.h"
#include "numlib/levmar.h"

using namespace stelk;
using stelk::testing::MessageRecorder;

namespace {

// Thirteen slots hold twelve abscissas: slot 0 stays unused so that x[i] = i.
TarrayD xs() {
    TarrayD x(13);
    for (int i = 1; i <= 12; ++i) x[i] = i;
    return x;
}

// One fit and its reference result. The length of start sets how many parameters are fitted, so
// with noconst the trailing constant must be left out of start and par as well: model 2 has three
// values with it and two without. norm is the root of the summed squared residuals, not their
// mean.
struct FitCase {
    int model;
    bool noconst;
    std::vector<double> y, start, par;
    double norm;
};

// Data y = f(x, true parameters) + fixed noise at x = 1..12; reference:
// scipy.optimize.least_squares(lambda p: y - f(p, x), start, method='lm',
// xtol=1e-15, ftol=1e-15, gtol=1e-15); norm = numpy.linalg.norm(result.fun).
std::vector<FitCase> fitCases() {
    // In the first entry the curve is 2 * x^0.7 + 1, so y at x = 1 is 3 plus noise of 0.03; the
    // entry without constant has 2.03 there. Because of the noise the best parameters lie near 2,
    // 0.7 and 1, not on them.
    return {
        {2, false,
         {3.03, 4.229009585424942, 5.365338559949185, 6.238031643091577, 7.180338627200095, 8.030288172814384,
          8.779057554245444, 9.614187700290342, 10.301073443492157, 11.023744672545444, 11.735313338968226,
          12.33824673503252},
         {1, 1, 0}, {2.0009691866520707, 0.6989339009180158, 1.0130589609033664}, 0.10280206419831678},
        {2, true,
         {2.03, 3.229009585424942, 4.365338559949185, 5.238031643091577, 6.180338627200095, 7.030288172814385,
          7.779057554245443, 8.614187700290342, 9.301073443492157, 10.023744672545444, 10.735313338968226,
          11.33824673503252},
         {1, 1}, {2.010351655212619, 0.6974602834344723}, 0.10291570537260687},
        {3, false,
         {3.2524546620451535, 2.6264349082820795, 2.2697089792217975, 1.863582635736606, 1.6793904804452895,
          1.5158966646647598, 1.3373692847589458, 1.3121538598682376, 1.1916165382192494, 1.1493612051035917,
          1.13064950220372, 1.0319711673418777},
         {1, -0.1, 0}, {3.030704920011845, -0.2987658345881916, 0.9914911024716915}, 0.10352906475909433},
        {4, false,
         {3.3626360138645395, 5.040695275153762, 6.390873062334608, 7.249252092790182, 8.001828558664132,
          8.532310006005721, 8.867892145723163, 9.223538420395286, 9.385150385342252, 9.551916384689225,
          9.688051493388839, 9.704086497974366},
         {8, 1, 0.5}, {9.9915678181035, 0.8976816259139442, 0.30040687716140446}, 0.10353044939271214},
        {5, false,
         {1.28, 1.98, 2.55, 2.817142857142857, 3.135, 3.3533333333333335, 3.47, 3.6763636363636363, 3.74,
          3.8461538461538463, 3.9485714285714284, 3.95},
         {4, 2}, {4.968945036003871, 2.9393787379977265}, 0.1037653785359755},
        {6, false,
         {0.45614033075113425, 0.8813210383266006, 1.856391773493208, 3.2515198413673088, 5.229800734128052,
          7.104725189095978, 8.409579296799274, 9.272946527241771, 9.630140399354174, 9.83503565468817,
          9.94519722506683, 9.916249924253911},
         {8, 20, 0.5}, {9.99412075668312, 49.94351082919165, 0.8004514974088686}, 0.10594069472095471},
        {7, false,
         {1.3686008877634595, 2.5776266484887778, 4.101156748524944, 5.416980086384593, 6.67306269715145,
          7.637370513107819, 8.302428123487026, 8.888947107682846, 9.20298521798712, 9.465353918740727,
          9.658380275434695, 9.706130453160924},
         {8, -2, -0.3}, {9.992030956475615, -2.99044742218388, -0.40009089227154143}, 0.10458457056871626},
        {8, false,
         {0.20574773449362965, 0.5213411329464507, 1.348609869433399, 2.3861226388505337, 3.539987610338381, 4.02,
          3.4999876103383816, 2.4661226388505337, 1.288609869433399, 0.5413411329464507, 0.19574773449362964,
          -0.0055640138470307715},
         {3, 5, 1.5}, {3.9996194420181626, 6.001189858103466, 2.004417204120347}, 0.10580496423543617},
        {9, false,
         {1.1014285714285714, 1.5213533834586466, 2.6486842105263158, 4.007619047619047, 5.51, 6.720879765395894,
          7.566153846153846, 8.273908948194663, 8.672669789227166, 9.0, 9.247335164835166, 9.342876416621694},
         {8, 4, 2, 0.5}, {9.962978988405556, 4.9937914452995695, 3.0340770132343438, 1.0276329233882981},
         0.1013283369382443},
        {9, true,
         {0.10936507936507936, 0.5815037593984962, 1.8263157894736841, 3.346243386243386, 5.01, 6.354310850439882,
          7.2990598290598285, 8.077676609105179, 8.526299765807963, 8.88888888888889, 9.161483516483518,
          9.27541824069077},
         {8, 4, 2}, {9.980858323733898, 4.989378219004007, 3.0069832257865117}, 0.10526663354054196},
        {99, false,
         {0.6696666666666666, 0.39550105926563917, 0.26142517723917447, 0.17473760922563603, 0.1331646539701296,
          0.10414016165455545, 0.07863708162961681, 0.07098457989158756, 0.05512501339648324, 0.04783462568585863,
          0.043348746095411624, 0.031169352464497497},
         {1, 1}, {0.4956291081256689, 0.8028949918624109}, 0.010411498252375239},
    };
}

// par is both input and output: it supplies the start values and their number, and holds the
// fitted values afterwards. The closing 0 of the call keeps the fit silent.
lmstatus run(std::vector<double>& par, const TarrayD& y, int model, bool noconst, const lmcontrol& control = lmdefaultcontrol,
             int ndat = 12) {
    lmstatus status;
    // No test accepts -7, so a fit that returned without setting its outcome would be noticed.
    status.outcome = -7;
    lmminimize(static_cast<std::int32_t>(par.size()), par, xs(), y, ndat, model, noconst, control, status, 0);
    return status;
}

}  // namespace

TEST(Levmar, BuiltInModelsMatchReferenceFits) {
    for (const auto& c : fitCases()) {
        SCOPED_TRACE("model " + std::to_string(c.model) + (c.noconst ? " without constant" : ""));
        std::vector<double> par = c.start;
        const lmstatus status = run(par, TarrayD::fromRange(c.y.begin(), c.y.end()), c.model, c.noconst);
        EXPECT_GE(status.outcome, 1);
        EXPECT_LE(status.outcome, 8);
        // Outcome 5 means the evaluation limit was reached, so it is excluded from the otherwise
        // accepted range.
        EXPECT_NE(status.outcome, 5);
        // For three parameters the bound is 4 * 100 + 3 = 403. The added 3 leaves room for one
        // more Jacobian, which takes one evaluation per parameter.
        EXPECT_LE(status.nfev, (static_cast<int>(par.size()) + 1) * 100 + static_cast<int>(par.size()));
        // The tolerance is relative for parameters above 1 in size and absolute below: 49.94 may
        // be off by about 5e-5, -0.2988 by 1e-6.
        for (std::size_t j = 0; j < par.size(); ++j)
            EXPECT_NEAR(par[j], c.par[j], 1e-6 * std::max(1.0, std::fabs(c.par[j]))) << "parameter " << j;
        EXPECT_NEAR(status.fnorm, c.norm, 1e-10);
    }
}

TEST(Levmar, ExactStartIsFoundAtOnce) {
    // y = 2 x / (3 + x) exactly, with the true parameters as start.
    TarrayD y(13);
    // The residuals must be exactly 0, so this expression has to round to the same doubles as the
    // model does at the true parameters.
    for (int i = 1; i <= 12; ++i) y[i] = 2.0 * i / (3.0 + i);
    std::vector<double> par = {2, 3};
    const lmstatus status = run(par, y, 5, false);
    EXPECT_EQ(status.outcome, 0);
    EXPECT_EQ(status.nfev, 1);
    EXPECT_EQ(par, (std::vector<double>{2, 3}));
    EXPECT_EQ(status.fnorm, 0);
}

TEST(Levmar, ImproperInputIsRefusedWithoutEvaluating) {
    const std::vector<double> y0 = fitCases()[0].y;
    const TarrayD y = TarrayD::fromRange(y0.begin(), y0.end());
    lmcontrol nostep = lmdefaultcontrol;
    nostep.stepbound = 0;
    lmcontrol negtol = lmdefaultcontrol;
    negtol.gtol = -1;
    // Each case spoils one thing in an otherwise valid call with model 2, 12 data and the default
    // control. In the first, y still holds 12 values; it is the count of 2 against three
    // parameters that is refused.
    struct {
        const char* name;
        int model, ndat;
        lmcontrol control;
    } cases[] = {
        {"fewer data than parameters", 2, 2, lmdefaultcontrol},
        {"no step bound", 2, 12, nostep},
        {"negative tolerance", 2, 12, negtol},
        // An unknown model used to leave the residuals at 0 and report an exact fit.
        {"unknown model", 1, 12, lmdefaultcontrol},
        {"unknown model 10", 10, 12, lmdefaultcontrol},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> par = {1, 1, 0};
        const lmstatus status = run(par, y, c.model, false, c.control, c.ndat);
        EXPECT_EQ(status.outcome, 10);
        // The refusal comes before the first evaluation, and the start values must survive it.
        EXPECT_EQ(status.nfev, 0);
        EXPECT_EQ(par, (std::vector<double>{1, 1, 0}));
    }
}

TEST(Levmar, NonFiniteResidualsStopTheFit) {
    // x^b of a negative x with a fractional b is not a number: the fit used
    // to carry it to the evaluation limit (outcome 5).
    TarrayD x = xs();
    // With b = 0.5 this asks for the root of -2, so the very first evaluation already fails and
    // nfev stays at 1.
    x[3] = -2;
    const std::vector<double> y0 = fitCases()[0].y;
    const TarrayD y = TarrayD::fromRange(y0.begin(), y0.end());
    std::vector<double> par = {1, 0.5, 0};
    lmstatus status;
    lmminimize(3, par, x, y, 12, 2, false, lmdefaultcontrol, status, 0);
    EXPECT_EQ(status.outcome, 11);
    EXPECT_EQ(status.nfev, 1);
    EXPECT_EQ(par, (std::vector<double>{1, 0.5, 0}));

    // Finite at the start, not a number one Jacobian step away (b = 2 is an
    // integer power, b = 2 + h is not): stopped during the first Jacobian.
    par = {1, 2, 0};
    lmminimize(3, par, x, y, 12, 2, false, lmdefaultcontrol, status, 0);
    EXPECT_EQ(status.outcome, 11);
    // The start is the first evaluation, where (-2)^2 = 4 is fine; the step in the first parameter
    // is the second, and the step in b is the third and fails.
    EXPECT_EQ(status.nfev, 3);
    // The failing step had moved b, so this also checks that the parameter is put back before the
    // fit returns.
    EXPECT_EQ(par, (std::vector<double>{1, 2, 0}));
    // The norm is that of the start; the failed evaluation must not leak into it.
    EXPECT_TRUE(std::isfinite(status.fnorm));
}

TEST(Levmar, GompertzDoesNotOverflow) {
    std::vector<double> res;
    std::int32_t stop = 0;
    // The curve is a * exp(b * exp(c * x)), and 50 * exp(300) as an exponent is far beyond the
    // range of a double. The exponent is held at 70 instead, so all three x give the same finite
    // value.
    lmresiduals({2, 50, 30}, 3, res, TarrayD::fromValues({10, 100, 1000}), TarrayD::fromValues({0, 0, 0}), stop, 7,
                false);
    // With y = 0 a residual is minus the curve, about -5e30; the tolerance of 1e18 is thus a
    // relative one of about 2e-13.
    for (double r : res) EXPECT_NEAR(r, -2 * std::exp(70.0), 1e18);
    EXPECT_EQ(stop, 0);
}

TEST(Levmar, ProgressMessages) {
    TarrayD y(13);
    // The alternating 0.01 keeps the data off the curve, so no parameters fit exactly and the fit
    // has to take steps.
    for (int i = 1; i <= 12; ++i) y[i] = 2.0 * i / (3.0 + i) + (i % 2 ? 0.01 : -0.01);
    lmcontrol control = lmdefaultcontrol;
    control.printflags = 1;
    MessageRecorder rec;
    std::vector<double> par = {1.5, 2.5};
    lmstatus status;
    lmminimize(2, par, xs(), y, 12, 5, false, control, status, 1);
    // An assertion that ends the test, since the lines below index into the messages.
    ASSERT_GE(rec.messages.size(), 5u);
    EXPECT_EQ(rec.messages[0], "starting minimization");
    EXPECT_EQ(rec.messages[1], "determining gradient (iteration 0)");
    // The gradient is announced once per parameter, and there are two.
    EXPECT_EQ(rec.messages[2], "determining gradient (iteration 0)");
    EXPECT_EQ(rec.messages[3], "trying step in gradient direction");
    EXPECT_EQ(rec.messages.back(), "terminated after " + std::to_string(status.nfev) + " evaluations");
    // Each evaluation has one message, the start included, and the closing line adds one more.
    EXPECT_EQ(static_cast<int>(rec.messages.size()), status.nfev + 1);

    // Parameters and residuals at the end only (bit 4), nothing with print off.
    MessageRecorder rec2;
    control.printflags = 4;
    par = {1.5, 2.5};
    lmminimize(2, par, xs(), y, 12, 5, false, control, status, 1);
    // The heading and one line for each of the 12 residuals make 13.
    ASSERT_EQ(rec2.messages.size(), 13u);
    EXPECT_EQ(rec2.messages[0], "residuals:");
    // Tests for the beginning of the line only, as the residual's digits are not fixed. The
    // printed index counts from 0.
    EXPECT_EQ(rec2.messages[1].rfind("fvec[0]=", 0), 0u);
    MessageRecorder rec3;
    par = {1.5, 2.5};
    // printflags is still 4 here, so it is the last argument alone that silences the fit.
    lmminimize(2, par, xs(), y, 12, 5, false, control, status, 0);
    EXPECT_TRUE(rec3.messages.empty());
}

TEST(Euclidnorm, ExtremeMagnitudes) {
    // The squares, 9e400 and 16e400, exceed the largest double, and those of the small pair below
    // would vanish to 0, so a plain sum of squares would give infinity or 0. The norm has to scale
    // its values first.
    const double big[] = {3e200, 4e200};
    EXPECT_DOUBLE_EQ(euclidnorm(2, big), 5e200);
    const double small[] = {3e-200, 4e-200};
    EXPECT_DOUBLE_EQ(euclidnorm(2, small), 5e-200);
    const double mixed[] = {0, 1e-170, 3, 4, 1e-170};
    // The third argument is the position of the first element, not a stride: from slot 2 on, the
    // values are 3, 4 and 1e-170, giving 5. A stride of 2 would pick 0, 3 and 1e-170 and give 3.
    EXPECT_DOUBLE_EQ(euclidnorm(3, mixed, 2), 5);
    EXPECT_DOUBLE_EQ(euclidnorm(5, mixed), 5);
    EXPECT_EQ(euclidnorm(0, mixed), 0);
}
