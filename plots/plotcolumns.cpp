/*
 * Turns the main window's selection into columns for a plot: fetched and refused when empty, a
 * lone column replaced by its groups, several named in the legend.
 */
#include "plots/plotcolumns.h"

#include "app/mainUnit.h"
#include "platform/dialogs.h"

namespace stelk {

bool getplotcolumns(TcolumnsP& columns) {
    if (!mainForm->getcolumns(columns)) return false;
    if (columns->numcolumns == 0) {
        showError("No data selected");
        mainForm->freecolumns(columns);
        return false;
    }
    return true;
}

// Either way `selected` is given up, freed or moved from, so callers go on with `columns` alone.
void groupsorcolumns(TcolumnsP& selected, TcolumnsP& columns) {
    if (selected->numcolumns == 1) {
        mainForm->getgroups_ascolumns(selected, columns);
        mainForm->freecolumns(selected);
    } else {
        columns = std::move(selected);
    }
}

void setsamplelegend(grcontext& g, const Tcolumns& c, const TarrayCol& palette) {
    g.legend = c.numcolumns > 1;
    // For a single column, names and colours already in g stay as they were.
    if (c.numcolumns > 1) {
        g.legendstringlist = QStringList();
        for (const TcolumnP& col : c.columnlist) g.legendstringlist << QString::fromStdString(col->name);
        g.legendcolors = palette;
    }
}

}  // namespace stelk
