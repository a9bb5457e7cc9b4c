// Workbooks of the binary format (a compound document holding a BIFF
// stream), read with FreeXL. FreeXL trusts the lengths and counts inside the
// file, so a damaged or hostile workbook can make it read beyond its
// buffers, loop for long or exhaust memory. What is known to lead it there
// is refused before it sees the file; beyond that it runs in a child
// process of its own, which hands back the cells as texts: whatever befalls
// the child, the program goes on and the user is told that the workbook
// cannot be read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stelk::formats {

// A filled cell of a worksheet, counted from 0.
struct TWorkbookCell {
    int col, row;
    std::string text;
};

// The filled cells of the first worksheet, as the texts a user sees:
// numbers in full precision with the given decimal mark, dates and times as
// year/month/day and hours:minutes:seconds, texts as they are. Throws
// StelkError with the reason (damaged, protected by a password, no
// worksheet, too large) when the workbook cannot be read. The size its
// worksheets declare is checked before FreeXL lays them out.
std::vector<TWorkbookCell> binaryWorkbookCells(std::string_view bytes, char decimalMark);

// What can be told without FreeXL of why a binary workbook cannot be read
// (a damaged container, no workbook in it, records that FreeXL would read
// beyond, a password, more cells than fit), or empty: what the workbook
// import checks before it asks for the layout, and what keeps a workbook
// from FreeXL.
std::string binaryWorkbookFault(std::string_view bytes);

}  // namespace stelk::formats
