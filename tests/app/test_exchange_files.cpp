// The exchange formats through the main window: which reader openfile picks,
// what the user is told, the taxon dictionary, the workbook dialog, and the
// Save as writers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/filesave.h"
#include "app/importfileUnit.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "documentstate.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/addresslimit.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

QString fixture(const char* name) { return QString(STELK_TEST_DATA) + "/" + name; }

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The workbook dialog answers "Only data cells" twice (and counts how
// often it was asked).
void answerOnlyDataCells(int* asked = nullptr) {
    TimportsettingsForm::modalHook() = [asked](TimportsettingsForm& f) {
        if (asked) ++*asked;
        f.norowRadio->setChecked(true);
        f.nocolumnRadio->setChecked(true);
        return int(QDialog::Accepted);
    };
}

// The cells of a workbook imported with "Only data cells" twice: row r and
// column c of the workbook (from 0) at sheet column 4 + c, row 3 + r.
void expectCells(TSheet& s, const std::vector<std::vector<std::string>>& expected, const char* what) {
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(s.cell(4 + static_cast<int>(c), 3 + static_cast<int>(r)), expected[r][c])
                << what << " " << r << "," << c;
}

class ExchangeFilesTest : public ::testing::Test {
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
    TSheet& sheet() { return form->currentSheet(); }
    QString path(const char* name) const { return dir.filePath(name); }
    // Save as with the filter of the given label and the name typed.
    void saveAs(const char* filter, const QString& name) {
        dialogs().answers.push_back({true, name, filter});
        form->MenuSaveAsClick();
    }
    std::unique_ptr<TmainForm> form;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(ExchangeFilesTest, ExtensionsDecideBeforeContent) {
    // NEXUS content under an NTSYS extension in capitals is read as NTSYS.
    const QString nts = path("matrix.NTS");
    writeBytes(nts, "#NEXUS\n");
    EXPECT_FALSE(form->openfile(nts));  // no NTSYS header: the text import takes over, after a word
    EXPECT_NE(form->findChild<TimportfileForm*>(), nullptr);
    EXPECT_EQ(dialogs().texts(), QStringList{"Line 1: this is no NTSYS header: it must hold the matrix type, the numbers "
                                             "of rows and columns and the missing-value code."});
    dialogs().clear();

    ASSERT_TRUE(form->openfile(fixture("ntsys_labels.nts")));
    EXPECT_EQ(sheet().cell(3, 5), "r\xC3\xA9");
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(form->windowTitle(), "ntsys_labels.nts");
    for (const char* name : {"phylip_small.phy", "fasta_two.fas", "arlequin_geno.arp", "tnt_small.tnt", "tps_two.tps"})
        EXPECT_TRUE(form->openfile(fixture(name))) << name;
    EXPECT_EQ(sheet().cell(3, 4), "b");  // the TPS file is the last one read
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(ExchangeFilesTest, AFileWithIdsAndNoLandmarksGoesStraightToTheTextImport) {
    form->openfile(fixture("fasta_two.fas"));
    const QString bad = path("bad.tps");
    writeBytes(bad, "ID=x\n");
    EXPECT_FALSE(form->openfile(bad));
    EXPECT_TRUE(dialogs().texts().isEmpty());
    EXPECT_NE(form->findChild<TimportfileForm*>(), nullptr);
    EXPECT_EQ(sheet().cell(3, 3), "seq one");  // the document is as it was
}

TEST_F(ExchangeFilesTest, DatumFileBringsItsDictionaryAndAnotherOneWithoutEmptiesIt) {
    ASSERT_TRUE(form->openfile(fixture("datum_two.dtm")));
    EXPECT_EQ(dialogs().texts(), (QStringList{"Reversed FAD-LAD: taxon Rev in section S2",
                                              "Dictionary file found and included"}));
    ASSERT_EQ(form->dictionarynum, 3);
    EXPECT_EQ(form->dictionarycode[0], "Glob");
    EXPECT_EQ(form->dictionaryname[0], QString::fromUtf8("Globigerina b\xC3\xA9lla"));

    form->openfile(fixture("fasta_two.fas"));  // another kind of file keeps it
    EXPECT_EQ(form->dictionarynum, 3);
    const QString lone = path("lone.dtm");
    writeBytes(lone, "DATUM SECTION S a 1 b 2 T 1 2\n");
    ASSERT_TRUE(form->openfile(lone));
    EXPECT_EQ(form->dictionarynum, 0);
}

// "Datum" heads many a table (the date in several languages, a column of
// reference levels): such a table opened as an empty sheet of stratigraphic
// ranges, without a word. Only a file that goes on with a section is one.
TEST_F(ExchangeFilesTest, ATableThatBeginsWithDatumOpensInTheTextImport) {
    const struct {
        const char* file;
        QByteArray bytes;
        bool ranges;  // a file of stratigraphic ranges
    } cases[] = {
        {"dates.csv", "Datum,Depth,Ca\r\n2020-01-01,0.5,12.3\r\n2020-02-01,0.7,11.0\r\n", false},
        {"levels.txt", "DATUM\tLevel\tSection\r\nD1\t12\tS1\r\n", false},
        {"titled.txt", "Datum Title \"Core 4\" Depth\n1 0.5 2\n", false},
        {"alone.txt", "DATUM\n", false},
        {"ranges.dtm", "datum title \"x\" { note } section S a 1 b 2 T 1 2\n", true},
        {"plain.dtm", "DATUM\nSECTION S from 1 to 2\nT 1 2\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        writeBytes(path(c.file), c.bytes);
        EXPECT_EQ(form->openfile(path(c.file)), c.ranges);
        auto* w = form->findChild<TimportfileForm*>();
        EXPECT_EQ(w != nullptr, !c.ranges);
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        if (w) {
            w->cancelButton->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            continue;
        }
        EXPECT_EQ(sheet().cell(4, 2), "Section");
        EXPECT_EQ(sheet().cell(5, 2), "T");
        EXPECT_EQ(sheet().cell(5, 3), "1");
    }
    // The table lands in its cells.
    writeBytes(path("dates.csv"), "Datum,Depth,Ca\r\n2020-01-01,0.5,12.3\r\n");
    EXPECT_FALSE(form->openfile(path("dates.csv")));
    auto* w = form->findChild<TimportfileForm*>();
    ASSERT_NE(w, nullptr);
    w->okButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sheet().cell(3, 2), "Datum");
    EXPECT_EQ(sheet().cell(4, 2), "Depth");
    EXPECT_EQ(sheet().cell(3, 3), "2020-01-01");
    EXPECT_EQ(sheet().cell(5, 3), "12.3");
}

TEST_F(ExchangeFilesTest, RascNeedsItsCompanionFiles) {
    for (const char* ext : {".dat", ".dic", ".dep"}) {
        const QString from = fixture((std::string("rasc_set") + ext).c_str());
        ASSERT_TRUE(QFile::copy(from, path((std::string("set") + ext).c_str())));
    }
    ASSERT_TRUE(form->openfile(path("set.dat")));
    EXPECT_EQ(sheet().cell(4, 4), "12.5");
    QFile::remove(path("set.dep"));
    EXPECT_FALSE(form->openfile(path("set.dat")));
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_NE(form->findChild<TimportfileForm*>(), nullptr);
}

// Companion files are read by their own size, not into room for the most a
// file may hold: with the sheet's room far beyond the address space the
// process may take (strict accounting of memory, a ulimit -v), a RASC set
// and a DATUM file with its dictionary of a few hundred bytes still open.
TEST_F(ExchangeFilesTest, CompanionFilesAreReadByTheirOwnSize) {
    for (const char* ext : {".dat", ".dic", ".dep"})
        ASSERT_TRUE(QFile::copy(fixture((std::string("rasc_set") + ext).c_str()), path((std::string("set") + ext).c_str())));
    const stelk::test::TCellLimit room(4'000'000'000LL);  // 160 GB of cells
    const stelk::test::TAddressSpaceLimit limit(std::size_t(1) << 30);
    if (!limit.active()) GTEST_SKIP() << "no address-space limit in this build";
    ASSERT_TRUE(form->openfile(path("set.dat"))) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(sheet().cell(4, 4), "12.5");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(form->openfile(fixture("datum_two.dtm")));
    EXPECT_TRUE(dialogs().texts().contains("Dictionary file found and included"));
    EXPECT_EQ(form->dictionarynum, 3);
}

TEST_F(ExchangeFilesTest, WorkbookDialogChoicesAreKeptAndCancelHandsOverToTheTextImport) {
    // A workbook made by Save as, read back with the dialog's choices.
    sheet().setCell(3, 3, "r1");
    sheet().setCell(4, 3, "2.5");
    saveAs("Excel (*.xlsx)", path("book.xls"));
    ASSERT_TRUE(QFile::exists(path("book.xlsx")));

    int shown = 0;
    TimportsettingsForm::modalHook() = [&shown](TimportsettingsForm& f) {
        ++shown;
        if (shown == 1) {
            EXPECT_TRUE(f.rownameRadio->isChecked());  // the defaults
            EXPECT_TRUE(f.columnnameRadio->isChecked());
            f.rowcolorRadio->setChecked(true);
            f.columntypeRadio->setChecked(true);
        } else {
            EXPECT_TRUE(f.rowcolorRadio->isChecked());  // the last choices again
        }
        return shown < 3 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    form->initializeGrid(1);
    ASSERT_TRUE(form->openfile(path("book.xlsx")));
    EXPECT_EQ(sheet().cell(3, 3), "r1");
    EXPECT_EQ(sheet().cell(4, 3), "2.5");
    EXPECT_FALSE(form->dirtyflag);

    form->setTabIndex(1);  // the second sheet only
    ASSERT_TRUE(form->openfile(path("book.xlsx")));
    EXPECT_EQ(form->gridOf(2)->sheet().cell(4, 3), "2.5");
    form->setTabIndex(0);

    EXPECT_FALSE(form->openfile(path("book.xlsx")));  // cancelled
    EXPECT_NE(form->findChild<TimportfileForm*>(), nullptr);
    EXPECT_EQ(shown, 3);

    // A binary workbook that is no more than its signature: a message, and
    // the document stays.
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    writeBytes(path("old.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13));
    dialogs().clear();
    EXPECT_FALSE(form->openfile(path("old.xls")));
    EXPECT_EQ(dialogs().texts(), QStringList{"The workbook is damaged and cannot be read."});
    EXPECT_EQ(sheet().cell(3, 3), "r1");
}

TEST_F(ExchangeFilesTest, SaveAsWritesEachFormatUnderItsExtension) {
    sheet().setCell(3, 3, "s1");
    sheet().setCell(3, 4, "s2");
    for (int c = 4; c <= 7; ++c) {
        sheet().setCell(c, 3, std::to_string(c));
        sheet().setCell(c, 4, std::to_string(2 * c));
    }
    form->undosave(true);
    struct Case {
        const char* filter;
        const char* written;
        const char* begins;
        bool whole;  // the file holds the whole sheet: it counts as saved
    } cases[] = {
        {"Text (*.txt)", "out.txt", "\t\t\t-\t-\t-\t-\r\n", true},
        {"Nexus (*.nex)", "out.nex", "#NEXUS\r\nbegin data;\r\n  dimensions ntax=2 nchar=4;\r\n", false},
        {"FASTA (*.fas)", "out.fas", ">s1\r\n4567\r\n", false},
        {"Rich text (*.rtf)", "out.rtf", "{\\rtf1", false},
        {"RASC (*.dic)", "out.dic", "A\r\nB\r\nC\r\nD\r\nLAST\r\n", false},
    };
    for (const Case& c : cases) {
        form->dirtyflag = true;
        saveAs(c.filter, path("out.any"));
        EXPECT_TRUE(readBytes(path(c.written)).startsWith(c.begins)) << c.filter << readBytes(path(c.written)).left(60).toStdString();
        EXPECT_EQ(form->dirtyflag, !c.whole) << c.filter;
    }
    // The exports after the text left the document its name.
    EXPECT_EQ(form->PathName, path("out.txt"));
    EXPECT_TRUE(QFile::exists(path("out.dat")) && QFile::exists(path("out.dep")));

    // The selection writers take the selected block.
    sheet().selectRange(3, 3, 7, 4);
    saveAs("TPS (*.tps)", path("lm"));
    EXPECT_TRUE(readBytes(path("lm.tps")).startsWith("LM=2\r\n4 5\r\n6 7\r\nID=s1\r\n"));
    saveAs("NTSYS (*.nts)", path("m"));
    EXPECT_TRUE(readBytes(path("m.nts")).startsWith("1 2B 4L 0\r\n"));
    answerNext(true);  // the sheet's changes, which the exports did not save, may go
    ASSERT_TRUE(form->openfile(path("m.nts")));
    EXPECT_EQ(sheet().cell(7, 4), "14");
    EXPECT_EQ(sheet().cell(3, 4), "s2");
}

TEST_F(ExchangeFilesTest, AFailedExchangeSaveKeepsTheDocumentChanged) {
    sheet().setCell(3, 3, "w");
    sheet().setCell(4, 3, "x");  // not a depth
    form->undosave(true);
    writeBytes(path("keep.dic"), "old");
    saveAs("RASC (*.dic)", path("keep.dic"));
    EXPECT_EQ(dialogs().requests.back().kind, DialogKind::Error);
    EXPECT_EQ(dialogs().requests.back().text, "Row w, column A: 'x' is not a number.");
    EXPECT_EQ(readBytes(path("keep.dic")), "old");
    EXPECT_TRUE(form->dirtyflag);
    EXPECT_NE(form->PathName, path("keep"));
}

// ---- Rows and columns beyond the data ----------------------------------------

TEST_F(ExchangeFilesTest, NamesColoursSymbolsAndTypesBeyondTheDataAreSavedAndOpenAgainInEachFormat) {
    // A small table, and beyond it what a user types before the data come:
    // a name, a colour and a symbol in empty rows, a name and a type in
    // empty columns, through the sheet's editors.
    sheet().setCell(4, 3, "1.5");
    sheet().setCell(5, 3, "2");
    sheet().setCell(4, 4, "3");
    form->undosave(true);
    // A row and a column removed below and beside it shift the names the
    // sheet gave the rest: numbers and letters of its own, not the user's.
    form->currentGrid()->selectRows({12});
    form->MenuItemRemoveClick();
    form->currentGrid()->selectColumns({12});
    form->MenuItemRemoveClick();
    ASSERT_EQ(sheet().cell(3, 12), "11");
    ASSERT_EQ(sheet().cell(12, 2), "J");
    form->rowAttribCheck->setChecked(true);
    form->colAttribCheck->setChecked(true);
    TSheetTableModel* m = form->currentGrid()->sheetModel();
    const struct Edit {
        int col, row;
        QVariant value;
        int role;
        const char* what;
    } edits[] = {
        {3, 6, QString("holotype"), Qt::EditRole, "row name"},
        {1, 8, QColor(255, 0, 0), Qt::BackgroundRole, "row colour"},
        {2, 9, QString("Star"), Qt::EditRole, "row symbol"},
        {6, 2, QString("Depth"), Qt::EditRole, "column name"},
        {8, 1, QString("Group"), Qt::EditRole, "column type"},
    };
    for (const Edit& e : edits) {
        form->dirtyflag = false;
        m->setData(m->cellIndex(e.col, e.row), e.value, e.role);
        EXPECT_TRUE(form->unsavedchanges()) << e.what;
    }

    struct Format {
        const char* filter;
        const char* file;
        std::function<void(const QString&)> reopen;
    };
    const Format formats[] = {
        {"STELK (*.dat)", "kept.dat", [this](const QString& f) { EXPECT_TRUE(form->openfile(f)); }},
        {"Text (*.txt)", "kept.txt",
         [this](const QString& f) {
             EXPECT_FALSE(form->openfile(f));  // the text import takes the file
             auto* import = form->findChild<TimportfileForm*>();
             ASSERT_NE(import, nullptr);
             import->rowcolorRadio->setChecked(true);
             import->columntypeRadio->setChecked(true);
             import->okButton->click();
         }},
        {"Excel (*.xlsx)", "kept.xlsx",
         [this](const QString& f) {
             TimportsettingsForm::modalHook() = [](TimportsettingsForm& d) {
                 d.rowcolorRadio->setChecked(true);
                 d.columntypeRadio->setChecked(true);
                 return int(QDialog::Accepted);
             };
             EXPECT_TRUE(form->openfile(f));
         }},
    };
    for (const Format& f : formats) {
        form->dirtyflag = true;
        saveAs(f.filter, path("kept"));
        ASSERT_FALSE(form->dirtyflag) << f.filter;
    }
    // Rows 1 to 9 and columns 1 to 8 hold all of it: the names the sheet
    // gave the rows and columns after them are not written.
    const QList<QByteArray> lines = readBytes(path("kept.txt")).split('\n');
    EXPECT_EQ(lines.size(), 10);  // nine lines, each ended
    for (int i = 0; i < 9 && i < lines.size(); ++i) EXPECT_EQ(lines[i].count('\t'), 7) << "line " << i + 1;

    for (const Format& f : formats) {
        dialogs().clear();
        form->MenuNewClick();
        f.reopen(path(f.file));
        const TSheet& s = sheet();
        EXPECT_EQ(s.cell(4, 3), "1.5") << f.filter;
        EXPECT_EQ(s.cell(5, 3), "2") << f.filter;
        EXPECT_EQ(s.cell(4, 4), "3") << f.filter;
        EXPECT_EQ(s.cell(3, 6), "holotype") << f.filter;
        EXPECT_EQ(s.cell(1, 8), "Red") << f.filter;
        EXPECT_EQ(s.color(1, 8), 0xFFFF0000u) << f.filter;
        EXPECT_EQ(s.cell(2, 9), "Star") << f.filter;
        EXPECT_EQ(s.cell(6, 2), "Depth") << f.filter;
        EXPECT_EQ(s.cell(8, 1), "Group") << f.filter;
        EXPECT_EQ(s.picture(8, 0), "g_blue.png") << f.filter;
        EXPECT_FALSE(form->dirtyflag) << f.filter;
        for (const DialogRequest& q : dialogs().requests)
            EXPECT_NE(q.kind, DialogKind::Error) << f.filter << ": " << q.text.toStdString();
    }
}

// ---- Clipboard texts of spreadsheets ---------------------------------------

TEST_F(ExchangeFilesTest, PasteTakesSpreadsheetClipboardTextsCellForCell) {
    // As spreadsheet programs put a copied block on the clipboard: TABs
    // between cells, CR LF (or LF, or CR) after rows, a cell that holds a
    // TAB, a line end or quotes in double quotes with its quotes doubled;
    // decimal commas as typed.
    using Rows = std::vector<std::vector<std::string>>;
    const struct {
        const char* text;
        Rows cells;
    } cases[] = {
        {"1,5\t-3,25\r\n2,75\t\r\n", {{"1,5", "-3,25"}, {"2,75", ""}}},
        {"\"Smith, J.\"\t\"a\tb\"\n\"two\nlines\"\t\"say \"\"hi\"\"\"\n",
         {{"Smith, J.", "a\tb"}, {"two\nlines", "say \"hi\""}}},
        {"x\ry\rz", {{"x"}, {"y"}, {"z"}}},
        {"5 \t \"q\" \r\n", {{"5 ", " \"q\" "}}},  // blanks and inner quotes stay as they are
    };
    for (const auto& c : cases) {
        form->initializeGrid(1);
        for (int r = 3; r <= 6; ++r)
            for (int col = 4; col <= 6; ++col) sheet().setCell(col, r, "old");
        sheet().selectRange(4, 3, 4, 3);
        form->pastetext(c.text);
        for (std::size_t r = 0; r < c.cells.size(); ++r) {
            for (std::size_t k = 0; k < c.cells[r].size(); ++k)
                EXPECT_EQ(sheet().cell(4 + static_cast<int>(k), 3 + static_cast<int>(r)), c.cells[r][k]) << c.text;
            // Cells beyond the pasted row keep their text.
            EXPECT_EQ(sheet().cell(4 + static_cast<int>(c.cells[r].size()), 3 + static_cast<int>(r)), "old") << c.text;
        }
        EXPECT_EQ(sheet().cell(4, 3 + static_cast<int>(c.cells.size())), "old") << c.text;
    }
}

TEST_F(ExchangeFilesTest, CopiedCellsWithTabsLineEndsAndQuotesPasteBackWhole) {
    form->initializeGrid(1);
    const std::string cells[] = {"a\tb", "two\nlines", "\"quoted\"", "plain"};
    for (int k = 0; k < 4; ++k) sheet().setCell(4 + k, 3, cells[k]);
    sheet().selectRange(4, 3, 7, 3);
    const std::string copied = form->selectiontext();
    sheet().selectRange(4, 5, 4, 5);
    form->pastetext(copied);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(sheet().cell(4 + k, 5), cells[k]);
}

TEST_F(ExchangeFilesTest, PasteBeyondTheSheetLimitChangesNothing) {
    form->initializeGrid(1);
    sheet().setCell(4, 3, "keep");
    const std::string before = sheet().cell(4, 3);
    const int rows = sheet().rowCount(), cols = sheet().colCount();
    // One short line that would land past the last column the limit allows
    // (held at a round number: the machine's limit is larger).
    TSheet::setMaxCells(10'000'000);
    sheet().selectRange(4, 3, 4, 3);
    std::string wide(static_cast<std::size_t>(TSheet::maxCells() / rows) + 10, '\t');
    wide += "x";
    dialogs().clear();
    form->pastetext(wide);
    TSheet::setMaxCells(0);
    ASSERT_FALSE(dialogs().requests.empty());
    EXPECT_EQ(dialogs().requests.back().kind, DialogKind::Error);
    EXPECT_EQ(sheet().rowCount(), rows);
    EXPECT_EQ(sheet().colCount(), cols);
    EXPECT_EQ(sheet().cell(4, 3), before);
}

// ---- Failed saves -------------------------------------------------------------

TEST_F(ExchangeFilesTest, AFullDiskIsNamedAsSuch) {
    // /dev/full refuses every write as a full disk does.
    QFile full("/dev/full");
    if (!full.open(QIODevice::WriteOnly)) GTEST_SKIP() << "no /dev/full here";
    const std::string bytes(100000, 'x');
    EXPECT_EQ(writeWhole(full, bytes, "/data/doc.dat"), "The disk is full. \"/data/doc.dat\" could not be saved.");
    QFile small("/dev/full");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    EXPECT_EQ(writeWhole(small, "12", "/data/doc.dat"), "The disk is full. \"/data/doc.dat\" could not be saved.");
}

TEST_F(ExchangeFilesTest, ARascSaveReplacesItsThreeFilesTogetherOrNotAtAll) {
    sheet().setCell(3, 3, "w1");
    sheet().setCell(4, 3, "10");
    sheet().setCell(5, 3, "20");
    form->undosave(true);
    writeBytes(path("set.dic"), "old dictionary");
    writeBytes(path("set.dat"), "old data");
    // The depth file cannot be made (a folder has its name): the other two
    // files keep their old content.
    ASSERT_TRUE(QDir(dir.path()).mkdir("set.dep"));
    saveAs("RASC (*.dic)", path("set.dic"));
    ASSERT_EQ(dialogs().requests.back().kind, DialogKind::Error);
    EXPECT_TRUE(dialogs().requests.back().text.contains("set.dep")) << dialogs().requests.back().text.toStdString();
    EXPECT_EQ(readBytes(path("set.dic")), "old dictionary");
    EXPECT_EQ(readBytes(path("set.dat")), "old data");
    EXPECT_TRUE(form->dirtyflag);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary file left

    ASSERT_TRUE(QDir(dir.path()).rmdir("set.dep"));
    saveAs("RASC (*.dic)", path("set.dic"));
    EXPECT_TRUE(readBytes(path("set.dic")).startsWith("A\r\nB\r\nLAST"));
    EXPECT_TRUE(readBytes(path("set.dat")).startsWith("w1\r\n"));
    EXPECT_TRUE(readBytes(path("set.dep")).startsWith("DECIMAL DEPTH FILE"));
    // RASC keeps only the events: the sheet's changes are still unsaved.
    EXPECT_TRUE(form->dirtyflag);
}

// ---- Workbooks of other programs ---------------------------------------------

// What opening a workbook of the sheets "Counts" and "Second" tells.
const QString secondLeftOut = "The workbook holds 2 sheets, and only the first, \"Counts\", was imported: \"Second\" "
                              "was left out. To open another sheet, save it as a workbook of its own or move it to "
                              "the front in a spreadsheet program.";

TEST_F(ExchangeFilesTest, WorkbooksWrittenByOtherProgramsAreRead) {
    answerOnlyDataCells();
    // openpyxl_types.xlsx and workbook_shared.xlsx: tests/data/workbooks.py.
    dialogs().clear();
    ASSERT_TRUE(form->openfile(fixture("openpyxl_types.xlsx")));
    // Only the first sheet is read, and the others are named.
    EXPECT_EQ(dialogs().texts(), QStringList{secondLeftOut});
    const std::vector<std::vector<std::string>> expected = {{"", "Depth", "Taxon A", "Note"},
                                                            {"S1", "1.25", "3", "Smith, J."},
                                                            {"S2", "-0.5", "0.001", "a & b <c>"},
                                                            {"S3", "12345678901", "TRUE", "Zo\xC3\xAB \xE2\x82\xAC"},
                                                            {"S4", "2.5E-10", "FALSE", "007"}};
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(sheet().cell(4 + static_cast<int>(c), 3 + static_cast<int>(r)), expected[r][c]) << r << "," << c;
    EXPECT_EQ(sheet().cell(9, 9), " two\nlines ");

    dialogs().clear();
    ASSERT_TRUE(form->openfile(fixture("workbook_shared.xlsx")));
    EXPECT_TRUE(dialogs().requests.empty());  // a workbook of one sheet
    EXPECT_EQ(sheet().cell(5, 4), "plain");         // B2
    EXPECT_EQ(sheet().cell(6, 4), "bold and not");  // the cell after B2, without the phonetic run
    EXPECT_EQ(sheet().cell(8, 4), "tab\there");     // E2, _x0009_ is a TAB
    EXPECT_EQ(sheet().cell(4, 5), "2");             // a formula's value
    EXPECT_EQ(sheet().cell(5, 5), "formula text");
    EXPECT_EQ(sheet().cell(6, 5), "#DIV/0!");
    EXPECT_EQ(sheet().cell(7, 5), "");     // an empty shared string
    EXPECT_EQ(sheet().cell(8, 5), "");     // commented out
    EXPECT_EQ(sheet().cell(9, 5), "4.5");  // CDATA
}

TEST_F(ExchangeFilesTest, DatesInWorkbooksArriveAsTheTextsASpreadsheetShows) {
    // openpyxl_dates.xlsx and openpyxl_dates1904.xlsx: tests/data/
    // workbooks_dates.py (openpyxl). The dates and times written there, as
    // year/month/day and hours:minutes:seconds, the texts the date and time
    // conversion window reads; numbers in other formats stay numbers.
    int asked = 0;
    answerOnlyDataCells(&asked);
    const std::vector<std::vector<std::string>> expected = {
        {"", "When", "Clock", "Amount"},
        {"a", "2023/05/17", "16:45:32", "45063"},
        {"b", "2023/05/18 14:29:46", "00:00:00", "0.5"},
        {"c", "1904/01/02", "23:59:59", "-3"},
        {"d", "2014/08/14", "27:30:00", "0.001"},   // a duration of 27.5 hours
        {"", "2000/02/29", "42:00:00", "2.5"}};     // a format of its own; [h]:mm:ss; 0.00
    for (const char* name : {"openpyxl_dates.xlsx", "openpyxl_dates1904.xlsx"}) {
        ASSERT_TRUE(form->openfile(fixture(name))) << name;
        expectCells(sheet(), expected, name);
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(ExchangeFilesTest, BinaryWorkbooksAreReadCellByCell) {
    // xlwt_types.xls: written by xlwt (tests/data/workbooks_dates.py) in the
    // binary format, with a second sheet that is not read.
    int asked = 0;
    answerOnlyDataCells(&asked);
    ASSERT_TRUE(form->openfile(fixture("xlwt_types.xls")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs().texts(), QStringList{secondLeftOut});
    const std::vector<std::vector<std::string>> expected = {
        {"", "Depth", "Taxon A", "Sampled", "Note"},
        {"S1", "1.25", "3", "2023/05/17", "Smith, J."},
        {"S2", "-0.5", "0.001", "2023/05/18 14:29:46", "Zo\xC3\xAB \xE2\x82\xAC"},
        {"S3", "12345678901", "", "16:45:32", ""},
        {"S4", "3.141592653589793", "2.5E-10", "", "007"},
        {"", "", "", "", ""},
        {"", "", "42", "", ""}};
    expectCells(sheet(), expected, "xlwt_types.xls");
    for (int r = 0; r < sheet().rowCount(); ++r)
        for (int c = 0; c < sheet().colCount(); ++c) EXPECT_NE(sheet().cell(c, r), "not read");
    EXPECT_EQ(form->windowTitle(), "xlwt_types.xls");
    EXPECT_FALSE(form->dirtyflag);

    // "Names, data" twice puts the first row into the names and the first
    // column into the row names.
    TimportsettingsForm::modalHook() = [](TimportsettingsForm& f) {
        f.rownameRadio->setChecked(true);
        f.columnnameRadio->setChecked(true);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form->openfile(fixture("xlwt_types.xls")));
    EXPECT_EQ(sheet().cell(4, 2), "Depth");
    EXPECT_EQ(sheet().cell(3, 3), "S1");
    EXPECT_EQ(sheet().cell(4, 3), "1.25");
}

TEST_F(ExchangeFilesTest, TheFirstBytesTellTheWorkbookWhateverItsName) {
    answerOnlyDataCells();
    // A zipped workbook saved under an .xls name, and a binary one under a
    // name of no workbook, open through the workbook import.
    ASSERT_TRUE(QFile::copy(fixture("openpyxl_types.xlsx"), path("zipped.xls")));
    ASSERT_TRUE(form->openfile(path("zipped.xls")));
    EXPECT_EQ(sheet().cell(5, 4), "1.25");
    EXPECT_EQ(sheet().cell(7, 6), "Zo\xC3\xAB \xE2\x82\xAC");
    ASSERT_TRUE(QFile::copy(fixture("xlwt_types.xls"), path("binary.dat")));
    ASSERT_TRUE(form->openfile(path("binary.dat")));
    EXPECT_EQ(sheet().cell(5, 7), "3.141592653589793");
    EXPECT_EQ(dialogs().texts(), QStringList(2, secondLeftOut));  // each has a second sheet
    // Its layout cancelled, a workbook known by its bytes alone is not
    // offered to the text import, and the sheet stays.
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Rejected); };
    EXPECT_FALSE(form->openfile(path("binary.dat")));
    EXPECT_EQ(form->findChild<TimportfileForm*>(), nullptr);
    EXPECT_EQ(sheet().cell(5, 7), "3.141592653589793");

    // What cannot be read is refused before the layout is asked for, with
    // the reason, and the document stays as it was.
    const TSheet before = sheet();
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) -> int {
        ADD_FAILURE() << "the layout was asked for";
        return QDialog::Rejected;
    };
    QByteArray half = readBytes(fixture("xlwt_types.xls"));
    half.truncate(half.size() / 2);
    writeBytes(path("cut.xls"), half);
    // A web page saved under a workbook's name, and a workbook cut short
    // within its signature: neither is a table of text.
    writeBytes(path("page.xls"), "<html><body><table><tr><td>name</td><td>1</td></tr></table></body></html>\r\n");
    writeBytes(path("signature.xls"), QByteArray("\xD0\xCF\x11\xE0", 4));
    ASSERT_TRUE(QFile::copy(fixture("xlwt_password.xls"), path("locked.xls")));
    const struct {
        const char* file;
        const char* message;
    } refused[] = {
        {"cut.xls", "The workbook is damaged and cannot be read."},
        {"page.xls", "The file is not an Excel workbook."},
        {"signature.xls", "The file is not an Excel workbook."},
        {"locked.xls",
         "The workbook is protected by a password and cannot be read. Save it without the password in a spreadsheet "
         "program, then open it here."},
    };
    for (const auto& c : refused) {
        dialogs().clear();
        EXPECT_FALSE(form->openfile(path(c.file))) << c.file;
        EXPECT_EQ(dialogs().texts(), QStringList{c.message}) << c.file;
        EXPECT_EQ(form->findChild<TimportfileForm*>(), nullptr) << c.file;
        EXPECT_EQ(form->windowTitle(), "binary.dat");
        for (int r = 0; r < before.rowCount(); ++r)
            for (int col = 0; col < before.colCount(); ++col) ASSERT_EQ(sheet().cell(col, r), before.cell(col, r)) << c.file;
    }
}

TEST_F(ExchangeFilesTest, ABinaryWorkbookThatDeclaresMoreCellsThanFitIsRefusedBeforeItIsRead) {
    // Every worksheet's dimension record says 65,536 rows by 256 columns:
    // the library that reads the format would lay out 16.7 million cells
    // per sheet as it opens the file.
    QByteArray bytes = readBytes(fixture("xlwt_types.xls"));
    int patched = 0;
    for (qsizetype at = bytes.indexOf(QByteArray("\x00\x02\x0e\x00", 4)); at >= 0;
         at = bytes.indexOf(QByteArray("\x00\x02\x0e\x00", 4), at + 1)) {
        const char dims[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // rows 0..65536, columns 0..256
        bytes.replace(at + 4, 12, QByteArray(dims, 12));
        ++patched;
    }
    ASSERT_EQ(patched, 2);
    writeBytes(path("huge.xls"), bytes);
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    const test::TCellLimit limit(100'000'000);
    EXPECT_FALSE(form->openfile(path("huge.xls")));
    EXPECT_EQ(dialogs().texts(), QStringList{"The file is too large for the data sheet. Its table needs 33,554,432 "
                                             "cells, far more than the file fills: a file of its size may ask for at "
                                             "most 4,000,000."});
}

TEST_F(ExchangeFilesTest, OurWorkbookIsReadByOpenpyxlWithNumbersAsNumbers) {
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import openpyxl"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) GTEST_SKIP() << "python3 with openpyxl is not here";
    sheet().setCell(3, 2, "name");
    sheet().setCell(4, 2, "1990");
    sheet().setCell(3, 3, "r1");
    const char* data[] = {"-3,25", ".5", "1e-3", "12", "x & y", "?", "A"};
    for (int k = 0; k < 7; ++k) sheet().setCell(4 + k, 3, data[k]);
    ASSERT_EQ(form->writeExcel(path("ours.xlsx")), 0);
    // The cells as openpyxl sees them: the type of each value and the value.
    const QStringList cells = {"A3", "C2", "D2", "C3", "D3", "E3", "F3", "G3", "H3", "I3", "J3"};
    QProcess py;
    py.start("/usr/bin/python3", QStringList{"-c",
                                             "import sys, openpyxl\n"
                                             "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                             "for ref in sys.argv[2:]:\n"
                                             "    v = ws[ref].value\n"
                                             "    print(ref, type(v).__name__, repr(v))\n",
                                             path("ours.xlsx")} +
                                     cells);
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"A3 str 'Black'", "C2 str 'name'", "D2 str '1990'", "C3 str 'r1'", "D3 float -3.25",
                                  "E3 float 0.5", "F3 float 0.001", "G3 int 12", "H3 str 'x & y'", "I3 str '?'",
                                  "J3 str 'A'"}))
        << lines.join(" | ").toStdString();
}
