/*
 * Checks that spirals are recovered from x-y points, first through the numeric functions and then
 * through the window that fits, reports and draws them. The numeric tests generate points with
 * known parameters, or feed small hand-made inputs whose results can be worked out on paper. The
 * window tests put such points into sheet columns, select them, call execute and read back the
 * fit, the report text and the plot objects. Arrays passed to the fitting functions are 1-based,
 * while the sheet is filled from 0-based vectors, so values are copied between the two from
 * element 1 on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QPointer>
#include <cmath>
#include <limits>
#include <vector>

#include "analyses/fitting/logspiralUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"
#include "sheetfill.h"
#include "support/busystop.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Points along a spiral about (x0, y0), angles th0 + k step, k = 0..n-1.
void spiralpoints(SpiralType type, double a, double b, double x0, double y0, double th0, double step, int n,
                  TarrayD& x, TarrayD& y) {
    // One element more than n, because the points are stored at 1..n and element 0 stays unused.
    x = TarrayD(static_cast<std::size_t>(n) + 1);
    y = TarrayD(x.length());
    for (int k = 0; k < n; ++k) {
        const double th = th0 + k * step;
        // b sets the growth per radian in both types: as an exponent for the logarithmic spiral,
        // as a plain slope for the Archimedean one.
        const double r = type == SpiralType::Logarithmic ? a * std::exp(b * th) : a + b * th;
        x[k + 1] = x0 + r * std::cos(th);
        y[k + 1] = y0 + r * std::sin(th);
    }
}

}  // namespace

TEST(FittingSpiral, ExactSpiralsGiveBackTheirParameters) {
    struct Case { SpiralType type; double a, b, x0, y0, th0, step; int n; };
    // The angles span more than one turn in each case, 35 * 0.35 = 12.25 radians in the first, so
    // the fit has to unwrap them. The start angles lie near 0 because a depends on which turn the
    // angles are counted from: one turn more would scale a logarithmic a by e^(-2 pi b) for the
    // same curve.
    const Case cases[] = {{SpiralType::Logarithmic, 2.0, 0.15, 3.0, -1.0, 0.3, 0.35, 36},
                          {SpiralType::Logarithmic, 5.0, -0.2, -4.0, 2.5, 0.0, 0.3, 30},
                          {SpiralType::Archimedes, 1.0, 0.5, -2.0, 4.0, 0.5, 0.25, 50}};
    for (const Case& c : cases) {
        TarrayD x, y;
        spiralpoints(c.type, c.a, c.b, c.x0, c.y0, c.th0, c.step, c.n, x, y);
        const SpiralFit f = fitspiral(x, y, c.n, c.type);
        EXPECT_NEAR(f.xfit, c.x0, 1e-6);
        EXPECT_NEAR(f.yfit, c.y0, 1e-6);
        EXPECT_NEAR(f.b, c.b, 1e-6);
        EXPECT_NEAR(f.a, c.a, 1e-6);
        EXPECT_LT(f.rms, 1e-6);
        EXPECT_NEAR(f.thmax - f.thmin, (c.n - 1) * c.step, 1e-6);
    }
}

TEST(FittingSpiral, DegenerateCentresAndStartSimplex) {
    const TarrayD x = TarrayD::fromValues({1, 2, 3}), y = TarrayD::fromValues({0, 1, 0});
    double a = 0, b = 0;
    // A centre on a point: no logarithm of the radius.
    EXPECT_EQ(evalspiral(x, y, 3, SpiralType::Logarithmic, 2, 1, a, b), std::numeric_limits<double>::infinity());
    // The same centre gives a radius of 0 here too, but an Archimedean radius is linear in the
    // angle and needs no logarithm.
    EXPECT_TRUE(std::isfinite(evalspiral(x, y, 3, SpiralType::Archimedes, 2, 1, a, b)));
    // A start coordinate of 0 still gives three distinct vertices.
    double p[3][2];
    // A vertex is moved by a tenth of its own coordinate, 5 to 5.5, or by a tenth of the matching
    // extent when the coordinate is about 0: 0 + 8 / 10 = 0.8.
    simplexstart(0.0, 5.0, 8.0, 3.0, p);
    EXPECT_DOUBLE_EQ(p[1][0], 0.8);
    EXPECT_DOUBLE_EQ(p[2][1], 5.5);
    simplexstart(4.0, 1e-9, 8.0, 3.0, p);
    EXPECT_DOUBLE_EQ(p[1][0], 4.4);
    EXPECT_DOUBLE_EQ(p[2][1], 1e-9 + 0.3);
    // Unwrapping keeps each step within half a turn.
    TarrayD t = TarrayD::fromValues({3.0, -3.0, -2.5, 3.1});
    unwrap(t, 4);
    EXPECT_NEAR(t[2], -3.0 + 2 * M_PI, 1e-15);
    EXPECT_NEAR(t[3], -2.5 + 2 * M_PI, 1e-15);
    // Each angle is compared with its unwrapped predecessor: 3.1 is within half a turn of -2.5 + 2
    // pi = 3.78 and stays, though it is 5.6 away from the raw -2.5.
    EXPECT_DOUBLE_EQ(t[4], 3.1);
    // A gap of a hundred turns is closed at once, to the same half turn.
    TarrayD far = TarrayD::fromValues({0.0, 0.1 + 200 * M_PI, -0.1 - 200 * M_PI});
    unwrap(far, 3);
    EXPECT_NEAR(far[2], 0.1, 1e-12);
    EXPECT_NEAR(far[3], -0.1, 1e-12);
}

// ---- The window ----------------------------------------------------------------------

using SpiralWindow = test::SheetWindowTest;

TEST_F(SpiralWindow, FitsReportsAndDraws) {
    TarrayD x, y;
    spiralpoints(SpiralType::Logarithmic, 2.0, 0.15, 3.0, -1.0, 0.3, 0.35, 36, x, y);
    std::vector<double> xs(x.data() + 1, x.data() + 37), ys(y.data() + 1, y.data() + 37);
    xs[10] = NAN;  // a row with a gap is left out
    fill(4, xs);
    fill(5, ys);
    select(4, 5, 36);
    auto* w = openform<TlogspiralForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_NEAR(w->fit().b, 0.15, 1e-6);
    const double W = std::exp(2 * M_PI * 0.15);
    // W is the factor by which the radius grows in one turn, e^(2 pi 0.15) or about 2.57 here.
    EXPECT_EQ(w->wLabel->text(), form->myfloat(w->fit().b > 0 ? std::exp(2 * M_PI * w->fit().b) : W, 5, 2));
    const QString report = w->stat_HTMLText->report();
    EXPECT_TRUE(report.startsWith("<b>Scale <i>a</i>:</b><ind x=\"130\">"));
    EXPECT_TRUE(report.contains("<b>Expansion ratio <i>W</i>:</b>"));
    EXPECT_TRUE(report.contains("<b>Angle (degrees):</b>"));
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "x");
    // 35 points, 35 labels, the centre and the spiral.
    EXPECT_EQ(g->grobjects.size(), 35u + 35u + 1u + 1u);
    // The spiral is the last object added to the plot, so back() finds it.
    const auto& curve = g->grobjects.back();
    ASSERT_EQ(curve.pointlistx->size(), 201u);
    // Inwards for b > 0: the curve starts 1.5 spans before the first angle.
    w->extraCheck->setChecked(true);
    const auto& longer = w->PaintBox1->grc()->grobjects.back();
    const double r0 = std::hypot(longer.pointlistx->front() - w->fit().xfit, longer.pointlisty->front() - w->fit().yfit);
    // The bound, about 2.09, is the radius at the first data angle, 0.3. Starting 1.5 spans of
    // 12.25 radians earlier brings the radius down to about 0.13.
    EXPECT_LT(r0, 2.0 * std::exp(0.15 * 0.3));

    // Archimedes: its own labels, no W line.
    w->archimedesRadioButton->setChecked(true);
    EXPECT_TRUE(w->stat_HTMLText->report().startsWith("<b>Inner radius <i>a</i>:</b>"));
    EXPECT_FALSE(w->stat_HTMLText->report().contains("Expansion ratio"));
    w->TabControl1->setCurrentIndex(1);
    // Emptied first, so that the text checked below can only come from this click.
    QApplication::clipboard()->clear();
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Inner radius a:\t"));
    EXPECT_TRUE(w->close());
}

TEST_F(SpiralWindow, Refusals) {
    // The gaps fall in different rows, so only rows 1 and 2 are complete in both columns, one
    // fewer than the fit needs.
    fill(4, {1, 2, NAN, 4});
    fill(5, {1, 2, 3, NAN});
    fill(6, {1, 2, 3, 4});
    auto* w = openform<TlogspiralForm>(form.get());
    select(4, 6, 4);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns must be selected"}));
    dialogs().clear();
    select(4, 5, 4);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Need at least 3 rows"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
}

// A fit of many points lets the events run while its search goes on; Stop
// ends it, keeping the fit and the type on show, and a first fit stopped
// leaves no window.
TEST_F(SpiralWindow, StopKeepsTheFitOnShow) {
    constexpr int n = 20000;
    TarrayD x, y;
    spiralpoints(SpiralType::Logarithmic, 2.0, 0.15, 3.0, -1.0, 0.3, 0.002, n, x, y);
    std::vector<double> xs(x.data() + 1, x.data() + n + 1), ys(y.data() + 1, y.data() + n + 1);
    // A repeatable disturbance of x, from 0 to just under 0.01, keeps the points off an exact
    // spiral; hence the wider tolerance on b below.
    for (int i = 0; i < n; ++i) xs[static_cast<std::size_t>(i)] += 0.01 * ((i * 7919) % 101) / 101.0;
    fill(4, xs);
    fill(5, ys);
    select(4, 5, n);
    {
        auto* first = openform<TlogspiralForm>(form.get());
        const QPointer<TlogspiralForm> gone(first);
        // Set up before execute, which does not return until the search has ended.
        const test::StopAtProgressPoint stop(first, 3);
        first->execute();
        EXPECT_TRUE(stop.clicked);
        EXPECT_FALSE(first->processing);
        EXPECT_FALSE(first->isVisible());
        EXPECT_EQ(first->data(), nullptr);
        // Must come last in this block: once it passes, the window is deleted and first dangles.
        EXPECT_TRUE(test::gonewithin(gone));
    }
    auto* w = openform<TlogspiralForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_NEAR(w->fit().b, 0.15, 1e-3);
    // Taken before the stopped refit, to show afterwards that neither the report nor the plot
    // changed.
    const QString report = w->stat_HTMLText->report();
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    {
        const test::StopAtProgressPoint stop(w, 3);
        w->archimedesRadioButton->setChecked(true);
        EXPECT_TRUE(stop.clicked);
    }
    EXPECT_FALSE(w->processing);
    // The choice has to go back with the fit: Qt signals only a change of state, so with
    // Archimedes still checked the setChecked(true) below would start no new fit.
    EXPECT_TRUE(w->logRadioButton->isChecked());
    EXPECT_TRUE(w->logRadioButton->isEnabled());
    EXPECT_EQ(w->fit().type, SpiralType::Logarithmic);
    EXPECT_EQ(w->stat_HTMLText->report(), report);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // Not stopped, the other type is fitted.
    w->archimedesRadioButton->setChecked(true);
    EXPECT_EQ(w->fit().type, SpiralType::Archimedes);
    EXPECT_TRUE(w->stat_HTMLText->report().startsWith("<b>Inner radius <i>a</i>:</b>"));
    EXPECT_TRUE(w->close());
}
