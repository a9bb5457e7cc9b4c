// The plain-text import: any line-oriented text turned into sheet cells,
// split by the delimited-text rules (TABs, blanks or commas, quoted fields),
// laid into the sheet from the cell that the layout choices name.
#pragma once

#include <string_view>

#include "app/formats/delimited.h"
#include "platform/sheetmodel.h"

namespace stelk::formats {

// Lays the rows into the sheet: field j of row i goes to column
// firstcol + j - 1 and row firstrow + i - 1. The sheet gets exactly the rows
// the text needs; data rows are reset to "Black", "Dot" and their number,
// data columns to type "-" and their number, and columns are added as the
// fields need them. The rows are counted first: a sheet larger than the
// limits allow for a file of inputBytes is refused ("The file is too large
// for the data sheet.") before the sheet changes.
// With onlyWithData a text whose lines below the attribute rows all land
// in the attribute columns (a file split at a separator it does not use
// puts each whole line into the row-name column) is laid nowhere: false,
// and the sheet is as it was. An empty text, or one of attribute rows
// only, is laid as ever.
bool importText(TSheet& sheet, TRecordReader& rows, int firstcol, int firstrow, std::size_t inputBytes,
                bool onlyWithData = false);
// The same for the bytes of a file held in memory.
void importText(TSheet& sheet, std::string_view bytes, int firstcol, int firstrow, TImportSeparator sep);

}  // namespace stelk::formats
