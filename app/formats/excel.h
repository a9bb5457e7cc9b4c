// Excel workbooks (.xlsx, a zip of XML parts): the first worksheet read as
// cell texts from a start cell on, and the sheet written as a workbook.
// Workbooks of the old binary format (.xls) cannot be read.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheetmodel.h"

namespace stelk::formats {

// Writes the cells of the first worksheet into the sheet, the workbook's
// cell A1 at (firstcol, firstrow); the sheet grows to fit, added rows and
// columns laid out as new ones. Numbers are written in the general format
// with the locale's decimal mark. Throws StelkError with the reason when the
// bytes are no readable workbook.
void readxlsx(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow);

// Writes rows 1..maxrow and columns 1..maxcol of the sheet (the attribute
// rows and columns included) to a workbook file at path, from cell A1;
// texts that read back as the same number are written as numbers. Throws
// StelkError when the file cannot be written.
void writexlsx(const std::string& path, const TSheet& sheet, int maxrow, int maxcol);

}  // namespace stelk::formats
