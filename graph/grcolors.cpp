#include "graph/grcolors.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace stelk {

const char* const gradientnames[6] = {"Cold-hot", "Grayscale", "Flame", "Autumn", "Correlation", "Blue-yellow"};
const char* const palettenames[4] = {"Blue-yellow", "Pastels", "Primaries", "Grays"};

// The published viridis colour map (CC0), 256 entries.
const double viridis[256][3] = {
    {0.267004, 0.004874, 0.329415},
    {0.268510, 0.009605, 0.335427},
    {0.269944, 0.014625, 0.341379},
    {0.271305, 0.019942, 0.347269},
    {0.272594, 0.025563, 0.353093},
    {0.273809, 0.031497, 0.358853},
    {0.274952, 0.037752, 0.364543},
    {0.276022, 0.044167, 0.370164},
    {0.277018, 0.050344, 0.375715},
    {0.277941, 0.056324, 0.381191},
    {0.278791, 0.062145, 0.386592},
    {0.279566, 0.067836, 0.391917},
    {0.280267, 0.073417, 0.397163},
    {0.280894, 0.078907, 0.402329},
    {0.281446, 0.084320, 0.407414},
    {0.281924, 0.089666, 0.412415},
    {0.282327, 0.094955, 0.417331},
    {0.282656, 0.100196, 0.422160},
    {0.282910, 0.105393, 0.426902},
    {0.283091, 0.110553, 0.431554},
    {0.283197, 0.115680, 0.436115},
    {0.283229, 0.120777, 0.440584},
    {0.283187, 0.125848, 0.444960},
    {0.283072, 0.130895, 0.449241},
    {0.282884, 0.135920, 0.453427},
    {0.282623, 0.140926, 0.457517},
    {0.282290, 0.145912, 0.461510},
    {0.281887, 0.150881, 0.465405},
    {0.281412, 0.155834, 0.469201},
    {0.280868, 0.160771, 0.472899},
    {0.280255, 0.165693, 0.476498},
    {0.279574, 0.170599, 0.479997},
    {0.278826, 0.175490, 0.483397},
    {0.278012, 0.180367, 0.486697},
    {0.277134, 0.185228, 0.489898},
    {0.276194, 0.190074, 0.493001},
    {0.275191, 0.194905, 0.496005},
    {0.274128, 0.199721, 0.498911},
    {0.273006, 0.204520, 0.501721},
    {0.271828, 0.209303, 0.504434},
    {0.270595, 0.214069, 0.507052},
    {0.269308, 0.218818, 0.509577},
    {0.267968, 0.223549, 0.512008},
    {0.266580, 0.228262, 0.514349},
    {0.265145, 0.232956, 0.516599},
    {0.263663, 0.237631, 0.518762},
    {0.262138, 0.242286, 0.520837},
    {0.260571, 0.246922, 0.522828},
    {0.258965, 0.251537, 0.524736},
    {0.257322, 0.256130, 0.526563},
    {0.255645, 0.260703, 0.528312},
    {0.253935, 0.265254, 0.529983},
    {0.252194, 0.269783, 0.531579},
    {0.250425, 0.274290, 0.533103},
    {0.248629, 0.278775, 0.534556},
    {0.246811, 0.283237, 0.535941},
    {0.244972, 0.287675, 0.537260},
    {0.243113, 0.292092, 0.538516},
    {0.241237, 0.296485, 0.539709},
    {0.239346, 0.300855, 0.540844},
    {0.237441, 0.305202, 0.541921},
    {0.235526, 0.309527, 0.542944},
    {0.233603, 0.313828, 0.543914},
    {0.231674, 0.318106, 0.544834},
    {0.229739, 0.322361, 0.545706},
    {0.227802, 0.326594, 0.546532},
    {0.225863, 0.330805, 0.547314},
    {0.223925, 0.334994, 0.548053},
    {0.221989, 0.339161, 0.548752},
    {0.220057, 0.343307, 0.549413},
    {0.218130, 0.347432, 0.550038},
    {0.216210, 0.351535, 0.550627},
    {0.214298, 0.355619, 0.551184},
    {0.212395, 0.359683, 0.551710},
    {0.210503, 0.363727, 0.552206},
    {0.208623, 0.367752, 0.552675},
    {0.206756, 0.371758, 0.553117},
    {0.204903, 0.375746, 0.553533},
    {0.203063, 0.379716, 0.553925},
    {0.201239, 0.383670, 0.554294},
    {0.199430, 0.387607, 0.554642},
    {0.197636, 0.391528, 0.554969},
    {0.195860, 0.395433, 0.555276},
    {0.194100, 0.399323, 0.555565},
    {0.192357, 0.403199, 0.555836},
    {0.190631, 0.407061, 0.556089},
    {0.188923, 0.410910, 0.556326},
    {0.187231, 0.414746, 0.556547},
    {0.185556, 0.418570, 0.556753},
    {0.183898, 0.422383, 0.556944},
    {0.182256, 0.426184, 0.557120},
    {0.180629, 0.429975, 0.557282},
    {0.179019, 0.433756, 0.557430},
    {0.177423, 0.437527, 0.557565},
    {0.175841, 0.441290, 0.557685},
    {0.174274, 0.445044, 0.557792},
    {0.172719, 0.448791, 0.557885},
    {0.171176, 0.452530, 0.557965},
    {0.169646, 0.456262, 0.558030},
    {0.168126, 0.459988, 0.558082},
    {0.166617, 0.463708, 0.558119},
    {0.165117, 0.467423, 0.558141},
    {0.163625, 0.471133, 0.558148},
    {0.162142, 0.474838, 0.558140},
    {0.160665, 0.478540, 0.558115},
    {0.159194, 0.482237, 0.558073},
    {0.157729, 0.485932, 0.558013},
    {0.156270, 0.489624, 0.557936},
    {0.154815, 0.493313, 0.557840},
    {0.153364, 0.497000, 0.557724},
    {0.151918, 0.500685, 0.557587},
    {0.150476, 0.504369, 0.557430},
    {0.149039, 0.508051, 0.557250},
    {0.147607, 0.511733, 0.557049},
    {0.146180, 0.515413, 0.556823},
    {0.144759, 0.519093, 0.556572},
    {0.143343, 0.522773, 0.556295},
    {0.141935, 0.526453, 0.555991},
    {0.140536, 0.530132, 0.555659},
    {0.139147, 0.533812, 0.555298},
    {0.137770, 0.537492, 0.554906},
    {0.136408, 0.541173, 0.554483},
    {0.135066, 0.544853, 0.554029},
    {0.133743, 0.548535, 0.553541},
    {0.132444, 0.552216, 0.553018},
    {0.131172, 0.555899, 0.552459},
    {0.129933, 0.559582, 0.551864},
    {0.128729, 0.563265, 0.551229},
    {0.127568, 0.566949, 0.550556},
    {0.126453, 0.570633, 0.549841},
    {0.125394, 0.574318, 0.549086},
    {0.124395, 0.578002, 0.548287},
    {0.123463, 0.581687, 0.547445},
    {0.122606, 0.585371, 0.546557},
    {0.121831, 0.589055, 0.545623},
    {0.121148, 0.592739, 0.544641},
    {0.120565, 0.596422, 0.543611},
    {0.120092, 0.600104, 0.542530},
    {0.119738, 0.603785, 0.541400},
    {0.119512, 0.607464, 0.540218},
    {0.119423, 0.611141, 0.538982},
    {0.119483, 0.614817, 0.537692},
    {0.119699, 0.618490, 0.536347},
    {0.120081, 0.622161, 0.534946},
    {0.120638, 0.625828, 0.533488},
    {0.121380, 0.629492, 0.531973},
    {0.122312, 0.633153, 0.530398},
    {0.123444, 0.636809, 0.528763},
    {0.124780, 0.640461, 0.527068},
    {0.126326, 0.644107, 0.525311},
    {0.128087, 0.647749, 0.523491},
    {0.130067, 0.651384, 0.521608},
    {0.132268, 0.655014, 0.519661},
    {0.134692, 0.658636, 0.517649},
    {0.137339, 0.662252, 0.515571},
    {0.140210, 0.665859, 0.513427},
    {0.143303, 0.669459, 0.511215},
    {0.146616, 0.673050, 0.508936},
    {0.150148, 0.676631, 0.506589},
    {0.153894, 0.680203, 0.504172},
    {0.157851, 0.683765, 0.501686},
    {0.162016, 0.687316, 0.499129},
    {0.166383, 0.690856, 0.496502},
    {0.170948, 0.694384, 0.493803},
    {0.175707, 0.697900, 0.491033},
    {0.180653, 0.701402, 0.488189},
    {0.185783, 0.704891, 0.485273},
    {0.191090, 0.708366, 0.482284},
    {0.196571, 0.711827, 0.479221},
    {0.202219, 0.715272, 0.476084},
    {0.208030, 0.718701, 0.472873},
    {0.214000, 0.722114, 0.469588},
    {0.220124, 0.725509, 0.466226},
    {0.226397, 0.728888, 0.462789},
    {0.232815, 0.732247, 0.459277},
    {0.239374, 0.735588, 0.455688},
    {0.246070, 0.738910, 0.452024},
    {0.252899, 0.742211, 0.448284},
    {0.259857, 0.745492, 0.444467},
    {0.266941, 0.748751, 0.440573},
    {0.274149, 0.751988, 0.436601},
    {0.281477, 0.755203, 0.432552},
    {0.288921, 0.758394, 0.428426},
    {0.296479, 0.761561, 0.424223},
    {0.304148, 0.764704, 0.419943},
    {0.311925, 0.767822, 0.415586},
    {0.319809, 0.770914, 0.411152},
    {0.327796, 0.773980, 0.406640},
    {0.335885, 0.777018, 0.402049},
    {0.344074, 0.780029, 0.397381},
    {0.352360, 0.783011, 0.392636},
    {0.360741, 0.785964, 0.387814},
    {0.369214, 0.788888, 0.382914},
    {0.377779, 0.791781, 0.377939},
    {0.386433, 0.794644, 0.372886},
    {0.395174, 0.797475, 0.367757},
    {0.404001, 0.800275, 0.362552},
    {0.412913, 0.803041, 0.357269},
    {0.421908, 0.805774, 0.351910},
    {0.430983, 0.808473, 0.346476},
    {0.440137, 0.811138, 0.340967},
    {0.449368, 0.813768, 0.335384},
    {0.458674, 0.816363, 0.329727},
    {0.468053, 0.818921, 0.323998},
    {0.477504, 0.821444, 0.318195},
    {0.487026, 0.823929, 0.312321},
    {0.496615, 0.826376, 0.306377},
    {0.506271, 0.828786, 0.300362},
    {0.515992, 0.831158, 0.294279},
    {0.525776, 0.833491, 0.288127},
    {0.535621, 0.835785, 0.281908},
    {0.545524, 0.838039, 0.275626},
    {0.555484, 0.840254, 0.269281},
    {0.565498, 0.842430, 0.262877},
    {0.575563, 0.844566, 0.256415},
    {0.585678, 0.846661, 0.249897},
    {0.595839, 0.848717, 0.243329},
    {0.606045, 0.850733, 0.236712},
    {0.616293, 0.852709, 0.230052},
    {0.626579, 0.854645, 0.223353},
    {0.636902, 0.856542, 0.216620},
    {0.647257, 0.858400, 0.209861},
    {0.657642, 0.860219, 0.203082},
    {0.668054, 0.861999, 0.196293},
    {0.678489, 0.863742, 0.189503},
    {0.688944, 0.865448, 0.182725},
    {0.699415, 0.867117, 0.175971},
    {0.709898, 0.868751, 0.169257},
    {0.720391, 0.870350, 0.162603},
    {0.730889, 0.871916, 0.156029},
    {0.741388, 0.873449, 0.149561},
    {0.751884, 0.874951, 0.143228},
    {0.762373, 0.876424, 0.137064},
    {0.772852, 0.877868, 0.131109},
    {0.783315, 0.879285, 0.125405},
    {0.793760, 0.880678, 0.120005},
    {0.804182, 0.882046, 0.114965},
    {0.814576, 0.883393, 0.110347},
    {0.824940, 0.884720, 0.106217},
    {0.835270, 0.886029, 0.102646},
    {0.845561, 0.887322, 0.099702},
    {0.855810, 0.888601, 0.097452},
    {0.866013, 0.889868, 0.095953},
    {0.876168, 0.891125, 0.095250},
    {0.886271, 0.892374, 0.095374},
    {0.896320, 0.893616, 0.096335},
    {0.906311, 0.894855, 0.098125},
    {0.916242, 0.896091, 0.100717},
    {0.926106, 0.897330, 0.104071},
    {0.935904, 0.898570, 0.108131},
    {0.945636, 0.899815, 0.112838},
    {0.955300, 0.901065, 0.118128},
    {0.964894, 0.902323, 0.123941},
    {0.974417, 0.903590, 0.130215},
    {0.983868, 0.904867, 0.136897},
    {0.993248, 0.906157, 0.143936},
};

namespace {

constexpr double third = 0.3333333333333333;
constexpr double twothirds = 0.6666666666666666;

// Truncation toward zero of a channel value.
int T(double x) { return static_cast<int>(std::trunc(x)); }

TColor rgb(int r, int g, int b) {
    return 0xFF000000u | (static_cast<TColor>(r & 0xFF) << 16) | (static_cast<TColor>(g & 0xFF) << 8) |
           static_cast<TColor>(b & 0xFF);
}

TColor viridiscolor(int k) { return rgb(T(255 * viridis[k][0]), T(255 * viridis[k][1]), T(255 * viridis[k][2])); }

const TColor pastels[8] = {0xFF1B9E77, 0xFFD95F02, 0xFF7570B3, 0xFFE7298A,
                           0xFF66A61E, 0xFFE6AB02, 0xFFA6761D, 0xFF666666};

const TColor primaries[24] = {
    0xFF0000FF, 0xFFFF0000, 0xFFA9A9A9, 0xFF008000, 0xFF00FFFF, 0xFF800080, 0xFF00FF00, 0xFF808000,
    0xFF800000, 0xFFFF00FF, 0xFF000080, 0xFF008080, 0xFFFFFF00, 0xFF808080, 0xFF87CEEB, 0xFFC0C0C0,
    0xFFFFA500, 0xFFA52A2A, 0xFFFFC0CB, 0xFF20B2AA, 0xFF000000, 0xFF8B0000, 0xFF006400, 0xFFD2B48C};

}  // namespace

TColor gradientcolor(const grcontext& g, double value) {
    if (value == MISSING) return colWhite;
    double f = g.colorscalemax == g.colorscalemin ? 0.5 : (value - g.colorscalemin) / (g.colorscalemax - g.colorscalemin);
    // A non-finite position (non-finite value or limits) takes the middle
    // rather than an undefined channel.
    if (std::isnan(f)) f = 0.5;
    if (f < 0) f = 0;
    if (f > 1) f = 1;
    if (g.invertgradient) f = 1 - f;
    switch (g.colorscheme) {
    case 0:
        if (f < third) return rgb(0, T(767.7 * f), 255);
        if (f < twothirds) return rgb(T(767.7 * (f - third)), 255, T(767.7 * (twothirds - f)));
        return rgb(255, T(767.7 * (1 - f)), 0);
    case 1: {
        const int v = T(255.9 * (1 - f));
        return rgb(v, v, v);
    }
    case 2:
        if (f < 0.4) return rgb(T(639.75 * f), 0, 50);
        if (f < 0.8) return rgb(255, T(639.75 * (f - 0.4)), 50);
        return rgb(255, 255, T(1025 * (f - 0.8) + 50));
    case 3:
        if (f < 0.5) return rgb(T(200 * f + 155), 0, 0);
        return rgb(255, T(511.8 * (f - 0.5)), 0);
    case 4:
        if (f < 0.25) return rgb(T(512 * f + 127), 0, 0);
        if (f < 0.5) {
            const int v = T(1020 * (f - 0.25));
            return rgb(255, v, v);
        }
        if (f < 0.75) {
            const int v = T(255 - 1020 * (f - 0.5));
            return rgb(v, v, 255);
        }
        return rgb(0, 0, T(255 - 512 * (f - 0.75)));
    case 5:
        return viridiscolor(T(255 * f));
    default:
        return colBlack;
    }
}

void getpalette(TColor* colours, int n, int scheme) {
    if (n <= 0 || scheme < 0 || scheme > 3) return;
    for (int i = 0; i < n; ++i) {
        switch (scheme) {
        case 0:
            colours[i] = viridiscolor(n == 1 ? 128 : T((i + 0.5) * 255 / n));
            break;
        case 1:
            colours[i] = pastels[i % 8];
            break;
        case 2:
            colours[i] = primaries[i % 24];
            break;
        case 3: {
            const int e = 200 - T(150.0 * i / n);
            colours[i] = rgb(e, e, e);
            break;
        }
        }
    }
}

std::vector<TColor> getpalette(int n, int scheme) {
    if (n <= 0 || scheme < 0 || scheme > 3) return {};
    std::vector<TColor> v(static_cast<std::size_t>(n));
    getpalette(v.data(), n, scheme);
    return v;
}

TColor graycolor(TColor c) {
    const int v = (static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) + static_cast<int>(c & 0xFF)) / 3;
    return rgb(v, v, v);
}

labcolour cielab(TColor c) {
    // sRGB (IEC 61966-2-1) to linear light, the colour laid over white at
    // its opacity, then to XYZ and CIELAB with the D65 white.
    const double alpha = ((c >> 24) & 0xFF) / 255.0;
    auto linear = [alpha](int shift, TColor colour) {
        const double v = (static_cast<double>((colour >> shift) & 0xFF) / 255.0) * alpha + (1 - alpha);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(16, c), g = linear(8, c), b = linear(0, c);
    const double X = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double Y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double Z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double colourdifference(TColor c1, TColor c2) {
    const labcolour p = cielab(c1), q = cielab(c2);
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

double colourdifference2000(TColor c1, TColor c2) {
    // Sharma, Wu and Dalal (2005), equations 1 to 22, with kL = kC = kH = 1.
    const labcolour p = cielab(c1), q = cielab(c2);
    constexpr double pi = 3.14159265358979323846, deg = pi / 180;
    const double pow25 = 6103515625.0;  // 25^7
    const double cbar = (std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2;
    const double G = 0.5 * (1 - std::sqrt(std::pow(cbar, 7) / (std::pow(cbar, 7) + pow25)));
    const double a1 = (1 + G) * p.a, a2 = (1 + G) * q.a;
    const double C1 = std::hypot(a1, p.b), C2 = std::hypot(a2, q.b);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = std::atan2(b, a) / deg;
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.L - p.L, dC = C2 - C1;
    double dh = 0;
    if (C1 * C2 != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(C1 * C2) * std::sin(dh * deg / 2);
    const double Lbar = (p.L + q.L) / 2, Cbar = (C1 + C2) / 2;
    double hbar = h1 + h2;
    if (C1 * C2 != 0) {
        if (std::fabs(h1 - h2) <= 180)
            hbar = (h1 + h2) / 2;
        else
            hbar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos((hbar - 30) * deg) + 0.24 * std::cos(2 * hbar * deg) +
                     0.32 * std::cos((3 * hbar + 6) * deg) - 0.20 * std::cos((4 * hbar - 63) * deg);
    const double turn = 30 * std::exp(-((hbar - 275) / 25) * ((hbar - 275) / 25));
    const double RC = 2 * std::sqrt(std::pow(Cbar, 7) / (std::pow(Cbar, 7) + pow25));
    const double SL = 1 + 0.015 * (Lbar - 50) * (Lbar - 50) / std::sqrt(20 + (Lbar - 50) * (Lbar - 50));
    const double SC = 1 + 0.045 * Cbar, SH = 1 + 0.015 * Cbar * T;
    const double RT = -std::sin(2 * turn * deg) * RC;
    const double l = dL / SL, c = dC / SC, h = dH / SH;
    return std::sqrt(std::max(0.0, l * l + c * c + h * h + RT * c * h));
}

bool paleonwhite(TColor c) { return cielab(c).L > palelightness; }

namespace {

TColor mixed(TColor c, int towards, double t) {
    auto ch = [&](int shift) {
        const double v = static_cast<double>((c >> shift) & 0xFF);
        return static_cast<TColor>(std::lround(v + (towards - v) * t)) << shift;
    };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// The colour darkened towards black just enough to be seen as a line.
TColor darkenedtoshow(TColor c) {
    TColor d = c;
    for (int k = 1; k <= 20 && paleonwhite(d); ++k) d = mixed(c, 0, 0.05 * k);
    return d;
}

// A darker shade of a line's colour is taken only while it stays at least
// this light (L*): darker, a thin line or a small dot reads as black, and
// two such shades of different hues read as one colour among the points.
constexpr double darkestlineshade = 25;

// Lines (not filled) are held to the 2000 difference too.
bool clearofall(TColor c, const std::vector<TColor>& taken, bool filled) {
    return std::all_of(taken.begin(), taken.end(), [c, filled](TColor t) {
        return colourdifference(c, t) >= distinctcolours && (filled || colourdifference2000(c, t) >= distinctlines);
    });
}

// Up to `wanted` fill colours beyond the palette and its shades, each
// clearly different from every colour taken and from the white ground:
// the colours of a grid over sRGB, each time the one farthest from all
// taken so far. A palette of greys takes greys only (about five fills
// are clearly apart on white); the others reach some seventy colours, so
// that the series of a stacked chart of fifty taxa stay apart by colour
// where they have no dash to differ by.
// Fills found beyond the palette keep at least this lightness (L*): a
// darker one reads as the black outline of a thin band of a stacked bar.
constexpr double darkestfurtherfill = 30;

std::vector<TColor> furtherfills(const std::vector<TColor>& taken, std::size_t wanted, bool greys) {
    std::vector<TColor> out;
    if (wanted == 0) return out;
    struct candidate {
        TColor colour;
        labcolour lab;
        double nearest;
    };
    auto apart = [](const labcolour& p, const labcolour& q) {
        return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
    };
    std::vector<labcolour> held;
    for (const TColor t : taken) held.push_back(cielab(t));
    held.push_back(cielab(colWhite));
    std::vector<candidate> grid;
    constexpr int levels = 9;
    auto level = [](int k) { return static_cast<int>(std::lround(255.0 * k / (levels - 1))); };
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b) {
                if (greys && (g != r || b != r)) continue;
                const TColor c = rgb(level(r), level(g), level(b));
                const labcolour lab = cielab(c);
                if (lab.L < darkestfurtherfill) continue;
                double nearest = HUGE_VAL;
                for (const labcolour& h : held) nearest = std::min(nearest, apart(lab, h));
                grid.push_back({c, lab, nearest});
            }
    while (out.size() < wanted) {
        const auto best = std::max_element(grid.begin(), grid.end(),
                                           [](const candidate& a, const candidate& b) { return a.nearest < b.nearest; });
        if (best == grid.end() || best->nearest < distinctcolours) break;
        out.push_back(best->colour);
        const labcolour lab = best->lab;
        for (candidate& c : grid) c.nearest = std::min(c.nearest, apart(c.lab, lab));
    }
    return out;
}

std::vector<serieslook> serieslooks(int n, int scheme, bool filled) {
    std::vector<serieslook> out;
    if (n <= 0) return out;
    std::vector<TColor> palette = getpalette(n, scheme);
    if (palette.empty()) palette.assign(static_cast<std::size_t>(n), colBlack);
    // The palettes that sample a scale (viridis, greys) reach tints too
    // pale for lines at their light end: lines sample them only as far as
    // they stay dark enough.
    if (!filled && std::any_of(palette.begin(), palette.end(), paleonwhite)) {
        if (scheme == 0) {
            int last = 255;
            while (last > 0 && paleonwhite(viridiscolor(last))) --last;
            for (int i = 0; i < n; ++i)
                palette[static_cast<std::size_t>(i)] = viridiscolor(n == 1 ? last / 2 : T((i + 0.5) * (last + 1) / n));
        } else if (scheme == 3) {
            int first = 200;
            while (first > 50 && paleonwhite(rgb(first, first, first))) --first;
            for (int i = 0; i < n; ++i) {
                const int e = first - T((first - 50.0) * i / n);
                palette[static_cast<std::size_t>(i)] = rgb(e, e, e);
            }
        }
    }
    // The palette's colours in its order, each where it is clearly
    // different from those taken before it.
    std::vector<TColor> taken;
    std::vector<int> wanting;  // series without a colour of their own yet
    // A palette repeats its colours over many series: a colour met before
    // was taken then or found too near one taken, and taken colours are
    // never given up, so it is not clear of them now either.
    std::unordered_set<TColor> met;
    out.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TColor c = filled ? palette[static_cast<std::size_t>(i)] : darkenedtoshow(palette[static_cast<std::size_t>(i)]);
        if (met.insert(c).second && clearofall(c, taken, filled)) {
            taken.push_back(c);
            out[static_cast<std::size_t>(i)] = {c, 0};
        } else {
            wanting.push_back(i);
        }
    }
    if (taken.empty()) taken.push_back(colBlack);
    const std::size_t distinct = taken.size();
    {
        // Lighter, then darker shades of the colours taken, each clearly
        // different from every colour taken so far: for fills half and
        // three quarters of the way to white or black; for lines a third of
        // the way to white, where that stays dark enough to follow, and
        // nearly half and two thirds of the way to black, where that keeps
        // its hue.
        static const std::pair<int, double> fillshades[] = {{255, 0.5}, {0, 0.45}, {255, 0.75}, {0, 0.7}};
        static const std::pair<int, double> lineshades[] = {{255, 0.3}, {0, 0.45}, {0, 0.65}};
        std::size_t next = 0;
        auto shade = [&](int towards, double t) {
            for (std::size_t k = 0; k < distinct && next < wanting.size(); ++k) {
                const TColor c = mixed(taken[k], towards, t);
                if (!filled && (paleonwhite(c) || (towards == 0 && cielab(c).L < darkestlineshade))) continue;
                if (!clearofall(c, taken, filled)) continue;
                taken.push_back(c);
                out[static_cast<std::size_t>(wanting[next++])] = {c, 0};
            }
        };
        if (filled) {
            for (const auto& [towards, t] : fillshades) shade(towards, t);
            for (const TColor c : furtherfills(taken, wanting.size() - next, scheme == 3)) {
                taken.push_back(c);
                out[static_cast<std::size_t>(wanting[next++])] = {c, 0};
            }
        } else {
            for (const auto& [towards, t] : lineshades) shade(towards, t);
        }
        wanting.erase(wanting.begin(), wanting.begin() + static_cast<std::ptrdiff_t>(next));
    }
    // The rest take the clearly different colours again, round by round. A
    // fill has no dash to show its round by: it takes a shade of the colour
    // that no other series has, so that no two fills are alike. A line's
    // round is its dash, and there are few dashes: its rounds go through
    // every colour taken, the shades too, so that a colour comes round in
    // one dash only after every colour has; through the palette's colours
    // alone, the sixth round of a chart of 48 series took the first
    // round's solid line again in the same colours.
    std::unordered_set<TColor> used;
    if (filled)
        for (const serieslook& l : out) used.insert(l.colour);
    const std::size_t cycle = filled ? distinct : taken.size();
    for (std::size_t j = 0; j < wanting.size(); ++j) {
        const int round = 1 + static_cast<int>(j / cycle);
        TColor c = taken[j % cycle];
        if (filled) {
            static const std::pair<int, double> shades[] = {{255, 0.3}, {0, 0.3}, {255, 0.6}, {0, 0.6}};
            const auto& [towards, t] = shades[(round - 1) % 4];
            const TColor base = c;
            c = mixed(base, towards, t);
            for (int k = 1; used.contains(c) && k <= 64; ++k)
                c = mixed(base, k % 2 ? 255 : 0, 0.04 * ((k + 1) / 2) + 0.1);
            used.insert(c);
        }
        out[static_cast<std::size_t>(wanting[j])] = {c, round};
    }
    return out;
}

}  // namespace

std::vector<serieslook> strokedseries(int n, int scheme) { return serieslooks(n, scheme, false); }

dashstyle seriesdash(int round) {
    // The canvas's named dashes, then the even dash (as long on as off).
    static const dashstyle dashes[] = {dashstyle::Solid,   dashstyle::Dash,       dashstyle::Dot,
                                       dashstyle::DashDot, dashstyle::DashDotDot, dashstyle::Custom};
    constexpr int count = static_cast<int>(std::size(dashes));
    return dashes[std::max(round, 0) % count];
}
otype seriessymbol(int round) {
    static const otype symbols[] = {otype::Dot,     otype::Square, otype::Triangle, otype::Circle,
                                    otype::Diamond, otype::Crossx, otype::Invtri};
    return symbols[std::max(round, 0) % 7];
}
std::vector<serieslook> filledseries(int n, int scheme) { return serieslooks(n, scheme, true); }

}  // namespace stelk
