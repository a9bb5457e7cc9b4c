#include "plots/graphUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "graph/grbuilders.h"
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
    if (!mainForm->getarray(arr, true)) {
        // Row mode needs the block; without it there is nothing sound to draw.
        mainForm->freecolumns(temp);
        return;
    }
    groupdata = false;
    if (temp->numcolumns == 0) {
        showError("No data selected");
        mainForm->freecolumns(temp);
        mainForm->freearray(arr);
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
    bool fresh;
    grcontext& g = beginplot(&fresh);
    if (fresh) g.discretecolorscheme = 1;
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    if (rowsCheck->isChecked() && arr)
        plotrowmode(g, flip);
    else
        plotcolumnmode(g, flip);
    endplot();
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

void TgraphForm::plotcolumnmode(grcontext& g, bool flip) {
    const Tcolumns& c = *columns;
    const int ncols = c.numcolumns;
    const TarrayCol palette = palettecolours(ncols, g.discretecolorscheme);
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
    g.legend = ncols != 1;
    g.legendstringlist = QStringList();
    g.legendcolors = TarrayCol(static_cast<std::size_t>(ncols) + 1);
    const QStringList symbols = qlist(c.rowsymbols), names = qlist(c.rownames);
    // Room for every column's objects at once, so that a large table's
    // objects are moved once at most while the columns are added.
    const std::size_t perrow = (lineCheck->isChecked() ? 1 : 0) + (pointsCheck->isChecked() ? 1 : 0) +
                               (barsCheck->isChecked() ? 1 : 0) + (stepsCheck->isChecked() ? 2 : 0) +
                               (stemsCheck->isChecked() ? 1 : 0);
    std::size_t rows = 0;
    for (const auto& col : c.columnlist) rows += static_cast<std::size_t>(std::max(col->nall, 0));
    reserveobjects(g, perrow * rows + static_cast<std::size_t>(ncols));
    for (int k = 1; k <= ncols; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        if (ncols == 1) g.title = QString::fromStdString(col.name);
        g.legendstringlist << QString::fromStdString(col.name);
        g.legendcolors[k] = palette[k];
        TarrayD series = columnseries(col);
        styleseries(series, logCheck->isChecked(), avgCheck->isChecked());
        const TColor colour = palette[k];
        if (silhouetteCheck->isChecked()) addsilhouette(g, series, 0, colour, flip);
        if (lineCheck->isChecked()) plotlines(g, series, 1, colour, dashstyle::Solid, flip, -1);
        if (pointsCheck->isChecked()) {
            if (groupdata && ncols > 1)
                plotseries(g, series, 1, colour, flip);
            else
                plotrowsymbols(g, series, symbols, names, 1, colour, flip);
        }
        if (barsCheck->isChecked())
            plotbars(g, series, 1, k, ncols, TarrayCol(static_cast<std::size_t>(col.nall) + 1, colour), flip);
        if (stepsCheck->isChecked()) plotsteps(g, series, 1, colour, flip);
        if (stemsCheck->isChecked()) plotstems(g, series, 1, colour, flip);
    }
    autoscale(g, flip, !flip);
    if (barsCheck->isChecked()) {
        if (flip) {
            g.yscalestart = 0;
            g.yscaleend = c.numrows + 1;
        } else {
            g.xscalestart = 0;
            g.xscaleend = c.numrows + 1;
        }
        setscale(g);
    }
}

}  // namespace stelk
