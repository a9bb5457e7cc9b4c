#include "graph/grbuilders.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>

#include "graph/grimages.h"
#include "graph/grlines.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "numlib/parallel.h"

namespace stelk {

namespace {

// The previous point of plotlines before the first present value.
constexpr double nopoint = -2147483647.0;

std::size_t rowsof(const TarrayD& a) { return a.length() > 0 ? a.length() - 1 : 0; }

QString entry(const QStringList& list, std::size_t row) { return list.value(static_cast<qsizetype>(row) - 1); }

// The sheet's text of row `row` (from 1) as a QString, made only for a
// symbol that shows it.
QString labelof(symboluse use, const std::vector<std::string>& labels, std::size_t row) {
    if (use.what != symboluse::label || row < 1 || row > labels.size()) return QString();
    return QString::fromStdString(labels[row - 1]);
}

bool present(double v) { return !ismissing(v); }

void placed(bool swap, double& h, double& v) {
    if (swap) std::swap(h, v);
}

}  // namespace

// Every name a row's symbol may have, looked up once per point: a plot of
// hundreds of thousands of rows compared each row's name with the names of
// every symbol in turn.
symboluse resolvesymbol(const QString& symbol) {
    static const QHash<QString, symboluse> uses = [] {
        QHash<QString, symboluse> h;
        for (int index = 0; index < symbolcount; ++index) h.insert(symbolname(index), {symboluse::kind, index});
        h.insert(QStringLiteral("Label text"), {symboluse::label, 0});
        for (int slot = 1; slot <= symbolpictureslots; ++slot)
            h.insert(QStringLiteral("Image %1").arg(slot), {symboluse::image, slot});
        return h;
    }();
    return uses.value(symbol);
}

std::vector<symboluse> resolvesymbols(const std::vector<std::string>& symbols) {
    constexpr std::size_t run = 16384;
    std::vector<symboluse> uses(symbols.size());
    parallelfor(static_cast<int>((symbols.size() + run - 1) / run), [&](int k) {
        const std::size_t from = static_cast<std::size_t>(k) * run, to = std::min(symbols.size(), from + run);
        const std::string* last = nullptr;
        symboluse use;
        for (std::size_t i = from; i < to; ++i) {
            if (!last || symbols[i] != *last) {
                use = resolvesymbol(QString::fromStdString(symbols[i]));
                last = &symbols[i];
            }
            uses[i] = use;
        }
    });
    return uses;
}

void addsymbol(grcontext& g, double x, double y, int layer, const QString& symbol, const QString& label,
               TColor colour) {
    addsymbol(g, x, y, layer, resolvesymbol(symbol), label, colour);
}

void addsymbol(grcontext& g, double x, double y, int layer, symboluse use, const QString& label, TColor colour) {
    switch (use.what) {
        case symboluse::kind: addsymbolkind(g, symbolkind(use.index), x, y, layer, colour); break;
        case symboluse::label: addtxtcenter(g, x, y, layer, colour, label, true); break;
        case symboluse::image: addimage(g, x, y, layer, use.index, colour); break;
        case symboluse::none: break;
    }
}

void plotsymbols(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, const QStringList& symbols,
                 const QStringList& labels, const TarrayCol& colours, bool swap) {
    reserveobjects(g, rowsof(x));
    for (std::size_t i = 1; i <= rowsof(x); ++i) {
        double h = x[i], v = y[i];
        if (!present(h) || !present(v)) continue;
        placed(swap, h, v);
        addsymbol(g, h, v, layer, entry(symbols, i), entry(labels, i), colours[i]);
    }
}

void plotsymbols(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, const std::vector<symboluse>& uses,
                 const std::vector<std::string>& labels, const TarrayCol& colours, bool swap) {
    reserveobjects(g, rowsof(x));
    for (std::size_t i = 1; i <= rowsof(x); ++i) {
        double h = x[i], v = y[i];
        if (!present(h) || !present(v)) continue;
        placed(swap, h, v);
        const symboluse use = symbolofrow(uses, i);
        addsymbol(g, h, v, layer, use, labelof(use, labels, i), colours[i]);
    }
}

void plotrowsymbols(grcontext& g, const TarrayD& values, const std::vector<symboluse>& uses,
                    const std::vector<std::string>& labels, int start, TColor colour, bool swap) {
    reserveobjects(g, rowsof(values));
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        double h = start + static_cast<double>(i) - 1, v = values[i];
        placed(swap, h, v);
        const symboluse use = symbolofrow(uses, i);
        addsymbol(g, h, v, 2, use, labelof(use, labels, i), colour);
    }
}

void plotrowsymbols(grcontext& g, const TarrayD& values, const QStringList& symbols, const QStringList& labels,
                    int start, TColor colour, bool swap) {
    reserveobjects(g, rowsof(values));
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        double h = start + static_cast<double>(i) - 1, v = values[i];
        placed(swap, h, v);
        addsymbol(g, h, v, 2, entry(symbols, i), entry(labels, i), colour);
    }
}

void plotseries(grcontext& g, const TarrayD& values, int start, TColor colour, bool swap) {
    reserveobjects(g, rowsof(values));
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        double h = start + static_cast<double>(i) - 1, v = values[i];
        placed(swap, h, v);
        adddot(g, h, v, 2, colour);
    }
}

void plotxy(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, bool swap) {
    reserveobjects(g, rowsof(x));
    for (std::size_t i = 1; i <= rowsof(x); ++i) {
        double h = x[i], v = y[i];
        if (!present(h) || !present(v)) continue;
        placed(swap, h, v);
        adddot(g, h, v, 2, colour);
    }
}

void plotlabelsoffset(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, const QStringList& labels,
                      int offset, bool visible, bool swap) {
    reserveobjects(g, rowsof(x));
    for (std::size_t i = 1; i <= rowsof(x); ++i) {
        double h = x[i], v = y[i];
        if (!present(h) || !present(v)) continue;
        placed(swap, h, v);
        addtxt(g, h, v, 2, colour, labels.value(offset + static_cast<qsizetype>(i) - 1), visible);
    }
}

void plotlabels(grcontext& g, const TarrayD& x, const TarrayD& y, TColor colour, const QStringList& labels,
                bool visible, bool swap) {
    plotlabelsoffset(g, x, y, colour, labels, 0, visible, swap);
}

void plotlines(grcontext& g, const TarrayD& values, int start, TColor colour, dashstyle style, bool swap,
               double width) {
    reserveobjects(g, rowsof(values));
    double P = nopoint, V = nopoint;
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        const double p = start + static_cast<double>(i) - 1;
        if (P != nopoint) {
            if (swap)
                addline(g, V, P, values[i], p, 1, colour, style, width);
            else
                addline(g, P, V, p, values[i], 1, colour, style, width);
        }
        P = p;
        V = values[i];
    }
}

void plotsteps(grcontext& g, const TarrayD& values, double start, TColor colour, bool swap) {
    reserveobjects(g, 2 * rowsof(values));
    const std::size_t n = rowsof(values);
    for (std::size_t i = 1; i <= n; ++i) {
        if (!present(values[i])) continue;
        const double a = start + static_cast<double>(i) - 1, b = start + static_cast<double>(i);
        if (swap)
            addline(g, values[i], a, values[i], b, 1, colour, dashstyle::Solid, -1);
        else
            addline(g, a, values[i], b, values[i], 1, colour, dashstyle::Solid, -1);
        // A missing next value adds no riser (addline refuses it).
        if (i < n) {
            if (swap)
                addline(g, values[i], b, values[i + 1], b, 1, colour, dashstyle::Solid, -1);
            else
                addline(g, b, values[i], b, values[i + 1], 1, colour, dashstyle::Solid, -1);
        }
    }
}

void plotstems(grcontext& g, const TarrayD& values, double start, TColor colour, bool swap) {
    reserveobjects(g, rowsof(values));
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        const double p = start + static_cast<double>(i) - 1;
        if (swap)
            addline(g, 0, p, values[i], p, 1, colour, dashstyle::Solid, -1);
        else
            addline(g, p, 0, p, values[i], 1, colour, dashstyle::Solid, -1);
    }
}

void plotbars(grcontext& g, const TarrayD& values, double start, int k, int m, const TarrayCol& colours,
              bool horizontal) {
    reserveobjects(g, rowsof(values));
    if (m < 1) return;
    const double f = 0.5 / m;
    for (std::size_t i = 1; i <= rowsof(values); ++i) {
        if (!present(values[i])) continue;
        const double gpos = ((start + static_cast<double>(i)) - 1) - 0.25;
        const double lo = gpos + (k - 1) * f, hi = gpos + k * f;
        if (horizontal)
            addrec(g, 0, lo, values[i], hi, 1, colours[i], false, false);
        else
            addrec(g, lo, 0, hi, values[i], 1, colours[i], false, false);
    }
}

namespace {

// Present pairs of (x, y) in row order, swapped when asked.
void keptpairs(const TarrayD& x, const TarrayD* y, bool swap, std::vector<double>& px, std::vector<double>& py,
               std::size_t extra) {
    std::size_t k = 0;
    const std::size_t n = rowsof(x);
    for (std::size_t i = 1; i <= n; ++i)
        if (present(x[i]) && (!y || present((*y)[i]))) ++k;
    px.clear();
    py.clear();
    px.reserve(k + extra);
    py.reserve(k + extra);
    for (std::size_t i = 1; i <= n; ++i) {
        const double a = x[i], b = y ? (*y)[i] : 0;
        if (!present(a) || (y && !present(b))) continue;
        // Without y the series value i stands at position i.
        double h = y ? a : static_cast<double>(i), v = y ? b : a;
        placed(swap, h, v);
        px.push_back(h);
        py.push_back(v);
    }
}

void silhouette(grcontext& g, std::vector<double> px, std::vector<double> py, int layer, TColor colour, bool swap) {
    const std::size_t k = px.size();
    if (k == 0) return;
    if (swap) {
        px.push_back(0);
        py.push_back(py[k - 1]);
        px.push_back(0);
        py.push_back(py[0]);
    } else {
        px.push_back(px[k - 1]);
        py.push_back(0);
        px.push_back(px[0]);
        py.push_back(0);
    }
    addshade(g, std::move(px), std::move(py), layer, colour);
}

}  // namespace

void addshade(grcontext& g, std::vector<double> px, std::vector<double> py, int layer, TColor colour, double width) {
    grobject o;
    o.otyp = otype::Polygon;
    o.tag = layer;
    o.Color = colour;
    o.fillColor = colour;
    o.width = width;
    o.style = dashstyle::Solid;
    o.transparent = true;
    o.nostroke = true;
    o.pointlistx = makepointlist(std::move(px));
    o.pointlisty = makepointlist(std::move(py));
    g.grobjects.push_back(std::move(o));
}

void keepoverlaysapart(grcontext& g, const std::vector<std::size_t>& shapes, std::size_t series) {
    for (const std::size_t i : shapes) {
        if (i >= g.grobjects.size()) continue;
        grobject& o = g.grobjects[i];
        o.nostroke = false;
        if (series > fewoverlays) o.force_nofill = true;
    }
}

namespace {

// One polyline object through the given points.
void pushpolyline(grcontext& g, std::vector<double> px, std::vector<double> py, int layer, TColor colour,
                  dashstyle style, double width) {
    grobject o;
    o.tag = layer;
    o.Color = colour;
    o.style = style;
    o.width = width;
    o.otyp = otype::Polyline;
    o.pointlistx = makepointlist(std::move(px));
    o.pointlisty = makepointlist(std::move(py));
    g.grobjects.push_back(std::move(o));
}

}  // namespace

void addpolyline(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, TColor colour, dashstyle style,
                 bool swap, double width) {
    std::vector<double> px, py;
    keptpairs(x, &y, swap, px, py, 0);
    pushpolyline(g, std::move(px), std::move(py), layer, colour, style, width);
}

void addpolylinewithin(grcontext& g, const TarrayD& x, const TarrayD& y, double xmin, double xmax, double ymin,
                       double ymax, int layer, TColor colour, dashstyle style, double width) {
    std::vector<double> px, py, runx, runy;
    keptpairs(x, &y, false, px, py, 0);
    auto endrun = [&] {
        if (runx.size() >= 2) pushpolyline(g, std::move(runx), std::move(runy), layer, colour, style, width);
        runx.clear();
        runy.clear();
    };
    for (std::size_t i = 1; i < px.size(); ++i) {
        double x1 = px[i - 1], y1 = py[i - 1], x2 = px[i], y2 = py[i];
        if (!clipline(x1, y1, x2, y2, xmin, xmax, ymin, ymax)) {
            endrun();
            continue;
        }
        // A segment that enters from outside starts a run of its own.
        if (x1 != px[i - 1] || y1 != py[i - 1]) endrun();
        if (runx.empty()) {
            runx.push_back(x1);
            runy.push_back(y1);
        }
        runx.push_back(x2);
        runy.push_back(y2);
        if (x2 != px[i] || y2 != py[i]) endrun();
    }
    endrun();
}

void addsilhouettexy(grcontext& g, const TarrayD& x, const TarrayD& y, int layer, TColor colour, bool swap) {
    std::vector<double> px, py;
    keptpairs(x, &y, swap, px, py, 2);
    silhouette(g, std::move(px), std::move(py), layer, colour, swap);
}

void addsilhouette(grcontext& g, const TarrayD& values, int layer, TColor colour, bool swap) {
    std::vector<double> px, py;
    keptpairs(values, nullptr, swap, px, py, 2);
    silhouette(g, std::move(px), std::move(py), layer, colour, swap);
}

void addbiplotarrow(grcontext& g, double u, double v, int layer, TColor line, TColor text, const QString& name) {
    addline(g, 0, 0, u, v, layer, line, dashstyle::Solid, -1);
    addtxtarrowname(g, 0, 0, u, v, layer, text, name);
}

double arrowfill(const TarrayD& x, const TarrayD& y, const std::vector<QPointF>& arrows, double fill) {
    // The points' reach on each side: left, right, down, up from the origin.
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    const std::size_t n = std::min(x.length(), y.length());
    for (std::size_t i = 1; i < n; ++i) {
        if (ismissing(x[i]) || ismissing(y[i]) || !std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        xlo = std::min(xlo, x[i]);
        xhi = std::max(xhi, x[i]);
        ylo = std::min(ylo, y[i]);
        yhi = std::max(yhi, y[i]);
    }
    return arrowfillrange(xlo, xhi, ylo, yhi, arrows, fill);
}

double arrowfillrange(double xlo, double xhi, double ylo, double yhi, const std::vector<QPointF>& arrows,
                      double fill) {
    // The room on each side, left, right, down, up from the origin, and the
    // arrows' reach there.
    const std::array<double, 4> room{std::min(xlo, 0.0), std::max(xhi, 0.0), std::min(ylo, 0.0), std::max(yhi, 0.0)};
    std::array<double, 4> tips{0, 0, 0, 0};
    for (const QPointF& a : arrows) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y())) continue;
        tips[0] = std::min(tips[0], a.x());
        tips[1] = std::max(tips[1], a.x());
        tips[2] = std::min(tips[2], a.y());
        tips[3] = std::max(tips[3], a.y());
    }
    double least = HUGE_VAL;
    for (std::size_t side = 0; side < 4; ++side)
        if (tips[side] != 0 && room[side] != 0 && std::isfinite(room[side])) least = std::min(least, room[side] / tips[side]);
    return std::isfinite(least) && least > 0 ? fill * least : 1;
}

double arrowfillisometric(double xlo, double xhi, double ylo, double yhi, double width, double height,
                          const std::vector<QPointF>& arrows, double fill) {
    const double xspan = xhi - xlo, yspan = yhi - ylo;
    if (!(width > 0 && height > 0 && xspan > 0 && yspan > 0)) return arrowfillrange(xlo, xhi, ylo, yhi, arrows, fill);
    const double unit = std::max(xspan / width, yspan / height);
    const double xc = (xlo + xhi) / 2, yc = (ylo + yhi) / 2;
    return arrowfillrange(xc - unit * width / 2, xc + unit * width / 2, yc - unit * height / 2, yc + unit * height / 2,
                          arrows, fill);
}

}  // namespace stelk
