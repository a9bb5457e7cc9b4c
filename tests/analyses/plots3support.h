// Helpers of the tests of the radar, polar, vector, 3D and network plots
// and the PCA 3D view.
#pragma once

#include <vector>

#include "platform/sheetmodel.h"
#include "platform/viewport3d.h"

namespace stelk::test {

// Empties the cells of the first data columns, names and attributes included.
inline void wipesheet(TSheet& s, int lastcol = 20, int lastrow = 40) {
    for (int c = 1; c <= lastcol && c < s.colCount(); ++c)
        for (int r = 1; r <= lastrow && r < s.rowCount(); ++r) s.setCell(c, r, "");
}

// The objects of a 3D view carrying a tag, in the order they were added.
inline std::vector<const Tobject3d*> tagged(const TViewport3D& v, int tag) {
    std::vector<const Tobject3d*> out;
    for (const auto& o : v.objects())
        if (o->tag == tag) out.push_back(o.get());
    return out;
}

}  // namespace stelk::test
