// The layouts of the Rearrange commands: each builds, from the sheet as it
// stands, the whole change that turns it into the new layout. Nothing here
// writes; the commands hand the change to the write-back unit.
#pragma once

#include <string>

#include "app/selection.h"
#include "platform/sheetmodel.h"
#include "tools/writeback.h"

namespace stelk {

// Rows and columns swapped over the used area: R and C are the last used
// row and column (boundgrid), both inside the data. Types become "-",
// colours "Black" and symbols "Dot".
TSheetChange transposechange(const TSheet& s, int sheet, int R, int C);

// Every group of a adjacent data columns becomes one row (columns == true),
// or every group of a adjacent data rows becomes one row (columns ==
// false); the data cells after the last whole group are dropped. R, C:
// the used area; a >= 1 and at least one whole group.
TSheetChange multivarchange(const TSheet& s, int sheet, int R, int C, int a, bool columns);
// The number of whole groups the answer a makes of the used area.
int multivargroups(int R, int C, int a, bool columns);

// Each group of the first group column of arr gets a block of columns, one
// per data column, holding its rows from the top. Refuses a selection
// without a group column ("A Group column must be selected") and an
// unknown or empty group cell ("Group column can not contain unknown
// values").
TSheetChange stackchange(const TSheet& s, int sheet, const Tmyarray& arr);

// The observations of rows 3..R (row label in column 4, column label in
// column 5, value text in column 6) as a table of their values ("?" where
// a pair does not occur), or (counts == true) the pairs of columns 4 and 5
// counted. Labels in order of first appearance, compared exactly.
TSheetChange tablechange(const TSheet& s, int sheet, int R, bool counts);

}  // namespace stelk
