#include "forms/columnrows.h"

#include <algorithm>

#include "app/selection.h"

namespace stelk {

void columnrows(const Tcolumns& columns, const Tcolumn& c, QStringList& names, QStringList& symbols,
                TarrayCol& colours) {
    const int offset = std::max(0, c.firstrow - columns.firstrow);
    names.clear();
    symbols.clear();
    colours.setlength(static_cast<std::size_t>(c.nall) + 1, 0xFF000000u);
    for (int k = 1; k <= c.nall; ++k) {
        const std::size_t row = static_cast<std::size_t>(offset + k);
        names << (row <= columns.rownames.size() ? QString::fromStdString(columns.rownames[row - 1]) : QString());
        symbols << (row <= columns.rowsymbols.size() ? QString::fromStdString(columns.rowsymbols[row - 1])
                                                      : QString("Dot"));
        if (row < columns.rowcolors.length()) colours[k] = columns.rowcolors[row];
    }
}

}  // namespace stelk
