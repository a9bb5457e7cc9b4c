// Every fuzzing seed (the test fixtures) and every input that once made a
// reader fail is fed to every reader: each must end, either accepting the
// input or refusing it with a message, and never crash, hang or throw
// anything else.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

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

}  // namespace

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
}
