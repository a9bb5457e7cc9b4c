// What the exchange-format readers and writers share: the rows and columns
// they lay out in a sheet, the companion files some formats come with, and
// the small text helpers of line-oriented formats.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/formats/document.h"
#include "app/formats/textcodec.h"

namespace stelk::formats {

// Loads the file with the same path as the one opened and another
// extension (".dic", ".dct"); false when there is none or it cannot be read.
using TCompanionLoader = std::function<bool(std::string_view extension, std::string& bytes)>;

// A taxon dictionary: codes and full names, in file order.
struct TDictionary {
    bool found = false;  // the dictionary file was there and was read
    std::vector<std::pair<std::string, std::string>> entries;
};

// The most entries a taxon dictionary holds.
constexpr int kMaxDictionaryEntries = 3000;

// A data row as readers create it: colour "Black" (with its fill), symbol
// "Dot"; the name only when one is given.
void setDataRow(TSheet& sheet, int row, const std::string* name = nullptr);
// The same into the cells of a row just made (platform/sheetmodel.h,
// appendRows).
void writeDataRow(TCell* cells, const std::string* name = nullptr);
// A data column as readers create it: type "-", no type picture; the name
// only when one is given.
void setDataColumn(TSheet& sheet, int col, const std::string* name = nullptr);
// Grows the sheet so that row exists (rows added laid out by setDataRow,
// named by their number when numbered) or col exists (setDataColumn, named
// by name(col) when given).
void ensureRow(TSheet& sheet, const TReadLimits& limits, long long row, bool numbered = false);
void ensureColumn(TSheet& sheet, const TReadLimits& limits, long long col,
                  const std::function<std::string(int)>& name = {});
// Writes the data rows 3..lastRow of a table of columns 0..lastCol (the
// columns made already, ensureColumn) with fill(row, cells): cells[c] is
// column c of the row, as the sheet holds it (empty in a row just made).
// The rows the sheet gains are made and filled at once (TSheet::appendRows),
// each cell's storage written once while it is fresh, never laid out empty
// and gone over again; the few rows it has already are written through the
// setters. The rows are filled on all cores unless inorder asks for one
// after the other on this thread (a fill that may refuse, so that the first
// fault is the one refused). The table is checked against the limits first.
void fillDataRows(TSheet& sheet, const TReadLimits& limits, long long lastCol, long long lastRow,
                  const std::function<void(int row, TCell* cells)>& fill, bool inorder = false);

// Gives the pages of a file's text that a reader has read for good back to
// the system while the sheet it fills grows (numlib/bigadvise.h,
// bigdiscard), so that a file and the sheet made of it are not held whole
// together: the caller's bytes through used (the opener knows how they are
// laid out) when the text is a view of them, else the reader's own decoded
// copy. A text read in order is given back from its start each time, once
// at least step more bytes were read since the last time (a reader that
// calls for every record need not ask the system each time).
class TReadPages {
public:
    TReadPages(std::string_view bytes, std::string_view text, std::string& decoded,
               std::function<void(std::size_t upto)> used, std::size_t step = 0);
    // The text before where is read for good.
    void before(const char* where);

private:
    std::string_view bytes_, text_;
    std::string& decoded_;
    std::function<void(std::size_t)> used_;
    bool ofBytes_;
    std::size_t step_, released_ = 0;
};

// The step of the readers that hand back what they read record by record.
constexpr std::size_t kReadPagesStep = std::size_t{1} << 20;

std::string upperAscii(std::string s);
std::string trimmed(std::string_view s);  // blanks and control characters off both ends
std::string_view trimmedView(std::string_view s);
std::string trimRight(std::string_view s);
std::string_view trimRightView(std::string_view s);
// "." and "," turned into the locale's decimal mark.
std::string toLocaleMark(std::string s);
// The characters (code points) of a UTF-8 text, each as its own text.
std::vector<std::string> characters(std::string_view utf8);
// Calls f with each character (code point) of a UTF-8 text as a view into
// the text: sequence files hold millions of characters, and a text made
// for each would cost many times the file.
template <class F>
void forEachCharacter(std::string_view utf8, F&& f) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (n > utf8.size() - i) n = utf8.size() - i;
        f(utf8.substr(i, n));
        i += n;
    }
}
// The number of characters (code points) of a UTF-8 text.
std::size_t characterCount(std::string_view utf8);

// Reads one character at a time with the current character as look-ahead
// (-1 at the end of the text), as the token readers of several formats do.
class TCharReader {
public:
    explicit TCharReader(std::string_view text) : s_(text) { read(); }
    int ch() const { return ch_; }
    bool eof() const { return ch_ < 0; }
    // Where the current character stands in the text (its size at the end).
    std::size_t offset() const { return eof() ? s_.size() : pos_ - 1; }
    std::string_view text() const { return s_; }
    void read() { ch_ = pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_++]) : -1; }
    // The line of the current character (1-based). Readers ask it once per
    // record, so it counts on from where it was last asked rather than from
    // the start: reading stays linear in the size of the file.
    long long line() const {
        // At the end, the line of the last character: a file's final line
        // end starts no line of its own.
        const std::size_t at = eof() ? (s_.empty() ? 0 : s_.size() - 1) : pos_ - 1;
        if (at < countedTo_) {
            countedTo_ = 0;
            countedLine_ = 1;
        }
        countedLine_ += lineAt(s_.substr(countedTo_), at - countedTo_) - 1;
        countedTo_ = at;
        return countedLine_;
    }
    void skipLine() {
        while (!eof() && ch_ != '\n' && ch_ != '\r') read();
    }
    void rewind() {
        pos_ = 0;
        read();
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int ch_ = -1;
    mutable std::size_t countedTo_ = 0;
    mutable long long countedLine_ = 1;
};

// How far a writer (or any work) that goes cell by cell is: a report
// (platform/workprogress.h) every so many cells, so that a large table
// tells it from its first rows on, whatever its shape.
class TCellProgress {
public:
    explicit TCellProgress(double total) : total_(total > 1 ? total : 1) {}
    void add(double cells);

private:
    double total_, done_ = 0, told_ = 0;
};

// Text files that writers produce: lines joined by CR LF, in the code page
// when every character fits (textcodec).
class TLineWriter {
public:
    void line(std::string_view text = {}) {
        out_ += text;
        out_ += "\r\n";
    }
    void add(std::string_view text) { out_ += text; }
    void end() { out_ += "\r\n"; }
    const std::string& text() const { return out_; }

private:
    std::string out_;
};

// The last data row and data column (grid indexes) that hold a non-empty
// data cell; both 0 when there is none. Each row is looked at from its
// right end, telling how far the look is (platform/workprogress.h).
void usedArea(const TSheet& sheet, int& maxrow, int& maxcol);

// What a format keeps of the rows and columns besides their data cells:
// every attribute (colours, symbols, names, types) or the names alone.
enum class TKeptAttributes { All, Names };

// The last row and column a save must write so that nothing the user put
// in the sheet is lost: those that hold a data cell, and beyond them those
// that hold an attribute the format keeps and the user gave them: a row's
// colour other than black, a symbol other than "Dot", a name; a column's
// type other than "-", a name. Names of the kinds the sheet gives rows and
// columns by itself (a row's number or the "r12" of an inserted row; a
// column's letter, number or the "c3" of an inserted one) are not the
// user's: they move with the rows and columns that Remove and Insert shift,
// and a row or column that holds nothing else is left out. Both 0 when the
// sheet holds nothing to keep.
void keptArea(const TSheet& sheet, TKeptAttributes kept, int& maxrow, int& maxcol);

// The sheet as TAB-separated text: rows 1..maxrow, columns 1..maxcol (at
// least the attribute rows and columns), so that the plain-text import with
// colours, symbols and types reads back the same cells. Cells that hold a
// TAB, a line end or a leading quote are written in quotes. The empty
// corner cell starts the text, so it is never taken for a native file.
std::string sheetText(const TSheet& sheet, int maxrow, int maxcol);
// The same text handed to sink in pieces as it is made (textcodec's
// writerows), never held whole.
void writeSheetText(const TSheet& sheet, int maxrow, int maxcol, const TTextSink& sink);

}  // namespace stelk::formats
