// The simple smoothers window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <vector>

#include "analyses/timeseries/smoothUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// round(3 sin(0.4 i) + cos(2.3 i^1.1) + 0.1 i, 3), i = 1..30.
const std::vector<double> x30 = {0.602,  2.568,  3.248,  2.984, 3.816, 1.93,  2.464, -0.164, 0.366,  -2.047,
                                 -1.016, -2.465, -0.763, -0.962, 0.979, 1.813, 3.112, 4.474,  4.287,  5.69,
                                 3.779,  4.937,  1.976,  2.776, 0.167, 0.524, -0.293, -0.463, 1.096,  0.484};

TarrayD smooth(Smoother s, int points, double alpha = 0.5, double lambda = 1, int search = 7) {
    SmoothOptions o;
    o.smoother = s;
    o.points = points;
    o.alpha = alpha;
    o.lambda = lambda;
    o.search = search;
    return smoothseries(TarrayD::fromRange(x30.begin(), x30.end()), 30, o);
}

}  // namespace

TEST(TimeseriesSmooth, InteriorValuesMatchScipy) {
    // SciPy 1.10 at positions 4, 10, 17, 27: scipy.signal.savgol_filter(x,
    // N, d); scipy.ndimage.gaussian_filter1d(x, (h+1)/5, truncate=5h/(h+1));
    // scipy.signal.medfilt(x, m); scipy.ndimage.uniform_filter1d(x, m).
    const int at[] = {4, 10, 17, 27};
    struct Case { Smoother s; int m; double y[4]; };
    const Case cases[] = {
        {Smoother::SavitzkyGolay2, 5, {3.485771428571427, -0.9917714285714281, 3.215714285714284, -0.22965714285714284}},
        {Smoother::SavitzkyGolay4, 7, {3.4679393939393934, -0.9936450216450222, 3.2244891774891786, -0.23981818181818204}},
        {Smoother::Gaussian, 5, {3.161642510144935, -1.4731738088563349, 3.1199695623342345, -0.181160574640515}},
        {Smoother::MovingMedian, 5, {2.984, -1.016, 3.112, 0.167}},
        {Smoother::MovingAverage, 5, {2.9092000000000002, -1.0652000000000001, 2.933, 0.20619999999999977}},
    };
    for (const Case& c : cases) {
        const TarrayD y = smooth(c.s, c.m);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(y[at[k]], c.y[k], 1e-12) << static_cast<int>(c.s) << " " << at[k];
    }
    // Nine points reach four positions out: interior from 5 to 26.
    const TarrayD g9 = smooth(Smoother::Gaussian, 9);
    const struct { int i; double y; } gauss9[] = {
        {6, 2.457883027557325}, {10, -1.1081932507774543}, {17, 3.0684613073800002}, {25, 0.9764769706813129}};
    for (const auto& c : gauss9) EXPECT_NEAR(g9[c.i], c.y, 1e-12) << c.i;
    // Savitzky-Golay 4 with 3 points uses 5: a quartic through 5 points is
    // the data itself.
    const TarrayD id = smooth(Smoother::SavitzkyGolay4, 3);
    EXPECT_NEAR(id[10], x30[9], 1e-12);
}

TEST(TimeseriesSmooth, ExponentialAndNonLocalMeans) {
    // scipy.signal.lfilter([1 - a], [1, -a], x, zi=[a x0]), a = 0.7.
    const TarrayD ar = smooth(Smoother::AR1, 3, 0.7);
    const struct { int i; double y; } ar1[] = {{1, 0.602}, {2, 1.1918}, {10, 0.27789234903799964}, {30, 0.7047763599539033}};
    for (const auto& c : ar1) EXPECT_NEAR(ar[c.i], c.y, 1e-12);
    EXPECT_NEAR(smooth(Smoother::AR1, 3, 0.0)[17], x30[16], 1e-15);

    // Non-local means, m = 5, S = 7, lambda = 0.8, from a NumPy transcription
    // of its patch-distance weights; the first P + 1 and last P positions
    // take the moving average.
    const TarrayD nl = smooth(Smoother::NonLocalMeans, 5, 0.5, 0.8, 7);
    const struct { int i; double y; } nlm[] = {{4, 2.7544693018408006}, {10, -1.7594751031277747},
                                               {17, 3.254947720108293}, {28, 0.1405927652759163},
                                               {1, 2.1393333333333335}, {30, 0.37233333333333335}};
    for (const auto& c : nlm) EXPECT_NEAR(nl[c.i], c.y, 1e-12) << c.i;
}

TEST(TimeseriesSmooth, EndsGapsAndKernels) {
    SmoothOptions o;
    o.points = 3;
    TarrayD y = smoothseries(TarrayD::fromValues({1, 2, 3, 4}), 4, o);
    EXPECT_DOUBLE_EQ(y[1], 1.5);
    EXPECT_DOUBLE_EQ(y[2], 2.0);
    EXPECT_DOUBLE_EQ(y[4], 3.5);
    // A gap stays a gap and is skipped by its neighbours.
    y = smoothseries(TarrayD::fromValues({1, 2, MISSING, 4, 5}), 5, o);
    EXPECT_EQ(y[3], MISSING);
    EXPECT_DOUBLE_EQ(y[2], 1.5);
    // Savitzky-Golay 2 reproduces a quadratic away from the ends.
    o.smoother = Smoother::SavitzkyGolay2;
    o.points = 5;
    TarrayD q(13);
    for (int i = 1; i <= 12; ++i) q[i] = 0.5 * i * i - 3 * i + 2;
    y = smoothseries(q, 12, o);
    for (int i = 3; i <= 10; ++i) EXPECT_NEAR(y[i], q[i], 1e-10);
    // An even Points value acts as the next odd one.
    o.smoother = Smoother::MovingAverage;
    o.points = 4;
    y = smoothseries(TarrayD::fromValues({1, 2, 3, 4, 5, 6, 7}), 7, o);
    EXPECT_DOUBLE_EQ(y[4], 4.0);
    // A series shorter than 2P + 2 has no inner positions for non-local means.
    o.smoother = Smoother::NonLocalMeans;
    o.points = 5;
    y = smoothseries(TarrayD::fromValues({1, 4, 2, 8, 5}), 5, o);
    EXPECT_DOUBLE_EQ(y[3], 4.0);
}

using SmoothWindow = test::SheetWindowTest;

TEST_F(SmoothWindow, OptionsLambdaAndGrid) {
    std::vector<double> v = x30;
    v[5] = NAN;
    fill(4, v);
    fill(5, {1, 2});
    auto* w = openform<TsmoothForm>(form.get());
    select(5, 5, 2);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 3 values must be given"});
    dialogs().clear();
    select(4, 4, 30);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->avnSpin->value(), 3);
    EXPECT_EQ(w->avnSpin->maximum(), 15);
    EXPECT_EQ(w->lambdaEdit->text(), form->myfloat((5.69 + 2.465) * 0.1, 3, 2));
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 30);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 5), "?");
    // A plain list: its first value is no caption.
    EXPECT_FALSE(w->TMSFNCGrid1->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(w->alphaSpin->isEnabled());
    w->filtertypeCombo->setCurrentIndex(3);
    EXPECT_TRUE(w->alphaSpin->isEnabled());
    EXPECT_FALSE(w->avnSpin->isEnabled());
    EXPECT_DOUBLE_EQ(w->smoothed()[7], 0.5 * w->smoothed()[5] + 0.5 * 2.464);  // across the gap

    w->filtertypeCombo->setCurrentIndex(6);
    EXPECT_TRUE(w->lambdaEdit->isEnabled());
    const TarrayD before = w->smoothed();
    w->lambdaEdit->setText("abc");
    emit w->lambdaEdit->textEdited("abc");
    emit w->lambdaEdit->editingFinished();
    EXPECT_EQ(dialogs().texts(), QStringList{"Illegal value for lambda"});
    // The last valid lambda stays in force for other changes.
    w->searchSpin->setValue(9);
    w->searchSpin->setValue(7);
    EXPECT_EQ(w->smoothed(), before);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_TRUE(w->PaintBox1->grc()->axes);
}

// The curve's axes are named: the row number and the series by its
// column's name, changing places with the axes.
TEST_F(SmoothWindow, AxesNameTheRowNumberAndTheSeries) {
    fill(4, x30);
    form->currentSheet().setCell(4, 2, "d18O");
    auto* w = openform<TsmoothForm>(form.get());
    select(4, 4, 30);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "i");
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "d18O");
    w->flipCheck->setChecked(true);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "d18O");
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "i");
}
