// Point alignments: the axial Rayleigh test around a point against NumPy,
// the Part's configurations (the small-sample table, collinear and opposite
// neighbours, the radius bounds), and the window's table, plot and messages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <complex>

#include "analyses/spatial/pointalignUnit.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "spatialfixture.h"
#include "support/busystop.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr double pi = 3.14159265358979323846;

// Point 1 at the origin with the given neighbours, inside a frame of four
// far corners (so that it lies inside the boundary for radii up to 20).
AlignPoints around(const std::vector<std::pair<double, double>>& neighbours) {
    std::vector<double> x = {0, -20, 20, -20, 20}, y = {0, -20, -20, 20, 20};
    for (const auto& [a, b] : neighbours) {
        x.push_back(a);
        y.push_back(b);
    }
    AlignPoints p;
    p.NP = static_cast<int>(x.size());
    p.x = TarrayD::fromRange(x.begin(), x.end());
    p.y = TarrayD::fromRange(y.begin(), y.end());
    p.xmin = p.ymin = -20;
    p.xmax = p.ymax = 20;
    return p;
}

// Whether point k is among the alignments.
bool aligned(const AlignResult& r, int k) { return std::find(r.alignindex.begin(), r.alignindex.end(), k) != r.alignindex.end(); }

std::pair<double, double> polar(double r, double degrees) {
    return {r * std::cos(degrees * pi / 180), r * std::sin(degrees * pi / 180)};
}

}  // namespace

TEST(PointAlignments, RayleighTestAgainstNumpy) {
    // numpy: doubled directions a = 2 arctan2(y, x) mod 2 pi; R = |sum
    // exp(i a)| / n; S* = (2n - 1) R^2 + n R^4 / 2; p = exp(-S*/2).
    const double ang[8] = {0.1, 0.2, 3.3, 3.1, 1.0, 0.15, 3.25, 2.0};
    const double d[8] = {2, 3.5, 1.5, 4, 2.5, 4.5, 3, 1};
    std::vector<std::pair<double, double>> nb;
    for (int i = 0; i < 8; ++i) nb.emplace_back(d[i] * std::cos(ang[i]), d[i] * std::sin(ang[i]));
    const AlignPoints p = around(nb);
    const AlignTest t = insidecircle(p, 1, 5);
    EXPECT_EQ(t.n, 8);
    EXPECT_NEAR(t.Rbar, 0.6171238194610897, 1e-14);
    EXPECT_NEAR(t.orientation, 0.15219532241169823, 1e-14);
    EXPECT_NEAR(t.p, 0.043006907770275375, 1e-9);  // gammq is good to about 1e-7 relative
    EXPECT_NEAR(t.relmean, 0.55, 1e-14);
    // An alignment at alpha 0.05 but not at 0.04, and not with the
    // dispersion filter (0.55 is below 0.6).
    EXPECT_TRUE(aligned(pointalignments(p, 5, 0.05, false), 1));
    EXPECT_FALSE(aligned(pointalignments(p, 5, 0.04, false), 1));
    EXPECT_FALSE(aligned(pointalignments(p, 5, 0.05, true), 1));
}

TEST(PointAlignments, ConfigurationsOfThePart) {
    // Ten neighbours whose doubled directions have R = 0.5: six along 0,
    // two each at +-52.24 degrees (doubled +-104.48, cosine -1/4).
    const double half = std::acos(-0.25) * 90 / pi;
    std::vector<std::pair<double, double>> ten;
    for (int i = 1; i <= 6; ++i) ten.push_back(polar(0.5 * i, 0));
    for (double r : {1.0, 2.0}) {
        ten.push_back(polar(r, half));
        ten.push_back(polar(r, -half));
    }
    const AlignTest t = insidecircle(around(ten), 1, 5);
    EXPECT_NEAR(t.Rbar, 0.5, 1e-14);
    EXPECT_NEAR(t.p, std::exp(-2.53125), 1e-8);  // S* = 5.0625
    EXPECT_TRUE(aligned(pointalignments(around(ten), 5, 0.1, false), 1));
    EXPECT_FALSE(aligned(pointalignments(around(ten), 5, 0.05, false), 1));

    // Three collinear neighbours on each side at 30 degrees: n = 6, R = 1,
    // p = 0, the orientation the line's.
    std::vector<std::pair<double, double>> line;
    for (double r : {1.0, 2.0, 3.0, -1.5, -2.5, -3.5}) line.push_back(polar(r, 30));
    const AlignResult lr = pointalignments(around(line), 5, 0.05, false);
    ASSERT_TRUE(aligned(lr, 1));
    EXPECT_EQ(insidecircle(around(line), 1, 5).p, 0);
    EXPECT_NEAR(lr.thetavec[0], pi / 6, 1e-12);

    // Two opposite neighbours: R = 1 >= 0.9992, p = 0.
    EXPECT_EQ(insidecircle(around({polar(1, 100), polar(2, 280)}), 1, 5).p, 0);
    // Two neighbours 10 degrees apart (doubled 20): R = cos 10 = 0.985, below
    // the first threshold 0.988: the Rayleigh p stands.
    const AlignTest two = insidecircle(around({polar(1, 0), polar(2, 10)}), 1, 5);
    EXPECT_NEAR(two.p, std::exp(-(3 * std::pow(std::cos(pi / 18), 2) + std::pow(std::cos(pi / 18), 4)) / 2), 1e-7);
    // Three at doubled 0, 0, 50: R = sqrt(5 + 4 cos 50) / 3 = 0.917, between
    // 0.885 and 0.941: p = 0.07.
    EXPECT_EQ(insidecircle(around({polar(1, 0), polar(2, 0), polar(3, 25)}), 1, 5).p, 0.07);

    // A neighbour in the point's own place counts with direction 0, as
    // arctan2(0, 0) = 0 gives it: doubled directions 0, 0, 0, 60 (numpy as
    // above: R = |3 + exp(i pi/3)| / 4).
    const AlignTest same = insidecircle(around({polar(0, 0), polar(1, 0), polar(2, 0), polar(3, 30)}), 1, 5);
    EXPECT_EQ(same.n, 4);
    EXPECT_NEAR(same.Rbar, std::abs(3.0 + std::polar(1.0, pi / 3)) / 4, 1e-14);
    EXPECT_TRUE(std::isfinite(same.p));
    // A neighbour at exactly R is not counted; one neighbour never aligns.
    const AlignPoints single = around({polar(1, 0), polar(5, 90)});
    EXPECT_EQ(insidecircle(single, 1, 5).n, 1);
    EXPECT_TRUE(pointalignments(single, 5, 2.0, false).alignindex.empty());
    // Exactly R inside the box counts as inside; closer to a side does not.
    EXPECT_TRUE(insideboundary(single, 1, 20));
    EXPECT_FALSE(insideboundary(single, 1, 20.5));
}

TEST(PointAlignments, TheCellSearchFindsWhatTheFullSearchFinds) {
    // 3000 scattered points with lines through them: every point's test over
    // all points, against the window's search over neighbouring cells.
    std::vector<double> x, y;
    for (int i = 0; i < 3000; ++i) {
        x.push_back(std::fmod(i * 0.6180339887 * 997, 1000));
        y.push_back(std::fmod(i * 0.4142135624 * 991, 1000));
    }
    for (int i = 0; i < 200; ++i) {
        x.push_back(100 + i * 4);
        y.push_back(300 + i * 2);
    }
    AlignPoints p;
    p.NP = static_cast<int>(x.size());
    p.x = TarrayD::fromRange(x.begin(), x.end());
    p.y = TarrayD::fromRange(y.begin(), y.end());
    p.xmin = *std::min_element(x.begin(), x.end());
    p.xmax = *std::max_element(x.begin(), x.end());
    p.ymin = *std::min_element(y.begin(), y.end());
    p.ymax = *std::max_element(y.begin(), y.end());
    for (double R : {40.0, 100.0}) {
        AlignResult full;
        for (int k = 1; k <= p.NP; ++k) {
            if (!insideboundary(p, k, R)) continue;
            const AlignTest t = insidecircle(p, k, R);
            if (t.n >= 2 && 0.05 > t.p) {
                full.alignindex.push_back(k);
                full.thetavec.push_back(t.orientation);
            }
        }
        const AlignResult cells = pointalignments(p, R, 0.05, false);
        EXPECT_GT(cells.numlines(), 0);
        EXPECT_EQ(cells.alignindex, full.alignindex) << R;
        EXPECT_EQ(cells.thetavec, full.thetavec) << R;
    }
}

using PointalignWindow = SpatialWindowTest;

TEST_F(PointalignWindow, OpensWithTheAutomaticRadiusAndComputes) {
    // A line of points at 45 degrees through a scatter.
    std::vector<std::vector<double>> rows;
    for (int i = 0; i <= 20; ++i) rows.push_back({10.0 + i * 4, 10.0 + i * 4});
    for (int i = 0; i < 20; ++i) rows.push_back({std::fmod(i * 37.3, 100.0), std::fmod(i * 61.7, 100.0)});
    rows.insert(rows.begin() + 5, {MISSING, 50});  // left out of every computation
    fill(rows);
    QPointer<TpointalignForm> w = open<TpointalignForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->points().NP, 41);
    // The x extent alone: (98.4 - 0) / 10 (x = i 37.3 mod 100 reaches 98.4).
    EXPECT_EQ(w->radiusEdit->text(), "9.84");
    EXPECT_EQ(w->alphaEdit->text(), "0.1");
    ASSERT_GT(w->result().numlines(), 0);
    EXPECT_EQ(text(w->TMSFNCGrid1, 2, 0), "Angle");
    EXPECT_EQ(text(w->TMSFNCGrid1, 2, 1), "45");
    int lines = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects) lines += o.otyp == otype::Line;
    EXPECT_EQ(lines, w->result().numlines());

    const int before = w->TMSFNCGrid1->rowCount();
    const double shown = w->radius();
    w->radiusEdit->setText("wide");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid value for radius"});
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), before);
    dialogs().clear();
    w->radiusEdit->setText("5");
    w->alphaEdit->setText("x");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid value for alpha"});
    // The radius stays the one the alignments shown were found with (their
    // lines are drawn that long).
    EXPECT_EQ(w->radius(), shown);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), before);
    w->close();

    for (const auto& [cells, message] : std::vector<std::pair<std::vector<std::vector<double>>, QString>>{
             {{{1, 2, 3}, {3, 4, 5}}, "Two columns must be selected"},
             // Rows are paired by sheet row: no row has both values.
             {{{1, MISSING}, {MISSING, 4}, {5, MISSING}, {MISSING, 6}}, "More than one value pair must be given"}}) {
        SetUp();
        fill(cells);
        QPointer<TpointalignForm> v = open<TpointalignForm>();
        EXPECT_EQ(dialogs().texts(), QStringList{message});
        EXPECT_FALSE(v->isVisible());
    }
    SetUp();
    fill({{1, 2}, {3, 4}, {5, 6}});
    sheet().setCell(5, 5, "");  // the second column ends a row earlier
    QPointer<TpointalignForm> v = open<TpointalignForm>();
    EXPECT_EQ(dialogs().texts(), QStringList{"Equal number of values in the two columns required"});
}

// A large pattern is computed in batches with the bar moving: Stop keeps the
// alignments shown before, and a computation left to run replaces them.
TEST_F(PointalignWindow, StopKeepsThePreviousAlignments) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 4000; ++i) rows.push_back({std::fmod(i * 0.6180339887 * 997, 1000), std::fmod(i * 0.4142135624 * 991, 1000)});
    for (int i = 0; i < 200; ++i) rows.push_back({100.0 + i * 4, 300.0 + i * 2});
    fill(rows);
    QPointer<TpointalignForm> w = open<TpointalignForm>();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const std::vector<int> before = w->result().alignindex;
    ASSERT_FALSE(before.empty());
    const QString table = text(w->TMSFNCGrid1, 0, 1) + text(w->TMSFNCGrid1, 2, 1);
    // The graph keeps the very objects it shows, never made again on the
    // interface thread: not after a Stop, nor when the graph settings ask
    // the window to plot again (the palette colours nothing here).
    // A dot tinted here keeps its tint only if it is not made again.
    grcontext& g = *w->PaintBox1->grc();
    const std::size_t objects = g.grobjects.size();
    ASSERT_EQ(g.grobjects.back().otyp, otype::Dot);
    const TColor tint = 0xFF010203u;
    g.grobjects.back().Color = tint;
    ASSERT_TRUE(g.plotcallback);
    g.plotcallback();
    EXPECT_EQ(g.grobjects.back().Color, tint);
    EXPECT_EQ(g.grobjects.size(), objects);
    w->radiusEdit->setText("40");
    stelk::test::StopWhenTheBarMoves stopper(w);
    w->computeButton->click();
    stopper.end();
    // The search runs on the pool and hears the Stop at its next report;
    // the window answers meanwhile, so the bar may move once more first.
    ASSERT_FALSE(stopper.shown.empty());
    EXPECT_GT(stopper.shown.front(), 0);
    EXPECT_LT(stopper.shown.front(), 100);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->result().alignindex, before);
    EXPECT_EQ(text(w->TMSFNCGrid1, 0, 1) + text(w->TMSFNCGrid1, 2, 1), table);
    EXPECT_EQ(g.grobjects.back().Color, tint);
    EXPECT_EQ(g.grobjects.size(), objects);
    w->computeButton->click();
    EXPECT_NE(w->result().alignindex, before);
    EXPECT_EQ(w->radius(), 40);
    w->close();
}
