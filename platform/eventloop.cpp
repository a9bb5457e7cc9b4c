#include "eventloop.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>

#include "numlib/cpustate.h"

namespace stelk {

namespace {
std::atomic<bool> stopAsked{false};
}  // namespace

void letEventLoopRun() {
    QCoreApplication::processEvents();
    // Painting done meanwhile leaves the wide registers dirty; the
    // computation that called this goes on at full speed.
    cleanvectorstate();
}

void requeststop() { stopAsked.store(true); }

bool stoprequested() { return stopAsked.load(std::memory_order_relaxed); }

void checkstop() {
    if (stoprequested()) throw ComputationStopped();
}

void withdrawstop() { stopAsked.store(false); }

QThreadPool& backgroundpool() {
    static QThreadPool pool;
    return pool;
}

bool waitcomputations(int waitms) { return backgroundpool().waitForDone(waitms); }

bool stopcomputations(int waitms) {
    requeststop();
    return waitcomputations(waitms);
}

}  // namespace stelk
