// The size of a file's table against the sheet's limit, opened through the
// main window: every format refuses a table beyond the limit before its
// sheet grows, naming the table's size and the limit, and leaves the
// document as it was; a file read whole is refused by its size on disk
// only beyond the same share of memory, and a text table of any size on
// disk opens when its cells fit. The limit is held at a round number, so
// that the messages read the same on every machine.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/formats/excel.h"
#include "app/importfileUnit.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "documentstate.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::TCellLimit;
using stelk::test::TDocumentState;

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += piece;
    return out;
}

// States of a sequence, n of them.
std::string states(int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += "ACGT"[k % 4];
    return s;
}

class SizeLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(form->openfile(QString(STELK_TEST_DATA) + "/native_full.dat"));
        dialogs().clear();
        TimportsettingsForm::modalHook() = [](TimportsettingsForm&) { return int(QDialog::Accepted); };
    }
    void TearDown() override {
        TimportsettingsForm::modalHook() = nullptr;
        setLocaleDecimalSeparator('\0');
        dialogs().clear();
    }
    QString write(const std::string& name, const std::string& bytes) {
        const QString p = dir.filePath(QString::fromStdString(name));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return p;
    }
    TimportfileForm* importWindow() { return form->findChild<TimportfileForm*>(); }
    void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    TSheet& sheet() { return form->currentSheet(); }
    // The messages shown, one to a line.
    std::string shown() const { return dialogs().texts().join("\n").toStdString(); }
    std::unique_ptr<TmainForm> form;
    QTemporaryDir dir;
};

// "The file is too large for the data sheet. Its table of ..." as the
// sheet's limit of 20,000 cells refuses it.
std::string beyond(const std::string& table, const std::string& cells) {
    return "The file is too large for the data sheet. Its table of " + table + " needs " + cells +
           " cells with the attribute rows and columns; the sheet holds at most 20,000 cells on this machine.";
}

}  // namespace

TEST_F(SizeLimitTest, EveryFormatRefusesATableBeyondTheSheetNamingItsSizeAndTheLimit) {
    // Two rows of a few thousand values: a few kilobytes that ask for more
    // cells than the sheet holds (a new sheet's 99 rows stay where the
    // format keeps them).
    std::string xlsx;
    {
        TSheet wide;
        wide.setSize(5010, 6);
        wide.setCell(4, 3, "1");
        wide.setCell(5003, 4, "2");
        xlsx = formats::xlsxBytes(wide, 4, 5003);
    }
    QFile xls(QString(STELK_TEST_DATA) + "/xlwt_types.xls");
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray xlsBytes = xls.readAll();
    const struct {
        std::string name, bytes;
        std::string message;
        long long limit = 20'000;
    } cases[] = {
        {"wide.nex",
         "#NEXUS\nbegin data;\n  dimensions ntax=2 nchar=300;\n  matrix\n  a " + states(300) + "\n  b " + states(300) +
             "\n  ;\nend;\n",
         beyond("99 rows and 300 columns", "31,008")},
        {"wide.nts", "1 2 5000 0\n" + repeated("1 ", 5000) + "\n" + repeated("2 ", 5000) + "\n",
         beyond("2 rows and 5,000 columns", "25,020")},
        {"wide.phy", "2 5000\nalpha     " + states(5000) + "\nbeta      " + states(5000) + "\n",
         beyond("2 rows and 5,000 columns", "25,020")},
        {"wide.tnt", "xread\n'wide' 5000 2\nalpha " + states(5000) + "\nbeta " + states(5000) + "\n;\n",
         beyond("2 rows and 5,000 columns", "25,020")},
        {"wide.fas", ">a\n" + states(300) + "\n>b\n" + states(300) + "\n", beyond("99 rows and 300 columns", "31,008")},
        {"wide.tps", "LM=2500\n" + repeated("1 2\n", 2500) + "ID=a\n",
         beyond("at least 1 row and 5,000 columns", "20,016")},
        {"tall.dtm", "DATUM\nSECTION S1 levels 1 to 6000\nT1 1 2\n",
         "Line 2: section S1 has 6000 levels: the file is too large for the data sheet. Its table of at least 6,000 "
         "rows and 1 column needs 30,015 cells with the attribute rows and columns; the sheet holds at most 20,000 "
         "cells on this machine."},
        {"wide.arp",
         "[Profile]\nLocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleSize=1\nSampleData= {\nh1 1 " +
             states(300) + "\n}\n",
         beyond("99 rows and 301 columns", "31,110")},
        {"wide.dat", ":\t\t\t" + repeated("-\t", 300) + "\r\n\t\t\t" + repeated("c\t", 300) + "\r\nBlack\tDot\tr1\t" +
                         repeated("1\t", 300) + "\r\nBlack\tDot\tr2\t" + repeated("2\t", 300) + "\r\n",
         beyond("99 rows and 300 columns", "31,008")},
        {"old.dat", ".\t" + repeated("c\t", 5000) + "\n_2-a\t" + repeated("1\t", 5000) + "\n_2-b\t" + repeated("2\t", 5000) + "\n",
         beyond("2 rows and 5,000 columns", "25,020")},
        {"wide.xlsx", xlsx, beyond("3 rows and 5,002 columns", "30,036")},
        {"types.xls", std::string(xlsBytes.constData(), static_cast<std::size_t>(xlsBytes.size())),
         "The file is too large for the data sheet. Its table of 99 rows and 4 columns needs 816 cells with the "
         "attribute rows and columns; the sheet holds at most 400 cells on this machine.",
         400},
    };
    const TDocumentState before(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.name, c.bytes);
        dialogs().clear();
        {
            const TCellLimit limit(c.limit);
            EXPECT_FALSE(form->openfile(path));
        }
        EXPECT_EQ(shown(), c.message);
        EXPECT_EQ(importWindow(), nullptr);
        before.expectSame(*form, path);
    }

    // The companions of a RASC data file hold 300 events for its two wells.
    write("wells.dic", repeated("Event\n", 300) + "LAST\n");
    write("wells.dep", "DECIMAL DEPTH FILE\nWell A\nM000.000000.0\nAUTHOR none\n0010.00,0020.00,\n");
    const QString data = write("wells.dat", "Well A\n   1   2-999\nWell B\n   2   1-999\nLAST\n");
    dialogs().clear();
    {
        const TCellLimit limit(20'000);
        EXPECT_FALSE(form->openfile(data));
    }
    EXPECT_EQ(shown(), beyond("99 rows and 300 columns", "31,008"));
    before.expectSame(*form, data);
}

TEST_F(SizeLimitTest, TheTextImportRefusesATableBeyondTheSheetOnceItPassesTheLimit) {
    const TDocumentState before(*form);
    const TCellLimit limit(20'000);
    // Refused at the line that passes the limit; when the file ends there,
    // its table is named as it is, else as the least it holds. The first
    // field of a line is its row's name.
    const std::string names = repeated("1,", 4999) + "1\n", row = repeated("2,", 4999) + "2\n";
    const struct {
        const char* file;
        std::string text;
        const char* table;
    } cases[] = {
        {"wide.txt", names + row, "1 row and 4,999 columns"},
        {"wider.txt", names + row + row, "at least 1 row and 4,999 columns"},
    };
    for (const auto& c : cases) {
        const QString path = write(c.file, c.text);
        EXPECT_FALSE(form->openfile(path));
        TimportfileForm* w = importWindow();
        ASSERT_NE(w, nullptr);
        w->commaRadio->setChecked(true);
        dialogs().clear();
        w->okButton->click();
        flushDeletes();
        EXPECT_EQ(shown(), beyond(c.table, "20,012")) << c.file;
        before.expectSame(*form, path);
        if (importWindow()) importWindow()->cancelButton->click();
        flushDeletes();
    }
}

TEST_F(SizeLimitTest, AFileReadWholeIsRefusedByItsSizeOnlyBeyondTheSheetsShareOfMemory) {
    // The sheet's 20,000 cells of 40 bytes are 781.2 KB: a Nexus file of a
    // megabyte is refused before it is read; a text file of a megabyte whose
    // table fits opens, since the import reads it a piece at a time.
    const TCellLimit limit(20'000);
    const TDocumentState before(*form);
    const QString nexus = write("big.nex", "#NEXUS\n[" + std::string(1 << 20, ' ') + "]\n");
    EXPECT_FALSE(form->openfile(nexus));
    EXPECT_EQ(shown(), "The file is too large for the data sheet. It holds 1.0 MB, and a file of this format may hold at "
                       "most 781.2 KB on this machine.");
    before.expectSame(*form, nexus);

    const std::string gap(1 << 18, ' ');
    const QString text = write("spaced.txt", repeated("1" + gap + "2\n", 4));
    dialogs().clear();
    EXPECT_FALSE(form->openfile(text));
    TimportfileForm* w = importWindow();
    ASSERT_NE(w, nullptr);
    w->whitespaceRadio->setChecked(true);
    w->okButton->click();
    flushDeletes();
    EXPECT_EQ(shown(), "");
    // The first line names the columns, the first field of each line its row.
    EXPECT_EQ(sheet().rowCount(), 6);
    EXPECT_EQ(sheet().cell(3, 5), "1");
    EXPECT_EQ(sheet().cell(4, 5), "2");
}

TEST_F(SizeLimitTest, HeadersAskingForColumnsTheFileCannotFillAreRefusedAtOnce) {
    // Found by fuzzing: a few dozen bytes whose header asks for tens of
    // thousands of columns that no row fills grew the sheet a column at a
    // time for seconds and then replaced the document with an empty sheet
    // of that width, without a word. NTSYS and PHYLIP say why and offer the
    // text import (cancelled here); the Nexus file is refused.
    const struct {
        const char* file;
        const char* message;
        bool importOffered;
    } cases[] = {
        {"ntsys_wide_symmetric.nts", "Line 2: the header promises 2 rows and 46609 columns, more than the file holds.",
         true},
        {"phylip_no_taxa_wide.phy", "Line 1: the first line promises 46609 characters, more than the file holds.", true},
        {"nexus_dimensions_beyond.nex",
         "Line 4: NTAX=300 and NCHAR=600 promise a matrix of 180,000 states, more than the file holds.", false},
    };
    const TDocumentState before(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs().clear();
        EXPECT_FALSE(form->openfile(stelk::test::crashInput(c.file)));
        EXPECT_EQ(shown(), c.message);
        TimportfileForm* w = importWindow();
        EXPECT_EQ(w != nullptr, c.importOffered);
        if (w) {
            w->cancelButton->click();
            flushDeletes();
        }
        before.expectSame(*form, c.file);
    }
}
