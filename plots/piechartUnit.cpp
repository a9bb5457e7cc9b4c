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

TpiechartForm::arrangement TpiechartForm::arrange(int count, bool labels, double w, double h, double legend,
                                                  double title) {
    const int C = std::max(count, 1);
    const double across = w - 2 * piemargin, down = h - 2 * piemargin - legend;
    // Row labels take 80 units around the radius of 100 where there is room
    // (a name of some 15 characters beside a pie of 200 pixels), less on a
    // small box; without labels the room holds a pulled out slice.
    const std::vector<double> rooms = labels ? std::vector<double>{180, 160, 140, 125} : std::vector<double>{116};
    arrangement best;
    double bestpie = -1;
    for (const double room : rooms) {
        arrangement found;
        double foundpie = -1;
        for (int columns = 1; columns <= C; ++columns) {
            const int rows = (C + columns - 1) / columns;
            const double pitch = 2 * room + piegap;
            const double xspan = (columns - 1) * pitch + 2 * room, yspan = (rows - 1) * pitch + 2 * room;
            // Titles take a line of pixels above each row of pies.
            const double titles = C > 1 ? rows * title : 0;
            const double scale = std::max(1e-6, std::min(across / xspan, (down - titles) / yspan));
            const double pie = 200 * scale;
            if (pie > foundpie + 0.5) {
                foundpie = pie;
                found = {columns, room, scale, h - (down - titles - yspan * scale)};
            }
        }
        if (foundpie > bestpie) {
            bestpie = foundpie;
            best = found;
        }
        if (foundpie >= leastpie) return found;
    }
    return best;
}

TpiechartForm::arrangement TpiechartForm::arrangeforbox(double w, double h, double* pie, double legendh) const {
    const grcontext* g = grc();
    const int C = columns ? columns->numcolumns : 1;
    const bool labels = rowlabelsCheck->isChecked();
    if (!g || w <= 0 || h <= 0) return arrange(C, labels, 540, 450, 0, 0);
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
    arrangement a = arrange(C, labels, w, labels ? h - line : h, legend, line);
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
    // The legend is laid out on the box's own height when drawn, and may
    // take more columns there: the box is also as tall as keeps every
    // entry's name in them.
    auto holds = [&](int h) {
        double pie = 0;
        arrangeforbox(w, h, &pie, tallest);
        return pie >= leastpie && legendnamed(w, h);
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
    // Where the window is too low for pies of 60 pixels with their titles
    // and legend, the box keeps the height they need and the place beside
    // the options scrolls.
    if (boxScroll_ && watched == boxScroll_->viewport() && event->type() == QEvent::Resize && columns && grc()) {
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
    return TgraphFrame::eventFilter(watched, event);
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
    // The pies in rows and columns that use the box, with room around each
    // for pulled out slices and, with them, the row labels; titles above.
    const bool labels = rowlabelsCheck->isChecked();
    arranged_ = arrangeforbox(PaintBox1->width(), PaintBox1->height());
    const double room = arranged_.room, pitch = 2 * room + piegap;
    const int across = std::clamp(arranged_.columns, 1, std::max(C, 1));
    const int down = (C + across - 1) / across;
    // The title line above each pie, in world units at the scale the pies
    // will have.
    const double titleline =
        C > 1 ? (std::ceil(QFontMetricsF(grfont(g)).height()) + 6) / std::max(arranged_.scale, 1e-9) : 0;
    const double rowpitch = pitch + titleline;
    auto centre = [&](int k) {
        return QPointF(pitch * ((k - 1) % across), -rowpitch * ((k - 1) / across));
    };
    g.xscalestart = -room;
    g.xscaleend = pitch * (across - 1) + room;
    g.yscalestart = -rowpitch * (down - 1) - room;
    g.yscaleend = room + titleline;
    setscale(g);
    const TarrayCol colour = palettecolours(rows, g.discretecolorscheme);
    g.legend = legendCheck->isChecked();
    if (g.legend) {
        g.legendstringlist = qlist(c.rownames);
        g.legendcolors = colour;
    }
    for (int k = 1; k <= C; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        const double cx = centre(k).x(), cy = centre(k).y();
        if (C > 1) addtxtcenter(g, cx, cy + room + titleline / 2, 1, colBlack, QString::fromStdString(col.name), true);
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
            addsector(g, f - 360 * v[i] / S, f, 100, cx + dx, cy + dy, 1, r >= 1 ? colour[r] : colBlack,
                      dashstyle::Solid, false, false);
            if (labels) {
                const QString name = r >= 1 ? QString::fromStdString(c.rownames[static_cast<std::size_t>(r - 1)]) : "";
                const double lx = cx + dx + 120 * std::cos(m), ly = cy + dy + 120 * std::sin(m);
                // Above every pie's slices, so that a neighbouring pie does
                // not cover a long name.
                if (m < std::numbers::pi / 2 || m > 3 * std::numbers::pi / 2)
                    addtxt(g, lx, ly, 2, colBlack, " " + name, true);
                else
                    addtxtright(g, lx, ly, 2, colBlack, name + "  ", true);
                // The leader line from just off the slice belongs to its
                // label: the render draws it with the label, and leaves both
                // out where the name finds no room, so that no line runs
                // into another slice's name.
                grobject& label = g.grobjects.back();
                label.x1r = cx + dx + 105 * std::cos(m);
                label.y1r = cy + dy + 105 * std::sin(m);
            }
            f -= 360 * v[i] / S;
        }
        if (doughCheck->isChecked()) addbubble(g, cx, cy, 50, colBlack, colWhite, false, 0, 1, false);
    }
    setscale(g);
    endplot();
}

}  // namespace stelk
