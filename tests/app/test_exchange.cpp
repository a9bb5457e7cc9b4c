// The exchange-format readers (NTSYS, PHYLIP, FASTA, Arlequin, TNT, TPS,
// DATUM with its dictionary, RASC, workbooks) on hand-written fixtures, and
// their writers, mostly as round trips through the readers.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "app/formats/datum.h"
#include "app/formats/excel.h"
#include "app/formats/exchange.h"
#include "app/formats/nexus.h"
#include "app/formats/nexuswriter.h"
#include "app/formats/ntsys.h"
#include "app/formats/rasc.h"
#include "app/formats/sequences.h"
#include "app/formats/stelkfile.h"
#include "app/formats/textcodec.h"
#include "app/formats/textimport.h"
#include "app/formats/tps.h"
#include "app/mainUnit.h"
#include "documentstate.h"
#include "numlib/nlmessage.h"
#include "numlib/tree.h"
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

// Companions served from memory, by extension.
TCompanionLoader companions(std::map<std::string, std::string> files) {
    return [files](std::string_view ext, std::string& out) {
        auto it = files.find(std::string(ext));
        if (it == files.end()) return false;
        out = it->second;
        return true;
    };
}

class ExchangeTest : public ::testing::Test {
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
    using Reader = int (*)(std::string_view, TSheet&, TDocumentParts&, TReadReport&);
    int read(Reader reader, std::string_view bytes) {
        sheet = newSheet();
        report = TReadReport();
        return reader(bytes, sheet, parts, report);
    }
    std::vector<std::string> row(int r, int from, int to) const {
        std::vector<std::string> out;
        for (int c = from; c <= to; ++c) out.push_back(sheet.cell(c, r));
        return out;
    }
    std::vector<std::string> column(int c, int from, int to) const {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r) out.push_back(sheet.cell(c, r));
        return out;
    }
    using V = std::vector<std::string>;
    std::unique_ptr<TmainForm> form;
    TSheet sheet;
    TDocumentParts parts;
    TReadReport report;
};

}  // namespace

// ---- NTSYS and PHYLIP ----------------------------------------------------------

TEST_F(ExchangeTest, NtsysRectangularWithLabelLines) {
    ASSERT_EQ(read(readntsysfile, fixture("ntsys_labels.nts")), 0);
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.colCount(), 6);
    EXPECT_EQ(column(3, 3, 5), (V{"r1", "r2", "r\xC3\xA9"}));  // a Windows-1252 letter
    EXPECT_EQ(row(2, 4, 5), (V{"c1", "c2"}));
    EXPECT_EQ(row(5, 4, 5), (V{"5", "6"}));
    EXPECT_EQ(sheet.cell(1, 5), "Black");
}

TEST_F(ExchangeTest, NtsysSymmetricWithBLabelsWrappedRowsCommentsAndMissingCode) {
    ASSERT_EQ(read(readntsysfile, fixture("ntsys_symmetric.nts")), 0);
    EXPECT_EQ(column(3, 3, 6), (V{"a", "b", "c", "d"}));
    EXPECT_EQ(row(2, 4, 7), (V{"A", "B", "C", "D"}));  // B labels name the rows only
    EXPECT_EQ(row(5, 4, 7), (V{"4", "5", "6", "99.0"}));  // wrapped row, full mirror
    EXPECT_EQ(row(6, 4, 7), (V{"7", "?", "99.0", "10"}));
    EXPECT_EQ(sheet.cell(5, 6), "?");
}

TEST_F(ExchangeTest, NtsysGrammarFailuresDecline) {
    // Each goes to the text import after a word on where and why.
    struct Case {
        const char* text;
        int result;
        const char* message;
    } cases[] = {
        {"1 3 2", 1,  // no missing-value field after the column count
         "Line 1: this is no NTSYS header: it must hold the matrix type, the numbers of rows and columns and the "
         "missing-value code."},
        {"4 2 2 0\n1 2\n3 4\n", 1, "Line 1: the matrix type 4 is not 1, 2 or 3."},
        {"1 2L 2 0\nonlyone\n1 2\n3 4\n", 1, "Line 2: the line of row labels holds 1 of the 2 labels the header promises."},
        {"1 2B 2 0\nx\n1 2\n", 1, "Line 2: the label of matrix row 1 is not followed by its values."},
        {"1 2E 2 0\n1 2\n3 4 y\n", 1, "Line 2: matrix row 1 has no label at its end."},
        {"1 2 2 0\n1 2\n3\n", 1, "Line 3: the file ends inside matrix row 2, after 1 of its 2 values."},
        {"2 3 0 0\n1\n2 3\n\"comment\n", 1, "Line 4: the file ends after 2 of the 3 matrix rows the header promises."},
        {"", 0, nullptr},  // no header: empty sheet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(readntsysfile, c.text), c.result) << c.text;
        EXPECT_EQ(report.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.text;
    }
    EXPECT_THROW(read(readntsysfile, "1 x 2 0\n"), StelkError);
    // An apostrophe inside a wrapped row is a value, rows past the count are
    // left unread, and the user is told so once.
    ASSERT_EQ(read(readntsysfile, "1 2 2 0\n1\n'2\n3 4\n5 6\n7 8\n"), 0);
    EXPECT_EQ(row(3, 4, 5), (V{"1", "'2"}));
    EXPECT_EQ(sheet.rowCount(), 5);
    EXPECT_EQ(report.messages, std::vector<std::string>{"Line 5: the file goes on after the 2 matrix rows the header "
                                                        "promises; this line and those after it were not read."});
}

TEST_F(ExchangeTest, NtsysWriterRoundTripKeepsMissingValuesAndCommaLocaleNumbers) {
    TarrayDD values(3, 3);
    values[1][1] = 1.5;
    values[1][2] = MISSING;
    values[2][1] = -2;
    values[2][2] = 1e-7;
    const std::string text = ntsysText({"r1", "r2"}, {"x", "y"}, values);
    EXPECT_EQ(text.substr(0, text.find('\r')), "1 2B 2L 1 -9999");
    EXPECT_NE(text.find("r1 1.5 -9999 \r\n"), std::string::npos);
    setLocaleDecimalSeparator(',');  // a comma would split values: points are written
    EXPECT_NE(ntsysText({"r1", "r2"}, {"x", "y"}, values).find("1.5"), std::string::npos);
    setLocaleDecimalSeparator('.');
    ASSERT_EQ(read(readntsysfile, text), 0);
    EXPECT_EQ(row(3, 3, 5), (V{"r1", "1.5", "?"}));
    EXPECT_EQ(row(2, 4, 5), (V{"x", "y"}));
    double back = 0;
    ASSERT_TRUE(parseNumber(sheet.cell(5, 4), '.', back));
    EXPECT_EQ(back, 1e-7);
    values[1][2] = 3;
    const std::string none = ntsysText({"r1", "r2"}, {"x", "y"}, values);
    EXPECT_EQ(none.substr(0, none.find('\r')), "1 2B 2L 0");
}

TEST_F(ExchangeTest, NtsysWriterWritesNamesThatReadBackAsOneLabelEach) {
    // Blanks, commas, TABs and line ends separate NTSYS labels, a line that
    // begins with a quote is a comment, and a missing label leaves its line
    // short: names are written so that the file reads back row for row.
    const struct {
        const char* name;
        const char* label;
    } cases[] = {
        {"Homo sapiens", "Homo_sapiens"},
        {"a,b", "a_b"},
        {"tab\there", "tab_here"},
        {"two\r\nlines", "two__lines"},
        {"'t Hooft", "_'t_Hooft"},
        {"\"quoted\"", "_\"quoted\""},
        {"", "7"},  // an empty name: its number
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    const std::size_t n = std::size(cases);
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.name);
    TarrayDD values(n + 1, n + 1);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= n; ++j) values[i][j] = static_cast<double>(10 * i + j);
    // Row and column names alike.
    const std::string text = ntsysText(names, names, values);
    ASSERT_EQ(read(readntsysfile, text), 0) << text;
    EXPECT_TRUE(report.messages.empty());
    EXPECT_EQ(sheet.rowCount(), static_cast<int>(n) + 3);
    EXPECT_EQ(sheet.colCount(), static_cast<int>(n) + 4);
    for (std::size_t k = 0; k < n; ++k) {
        const int at = static_cast<int>(k) + 1;
        EXPECT_EQ(sheet.cell(3, at + 2), cases[k].label) << cases[k].name;
        EXPECT_EQ(sheet.cell(at + 3, 2), cases[k].label) << cases[k].name;
        for (std::size_t j = 1; j <= n; ++j)
            EXPECT_EQ(sheet.cell(static_cast<int>(j) + 3, at + 2), std::to_string(10 * (k + 1) + j)) << cases[k].name;
    }
}

TEST_F(ExchangeTest, NtsysMissingCodeIsNoValueOfTheMatrix) {
    // A value equal to the missing-value code would read back as missing.
    const struct {
        std::vector<double> values;  // one row
        const char* header;
    } cases[] = {
        {{1, MISSING, 3}, "1 1B 3L 1 -9999"},
        {{-9999, MISSING, 3}, "1 1B 3L 1 -10000"},
        {{-9999, MISSING, -10000}, "1 1B 3L 1 -10001"},
        {{-9999, 2, 3}, "1 1B 3L 0"},
    };
    for (const auto& c : cases) {
        TarrayDD values(2, 4);
        for (std::size_t j = 0; j < 3; ++j) values[1][j + 1] = c.values[j];
        const std::string text = ntsysText({"r"}, {"a", "b", "c"}, values);
        EXPECT_EQ(text.substr(0, text.find('\r')), c.header);
        ASSERT_EQ(read(readntsysfile, text), 0) << text;
        // Each value reads back as itself, the missing one as "?".
        for (std::size_t j = 0; j < 3; ++j) {
            const std::string& cell = sheet.cell(static_cast<int>(j) + 4, 3);
            if (ismissing(c.values[j])) {
                EXPECT_EQ(cell, "?") << c.header;
                continue;
            }
            double v = 0;
            EXPECT_TRUE(parseNumber(cell, '.', v) && v == c.values[j]) << c.header << ": " << cell;
        }
    }
}

TEST_F(ExchangeTest, PhylipNamesAndStates) {
    ASSERT_EQ(read(readphylipfile, fixture("phylip_small.phy")), 0);  // CR line ends
    EXPECT_EQ(sheet.rowCount(), 5);
    EXPECT_EQ(sheet.colCount(), 9);
    EXPECT_EQ(column(3, 3, 4), (V{"Alpha", "Beta\xC3\xA9"}));
    EXPECT_EQ(row(2, 4, 8), (V{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(row(4, 4, 8), (V{"a", "c", "-", "N", "T"}));
    EXPECT_EQ(read(readphylipfile, "2 5\nAlpha     ACGTA\nBeta      ACG\n"), 1);
    EXPECT_EQ(report.messages,
              std::vector<std::string>{"Line 3: taxon 'Beta' has 3 of the 5 characters that the first line promises."});
    EXPECT_EQ(read(readphylipfile, "2 5\nAlpha     ACGTA\n"), 1);
    EXPECT_EQ(report.messages,
              std::vector<std::string>{"Line 2: the file ends after 1 of the 2 taxa that its first line promises."});
    EXPECT_THROW(read(readphylipfile, "two 5\n"), StelkError);
}

// ---- FASTA, Arlequin, TNT --------------------------------------------------------

TEST_F(ExchangeTest, FastaSequencesOverSeveralLines) {
    ASSERT_EQ(read(readfastafile, fixture("fasta_two.fas")), 0);
    EXPECT_EQ(column(3, 3, 4), (V{"seq one", "seq two"}));
    EXPECT_EQ(row(3, 4, 18), (V{"A", "C", "G", "T", "?", "A", "C", "G", "T", "A", "A", "C", "G", "T", "?"}));
    EXPECT_EQ(row(4, 4, 6), (V{"A", "C", "?"}));
    EXPECT_EQ(sheet.cell(19, 3), "");  // the shorter row ends early
    EXPECT_EQ(sheet.cell(18, 4), "C");
    EXPECT_EQ(sheet.cell(4, 2), "4");  // columns are named by their sheet number
    EXPECT_EQ(sheet.cell(5, 5), "");   // the empty line made no row
    EXPECT_EQ(read(readfastafile, "ACGT\n"), 2);
    // Names without sites keep their rows, and one notice names the first.
    ASSERT_EQ(read(readfastafile, ">a\n>b\nAC\n>c\n"), 0);
    EXPECT_EQ(column(3, 3, 5), (V{"a", "b", "c"}));
    EXPECT_EQ(row(4, 4, 5), (V{"A", "C"}));
    EXPECT_EQ(report.messages,
              std::vector<std::string>{"Line 1: sequence 'a' and 1 more have no sites: their rows are left empty."});
}

TEST_F(ExchangeTest, FastaWriterRoundTrip) {
    TSheet s = newSheet();
    s.setCell(3, 3, "one");
    s.setCell(3, 4, "two");
    for (int c = 4; c <= 7; ++c) s.setCell(c, 3, std::string(1, "ACGT"[c - 4]));
    s.setCell(4, 4, "?");
    s.setCell(6, 4, "G");
    EXPECT_EQ(fastaText(s, 4, 7), ">one\r\nACGT\r\n>two\r\n?G\r\n");
    ASSERT_EQ(read(readfastafile, fastaText(s, 4, 7)), 0);
    EXPECT_EQ(row(3, 3, 7), (V{"one", "A", "C", "G", "T"}));
    EXPECT_EQ(row(4, 3, 5), (V{"two", "?", "G"}));
}

TEST_F(ExchangeTest, ArlequinGenotypicSamples) {
    ASSERT_EQ(read(readarlequinFile, fixture("arlequin_geno.arp")), 0);
    EXPECT_EQ(column(3, 3, 7), (V{"id1", "id2", "id3", "id4", "id5"}));
    EXPECT_EQ(column(4, 3, 7), (V{"0", "0", "1", "1", "1"}));
    EXPECT_EQ(sheet.cell(4, 1), "Group");
    EXPECT_EQ(sheet.picture(4, 0), "g_blue.png");
    EXPECT_EQ(row(3, 5, 10), (V{"A", "C", "G", "T", "C", "?"}));
    EXPECT_EQ(sheet.cell(5, 2), "5");
    EXPECT_EQ(sheet.cell(3, 8), "6");  // rows below keep the sheet's own
}

TEST_F(ExchangeTest, ArlequinHaploidAndFrequencyLayouts) {
    const std::string head = "[Profile]\nLocusSeparator=NONE\nMissingData='N'\n";
    ASSERT_EQ(read(readarlequinFile, head + "[Data]\n[[Samples]]\nSampleSize=1\nSampleData= {\nh1 1 acgN\n}\n"), 0);
    EXPECT_EQ(row(3, 3, 8), (V{"h1", "0", "A", "C", "G", "?"}));
    ASSERT_EQ(read(readarlequinFile,
                   "[Profile]\nDataType=FREQUENCY\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData={\nhap1 12 # n\n}\n"),
              0);
    EXPECT_EQ(row(3, 3, 5), (V{"hap1", "0", "12"}));
    EXPECT_THROW(read(readarlequinFile, "[Profile]\nGenotypicData=yes\n"), StelkError);
    // A sample is read to its closing line whatever its size says; a size
    // that is neither its lines nor the sum of their counts is told.
    const struct {
        const char* text;
        std::vector<std::string> names;
        const char* message;  // nullptr: none
    } samples[] = {
        {"SampleData= {\nh1 1 A\n}\n", {}, "Line 4: sample 1 has no SampleSize before its SampleData."},
        {"SampleSize=2\nSampleData= {\nh1 1 A\n", {"h1"},
         "Line 4: SampleSize=2 of sample 1 is neither its number of lines (1) nor the sum of their counts (1): every "
         "line was read."},
        {"SampleSize=2\nSampleData= {\nh1 1 A\n\n# none\nh2 1 C\nh3 1 G\n}\n", {"h1", "h2", "h3"},
         "Line 4: SampleSize=2 of sample 1 is neither its number of lines (3) nor the sum of their counts (3): every "
         "line was read."},
        // A sample without its closing line ends where the next one begins.
        {"SampleSize=1\nSampleData= {\nh1 1 A\nSampleSize=2\nSampleData= {\nh2 2 C\n}\n", {"h1", "h2", "h2"}, nullptr},
        {"SampleSize=3\nSampleData= {\nh1 2 A\nh2 1 C\n}\n", {"h1", "h1", "h2"}, nullptr},
        {"SampleSize=1\nSampleData= {\nh1 -1 A\n}\n", {}, "Line 6: '-1' is not the number of times that h1 was seen."},
    };
    for (const auto& c : samples) {
        const std::string text = "[Profile]\n[Data]\n[[Samples]]\n" + std::string(c.text);
        if (c.names.empty()) {
            try {
                read(readarlequinFile, text);
                ADD_FAILURE() << c.text;
            } catch (const StelkError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
            continue;
        }
        ASSERT_EQ(read(readarlequinFile, text), 0) << c.text;
        EXPECT_EQ(column(3, 3, 2 + static_cast<int>(c.names.size())), c.names) << c.text;
        EXPECT_EQ(report.messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.text;
    }
    // Frequencies are kept as written: their sum only checks the size.
    ASSERT_EQ(read(readarlequinFile, "[Profile]\nDataType=FREQUENCY\n[Data]\n[[Samples]]\nSampleSize=5\n"
                                     "SampleData={\nhap1 3\nhap2 2\n}\n"),
              0);
    EXPECT_EQ(column(5, 3, 4), (V{"3", "2"}));
    EXPECT_TRUE(report.messages.empty());
    try {
        read(readarlequinFile, "[Profile]\nGenotypicData=1\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData= {\nid1 1 a c\n}\n");
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_EQ(std::string(e.what()), "Line 8: individual id1 has no second line of alleles.");
    }
}

// Between separators an allele may be of several characters (lengths of
// microsatellites, named alleles): each stays whole in its locus column,
// upper-cased as single letters are, whatever separates them.
TEST_F(ExchangeTest, ArlequinAllelesOfSeveralCharactersStayWhole) {
    const struct {
        const char* what;
        std::string text;
        std::vector<V> rows;  // columns 3 on, from row 3
    } cases[] = {
        {"blanks and tabs, two lines per individual", fixture("arlequin_microsat.arp"),
         {{"ind1", "0", "123", "145", "?", "125", "147", "88"},
          {"ind2", "0", "121", "145", "90", "121", "151", "?"},
          {"ind3", "1", "A12", "B7", "C", "A14", "B7", "CC"}}},
        {"a separator character", fixture("arlequin_semicolon.arp"),
         {{"h1", "0", "152", "148", "?", "AB"}, {"h2", "0", "150", "146", "12", "A"}}},
        {"tabs", "[Profile]\nLocusSeparator=TAB\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData={\nh1 1 ab\t 7\tcd\n}\n",
         {{"h1", "0", "AB", "7", "CD"}}},
        {"a quoted separator", "[Profile]\nLocusSeparator='/'\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData={\nh1 1 x1/y22\n}\n",
         {{"h1", "0", "X1", "Y22"}}},
        // Every row of a line seen several times carries all its alleles.
        {"a line seen three times",
         "[Profile]\nGenotypicData=1\nMissingData='?'\n[Data]\n[[Samples]]\nSampleSize=4\nSampleData={\n"
         "id1 3 a12 ?\n b7 c\nid2 1 d 5\n e\n}\n",
         {{"id1", "0", "A12", "?", "B7", "C"},
          {"id1", "0", "A12", "?", "B7", "C"},
          {"id1", "0", "A12", "?", "B7", "C"},
          {"id2", "0", "D", "5", "E", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read(readarlequinFile, c.text), 0);
        EXPECT_TRUE(report.messages.empty()) << ::testing::PrintToString(report.messages);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int r = 3 + static_cast<int>(i);
            EXPECT_EQ(row(r, 3, 2 + static_cast<int>(c.rows[i].size())), c.rows[i]) << "row " << r;
        }
    }
}

TEST_F(ExchangeTest, TntMatrix) {
    ASSERT_EQ(read(readtntfile, fixture("tnt_small.tnt")), 0);
    EXPECT_EQ(sheet.rowCount(), 6);
    EXPECT_EQ(sheet.colCount(), 9);
    EXPECT_EQ(column(3, 3, 5), (V{"Alpha", "B\xC3\xA9ta", "Gamma"}));
    EXPECT_EQ(row(2, 4, 8), (V{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(row(3, 4, 8), (V{"0", "1", "?", "1", "0"}));
    // The last token of a file without a final line end is whole.
    ASSERT_EQ(read(readtntfile, "xread t 4 1\nA 0101"), 0);
    EXPECT_EQ(row(3, 4, 7), (V{"0", "1", "0", "1"}));
    EXPECT_EQ(read(readtntfile, "xread;\nt 2 1\n"), 2);
    EXPECT_THROW(read(readtntfile, "xread t two 1\n"), StelkError);
}

// ---- TPS -----------------------------------------------------------------------------

TEST_F(ExchangeTest, TpsSpecimensWithIdsAfterAndScale) {
    ASSERT_EQ(read(ReadTpsFile, fixture("tps_two.tps")), 0);
    EXPECT_EQ(sheet.rowCount(), 5);
    EXPECT_EQ(column(3, 3, 4), (V{"a", "b"}));
    EXPECT_EQ(row(2, 4, 9), (V{"X1", "Y1", "X2", "Y2", "X3", "Y3"}));
    // SCALE=0.5 follows the first specimen and stays for the second.
    EXPECT_EQ(row(3, 4, 9), (V{"0.75", "1", "1.5", "2", "2.5", "3.125"}));
    EXPECT_EQ(row(4, 4, 9), (V{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(sheet.colCount(), 30);  // columns are never removed
}

TEST_F(ExchangeTest, TpsIdsAboveThreeDimensionsOutlinesAndCommaLocale) {
    ASSERT_EQ(read(ReadTpsFile, "ID=a\nLM=1\n1 2\nID=b\nLM=1\n3 4\n"), 0);
    EXPECT_EQ(column(3, 3, 4), (V{"a", "b"}));
    ASSERT_EQ(read(ReadTpsFile, "LM3=2\n1 2 3\n4 5 6\n"), 0);
    EXPECT_EQ(row(2, 4, 9), (V{"X1", "Y1", "Z1", "X2", "Y2", "Z2"}));
    EXPECT_EQ(sheet.cell(3, 3), "1");
    ASSERT_EQ(read(ReadTpsFile, "LM=0\nOUTLINES=1\nPOINTS=4\n1 2 3 4 5 6 7 8\n"), 0);
    EXPECT_EQ(row(2, 4, 11), (V{"X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4"}));
    EXPECT_EQ(sheet.cell(11, 3), "8");
    setLocaleDecimalSeparator(',');
    ASSERT_EQ(read(ReadTpsFile, "LM=1\n1.25 2\n"), 0);
    EXPECT_EQ(sheet.cell(4, 3), "1,25");
}

TEST_F(ExchangeTest, TpsPointsStandAnywhereInTheirSpecimenAndScaledValuesReadAsWritten) {
    // Coordinates before and after the ID, IMAGE, COMMENT and SCALE lines
    // and other keywords with their values all belong to the specimen.
    ASSERT_EQ(read(ReadTpsFile, "LM=3\n1 2\nID=a\nIMAGE=a.jpg\n3 4\nVERSION=2\nCOMMENT=x 9\n5 6\n"
                                "LM=1\nID=b\n7 8\n"),
              0);
    EXPECT_EQ(row(3, 3, 9), (V{"a", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(row(4, 3, 5), (V{"b", "7", "8"}));
    // Scaled coordinates are the decimal products (0.22 * 0.1 = 0.022), not
    // the doubles' rounding noise (0.022000000000000002).
    ASSERT_EQ(read(ReadTpsFile, "LM=3\n0.22 1.1\n3 0.7\n123456.789 -2.5e-7\nSCALE=0.1\n"), 0);
    EXPECT_EQ(row(3, 4, 9), (V{"0.022", "0.11", "0.3", "0.07", "12345.6789", "-2.5E-08"}));

    // The opener sends a file to this reader only when it holds an LM tag
    // at the start of a line: not a table whose first header is "id".
    const struct {
        const char* text;
        bool tps;
    } detected[] = {
        {"LM=2\n1 2\n", true},           {"lm3 = 1\n1 2 3\n", true},
        {"ID=a\nIMAGE=x\n  LM 1\n", true}, {"\xEF\xBB\xBFID=a\nLM=1\n1 2\n", true},
        {"ID=a\nLM=x\n", true},           {"id\tx\ty\nA\t1\t2\n", false},
        {"ID=a\nIMAGE=x\n", false},       {"id\tLM\ty\nA\t1\t2\n", false},
        {"ID\tLMX=3\n", false},            {"ID\nLM35\n", false},
        {"x LM=2\n", false},
    };
    for (const auto& c : detected) EXPECT_EQ(isTpsFile(c.text), c.tps) << c.text;
}

TEST_F(ExchangeTest, TpsRefusalsSayWhy) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"ID=x\nIMAGE=a.jpg\n", "No LM tags found in TPS file"},
        {"LM=2\n1 2 3 4\nCURVES=1\nPOINTS=1\n1 2\n",
         "No support for combination of landmarks/curves/outlines in one specimen"},
        {"LM=0\nOUTLINES=2\n", "No support for multiple curves/outlines in one specimen"},
        {"LM=0\nCURVES=1\nPOINTS=1\n1 2\nCURVES=1\n", "No support for multiple curves/outlines in one specimen"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(ReadTpsFile, c.text), 2) << c.text;
        EXPECT_EQ(report.messages, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(read(ReadTpsFile, "VERSION 1\nLM=1\n"), 2);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_THROW(read(ReadTpsFile, "LM=x\n"), StelkError);
    // A specimen is refused when its landmarks are not all there: the
    // following lines are never read as its coordinates, and a count far
    // beyond the file is refused before anything is read.
    const struct {
        const char* text;
        const char* message;
    } refused[] = {
        {"LM=2000000000\n1 2\n", "Line 1: LM=2000000000 promises 2000000000 landmarks, more than the file holds."},
        {"LM=2\n1 2\n3 4\nLM=2\n5 6\n", "Line 5: the file ends inside specimen 2: LM=2 promises 2 landmarks and it has 1."},
        {"LM3=1\n1 2\nID=a\n", "Line 3: the file ends inside specimen 1: LM3=1 promises 1 landmarks and it has 0."},
        {"LM=2\n1 2\nLM=1\n3 4\n", "Line 3: specimen 1 ends here: LM=2 promises 2 landmarks and it has 1."},
        {"LM=2\n1 2\nfoo\n3 4\n",
         "Line 3: specimen 1: LM=2 promises 2 landmarks and it has 1: 'foo' is not a coordinate."},
        {"LM=1\n1 2\nSCALE=2\n3 4\nID=a\n5\n", "Line 4: specimen 1: LM=1 promises 1 landmarks and it has 3."},
        {"LM=0\nCURVES=1\nPOINTS=2\n1 2\n", "Line 4: the file ends inside specimen 1: POINTS=2 promises 2 points and it has 1."},
        {"LM=0\nCURVES=-1\n", "Line 2: 'CURVES=-1' is not a number of curves."},
        {"LM=1\n1e308 2\nSCALE=10\n", "Line 1: the coordinates of specimen 1 times its scale are beyond the range of numbers."},
    };
    for (const auto& c : refused) {
        try {
            read(ReadTpsFile, c.text);
            ADD_FAILURE() << c.text;
        } catch (const StelkError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST_F(ExchangeTest, TpsReadingTimeGrowsWithTheFileNotWithItsSquare) {
    // 20,000 specimens: each asks for its line once; counting every line
    // from the start each time made this take minutes. The time itself is
    // measured in bench_formats; here the content must come out whole.
    std::string text;
    for (int i = 1; i <= 20000; ++i) text += "LM=2\n1 2\n3 4\nID=s" + std::to_string(i) + "\n";
    ASSERT_EQ(read(ReadTpsFile, text), 0);
    EXPECT_EQ(sheet.rowCount(), 20003);
    EXPECT_EQ(sheet.cell(3, 20002), "s20000");
    EXPECT_EQ(sheet.cell(7, 20002), "4");
    // Messages still name the right line after many specimens.
    text += "LM=1\n1\n";
    try {
        read(ReadTpsFile, text);
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_EQ(std::string(e.what()), "Line 80002: the file ends inside specimen 20001: LM=1 promises 1 landmarks and it has 0.");
    }
}

TEST_F(ExchangeTest, TpsWriterRoundTripLeavesAnOddColumnOut) {
    TarrayDD values(3, 6);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 5; ++j) values[i][j] = i * 10 + j + 0.5;
    const std::string text = tpsText({"s1", "s 2"}, {"x1", "y1", "x2", "y2", "odd"}, values);
    EXPECT_EQ(text.substr(0, text.find("ID=")), "LM=2\r\n11.5 12.5\r\n13.5 14.5\r\n");
    ASSERT_EQ(read(ReadTpsFile, text), 0);
    EXPECT_EQ(row(4, 3, 7), (V{"s 2", "21.5", "22.5", "23.5", "24.5"}));  // an ID is its whole line
    EXPECT_EQ(sheet.cell(8, 4), "");
}

TEST_F(ExchangeTest, TpsWriterRefusesAMissingLandmarkNamingItsCell) {
    // A missing value written as a number would read back as a landmark at
    // that place; the TPS format has no mark for it, so the save is refused.
    const struct {
        int row, col;  // the missing value, from 1
        const char* message;
    } cases[] = {
        {1, 1, "Row s1, column x1: the value is missing"},
        {2, 4, "Row s 2, column y2: the value is missing"},
        {2, 5, nullptr},  // the odd last column is not written
    };
    for (const auto& c : cases) {
        TarrayDD values(3, 6);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 5; ++j) values[i][j] = i * 10 + j;
        values[c.row][c.col] = MISSING;
        if (!c.message) {
            const std::string text = tpsText({"s1", "s 2"}, {"x1", "y1", "x2", "y2", "odd"}, values);
            EXPECT_EQ(text.find("2147483647"), std::string::npos);
            ASSERT_EQ(read(ReadTpsFile, text), 0);
            EXPECT_EQ(row(4, 3, 7), (V{"s 2", "21", "22", "23", "24"}));
            continue;
        }
        try {
            tpsText({"s1", "s 2"}, {"x1", "y1", "x2", "y2", "odd"}, values);
            ADD_FAILURE() << c.message;
        } catch (const StelkError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message);
            EXPECT_NE(std::string(e.what()).find("no mark for a missing landmark"), std::string::npos);
        }
    }
}

// ---- DATUM and its dictionary -----------------------------------------------------------

TEST_F(ExchangeTest, DatumSectionsTaxaAndDictionary) {
    sheet = newSheet();
    TDictionary dict;
    ASSERT_EQ(ReadBgDatumFile(fixture("datum_two.dtm"), sheet, report,
                              companions({{".dct", fixture("datum_two.dct")}}), dict),
              0);
    EXPECT_EQ(column(3, 3, 7), (V{"S1-3", "S1-2", "S1-1", "S2-2", "S2-1"}));
    EXPECT_EQ(column(4, 3, 7), (V{"S1", "S1", "S1", "S2", "S2"}));
    EXPECT_EQ(row(2, 4, 8), (V{"Section", "Glob", "acar", "Acar", "Rev"}));
    EXPECT_EQ(sheet.cell(4, 1), "Group");
    EXPECT_EQ(column(5, 3, 7), (V{"1", "1", "0", "1", "1"}));
    EXPECT_EQ(column(6, 3, 7), (V{"0", "0", "1", "0", "0"}));
    EXPECT_EQ(column(7, 3, 7), (V{"0", "0", "0", "1", "0"}));  // first listed in S2
    EXPECT_EQ(column(8, 3, 7), (V{"0", "0", "0", "0", "0"}));  // reversed
    EXPECT_EQ(report.messages, (std::vector<std::string>{"Reversed FAD-LAD: taxon Rev in section S2",
                                                          "Dictionary file found and included"}));
    ASSERT_TRUE(dict.found);
    ASSERT_EQ(dict.entries.size(), 3u);
    EXPECT_EQ(dict.entries[0], (std::pair<std::string, std::string>{"Glob", "Globigerina b\xC3\xA9lla"}));
    EXPECT_EQ(dict.entries[1].second, "");
    EXPECT_EQ(dict.entries[2].second, "Acarinina");

    // No dictionary: none read, no message.
    report = TReadReport();
    sheet = newSheet();
    ASSERT_EQ(ReadBgDatumFile("datum section S x 1 x 1 T 1 1", sheet, report, companions({}), dict), 0);
    EXPECT_FALSE(dict.found);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_EQ(sheet.cell(5, 3), "1");
    EXPECT_THROW(ReadBgDatumFile("DATUM SECTION S x one x 2", sheet, report, companions({}), dict), StelkError);
    EXPECT_THROW(ReadBgDatumFile("DATUM SECTION S x 1 x 2 T 1", sheet, report, companions({}), dict), StelkError);
}

TEST_F(ExchangeTest, DatumSizeIsKnownBeforeTheSheetGrows) {
    // Levels that no sheet holds are refused at their section, at once; the
    // sheet is left as it was.
    TDictionary dict;
    sheet = newSheet();
    const TSheet before = sheet;
    const test::TCellLimit limit(100'000'000);
    try {
        ReadBgDatumFile("DATUM\nSECTION A x 1 x 3\nT 1 2\nSECTION B x 1 x 2000000000\n", sheet, report, companions({}), dict);
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Line 4: section B has 2000000000 levels: the file is too large for the data sheet. Its table of at "
                  "least 2,000,000,003 rows and 1 column needs 10,000,000,030 cells with the attribute rows and "
                  "columns; the sheet holds at most 100,000,000 cells on this machine.");
    }
    EXPECT_EQ(sheet.rowCount(), before.rowCount());
    EXPECT_EQ(sheet.colCount(), before.colCount());
    // Levels from 0 to the largest whole number: their count does not
    // overflow.
    EXPECT_THROW(ReadBgDatumFile("DATUM SECTION S x 0 x 2147483647", sheet, report, companions({}), dict),
                 StelkError);
}

TEST_F(ExchangeTest, DatumDictionaryStopsAt3000Entries) {
    std::string text;
    for (int i = 1; i <= 3001; ++i) text += "c" + std::to_string(i) + " name\r";
    const TDictionary d = readbgdictionary(text);
    ASSERT_EQ(d.entries.size(), 3000u);
    EXPECT_EQ(d.entries.back().first, "c3000");
    EXPECT_EQ(readbgdictionary("last").entries.at(0).first, "last");  // no final line end
}

// ---- RASC -----------------------------------------------------------------------------

TEST_F(ExchangeTest, RascDataSetReadWithDecimalDepths) {
    ASSERT_TRUE(israscFile(fixture("rasc_set.dat")));
    EXPECT_FALSE(israscFile("W\n-999\nLAST \n"));
    // The last line is found from the end; it must be the one splitLines
    // gives, whatever the line ends.
    for (const char* text : {"LAST", "W\r\nLAST\r\n", "W\rLAST\r", "W\nLAST\n", "LAST\n\n", "LAST\r\r\n", "\n", "\r\n",
                             "W\nLAST\r\nX", "xLAST\n", ""}) {
        const std::vector<std::string_view> lines = splitLines(text);
        EXPECT_EQ(israscFile(text), !lines.empty() && lines.back() == "LAST") << testing::PrintToString(std::string(text));
    }
    sheet = newSheet();
    const TCompanionLoader files = companions({{".dic", fixture("rasc_set.dic")}, {".dep", fixture("rasc_set.dep")}});
    ASSERT_EQ(readrascfile(fixture("rasc_set.dat"), sheet, report, files), 0);
    EXPECT_EQ(column(3, 3, 5), (V{"Well_A", "B", "Well_C"}));
    EXPECT_EQ(sheet.cell(0, 5), "Well_C");
    EXPECT_EQ(row(2, 4, 8), (V{"Event_one", "Event_two", "Ev3", "Ev4", "Ev5"}));
    EXPECT_EQ(row(3, 4, 8), (V{"10", "10", "20", "0", "30"}));
    EXPECT_EQ(row(4, 4, 8), (V{"12.5", "5.5", "0", "0", "0"}));
    EXPECT_EQ(row(5, 4, 8), (V{"0", "0", "2", "1", "2"}));

    setLocaleDecimalSeparator(',');
    sheet = newSheet();
    ASSERT_EQ(readrascfile(fixture("rasc_set.dat"), sheet, report, files), 0);
    EXPECT_EQ(sheet.cell(4, 4), "12,5");
}

TEST_F(ExchangeTest, RascIntegerDepthsMissingFilesAndUnknownWells) {
    const std::string data = "W1\n   1   2-999\nLAST\n";
    const std::string dic = "a\nb\nLAST\n";
    std::string values = "00120 00135";
    for (int k = 2; k < 13; ++k) values += " 00000";
    values += " ";
    ASSERT_EQ(values.size(), 78u);
    sheet = newSheet();
    ASSERT_EQ(readrascfile(data, sheet, report, companions({{".dic", dic}, {".dep", "W1\nskip\n" + values + "\nLAST\n"}})), 0);
    EXPECT_EQ(row(3, 4, 5), (V{"120", "135"}));
    sheet = newSheet();
    EXPECT_EQ(readrascfile(data, sheet, report, companions({{".dic", dic}})), 2);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_EQ(readrascfile(data, sheet, report, companions({{".dic", dic}, {".dep", "W9\nx\nLAST\n"}})), 2);
    EXPECT_EQ(report.messages, std::vector<std::string>{"Line 1 of the depth file: well W9 is not in the data file."});
    // Files without "LAST" or "-999" end with the file.
    report = TReadReport();
    EXPECT_EQ(readrascfile("W1\n   1", sheet, report, companions({{".dic", "a"}, {".dep", "W1\nx"}})), 0);
}

TEST_F(ExchangeTest, RascWriterOrdersEventsByDepthAndRoundTrips) {
    TSheet s = newSheet();
    s.setCell(3, 3, "Well_A");
    for (auto [c, v] : std::vector<std::pair<int, const char*>>{{4, "10"}, {5, "20"}, {6, "10"}}) s.setCell(c, 3, v);
    s.setCell(3, 4, "B");
    for (auto [c, v] : std::vector<std::pair<int, const char*>>{{4, "0"}, {5, "7.25"}, {6, "0"}}) s.setCell(c, 4, v);
    const TRascFiles f = rascTexts(s, 4, 6);
    EXPECT_EQ(f.dictionary, "A\r\nB\r\nC\r\nLAST\r\n");
    // Events are named by their columns' names, as the sheet shows them;
    // a column without a name by its letter.
    TSheet named = s;
    named.setCell(4, 2, "Globigerina_bulloides");
    named.setCell(5, 2, "");
    EXPECT_EQ(rascTexts(named, 4, 6).dictionary, "Globigerina bulloides\r\nB\r\nC\r\nLAST\r\n");
    // Depth 10 holds events 1 and 3, the second written negative.
    const std::string wellA = f.data.substr(0, f.data.find("B\r\n"));
    EXPECT_TRUE(wellA == "Well A\r\n   1  -3   2-999\r\n" || wellA == "Well A\r\n   3  -1   2-999\r\n") << wellA;
    EXPECT_NE(f.depths.find("Well A\r\nM000.000000.0\r\nAUTHOR none\r\n0010.00,0020.00,\r\n"), std::string::npos);

    sheet = newSheet();
    const TCompanionLoader files = companions({{".dic", f.dictionary}, {".dep", f.depths}});
    ASSERT_EQ(readrascfile(f.data, sheet, report, files), 0);
    EXPECT_EQ(row(3, 3, 6), (V{"Well_A", "10", "20", "10"}));
    EXPECT_EQ(row(4, 3, 6), (V{"B", "0", "7.25", "0"}));

    s.setCell(6, 4, "");
    EXPECT_THROW(rascTexts(s, 4, 6), StelkError);
}

// Readers that go through a large file in the order of its rows hand the
// part they have read for good back (the opener gives its pages back to
// the system, which then read as zeros); the RASC reader does the same with
// its depth file. Here what is handed back is zeroed at once: the sheet
// must still be the file's, as the tables it was written from say.
TEST_F(ExchangeTest, LargeFilesHandBackOnlyWhatWasReadForGood) {
    constexpr int kSpecimens = 6000, kLandmarks = 40, kWells = 30000, kEvents = 20;
    TarrayDD landmarks(kSpecimens + 1, 2 * kLandmarks + 1);
    std::vector<std::string> ids;
    for (int i = 1; i <= kSpecimens; ++i) {
        ids.push_back("specimen " + std::to_string(i));
        for (int k = 1; k <= 2 * kLandmarks; ++k) landmarks[i][k] = (i * 31 + k * 17) % 1000 / 10.0;
    }
    TSheet wells;
    wells.setSize(kEvents + 4, kWells + 3);
    for (int c = 4; c < kEvents + 4; ++c) wells.setCell(c, 0, "EVENT " + std::to_string(c - 3));
    for (int r = 3; r < kWells + 3; ++r) {
        wells.setCell(3, r, "W" + std::to_string(r - 2));
        for (int c = 4; c < kEvents + 4; ++c) wells.setCell(c, r, formatGeneral(10 + (r * 13 + c * 7) % 900 / 10.0, '.'));
    }
    const TRascFiles rasc = rascTexts(wells, kWells + 2, kEvents + 3);
    using Used = std::function<void(std::size_t)>;
    const struct {
        const char* what;
        std::string text;
        std::function<int(std::string_view, TSheet&, const Used&)> read;
        int rows, lastCol;
        std::function<std::string(int col, int row)> expected;
    } cases[] = {
        {"TPS", tpsText(ids, {}, landmarks),
         [this](std::string_view b, TSheet& s, const Used& used) { return ReadTpsFile(b, s, parts, report, used); },
         kSpecimens, 2 * kLandmarks + 3,
         [&](int c, int r) {
             return c == 3 ? ids[static_cast<std::size_t>(r - 3)]
                           : formatGeneral(landmarks[static_cast<std::size_t>(r - 2)][static_cast<std::size_t>(c - 3)], '.');
         }},
        {"RASC", rasc.data,
         [this, &rasc](std::string_view b, TSheet& s, const Used& used) {
             return readrascfile(b, s, report, companions({{".dic", rasc.dictionary}, {".dep", rasc.depths}}), used);
         },
         kWells, kEvents + 3, [&](int c, int r) { return wells.cell(c, r); }},
    };
    for (const auto& c : cases) {
        std::string bytes = c.text;
        std::size_t handed = 0;
        sheet = newSheet();
        report = TReadReport();
        ASSERT_EQ(c.read(bytes, sheet,
                         [&](std::size_t upto) {
                             ASSERT_LE(upto, bytes.size()) << c.what;
                             std::fill_n(bytes.begin(), upto, '\0');
                             handed = std::max(handed, upto);
                         }),
                  0)
            << c.what;
        // Enough was handed back to matter: most of the file.
        EXPECT_GT(handed, c.text.size() / 2) << c.what;
        ASSERT_EQ(sheet.rowCount(), c.rows + 3) << c.what;
        for (int r = 3; r < c.rows + 3; ++r)
            for (int col = 3; col <= c.lastCol; ++col)
                ASSERT_EQ(sheet.cell(col, r), c.expected(col, r)) << c.what << " row " << r << " column " << col;
    }
}

// ---- Nexus, plain text and workbooks ---------------------------------------------------

TEST_F(ExchangeTest, NexusWriterMatrixAndTreesRoundTrip) {
    TSheet s = newSheet();
    s.setCell(3, 3, "A");
    s.setCell(3, 4, "B c");
    for (int c = 4; c <= 7; ++c) s.setCell(c, 3, std::string(1, "0110"[c - 4]));
    s.setCell(4, 4, "1");
    std::vector<treeP> trees;
    auto tree = std::make_shared<treeT>();
    tree->root = newtreenode(0, 0);
    tree->root->left = newtreenode(1, 0);
    tree->root->right = newtreenode(2, 0);
    tree->root->left->parent = tree->root->right->parent = tree->root;
    tree->root->left->branchlength = 0.5;
    tree->root->right->branchlength = 1.25;
    trees.push_back(tree);
    const std::string text = nexusFileText(s, 4, 7, trees);
    EXPECT_NE(text.find("  dimensions ntax=2 nchar=4;\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nA\t 01 10\r\n"), std::string::npos);
    EXPECT_NE(text.find("'B c'\t 1? ??\r\n"), std::string::npos);
    EXPECT_NE(text.find("  translate\r\n    1 A,\r\n    2 'B c'\r\n\r\n    ;\r\nutree STELK_1=\r\n"), std::string::npos);
    EXPECT_NE(nexusFileText(newSheet(), 0, 0, {}).find("  dimensions ntax=0 nchar=0;\r\n"), std::string::npos);

    ASSERT_EQ(read(ReadNexusFile, text), 0);
    EXPECT_EQ(row(3, 3, 7), (V{"A", "0", "1", "1", "0"}));
    EXPECT_EQ(row(4, 3, 5), (V{"B c", "1", "?"}));
    ASSERT_FALSE(parts.trees.empty());
    const treeP& back = parts.trees.back();
    EXPECT_EQ(back->root->left->taxon, 1);
    EXPECT_EQ(back->root->right->branchlength, 1.25);
}

TEST_F(ExchangeTest, PlainTextExportIsReadBackByTheImportToTheSameCells) {
    TSheet s = newSheet();
    s.setCell(1, 1, ":");  // the mark a native file leaves in the corner
    s.setCell(5, 1, "Group");
    s.setCell(5, 2, "Site, north");
    s.setCell(1, 4, "Red");
    s.setCell(2, 4, "Star");
    s.setCell(3, 4, "Zo\xC3\xAB");
    s.setCell(4, 4, ".5");
    s.setCell(5, 4, "a\tb");
    s.setCell(4, 5, "\"quoted\" text");
    s.setCell(5, 5, "two\r\nlines");
    s.setCell(6, 5, "blank after ");
    const std::string text = sheetText(s, 5, 6);
    // Neither native format: the corner cell is left empty.
    EXPECT_EQ(text.substr(0, text.find('\r')), "\t\t\t-\tGroup\t-");
    EXPECT_FALSE(isstelkfile(text));
    EXPECT_FALSE(isoldstelkfile(text));
    TSheet back = newSheet();
    importText(back, text, 1, 1, TImportSeparator::Tab);  // colours, symbols, names, types
    for (int c = 1; c <= 6; ++c)
        for (int r = (c == 1 ? 2 : 1); r <= 5; ++r) EXPECT_EQ(back.cell(c, r), s.cell(c, r)) << c << "," << r;
}

TEST_F(ExchangeTest, WorkbookRoundTripWritesNumbersAsNumbersAndKeepsTexts) {
    TSheet s = newSheet();
    s.setCell(3, 2, "corner");
    s.setCell(4, 2, "x\xC3\xA9 & <y>");
    s.setCell(5, 2, "1990");  // a name stays a text
    s.setCell(3, 3, "r1");
    const std::vector<std::pair<std::string, std::string>> data = {
        {"1.5", "1.5"},       {"-3,25", "-3.25"},     {".5", "0.5"},     {"1e-3", "0.001"},
        {" 7 ", "7"},         {"007", "7"},           {"A", "A"},        {"?", "?"},
        {"x\x01y", "x\x01y"}, {"_x0041_", "_x0041_"}, {" pad ", " pad "}};
    for (std::size_t k = 0; k < data.size(); ++k) s.setCell(4 + static_cast<int>(k), 3, data[k].first);
    s.setColCount(41);
    s.setCell(40, 3, "far");
    const std::string bytes = xlsxBytes(s, 3, 40);

    sheet = newSheet();
    readxlsx(bytes, sheet, 1, 1);  // written from A1 with the attribute rows and columns
    for (auto [c, r] : std::vector<std::pair<int, int>>{{3, 2}, {4, 2}, {5, 2}, {3, 3}, {40, 3}, {1, 3}, {4, 1}})
        EXPECT_EQ(sheet.cell(c, r), s.cell(c, r)) << c << "," << r;
    for (std::size_t k = 0; k < data.size(); ++k)
        EXPECT_EQ(sheet.cell(4 + static_cast<int>(k), 3), data[k].second) << k;
    EXPECT_EQ(sheet.cell(40, 2), "37");  // an added column is named by its number

    sheet = newSheet();
    readxlsx(bytes, sheet, 4, 3);  // "Only data cells" twice: A1 lands in (4, 3)
    EXPECT_EQ(sheet.cell(6, 4), "corner");

    EXPECT_THROW(readxlsx(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), sheet, 3, 2), StelkError);
    EXPECT_THROW(readxlsx("PK\x03\x04 broken", sheet, 3, 2), StelkError);
}

TEST_F(ExchangeTest, WorkbookCellsLandAlikeWhateverExtentTheSheetPartDeclares) {
    // workbook_dimension_*.xlsx: tests/data/workbooks_dimension.py, one
    // table of A1:C60 declared truly, too small, too large, as a whole
    // spreadsheet, or not at all. Read where the sheet must grow in both
    // directions, each gives the sheet of the true one.
    TSheet expected = newSheet();
    readxlsx(fixture("workbook_dimension_true.xlsx"), expected, 28, 60);
    ASSERT_EQ(expected.rowCount(), 120);
    ASSERT_EQ(expected.colCount(), 31);
    EXPECT_EQ(expected.cell(28, 60), "1.75");   // A1
    EXPECT_EQ(expected.cell(30, 119), "106.5");  // C60
    EXPECT_EQ(expected.cell(3, 119), "117");     // a row added is named by its number
    for (const char* which : {"short", "long", "huge", "none"}) {
        sheet = newSheet();
        readxlsx(fixture((std::string("workbook_dimension_") + which + ".xlsx").c_str()), sheet, 28, 60);
        ASSERT_EQ(sheet.rowCount(), expected.rowCount()) << which;
        ASSERT_EQ(sheet.colCount(), expected.colCount()) << which;
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int c = 0; c < sheet.colCount(); ++c)
                ASSERT_EQ(sheet.cell(c, r), expected.cell(c, r)) << which << " " << c << "," << r;
    }
    // A table beyond the sheet's room is refused alike, whether its extent
    // was declared or counted.
    TSheet::setMaxCells(3000);
    std::vector<std::string> refusals;
    for (const char* which : {"true", "none"}) {
        sheet = newSheet();
        try {
            readxlsx(fixture((std::string("workbook_dimension_") + which + ".xlsx").c_str()), sheet, 28, 60);
        } catch (const StelkError& e) {
            refusals.push_back(e.what());
        }
    }
    TSheet::setMaxCells(0);
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], refusals[1]);
    EXPECT_NE(refusals[0].find("3,000"), std::string::npos) << refusals[0];
}
