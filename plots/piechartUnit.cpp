#include "plots/piechartUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "graph/grarcs.h"
#include "graph/grlegend.h"
#include "graph/grlines.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "plots/plotcolumns.h"

namespace stelk {

namespace {
// The margins the pies ask for: without axes they need only keep the pies
// off the box's edge (the range has room for pulled out slices and labels).
constexpr int piemargin = 8;
}  // namespace

TpiechartForm::TpiechartForm(QWidget* owner)
    : TgraphFrame(owner, "Pie chart", QString(), QSize(540, 450), QSize(385, 405)) {
    rowlabelsCheck = addoption("rowlabelsCheck", "Row labels", false);
    doughCheck = addoption("doughCheck", "Doughnut", false);
    explodeCheck = addoption("explodeCheck", "Explode all", false);
    panellayout()->addWidget(new QLabel("Explode one", Panel2));
    explodeCombo = new QComboBox(Panel2);
    explodeCombo->setObjectName("explodeCombo");
    explodeCombo->addItem("None");
    panellayout()->addWidget(explodeCombo);
    legendCheck = addoption("legendCheck", "Legend", true);
    finishpanel();
    connect(explodeCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    // The pies stand side by side: the box is as tall as their row at the
    // box's width, with the legend above them, so that a wide window does
    // not leave most of a tall box empty.
    boxfollowswindow(boxrule::boxheight, [this](int, int placewidth) {
        const int place = PaintBox1->parentWidget() ? PaintBox1->parentWidget()->height() : 0;
        const grcontext* g = grc();
        if (!g || !g->bitmap || place <= 0 || !(g->xscaleend > g->xscalestart)) return -1;
        // The pies' range at the box's width, within the margins asked for
        // (piemargin), and above them the legend's rows where they need
        // more than that margin.
        const double range = (g->yscaleend - g->yscalestart) / (g->xscaleend - g->xscalestart);
        const int pies = static_cast<int>(std::ceil((placewidth - 2 * piemargin) * range)) + 2 * piemargin + 1;
        if (!g->legend || g->legendstringlist.isEmpty()) return std::min(place, pies);
        // The legend's rows depend on the height it is laid out for: from
        // the place's, the height they need, until the two agree.
        const QFontMetricsF fm(grfont(*g), g->bitmap);
        const int n = static_cast<int>(g->legendstringlist.size());
        int h = place;
        for (int pass = 0; pass < 6; ++pass) {
            const legendgrid grid = laylegend(*g, fm, h);
            const int rows = std::min(n, grid.rows);
            const double legend = std::max(0.0, 10 + grid.pitch * (rows - 1) + 6 + fm.height() / 2 + 3 - piemargin);
            const int need = std::min(place, pies + static_cast<int>(std::ceil(legend)));
            if (need == h) break;
            h = need;
        }
        return h;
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
    // Slices, legend entries and explode items all go by the selection's
    // rows, so that a column starting lower keeps each value with its row.
    const bool old = explodeCombo->blockSignals(true);
    explodeCombo->clear();
    explodeCombo->addItem("None");
    for (const std::string& name : columns->rownames) explodeCombo->addItem(QString::fromStdString(name));
    explodeCombo->setCurrentIndex(0);
    explodeCombo->blockSignals(old);
    // Pies stand side by side: a window first shown for several opens wide
    // enough to give each a useful size.
    if (!isVisible()) resize(std::max(width(), 160 + 170 * columns->numcolumns), height());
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
    // Room around the pies for the row labels; without them the range
    // holds the pies (pulled out slices included) and their titles, so
    // that the pies fill the box.
    const bool labels = rowlabelsCheck->isChecked();
    const double room = labels ? 180 : 116;
    g.xscalestart = -room;
    g.xscaleend = 400.0 * (C - 1) + room;
    g.yscalestart = -room;
    g.yscaleend = labels || C > 1 ? 180 : room;
    setscale(g);
    const TarrayCol colour = palettecolours(rows, g.discretecolorscheme);
    g.legend = legendCheck->isChecked();
    if (g.legend) {
        g.legendstringlist = qlist(c.rownames);
        g.legendcolors = colour;
    }
    for (int k = 1; k <= C; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        const double cx = 400.0 * (k - 1);
        if (C > 1) addtxtcenter(g, cx, 165, 1, colBlack, QString::fromStdString(col.name), true);
        TarrayI blockrows;
        const TarrayD v = presentvalues(c, col, blockrows);
        double S = 0;
        for (std::size_t i = 1; i < v.length(); ++i) S += v[i];
        if (S <= 0) continue;
        double f = 90;
        for (std::size_t i = 1; i < v.length(); ++i) {
            const int r = blockrows[i];
            double m = (f - 180 * v[i] / S) * std::numbers::pi / 180;
            if (m < 0) m += 2 * std::numbers::pi;
            if (m > 2 * std::numbers::pi) m -= 2 * std::numbers::pi;
            const bool pulled = explodeCheck->isChecked() || explodeCombo->currentIndex() == r;
            const double dx = pulled ? 15 * std::cos(m) : 0, dy = pulled ? 15 * std::sin(m) : 0;
            addsector(g, f - 360 * v[i] / S, f, 100, cx + dx, dy, 1, r >= 1 ? colour[r] : colBlack, dashstyle::Solid,
                      false, false);
            if (labels) {
                const QString name = r >= 1 ? QString::fromStdString(c.rownames[static_cast<std::size_t>(r - 1)]) : "";
                const double lx = cx + dx + 120 * std::cos(m), ly = dy + 120 * std::sin(m);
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
                label.y1r = dy + 105 * std::sin(m);
            }
            f -= 360 * v[i] / S;
        }
        if (doughCheck->isChecked()) addbubble(g, cx, 0, 50, colBlack, colWhite, false, 0, 1, false);
    }
    setscale(g);
    endplot();
    // The legend's rows may have come or gone.
    fitbox();
}

}  // namespace stelk
