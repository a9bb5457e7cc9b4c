// Every tool window that writes into the sheet writes into the sheet it took
// its data from, also when the user has shown the other sheet since: that
// sheet alone changes, is marked changed and gets the one undo step, which
// Undo there takes back and Redo repeats; the sheet shown keeps its cells,
// its mark and its history. A window that took its data and then finds the
// sheet changed writes nothing.
#include <QLineEdit>
#include <QSpinBox>
#include <functional>

#include "tools/boxcoxUnit.h"
#include "tools/compositionalUnit.h"
#include "tools/counterUnit.h"
#include "tools/expressionUnit.h"
#include "tools/reginterpolUnit.h"
#include "tools/removesizedistUnit.h"
#include "tools/rowcolsymUnit.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

class ToolSheets : public ToolTest {};

struct ToolCase {
    const char* name;
    // Opens the window on the selection of the sheet shown and returns the
    // step that writes, to run once the other sheet is shown.
    std::function<std::function<void()>(TmainForm*)> open;
};

// A window opened on the selection of the sheet shown whose Compute button
// writes.
template <class Form>
ToolCase computing(const char* name) {
    return {name, [](TmainForm* f) -> std::function<void()> {
                auto* w = new Form(f);
                w->execute();
                return [w] { w->computeButtonClick(); };
            }};
}

// The windows that rewrite the values they took, each opened on the
// selection of the sheet shown; the step returned writes.
std::vector<ToolCase> rewritingtools() {
    return {
        computing<TboxcoxForm>("Box-Cox"),
        computing<TcompositionalForm>("Compositional data transforms"),
        {"Regular interpolation",
         [](TmainForm* f) -> std::function<void()> {
             auto* w = new TreginterpolForm(f);
             w->execute();
             return [w] {
                 w->nNumber->setValue(7);
                 w->nButtonClick();
             };
         }},
        computing<TremovesizedistForm>("Remove size from distances"),
    };
}

TEST_F(ToolSheets, AToolWritesIntoTheSheetItsDataCameFromWithOneUndoStepThere) {
    std::vector<ToolCase> cases = rewritingtools();
    const std::vector<ToolCase> more = {
        {"Evaluate expression",
         [](TmainForm* f) -> std::function<void()> {
             auto* w = new TexpressionForm(f);
             w->execute();
             return [w] {
                 w->Edit1->setText("x*2+%A");
                 w->computeButtonClick();
             };
         }},
        {"Row colors/symbols",
         [](TmainForm* f) -> std::function<void()> {
             auto* w = new TrowcolsymForm(f);
             w->execute();
             return [w] { w->colscaleButtonClick(); };
         }},
        {"Counter",
         [](TmainForm* f) -> std::function<void()> {
             f->currentSheet().selectRange(4, 4, 6, 4);
             auto* w = new TcounterForm(f);
             w->execute();
             return [w] {
                 w->FormKeyDown("1");
                 w->FormKeyDown("3");
                 w->closeButtonClick();
             };
         }},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Sheet 2 holds a table of its own, with a history of its own.
        showSheet(2);
        column(4, 3, {"7", "8", "9"});
        type(7, "-");
        form->undosave(true);
        column(5, 3, {"70", "80"});
        form->undosave(true);
        form->sheetchanged = {false, false};
        // Sheet 1: five positive rows of three columns.
        showSheet(1);
        column(4, 3, {"1", "2.5", "4", "5.5", "9"});
        column(5, 3, {"3", "1.5", "6", "2", "4.5"});
        column(6, 3, {"2", "2.25", "1", "7", "3.5"});
        select(4, 3, 6, 7);
        settle();
        const std::string before1 = dump(1), before2 = dump(2);
        const std::vector<int> hist = history();

        const std::function<void()> write = c.open(form.get());
        ASSERT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        showSheet(2);
        write();
        EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        const std::string after1 = dump(1);
        EXPECT_NE(after1, before1);
        EXPECT_EQ(dump(2), before2);
        EXPECT_EQ(form->sheetchanged, (std::array<bool, 2>{true, false}));
        // One more state on sheet 1, none on sheet 2.
        EXPECT_EQ(history(), (std::vector<int>{hist[0] + 1, hist[1] + 1, hist[2], hist[3]}));

        // Undo on sheet 2 takes back sheet 2's own last change only.
        form->undo();
        EXPECT_EQ(cell(5, 3, 2), "");
        EXPECT_EQ(dump(1), after1);
        form->redo();
        EXPECT_EQ(dump(2), before2);

        showSheet(1);
        form->undo();
        EXPECT_EQ(dump(1), before1);
        form->redo();
        EXPECT_EQ(dump(1), after1);
        EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    }
}

TEST_F(ToolSheets, AWindowWhoseSheetChangedSinceItTookItsDataWritesNothing) {
    // An edit or a sort in between may have put other values where the
    // window's values came from.
    const std::vector<ToolCase> cases = rewritingtools();
    const std::vector<std::pair<const char*, std::function<void(ToolSheets&)>>> changes = {
        {"a typed value",
         [](ToolSheets& t) {
             TSheetTableModel* m = t.form->mainGrid->sheetModel();
             m->setData(m->cellIndex(5, 4), "8", Qt::EditRole);
         }},
        {"a sort", [](ToolSheets& t) {
             t.select(4, 3, 4, 3);
             t.form->MenuItemSortdescClick();
         }},
    };
    for (const ToolCase& c : cases)
        for (const auto& [what, change] : changes) {
            SCOPED_TRACE(std::string(c.name) + ", " + what);
            SetUp();
            column(4, 3, {"1", "2.5", "4", "5.5", "9"});
            column(5, 3, {"3", "1.5", "6", "2", "4.5"});
            column(6, 3, {"2", "2.25", "1", "7", "3.5"});
            select(4, 3, 6, 7);
            settle();
            const std::function<void()> write = c.open(form.get());
            ASSERT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
            change(*this);
            expectRefused(write,
                          "The data sheet has changed since this window took its data; nothing was changed. "
                          "Open the window again to work on the sheet as it is now.");
        }
}

}  // namespace
