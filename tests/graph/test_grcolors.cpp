#include <gtest/gtest.h>
#include <cmath>

#include "graph/grcolors.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {
TColor rgbof(int r, int g, int b) { return 0xFF000000u | (TColor(r) << 16) | (TColor(g) << 8) | TColor(b); }
}  // namespace

TEST(GraphColours, ViridisTableAnchors) {
    // Entries 0, 64, 128, 192 and 255 of the published map.
    EXPECT_EQ(viridis[0][0], 0.267004);
    EXPECT_EQ(viridis[64][1], 0.322361);
    EXPECT_EQ(viridis[128][2], 0.550556);
    EXPECT_EQ(viridis[192][0], 0.369214);
    EXPECT_EQ(viridis[255][1], 0.906157);
}

TEST(GraphColours, GradientEnds) {
    testgraph t;
    grcontext& g = *t;
    g.colorscalemin = 0;
    g.colorscalemax = 10;
    struct {
        int scheme;
        double value;
        bool invert;
        TColor want;
        const char* why;
    } cases[] = {
        {0, 0, false, rgbof(0, 0, 255), "cold-hot starts blue"},
        {0, 10, false, rgbof(255, 0, 0), "cold-hot ends red"},
        {0, -5, false, rgbof(0, 0, 255), "below the minimum: lower end"},
        {0, 50, false, rgbof(255, 0, 0), "above the maximum: upper end"},
        {0, 0, true, rgbof(255, 0, 0), "inverted"},
        {0, 5, false, rgbof(127, 255, 127), "middle: T(767.7/6) = 127"},
        {1, 0, false, rgbof(255, 255, 255), "grayscale: T(255.9)"},
        {1, 10, false, rgbof(0, 0, 0), "grayscale end"},
        {2, 0, false, rgbof(0, 0, 50), "flame starts dark blue"},
        {2, 5, false, rgbof(255, 63, 50), "flame middle: T(639.75*0.1) = 63"},
        {3, 0, false, rgbof(155, 0, 0), "autumn starts dark red"},
        {3, 10, false, rgbof(255, 255, 0), "autumn: T(511.8*0.5) = 255"},
        {4, 0, false, rgbof(127, 0, 0), "correlation starts dark red"},
        {4, 10, false, rgbof(0, 0, 127), "correlation: T(255-128) = 127"},
        {5, 10, false, 0xFFFDE724u, "blue-yellow uses entry 255"},
        {5, 0, false, 0xFF440154u, "entry 0: T(68.08), T(1.24), T(84.0)"},
        {6, 3, false, 0xFF000000u, "unknown scheme black"},
        {9, 3, false, 0xFF000000u, "unknown scheme black"},
    };
    for (const auto& c : cases) {
        g.colorscheme = c.scheme;
        g.invertgradient = c.invert;
        EXPECT_EQ(gradientcolor(g, c.value), c.want) << c.why;
    }
}

TEST(GraphColours, MissingAndEqualLimits) {
    testgraph t;
    grcontext& g = *t;
    for (int scheme = 0; scheme <= 6; ++scheme)
        for (bool inv : {false, true}) {
            g.colorscheme = scheme;
            g.invertgradient = inv;
            EXPECT_EQ(gradientcolor(g, MISSING), 0xFFFFFFFFu) << scheme;
        }
    g.invertgradient = false;
    g.colorscalemin = g.colorscalemax = 3;
    g.colorscheme = 4;
    EXPECT_EQ(gradientcolor(g, -100), rgbof(255, 255, 255));
    g.colorscheme = 1;
    EXPECT_EQ(gradientcolor(g, 100), rgbof(127, 127, 127));
}

TEST(GraphColours, Palettes) {
    EXPECT_EQ(getpalette(1, 0), (std::vector<TColor>{0xFF20908Cu}));
    EXPECT_EQ(getpalette(2, 0), (std::vector<TColor>{0xFF3B518Au, 0xFF5BC862u}));
    EXPECT_EQ(getpalette(3, 0), (std::vector<TColor>{0xFF443982u, 0xFF208F8Cu, 0xFF8DD644u}));
    const std::vector<TColor> p = getpalette(10, 1);
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[0], 0xFF1B9E77u);
    EXPECT_EQ(p[7], 0xFF666666u);
    EXPECT_EQ(p[8], 0xFF1B9E77u);
    EXPECT_EQ(p[9], 0xFFD95F02u);
    const std::vector<TColor> q = getpalette(26, 2);
    EXPECT_EQ(q[0], 0xFF0000FFu);
    EXPECT_EQ(q[12], 0xFFFFFF00u);
    EXPECT_EQ(q[23], 0xFFD2B48Cu);
    EXPECT_EQ(q[24], 0xFF0000FFu);
    EXPECT_EQ(getpalette(3, 3), (std::vector<TColor>{rgbof(200, 200, 200), rgbof(150, 150, 150), rgbof(100, 100, 100)}));
    EXPECT_EQ(getpalette(1, 3), (std::vector<TColor>{rgbof(200, 200, 200)}));

    TColor buf[3] = {1, 2, 3};
    getpalette(buf, 3, 4);  // unknown scheme: untouched
    getpalette(buf, 0, 1);
    EXPECT_EQ(buf[0], 1u);
    EXPECT_EQ(buf[2], 3u);
}

TEST(GraphColours, Gray) {
    EXPECT_EQ(graycolor(0xFFFF0000u), 0xFF555555u);
    EXPECT_EQ(graycolor(0x00FFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(graycolor(0xFF010200u), 0xFF010101u);
}

TEST(GraphColours, CielabAndColourDifference) {
    // Values from R (farver 2.1): convert_colour(rgb, "rgb", "lab") and
    // compare_colour(a, b, "rgb", method = "cie1976"), D65 white.
    struct {
        TColor colour;
        double L, a, b;
    } lab[] = {
        {rgbof(255, 0, 0), 53.240794, 80.092460, 67.203197},
        {rgbof(0, 255, 0), 87.734722, -86.182716, 83.179321},
        {rgbof(0, 0, 255), 32.297011, 79.187520, -107.86016},
        {rgbof(128, 128, 128), 53.585016, 0, 0},
        {rgbof(0x1B, 0x9E, 0x77), 58.052827, -43.077386, 10.984537},
        {rgbof(0xFD, 0xE7, 0x25), 90.858033, -10.309162, 85.298775},
    };
    for (const auto& c : lab) {
        const labcolour v = cielab(c.colour);
        EXPECT_NEAR(v.L, c.L, 1e-3) << std::hex << c.colour;
        EXPECT_NEAR(v.a, c.a, 1e-3) << std::hex << c.colour;
        EXPECT_NEAR(v.b, c.b, 1e-3) << std::hex << c.colour;
    }
    EXPECT_NEAR(colourdifference(rgbof(0x80, 0, 0), rgbof(0x8B, 0, 0)), 5.070557, 1e-3);
    EXPECT_NEAR(colourdifference(rgbof(0x1B, 0x9E, 0x77), rgbof(0x75, 0x70, 0xB3)), 76.780769, 1e-3);
    // A colour at half opacity is seen laid over white: as the colour
    // mixed halfway to white.
    EXPECT_NEAR(colourdifference(0x80000000u, rgbof(128, 128, 128)), 0, 0.5);
    EXPECT_NEAR(cielab(0).L, 100, 1e-4);
    // Yellow and the light end of viridis are too pale for lines; grey 128
    // and the palettes' dark colours are not.
    EXPECT_TRUE(paleonwhite(rgbof(255, 255, 0)));
    EXPECT_TRUE(paleonwhite(rgbof(0xFD, 0xE7, 0x25)));
    EXPECT_FALSE(paleonwhite(rgbof(128, 128, 128)));
    EXPECT_FALSE(paleonwhite(rgbof(0x1B, 0x9E, 0x77)));
}

TEST(GraphColours, SeriesAreToldApartByColourOrByRound) {
    // For every palette and count: lines of one round differ clearly in
    // colour; a line that shares a clearly close colour with another is in
    // another round; lines take no pale colour; fills of the first round
    // differ clearly and no two fills are alike.
    for (int scheme = 0; scheme <= 3; ++scheme)
        for (const int n : {1, 2, 4, 8, 10, 20, 30}) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", " << n << " series");
            const std::vector<serieslook> lines = strokedseries(n, scheme), fills = filledseries(n, scheme);
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
            ASSERT_EQ(fills.size(), static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) {
                    const serieslook& a = lines[static_cast<std::size_t>(i)];
                    const serieslook& b = lines[static_cast<std::size_t>(j)];
                    if (a.round == b.round) {
                        EXPECT_GE(colourdifference(a.colour, b.colour), distinctcolours) << "lines " << i << " " << j;
                    }
                    // Fills have no dash: those of the first round differ
                    // clearly, those beyond it are at least never alike.
                    const serieslook& f = fills[static_cast<std::size_t>(i)];
                    const serieslook& e = fills[static_cast<std::size_t>(j)];
                    EXPECT_NE(f.colour, e.colour) << "fills " << i << " " << j;
                    if (f.round == 0 && e.round == 0) {
                        EXPECT_GE(colourdifference(f.colour, e.colour), distinctcolours) << "fills " << i << " " << j;
                    }
                }
            for (const serieslook& l : lines) EXPECT_FALSE(paleonwhite(l.colour)) << std::hex << l.colour;
        }
    // The pastel palette's eight colours differ clearly: eight fills keep
    // them, in order, and so do eight lines but for the mustard (L* 73.5),
    // darkened for a line to show in the same hue, and the brown after it,
    // which as a line reads as that darkened mustard (Delta E 00 13) and
    // takes a shade of a colour taken; the ninth fill and the ninth line
    // take a shade of a colour taken, the line's dark enough.
    const std::vector<TColor> pastels = getpalette(8, 1);
    const std::vector<serieslook> lines = strokedseries(9, 1), fills = filledseries(9, 1);
    for (std::size_t i = 0; i < 8; ++i) {
        if (i != 5 && i != 6) {
            EXPECT_EQ(lines[i].colour, pastels[i]) << i;
        }
        EXPECT_EQ(fills[i].colour, pastels[i]);
        EXPECT_EQ(lines[i].round, 0);
    }
    EXPECT_LE(cielab(lines[5].colour).L, palelightness);
    EXPECT_GT(cielab(lines[5].colour).L, palelightness - 5);
    EXPECT_NEAR(std::atan2(cielab(lines[5].colour).b, cielab(lines[5].colour).a),
                std::atan2(cielab(pastels[5]).b, cielab(pastels[5]).a), 0.1);
    for (const std::vector<serieslook>* look : {&lines, &fills}) {
        EXPECT_EQ((*look)[8].round, 0);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_GE(colourdifference((*look)[8].colour, (*look)[i].colour), distinctcolours);
    }

    // Twelve series in the pastels: twelve lines of their own colours, none
    // a tint too pale to follow (the four beyond the palette once were
    // tints of L* 72 to 78).
    const std::vector<serieslook> twelve = strokedseries(12, 1);
    for (std::size_t i = 0; i < twelve.size(); ++i) {
        EXPECT_EQ(twelve[i].round, 0) << i;
        EXPECT_LE(cielab(twelve[i].colour).L, 70) << i;
        for (std::size_t j = i + 1; j < twelve.size(); ++j)
            EXPECT_GE(colourdifference(twelve[i].colour, twelve[j].colour), distinctcolours) << i << " " << j;
    }
    // Each round of lines has a dash of its own.
    EXPECT_EQ(seriesdash(0), dashstyle::Solid);
    EXPECT_NE(seriesdash(1), dashstyle::Solid);
    EXPECT_NE(seriesdash(1), seriesdash(2));
}

// Lines past the clearly different colours come round in a dash of their
// own, and no two are drawn alike (colour and dash) while colours and
// dashes last (six for each colour of the first round): through the
// palette's colours alone, the sixth round of 48 pastel lines took the
// first round's solid lines in the same colours.
TEST(GraphColours, NoTwoLinesAreDrawnAlike) {
    for (int scheme = 0; scheme <= 3; ++scheme)
        for (const int n : {24, 36, 48, 60}) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", " << n << " series");
            const std::vector<serieslook> lines = strokedseries(n, scheme);
            // Six dashes for each colour of the first round.
            const auto first = std::count_if(lines.begin(), lines.end(), [](const serieslook& l) { return l.round == 0; });
            if (n > 6 * first) continue;
            std::set<std::pair<TColor, dashstyle>> looks;
            for (const serieslook& l : lines) looks.insert({l.colour, seriesdash(l.round)});
            EXPECT_EQ(looks.size(), lines.size());
        }
}

// A stacked chart of fifty taxa fills fifty series: past the palette and
// its shades they took the colours taken again, shaded by a third, so that
// the 25th of a viridis chart read as the first (Delta E under 20). Each
// palette of colours gives fifty fills clearly apart, none that vanishes
// on white; the greys stay greys and clearly apart as far as greys go
// (their lightness spans about 90, room for five).
TEST(GraphColours, FiftyFillsStayClearlyApart) {
    for (int scheme = 0; scheme <= 3; ++scheme) {
        SCOPED_TRACE(testing::Message() << "scheme " << scheme);
        const std::vector<serieslook> fills = filledseries(50, scheme);
        ASSERT_EQ(fills.size(), 50u);
        int firstround = 0;
        for (std::size_t i = 0; i < fills.size(); ++i) {
            const TColor c = fills[i].colour;
            if (scheme == 3) {
                EXPECT_TRUE(((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF)) << std::hex << c;
            }
            if (fills[i].round != 0) continue;
            ++firstround;
            for (std::size_t j = i + 1; j < fills.size(); ++j)
                if (fills[j].round == 0) {
                    EXPECT_GE(colourdifference(c, fills[j].colour), distinctcolours) << i << " " << j;
                }
        }
        if (scheme == 3) {
            EXPECT_GE(firstround, 4);
        } else {
            EXPECT_EQ(firstround, 50);
        }
    }
    // The colours found past the shades keep off the white ground.
    for (const serieslook& f : filledseries(50, 0)) EXPECT_GE(colourdifference(f.colour, 0xFFFFFFFFu), distinctcolours) << std::hex << f.colour;
}

namespace {

// The test's own CIELAB (IEC 61966-2-1 sRGB, D65 white) and CIEDE2000
// (Sharma, Wu and Dalal 2005, kL = kC = kH = 1), written out from the
// formulas rather than taken from the program.
struct lab3 {
    double L, a, b;
};
lab3 labof(TColor c) {
    auto lin = [c](int shift) {
        const double v = ((c >> shift) & 0xFF) / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = lin(16), g = lin(8), b = lin(0);
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > std::pow(6.0 / 29, 3) ? std::cbrt(t) : t / (3 * std::pow(6.0 / 29, 2)) + 4.0 / 29; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}
double de76(TColor p, TColor q) {
    const lab3 u = labof(p), v = labof(q);
    return std::sqrt(std::pow(u.L - v.L, 2) + std::pow(u.a - v.a, 2) + std::pow(u.b - v.b, 2));
}
double de00(lab3 u, lab3 v) {
    const double rad = M_PI / 180;
    const double cbar = (std::hypot(u.a, u.b) + std::hypot(v.a, v.b)) / 2;
    const double G = 0.5 * (1 - std::sqrt(std::pow(cbar, 7) / (std::pow(cbar, 7) + std::pow(25.0, 7))));
    const double a1 = (1 + G) * u.a, a2 = (1 + G) * v.a;
    const double c1 = std::hypot(a1, u.b), c2 = std::hypot(a2, v.b);
    auto angle = [](double b, double a) { return (a == 0 && b == 0) ? 0.0 : std::fmod(std::atan2(b, a) * 180 / M_PI + 360, 360); };
    const double h1 = angle(u.b, a1), h2 = angle(v.b, a2);
    double dh = c1 * c2 == 0 ? 0 : h2 - h1;
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
    const double dL = v.L - u.L, dC = c2 - c1, dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * rad);
    const double L = (u.L + v.L) / 2, C = (c1 + c2) / 2;
    double h = h1 + h2;
    if (c1 * c2 != 0) h = std::fabs(h1 - h2) <= 180 ? h / 2 : h < 360 ? (h + 360) / 2 : (h - 360) / 2;
    const double T = 1 - 0.17 * std::cos((h - 30) * rad) + 0.24 * std::cos(2 * h * rad) + 0.32 * std::cos((3 * h + 6) * rad) -
                     0.20 * std::cos((4 * h - 63) * rad);
    const double SL = 1 + 0.015 * std::pow(L - 50, 2) / std::sqrt(20 + std::pow(L - 50, 2));
    const double SC = 1 + 0.045 * C, SH = 1 + 0.015 * C * T;
    const double RT = -std::sin(60 * std::exp(-std::pow((h - 275) / 25, 2)) * rad) * 2 *
                      std::sqrt(std::pow(C, 7) / (std::pow(C, 7) + std::pow(25.0, 7)));
    return std::sqrt(std::pow(dL / SL, 2) + std::pow(dC / SC, 2) + std::pow(dH / SH, 2) + RT * dC / SC * dH / SH);
}

}  // namespace

TEST(GraphColours, LineSeriesStayDarkAndApartByTheEyesMeasure) {
    // The formulas above against published and R values: the first pairs
    // from Sharma, Wu and Dalal (2005), table 1 (pairs 1, 7, 17, 19, 25);
    // then sRGB pairs from R (farver 2.1.1):
    // compare_colour(decode_colour(a), decode_colour(b), "rgb", method = "cie2000").
    const struct {
        lab3 u, v;
        double expected;
    } published[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const auto& p : published) EXPECT_NEAR(de00(p.u, p.v), p.expected, 1e-4);
    const struct {
        TColor a, b;
        double expected;
    } fromr[] = {
        {rgbof(0x1B, 0x9E, 0x77), rgbof(0x75, 0x70, 0xB3), 39.36637991},
        {rgbof(0xD9, 0x5F, 0x02), rgbof(0xE7, 0x29, 0x8A), 38.25080951},
        {rgbof(0x44, 0x01, 0x54), rgbof(0x3B, 0x52, 0x8B), 24.56565488},
        {rgbof(0x21, 0x90, 0x8C), rgbof(0x5D, 0xC8, 0x63), 28.29259940},
        {rgbof(0x80, 0x80, 0x80), rgbof(0x8B, 0x00, 0x00), 35.04839966},
        {rgbof(0x00, 0x00, 0xFF), rgbof(0x00, 0x00, 0x80), 16.54935777},
    };
    for (const auto& p : fromr) {
        EXPECT_NEAR(de00(labof(p.a), labof(p.b)), p.expected, 0.01) << std::hex << p.a;
        EXPECT_NEAR(colourdifference2000(p.a, p.b), p.expected, 0.01) << std::hex << p.a;
    }

    // Every palette for 2 to 14 line series: no line lighter than L* 70,
    // and two lines of one dash apart by Delta E 20 (1976) and 15 (2000).
    // Twelve diversity profiles in the default palette once drew lines
    // 9 apart in Delta E 00 with the same dash: a reader could not tell
    // which curve was which.
    for (int scheme = 0; scheme <= 3; ++scheme)
        for (int n = 2; n <= 14; ++n) {
            SCOPED_TRACE(testing::Message() << "scheme " << scheme << ", " << n << " series");
            const std::vector<serieslook> lines = strokedseries(n, scheme);
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                const serieslook& a = lines[static_cast<std::size_t>(i)];
                EXPECT_LE(labof(a.colour).L, 70) << std::hex << a.colour;
                for (int j = i + 1; j < n; ++j) {
                    const serieslook& b = lines[static_cast<std::size_t>(j)];
                    if (a.round != b.round) continue;
                    EXPECT_GE(de76(a.colour, b.colour), 20) << i << " " << j;
                    EXPECT_GE(de00(labof(a.colour), labof(b.colour)), 15) << i << " " << j;
                }
            }
        }
}
