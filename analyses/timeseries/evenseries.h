// The intake of the windows that analyse one evenly spaced series by
// position (evolutive Fourier, wavelets): every row of the selected column,
// gaps filled by linear interpolation between their neighbours, and the
// least-squares line against the row number removed.
#pragma once

#include <QString>

#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

// vec[1..N] as above from a selection of exactly one column of at least 32
// rows. The refusal's message, with vec and N unchanged, else an empty
// text. A column whose values lie on a straight line leaves nothing but
// rounding after the line is removed, and is refused too.
QString evenseries(const Tcolumns& columns, TarrayD& vec, int& N);

}  // namespace stelk
