#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/fitting/mixtureUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/rtlrandom.h"
#include "sheetfill.h"
#include "platform/eventloop.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// round(5 + 0.9 sin(1.3 i) + 0.4 cos(2.1 i^2), 2), i = 1..20, then
// round(12 + 1.5 sin(0.7 j) + 0.6 cos(1.9 j^2), 2), j = 1..25 (R 4.2).
const std::vector<double> twogroups = {
    5.67,  5.26,  4.78,  3.97,  4.95,  6.29,  5.00,  3.95,  4.67,  5.02,  5.52,  5.37,  3.77,  4.06,  5.67,
    5.47,  4.57,  4.01,  4.40,  5.54,  12.77, 13.63, 13.19, 12.82, 10.92, 11.15, 10.77, 10.69, 11.43, 13.03,
    12.98, 12.71, 12.95, 11.38, 11.26, 10.02, 10.61, 12.64, 13.31, 14.06, 12.90, 12.08, 12.01, 10.93, 11.14};

TarrayD arr(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

// The factor 1/sqrt(2 pi) the normal kernels leave out, over N values.
double normalconstant(int N) { return N * std::log(std::sqrt(2 * M_PI)); }

// The generated series of tests/data/mixture_series.csv: two modes, a step
// and one value, 250, twenty times the others.
std::vector<double> seriesvalues() {
    std::vector<double> v;
    for (const auto& r : test::csvrows("mixture_series.csv")) v.push_back(r[0]);
    return v;
}

// Rib densities of 60 ammonites and counts of a foraminifer in 60 samples
// (the tables of tests/data/mixture_reference.R).
const std::vector<double> ribs = {
    9.46,  13.12, 9.06,  14.39, 10.96, 15.19, 9.84,  13.99, 11.35, 10.59, 11.3,  10.31, 14.76, 10.49, 10.99,
    14.2,  11.01, 13.05, 14.04, 8.53,  20.51, 15.42, 15.31, 18.48, 17.84, 19.79, 17.9,  16.35, 21.46, 13.54,
    21.03, 16.95, 21.34, 21.6,  15.15, 14.45, 22.15, 17.68, 18.61, 20.12, 23.5,  22.12, 24.75, 23.82, 23.39,
    24.65, 23.6,  27.85, 25.16, 24.1,  24.93, 22.9,  24.07, 22.02, 24.25, 22.65, 21.7,  23.86, 23.62, 23.83};
const std::vector<double> counts = {22, 29, 30, 65, 16,  47,  10, 9,   17,  152, 39,  71, 53, 15, 0,
                                    4,  0,  23, 40, 86,  25,  531, 519, 0,  341, 103, 44, 5,  3,  0,
                                    356, 179, 55, 253, 2, 3,  75,  281, 3,   0,  5,   2,  4,  0,  0,
                                    28, 39, 10, 0,  13,  0,   3,  14,  15,  13, 4,   13, 37, 6,  10};

// The groups of a fit in the order of their means.
std::vector<int> bymean(const MixtureFit& f) {
    std::vector<int> order(static_cast<std::size_t>(f.g));
    for (int i = 1; i <= f.g; ++i) order[static_cast<std::size_t>(i - 1)] = i;
    std::sort(order.begin(), order.end(), [&f](int a, int b) { return f.mk[a] < f.mk[b]; });
    return order;
}

}  // namespace

TEST(FittingMixture, NormalLogLikelihoodMatchesMclust) {
    // R 4.2, mclust 6.0: Mclust(x, G=g, modelNames="V")$loglik; the window
    // reports it without the constant N ln sqrt(2 pi).
    rtlRandSeed(3);
    const MixtureFit one = fitmixture(arr(twogroups), 45, MixtureModel::Normal, 1);
    ASSERT_FALSE(one.failed);
    EXPECT_NEAR(one.logl - normalconstant(45), -122.4645905904, 1e-3);
    // One group: the mean and the standard deviation with divisor N.
    EXPECT_NEAR(one.mk[1], 8.873778, 1e-6);
    EXPECT_NEAR(one.sk[1], 3.67847, 1e-5);
    EXPECT_DOUBLE_EQ(one.pk[1], 1.0);
    const MixtureFit two = fitmixture(arr(twogroups), 45, MixtureModel::Normal, 2);
    ASSERT_FALSE(two.failed);
    EXPECT_NEAR(two.logl - normalconstant(45), -89.6811309580, 1e-3);
    const int lower = two.mk[1] < two.mk[2] ? 1 : 2, upper = 3 - lower;
    EXPECT_NEAR(two.mk[lower], 4.8970, 1e-3);
    EXPECT_NEAR(two.mk[upper], 12.0552, 1e-3);
    EXPECT_NEAR(two.pk[lower], 0.4444443, 1e-4);
    // AICc with k = 3g - 1 = 5 parameters; none when N - k - 1 <= 0 (five
    // values), while the exponential's k = 2g - 1 = 3 leaves one.
    EXPECT_NEAR(two.aicc(), 10 - 2 * two.logl + 60.0 / 39, 1e-12);
    MixtureFit small;
    small.N = 5;
    small.g = 2;
    EXPECT_EQ(small.aicc(), MISSING);
    small.model = MixtureModel::Exponential;
    EXPECT_DOUBLE_EQ(small.aicc(), 6 + 24.0);
}

TEST(FittingMixture, PoissonKernelAtEveryValue) {
    // /usr/bin/python3, NumPy 1.24: EM on values 0, 2, 5, 9 with counts 3, 9,
    // 8, 7, kernels mu^x e^-mu, from six starts to |change| < 1e-13; the best
    // log-likelihood 68.11166279482242 at proportions 0.43084477948640987,
    // 0.5691552205135902 and means 1.7063008707249692, 6.58226530139867.
    std::vector<double> v;
    const double values[] = {0, 2, 5, 9};
    const int counts[] = {3, 9, 8, 7};
    for (int k = 0; k < 4; ++k) v.insert(v.end(), static_cast<std::size_t>(counts[k]), values[k]);
    rtlRandSeed(5);
    const MixtureFit f = fitmixture(arr(v), 27, MixtureModel::Poisson, 2);
    ASSERT_FALSE(f.failed);
    EXPECT_NEAR(f.logl, 68.11166279482242, 1e-4);
    const int lower = f.mk[1] < f.mk[2] ? 1 : 2, upper = 3 - lower;
    EXPECT_NEAR(f.mk[lower], 1.7063008707249692, 2e-3);
    EXPECT_NEAR(f.mk[upper], 6.58226530139867, 2e-3);
    EXPECT_NEAR(f.pk[lower], 0.43084477948640987, 1e-3);
    // The assignments' density: e^(v ln mu - mu - ln v!) p.
    EXPECT_NEAR(mixturedensity(MixtureModel::Poisson, 0.5, 2.0, 0, 3), 0.5 * 8 * std::exp(-2.0) / 6, 1e-15);
}

TEST(FittingMixture, FitsMatchRFromEveryStreamState) {
    // tests/data/mixture_reference.R (R 4.2, mixtools 2.0): the best of 200
    // starts of an EM in logarithms, the normal ones polished by
    // normalmixEM(x, lambda, mu, sigma, epsilon = 1e-12). Its log-likelihoods
    // hold the terms the window leaves out: N ln sqrt(2 pi) of the normal
    // (also of the log-normal, fitted as the normal of ln x), sum(lfactorial(x))
    // = 15815.9729658425 of the Poisson. The fit must come out the same from
    // any state of the shared stream: before, the log-normal of the series
    // failed from seeds 2, 4, 5, 6, 7 and 9 (every run's shares turned 0/0
    // at 250) and the Poisson from every seed (its kernels overflowed).
    std::vector<double> petal;
    const auto iris = test::csvrows("iris.csv");
    for (std::size_t r = 1; r < iris.size(); ++r) petal.push_back(iris[r][2]);
    const double lfact = 15815.9729658425;
    struct Case {
        const char* what;
        std::vector<double> values;
        MixtureModel model;
        double loglik, omitted;
        std::vector<double> p, mu, sd;
        double tol;  // of the parameters: the window stops at a change of 1e-5 in the log-likelihood
    };
    const std::vector<Case> cases = {
        {"series, log-normal", seriesvalues(), MixtureModel::Lognormal, -50.1970832503, normalconstant(180),
         {0.35002425, 0.64997575}, {2.31539172, 2.62556457}, {0.10465202, 0.38538264}, 1e-3},
        {"iris petal length, normal", petal, MixtureModel::Normal, -200.5787589709, normalconstant(150),
         {0.33311094, 0.66688906}, {1.46174979, 4.90497646}, {0.17165658, 0.82321767}, 1e-5},
        {"rib density, normal", ribs, MixtureModel::Normal, -174.8880725927, normalconstant(60),
         {0.54447626, 0.45552374}, {13.75393079, 23.04156076}, {3.13921526, 1.79694396}, 5e-3},
        {"counts, Poisson", counts, MixtureModel::Poisson, -1044.5869587740, lfact, {0.86666667, 0.13333333},
         {21.34615385, 326.50000000}, {}, 1e-6},
    };
    for (const Case& c : cases)
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            rtlRandSeed(seed);
            const int N = static_cast<int>(c.values.size());
            const MixtureFit f = fitmixture(arr(c.values), N, c.model, 2);
            ASSERT_FALSE(f.failed) << f.failure;
            EXPECT_TRUE(f.failure.empty());
            EXPECT_NEAR(f.logl - c.omitted, c.loglik, 1e-4);
            const std::vector<int> order = bymean(f);
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_NEAR(f.pk[order[k]], c.p[k], c.tol);
                EXPECT_NEAR(f.mk[order[k]], c.mu[k], c.tol * std::max(1.0, c.mu[k]));
                if (!c.sd.empty()) {
                    EXPECT_NEAR(f.sk[order[k]], c.sd[k], c.tol);
                }
            }
        }
}

TEST(FittingMixture, OnePoissonGroupIsTheMeanAtAnySize) {
    // One group: the mean, and the log-likelihood sum(x) ln(mean) - N mean
    // without the ln x! terms; values up to 531 overflowed the kernels'
    // e^(x ln mu) before.
    double sum = 0;
    for (double x : counts) sum += x;
    const double mean = sum / 60;
    const MixtureFit f = fitmixture(arr(counts), 60, MixtureModel::Poisson, 1);
    ASSERT_FALSE(f.failed) << f.failure;
    EXPECT_NEAR(f.mk[1], mean, 1e-9 * mean);
    EXPECT_NEAR(f.logl, sum * std::log(mean) - 60 * mean, 1e-9 * std::fabs(f.logl));
}

TEST(FittingMixture, FitsThatCannotBeMadeSayWhy) {
    // The series under two normal groups: a group that takes the value 250
    // narrows onto it without bound, from every start (the R script's EM
    // kept no run of 200 either). Before, a run that ended in NaNs or in a
    // shrunken group was shown as a fit from most seeds, and from some seeds
    // the window failed without a reason.
    const std::vector<double> series = seriesvalues();
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        rtlRandSeed(seed);
        const MixtureFit f = fitmixture(arr(series), 180, MixtureModel::Normal, 2);
        EXPECT_TRUE(f.failed) << "seed " << seed;
        EXPECT_EQ(f.failure,
                  "The fit did not converge: from each of 100 random starts a group shrank onto a single value, such as 250");
    }
    // What no start can mend.
    const struct {
        std::vector<double> values;
        MixtureModel model;
        int g;
        const char* failure;
    } cases[] = {
        {{3, 3, 3, 3, 3}, MixtureModel::Normal, 1, "All values are equal: a group needs values that differ"},
        {{3, 3, 3, 3, 3}, MixtureModel::Lognormal, 2, "All values are equal: a group needs values that differ"},
        {{1, 1, 2, 2, 3}, MixtureModel::Normal, 4, "4 groups need at least 4 different values; there are 3"},
        {{2, 2, 2, 2, 2}, MixtureModel::Poisson, 2, "2 groups need at least 2 different values; there are 1"},
        {{-1, 0, 1, 2, 3}, MixtureModel::Poisson, 1, "Poisson values must be 0 or more, and not all 0"},
        {{0, 0, 0, 0, 0}, MixtureModel::Exponential, 1, "Exponential values must be 0 or more, and not all 0"},
        // An exponential group narrows onto the zeros as a normal one does.
        {{0, 0, 0, 0, 0, 0, 1, 2, 4, 8}, MixtureModel::Exponential, 3,
         "The fit did not converge: from each of 100 random starts a group shrank onto a single value, such as 0"},
    };
    for (const auto& c : cases) {
        const MixtureFit f = fitmixture(arr(c.values), static_cast<int>(c.values.size()), c.model, c.g);
        EXPECT_TRUE(f.failed) << c.failure;
        EXPECT_EQ(f.failure, c.failure);
    }
    // One Poisson group of equal values is a fit.
    const MixtureFit one = fitmixture(arr({2, 2, 2, 2, 2}), 5, MixtureModel::Poisson, 1);
    ASSERT_FALSE(one.failed);
    EXPECT_DOUBLE_EQ(one.mk[1], 2);
}

TEST(FittingMixture, DistinctValuesFaultsAndTheIterationCap) {
    const MixtureData d = mixturedata(arr({1, 1, 2, 2, 2}), 5, MixtureModel::Normal);
    ASSERT_EQ(d.m, 2);
    EXPECT_EQ(d.x[1], 1);
    EXPECT_EQ(d.x[2], 2);
    EXPECT_EQ(d.n[1], 2);
    EXPECT_EQ(d.n[2], 3);
    // A tolerance that no change can meet: the run stops at the cap, fault
    // free, with its last log-likelihood.
    TarrayD sorted = arr(twogroups);
    std::sort(sorted.data() + 1, sorted.data() + 46);
    const MixtureData two = mixturedata(sorted, 45, MixtureModel::Normal);
    TarrayD alpha = TarrayD::fromValues({0.5, 0.5}), mu = TarrayD::fromValues({5, 12}),
            sigma = TarrayD::fromValues({1, 1});
    double logl = 0;
    int counter = 0, ifault = -1;
    mixture(two, MixtureModel::Normal, 2, 45, -1.0, alpha, mu, sigma, logl, counter, ifault);
    EXPECT_EQ(counter, mixturecap);
    EXPECT_EQ(ifault, 0);
    EXPECT_TRUE(std::isfinite(logl));
    // Equal means and deviations at the start: fault 9 before any step.
    alpha = TarrayD::fromValues({0.5, 0.5});
    mu = TarrayD::fromValues({1.5, 1.5});
    sigma = TarrayD::fromValues({0.3, 0.3});
    mixture(d, MixtureModel::Normal, 2, 5, 1e-5, alpha, mu, sigma, logl, counter, ifault);
    EXPECT_EQ(ifault, equalgroupsFault);
    EXPECT_EQ(counter, 1);
}

TEST(FittingMixture, ALongRunTicksAboutEveryMillionKernels) {
    // 2,000 distinct values in 500 groups: a million kernels per
    // iteration, so the window's events run at every iteration; a stop
    // thrown from the tick ends the run there.
    const int m = 2000, g = 500;
    TarrayD v(static_cast<std::size_t>(m) + 1);
    for (int i = 1; i <= m; ++i) v[i] = i;
    const MixtureData d = mixturedata(v, m, MixtureModel::Normal);
    ASSERT_EQ(d.m, m);
    TarrayD alpha(static_cast<std::size_t>(g) + 1), mu(alpha.length()), sigma(alpha.length());
    for (int i = 1; i <= g; ++i) {
        alpha[i] = 1.0 / g;
        mu[i] = 4.0 * i - 2;
        sigma[i] = 3;
    }
    double logl = 0;
    int counter = 0, ifault = -1, ticks = 0;
    EXPECT_THROW(mixture(d, MixtureModel::Normal, g, m, -1.0, alpha, mu, sigma, logl, counter, ifault,
                         [&] {
                             if (++ticks == 3) throw ComputationStopped();
                         }),
                 ComputationStopped);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(counter, 3);
}

// ---- The window ----------------------------------------------------------------------

using MixtureWindow = test::SheetWindowTest;

TEST_F(MixtureWindow, FitsShowsTablesAndHistogram) {
    fill(4, twogroups);
    for (int i = 0; i < 45; ++i) form->currentSheet().setCell(3, 3 + i, "s" + std::to_string(i + 1));
    select(4, 4, 45);
    auto* w = openform<TmixtureForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_NEAR(w->fit().logl - normalconstant(45), -89.6811309580, 1e-3);
    EXPECT_EQ(w->lhoodLabel->text(), form->myfloat(w->fit().logl, 4, 2));
    EXPECT_EQ(w->akaLabel->text(), form->myfloat(w->fit().aicc(), 4, 2));
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 3);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 0), "Stdev");
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 46);
    EXPECT_EQ(w->TMSFNCGrid2->columnCount(), 4);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 3, 0), "Max group");
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 21), "s21");
    const int high = w->fit().mk[1] > w->fit().mk[2] ? 1 : 2;
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 3, 21), QString::number(high));  // 12.77 belongs to the upper group
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ylabeltext, "Frequency");
    const std::size_t objects = g->grobjects.size();  // bars and two curves
    EXPECT_GT(objects, 2u);

    // Bins and the histogram's start act on the plot alone; the start box
    // acts when editing ends.
    const MixtureFit before = w->fit();
    w->binsSpin->setValue(4);
    w->startEdit->setText("2");
    emit w->startEdit->textEdited("2");
    emit w->startEdit->editingFinished();
    EXPECT_EQ(w->startEdit->text(), form->myfloat(2.0, 4, 2));
    EXPECT_EQ(w->fit().logl, before.logl);

    // Exponential: two columns; one group of five values with N - k - 1 <= 0
    // has no AICc.
    w->modelCombo->setCurrentIndex(1);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 2);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "Mean");
    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Frequency");

    // A refit lets the event loop run in the busy state: the model and
    // group boxes are disabled and the window will not close meanwhile.
    // A timer of this scope: were the refit to run no events, it must not
    // fire later into a finished test.
    bool busy = false, boxes = true;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
        busy = w->processing;
        boxes = w->groupSpin->isEnabled() || w->modelCombo->isEnabled();
    });
    look.start(0);
    w->groupSpin->setValue(3);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(boxes);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->groupSpin->isEnabled());
    EXPECT_EQ(w->fit().g, 3);
    EXPECT_TRUE(w->close());
}

TEST_F(MixtureWindow, RefusalsAndFailures) {
    auto* w = openform<TmixtureForm>(form.get());
    fill(4, {1, 2, 3, 4});
    fill(5, {1, 2, 3, 4, 5});
    select(4, 5, 5);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    dialogs().clear();
    select(4, 4, 4);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than 4 values must be given"}));
    dialogs().clear();
    select(5, 5, 5);
    w->execute();
    ASSERT_TRUE(w->isVisible());
    // Log-normal needs positive values: refused, the shown fit stays.
    dialogs().clear();
    fill(5, {0, 2, 3, 4, 5});
    w->execute();
    const MixtureFit shown = w->fit();
    w->modelCombo->setCurrentIndex(3);
    EXPECT_EQ(dialogs().texts(), QStringList({"Log-normal values must be positive"}));
    EXPECT_EQ(w->modelCombo->currentIndex(), 0);
    EXPECT_EQ(w->fit().logl, shown.logl);
    // All values equal: no normal group can have a spread; the fit fails,
    // says why in a message and beside the plot, and the tables are emptied.
    dialogs().clear();
    fill(5, {3, 3, 3, 3, 3});
    w->execute();
    const QString why = "Mixture analysis failed - distribution is too far from model\n"
                        "All values are equal: a group needs values that differ";
    EXPECT_TRUE(dialogs().texts().contains(why)) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->fit().failed);
    EXPECT_EQ(w->statusLabel->text(), why);
    EXPECT_EQ(w->lhoodLabel->text(), "-");
    EXPECT_EQ(w->akaLabel->text(), "-");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 1);
}

namespace {
int curves(TmixtureForm* w) {
    const grcontextP g = w->PaintBox1->grc();
    return g ? static_cast<int>(std::count_if(g->grobjects.begin(), g->grobjects.end(),
                                              [](const grobject& o) { return o.otyp == otype::Polyline; }))
             : -1;
}
}  // namespace

TEST_F(MixtureWindow, AFitThatFailsFromEveryStartSaysWhyAndShowsNoCurves) {
    // The flipped view of the generated series: two normal groups cannot be
    // fitted (one shrinks onto 250), whatever ran on the stream before.
    fill(4, seriesvalues());
    select(4, 4, 180);
    auto* w = openform<TmixtureForm>(form.get());
    w->flipCheck->setChecked(true);
    rtlRandSeed(2);
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const QString why =
        "Mixture analysis failed - distribution is too far from model\n"
        "The fit did not converge: from each of 100 random starts a group shrank onto a single value, such as 250";
    EXPECT_EQ(dialogs().texts(), QStringList({why}));
    EXPECT_EQ(w->statusLabel->text(), why);
    EXPECT_TRUE(w->statusLabel->isVisible());
    EXPECT_EQ(w->lhoodLabel->text(), "-");
    EXPECT_EQ(w->akaLabel->text(), "-");
    EXPECT_EQ(curves(w), 0);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1);
    // The log-normal of the same values fits: two curves, a likelihood, and
    // the reason is gone.
    dialogs().clear();
    w->modelCombo->setCurrentIndex(3);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_FALSE(w->fit().failed);
    EXPECT_FALSE(w->statusLabel->isVisible());
    EXPECT_EQ(w->lhoodLabel->text(), form->myfloat(w->fit().logl, 4, 2));
    EXPECT_EQ(curves(w), 2);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 3);
}

TEST_F(MixtureWindow, AStoppedFitOfNewDataKeepsTheOldDataWithTheirFit) {
    fill(4, twogroups);
    select(4, 4, 45);
    auto* w = openform<TmixtureForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const MixtureFit before = w->fit();
    ASSERT_EQ(w->TMSFNCGrid2->rowCount(), 46);
    // New data whose fit is stopped as it starts: neither the tables nor
    // the plot may pair the old fit with the new values.
    fill(5, {1, 2, 3, 4, 5, 6, 7, 8});
    select(5, 5, 10);
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [] { requeststop(); });
    stop.start(0);
    w->execute();
    withdrawstop();
    EXPECT_FALSE(w->processing);
    EXPECT_EQ(w->fit().logl, before.logl);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 46);
    // The plot redrawn now shows the data the fit belongs to.
    w->binsSpin->setValue(w->binsSpin->value() + 1);
    EXPECT_EQ(w->fit().logl, before.logl);
    w->groupSpin->setValue(1);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 46);
}


