// The plain-text import: any line-oriented text turned into sheet cells,
// split at TABs, blanks or commas, laid into the sheet from the cell that
// the layout choices name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sheetmodel.h"

namespace stelk::formats {

enum class TImportSeparator { Tab, Whitespace, Comma };

// The fields of one line. Consecutive TABs or commas give empty fields and a
// leading one an empty first field; runs of blanks and TABs count as one
// blank separator and leading blanks are skipped; trailing TABs and blanks of
// a field are dropped; a separator that ends the line gives no extra field,
// except that a final comma stays in the last field. Quotes mean nothing.
std::vector<std::string> splitImportLine(std::string_view line, TImportSeparator sep);

// Lays the lines into the sheet: field j of line i goes to column
// firstcol + j - 1 and row firstrow + i - 1. The sheet gets exactly the rows
// the lines need; data rows are reset to "Black", "Dot" and their number,
// data columns to type "-" and their number, and columns are added as the
// fields need them. inputBytes bounds the sheet's size.
void importLines(TSheet& sheet, const std::vector<std::string_view>& lines, int firstcol, int firstrow,
                 TImportSeparator sep, std::size_t inputBytes);

}  // namespace stelk::formats
