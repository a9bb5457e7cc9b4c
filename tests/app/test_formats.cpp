// The readers and writers of the native file, NEXUS files, tree text and the
// plain-text import, on sheet models (no widget involved).
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <memory>
#include <random>

#include "app/formats/delimited.h"
#include "app/formats/document.h"
#include "app/formats/excel.h"
#include "app/formats/nexus.h"
#include "app/formats/stelkfile.h"
#include "app/formats/textcodec.h"
#include "app/formats/textimport.h"
#include "app/mainUnit.h"
#include "documentstate.h"
#include "sheetdump.h"
#include "numlib/nlmessage.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"

using namespace stelk;
using namespace stelk::formats;

namespace {

std::string fixture(const char* name) {
    QFile f(QString(STELK_TEST_DATA) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// A sheet laid out as new, as the main window makes it.
class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    TSheet newSheet() {
        form->initializeGrid(1);
        return form->mainGrid->sheet();
    }
    std::unique_ptr<TmainForm> form;
};

// The leaves of a tree in order, as "taxon:name:length".
void leaves(const nodeT* n, std::vector<std::string>& out) {
    if (!n) return;
    if (!n->left) {
        out.push_back(std::to_string(n->taxon) + ":" + n->leafname + ":" + formatGeneral(n->branchlength, '.'));
        return;
    }
    leaves(n->left, out);
    leaves(n->right, out);
}

std::string nexusText(const TSheet& s, const treeP& t) {
    std::string out;
    writenexusnode(s, out, t->root, false);
    return out;
}

}  // namespace

// ---- Text encoding ------------------------------------------------------------

TEST(TextCodec, ReadsWindows1252WhenNotUtf8AndUtf8WhenValid) {
    // Windows-1252: e acute, o slash, euro sign, an unassigned byte.
    EXPECT_EQ(decodeText("\xE9t\xE9 \xF8 \x80 \x81"), "\xC3\xA9t\xC3\xA9 \xC3\xB8 \xE2\x82\xAC \xC2\x81");
    EXPECT_EQ(decodeText("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // UTF-8 with BOM
    EXPECT_EQ(decodeText("\xC3\xA9"), "\xC3\xA9");
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));      // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));      // cut short
}

// Text written as it is made, piece by piece, comes out byte for byte as
// the whole text encoded at once, whichever piece brings the character that
// decides the encoding; the text is made a second time only when Windows-1252
// bytes were written and do not do.
TEST(TextCodec, PiecesAreEncodedAsTheWholeText) {
    struct Target final : TByteTarget {
        std::string bytes;
        int restarts = 0;
        bool write(std::string_view b) override {
            bytes += b;
            return true;
        }
        bool restart() override {
            bytes.clear();
            ++restarts;
            return true;
        }
    };
    const std::string ascii(3000, 'x');
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        int restarts;
    } cases[] = {
        {"ASCII only", {ascii, "1\t2\r\n", ascii}, 0},
        {"e acute late", {ascii, ascii, "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}, 0},
        {"a CJK character after Windows-1252 text", {"\xC3\xA9", ascii, "\xE4\xB8\xAD", ascii}, 1},
        {"a CJK character first", {"\xE4\xB8\xAD", "\xC3\xA9"}, 1},
        // A tilde and copyright sign: C3 A9 in Windows-1252, which reads as
        // UTF-8; split over two pieces.
        {"bytes that would read as UTF-8", {ascii, "\xC3\x83", "\xC2\xA9", ascii}, 1},
        {"the same bytes with a second character that breaks them", {"\xC3\x83", "\xC2\xA9", "\xC3\xA9x"}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string whole;
        for (const std::string& p : c.pieces) whole += p;
        Target t;
        int runs = 0;
        ASSERT_TRUE(writeEncoded(t, [&](const TTextSink& sink) {
            ++runs;
            for (const std::string& p : c.pieces) sink(p);
        }));
        EXPECT_EQ(t.bytes, encodeText(whole));
        EXPECT_EQ(t.restarts, c.restarts);
        EXPECT_EQ(runs, 1 + c.restarts);
    }
    // A target that fails stops the writing.
    struct Failing final : TByteTarget {
        int writes = 0;
        bool write(std::string_view) override { return ++writes < 2; }
        bool restart() override { return true; }
    } failing;
    int pieces = 0;
    EXPECT_FALSE(writeEncoded(failing, [&](const TTextSink& sink) {
        for (int k = 0; k < 5; ++k, ++pieces) sink("abc");
    }));
    EXPECT_EQ(pieces, 1);
}

TEST(TextCodec, WritesWindows1252WhenEveryCharacterFitsElseUtf8) {
    EXPECT_EQ(encodeText("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), "\xE9t\xE9 \x80");
    EXPECT_EQ(encodeText("\xE4\xB8\xAD"), "\xE4\xB8\xAD");  // a CJK character needs UTF-8
    // "A tilde, copyright" in Windows-1252 is C3 A9, which would read back as
    // e acute: such a text is written as UTF-8.
    EXPECT_EQ(encodeText("\xC3\x83\xC2\xA9"), "\xC3\x83\xC2\xA9");
    // Every byte survives decoding and encoding.
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(toWindows1252(fromWindows1252(all), back));
    EXPECT_EQ(back, all);
}

TEST(TextCodec, SplitsLinesAtCrLfLfAndCr) {
    const auto lines = splitLines("a\r\nb\nc\rd\r\n\r\ne");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[3], "d");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "e");
    EXPECT_EQ(splitLines("x\r\n").size(), 1u);
}

// Long runs of ASCII are checked several bytes at a time: a sequence
// anywhere in them, at every alignment, still decides.
TEST(TextCodec, ChecksEverySequenceInsideLongAsciiRuns) {
    const std::string run(40, 'a');
    for (std::size_t at = 0; at <= 24; ++at) {
        SCOPED_TRACE(at);
        const auto with = [&](const char* seq) { return run.substr(0, at) + seq + run; };
        EXPECT_TRUE(isValidUtf8(with("\xC3\xA9")));
        EXPECT_TRUE(isValidUtf8(with("\xF0\x9D\x84\x9E")));
        EXPECT_FALSE(isValidUtf8(with("\xC0\x80")));
        EXPECT_FALSE(isValidUtf8(with("\xE9")));
        EXPECT_FALSE(isValidUtf8(run.substr(0, at) + "\xE2\x82"));  // cut short at the end
        // Without a copy where the bytes are UTF-8 already; decoded otherwise.
        std::string storage;
        const std::string bytes = "\xEF\xBB\xBF" + with("\xC3\xA9");
        EXPECT_EQ(decodeTextView(bytes, storage), decodeText(bytes));
        EXPECT_TRUE(storage.empty());
        const std::string ansi = with("\xE9");
        EXPECT_EQ(decodeTextView(ansi, storage), decodeText(ansi));
        EXPECT_FALSE(storage.empty());
    }
}

// The line splitter searches for the line ends; it must cut where the
// byte-by-byte scan it replaced cut, whatever the mix of line ends, and so
// does the line cursor.
TEST(TextCodec, SplitsLinesAsTheByteByByteScan) {
    const auto reference = [](std::string_view text) {
        std::vector<std::string_view> lines;
        std::size_t start = 0, i = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                lines.push_back(text.substr(start, i - start));
                i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
                start = i;
            } else {
                ++i;
            }
        }
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    };
    std::mt19937 gen(5);
    const char alphabet[] = {'a', 'b', '\t', '\r', '\n'};
    for (int k = 0; k < 2000; ++k) {
        std::string t(std::uniform_int_distribution<int>(0, 120)(gen), ' ');
        // Some texts have a single kind of line end, some mix them.
        const int kinds = k % 3 == 0 ? 4 : 5;
        for (char& c : t) c = alphabet[std::uniform_int_distribution<int>(0, kinds - 1)(gen)];
        const std::vector<std::string_view> lines = reference(t);
        ASSERT_EQ(splitLines(t), lines) << testing::PrintToString(t);
        // The cursor gives the same lines, with their numbers and places,
        // from the start and from the start of any line on.
        std::vector<std::size_t> starts;
        for (TLineScanner c(t); !c.atEnd();) {
            ASSERT_EQ(c.line(), static_cast<long long>(starts.size()) + 1) << testing::PrintToString(t);
            starts.push_back(c.offset());
            const std::string_view peeked = c.peek();
            ASSERT_EQ(c.next(), peeked);
        }
        ASSERT_EQ(starts.size(), lines.size()) << testing::PrintToString(t);
        for (std::size_t from = 0; from < lines.size(); ++from) {
            ASSERT_EQ(starts[from], static_cast<std::size_t>(lines[from].data() - t.data()));
            TLineScanner c(t, starts[from], static_cast<long long>(from) + 1);
            for (std::size_t k = from; k < lines.size(); ++k) ASSERT_EQ(c.next(), lines[k]) << testing::PrintToString(t);
            ASSERT_TRUE(c.atEnd());
            ASSERT_EQ(c.line(), static_cast<long long>(lines.size()) + 1);
        }
    }
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_TRUE(TLineScanner("").atEnd());
}

TEST(GeneralFormat, KeepsEveryDigitInTheGeneralShape) {
    struct Case {
        double x;
        char mark;
        const char* text;
    } cases[] = {{0.5, '.', "0.5"},        {1, '.', "1"},           {3, ',', "3"},
                 {0.5, ',', "0,5"},        {1234, '.', "1234"},     {1.5e-7, '.', "1.5E-07"},
                 {2.5e20, '.', "2.5E+20"}, {0.00001, '.', "0.00001"}, {0.123456789, '.', "0.123456789"},
                 {-2.25, '.', "-2.25"},    {0, '.', "0"}};
    for (const Case& c : cases) EXPECT_EQ(formatGeneral(c.x, c.mark), c.text) << c.x;
}

// ---- Delimited text ------------------------------------------------------------

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Hands out its bytes a few at a time, so that every place where a row, a
// quoted field, a CR LF or a character can be cut by the end of a piece is
// met.
class TDribbleSource : public TByteSource {
public:
    explicit TDribbleSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(char* buf, std::size_t n) override {
        n = std::min({n, bytes_.size() - pos_, std::size_t{1} + pos_ % 3});
        std::copy_n(bytes_.data() + pos_, n, buf);
        pos_ += n;
        return n;
    }
    void rewind() override { pos_ = 0; }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

Rows readAll(const std::string& bytes, const TDelimited& rules) {
    TDribbleSource source(bytes);
    TRecordReader reader(source, rules);
    Rows rows;
    std::vector<std::string> fields;
    while (reader.next(fields)) rows.push_back(fields);
    return rows;
}

}  // namespace

TEST(DelimitedText, SplitsAsTheImportAndPasteRulesSay) {
    using S = TImportSeparator;
    const TDelimited tab{S::Tab, true}, comma{S::Comma, true}, blank{S::Whitespace, true}, paste{S::Tab, false};
    struct Case {
        const char* text;
        TDelimited rules;
        Rows rows;
    } cases[] = {
        // The import's separator rules.
        {"a\t\tb", tab, {{"a", "", "b"}}},
        {"1\t2\t", tab, {{"1", "2"}}},
        {"\tx", tab, {{"", "x"}}},
        {"  1   2 \t 3 ", blank, {{"1", "2", "3"}}},
        {"1 , 2", comma, {{"1", " 2"}}},
        {"1,2,", comma, {{"1", "2"}}},  // a final separator adds nothing to the last cell
        {"x\n\ny", tab, {{"x"}, {}, {"y"}}},
        {"a b\tc\r\nd\re\n", tab, {{"a b", "c"}, {"d"}, {"e"}}},
        // Quoted fields: separators, line ends and doubled quotes inside.
        {"\"Smith, J.\",1990,\"a \"\"b\"\"\"", comma, {{"Smith, J.", "1990", "a \"b\""}}},
        {"\"two\nlines\"\t2\n3", tab, {{"two\nlines", "2"}, {"3"}}},
        {"\"New York\"  12", blank, {{"New York", "12"}}},
        {"\"q\"x ,\"kept \",", comma, {{"qx", "kept "}}},
        {"\"open\tx\ny", tab, {{"\"open", "x"}, {"y"}}},  // never closed: an ordinary quote
        {"say \"hi\"\t1", tab, {{"say \"hi\"", "1"}}},    // quotes inside a field mean nothing
        // A blank after each comma, quoted fields included: the quotes still
        // hold the commas inside them, and the blanks go.
        {"\"Smith, J.\", 1.5, \"a, b\"\r\nLee, \"2.5\", \"c\"", comma,
         {{"Smith, J.", " 1.5", "a, b"}, {"Lee", "2.5", "c"}}},
        {"x\t  \"a\tb\" \t1", tab, {{"x", "a\tb", "1"}}},
        {"1, \"open\n2", comma, {{"1", " \"open"}, {"2"}}},  // never closed: the blanks stay
        // Paste takes fields exactly: trailing blanks, a final TAB's empty
        // cell, an empty line as an empty cell.
        {"1,5\t-3,25\r\n.5\t\"a\tb\"\r\n", paste, {{"1,5", "-3,25"}, {".5", "a\tb"}}},
        {"a \t\t\r\n\r\nb", paste, {{"a ", "", ""}, {""}, {"b"}}},
        {"x\ry\nz", paste, {{"x"}, {"y"}, {"z"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitRecords(c.text, c.rules), c.rows) << c.text;
        // The same rows when the text comes a few bytes at a time.
        EXPECT_EQ(readAll(c.text, c.rules), c.rows) << c.text;
    }
}

TEST(DelimitedText, FieldsWrittenForTheImportReadBackAsTheyWere) {
    const std::vector<std::string> cells = {"plain", "a\tb", "\"quoted\"", "two\r\nlines", "trail  ",
                                            " lead", "",     "x,y",        "say \"hi\"", "  \"after blanks\""};
    for (const TDelimited rules : {TDelimited{TImportSeparator::Tab, true}, TDelimited{TImportSeparator::Comma, true},
                                   TDelimited{TImportSeparator::Whitespace, true}}) {
        std::string line;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) line += rules.separator == TImportSeparator::Comma ? ',' : '\t';
            appendField(line, cells[k], rules);
        }
        const Rows back = splitRecords(line + "\r\n", rules);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0], cells) << line;
    }
}

TEST(DelimitedText, TheSeparatorIsGuessedFromTheFirstLines) {
    std::string twentyblanks;
    for (int i = 0; i < 20; ++i) twentyblanks += "a b\n";
    const struct {
        const char* name;
        std::string text;
        bool complete;
        TImportSeparator expected;
    } cases[] = {
        {"commas on every line", "x,a,b\r\nr1,1,2\r\n", true, TImportSeparator::Comma},
        // A stray tab does not decide: the commas split every line.
        {"a stray tab in the names", "x,a\tb\r\nr1,1,2\r\n", true, TImportSeparator::Comma},
        {"a stray tab in a note", "Taxon,Bed,Note\r\nA,3,worn\r\nB,3,two\tvalves\r\nC,4,\r\nD,4,whole\r\n", true,
         TImportSeparator::Comma},
        // A title line above the table decides nothing either.
        {"a title without a comma", "Ammonite counts\nTaxon,Bed,Count\nA,3,12\nB,3,5\n", true,
         TImportSeparator::Comma},
        {"a title of words over names with blanks", "Core 12 counts\nSite A,1\nSite B,2\n", true,
         TImportSeparator::Comma},
        {"a title of words over tabs", "Survey data\nSite\tDepth\tCa\nA\t1.2\t3\nB\t1.5\t4\n", true,
         TImportSeparator::Tab},
        {"blanks between words", "x  a b\n  r1 1,5 2\n", true, TImportSeparator::Whitespace},
        {"a names line without commas", "name depth\nr1 1,5\n", true, TImportSeparator::Whitespace},
        {"one word a line", "12.5\n13\n", true, TImportSeparator::Tab},
        {"semicolons", "x;a;b\nr1;1;2\n", true, TImportSeparator::Tab},
        // Decimal commas between semicolons do not make it comma-separated.
        {"semicolons and decimal commas", "r1;1,5;2,25\nr2;0,5;3,0\n", true, TImportSeparator::Tab},
        {"blanks only around the words", "  12.5  \n13 \n", true, TImportSeparator::Tab},
        {"empty lines are passed over", "\n\nx,a\n   \n\nr1,1\n", true, TImportSeparator::Comma},
        {"an empty text", "", true, TImportSeparator::Tab},
        // The beginning of a file: its last line may be cut before its comma.
        {"a cut last line", "x,a\nr1,1\nr2", false, TImportSeparator::Comma},
        {"a whole last line", "x,a\nr1,1\nr2", true, TImportSeparator::Tab},
        {"a cut first line alone", "x,a", false, TImportSeparator::Comma},
        // Only the first 20 lines that hold anything are looked at.
        {"beyond the twentieth line", twentyblanks + "single\n", true, TImportSeparator::Whitespace},
        {"within the first twenty", twentyblanks.substr(4) + "single\n", true, TImportSeparator::Tab},
        // Quoted fields are single words: a line break inside one starts no
        // line without commas, and a tab, comma or blank inside one
        // separates nothing.
        {"a line break in quotes", "Name,Note\r\n\"A\",\"first\r\nsecond\"\r\n\"B\",\"x\"\r\n", true,
         TImportSeparator::Comma},
        {"a line break after blanks", "Name, Note\r\nA, \"first\nsecond\"\n", true, TImportSeparator::Comma},
        {"a tab in quotes", "Name,Note\n\"A\",\"a\tb\"\n", true, TImportSeparator::Comma},
        {"blanks in quotes", "\"New York\"\n\"Los Angeles\"\n", true, TImportSeparator::Tab},
        {"quotes in a word open nothing", "Name,Size\n5'3\" board,1\nB,2\n", true, TImportSeparator::Comma},
        {"a quote that never closes", "Name,Value\n\"A,1.5\nB\n", true, TImportSeparator::Tab},
    };
    for (const auto& c : cases) EXPECT_EQ(guessSeparator(c.text, c.complete), c.expected) << c.name;
}

TEST(DelimitedText, ASeparatorThatTheChosenOneLeavesInTheCellsIsFound) {
    using S = TImportSeparator;
    const struct {
        const char* text;
        S chosen;
        char separator;  // 0: none
        const char* cell;
    } cases[] = {
        // Semicolons are split by no choice; a cell of the table is shown,
        // cut where the choice cuts it.
        {"Taxon;Count\r\nAmmonites costata;12,5\r\n", S::Comma, ';', "Ammonites costata;12"},
        {"Taxon;Count\r\nAmmonites costata;12,5\r\n", S::Tab, ';', "Ammonites costata;12,5"},
        {"a;b;c\r\n", S::Tab, ';', "a;b;c"},
        // The separator the lines show, when another is chosen.
        {"a,b\n1,2\n", S::Tab, ',', "1,2"},
        {"a,b\n1,2\n", S::Whitespace, ',', "1,2"},
        {"a\tb\n1\t2\n", S::Comma, '\t', "1\t2"},
        {"Survey\na,b\n1,2\n", S::Tab, ',', "1,2"},  // under a title
        // Blanks split at tabs too; the separator chosen leaves nothing.
        {"a\tb\n1\t2\n", S::Whitespace, 0, ""},
        {"a,b\n1,2\n", S::Comma, 0, ""},
        // Blanks inside cells are text, and a comma in one line is no
        // separator.
        {"a b\nc d\n", S::Comma, 0, ""},
        {"12\n13,5\n9\n", S::Tab, 0, ""},
    };
    for (const auto& c : cases) {
        const TLeftSeparator left = separatorLeftInCells(c.text, true, c.chosen);
        EXPECT_EQ(left.separator, c.separator) << c.text;
        EXPECT_EQ(left.cell, c.cell) << c.text;
    }
}

TEST(DelimitedText, ATableSeparatedBySemicolonsIsTold) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"Sample;Depth;Ca\r\nA;0,5;12,3\r\nB;0,7;11\r\n", true},
        {"r1;1,5\nr2;2\n", true},
        {"x;a;b\nr1;1\n", false},                 // one line has fewer fields
        {"Sample,note\nA,wet; sandy\nB,dry; firm\n", false},  // commas beside words
        {"x;a\tb\nr1;1\t2\n", false},            // a tab decides
        {"x,a\nr1,1\n", false},
        {"", false},
        // Quoted names hold any commas and line breaks.
        {"Name;Depth\r\n\"Smith, J.\";0,5\r\n\"two\r\nlines\";0,7\r\n", true},
    };
    for (const auto& c : cases) EXPECT_EQ(semicolonSeparated(c.text, true), c.expected) << c.text;
}

TEST(DelimitedText, ReadsUtf16AndBothEightBitEncodingsInPieces) {
    const TDelimited tab{TImportSeparator::Tab, true};
    // "é\t€" then "𝄞": UTF-16 with byte-order marks, a surrogate pair
    // included, as spreadsheets save "Unicode text".
    const std::string le("\xFF\xFE\xE9\x00\x09\x00\xAC\x20\x0D\x00\x0A\x00\x34\xD8\x1E\xDD", 16);
    const std::string be("\xFE\xFF\x00\xE9\x00\x09\x20\xAC\x00\x0D\x00\x0A\xD8\x34\xDD\x1E", 16);
    const Rows expected = {{"\xC3\xA9", "\xE2\x82\xAC"}, {"\xF0\x9D\x84\x9E"}};
    EXPECT_EQ(readAll(le, tab), expected);
    EXPECT_EQ(readAll(be, tab), expected);
    EXPECT_EQ(decodeText(le), "\xC3\xA9\t\xE2\x82\xAC\r\n\xF0\x9D\x84\x9E");
    EXPECT_EQ(decodeText(std::string("\xFF\xFE\x00\xD8", 4)), "\xEF\xBF\xBD");  // a lone surrogate
    // UTF-8 whose characters straddle the pieces, and Windows-1252.
    EXPECT_EQ(readAll("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\t\xE2\x82\xAC", tab),
              (Rows{{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}));
    EXPECT_EQ(readAll("\xE9t\xE9\t\x80", tab), (Rows{{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}));
}

// A UTF-8 file with a few bytes of another encoding (joined from two
// sources): the UTF-8 stays, those bytes read as Windows-1252, and the
// reader says where; the pieces cut sequences and line ends anywhere.
TEST(DelimitedText, AUtf8FileWithBytesOfAnotherEncodingStaysUtf8AndSaysWhere) {
    const TDelimited tab{TImportSeparator::Tab, true};
    const struct {
        std::string bytes;
        Rows rows;
        long long firstLine, lines;
    } cases[] = {
        {"r\xC3\xA9\r\nZ\xFCrich\r\n", {{"r\xC3\xA9"}, {"Z\xC3\xBCrich"}}, 2, 1},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\r\n\xE9\r\nx\r\n\x80\t\xE9\r\n",
         {{"\xC3\xA9\xC3\xA9\xC3\xA9"}, {"\xC3\xA9"}, {"x"}, {"\xE2\x82\xAC", "\xC3\xA9"}}, 2, 2},
        // Lines that end at a CR alone, and at a LF.
        {"a\xC3\xA9\rb\xC3\xA9\xC3\xA9\rc\xE9\rd\xE9\xE9\r",
         {{"a\xC3\xA9"}, {"b\xC3\xA9\xC3\xA9"}, {"c\xC3\xA9"}, {"d\xC3\xA9\xC3\xA9"}}, 3, 2},
        // A sequence cut by the end of the file.
        {"\xC3\xA9\n\xC3", {{"\xC3\xA9"}, {"\xC3\x83"}}, 2, 1},
        // One encoding throughout: nothing to say. Two Windows-1252
        // letters that happen to form a UTF-8 sequence do not make a file
        // of such letters UTF-8.
        {"Z\xFCrich\r\n\xE9", {{"Z\xC3\xBCrich"}, {"\xC3\xA9"}}, 0, 0},
        {"Z\xFCrich\r\n\xC3\xA9t\xE9\r\n\xE9", {{"Z\xC3\xBCrich"}, {"\xC3\x83\xC2\xA9t\xC3\xA9"}, {"\xC3\xA9"}}, 0, 0},
        {"r\xC3\xA9\r\n\xE2\x82\xAC", {{"r\xC3\xA9"}, {"\xE2\x82\xAC"}}, 0, 0},
    };
    for (const auto& c : cases) {
        TDribbleSource source(c.bytes);
        TRecordReader reader(source, tab);
        Rows rows;
        std::vector<std::string> fields;
        while (reader.next(fields)) rows.push_back(fields);
        EXPECT_EQ(rows, c.rows) << c.bytes;
        EXPECT_EQ(reader.encodingChange().firstLine, c.firstLine) << c.bytes;
        EXPECT_EQ(reader.encodingChange().lines, c.lines) << c.bytes;
        // The import window decodes a file's beginning alike.
        EXPECT_EQ(splitRecords(decodeMixedText(c.bytes, true), tab), c.rows) << c.bytes;
    }
    // The beginning of a file that cuts a character in two is still UTF-8.
    EXPECT_EQ(decodeMixedText("r\xC3\xA9 \xC3", false), "r\xC3\xA9 ");
    EXPECT_EQ(decodeMixedText("r\xC3\xA9 \xC3", true), "r\xC3\xA9 \xC3\x83");
    EXPECT_EQ(decodeMixedText("Z\xFCrich \xC3", false), "Z\xC3\xBCrich \xC3\x83");
}

// A file read as Windows-1252, as most of its bytes beyond ASCII ask, that
// also holds UTF-8 characters: the reader counts them and places the first,
// so that the import can say so, the pieces cutting lines and sequences
// anywhere.
TEST(DelimitedText, Utf8CharactersInAWindows1252FileAreCountedAndPlaced) {
    const struct {
        std::string bytes;
        long long characters, firstLine;
    } cases[] = {
        {"Z\xFCrich\r\n\xC3\xA9t\xE9\r\n\xE9", 1, 2},
        {"a\xE9\rb\xE9\r\n\nc\xC3\xA9\xE9\xE9\r\xC3\xA9", 2, 4},
        // One encoding throughout, or a UTF-8 file that keeps its UTF-8.
        {"Z\xFCrich\r\n\xE9", 0, 0},
        {"r\xC3\xA9\r\nZ\xFCrich\r\n", 0, 0},
    };
    for (const auto& c : cases) {
        TDribbleSource source(c.bytes);
        const TRecordReader reader(source, TDelimited{TImportSeparator::Tab, true});
        EXPECT_EQ(reader.utf8InWindows1252().characters, c.characters) << c.bytes;
        EXPECT_EQ(reader.utf8InWindows1252().firstLine, c.firstLine) << c.bytes;
    }
}

TEST_F(FormatsTest, ImportLaysFieldsFromTheChosenCell) {
    TSheet s = newSheet();
    importText(s, "x,a,b\nr1,1,2\nr2,3,4\n", 3, 2, TImportSeparator::Comma);
    EXPECT_EQ(s.cell(3, 2), "x");
    EXPECT_EQ(s.cell(4, 2), "a");
    EXPECT_EQ(s.cell(5, 2), "b");
    EXPECT_EQ(s.cell(3, 3), "r1");
    EXPECT_EQ(s.cell(5, 4), "4");
    EXPECT_EQ(s.rowCount(), 5);  // row 4 is the last
    EXPECT_EQ(s.cell(6, 2), "3");  // untouched columns are named by number
    EXPECT_EQ(s.cell(0, 0), "");

    // Only data cells, and a line wider than the sheet.
    TSheet t = newSheet();
    std::string wide = "1";
    for (int k = 2; k <= 40; ++k) wide += "\t" + std::to_string(k);
    importText(t, wide + "\n5\n", 4, 3, TImportSeparator::Tab);
    EXPECT_EQ(t.colCount(), 44);  // 40 fields from column 4
    EXPECT_EQ(t.cell(43, 3), "40");
    EXPECT_EQ(t.cell(43, 2), "40");  // added columns are named by number
    EXPECT_EQ(t.cell(43, 1), "-");
    EXPECT_EQ(t.cell(3, 4), "2");
    EXPECT_EQ(t.cell(4, 4), "5");
}

// A first line one field shorter than every line below names the data
// columns only, as R writes a table with row names (write.table(d)); names
// are laid over the data then, and only then.
TEST_F(FormatsTest, ImportLaysAHeaderOneFieldShortOverTheDataColumns) {
    struct Case {
        const char* what;
        const char* text;
        TImportSeparator sep;
        int firstcol, firstrow;
        // Cells (3, 2), (4, 2), (5, 2) and (4, 3) afterwards.
        const char *corner, *name4, *name5, *data4;
    } cases[] = {
        {"R's write.table", "\"len\" \"wid\"\n\"1\" 9.37 1.5\n\"2\" 10.18 NA\n", TImportSeparator::Whitespace, 3, 2, "",
         "len", "wid", "9.37"},
        {"commas, an empty line", "len,wid\n1,9.37,1.5\n\n2,10.18,2\n", TImportSeparator::Comma, 3, 2, "", "len", "wid",
         "9.37"},
        {"header as wide as the data", "x,len,wid\n1,9.37,1.5\n", TImportSeparator::Comma, 3, 2, "x", "len", "wid",
         "9.37"},
        {"one line only one field longer", "len,wid\n1,9.37,1.5\n2,10.18\n", TImportSeparator::Comma, 3, 2, "len",
         "wid", "2", "9.37"},
        {"no row names chosen", "len,wid\n9.37,1.5,7\n", TImportSeparator::Comma, 4, 2, "", "len", "wid", "9.37"},
    };
    for (const Case& c : cases) {
        TSheet s = newSheet();
        importText(s, c.text, c.firstcol, c.firstrow, c.sep);
        EXPECT_EQ(s.cell(3, 2), c.corner) << c.what;
        EXPECT_EQ(s.cell(4, 2), c.name4) << c.what;
        EXPECT_EQ(s.cell(5, 2), c.name5) << c.what;
        EXPECT_EQ(s.cell(4, 3), c.data4) << c.what;
    }
}

TEST_F(FormatsTest, ImportRefusesATextTooLargeForAnySheetBeforeTheSheetGrows) {
    // One line of more fields than a sheet has columns, and a short file
    // whose lines would make a sheet of tens of millions of cells.
    std::string wide;
    for (long long k = 0; k <= kMaxSheetColumns; ++k) wide += "1,";
    const std::string tall = std::string(200000, ',') + "\n" + std::string(300000, '\n');
    struct Case {
        std::string text;
        TImportSeparator sep;
        const char* message;
    } cases[] = {
        {wide, TImportSeparator::Comma,
         "The file is too large for the data sheet. One of its lines holds more than the 1,000,000 columns a sheet "
         "holds."},
        // Refused at the row where the table passes 64 cells for each byte
        // of the file, so it names the part counted.
        {tall, TImportSeparator::Comma,
         "The file is too large for the data sheet. Its table of at least 157 rows and 199,999 columns needs "
         "32,000,480 cells, far more than the file fills: a file of its size may ask for at most 32,000,064."},
    };
    const test::TCellLimit limit(100'000'000);
    for (const Case& c : cases) {
        TSheet s = newSheet();
        const TSheet before = s;
        try {
            importText(s, c.text, 3, 2, c.sep);
            ADD_FAILURE() << "accepted";
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(s.rowCount(), before.rowCount());
        EXPECT_EQ(s.colCount(), before.colCount());
    }
}

// Two lines of a million fields: the names, and one row of 999,999 data
// columns, which is no wider than a sheet. What the sheet lacks is cells,
// and the message names the whole table: the file ends at the line that
// passes the limit.
TEST_F(FormatsTest, ATableRefusedForItsSizeIsNamedByItsRealSize) {
    std::string line = "1";
    for (long long k = 1; k < 1'000'000; ++k) line += ",1";
    const test::TCellLimit limit(1'000'000);
    TSheet s = newSheet();
    const TSheet before = s;
    try {
        importText(s, line + "\n" + line + "\n", 3, 2, TImportSeparator::Comma);
        ADD_FAILURE() << "accepted";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "The file is too large for the data sheet. Its table of 1 row and 999,999 columns "
                               "needs 4,000,012 cells with the attribute rows and columns; the sheet holds at most "
                               "1,000,000 cells on this machine.");
    }
    EXPECT_EQ(s.colCount(), before.colCount());
}

// A workbook import reads the first sheet and names the others; a
// workbook of a hundred sheets is told by its first few.
TEST(WorkbookSheets, TheSheetsLeftOutAreNamed) {
    EXPECT_EQ(furtherSheetsNotice({{"Data"}}), "");
    EXPECT_EQ(furtherSheetsNotice({{"Counts", "Notes", "Plots"}}),
              "The workbook holds 3 sheets, and only the first, \"Counts\", was imported: \"Notes\" and \"Plots\" "
              "were left out. To open another sheet, save it as a workbook of its own or move it to the front in a "
              "spreadsheet program.");
    std::vector<std::string> many;
    for (char c = 'A'; c <= 'M'; ++c) many.emplace_back(1, c);
    EXPECT_EQ(furtherSheetsNotice({many}),
              "The workbook holds 13 sheets, and only the first, \"A\", was imported: \"B\", \"C\", \"D\", \"E\", "
              "\"F\", \"G\", \"H\", \"I\", \"J\", \"K\" and 2 more were left out. To open another sheet, save it as "
              "a workbook of its own or move it to the front in a spreadsheet program.");
}

// ---- Tag tokens -----------------------------------------------------------------

TEST(TagTokens, WordsQuotesTheClosingMarkAndEndOfLine) {
    const std::string line = "<x 12,5  \"two words\" >";
    std::size_t pos = 2;
    setLocaleDecimalSeparator('.');
    EXPECT_EQ(nextoken(line, pos, true), "12.5");
    EXPECT_EQ(pos, 7u);
    bool quoted = false;
    EXPECT_EQ(nextoken(line, pos, false, &quoted), "two words");
    EXPECT_TRUE(quoted);
    EXPECT_EQ(nextoken(line, pos, false), ">");
    EXPECT_EQ(nextoken(line, pos, false), ">");  // stays on the mark
    std::size_t p2 = 0;
    EXPECT_THROW(nextoken("<tag abc", p2 = 5, false), StelkError);
    std::size_t p3 = 0;
    EXPECT_THROW(nextoken("<x \"open", p3 = 2, false), StelkError);
    setLocaleDecimalSeparator(',');
    std::size_t p4 = 0;
    EXPECT_EQ(nextoken("1.5 >", p4, true), "1,5");
    setLocaleDecimalSeparator('\0');
}

// ---- Native file ----------------------------------------------------------------

TEST_F(FormatsTest, ReadsEveryTagLineOfAHandWrittenNativeFile) {
    const std::string bytes = fixture("native_full.dat");
    ASSERT_TRUE(isstelkfile(bytes));
    ASSERT_FALSE(isoldstelkfile(bytes));
    TSheet s = newSheet();
    TDocumentParts parts;
    parts.decimalsep = 0;
    TReadReport report;
    ASSERT_EQ(readstelkfile(bytes, s, parts, report), 0);

    EXPECT_EQ(s.rowCount(), 40);  // 5 body lines, at least 40 rows
    EXPECT_EQ(s.cell(5, 1), "Group");
    EXPECT_EQ(s.cell(4, 2), "Length");
    EXPECT_EQ(s.cell(3, 3), "Sp\xC3\xA9""cimen 1");  // Windows-1252 e acute
    EXPECT_EQ(s.cell(6, 3), "\xC3\xB8ksnes");
    EXPECT_EQ(s.cell(4, 3), "1,5");   // cells keep the text as typed
    EXPECT_EQ(s.cell(6, 4), "x");     // a quoted cell is unquoted
    EXPECT_EQ(s.cell(6, 5), ".5");    // quoted, so the leading point stays
    EXPECT_EQ(s.cell(1, 4), "#FF00FF00");
    EXPECT_EQ(s.cell(2, 4), "Fill triang");
    EXPECT_EQ(s.cell(7, 2), "D");     // beyond the file, the defaults stay
    EXPECT_EQ(s.cell(3, 6), "4");     // short files get their default rows
    EXPECT_EQ(s.cell(3, 39), "37");

    EXPECT_TRUE(report.imageread[3]);
    EXPECT_EQ(parts.imagenames[3], "C:\\nowhere\\missing.bmp");
    EXPECT_EQ(parts.decimalsindex, 2);
    EXPECT_EQ(parts.decimalsep, 1);
    ASSERT_EQ(parts.chartlines.size(), 2u);
    EXPECT_EQ(parts.chartlines[1], "<stratpanel 120 \"Panel \xC3\xA9\" 0 1 2 0 -1 0 0  >");
    ASSERT_EQ(parts.landmarkpolygons.size(), 2u);
    // Three data columns hold one landmark at the most.
    EXPECT_EQ(parts.landmarkpolygons[0], (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(parts.landmarkpolygons[1], (std::vector<int>{1, 1}));
    EXPECT_EQ(s.colWidth(4), 80);
    EXPECT_EQ(s.colWidth(5), 120);
    EXPECT_EQ(s.colWidth(6), 0);

    ASSERT_EQ(parts.trees.size(), 1u);
    std::vector<std::string> l;
    leaves(parts.trees[0]->root, l);
    EXPECT_EQ(l, (std::vector<std::string>{"1:Sp\xC3\xA9""cimen 1:1.5", "2:B:2", "3:C:3"}));
    EXPECT_EQ(parts.trees[0]->root->left->branchlength, 0.5);
    EXPECT_EQ(parts.trees[0]->length, 0);
    EXPECT_TRUE(report.messages.empty());
}

TEST_F(FormatsTest, NativeFileRoundTripKeepsEveryCellTagAndTree) {
    TSheet s = newSheet();
    s.setCell(5, 1, "Group");
    s.setCell(6, 1, "String");
    s.setCell(4, 2, "Length (mm)");
    s.setCell(5, 2, "");  // an unnamed column stays unnamed
    s.setCell(1, 3, "Red");
    s.setCell(2, 3, "Image 2");
    s.setCell(3, 3, "Homo sapiens");  // a leaf name with a blank
    s.setCell(3, 4, "\xC3\xA9t\xC3\xA9");
    s.setCell(3, 5, "(");
    s.setCell(4, 3, ".5");
    s.setCell(4, 4, "\"quoted\"");
    s.setCell(5, 4, "2");
    s.setCell(6, 5, "\xE4\xB8\xAD");  // needs UTF-8
    s.setCell(7, 6, "..");
    s.setColWidth(5, 133);
    s.setColWidth(6, 0);

    TDocumentParts parts;
    parts.imagenames[2] = "C:\\pics\\m\xC3\xB8nster.png";
    parts.decimalsindex = 3;
    parts.decimalsep = 2;
    parts.chartlines = {"<stratchart 600 0 100 0 \"Arial\" 9 5 >", "<stratpanel 100 \"\" 0 1 1 0 0 0 0  >"};
    parts.landmarkpolygons = {{1, 2, 1}, {2}};
    auto tree = std::make_shared<treeT>();
    tree->root = newtreenode(0, 0);
    tree->root->branchlength = 1;
    nodeP in = newtreenode(0, 0), a = newtreenode(1, 0), b = newtreenode(2, 0), c = newtreenode(3, 0);
    tree->root->left = in;
    tree->root->right = c;
    in->left = a;
    in->right = b;
    in->parent = c->parent = tree->root;
    a->parent = b->parent = in;
    a->branchlength = 0.123456789;
    b->branchlength = 2;
    c->branchlength = 1e-7;
    in->branchlength = 0.5;
    parts.trees = {tree};

    int maxrow = 0, maxcol = 0;
    form->mainGrid->sheet() = s;
    form->boundgrid(1, maxrow, maxcol);
    const std::string bytes = encodeText(stelkFileText(s, maxrow, maxcol, parts));
    EXPECT_EQ(bytes.substr(0, 2), ":\t");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);

    TSheet r = newSheet();
    TDocumentParts back;
    TReadReport report;
    ASSERT_EQ(readstelkfile(bytes, r, back, report), 0);
    for (int row = 1; row <= maxrow; ++row)
        for (int col = 1; col <= maxcol; ++col)
            if (row != 1 || col > 3) {
                EXPECT_EQ(r.cell(col, row), s.cell(col, row)) << col << "," << row;
            }
    for (int col = 4; col <= maxcol; ++col) EXPECT_EQ(r.colWidth(col), s.colWidth(col));
    EXPECT_EQ(back.imagenames, parts.imagenames);
    EXPECT_EQ(back.decimalsindex, 3);
    EXPECT_EQ(back.decimalsep, 2);
    EXPECT_EQ(back.chartlines, parts.chartlines);
    EXPECT_EQ(back.landmarkpolygons, parts.landmarkpolygons);
    ASSERT_EQ(back.trees.size(), 1u);
    EXPECT_EQ(nexusText(r, back.trees[0]), "((1:0.123456789,2:2):0.5,3:1E-07):1");
    std::vector<std::string> l;
    leaves(back.trees[0]->root, l);
    EXPECT_EQ(l[0], "1:Homo sapiens:0.123456789");
    EXPECT_EQ(l[2], "3:(:1E-07");
    EXPECT_TRUE(report.messages.empty());
}

// The reader says how much of a large file it has read for good, so that
// the caller can give that memory back while the sheet grows: bytes it has
// let go never matter again. Overwritten as soon as they are let go, the
// file still gives the same sheet, trees and polygons, in Windows-1252 as
// in UTF-8; and what is let go never reaches the tag lines.
TEST_F(FormatsTest, BytesTheNativeReaderLetsGoAreNeverReadAgain) {
    for (const std::string& mark : {std::string("\xC3\xA9"), std::string("\xE9")}) {
        std::string text = ":\t-\t-\t-\tGroup\t\r\nName\t\t\tName\tA\tB\t\r\n";
        constexpr int kRows = 20000;
        for (int r = 1; r <= kRows; ++r)
            text += "Black\tDot\tr" + mark + std::to_string(r) + "\t" + std::to_string(r * 3) + "\t\"q" + std::to_string(r) +
                    "\"\t\r\n";
        const std::size_t tags = text.size();
        text += "<colwidths 90 100 >\r\n<polygon 1 2 >\r\n<tree 1 = ( r" + mark + "1 : 1  r" + mark +
                "19999 : 2  ) : 1  >\r\n";
        const auto read = [&](std::string bytes, bool letgo, std::size_t* last) {
            TSheet s = newSheet();
            TDocumentParts parts;
            TReadReport report;
            std::size_t before = 0;
            const auto used = [&](std::size_t upto) {
                EXPECT_GE(upto, before);
                EXPECT_LE(upto, tags);
                std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(before), bytes.begin() + static_cast<std::ptrdiff_t>(upto), '\t');
                before = upto;
            };
            EXPECT_EQ(readstelkfile(bytes, s, parts, report, letgo ? used : std::function<void(std::size_t)>()), 0);
            if (last) *last = before;
            std::vector<std::string> names;
            if (!parts.trees.empty()) leaves(parts.trees.front()->root, names);
            std::string polygons;
            for (const auto& p : parts.landmarkpolygons) polygons += std::to_string(p.size());
            return stelk::test::sheetdump(s) + "|" + testing::PrintToString(names) + "|" + polygons;
        };
        std::size_t last = 0;
        const std::string whole = read(text, false, nullptr);
        EXPECT_EQ(read(text, true, &last), whole);
        const bool utf8 = mark.size() == 2;
        // UTF-8 is read where it lies; the decoded copy of a Windows-1252
        // file is the reader's own.
        if (utf8)
            EXPECT_GT(last, tags / 2);
        else
            EXPECT_EQ(last, 0u);
        EXPECT_NE(whole.find("\"r\xC3\xA9" "19999\""), std::string::npos);
    }
}

TEST_F(FormatsTest, EmptyDataAreaStillWritesANativeFileWithItsTrees) {
    TSheet s = newSheet();
    s.setCell(3, 3, "A");
    s.setCell(3, 4, "B");
    TDocumentParts parts;
    auto tree = std::make_shared<treeT>();
    tree->root = newtreenode(0, 0);
    tree->root->left = newtreenode(1, 0);
    tree->root->right = newtreenode(2, 0);
    tree->root->left->parent = tree->root->right->parent = tree->root;
    parts.trees = {tree};
    const std::string text = stelkFileText(s, 0, 0, parts);
    EXPECT_TRUE(isstelkfile(text));
    EXPECT_EQ(text.find("<colwidths"), std::string::npos);
    EXPECT_NE(text.find("<tree 1 = ( A : 0  B : 0 ) : 0  >\r\n"), std::string::npos);

    TSheet r = newSheet();
    TDocumentParts back;
    TReadReport report;
    readstelkfile(text, r, back, report);
    ASSERT_EQ(back.trees.size(), 1u);
    EXPECT_EQ(back.trees[0]->root->left->taxon, 1);
    EXPECT_EQ(back.trees[0]->root->right->leafname, "B");
    EXPECT_TRUE(report.messages.empty());
}

TEST_F(FormatsTest, NativeReaderRefusesBrokenTagLinesAndReportsUnknownLeaves) {
    const char* broken[] = {":\t\r\n<image 9>x.bmp\r\n", ":\t\r\n<decimals>two\r\n",
                            ":\t\r\n<polygon 1 2\r\n", ":\t\r\n<colwidths 80 x >\r\n",
                            ":\t\r\n<stratchart 600 0 100 0 \"Arial\" nine 5 >\r\n", ":\t\r\n<tree 1 = ( A : 1\r\n"};
    for (const char* text : broken) {
        TSheet s = newSheet();
        TDocumentParts parts;
        TReadReport report;
        EXPECT_THROW(readstelkfile(text, s, parts, report), StelkError) << text;
    }
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    readstelkfile(":\t\r\n<tree 1 = ( Nobody : 1  7 : 1  ) : 1  >\r\n<stratpanel 1 \"\" 0 0 0 0 0 0 0  >\r\n", s,
                  parts, report);
    EXPECT_EQ(report.messages, (std::vector<std::string>{"Error in tree: Unknown taxon Nobody"}));
    EXPECT_EQ(parts.trees[0]->root->left->taxon, -1);
    EXPECT_EQ(parts.trees[0]->root->right->taxon, 7);
    EXPECT_TRUE(parts.chartlines.empty());  // a panel without its chart is dropped
}

TEST_F(FormatsTest, ReadsTheOlderNativeVariant) {
    const std::string bytes = fixture("native_old.dat");
    ASSERT_TRUE(isoldstelkfile(bytes));
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    readoldstelkfile(bytes, s, parts, report);
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.cell(4, 2), "Length");
    EXPECT_EQ(s.cell(4, 1), "Ordinal");
    EXPECT_EQ(s.cell(5, 2), "Present");
    EXPECT_EQ(s.cell(5, 1), "Binary");
    EXPECT_EQ(s.cell(6, 2), "Plain");
    EXPECT_EQ(s.cell(3, 3), "alpha");
    EXPECT_EQ(s.cell(2, 3), "Square");
    EXPECT_EQ(s.cell(1, 3), "Blue");
    EXPECT_EQ(s.cell(3, 4), "beta");
    EXPECT_EQ(s.cell(2, 4), "Fill triang");
    EXPECT_EQ(s.cell(1, 4), "Yellow");
    EXPECT_EQ(s.cell(6, 4), "two words");
    EXPECT_EQ(s.cell(4, 3), "1.5");
    EXPECT_EQ(s.cell(3, 5), "gamma");
    EXPECT_EQ(s.cell(5, 5), "");  // "." is an empty cell
    EXPECT_EQ(s.cell(6, 5), "z");
}

// ---- NEXUS ------------------------------------------------------------------------

TEST_F(FormatsTest, NexusInterleavedMatrixWithCommentsQuotesAndTranslate) {
    const std::string bytes = fixture("nexus_interleaved.nex");
    ASSERT_TRUE(isnexusFile(bytes));
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    ASSERT_EQ(ReadNexusFile(bytes, s, parts, report), 0);
    EXPECT_EQ(s.cell(3, 3), "Homo sapiens");
    EXPECT_EQ(s.cell(3, 4), "Pan");
    const char* rows[3][6] = {{"0", "1", "0", "1", "1", "0"},
                              {"1", "?", "1", "0", "0", "1"},
                              {"(01)", "1", "0", "1", "1", "1"}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(s.cell(4 + k, 3 + i), rows[i][k]) << i << "," << k;
    EXPECT_EQ(s.cell(10, 3), "");
    EXPECT_TRUE(report.translateread);
    EXPECT_EQ(report.translatenames.at(1), "Homo sapiens");
    EXPECT_EQ(report.messages, (std::vector<std::string>{"Polymorphisms not supported"}));

    ASSERT_EQ(parts.trees.size(), 2u);
    std::vector<std::string> l;
    leaves(parts.trees[0]->root, l);
    EXPECT_EQ(l, (std::vector<std::string>{"1:Homo sapiens:1", "2:Pan:2", "3:Gorilla:3"}));
    EXPECT_EQ(parts.trees[0]->root->left->branchlength, 0.5);
    EXPECT_EQ(parts.trees[0]->root->branchlength, 1.0);
    EXPECT_EQ(nexusText(s, parts.trees[1]), "(3:1,(1:1,2:1):1):1");
}

TEST_F(FormatsTest, NexusContinuousMatrixAndPolytomy) {
    const std::string bytes = fixture("nexus_polytomy.nex");
    ASSERT_TRUE(isnexusFile(bytes));  // "#nexus" in lower case
    TSheet s = newSheet();
    TDocumentParts parts;
    parts.trees.push_back(std::make_shared<treeT>());  // replaced by the TREES block
    TReadReport report;
    ASSERT_EQ(ReadNexusFile(bytes, s, parts, report), 0);
    EXPECT_EQ(s.cell(4, 2), "body_size");
    EXPECT_EQ(s.cell(4, 3), "1.5");
    EXPECT_EQ(s.cell(6, 3), "?");
    EXPECT_EQ(s.cell(4, 4), "3.25");
    EXPECT_EQ(s.cell(6, 5), "8");
    EXPECT_EQ(report.messages, (std::vector<std::string>{"Polytomies not supported"}));
    EXPECT_TRUE(parts.trees.empty());

    // A ";" right after the last value ends the matrix, and the blocks after
    // it are read.
    TSheet t = newSheet();
    TDocumentParts p;
    TReadReport r;
    ASSERT_EQ(ReadNexusFile("#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=continuous; matrix\n"
                            "A 1 2\nB 3.5 4;\nend;\nbegin trees; tree t = (1,2);\nend;\n",
                            t, p, r),
              0);
    EXPECT_EQ(t.cell(5, 4), "4");
    EXPECT_EQ(p.trees.size(), 1u);
}

TEST_F(FormatsTest, NexusTranslateWithOrWithoutCommasAndLaterTreeBlocksReplace) {
    auto read = [this](const std::string& text, TDocumentParts& parts) {
        TSheet s = newSheet();
        TReadReport report;
        ReadNexusFile(text, s, parts, report);
        return report;
    };
    const std::string head = "#NEXUS\nbegin trees;\n";
    TDocumentParts p1, p2;
    TReadReport r1 = read(head + "translate 1 X, 2 'Y z', 3 W;\ntree t = ((1,2),3);\nend;\n", p1);
    TReadReport r2 = read(head + "translate 1 X 2 'Y z' 3 W;\ntree t = ((1,2),3);\nend;\n", p2);
    EXPECT_EQ(r1.translatenames, r2.translatenames);
    EXPECT_EQ(r1.translatenames.at(2), "Y z");
    ASSERT_EQ(p1.trees.size(), 1u);
    EXPECT_EQ(p1.trees[0]->root->left->right->leafname, "Y z");
    EXPECT_EQ(p1.trees[0]->root->left->right->taxon, 2);

    TDocumentParts p3;
    read("#NEXUS\nbegin trees; tree a = (1,2); tree b = (2,1); end;\nbegin trees; tree c = (1,(2,3)); end;\n", p3);
    ASSERT_EQ(p3.trees.size(), 1u);
    EXPECT_EQ(p3.trees[0]->root->right->left->taxon, 2);
}

TEST_F(FormatsTest, NexusMissingMarkAndBrokenNumbers) {
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    ReadNexusFile("#NEXUS\nbegin data; dimensions ntax=1 nchar=3; format missing=-; matrix\nA 0-1\n;\nend;\n", s,
                  parts, report);
    EXPECT_EQ(s.cell(5, 3), "?");
    EXPECT_EQ(s.cell(6, 3), "1");

    const struct {
        const char* text;
        const char* message;
    } broken[] = {
        {"#NEXUS\nbegin data; dimensions ntax=x; end;", "Line 2: 'x' is not a whole number."},
        {"#NEXUS\nbegin data; format interleave;\nmatrix A 01\n;\nend;",
         "Line 3: an interleaved matrix needs a positive NTAX before it."},
        {"#NEXUS\nbegin trees; tree t = (1:1,2:zz); end;", "Line 2: 'zz' is not a number."},
        {"#NEXUS\nbegin trees; tree t = (A:1,2:3); end;", "Line 2: 'A' is not a whole number."},
        {"#NEXUS\nbegin trees; translate 12345 A; end;", "Line 2: '12345' is not a taxon number from 0 to 9999."}};
    for (const auto& b : broken) {
        TSheet t = newSheet();
        TDocumentParts p;
        TReadReport r;
        try {
            ReadNexusFile(b.text, t, p, r);
            ADD_FAILURE() << b.text;
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), b.message);
        }
    }
}

TEST_F(FormatsTest, NexusFaultsThatWouldLoseDataAreRefusedNamingTheirLine) {
    const std::string deep = "#NEXUS\nbegin trees; tree t = " + std::string(100000, '(') + "1";
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"#NEXUS [ never closed\nbegin data;", "Line 1: a comment begins with '[' and is never closed."},
        {"#NEXUS\nbegin taxa; taxlabels X 'open\n;", "Line 2: a quoted word is never closed."},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=2; matrix\nA 0]\nB 10\n;\nend;",
         "Line 3: a ']' closes no comment."},
        {"#NEXUS\nbegin data; dimensions ntax=2000000000 nchar=2000000000; matrix A 0",
         "Line 2: NTAX=2000000000 promises 2000000000 taxa, more than the file holds."},
        {"#NEXUS\nbegin data; dimensions ntax=3 nchar=2; matrix\nA 01\nB 1",
         "Line 4: the file ends inside the matrix."},
        {"#NEXUS\nbegin trees;\ntree t = ((1,2),3;\nend;", "Line 3: the tree has a '(' without its ')'."},
        {"#NEXUS\nbegin trees;\ntree t = (1,2));\nend;", "Line 3: the tree has a ')' too many."},
        {"#NEXUS\nbegin trees;\ntree t = (1,);\nend;", "Line 3: the tree has a ')' where a branch should be."},
        {"#NEXUS\nbegin trees;\ntree t = ((1,2)", "Line 3: the file ends inside a tree."},
        {"#NEXUS\nbegin trees;\ntree t = (1:zz,2);", "Line 3: 'zz' is not a number."},
        {deep, "Line 2: the tree is nested too deeply."},
        // Matrices that hold other counts than their dimensions promise.
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format interleave; matrix\nA 01\nB 10\nB 11\nA 00\n;",
         "Line 5: taxon 'B' stands where the first block of the matrix has 'A'."},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format interleave; matrix\nA 01\nB 10\nA 11\n;",
         "Line 6: the last block of the matrix holds 1 of the 2 taxa that NTAX promises."},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=4; format interleave; matrix\nA 01\nB 10\n;",
         "Line 5: the matrix holds 2 of the 4 characters that NCHAR promises."},
        {"#NEXUS\nbegin data; dimensions ntax=2; matrix\nA 01\nB 10\n;", "Line 3: a matrix needs a positive NCHAR before it."},
        {"#NEXUS\nbegin data; dimensions ntax=1 nchar=3; charlabels a b; matrix A 012;",
         "Line 2: CHARLABELS names 2 of the 3 characters that NCHAR promises."},
        {"#NEXUS\nbegin characters; dimensions nchar=99999; end;",
         "Line 2: NCHAR=99999 promises 99999 characters, more than the file holds."},
        {"#NEXUS\nbegin data; dimensions ntax=2 nchar=-1; end;", "Line 2: 'NCHAR=-1' is not a number of characters."},
    };
    for (const auto& c : cases) {
        TSheet t = newSheet();
        TDocumentParts p;
        TReadReport r;
        try {
            ReadNexusFile(c.text, t, p, r);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 80);
        } catch (const StelkError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text.substr(0, 80);
        }
    }
    // The Nexus test still recognises a file whose first comment is broken,
    // so that the reader can say what is wrong with it.
    EXPECT_TRUE(isnexusFile("#NEXUS\n" + std::string(1000, '[')));
}

// A ladder tree nested as deeply as the readers allow is read, written and
// read back in both dialects, on the interface thread's stack, with one
// level more refused; each level of the recursive readers and the writer
// once held so much of the stack (several kilobytes in sanitizer builds)
// that the deepest tree allowed overflowed it.
TEST_F(FormatsTest, TreesNestedToTheDeepestLevelAllowedReadAndWriteInBothDialects) {
    auto ladder = [](int levels) {
        std::string t;
        for (int i = 1; i < levels; ++i) t += "(1:0.5,";
        t += "(1,2)";
        return t + std::string(static_cast<std::size_t>(levels - 1), ')');
    };
    auto depth = [](const nodeT* n) {
        int d = 0;
        for (; n->right; n = n->right) ++d;
        return d;
    };
    const int deepest = 5000;
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    ReadNexusFile("#NEXUS\nbegin trees; tree t = " + ladder(deepest) + ";\nend;\n", s, parts, report);
    ASSERT_EQ(parts.trees.size(), 1u);
    EXPECT_EQ(depth(parts.trees[0]->root), deepest);
    const std::string written = nexusText(s, parts.trees[0]);
    EXPECT_EQ(written.substr(0, 24), "(1:0.5,(1:0.5,(1:0.5,(1:");
    EXPECT_EQ(std::count(written.begin(), written.end(), '('), deepest);

    int maxrow = 0, maxcol = 0;
    form->mainGrid->sheet() = s;
    form->boundgrid(1, maxrow, maxcol);
    const std::string bytes = encodeText(stelkFileText(s, maxrow, maxcol, parts));
    TSheet r = newSheet();
    TDocumentParts back;
    TReadReport backreport;
    ASSERT_EQ(readstelkfile(bytes, r, back, backreport), 0);
    ASSERT_EQ(back.trees.size(), 1u);
    EXPECT_EQ(depth(back.trees[0]->root), deepest);
    EXPECT_EQ(nexusText(r, back.trees[0]), written);

    TSheet t = newSheet();
    TDocumentParts p;
    TReadReport rr;
    try {
        ReadNexusFile("#NEXUS\nbegin trees; tree t = " + ladder(deepest + 1) + ";\nend;\n", t, p, rr);
        ADD_FAILURE() << "a tree one level too deep was accepted";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Line 2: the tree is nested too deeply.");
    }
}

TEST_F(FormatsTest, NexusCommentsInsideTheMatrixAreSkippedAndBlankSeparatedPolytomiesNoticed) {
    TSheet s = newSheet();
    TDocumentParts parts;
    TReadReport report;
    ReadNexusFile(
        "#NEXUS\nbegin data; dimensions ntax=2 nchar=3; matrix\nA 0[a note]11\nB [x] 1 0 [y]0\n;\nend;\n"
        "begin trees; tree t = (1 2 3); end;\n",
        s, parts, report);
    EXPECT_EQ(s.cell(4, 3) + s.cell(5, 3) + s.cell(6, 3), "011");
    EXPECT_EQ(s.cell(4, 4) + s.cell(5, 4) + s.cell(6, 4), "100");
    EXPECT_TRUE(parts.trees.empty());
    EXPECT_EQ(report.messages, std::vector<std::string>{"Polytomies not supported"});
}

TEST_F(FormatsTest, TreeLengthsWrittenUnderACommaLocaleReadUnderAPointLocale) {
    TSheet s = newSheet();
    s.setCell(3, 3, "A");
    s.setCell(3, 4, "B");
    TDocumentParts parts;
    auto tree = std::make_shared<treeT>();
    tree->root = newtreenode(0, 0);
    tree->root->left = newtreenode(1, 0);
    tree->root->right = newtreenode(2, 0);
    tree->root->left->parent = tree->root->right->parent = tree->root;
    tree->root->left->branchlength = 0.25;
    tree->root->right->branchlength = 1.5e-9;
    parts.trees = {tree};
    setLocaleDecimalSeparator(',');
    const std::string text = stelkFileText(s, 0, 0, parts);
    EXPECT_NE(text.find("( A : 0,25  B : 1,5E-09 ) : 0  >"), std::string::npos);
    setLocaleDecimalSeparator('.');
    TSheet r = newSheet();
    TDocumentParts back;
    TReadReport report;
    readstelkfile(text, r, back, report);
    ASSERT_EQ(back.trees.size(), 1u);
    EXPECT_EQ(back.trees[0]->root->left->branchlength, 0.25);
    EXPECT_EQ(back.trees[0]->root->right->branchlength, 1.5e-9);
}
