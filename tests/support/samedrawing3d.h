// Whether two renders of a 3D view drew the same things at the same
// places (TViewport3D::drawing()): a picture painted on another thread, or
// ahead of its paint, against the scene drawn at once.
#pragma once

#include <gtest/gtest.h>

#include "platform/viewport3d.h"

namespace stelk::test {

inline testing::AssertionResult samedrawing(const Tdrawing3d& a, const Tdrawing3d& b) {
    if (a.size != b.size) return testing::AssertionFailure() << "canvas sizes differ";
    if (a.marks.size() != b.marks.size() || a.lines.size() != b.lines.size() || a.texts.size() != b.texts.size() ||
        a.leftout != b.leftout || a.namesleftout != b.namesleftout)
        return testing::AssertionFailure() << a.marks.size() << " marks, " << a.lines.size() << " lines, "
                                           << a.texts.size() << " texts, not " << b.marks.size() << ", "
                                           << b.lines.size() << ", " << b.texts.size();
    for (std::size_t i = 0; i < a.marks.size(); ++i)
        if (a.marks[i].object != b.marks[i].object || a.marks[i].outline != b.marks[i].outline)
            return testing::AssertionFailure() << "mark " << i << " differs";
    for (std::size_t i = 0; i < a.lines.size(); ++i)
        if (a.lines[i].line != b.lines[i].line || a.lines[i].object != b.lines[i].object)
            return testing::AssertionFailure() << "line " << i << " differs";
    for (std::size_t i = 0; i < a.texts.size(); ++i)
        if (a.texts[i].text != b.texts[i].text || a.texts[i].ink != b.texts[i].ink ||
            a.texts[i].leader != b.texts[i].leader || a.texts[i].size != b.texts[i].size)
            return testing::AssertionFailure() << "text " << a.texts[i].text.toStdString() << " differs";
    return testing::AssertionSuccess();
}

}  // namespace stelk::test
