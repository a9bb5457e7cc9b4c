// Map projections between geographic coordinates (decimal degrees) and grid
// coordinates in metres: the Universal Transverse Mercator grid on four
// ellipsoids, and the Swedish RT90 national grid.
//
// - UTM: Krueger's series to the fourth order in the third flattening n
//   (Krueger 1912; Karney 2011, "Transverse Mercator with an accuracy of a
//   few nanometers", J. Geodesy 85, eqs. 35-36), with k0 = 0.9996, false
//   easting 500 km and false northing 10 000 km south of the equator. Within
//   a zone the truncation error is far below a millimetre.
// - RT90 (2.5 gon V): the Gauss-Krueger projection of the Bessel 1841
//   ellipsoid with scale 1 about 15 deg 48' 29.8" E, false easting 1500 km,
//   by the same Krueger series: the classical series in powers of the
//   longitude difference, cut after its fifth power, is 21 cm off at the
//   grid area's far corner (70 N, 25 E), where these stay far below a
//   millimetre and return a position to 1e-10 degrees.
//
// No datum shift is made anywhere: each UTM flavour works on its own
// ellipsoid, RT90 on Bessel's. The routines keep no state, check nothing and
// may run on any thread. Every conversion works in place on two variables.
#pragma once

namespace stelk {

// arctan(a/b), plus pi when b < 0 (no other quadrant correction).
double geoatan2(double a, double b);
// (e^x - e^-x)/2 and (e^x + e^-x)/2, exactly 0 and 1 at x = 0.
double geosinh(double x);
double geocosh(double x);
// sum of c[k] sin(k x), k = 1..4, by Clenshaw summation (c[0..3] = c1..c4).
double clenshawsin(const double c[4], double x);
// Real and imaginary parts of sum c[k] sin(k (xr + i xi)), k = 1..4.
void clenshawcomplex(const double c[4], double xr, double xi, double& re, double& im);

// Latitude, longitude -> easting, northing (in place) and the zone. ED50 and
// WGS84 take the Norway (zone 32) and Svalbard (31, 33, 35, 37) exceptions,
// NAD83 only Norway's, NAD27 neither. A longitude that is not a number (or
// beyond a million degrees) gets zone 0.
void latlontoutm_ed50(double& first, double& second, int& zone);
void latlontoutm_wgs84(double& first, double& second, int& zone);
void latlontoutm_nad27(double& first, double& second, int& zone);
void latlontoutm_nad83(double& first, double& second, int& zone);

// Easting, northing of zone (southern: northing from the false origin of the
// southern hemisphere) -> latitude, longitude (in place).
void utmtolatlon_ed50(double& first, double& second, int zone, bool southern);
void utmtolatlon_wgs84(double& first, double& second, int zone, bool southern);
void utmtolatlon_nad27(double& first, double& second, int zone, bool southern);
void utmtolatlon_nad83(double& first, double& second, int zone, bool southern);

// Latitude, longitude -> RT90 easting, northing; outside latitude 55..70 and
// longitude 10..25 (bounds included) both become 0.
void latlontort90(double& first, double& second);
// RT90 easting, northing -> latitude, longitude (no area test).
void rt90tolatlon(double& first, double& second);

}  // namespace stelk
