// The records in which the windows receive the user's selection from the
// current data sheet: `Tmyarray`, one rectangular numeric block with the row
// attributes and up to six group columns, and `Tcolumns`, one entry per
// selected column, each with its own length, plus up to two group columns.
// TmainForm::getarray and TmainForm::getcolumns make them (mainSelection.cpp).
//
// Block rows. Row i of a record's per-row fields (i from 1 for arrays, from
// 0 for string lists) is the i-th selected row of the bounding box of the
// selected non-empty cells. For a range selection or whole columns that is
// grid row firstrow + i - 1. When the user picked whole rows one by one, only
// the picked rows are block rows; `gridrows` always tells the grid row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

using TStringList = std::vector<std::string>;

struct Tmyarray {
    // The values: (i, j) for block row i = 1..numrows and data column
    // j = 1..numcolumns; MISSING where the cell is empty or "?".
    TarrayDD arr;
    TStringList rownames;    // numrows entries: the row's name cell
    TStringList rowsymbols;  // numrows entries: the row's symbol, a valid symbol name
    TStringList colnames;    // numcolumns entries: the data column's name cell
    TStringList datatypes;   // numcolumns entries: the data column's type cell
    // The distinct labels of group column 1..6 in order of first appearance;
    // label k (from 0) has code k + 1.
    TStringList group1names, group2names, group3names, group4names, group5names, group6names;
    // 1..numrows: each row's code in group column 1..6, MISSING_INT for "?".
    TarrayI group1nums, group2nums, group3nums, group4nums, group5nums, group6nums;
    TarrayI datacolnums;  // 1..numcolumns: the grid column of each data column
    TarrayCol rowcolors;  // 1..numrows: each row's colour, ARGB
    std::int32_t firstrow = 0;    // grid row of the first block row
    std::int32_t firstcol = 0;    // grid column of the leftmost used column, of any type
    std::int32_t numrows = 0;
    std::int32_t numcolumns = 0;  // 0 only when the caller accepted an empty block
    std::int32_t numgroups = 0;   // group columns found, 0..6
    std::int32_t numgroups1 = 0, numgroups2 = 0, numgroups3 = 0, numgroups4 = 0, numgroups5 = 0, numgroups6 = 0;
    std::string group1name, group2name, group3name, group4name, group5name, group6name;
    TarrayI gridrows;  // 1..numrows: the grid row of each block row

    // Group column m = 1..6 by number.
    TStringList& groupnames(int m);
    TarrayI& groupnums(int m);
    std::int32_t& numgroupsof(int m);
    std::string& groupname(int m);
};
using TmyarrayP = std::unique_ptr<Tmyarray>;

struct Tcolumn {
    std::string name;      // the name cell; for a split column the group-1 label
    std::string name2;     // empty; for a split column the group-2 label
    std::string datatype;  // the type cell; "-" for a split column
    std::int32_t colnum = 0;    // the grid column; for a split column the group-1 code
    std::int32_t firstrow = 0;  // grid row of the first entry; for a split column that of its Tcolumns
    std::int32_t nall = 0;      // entries, from the first to the last non-empty selected cell
    std::int32_t n = 0;         // entries holding a number (numeric) or all entries (text)
    std::int32_t groupnum1 = 0, groupnum2 = 0;  // codes of a split column, 0 for a sheet column
    // Numeric column: 1..nall, entry i for the i-th block row from firstrow
    // on; MISSING where there is no number.
    TarrayD vec;
    TStringList strings;  // text column ("String"): nall raw cell texts
};
using TcolumnP = std::unique_ptr<Tcolumn>;

struct Tcolumns {
    std::vector<TcolumnP> columnlist;  // the columns, left to right
    TStringList rownames;              // numrows entries
    TStringList rowsymbols;            // numrows entries
    TStringList group1names, group2names;
    TarrayI group1nums, group2nums;  // 1..numrows, MISSING_INT for "?"
    TarrayCol rowcolors;             // 1..numrows
    std::int32_t firstrow = 0;       // grid row of the bounding box's first row
    std::int32_t firstcol = 0;       // grid column of the bounding box's first column
    std::int32_t numrows = 0;
    std::int32_t numcolumns = 0;  // entries of columnlist
    std::int32_t numgroups = 0;   // group columns found, 0..2
    std::int32_t numgroups1 = 0, numgroups2 = 0;
    TarrayI gridrows;  // 1..numrows: the grid row of each block row
};
using TcolumnsP = std::unique_ptr<Tcolumns>;

// The numeric block that TmainForm::getarray would read from the same
// selection, made from a record getcolumns read: its numeric columns (text
// and group columns left out) over every block row, MISSING outside a
// column's span. A window that draws both ways reads the sheet once. The
// row attributes and the grid rows are copied; group columns are not.
TmyarrayP numericblock(const Tcolumns& columns);

}  // namespace stelk
