// Files whose headers declare other counts than they hold, opened through
// the main window: one table per reader of fewer items than declared, more,
// a negative count and one beyond what the file can hold. A refused file
// leaves the document as it was; where the format lets further data follow
// the declared block, the declared block opens whole and the user is told
// where the unread part begins. The files are in fuzz/crashes
// (make_crashes.py there writes them), so that fuzzing starts from them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/importfileUnit.h"
#include "app/mainUnit.h"
#include "documentstate.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::crashInput;
using stelk::test::dialogs;
using stelk::test::TDocumentState;

namespace {

using V = std::vector<std::string>;

struct TRefusal {
    const char* file;     // in fuzz/crashes
    const char* message;  // the one message the user is shown
    bool importOffered;   // the reader declines and the text import takes over
};

class DeclaredCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        ASSERT_TRUE(form->openfile(QString(STELK_TEST_DATA) + "/native_full.dat"));
        dialogs().clear();
    }
    void TearDown() override {
        setLocaleDecimalSeparator('\0');
        dialogs().clear();
    }
    TSheet& sheet() { return form->currentSheet(); }

    // Each file is refused with its message and the document stays as it
    // was (the text import, where offered, is cancelled).
    void expectRefused(std::initializer_list<TRefusal> cases) {
        const TDocumentState before(*form);
        for (const TRefusal& c : cases) {
            dialogs().clear();
            EXPECT_FALSE(form->openfile(crashInput(c.file))) << c.file;
            EXPECT_EQ(dialogs().texts(), QStringList{c.message}) << c.file;
            TimportfileForm* w = form->findChild<TimportfileForm*>();
            EXPECT_EQ(w != nullptr, c.importOffered) << c.file;
            if (w) {
                w->cancelButton->click();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            before.expectSame(*form, c.file);
        }
    }
    // The file opens with exactly this one notice.
    void expectOpened(const QString& path, const char* notice) {
        dialogs().clear();
        ASSERT_TRUE(form->openfile(path)) << path.toStdString();
        EXPECT_EQ(dialogs().texts(), QStringList{notice}) << path.toStdString();
        EXPECT_EQ(form->findChild<TimportfileForm*>(), nullptr);
    }
    V row(int r, int from, int to) {
        V out;
        for (int c = from; c <= to; ++c) out.push_back(sheet().cell(c, r));
        return out;
    }
    V column(int c, int from, int to) {
        V out;
        for (int r = from; r <= to; ++r) out.push_back(sheet().cell(c, r));
        return out;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(DeclaredCountsTest, Phylip) {
    expectRefused({
        {"phylip_fewer_taxa.phy", "Line 3: the file ends after 2 of the 3 taxa that its first line promises.", true},
        {"phylip_long_taxon.phy", "Line 2: taxon 'Alpha' has 6 characters, more than the 5 that the first line promises.",
         true},
        {"phylip_negative.phy", "Line 1: the numbers of taxa and characters cannot be negative.", true},
        {"phylip_huge.phy", "Line 2: the file ends after 1 of the 2000000000 taxa that its first line promises.", true},
    });
    // A third taxon after the two declared: further data sets may follow the
    // first, which opens whole.
    expectOpened(crashInput("phylip_more_taxa.phy"),
                 "Line 4: the file goes on after the 2 taxa that its first line promises; this line and those after "
                 "it were not read.");
    EXPECT_EQ(sheet().rowCount(), 5);
    EXPECT_EQ(column(3, 3, 4), (V{"Alpha", "Beta"}));
    EXPECT_EQ(row(4, 4, 8), (V{"A", "C", "G", "T", "T"}));
}

TEST_F(DeclaredCountsTest, Ntsys) {
    expectRefused({
        {"ntsys_short.nts", "Line 1: the header promises 4 rows and 2 columns, more than the file holds.", true},
        {"ntsys_long_row.nts", "Line 2: matrix row 1 has 3 values, more than the 2 the header promises.", true},
        {"ntsys_more_labels.nts", "Line 2: the line of row labels holds 3 labels, more than the 2 the header promises.",
         true},
        {"ntsys_negative.nts", "Line 1: the numbers of rows and columns of the header cannot be negative.", true},
        {"ntsys_garbage.nts", "Line 1: the header promises 305074 rows and 0 columns, more than the file holds.", true},
    });
    // A third row after a complete matrix of two.
    expectOpened(crashInput("ntsys_more_rows.nts"),
                 "Line 4: the file goes on after the 2 matrix rows the header promises; this line and those after it "
                 "were not read.");
    EXPECT_EQ(sheet().rowCount(), 5);
    EXPECT_EQ(row(3, 4, 5), (V{"1", "2"}));
    EXPECT_EQ(row(4, 4, 5), (V{"3", "4"}));
}

TEST_F(DeclaredCountsTest, Tnt) {
    expectRefused({
        {"tnt_fewer_taxa.tnt", "Line 6: the matrix holds 2 of the 3 taxa that the header promises.", false},
        {"tnt_more_taxa.tnt", "Line 6: the matrix holds 3 taxa, more than the 2 that the header promises.", false},
        {"tnt_long_states.tnt", "Line 4: taxon A has 4 characters, more than the 2 that the header promises.", false},
        {"tnt_negative.tnt", "Line 3: '-2' is not a count.", false},
        {"tnt_short.tnt", "Line 2: the header promises 3014 characters and 1040 taxa, more than the file holds.",
         false},
        // Found by fuzzing: no taxon and a wide empty sheet.
        {"tnt_empty_wide.tnt", "Line 2: the header promises 60496 characters and 0 taxa, more than the file holds.",
         false},
    });
}

TEST_F(DeclaredCountsTest, Tps) {
    expectRefused({
        {"tps_short.tps", "Line 4: specimen 1: LM=3 promises 3 landmarks and it has 2: 'ID' is not a coordinate.",
         false},
        {"tps_more_points.tps", "Line 4: specimen 1: LM=2 promises 2 landmarks and it has 3.", false},
        {"tps_more_curve_points.tps", "Line 5: specimen 1: POINTS=1 promises 1 points and it has 2.", false},
        {"tps_negative.tps", "Line 1: 'LM=-5' is not a number of landmarks.", false},
        {"tps_huge.tps", "Line 1: LM=1000000000 promises 1000000000 landmarks, more than the file holds.", false},
    });
}

TEST_F(DeclaredCountsTest, Nexus) {
    expectRefused({
        {"nexus_fewer_taxa.nex", "Line 7: the matrix holds 2 of the 3 taxa that NTAX promises.", false},
        {"nexus_more_taxa.nex", "Line 7: the matrix holds 3 taxa, more than the 2 that NTAX promises.", false},
        // Read on, the surplus states became the next taxon's name and
        // that taxon's name a state.
        {"nexus_long_rows.nex", "Line 5: taxon 'A' has 4 characters, more than the 2 that NCHAR promises.", false},
        {"nexus_short_row.nex", "Line 7: taxon 'B' has 2 of the 4 characters that NCHAR promises.", false},
        {"nexus_more_labels.nex", "Line 4: TAXLABELS names 3 taxa, more than the 2 that NTAX promises.", false},
        {"nexus_interleaved_more.nex", "Line 9: taxon 'A' has 5 characters, more than the 4 that NCHAR promises.",
         false},
        {"nexus_interleaved_uneven.nex",
         "Line 7: taxon 'B' has 2 characters in this block of the matrix where taxon 'A' has 3.", false},
        {"nexus_negative.nex", "Line 3: 'NTAX=-3' is not a number of taxa.", false},
        {"nexus_huge_taxa.nex", "Line 3: NTAX=2147483647 promises 2147483647 taxa, more than the file holds.", false},
    });
}

TEST_F(DeclaredCountsTest, Arlequin) {
    expectRefused({
        {"arlequin_fewer.arp", "Line 9: sample 1 ends after 1 of the 3 individuals that its SampleSize promises.",
         false},
        {"arlequin_more.arp", "Line 9: sample 1 holds 3 individuals, more than the 1 that its SampleSize promises.",
         false},
        {"arlequin_geno_long.arp", "Line 8: individual id1 has 4 alleles on its second line, more than the 3 on its first.",
         false},
        {"arlequin_negative.arp", "Line 6: 'SampleSize=-1' is not a number of individuals.", false},
        // It took the next sample's lines for individuals of group 0.
        {"arlequin_huge.arp", "Line 6: SampleSize=2000000000 promises 2000000000 individuals, more than the file holds.",
         false},
    });
    // Whole samples, fewer than the profile promises: read, and said.
    expectOpened(crashInput("arlequin_nbsamples.arp"), "Line 2: NbSamples=3 promises 3 samples, and the file holds 2.");
    EXPECT_EQ(column(3, 3, 4), (V{"h1", "h2"}));
    EXPECT_EQ(row(4, 5, 8), (V{"A", "C", "G", "A"}));
}

TEST_F(DeclaredCountsTest, Fasta) {
    // One sequence of more sites than the sheet has columns: refused from
    // the count of its sites, before a cell is made.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wide = dir.filePath("wide.fas");
    {
        QFile f(wide);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(">one\n" + QByteArray(1'000'001, 'A') + "\n");
    }
    const TDocumentState before(*form);
    EXPECT_FALSE(form->openfile(wide));
    EXPECT_EQ(dialogs().texts(), QStringList{"The file is too large for the data sheet. Its table of 99 rows and "
                                             "1,000,001 columns is wider than the 1,000,000 columns a sheet holds."});
    before.expectSame(*form, wide);

    // A name at the end of the file without its sequence keeps its row.
    expectOpened(crashInput("fasta_cut.fas"), "Line 3: sequence 'two' has no sites: its row is left empty.");
    EXPECT_EQ(column(3, 3, 4), (V{"one", "two"}));
    EXPECT_EQ(row(3, 4, 7), (V{"A", "C", "G", "T"}));
    EXPECT_EQ(row(4, 4, 7), (V{"", "", "", ""}));
}
