#include "graph/grgroups.h"

#include <cmath>
#include <vector>

#include "graph/grbuilders.h"
#include "graph/grellipse.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

struct groupset {
    // Members' coordinates (after the swap) and the row of the first member,
    // for group codes 1..size-1.
    std::vector<std::vector<double>> u, v;
    std::vector<std::size_t> firstrow;
};

// All groups' members in one pass over the rows.
groupset collect(const TarrayD& x, const TarrayD& y, const TarrayI& groups, std::size_t maxcode, bool swap) {
    groupset s;
    s.u.resize(maxcode + 1);
    s.v.resize(maxcode + 1);
    s.firstrow.assign(maxcode + 1, 0);
    const std::size_t rows = x.count();
    for (std::size_t i = 1; i <= rows; ++i) {
        if (i >= y.length() || i >= groups.length()) break;
        const std::int32_t c = groups[i];
        if (c < 1 || static_cast<std::size_t>(c) > maxcode) continue;
        if (ismissing(x[i]) || ismissing(y[i])) continue;
        const auto k = static_cast<std::size_t>(c);
        if (s.u[k].empty()) s.firstrow[k] = i;
        s.u[k].push_back(swap ? y[i] : x[i]);
        s.v[k].push_back(swap ? x[i] : y[i]);
    }
    return s;
}

TColor rowcolour(const TarrayCol& colours, std::size_t row) { return row < colours.length() ? colours[row] : colBlack; }

}  // namespace

std::vector<std::size_t> gifthull(const std::vector<double>& px, const std::vector<double>& py) {
    const std::size_t h = px.size();
    std::vector<std::size_t> corners;
    if (h < 3) return corners;
    double lo = py[0], hi = py[0];
    std::size_t s = 0;
    for (std::size_t k = 1; k < h; ++k) {
        if (py[k] < lo) {
            lo = py[k];
            s = k;
        }
        if (py[k] > hi) hi = py[k];
    }
    // Points all at one height are collinear; the area test below is
    // scaled by this height and would divide by zero.
    const double D = hi - lo;
    if (!(D > 0)) return corners;
    auto area = [&](std::size_t c, std::size_t w, std::size_t o) {
        return px[c] * (py[w] - py[o]) + px[w] * (py[o] - py[c]) + px[o] * (py[c] - py[w]);
    };
    corners.push_back(s);
    std::size_t c = s;
    for (std::size_t round = 0; round < h; ++round) {
        std::size_t next = h;
        for (std::size_t w = 0; w < h && next == h; ++w) {
            if (w == c) continue;
            bool accepted = true;
            for (std::size_t o = 0; o < h && accepted; ++o)
                if (o != w && o != c && area(c, w, o) / D < -1e-12) accepted = false;
            if (accepted) next = w;
        }
        if (next == h || next == s) break;
        corners.push_back(next);
        c = next;
    }
    if (corners.size() < 3) corners.clear();
    return corners;
}

void symeigen2(double s11, double s12, double s22, double& d1, double& d2, double& angle) {
    const double m = (s11 + s22) / 2, h = (s11 - s22) / 2;
    const double r = std::hypot(h, s12);
    d1 = std::fabs(m + r);
    d2 = std::fabs(m - r);
    angle = 0.5 * std::atan2(2 * s12, s11 - s22);
}

void plothulls(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups, int numgroups,
               const TarrayCol& colours, bool swap) {
    if (numgroups < 1) return;
    const groupset s = collect(x, y, groups, static_cast<std::size_t>(numgroups), swap);
    std::vector<std::size_t> hulls;
    for (std::size_t k = 1; k < s.u.size(); ++k) {
        const std::vector<double>& u = s.u[k];
        const std::vector<double>& v = s.v[k];
        if (u.size() < 3) continue;
        std::vector<double> px, py;
        for (std::size_t j = 0; j < u.size(); ++j) {
            bool repeated = false;
            for (std::size_t t = 0; t < px.size() && !repeated; ++t)
                repeated = std::fabs(u[j] - px[t]) < 1e-10 && std::fabs(v[j] - py[t]) < 1e-10;
            if (!repeated) {
                px.push_back(u[j]);
                py.push_back(v[j]);
            }
        }
        const std::vector<std::size_t> corners = gifthull(px, py);
        if (corners.empty()) continue;
        std::vector<double> cx, cy;
        for (std::size_t c : corners) {
            cx.push_back(px[c]);
            cy.push_back(py[c]);
        }
        grobject o;
        o.pointlistx = makepointlist(std::move(cx));
        o.pointlisty = makepointlist(std::move(cy));
        o.tag = 0;
        o.Color = rowcolour(colours, s.firstrow[k]);
        o.fillColor = 0;
        o.style = dashstyle::Solid;
        o.otyp = otype::Polygon;
        hulls.push_back(g.grobjects.size());
        g.grobjects.push_back(std::move(o));
    }
    keepoverlaysapart(g, hulls, hulls.size());
}

void plotellipses(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups, const TarrayCol& colours,
                  bool swap) {
    const groupset s = collect(x, y, groups, groups.count(), swap);
    std::vector<std::size_t> ellipses;
    for (std::size_t k = 1; k < s.u.size(); ++k) {
        const std::vector<double>& u = s.u[k];
        const std::vector<double>& v = s.v[k];
        const std::size_t n = u.size();
        if (n < 3) continue;
        bool onepoint = true;
        for (std::size_t j = 1; j < n && onepoint; ++j) onepoint = u[j] == u[0] && v[j] == v[0];
        if (onepoint) continue;
        double mu = 0, mv = 0;
        for (std::size_t j = 0; j < n; ++j) {
            mu += u[j];
            mv += v[j];
        }
        mu /= static_cast<double>(n);
        mv /= static_cast<double>(n);
        double s11 = 0, s12 = 0, s22 = 0;
        for (std::size_t j = 0; j < n; ++j) {
            s11 += (u[j] - mu) * (u[j] - mu);
            s12 += (u[j] - mu) * (v[j] - mv);
            s22 += (v[j] - mv) * (v[j] - mv);
        }
        const double dn = static_cast<double>(n - 1);
        // The closed form also serves members on a line of slope 1, whose
        // covariance entries are all equal.
        double d1 = 0, d2 = 0, angle = 0;
        symeigen2(s11 / dn, s12 / dn, s22 / dn, d1, d2, angle);
        ellipses.push_back(g.grobjects.size());
        addellipse(g, mu, mv, d1, d2, angle, 0, rowcolour(colours, s.firstrow[k]), dashstyle::Solid,
                   static_cast<int>(n), true, false);
    }
    keepoverlaysapart(g, ellipses, ellipses.size());
}

void plotgrouplabels(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups,
                     const QStringList& names, bool swap) {
    const groupset s = collect(x, y, groups, groups.count(), swap);
    for (std::size_t k = 1; k < s.u.size(); ++k) {
        const std::vector<double>& u = s.u[k];
        const std::vector<double>& v = s.v[k];
        if (u.empty()) continue;
        double cu = 0, cv = 0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            cu += u[j];
            cv += v[j];
        }
        cu /= static_cast<double>(u.size());
        cv /= static_cast<double>(u.size());
        addtxtcenter(g, cu, cv, 3, 0xFFFF0000u, names.value(static_cast<qsizetype>(k) - 1), true);
    }
}

}  // namespace stelk
