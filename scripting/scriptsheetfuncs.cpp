// The script functions that make arrays, take them apart and read and write
// the data sheet.
#include "app/mainUnit.h"
#include "graph/grsymbols.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "scripting/scriptUnit.h"
#include "scripting/scriptarrays.h"

namespace stelk {

using namespace scriptarrays;

namespace {

// Script row r and column c address the grid's row r + 2 and column c + 3:
// (1, 1) is the first data cell, row 0 the names, column 0 the row names.
constexpr int rowoffset = 2, coloffset = 3;

// A negative n is raised to 0, which gives the bounds [1..0], an empty array, instead of an upper
// bound below zero.
TscriptValue zeros(std::int64_t n) {
    return TscriptValue::makearray({1}, {std::max<std::int64_t>(n, 0)}, TscriptKind::Real);
}

// An array [1..n] of the given element kind filled by f(i).
template <class F>
TscriptValue filled(std::int64_t n, TscriptKind kind, F f) {
    // The array gets its full size first and is then written through one reference, with f called
    // once per index in ascending order. Script index i lands in items[i - 1], and n = 0 never
    // calls f.
    TscriptValue v = TscriptValue::makearray({1}, {n}, kind);
    TscriptArray& a = v.mutablearray();
    for (std::int64_t i = 1; i <= n; ++i) a.items[static_cast<std::size_t>(i - 1)] = f(i);
    return v;
}

}  // namespace

// makearray takes the lower bounds first and the upper bounds second, so an argument of 5 gives
// [1..5].
void TscriptForm::vectorProc(TscriptCall& vm) {
    vm.setresult(TscriptValue::makearray({1}, {vm.argint(0)}, TscriptKind::Real));
}

void TscriptForm::arrayProc(TscriptCall& vm) {
    vm.setresult(TscriptValue::makearray({1, 1}, {vm.argint(0), vm.argint(1)}, TscriptKind::Real));
}

// The second argument of upper counts dimensions from 0: rows here, columns in ncolsProc.
void TscriptForm::nrowsProc(TscriptCall& vm) { vm.setresult(upper(vm.arg(0), 0)); }

void TscriptForm::ncolsProc(TscriptCall& vm) { vm.setresult(upper(vm.arg(0), 1)); }

void TscriptForm::rowProc(TscriptCall& vm) {
    const TscriptValue& a = vm.arg(0);
    const std::int64_t r = vm.argint(1), n = upper(a, 1);
    // A row past the last one is answered with an array of the usual length, so a script can go on
    // indexing the result by column without an error.
    if (r > upper(a, 0)) return vm.setresult(zeros(n));
    const TscriptArray& arr = arrayof(a);
    vm.setresult(filled(n, TscriptKind::Real, [&](std::int64_t j) { return TscriptValue(scripttoreal(arr.at(r, j))); }));
}

void TscriptForm::columnProc(TscriptCall& vm) {
    const TscriptValue& a = vm.arg(0);
    const std::int64_t c = vm.argint(1), m = upper(a, 0);
    if (c > upper(a, 1)) return vm.setresult(zeros(m));
    const TscriptArray& arr = arrayof(a);
    vm.setresult(filled(m, TscriptKind::Real, [&](std::int64_t i) { return TscriptValue(scripttoreal(arr.at(i, c))); }));
}

void TscriptForm::spreadsheetarrayProc(TscriptCall& vm) {
    const Tmyarray* s = selection();
    if (!s) return vm.setresult(0);
    vm.setresult(makematrix(s->arr, static_cast<std::size_t>(s->numrows), static_cast<std::size_t>(s->numcolumns)));
}

void TscriptForm::spreadsheetgroupsProc(TscriptCall& vm) {
    const int k = vm.argint(0);
    const Tmyarray* s = selection();
    // The order of the two tests decides the kind of answer. With two groupings, k = 3 or k = 5
    // gives the plain number 0, while k = 0 passes this line and gets an array with one element
    // per row.
    if (!s || k > s->numgroups) return vm.setresult(0);
    if (k < 1 || k > 4) return vm.setresult(zeros(s->numrows));
    Tmyarray& sel = *selectedarr;
    // The group codes count from 1 like the script's rows, so i indexes them directly; rowsymbols,
    // rownames and colnames count from 0 and need i - 1.
    const TarrayI& codes = sel.groupnums(k);
    vm.setresult(filled(s->numrows, TscriptKind::Real,
                        [&](std::int64_t i) { return TscriptValue(static_cast<double>(codes[static_cast<std::size_t>(i)])); }));
}

void TscriptForm::spreadsheetsymbolsProc(TscriptCall& vm) {
    const Tmyarray* s = selection();
    if (!s) return vm.setresult(0);
    vm.setresult(filled(s->numrows, TscriptKind::Integer, [&](std::int64_t i) {
        return TscriptValue(symbolindex(QString::fromStdString(s->rowsymbols.at(static_cast<std::size_t>(i - 1)))));
    }));
}

void TscriptForm::spreadsheetrowlabelsProc(TscriptCall& vm) {
    const Tmyarray* s = selection();
    if (!s) return vm.setresult(0);
    // The element kind is Empty at creation because the slots receive strings, not numbers.
    vm.setresult(filled(s->numrows, TscriptKind::Empty, [&](std::int64_t i) {
        return TscriptValue(QString::fromStdString(s->rownames.at(static_cast<std::size_t>(i - 1))));
    }));
}

void TscriptForm::spreadsheetcolumnlabelsProc(TscriptCall& vm) {
    const Tmyarray* s = selection();
    if (!s) return vm.setresult(0);
    vm.setresult(filled(s->numcolumns, TscriptKind::Empty, [&](std::int64_t j) {
        return TscriptValue(QString::fromStdString(s->colnames.at(static_cast<std::size_t>(j - 1))));
    }));
}

void TscriptForm::spreadsheetcolumnProc(TscriptCall& vm) {
    TDataGrid* grid = rungrid();
    if (!grid) return vm.setresult(0);
    const TSheet& sh = grid->sheet();
    // A column beyond the sheet is an empty one (and no sum that overflows).
    const long long column = static_cast<long long>(vm.argint(0)) + coloffset;
    if (column < 0 || column >= sh.colCount()) return vm.setresult(0);
    const int g = static_cast<int>(column);
    // Trailing empty cells are cut off by searching upwards from the last row, stopping at the
    // names row. If the last filled cell is in grid row 7, the result has 7 - 2 = 5 values; a
    // column without data ends at row 2 and gives 0.
    int r = sh.rowCount() - 1;
    while (r > rowoffset && sh.cell(g, r).empty()) --r;
    if (r <= rowoffset) return vm.setresult(0);
    vm.setresult(filled(r - rowoffset, TscriptKind::Real, [&](std::int64_t i) {
        // text is a copy, so changing its commas leaves the sheet as it was. Empty cells between
        // filled ones become MISSING and keep their position.
        std::string text = sh.cell(g, static_cast<int>(i) + rowoffset);
        TmainForm::changecommas(text);
        double x = MISSING;
        if (text.empty() || text == "?" || !parseNumber(text, x)) x = MISSING;
        return TscriptValue(x);
    }));
}

// Writes the cell as the user would, but records no undo state; the
// document is marked changed, so that quitting asks before the change is
// lost.
void TscriptForm::spreadsheetsetProc(TscriptCall& vm) {
    const int r = vm.argint(0), c = vm.argint(1);
    const QString text = vm.argstring(2);
    TDataGrid* grid = rungrid();
    if (!grid) return;
    TSheet& sh = grid->sheet();
    // The sums are made in long long, so a huge script index is refused below and cannot wrap
    // round into the sheet. Indices down to -2 and -3 reach the header cells: (0, 1) is the name
    // of the first data column.
    const long long gr = static_cast<long long>(r) + rowoffset, gc = static_cast<long long>(c) + coloffset;
    if (gr < 0 || gc < 0 || gr >= sh.rowCount() || gc >= sh.colCount())
        throw TscriptError(QStringLiteral("Cell (%1, %2) is outside the sheet").arg(r).arg(c));
    // setCell takes the column before the row, the reverse of the script's argument order.
    sh.setCell(static_cast<int>(gc), static_cast<int>(gr), text.toStdString());
    mainForm->markchanged(grid);
}

}  // namespace stelk
