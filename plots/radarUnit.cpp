#include "plots/radarUnit.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QPointF>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QRectF>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/graxes.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grellipse.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grrecord.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grrender.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr TColor grey = 0xFF505050u, blue = 0xFF0000FFu;
// The most polygons (rows), or spokes of a single column, a chart is drawn
// with: beyond them the shapes cover one another and the names their
// neighbours, and drawing them would hold the window for seconds.
constexpr int mostseries = 1000;
// The paint box at the window's own size, and the least room the chart
// with its spoke names keeps under its legend.
constexpr QSize ownbox(390, 380);
constexpr int leastchart = 200;
// The largest side the box grows to for its spoke names: eighty spokes of
// names 25 characters long need some 3000 pixels. A chart of hundreds of
// spokes would need more than that, and a box much larger takes the
// window many seconds to draw; it shows what this size holds and counts
// the rest in a note.
constexpr int mostnamesbox = 4000;

// The room the spoke names need in the least type: the radius (pixels) of
// the spokes' ends at which no two names, each set outward of its end
// (addtxtoutward), come nearer each other than the gap between texts,
// and the box around the spokes and names at that radius, with 8 pixels
// of margin each side. A chart of a few spokes needs no radius for this;
// one of fifty needs a large one: near the upright spokes the names stand
// side by side, each reaching across to its neighbours' places, and only
// a wider circle spreads their ends by as much as a name is wide. The
// render shrinks the names to the least type before it would leave one
// out, so the box that holds them there is the least the chart keeps.
QSize spokenamesroom(const grcontext& g, const QStringList& spokes, const std::vector<double>& angle) {
    grcontext least;
    least.font = g.font;
    least.fontsize = leastfontsize;
    QImage raster = makegraphbitmap(1, 1);
    const QFontMetricsF fm(grfont(least), &raster);
    const double h = fm.height(), apart = textinkgap + 1;
    const std::size_t K = std::min(static_cast<std::size_t>(spokes.size()), angle.size() - 1);
    // Each name's box at the radius R: centred at R * along + offset.
    std::vector<QPointF> along(K), offset(K);
    std::vector<double> width(K);
    for (std::size_t j = 0; j < K; ++j) {
        grobject o;
        o.otyp = otype::TxtCenter;
        o.pin = 1;
        o.a1 = angle[j + 1];
        width[j] = fm.horizontalAdvance(spokes[static_cast<qsizetype>(j)]);
        along[j] = QPointF(std::cos(o.a1), -std::sin(o.a1));
        offset[j] = outwardoffset(o, width[j], h);
    }
    // The radii at which |a R + b| < c: an interval, empty, or every R.
    struct span {
        double lo, hi;
    };
    auto within = [](double a, double b, double c) -> span {
        if (std::fabs(a) < 1e-12) return std::fabs(b) < c ? span{-HUGE_VAL, HUGE_VAL} : span{0, 0};
        const double r1 = (-c - b) / a, r2 = (c - b) / a;
        return {std::min(r1, r2), std::max(r1, r2)};
    };
    // Two names clash where their boxes come nearer than the gap both
    // across and up and down; beyond the largest radius at which any two
    // do, none does.
    double radius = 0;
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t j = i + 1; j < K; ++j) {
            const QPointF da = along[i] - along[j], db = offset[i] - offset[j];
            const span x = within(da.x(), db.x(), (width[i] + width[j]) / 2 + apart);
            const span y = within(da.y(), db.y(), h + apart);
            const double lo = std::max({x.lo, y.lo, 0.0}), hi = std::min(x.hi, y.hi);
            if (lo < hi && std::isfinite(hi)) radius = std::max(radius, hi);
        }
    if (radius <= 0) return {};
    QRectF box(-radius, -radius, 2 * radius, 2 * radius);
    for (std::size_t j = 0; j < K; ++j) {
        const QPointF c = along[j] * radius + offset[j];
        box |= QRectF(c.x() - width[j] / 2, c.y() - h / 2, width[j], h);
    }
    auto side = [](double length) { return static_cast<int>(std::min<double>(std::ceil(length + 16), mostnamesbox)); };
    return {side(box.width()), side(box.height())};
}

// The least size of a chart's box: as wide as the spoke names need to
// stand whole beside a chart of some 60 pixels' radius, each beyond its
// spoke's end (addtxtoutward), as large as a chart of many spokes needs
// to keep its names apart (spokenamesroom), and the legend above the
// chart with every name whole, in as many columns as the width holds
// (laylegend): where a
// legend of many series would take more than three fifths of the box over
// the chart's least room, or could not keep every name whole, the box
// widens until it holds the names in more columns, and grows taller as
// far as that is not enough. Made smaller than this (or where this is more
// than its place at the window's own size), the box keeps this size and
// its place scrolls, rather than the chart shrink to a few pixels under
// the legend or a series' name be cut.
QSize leastradarbox(const grcontext& g, const QStringList& legend, const QStringList& spokes,
                    const std::vector<double>& angle) {
    constexpr double radius = 60;
    const QFontMetricsF fm(grfont(g));
    double half = 0;
    for (qsizetype j = 0; j < spokes.size() && static_cast<std::size_t>(j) + 1 < angle.size(); ++j) {
        const double across = std::fabs(std::cos(angle[static_cast<std::size_t>(j) + 1]));
        const double w = fm.horizontalAdvance(spokes[j]);
        half = std::max(half, radius * across + (across > 0.05 ? w : w / 2) + 4);
    }
    double widest = 0;
    for (const QString& name : legend) widest = std::max(widest, std::ceil(fm.horizontalAdvance(name)));
    const QSize names = spokenamesroom(g, spokes, angle);
    const int wide = static_cast<int>(
        std::ceil(std::max({static_cast<double>(leastchart), widest + 24, 2 * half + 16, static_cast<double>(names.width())})));
    if (legend.isEmpty()) return QSize(wide, leastchart).boundedTo(ownbox).expandedTo(names);
    // Under a legend the chart keeps as much height as its spoke names need
    // across, and a line for a note below it.
    const double chart = std::max({static_cast<double>(leastchart), 2 * half + 16, static_cast<double>(names.height())}) + fm.height();
    // The legend spans the box less 4 pixels each side, its columns side by
    // side; an entry is its swatch (15 pixels) and its name, the gap
    // between columns before the next one; columns hold four entries at
    // least. Reckoned for the longest name in every column.
    const int n = static_cast<int>(legend.size());
    const double pitch = legendpitch(fm);
    auto keyheight = [&](int rows) { return 10 + pitch * (rows - 1) + 6 + fm.height() / 2 + 3; };
    auto rowsat = [&](double width) {
        const int columns = std::clamp(
            static_cast<int>(std::floor((width - 8 + legendcolumngap) / (widest + 15 + legendcolumngap))), 1, n);
        return std::min(n, std::max(4, (n + columns - 1) / columns));
    };
    constexpr double legendshare = 0.6;
    const double most = chart * legendshare / (1 - legendshare);
    double width = std::max(wide, ownbox.width());
    // Each step takes a column more: the width that holds one more.
    for (int guard = 0; keyheight(rowsat(width)) > most && rowsat(width) > 4 && guard < n; ++guard) {
        const int columns = (n + rowsat(width) - 1) / rowsat(width) + 1;
        width = std::max(width + 1, columns * (widest + 15 + legendcolumngap) - legendcolumngap + 8);
    }
    const double key = keyheight(rowsat(width));
    const double tall = std::max(key + chart, key / legendshare);
    if (width <= ownbox.width() && tall <= ownbox.height()) {
        // Within the box at the window's own size: its least size is
        // what the chart and a legend laid out on the narrowest box need.
        const int rows = rowsat(wide);
        return QSize(wide, static_cast<int>(std::ceil(std::max(keyheight(rows) + chart, keyheight(rows) / legendshare))))
            .boundedTo(ownbox);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(tall))};
}

// Each series takes its row's colour; rows that all share one colour (as
// rows that were never given one do) would draw polygons and legend
// entries that cannot be told apart, so the series then take the graph's
// palette for lines instead, with a dash of their own where the palette
// has no clearly different colour left (rounds).
TarrayCol seriescolours(const Tmyarray& a, int series, int scheme, TarrayI& rounds) {
    TarrayCol c(static_cast<std::size_t>(series) + 1);
    rounds = TarrayI(static_cast<std::size_t>(series) + 1, 0);
    bool alike = true;
    for (int i = 1; i <= series; ++i) {
        c[i] = a.rowcolors[i];
        alike = alike && c[i] == c[1];
    }
    return alike && series > 1 ? linecolours(series, scheme, &rounds) : c;
}

// The gaps between neighbouring spokes (gap j lies between spoke j and
// the next), those the polygons reach least far into first, and among
// equals the gap below the first spoke, then on counter-clockwise: the
// values of the rings then stand together in the emptiest gap and read
// as a scale.
std::vector<int> emptiestgaps(const std::vector<std::vector<QPointF>>& polygons, int K) {
    std::vector<double> reach(static_cast<std::size_t>(K) + 1, 0);
    for (const std::vector<QPointF>& poly : polygons)
        for (int j = 1; j <= K && static_cast<std::size_t>(j) <= poly.size(); ++j) {
            const QPointF& p = poly[static_cast<std::size_t>(j - 1)];
            const QPointF& q = poly[static_cast<std::size_t>(j % K)];
            reach[static_cast<std::size_t>(j)] =
                std::max({reach[static_cast<std::size_t>(j)], std::hypot(p.x(), p.y()), std::hypot(q.x(), q.y())});
        }
    std::vector<int> gaps{K};
    for (int j = 1; j < K; ++j) gaps.push_back(j);
    std::stable_sort(gaps.begin(), gaps.end(),
                     [&](int i, int j) { return reach[static_cast<std::size_t>(i)] < reach[static_cast<std::size_t>(j)]; });
    return gaps;
}

// Where a ring's value may stand, best first: midway between two spokes
// on the ring, in the order of the gaps; the render takes the first place
// just beyond the ring there, or slid along it, that is clear of the
// polygons, the spokes and the rings at the size it draws at and nearer
// its own ring than any other (addtxtvalue), so that no outline runs
// through a value and no value reads as its neighbour's. A chart of
// hundreds of spokes keeps to the first few dozen places.
std::vector<QPointF> ringvalueplaces(double t, bool radar, const std::vector<double>& angle,
                                     const std::vector<int>& gaps) {
    constexpr std::size_t mostplaces = 24;
    const int K = static_cast<int>(angle.size()) - 1;
    const double r = radar ? t * std::cos(std::numbers::pi / K) : t;
    std::vector<QPointF> places;
    for (const int j : gaps) {
        if (places.size() >= mostplaces) break;
        const double mid = angle[static_cast<std::size_t>(j)] + std::numbers::pi / K;
        places.emplace_back(r * std::cos(mid), r * std::sin(mid));
    }
    return places;
}

QGroupBox* group(QWidget* panel, QVBoxLayout* layout, const char* name, const char* caption) {
    auto* g = new QGroupBox(caption, panel);
    g->setObjectName(name);
    new QVBoxLayout(g);
    layout->addWidget(g);
    return g;
}
}  // namespace

TradarForm::TradarForm(QWidget* owner)
    : TgraphFrame(owner, "Radar chart", "radar.html", QSize(550, 420), ownbox) {
    typeGroup = group(Panel2, panellayout(), "typeGroup", "Grid type");
    typeNonebutton = addradio("typeNonebutton", "None", false, typeGroup);
    typeRadarbutton = addradio("typeRadarbutton", "Radar", true, typeGroup);
    typePolarbutton = addradio("typePolarbutton", "Polar", false, typeGroup);
    densityGroup = group(Panel2, panellayout(), "densityGroup", "Grid density");
    densityCoarsebutton = addradio("densityCoarsebutton", "Coarse", true, densityGroup);
    densityFinebutton = addradio("densityFinebutton", "Fine", false, densityGroup);
    pointsCheck = addoption("pointsCheck", "Show points", false);
    finishpanel();
    // A chart of many spokes keeps a box larger than a small window: it
    // opens on the middle of its rings, not on a corner of its names.
    scrollfrommiddle(PaintBox1);
}

void TradarForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, true)) return;
    if (arr->numcolumns == 2) {
        showError("Either one, or at least three, columns must be given");
        mainForm->freearray(arr);
        return;
    }
    if (arr->numcolumns == 1 ? toomanyshapes(arr->numrows, mostseries, "spokes", "rows")
                             : toomanyshapes(arr->numrows, mostseries, "polygons", "rows"))
        return;
    numberunnamedrows(arr->rownames, arr->gridrows);
    // Shown first, so that the chart is drawn once, at the size it is shown
    // at: drawing many translucent polygons is what takes long here.
    show();
    columnsplot();
}

void TradarForm::columnsplot() {
    if (!arr || arr->numcolumns == 0) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        g.filledpoly = true;
        // Spokes at their true angles whatever the box's shape.
        g.keepaspect = true;
        // The spoke names stand beyond the largest value, clear of every
        // polygon: pushed about, they would land on the polygons.
        g.fixedlabels = true;
        // Rows without colours of their own take the palette of clearly
        // different hues: the default one runs through blues and greens,
        // in which overlapping outlines are hard to follow.
        g.discretecolorscheme = 1;
    }
    setscale(g);
    const Tmyarray& a = *arr;
    const int M = a.numrows, N = a.numcolumns;
    g.legend = M > 1 && N > 1;
    g.legendstringlist = QStringList();

    // The centre stands for zero, or for the lowest value where values fall
    // below zero: a radius is a value's distance from the centre's value,
    // so that negative values (temperatures, isotope ratios) are drawn
    // inside the rings rather than mirrored through the centre beyond them.
    double highest = -2147483647.0, low = 0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (a.arr[i][j] != MISSING) {
                highest = std::max(highest, a.arr[i][j]);
                low = std::min(low, a.arr[i][j]);
            }
    double c = highest - low;
    // Without a spread above the centre's value the chart keeps a unit range.
    if (!(c > 0)) c = 1;

    const int K = N == 1 ? M : N;
    std::vector<double> angle(static_cast<std::size_t>(K) + 1);
    QStringList spokenames;
    // The spokes and rings are the chart's grid: drawn first, in the lowest
    // layer, under the polygons. Where values are zero the polygons' edges
    // run along the spokes to the centre, and spokes drawn over them hid
    // whole series.
    const std::size_t grid = g.grobjects.size();
    for (int j = 1; j <= K; ++j) {
        const double aj = (j - 1) * 2 * std::numbers::pi / K;
        angle[static_cast<std::size_t>(j)] = aj;
        const double x = 1.2 * c * std::cos(aj), y = 1.2 * c * std::sin(aj);
        addline(g, 0, 0, x, y, 0, colBlack, dashstyle::Solid, -1);
        const QString name = QString::fromStdString(N == 1 ? a.rownames[static_cast<std::size_t>(j - 1)]
                                                           : a.colnames[static_cast<std::size_t>(j - 1)]);
        spokenames << name;
        // Beyond the spoke's end along it: the outer ring, drawn inside
        // that end, never reaches the name, whatever the chart's size.
        addtxtoutward(g, x, y, aj, 1, blue, name);
    }

    // The rings, at the values of the scale beyond the centre's.
    const bool radar = typeRadarbutton->isChecked();
    std::vector<double> rings;
    if (!typeNonebutton->isChecked()) {
        const tickrow ticks = niceticks(low, low + c, densityFinebutton->isChecked() ? 9 : 5);
        const double step = ticks.step;
        // Rings from the first value of the row beyond the centre's.
        double value = step > 0 ? ticks.first + step * (std::floor((low - ticks.first) / step + 1e-9) + 1) : 0;
        // A row has a few dozen rings at most; the bound guards against a
        // step lost in rounding far from zero.
        for (int ring = 0; step > 0 && ring < 100 && value - low < 1.15 * c; ++ring, value += step) {
            rings.push_back(std::fabs(value) < step * 1e-9 ? 0 : value);
            const double t = value - low;
            if (radar) {
                for (int j = 1; j <= K; ++j) {
                    const double a1 = angle[static_cast<std::size_t>(j)];
                    const double a2 = angle[static_cast<std::size_t>(j % K + 1)];
                    addline(g, t * std::cos(a1), t * std::sin(a1), t * std::cos(a2), t * std::sin(a2), 0, grey,
                            dashstyle::Solid, -1);
                }
            } else {
                addellipse(g, 0, 0, t, t, 0, 0, grey, dashstyle::Solid, 0, false, true);
            }
        }
    }
    markguides(g, grid);

    const int series = N == 1 ? 1 : M;
    TarrayI rounds;
    const TarrayCol colours = seriescolours(a, series, g.discretecolorscheme, rounds);
    g.legendcolors = colours;
    std::vector<std::vector<QPointF>> polygons;
    std::vector<std::size_t> shapes;
    for (int i = 1; i <= series; ++i) {
        const TColor colour = colours[i];
        const QString rowname = QString::fromStdString(a.rownames[static_cast<std::size_t>(i - 1)]);
        const QString symbol = QString::fromStdString(a.rowsymbols[static_cast<std::size_t>(i - 1)]);
        g.legendstringlist << rowname;
        g.legendcolors[i] = colour;
        std::vector<double> px, py;
        std::vector<QPointF>& outline = polygons.emplace_back();
        for (int j = 1; j <= K; ++j) {
            double v = N == 1 ? a.arr[j][1] : a.arr[i][j];
            v = v == MISSING ? 0 : v - low;
            px.push_back(v * std::cos(angle[static_cast<std::size_t>(j)]));
            py.push_back(v * std::sin(angle[static_cast<std::size_t>(j)]));
            outline.emplace_back(px.back(), py.back());
        }
        grobject o;
        o.otyp = otype::Polygon;
        o.tag = 0;
        o.Color = colour;
        o.fillColor = 0;
        o.style = seriesdash(rounds[i]);
        o.colormapped = false;
        o.transparent = false;
        o.nostroke = false;
        o.force_nofill = false;
        o.pointlistx = makepointlist(px);
        o.pointlisty = makepointlist(py);
        shapes.push_back(g.grobjects.size());
        g.grobjects.push_back(std::move(o));
        if (pointsCheck->isChecked())
            for (std::size_t k = 0; k < px.size(); ++k) addsymbol(g, px[k], py[k], 1, symbol, rowname, colour);
    }

    // Each polygon outlined in its colour and dash; many of them unfilled.
    keepoverlaysapart(g, shapes, shapes.size());

    // Each ring's value, where the polygons leave its ring free.
    const std::vector<int> gaps = emptiestgaps(polygons, K);
    for (const double value : rings) {
        std::vector<QPointF> places = ringvalueplaces(value - low, radar, angle, gaps);
        const QPointF first = places.front();
        places.erase(places.begin());
        addtxtvalue(g, first.x(), first.y(), places, 1, colBlack, generalformat(value), QPointF(0, 0));
    }

    // The first spoke points right, so an odd number of spokes reaches less
    // far to the left (a third of the way less for three): the range starts
    // where the leftmost spoke ends, and the chart stands centred in its box
    // rather than off to the right of an empty strip.
    double left = 0;
    for (int j = 1; j <= K; ++j) left = std::min(left, 1.2 * c * std::cos(angle[static_cast<std::size_t>(j)]));
    g.xscalestart = left - 0.2 * c;
    g.xscaleend = 1.4 * c;
    g.yscalestart = -1.3 * c;
    g.yscaleend = 1.3 * c;
    // The range is fitted to the spokes, and each render widens it to hold
    // the spoke names whole at the box's size (padsymbols), so that no name
    // is left out while the box has room.
    const double fitted[4] = {left, 1.2 * c, -1.2 * c, 1.2 * c};
    const double set[4] = {g.xscalestart, g.xscaleend, g.yscalestart, g.yscaleend};
    std::copy(std::begin(fitted), std::end(fitted), std::begin(g.autofit));
    std::copy(std::begin(set), std::end(set), std::begin(g.autoset));
    g.autoscaled = true;
    setscale(g);
    keepleastsize(PaintBox1, leastradarbox(g, g.legend ? g.legendstringlist : QStringList(), spokenames, angle));
    endplot();
}

}  // namespace stelk
