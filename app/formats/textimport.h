// The plain-text import: any line-oriented text turned into sheet cells,
// split by the delimited-text rules (TABs, blanks or commas, quoted fields),
// laid into the sheet from the cell that the layout choices name.
#pragma once

#include <string_view>
#include <vector>

#include "app/formats/delimited.h"
#include "platform/sheetmodel.h"

namespace stelk::formats {

// What laying a text found.
struct TTextLaid {
    // False when the text was laid nowhere for want of data cells (see
    // onlyWithData): the sheet is as it was.
    bool laid = true;
    long long lines = 0;    // the rows of the text, empty ones included
    bool dataRows = false;  // a line landed below the attribute rows
    // The data columns (sheet columns, ascending) where a data row holds
    // the text "NA", as R writes a missing value.
    std::vector<int> naColumns;
};

// Lays the rows into the sheet: field j of row i goes to column
// firstcol + j - 1 and row firstrow + i - 1. The sheet gets exactly the rows
// the text needs; data rows are reset to "Black", "Dot" and their number,
// data columns to type "-" and their number, and columns are added as the
// fields need them. The rows are counted first: a sheet larger than the
// limits allow for a file of inputBytes is refused ("The file is too large
// for the data sheet.") before the sheet changes, naming the table's size
// (as far as it was counted, when a large file is refused on the way).
// With onlyWithData a text whose lines below the attribute rows all land
// in the attribute columns (a file split at a separator it does not use
// puts each whole line into the row-name column) is laid nowhere, and the
// sheet is as it was. An empty text, or one of attribute rows only, is
// laid as ever.
TTextLaid importText(TSheet& sheet, TRecordReader& rows, int firstcol, int firstrow, std::size_t inputBytes,
                     bool onlyWithData = false);
// The same for the bytes of a file held in memory.
void importText(TSheet& sheet, std::string_view bytes, int firstcol, int firstrow, TImportSeparator sep);

}  // namespace stelk::formats
