// The missing cells of a table about to be ordinated by correspondence.
#pragma once

#include "numlib/arrays.h"

namespace stelk {

// Missing cells of m[1..rows][1..cols] take their column's mean; a column
// without any number has no mean, holds nothing, and becomes 0.
void fillmissingmeanorzero(TarrayDD& m, int rows, int cols);

}  // namespace stelk
