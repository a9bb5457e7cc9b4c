// The column intake and the sample legend that the Plot windows over
// samples in columns repeat.
#pragma once

#include "app/selection.h"
#include "graph/grcontext.h"

namespace stelk {

// The selected columns; false after getcolumns' own message, or after "No
// data selected" when the selection holds no column (the copy released).
bool getplotcolumns(TcolumnsP& columns);
// One selected column stands for its groups, one sample each (the
// selection released); more columns are the samples as they are.
void groupsorcolumns(TcolumnsP& selected, TcolumnsP& columns);
// One legend entry per column of c (its name, in palette's colour), shown
// only when there is more than one.
void setsamplelegend(grcontext& g, const Tcolumns& c, const TarrayCol& palette);

}  // namespace stelk
