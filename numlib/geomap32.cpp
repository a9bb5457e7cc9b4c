/*
 * Converts geographic degrees to transverse Mercator metres and back. Going forward, a sine series
 * turns the latitude into a conformal latitude, the sphere's projection makes a pair of angles of
 * it, a complex sine series corrects them for the ellipsoid, and one radius scales them to metres;
 * the way back undoes these steps in reverse. The exported conversions choose the constant set,
 * zone rule and false origin around that core. Each constant set is built at its first use and
 * only read afterwards.
 */
#include "geomap32.h"

#include <cmath>

namespace stelk {

namespace {

constexpr double deg2rad = 0.017453292519943295;
constexpr double rad2deg = 57.29577951308232;
constexpr double onesixth = 1.0 / 6;
constexpr double pi = 3.14159265358979323846;

// One ellipsoid's scaled rectifying radius and its four Krueger series.
struct UtmSet {
    double Q = 0;
    double geodtoconf[4], conftogeod[4], forward[4], inverse[4];
};

// k0 the scale on the central meridian.
UtmSet makeset(double a, double invf, double k0 = 0.9996) {
    const double f = 1 / invf;
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    UtmSet s;
    s.Q = k0 * a / (1 + n) * (1 + n2 / 4 + n4 / 64);
    // Element k multiplies the sine of 2(k + 1) times the angle and starts at power k + 1 of n.
    // For WGS84 n is about 0.00168 and the first element about -0.00336, so latitude 45 has a
    // conformal latitude some 0.19 degrees lower.
    const double g2c[4] = {-2 * n + 2.0 / 3 * n2 + 4.0 / 3 * n3 - 82.0 / 45 * n4,
                           5.0 / 3 * n2 - 16.0 / 15 * n3 - 13.0 / 9 * n4, -26.0 / 15 * n3 + 34.0 / 21 * n4,
                           1237.0 / 630 * n4};
    const double c2g[4] = {2 * n - 2.0 / 3 * n2 - 2 * n3 + 116.0 / 45 * n4,
                           7.0 / 3 * n2 - 8.0 / 5 * n3 - 227.0 / 45 * n4, 56.0 / 15 * n3 - 136.0 / 35 * n4,
                           4279.0 / 630 * n4};
    const double fw[4] = {0.5 * n - 2.0 / 3 * n2 + 5.0 / 16 * n3 + 41.0 / 180 * n4,
                          13.0 / 48 * n2 - 3.0 / 5 * n3 + 557.0 / 1440 * n4, 61.0 / 240 * n3 - 103.0 / 140 * n4,
                          49561.0 / 161280 * n4};
    // Held with the opposite sign of the usual series, so subtracted.
    const double iv[4] = {0.5 * n - 2.0 / 3 * n2 + 37.0 / 96 * n3 - 1.0 / 360 * n4,
                          1.0 / 48 * n2 + 1.0 / 15 * n3 - 437.0 / 1440 * n4, 17.0 / 480 * n3 - 37.0 / 840 * n4,
                          4397.0 / 161280 * n4};
    for (int k = 0; k < 4; ++k) {
        s.geodtoconf[k] = g2c[k];
        s.conftogeod[k] = c2g[k];
        s.forward[k] = fw[k];
        s.inverse[k] = iv[k];
    }
    return s;
}

const UtmSet& ed50() {
    static const UtmSet s = makeset(6378388, 297);
    return s;
}
const UtmSet& nad27() {
    static const UtmSet s = makeset(6378206.4, 294.9786982);
    return s;
}
const UtmSet& wgs84() {
    static const UtmSet s = makeset(6378137, 298.257223563);
    return s;
}
// Same radius as wgs84, and a flattening so close that the polar radius differs by about 0.1 mm.
const UtmSet& nad83() {
    static const UtmSet s = makeset(6378137, 298.257222101);
    return s;
}

// The exceptions come first because they override the six-degree rule. At latitude 60, longitude 5
// the rule gives 191 / 6, cut to 31; with norway set the zone is 32, whose meridian is 9, so dlon
// becomes -4.
int utmzone(double lat, double lon, bool norway, bool svalbard) {
    if (norway && lat > 56 && lat < 64 && lon > 3 && lon < 12) return 32;
    if (svalbard && lat > 72 && lat < 84) {
        if (lon > 0 && lon < 9) return 31;
        if (lon > 9 && lon < 21) return 33;
        if (lon > 21 && lon < 33) return 35;
        if (lon > 33 && lon < 42) return 37;
    }
    // Tested before the cast: a longitude that is not a number, or one far
    // beyond any zone, has no zone (0) rather than an undefined one.
    const double z = (lon + 186) * onesixth;
    return std::fabs(z) < 1e6 ? static_cast<int>(z) : 0;
}

// The transverse Mercator grid of latitude lat (degrees) at dlon (degrees)
// from the central meridian: northing from the equator and easting from the
// meridian, before any false origin.
void tmforward(const UtmSet& s, double lat, double dlon, double& northing, double& easting) {
    const double phi = lat * deg2rad, lambda = dlon * deg2rad;
    const double chi = phi + clenshawsin(s.geodtoconf, 2 * phi);
    const double cn = geoatan2(std::tan(chi), std::cos(lambda));
    const double t = std::cos(chi) * std::sin(lambda);
    // The inverse hyperbolic tangent of t, which grows without limit towards the equator 90
    // degrees from the meridian, so dlon must stay well short of that. On the WGS84 equator at
    // dlon 3, t is 0.05234, ce 0.05238 and the easting about 333979 m.
    const double ce = 0.5 * std::log((1 + t) / (1 - t));
    double dn = 0, de = 0;
    clenshawcomplex(s.forward, 2 * cn, 2 * ce, dn, de);
    northing = s.Q * (cn + dn);
    easting = s.Q * (ce + de);
}

// The inverse of tmforward: latitude and the longitude from the central
// meridian (degrees).
void tminverse(const UtmSet& s, double northing, double easting, double& lat, double& dlon) {
    const double invq = 1 / s.Q;
    double cn = northing * invq, ce = easting * invq;
    double dn = 0, de = 0;
    clenshawcomplex(s.inverse, 2 * cn, 2 * ce, dn, de);
    // The minus signs match the way makeset stores this series, so both places must change
    // together. For an easting of 333979 m on the WGS84 equator, ce goes from 0.05247 back to
    // 0.05238.
    cn -= dn;
    ce -= de;
    dlon = geoatan2(geosinh(ce), std::cos(cn)) * rad2deg;
    const double chi = std::asin(std::sin(cn) / geocosh(ce));
    lat = (chi + clenshawsin(s.conftogeod, 2 * chi)) * rad2deg;
}

void toutm(const UtmSet& s, double& first, double& second, int& zone, bool norway, bool svalbard) {
    // Copied because first carries the latitude in but the easting out, and lat is still needed
    // below.
    const double lat = first, lon = second;
    zone = utmzone(lat, lon, norway, svalbard);
    double northing = 0, easting = 0;
    tmforward(s, lat, lon - (6 * zone - 183), northing, easting);
    // Latitude -1 on a WGS84 meridian gives about -110530 and is returned as 9889470. The zone
    // does not record the shift, so the caller must keep the hemisphere for the way back.
    if (lat < 0) northing += 10000000;
    first = easting + 500000;
    second = northing;
}

void fromutm(const UtmSet& s, double& first, double& second, int zone, bool southern) {
    double northing = second;
    if (southern) northing -= 10000000;
    double lat = 0, dlon = 0;
    tminverse(s, northing, first - 500000, lat, dlon);
    first = lat;
    second = dlon + (6 * zone - 183);
}

// RT90: Bessel 1841 (a = 6377397.155 m, 1/f = 299.1528128), scale 1 on the
// central meridian 15 deg 48' 29.8" E, false easting 1500 km.
constexpr double rt90meridian = 15.808277777777779;
constexpr double rt90falseeasting = 1500000;

const UtmSet& rt90() {
    static const UtmSet s = makeset(6377397.155, 299.1528128, 1.0);
    return s;
}

}  // namespace

double geoatan2(double a, double b) {
    // Unlike std::atan2, two negative arguments give an angle above pi: (-1, -1) yields 225
    // degrees, not -135.
    const double r = std::atan(a / b);
    return b < 0 ? r + pi : r;
}

double geosinh(double x) { return x == 0 ? 0.0 : (std::exp(x) - std::exp(-x)) / 2; }
double geocosh(double x) { return x == 0 ? 1.0 : (std::exp(x) + std::exp(-x)) / 2; }

// Runs backwards from c[3], so one sine and one cosine serve all four terms. With only c[1] = 1,
// b2 is 1 and b1 is 2 cos x, and the product with sin x is sin 2x.
double clenshawsin(const double c[4], double x) {
    const double twocos = 2 * std::cos(x);
    const double b4 = c[3];
    const double b3 = c[2] + twocos * b4;
    const double b2 = c[1] + twocos * b3 - b4;
    const double b1 = c[0] + twocos * b2 - b3;
    return b1 * std::sin(x);
}

void clenshawcomplex(const double c[4], double xr, double xi, double& re, double& im) {
    const double sr = std::sin(xr), cr = std::cos(xr);
    const double sh = geosinh(xi), ch = geocosh(xi);
    const double r = 2 * cr * ch, i = -2 * sr * sh;
    double hr = c[3], hi = 0, hr1 = 0, hi1 = 0;
    for (int k = 2; k >= 0; --k) {
        // The older values must shift down before hr is overwritten, since hi is computed from the
        // previous real part. r and i are the parts of 2 cos(xr + i xi); with xi = 0 the result is
        // that of clenshawsin.
        const double hr2 = hr1, hi2 = hi1;
        hr1 = hr;
        hi1 = hi;
        hr = r * hr1 - i * hi1 - hr2 + c[k];
        hi = i * hr1 + r * hi1 - hi2;
    }
    re = sr * ch * hr - cr * sh * hi;
    im = sr * ch * hi + cr * sh * hr;
}

void latlontoutm_ed50(double& first, double& second, int& zone) { toutm(ed50(), first, second, zone, true, true); }
void latlontoutm_wgs84(double& first, double& second, int& zone) { toutm(wgs84(), first, second, zone, true, true); }
void latlontoutm_nad27(double& first, double& second, int& zone) {
    toutm(nad27(), first, second, zone, false, false);
}
void latlontoutm_nad83(double& first, double& second, int& zone) {
    toutm(nad83(), first, second, zone, true, false);
}

void utmtolatlon_ed50(double& first, double& second, int zone, bool southern) {
    fromutm(ed50(), first, second, zone, southern);
}
void utmtolatlon_wgs84(double& first, double& second, int zone, bool southern) {
    fromutm(wgs84(), first, second, zone, southern);
}
void utmtolatlon_nad27(double& first, double& second, int zone, bool southern) {
    fromutm(nad27(), first, second, zone, southern);
}
void utmtolatlon_nad83(double& first, double& second, int zone, bool southern) {
    fromutm(nad83(), first, second, zone, southern);
}

void latlontort90(double& first, double& second) {
    const double lat = first, lon = second;
    // These limits keep dlon within about 9.2 degrees of the meridian, and purely northern
    // latitudes need no false northing.
    if (lat > 70 || lat < 55 || lon > 25 || lon < 10) {
        first = 0;
        second = 0;
        return;
    }
    double northing = 0, easting = 0;
    tmforward(rt90(), lat, lon - rt90meridian, northing, easting);
    first = easting + rt90falseeasting;
    second = northing;
}

void rt90tolatlon(double& first, double& second) {
    double lat = 0, dlon = 0;
    tminverse(rt90(), second, first - rt90falseeasting, lat, dlon);
    first = lat;
    second = dlon + rt90meridian;
}

}  // namespace stelk
