// The selection that a tool window rewrites in place, taken with its
// missing cells at their column's mean, together with the sheet it came
// from and that sheet's revision at the time, so that the write-back can
// refuse a sheet changed since.
#pragma once

#include <cstdint>

#include <QString>

#include "app/selection.h"

namespace stelk {

// Fills the missing cells of the block with their column's mean. A column
// without a known value has no mean: the refusal "No valid data in column
// <name>" for the first such column, with nothing filled; else an empty
// text.
QString fillwithmeans(Tmyarray& block);

class TfilledSelection {
public:
    TmyarrayP arr;  // the selection, missing values filled with column means
    int sheet = 1;  // the sheet current at execute: 1 or 2
    std::uint64_t datarevision = 0;  // that sheet's revision when the data were taken

protected:
    // Takes the selection; false after getarray's message or
    // fillwithmeans' refusal (the previous selection is kept).
    bool takefilledselection();
};

}  // namespace stelk
