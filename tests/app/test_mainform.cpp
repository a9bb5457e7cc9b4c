#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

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

TEST_F(MainFormTest, ChangesOfALargeSheetAreMarkedAndKeptForUndo) {
    // A sheet beyond a thousand rows keeps its changes like any other, and
    // they are marked, or they would be lost at Quit without a question.
    TSheet& s = form->currentSheet();
    s.setRowCount(1001);
    s.setCell(4, 1000, "far");
    form->undosave(false);
    EXPECT_EQ(form->undostatelist1.size(), 2u);
    EXPECT_TRUE(form->dirtyflag);
    form->undo();
    EXPECT_EQ(s.rowCount(), 102);
    form->redo();
    EXPECT_EQ(s.cell(4, 1000), "far");
}

TEST_F(MainFormTest, ExitAsksWhileEitherSheetHoldsUnsavedChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An edit on Sheet 2, then Sheet 1 saved: Sheet 2's edit is still
    // unsaved, and Exit must say so.
    form->setTabIndex(1);
    TSheetTableModel* m2 = form->mainGrid2->sheetModel();
    m2->setData(m2->cellIndex(4, 3), "7", Qt::EditRole);
    EXPECT_TRUE(form->dirtyflag);
    form->setTabIndex(0);
    EXPECT_FALSE(form->dirtyflag);
    form->currentSheet().setCell(4, 3, "1");
    form->undosave(true);
    ASSERT_EQ(form->writeStelk(dir.filePath("one.dat")), 0);
    EXPECT_FALSE(form->dirtyflag);

    stelk::test::answerNext(false);
    EXPECT_FALSE(tryClose(*form));
    EXPECT_EQ(dialogs().texts(), QStringList{"There are unsaved changes. Do you really want to quit?"});

    // Once Sheet 2 is saved too, nothing is left to ask about.
    form->setTabIndex(1);
    ASSERT_EQ(form->writeStelk(dir.filePath("two.dat")), 0);
    dialogs().clear();
    EXPECT_TRUE(tryClose(*form));
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(MainFormTest, ExitCountsATextStillBeingTyped) {
    form->show();
    TDataGrid* g = form->mainGrid;
    g->setCurrentIndex(g->sheetModel()->cellIndex(4, 3));
    QTest::keyClicks(g, "9");  // the editor opens with the 9, uncommitted
    ASSERT_EQ(form->currentSheet().cell(4, 3), "");
    stelk::test::answerNext(false);
    EXPECT_FALSE(tryClose(*form));
    EXPECT_EQ(dialogs().texts(), QStringList{"There are unsaved changes. Do you really want to quit?"});
    EXPECT_EQ(form->currentSheet().cell(4, 3), "9");
}

TEST_F(MainFormTest, AColumnWidthChangeMarksItsSheetAndNewOnAnUntouchedSheetDoesNot) {
    form->MenuNewClick();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_FALSE(form->unsavedchanges());

    // The data file keeps column widths: dragging one is a change.
    form->mainGrid2->horizontalHeader()->resizeSection(4, 140);  // sheet column 5
    EXPECT_EQ(form->mainGrid2->sheet().colWidth(5), 140);
    EXPECT_TRUE(form->sheetchanged[1]);
    EXPECT_FALSE(form->sheetchanged[0]);
}

TEST_F(MainFormTest, TheWholeToolBarShowsAtTheStartSize) {
    form->show();
    QCoreApplication::processEvents();
    for (const char* name : {"gridGroupBox", "selGroup", "editGroupBox", "viewGroupBox"}) {
        auto* box = form->findChild<QGroupBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(box->isVisible()) << name;
        EXPECT_LE(box->mapTo(form.get(), QPoint(box->width(), 0)).x(), form->width()) << name;
    }
    auto* overflow = form->ToolBar1->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(overflow, nullptr);
    EXPECT_FALSE(overflow->isVisible());
}
