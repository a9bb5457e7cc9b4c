// Waiting in a test for a window's background computation: the event loop
// runs (so the finishing step is delivered) until the window has left its
// busy state, or a minute has passed.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "forms/analysisForm.h"

namespace stelk::test {

inline void waitidle(const TanalysisForm* w) {
    QElapsedTimer t;
    t.start();
    while (w->processing && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace stelk::test
