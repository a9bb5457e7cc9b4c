// Binary workbooks that would make FreeXL read beyond a record or beyond
// its own buffers are refused before FreeXL is handed them: the refusal
// comes from the check that runs without FreeXL. Each case is the fixture
// xlwt_types.xls (tests/data/workbooks_dates.py) with a few bytes changed,
// beside a like change that the check lets through, whose cells are read.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <functional>
#include <string>

#include "app/formats/excel.h"
#include "app/formats/xlsreader.h"
#include "platform/sheetmodel.h"
#include "numlib/nlmessage.h"

using namespace stelk::formats;

namespace {

// The fixture's workbook stream fills sectors 0 to 7, from byte 512 on; the
// directory is sector 9, the allocation table sector 8.
constexpr int kStream = 512;
constexpr int kDirectory = 512 + 9 * 512;
constexpr int kWorkbookEntry = kDirectory + 128;
const std::string kDamaged = "The workbook is damaged and cannot be read.";

QByteArray fixture() {
    QFile f(QString(STELK_TEST_DATA) + "/xlwt_types.xls");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void put16(QByteArray& b, int at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

void put32(QByteArray& b, int at, unsigned v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The file offset of the nth record of that type in the workbook stream.
int record(const QByteArray& b, unsigned type, int nth = 0) {
    for (int at = kStream;;) {
        const unsigned t = static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
        const int length = static_cast<unsigned char>(b[at + 2]) | static_cast<unsigned char>(b[at + 3]) << 8;
        if (t == type && nth-- == 0) return at;
        at += 4 + length;
    }
}

// A directory entry renamed (UTF-16, with its nul).
void rename(QByteArray& b, int entry, const std::string& name) {
    for (int k = 0; k < 64; ++k) b[entry + k] = 0;
    for (std::size_t k = 0; k < name.size(); ++k) put16(b, entry + 2 * static_cast<int>(k), name[k]);
    put16(b, entry + 0x40, static_cast<unsigned>(2 * (name.size() + 1)));
}

constexpr unsigned kLabelSst = 0x00FD, kFormat = 0x041E, kSst = 0x00FC, kEof = 0x000A;

// The first shared-string cell (10 bytes: row 0, column 1) made a text cell
// of that many one-byte characters, the first of them 'x', the record's
// last byte.
void asTextCell(QByteArray& b, unsigned chars) {
    const int at = record(b, kLabelSst);
    put16(b, at, 0x0204);
    put16(b, at + 4 + 6, chars);
    b[at + 4 + 8] = 0;
    b[at + 4 + 9] = 'x';
}

unsigned get32(const QByteArray& b, int at) {
    unsigned v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}

// The eighth shared string, "Zoë €" in two-byte characters (the text of
// cell E3), split after its second character, set to second, between the
// table and a continuation record whose text begins with third. The
// records after it move on by the five bytes of the continuation's head and
// option byte, taken from the stream's padding, and the sheets' offsets
// with them.
void splitEighthString(QByteArray& b, unsigned second, unsigned third) {
    const int sst = record(b, kSst);
    const int eighth = static_cast<int>(b.indexOf(QByteArray("\x05\x00\x01Z\x00o\x00", 7), sst));
    ASSERT_GT(eighth, sst);
    put16(b, eighth + 5, second);
    put16(b, eighth + 7, third);
    const int cut = eighth + 7;
    const int rest = sst + 4 + static_cast<int>(get32(b, sst + 2) & 0xFFFF) - cut;
    put16(b, sst + 2, static_cast<unsigned>(cut - sst - 4));
    QByteArray head(5, '\0');
    put16(head, 0, 0x003C);
    put16(head, 2, static_cast<unsigned>(rest + 1));
    head[4] = 0x01;
    b.insert(cut, head);
    b.remove(kStream + 4096, 5);
    for (int nth = 0; nth < 2; ++nth) {
        const int at = record(b, 0x0085, nth);
        put32(b, at + 4, get32(b, at + 4) + 5);
    }
}

std::string fault(const QByteArray& b) {
    return binaryWorkbookFault(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

std::string cellText(const std::vector<TWorkbookCell>& cells, int col, int row) {
    const auto c = std::find_if(cells.begin(), cells.end(), [&](const TWorkbookCell& x) { return x.col == col && x.row == row; });
    return c == cells.end() ? std::string("(none)") : c->text;
}

}  // namespace

TEST(BinaryWorkbook, WhatFreeXLWouldReadBeyondIsRefusedBeforeItSeesTheFile) {
    const struct {
        const char* what;
        std::function<void(QByteArray&)> change;
    } refused[] = {
        // FreeXL converts as many bytes of the name as the entry says.
        {"a name length past the name's field",
         [](QByteArray& b) { put16(b, kDirectory + 0x40, 66); }},
        // FreeXL passes over a free slot of the header's table list, which
        // would make its allocation table differ from the one checked.
        {"a table sector listed after a free slot",
         [](QByteArray& b) { put32(b, 0x4C + 2 * 4, 8); }},
        // "General" (7 characters) said to have 8.
        {"a number format's text one character past its record",
         [](QByteArray& b) { put16(b, record(b, kFormat) + 4 + 2, 8); }},
        // 2 characters in a text cell of 10 bytes would need 11.
        {"a text cell's text past its record", [](QByteArray& b) { asTextCell(b, 2); }},
        // A dimension record of no bytes: FreeXL takes the size from the
        // previous record's bytes.
        {"a dimension record without its fields",
         [](QByteArray& b) { put32(b, record(b, kLabelSst, 5), 0x0200); }},
        // A shared-string cell made a number cell (14 bytes of fields).
        {"a number cell of 10 bytes",
         [](QByteArray& b) { put16(b, record(b, kLabelSst), 0x0203); }},
        // The first shared string made longer than the table, so that it
        // goes on in the next record, and that record (the end of the
        // global records, turned into a continuation) holds no byte of it.
        {"a shared string continued in an empty record",
         [](QByteArray& b) {
             put16(b, record(b, kSst) + 4 + 8, 0xFFFF);
             put16(b, record(b, kEof), 0x003C);
         }},
        // A mini table declared makes the 4,096-byte stream a small one,
        // which FreeXL reads from the mini stream: here 512 bytes.
        {"a small workbook stream longer than the mini stream",
         [](QByteArray& b) {
             put32(b, 0x3C, 1);
             put32(b, 0x40, 1);
             put32(b, kDirectory + 0x74, 7);
             put32(b, kDirectory + 0x78, 512);
         }},
        // The stream ends inside the last record.
        {"a record past the stream's end",
         [](QByteArray& b) {
             put16(b, record(b, kEof, 2) + 2, 4096);
         }},
    };
    for (const auto& c : refused) {
        QByteArray b = fixture();
        c.change(b);
        EXPECT_EQ(fault(b), kDamaged) << c.what;
        const std::string_view bytes(b.constData(), static_cast<std::size_t>(b.size()));
        try {
            binaryWorkbookCells(bytes, '.');
            ADD_FAILURE() << c.what << ": read";
        } catch (const stelk::StelkError& e) {
            EXPECT_EQ(e.what(), kDamaged) << c.what;
        }
    }
}

TEST(BinaryWorkbook, LikeChangesWithinTheRecordsAreRead) {
    const struct {
        const char* what;
        std::function<void(QByteArray&)> change;
        int col, row;
        const char* text;  // the cell read there
    } read[] = {
        {"the fixture", [](QByteArray&) {}, 1, 0, "Depth"},
        // A name may fill its field; FreeXL compares up to the first nul.
        {"a name length that fills the field",
         [](QByteArray& b) { put16(b, kDirectory + 0x40, 64); }, 1, 0, "Depth"},
        {"the workbook under its older name", [](QByteArray& b) { rename(b, kWorkbookEntry, "Book"); }, 1, 0,
         "Depth"},
        {"a text cell that fills its record", [](QByteArray& b) { asTextCell(b, 1); }, 1, 0, "x"},
        {"the fixture's two-byte string", [](QByteArray&) {}, 4, 2, "Zo\xC3\xAB \xE2\x82\xAC"},
        // A character of two parts (U+1F600) split between the table of
        // shared strings and its continuation: put together, it is whole.
        {"a character pair split between records", [](QByteArray& b) { splitEighthString(b, 0xD83D, 0xDE00); }, 4, 2,
         "Z\xF0\x9F\x98\x80 \xE2\x82\xAC"},
    };
    for (const auto& c : read) {
        QByteArray b = fixture();
        c.change(b);
        EXPECT_EQ(fault(b), "") << c.what;
        const std::vector<TWorkbookCell> cells =
            binaryWorkbookCells(std::string_view(b.constData(), static_cast<std::size_t>(b.size())), '.');
        EXPECT_EQ(cellText(cells, c.col, c.row), c.text) << c.what;
    }
}

// A table of shared strings that FreeXL gives up on leaves it no worksheet;
// the refusal names the damage and the string (it said that the workbook
// holds no worksheet).
TEST(BinaryWorkbook, SharedStringsFreeXLGivesUpOnAreNamed) {
    const std::string table = "The workbook's table of shared strings is damaged: its string number 8 ";
    const std::string half = "holds half of a two-part character (a lone UTF-16 surrogate), and the table cannot be read.";
    const struct {
        const char* what;
        std::function<void(QByteArray&)> change;
        std::string message;
    } refused[] = {
        {"the second half of a pair without its first",
         [](QByteArray& b) {
             const int at = static_cast<int>(b.indexOf(QByteArray("Z\x00o\x00", 4), record(b, kSst)));
             put16(b, at + 2, 0xDC00);
         },
         table + half},
        {"the first half of a pair at the end of a text",
         [](QByteArray& b) {
             const int at = static_cast<int>(b.indexOf(QByteArray("\xAC\x20", 2), record(b, kSst)));
             put16(b, at, 0xD800);
         },
         table + half},
        {"a pair split between records whose second half is not one",
         [](QByteArray& b) { splitEighthString(b, 0xD800, 0x00EB); }, table + half},
        {"a split pair whose first half is missing",
         [](QByteArray& b) { splitEighthString(b, 0x006F, 0xDE00); }, table + half},
    };
    for (const auto& c : refused) {
        QByteArray b = fixture();
        c.change(b);
        EXPECT_EQ(fault(b), c.message) << c.what;
    }
}

// FreeXL ends its reading without a workbook, and without a fault code,
// at a record it cannot parse: such a workbook is damaged (it was told as
// one that holds no worksheet). Here the first sheet's name, "Counts", made
// three two-byte characters of which the second is half of a pair.
TEST(BinaryWorkbook, ARecordFreeXLCannotParseIsDamage) {
    QByteArray b = fixture();
    const int sheet = record(b, 0x0085);
    b[sheet + 4 + 6] = 3;
    b[sheet + 4 + 7] = 1;
    put16(b, sheet + 4 + 8, 'C');
    put16(b, sheet + 4 + 10, 0xDC00);
    put16(b, sheet + 4 + 12, 'u');
    EXPECT_EQ(fault(b), "");
    try {
        binaryWorkbookCells(std::string_view(b.constData(), static_cast<std::size_t>(b.size())), '.');
        ADD_FAILURE() << "read";
    } catch (const stelk::StelkError& e) {
        EXPECT_EQ(e.what(), kDamaged);
    }
}

TEST(BinaryWorkbook, TheWorkbookIsLookedForAsFreeXLLooksForIt) {
    // Names are compared as written.
    QByteArray b = fixture();
    rename(b, kWorkbookEntry, "WORKBOOK");
    EXPECT_EQ(fault(b), "The file is a compound document that holds no Excel workbook.");
}

// The sheet is laid out for the cells the worksheet really holds: one
// whose dimension record declares more rows and columns gives the
// fixture's own sheet. FreeXL lays the cells out from that record, and a
// workbook whose record declares fewer than it holds, or that has none, is
// refused as damaged, with nothing laid out.
TEST(BinaryWorkbook, TheSheetIsTheCellsTheWorksheetHolds) {
    constexpr unsigned kDimension = 0x0200;
    const auto sheetOf = [](const QByteArray& b) {
        stelk::TSheet sheet;
        sheet.setSize(5, 3);
        readxls(std::string_view(b.constData(), static_cast<std::size_t>(b.size())), sheet, 3, 2);
        return sheet;
    };
    const stelk::TSheet expected = sheetOf(fixture());
    ASSERT_GT(expected.rowCount(), 3);
    const struct {
        const char* what;
        std::function<void(QByteArray&)> change;
        bool read;
    } cases[] = {
        {"more rows and columns",
         [](QByteArray& b) {
             const int at = record(b, kDimension) + 4;
             put32(b, at + 4, get32(b, at + 4) + 40);
             put16(b, at + 10, (get32(b, at + 8) >> 16) + 7);
         },
         true},
        {"fewer rows and columns",
         [](QByteArray& b) {
             const int at = record(b, kDimension) + 4;
             put32(b, at + 4, 1);
             put16(b, at + 10, 1);
         },
         false},
        {"no dimension record", [](QByteArray& b) { put16(b, record(b, kDimension), 0x01FF); }, false},
    };
    for (const auto& c : cases) {
        QByteArray b = fixture();
        c.change(b);
        if (!c.read) {
            try {
                sheetOf(b);
                ADD_FAILURE() << c.what << ": read";
            } catch (const stelk::StelkError& e) {
                EXPECT_EQ(e.what(), kDamaged) << c.what;
            }
            continue;
        }
        const stelk::TSheet sheet = sheetOf(b);
        ASSERT_EQ(sheet.rowCount(), expected.rowCount()) << c.what;
        ASSERT_EQ(sheet.colCount(), expected.colCount()) << c.what;
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int col = 0; col < sheet.colCount(); ++col)
                EXPECT_EQ(sheet.cell(col, r), expected.cell(col, r)) << c.what << " row " << r << " column " << col;
    }
}
