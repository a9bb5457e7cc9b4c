// Ripley's K as the sweep computes it, against the sweep it replaced (kept
// here as it was, pair by pair in one thread), on random patterns; the same
// K on one thread and on several; the arc cosine of its edge weights against
// the library's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "analyses/spatial/ripleyUnit.h"
#include "numlib/parallel.h"

using namespace stelk;

namespace {

// ---- The previous sweep, as it was -----------------------------------------------
// Points in increasing x, each pair closer than the largest distance visited
// once, both its weights added to the first distance beyond it, the counts
// summed up the distances at the end.

struct BeforePoint {
    double x, y;
    double a1, a2, a3, a4, a5, a6, a7, a8;
};

double beforearc(double across, double e, double along, double low, double high, double lo, double hi) {
    const double u = std::min(across / e, 1.0);
    const double s = e * std::sqrt((1.0 - u) * (1.0 + u));
    const bool pastlow = along - s < low, pasthigh = along + s > high;
    if (pastlow && pasthigh) return lo + hi;
    const double g = std::acos(u);
    return (pasthigh ? hi : g) + (pastlow ? lo : g);
}

double beforeweight(const BeforePoint& p, double e, const PatternRect& r) {
    double f = 0.0;
    if (r.minx > p.x - e) f += beforearc(p.x - r.minx, e, p.y, r.miny, r.maxy, p.a2, p.a1);
    if (r.maxx < p.x + e) f += beforearc(r.maxx - p.x, e, p.y, r.miny, r.maxy, p.a4, p.a3);
    if (r.miny > p.y - e) f += beforearc(p.y - r.miny, e, p.x, r.minx, r.maxx, p.a5, p.a6);
    if (r.maxy < p.y + e) f += beforearc(r.maxy - p.y, e, p.x, r.minx, r.maxx, p.a7, p.a8);
    const double twopi = 2.0 * std::numbers::pi;
    return f == 0.0 ? 1.0 : twopi / (twopi - f);
}

std::vector<double> ripleybefore(const std::vector<double>& x, const std::vector<double>& y, const TarrayD& dist,
                                 double A, const PatternRect& r) {
    const int N = static_cast<int>(x.size()), bins = static_cast<int>(dist.length()) - 1;
    const double h = dist[bins];
    std::vector<BeforePoint> pts;
    for (int i = 0; i < N; ++i) {
        const double px = x[i], py = y[i];
        pts.push_back({px, py, std::atan((r.maxy - py) / (px - r.minx)), std::atan((py - r.miny) / (px - r.minx)),
                       std::atan((r.maxy - py) / (r.maxx - px)), std::atan((py - r.miny) / (r.maxx - px)),
                       std::atan((px - r.minx) / (py - r.miny)), std::atan((r.maxx - px) / (py - r.miny)),
                       std::atan((px - r.minx) / (r.maxy - py)), std::atan((r.maxx - px) / (r.maxy - py))});
    }
    std::sort(pts.begin(), pts.end(), [](const BeforePoint& a, const BeforePoint& b) { return a.x < b.x; });
    std::vector<double> acc(static_cast<std::size_t>(bins) + 2, 0.0);
    for (std::size_t p = 0; p < pts.size(); ++p) {
        const BeforePoint& a = pts[p];
        for (std::size_t q = p + 1; q < pts.size() && pts[q].x - a.x < h; ++q) {
            const BeforePoint& b = pts[q];
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double e = std::sqrt(dx * dx + dy * dy);
            if (!(e < h)) continue;
            const double w = beforeweight(a, e, r) + beforeweight(b, e, r);
            int j = static_cast<int>(e / h * bins) + 1;
            if (j > bins) j = bins;
            while (j > 1 && dist[j - 1] > e) --j;
            while (!(dist[j] > e)) ++j;
            acc[static_cast<std::size_t>(j)] += w;
        }
    }
    std::vector<double> K(static_cast<std::size_t>(bins) + 1, 0.0);
    double running = 0.0;
    for (int j = 1; j <= bins; ++j) {
        running += acc[static_cast<std::size_t>(j)];
        K[static_cast<std::size_t>(j)] = running / ((N / A) * N);
    }
    return K;
}

// ---- Patterns --------------------------------------------------------------------

struct Pattern {
    std::vector<double> x, y;
    PatternRect rect;
    TarrayD dist;
    double A = 0;
};

// The window's rectangle (the points' ranges widened by 0.1 % about their
// centres) and its 100 distances up to half the shorter side.
void windowrect(Pattern& p) {
    auto widen = [](const std::vector<double>& v, double& lo, double& hi) {
        const auto [a, b] = std::minmax_element(v.begin(), v.end());
        const double mid = (*a + *b) / 2, half = (*b - *a) / 2 * 1.001;
        lo = mid - half;
        hi = mid + half;
    };
    widen(p.x, p.rect.minx, p.rect.maxx);
    widen(p.y, p.rect.miny, p.rect.maxy);
}

void finish(Pattern& p) {
    const PatternRect& r = p.rect;
    p.A = (r.maxx - r.minx) * (r.maxy - r.miny);
    const double h = std::min(r.maxx - r.minx, r.maxy - r.miny) / 2;
    p.dist = TarrayD(101);
    for (int j = 1; j <= 100; ++j) p.dist[j] = j * h / 100;
}

struct PatternCase {
    const char* name;
    std::function<Pattern(std::mt19937_64&)> make;
};

// Clusters (some around the corners), a jittered grid, a regular grid whose
// distances meet the bins exactly, points along the sides of a given
// rectangle, repeated points, a long thin strip, and
// enough points for several batches of rows.
std::vector<PatternCase> patterncases() {
    return {
        {"clustered",
         [](std::mt19937_64& g) {
             Pattern p;
             std::normal_distribution<double> z(0, 0.4);
             std::uniform_real_distribution<double> u(0, 1);
             const double cx[5] = {1, 8, 4, 0.2, 9.8}, cy[5] = {1, 5, 3, 5.8, 0.1};
             for (int i = 0; i < 700; ++i) {
                 const int c = i % 6;
                 p.x.push_back(c == 5 ? 10 * u(g) : std::clamp(cx[c] + z(g), 0.0, 10.0));
                 p.y.push_back(c == 5 ? 6 * u(g) : std::clamp(cy[c] + z(g), 0.0, 6.0));
             }
             windowrect(p);
             return p;
         }},
        {"jittered grid",
         [](std::mt19937_64& g) {
             Pattern p;
             std::uniform_real_distribution<double> u(-0.1, 0.1);
             for (int i = 0; i < 400; ++i) p.x.push_back(i % 25 + u(g)), p.y.push_back(i / 25 + u(g));
             windowrect(p);
             return p;
         }},
        {"regular grid",
         [](std::mt19937_64&) {
             Pattern p;
             for (int i = 0; i < 300; ++i) p.x.push_back(i % 20 * 0.5), p.y.push_back(i / 20 * 0.5);
             windowrect(p);
             return p;
         }},
        {"on the sides",
         [](std::mt19937_64& g) {
             Pattern p;
             p.rect = {0, 12, -3, 5};
             std::uniform_real_distribution<double> u(0, 1);
             for (int i = 0; i < 360; ++i) {
                 double x = 12 * u(g), y = -3 + 8 * u(g);
                 switch (i % 6) {
                     case 0: x = 0; break;
                     case 1: x = 12; break;
                     case 2: y = -3; break;
                     case 3: y = 5; break;
                     default: break;
                 }
                 p.x.push_back(x);
                 p.y.push_back(y);
             }
             return p;
         }},
        {"repeated points",
         [](std::mt19937_64& g) {
             Pattern p;
             std::uniform_int_distribution<int> k(0, 7);
             for (int i = 0; i < 500; ++i) p.x.push_back(k(g) * 1.25), p.y.push_back(k(g) * 0.75);
             windowrect(p);
             return p;
         }},
        {"thin strip",
         [](std::mt19937_64& g) {
             Pattern p;
             std::uniform_real_distribution<double> u(0, 200), v(0, 3);
             for (int i = 0; i < 600; ++i) p.x.push_back(u(g)), p.y.push_back(v(g));
             windowrect(p);
             return p;
         }},
        {"uniform, many points",
         [](std::mt19937_64& g) {
             Pattern p;
             std::uniform_real_distribution<double> u(0, 1);
             for (int i = 0; i < 2500; ++i) p.x.push_back(100 * u(g)), p.y.push_back(60 * u(g));
             windowrect(p);
             return p;
         }},
    };
}

// Each case's pattern with the window's distances, drawn from its own seed.
std::vector<std::pair<const char*, Pattern>> patterns(unsigned seed) {
    std::vector<std::pair<const char*, Pattern>> out;
    for (const PatternCase& c : patterncases()) {
        std::mt19937_64 g(seed);
        Pattern p = c.make(g);
        finish(p);
        out.emplace_back(c.name, std::move(p));
    }
    return out;
}

TarrayD ripley(const Pattern& p) {
    TarrayD K;
    computeripley(TarrayD::fromRange(p.x.begin(), p.x.end()), TarrayD::fromRange(p.y.begin(), p.y.end()), K, p.dist,
                  static_cast<int>(p.x.size()), p.A, p.rect);
    return K;
}

// Restores the loops' thread count when a test ends, passed or not.
struct ThreadCount {
    explicit ThreadCount(int n) { setparallelthreads(n); }
    ~ThreadCount() { setparallelthreads(0); }
};

}  // namespace

TEST(RipleySweep, AgreesWithThePreviousSweepOnRandomPatterns) {
    // The rows are summed in another order and the arcs take their own arc
    // cosine: K agrees to 1e-12 relative at every distance, and is exactly
    // 0 where no pair is that close.
    for (const auto& [name, p] : patterns(49)) {
        SCOPED_TRACE(name);
        const TarrayD K = ripley(p);
        const std::vector<double> before = ripleybefore(p.x, p.y, p.dist, p.A, p.rect);
        ASSERT_GT(before[100], before[1]);
        for (int j = 1; j <= 100; ++j) {
            if (before[static_cast<std::size_t>(j)] == 0)
                EXPECT_EQ(K[j], 0) << j;
            else
                EXPECT_NEAR(K[j], before[static_cast<std::size_t>(j)], 1e-12 * before[static_cast<std::size_t>(j)]) << j;
        }
    }
}

TEST(RipleySweep, OneThreadAndSeveralGiveTheSameK) {
    for (const auto& [name, p] : patterns(7)) {
        SCOPED_TRACE(name);
        TarrayD one, several, all;
        {
            ThreadCount t(1);
            one = ripley(p);
        }
        {
            ThreadCount t(3);
            several = ripley(p);
        }
        all = ripley(p);
        for (int j = 1; j <= 100; ++j) {
            EXPECT_EQ(one[j], several[j]) << j;
            EXPECT_EQ(one[j], all[j]) << j;
        }
    }
}

TEST(RipleySweep, ArcCosineWithinOneUnitInTheLastPlace) {
    // Ends, the switch between its two series at |u| = 1/2, and a dense
    // sweep, with values near 1 where the arc is small.
    std::vector<double> us = {-1, -0.5, -std::nextafter(0.5, 1.0), -0.0, 0, 1e-300, 0.25, std::nextafter(0.5, 0.0),
                              0.5,  std::nextafter(0.5, 1.0), 0.75, std::nextafter(1.0, 0.0), 1};
    for (int i = 0; i <= 200000; ++i) us.push_back(-1 + i * 1e-5);
    for (int k = 1; k <= 52; ++k) us.push_back(1 - std::ldexp(1.0, -k));
    for (double u : us) {
        const double expected = std::acos(u), got = ripleyarccos(u);
        const double ulp = std::nextafter(expected, 4.0) - expected;
        ASSERT_LE(std::fabs(got - expected), ulp) << u;
    }
    EXPECT_EQ(ripleyarccos(1.0), 0.0);
}

TEST(RipleySweep, RepeatedPointsUnderATinyLargestDistance) {
    // Distances up to 2e-310: the spacing's reciprocal overflows and the
    // repeated points' distance 0 times it is no number. Every ordered pair
    // of the three points is at distance 0 (1e-310 squared underflows), so
    // K = A / N^2 * 6 at every distance.
    const PatternRect r{-1, 1, -1, 1};
    const std::vector<double> x = {0, 0, 0}, y = {0, 0, 1e-310};
    const TarrayD dist = TarrayD::fromValues({5e-311, 1e-310, 2e-310});
    TarrayD K;
    computeripley(TarrayD::fromRange(x.begin(), x.end()), TarrayD::fromRange(y.begin(), y.end()), K, dist, 3, 4, r);
    const std::vector<double> before = ripleybefore(x, y, dist, 4, r);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_DOUBLE_EQ(K[j], 4.0 / 9 * 6) << j;
        EXPECT_DOUBLE_EQ(before[static_cast<std::size_t>(j)], 4.0 / 9 * 6) << j;
    }
}
