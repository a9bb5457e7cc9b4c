// Whether a window reads a large selection aside: while its execute reads
// the sheet, the interface thread goes on running its events (it repaints,
// its timers fire), where a read on the interface thread itself would let
// them run only once the progress window had shown.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <limits>

#include "platform/progresswindow.h"

namespace stelk::test {

// Runs start (a window's execute on a selection large enough to be read
// aside) and counts the runs of the events while start was under way and
// taken was still false: taken tells that the window holds what it read,
// or has said why it refuses it. The progress window never shows
// meanwhile, so that a read on the interface thread runs no events at all,
// however long it takes on a loaded machine.
inline ::testing::AssertionResult readaside(const std::function<void()>& start, const std::function<bool()>& taken) {
    const int before = TWorkProgress::setShowAfter(std::numeric_limits<int>::max());
    bool starting = false;
    int runs = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (starting && !taken()) ++runs;
    });
    beat.start(0);
    starting = true;
    start();
    starting = false;
    beat.stop();
    TWorkProgress::setShowAfter(before);
    if (!taken()) return ::testing::AssertionFailure() << "the window neither took the selection nor said why";
    if (runs == 0) return ::testing::AssertionFailure() << "the events did not run while the selection was read";
    return ::testing::AssertionSuccess() << runs << " runs of the events while the selection was read";
}

}  // namespace stelk::test
