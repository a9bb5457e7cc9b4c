// TPS landmark files: one specimen per "LM" (two-dimensional) or "LM3"
// (three-dimensional) block, with its ID, scale and optionally one outline
// or curve of two-dimensional points.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/formats/document.h"
#include "numlib/arrays.h"

namespace stelk::formats {

// The first token, in capitals, is "IMAGE", "ID", "LM" or "LM3".
bool isTpsFile(std::string_view bytes);
// Reads one specimen per row (coordinates x1 y1 x2 y2 ... times the
// specimen's scale, the ID as row name) into a fresh sheet. 0 read; 2 when
// the file is not TPS or holds what the sheet layout cannot carry (then the
// reason is in report.messages). A count or scale that is not a number
// throws StelkError.
int ReadTpsFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);
// The same, telling used as the rows are written how many bytes from the
// start the reader has read for good (their pages may go back to the
// system).
int ReadTpsFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report,
                const std::function<void(std::size_t used)>& used);

// The TPS text of a numeric block: per row "LM=" p, p lines "x y" (columns
// 2j - 1 and 2j), "ID=" and the row name; an odd last column is left out.
// The format has no mark for a missing coordinate: a missing value among
// the landmarks throws StelkError naming its row and column (colnames).
std::string tpsText(const std::vector<std::string>& rownames, const std::vector<std::string>& colnames,
                    const TarrayDD& values);

}  // namespace stelk::formats
