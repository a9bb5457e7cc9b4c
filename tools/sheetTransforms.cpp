// The six Transform commands of the main window that rewrite the selected
// numbers of the current sheet in place: four column by column, two row by
// row. Each reads the selection, computes every new value, and writes the
// whole change through the write-back unit, so a refusal changes nothing
// and a change is one undo step.
#include <functional>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "numlib/nlmessage.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "tools/transformCompute.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

// A column transform: f receives the numbers of each numeric column ("String"
// columns carry texts and are left as they are) and changes them in place;
// every known value goes back to the cell it came from. On a large sheet
// the window of caption shows how far it is from the first step on, and
// Stop leaves the sheet as it was. The columns' values move into the
// change instead of being copied: a transform of a whole large sheet holds
// them once.
void columncommand(TmainForm& form, const QString& caption, const std::function<void(TarrayD&)>& f) {
    const TWorkProgress progress(&form, caption);
    TcolumnsP columns;
    {
        const TProgressPart reading(0, 0.3);
        if (!form.getcolumns(columns)) return;
    }
    refusable([&] {
        TSheetChange change(form.currentsheetno());
        {
            const TProgressPart computing(0.3, 0.5);
            const double count = static_cast<double>(columns->columnlist.size());
            double done = 0;
            for (const TcolumnP& col : columns->columnlist) {
                reportprogress(done++ / count);
                if (col->datatype == "String" || col->datatype == "Group") continue;
                f(col->vec);
                std::vector<int> rows = columnrows(*columns, *col);
                rows.erase(rows.begin());
                change.setnumbers(col->colnum, std::move(rows), std::move(col->vec), 1);
            }
        }
        form.freecolumns(columns);
        applychange(form, std::move(change), true);
    });
    form.freecolumns(columns);
}

// A row transform on the selected block; each known value goes back to its
// cell.
void rowcommand(TmainForm& form, const QString& caption, const std::function<void(TarrayDD&, int, int)>& f) {
    const TWorkProgress progress(&form, caption);
    TmyarrayP arr;
    {
        const TProgressPart reading(0, 0.3);
        if (!form.getarray(arr, false)) return;
    }
    refusable([&] {
        {
            const TProgressPart computing(0.3, 0.5);
            f(arr->arr, arr->numrows, arr->numcolumns);
            reportprogress(1);
        }
        std::vector<int> rows(arr->gridrows.data() + 1, arr->gridrows.data() + 1 + arr->numrows);
        std::vector<int> cols(arr->datacolnums.data() + 1, arr->datacolnums.data() + 1 + arr->numcolumns);
        TSheetChange change(form.currentsheetno());
        change.setnumbers(std::move(rows), std::move(cols), std::move(arr->arr));
        form.freearray(arr);
        applychange(form, std::move(change), true);
    });
    form.freearray(arr);
}

// The value of a column at block row i (1..numrows), MISSING outside its
// own span.
double blockvalue(const Tcolumns& columns, const Tcolumn& col, int i) {
    const int j = i - columnblockstart(columns, col) + 1;
    return j >= 1 && j <= col.nall ? col.vec[j] : MISSING;
}

}  // namespace

void TmainForm::MenuItemLogtransClick() { columncommand(*this, QStringLiteral("Log 10"), log10column); }

void TmainForm::MenuItemSubtractmeanClick() { columncommand(*this, QStringLiteral("Subtract mean"), subtractmeancolumn); }

void TmainForm::MenuItemRankClick() { columncommand(*this, QStringLiteral("Convert to ranks"), rankcolumn); }

void TmainForm::MenuItemRowpercClick() { rowcommand(*this, QStringLiteral("Row percentage"), rowpercentage); }

void TmainForm::MenuItemRownormalizeClick() { rowcommand(*this, QStringLiteral("Row normalize length"), rownormalize); }

void TmainForm::MenuItemRemovetrendClick() {
    const TWorkProgress progress(this, QStringLiteral("Remove trend"));
    TcolumnsP columns;
    if (!getcolumns(columns)) return;
    refusable([&] {
        const Tcolumns& cs = *columns;
        if (cs.numcolumns >= 3 || cs.numcolumns == 0) throw StelkError("Must select one or two columns");
        for (const TcolumnP& col : cs.columnlist)
            if (col->datatype == "String") throw StelkError("Can not remove trend from a String column");
        // The line divides by the variance of x and of y.
        if (const char* r = magnituderefusal(cs, Tmagnitudes::LargeAndSmall)) throw StelkError(r);
        const int m = cs.numrows;
        const Tcolumn& ycol = *cs.columnlist.back();
        TarrayD x(static_cast<std::size_t>(m) + 1), y(static_cast<std::size_t>(m) + 1);
        for (int i = 1; i <= m; ++i) {
            x[i] = cs.numcolumns == 1 ? i : blockvalue(cs, *cs.columnlist.front(), i);
            y[i] = blockvalue(cs, ycol, i);
        }
        const TarrayD r = removetrend(x, y, m);
        TSheetChange change(currentsheetno());
        for (int i = 1; i <= m; ++i) {
            if (ismissing(r[i]))
                change.settext(ycol.colnum, cs.gridrows[i], "?");
            else
                change.setnumber(ycol.colnum, cs.gridrows[i], r[i]);
        }
        applychange(*this, change, true);
    });
    freecolumns(columns);
}

}  // namespace stelk
