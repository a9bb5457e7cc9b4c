// For the tests of computations that run long on a large table: the table
// (repeatable values from column 4 and row 3, selected), and Stop clicked as
// the user clicks it once the computation has run for a while.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "forms/analysisForm.h"
#include "platform/sheetmodel.h"
#include "support/waitidle.h"

namespace stelk::test {

// rows x cols cells, each the text of one draw of a congruential generator
// started at seed (by default a number from 0 to 99.99).
inline void filllargetable(TSheet& s, int rows, int cols, std::uint32_t seed,
                           const std::function<std::string(std::uint32_t draw)>& text = {}) {
    if (s.colCount() < cols + 10 || s.rowCount() < rows + 10) s.setSize(cols + 10, rows + 10);
    std::uint32_t x = seed;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            x = 1664525u * x + 1013904223u;
            s.setCell(4 + j, 3 + i, text ? text(x) : QString::number((x >> 8) % 10000 / 100.0).toStdString());
        }
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

// Lets the window's computation run for runms, clicks Stop and waits for
// the window to be idle again; fails when the computation ended before
// Stop or did not end after it.
inline ::testing::AssertionResult stopafter(TanalysisForm* w, int runms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < runms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!w->processing) return ::testing::AssertionFailure() << "finished before Stop: the case is too small";
    w->stopButton->click();
    if (!idlewithin(w)) return ::testing::AssertionFailure() << "still computing " << endwaitms / 1000 << " s after Stop";
    return ::testing::AssertionSuccess();
}

}  // namespace stelk::test
