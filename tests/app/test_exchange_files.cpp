// The exchange formats through the main window: which reader openfile picks,
// what the user is told, the taxon dictionary, the workbook dialog, and the
// Save as writers.
#include <gtest/gtest.h>

#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>

#include "app/importfileUnit.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;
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
    EXPECT_FALSE(form->openfile(nts));  // no NTSYS header: the text import takes over
    EXPECT_NE(form->findChild<TimportfileForm*>(), nullptr);

    ASSERT_TRUE(form->openfile(fixture("ntsys_labels.nts")));
    EXPECT_EQ(sheet().cell(3, 5), "r\xC3\xA9");
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_EQ(form->windowTitle(), "ntsys_labels.nts");
    for (const char* name : {"phylip_small.phy", "fasta_two.fas", "arlequin_geno.arp", "tnt_small.tnt", "tps_two.tps"})
        EXPECT_TRUE(form->openfile(fixture(name))) << name;
    EXPECT_EQ(sheet().cell(3, 4), "b");  // the TPS file is the last one read
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(ExchangeFilesTest, ATpsRefusalIsShownAndTheTextImportTakesOver) {
    form->openfile(fixture("fasta_two.fas"));
    const QString bad = path("bad.tps");
    writeBytes(bad, "ID=x\n");
    EXPECT_FALSE(form->openfile(bad));
    EXPECT_EQ(dialogs().texts(), QStringList{"No LM tags found in TPS file"});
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

    // An old binary workbook: a message, and the document stays.
    TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    writeBytes(path("old.xls"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13));
    dialogs().clear();
    EXPECT_FALSE(form->openfile(path("old.xls")));
    ASSERT_EQ(dialogs().texts().size(), 1);
    EXPECT_TRUE(dialogs().texts()[0].contains(".xlsx"));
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
    } cases[] = {
        {"Text (*.txt)", "out.txt", "\t\t\t-\t-\t-\t-\r\n"},
        {"Nexus (*.nex)", "out.nex", "#NEXUS\r\nbegin data;\r\n  dimensions ntax=2 nchar=4;\r\n"},
        {"FASTA (*.fas)", "out.fas", ">s1\r\n4567\r\n"},
        {"Rich text (*.rtf)", "out.rtf", "{\\rtf1"},
        {"RASC (*.dic)", "out.dic", "A\r\nB\r\nC\r\nD\r\nLAST\r\n"},
    };
    for (const Case& c : cases) {
        form->dirtyflag = true;
        saveAs(c.filter, path("out.any"));
        EXPECT_TRUE(readBytes(path(c.written)).startsWith(c.begins)) << c.filter << readBytes(path(c.written)).left(60).toStdString();
        EXPECT_FALSE(form->dirtyflag) << c.filter;
    }
    EXPECT_EQ(form->PathName, path("out"));  // RASC: the base name
    EXPECT_TRUE(QFile::exists(path("out.dat")) && QFile::exists(path("out.dep")));

    // The selection writers take the selected block.
    sheet().selectRange(3, 3, 7, 4);
    saveAs("TPS (*.tps)", path("lm"));
    EXPECT_TRUE(readBytes(path("lm.tps")).startsWith("LM=2\r\n4 5\r\n6 7\r\nID=s1\r\n"));
    saveAs("NTSYS (*.nts)", path("m"));
    EXPECT_TRUE(readBytes(path("m.nts")).startsWith("1 2B 4L 0\r\n"));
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
