// The NEXUS file that Save as writes: a data block with the used area of the
// sheet and, when the document holds trees, a trees block with a translate
// table.
#pragma once

#include <string>
#include <vector>

#include "app/formats/document.h"

namespace stelk::formats {

// A taxon name as one Nexus word: a name that holds blanks or punctuation
// would be read as several words, so it is quoted (quotes doubled); an
// empty one is "?".
std::string nexusWord(const std::string& name);

// The file's text for rows 3..maxrow and columns 4..maxcol (CR LF lines).
std::string nexusFileText(const TSheet& sheet, int maxrow, int maxcol, const std::vector<treeP>& trees);

}  // namespace stelk::formats
