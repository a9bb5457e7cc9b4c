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
    // All values equal: no normal group can have a spread; the fit fails
    // and the tables are emptied.
    dialogs().clear();
    fill(5, {3, 3, 3, 3, 3});
    w->execute();
    EXPECT_TRUE(dialogs().texts().contains("Mixture analysis failed - distribution is too far from model"));
    EXPECT_TRUE(w->fit().failed);
    EXPECT_EQ(w->lhoodLabel->text(), "-");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 1);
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
