// Delimited text as spreadsheets write it: rows of fields split at TABs,
// commas or runs of blanks, where a field in double quotes may hold the
// separator, line ends and quotes (written twice). One tokenizer serves the
// plain-text import and Paste, and one quoting rule the text export, so
// that what one writes the other reads back to the same cells.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stelk::formats {

enum class TImportSeparator { Tab, Whitespace, Comma };

struct TDelimited {
    TImportSeparator separator = TImportSeparator::Tab;
    // The import's rules: trailing blanks and TABs of a field are dropped
    // and a separator that ends a row opens no further field, so an empty
    // line has no field. Without them (Paste) fields are taken exactly as
    // they stand and every separator counts.
    bool importRules = true;
};

enum class TRecordStatus { Record, NeedMore, End };

// Reads one row of fields from text at pos; a row ends at a line end (CR LF,
// LF or CR) outside quotes. A field that begins with a double quote (under
// the import's rules also after blanks, which are then dropped) runs to its
// closing quote, separators and line ends included, "" inside it being one
// quote; what follows the closing quote up to the separator is added to it.
// A quote that is never closed is an ordinary character. final says that
// no text follows; otherwise a row that may go on beyond the text gives
// NeedMore and leaves pos, so that a caller reading a file in pieces can add
// the next piece. More than maxFields fields refuse the text as too large.
TRecordStatus nextRecord(std::string_view text, std::size_t& pos, bool final, const TDelimited& rules,
                         std::vector<std::string>& fields, std::size_t maxFields);

// All rows of a text; a final line end starts no further row.
std::vector<std::vector<std::string>> splitRecords(std::string_view text, const TDelimited& rules);

// The separator that the first lines of a text show, as the import window
// offers it: the one that splits them most alike into fields. Best every
// line into the same number of fields, two at least; then so below a
// title line that stands above the names of the columns; then with the
// names one field short of the rows (as R writes a table with row names);
// then at least every line (or every line below the first) in two. A
// separator that stands in one line only, or a title line above the table,
// decides nothing. On a tie TAB, then the comma: a tab seldom stands inside
// a cell, a comma more often, blanks in names all the time. TAB
// when none splits the lines, and for a table separated by semicolons,
// which no choice of the window splits. A field in quotes counts as one
// word, line breaks inside it included, as the import reads it. Up to the
// first 20 lines that hold anything are looked at; when the text is only
// the beginning of a file (complete false), its last line may be cut and
// counts only when it is the only one.
TImportSeparator guessSeparator(std::string_view text, bool complete);

// A title above a table's names: the first line that holds anything has
// fewer fields, split at sep, than the line after it, which names the
// columns of the lines below it (none of its fields is a number, and one
// stands where they hold numbers) and is as wide as any of them. Returns how many rows (as
// nextRecord reads them) stand before the names, the title and the empty
// lines around it, with the title's line in title; 0 when the first lines
// show no such title.
std::size_t titleAboveNames(std::string_view text, bool complete, TImportSeparator sep, std::string& title);

// The places in a row (from 0) of the fields that hold numbers with commas
// between groups of thousands, in the rows of text after the first
// leaveOut: a number with two groups or more ("12,345,678") or with a
// decimal point after its group ("1,234.5"), or one of a single group
// ("1,234") where other numbers of that place have a decimal point, and no
// number there has a decimal comma ("0,5"). Each with an example of its
// numbers.
struct TThousands {
    std::size_t field;
    std::string example;
};
std::vector<TThousands> thousandsColumns(std::string_view text, bool complete, TImportSeparator sep,
                                         std::size_t leaveOut);

// Whether the first lines are a table separated by semicolons, as
// spreadsheets save one where the comma is the decimal mark: every line holds
// the same number of semicolons, no tab, and commas only between digits.
bool semicolonSeparated(std::string_view text, bool complete);

// A separator that the first lines keep inside their cells when split at
// chosen: the semicolons of a table separated by them (which no choice
// splits), or the TABs or commas that separate the lines when another
// separator is chosen, in every line but maybe a title above them.
// separator is 0 when there is none; cell is a cell, as split at chosen,
// that holds it (one of a row below the first where there is one).
struct TLeftSeparator {
    char separator = 0;
    std::string cell;
};
TLeftSeparator separatorLeftInCells(std::string_view text, bool complete, TImportSeparator chosen);

// Whether a decoded text reads as lines of text at all: an image, a
// document or a program holds control characters all through, a text file
// at most a few stray ones.
bool looksLikeText(std::string_view text);

// A cell as a field that nextRecord reads back as the same text: in quotes
// when it holds the separator, a quote at its start, a line end, or (under
// the import's rules) blanks that would be dropped or a quote after leading
// blanks.
void appendField(std::string& out, std::string_view cell, const TDelimited& rules);

// The text in double quotes, every quote in it doubled.
void appendQuoted(std::string& out, std::string_view text);

// A source of bytes that can be read again from the start: a file, or
// bytes in memory.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Up to n bytes into buf; 0 at the end.
    virtual std::size_t read(char* buf, std::size_t n) = 0;
    virtual void rewind() = 0;
};

class TMemorySource : public TByteSource {
public:
    explicit TMemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buf, std::size_t n) override;
    void rewind() override { pos_ = 0; }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// The rows of a delimited text file, read a piece at a time so that the
// file never sits in memory whole. The text is decoded as the other
// readers decode it (textcodec), UTF-16 with a byte-order mark included,
// except that a UTF-8 file with a few bytes that are no UTF-8 stays UTF-8
// (decodeMixedText) and says where (encodingChange). A
// line longer than the largest a sheet row can come from is refused as too
// large.
class TRecordReader {
public:
    TRecordReader(TByteSource& source, const TDelimited& rules);
    // The next row; false at the end.
    bool next(std::vector<std::string>& fields);
    void rewind();
    // Leaves out the first rows, now and after each rewind: a title above
    // the table.
    void leaveOut(std::size_t rows);
    // The bytes of the source read so far (a little ahead of the rows
    // taken).
    std::size_t bytesRead() const { return read_; }
    // Where a UTF-8 file holds bytes of another encoding, read as
    // Windows-1252: the first line that holds them and how many do (0
    // lines when the file keeps to one encoding).
    struct TEncodingChange {
        long long firstLine = 0, lines = 0;
    };
    TEncodingChange encodingChange() const { return change_; }
    // Where a file read as Windows-1252, as most of its bytes beyond ASCII
    // ask, also holds UTF-8 characters (now two or three characters each):
    // how many, and the line of the first (0 when it holds none).
    struct TUtf8Kept {
        long long characters = 0, firstLine = 0;
    };
    TUtf8Kept utf8InWindows1252() const { return utf8Kept_; }

private:
    enum class TEncoding { Utf8, MixedUtf8, Windows1252, Utf16LE, Utf16BE };
    bool fill();

    TByteSource& source_;
    TDelimited rules_;
    TEncoding encoding_ = TEncoding::Utf8;
    std::size_t skip_ = 0;  // the byte-order mark
    std::string buf_, pending_, piece_;
    std::size_t pos_ = 0, read_ = 0;
    bool eof_ = false;
    char32_t high_ = 0;         // a UTF-16 high surrogate waiting for its pair
    std::size_t leaveOut_ = 0;  // rows left out at the start: a title above the table
    TEncodingChange change_;
    TUtf8Kept utf8Kept_;
};

}  // namespace stelk::formats
