// The intakes of the diversity windows that compare samples held in columns
// or in rows.
#pragma once

#include "app/selection.h"

namespace stelk {

// The selection as a block with the samples in its columns; null after
// getarray's message, or after refusing fewer than two columns.
TmyarrayP takesamplecolumns();

// The selection as a block with the samples in its rows; null after
// getarray's message, after values beyond the range, or after refusing
// fewer than two rows.
TmyarrayP takesamplerows();

}  // namespace stelk
