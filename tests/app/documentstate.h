// What a failed open must leave of the document as it was: the sheet, the
// path and caption, the changed mark, the trees and the undo history.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "app/mainUnit.h"
#include "platform/datagrid.h"

namespace stelk::test {

// An input of fuzz/crashes, whose files make_crashes.py there writes.
inline QString crashInput(const char* name) { return QString(STELK_TEST_DATA) + "/../../fuzz/crashes/" + name; }

// Holds every sheet to a limit of cells while it lives (and files read
// whole to the bytes of as many cells), so that messages naming the limit
// read the same on every machine.
struct TCellLimit {
    explicit TCellLimit(long long cells) { TSheet::setMaxCells(cells); }
    ~TCellLimit() { TSheet::setMaxCells(0); }
    TCellLimit(const TCellLimit&) = delete;
    TCellLimit& operator=(const TCellLimit&) = delete;
};

struct TDocumentState {
    explicit TDocumentState(TmainForm& f)
        : sheet(f.currentSheet()),
          path(f.PathName),
          title(f.windowTitle()),
          dirty(f.dirtyflag),
          trees(f.mainForest.size()),
          snapshots(f.undostatelist1.size()) {}
    void expectSame(TmainForm& f, const QString& what) const {
        const TSheet& now = f.currentSheet();
        ASSERT_EQ(now.rowCount(), sheet.rowCount()) << what.toStdString();
        ASSERT_EQ(now.colCount(), sheet.colCount()) << what.toStdString();
        for (int r = 0; r < sheet.rowCount(); ++r)
            for (int c = 0; c < sheet.colCount(); ++c)
                ASSERT_EQ(now.cell(c, r), sheet.cell(c, r)) << what.toStdString() << " " << c << "," << r;
        EXPECT_EQ(f.PathName, path) << what.toStdString();
        EXPECT_EQ(f.windowTitle(), title) << what.toStdString();
        EXPECT_EQ(f.dirtyflag, dirty) << what.toStdString();
        EXPECT_EQ(f.mainForest.size(), trees) << what.toStdString();
        EXPECT_EQ(f.undostatelist1.size(), snapshots) << what.toStdString();
        EXPECT_TRUE(f.doundo);
    }
    TSheet sheet;
    QString path, title;
    bool dirty;
    std::size_t trees, snapshots;
};

}  // namespace stelk::test
