// Bytes of a text file to the sheet's UTF-8 and back. Files are read as
// UTF-16 when they begin with its byte-order mark (as spreadsheets save
// "Unicode text"), as UTF-8 (with or without byte-order mark) when the bytes
// are valid UTF-8, and as Windows-1252 otherwise; they are written as Windows-1252 when every
// character fits, else as UTF-8, so that no character is ever lost and files
// made on Windows machines read back anywhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stelk::formats {

bool isValidUtf8(std::string_view bytes);
// The file's text as UTF-8 (a byte-order mark removed).
std::string decodeText(std::string_view bytes);
// The same text without a copy where none is needed: the bytes after a
// byte-order mark when they are UTF-8 already, else the decoded text, kept
// in storage.
std::string_view decodeTextView(std::string_view bytes, std::string& storage);

// The same decisions for text read a piece at a time. The validity of UTF-8
// is known only at the end: feed every piece, then ask valid().
class TUtf8Check {
public:
    void feed(std::string_view piece);
    bool valid() const { return ok_ && carry_.empty(); }
    bool failed() const { return !ok_; }

private:
    std::string carry_;  // an incomplete sequence at the end of a piece
    bool ok_ = true;
};
// What the bytes of a text show of its encoding, read a piece at a time:
// whether they are mostly UTF-8, and which lines hold bytes that no UTF-8
// sequence reads (a file joined from two sources, a name typed in another
// program). Lines end at CR LF, LF or CR.
class TUtf8Survey {
public:
    void feed(std::string_view piece);
    // The end of the text: a sequence cut by it reads as no UTF-8.
    void finish();
    bool valid() const { return badLines_ == 0; }
    // As many UTF-8 sequences beyond ASCII as bytes that none reads, or
    // more: in a Windows-1252 text, two letters that happen to form such a
    // sequence ("Ã©") stand among many letters that do not.
    bool mostlyUtf8() const { return sequences_ > 0 && sequences_ >= badBytes_; }
    // The first line with such bytes (from 1), and how many lines hold them.
    long long firstBadLine() const { return firstBad_; }
    long long badLines() const { return badLines_; }
    // The UTF-8 sequences beyond ASCII, and the line of the first (0: none).
    long long sequences() const { return sequences_; }
    long long firstSequenceLine() const { return firstSequence_; }

private:
    // Counts the line ends of the bytes, up to and with the last.
    void countLines(std::string_view bytes);
    void bad();
    std::string carry_;  // a sequence cut by the end of a piece
    long long sequences_ = 0, badBytes_ = 0;
    bool pendingCR_ = false;  // the bytes counted ended in a CR, which a LF may follow
    long long line_ = 1, firstBad_ = 0, lastBad_ = 0, badLines_ = 0, firstSequence_ = 0;
};
// Bytes that are UTF-8 but for a few: every valid sequence as it is, every
// other byte as its Windows-1252 character. carry keeps a sequence cut by
// the end of a piece for the next; final says that none follows, and what
// carry holds then is read byte by byte.
void appendMixedUtf8(std::string_view bytes, std::string& carry, bool final, std::string& out);
// The text of a file, or of its beginning (complete false: a sequence cut
// by the end is left out), decided by its own bytes as the text import
// decides a whole file: UTF-16 after its byte-order mark; else, when the
// bytes are mostly UTF-8, UTF-8 where they are and the other bytes as
// Windows-1252; else all of it as Windows-1252.
std::string decodeMixedText(std::string_view bytes, bool complete);
// UTF-16 bytes as UTF-8, a piece at a time: carry keeps an odd last byte
// and high a high surrogate whose pair is in the next piece. A surrogate
// without its pair becomes U+FFFD.
void appendUtf16(std::string_view bytes, bool bigEndian, std::string& carry, char32_t& high, std::string& out);
// The length of a byte-order mark at the start (UTF-8 3, UTF-16 2), and
// whether it is UTF-16 and big-endian.
std::size_t byteOrderMark(std::string_view bytes, bool& utf16, bool& bigEndian);
// Where a text goes in pieces: write adds bytes, restart begins the content
// again from nothing; both false once writing failed.
class TByteTarget {
public:
    virtual bool write(std::string_view bytes) = 0;
    virtual bool restart() = 0;

protected:
    ~TByteTarget() = default;
};
using TTextSink = std::function<void(std::string_view utf8)>;
// Writes the UTF-8 text that produce hands to its sink, piece by piece
// (each piece ending on a whole character), to target in the encoding
// encodeText gives the whole text, in one pass and without holding the
// text: Windows-1252 while every character has a byte there. Only when a
// character without one comes, or the Windows-1252 bytes would read back as
// valid UTF-8 of other characters, does produce run a second time, and the
// text is written as UTF-8. False once the target failed.
bool writeEncoded(TByteTarget& target, const std::function<void(const TTextSink& sink)>& produce);

// Rows first..last of a text, each made by appendrow(out, row) with its line
// end. Making the rows' text is the work of a large save, so blocks of rows
// are made on all cores; the blocks reach sink one at a time and in order,
// whichever thread finished them, because the sink encodes and writes as it
// goes. A block waits only until the blocks before it have gone, so at most
// the text of a few blocks per thread is held at once. cells (the cells of
// a row) sizes the blocks. Tells how far it is (platform/workprogress.h)
// from its first block on. Once sink has thrown (the file failed, or the
// text needs another encoding), no later block is handed to it, and its
// exception ends the loop.
void writerows(int first, int last, int cells, const std::function<void(std::string& out, int row)>& appendrow,
               const TTextSink& sink);

// Windows-1252 bytes for UTF-8 text when every character has one, else the
// UTF-8 text itself. Also UTF-8 when the Windows-1252 bytes would happen to
// read as valid UTF-8 with other characters: the reader must get back what
// was written.
std::string encodeText(std::string_view utf8);
// The Windows-1252 form, or false when a character has none.
bool toWindows1252(std::string_view utf8, std::string& out);
// Windows-1252 bytes as UTF-8. The five bytes that the code page leaves
// unassigned map to the control characters of the same number, so every
// byte survives a round trip.
std::string fromWindows1252(std::string_view bytes);

// The lines of a text, split at CR LF, LF or CR. A final line end does not
// start another line. With `reports`, the splitting of a long text tells
// how far it is (reportprogress, platform/workprogress.h) every few
// megabytes, as the whole of the caller's current part: a file of hundreds
// of megabytes takes a while to split.
std::vector<std::string_view> splitLines(std::string_view text, bool reports = false);
// The same lines one after the other, from a place in the text on, without
// a list of them: a reader of a large file keeps where each record starts
// and reads it again, instead of a view of every line while the sheet
// grows.
class TLineScanner {
public:
    // from: the start of a line; line: its number (1-based).
    explicit TLineScanner(std::string_view text, std::size_t from = 0, long long line = 1);
    bool atEnd() const { return p_ >= text_.size(); }
    // Where the line at the cursor starts, and its number.
    std::size_t offset() const { return p_; }
    long long line() const { return line_; }
    // The line at the cursor (empty at the end); next also moves past it.
    std::string_view peek();
    std::string_view next();

private:
    std::size_t lineEnd();
    std::string_view text_;
    std::size_t p_;
    long long line_;
    // The end of the line at the cursor, found once per line: the search
    // stops at that line's end, so that scanners made for one well or row
    // each (thousands over one file) never look past their own lines.
    std::size_t endFor_ = std::string_view::npos, end_ = 0;
};

// The first character of a file as a reader sees it: after a UTF-8
// byte-order mark, the first byte; 0 for an empty file.
char firstCharacter(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t cp);

// At most n characters (code points) of a UTF-8 text.
std::string leftChars(std::string_view utf8, std::size_t n);

}  // namespace stelk::formats
