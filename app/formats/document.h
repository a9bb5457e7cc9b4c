// What the readers and writers of data files exchange with the main window:
// a sheet (always a fresh one, so that a reader that fails leaves the
// document untouched) and the parts of a document that live beside the
// sheets. They never touch a widget.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "numlib/nlmessage.h"
#include "numlib/tree.h"
#include "platform/sheetmodel.h"

namespace stelk::formats {

// The parts of a document that the native file carries in its tag lines.
// A reader starts from the document's present parts and changes only what
// the file says.
struct TDocumentParts {
    std::array<std::string, 9> imagenames;  // slots 1..8: the image symbol files
    int decimalsindex = -1;                 // shown decimals: -1 as typed, 0..4
    int decimalsep = 0;                     // result decimal mark: 0 locale, 1 period, 2 comma
    // The stratigraphic chart's set-up: the chart line and its panel lines,
    // kept as they were read until a chart window takes them over, so that
    // saving never drops them.
    std::vector<std::string> chartlines;
    std::vector<std::vector<int>> landmarkpolygons;
    std::vector<treeP> trees;  // the tree collection
};

// What else a reader found out, for the main window to act on.
struct TReadReport {
    std::array<bool, 9> imageread{};  // image N was named by the file
    // A Nexus read resets the translate table; these entries follow.
    bool translateread = false;
    std::map<int, std::string> translatenames;
    // Notices for the user ("Polymorphisms not supported"), shown after the
    // read in this order.
    std::vector<std::string> messages;
};

// The largest data sheet a file may make. Every row holds a cell for every
// column the table fills, so a file of a few kilobytes could otherwise ask
// for billions of cells; the limits are checked before the sheet grows. A
// file may fill the sheet as far as editing may (TSheet::maxCells: Insert
// and Paste keep to the same limit). The columns counted are data columns:
// the attribute columns stand beside them.
constexpr long long kMaxSheetColumns = 1'000'000;
// One line of a text import; a longer one cannot be a row of a sheet.
constexpr std::size_t kMaxLineBytes = 16u << 20;

extern const char* const kTooLarge;  // "The file is too large for the data sheet."

// Notices of one kind that a file may repeat thousands of times: the first
// is told with its line, the others are counted, so that the user learns
// where to look and how much is concerned without a dialog for each.
class TNoticeTally {
public:
    // one and many name what is told of ("taxon", "taxa"); file, when not
    // empty, names the file the lines belong to ("the depth file").
    TNoticeTally(std::string one, std::string many, std::string file = {})
        : one_(std::move(one)), many_(std::move(many)), file_(std::move(file)) {}
    // what is composed only for the first notice.
    template <class F>
    void add(long long line, F&& what) {
        if (count_++ == 0) {
            first_ = std::forward<F>(what)();
            firstLine_ = line;
        }
        lastLine_ = line;
    }
    bool empty() const { return count_ == 0; }
    // "Line 5: <first>" (with " of <file>" after the line) and, when more
    // followed, " The same holds for N more <one/many>, the last at line M."
    void report(TReadReport& report) const;

private:
    std::string one_, many_, file_, first_;
    long long count_ = 0, firstLine_ = 0, lastLine_ = 0;
};

// The most bytes of a file that is read whole before its table is known
// (every format but the text import, which reads a piece at a time): the
// share of the machine's memory that the sheet's cells may take
// (TSheet::maxCells), so that it follows the memory as the cell limit does.
long long maxFileBytes();
// The refusal of a file of that many bytes, naming its size and the limit.
std::string fileTooLarge(long long bytes);
// The refusal of a table of cols by rows cells of the sheet (attribute rows
// and columns included), naming its size and the most cells a sheet holds.
std::string tableTooLarge(long long cols, long long rows);
// Numbers in messages about sizes: 72,000,072.
std::string groupedNumber(long long n);
// A size in bytes as a reader of a message takes it in: "512 bytes",
// "6.2 GB".
std::string byteSize(long long bytes);

// Limits that keep a hostile or broken file from exhausting memory. The
// cells counted are those of the table the file fills (its rows and
// columns, attribute rows and columns included), not the sheet's default
// width, which costs nothing where the table leaves it empty. Besides the
// sheet's own limit, a table may hold at most 64 cells for each byte of
// input (or each cell the file really fills), and never fewer than four
// million.
class TReadLimits {
public:
    explicit TReadLimits(std::size_t contentUnits);
    // Refuses a table of cols columns by rows rows that is beyond the limits;
    // the message names the table's size and the limit it passes. A reader
    // that refuses as soon as the part of the table read so far passes a
    // limit names that part as the least the table holds (soFar).
    void check(long long cols, long long rows, bool soFar = false) const;
    // Refuses a count of cells beyond the limits, however they are laid out.
    void checkCells(long long cells) const;
    // Grows the sheet to at least cols columns and rows rows, or refuses:
    // the table as far as the reader has asked for it (the most columns and
    // rows asked for, and at least the columns the sheet keeps room for in
    // every row) must stay within the limits.
    void grow(TSheet& sheet, long long cols, long long rows) const;
    // Counts the character slots of tree nodes about to be made.
    void addTreeNode(long long nchar);

private:
    [[noreturn]] void refuse(const std::string& table, long long cells, bool attributes) const;
    // The sheet's limit, and the most cells the file may ask for.
    long long sheetCells_, fileCells_, maxCells_;
    long long treeSlots_ = 0;
    // The most columns asked for so far through grow.
    mutable long long tableCols_ = 0;
};

// A fault in a file whose place the thrower does not know: the reader that
// catches it names the line (refuseAt).
class TLineError : public StelkError {
public:
    using StelkError::StelkError;
};

// The 1-based line of the byte at offset (lines end at CR LF, LF or CR).
long long lineAt(std::string_view text, std::size_t offset);
// "Line 12: " followed by what; what begins in lower case.
[[noreturn]] void refuseAt(long long line, const std::string& what);
// The conversions of the tag lines and exchange formats. They throw
// TLineError ("'x' is not a whole number.").
int toInteger(std::string_view text);
// A real number written with the locale's decimal mark.
double toReal(std::string_view text);
// A real number written with a point or a comma.
double toRealAnyMark(std::string_view text);
// Whether a data cell reads as a number for the analyses (blanks around it
// ignored, a point or a comma as the decimal mark), and which.
bool cellNumber(std::string_view text, double& value);

// Shortest text of x that reads back to the same number, in the general
// format: fixed notation while the digits before the point do not exceed the
// precision needed and |x| >= 0.00001, else d.dddE+XX with at least two
// exponent digits. At least minPrecision significant digits are allowed.
std::string formatGeneral(double x, char decimalMark, int minPrecision = 3);
// The shortest text in the same format of x rounded to the 15 significant
// digits that a double holds for certain: a number computed from numbers
// read as text (a coordinate times its scale, 0.22 * 0.1) reads as the
// decimal the user would write (0.022), without the last binary digit's
// rounding noise (0.022000000000000002).
std::string formatSignificant(double x, char decimalMark);

}  // namespace stelk::formats
