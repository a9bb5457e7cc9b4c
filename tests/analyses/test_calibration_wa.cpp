// Weighted averaging and WA-PLS: the models against NumPy transcriptions of
// ter Braak & van Dam (1989) and ter Braak & Juggins (1993), identities of
// deshrinking and cross-validation, the degenerate cases, and the windows'
// checks, grids, labels and recomputation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "analyses/calibration/calibrationCompute.h"
#include "analyses/calibration/waPLSUnit.h"
#include "analyses/calibration/waUnit.h"
#include "app/openform.h"
#include "calibrationfixture.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// In the first column of a row this stands for an observed value that does not exist, which is how
// the windows' tests set downcore samples apart from modern ones.
constexpr double NA = MISSING;

// 16 modern samples of 7 taxa drawn from unimodal responses, 3 downcore
// samples (numpy.random.default_rng(20240611), Poisson counts).
const double Xfix[16] = {1.7, 3.1, 6.0, 4.9, 9.9, 10.9, 12.1, 15.2, 14.0, 18.6, 19.6, 23.1, 25.1, 24.9, 26.7, 27.8};
// Row i goes with Xfix[i]. The order of the samples matters to the tests: leave-one-out values are
// compared by position, and rows and columns are changed by index further down.
const int Yfix[16][7] = {{24, 29, 6, 2, 0, 0, 0},  {19, 23, 10, 3, 0, 0, 0},  {10, 22, 12, 9, 0, 0, 0},
                         {8, 17, 13, 5, 0, 0, 0},  {1, 19, 31, 17, 0, 1, 0},  {1, 11, 21, 18, 0, 0, 0},
                         {0, 10, 24, 25, 0, 1, 0}, {0, 5, 17, 30, 7, 4, 1},   {0, 8, 19, 22, 2, 3, 0},
                         {0, 1, 7, 28, 20, 13, 0}, {0, 3, 5, 23, 19, 12, 0},  {0, 1, 2, 20, 19, 21, 6},
                         {0, 0, 0, 17, 12, 17, 6}, {0, 0, 2, 5, 9, 21, 9},    {0, 0, 2, 12, 3, 27, 15},
                         {0, 0, 0, 11, 3, 21, 21}};
// The row totals are 72, 58 and 58. The test of the one-component model divides by the first of
// them.
const int Dfix[3][7] = {{4, 19, 29, 18, 0, 2, 0}, {0, 3, 12, 27, 9, 7, 0}, {0, 1, 0, 11, 10, 30, 6}};

// Gives 19 rows, the 16 modern ones first and then the 3 downcore ones, with the observed value in
// column 0 and the taxa from column 1. Each extra taxon is zero throughout. A caller that asks for
// one has to count it in a modern sample, because a taxon without a modern count is refused by the
// window with a zero column total.
std::vector<std::vector<double>> rows(int extra = 0) {
    std::vector<std::vector<double>> out;
    for (int i = 0; i < 16; ++i) {
        std::vector<double> r{Xfix[i]};
        for (int k = 0; k < 7; ++k) r.push_back(Yfix[i][k]);
        for (int k = 0; k < extra; ++k) r.push_back(0);
        out.push_back(r);
    }
    for (int m = 0; m < 3; ++m) {
        std::vector<double> r{NA};
        for (int k = 0; k < 7; ++k) r.push_back(Dfix[m][k]);
        for (int k = 0; k < extra; ++k) r.push_back(0);
        out.push_back(r);
    }
    return out;
}

// The data as the windows take it, from rows (modern first).
WaData wadata(const std::vector<std::vector<double>>& rows, int nmod) {
    // The rows must not be empty and must be equally long, since the width is read from the first
    // one.
    Tmyarray a;
    a.numrows = static_cast<int>(rows.size());
    a.numcolumns = static_cast<int>(rows[0].size());
    // Rows and columns count from 1 in this array, so it is one larger each way and element [i +
    // 1][j + 1] takes rows[i][j].
    a.arr = TarrayDD(static_cast<std::size_t>(a.numrows) + 1, static_cast<std::size_t>(a.numcolumns) + 1);
    for (int i = 0; i < a.numrows; ++i) {
        a.rownames.push_back("r" + std::to_string(i + 1));
        for (int j = 0; j < a.numcolumns; ++j) a.arr[i + 1][j + 1] = rows[i][j];
    }
    // The observed values take the letter a here, so the first taxon is b. In the windows' tests
    // the first taxon is a. One letter per column is enough for 26 columns.
    for (int j = 0; j < a.numcolumns; ++j) a.colnames.push_back(std::string(1, static_cast<char>('a' + j)));
    // The first nmod rows are taken as modern by count, whatever their first column holds. For
    // rows() with nmod 16 this passes 16 modern samples, 3 downcore samples and 7 taxa; nmod equal
    // to the number of rows means no downcore samples.
    return waprepare(a, nmod, a.numrows - nmod, a.numcolumns - 1);
}

// Compares a vector that counts from 1 with a list that counts from 0, so v[1] meets expected[0].
// The length check comes first to keep the loop inside v; when it fails, only this helper returns
// and the calling test goes on. A longer v is accepted and its tail is not compared.
void expectvec(const TarrayD& v, const std::vector<double>& expected, double tol, const char* what) {
    ASSERT_GE(v.length(), expected.size() + 1) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(v[i + 1], expected[i], tol) << what << " " << i + 1;
}

// NumPy transcription of ter Braak & van Dam (1989): u = Y'x / C,
// t = sqrt(Y'(x - u)^2 / C), e = sum(Y w u) / sum(Y w) with w = 1/t^2 or 1,
// deshrunk by (e - a) / b, b = sd(e) / sd(x), a = mean(e) - b mean(x);
// leave-one-out = the same on the other 15 samples applied to the one left out.
struct WaCase {
    bool tolweighted;
    // u and t hold one value per taxon, xhat and loo one per modern sample, xpal one per downcore
    // sample.
    std::vector<double> u, t, xhat, xpal, loo;
    double rmse, rmsep, r;
};
// Both entries share u and t because the weighting enters only when the taxa are averaged into
// estimates. Taxon 1 as an example: its counts add up to 63, the sum of count times observed value
// is 219.7, and 219.7 / 63 = 3.4873. The window test picks the entries by index, so the tolerance
// weighted one has to stay first.
const WaCase wacases[] = {
    {true,
     {3.487301587301587, 7.0697986577181195, 11.14093567251462, 16.733603238866397, 21.345744680851062,
      23.696453900709223, 26.08275862068966},
     {2.010645640875608, 4.809201257795807, 5.076809705448458, 6.389652279071131, 3.472189354504667,
      3.8622084474878466, 2.1084508065888077},
     {2.7913170064591704, 3.1263325274376865, 4.484190742570419, 4.510762204764576, 9.629328596893643, 9.69921741914459,
      11.891228232415969, 17.25709648609486, 13.837571462847473, 20.703864837319298, 20.573779481076045,
      23.55926151178013, 24.260405352100033, 25.17870948635232, 25.72863254338475, 26.368302109359036},
     {8.282379354185425, 18.20651494518498, 24.515936378282678},
     {3.344158150834912, 2.9062977071144287, 3.797870590192544, 4.335026590289901, 9.689170559399122,
      9.523397141093282, 11.937032352959362, 18.075159892308687, 13.892625246637724, 21.257366180175676,
      20.712800492805926, 23.77690480357599, 24.03300395373875, 25.362901821937406, 25.54787996233211,
      25.78197356683078},
     1.08451985428708, 1.4505204274606749, 0.9918423282199117},
    {false,
     {3.487301587301587, 7.0697986577181195, 11.14093567251462, 16.733603238866397, 21.345744680851062,
      23.696453900709223, 26.08275862068966},
     {2.010645640875608, 4.809201257795807, 5.076809705448458, 6.389652279071131, 3.472189354504667,
      3.8622084474878466, 2.1084508065888077},
     {1.8445061880891147, 2.932540386308054, 5.731335729621668, 5.431653246702112, 9.517385448389316,
      10.448474635239712, 11.827879427757837, 15.711332405809452, 13.168918202100432, 20.377350948885923,
      20.228384699314567, 23.329213369565423, 24.1120722870083, 25.992418333473907, 25.903705740211986,
      27.04282895152217},
     {9.396057350778289, 17.299616723679527, 25.284272623657696},
     {2.186896112947106, 2.768994664015063, 5.6287249672818565, 5.507838883601826, 9.598676637728389,
      10.547483453135898, 11.935696517022434, 15.74032562055021, 13.102884087865089, 20.632491858583666,
      20.357548548098343, 23.272680912662814, 23.873516153383466, 26.237288220783142, 25.732999524404175,
      26.681040938771172},
     0.7400756247832166, 0.8805984129450217, 0.9962012263702921},
};

// NumPy transcription of ter Braak & Juggins (1993): centred by the
// abundance-weighted mean; per component taxon scores Y'r / C, sample scores
// Y u / R, orthogonalised (taxon scores along) against the earlier ones by
// s = sum(R r r_a) / T; beta from the R-weighted normal equations on
// (1, r_1..r_j); residuals as the next r. Coefficients beta_0 + sum beta_a w_a;
// a sample's estimate sum(y uhat) / sum(y) plus the mean.
struct PlsCase {
    int c;
    // f holds the fitted values of the modern samples. uhat holds one coefficient per taxon with
    // the mean already added back, so a weighted average of it is an estimate on the scale of the
    // observed values.
    std::vector<double> f, uhat, xpal, loo;
    double rmse, rmsep;
};
// Entry c - 1 belongs to c components, and the window test relies on that when it takes
// plscases[2] for three. The fit improves with every component, from 0.740 down to 0.494, while
// the leave-one-out error is lowest at three (0.729) and rises again to 0.839 at four.
const PlsCase plscases[] = {
    {1,
     {1.902570691978875, 2.9844339060987064, 5.767355371928957, 5.469372592787007, 9.531931820232145, 10.45774016519696,
      11.829321412228378, 15.690748679492216, 13.16275424094325, 20.33030304866442, 20.182181688306024,
      23.26542344405595, 24.043842234580666, 25.91352355601048, 25.82531411237686, 26.95797657894628},
     {-2.4285638099548432, 2.939877758075955, 9.040555790686643, 17.421276960652488, 24.332660654236115,
      27.855244160151578, 31.431168215615365},
     {9.411291857022004, 17.27002475360812, 25.209394223549207},
     {2.2755276332094088, 2.83073217456532, 5.670924572781319, 5.523590464152166, 9.603254774021103, 10.555862018781472,
      11.931913626201007, 15.718975641770255, 13.097117358163986, 20.621262774444514, 20.311362116980337,
      23.2252071060995, 23.840744501580506, 26.116911933647522, 25.640393758867027, 26.57912491195982},
     0.7397582288071645, 0.8841409647160274},
    {2,
     {1.8910592868314104, 3.0190396917352924, 5.87440532854705, 5.623776186434917, 9.788529094468563,
      10.647484292441852, 12.000108529929513, 15.505252568274255, 13.212285454975223, 19.534423638196017,
      19.34683722776403, 22.797940340903963, 23.769037938172104, 26.093492877651418, 26.568936704010213,
      28.014305562294872},
     {-2.9076902970097844, 3.2186011830797483, 9.565847504335633, 17.202332144812154, 21.48331330696856,
      28.1818562406142, 34.44316842484644},
     {9.624137916723008, 16.888478533762267, 25.161932510572477},
     {1.816949161502487, 2.9417174810908353, 5.86479402557001, 5.723146412377869, 9.520817895850811,
      10.470648514961567, 11.893667526880375, 15.694448952214003, 13.033278046608025, 20.168837337363584,
      19.25531200270577, 22.653903374131694, 23.46493816727687, 26.341205600697982, 26.306652735125333,
      28.133058022968463},
     0.5952937552849169, 0.793706502534408},
    {3,
     {1.679605651411329, 2.8579498404249755, 5.837912154201826, 5.588845248429685, 9.913705766741877,
      10.797989790712043, 12.177258071604287, 15.632666948678281, 13.361508855770243, 19.542631464723723,
      19.33339210362208, 22.739239952556407, 23.724529185386736, 25.980778175476544, 26.52180984590742,
      27.954263694520215},
     {-3.445093527296164, 3.1615638473238032, 9.748793025340294, 17.48003983338346, 21.148785738152082,
      28.047817380265577, 34.319419358375264},
     {9.71862067342041, 16.984570287114416, 25.07380856817727},
     {1.589184181075936, 2.7091662300625554, 5.829868959300258, 5.71233589239206, 9.820219534254457, 10.76012117196466,
      12.218424908824169, 15.88081596705644, 13.245237066566395, 19.909551591769592, 19.172352951650982,
      22.613069736416527, 23.526623454820022, 26.26065730852405, 26.508791110499487, 28.07229620916089},
     0.5796847705263651, 0.7288481867670521},
    {4,
     {1.8636908061982762, 2.8324757847049984, 5.957041091400978, 5.355136974608499, 9.52111358078183,
      10.745157061955178, 12.290409775549202, 15.881788963986782, 13.47280066917252, 19.568062279340168,
      19.299338143432422, 22.64130976647577, 23.89250031038639, 25.515849963387744, 26.673775809818387,
      28.05690960757694},
     {-3.2334494461850145, 3.7461315194374816, 7.085514954955945, 20.068511046556218, 18.417874022114457,
      28.19813625572918, 33.47708728931114},
     {9.463223696218957, 17.263141245929933, 25.094570770007635},
     {2.0123594137557905, 2.6423911959717454, 5.924359860876123, 5.456581446165263, 9.060363924546433,
      10.701990741501433, 12.381091490527492, 16.164582704728506, 13.353990084446684, 20.01867877093057,
      19.152101891662994, 22.49318199674222, 23.57910408158952, 26.60788731119168, 26.449016052385687,
      28.577545850161478},
     0.5241586874056552, 0.8393636059447502},
    {5,
     {1.8505929907153913, 2.5813468774082757, 6.324225390154, 5.390645702880617, 9.559445319413097,
      10.692586976238548, 12.28106299682682, 15.692699941145912, 13.531426610631447, 19.451493633448024,
      19.302263115551856, 22.663076771906844, 24.068021722012247, 25.546201625690024, 27.02897075133228,
      27.66470379952643},
     {-7.326283467953543, 7.618532693163124, 4.277920861630738, 21.05600119650442, 15.205642938011176,
      31.608322286229843, 28.962652513670054},
     {9.468491088821052, 17.255374537420465, 26.09166480868516},
     {2.0058232106320073, 1.9790333197371783, 6.52472618139956, 5.5472651297601665, 9.16241063206272,
      10.640208456025668, 12.348400414444395, 15.979586263271718, 13.368036904989468, 19.88960210064411,
      19.131249910697612, 22.501306727990855, 23.745039485819014, 26.329612120948916, 27.549316296449298,
      28.499841058201703},
     0.494046014211726, 0.831294426594266},
};

}  // namespace

TEST(WaCompute, AgainstTheTranscription) {
    const WaData d = wadata(rows(), 16);
    for (const WaCase& c : wacases) {
        SCOPED_TRACE(c.tolweighted ? "tolerance weighted" : "unweighted");
        WaOptions o;
        o.tolweighted = c.tolweighted;
        const WaResult r = computeWaAll(d, o);
        expectvec(r.uhat, c.u, 1e-12, "optimum");
        expectvec(r.that, c.t, 1e-12, "tolerance");
        expectvec(r.xhat, c.xhat, 1e-11, "estimate");
        expectvec(r.xpal, c.xpal, 1e-11, "reconstruction");
        expectvec(r.crossval, c.loo, 1e-11, "leave-one-out");
        EXPECT_NEAR(r.rmse, c.rmse, 1e-12);
        EXPECT_NEAR(r.rmsep, c.rmsep, 1e-12);
        // Classical deshrinking: the estimates have the observed mean and
        // sample standard deviation.
        TarrayD x(17), xhat(17);
        for (int i = 1; i <= 16; ++i) {
            x[i] = Xfix[i - 1];
            xhat[i] = r.xhat[i];
        }
        // Both equalities follow from the deshrinking formula. With a = mean(e) - b mean(x), the
        // mean of (e - a) / b is mean(x); with b = sd(e) / sd(x), its standard deviation is sd(e)
        // / b = sd(x). They hold for either weighting.
        EXPECT_NEAR(meanvec(xhat), meanvec(x), 1e-12);
        EXPECT_NEAR(stdevvec(xhat), stdevvec(x), 1e-12);
        // Each leave-one-out value is a full run without that sample with
        // the sample as its downcore sample.
        for (int h : {1, 7, 16}) {
            auto without = rows();
            // The row is copied before the erase, which would otherwise leave nothing to append as
            // the downcore sample.
            auto row = without[static_cast<std::size_t>(h - 1)];
            without.erase(without.begin() + h - 1, without.begin() + h);
            // After the erase 18 rows are left, 15 modern and 3 downcore. Cutting to 15 drops the
            // downcore ones, so the sample left out becomes the single downcore sample and its
            // estimate is xpal[1].
            without.resize(15);
            row[0] = NA;
            without.push_back(row);
            WaResult full;
            computewa(wadata(without, 15), o, 0, &full);
            EXPECT_NEAR(full.xpal[1], r.crossval[h], 1e-12) << h;
        }
    }
}

TEST(WaCompute, ZeroToleranceTakesTheMeanOfTheOthers) {
    // Taxon 8 occurs in sample 3 only: tolerance 0. It gets the mean of the
    // other seven tolerances; the transcription does the same.
    auto r8 = rows(1);
    // Index 2 is sample 3 and column 8 is taxon 8, as column 0 holds the observed value. With one
    // occurrence the optimum equals that sample's own value, 6.0, so every squared deviation is 0
    // and the weight 1 / t^2 would be infinite.
    r8[2][8] = 5;
    const WaData d = wadata(r8, 16);
    const WaResult r = computeWaAll(d, WaOptions{});
    EXPECT_EQ(r.zerotolerance, std::vector<int>{8});
    // The other seven tolerances do not depend on taxon 8 and are those of wacases: they add up to
    // 27.7292, and 27.7292 / 7 = 3.9613.
    EXPECT_NEAR(r.that[8], 3.9613082131103323, 1e-12);
    expectvec(r.xhat,
              {2.7897533661280076, 3.124796244984273, 4.491537934302935, 4.509338976947426, 9.628323359004858,
               9.698217888483487, 11.890407704696822, 17.25671414335079, 13.836909876481267, 20.703763962929028,
               20.573667983717442, 23.559393813431736, 24.260594910225638, 25.17897403459233, 25.728941999179263,
               26.368663801544677},
              1e-11, "estimate");
    // Left out, sample 3 takes its taxon 8 with it: that run leaves it out.
    expectvec(r.crossval,
              {3.3570944358701498, 2.925529365327595, 3.7978705901925505, 4.335785281949032, 9.683991806863942,
               9.51776754827542, 11.93473492725334, 18.074224453699966, 13.890725345663476, 21.25721389960812,
               20.71258896845666, 23.77706487268867, 24.033204565337385, 25.363132815311378, 25.54803365242629,
               25.782278887983423},
              1e-11, "leave-one-out");
    // Without sample 3 the total of taxon 8 is 0, and its optimum would be 0 / 0 if the run kept
    // it. The expected value for sample 3, 3.79787, is therefore the same as in the fixture that
    // has no taxon 8.
    for (int i = 1; i <= 16; ++i) EXPECT_TRUE(std::isfinite(r.crossval[i]));
}

TEST(WaCompute, DegenerateModelsAreRefusedWithTheirCause) {
    // Three ways to lose the deshrinking line. A single modern sample is too few. Equal observed
    // values make sd(x) zero, so b = sd(e) / sd(x) has no value. In the last case the counts are
    // multiples of 1 : 2, so all three samples get the same weighted average, sd(e) and b are 0,
    // and the division by b fails.
    struct Case {
        std::vector<std::vector<double>> rows;
        int nmod;
        const char* message;
    } cases[] = {
        {{{5, 1, 2}, {NA, 2, 1}}, 1, "At least two modern samples required"},
        {{{5, 1, 2}, {5, 2, 1}, {5, 3, 3}}, 3,
         "The modern samples have no spread in their observed values: deshrinking is undefined"},
        {{{5, 1, 2}, {6, 2, 4}, {7, 3, 6}}, 3, "The initial estimates have no spread: deshrinking is undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const WaData d = wadata(c.rows, c.nmod);
        try {
            computeWaAll(d, WaOptions{});
            ADD_FAILURE() << "accepted";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Two modern samples: the full model exists, no leave-one-out run does.
    const WaResult r = computeWaAll(wadata({{5, 1, 2}, {7, 2, 1}}, 2), WaOptions{false});
    // Leaving out one of two samples leaves a single modern sample, which the full model refuses
    // with an exception. In cross-validation the same condition gives missing values instead, and
    // with no estimate at all the RMSEP is missing too.
    EXPECT_TRUE(ismissing(r.crossval[1]) && ismissing(r.crossval[2]));
    EXPECT_TRUE(ismissing(r.rmsep));
}

// A count near zero is a count: the models compute with it. The fixture of
// the modern analogue tests with a sixth taxon counted 3 in modern sample 4
// and 1e-70 in sample 9 (2 in downcore sample 1): left out, sample 4 leaves
// that taxon nothing but its near-zero count. Values from the R
// transcriptions in tests/data/calibration_nearzero.R.
std::vector<std::vector<double>> nearzerorows() {
    // The first 12 rows are modern, the last 4 downcore, and the sixth column is the added taxon.
    // The last row repeats modern sample 2, so its reconstruction has to agree with the fitted
    // value of that sample in all three models below.
    const double counts[16][6] = {{10, 2, 0, 5, 1, 0},  {12, 3, 1, 4, 0, 0},  {9, 5, 2, 3, 1, 0},  {7, 8, 2, 2, 2, 3},
                                  {5, 10, 4, 1, 2, 0},  {3, 12, 5, 1, 3, 0},  {2, 11, 8, 0, 4, 0}, {1, 9, 10, 1, 6, 0},
                                  {0, 6, 12, 2, 8, 1e-70}, {1, 4, 11, 3, 10, 0}, {0, 2, 9, 5, 12, 0}, {2, 1, 7, 6, 13, 0},
                                  {6, 9, 3, 2, 1, 2},   {1, 5, 11, 2, 9, 0},  {4, 10, 6, 1, 2, 0}, {12, 3, 1, 4, 0, 0}};
    const double env[12] = {12.5, 14.0, 15.5, 17.0, 18.2, 19.9, 21.0, 22.4, 23.8, 25.1, 26.5, 27.7};
    std::vector<std::vector<double>> out;
    for (int i = 0; i < 16; ++i) {
        std::vector<double> r{i < 12 ? env[i] : NA};
        r.insert(r.end(), counts[i], counts[i] + 6);
        out.push_back(r);
    }
    return out;
}

TEST(WaCompute, ACountNearZeroIsComputedWith) {
    const WaData d = wadata(nearzerorows(), 12);
    // In the tolerance weighted model the sixth taxon has its optimum at 17 and a tolerance that
    // is tiny but not 0, because the count of 1e-70 lies at 23.8. Its weight 1 / t^2 outweighs all
    // other taxa, so the two samples that hold a real count of it, modern sample 4 and downcore
    // sample 1, both start from 17 and are both deshrunk to 12.0751.
    struct Case {
        const char* model;
        std::function<WaResult()> run;
        std::vector<double> xhat, xpal, loo;
        double rmse, rmsep;
    } cases[] = {
        {"WA, tolerance weighted", [&] { return computeWaAll(d, WaOptions{true}); },
         {14.264214203563066, 13.944773016872514, 16.524013724251244, 12.075107943929483, 19.461807195810696,
          20.734914822856329, 22.109300543817707, 23.461019732371895, 24.546515213893528, 25.032201214662742,
          26.103994107628964, 25.34213828034185},
         {12.07510794392949, 24.737134070092551, 20.427855187996215, 13.944773016872514},
         {16.027223620387495, 14.790155100956758, 17.230906035935114, 18.381924452205084, 19.818180417062717,
          20.900425613699593, 22.223407648928845, 23.515827645712363, 25.146659853141848, 25.104503475302121,
          25.933796519857779, 24.016447143844879},
         1.8106728163087069, 1.8265454733845481},
        {"WA", [&] { return computeWaAll(d, WaOptions{false}); },
         {13.565224226514651, 12.746889610511184, 15.2153692640444, 15.926540800129116, 18.501025499050431,
          20.17529241742168, 21.936372796340162, 23.610276513032961, 25.30076527519908, 25.267426313924265,
          26.238287838954744, 25.11652944487733},
         {16.51102881783758, 25.039348302669055, 19.6862440615255, 12.746889610511184},
         {14.813107723939938, 12.53676123916598, 15.159165283674268, 18.142080366826352, 18.682940149938336,
          20.212779049806432, 21.947768332354219, 23.670537365989464, 25.570942412757162, 25.309433308750794,
          25.852843688033044, 23.679303498902222},
         1.1353936349269877, 1.6207136751208555},
        {"WA-PLS, 2 components", [&] { return computeWaplsAll(d, 2); },
         {14.670795770660304, 13.415995287652301, 15.402810209164446, 16.483291831333787, 17.687336210676925,
          19.180642751390693, 20.838278265502424, 22.870775220005012, 24.938315635541699, 25.377108047566843,
          26.91235190896596, 26.161069909246589},
         {16.533606567274191, 24.905382263964459, 18.751389013805714, 13.415995287652299},
         {15.982943277411692, 12.958990266747396, 15.389931490281423, 16.927707487473146, 17.600862893168376,
          18.951990812926553, 20.751510818233449, 22.965145854540143, 25.223790419125425, 25.438400466204264,
          27.075287786672806, 24.981475862160419},
         0.9250595694944338, 1.4356700927656905},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // The model runs here and not while the table is built, so that a failure inside it is
        // reported under the name of the model.
        const WaResult r = c.run();
        expectvec(r.xhat, c.xhat, 1e-9, "estimate");
        expectvec(r.xpal, c.xpal, 1e-9, "reconstruction");
        expectvec(r.crossval, c.loo, 1e-9, "leave-one-out");
        EXPECT_NEAR(r.rmse, c.rmse, 1e-9);
        EXPECT_NEAR(r.rmsep, c.rmsep, 1e-9);
    }
}

// The leave-one-out runs report after a first block of one run per
// thread, then in blocks of at most a fiftieth: every run once, the
// reports rising to 100. A first block of a fiftieth of 200,000 runs over
// 200,000 samples held the window for many seconds.
TEST(WaCompute, LeaveOneOutRunsReportFromTheFirstFewRuns) {
    // For 1 and 7 runs n / 50 is 0, so the block size has to be raised to one run. The two larger
    // counts give limits of 20 and 400.
    for (const int n : {1, 7, 1000, 20000}) {
        // Runs count from 1, which leaves element 0 unused. The counters are atomic because
        // several threads raise them at the same time.
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(n) + 1);
        std::atomic<int> done{0};
        std::vector<int> reports, doneatreport;
        parallelblocks(
            n,
            [&](int i) {
                runs[static_cast<std::size_t>(i)]++;
                done++;
            },
            [&](int percent) {
                // These two vectors have no lock, so the test depends on reports never overlapping
                // one another. The number of finished runs is taken at the same moment to measure
                // the blocks afterwards.
                reports.push_back(percent);
                doneatreport.push_back(done.load());
            });
        for (int i = 1; i <= n; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i << " of " << n;
        ASSERT_FALSE(reports.empty());
        // With 8 threads, for example, 20000 runs may have finished at most min(400, 8) = 8 of
        // them at the first report, and 7 runs at most max(1, 0) = 1.
        EXPECT_LE(doneatreport.front(), std::max(1, std::min(n / 50, parallelthreads()))) << n;
        EXPECT_EQ(reports.back(), 100) << n;
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << n;
        // The difference between two reports is the size of the block between them. It also shows
        // that no run of the next block starts before the report is made, since such a run could
        // push the count over the limit.
        for (std::size_t k = 1; k < doneatreport.size(); ++k) EXPECT_LE(doneatreport[k] - doneatreport[k - 1], std::max(1, n / 50));
    }
}

TEST(WaplsCompute, AgainstTheTranscriptionForOneToFiveComponents) {
    const WaData d = wadata(rows(), 16);
    for (const PlsCase& c : plscases) {
        SCOPED_TRACE(c.c);
        const WaResult r = computeWaplsAll(d, c.c);
        expectvec(r.xhat, c.f, 1e-9, "fitted");
        expectvec(r.uhat, c.uhat, 1e-9, "u hat");
        expectvec(r.xpal, c.xpal, 1e-9, "reconstruction");
        expectvec(r.crossval, c.loo, 1e-9, "leave-one-out");
        EXPECT_NEAR(r.rmse, c.rmse, 1e-9);
        EXPECT_NEAR(r.rmsep, c.rmsep, 1e-9);
        // A training sample reconstructed by the coefficients is its fitted value.
        for (int i = 1; i <= 16; ++i) {
            // No constant is added, because uhat already contains the mean. For sample 1 with one
            // component the sum of count times coefficient is 116.057 and the total is 61, which
            // gives the fitted 1.9026.
            double num = 0, den = 0;
            for (int k = 1; k <= 7; ++k) {
                num += Yfix[i - 1][k - 1] * r.uhat[k];
                den += Yfix[i - 1][k - 1];
            }
            EXPECT_NEAR(num / den, r.xhat[i], 1e-9) << i;
        }
    }
    // With one component the estimates are weighted averages of u hat.
    const WaResult one = computeWaplsAll(d, 1);
    // Downcore sample 1 written out: taxa 5 and 7 have no count in it and drop out, and 72 is its
    // total. The sum is 677.613, and 677.613 / 72 = 9.4113.
    EXPECT_NEAR(one.xpal[1], (4 * one.uhat[1] + 19 * one.uhat[2] + 29 * one.uhat[3] + 18 * one.uhat[4] + 2 * one.uhat[6]) / 72,
                1e-12);
}

TEST(WaplsCompute, SingularFullRunIsRefused) {
    // Three taxa give two scores beyond the constant: the third component
    // has nothing left to regress on.
    const WaData d = wadata({{5, 1, 2, 3}, {6, 2, 4, 1}, {7, 3, 1, 2}, {9, 4, 2, 2}, {4, 1, 1, 5}}, 5);
    // Two components must pass on the same data, which shows that the third component is what gets
    // refused and not the samples themselves.
    EXPECT_NO_THROW(computeWaplsAll(d, 2));
    try {
        computeWaplsAll(d, 3);
        ADD_FAILURE() << "accepted";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(),
                     "WA-PLS component 3: the regression on the components is singular (too many components for "
                     "these samples)");
    }
}

// ---- Windows -------------------------------------------------------------------

namespace {

// Opens either window over the filled sheet and waits for its background computation. The sheet
// has to be filled before open() is called, as execute() reads the selection.
class WaWindow : public CalibrationFixture {
protected:
    template <class W>
    QPointer<W> open() {
        // The pointer becomes null once the window is deleted, so a test that expects a refusal
        // can ask it whether the window is still there.
        QPointer<W> w = openform<W>(form.get());
        w->execute();
        settle(w);
        return w;
    }
    // The window computes in the background: the events run until it has
    // shown its results, or has closed after a refusal.
    template <class W>
    static void settle(const QPointer<W>& w) {
        QElapsedTimer t;
        // The pointer is tested again on every turn because handling events can close and delete
        // the window. The time limit turns a computation that never ends into a failure instead of
        // a hang.
        t.start();
        while (w && w->processing && t.elapsed() < endwaitms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A window that is gone counts as settled. What fails here is a window that still computes
        // when the time is up.
        ASSERT_TRUE(!w || !w->processing);
    }
};

}  // namespace

TEST_F(WaWindow, WeightedAveragingGridsLabelsAndToleranceBox) {
    fill(rows());
    QPointer<TwaForm> w = open<TwaForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->TabControl1->tabText(1), "Optima");
    const WaCase& c = wacases[0];
    EXPECT_EQ(w->rmseLabel->text(), "1.0845");
    EXPECT_EQ(w->rmsepLabel->text(), "1.4505");
    EXPECT_EQ(w->r2Label->text(), "0.9918");  // numpy.corrcoef(x, xhat)[0, 1]
    const QTableWidget* o = w->TMSFNCGridOptima;
    ASSERT_EQ(o->rowCount(), 8);
    // text and cell take the column before the row, so (o, 1, 0) is the heading of the second
    // column and (o, 2, 5) the tolerance of the fifth taxon.
    EXPECT_EQ(text(o, 0, 0), "Species");
    EXPECT_EQ(text(o, 1, 0), "Optimum");
    EXPECT_EQ(text(o, 2, 0), "Tolerance");
    EXPECT_EQ(text(o, 0, 1), "a");
    EXPECT_EQ(text(o, 1, 1), "3.487");
    EXPECT_EQ(text(o, 2, 5), "3.472");
    // One header row and the three downcore samples.
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 4);
    // The grids show rounded numbers, hence the wide tolerances: 18.2065 may differ by several
    // thousandths once it is cut to four digits. Grid row 2 is the second downcore sample,
    // c.xpal[1].
    EXPECT_NEAR(cell(w->TMSFNCGrid1, 1, 2), c.xpal[1], 1e-2);
    EXPECT_NEAR(cell(w->TMSFNCGrid2, 2, 1), c.loo[0], 1e-3);

    // Off and on again: the unweighted results, then the first ones exactly.
    const WaResult first = w->results();
    // Changing the box starts a new background run. Without the settle() after it, the checks
    // would still read the results of the previous run.
    w->tolwCheck->setChecked(false);
    settle(w);
    EXPECT_NEAR(w->results().rmsep, wacases[1].rmsep, 1e-12);
    EXPECT_EQ(w->rmseLabel->text(), "0.74008");
    w->tolwCheck->setChecked(true);
    settle(w);
    // Compared for equality and not nearness: the same options must give identical numbers however
    // the runs are spread over the threads.
    EXPECT_EQ(w->results().xhat, first.xhat);
    EXPECT_EQ(w->results().crossval, first.crossval);
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(WaWindow, ChecksOfTheSelection) {
    // Takes the rows by value, so each case changes a copy of its own.
    auto with = [](std::vector<std::vector<double>> r, auto change) {
        change(r);
        return r;
    };
    // messages lists every dialog expected, in order, and shown tells whether the window stays
    // open. The two are independent: missing downcore samples and a zero tolerance are reported
    // but the window opens all the same. The count of 4 for taxon h stands in a downcore row, so
    // its total over the modern samples is zero and the column is refused.
    struct Case {
        std::vector<std::vector<double>> rows;
        QStringList messages;
        bool shown;
    } cases[] = {
        {with(rows(), [](auto& r) { r[1] = {3.1, 0, 0, 0, 0, 0, 0, 0}; }), {"Row r2 has zero total"}, false},
        {with(rows(1), [](auto& r) { r[17][8] = 4; }), {"Column h has zero total"}, false},
        {with(rows(), [](auto& r) { r.resize(16); }), {"No downcore samples specified"}, true},
        {with(rows(), [](auto& r) { r[3][0] = NA; }), {"Modern and downcore samples must be in contiguous rows"}, false},
        {with(rows(), [](auto& r) { r[3][3] = NA; }), {"Missing value in row r4, column c"}, false},
        {with(rows(1), [](auto& r) { r[2][8] = 5; }),
         {"Zero tolerance (taxon in one sample or at one value only), given the mean tolerance of the others: h"}, true},
        // A count near zero is one; an observed value there has no spread to
        // deshrink by.
        {with(rows(), [](auto& r) { r[0][5] = 1e-70; }), {}, true},
        {with(rows(), [](auto& r) { r[5][0] = 1e-70; }), {"The values are too small to compute with."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messages.join("|").toStdString());
        // A new main form gives each case an empty sheet, so no cell of a longer case before it
        // can be left below the rows of a shorter one.
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        fill(c.rows);
        QPointer<TwaForm> w = open<TwaForm>();
        EXPECT_EQ(dialogs().texts(), c.messages);
        // A window that closes itself is deleted by a posted event. Sending those events here
        // makes the pointer null before it is tested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(!w.isNull() && w->isVisible(), c.shown);
        // Sixteen rows occur in one case alone, the one cut down to the modern samples.
        if (c.shown && c.rows.size() == 16) {
            // No downcore samples: the header row alone, the rest as usual.
            EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1);
            EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 17);
        }
        if (!w.isNull()) w->close();
    }
}

TEST_F(WaWindow, WaplsComponentsAndARefusedCountKeepsTheResults) {
    fill(rows());
    QPointer<TwaPLSForm> w = open<TwaPLSForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(text(w->TMSFNCGridOptima, 1, 0), "u hat");
    EXPECT_EQ(w->rmseLabel->text(), "0.73976");
    w->ncompSpin->setValue(3);
    settle(w);
    // Entry 2 is the model with three components.
    expectvec(w->results().crossval, plscases[2].loo, 1e-9, "leave-one-out");
    EXPECT_EQ(w->rmsepLabel->text(), "0.72885");
    // Going back to one component must bring back the first label, so nothing of the larger model
    // may stay behind in the window.
    w->ncompSpin->setValue(1);
    settle(w);
    EXPECT_EQ(w->rmseLabel->text(), "0.73976");
    w->close();

    // Too many components for five samples of three taxa: the message, the
    // box back at the count the results were made with.
    form = std::make_unique<TmainForm>();
    // The five modern samples of the singular case above with one downcore sample added, so two
    // components work and the third is refused.
    fill({{5, 1, 2, 3}, {6, 2, 4, 1}, {7, 3, 1, 2}, {9, 4, 2, 2}, {4, 1, 1, 5}, {NA, 2, 2, 2}});
    w = open<TwaPLSForm>();
    w->ncompSpin->setValue(2);
    settle(w);
    const WaResult two = w->results();
    const QString rmse = w->rmseLabel->text();
    // Cleared so that what is counted below comes from the refused change alone.
    dialogs().clear();
    w->ncompSpin->setValue(3);
    settle(w);
    // Exactly one message: putting the box back to 2 must not start another run that reports
    // again. The test stops here otherwise, because the next line reads the first text.
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts()[0].startsWith("WA-PLS component 3"));
    EXPECT_EQ(w->ncompSpin->value(), 2);
    EXPECT_EQ(w->results().xhat, two.xhat);
    EXPECT_EQ(w->rmseLabel->text(), rmse);
    w->close();
}

// The leave-one-out runs of many samples go on in the background: a Stop
// leaves the window with the results, labels and component count it had.
TEST_F(WaWindow, StopKeepsTheWaplsResultsAsTheyWere) {
    std::vector<std::vector<double>> many;
    // So many samples keep the leave-one-out runs busy long enough for the Stop button to be
    // clicked while they are still going on.
    for (int i = 0; i < 4000; ++i) {
        // The remainder runs over 0 to 100, so the observed values lie between 10.0 and 20.0. For
        // i = 1 it is 37, which gives 13.7.
        std::vector<double> r{10 + (i * 37 % 101) / 10.0};
        // Each count lies between 1 and 17, so no row or column total can be zero and the data is
        // not refused. For i = 1 the first three counts are 4, 6 and 10.
        for (int k = 0; k < 6; ++k) r.push_back(1 + (i * (k + 3) + k * k) % 17);
        many.push_back(r);
    }
    many.push_back({NA, 2, 3, 4, 5, 6, 7});
    // The sheet needs room for 4001 rows before it is filled.
    form->currentSheet().setRowCount(4100);
    fill(many);
    QPointer<TwaPLSForm> w = open<TwaPLSForm>();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    const WaResult before = w->results();
    // Row 1 of column 2 is the leave-one-out value of the first sample. Grid and label are noted
    // as text, to be compared exactly after the Stop.
    const QString rmsep = w->rmsepLabel->text(), cell = text(w->TMSFNCGrid2, 2, 1);
    ASSERT_FALSE(rmsep.isEmpty());
    w->ncompSpin->setValue(2);
    // Were the run already over at this point, the click on Stop would test nothing. The check
    // also shows that the window is marked as computing before setValue() returns.
    ASSERT_TRUE(w->processing);
    // The box is locked during a run, so no second component count can be chosen until the first
    // run has ended or been stopped.
    EXPECT_FALSE(w->ncompSpin->isEnabled());
    w->stopButton->click();
    settle(w);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // The count goes back to that of the results still on view, as it does after a refusal, but
    // here without a message.
    EXPECT_EQ(w->ncompSpin->value(), 1);
    EXPECT_TRUE(w->ncompSpin->isEnabled());
    EXPECT_EQ(w->results().crossval, before.crossval);
    EXPECT_EQ(w->rmsepLabel->text(), rmsep);
    EXPECT_EQ(text(w->TMSFNCGrid2, 2, 1), cell);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}
