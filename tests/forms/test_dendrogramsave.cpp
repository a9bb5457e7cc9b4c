#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "forms/dendrogram.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

TEST(DendrogramSave, WritesEightBitTextAndSaysWhenItCannot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tree.nex");
    dialogs().clear();
    ASSERT_TRUE(savedendrotext(path, "#NEXUS\r\nBEGIN TREES; [\xc3\xa9]\r\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("#NEXUS\r\nBEGIN TREES; [\xe9]\r\n"));
    EXPECT_TRUE(dialogs().requests.empty());

    // A folder that does not exist: a message, and no file anywhere.
    const QString bad = dir.filePath("missing/tree.nex");
    EXPECT_FALSE(savedendrotext(bad, "x"));
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().requests[0].text.startsWith("Cannot create file"));
    EXPECT_FALSE(QFile::exists(bad));
}
