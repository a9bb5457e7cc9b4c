// Files whose headers declare other counts than they hold, opened through
// the main window: one table per reader of fewer items than declared, more,
// a negative count and one beyond what the file can hold. A refused file
// leaves the document as it was; where the format lets further data follow
// the declared block, the declared block opens whole and the user is told
// where the unread part begins. Then one table per reader of files that
// were once opened with items dropped, cut or changed without a word: each
// item is now kept, or the user is told which was not, by its line; where
// the format has a writer, what opened is written and read back. The files
// are in fuzz/crashes (make_crashes.py there writes them), so that fuzzing
// starts from them.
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
#include "numlib/tree.h"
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
    // The file opens with exactly these notices.
    void expectOpened(const QString& path, const std::vector<std::string>& notices) {
        dialogs().clear();
        ASSERT_TRUE(form->openfile(path)) << path.toStdString() << " " << dialogs().texts().join("|").toStdString();
        QStringList expected;
        for (const std::string& t : notices) expected << QString::fromStdString(t);
        EXPECT_EQ(dialogs().texts(), expected)
            << path.toStdString() << ": " << dialogs().texts().join("|").toStdString();
        EXPECT_EQ(form->findChild<TimportfileForm*>(), nullptr);
    }
    void expectOpened(const QString& path, const char* notice) { expectOpened(path, std::vector<std::string>{notice}); }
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

// A file that opens with exactly these notices (none: an empty list), and
// rows it must give: the row name, then the cells from column 4 on.
struct TKept {
    const char* file;
    std::vector<std::string> notices;
    std::vector<V> rows;
};

class KeptItemsTest : public DeclaredCountsTest {
protected:
    void SetUp() override {
        DeclaredCountsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    void expectOpened(const QString& path, const std::vector<std::string>& notices, const std::vector<V>& rows) {
        DeclaredCountsTest::expectOpened(path, notices);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(row(static_cast<int>(i) + 3, 3, 2 + static_cast<int>(rows[i].size())), rows[i])
                << path.toStdString() << " row " << i;
    }
    void expectOpened(const TKept& c) { expectOpened(crashInput(c.file), c.notices, c.rows); }
    void expectRefused(const char* file, const char* message) {
        DeclaredCountsTest::expectRefused({{file, message, false}});
    }
    // Save as with the filter of the given label under the name typed.
    void saveAs(const char* filter, const QString& name) {
        dialogs().clear();
        dialogs().answers.push_back({true, name, filter});
        form->MenuSaveAsClick();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(DeclaredCountsTest, Phylip) {
    expectRefused({
        {"phylip_fewer_taxa.phy", "Line 3: the file ends after 2 of the 3 taxa that its first line promises.", true},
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
    // A taxon line longer than the first line promises: its surplus
    // characters are not read, and said.
    expectOpened(crashInput("phylip_long_taxon.phy"),
                 "Line 2: taxon 'Alpha' has 6 characters, more than the 5 that the first line promises: only the "
                 "first 5 were read.");
    EXPECT_EQ(sheet().colCount(), 9);
    EXPECT_EQ(row(3, 3, 8), (V{"Alpha", "A", "C", "G", "T", "A"}));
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
        // A polymorphism was counted as three characters.
        {"tnt_polymorphism.tnt",
         "Line 4: taxon Alpha has the polymorphic state [01]: a TNT matrix is read with one state for each character.",
         false},
        {"tnt_short.tnt", "Line 2: the header promises 3014 characters and 1040 taxa, more than the file holds.",
         false},
        // Found by fuzzing: no taxon and a wide empty sheet.
        {"tnt_empty_wide.tnt", "Line 2: the header promises 60496 characters and 0 taxa, more than the file holds.",
         false},
    });
}

TEST_F(DeclaredCountsTest, Tps) {
    expectRefused({
        {"tps_short.tps", "Line 4: the file ends inside specimen 1: LM=3 promises 3 landmarks and it has 2.", false},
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
        {"arlequin_geno_long.arp", "Line 8: individual id1 has 4 alleles on its second line, more than the 3 on its first.",
         false},
        {"arlequin_negative.arp", "Line 6: 'SampleSize=-1' is not a number of individuals.", false},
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

TEST_F(KeptItemsTest, RascLevelsWithoutDepthsSurplusDepthsAndUnnamedEvents) {
    const TKept cases[] = {
        // A level without a depth shows the missing mark, never "0" (no event).
        {"rasc_fewer_depths.dat",
         {"Line 2 of the depth file: well W1 has depths for 2 of its 3 levels: the events of the others show '?'."},
         {{"W1", "10", "20", "?", "0", "0"}, {"W2", "0", "0", "0", "5", "5"}}},
        {"rasc_more_depths.dat",
         {"Line 2 of the depth file: well W1 has 5 depths for its 3 levels: the last 2 were not read."},
         {{"W1", "10", "20", "30", "0", "0"}}},
        {"rasc_well_without_depths.dat",
         {"Line 3: well W2 has no depths in the depth file: its events show '?'."},
         {{"W1", "10", "20", "0", "0", "0"}, {"W2", "0", "0", "?", "0", "0"}}},
        // Event 7 opens the second level: event 2 keeps the third's depth.
        {"rasc_event_beyond.dat",
         {"Line 2: well W1 names event 7, and the dictionary names 5 events: it was left out."},
         {{"W1", "10", "30", "0", "0", "0"}}},
    };
    for (const TKept& c : cases) expectOpened(c);
    // A depth file naming a well the data file lacks: refused, and the
    // message says where (it said "Could not find well C in depth file").
    DeclaredCountsTest::expectRefused(
        {{"rasc_unknown_well.dat", "Line 6 of the depth file: well C is not in the data file.", true}});
    expectRefused("rasc_shared_first.dat",
                  "Line 2: well W1 begins with event -2, which shares the level of an event before it, and there is "
                  "none.");

    // Written back: what opened is what the files say, without a notice.
    ASSERT_TRUE(form->openfile(crashInput("rasc_more_depths.dat")));
    saveAs("RASC (*.dic)", dir.filePath("back.dic"));
    expectOpened(dir.filePath("back.dat"), {}, {{"W1", "10", "20", "30"}});
    // An event whose depth is unknown cannot be written as one.
    ASSERT_TRUE(form->openfile(crashInput("rasc_fewer_depths.dat")));
    saveAs("RASC (*.dic)", dir.filePath("unknown.dic"));
    EXPECT_EQ(dialogs().requests.back().text, "Row W1, column Gamma: '?' is not a number.");
    EXPECT_FALSE(QFile::exists(dir.filePath("unknown.dat")));
}

TEST_F(KeptItemsTest, DatumRangesBeyondOrOutsideTheirSectionAndSectionsWrittenDownward) {
    const TKept cases[] = {
        {"datum_beyond.dtm",
         {"Line 3: taxon Glob ranges from level 2 to 9 in section S1 of levels 1 to 3: it is marked from level 2 to "
          "3 only."},
         {{"S1-3", "S1", "1", "0"}, {"S1-2", "S1", "1", "0"}, {"S1-1", "S1", "0", "1"}}},
        {"datum_outside.dtm",
         {"Line 3: taxon Glob ranges from level 5 to 7 in section S1 of levels 1 to 3: it is marked at no level."},
         {{"S1-3", "S1", "0", "0"}, {"S1-2", "S1", "0", "1"}, {"S1-1", "S1", "0", "1"}}},
        {"datum_downward.dtm",
         {"Line 2: section S1 runs from level 5 to 1: it is read as levels 1 to 5."},
         {{"S1-5", "S1", "0", "0"},
          {"S1-4", "S1", "0", "0"},
          {"S1-3", "S1", "1", "0"},
          {"S1-2", "S1", "1", "0"},
          {"S1-1", "S1", "0", "0"},
          {"S2-2", "S2", "0", "1"},
          {"S2-1", "S2", "0", "1"}}},
        // "-" separates tokens: -2 was read as level 2.
        {"datum_negative_start.dtm",
         {"Line 3: taxon Glob ranges from level -2 to 3 in section S1 of levels 1 to 3: it is marked from level 1 to "
          "3 only."},
         {{"S1-3", "S1", "1", "0"}, {"S1-2", "S1", "1", "1"}, {"S1-1", "S1", "1", "1"}}},
    };
    for (const TKept& c : cases) expectOpened(c);
}

TEST_F(KeptItemsTest, TpsPointsAnywhereInTheirSpecimenAndTablesWithAnIdHeader) {
    expectOpened({"tps_point_after_id.tps", {}, {{"a", "1", "2", "3", "4"}, {"b", "5", "6", "7", "8"}}});
    expectRefused("tps_surplus_after_id.tps", "Line 4: specimen 1: LM=1 promises 1 landmarks and it has 2.");
    // A second ID line replaced the first without a word.
    expectOpened({"tps_two_ids.tps",
                  {"Line 5: specimen 1 has a second ID, 'b': it is named by its first, 'a'."},
                  {{"a", "1", "2", "3", "4"}, {"c", "5", "6", "7", "8"}}});

    // Written back from the selected block and read again.
    ASSERT_TRUE(form->openfile(crashInput("tps_point_after_id.tps")));
    sheet().selectRange(4, 3, 7, 4);
    saveAs("TPS (*.tps)", dir.filePath("back.tps"));
    expectOpened(dir.filePath("back.tps"), {}, {{"a", "1", "2", "3", "4"}, {"b", "5", "6", "7", "8"}});

    // A table whose first header is "id" goes to the import window at
    // once, without a word about landmarks.
    dialogs().clear();
    EXPECT_FALSE(form->openfile(crashInput("table_id_header.txt")));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(form->findChild<TimportfileForm*>(), nullptr);
}

TEST_F(KeptItemsTest, NexusTranslateNamingMoreTaxaThanTheMatrix) {
    expectOpened({"nexus_translate_more.nex",
                  {"Line 13: TRANSLATE names 3 taxa, more than the 2 that the data blocks hold: the rows of the others "
                   "hold their names and no data."},
                  {{"A", "0", "1"}, {"B", "1", "0"}, {"C", "", ""}}});
    EXPECT_EQ(form->mainForest.size(), 1u);
    // Written back: a row that holds a name and no data lies outside the
    // part of the sheet that is saved, and the file says nothing of it.
    saveAs("Nexus (*.nex)", dir.filePath("back.nex"));
    expectOpened(dir.filePath("back.nex"), {}, {{"A", "0", "1"}, {"B", "1", "0"}, {"3", "", ""}});
    EXPECT_EQ(form->mainForest.size(), 1u);
}

// The taxa of a tree, leaf by leaf: the row (taxon number) and the name.
static V treeLeaves(const nodeT* n) {
    if (!n) return {};
    if (!n->left) return {std::to_string(n->taxon) + ":" + n->leafname};
    V l = treeLeaves(n->left);
    const V r = treeLeaves(n->right);
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

TEST_F(KeptItemsTest, NexusTranslateKeepsTheMatrixRowsAndNamesTaxaItLacks) {
    // A name the matrix lacks took the row of the matrix's third taxon, and
    // that taxon's data went with the new name.
    expectOpened({"nexus_translate_lacking.nex",
                  {"Line 14: the TRANSLATE list maps 3 to 'X', a taxon the data blocks do not name: its row holds its "
                   "name and no data."},
                  {{"A", "0", "1"}, {"B", "1", "0"}, {"C", "1", "1"}, {"X", "", ""}}});
    ASSERT_EQ(form->mainForest.size(), 1u);
    EXPECT_EQ(treeLeaves(form->mainForest[0]->root), (V{"1:A", "2:B", "4:X"}));
    // The list in another order than the matrix: the rows keep their names
    // and data (they were exchanged), and the tree names the taxa the list
    // maps.
    expectOpened({"nexus_translate_order.nex", {}, {{"A", "0", "1"}, {"B", "1", "0"}, {"C", "1", "1"}}});
    ASSERT_EQ(form->mainForest.size(), 1u);
    EXPECT_EQ(treeLeaves(form->mainForest[0]->root), (V{"1:A", "2:B", "3:C"}));
}

TEST_F(KeptItemsTest, NativePolygonsNamingLandmarksBeyondTheData) {
    expectOpened(crashInput("native_polygon_beyond.dat"),
                 {"Line 6: landmark polygon 2 names landmark 999, and the 4 data columns hold 2 landmarks at most: it "
                  "is kept as written."},
                 {{"r1", "1", "2", "3", "4"}});
    const std::vector<std::vector<int>> polygons = {{1, 2}, {1, 999}};
    EXPECT_EQ(form->landmarkpolygons, polygons);
    saveAs("STELK (*.dat)", dir.filePath("back.dat"));
    form->landmarkpolygons.clear();
    expectOpened(dir.filePath("back.dat"),
                 {"Line 10: landmark polygon 2 names landmark 999, and the 4 data columns hold 2 landmarks at most: it "
                  "is kept as written."},
                 {{"r1", "1", "2", "3", "4"}});
    EXPECT_EQ(form->landmarkpolygons, polygons);
}

TEST_F(KeptItemsTest, FastaHeadersWithoutAName) {
    const std::vector<V> rows = {{"one", "A", "C", "G", "T"}, {"2", "A", "C", "G", "A"}, {"3", "A", "C"}};
    expectOpened({"fasta_nameless.fas",
                  {"Line 3: sequence 2 has no name after its '>': its row is named 2. The same holds for 1 more "
                   "sequence, the last at line 5."},
                  rows});
    saveAs("FASTA (*.fas)", dir.filePath("back.fas"));
    expectOpened(dir.filePath("back.fas"), {}, rows);
}

TEST_F(KeptItemsTest, ArlequinCountsGiveOneRowPerIndividual) {
    // SampleSize is the sum of the counts: four genotypes seen 4 + 5 + 3 + 8
    // times are 20 individuals, each a row with both lines of alleles.
    expectOpened(QString(STELK_TEST_DATA) + "/arlequin_genotype_counts.arp", {}, {});
    ASSERT_EQ(sheet().rowCount(), 102);
    const struct {
        const char* id;
        int rows;
        V alleles;
    } genotypes[] = {{"g1", 4, {"1", "2", "1", "1"}},
                     {"g2", 5, {"2", "2", "1", "2"}},
                     {"g3", 3, {"1", "?", "2", "2"}},
                     {"g4", 8, {"2", "1", "2", "1"}}};
    int r = 3;
    for (const auto& g : genotypes)
        for (int k = 0; k < g.rows; ++k, ++r) {
            V expected = {g.id, "0"};
            expected.insert(expected.end(), g.alleles.begin(), g.alleles.end());
            EXPECT_EQ(row(r, 3, 8), expected) << g.id << " copy " << k;
        }
    EXPECT_EQ(sheet().cell(3, 23), "21");  // the sheet's own rows follow the 20

    expectOpened(QString(STELK_TEST_DATA) + "/arlequin_haplotype_counts.arp", {},
                 {{"h1", "0", "A", "C", "G", "T"}, {"h1", "0", "A", "C", "G", "T"}, {"h2", "0", "A", "C", "G", "A"}});

    const TKept cases[] = {
        // SampleSize giving the number of lines, as some files do: read
        // alike, without a word.
        {"arlequin_size_lines.arp", {}, {{"h1"}, {"h1"}, {"h1"}, {"h2"}, {"h2"}, {"h2"}, {"h2"}, {"8"}}},
        {"arlequin_size_neither.arp",
         {"Line 7: SampleSize=9 of sample 1 is neither its number of lines (2) nor the sum of their counts (7): "
          "every line was read."},
         {{"h1"}, {"h1"}, {"h1"}, {"h2"}, {"h2"}, {"h2"}, {"h2"}, {"8"}}},
        {"arlequin_unseen.arp",
         {"Line 10: h2 of sample 1 was seen 0 times: it has no row."},
         {{"h1", "0", "A", "C", "G", "T"}, {"h1", "0", "A", "C", "G", "T"}, {"3"}}},
        // A sample cut short, or with more lines than its size, keeps every
        // line up to its closing one.
        {"arlequin_fewer.arp",
         {"Line 6: SampleSize=3 of sample 1 is neither its number of lines (1) nor the sum of their counts (1): "
          "every line was read."},
         {{"h1", "0"}, {"h2", "1"}}},
        {"arlequin_more.arp",
         {"Line 6: SampleSize=1 of sample 1 is neither its number of lines (3) nor the sum of their counts (3): "
          "every line was read."},
         {{"h1", "0", "A", "C", "G", "T"}, {"h2", "0", "A", "C", "G", "A"}, {"h3", "0", "A", "C", "G", "C"}}},
        {"arlequin_huge.arp",
         {"Line 6: SampleSize=2000000000 of sample 1 is neither its number of lines (1) nor the sum of their counts "
          "(1): every line was read."},
         {{"h1", "0"}, {"h2", "1"}}},
    };
    for (const TKept& c : cases) expectOpened(c);
    expectRefused("arlequin_bad_count.arp", "Line 9: 'x' is not the number of times that h1 was seen.");
    // Two thousand million individuals: refused before a row is made, with
    // the size of the table the counts ask for.
    const test::TCellLimit limit(10'000'000);
    expectRefused("arlequin_huge_count.arp",
                  "The file is too large for the data sheet. Its table of 2,000,000,000 rows and 26 columns needs "
                  "60,000,000,090 cells with the attribute rows and columns; the sheet holds at most 10,000,000 cells on "
                  "this machine.");
}
