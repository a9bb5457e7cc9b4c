// Waiting in a test for a window's background computation: the event loop
// runs (so the finishing step is delivered) until the window has left its
// busy state. The limit is far beyond what any computation needs to end or
// to reach its next progress point after Stop, also on a loaded machine:
// only work that hangs or ignores Stop runs into it, so a test checks how
// the work ended rather than how fast.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "forms/analysisForm.h"
#include "forms/graphplace.h"
#include "graph/grpaintbox.h"
#include "platform/eventloop.h"

namespace stelk::test {

constexpr int endwaitms = 60000;

// False when the window is still busy after ms milliseconds (its
// computation did not end or stop).
inline bool idlewithin(const TanalysisForm* w, int ms = endwaitms) {
    QElapsedTimer t;
    t.start();
    while (w->processing && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !w->processing;
}

inline bool waitidle(const TanalysisForm* w) { return idlewithin(w); }

// Runs the event loop until the box's search for the least size of its
// labels (keeproomforlabels) has ended and the box took what it found, and
// its picture at that size is drawn; false when that takes over ms.
inline bool searchedwithin(grpaintbox* box, int ms = endwaitms) {
    QElapsedTimer t;
    t.start();
    auto busy = [box] { return searchesroom(box) || box->rendering(); };
    while (busy() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The size taken lays the window out and draws the box again.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    box->finishpicture();
    return !busy();
}

// Runs the event loop, deferred deletions included, until the object is
// gone or ms milliseconds have passed; true when it is gone.
template <class T>
bool gonewithin(const QPointer<T>& o, int ms = endwaitms) {
    QElapsedTimer t;
    t.start();
    while (o && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !o;
}

// Keeps every thread of the background pool busy until it is released (or
// goes), so that a computation started meanwhile waits in the pool's queue:
// a test clicks Stop before the work has begun, however short the work and
// however loaded the machine, where otherwise the work may have ended on
// its thread while the click was still to come. Nothing on the interface
// thread may wait for the pool while it is held.
class poolhold {
public:
    poolhold() {
        QThreadPool& pool = backgroundpool();
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool.start([gate = gate_, running = running_] {
                ++*running;
                while (!*gate) QThread::msleep(1);
            });
        // Every thread taken before the work is started: only then does the
        // work queue behind them.
        while (*running_ < threads) QThread::msleep(1);
    }
    ~poolhold() { release(); }
    poolhold(const poolhold&) = delete;
    poolhold& operator=(const poolhold&) = delete;
    void release() { *gate_ = true; }

private:
    std::shared_ptr<std::atomic<bool>> gate_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace stelk::test
