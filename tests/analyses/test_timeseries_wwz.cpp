#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <cmath>
#include <vector>

#include "analyses/timeseries/waveletunequalUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/geometry.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The references' series: t_i = i + 0.3 sin(1.7 i), x_i = sin(2 pi t_i / 15)
// + 0.5 cos(0.37 i^2) + 0.01 t_i, i = 1..200, x with its least-squares line
// on t removed.
void unevenseries(TarrayD& t, TarrayD& x) {
    const int n = 200;
    t = TarrayD(n + 1);
    x = TarrayD(n + 1);
    for (int i = 1; i <= n; ++i) {
        t[i] = i + 0.3 * std::sin(1.7 * i);
        x[i] = std::sin(2 * M_PI * t[i] / 15.0) + 0.5 * std::cos(0.37 * i * i) + 0.01 * t[i];
    }
    detrendvec(t, x, n);
}

}  // namespace

TEST(TimeseriesWwz, ZMatchesWeightedLeastSquares) {
    // /usr/bin/python3, NumPy 1.24: for each cell the weights
    // w = exp(-(2 pi f (t - tau))^2 / 72) above 1e-9, N_eff = (sum w)^2 /
    // sum w^2, numpy.linalg.lstsq of sqrt(w) [1, cos, sin] on sqrt(w) x, and
    // Z = (N_eff - 3) V_y / (2 (V_x - V_y)) with the weighted variances of the
    // data and of the fit.
    TarrayD t, x;
    unevenseries(t, x);
    WwzResult r = wwzgrids(t, 200);
    ASSERT_EQ(r.ntau, 401);
    ASSERT_EQ(r.nfreq, 1001);
    EXPECT_DOUBLE_EQ(r.freq[1], 1.0 / (t[200] - t[1]));
    EXPECT_NEAR(r.freq[1001], 100.0 / (t[200] - t[1]), 1e-12);
    int steps = 0;
    wwztransform(t, x, 200, r, [&](int percent) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        ++steps;
    });
    EXPECT_EQ(steps, 40);
    struct Cell { int tau, f; double z; };
    const Cell cells[] = {{1, 1, 0.7285046466849457},    {1, 1001, 0.18135424920289475}, {50, 300, 0.02414049424112753},
                          {201, 17, 0.335484410058911},   {333, 640, 0.5696362311895969}, {401, 500, 0.6079217518368593},
                          {200, 1, 0.6438986213308753},   {120, 999, 0.21578265113030246}};
    for (const Cell& c : cells) EXPECT_NEAR(r.all[c.tau][c.f], c.z, 1e-9 * std::max(1.0, c.z)) << c.tau << " " << c.f;
    // The cone: 100000 at both ends, 1 / (0.73047 step (i - 1)) inside.
    const double step = (t[200] - t[1]) / 400;
    EXPECT_DOUBLE_EQ(r.coi[1], 100000.0);
    EXPECT_DOUBLE_EQ(r.coi[401], 100000.0);
    EXPECT_NEAR(r.coi[101], 1.0 / (0.73047 * step * 100), 1e-4 / (step * 100));
}

TEST(TimeseriesWwz, MatrixInversionWithoutRowExchange) {
    // A zero first pivot is filled from the next row with a value there.
    double a[3][3] = {{0, 1, 2}, {1, 0, 3}, {4, -3, 8}};
    const double orig[3][3] = {{0, 1, 2}, {1, 0, 3}, {4, -3, 8}};
    ASSERT_TRUE(matinv(a));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += orig[r][k] * a[k][c];
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-12);
        }
    double singular[3][3] = {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}};
    EXPECT_FALSE(matinv(singular));
}

// ---- The window ----------------------------------------------------------------------

using WwzWindow = test::SheetWindowTest;

TEST_F(WwzWindow, RunsInTheBackgroundAndShowsImageAndTable) {
    TarrayD t, x;
    unevenseries(t, x);
    // Any time order; rows with a gap are skipped pairwise.
    std::vector<double> tc, xc;
    for (int i = 200; i >= 1; --i) {
        tc.push_back(t[i]);
        xc.push_back(x[i] + 0.2 * t[i]);
    }
    tc.insert(tc.begin() + 100, NAN);
    xc.insert(xc.begin() + 100, 5.0);
    fill(4, tc);
    fill(5, xc);
    form->currentSheet().setCell(4, 2, "Age");
    select(4, 5, 201);
    auto* w = openform<TwaveletunequalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->coiCheck->setChecked(false);  // recorded; the finishing plot reads it
    waitIdle(w);
    ASSERT_NE(w->result(), nullptr);
    EXPECT_NEAR(w->result()->all[333][640], 0.5696362311895969, 1e-8);
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Age");
    EXPECT_EQ(g->ylabeltext, "Frequency");
    EXPECT_EQ(g->colorscaletitle, "Log power");
    EXPECT_EQ(g->grobjects.size(), 1u);  // the image, no cone
    EXPECT_DOUBLE_EQ(g->colorscalemin, g->colorscalemax - 13);
    EXPECT_DOUBLE_EQ(g->xscalestart, t[1]);
    w->coiCheck->setChecked(true);
    // The cone climbs to frequencies far above those shown at the ends of
    // the series: it ends at the top of the frequency range.
    const grcontext& c = *w->PaintBox1->grc();
    ASSERT_EQ(c.grobjects.size(), 2u);
    const grobject& cone = c.grobjects[1];
    ASSERT_EQ(cone.otyp, otype::Polyline);
    for (std::size_t i = 0; i < cone.pointcount(); ++i) {
        EXPECT_GE((*cone.pointlistx)[i], c.xscalestart);
        EXPECT_LE((*cone.pointlistx)[i], c.xscaleend);
        EXPECT_GE((*cone.pointlisty)[i], c.yscalestart);
        EXPECT_LE((*cone.pointlisty)[i], c.yscaleend);
    }
    EXPECT_DOUBLE_EQ(cone.pointlisty->front(), c.yscaleend);
    EXPECT_DOUBLE_EQ(cone.pointlisty->back(), c.yscaleend);

    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 1002);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 402);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "Freq\\time");
    EXPECT_EQ(w->TMSFNCGrid1->cell(333, 640), form->myfloat(w->result()->all[333][640], 5, 2));
    EXPECT_TRUE(w->close());
}

TEST_F(WwzWindow, PairsTimesAndValuesBySheetRow) {
    // Times in rows 3..42, values in rows 5..44 of the selection: the 40
    // entries of each column stand in different rows, and only rows 5..42
    // hold a pair. The window's grid equals the one of those 38 pairs.
    TarrayD t, x;
    unevenseries(t, x);
    std::vector<double> tc(40), xc(42, NAN);
    for (int i = 1; i <= 40; ++i) tc[static_cast<std::size_t>(i - 1)] = t[i];
    for (int i = 3; i <= 42; ++i) xc[static_cast<std::size_t>(i - 1)] = x[i];
    fill(4, tc);
    fill(5, xc);
    select(4, 5, 42);
    auto* w = openform<TwaveletunequalForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    waitIdle(w);
    ASSERT_NE(w->result(), nullptr);
    TarrayD tp(39), xp(39);
    for (int i = 1; i <= 38; ++i) {
        tp[i] = t[i + 2];
        xp[i] = x[i + 2];
    }
    detrendvec(tp, xp, 38);
    WwzResult ref = wwzgrids(tp, 38);
    wwztransform(tp, xp, 38, ref, {});
    EXPECT_DOUBLE_EQ(w->result()->tau[1], t[3]);
    for (const auto& [i, f] : {std::pair{1, 1}, {150, 300}, {333, 640}, {ref.ntau, 1001}})
        EXPECT_NEAR(w->result()->all[i][f], ref.all[i][f], 1e-12 * (1 + ref.all[i][f])) << i << " " << f;
}

TEST_F(WwzWindow, Refusals) {
    std::vector<double> a(40), b(40), c(41);
    for (int i = 0; i < 40; ++i) {
        a[static_cast<std::size_t>(i)] = 7;
        b[static_cast<std::size_t>(i)] = i % 3;
        c[static_cast<std::size_t>(i)] = i;
    }
    c[40] = 40;
    fill(4, a);
    fill(5, b);
    fill(6, c);
    auto* w = openform<TwaveletunequalForm>(form.get());
    struct Case { int c1, c2, rows; QString message; };
    const Case cases[] = {{4, 4, 40, "Two columns must be selected"},
                          {5, 6, 41, "Columns must have equal number of data points"},
                          {4, 5, 31, "At least 32 values must be given"},
                          {4, 5, 40, "The times must not all be equal"}};
    for (const Case& k : cases) {
        dialogs().clear();
        select(k.c1, k.c2, k.rows);
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList({k.message}));
        EXPECT_FALSE(w->processing);
        EXPECT_EQ(w->data(), nullptr);
    }
}
