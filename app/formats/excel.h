// Excel workbooks: the first worksheet read as cell texts from a start cell
// on, whether the file is a zip of XML parts (.xlsx) or the older binary
// format (a compound document holding a BIFF stream, read with FreeXL); and
// the sheet written as a zipped workbook.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/formats/textcodec.h"
#include "platform/sheetmodel.h"

namespace stelk::formats {

// The sheets of a workbook besides the cells read: only the first sheet
// is imported, and the user is told of the others.
struct TWorkbookSheets {
    std::vector<std::string> names;  // every sheet's name, in the workbook's order
};

// Writes the cells of the first worksheet into the sheet, the workbook's
// cell A1 at (firstcol, firstrow); the sheet grows to fit, added rows and
// columns laid out as new ones. Numbers are written in the general format
// with the locale's decimal mark. Throws StelkError with the reason when the
// bytes are no readable workbook.
TWorkbookSheets readxlsx(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow);
// The same for a workbook of the binary format. Dates, times and date-times
// come as the texts readxlsx gives them. The bytes are handed to a reading
// process as it starts; used, when given, then hears that all of them are
// read for good (their pages may go back to the system while the sheet
// grows).
TWorkbookSheets readxls(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow,
                        const std::function<void(std::size_t used)>& used = {});

// Which kind of workbook the first bytes announce, whatever the file's name.
enum class TWorkbookKind { None, Zip, Binary };
TWorkbookKind workbookKind(std::string_view bytes);
// Whether the bytes begin with a workbook's signature, or are no more than
// the start of one (a workbook cut short).
bool startsAsWorkbook(std::string_view bytes);
// Why the bytes cannot go to the workbook import (a zip without a workbook
// part, a file of neither kind), or empty when they can.
std::string workbookFault(std::string_view bytes);
// readxlsx or readxls, as the first bytes say (used goes to readxls).
TWorkbookSheets readworkbook(std::string_view bytes, TSheet& sheet, int firstcol, int firstrow,
                             const std::function<void(std::size_t used)>& used = {});
// What to tell of the sheets a workbook import left out: their names, and
// the one read; empty for a workbook of one sheet.
std::string furtherSheetsNotice(const TWorkbookSheets& sheets);

// The workbook file of rows 1..maxrow and columns 1..maxcol of the sheet
// (the attribute rows and columns included), from cell A1. Data cells that
// the analyses read as numbers ("-3,25", ".5", "1e-3") are numbers, every
// other cell a text. Throws StelkError when the package cannot be made.
std::string xlsxBytes(const TSheet& sheet, int maxrow, int maxcol);
// The same workbook handed to target in pieces; the worksheet's text is
// made as the package takes it, never held whole, telling how far it is
// (platform/workprogress.h). False once target failed.
bool writeXlsx(const TSheet& sheet, int maxrow, int maxcol, TByteTarget& target);

}  // namespace stelk::formats
