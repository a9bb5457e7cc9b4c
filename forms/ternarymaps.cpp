#include "forms/ternarymaps.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "app/selection.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grrecord.h"
#include "graph/grtexts.h"
#include "numlib/ternarygrid.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

const double h3 = std::sqrt(3.0) / 2;
constexpr TColor grey = 0xFF808080u;

void addmap(grcontext& g, const Tternarymapcache& cache) {
    addmatrix(g, cache.grid, 0, 0, 1, h3, 0, 2, true);
    g.colorscalemin = cache.lo;
    g.colorscalemax = cache.hi;
}

// The cache holds the map of exactly these numbers.
bool reuse(Tternarymapcache& cache, std::vector<double> key) {
    if (cache.valid && cache.key == key) return true;
    cache = Tternarymapcache();
    cache.key = std::move(key);
    return false;
}

std::vector<double> keyof(const TarrayD& x, const TarrayD& y, const TarrayD* z) {
    std::vector<double> key(x.storage().begin(), x.storage().end());
    key.insert(key.end(), y.storage().begin(), y.storage().end());
    if (z) key.insert(key.end(), z->storage().begin(), z->storage().end());
    return key;
}

// The ternary points of the rows whose first three columns (and, with z,
// the fourth) are present and make a point.
void blockpoints(const Tmyarray& a, TarrayD& x, TarrayD& y, TarrayD* z) {
    x = TarrayD(1);
    y = TarrayD(1);
    if (z) *z = TarrayD(1);
    if (a.numcolumns < (z ? 4 : 3)) return;
    for (int r = 1; r <= a.numrows; ++r) {
        double px, py;
        if (!ternarypoint(a.arr[r][1], a.arr[r][2], a.arr[r][3], px, py)) continue;
        if (z && a.arr[r][4] == MISSING) continue;
        x.storage().push_back(px);
        y.storage().push_back(py);
        if (z) z->storage().push_back(a.arr[r][4]);
    }
}

}  // namespace

void startternary(grcontext& g) {
    g.axes = true;
    g.ternary = true;
    g.frame = false;
    g.keepaspect = true;
    g.xmargin = g.ymargin = 20;
}

void setternaryrange(grcontext& g) {
    g.xscalestart = 0;
    g.xscaleend = 1;
    g.yscalestart = 0;
    g.yscaleend = ternarytoproom;
}

void addternaryframe(grcontext& g, bool finegrid) {
    addline(g, 0, 0, 0.5, h3, 1, colBlack, dashstyle::Solid, -1);
    addline(g, 0.5, h3, 1, 0, 1, colBlack, dashstyle::Solid, -1);
    addline(g, 0, 0, 1, 0, 1, colBlack, dashstyle::Solid, -1);
    // The grid inside the triangle; the triangle itself is the plot's edge.
    // Each value stands outside the edge at the end of its grid line, a
    // few pixels off it at any size: centred below the base, and beyond
    // the slanted sides square to them, clear of the side below it. Rows
    // of two parts lie on the sides, one at the end of a grid line too:
    // the value keeps clear of such a point's symbol, by more than the
    // distance at which a number reads as the label of a point beside it.
    const std::size_t grid = g.grobjects.size();
    const double pi = std::acos(-1.0);
    const double gap = 2 * g.symbolsize + 5;
    auto value = [&g, gap](double x, double y, double angle, const QString& v) {
        const std::size_t at = g.grobjects.size();
        addtxtoutward(g, x, y, angle, 2, colBlack, v);
        if (g.grobjects.size() > at) g.grobjects.back().r = gap;
    };
    auto values = [&value, pi](double base, double left, double right, const QString& v) {
        value(base, 0, -pi / 2, v);
        value(left / 2, left * h3, 5 * pi / 6, v);
        value(right / 2 + 0.5, (1 - right) * h3, pi / 6, v);
    };
    if (!finegrid) {
        const double q = std::sqrt(3.0) / 4;
        addline(g, 0.25, q, 0.75, q, 1, grey, dashstyle::Solid, -1);
        addline(g, 0.25, q, 0.5, 0, 1, grey, dashstyle::Solid, -1);
        addline(g, 0.5, 0, 0.75, q, 1, grey, dashstyle::Solid, -1);
        values(0.5, 0.5, 0.5, QStringLiteral("50"));
        markguides(g, grid);
        return;
    }
    for (int i = 1; i <= 9; ++i) {
        const double t = i / 10.0;
        addline(g, t / 2, t * h3, t, 0, 1, grey, dashstyle::Solid, -1);
        addline(g, t / 2, t * h3, 1 - t / 2, t * h3, 1, grey, dashstyle::Solid, -1);
        addline(g, t, 0, t / 2 + 0.5, (1 - t) * h3, 1, grey, dashstyle::Solid, -1);
        if (i % 2 != 0) continue;
        values(1 - t, t, t, QString::number(10 * i));
    }
    markguides(g, grid);
}

int trigrid(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayD& z, Tternarymapcache& cache) {
    if (!reuse(cache, keyof(x, y, &z))) {
        TarrayD mx = x, my = y, mz = z;
        cache.M2 = mergecoincident(mx, my, mz);
        if (cache.M2 > 2) {
            std::int32_t err = 0;
            // The solver stays quiet: its words name the elimination, not
            // what in the data leaves the map undefined.
            gridspline(cache.grid, mx, my, mz, cache.M2, ternarygridrows, ternarygridcols, err, true);
            cache.failed = err != 0;
            // Said once for these points, not at every re-plot of them.
            if (cache.failed) showError(ternaryonelinemessage);
            const auto& zs = z.storage();
            cache.lo = *std::min_element(zs.begin() + 1, zs.end());
            cache.hi = *std::max_element(zs.begin() + 1, zs.end());
            for (int r = 1; r <= ternarygridrows; ++r)
                for (int k = 1; k <= ternarygridcols; ++k)
                    cache.grid[r][k] = std::clamp(cache.grid[r][k], cache.lo, cache.hi);
        }
        cache.valid = true;
    }
    if (cache.M2 <= 2) {
        showError("Need at least 3 unique points for gridding");
        return cache.M2;
    }
    if (!cache.failed) addmap(g, cache);
    return cache.M2;
}

int trigrid(grcontext& g, const Tmyarray& data, Tternarymapcache& cache) {
    TarrayD x, y, z;
    blockpoints(data, x, y, &z);
    return trigrid(g, x, y, z, cache);
}

void tridensity(grcontext& g, const TarrayD& x, const TarrayD& y, Tternarymapcache& cache) {
    if (!reuse(cache, keyof(x, y, nullptr))) {
        cache.grid = ternarydensity(x, y, ternarygridrows, ternarygridcols);
        cache.lo = MISSING;
        cache.hi = -MISSING;
        for (int r = 1; r <= ternarygridrows; ++r)
            for (int k = 1; k <= ternarygridcols; ++k) {
                cache.lo = std::min(cache.lo, cache.grid[r][k]);
                cache.hi = std::max(cache.hi, cache.grid[r][k]);
            }
        cache.valid = true;
    }
    addmap(g, cache);
}

void tridensity(grcontext& g, const Tmyarray& data, Tternarymapcache& cache) {
    TarrayD x, y;
    blockpoints(data, x, y, nullptr);
    tridensity(g, x, y, cache);
}

}  // namespace stelk
