#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTabWidget>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    std::unique_ptr<TmainForm> form;
};

bool tryClose(TmainForm& f) {
    QCloseEvent e;
    QCoreApplication::sendEvent(&f, &e);
    return e.isAccepted();
}

}  // namespace

TEST_F(MainFormTest, StartsWithTwoLaidOutSheetsOneSnapshotEachAndNoChange) {
    EXPECT_EQ(form->windowTitle(), "Untitled");
    EXPECT_EQ(form->TabControl1->count(), 2);
    EXPECT_EQ(form->TabControl1->tabText(0), "Sheet 1");
    EXPECT_EQ(form->TabControl1->tabText(1), "Sheet 2");
    EXPECT_EQ(form->tabIndex(), 0);
    for (TDataGrid* g : {form->mainGrid, form->mainGrid2}) {
        const TSheet& s = g->sheet();
        EXPECT_EQ(s.rowCount(), 102);
        EXPECT_EQ(s.colCount(), 30);
        EXPECT_EQ(s.cell(4, 0), "A");
        EXPECT_EQ(s.cell(29, 2), "Z");
        EXPECT_EQ(s.cell(0, 101), "99");
    }
    EXPECT_EQ(form->undostatelist1.size(), 1u);
    EXPECT_EQ(form->undostatelist2.size(), 1u);
    EXPECT_EQ(form->undopt1, 0);
    EXPECT_EQ(form->undopt2, 0);
    EXPECT_FALSE(form->dirtyflag);
    EXPECT_TRUE(form->doundo);
    EXPECT_EQ(form->decimalsindex, -1);
    EXPECT_EQ(form->findstartcol, 4);
    EXPECT_EQ(form->findstartrow, 3);
    EXPECT_TRUE(form->startup_scriptname.isEmpty());

    EXPECT_TRUE(tryClose(*form));
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(MainFormTest, ClosingAChangedDocumentAsksAndNoKeepsItOpen) {
    form->currentSheet().setCell(4, 3, "5");
    form->undosave(false);
    ASSERT_TRUE(form->dirtyflag);

    stelk::test::answerNext(false);
    EXPECT_FALSE(tryClose(*form));
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::YesNo);
    EXPECT_EQ(dialogs().requests[0].text, "There are unsaved changes. Do you really want to quit?");
    EXPECT_EQ(form->currentSheet().cell(4, 3), "5");

    stelk::test::answerNext(true);
    EXPECT_TRUE(tryClose(*form));
}

TEST_F(MainFormTest, SecondArgumentIsKeptAsTheStartupScript) {
    dialogs().clear();
    TmainForm f({"data.dat", "run.script"});
    EXPECT_EQ(f.startup_scriptname, "run.script");
}

TEST_F(MainFormTest, ChangesAreMarkedEvenWhereNoSnapshotIsKept) {
    // Over the snapshot limit the history stays as it is, but the change
    // must still be marked, or it would be lost at Quit without a question.
    TSheet& s = form->currentSheet();
    s.setRowCount(1001);
    form->undosave(false);
    EXPECT_EQ(form->undostatelist1.size(), 1u);
    EXPECT_TRUE(form->dirtyflag);
}
