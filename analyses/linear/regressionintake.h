// The last step of the multiple regressions' intake.
#pragma once

#include "app/selection.h"

namespace stelk {

// Refuses a selection with a column that holds no number in its n rows
// (the message names it; the selection is released); otherwise the missing
// cells take their column's mean. False after the refusal.
bool fillunlessemptycolumn(TmyarrayP& arr, int n);

}  // namespace stelk
