// The one way the Transform and Rearrange commands and the editing tools
// change a data sheet: the whole change is gathered first as a batch (cell
// texts and numbers, fills, column types, row and column counts, row order,
// removed rows and columns), checked as a whole, and only then written, in
// one grid update and with undo recording held off, into the sheet it names.
// Afterwards that sheet, and no other, is marked changed and gets one undo
// state. A refused change leaves the sheet, its changed mark and its undo
// history exactly as they were.
//
// A batch names its sheet because the tool windows write into the sheet that
// was current when they took their data, which need not be the one shown
// when they write.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/selection.h"
#include "numlib/arrays.h"
#include "platform/sheetmodel.h"

namespace stelk {

class TmainForm;

// The text a number is written as: the general format with precision
// significant digits and at least digits exponent digits, with the decimal
// mark of the user's locale (the decimal-mark setting of result windows does
// not apply to the sheet).
std::string numbertext(double x, int precision = 15, int digits = 0);

// The grid rows of a column's entries: element j is the row of vec[j]
// (j = 1..nall; element 0 unused). A column's entries follow the record's
// block rows, which need not be consecutive grid rows when rows were picked
// one by one.
std::vector<int> columnrows(const Tcolumns& columns, const Tcolumn& column);
// The block row (1..numrows) of a column's first entry.
int columnblockstart(const Tcolumns& columns, const Tcolumn& column);

class TSheetChange {
public:
    // sheet: 1 (mainGrid) or 2 (mainGrid2).
    explicit TSheetChange(int sheet);
    int sheet() const { return sheet_; }

    // ---- Cells, written in the order given ---------------------------------
    // Room for n more cell operations at once (a command that knows how
    // many cells it writes: a million of them is no vector grown by copies).
    // texts: how many of them write a text (settext, settype), whose texts
    // are gathered apart.
    void reserve(std::size_t n, std::size_t texts = 0) {
        cells_.reserve(cells_.size() + n);
        texts_.reserve(texts_.size() + texts);
    }
    void settext(int col, int row, std::string text);
    void clear(int col, int row) { settext(col, row, std::string()); }
    // A number through numbertext; a value that is not finite refuses the
    // whole change.
    void setnumber(int col, int row, double x, int precision = 15, int digits = 0);
    void setfill(int col, int row, TColor c);
    // A row's colour cell: the colour's text and the colour as its fill.
    void setrowcolor(int row, TColor c);
    // A column's type (row 1) with the picture its header shows.
    void settype(int col, const std::string& type);
    // A row or column that a command adds, laid out as the sheet lays out
    // its own: colour "Black", symbol "Dot" and the name; type "-" and the
    // name.
    void newrow(int row, const std::string& name);
    void newcolumn(int col, const std::string& name);

    // ---- Layout steps, applied in order among the cell writes -----------------
    void setsize(int cols, int rows);
    // Whole rows firstrow..lastrow by the texts of column col, stably, empty
    // keys last (the sheet's own sort rule).
    void sortrows(int col, int firstrow, int lastrow, bool ascending);
    // Removes the listed rows or columns (any order, each once) in one pass.
    void deleterows(std::vector<int> rows);
    void deletecols(std::vector<int> cols);
    // Inserts n empty columns before column at (4 .. the column count), so
    // that the columns from at on move n places right.
    void insertcols(int at, int n);
    // The numbers of one column at once: values[first + k] goes to row
    // rows[k] of column col (k from 0); a missing value leaves its cell as
    // it is. A value costs 8 bytes here where a cell operation costs 24, so
    // that a transform of a whole large sheet gathers its change in a third
    // of the memory, and the values are moved in, not copied.
    void setnumbers(int col, std::vector<int> rows, TarrayD values, std::size_t first, int precision = 15,
                    int digits = 0);
    // The same for a block: values(i, j) (i, j from 1) goes to row
    // rows[i - 1] of column cols[j - 1].
    void setnumbers(std::vector<int> rows, std::vector<int> cols, TarrayDD values, int precision = 15,
                    int digits = 0);
    // values[i][j] of a block read by getarray, i = 1..numrows, j = 1..ncols,
    // into the cell it was read from: the block's grid row of i and data
    // column j, moved colshift columns right (after an insertion). As for
    // setnumbers, a missing value leaves its cell as it is. The values are
    // moved in where the caller lets them go: a copy of a large block is
    // written into fresh memory, slowly.
    void setblock(const Tmyarray& block, TarrayDD values, int ncols, int precision, int digits,
                  int colshift = 0);
    // Shows the first scrolling row and column afterwards.
    void scrolltotop() { scroll_ = true; }
    // The change was computed from the sheet at this revision (a tool window
    // that took its data earlier): when the sheet has changed since, its
    // cells may no longer be the ones the values belong to, and the change
    // is refused.
    void expectrevision(std::uint64_t revision) { expected_ = revision; }
    const std::optional<std::uint64_t>& expectedrevision() const { return expected_; }

    // ---- What the batch holds (for the apply step and tests) -------------------
    enum class CellKind : std::uint8_t { Text, Number, Fill, RowColor, Type };
    struct CellOp {
        std::int32_t col, row;
        CellKind kind;
        std::uint8_t precision, digits;
        std::uint32_t text;  // index into texts (Text, Type)
        double value;        // Number; the colour (Fill, RowColor)
    };
    // Numbers of setnumbers: a step of their own among the cell writes.
    struct Numbers {
        int firstrow = 0;       // block row i is firstrow + i when rows is empty
        std::vector<int> rows;  // else rows[i]
        std::vector<int> cols;  // block column j is cols[j]
        TarrayD column;         // one column: value i at column[first + i]
        std::size_t first = 0;
        TarrayDD block;         // several: value (i, j) at block(i + 1, j + 1)
        bool isblock = false;
        std::uint8_t precision = 15, digits = 0;
        std::size_t rowcount() const;
        int row(std::size_t i) const { return rows.empty() ? firstrow + static_cast<int>(i) : rows[i]; }
        double value(std::size_t i, std::size_t j) const;
    };
    enum class StepKind : std::uint8_t { Size, Sort, DeleteRows, DeleteCols, InsertCols, Numbers };
    struct Step {
        StepKind kind;
        std::size_t at;  // cell operations before this step
        int a = 0, b = 0, c = 0;  // Numbers: a indexes numbers()
        bool ascending = true;
        std::vector<int> list;
    };
    // The values of the first rows of number step k (an index of
    // numbers()) are used up: their memory goes back to the system before
    // the step goes, and they read as zero.
    void discardnumbers(std::size_t k, std::size_t rows);
    const std::vector<CellOp>& cells() const { return cells_; }
    const std::vector<Step>& steps() const { return steps_; }
    const std::vector<Numbers>& numbers() const { return numbers_; }
    const std::string& text(std::uint32_t i) const { return texts_[i]; }
    bool scrolls() const { return scroll_; }
    // The text a cell operation writes (empty for fills).
    std::string celltext(const CellOp& op) const;

private:
    void push(std::int32_t col, std::int32_t row, CellKind kind, double value, std::string text = {},
              int precision = 0, int digits = 0);
    void pushnumbers(Numbers n, int precision, int digits);

    int sheet_;
    std::vector<CellOp> cells_;
    std::vector<std::string> texts_;
    std::vector<Step> steps_;
    std::vector<Numbers> numbers_;
    bool scroll_ = false;
    std::optional<std::uint64_t> expected_;
};

// Checks the change as a whole (the sheet still at the revision the change
// expects, every number finite, every cell and step inside the sheet as the
// earlier steps leave it, the sheet within its size limit) and, when it
// passes, writes it into its sheet, marks that sheet changed and records
// one undo state for it (bound as undosave takes it). A change too large to
// be kept for Undo is written only when the user agrees. False after a
// refusal, which is shown as an error message, or when the user declined.
// Writing is the second half of the work's progress (platform/
// workprogress.h), or the whole of a progress window of its own when no
// command shows one; Stop meanwhile takes back what was written, so that
// the sheet and its history stay as they were, and gives false without a
// word (a change that is not kept for Undo has no record to take back: it
// is written whole).
bool applychange(TmainForm& form, const TSheetChange& change, bool bound);
// The same for a change that is used up by its writing: its numbers are
// let go as they become texts of the sheet, so that a change of a whole
// large sheet never holds them beside their texts and its Undo record, and
// the memory the command used goes back to the system when it ends.
bool applychange(TmainForm& form, TSheetChange&& change, bool bound);

// The revision of sheet 1 (mainGrid) or 2 (mainGrid2), which a tool window
// notes with its data and hands to expectrevision.
std::uint64_t sheetrevision(const TmainForm& form, int sheet);

// Refuses (StelkError) a sheet of cols x rows cells beyond the size limit, so
// that a command can stop before it gathers a change of that size.
void checksheetsize(long long cols, long long rows);

// Gives back the memory of a change that was written (or refused). A change
// of millions of cells takes a few tenths of a second to give back its
// memory, which would hold the program after its progress window went:
// such a change is given back on the background pool; a small one is left
// to its owner.
void letgo(TSheetChange&& change);

// Runs the gathering and applying of a change: a StelkError thrown by a
// compute step is shown as its message and nothing is written. True when
// work ran through (whatever it decided to write).
bool refusable(const std::function<void()>& work);

}  // namespace stelk
