// RASC data sets: three fixed-column text files with one base name, the
// data file (events of each well, level by level), the dictionary ".dic"
// (event names) and the depth file ".dep" (depth of each level), read as a
// wells-by-events table of depths and written from one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/formats/document.h"
#include "app/formats/exchange.h"

namespace stelk::formats {

// The last line of the file is exactly "LAST".
bool israscFile(std::string_view bytes);

// Reads the data file (bytes) with its ".dep" and ".dic" companions into a
// fresh sheet. 0 read; 2 when a companion is missing (no message) or the
// depth file names a well the data file lacks (the message in
// report.messages). An event at a level without a depth shows "?"; such
// levels, depths beyond a well's levels and events the dictionary does not
// name are told in report.messages, naming their line. An event or depth
// that is not a number, or a well whose list begins with a negative (shared)
// event, throws StelkError.
// used, when given, hears as the rows are written how many bytes of the
// data file from the start the reader has read for good.
int readrascfile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion,
                 const std::function<void(std::size_t used)>& used = {});

// The three files of the sheet's rows 3..maxrow and columns 4..maxcol: a
// non-zero cell is an event at that depth, named in the dictionary by its
// column's name. A cell that is not a number throws StelkError naming its
// row and column.
struct TRascFiles {
    std::string dictionary, data, depths;
};
TRascFiles rascTexts(const TSheet& sheet, int maxrow, int maxcol);

}  // namespace stelk::formats
