// The Rearrange commands of the main window: sorting the rows of the
// current sheet, transposing it, and rebuilding it into other layouts. Each
// change goes through the write-back unit as one undo step of the whole
// sheet.
#include <QCheckBox>
#include <functional>
#include <optional>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "tools/rearrangeCompute.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

// Whether the selection takes in the row-name column 3.
// Builds a rearranged layout and writes it, as one piece of work whose
// progress window shows once it takes long (a table of a few hundred
// thousand rows): building is its first half, writing its second; Stop
// while building leaves the sheet as it was, without a word. A build that
// finds nothing to rearrange changes nothing.
void rearrange(TmainForm& form, const QString& caption, const std::function<std::optional<TSheetChange>()>& build) {
    const TWorkProgress progress(&form, caption);
    refusable([&] {
        std::optional<TSheetChange> change;
        {
            const TProgressPart building(0, 0.5);
            change = build();
        }
        if (!change) return;
        applychange(form, *change, false);
        letgo(std::move(*change));
    });
}

// The extent of the sheet's data, as the first tenth of building a layout:
// on a sheet of hundreds of thousands of rows the look over every row is
// part of the work whose progress window shows, not a pause before it.
void boundwithin(const TmainForm& form, int sheet, int& R, int& C) {
    const TProgressPart bounding(0, 0.1);
    reportprogress(0);
    form.boundgrid(sheet, R, C);
}

bool selectsrownames(const TSelection& sel) {
    switch (sel.mode) {
        case TSelectionMode::CellRange:
            return std::min(sel.left, sel.right) <= 3 && std::max(sel.left, sel.right) >= 3;
        case TSelectionMode::Columns:
            return sel.cols.count(3) > 0;
        case TSelectionMode::Rows:
            return !sel.rows.empty();
        case TSelectionMode::None:
            break;
    }
    return false;
}

void sortsheet(TmainForm& form, bool ascending) {
    const int sheet = form.currentsheetno();
    const TSheet& s = form.currentSheet();
    // A sheet of a million rows shows how far the sort is, from the look
    // at what is selected on.
    std::optional<TWorkProgress> progress(std::in_place, &form, QStringLiteral("Sorting"));
    int top = 0, bottom = 0, left = 0, right = 0;
    int c = 0;
    try {
        const TProgressPart looking(0, 0.1);
        c = form.boundselected(sheet, top, bottom, left, right);
    } catch (const ComputationStopped&) {
        return;
    }
    int key = left;
    if (form.rowAttribCheck->isChecked() && selectsrownames(s.selection())) {
        key = 3;
    } else if (c == 0) {
        // The message does not open over a progress window still on view.
        progress.reset();
        showError("No sort columns selected");
        return;
    }
    TSheetChange change(sheet);
    change.sortrows(key, 3, s.rowCount() - 1, ascending);
    applychange(form, change, false);
}

// The answer of a fold's input query: a whole number of at least 1, or
// nothing (cancelled, empty or not a whole number), which changes nothing.
std::optional<int> foldsize(const QString& caption, const QString& label) {
    const std::optional<QString> s = inputQuery(caption, label, QString());
    if (!s) return std::nullopt;
    bool ok = false;
    const int a = s->toInt(&ok);
    if (!ok || a < 1) return std::nullopt;
    return a;
}

void fold(TmainForm& form, bool columns) {
    const int sheet = form.currentsheetno();
    int R = 0, C = 0;
    // The look at the used area of a large sheet comes before the question
    // and shows how far it is too.
    try {
        const TWorkProgress looking(&form, QStringLiteral("Rearranging"));
        form.boundgrid(sheet, R, C);
    } catch (const ComputationStopped&) {
        return;
    }
    if (R < 3 || C < 4) return;
    const std::optional<int> a = columns ? foldsize("Enter number of columns per group", "Cols/group:")
                                         : foldsize("Enter number of rows per group", "Rows/group:");
    // A group size beyond the used area makes no group: the data would only
    // be emptied, so nothing changes, as for any other unusable answer.
    if (!a || multivargroups(R, C, *a, columns) < 1) return;
    rearrange(form, QStringLiteral("Rearranging"), [&] { return multivarchange(form.currentSheet(), sheet, R, C, *a, columns); });
}

void table(TmainForm& form, bool counts) {
    const int sheet = form.currentsheetno();
    rearrange(form, QStringLiteral("Making the table"), [&]() -> std::optional<TSheetChange> {
        int R = 0, C = 0;
        boundwithin(form, sheet, R, C);
        const TProgressPart building(0.1, 1);
        return tablechange(form.currentSheet(), sheet, R, counts);
    });
}

}  // namespace

void TmainForm::sortascMenuItemClick() { sortsheet(*this, true); }

void TmainForm::MenuItemSortdescClick() { sortsheet(*this, false); }

void TmainForm::MenuItemTransposeClick() {
    const int sheet = currentsheetno();
    rearrange(*this, QStringLiteral("Transposing"), [&]() -> std::optional<TSheetChange> {
        int R = 0, C = 0;
        boundwithin(*this, sheet, R, C);
        if (R < 3 || C < 4) return std::nullopt;
        const TProgressPart building(0.1, 1);
        return transposechange(currentSheet(), sheet, R, C);
    });
}

void TmainForm::MenuItemGroupcolMultiClick() { fold(*this, true); }

void TmainForm::MenuItemGrouprowMultivarClick() { fold(*this, false); }

void TmainForm::MenuItemNomtoContingClick() { table(*this, false); }

void TmainForm::MenuItemValuePairsClick() { table(*this, true); }

void TmainForm::MenuItemStackGroupsClick() {
    TmyarrayP arr;
    if (!getarray(arr, false)) return;
    rearrange(*this, QStringLiteral("Stacking"), [&] { return stackchange(currentSheet(), currentsheetno(), *arr); });
    freearray(arr);
}

}  // namespace stelk
