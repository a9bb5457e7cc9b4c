#include "geomap32.h"

#include <cmath>

namespace stelk {

namespace {

constexpr double deg2rad = 0.017453292519943295;
constexpr double rad2deg = 57.29577951308232;
constexpr double onesixth = 1.0 / 6, onetwentyfourth = 1.0 / 24, onehundredtwentieth = 1.0 / 120;
constexpr double pi = 3.14159265358979323846;

// One ellipsoid's scaled rectifying radius and its four Krueger series.
struct UtmSet {
    double Q = 0;
    double geodtoconf[4], conftogeod[4], forward[4], inverse[4];
};

UtmSet makeset(double a, double invf) {
    const double f = 1 / invf;
    const double n = f / (2 - f), n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    UtmSet s;
    s.Q = 0.9996 * a / (1 + n) * (1 + n2 / 4 + n4 / 64);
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
const UtmSet& nad83() {
    static const UtmSet s = makeset(6378137, 298.257222101);
    return s;
}

int utmzone(double lat, double lon, bool norway, bool svalbard) {
    if (norway && lat > 56 && lat < 64 && lon > 3 && lon < 12) return 32;
    if (svalbard && lat > 72 && lat < 84) {
        if (lon > 0 && lon < 9) return 31;
        if (lon > 9 && lon < 21) return 33;
        if (lon > 21 && lon < 33) return 35;
        if (lon > 33 && lon < 42) return 37;
    }
    return static_cast<int>((lon + 186) * onesixth);
}

void toutm(const UtmSet& s, double& first, double& second, int& zone, bool norway, bool svalbard) {
    const double lat = first, lon = second;
    zone = utmzone(lat, lon, norway, svalbard);
    const double dlon = (lon - (6 * zone - 183)) * deg2rad;
    const double phi = lat * deg2rad;
    const double chi = phi + clenshawsin(s.geodtoconf, 2 * phi);
    const double cn = geoatan2(std::tan(chi), std::cos(dlon));
    const double t = std::cos(chi) * std::sin(dlon);
    const double ce = 0.5 * std::log((1 + t) / (1 - t));
    double dn = 0, de = 0;
    clenshawcomplex(s.forward, 2 * cn, 2 * ce, dn, de);
    double northing = s.Q * (cn + dn);
    if (lat < 0) northing += 10000000;
    first = s.Q * (ce + de) + 500000;
    second = northing;
}

void fromutm(const UtmSet& s, double& first, double& second, int zone, bool southern) {
    double northing = second;
    if (southern) northing -= 10000000;
    const double invq = 1 / s.Q;
    double cn = northing * invq, ce = (first - 500000) * invq;
    double dn = 0, de = 0;
    clenshawcomplex(s.inverse, 2 * cn, 2 * ce, dn, de);
    cn -= dn;
    ce -= de;
    const double lon = geoatan2(geosinh(ce), std::cos(cn)) * rad2deg + (6 * zone - 183);
    const double chi = std::asin(std::sin(cn) / geocosh(ce));
    first = (chi + clenshawsin(s.conftogeod, 2 * chi)) * rad2deg;
    second = lon;
}

// RT90 (Bessel 1841, Gauss-Krueger, scale 1).
constexpr double rt90c = 6398786.84789116;       // polar radius of curvature
constexpr double rt90e2 = 0.00671921874158154;   // second eccentricity squared
constexpr double rt90meridian = 15.808277777777779;
constexpr double rt90falseeasting = 1500000;

}  // namespace

double geoatan2(double a, double b) {
    const double r = std::atan(a / b);
    return b < 0 ? r + pi : r;
}

double geosinh(double x) { return x == 0 ? 0.0 : (std::exp(x) - std::exp(-x)) / 2; }
double geocosh(double x) { return x == 0 ? 1.0 : (std::exp(x) + std::exp(-x)) / 2; }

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
        const double hr2 = hr1, hi2 = hi1;
        hr1 = hr;
        hi1 = hi;
        hr = r * hr1 - i * hi1 - hr2 + c[k];
        hi = i * hr1 + r * hi1 - hi2;
    }
    re = sr * ch * hr - cr * sh * hi;
    im = sr * ch * hi + cr * sh * hr;
}

double rt90meridianarc(double phi) {
    const double c2 = std::cos(2 * phi);
    return 111120.619607403 * phi * rad2deg -
           std::sin(2 * phi) *
               (15988.6165685108 - c2 * (33.4598159509944 - c2 * (0.0871254230857056 - 0.000237760430025504 * c2)));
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
    if (lat > 70 || lat < 55 || lon > 25 || lon < 10) {
        first = 0;
        second = 0;
        return;
    }
    const double phi = lat * deg2rad;
    const double cphi = std::cos(phi);
    const double eta2 = rt90e2 * cphi * cphi;
    const double N = rt90c / std::sqrt(1 + eta2);
    const double t = std::tan(phi), t2 = t * t;
    const double l = cphi * (lon - rt90meridian) * deg2rad, l2 = l * l;
    const double northing = rt90meridianarc(phi) + N * t * l2 * (0.5 + (5 - t2 + 9 * eta2) * l2 * onetwentyfourth);
    const double easting =
        N * l * (1 + l2 * ((1 - t2 + eta2) * onesixth + (5 - 18 * t2 + t2 * t2) * l2 * onehundredtwentieth)) +
        rt90falseeasting;
    first = easting;
    second = northing;
}

void rt90tolatlon(double& first, double& second) {
    const double easting = first, northing = second;
    const double B = northing * 8.999229877704703e-6 * deg2rad;
    const double c2 = std::cos(2 * B);
    const double phif =
        B + std::sin(2 * B) * (0.00251126583988562 + c2 * (7.3575728939209e-6 + c2 * 2.95217897705328e-8));
    const double cf = std::cos(phif);
    const double eta2 = rt90e2 * cf * cf;
    const double N = rt90c / std::sqrt(1 + eta2);
    const double y = (easting - rt90falseeasting) / N, y2 = y * y;
    const double t = std::tan(phif), t2 = t * t;
    first = (phif - t * y2 * ((1 + eta2) / 2 - (5 + 3 * t2 + 6 * eta2 - 6 * eta2 * t2) * y2 * onetwentyfourth)) *
            rad2deg;
    second = rt90meridian + rad2deg / cf * y *
                                (1 - y2 * ((1 + 2 * t2 + eta2) * onesixth -
                                           (5 + 28 * t2 + 24 * t2 * t2) * y2 * onehundredtwentieth));
}

}  // namespace stelk
