// Spherical data on the stereonet: statistics against NumPy/SciPy,
// projections and Kamb counts by hand, the window headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <cmath>
#include <numbers>
#include <vector>

#include "analyses/spatial/sphericalUnit.h"
#include "graph/grpaintbox.h"
#include "plotsfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr double pi = std::numbers::pi;

// Ten lines (trend, plunge) and ten scattered ones.
const std::vector<double> trends = {10, 25, 40, 355, 15, 70, 30, 5, 20, 50};
const std::vector<double> plunges = {30, 45, 20, 60, 35, 40, 25, 50, 38, 42};
const std::vector<double> trends2 = {10, 100, 200, 300, 45, 135, 225, 315, 80, 260};
const std::vector<double> plunges2 = {10, 20, 30, 40, 50, 60, 70, 80, 15, 25};

struct Sample {
    TarrayDD a, data;
    TarrayD p, t;
    int ifault = -1;
};

Sample sample(const std::vector<double>& T, const std::vector<double>& P) {
    Sample s;
    const int n = static_cast<int>(T.size());
    s.a = TarrayDD(n + 1, 3);
    s.data = TarrayDD(n, 3);
    for (int i = 1; i <= n; ++i) {
        s.a[i][1] = (P[i - 1] + 90) * pi / 180;
        s.a[i][2] = T[i - 1] * pi / 180;
        sphvector(T[i - 1], P[i - 1], s.data[i - 1][0], s.data[i - 1][1], s.data[i - 1][2]);
    }
    sphstat(s.a, n, false, s.p, s.t, s.ifault);
    return s;
}

double num(QString text) { return text.replace(',', '.').toDouble(); }

}  // namespace

TEST(SphericalCompute, MeanAndConcentration) {
    // NumPy: the resultant of the unit vectors (east, north, up);
    // trend = degrees(arctan2(e, n)) % 360, plunge = degrees(arcsin(-u)).
    const Sample s = sample(trends, plunges);
    EXPECT_EQ(s.ifault, 0);
    EXPECT_NEAR(s.p[3] * 180 / pi, 27.172218637288026, 1e-10);
    EXPECT_NEAR(s.p[2] * 180 / pi - 90, 40.28216299131229, 1e-10);
    EXPECT_NEAR(s.p[5], 0.9442346716221202, 1e-12);
    EXPECT_NEAR(s.p[12], 1 / (1 - 0.9442346716221202), 1e-9);
    // One decimal, rounded from the value itself: the dip 130.28 reads
    // 130.3, not the 130.0 of three significant digits.
    EXPECT_EQ(sphmeantext(s.p, s.ifault, SphFormat::TrendPlunge, '.'), "27.2; 40.3");
    EXPECT_EQ(sphmeantext(s.p, s.ifault, SphFormat::DipAzimDip, ','), "27,2; 130,3");
    EXPECT_EQ(sphmeantext(s.p, s.ifault, SphFormat::StrikeDip, '.'), "-62.8; 130.3");
    EXPECT_EQ(sphmeantext(sample({116.36}, {20}).p, 4, SphFormat::TrendPlunge, '.'), "116.4; 20.0");
    // Below R = 0.925 the concentration solves R + 1/k - coth k = 0.
    const Sample w = sample(trends2, plunges2);
    ASSERT_LT(w.p[5], 0.925);
    const double k = w.p[12];
    EXPECT_NEAR(w.p[5] + 1 / k - 1 / std::tanh(k), 0.0, 1e-6);
}

TEST(SphericalCompute, MeanAzimuthOfLinesTrendingNorthOrSouth) {
    // A single line trending 0 or 180 with a small plunge: the azimuth's
    // cosine ratio rounds beyond 1 (arccos would give not-a-number).
    for (double T : {0.0, 180.0}) {
        const Sample s = sample({T}, {3});
        EXPECT_EQ(s.ifault, 4);
        EXPECT_TRUE(std::isfinite(s.p[3]));
        EXPECT_NEAR(s.p[3] * 180 / pi, T, 1e-9);
        EXPECT_NEAR(s.p[2] * 180 / pi - 90, 3, 1e-9);
    }
    // Two opposite lines have no resultant: no mean.
    const Sample z = sample({90, 270}, {0, 0});
    EXPECT_EQ(z.ifault, 1);
    EXPECT_EQ(sphmeantext(z.p, z.ifault, SphFormat::TrendPlunge, '.'), "undefined");
}

TEST(SphericalCompute, BinghamAgainstNumPy) {
    // numpy.linalg.eigh of V^T V / n; S = 7.5 n (sum ev^2 - 1/3); S* with
    // 31/42, 41/294, 5/1323; scipy.stats.chi2.sf(., 5).
    const Sample a = sample(trends, plunges);
    const BinghamResult b = binghamtest(a.t, 10);
    EXPECT_NEAR(b.S, 35.366531214159906, 1e-9);
    EXPECT_FALSE(b.sstarshown);  // S > 30: "N/A", p from S
    EXPECT_NEAR(b.p, 1.271326125562326e-06, 1e-11);
    const Sample c = sample(trends2, plunges2);
    const BinghamResult d = binghamtest(c.t, 10);
    EXPECT_NEAR(d.S, 1.8613601934735782, 1e-9);
    EXPECT_TRUE(d.sstarshown);
    EXPECT_NEAR(d.Sstar, 1.7698535381522464, 1e-9);
    EXPECT_NEAR(d.p, 0.8799845384645356, 1e-6);
    // One datum repeated: S is at its largest, 7.5 n (1 - 1/3) = 5 n.
    const Sample e = sample({30, 30, 30, 30}, {20, 20, 20, 20});
    EXPECT_NEAR(binghamtest(e.t, 4).S, 20.0, 1e-9);
}

TEST(SphericalCompute, Projections) {
    // Plunge 45: 90 tan(22.5) = 37.28 (Wulff), 90 sqrt(2) sin(22.5) = 48.71
    // (Schmidt); NumPy for the full digits.
    double e, n, u, x, y;
    sphvector(0, 45, e, n, u);
    ASSERT_TRUE(SphereProject2(e, n, u, x, y, 2));
    EXPECT_NEAR(90 * y, 37.279220613578555, 1e-9);
    ASSERT_TRUE(SphereProject2(e, n, u, x, y, 1));
    EXPECT_NEAR(90 * y, 48.707649013157734, 1e-9);
    EXPECT_NEAR(x, 0.0, 1e-12);
    // Vertical: the centre; horizontal: the primitive circle, trend 90 at the right.
    sphvector(123, 90, e, n, u);
    SphereProject2(e, n, u, x, y, 1);
    EXPECT_NEAR(std::hypot(x, y), 0.0, 1e-12);
    sphvector(90, 0, e, n, u);
    for (int proj : {1, 2}) {
        SphereProject2(e, n, u, x, y, proj);
        EXPECT_NEAR(x, 1.0, 1e-12);
        EXPECT_NEAR(y, 0.0, 1e-12);
    }
    // Upward: the antipode.
    double xa, ya;
    sphvector(200, -30, e, n, u);
    SphereProject2(e, n, u, x, y, 1);
    sphvector(20, 30, e, n, u);
    SphereProject2(e, n, u, xa, ya, 1);
    EXPECT_NEAR(x, xa, 1e-12);
    EXPECT_NEAR(y, ya, 1e-12);
    // The inverse gives back the unit vector of a net point.
    for (int proj : {1, 2}) {
        double d0, d1, d2, px, py;
        SphereBProject(0.3, -0.4, d0, d1, d2, proj);
        EXPECT_NEAR(d0 * d0 + d1 * d1 + d2 * d2, 1.0, 1e-12);
        SphereProject2(d0, d1, d2, px, py, proj);
        EXPECT_NEAR(px, 0.3, 1e-12);
        EXPECT_NEAR(py, -0.4, 1e-12);
    }
    // "Dip azim, dip" (90, 30): the pole at trend 270, plunge 60.
    double T, P;
    sphtrendplunge(90, 30, SphFormat::DipAzimDip, T, P);
    sphvector(T, P, e, n, u);
    SphereProject2(e, n, u, x, y, 1);
    EXPECT_NEAR(90 * x, -90 * std::sqrt(2.0) * std::sin(15 * pi / 180), 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-12);
}

TEST(SphericalCompute, GreatCircles) {
    // The plane dipping 30 to the east: through both ends of its north-south
    // strike and through its dip line (plunge 30, radius sqrt(2) sin 30) east.
    double T, P;
    sphtrendplunge(90, 30, SphFormat::DipAzimDip, T, P);
    TarrayD x, y;
    for (int proj : {1, 2}) {
        greatcircle(T, P, proj, 90, x, y);
        ASSERT_EQ(x.length(), 62u);
        EXPECT_NEAR(x[1], 0.0, 1e-9);
        EXPECT_NEAR(std::fabs(y[1]), 90.0, 1e-9);
        EXPECT_NEAR(x[61], 0.0, 1e-9);
        const double r = proj == 1 ? std::sqrt(2.0) * std::sin(30 * pi / 180) : std::tan(30 * pi / 180);
        EXPECT_NEAR(x[31], 90 * r, 1e-9);
        EXPECT_NEAR(y[31], 0.0, 1e-9);
    }
    // A vertical plane striking north-south: the diameter along its strike.
    sphtrendplunge(90, 90, SphFormat::DipAzimDip, T, P);
    greatcircle(T, P, 1, 90, x, y);
    for (int k = 1; k <= 61; ++k) {
        ASSERT_TRUE(std::isfinite(x[k]) && std::isfinite(y[k]));
        EXPECT_NEAR(x[k], 0.0, 1e-9);
    }
    EXPECT_NEAR(std::fabs(y[1]), 90.0, 1e-9);
}

TEST(SphericalCompute, KambCountsByHand) {
    // A 3 x 3 grid: nodes at -1, 0, 1; the centre looks straight down, the
    // middle of the right edge east, the corners (outside the net) up or down.
    // One vertical datum, sigma 3: p = 9/10, sd = sqrt(0.09) = 0.3, c = 0.1.
    const Sample one = sample({0}, {90});
    TarrayDD grid;
    double lo, hi;
    struct Case { int smooth; double centre, east; };
    // Inverse area: W = 2/p, the datum adds W (1 - c) = 2 at the centre.
    // Inverse area squared: W = 3/p^2, adds W (1 - c)^2 = 3.
    // Exponential: W = 2 (1/9 + 1), sd = sqrt((W/2 - 1)/W^2) = 0.15; adds
    // exp(0) = 1 at the centre and exp(-W) at the east node.
    const double W = 2 * (1.0 / 9 + 1);
    const Case cases[] = {{1, 1.5 / 0.3, -0.5 / 0.3},
                          {2, 2.5 / 0.3, -0.5 / 0.3},
                          {3, 0.5 / 0.15, (std::exp(-W) - 0.5) / 0.15}};
    for (const Case& c : cases) {
        GridKamb(one.data, 1, 3, 3.0, c.smooth, 1, grid, lo, hi);
        EXPECT_NEAR(grid[1][1], c.centre, 1e-9) << c.smooth;
        EXPECT_NEAR(grid[2][1], c.east, 1e-9) << c.smooth;
        EXPECT_NEAR(grid[2][2], c.centre, 1e-9) << c.smooth;  // the corner looks up: axial
        EXPECT_DOUBLE_EQ(hi, c.centre);
    }
    // Two data, vertical and horizontal north: p = 9/11, sd = 6/11, c = 2/11,
    // W = 22/9; each adds W (1 - c) = 2 where it is looked at.
    const Sample two = sample({0, 0}, {90, 0});
    GridKamb(two.data, 2, 3, 3.0, 1, 1, grid, lo, hi);
    EXPECT_NEAR(grid[1][1], 1.5 * 11 / 6, 1e-9);
    EXPECT_NEAR(grid[1][2], 1.5 * 11 / 6, 1e-9);  // north edge
    EXPECT_NEAR(grid[2][1], -0.5 * 11 / 6, 1e-9);
    EXPECT_NEAR(lo, -0.5 * 11 / 6, 1e-9);
}

TEST(SphericalCompute, ContoursStayInsideTheNet) {
    // A peak in the middle of a 3 x 3 grid: level 1 crosses the four edges
    // around it half way, a diamond.
    TarrayDD grid(3, 3, 0.0);
    grid[1][1] = 2;
    auto segs = ContourGrid(grid, 3, -90, -90, 90, 90, 1.0, 90);
    ASSERT_EQ(segs.size(), 4u);
    for (const SphSegment& s : segs)
        for (double r : {std::hypot(s.x1, s.y1), std::hypot(s.x2, s.y2)}) EXPECT_NEAR(r, 45.0, 1e-9);
    // A large peak: the crossings lie beyond the net and are clipped to it.
    grid[1][1] = 100;
    segs = ContourGrid(grid, 3, -90, -90, 90, 90, 1.0, 90);
    for (const SphSegment& s : segs)
        for (double r : {std::hypot(s.x1, s.y1), std::hypot(s.x2, s.y2)}) EXPECT_LE(r, 90.0 + 1e-9);
    // Clipping: a chord through the centre is cut at the circle, a segment
    // outside is refused, one inside stays.
    double x1 = -200, y1 = 0, x2 = 200, y2 = 0;
    ASSERT_TRUE(ClipLineCircle(x1, y1, x2, y2, 90));
    EXPECT_NEAR(x1, -90, 1e-9);
    EXPECT_NEAR(x2, 90, 1e-9);
    x1 = 100, y1 = 100, x2 = 120, y2 = 80;
    EXPECT_FALSE(ClipLineCircle(x1, y1, x2, y2, 90));
    x1 = 80, y1 = 80, x2 = 85, y2 = 60;  // corner region, outside the circle
    EXPECT_FALSE(ClipLineCircle(x1, y1, x2, y2, 90));
    x1 = -10, y1 = 5, x2 = 20, y2 = -3;
    ASSERT_TRUE(ClipLineCircle(x1, y1, x2, y2, 90));
    EXPECT_DOUBLE_EQ(x1, -10);
    EXPECT_DOUBLE_EQ(y2, -3);
    // Interpolate: the level at the first end is a crossing, at the second none.
    double x, y;
    EXPECT_TRUE(Interpolate(0, 0, 1, 10, 0, 3, x, y, 1));
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_FALSE(Interpolate(0, 0, 1, 10, 0, 3, x, y, 3));
    EXPECT_FALSE(Interpolate(0, 0, 1, 10, 0, 3, x, y, 5));
    EXPECT_TRUE(Interpolate(0, 0, 1, 10, 0, 3, x, y, 2.5));
    EXPECT_DOUBLE_EQ(x, 7.5);
}

// ---- Window ------------------------------------------------------------------------

using SphericalWindow = PlotFixture;

TEST_F(SphericalWindow, StereonetLabelsAndOptions) {
    std::vector<std::string> c1, c2;
    for (std::size_t i = 0; i < trends.size(); ++i) {
        c1.push_back(QString::number(trends[i]).toStdString());
        c2.push_back(QString::number(plunges[i]).toStdString());
    }
    column(4, "Trend", c1);
    column(5, "Plunge", c2);
    select(4, 5, 10);
    auto* w = open<TsphericalForm>();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->meanLabel->text().replace(',', '.'), "27.2; 40.3");
    EXPECT_NEAR(num(w->sLabel->text()), 35.37, 1e-9);
    EXPECT_EQ(w->ssLabel->text(), "N/A");
    const grcontext* g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "Stereoplot");
    EXPECT_DOUBLE_EQ(g->xscaleend, 112.5);
    // The net: one circle and four ticks; the data as symbols with hidden labels.
    EXPECT_EQ(count(*g, otype::Ellipse), 1);
    EXPECT_EQ(count(*g, otype::Line), 4);
    EXPECT_EQ(count(*g, otype::Txt), 10);
    for (const grobject* t : objects(*g, otype::Txt)) EXPECT_FALSE(t->visible);
    w->labelsCheck->setChecked(true);
    for (const grobject* t : objects(*w->PaintBox1->grc(), otype::Txt)) EXPECT_TRUE(t->visible);

    // Planes: great circles instead of points.
    w->planeCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(count(*g, otype::Polyline), 10);
    EXPECT_EQ(count(*g, otype::Txt), 0);
    // The mean cross.
    w->meanCheck->setChecked(true);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Line), 4 + 2);
    // Contours and the map: segments inside the net, one matrix over the square.
    w->contourCheck->setChecked(true);
    w->mapCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(count(*g, otype::Matrix), 1);
    const auto lines = objects(*g, otype::Line);
    EXPECT_GT(lines.size(), 6u);
    // Every line ends inside the net or on a tick (radius 93).
    for (const grobject* l : lines) {
        EXPECT_LE(std::hypot(l->x1, l->y1), 93 + 1e-9);
        EXPECT_LE(std::hypot(l->x2, l->y2), 93 + 1e-9);
    }
    EXPECT_GT(g->colorscalemax, 2.0);
    EXPECT_EQ(w->densitygrid().length(), 70u);
    // Another smoothing recomputes the grid.
    const double before = w->densitygrid()[35][35];
    w->smoothCombo->setCurrentIndex(2);
    EXPECT_NE(w->densitygrid()[35][35], before);
    w->close();
}

TEST_F(SphericalWindow, RefusesUnequalColumns) {
    column(4, "Trend", {"10", "20", "30"});
    column(5, "Plunge", {"10", "20"});
    select(4, 5, 3);
    auto* w = open<TsphericalForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Equal number of values in the two columns required"}));
    EXPECT_FALSE(w->isVisible());
}
