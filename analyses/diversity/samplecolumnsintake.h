// The intake of the diversity windows that compare samples held in columns.
#pragma once

#include "app/selection.h"

namespace stelk {

// The selection as a block with the samples in its columns; null after
// getarray's message, or after refusing fewer than two columns.
TmyarrayP takesamplecolumns();

}  // namespace stelk
