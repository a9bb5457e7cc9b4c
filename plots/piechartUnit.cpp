#include "plots/piechartUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "graph/grarcs.h"
#include "graph/grlegend.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtextfit.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

namespace {
// The margins the pies ask for: without axes they need only keep the pies
// off the box's edge (the range has room for pulled out slices and labels).
constexpr int piemargin = 8;
// World units between the rooms of two neighbouring pies.
constexpr double piegap = 40;
// A pie is at least this many pixels across where the box allows.
constexpr double leastpie = 60;
// The most slices a pie is drawn with: more would be thinner than a pixel
// at the rim of a pie of some two hundred pixels.
constexpr int mostslices = 1000;

// A graph that lays the legend of these names out as the render lays out
// the pie chart's, over the bitmap box (of the box's width).
void legendprobe(grcontext& probe, QImage& box, const QStringList& names) {
    probe.bitmap = &box;
    probe.frame = false;
    probe.legend = true;
    probe.keepaspect = true;
    probe.xmargin = probe.laidxmargin = piemargin;
    probe.laidrightmargin = piemargin;
    probe.legendstringlist = names;
}
}  // namespace

namespace {
// How far the pies of a grid reach past their centres, in pixels at one
// scale, with the labels no wider than a room.
struct reach {
    double right = 0, left = 0, up = 0, down = 0;
};
reach reachof(const TpiechartForm::pieroom& p, double scale, double room) {
    reach r{p.right * scale, p.left * scale, p.up * scale, p.down * scale};
    // A title stands centred over its pie.
    r.right = std::max(r.right, p.title / 2);
    r.left = std::max(r.left, p.title / 2);
    for (const TpiechartForm::pieroom::label& l : p.labels) {
        const double x = l.x * scale, y = l.y * scale, w = std::min(l.width, room);
        r.right = std::max(r.right, l.right ? x + w : x);
        r.left = std::max(r.left, l.right ? -x : w - x);
        r.up = std::max(r.up, y + l.height / 2);
        r.down = std::max(r.down, l.height / 2 - y);
    }
    return r;
}

// The pies in rows of `columns` at one scale and label room: the pixels
// between centres, and the figure's edges in pixels from the first pie's
// centre (up and right positive).
struct grid {
    double pitchx = 0, pitchy = 0, left = 0, right = 0, top = 0, bottom = 0, up = 0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};
grid gridof(const std::vector<TpiechartForm::pieroom>& pies, int columns, double scale, double room, double title) {
    const int C = static_cast<int>(pies.size());
    std::vector<reach> r;
    r.reserve(pies.size());
    reach most;
    for (const auto& p : pies) {
        r.push_back(reachof(p, scale, room));
        most.right = std::max(most.right, r.back().right);
        most.left = std::max(most.left, r.back().left);
        most.up = std::max(most.up, r.back().up);
        most.down = std::max(most.down, r.back().down);
    }
    // Titles take a line above each row of pies, over the highest label.
    const double titles = C > 1 ? title : 0;
    grid g;
    g.up = most.up;
    g.pitchx = most.left + most.right + piegap * scale;
    g.pitchy = most.up + most.down + titles + piegap * scale;
    g.left = g.bottom = HUGE_VAL;
    g.right = g.top = -HUGE_VAL;
    for (int k = 0; k < C; ++k) {
        const double cx = g.pitchx * (k % columns), cy = -g.pitchy * (k / columns);
        const reach& e = r[static_cast<std::size_t>(k)];
        g.left = std::min(g.left, cx - e.left);
        g.right = std::max(g.right, cx + e.right);
        g.bottom = std::min(g.bottom, cy - e.down);
        // The title line stands over the row's highest reach.
        g.top = std::max(g.top, cy + (titles > 0 ? most.up + titles : e.up));
    }
    return g;
}
}  // namespace

TpiechartForm::arrangement TpiechartForm::arrange(const std::vector<pieroom>& pies, double w, double h, double legend,
                                                  double title) {
    static const std::vector<pieroom> one(1);
    const std::vector<pieroom>& some = pies.empty() ? one : pies;
    const int C = static_cast<int>(some.size());
    const double across = w - 2 * piemargin, down = h - 2 * piemargin - legend;
    double widest = 0;
    for (const auto& p : some)
        for (const auto& l : p.labels) widest = std::max(widest, l.width);
    auto fits = [&](int columns, double scale, double room) {
        const grid g = gridof(some, columns, scale, room, title);
        return g.width() <= across && g.height() <= down;
    };
    // The largest scale at which the pies fit with labels of that room
    // (the figure only grows with the scale), to a thousandth of a pixel
    // across a pie.
    auto largest = [&](int columns, double room) {
        double lo = 0, hi = std::max(across, down) / 200;
        if (fits(columns, hi, room)) return hi;
        while ((hi - lo) * 200 > 1e-3) {
            const double mid = (lo + hi) / 2;
            (fits(columns, mid, room) ? lo : hi) = mid;
        }
        return std::max(lo, 1e-6);
    };
    auto made = [&](int columns, double scale, double room) {
        const grid g = gridof(some, columns, scale, room, title);
        arrangement a;
        a.columns = columns;
        a.scale = scale;
        a.labelroom = room;
        a.pitchx = g.pitchx / scale;
        a.pitchy = g.pitchy / scale;
        a.xstart = g.left / scale;
        a.xend = g.right / scale;
        a.ystart = g.bottom / scale;
        a.yend = g.top / scale;
        a.titley = (g.up + (C > 1 ? title / 2 : 0)) / scale;
        // The figure stands centred in the height left below the legend.
        a.height = h - (down - g.height());
        return a;
    };
    // Every label whole: the largest pies, where they are 60 pixels across.
    const double least = leastpie / 200;
    arrangement best;
    double bestpie = -1;
    for (int columns = 1; columns <= C; ++columns) {
        const double scale = largest(columns, HUGE_VAL);
        if (scale >= least && 200 * scale > bestpie + 0.5) {
            bestpie = 200 * scale;
            best = made(columns, scale, HUGE_VAL);
        }
    }
    if (bestpie >= 0) return best;
    // Else the widest room for the labels (a name longer is shortened)
    // that keeps the pies 60 pixels across, to half a pixel.
    double bestroom = -1;
    for (int columns = 1; columns <= C; ++columns) {
        if (!fits(columns, least, 0)) continue;
        double lo = 0, hi = widest;
        while (hi - lo > 0.5) {
            const double mid = (lo + hi) / 2;
            (fits(columns, least, mid) ? lo : hi) = mid;
        }
        const double scale = largest(columns, lo);
        if (lo > bestroom + 0.5 || (lo > bestroom - 0.5 && 200 * scale > bestpie)) {
            bestroom = lo;
            bestpie = 200 * scale;
            best = made(columns, scale, lo);
        }
    }
    if (bestroom >= 0) return best;
    // Else the largest pies, their labels given no room of their own.
    for (int columns = 1; columns <= C; ++columns) {
        const double scale = largest(columns, 0);
        if (200 * scale > bestpie + 0.5) {
            bestpie = 200 * scale;
            best = made(columns, scale, 0);
        }
    }
    return best;
}

std::vector<std::vector<TpiechartForm::slice>> TpiechartForm::pieslices() const {
    std::vector<std::vector<slice>> out;
    if (!columns) return out;
    const Tcolumns& c = *columns;
    for (int k = 1; k <= c.numcolumns; ++k) {
        std::vector<slice>& pie = out.emplace_back();
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        TarrayI blockrows;
        const TarrayD v = presentvalues(c, col, blockrows);
        double S = 0;
        for (std::size_t i = 1; i < v.length(); ++i) S += std::max(v[i], 0.0);
        if (S <= 0) continue;
        double f = 90;
        for (std::size_t i = 1; i < v.length(); ++i) {
            if (v[i] < 0) continue;
            const int r = blockrows[i];
            double m = (f - 180 * v[i] / S) * std::numbers::pi / 180;
            if (m < 0) m += 2 * std::numbers::pi;
            if (m > 2 * std::numbers::pi) m -= 2 * std::numbers::pi;
            const bool pulled = explodeCheck->isChecked() || explodeCombo->currentIndex() == r;
            const double dx = pulled ? 15 * std::cos(m) : 0, dy = pulled ? 15 * std::sin(m) : 0;
            pie.push_back({f - 360 * v[i] / S, f, m, dx, dy, r});
            f -= 360 * v[i] / S;
        }
    }
    return out;
}

namespace {
// A slice's row label as drawn: right of the pie it starts with a space
// after its leader, left of it it ends with two before it.
bool labelright(double m) { return m < std::numbers::pi / 2 || m > 3 * std::numbers::pi / 2; }
QString labeltext(const QString& name, double m) { return labelright(m) ? " " + name : name + "  "; }
// The label stands 120 world units out from its slice's centre, its
// leader from 105.
constexpr double labelradius = 120, leaderradius = 105;
}  // namespace

std::vector<TpiechartForm::pieroom> TpiechartForm::pierooms(const QFontMetricsF& fm) const {
    std::vector<pieroom> out;
    if (!columns) return out;
    const bool labels = rowlabelsCheck->isChecked();
    const auto pies = pieslices();
    for (std::size_t k = 0; k < pies.size(); ++k) {
        pieroom& p = out.emplace_back();
        if (pies.size() > 1) p.title = fm.horizontalAdvance(QString::fromStdString(columns->columnlist[k]->name));
        for (const slice& s : pies[k]) {
            // A pulled out slice reaches 15 units further its way.
            p.right = std::max(p.right, 100 + s.dx);
            p.left = std::max(p.left, 100 - s.dx);
            p.up = std::max(p.up, 100 + s.dy);
            p.down = std::max(p.down, 100 - s.dy);
            if (!labels) continue;
            const QString name = s.row >= 1 ? QString::fromStdString(columns->rownames[static_cast<std::size_t>(s.row - 1)]) : "";
            p.labels.push_back({s.dx + labelradius * std::cos(s.m), s.dy + labelradius * std::sin(s.m),
                                fm.horizontalAdvance(labeltext(name, s.m)), fm.height(), labelright(s.m)});
        }
    }
    return out;
}

TpiechartForm::arrangement TpiechartForm::arrangeforbox(double w, double h, double* pie, double legendh) const {
    const grcontext* g = grc();
    const bool labels = rowlabelsCheck->isChecked();
    if (!g || w <= 0 || h <= 0) return arrange(std::vector<pieroom>(columns ? columns->numcolumns : 1), 540, 450, 0, 0);
    // Measured as the render measures, on a bitmap of the box's width (the
    // legend is laid out for the height given).
    QImage box = makegraphbitmap(static_cast<int>(w), 1);
    const QFontMetricsF fm(grfont(*g), &box);
    double legend = 0;
    if (legendCheck->isChecked() && columns && !columns->rownames.empty()) {
        // The legend's rows as the render lays them out over this box.
        grcontext probe;
        legendprobe(probe, box, qlist(columns->rownames));
        legend = std::max(0.0, legendneed(probe, fm, legendh >= 0 ? legendh : h) - piemargin);
    }
    // Row labels that find no room leave a note, which may take a line
    // at the foot of the box.
    const double line = std::ceil(fm.height()) + 6;
    arrangement a = arrange(pierooms(fm), w, labels ? h - line : h, legend, line);
    if (labels) a.height += line;
    if (pie) *pie = 200 * a.scale;
    return a;
}

int TpiechartForm::leastheight(double w) const {
    // The pies grow with the box's height: the least height that holds
    // them at 60 pixels under a legend that names every row (as it is laid
    // out where height is no object: a lower box would squeeze the legend
    // rather than the pies), by halving to a pixel, no more than a tall
    // screen's.
    constexpr int tallest = 4000;
    // Row labels keep as much of their names as the box's width allows at
    // any height (their whole names where the pies stacked in fewer
    // columns leave room for them): the place scrolls rather than shorten
    // them further.
    const double room = arrangeforbox(w, tallest, nullptr, tallest).labelroom;
    // The legend is laid out on the box's own height when drawn, and may
    // take more columns there: the box is also as tall as keeps every
    // entry's name in them.
    auto holds = [&](int h) {
        double pie = 0;
        const arrangement a = arrangeforbox(w, h, &pie, tallest);
        return pie >= leastpie && a.labelroom >= room - 1 && legendnamed(w, h);
    };
    int lo = 0, hi = tallest;
    if (!holds(hi)) return hi;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (holds(mid) ? hi : lo) = mid;
    }
    return hi;
}

bool TpiechartForm::legendnamed(double w, double h) const {
    const grcontext* g = grc();
    if (!g || !legendCheck->isChecked() || !columns || columns->rownames.empty() || w <= 0 || h <= 0) return true;
    // The legend's columns depend on the box's width, its rows on the
    // height it is laid out for; measured at the graph's own type size,
    // as the render draws it where smaller type would not give the slices'
    // labels their room either.
    QImage box = makegraphbitmap(static_cast<int>(w), 1);
    const QFontMetricsF fm(grfont(*g), &box);
    grcontext probe;
    legendprobe(probe, box, qlist(columns->rownames));
    probe.fontsize = g->fontsize;
    const legendgrid grid = laylegend(probe, fm, h);
    const grnames names(probe.legendstringlist);
    const int n = static_cast<int>(probe.legendstringlist.size());
    for (int i = 1; i <= n; ++i) {
        const QString& t = probe.legendstringlist.at(i - 1);
        if (!t.trimmed().isEmpty() && fittedtext(fm, t, legendtextroom(probe, n, i, grid), names).isEmpty()) return false;
    }
    return true;
}

bool TpiechartForm::eventFilter(QObject* watched, QEvent* event) {
    // A box of another shape may hold the pies better in other rows: the
    // pies are placed again before the box draws at its new size.
    if (watched == PaintBox1 && event->type() == QEvent::Resize && columns && grc() &&
        arrangeforbox(PaintBox1->width(), PaintBox1->height()) != arranged_)
        columnsplot();
    if (boxScroll_ && watched == boxScroll_->viewport() && event->type() == QEvent::Resize) fitbox();
    return TgraphFrame::eventFilter(watched, event);
}

void TpiechartForm::fitbox() {
    // Where the window is too low for pies of 60 pixels with their titles,
    // whole row labels and legend, the box keeps the height they need and
    // the place beside the options scrolls.
    if (!boxScroll_ || !columns || !grc()) return;
    // The box is as tall as the place, or as the pies at the place's
    // width need where that is less (a wide window does not leave most
    // of a tall box empty), and never lower than pies of 60 pixels need.
    const QSize place = boxScroll_->viewport()->size();
    const int least = leastheight(place.width());
    const int fills = static_cast<int>(std::ceil(arrangeforbox(place.width(), place.height()).height));
    const int height = std::max(least, std::min(place.height(), fills));
    const bool taller = least > PaintBox1->minimumHeight();
    PaintBox1->setMinimumHeight(least);
    // A window at its own size grows to show the pies whole where the
    // screen has room; once its layout has taken the new height in.
    if (taller)
        QMetaObject::invokeMethod(this, [self = QPointer<TpiechartForm>(this)] {
            if (self) self->regrow();
        }, Qt::QueuedConnection);
    PaintBox1->setMaximumHeight(std::max(least, fills));
    // At once, rather than when the scroll box next lays out, so that
    // the box never shows the pies at a size they cannot keep.
    const QSize box(place.width(), height);
    if (PaintBox1->size() != box) PaintBox1->resize(box);
}

TpiechartForm::TpiechartForm(QWidget* owner)
    : TgraphFrame(owner, "Pie chart", QString(), QSize(540, 450), QSize(385, 405)) {
    rowlabelsCheck = addoption("rowlabelsCheck", "Row labels", false);
    doughCheck = addoption("doughCheck", "Doughnut", false);
    explodeCheck = addoption("explodeCheck", "Explode all", false);
    panellayout()->addWidget(new QLabel("Explode one", Panel2));
    explodeCombo = new QComboBox(Panel2);
    explodeCombo->setObjectName("explodeCombo");
    explodeCombo->addItem("None");
    // The list holds the row names: a long one must not widen the options
    // beside the pies, which left a small window a sliver of a graph.
    explodeCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    explodeCombo->setMinimumContentsLength(12);
    panellayout()->addWidget(explodeCombo);
    legendCheck = addoption("legendCheck", "Legend", true);
    finishpanel();
    connect(explodeCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    // The box takes the whole place beside the options; the pies stand in
    // the rows and columns that use it best (arrange).
    PaintBox1->installEventFilter(this);
    boxScroll_ = new QScrollArea(graphPage);
    boxScroll_->setObjectName("boxScroll");
    boxScroll_->setFrameShape(QFrame::NoFrame);
    boxScroll_->setWidgetResizable(true);
    boxScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layout hands back the box's old item, and with it its ownership.
    delete graphPage->layout()->replaceWidget(PaintBox1, boxScroll_);
    boxScroll_->setWidget(PaintBox1);
    boxScroll_->viewport()->installEventFilter(this);
    // The labels, the legend and a pulled out slice change the height the
    // pies need: the box takes it at once, as when the window is resized.
    for (QCheckBox* c : {rowlabelsCheck, explodeCheck, legendCheck}) connect(c, &QCheckBox::toggled, this, [this] { fitbox(); });
    connect(explodeCombo, &QComboBox::currentIndexChanged, this, [this] { fitbox(); });
    // So does another type size in the graph's settings: the labels' room
    // and the legend's lines are measured in it.
    connect(PaintBox1, &grpaintbox::restyled, this, [this] {
        if (!columns || !grc()) return;
        fitbox();
        if (arrangeforbox(PaintBox1->width(), PaintBox1->height()) != arranged_) columnsplot();
    });
}

void TpiechartForm::execute() {
    // A repeated run keeps the graph with the settings made in it.
    startexecute(true);
    if (!getplotcolumns(columns)) return;
    if (columns->numcolumns >= 6) {
        showError("Max 5 columns");
        mainForm->freecolumns(columns);
        return;
    }
    if (toomanyshapes(columns->numrows, mostslices, "pie slices", "rows")) return;
    numberunnamedrows(columns->rownames, columns->gridrows);
    // A slice is its value's share of the column's positive total: a
    // negative value has no share, and a column without a positive value
    // has no pie. Nothing to draw at all is said rather than shown blank.
    bool positive = false, negative = false;
    for (const auto& col : columns->columnlist) {
        const TarrayD v = presentvalues(*col);
        for (std::size_t i = 1; i < v.length(); ++i) {
            positive = positive || v[i] > 0;
            negative = negative || v[i] < 0;
        }
    }
    if (!positive) {
        showError("Nothing to draw: no value is above zero, and a pie shows shares of a positive total");
        mainForm->freecolumns(columns);
        return;
    }
    if (negative) showError("Negative values are left out: a pie shows shares of a positive total");
    // Slices, legend entries and explode items all go by the selection's
    // rows, so that a column starting lower keeps each value with its row.
    const bool old = explodeCombo->blockSignals(true);
    explodeCombo->clear();
    explodeCombo->addItem("None");
    for (const std::string& name : columns->rownames) explodeCombo->addItem(QString::fromStdString(name));
    explodeCombo->setCurrentIndex(0);
    explodeCombo->blockSignals(old);
    columnsplot();
    fitbox();
    show();
}

void TpiechartForm::columnsplot() {
    if (!columns) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        g.discretecolorscheme = 1;
        // Round pies whatever the box's shape, filling it; without axes the
        // margins need only hold the legend and the labels. A row label
        // stays at the end of its leader line (a name that meets another
        // is shortened there rather than pushed off its slice).
        g.keepaspect = true;
        g.xmargin = g.ymargin = piemargin;
        g.fixedlabels = true;
    }
    const Tcolumns& c = *columns;
    const int C = c.numcolumns, rows = c.numrows;
    // The pies in rows and columns that use the box, in a range that ends
    // where they and their labels end; titles above.
    const bool labels = rowlabelsCheck->isChecked();
    arranged_ = arrangeforbox(PaintBox1->width(), PaintBox1->height());
    const int across = std::clamp(arranged_.columns, 1, std::max(C, 1));
    auto centre = [&](int k) {
        return QPointF(arranged_.pitchx * ((k - 1) % across), -arranged_.pitchy * ((k - 1) / across));
    };
    g.xscalestart = arranged_.xstart;
    g.xscaleend = arranged_.xend;
    g.yscalestart = arranged_.ystart;
    g.yscaleend = arranged_.yend;
    setscale(g);
    const TarrayCol colour = palettecolours(rows, g.discretecolorscheme);
    g.legend = legendCheck->isChecked();
    if (g.legend) {
        g.legendstringlist = qlist(c.rownames);
        g.legendcolors = colour;
    }
    const auto pies = pieslices();
    for (int k = 1; k <= C; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        const double cx = centre(k).x(), cy = centre(k).y();
        if (C > 1) addtxtcenter(g, cx, cy + arranged_.titley, 1, colBlack, QString::fromStdString(col.name), true);
        const std::vector<slice>& pie = pies[static_cast<std::size_t>(k - 1)];
        if (pie.empty()) continue;
        for (const slice& s : pie) {
            const int r = s.row;
            addsector(g, s.a1, s.a2, 100, cx + s.dx, cy + s.dy, 1, r >= 1 ? colour[r] : colBlack, dashstyle::Solid,
                      false, false);
            if (labels) {
                const QString name = r >= 1 ? QString::fromStdString(c.rownames[static_cast<std::size_t>(r - 1)]) : "";
                const double lx = cx + s.dx + labelradius * std::cos(s.m), ly = cy + s.dy + labelradius * std::sin(s.m);
                // Above every pie's slices, so that a neighbouring pie does
                // not cover a long name.
                if (labelright(s.m))
                    addtxt(g, lx, ly, 2, colBlack, labeltext(name, s.m), true);
                else
                    addtxtright(g, lx, ly, 2, colBlack, labeltext(name, s.m), true);
                // The leader line from just off the slice belongs to its
                // label: the render draws it with the label, and leaves both
                // out where the name finds no room, so that no line runs
                // into another slice's name.
                grobject& label = g.grobjects.back();
                label.x1r = cx + s.dx + leaderradius * std::cos(s.m);
                label.y1r = cy + s.dy + leaderradius * std::sin(s.m);
            }
        }
        if (doughCheck->isChecked()) addbubble(g, cx, cy, 50, colBlack, colWhite, false, 0, 1, false);
    }
    setscale(g);
    endplot();
}

}  // namespace stelk
