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

// The workbook file of rows 1..maxrow and columns 1..maxcol of the sheet
// (the attribute rows and columns included), from cell A1. Data cells that
// the analyses read as numbers ("-3,25", ".5", "1e-3") are numbers, every
// other cell a text. Throws StelkError when the package cannot be made.
std::string xlsxBytes(const TSheet& sheet, int maxrow, int maxcol);

}  // namespace stelk::formats
