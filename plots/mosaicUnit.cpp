#include "plots/mosaicUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/graphplace.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"

namespace stelk {

QString readmosaic(const Tmyarray& a, Tmosaictable& t) {
    t = Tmosaictable();
    if (a.numcolumns > 2) return "Too many columns - must be either 2, or 1 with groups";
    if (a.numcolumns == 2) {
        if (const QString refusal = toomanyshapesmessage(a.numrows, mosttiles / 2, "rows of tiles", "rows"); !refusal.isEmpty())
            return refusal;
        t.dims = 2;
        t.N1 = a.numrows;
        t.N2 = 2;
        t.N3 = 1;
        t.names1 = qlist(a.rownames);
        t.names2 = qlist(a.colnames);
        t.counts.assign(static_cast<std::size_t>(t.N1) * 2, 0.0);
        t.present.assign(t.counts.size(), 1);
        for (int i = 1; i <= t.N1; ++i)
            for (int j = 1; j <= 2; ++j) {
                const double v = a.arr[i][j];
                t.counts[t.index(i, j, 1)] = v == MISSING ? 0 : v;
            }
    } else {
        t.dims = a.numgroups;
        if (t.dims != 2 && t.dims != 3) return "Must have either 2 or 3 group columns";
        t.N1 = a.numgroups1;
        t.N2 = a.numgroups2;
        t.N3 = t.dims == 3 ? a.numgroups3 : 1;
        // Decided before the table of every combination is made, which
        // codes in the hundreds of thousands would make too large to hold.
        const long long cells = static_cast<long long>(t.N1) * t.N2 * t.N3;
        if (const QString refusal = toomanyshapesmessage(cells, mosttiles, "tiles", "combinations of groups"); !refusal.isEmpty())
            return refusal;
        t.names1 = qlist(a.group1names);
        t.names2 = qlist(a.group2names);
        if (t.dims == 3) t.names3 = qlist(a.group3names);
        t.counts.assign(static_cast<std::size_t>(t.N1) * t.N2 * t.N3, 0.0);
        t.present.assign(t.counts.size(), 0);
        std::set<std::tuple<int, int, int>> seen;
        for (int r = 1; r <= a.numrows; ++r) {
            const int i = a.group1nums[r], j = a.group2nums[r], k = t.dims == 3 ? a.group3nums[r] : 1;
            // A row without all its codes names no combination.
            if (i == MISSING_INT || j == MISSING_INT || k == MISSING_INT) continue;
            if (!seen.insert({i, j, k}).second) return "Duplicate group assignments - must be unique";
            const double v = a.arr[r][1];
            if (v == MISSING) continue;  // no count: no tile
            t.counts[t.index(i, j, k)] = v;
            t.present[t.index(i, j, k)] = 1;
        }
    }
    for (std::size_t c = 0; c < t.counts.size(); ++c)
        if (t.present[c] && t.counts[c] < 0) return "Counts must not be negative";
    return QString();
}

namespace {
// a / b, reading 0 / 0 (a column, block or table without counts) as 0.
double share(double a, double b) { return b == 0 ? 0 : a / b; }

// A key of more rows than this would take the tiles' width; the rows of
// a larger table are named beside their tiles, though their fills differ.
constexpr int mostkeyedrows = 24;

// Whether the key names each of n categories: few enough for a key beside
// the tiles, each with a fill of its own in the palette, none taking an
// earlier one's colour again.
bool fillsdistinct(int n, int scheme) {
    if (n > mostkeyedrows) return false;
    const std::vector<serieslook> looks = filledseries(std::max(n, 1), scheme);
    return std::all_of(looks.begin(), looks.end(), [](const serieslook& l) { return l.round == 0; });
}

// Keys in the graph's legend only the categories kept (k from 1), and
// shows no legend where none is: a category without a tile has no fill to
// key, and a key of more fills than can be told apart keys nothing, so
// that where there are more categories than fills that differ only those
// not named beside their tiles are keyed (with seventy names the key
// would take the tiles' width). Returns the names the legend keeps.
QStringList keyonly(grcontext& g, const QStringList& names, const TarrayCol& colours, const std::vector<bool>& keep) {
    QStringList kept;
    std::vector<TColor> keptcolours;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::size_t k = static_cast<std::size_t>(i) + 1;
        if (k >= keep.size() || !keep[k]) continue;
        kept << names[i];
        keptcolours.push_back(colours[k]);
    }
    g.legend = !kept.isEmpty();
    g.legendstringlist = kept;
    g.legendcolors = TarrayCol(keptcolours.size() + 1);
    for (std::size_t k = 0; k < keptcolours.size(); ++k) g.legendcolors[k + 1] = keptcolours[k];
    return kept;
}
}  // namespace

TmosaicForm::TmosaicForm(QWidget* owner)
    : TgraphFrame(owner, "Mosaic plot", QString(), QSize(540, 400), QSize(404, 375)) {
    spacingTrack = new QSlider(Qt::Horizontal, Panel2);
    spacingTrack->setObjectName("spacingTrack");
    spacingTrack->setRange(0, 5);
    spacingTrack->setValue(2);
    panellayout()->addWidget(spacingTrack);
    Label1 = new QLabel("Spacing: 2", Panel2);
    Label1->setObjectName("Label1");
    panellayout()->addWidget(Label1);
    auto* group = new QGroupBox("Annotation", Panel2);
    group->setObjectName("GroupBox1");
    new QVBoxLayout(group);
    panellayout()->addWidget(group);
    noneRadio = addradio("noneRadio", "None", true, group);
    givenRadio = addradio("givenRadio", "Given values", false, group);
    percentRadio = addradio("percentRadio", "Percentages", false, group);
    hidezeroCheck = addoption("hidezeroCheck", "Hide zero cells", false);
    finishpanel();
    connect(spacingTrack, &QSlider::valueChanged, this, [this] { columnsplot(); });
}

void TmosaicForm::execute() {
    startexecute();
    if (!mainForm->getarray(arr, false)) return;
    const QString refused = readmosaic(*arr, table);
    if (!refused.isEmpty()) {
        showError(refused);
        mainForm->freearray(arr);
        return;
    }
    dims = table.dims;
    if (arr->numcolumns == 2) {
        N1 = arr->numrows;
        N2 = 2;
        N3 = N4 = 0;
    } else {
        N1 = arr->numgroups1;
        N2 = arr->numgroups2;
        N3 = arr->numgroups3;
        N4 = arr->numgroups4;
    }
    columnsplot();
    show();
}

QString TmosaicForm::annotation(double count, double total) const {
    if (givenRadio->isChecked()) return myfloat(count, 15, 0, 0);
    if (percentRadio->isChecked()) return myfloat(100 * share(count, total), 3, 0, 0);
    return QString();
}

void TmosaicForm::columnsplot() {
    if (!arr) return;
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
        // Without axes the margins need only hold the colour key, which the
        // render widens them for: the tiles fill the box, and the legend has
        // the box's width for its names.
        g.xmargin = g.ymargin = 8;
        // The column names stand above their columns: pushed about as
        // point labels are, they would land on the tiles.
        g.fixedlabels = true;
    }
    setscale(g);
    const double a = spacingTrack->value();
    Label1->setText("Spacing: " + myfloat(a, 2, 0, 0));
    const Tmosaictable& t = table;
    const bool hide = hidezeroCheck->isChecked();
    double T = 0;
    for (std::size_t c = 0; c < t.counts.size(); ++c)
        if (t.present[c]) T += t.counts[c];
    // The tiles' colours stand for the categories of the factor that cuts
    // each column into tiles: the legend is their key, naming every
    // category that has a tile even where its tiles are too thin for a
    // name beside them (a two-way table of more rows than fills that
    // differ names its rows beside the first column, and keys only those
    // it cannot name there).
    g.grouplegend = false;
    const TarrayCol colour = palettecolours(t.dims == 2 ? t.N1 : t.N3, g.discretecolorscheme);
    // The categories of the colouring factor that have a tile drawn.
    std::vector<bool> inked(static_cast<std::size_t>(t.dims == 2 ? t.N1 : t.N3) + 1, false);
    auto tile = [&](double x, double top, double w, double h, int category, double count) {
        // A zero count has a place in its column but no area: an outline
        // of no height would read as a thin tile of data.
        if (h > 0) {
            addrec(g, x, top, x + w, top - h, 1, colour[category], false, false);
            inked[static_cast<std::size_t>(category)] = true;
        }
        // The value stands inside its tile, or is left out (and counted)
        // where the tile is too thin to hold it.
        const QString text = annotation(count, T);
        if (!text.isEmpty()) addtxtin(g, x, top - h, x + w, top, 2, colBlack, text);
    };

    // The names along the left side stand level with the middle of the
    // tile or block they name: a two-way table's rows across, beside the
    // first column, the three-way blocks and tiles turned. The tallest
    // tiles name themselves first, so that where thin tiles crowd the side
    // it is their names that are shortened or left out and counted.
    struct sidename {
        double x, y, h;
        int tag;
        bool turned;
        QString name;
    };
    std::vector<sidename> side;
    auto sidenames = [&] {
        std::stable_sort(side.begin(), side.end(), [](const sidename& a, const sidename& b) { return a.h > b.h; });
        for (const sidename& n : side)
            if (n.turned)
                addtxtrot(g, n.x, n.y, n.tag, 1, colBlack, n.name);
            else
                addsidename(g, n.x, n.y, n.tag, colBlack, n.name);
    };

    // Rows named beside their tiles need no key where their fills cannot
    // be told apart: the legend then keeps those whose tile in the first
    // column is hidden.
    std::vector<bool> namedbeside(static_cast<std::size_t>(t.N1) + 1, false);
    // The columns' headings stand over them, each within its own column
    // (from its left edge to the next column's), where the render sets it
    // on a line, wrapped or turned as the column's width allows.
    struct columnspan {
        double left, right;
    };
    std::vector<columnspan> columns;
    double headingsy = 0;
    auto headings = [&] {
        for (std::size_t j = 0; j < columns.size(); ++j)
            addheading(g, columns[j].left, columns[j].right, headingsy, 1, colBlack, t.names2.value(static_cast<qsizetype>(j)));
    };
    if (t.dims == 2) {
        double x = 0;
        headingsy = t.N1 * a + 100;
        for (int j = 1; j <= t.N2; ++j) {
            double Cj = 0;
            for (int i = 1; i <= t.N1; ++i)
                if (t.has(i, j)) Cj += t.count(i, j);
            const double w = 100 * share(Cj, T);
            columns.push_back({x, x + w + a});
            double top = t.N1 * a + 100;
            for (int i = 1; i <= t.N1; ++i) {
                if (!t.has(i, j)) continue;
                const double h = 100 * share(t.count(i, j), Cj);
                if (!(h <= 0 && hide)) {
                    tile(x, top, w, h, i, t.count(i, j));
                    if (j == 1) {
                        side.push_back({-2, top - h / 2, h, 2, false, t.names1.value(i - 1)});
                        namedbeside[static_cast<std::size_t>(i)] = true;
                    }
                }
                top = top - h - a;
            }
            x = x + w + a;
        }
        // The render widens the range on the left for the rows' names and
        // above for the columns' headings.
        fitrange(g, -2, t.N2 * a + 100, 0, t.N1 * a + 101);
        if (!fillsdistinct(t.N1, g.discretecolorscheme))
            for (std::size_t k = 1; k < inked.size(); ++k) inked[k] = inked[k] && !namedbeside[k];
    } else {
        double Y = (t.N1 - 1) * 2 * a + 100 + (t.N3 - 1) * t.N1 * a;
        for (int k = 1; k <= t.N1; ++k) {
            double B = 0;
            for (int j = 1; j <= t.N2; ++j)
                for (int i = 1; i <= t.N3; ++i)
                    if (t.has(k, j, i)) B += t.count(k, j, i);
            const double H = 100 * share(B, T);
            side.push_back({-14, Y - H / 2, H, 1, true, t.names1.value(k - 1)});
            double x = 0, top = Y;
            for (int j = 1; j <= t.N2; ++j) {
                double C = 0;
                for (int i = 1; i <= t.N3; ++i)
                    if (t.has(k, j, i)) C += t.count(k, j, i);
                const double w = 100 * share(C, B);
                if (k == 1) {
                    columns.push_back({x, x + w + a});
                    headingsy = Y;
                }
                top = Y;
                for (int i = 1; i <= t.N3; ++i) {
                    if (!t.has(k, j, i)) continue;
                    const double h = H * share(t.count(k, j, i), C);
                    if (!(h <= 0 && hide)) {
                        tile(x, top, w, h, i, t.count(k, j, i));
                        if (j == 1) side.push_back({-8, top - h / 2, h, 2, true, t.names3.value(i - 1)});
                    }
                    top = top - h - a;
                }
                x = x + w + a;
            }
            Y = top - a;
        }
        fitrange(g, -16, t.N2 * a + 100, 0, (t.N1 - 1) * 2 * a + 101 + (t.N3 - 1) * t.N1 * a);
    }
    const QStringList keyed = keyonly(g, t.dims == 2 ? t.names1 : t.names3, colour, inked);
    headings();
    sidenames();
    setscale(g);
    // The legend names the categories it keys, and a table of two columns
    // names its rows beside the tiles: a box too small for them at
    // the least text size keeps the size they need above tiles of a useful
    // size, and its place scrolls.
    // The row names stand beside the tiles, five pixels between lines, and
    // give them their height; the columns' names stand above.
    // The columns' headings ask for a plot wide enough that each column
    // holds a line of the least type, turned, and tall enough for the
    // longest turned.
    const QStringList rows = t.dims == 2 ? t.names1 : QStringList();
    const int n = static_cast<int>(rows.size());
    std::vector<double> shares;
    for (const columnspan& c : columns) shares.push_back((c.right - c.left) / (g.xscaleend - g.xscalestart));
    const QSize headed = leastplotforheadings(t.names2.mid(0, static_cast<qsizetype>(columns.size())), shares);
    const int wide = std::max(120, headed.width() + 2 * g.xmargin);
    // Beside the headings, the tiles keep the height of their rows' names,
    // or as much as the headings take where no names stand beside them.
    const int tall = std::max(120, headed.height() + (rows.isEmpty() ? headed.height() : 30 + 5 * n));
    keepleastsize(PaintBox1, leastsizefornames(rows, {}, keyed, QSize(wide, tall)));
    endplot();
}

}  // namespace stelk
