// The NEXUS file that Save as writes: a data block with the used area of the
// sheet and, when the document holds trees, a trees block with a translate
// table.
#pragma once

#include <string>
#include <vector>

#include "app/formats/document.h"

namespace stelk::formats {

// The file's text for rows 3..maxrow and columns 4..maxcol (CR LF lines).
std::string nexusFileText(const TSheet& sheet, int maxrow, int maxcol, const std::vector<treeP>& trees);

}  // namespace stelk::formats
