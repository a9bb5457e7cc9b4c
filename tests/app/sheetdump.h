// Everything a data sheet holds, as one text for comparisons: its size, the
// text and background of every cell (the attribute rows and columns with
// the types, names, colours and symbols included) and the pictures in the
// column headers. Two sheets that dump alike hold the same table; a failed
// comparison shows only the lines that differ.
#pragma once

#include <cstdio>
#include <string>

#include "platform/sheetmodel.h"

namespace stelk::test {

inline std::string sheetdump(const TSheet& s) {
    std::string out = "size " + std::to_string(s.colCount()) + " x " + std::to_string(s.rowCount()) + "\n";
    char colour[16];
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.colCount(); ++c) {
            const std::string& text = s.cell(c, r);
            const TColor bg = s.color(c, r);
            const std::string pic = s.picture(c, r);
            if (text.empty() && bg == 0 && pic.empty()) continue;
            out += "(" + std::to_string(c) + "," + std::to_string(r) + ") \"" + text + "\"";
            if (bg) {
                std::snprintf(colour, sizeof colour, " #%08X", static_cast<unsigned>(bg));
                out += colour;
            }
            if (!pic.empty()) out += " [" + pic + "]";
            out += "\n";
        }
    return out;
}

}  // namespace stelk::test
