#include "plots/graphUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "forms/graphplace.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

TgraphForm::TgraphForm(QWidget* owner)
    : TgraphFrame(owner, "Graph", QString(), QSize(540, 400), QSize(392, 360)) {
    GroupBox1 = new QGroupBox("Plot style", Panel2);
    GroupBox1->setObjectName("GroupBox1");
    auto* styles = new QVBoxLayout(GroupBox1);
    panellayout()->addWidget(GroupBox1);
    lineCheck = addoption("lineCheck", "Line", true, styles);
    pointsCheck = addoption("pointsCheck", "Points", false, styles);
    silhouetteCheck = addoption("silhouetteCheck", "Silhouette", false, styles);
    barsCheck = addoption("barsCheck", "Bars", false, styles);
    stepsCheck = addoption("stepsCheck", "Steps", false, styles);
    stemsCheck = addoption("stemsCheck", "Stems", false, styles);
    logCheck = addoption("logCheck", "Log Y", false);
    avgCheck = addoption("avgCheck", "3-point average", false);
    xlabelsCheck = addoption("xlabelsCheck", "Row labels", false);
    labelcolorCheck = addoption("labelcolorCheck", "Label colors", false);
    labelcolorCheck->setEnabled(false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    rowsCheck = addoption("rowsCheck", "Plot rows", false);
    // "Label colors" follows "Row labels" before the re-plot.
    disconnect(xlabelsCheck, nullptr, this, nullptr);
    connect(xlabelsCheck, &QCheckBox::toggled, this, &TgraphForm::xlabelsCheckChange);
    finishpanel();
}

void TgraphForm::xlabelsCheckChange() {
    labelcolorCheck->setEnabled(xlabelsCheck->isChecked());
    columnsplot();
}

void TgraphForm::execute() {
    startexecute();
    TcolumnsP temp;
    if (!mainForm->getcolumns(temp)) return;
    // Row mode's block is made from these columns when it is first asked
    // for: the sheet is read once, and a large selection drawn by columns
    // keeps no second copy.
    mainForm->freearray(arr);
    groupdata = false;
    if (temp->numcolumns == 0) {
        showError("No data selected");
        mainForm->freecolumns(temp);
        return;
    }
    if (temp->numcolumns == 1) {
        mainForm->getgroups_ascolumns(temp, columns);
        groupdata = true;
        mainForm->freecolumns(temp);
        setchecksilently(rowsCheck, false);
        rowsCheck->setEnabled(false);
        if (columns->numcolumns > 1) {
            setchecksilently(xlabelsCheck, false);
            xlabelsCheck->setEnabled(false);
            labelcolorCheck->setEnabled(false);
        } else {
            xlabelsCheck->setEnabled(true);
            labelcolorCheck->setEnabled(xlabelsCheck->isChecked());
        }
    } else {
        columns = std::move(temp);
        rowsCheck->setEnabled(true);
        xlabelsCheck->setEnabled(true);
        labelcolorCheck->setEnabled(xlabelsCheck->isChecked());
    }
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

void TgraphForm::columnsplot() {
    if (!columns) return;
    if (!rowsCheck->isChecked() || groupdata) {
        plotcolumns();
        return;
    }
    if (!arr) arr = numericblock(*columns);
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) g.discretecolorscheme = 1;
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    // The columns stand at whole numbers along the index axis.
    g.wholex = !flip;
    g.wholey = flip;
    plotrowmode(g, flip);
    endplot();
    keepnamesroom();
}

void TgraphForm::keepnamesroom() {
    // Row labels name their rows along the index axis, and the legend its
    // series: a box too small for them at the least text size keeps the
    // size they need, and its place scrolls, rather than leaving names out.
    keepcategoryroom(PaintBox1, QSize(120, 120));
}

namespace {

void styleseries(TarrayD& s, bool log, bool avg) {
    if (log) logseries(s);
    if (avg) average3(s);
}

}  // namespace

void TgraphForm::plotrowmode(grcontext& g, bool flip) {
    setscale(g);
    const Tmyarray& a = *arr;
    const int nrows = a.numrows, ncols = a.numcolumns;
    if (xlabelsCheck->isChecked()) {
        g.xlabels = true;
        g.M = ncols;
        g.xlabelstringlist = qlist(a.colnames);
    } else {
        g.xlabels = false;
    }
    for (int r = 1; r <= nrows; ++r) {
        if (nrows == 1) g.title = QString::fromStdString(a.rownames[0]);
        TarrayD series(static_cast<std::size_t>(ncols) + 1);
        for (int j = 1; j <= ncols; ++j) series[j] = a.arr[r][j];
        styleseries(series, logCheck->isChecked(), avgCheck->isChecked());
        const TColor colour = a.rowcolors[r];
        const QString symbol = QString::fromStdString(a.rowsymbols[r - 1]);
        const QString name = QString::fromStdString(a.rownames[r - 1]);
        if (lineCheck->isChecked()) plotlines(g, series, 1, colour, dashstyle::Solid, flip, -1);
        if (pointsCheck->isChecked())
            for (int j = 1; j <= ncols; ++j)
                if (series[j] != MISSING) {
                    if (flip)
                        addsymbol(g, series[j], j, 2, symbol, name, colour);
                    else
                        addsymbol(g, j, series[j], 2, symbol, name, colour);
                }
        if (barsCheck->isChecked())
            plotbars(g, series, 1, r, nrows, TarrayCol(static_cast<std::size_t>(ncols) + 1, colour), flip);
        if (stepsCheck->isChecked()) plotsteps(g, series, 1, colour, flip);
        if (stemsCheck->isChecked()) plotstems(g, series, 1, colour, flip);
    }
    autoscale(g, flip, !flip);
    if (barsCheck->isChecked()) {
        if (flip) {
            g.yscalestart = 0;
            g.yscaleend = ncols + 1;
        } else {
            g.xscalestart = 0;
            g.xscaleend = ncols + 1;
        }
        setscale(g);
    }
}

namespace {

// What the objects of a column plot are made from, read from the window
// beforehand: a build on a pool thread touches nothing of the window.
struct Tcolumnplot {
    bool line = false, points = false, silhouette = false, bars = false, steps = false, stems = false;
    bool log = false, avg = false, flip = false;
    // Points drawn with their rows' symbols (else as plain dots).
    bool rowsymbols = false;
    int ncols = 0;
    TarrayCol palette;
    TarrayI rounds;  // a dash of its own for a series past the clearly different colours
    std::vector<TarrayD> series;     // each column's values 1..nall
    std::vector<symboluse> uses;     // the rows' symbols, with rowsymbols
    std::vector<std::string> names;  // the rows' names where a symbol shows them
    std::size_t objects = 0;         // room for all objects
};

// Appends every column's objects, in column order; progress (when given)
// hears Stop after each column.
void addcolumnobjects(grcontext& g, Tcolumnplot& p, const std::vector<std::string>& names,
                      const TanalysisForm::BusyProgress* progress) {
    reserveobjects(g, p.objects);
    std::vector<std::size_t> silhouettes;
    for (int k = 1; k <= p.ncols; ++k) {
        TarrayD& series = p.series[static_cast<std::size_t>(k - 1)];
        styleseries(series, p.log, p.avg);
        const TColor colour = p.palette[k];
        const dashstyle dash = seriesdash(p.rounds[k]);
        if (p.silhouette) {
            const std::size_t at = g.grobjects.size();
            addsilhouette(g, series, 0, colour, p.flip);
            if (g.grobjects.size() > at) {
                g.grobjects[at].style = dash;
                silhouettes.push_back(at);
            }
        }
        const std::size_t strokes = g.grobjects.size();
        if (p.line) plotlines(g, series, 1, colour, dash, p.flip, -1);
        if (p.points) {
            if (p.rowsymbols)
                plotrowsymbols(g, series, p.uses, names, 1, colour, p.flip);
            else
                plotseries(g, series, 1, colour, p.flip);
        }
        if (p.bars) plotbars(g, series, 1, k, p.ncols, TarrayCol(series.length(), colour), p.flip);
        if (p.steps) plotsteps(g, series, 1, colour, p.flip);
        if (p.stems) plotstems(g, series, 1, colour, p.flip);
        // Steps and stems carry the series' dash as its line does.
        for (std::size_t i = strokes; i < g.grobjects.size(); ++i)
            if (g.grobjects[i].otyp == otype::Line) g.grobjects[i].style = dash;
        if (progress) (*progress)(100 * k / p.ncols);
    }
    keepoverlaysapart(g, silhouettes, silhouettes.size());
}

}  // namespace

void TgraphForm::plotcolumns() {
    const Tcolumns& c = *columns;
    const int ncols = c.numcolumns;
    auto plot = std::make_shared<Tcolumnplot>();
    Tcolumnplot& p = *plot;
    p.line = lineCheck->isChecked();
    p.points = pointsCheck->isChecked();
    p.silhouette = silhouetteCheck->isChecked();
    p.bars = barsCheck->isChecked();
    p.steps = stepsCheck->isChecked();
    p.stems = stemsCheck->isChecked();
    p.log = logCheck->isChecked();
    p.avg = avgCheck->isChecked();
    p.flip = flipCheck->isChecked();
    p.ncols = ncols;
    // The rows' symbols serve only the points of a column drawn with them.
    p.rowsymbols = p.points && !(groupdata && ncols > 1);
    if (p.rowsymbols) p.uses = resolvesymbols(c.rowsymbols);
    // Room for every column's objects at once, so that a large table's
    // objects are moved once at most while the columns are added.
    const std::size_t perrow = (p.line ? 1 : 0) + (p.points ? 1 : 0) + (p.bars ? 1 : 0) + (p.steps ? 2 : 0) +
                               (p.stems ? 1 : 0);
    std::size_t rows = 0;
    for (const auto& col : c.columnlist) {
        rows += static_cast<std::size_t>(std::max(col->nall, 0));
        p.series.push_back(columnseries(*col));
    }
    p.objects = perrow * rows + static_cast<std::size_t>(ncols);

    // The graph's own settings, and its range once it holds the objects.
    auto settings = [this](grcontext& g, const Tcolumns& c, const Tcolumnplot& p) {
        setscale(g);
        if (xlabelsCheck->isChecked()) {
            g.xlabels = true;
            g.M = c.numrows;
            g.xlabelstringlist = qlist(c.rownames);
            if (labelcolorCheck->isChecked()) {
                g.xlabelcolors = TarrayCol(static_cast<std::size_t>(c.numrows) + 1);
                for (int i = 1; i <= c.numrows; ++i) g.xlabelcolors[i] = c.rowcolors[i];
            }
        } else {
            g.xlabels = false;
        }
        g.legend = p.ncols != 1;
        g.legendstringlist = QStringList();
        g.legendcolors = TarrayCol(static_cast<std::size_t>(p.ncols) + 1);
        for (int k = 1; k <= p.ncols; ++k) {
            const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
            if (p.ncols == 1) g.title = QString::fromStdString(col.name);
            g.legendstringlist << QString::fromStdString(col.name);
            g.legendcolors[k] = p.palette[k];
        }
    };
    auto fit = [](grcontext& g, const Tcolumns& c, const Tcolumnplot& p) {
        autoscale(g, p.flip, !p.flip);
        if (p.bars) {
            if (p.flip) {
                g.yscalestart = 0;
                g.yscaleend = c.numrows + 1;
            } else {
                g.xscalestart = 0;
                g.xscaleend = c.numrows + 1;
            }
            setscale(g);
        }
    };
    // Names are taken along only where a row's symbol shows its name.
    if (std::any_of(p.uses.begin(), p.uses.end(), [](symboluse u) { return u.what == symboluse::label; }))
        p.names = c.rownames;
    makeplot(
        p.objects,
        [&](grcontext& g, bool fresh) {
            // A new graph starts with the first palette; a kept one keeps the user's.
            if (fresh) g.discretecolorscheme = 1;
            // Series drawn as lines, steps, stems or points take colours a
            // thin line shows in, with a dash of their own past the clearly
            // different ones; bars and silhouettes alone take fills'.
            if (p.line || p.points || p.steps || p.stems)
                p.palette = linecolours(ncols, g.discretecolorscheme, &p.rounds);
            else
                p.palette = palettecolours(ncols, g.discretecolorscheme);
            if (p.rounds.length() == 0) p.rounds = TarrayI(static_cast<std::size_t>(ncols) + 1, 0);
        },
        [plot](grcontext& g, const BusyProgress* progress) { addcolumnobjects(g, *plot, plot->names, progress); },
        [this, plot, settings, fit](grcontext& g) {
            g.flipaxes = plot->flip;
            // The rows stand at whole numbers along the index axis.
            g.wholex = !plot->flip;
            g.wholey = plot->flip;
            settings(g, *columns, *plot);
            fit(g, *columns, *plot);
            endplot();
            keepnamesroom();
        },
        {Panel2});
}

}  // namespace stelk
