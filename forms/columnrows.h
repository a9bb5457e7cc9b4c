// The sheet rows' names, symbols and colours aligned with the positions
// 1..nall of one column of a selection, for the plot builders (names and
// symbols indexed from 0, colours from 1). A column's own range may start
// below the selection's first row.
#pragma once

#include <QStringList>

#include "graph/grcontext.h"

namespace stelk {

struct Tcolumns;
struct Tcolumn;

void columnrows(const Tcolumns& columns, const Tcolumn& c, QStringList& names, QStringList& symbols,
                TarrayCol& colours);

}  // namespace stelk
