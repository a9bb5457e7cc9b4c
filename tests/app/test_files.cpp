// Documents through the main window: openfile, New, Open, Save, Save as and
// the plain-text import window, with the faults they used to have.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "app/importfileUnit.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "numlib/parallel.h"
#include "numlib/tree.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/testdialogs.h"
#include "documentstate.h"
#include "support/workstop.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::crashInput;
using stelk::test::TDocumentState;
using stelk::test::dialogs;
using stelk::test::describe;
using stelk::test::layoutfault;
using stelk::test::layoutfaults;
using stelk::test::resizewindow;

namespace {

QString fixture(const char* name) { return QString(STELK_TEST_DATA) + "/" + name; }

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A literal's bytes, the NULs inside included.
template <std::size_t N>
QByteArray rawBytes(const char (&bytes)[N]) {
    return QByteArray(bytes, N - 1);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out;
    for (const QChar c : QChar(0xFEFF) + text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}

// A sheet row from column 3: its name, then its data cells up to the last
// one that holds anything.
std::vector<std::string> rowCells(const TSheet& s, int r) {
    std::vector<std::string> cells;
    for (int c = 3; c < s.colCount(); ++c) cells.push_back(s.cell(c, r));
    while (cells.size() > 1 && cells.back().empty()) cells.pop_back();
    return cells;
}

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

QString missingAsNA(const char* columns) {
    return QStringLiteral("%1 the text \"NA\", as R writes a missing value. The analyses read only empty cells and "
                          "\"?\" as missing values and refuse a column that holds other text. The cells keep their "
                          "text: to read them as missing, select the columns and replace \"NA\" by \"?\" (Edit, "
                          "\"Replace ...\", with \"Whole word only\").")
        .arg(columns);
}

const QString kSemicolons =
    " The lines of the file are separated by semicolons, which the import does not read: save the table with "
    "commas or tabs, or copy it in a spreadsheet and paste it into the sheet.";

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        setLocaleDecimalSeparator('\0');
        dialogs().clear();
    }
    TSheet& sheet() { return form->currentSheet(); }
    QString path(const char* name) const { return dir.filePath(name); }
    TimportfileForm* importWindow() { return form->findChild<TimportfileForm*>(); }
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Presses Import in the window that opening a text file showed, after
    // ticking the given choices.
    void importWith(std::initializer_list<QRadioButton * TimportfileForm::*> choices) {
        TimportfileForm* w = importWindow();
        ASSERT_NE(w, nullptr);
        for (auto choice : choices) (w->*choice)->setChecked(true);
        w->okButton->click();
        flushDeletes();
    }
    // Writes a file that is no document of a format and opens it: the
    // import window it shows, or null.
    TimportfileForm* openText(const char* name, const QByteArray& bytes) {
        dialogs().clear();
        writeBytes(path(name), bytes);
        EXPECT_FALSE(form->openfile(path(name)));
        return importWindow();
    }
    // A changed document: one typed value and its undo snapshot.
    void changeSomething() {
        sheet().setCell(4, 3, "42");
        form->undosave(true);
        ASSERT_TRUE(form->dirtyflag);
    }
    std::unique_ptr<TmainForm> form;
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FilesTest, OpeningANativeFileFillsTheSheetAndTheDocument) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    EXPECT_EQ(sheet().cell(3, 3), "Sp\xC3\xA9""cimen 1");
    EXPECT_EQ(sheet().cell(5, 1), "Group");
    EXPECT_EQ(sheet().picture(5, 0), "g_blue.png");
    EXPECT_EQ(sheet().picture(4, 0), "");
    EXPECT_EQ(sheet().color(1, 3), 0xFFFF0000u);  // attributes repaired
    EXPECT_EQ(form->windowTitle(), "native_full.dat");
    EXPECT_EQ(form->PathName, fixture("native_full.dat"));
    EXPECT_TRUE(form->pathisnative);
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_TRUE(form->doundo);
    // The history starts again with the document.
    EXPECT_EQ(form->undostatelist1.size(), 1u);
    EXPECT_TRUE(form->symbitmapnames[3].isEmpty());  // the picture cannot be loaded
    EXPECT_EQ(form->decimalsindex, 2);
    EXPECT_EQ(form->decimalsep, 1);
    EXPECT_EQ(form->stratchartlines.size(), 2u);
    EXPECT_EQ(form->landmarkpolygons.size(), 2u);
    ASSERT_EQ(form->mainForest.size(), 1u);
    EXPECT_TRUE(dialogs().requests.empty());

    // A second native file appends its trees.
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    EXPECT_EQ(form->mainForest.size(), 2u);
}

TEST_F(FilesTest, AFileThatCannotBeOpenedChangesNothing) {
    EXPECT_FALSE(form->openfile(path("absent.dat")));
    EXPECT_EQ(dialogs().texts(), QStringList{"Could not open file"});
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_EQ(form->PathName, QString());
}

TEST_F(FilesTest, OpenAsksBeforeReplacingAChangedDocument) {
    changeSomething();
    answerNext(false);
    EXPECT_FALSE(form->openfile(fixture("native_full.dat")));
    EXPECT_EQ(dialogs().texts(), QStringList{"There are unsaved changes. Do you really want to delete all?"});
    EXPECT_EQ(sheet().cell(4, 3), "42");
    EXPECT_TRUE(form->dirtyflag);

    answerNext(true);
    EXPECT_TRUE(form->openfile(fixture("native_full.dat")));
    EXPECT_EQ(sheet().cell(4, 3), "1,5");
}

TEST_F(FilesTest, AReaderThatFailsHalfWayLeavesTheDocumentAsItWas) {
    form->openfile(fixture("native_full.dat"));
    sheet().setCell(4, 4, "edited");
    const QString bad = path("bad.dat");
    writeBytes(bad, ":\t\t\t-\t\r\n\t\t\tNew name\t\r\nRed\tDot\tr1\t7\t\r\n<decimals>lots\r\n");
    const std::size_t snapshots = form->undostatelist1.size();
    EXPECT_FALSE(form->openfile(bad));
    EXPECT_EQ(dialogs().texts(), QStringList{"Line 4: 'lots' is not a whole number."});
    EXPECT_EQ(sheet().cell(4, 4), "edited");
    EXPECT_EQ(sheet().cell(4, 2), "Length");
    EXPECT_EQ(form->PathName, fixture("native_full.dat"));
    EXPECT_EQ(form->windowTitle(), "native_full.dat");
    EXPECT_EQ(form->decimalsindex, 2);
    EXPECT_EQ(form->mainForest.size(), 1u);
    EXPECT_TRUE(form->doundo);
    EXPECT_EQ(form->undostatelist1.size(), snapshots);
}

TEST_F(FilesTest, NexusFileOpensWithItsNoticesAndSaveThenAsksForANativeName) {
    ASSERT_TRUE(form->openfile(fixture("nexus_interleaved.nex")));
    EXPECT_EQ(dialogs().texts(), QStringList{"Polymorphisms not supported"});
    EXPECT_EQ(form->windowTitle(), "nexus_interleaved.nex");
    EXPECT_EQ(form->translatenames[2], "Pan");
    EXPECT_EQ(form->translatenames[5], "5");
    EXPECT_EQ(form->mainForest.size(), 2u);
    EXPECT_FALSE(form->pathisnative);

    // Save must not write the native format over the Nexus file.
    const QByteArray before = readBytes(fixture("nexus_interleaved.nex"));
    dialogs().clear();
    answerNext(false);  // the save dialog, cancelled
    form->MenuSaveClick();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::SaveFile);
    EXPECT_TRUE(dialogs().requests[0].filter.startsWith("STELK (*.dat);;Text (*.txt)"));
    EXPECT_EQ(readBytes(fixture("nexus_interleaved.nex")), before);
}

TEST_F(FilesTest, SaveAsWritesTheNativeFileUnderTheFormatsExtensionAndSaveWritesAgain) {
    form->openfile(fixture("native_full.dat"));
    sheet().setCell(4, 5, "9.5");
    form->undosave(true);
    dialogs().clear();
    // A name typed with another extension, the native filter chosen.
    dialogs().answers.push_back({true, path("copy.txt"), "STELK (*.dat)"});
    form->MenuSaveAsClick();
    const QString target = path("copy.dat");
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(path("copy.txt")));
    EXPECT_EQ(form->PathName, target);
    EXPECT_EQ(form->windowTitle(), "copy.dat");
    EXPECT_EQ(form->savedir, dir.path());
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_TRUE(form->pathisnative);
    const QByteArray bytes = readBytes(target);
    EXPECT_TRUE(bytes.startsWith(":\t"));
    EXPECT_TRUE(bytes.contains("Sp\xE9""cimen 1"));  // Windows-1252 on disk
    EXPECT_TRUE(bytes.contains("<stratchart 600 0 100,5 -1 \"Arial\" 9 5 >\r\n"));

    // Reading it back into the other sheet gives the same cells.
    form->setTabIndex(1);
    dialogs().clear();
    ASSERT_TRUE(form->openfile(target));
    for (int r = 1; r <= 5; ++r)
        for (int c = 4; c <= 6; ++c) EXPECT_EQ(form->mainGrid2->sheet().cell(c, r), form->mainGrid->sheet().cell(c, r));

    // Save writes the named native file again without a dialog.
    form->currentSheet().setCell(4, 3, "changed");
    form->undosave(true);
    dialogs().clear();
    form->MenuSaveClick();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(readBytes(target).contains("changed"));
    EXPECT_FALSE(form->dirtyflag);
}

TEST_F(FilesTest, AFailedSaveKeepsThePreviousFileAndTheChangedMark) {
    const QString target = path("kept.dat");
    writeBytes(target, "previous content");
    QDir(dir.path()).mkdir("locked");
    // A directory in place of the file cannot be replaced.
    changeSomething();
    EXPECT_EQ(form->writeStelk(dir.filePath("locked")), 1);
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().requests[0].text.startsWith("Cannot create file"));
    EXPECT_TRUE(form->dirtyflag);

    // A folder without write access: the old file stays whole.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir.path()).isWritable()) {
        dialogs().clear();
        EXPECT_EQ(form->writeStelk(target), 1);
        EXPECT_EQ(readBytes(target), "previous content");
        EXPECT_EQ(dialogs().requests.size(), 1u);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(form->writeStelk(target), 0);
    EXPECT_TRUE(readBytes(target).startsWith(":\t"));
}

// ---- Each sheet and its own file ------------------------------------------

namespace {

// Two rows of four numbers, named, with the block selected.
void smallTable(TSheet& s) {
    for (int r = 3; r <= 4; ++r) {
        s.setCell(3, r, "s" + std::to_string(r - 2));
        for (int c = 4; c <= 7; ++c) s.setCell(c, r, std::to_string(10 * r + c));
    }
    s.selectRange(4, 3, 7, 4);
}

}  // namespace

TEST_F(FilesTest, SaveWritesASheetOnlyOverItsOwnFile) {
    const QString a = path("a.dat");
    QFile::copy(fixture("native_full.dat"), a);
    ASSERT_TRUE(form->openfile(a));
    const QByteArray before = readBytes(a);

    // Sheet 2 was never opened or saved: Save asks for its name and leaves
    // the file sheet 1 came from as it was.
    form->setTabIndex(1);
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_EQ(form->PathName, QString());
    changeSomething();
    dialogs().clear();
    answerNext(false);  // the save dialog, cancelled
    form->MenuSaveClick();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::SaveFile);
    EXPECT_EQ(readBytes(a), before);
    EXPECT_TRUE(form->dirtyflag);

    // Named, it saves to its own file; the caption follows the sheet on view.
    dialogs().clear();
    dialogs().answers.push_back({true, path("b.dat"), "STELK (*.dat)"});
    form->MenuSaveClick();
    EXPECT_EQ(form->windowTitle(), "b.dat");
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(readBytes(a), before);
    EXPECT_TRUE(readBytes(path("b.dat")).contains("\t42\t"));
    form->setTabIndex(0);
    EXPECT_EQ(form->windowTitle(), "a.dat");
    EXPECT_EQ(form->PathName, a);
    EXPECT_TRUE(form->pathisnative);

    // Each sheet's Save writes its own file, without a dialog.
    sheet().setCell(4, 4, "sheet one");
    form->undosave(true);
    dialogs().clear();
    form->MenuSaveClick();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(readBytes(a).contains("sheet one"));
    EXPECT_FALSE(readBytes(a).contains("\t42\t"));
    form->setTabIndex(1);
    sheet().setCell(4, 4, "sheet two");
    form->undosave(true);
    form->MenuSaveClick();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(readBytes(path("b.dat")).contains("sheet two"));
    EXPECT_FALSE(readBytes(a).contains("sheet two"));

    // New empties only the sheet on view and its name.
    form->MenuNewClick();
    EXPECT_EQ(form->windowTitle(), "Untitled");
    form->setTabIndex(0);
    EXPECT_EQ(form->windowTitle(), "a.dat");
}

TEST_F(FilesTest, ASheetWhoseFileAnotherSaveReplacedCountsAsUnsaved) {
    const QString a = path("a.dat");
    smallTable(sheet());
    dialogs().answers.push_back({true, a, "STELK (*.dat)"});
    form->MenuSaveAsClick();
    ASSERT_EQ(form->PathName, a);
    ASSERT_FALSE(form->dirtyflag);

    // Sheet 2 saved under the same name: the file holds sheet 2 now, so
    // sheet 1 is held in no file; it is untitled, and Exit asks.
    form->setTabIndex(1);
    changeSomething();
    dialogs().clear();
    dialogs().answers.push_back({true, a, "STELK (*.dat)"});
    form->MenuSaveAsClick();
    EXPECT_TRUE(readBytes(a).contains("\t42\t"));
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(form->windowTitle(), "a.dat");
    form->setTabIndex(0);
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_TRUE(form->dirtyflag);
    bool canClose = true;
    answerNext(false);  // No
    form->FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    // Its Save asks for a name rather than write it over sheet 2's file.
    dialogs().clear();
    answerNext(false);
    form->MenuSaveClick();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::SaveFile);
    EXPECT_TRUE(readBytes(a).contains("\t42\t"));
}

// A save in a format that keeps only part of the sheet is an export: the
// sheet keeps its file and its unsaved changes, Exit asks, and Save writes
// the sheet's own native file, never the export's part of it.
TEST_F(FilesTest, AnExportLeavesTheSheetsFileAndItsUnsavedChanges) {
    const struct {
        const char* filter;
        const char* written;
        bool whole;  // the format holds every cell and attribute of the sheet
    } formats[] = {
        {"Nexus (*.nex)", "x.nex", false}, {"TPS (*.tps)", "x.tps", false},
        {"NTSYS (*.nts)", "x.nts", false}, {"FASTA (*.fas)", "x.fas", false},
        {"Rich text (*.rtf)", "x.rtf", false}, {"RASC (*.dic)", "x.dic", false},
        {"Text (*.txt)", "x.txt", true}, {"Excel (*.xlsx)", "x.xlsx", true},
    };
    const QString doc = path("doc.dat");
    int k = 0;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.filter);
        SetUp();
        smallTable(sheet());
        dialogs().answers.push_back({true, doc, "STELK (*.dat)"});
        form->MenuSaveAsClick();
        ASSERT_EQ(form->PathName, doc);
        const std::string value = std::to_string(500 + ++k);
        sheet().setCell(5, 3, value);
        form->undosave(true);
        dialogs().clear();
        dialogs().answers.push_back({true, path("x"), f.filter});
        form->MenuSaveAsClick();
        ASSERT_TRUE(QFile::exists(path(f.written))) << dialogs().texts().join(" ").toStdString();
        EXPECT_EQ(form->dirtyflag, !f.whole);
        EXPECT_EQ(form->PathName, f.whole ? path(f.written) : doc);
        EXPECT_EQ(form->windowTitle(), f.whole ? f.written : "doc.dat");
        EXPECT_EQ(form->savedir, dir.path());
        bool canClose = true;
        dialogs().clear();
        answerNext(false);  // No
        form->FormCloseQuery(canClose);
        EXPECT_EQ(canClose, f.whole);
        EXPECT_EQ(dialogs().requests.size(), f.whole ? 0u : 1u);
        // Save: the native file of the document after an export; a name
        // asked for after a save as text or workbook, which Save never
        // writes over.
        dialogs().clear();
        answerNext(false);
        form->MenuSaveClick();
        EXPECT_EQ(dialogs().requests.size(), f.whole ? 1u : 0u);
        EXPECT_EQ(readBytes(doc).contains(("\t" + value + "\t").c_str()), !f.whole);
        EXPECT_FALSE(form->dirtyflag);
    }

    // An untitled sheet stays untitled after an export: Save asks.
    SetUp();
    smallTable(sheet());
    form->undosave(true);
    dialogs().answers.push_back({true, path("y"), "TPS (*.tps)"});
    form->MenuSaveAsClick();
    ASSERT_TRUE(QFile::exists(path("y.tps")));
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_TRUE(form->dirtyflag);
    dialogs().clear();
    answerNext(false);
    form->MenuSaveClick();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::SaveFile);
}

TEST_F(FilesTest, TextAndWorkbookSavesAreExportsWhileTheDocumentHoldsNativeOnlyParts) {
    // Trees, landmark polygons and image symbols are kept by the native
    // file alone: a save as text or workbook would lose them at Exit.
    const struct {
        const char* what;
        std::function<void(TmainForm&)> give;
    } parts[] = {
        {"a tree",
         [](TmainForm& f) {
             auto tree = std::make_shared<treeT>();
             tree->root = newtreenode(1, 0);
             f.mainForest.push_back(tree);
         }},
        {"a landmark polygon", [](TmainForm& f) { f.landmarkpolygons.push_back({1, 2, 3}); }},
        {"an image symbol", [](TmainForm& f) { f.symbitmapnames[3] = "shell.png"; }},
    };
    const QString doc = path("doc.dat");
    for (const auto& part : parts)
        for (const auto& [filter, written] : {std::pair{"Text (*.txt)", "x.txt"}, std::pair{"Excel (*.xlsx)", "x.xlsx"}}) {
            SCOPED_TRACE(std::string(part.what) + ", " + filter);
            SetUp();
            smallTable(sheet());
            part.give(*form);
            dialogs().answers.push_back({true, doc, "STELK (*.dat)"});
            form->MenuSaveAsClick();
            ASSERT_EQ(form->PathName, doc);
            sheet().setCell(5, 3, "777");
            form->undosave(true);
            QFile::remove(path(written));
            dialogs().clear();
            dialogs().answers.push_back({true, path("x"), filter});
            form->MenuSaveAsClick();
            // The save dialog only: the file was written.
            EXPECT_EQ(dialogs().requests.size(), 1u) << dialogs().texts().join(" ").toStdString();
            EXPECT_TRUE(QFile::exists(path(written)));
            EXPECT_TRUE(form->dirtyflag);
            EXPECT_EQ(form->PathName, doc);
            EXPECT_EQ(form->windowTitle(), "doc.dat");
            // Save writes the native file, with its parts, without a question.
            dialogs().clear();
            form->MenuSaveClick();
            EXPECT_TRUE(dialogs().requests.empty());
            EXPECT_TRUE(readBytes(doc).contains("\t777\t"));
            EXPECT_FALSE(form->dirtyflag);
        }
}

TEST_F(FilesTest, ARascExportAsksBeforeItReplacesTheDocumentsDataFile) {
    // RASC writes name.dat beside name.dic: the native file of that name
    // is not replaced without a word, and once replaced the sheet it held
    // counts as unsaved.
    const QString doc = path("doc.dat");
    smallTable(sheet());
    dialogs().answers.push_back({true, doc, "STELK (*.dat)"});
    form->MenuSaveAsClick();
    const QByteArray native = readBytes(doc);
    ASSERT_TRUE(native.startsWith(":\t"));
    ASSERT_FALSE(form->dirtyflag);

    dialogs().clear();
    dialogs().answers.push_back({true, path("doc.dic"), "RASC (*.dic)"});
    answerNext(false);  // No
    form->MenuSaveAsClick();
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_EQ(dialogs().requests[1].text,
              QDir::toNativeSeparators(doc) + " already exists.\nDo you want to replace it?");
    EXPECT_EQ(readBytes(doc), native);
    EXPECT_FALSE(QFile::exists(path("doc.dic")));
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(form->windowTitle(), "doc.dat");

    dialogs().clear();
    dialogs().answers.push_back({true, path("doc.dic"), "RASC (*.dic)"});
    answerNext(true);  // Yes
    form->MenuSaveAsClick();
    EXPECT_TRUE(readBytes(doc).endsWith("LAST\r\n"));
    EXPECT_TRUE(QFile::exists(path("doc.dep")));
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_TRUE(form->dirtyflag);
}

TEST_F(FilesTest, NewAsksWhenChangedAndLeavesAnUntitledDocument) {
    form->openfile(fixture("native_full.dat"));
    changeSomething();
    answerNext(false);
    form->MenuNewClick();
    EXPECT_EQ(sheet().cell(4, 3), "42");
    answerNext(true);
    form->MenuNewClick();
    EXPECT_EQ(dialogs().texts().size(), 2);
    EXPECT_EQ(sheet().cell(4, 3), "");
    EXPECT_EQ(sheet().cell(3, 3), "1");
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_EQ(form->PathName, "Untitled");
    EXPECT_FALSE(form->dirtyflag);  // the empty sheet holds nothing to lose
    EXPECT_EQ(form->undostatelist1.size(), 1u);
    EXPECT_EQ(form->mainForest.size(), 1u);  // New touches only the sheet

    // Save right after New asks for a name.
    dialogs().clear();
    answerNext(false);
    form->MenuSaveClick();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::SaveFile);
}

TEST_F(FilesTest, OpenMenuOffersTheBuiltFormats) {
    answerNext(true, fixture("native_full.dat"));
    form->MenuOpenClick();
    ASSERT_GE(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(dialogs().requests[0].filter,
              "All files (*.*);;STELK files (*.dat);;Text files (*.txt);;Excel files (*.xlsx *.xls)");
    EXPECT_EQ(form->windowTitle(), "native_full.dat");
}

TEST_F(FilesTest, CancelledImportLeavesSheetUndoAndPathAsTheyWere) {
    const QString native = path("doc.dat");
    QFile::copy(fixture("native_full.dat"), native);
    const QString text = path("table.txt");
    writeBytes(text, "x,a,b\r\nr1,1,2\r\n");
    form->openfile(native);
    const std::size_t snapshots = form->undostatelist1.size();
    EXPECT_FALSE(form->openfile(text));
    TimportfileForm* w = importWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "Import text file");
    EXPECT_EQ(sheet().cell(3, 3), "Sp\xC3\xA9""cimen 1");  // nothing touched yet
    w->cancelButton->click();
    flushDeletes();
    EXPECT_EQ(importWindow(), nullptr);
    EXPECT_EQ(sheet().cell(3, 3), "Sp\xC3\xA9""cimen 1");
    EXPECT_EQ(form->PathName, native);
    EXPECT_EQ(form->windowTitle(), "doc.dat");
    EXPECT_TRUE(form->doundo);
    EXPECT_EQ(form->undostatelist1.size(), snapshots);

    // Save then writes the document to its own file; the text file stays.
    changeSomething();
    dialogs().clear();
    form->MenuSaveClick();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(readBytes(text), "x,a,b\r\nr1,1,2\r\n");
    EXPECT_TRUE(readBytes(native).contains("\t42\t"));
}

TEST_F(FilesTest, ImportFillsTheSheetThatIsCurrentWhenImportIsPressed) {
    form->openfile(fixture("import_comma.txt"));
    TimportfileForm* w = importWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->rownameRadio->isChecked());
    EXPECT_TRUE(w->columnnameRadio->isChecked());
    EXPECT_TRUE(w->commaRadio->isChecked());  // what the file's lines show
    form->setTabIndex(1);
    w->okButton->click();
    flushDeletes();
    EXPECT_EQ(importWindow(), nullptr);
    const TSheet& s = form->mainGrid2->sheet();
    EXPECT_EQ(s.cell(3, 2), "x");
    EXPECT_EQ(s.cell(4, 2), "a");
    EXPECT_EQ(s.cell(3, 4), "r2");
    EXPECT_EQ(s.cell(5, 4), "4");
    EXPECT_EQ(s.rowCount(), 5);
    EXPECT_EQ(form->mainGrid->sheet().cell(3, 2), "");  // sheet 1 untouched
    EXPECT_EQ(form->windowTitle(), "import_comma.txt");
    EXPECT_EQ(form->PathName, fixture("import_comma.txt"));
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_FALSE(form->pathisnative);
    EXPECT_EQ(form->undostatelist2.size(), 1u);
}

TEST_F(FilesTest, ImportWithTypesRepairsUnknownTypesAndReadsUtf8) {
    const QString f = path("types.txt");
    writeBytes(f, "-\tGroup\tgroup\r\nname\tSite\tSize\r\nr\xC3\xA9\t1\t2\r\n");
    form->openfile(f);
    TimportfileForm* w = importWindow();
    ASSERT_NE(w, nullptr);
    w->columntypeRadio->setChecked(true);
    w->okButton->click();
    flushDeletes();
    EXPECT_EQ(sheet().cell(4, 1), "Group");
    EXPECT_EQ(sheet().picture(4, 0), "g_blue.png");
    EXPECT_EQ(sheet().cell(5, 1), "-");  // "group" is no type
    EXPECT_EQ(sheet().cell(3, 3), "r\xC3\xA9");
    EXPECT_EQ(sheet().cell(5, 3), "2");
}

TEST_F(FilesTest, TheImportStartsWithTheSeparatorTheLinesShowAndFillsTheSheetWithTheDefaults) {
    struct Cell {
        int col, row;
        const char* text;
    };
    const struct {
        const char* file;
        QByteArray bytes;
        QRadioButton* TimportfileForm::*chosen;
        std::vector<Cell> cells;
    } cases[] = {
        // As spreadsheets save comma-separated text.
        {"table.csv", "Sample,Depth,Ca,Mg\r\nA,0.5,12.3,35.1\r\nB,0.7,11.0,30.2\r\n", &TimportfileForm::commaRadio,
         {{3, 2, "Sample"}, {4, 2, "Depth"}, {6, 2, "Mg"}, {3, 3, "A"}, {4, 3, "0.5"}, {6, 3, "35.1"}, {6, 4, "30.2"}}},
        // A tab decides, however many commas the names and decimal marks hold.
        {"tabs.txt", "Sample\tDepth, m\tCa\r\nA\t0,5\t12,3\r\n", &TimportfileForm::tabRadio,
         {{4, 2, "Depth, m"}, {3, 3, "A"}, {4, 3, "0,5"}, {5, 3, "12,3"}}},
        // Blank-separated columns, runs of blanks included; decimal commas
        // in the data do not make it comma-separated while the names line
        // has none.
        {"blanks.txt", "Sample Depth Ca\n  A   0,5 12,3\nB 0,7  11\n", &TimportfileForm::whitespaceRadio,
         {{3, 2, "Sample"}, {5, 2, "Ca"}, {3, 3, "A"}, {4, 3, "0,5"}, {5, 4, "11"}}},
        // A note over two lines, in quotes: its second line holds no comma
        // and is no line of the table.
        {"notes.csv", "Sample,Ca,Note\r\n\"A\",12.3,\"wet\r\nsandy\"\r\n\"B\",11.0,\"dry\"\r\n",
         &TimportfileForm::commaRadio,
         {{5, 2, "Note"}, {3, 3, "A"}, {4, 3, "12.3"}, {5, 3, "wet\r\nsandy"}, {3, 4, "B"}, {4, 4, "11.0"}}},
        // A blank after each comma, quoted names included: each field stays
        // in its column.
        {"spaced.csv", "Sample, Site, Ca\r\n\"A\", \"Lyon, France\", 12.3\r\n\"B\", \"Bern\", 11.0\r\n",
         &TimportfileForm::commaRadio,
         {{4, 3, "Lyon, France"}, {5, 3, " 12.3"}, {6, 3, ""}, {4, 4, "Bern"}, {5, 4, " 11.0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(path(c.file), c.bytes);
        EXPECT_FALSE(form->openfile(path(c.file)));
        TimportfileForm* w = importWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE((w->*c.chosen)->isChecked());
        importWith({});
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        for (const Cell& cell : c.cells) EXPECT_EQ(sheet().cell(cell.col, cell.row), cell.text) << cell.col << "," << cell.row;
        EXPECT_EQ(form->windowTitle(), c.file);
    }
}

TEST_F(FilesTest, AnImportThatWouldFillNoDataCellSaysWhyAndLeavesTheChoiceOpen) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    writeBytes(path("table.csv"), "Sample,Depth,Ca\r\nA,0.5,12.3\r\nB,0.7,11.0\r\n");
    writeBytes(path("semicolons.txt"), "Sample;Depth\r\nA;0,5\r\n");
    writeBytes(path("decimalcommas.txt"), "A;0,5;12,3\r\nB;0,75;11,0\r\n");
    writeBytes(path("quotednames.csv"), "Sample;Ca\r\n\"Smith, J.\";0,5\r\n\"wet\r\nsandy\";0,7\r\n");
    writeBytes(path("column.txt"), "12.5\r\n13.25\r\n9\r\n");
    writeBytes(path("attributes.csv"), "Red,Dot,A\r\nBlue,Square,B\r\n");
    const QString pickAnother =
        " Choose the separator the file uses, or \"Only data cells\" under \"Rows contain\" for a file of one column.";
    const QString semicolons =
        " The lines of the file are separated by semicolons, which the import does not read: save the table with "
        "commas or tabs, or copy it in a spreadsheet and paste it into the sheet.";
    const struct {
        const char* file;
        std::initializer_list<QRadioButton * TimportfileForm::*> choices;
        QString message;
    } cases[] = {
        {"table.csv", {&TimportfileForm::tabRadio},
         "Each line of the file lands whole in the row-name column with the separator \"Tab\", so every data cell "
         "would stay empty. Nothing was imported. The first lines of the file are separated by commas: choose "
         "\"Comma\"."},
        {"table.csv", {&TimportfileForm::whitespaceRadio},
         "Each line of the file lands whole in the row-name column with the separator \"Whitespace\", so every data "
         "cell would stay empty. Nothing was imported. The first lines of the file are separated by commas: choose "
         "\"Comma\"."},
        // No separator the window knows: TAB is offered, as ever, and Import
        // says what the file holds, with or without decimal commas (which
        // must not make it a comma-separated file).
        {"semicolons.txt", {}, "Each line of the file lands whole in the row-name column with the separator \"Tab\", so every data cell "
         "would stay empty. Nothing was imported." + semicolons},
        {"decimalcommas.txt", {}, "Each line of the file lands whole in the row-name column with the separator \"Tab\", so every data cell "
         "would stay empty. Nothing was imported." + semicolons},
        // Quoted names with commas and line breaks hide no semicolons.
        {"quotednames.csv", {}, "Each line of the file lands whole in the row-name column with the separator \"Tab\", so every data cell "
         "would stay empty. Nothing was imported." + semicolons},
        {"column.txt", {},
         "Each line of the file lands whole in the row-name column with the separator \"Tab\", so every data cell "
         "would stay empty. Nothing was imported." + pickAnother},
        {"attributes.csv", {&TimportfileForm::rowcolorRadio},
         "Each line of the file lands in the attribute columns with the separator \"Comma\", so every data cell "
         "would stay empty. Nothing was imported." + pickAnother},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        EXPECT_FALSE(form->openfile(path(c.file)));
        TimportfileForm* w = importWindow();
        ASSERT_NE(w, nullptr);
        for (auto choice : c.choices) (w->*choice)->setChecked(true);
        w->okButton->click();
        flushDeletes();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        // The window stays for another choice; the document is as it was.
        ASSERT_EQ(importWindow(), w);
        EXPECT_TRUE(w->isVisible());
        before.expectSame(*form, c.file);
        w->cancelButton->click();
        flushDeletes();
    }

    // Chosen again, each file opens.
    dialogs().clear();
    EXPECT_FALSE(form->openfile(path("table.csv")));
    importWith({&TimportfileForm::tabRadio});
    importWith({&TimportfileForm::commaRadio});
    EXPECT_EQ(importWindow(), nullptr);
    EXPECT_EQ(sheet().cell(5, 4), "11.0");
    EXPECT_FALSE(form->openfile(path("column.txt")));
    importWith({&TimportfileForm::norowRadio});
    EXPECT_EQ(sheet().cell(4, 2), "12.5");  // the first line names the column
    EXPECT_EQ(sheet().cell(4, 3), "13.25");
    EXPECT_EQ(sheet().cell(3, 3), "1");
    EXPECT_EQ(sheet().rowCount(), 5);
    EXPECT_EQ(dialogs().texts().size(), 1);  // the refusal of Tab alone

    // A file of names only is laid as ever: no line falls below the names.
    writeBytes(path("names.csv"), "Sample,Depth,Ca\r\n");
    EXPECT_FALSE(form->openfile(path("names.csv")));
    importWith({});
    EXPECT_EQ(importWindow(), nullptr);
    EXPECT_EQ(sheet().cell(5, 2), "Ca");
}

TEST_F(FilesTest, TheImportWindowShowsItsCaptionsWholeAndAnswersEnterAndEsc) {
    const TDocumentState before(*form);
    writeBytes(path("table.csv"), "Sample,Depth\r\nA,0.5\r\n");
    EXPECT_FALSE(form->openfile(path("table.csv")));
    TimportfileForm* w = importWindow();
    ASSERT_NE(w, nullptr);
    // As large as its captions need, at its own size and larger.
    EXPECT_LT(w->minimumWidth(), w->maximumWidth());
    for (const double scale : {1.0, 1.3}) {
        resizewindow(w, w->sizeHint() * scale);
        const std::vector<layoutfault> faults = layoutfaults(w);
        EXPECT_TRUE(faults.empty()) << scale << ":\n" << describe(faults);
    }
    // The focus on the first group's checked choice, and Tab on to the
    // next group's.
    EXPECT_EQ(w->focusWidget(), w->rownameRadio);
    QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w->focusWidget(), w->columnnameRadio);
    QTest::keyClick(w->focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(w->okButton->isDefault());
    QTest::keyClick(w->focusWidget(), Qt::Key_Escape);
    flushDeletes();
    EXPECT_EQ(importWindow(), nullptr);
    before.expectSame(*form, "Esc");

    EXPECT_FALSE(form->openfile(path("table.csv")));
    w = importWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    flushDeletes();
    EXPECT_EQ(importWindow(), nullptr);
    EXPECT_EQ(sheet().cell(4, 2), "Depth");
    EXPECT_EQ(sheet().cell(4, 3), "0.5");
}

// ---- Hostile and large files ----------------------------------------------

TEST_F(FilesTest, HostileFilesAreRefusedWithTheirMessageAndTheDocumentStaysAsItWas) {
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    // A sparse Nexus file of 1 GiB takes no room on the disk; with the
    // sheet held to 10 million cells (400 MB of them) it is refused before
    // the rest of it is read.
    const test::TCellLimit limit(10'000'000);
    const QString huge = path("huge.nex");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#NEXUS\n");
        ASSERT_TRUE(f.resize(qint64{1} << 30));
    }
    const struct {
        QString file;
        const char* message;
    } cases[] = {
        {crashInput("nexus_unclosed_comment.nex"), "Line 4: a comment begins with '[' and is never closed."},
        {crashInput("nexus_stray_bracket.nex"), "Line 5: a ']' closes no comment."},
        {crashInput("nexus_million_brackets.nex"), "Line 2: a comment begins with '[' and is never closed."},
        {crashInput("native_cut.dat"), "Line 5: the file ends inside this row: it has been cut off."},
        {crashInput("workbook_sparse.xlsx"),
         "The file is too large for the data sheet. Its table of 39,999 rows and 702 columns needs 28,241,412 cells "
         "with the attribute rows and columns; the sheet holds at most 10,000,000 cells on this machine."},
        {huge, "The file is too large for the data sheet. It holds 1.0 GB, and a file of this format may hold at "
               "most 381.5 MB on this machine."},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        EXPECT_FALSE(form->openfile(c.file)) << c.file.toStdString();
        EXPECT_EQ(dialogs().texts().join("\n").toStdString(), c.message) << c.file.toStdString();
        EXPECT_EQ(importWindow(), nullptr) << c.file.toStdString();
        before.expectSame(*form, c.file);
    }

    // A small workbook whose sheet part unpacks to 250 MB opens with its two
    // cells (its memory is measured in bench_formats).
    dialogs().clear();
    ASSERT_TRUE(form->openfile(crashInput("workbook_bomb.xlsx")));
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(sheet().cell(3, 2), "1.5");
    EXPECT_EQ(sheet().cell(4, 2), "end");
    TimportsettingsForm::modalHook() = nullptr;
}

TEST_F(FilesTest, DamagedExchangeFilesAreRefusedByNameAndTheDocumentStays) {
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    // A file that is not what its name or first bytes promise is refused
    // with the line or record at fault. Where the reader's grammar says the
    // file is no such file at all, the text import is offered after the
    // word (and cancelled here). The sheet is held to 100 million cells,
    // so that the messages naming the limit read the same everywhere.
    const test::TCellLimit limit(100'000'000);
    const struct {
        const char* file;
        const char* message;
        bool importOffered;
    } cases[] = {
        {"ntsys_short.nts", "Line 1: the header promises 4 rows and 2 columns, more than the file holds.", true},
        {"ntsys_garbage.nts", "Line 1: the header promises 305074 rows and 0 columns, more than the file holds.", true},
        {"phylip_cut.phy", "Line 3: taxon 'beta' has 1 of the 5 characters that the first line promises.", true},
        {"tnt_short.tnt", "Line 2: the header promises 3014 characters and 1040 taxa, more than the file holds.", false},
        {"tps_short.tps", "Line 4: the file ends inside specimen 1: LM=3 promises 3 landmarks and it has 2.", false},
        {"tps_huge.tps", "Line 1: LM=1000000000 promises 1000000000 landmarks, more than the file holds.", false},
        {"tps_negative.tps", "Line 1: 'LM=-5' is not a number of landmarks.", false},
        {"datum_huge.dtm",
         "Line 2: section S1 has 100000000 levels: the file is too large for the data sheet. Its table of at least "
         "100,000,000 rows and 1 column needs 500,000,015 cells with the attribute rows and columns; the sheet holds "
         "at most 100,000,000 cells on this machine.",
         false},
        {"zip_no_workbook.zip", "The file is a zip archive that holds no workbook: unpack it and open the files it holds.",
         false},
        {"workbook_ref_overflow.xlsx", "Cell A4294967297 of the workbook lies beyond the largest data sheet.", false},
        {"workbook_bad_string.xlsx",
         "Cell B3 of the workbook refers to shared string number 57, but its table of shared strings ends at number 0.",
         false},
        {"xls_truncated.xls", "The workbook is damaged and cannot be read.", false},
        {"xls_entry_name_overread.xls", "The workbook is damaged and cannot be read.", false},
        {"xls_format_overread.xls", "The workbook is damaged and cannot be read.", false},
        {"xls_short_dimension.xls", "The workbook is damaged and cannot be read.", false},
        {"xls_ministream_overread.xls", "The workbook is damaged and cannot be read.", false},
        {"xls_sst_empty_string.xls",
         "The workbook's table of shared strings is damaged: its string number 1 is empty, which the format does not "
         "allow, and the table cannot be read.",
         false},
        {"xls_sst_half_character.xls",
         "The workbook's table of shared strings is damaged: its string number 8 holds half of a two-part character "
         "(a lone UTF-16 surrogate), and the table cannot be read.",
         false},
        {"nexus_translate_twice.nex", "Line 13: the TRANSLATE list maps the number 1 to 'B', and on line 12 to 'A'.",
         false},
        {"nexus_translate_unclosed.nex",
         "Line 15: the TRANSLATE list has no ';' after its last entry: 'tree' stands where a taxon number should.",
         false},
        {"fasta_nul.fas", "Line 2: a NUL byte stands in the sequence of 'one': a FASTA file holds text only.", false},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        EXPECT_FALSE(form->openfile(crashInput(c.file))) << c.file;
        EXPECT_EQ(dialogs().texts(), QStringList{c.message}) << c.file;
        TimportfileForm* w = importWindow();
        EXPECT_EQ(w != nullptr, c.importOffered) << c.file;
        if (w) {
            w->cancelButton->click();
            flushDeletes();
        }
        before.expectSame(*form, c.file);
    }
    TimportsettingsForm::modalHook() = nullptr;
}

TEST_F(FilesTest, AUtf16NativeFileOpens) {
    // Saved as "Unicode" by an editor: UTF-16 with its byte-order mark.
    ASSERT_TRUE(form->openfile(crashInput("native_utf16.dat")));
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(sheet().cell(4, 2), "Zo\xC3\xAB");
    EXPECT_EQ(sheet().cell(3, 3), "r1");
    EXPECT_EQ(sheet().cell(4, 3), "1,5");
    EXPECT_EQ(form->windowTitle(), "native_utf16.dat");
}

TEST_F(FilesTest, OnlyRegularFilesAreOpened) {
    // A FIFO blocks whoever opens it until a writer comes: as a document or
    // as an image symbol named by a native file it must be refused, never
    // opened.
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    const QString fifo = path("pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(form->openfile(fifo));
    EXPECT_EQ(dialogs().texts(), QStringList{"\"" + QDir::toNativeSeparators(fifo) + "\" is not a regular file and cannot be opened."});
    before.expectSame(*form, fifo);
    // A folder is no document either.
    dialogs().clear();
    EXPECT_FALSE(form->openfile(dir.path()));
    EXPECT_EQ(dialogs().texts(), QStringList{"\"" + QDir::toNativeSeparators(dir.path()) + "\" is not a regular file and cannot be opened."});

    // The native file opens; the image entry is left out with a word.
    const QString native = path("image.dat");
    writeBytes(native, ":\t\t\t-\t\r\n\t\t\tA\t\r\nBlack\tDot\tr1\t1\t\r\n<image 2>" + fifo.toLocal8Bit() + "\r\n");
    dialogs().clear();
    ASSERT_TRUE(form->openfile(native));
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Image 2: \"" + QDir::toNativeSeparators(fifo) + "\" is not a regular file. The image symbol was left out."});
    EXPECT_TRUE(form->symbitmapnames[2].isEmpty());
    EXPECT_EQ(sheet().cell(4, 3), "1");
}

TEST_F(FilesTest, ALineTooLongForAnySheetIsRefusedAtImport) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    // 50 MB on one line: millions of columns.
    QByteArray line;
    line.reserve(50 << 20);
    while (line.size() < (50 << 20)) line += "1,";
    const QString f = path("line.txt");
    writeBytes(f, line);
    EXPECT_FALSE(form->openfile(f));
    importWith({&TimportfileForm::commaRadio});
    EXPECT_EQ(dialogs().texts(), QStringList{"The file is too large for the data sheet. One of its lines holds more "
                                             "than the 1,000,000 columns a sheet holds."});
    before.expectSame(*form, f);
}

// ---- Exchange with spreadsheets --------------------------------------------

TEST_F(FilesTest, ATextExportOpensInTheImportAndReadsBackTheSameCells) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    sheet().setCell(4, 4, ".5");
    sheet().setCell(5, 4, "\"Smith, J.\"\tand\r\nothers");
    const TSheet original = sheet();
    dialogs().answers.push_back({true, path("export.txt"), "Text (*.txt)"});
    form->MenuSaveAsClick();
    const QByteArray text = readBytes(path("export.txt"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.front(), '\t');  // the corner cell is left out

    EXPECT_FALSE(form->openfile(path("export.txt")));  // no native file: the import takes it
    importWith({&TimportfileForm::rowcolorRadio, &TimportfileForm::columntypeRadio});
    int maxrow = 0, maxcol = 0;
    form->boundgrid(1, maxrow, maxcol);
    for (int r = 1; r <= maxrow; ++r)
        for (int c = (r == 1 ? 2 : 1); c <= maxcol; ++c)
            EXPECT_EQ(sheet().cell(c, r), original.cell(c, r)) << c << "," << r;
}

TEST_F(FilesTest, HeaderlessAndUtf16TextsGoToTheImportWhole) {
    // A first cell ".25" is a number, not the older native format's mark.
    const QString numbers = path("numbers.txt");
    writeBytes(numbers, ".25\t1\t2\r\n.5\t3\t4\r\n");
    EXPECT_FALSE(form->openfile(numbers));
    importWith({&TimportfileForm::norowRadio, &TimportfileForm::nocolumnRadio});
    EXPECT_EQ(sheet().cell(4, 3), ".25");
    EXPECT_EQ(sheet().cell(6, 4), "4");

    // "Unicode text" as spreadsheets save it: UTF-16 with its byte-order mark.
    const QString unicode = path("unicode.txt");
    const QString content = QStringLiteral("\uFEFFname\tZo\u00eb\r\nr1\t1,5\r\n");
    writeBytes(unicode, QByteArray(reinterpret_cast<const char*>(content.utf16()), content.size() * 2));
    EXPECT_FALSE(form->openfile(unicode));
    importWith({});
    EXPECT_EQ(sheet().cell(4, 2), "Zo\xC3\xAB");
    EXPECT_EQ(sheet().cell(4, 3), "1,5");
}

// A picture or a document chosen by mistake filled the sheet with the
// pieces of its bytes, without a word. Text with a stray control character
// (a NUL after a value, an end-of-file mark) is still text.
TEST_F(FilesTest, AFileThatIsNoTextIsRefusedAndTheDocumentStays) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    // Bytes as compressed pictures hold them: every value alike.
    QByteArray noise;
    for (int i = 0; i < 4000; ++i) noise.append(static_cast<char>((i * 151 + 7) % 256));
    const QString unicode = QStringLiteral("\uFEFFSample\tDepth\r\nA\t0.5\r\n");
    const struct {
        const char* file;
        QByteArray bytes;
        bool text;
    } cases[] = {
        {"picture.png", rawBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") + noise, false},
        {"paper.pdf", "%PDF-1.4\n1 0 obj\n<< /Length 4000 >>\nstream\n" + noise, false},
        {"short.bin", rawBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11\x12"), false},
        {"strays.csv", rawBytes("Sample,Depth\r\nA,0.5\0\r\nB,0.7\r\n\x1a"), true},
        {"unicode.txt", QByteArray(reinterpret_cast<const char*>(unicode.utf16()), unicode.size() * 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TimportfileForm* w = openText(c.file, c.bytes);
        EXPECT_EQ(w != nullptr, c.text);
        if (w) {
            EXPECT_TRUE(dialogs().texts().isEmpty());
            w->cancelButton->click();
            flushDeletes();
        } else {
            EXPECT_EQ(dialogs().texts(),
                      QStringList{QStringLiteral("\"%1\" is no text and no format the program reads. Nothing was opened.")
                                      .arg(c.file)});
        }
        before.expectSame(*form, c.file);
    }
}

TEST_F(FilesTest, ALargeFileIsToldByItsBeginningAndItsEnd) {
    // 65 MB: beyond what is read whole just to tell the format. Only its
    // last line says RASC; its companions are there, and the RASC reader
    // (not the plain-text import) gets the whole file and finds it broken.
    const QString f = path("large.dat");
    {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("W1\r\n   1-999\r\n");
        ASSERT_TRUE(out.resize(65ll << 20));  // a well whose name is blank
        ASSERT_TRUE(out.seek(65ll << 20));
        out.write("\r\nLAST");
    }
    writeBytes(path("large.dic"), "E1\r\nLAST\r\n");
    writeBytes(path("large.dep"), "DECIMAL DEPTH FILE\r\nLAST\r\n");
    EXPECT_FALSE(form->openfile(f));
    EXPECT_EQ(dialogs().texts(), QStringList{"Line 4: 'LAST' is not a whole number."});
    EXPECT_EQ(importWindow(), nullptr);
}

TEST_F(FilesTest, UndoAfterImportingALargeTextOrWorkbookKeepsTheDocument) {
    // 1,001 rows as a spreadsheet hands them over: comma-separated text and
    // a workbook. An edit is undone and redone within the document, under
    // its own caption, and Save must write all of it.
    QByteArray csv = "name,depth,note\r\n";
    for (int i = 1; i <= 1001; ++i) csv += "r" + QByteArray::number(i) + "," + QByteArray::number(i) + ".5,x\r\n";
    writeBytes(path("large.csv"), csv);
    sheet().setCell(4, 3, "earlier document");
    form->undosave(true);
    answerNext(true);  // replace the changed sheet
    EXPECT_FALSE(form->openfile(path("large.csv")));
    importWith({&TimportfileForm::commaRadio});
    ASSERT_EQ(sheet().cell(4, 1003), "1001.5");
    dialogs().answers.push_back({true, path("large.xlsx"), "Excel (*.xlsx)"});
    form->MenuSaveAsClick();
    ASSERT_TRUE(QFile::exists(path("large.xlsx")));

    for (const char* file : {"large.csv", "large.xlsx"}) {
        SCOPED_TRACE(file);
        SetUp();
        sheet().setCell(4, 3, "earlier document");
        form->undosave(true);
        answerNext(true);
        if (QString(file).endsWith(".csv")) {
            EXPECT_FALSE(form->openfile(path(file)));
            importWith({&TimportfileForm::commaRadio});
        } else {
            // Our workbook holds the whole sheet, attribute cells included.
            TimportsettingsForm::modalHook() = [](TimportsettingsForm& f) {
                f.rowcolorRadio->setChecked(true);
                f.columntypeRadio->setChecked(true);
                return int(QDialog::Accepted);
            };
            ASSERT_TRUE(form->openfile(path(file)));
            TimportsettingsForm::modalHook() = nullptr;
        }
        ASSERT_EQ(sheet().cell(4, 1003), "1001.5");
        TSheetTableModel* m = form->currentGrid()->sheetModel();
        m->setData(m->cellIndex(5, 500), "typed", Qt::EditRole);
        // Undo takes the edit back and stops at the document as imported.
        dialogs().clear();
        form->undo();
        EXPECT_EQ(sheet().cell(5, 500), "x");
        form->undo();
        EXPECT_EQ(dialogs().texts(), QStringList{"Cannot undo"});
        form->redo();
        EXPECT_EQ(form->windowTitle(), file);
        EXPECT_EQ(sheet().cell(4, 1003), "1001.5");
        EXPECT_EQ(sheet().cell(5, 500), "typed");

        // Save asks for a native name (the file opened is no native file).
        dialogs().answers.push_back({true, path("saved.dat"), "STELK (*.dat)"});
        form->MenuSaveClick();
        form->setTabIndex(1);
        ASSERT_TRUE(form->openfile(path("saved.dat")));
        EXPECT_EQ(sheet().cell(4, 1003), "1001.5");
        EXPECT_EQ(sheet().cell(5, 500), "typed");
        EXPECT_EQ(sheet().cell(4, 3), "1.5");
    }
}

// The rows of a large sheet are made on all cores and written in order:
// the file is the same, byte for byte, as the one a single thread writes,
// whichever encoding the whole text needs and wherever the character that
// decides it stands (the text is made again as UTF-8 when it comes, while
// other rows are still being made).
TEST_F(FilesTest, ANativeFileSavedOnManyThreadsIsTheFileOneThreadSaves) {
    TSheet& s = sheet();
    const int rows = 12000, cols = 14;
    s.setSize(cols + 4, rows + 3);
    const char* const numbers[] = {"0", "-17", "3.14159265358979", "1e-300", "-2.5E+12", "1,5", "0.000001",
                                   "12345678901234567890", "?", "-0", "7.0", "4.9406564584124654e-324"};
    for (int c = 4; c < cols + 4; ++c) s.setCell(c, 2, "Var " + std::to_string(c - 3));
    s.setCell(4, 1, "Group");
    for (int r = 3; r < rows + 3; ++r) {
        s.setCell(1, r, r % 3 ? "Black" : "Red");
        s.setCell(2, r, "Dot");
        s.setCell(3, r, "Sp\xC3\xA9" "cimen " + std::to_string(r - 2));
        for (int c = 4; c < cols + 4; ++c) {
            const int k = (r * 31 + c * 7) % 17;
            // Empty cells, numbers of every shape, text beyond ASCII, cells
            // the writer has to quote or clean.
            if (k < 12) s.setCell(c, r, numbers[k]);
            else if (k == 12) s.setCell(c, r, "");
            else if (k == 13) s.setCell(c, r, "na\xC3\xAFve \xE2\x80\x9Cquoted\xE2\x80\x9D");
            else if (k == 14) s.setCell(c, r, ".5");
            else if (k == 15) s.setCell(c, r, "two\tparts\r\nline");
            else s.setCell(c, r, "\"said\"");
        }
    }
    // Cells longer than a whole block of ordinary rows.
    s.setCell(5, 100, std::string(300000, 'x'));
    s.setCell(6, rows / 2, std::string(200000, 'y') + "\xC3\xBC");

    struct Case {
        const char* what;
        int row;
        std::string text;
    } cases[] = {
        {"every character in Windows-1252", rows / 3, "\xE2\x82\xAC"},
        {"a CJK character in a middle row", rows / 3, "\xE4\xB8\xAD"},
        {"a CJK character in the last row", rows + 2, "\xE4\xB8\xAD"},
    };
    const int was = parallelthreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = s.cell(7, c.row);
        s.setCell(7, c.row, c.text);
        setparallelthreads(1);
        ASSERT_EQ(form->writeStelk(path("one.dat")), 0);
        setparallelthreads(8);
        ASSERT_EQ(form->writeStelk(path("many.dat")), 0);
        setparallelthreads(was);
        const QByteArray one = readBytes(path("one.dat")), many = readBytes(path("many.dat"));
        EXPECT_GT(one.size(), 1 << 20);
        ASSERT_EQ(one.size(), many.size());
        EXPECT_TRUE(one == many);
        s.setCell(7, c.row, before);
    }
    setparallelthreads(was);
    // Each save replaced the large file before it and left nothing beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"many.dat", "one.dat"}));
}

// A native file larger than the pieces it is written in: its encoding is
// decided by the whole text (a character beyond Windows-1252 in the last row
// makes the first row UTF-8 too), and it reads back cell for cell.
TEST_F(FilesTest, ALargeNativeFileIsEncodedAsAWholeAndReadsBack) {
    TSheet& s = sheet();
    s.setRowCount(40003);
    for (int r = 3; r < 40003; ++r)
        for (int c = 4; c < 10; ++c) s.setCell(c, r, std::to_string(r * 10 + c) + ".25");
    s.setCell(4, 3, "\xC3\xA9t\xC3\xA9");  // e acute, in Windows-1252 E9
    struct Case {
        const char* what;
        std::string last;
        QByteArray first;  // how the first data cell is written
    } cases[] = {
        {"every character in Windows-1252", "\xE2\x82\xAC", "\xE9t\xE9"},
        {"a CJK character in the last row", "\xE4\xB8\xAD", "\xC3\xA9t\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.setCell(9, 40002, c.last);
        ASSERT_EQ(form->writeStelk(path("big.dat")), 0);
        const QByteArray bytes = readBytes(path("big.dat"));
        EXPECT_GT(bytes.size(), 1 << 20);
        EXPECT_TRUE(bytes.contains("\t" + c.first + "\t"));
        form->setTabIndex(1);
        ASSERT_TRUE(form->openfile(path("big.dat")));
        const TSheet& back = form->currentSheet();
        ASSERT_EQ(back.rowCount(), 40003);
        for (int r = 3; r < 40003; ++r)
            for (int col = 4; col < 10; ++col) ASSERT_EQ(back.cell(col, r), s.cell(col, r)) << col << "," << r;
        form->setTabIndex(0);
    }
}

// The sheet's limit counts the cells a table fills, not the sheet's default
// width. Held at 10,000,000 cells, a native file of 400,000 rows by 20
// columns (24 with the attribute columns: 9.6 million cells) opens, although
// the 30 columns of a new sheet would make it 12 million; the columns the
// table leaves empty cost its rows nothing. Files of a few dozen bytes that
// ask for millions of cells are still refused before anything grows, also
// below the sheet's own limit.
TEST_F(FilesTest, TheSizeLimitCountsTheCellsATableFills) {
    TSheet::setMaxCells(10'000'000);
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    const TDocumentState before(*form);
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        // 5 million cells: within the sheet's limit, but far more than 45
        // bytes may ask for.
        {"DATUM\nSECTION S1 levels 1 to 1000000\nT1 1 2\n",
         "Line 2: section S1 has 1000000 levels: the file is too large for the data sheet. Its table of at least "
         "1,000,000 rows and 1 column needs 5,000,015 cells, far more than the file fills: a file of its size may ask "
         "for at most 4,000,000."},
        // A billion cells.
        {"DATUM\nSECTION S1 levels 1 to 200000000\nT1 1 2\n",
         "Line 2: section S1 has 200000000 levels: the file is too large for the data sheet. Its table of at least "
         "200,000,000 rows and 1 column needs 1,000,000,015 cells with the attribute rows and columns; the sheet "
         "holds at most 10,000,000 cells on this machine."},
    };
    for (const auto& c : cases) {
        dialogs().clear();
        writeBytes(path("hostile.dtm"), c.text);
        EXPECT_FALSE(form->openfile(path("hostile.dtm"))) << c.text;
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        before.expectSame(*form, c.text);
    }

    QByteArray bytes = ":\t\t\t";
    for (int c = 0; c < 20; ++c) bytes += "-\t";
    bytes += "\r\n\t\t\t";
    for (int c = 0; c < 20; ++c) bytes += "c" + QByteArray::number(c) + "\t";
    bytes += "\r\n";
    for (int r = 1; r <= 400000; ++r) {
        bytes += "Black\tDot\tr" + QByteArray::number(r) + "\t";
        for (int c = 0; c < 20; ++c) bytes += QByteArray::number(r % 997 + c) + "\t";
        bytes += "\r\n";
    }
    writeBytes(path("table.dat"), bytes);
    dialogs().clear();
    EXPECT_TRUE(form->openfile(path("table.dat"))) << dialogs().texts().join(" ").toStdString();
    TSheet::setMaxCells(0);
    EXPECT_EQ(sheet().rowCount(), 400003);
    EXPECT_EQ(sheet().colCount(), 30);
    EXPECT_EQ(sheet().storedColCount(), 24);
    EXPECT_EQ(sheet().cell(3, 400002), "r400000");
    EXPECT_EQ(sheet().cell(23, 400002), std::to_string(400000 % 997 + 19));
    EXPECT_EQ(sheet().cell(29, 2), "Z");
}

// Stop in the progress window of opening, importing or saving a file leaves
// the document, and the file that was there, as they were, without a word.
TEST_F(FilesTest, StopWhileOpeningImportingOrSavingLeavesEverythingAsItWas) {
    ASSERT_TRUE(form->openfile(fixture("native_full.dat")));
    sheet().setCell(4, 3, "changed");
    form->dirtyflag = false;
    ASSERT_EQ(form->writeStelk(path("saved.dat")), 0);
    const QByteArray saved = readBytes(path("saved.dat"));
    sheet().setCell(4, 3, "changed again");
    const TDocumentState before(*form);
    {
        stelk::test::StopWhenShown stop;
        EXPECT_FALSE(form->openfile(fixture("native_full.dat")));
        EXPECT_EQ(stop.clicks, 1);
        before.expectSame(*form, "open");

        EXPECT_FALSE(form->openfile(fixture("import_comma.txt")));
        importWith({&TimportfileForm::commaRadio});
        EXPECT_EQ(stop.clicks, 2);
        before.expectSame(*form, "import");

        EXPECT_EQ(form->writeStelk(path("saved.dat")), 1);
        EXPECT_EQ(stop.clicks, 3);
    }
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join(" ").toStdString();
    EXPECT_EQ(readBytes(path("saved.dat")), saved);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.dat"});
    before.expectSame(*form, "save");
}

namespace {

// A table of rows by four columns of numbers, selected: tens of thousands
// of rows make every writer tell how far it is several times over.
void fillNumbers(TSheet& s, int rows) {
    s.setSize(8, rows + 3);
    for (int c = 4; c < 8; ++c) {
        s.setCell(c, 1, "-");
        s.setCell(c, 2, "c" + std::to_string(c - 3));
    }
    for (int r = 3; r < rows + 3; ++r) {
        s.setCell(1, r, "Black");
        s.setCell(2, r, "Dot");
        s.setCell(3, r, "s" + std::to_string(r - 2));
        for (int c = 4; c < 8; ++c) s.setCell(c, r, std::to_string((r * 31 + c * 7) % 9973 + 1));
    }
    s.selectRange(4, 3, 7, rows + 2);
}

struct TWriterCase {
    const char* name;  // the file written (RASC: the name its three files share)
    int (TmainForm::*writer)(const QString&);
    std::vector<const char*> files;  // the files the writer makes
};

const TWriterCase kWriters[] = {
    {"saved.txt", &TmainForm::writeText, {"saved.txt"}},
    {"saved.xlsx", &TmainForm::writeExcel, {"saved.xlsx"}},
    {"saved.nex", &TmainForm::writeNexus, {"saved.nex"}},
    {"saved.tps", &TmainForm::writeTPS, {"saved.tps"}},
    {"saved.nts", &TmainForm::writeNTSYS, {"saved.nts"}},
    {"saved.fas", &TmainForm::writeFASTA, {"saved.fas"}},
    {"saved.rtf", &TmainForm::writeRTF, {"saved.rtf"}},
    {"saved", &TmainForm::writeRASC, {"saved.dic", "saved.dat", "saved.dep"}},
    {"saved.dat", &TmainForm::writeStelk, {"saved.dat"}},
};

}  // namespace

// Stop in the progress window of a save of any format, at its first report
// or a third of the way, ends the save without a word: the files saved
// before are as they were, no other file is left beside them, and the
// document (its sheet, changed mark and history) is as it was.
TEST_F(FilesTest, StopInEverySaveLeavesTheFilesAsTheyWere) {
    fillNumbers(sheet(), 40000);
    for (const TWriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ((form.get()->*w.writer)(path(w.name)), 0) << dialogs().texts().join(" ").toStdString();
    }
    std::map<std::string, QByteArray> saved;
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) saved[f.toStdString()] = readBytes(dir.filePath(f));
    sheet().setCell(4, 3, "17");
    form->dirtyflag = true;
    const TDocumentState before(*form);
    for (const int stopat : {0, 30}) {
        for (const TWriterCase& w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + " stopped at " + std::to_string(stopat) + "%");
            dialogs().clear();
            stelk::test::StopWhenShown stop(stopat);
            EXPECT_EQ((form.get()->*w.writer)(path(w.name)), 1);
            EXPECT_EQ(stop.clicks, 1);
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join(" ").toStdString();
        }
    }
    std::map<std::string, QByteArray> after;
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) after[f.toStdString()] = readBytes(dir.filePath(f));
    EXPECT_EQ(after.size(), saved.size());
    for (const auto& [name, bytes] : saved) EXPECT_TRUE(after[name] == bytes) << name;
    before.expectSame(*form, "stopped saves");
}

// The progress window of a save as text or as a workbook follows the whole
// save from its first rows: no stretch of it goes by without a word (they
// used to freeze for seconds without a window).
TEST_F(FilesTest, SavesTellHowFarTheyAreFromTheStart) {
    fillNumbers(sheet(), 100000);
    // The rows made on all cores are told by the interface thread only: on
    // one thread every block is heard.
    const int threads = parallelthreads();
    setparallelthreads(1);
    for (const TWriterCase& w : kWriters) {
        SCOPED_TRACE(w.name);
        stelk::test::ProgressSeen seen;
        ASSERT_EQ((form.get()->*w.writer)(path(w.name)), 0);
        ASSERT_FALSE(seen.values.empty());
        EXPECT_LE(seen.values.front(), 10);
        EXPECT_LE(seen.largeststep(), 25) << ::testing::PrintToString(seen.values);
    }
    setparallelthreads(threads);
}

// ---- Tables as users bring them -------------------------------------------

// Each file opens in the import window with the separator its lines show
// chosen; Import with the window's defaults (row names, column names) lays
// the names and the rows below them as the file means them.
TEST_F(FilesTest, TextTablesLandInTheirCellsWithTheSeparatorTheirLinesShow) {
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
        // R's missing values keep their text, and the user learns how to
        // mark them as missing.
        {"r_names.csv", "Ca,Mg\r\nA,NA,2\r\nB,3,4\r\n", &TimportfileForm::commaRadio, {"", "Ca", "Mg"},
         {{"A", "NA", "2"}, {"B", "3", "4"}}, {missingAsNA("Column \"Ca\" holds")}},
        {"text_r_na.csv", readBytes(crashInput("text_r_na.csv")), &TimportfileForm::commaRadio, {"", "Ca", "Mg", "K"},
         {{"1", "2.5", "NA", "1"}, {"2", "NA", "3.1", "2"}, {"3", "1.5", "2", "NA"}},
         {missingAsNA("Columns \"Ca\", \"Mg\" and \"K\" hold")}},
        // A stray tab does not make a comma-separated file tab-separated,
        // nor does a title line without a comma.
        {"text_stray_tab.csv", readBytes(crashInput("text_stray_tab.csv")), &TimportfileForm::commaRadio,
         {"Taxon", "Bed", "Count", "Note"},
         {{"A. costata", "3", "12", "ribs worn"}, {"B. minor", "3", "5", "two\tvalves"}, {"C. major", "4", "7", "whole"},
          {"D. nana", "4", "2"}}},
        {"text_title_no_comma.csv", readBytes(crashInput("text_title_no_comma.csv")), &TimportfileForm::commaRadio,
         {"Taxon", "Bed", "Count"}, {{"A. costata", "3", "12"}, {"B. minor", "3", "5"}},
         {titleLeftOut("Ammonite counts of bed 3")}},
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
        {"excel_quoted.csv", "\xEF\xBB\xBF\"Sample\",\"Ca\"\r\n\"A\",\"1.5\"\r\n", &TimportfileForm::commaRadio,
         {"Sample", "Ca"}, {{"A", "1.5"}}},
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
        TimportfileForm* w = openText(c.file, c.bytes);
        if (!w) {
            ADD_FAILURE() << "no import window: " << dialogs().texts().join("|").toStdString();
            continue;
        }
        EXPECT_TRUE((w->*c.chosen)->isChecked());
        importWith({});
        EXPECT_EQ(importWindow(), nullptr);
        EXPECT_EQ(dialogs().texts().join("|").toStdString(), c.notices.join("|").toStdString());
        EXPECT_EQ(form->windowTitle(), c.file);
        V names = rowCells(sheet(), 2);
        // Columns without a name in the file are named by their number.
        for (std::size_t k = c.names.size(); k < names.size(); ++k) EXPECT_EQ(names[k], std::to_string(k)) << k;
        names.resize(std::min(names.size(), c.names.size()));
        EXPECT_EQ(names, c.names);
        ASSERT_GE(sheet().rowCount(), static_cast<int>(c.rows.size()) + 3);
        EXPECT_EQ(sheet().rowCount(), static_cast<int>(c.rows.size()) + 3);
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const int r = static_cast<int>(k) + 3;
            V got = rowCells(sheet(), r);
            EXPECT_EQ(got, c.rows[k]) << "row " << r;
        }
    }
}

// Files of one line, or of names only, land in the names row as ever, and
// the user is told that no row of data came; a file whose cells would keep
// its own separator is not imported, and the window stays for another
// choice.
TEST_F(FilesTest, ImportsThatWouldCutOrMisplaceTheLinesSaySo) {
    const QString oneLine = "The file holds one line, \"%1\", which now names the columns, and no row of data was "
                            "imported.";
    const QString asData = " To read the file as data, choose \"Only data cells\" under \"Columns contain\".";
    const struct {
        const char* file;
        QByteArray bytes;
        std::initializer_list<QRadioButton * TimportfileForm::*> choices;
        QString message;
        bool imported;
        std::vector<std::pair<int, const char*>> names;  // row 2: column, text
        int rows = 3;                                    // of the sheet imported
    } cases[] = {
        {"text_one_line.csv", readBytes(crashInput("text_one_line.csv")), {}, oneLine.arg("1,2,3") + asData, true,
         {{3, "1"}, {4, "2"}, {5, "3"}}},
        {"text_one_value.txt", readBytes(crashInput("text_one_value.txt")), {}, oneLine.arg("42") + asData, true,
         {{3, "42"}}},
        {"names.csv", "Sample,Depth,Ca\r\n", {}, oneLine.arg("Sample,Depth,Ca"), true, {{3, "Sample"}, {5, "Ca"}}},
        {"types.csv", "Group,-\r\nSample,Ca\r\n", {&TimportfileForm::columntypeRadio},
         "The file holds 2 lines, which now stand in the type and name rows, and no row of data was imported.", true,
         {{3, "Sample"}, {4, "Ca"}}},
        // Blank lines after them, as spreadsheets save them, with any line
        // ends, are empty rows and change nothing of what is said; blank
        // lines alone make an empty table, as an empty file does.
        {"names_blank_lines.csv", "Sample,Depth,Ca\r\n\r\r\n\n", {}, oneLine.arg("Sample,Depth,Ca"), true,
         {{3, "Sample"}, {5, "Ca"}}, 6},
        {"types_blank_line.csv", "Group,-\r\n\r\n", {&TimportfileForm::columntypeRadio},
         "The file holds one line, \"Group,-\", which now stands in the type row, and no row of data was imported.",
         true, {}},
        {"blank_lines.csv", "\r\n\r\n\n", {}, "", true, {}, 5},
        {"blanks.txt", "  \t \r\n   \r\n", {&TimportfileForm::whitespaceRadio}, "", true, {}, 4},
        // Semicolons: no choice splits them.
        {"text_one_line_semicolons.csv", readBytes(crashInput("text_one_line_semicolons.csv")), {},
         "With the separator \"Tab\" the cells would keep the semicolons of the file, as in \"a;b;c\". Nothing was "
         "imported." + kSemicolons,
         false, {}},
        {"text_semicolons.csv", readBytes(crashInput("text_semicolons.csv")), {&TimportfileForm::commaRadio},
         "With the separator \"Comma\" the cells would keep the semicolons of the file, as in \"Ammonites "
         "costata;12\". Nothing was imported." + kSemicolons,
         false, {}},
        // Whole lines of a comma-separated file in the data columns.
        {"table.csv", "Sample,Depth\r\nA,0.5\r\nB,0.7\r\n",
         {&TimportfileForm::tabRadio, &TimportfileForm::norowRadio},
         "With the separator \"Tab\" the cells would keep the commas of the file, as in \"A,0.5\". Nothing was "
         "imported. The first lines of the file are separated by commas: choose \"Comma\".",
         false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TimportfileForm* w = openText(c.file, c.bytes);
        ASSERT_NE(w, nullptr);
        const TDocumentState before(*form);
        for (auto choice : c.choices) (w->*choice)->setChecked(true);
        w->okButton->click();
        flushDeletes();
        EXPECT_EQ(dialogs().texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.imported) {
            EXPECT_EQ(importWindow(), nullptr);
            EXPECT_EQ(sheet().rowCount(), c.rows);
            for (const auto& [col, text] : c.names) EXPECT_EQ(sheet().cell(col, 2), text) << col;
        } else {
            EXPECT_EQ(importWindow(), w);
            before.expectSame(*form, c.file);
            if (importWindow() != w) continue;
            EXPECT_TRUE(w->isVisible());
            w->cancelButton->click();
            flushDeletes();
        }
    }
}

// UTF-8 names, and after the first 64 KB one line written in Windows-1252:
// the names stay UTF-8, that line reads as Windows-1252, and the user
// learns which line it is.
TEST_F(FilesTest, AUtf8FileWithALineOfAnotherEncodingKeepsItsNamesAndSaysWhichLine) {
    TimportfileForm* w = openText("mixed.csv", readBytes(crashInput("text_latin1_after_64k.csv")));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->commaRadio->isChecked());
    importWith({});
    EXPECT_EQ(dialogs().texts(), QStringList{"The file is UTF-8 text, but line 7,002 holds characters of another "
                                             "encoding: they were read as Windows-1252 (Latin-1). Check the cells of "
                                             "that line."});
    EXPECT_EQ(sheet().cell(3, 3), "r\xC3\xA9" "0");
    EXPECT_EQ(sheet().cell(3, 7002), "r\xC3\xA9" "6999");
    EXPECT_EQ(sheet().cell(3, 7003), "Z\xC3\xBCrich");
    EXPECT_EQ(sheet().cell(4, 7003), "7000");

    // Mostly Windows-1252, with one name written in UTF-8: read as
    // Windows-1252 throughout, and the line of the UTF-8 name is told.
    openText("joined.csv",
             "Taxon,Site\r\nA. costata,Z\xFCrich\r\nB. minor,M\xFCnster\r\nC. major,Gen\xC3\xA8ve\r\n");
    dialogs().clear();
    importWith({});
    EXPECT_EQ(dialogs().texts(),
              QStringList{"The file was read as Windows-1252 (Latin-1), the encoding of most of its characters beyond "
                          "ASCII, but line 4 holds a character written in UTF-8: it now reads as two or three "
                          "characters (\"\u00C3\u00A9\" for \"\u00E9\"). Check the cells of that line."});
    EXPECT_EQ(sheet().cell(4, 3), "Z\xC3\xBCrich");
    EXPECT_EQ(sheet().cell(4, 5), "Gen\xC3\x83\xC2\xA8ve");
}

// FASTA is known by its shape: a name line (which may hold commas and
// blanks, as database headers do) over lines of sequence letters, blank
// groups and gaps included. Such files still open as sequences at once.
TEST_F(FilesTest, FastaFilesStillOpenAsSequences) {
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
        writeBytes(path(c.file), c.bytes);
        EXPECT_TRUE(form->openfile(path(c.file)));
        EXPECT_EQ(importWindow(), nullptr);
        EXPECT_EQ(sheet().cell(4, static_cast<int>(c.rows.size()) + 3), "");
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const int r = static_cast<int>(k) + 3;
            V got = rowCells(sheet(), r);
            got.resize(std::min(got.size(), c.rows[k].size()));
            EXPECT_EQ(got, c.rows[k]) << "row " << r;
        }
    }
}
