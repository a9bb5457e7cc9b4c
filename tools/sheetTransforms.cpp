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
#include "tools/transformCompute.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

// A column transform: f receives the numbers of each numeric column ("String"
// columns carry texts and are left as they are) and changes them in place;
// every known value goes back to the cell it came from. On a large sheet
// the window of caption shows how far it is.
void columncommand(TmainForm& form, const QString& caption, const std::function<void(TarrayD&)>& f) {
    const TWorkProgress progress(&form, caption);
    TcolumnsP columns;
    if (!form.getcolumns(columns)) return;
    refusable([&] {
        TSheetChange change(form.currentsheetno());
        for (const TcolumnP& col : columns->columnlist) change.reserve(static_cast<std::size_t>(col->n));
        for (const TcolumnP& col : columns->columnlist) {
            if (col->datatype == "String" || col->datatype == "Group") continue;
            TarrayD v = col->vec;
            f(v);
            const std::vector<int> rows = columnrows(*columns, *col);
            for (int j = 1; j <= col->nall; ++j)
                if (!ismissing(col->vec[j])) change.setnumber(col->colnum, rows[j], v[j]);
        }
        applychange(form, change, true);
    });
    form.freecolumns(columns);
}

// A row transform on the selected block; each known value goes back to its
// cell.
void rowcommand(TmainForm& form, const QString& caption, const std::function<void(TarrayDD&, int, int)>& f) {
    const TWorkProgress progress(&form, caption);
    TmyarrayP arr;
    if (!form.getarray(arr, false)) return;
    refusable([&] {
        TarrayDD a = arr->arr;
        f(a, arr->numrows, arr->numcolumns);
        TSheetChange change(form.currentsheetno());
        change.reserve(static_cast<std::size_t>(arr->numrows) * static_cast<std::size_t>(arr->numcolumns));
        for (int i = 1; i <= arr->numrows; ++i)
            for (int j = 1; j <= arr->numcolumns; ++j)
                if (!ismissing(arr->arr[i][j])) change.setnumber(arr->datacolnums[j], arr->gridrows[i], a[i][j]);
        applychange(form, change, true);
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
