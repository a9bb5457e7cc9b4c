// Text tables as users bring them, opened through the main window's open
// path: each must land in its cells, with the separator its lines show
// chosen, or be refused with a word, never open wrong in silence.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/importfileUnit.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"
#include "documentstate.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::TDocumentState;

namespace {

QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out;
    for (const QChar c : QChar(0xFEFF) + text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

class OpeningTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        TimportsettingsForm::modalHook() = nullptr;
        setLocaleDecimalSeparator('\0');
        dialogs().clear();
    }
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TimportfileForm* importWindow() { return form->findChild<TimportfileForm*>(); }
    TSheet& sheet() { return form->currentSheet(); }
    // The data cells of a sheet row from column 4, up to the last column
    // of the sheet that holds anything in that row.
    std::vector<std::string> dataRow(int r) {
        std::vector<std::string> cells;
        for (int c = 4; c < sheet().colCount(); ++c) cells.push_back(sheet().cell(c, r));
        while (!cells.empty() && cells.back().empty()) cells.pop_back();
        return cells;
    }
    std::unique_ptr<TmainForm> form;
    QTemporaryDir dir;
};

using V = std::vector<std::string>;

QString titleLeftOut(const char* title) {
    return QStringLiteral("The first line, \"%1\", stands above the names of the columns as a title: it was left out.")
        .arg(title);
}

QString thousands(const char* columns, const char* example) {
    return QStringLiteral("%1 numbers with commas between groups of thousands, such as \"%2\". The analyses read a "
                          "comma as the decimal mark: \"1,234\" as 1.234, and \"12,345,678\" as no number. Save the "
                          "table without thousands separators and open it again.")
        .arg(columns, example);
}

}  // namespace

// Each file opens in the import window with the separator its lines show
// chosen; Import with the window's defaults (row names, column names) lays
// the names and the rows below them as the file means them.
TEST_F(OpeningTest, TextTablesLandInTheirCellsWithTheSeparatorTheirLinesShow) {
    const struct {
        const char* file;
        QByteArray bytes;
        QRadioButton* TimportfileForm::*chosen;
        V names;                // row 2 from column 3: the row names' caption, then the column names
        std::vector<V> rows;    // rows 3.. from column 3: the row name, then the data cells
        QStringList notices = {};  // what the user is told after Import
    } cases[] = {
        // Typed partly with tabs, partly with blanks: the lines split alike
        // at both.
        {"tabbed_header.txt", "Sample\tDepth\tCa\nA 0.5 12.3\nB 0.7 11\n", &TimportfileForm::whitespaceRadio,
         {"Sample", "Depth", "Ca"}, {{"A", "0.5", "12.3"}, {"B", "0.7", "11"}}},
        {"blank_header.txt", "Sample Depth Ca\r\nA\t0.5\t12.3\r\nB\t0.7\t11\r\n", &TimportfileForm::whitespaceRadio,
         {"Sample", "Depth", "Ca"}, {{"A", "0.5", "12.3"}, {"B", "0.7", "11"}}},
        {"mixed_rows.txt", "Sample\tDepth\tCa\nA\t0.5\t12.3\nB   0.7  11\nC\t0.9 10\n", &TimportfileForm::whitespaceRadio,
         {"Sample", "Depth", "Ca"}, {{"A", "0.5", "12.3"}, {"B", "0.7", "11"}, {"C", "0.9", "10"}}},
        // A header without the row names' caption, as R writes it.
        {"short_header.txt", "Depth Ca\nA\t0.5\t12.3\nB\t0.7\t11\n", &TimportfileForm::whitespaceRadio,
         {"", "Depth", "Ca"}, {{"A", "0.5", "12.3"}, {"B", "0.7", "11"}}},
        // Tab files stay tab-separated: names with blanks, a title line of
        // one cell or of several words above the names.
        {"names_with_blanks.txt", "Site\tDepth\tCa\nSite A\t1.2\t3\nSite B\t1.5\t4\n", &TimportfileForm::tabRadio,
         {"Site", "Depth", "Ca"}, {{"Site A", "1.2", "3"}, {"Site B", "1.5", "4"}}},
        // A title is left out with a word, and the names below it name the
        // columns.
        {"title_word.txt", "Survey\nSite\tDepth\tCa\nA\t1.2\t3\n", &TimportfileForm::tabRadio,
         {"Site", "Depth", "Ca"}, {{"A", "1.2", "3"}}, {titleLeftOut("Survey")}},
        {"title_words.txt", "Core 12 counts\nSite\tDepth\tCa\nA\t1.2\t3\nB\t1.5\t\n", &TimportfileForm::tabRadio,
         {"Site", "Depth", "Ca"}, {{"A", "1.2", "3"}, {"B", "1.5"}}, {titleLeftOut("Core 12 counts")}},
        {"title.csv", "\r\nForaminifera, core 12\r\n\r\nSample,Ca,Mg\r\nA,1,2\r\nB,3,4\r\n", &TimportfileForm::commaRadio,
         {"Sample", "Ca", "Mg"}, {{"A", "1", "2"}, {"B", "3", "4"}}, {titleLeftOut("Foraminifera, core 12")}},
        // Names of the data columns only, as R writes them, are no title.
        {"r_names.csv", "Ca,Mg\r\nA,1,2\r\nB,3,4\r\n", &TimportfileForm::commaRadio, {"", "Ca", "Mg"},
         {{"A", "1", "2"}, {"B", "3", "4"}}},
        // Text that web services and older programs save under a workbook's
        // name.
        {"export.xls", "name\tvalue\r\na\t1\r\nb\t2\r\n", &TimportfileForm::tabRadio, {"name", "value"},
         {{"a", "1"}, {"b", "2"}}},
        {"export_comma.xls", "name,value\r\na,1.5\r\n", &TimportfileForm::commaRadio, {"name", "value"}, {{"a", "1.5"}}},
        {"export.xlsx", "\xEF\xBB\xBFname,value\r\na,1.5\r\n", &TimportfileForm::commaRadio, {"name", "value"},
         {{"a", "1.5"}}},
        // A first cell that begins with '>' is no FASTA name where
        // separators split the lines into a table.
        {"gt_header.csv", ">sample,x,y\r\nA,1,2\r\nB,3,4\r\n", &TimportfileForm::commaRadio, {">sample", "x", "y"},
         {{"A", "1", "2"}, {"B", "3", "4"}}},
        {"comparisons.csv", ">5,a\r\n<3,b\r\n>2,c\r\n", &TimportfileForm::commaRadio, {">5", "a"},
         {{"<3", "b"}, {">2", "c"}}},
        {"gt_tabs.txt", ">sample\tx\nA\t1\nB\t2\n", &TimportfileForm::tabRadio, {">sample", "x"}, {{"A", "1"}, {"B", "2"}}},
        {"gt_blanks.txt", ">sample x y\nA 1 2\nB 3 4\n", &TimportfileForm::whitespaceRadio, {">sample", "x", "y"},
         {{"A", "1", "2"}, {"B", "3", "4"}}},
        // As spreadsheets and other programs save tables.
        {"excel_utf8.csv", "\xEF\xBB\xBFSample,Ca\r\nA,1.5\r\nB,2\r\n", &TimportfileForm::commaRadio, {"Sample", "Ca"},
         {{"A", "1.5"}, {"B", "2"}}},
        {"trailing_comma.csv", "Sample,Ca,Mg,\r\nA,1.5,2,\r\nB,2,3,\r\n", &TimportfileForm::commaRadio,
         {"Sample", "Ca", "Mg"}, {{"A", "1.5", "2"}, {"B", "2", "3"}}},
        {"trailing_tab.txt", "Sample\tCa\t\r\nA\t1.5\t\r\n", &TimportfileForm::tabRadio, {"Sample", "Ca"}, {{"A", "1.5"}}},
        {"quoted_names.csv", "Site,Ca\r\n\"Lyon, France\",1.5\r\n\"Bern, \"\"CH\"\"\",2\r\n", &TimportfileForm::commaRadio,
         {"Site", "Ca"}, {{"Lyon, France", "1.5"}, {"Bern, \"CH\"", "2"}}},
        {"mac.csv", "Sample,Ca\rA,1.5\rB,2\r", &TimportfileForm::commaRadio, {"Sample", "Ca"}, {{"A", "1.5"}, {"B", "2"}}},
        {"no_line_end.txt", "Sample\tCa\nA\t1.5\nB\t2", &TimportfileForm::tabRadio, {"Sample", "Ca"},
         {{"A", "1.5"}, {"B", "2"}}},
        {"unicode_le.txt", utf16("Sample\tCa\r\nZo\u00eb\t1,5\r\n", false), &TimportfileForm::tabRadio, {"Sample", "Ca"},
         {{"Zo\xC3\xAB", "1,5"}}},
        {"unicode_be.csv", utf16("Sample,Ca\r\nA,1.5\r\n", true), &TimportfileForm::commaRadio, {"Sample", "Ca"},
         {{"A", "1.5"}}},
        {"empty_cells.tsv", "Sample\tCa\tMg\tK\r\nA\t\t3\t4\r\nB\t2\t\t\r\n\t5\t6\t7\r\n", &TimportfileForm::tabRadio,
         {"Sample", "Ca", "Mg", "K"}, {{"A", "", "3", "4"}, {"B", "2"}, {"3", "5", "6", "7"}}},  // a row without a name is named by its number
        // Numbers written "as shown", with commas between groups of
        // thousands, stay as the file writes them, and the user is told
        // how the analyses would read them. Decimal commas are no such
        // numbers, nor are row names.
        {"grouped.csv",
         "Site,Count,Area,Depth,Share\r\n\"1,200\",\"1,234\",\"1,234.5\",0.5,\"0,25\"\r\n"
         "\"2,400\",\"12,345,678\",2.5,1.5,\"1,5\"\r\nC,987,\"3,000\",\"2,000\",\"1,250\"\r\n",
         &TimportfileForm::commaRadio, {"Site", "Count", "Area", "Depth", "Share"},
         {{"1,200", "1,234", "1,234.5", "0.5", "0,25"}, {"2,400", "12,345,678", "2.5", "1.5", "1,5"},
          {"C", "987", "3,000", "2,000", "1,250"}},
         {thousands("Columns \"Count\", \"Area\" and \"Depth\" hold", "12,345,678")}},
        {"grouped_tabs.txt", "Taxon\tCount\r\nA\t1,234\r\nB\t\"2,345,678\"\r\n", &TimportfileForm::tabRadio,
         {"Taxon", "Count"}, {{"A", "1,234"}, {"B", "2,345,678"}}, {thousands("Column \"Count\" holds", "2,345,678")}},
        {"decimal_commas.txt", "Taxon\tCount\r\nA\t1,234\r\nB\t0,5\r\n", &TimportfileForm::tabRadio, {"Taxon", "Count"},
         {{"A", "1,234"}, {"B", "0,5"}}},
        {"windows1252.csv", "Site,Ca\r\nZ\xFCrich,1.5\r\n", &TimportfileForm::commaRadio, {"Site", "Ca"},
         {{"Z\xC3\xBCrich", "1.5"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        EXPECT_FALSE(form->openfile(write(c.file, c.bytes)));
        TimportfileForm* w = importWindow();
        if (!w) {
            ADD_FAILURE() << "no import window: " << dialogs().texts().join("|").toStdString();
            continue;
        }
        EXPECT_TRUE((w->*c.chosen)->isChecked());
        w->okButton->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(importWindow(), nullptr);
        EXPECT_EQ(dialogs().texts().join("|").toStdString(), c.notices.join("|").toStdString());
        EXPECT_EQ(form->windowTitle(), c.file);
        V names = {sheet().cell(3, 2)};
        for (const std::string& n : dataRow(2)) names.push_back(n);
        while (names.size() > 1 && names.back().empty()) names.pop_back();
        // Columns without a name in the file are named by their number.
        for (std::size_t k = c.names.size(); k < names.size(); ++k) EXPECT_EQ(names[k], std::to_string(k)) << k;
        names.resize(std::min(names.size(), c.names.size()));
        EXPECT_EQ(names, c.names);
        ASSERT_GE(sheet().rowCount(), static_cast<int>(c.rows.size()) + 3);
        EXPECT_EQ(sheet().rowCount(), static_cast<int>(c.rows.size()) + 3);
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const int r = static_cast<int>(k) + 3;
            V got = {sheet().cell(3, r)};
            for (const std::string& cell : dataRow(r)) got.push_back(cell);
            EXPECT_EQ(got, c.rows[k]) << "row " << r;
        }
    }
}

// FASTA is known by its shape: a name line (which may hold commas and
// blanks, as database headers do) over lines of sequence letters, blank
// groups and gaps included. Such files still open as sequences at once.
TEST_F(OpeningTest, FastaFilesStillOpenAsSequences) {
    const struct {
        const char* file;
        QByteArray bytes;
        std::vector<V> rows;  // the row name and the first sites of each sequence
    } cases[] = {
        {"header_commas.fas", ">seq1 Homo sapiens, chromosome 1; partial\r\nACGTA\r\nCG\r\n>seq2\r\nAC-GT\r\n",
         {{"seq1 Homo sapiens, chromosome 1; partial", "A", "C", "G", "T", "A", "C", "G"}, {"seq2", "A", "C", "?", "G", "T"}}},
        {"states.fas", ">a\n0110?\n>b\n1001-\n", {{"a", "0", "1", "1", "0", "?"}, {"b", "1", "0", "0", "1", "?"}}},
        {"names_first.fas", "\xEF\xBB\xBF>a\n>b\nAC\n", {{"a"}, {"b", "A", "C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        EXPECT_TRUE(form->openfile(write(c.file, c.bytes)));
        EXPECT_EQ(importWindow(), nullptr);
        EXPECT_EQ(sheet().cell(4, static_cast<int>(c.rows.size()) + 3), "");
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const int r = static_cast<int>(k) + 3;
            V got = {sheet().cell(3, r)};
            for (const std::string& cell : dataRow(r)) got.push_back(cell);
            got.resize(std::min(got.size(), c.rows[k].size()));
            EXPECT_EQ(got, c.rows[k]) << "row " << r;
        }
    }
}
