// Every fuzzing seed (the test fixtures) and every input that once made a
// reader fail is fed to every reader: each must end, either accepting the
// input or refusing it with a message, and never crash, hang or throw
// anything else.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "documentstate.h"
#include "fuzz/fuzzreaders.h"

using namespace stelk::fuzz;

namespace {

void feedFolder(const QString& folder, int& count) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray b = f.readAll();
        const std::string_view bytes(b.constData(), static_cast<std::size_t>(b.size()));
        for (TFuzzReader r : kAllReaders) {
            EXPECT_NO_THROW(readWith(r, bytes)) << name.toStdString();
        }
        ++count;
    }
}

QByteArray crashInput(const char* name) {
    QFile f(QString(STELK_TEST_DATA) + "/../../fuzz/crashes/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

}  // namespace

// The hostile inputs that were once opened silently or at great cost, and
// what their reader says of them now (fuzz/crashes/make_crashes.py made
// them).
TEST(FuzzSeeds, HostileInputsGetTheirReadersMessage) {
    const struct {
        const char* name;
        TFuzzReader reader;
        const char* message;  // nullptr: read
    } cases[] = {
        {"nexus_unclosed_comment.nex", TFuzzReader::Nexus, "Line 4: a comment begins with '[' and is never closed."},
        {"nexus_stray_bracket.nex", TFuzzReader::Nexus, "Line 5: a ']' closes no comment."},
        {"nexus_million_brackets.nex", TFuzzReader::Nexus, "Line 2: a comment begins with '[' and is never closed."},
        {"native_cut.dat", TFuzzReader::Native, "Line 5: the file ends inside this row: it has been cut off."},
        {"workbook_sparse.xlsx", TFuzzReader::Workbook,
         "The file is too large for the data sheet. Its table of 40,000 rows and 700 columns needs 28,162,112 cells, "
         "far more than the file fills: a file of its size may ask for at most 4,000,000."},
        {"workbook_bomb.xlsx", TFuzzReader::Workbook, nullptr},
        // Opened silently with empty or invented cells, or after seconds
        // and hundreds of megabytes.
        {"ntsys_short.nts", TFuzzReader::Ntsys, "Line 1: the header promises 4 rows and 2 columns, more than the file holds."},
        {"ntsys_garbage.nts", TFuzzReader::Ntsys,
         "Line 1: the header promises 305074 rows and 0 columns, more than the file holds."},
        {"tnt_short.tnt", TFuzzReader::Tnt, "Line 2: the header promises 3014 characters and 1040 taxa, more than the file holds."},
        {"tps_short.tps", TFuzzReader::Tps,
         "Line 4: the file ends inside specimen 1: LM=3 promises 3 landmarks and it has 2."},
        {"tps_huge.tps", TFuzzReader::Tps,
         "Line 1: LM=1000000000 promises 1000000000 landmarks, more than the file holds."},
        {"tps_negative.tps", TFuzzReader::Tps, "Line 1: 'LM=-5' is not a number of landmarks."},
        {"phylip_cut.phy", TFuzzReader::Phylip,
         "Line 3: taxon 'beta' has 1 of the 5 characters that the first line promises."},
        {"datum_huge.dtm", TFuzzReader::Datum,
         "Line 2: section S1 has 100000000 levels: the file is too large for the data sheet. Its table of at least "
         "100,000,000 rows and 1 column needs 500,000,015 cells with the attribute rows and columns; the sheet holds "
         "at most 100,000,000 cells on this machine."},
        // Headers of a few dozen bytes that ask for tens of thousands of
        // columns no row fills, or for more states than the file holds:
        // the sheet grew a column at a time for seconds before the
        // document became an empty sheet of that width.
        {"ntsys_wide_symmetric.nts", TFuzzReader::Ntsys,
         "Line 2: the header promises 2 rows and 46609 columns, more than the file holds."},
        {"phylip_no_taxa_wide.phy", TFuzzReader::Phylip,
         "Line 1: the first line promises 46609 characters, more than the file holds."},
        {"nexus_dimensions_beyond.nex", TFuzzReader::Nexus,
         "Line 4: NTAX=300 and NCHAR=600 promise a matrix of 180,000 states, more than the file holds."},
        {"native_utf16.dat", TFuzzReader::Native, nullptr},
        {"zip_no_workbook.zip", TFuzzReader::Workbook,
         "The file is a zip archive that holds no workbook: unpack it and open the files it holds."},
        {"workbook_ref_overflow.xlsx", TFuzzReader::Workbook,
         "Cell A4294967297 of the workbook lies beyond the largest data sheet."},
        {"workbook_bad_string.xlsx", TFuzzReader::Workbook,
         "Cell B3 of the workbook refers to shared string number 57, but its table of shared strings ends at number 0."},
        {"xls_truncated.xls", TFuzzReader::BinaryWorkbook, "The workbook is damaged and cannot be read."},
        // Binary workbooks on which FreeXL read beyond its buffers.
        {"xls_entry_name_overread.xls", TFuzzReader::BinaryWorkbook, "The workbook is damaged and cannot be read."},
        {"xls_format_overread.xls", TFuzzReader::BinaryWorkbook, "The workbook is damaged and cannot be read."},
        {"xls_short_dimension.xls", TFuzzReader::BinaryWorkbook, "The workbook is damaged and cannot be read."},
        {"xls_ministream_overread.xls", TFuzzReader::BinaryWorkbook, "The workbook is damaged and cannot be read."},
        // Shared-string tables that FreeXL gives up on, once told as a
        // workbook without worksheets.
        {"xls_sst_empty_string.xls", TFuzzReader::BinaryWorkbook,
         "The workbook's table of shared strings is damaged: its string number 1 is empty, which the format does not "
         "allow, and the table cannot be read."},
        {"xls_sst_huge_count.xls", TFuzzReader::BinaryWorkbook,
         "The workbook's table of shared strings announces 2000000000 strings, more than the 1048576 that can be "
         "read."},
        // FreeXL gives up on these strings when it converts them, which
        // was told as a workbook without worksheets.
        {"xls_sst_half_character.xls", TFuzzReader::BinaryWorkbook,
         "The workbook's table of shared strings is damaged: its string number 8 holds half of a two-part character "
         "(a lone UTF-16 surrogate), and the table cannot be read."},
        {"xls_sst_split_half_character.xls", TFuzzReader::BinaryWorkbook,
         "The workbook's table of shared strings is damaged: its string number 8 holds half of a two-part character "
         "(a lone UTF-16 surrogate), and the table cannot be read."},
        // Read without a word: one number for two taxa (the first
        // dropped), a tree naming a number the list lacks (taken for a row
        // number), a NUL byte and a name line inside a sequence (states).
        {"nexus_translate_twice.nex", TFuzzReader::Nexus,
         "Line 13: the TRANSLATE list maps the number 1 to 'B', and on line 12 to 'A'."},
        {"nexus_translate_unlisted.nex", TFuzzReader::Nexus,
         "Line 16: the tree names the taxon number 5, which the TRANSLATE list does not map."},
        {"fasta_nul.fas", TFuzzReader::Fasta, "Line 2: a NUL byte stands in the sequence of 'one': a FASTA file holds "
                                              "text only."},
        {"fasta_gt_inside.fas", TFuzzReader::Fasta,
         "Line 2: a '>' stands at site 5 of the sequence of 'one': a name line must begin with '>'."},
        // Refused in words that said something else: "'tree' is not a
        // whole number".
        {"nexus_translate_unclosed.nex", TFuzzReader::Nexus,
         "Line 15: the TRANSLATE list has no ';' after its last entry: 'tree' stands where a taxon number should."},
    };
    // The limit named by the messages, the same on every machine.
    const stelk::test::TCellLimit limit(100'000'000);
    for (const auto& c : cases) {
        const QByteArray b = crashInput(c.name);
        std::string message;
        const bool read =
            readWith(c.reader, std::string_view(b.constData(), static_cast<std::size_t>(b.size())), &message);
        EXPECT_EQ(read, c.message == nullptr) << c.name;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.name;
        }
    }
}
TEST(FuzzSeeds, EveryReaderEndsOnEverySeedAndCrashInput) {
    int count = 0;
    feedFolder(STELK_TEST_DATA, count);
    feedFolder(QString(STELK_TEST_DATA) + "/../../fuzz/crashes", count);
    EXPECT_GE(count, 6);
    // The fixtures are accepted by the reader they were written for.
    auto accepted = [](TFuzzReader r, const char* name) {
        QFile f(QString(STELK_TEST_DATA) + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        return readWith(r, std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    };
    EXPECT_TRUE(accepted(TFuzzReader::Native, "native_full.dat"));
    EXPECT_TRUE(accepted(TFuzzReader::Nexus, "nexus_interleaved.nex"));
    EXPECT_TRUE(accepted(TFuzzReader::TextImport, "import_comma.txt"));
    EXPECT_TRUE(accepted(TFuzzReader::Ntsys, "ntsys_symmetric.nts"));
    EXPECT_TRUE(accepted(TFuzzReader::Phylip, "phylip_small.phy"));
    EXPECT_TRUE(accepted(TFuzzReader::Fasta, "fasta_two.fas"));
    EXPECT_TRUE(accepted(TFuzzReader::Arlequin, "arlequin_geno.arp"));
    EXPECT_TRUE(accepted(TFuzzReader::Tnt, "tnt_small.tnt"));
    EXPECT_TRUE(accepted(TFuzzReader::Tps, "tps_two.tps"));
    EXPECT_TRUE(accepted(TFuzzReader::Datum, "datum_two.dtm"));
    EXPECT_TRUE(accepted(TFuzzReader::Workbook, "openpyxl_dates.xlsx"));
    EXPECT_TRUE(accepted(TFuzzReader::BinaryWorkbook, "xlwt_types.xls"));
}
