// Workbooks of the binary format (a compound document holding a BIFF
// stream), read with FreeXL. FreeXL trusts the lengths and counts inside the
// file, so a damaged or hostile workbook can make it read beyond its
// buffers, loop for long or exhaust memory. What is known to lead it there
// is refused before it sees the file; beyond that it runs in a child
// process of its own, which hands back the cells as texts: whatever befalls
// the child, the program goes on and the user is told that the workbook
// cannot be read.
#pragma once

#include <memory>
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
// year/month/day and hours:minutes:seconds, texts as they are, handed on
// one at a time as the child reads them, so that a worksheet of millions of
// cells is never held in a list beside the sheet it fills. The extent of
// the filled cells (counted by the child before it sends the first, not
// taken from the worksheet's dimension record, which may say more or less)
// is known at once, so that the sheet is laid out once. The constructor
// throws StelkError with the reason (damaged, protected by a password, no
// worksheet, too large) when the workbook cannot be read, and next does
// when the child fails on the way. The size its worksheets declare is
// checked before FreeXL lays them out.
class TBinaryWorkbookCells {
public:
    TBinaryWorkbookCells(std::string_view bytes, char decimalMark);
    ~TBinaryWorkbookCells();
    TBinaryWorkbookCells(const TBinaryWorkbookCells&) = delete;
    TBinaryWorkbookCells& operator=(const TBinaryWorkbookCells&) = delete;
    // One past the last filled column and row (0 and 0 when none is), and
    // the number of filled cells.
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    long long filled() const { return filled_; }
    // The next filled cell, row by row and within a row by column; false
    // after the last.
    bool next(TWorkbookCell& cell);
    // The names of the workbook's sheets, in its order; the cells are the
    // first one's.
    const std::vector<std::string>& sheetNames() const { return names_; }

private:
    struct TChannel;
    std::unique_ptr<TChannel> channel_;
    std::vector<std::string> names_;
    int cols_ = 0, rows_ = 0;
    long long filled_ = 0;
    long long sent_ = 0, lastRow_ = 0, lastCol_ = 0;  // the cells handed on so far, and the last
};

// All of them in a list (what the tests of single cells look at).
std::vector<TWorkbookCell> binaryWorkbookCells(std::string_view bytes, char decimalMark);

// What can be told without FreeXL of why a binary workbook cannot be read
// (a damaged container, no workbook in it, records that FreeXL would read
// beyond, a password, more cells than fit), or empty: what the workbook
// import checks before it asks for the layout, and what keeps a workbook
// from FreeXL.
std::string binaryWorkbookFault(std::string_view bytes);

}  // namespace stelk::formats
