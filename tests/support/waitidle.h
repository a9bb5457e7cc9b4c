// Waiting in a test for a window's background computation: the event loop
// runs (so the finishing step is delivered) until the window has left its
// busy state, or a minute has passed.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include "forms/analysisForm.h"

namespace stelk::test {

// As waitidle, for at most ms milliseconds; false when the window is still
// busy then (its computation did not end or stop).
inline bool idlewithin(const TanalysisForm* w, int ms) {
    QElapsedTimer t;
    t.start();
    while (w->processing && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !w->processing;
}

inline void waitidle(const TanalysisForm* w) { idlewithin(w, 60000); }

// Runs the event loop, deferred deletions included, until the object is
// gone or ms milliseconds have passed; true when it is gone.
template <class T>
bool gonewithin(const QPointer<T>& o, int ms) {
    QElapsedTimer t;
    t.start();
    while (o && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !o;
}

}  // namespace stelk::test
