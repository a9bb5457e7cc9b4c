// UTM on four ellipsoids and the RT90 grid: against PROJ (python3-pyproj),
// the zone rules, and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numlib/geomap32.h"

using namespace stelk;

namespace {

using Forward = void (*)(double&, double&, int&);
using Inverse = void (*)(double&, double&, int, bool);

struct Flavour {
    const char* name;
    Forward forward;
    Inverse inverse;
};
const Flavour flavours[] = {{"ed50", latlontoutm_ed50, utmtolatlon_ed50},
                            {"wgs84", latlontoutm_wgs84, utmtolatlon_wgs84},
                            {"nad27", latlontoutm_nad27, utmtolatlon_nad27},
                            {"nad83", latlontoutm_nad83, utmtolatlon_nad83}};

const Flavour& flavour(const std::string& name) {
    for (const Flavour& f : flavours)
        if (name == f.name) return f;
    throw std::invalid_argument(name);
}

// pyproj.Transformer.from_crs("+proj=longlat +ellps=E",
//   "+proj=utm +zone=z +ellps=E" (+ " +south" for a negative latitude),
//   always_xy=True).transform(lon, lat), E = intl, WGS84, clrk66, GRS80,
// with z the zone of the flavour's own rules.
struct UtmCase {
    const char* flavour;
    double lat, lon;
    int zone;
    double easting, northing;
};
const UtmCase utmcases[] = {
    {"ed50", 60, 10, 32, 555779.056466314, 6651988.271109238},
    {"ed50", 60, 5, 32, 276968.77149188094, 6658313.054451736},
    {"ed50", 78, 8, 31, 615920.6654338678, 8663571.94439346},
    {"ed50", -33.9, 18.4, 34, 259572.69922834702, 6245829.779834292},
    {"ed50", 45.5, -75.3, 18, 476560.8699459534, 5038634.790935897},
    {"ed50", -45.2, 170.1, 59, 429310.1704789711, 4994344.338422537},
    {"ed50", 71.2, 25.7, 35, 453242.14128592354, 7900418.293227255},
    {"wgs84", 60, 10, 32, 555776.2667516097, 6651832.735433666},
    {"wgs84", 60, 5, 32, 276979.92640100635, 6658157.202407252},
    {"wgs84", 78, 8, 31, 615914.5248767396, 8663320.20140382},
    {"wgs84", -33.9, 18.4, 34, 259583.22166043136, 6245888.045440769},
    {"wgs84", 10.3, 2.2, 31, 412402.52670809004, 1138691.2000790217},
    {"wgs84", 0, 0.5, 31, 221723.68317136, 0.0},
    {"wgs84", -0.001, -60.9, 20, 733730.1116999219, 9999889.395170197},
    {"nad27", 60, 10, 32, 555778.4351905115, 6651626.187644193},
    {"nad27", 60, 5, 31, 611548.3786042216, 6652890.936680294},
    {"nad27", 78, 8, 32, 476790.1793297118, 8658427.580091728},
    {"nad27", 45.5, -75.3, 18, 476561.26216305303, 5038322.663041835},
    {"nad27", -45.2, 170.1, 59, 429311.3619010744, 4994655.147745987},
    {"nad83", 60, 5, 32, 276979.92639825225, 6658157.202284316},
    {"nad83", 78, 8, 32, 476791.2619213721, 8658567.699772188},
    {"nad83", -33.9, 18.4, 34, 259583.2216592025, 6245888.04554437},
    {"nad83", 71.2, 25.7, 35, 453244.5775440013, 7900205.113699211},
};

}  // namespace

TEST(Geomap32, UtmAgreesWithProjToAMillimetreAndInvertsItself) {
    for (const UtmCase& c : utmcases) {
        SCOPED_TRACE(std::string(c.flavour) + " " + std::to_string(c.lat) + " " + std::to_string(c.lon));
        const Flavour& f = flavour(c.flavour);
        double e = c.lat, n = c.lon;
        int zone = 0;
        f.forward(e, n, zone);
        EXPECT_EQ(zone, c.zone);
        EXPECT_NEAR(e, c.easting, 1e-3);
        EXPECT_NEAR(n, c.northing, 1e-3);
        f.inverse(e, n, zone, c.lat < 0);
        EXPECT_NEAR(e, c.lat, 1e-9);
        EXPECT_NEAR(n, c.lon, 1e-9);
    }
}

TEST(Geomap32, EllipsoidConstantsMatchTheirTable) {
    // At the pole the conformal latitude is pi/2 and every series term
    // vanishes, so the northing is Q pi/2 with the Q of the ellipsoid table.
    const double Q[4] = {6365107.438257557, 6364902.166165091, 6364852.7292936025, 6364902.166112741};
    for (int k = 0; k < 4; ++k) {
        double e = 90, n = 3;  // the pole, on the central meridian of zone 31
        int zone = 0;
        flavours[k].forward(e, n, zone);
        EXPECT_EQ(zone, 31) << flavours[k].name;
        EXPECT_NEAR(n, Q[k] * 3.14159265358979323846 / 2, 1e-6) << flavours[k].name;
        EXPECT_NEAR(e, 500000, 1e-6) << flavours[k].name;
    }
}

TEST(Geomap32, ZoneRules) {
    struct Case {
        double lat, lon;
        int ed50, wgs84, nad27, nad83;
    };
    const Case cases[] = {
        {60, 3, 31, 31, 31, 31},  // on the Norway boundary: standard
        {60, 5, 32, 32, 31, 32},
        {78, 8, 31, 31, 32, 32},
        {78, 9, 32, 32, 32, 32},  // the Svalbard bounds fall to the standard rule
        {78, 21, 34, 34, 34, 34},
        {78, 33, 36, 36, 36, 36},
        {78, 25, 35, 35, 35, 35},
        {78, 40, 37, 37, 37, 37},
        {10, 180, 61, 61, 61, 61},
        {10, -180, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const int expected[4] = {c.ed50, c.wgs84, c.nad27, c.nad83};
        for (int k = 0; k < 4; ++k) {
            double a = c.lat, b = c.lon;
            int zone = 0;
            flavours[k].forward(a, b, zone);
            EXPECT_EQ(zone, expected[k]) << flavours[k].name << " " << c.lat << " " << c.lon;
        }
    }
    // Longitude 180 lies on zone 61's central meridian 183 minus 3 degrees.
    double a = 0, b = 180;
    int zone = 0;
    latlontoutm_wgs84(a, b, zone);
    EXPECT_EQ(zone, 61);
    EXPECT_LT(a, 500000);
    EXPECT_EQ(b, 0);
}

TEST(Geomap32, FalseNorthingOnlySouthOfTheEquator) {
    double e = 0, n = 20;
    int zone = 0;
    latlontoutm_wgs84(e, n, zone);
    EXPECT_EQ(n, 0);
    e = -1e-9;
    n = 20;
    latlontoutm_wgs84(e, n, zone);
    EXPECT_GT(n, 9999999);
    // WGS84 at 60 N 10 E: east of the central meridian 9, back to 1e-10 deg.
    e = 60;
    n = 10;
    latlontoutm_wgs84(e, n, zone);
    EXPECT_EQ(zone, 32);
    EXPECT_GT(e, 500000);
    utmtolatlon_wgs84(e, n, zone, false);
    EXPECT_NEAR(e, 60, 1e-10);
    EXPECT_NEAR(n, 10, 1e-10);
}

TEST(Geomap32, Rt90AgainstProjAndItsOwnInverse) {
    // pyproj.Transformer.from_crs("+proj=longlat +ellps=bessel",
    //   "+proj=tmerc +lon_0=15.808277777777779 +k=1 +x_0=1500000 +ellps=bessel",
    //   always_xy=True).transform(lon, lat); pyproj.Proj("EPSG:3021")(lon, lat)
    //   gives the same. The corners of the area lie 9 degrees from the
    //   central meridian, where a series in powers of the longitude
    //   difference cut after its fifth power is 21 cm off (70 N, 25 E).
    struct Case {
        double lat, lon, easting, northing;
    };
    const Case cases[] = {
        {59.3, 18.07, 1628828.6896039336, 6577587.729032019},
        {55.6, 13.0, 1323025.7364822845, 6166968.352176876},
        {63.8, 17.9, 1603055.792768281, 7078499.854642827},
        {65.0, 15.808277777777779, 1499999.9999999988, 7210575.779939801},
        {57.7, 11.97, 1271238.1779138101, 6403684.278325875},
        {67.85, 20.2, 1684704.283557966, 7534911.095296999},
        {55, 10, 1128568.1765570624, 6112042.838977023},
        {70, 25, 1849801.2302891146, 7794585.992309599},
        {70, 10, 1278520.7973283879, 7778709.796850348},
        {55, 25, 2087273.278255858, 6135324.703499265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.lon));
        double e = c.lat, n = c.lon;
        latlontort90(e, n);
        // To the millimetre everywhere in the area.
        EXPECT_NEAR(e, c.easting, 1e-3);
        EXPECT_NEAR(n, c.northing, 1e-3);
        // Forward and back to 1e-8 degrees everywhere in the area.
        rt90tolatlon(e, n);
        EXPECT_NEAR(e, c.lat, 1e-8);
        EXPECT_NEAR(n, c.lon, 1e-8);
    }
    // On the central meridian the easting is exactly the false easting.
    double e = 62, n = 15.808277777777779;
    latlontort90(e, n);
    EXPECT_EQ(e, 1500000);
}

TEST(Geomap32, Rt90OutsideItsAreaGivesZeros) {
    const double outside[][2] = {{54.9, 15}, {70.1, 15}, {60, 9.9}, {60, 25.1}};
    for (const auto& p : outside) {
        double e = p[0], n = p[1];
        latlontort90(e, n);
        EXPECT_EQ(e, 0);
        EXPECT_EQ(n, 0);
    }
}

TEST(Geomap32, Helpers) {
    EXPECT_EQ(geosinh(0), 0);
    EXPECT_EQ(geocosh(0), 1);
    EXPECT_NEAR(geosinh(0.7), std::sinh(0.7), 1e-15);
    EXPECT_NEAR(geoatan2(1, -1), 3 * 3.14159265358979323846 / 4, 1e-15);
    EXPECT_NEAR(geoatan2(-1, -1), 5 * 3.14159265358979323846 / 4, 1e-15);  // no wrap to -3 pi / 4
    const double c[4] = {0.3, -0.2, 0.05, 0.01};
    double direct = 0;
    for (int k = 1; k <= 4; ++k) direct += c[k - 1] * std::sin(k * 0.8);
    EXPECT_NEAR(clenshawsin(c, 0.8), direct, 1e-15);
    double re = 0, im = 0;
    clenshawcomplex(c, 0.8, 0.3, re, im);
    double dre = 0, dim = 0;
    for (int k = 1; k <= 4; ++k) {
        // sin(k (x + i y)) = sin kx cosh ky + i cos kx sinh ky
        dre += c[k - 1] * std::sin(k * 0.8) * std::cosh(k * 0.3);
        dim += c[k - 1] * std::cos(k * 0.8) * std::sinh(k * 0.3);
    }
    EXPECT_NEAR(re, dre, 1e-14);
    EXPECT_NEAR(im, dim, 1e-14);
}
