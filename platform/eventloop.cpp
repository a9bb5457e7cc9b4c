#include "eventloop.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "numlib/bigadvise.h"
#include "numlib/bigtouch.h"
#include "platform/largeblock.h"
#include "numlib/cpustate.h"

namespace stelk {

namespace {
std::atomic<bool> stopAsked{false};
// The request of the innermost computation running on this thread.
thread_local const StopScope* currentScope = nullptr;
}  // namespace

void letEventLoopRun() {
    QCoreApplication::processEvents();
    // Painting done meanwhile leaves the wide registers dirty; the
    // computation that called this goes on at full speed.
    cleanvectorstate();
}

StopScope::StopScope(StopRequestP request) : request_(std::move(request)), outer_(currentScope) {
    currentScope = this;
    // The first touch of a large array's fresh memory looks at Stop too.
    setbigtouchcheck([] { checkstop(); });
}

StopScope::~StopScope() {
    currentScope = outer_;
    if (!outer_) setbigtouchcheck(nullptr);
}

void requeststop() { stopAsked.store(true); }

bool stoprequested() { return stopAsked.load(std::memory_order_relaxed); }

bool computationstopped() {
    return stoprequested() || (currentScope && currentScope->request_ && currentScope->request_->requested());
}

StopRequestP currentstoprequest() { return currentScope ? currentScope->request_ : nullptr; }

void checkstop() {
    if (computationstopped()) throw ComputationStopped();
}

void checkstop(const StopRequest& request) {
    if (request.requested() || stoprequested()) throw ComputationStopped();
}

void withdrawstop() { stopAsked.store(false); }

QThreadPool& backgroundpool() {
    static QThreadPool pool;
    return pool;
}

namespace {
// Releases have a thread of their own: on the computations' pool they would
// queue behind running computations (each holds a thread for its whole run),
// while the sheet's limit and the undo budget already count their memory
// as free.
struct ReleasePool : QThreadPool {
    ReleasePool() { setMaxThreadCount(1); }
};
QThreadPool& releasepool() {
    static ReleasePool pool;
    return pool;
}
}  // namespace

void releaseinbackground(std::shared_ptr<void> held) {
    releasepool().start([held = std::move(held)]() mutable { held.reset(); });
}

void givebackmemory() {
    // The release pool runs one task at a time, in order: the trim comes
    // after the releases asked for before it.
    releasepool().start([] { bigtrim(); });
}

void waitgivenback() { releasepool().waitForDone(); }

bool waitcomputations(int waitms) { return backgroundpool().waitForDone(waitms); }

bool stopcomputations(int waitms) {
    requeststop();
    return waitcomputations(waitms);
}

void endbackgroundwork() {
    requeststop();
    // Without a limit: every computation looks for the request at its
    // progress points, and one that ends late still ends before the
    // program's statics go. Qt's own pool only draws, for a waiting thread.
    backgroundpool().waitForDone();
    releasepool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}

}  // namespace stelk
