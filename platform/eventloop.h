// Long computations on the interface thread call letEventLoopRun at their
// fixed points, so that the window repaints and the user can still move
// things.
//
// Stopping: every computation can be asked to stop, on its own (the Stop
// button and Esc of its window, or Close) or all together (closing the main
// window ends the program). The loops of background tasks and of busy
// windows check at their progress points, where the runners of the shared
// window frame throw ComputationStopped, which unwinds the computation
// without a message.
#pragma once

#include <atomic>
#include <exception>
#include <memory>

class QThreadPool;

namespace stelk {

// Dispatches the pending events once.
void letEventLoopRun();

// Thrown at a progress point of a computation that was asked to stop; it
// unwinds the computation without a message.
class ComputationStopped : public std::exception {
public:
    const char* what() const noexcept override { return "The computation was stopped."; }
};

// One computation's own stop request: the window that runs the computation
// asks, the work's progress points look. Shared, so that a task that
// outlives its window still reads a live flag.
class StopRequest {
public:
    void request() { asked_.store(true); }
    bool requested() const { return asked_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> asked_{false};
};
using StopRequestP = std::shared_ptr<StopRequest>;

// Makes a computation's request the one that checkstop looks at on the
// calling thread, for the scope's lifetime; scopes nest (a computation
// started while another one lets the event loop run), the inner one
// answering until it ends.
class StopScope {
public:
    explicit StopScope(StopRequestP request);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    StopRequestP request_;
    const StopScope* outer_;
    friend StopRequestP currentstoprequest();
    friend bool computationstopped();
};

// Asks every running computation to stop (the program ends); any thread may
// ask whether it was.
void requeststop();
bool stoprequested();
// True when the program ends or the computation of the calling thread's
// scope was asked to stop.
bool computationstopped();
// The request of the calling thread's innermost scope; null outside one.
StopRequestP currentstoprequest();
// Throws ComputationStopped when computationstopped().
void checkstop();
// Throws ComputationStopped when the program ends or this request was made.
void checkstop(const StopRequest& request);
// Withdraws the request, for a program that goes on computing afterwards
// (a test that stopped a computation).
void withdrawstop();

// Asks every running computation to stop and waits up to waitms
// milliseconds for the background tasks to end. True when no task runs any
// more.
bool stopcomputations(int waitms);

// The threads that run the windows' background computations. They are kept
// apart from Qt's global pool, which the painting of large areas borrows and
// waits for: a long computation there would freeze the interface (at once on
// a machine with one core).
QThreadPool& backgroundpool();

// Lets go of what held owns on the background pool: the memory of a
// record or a change of millions of cells takes tenths of a second to give
// back, which the interface thread need not wait for.
void releaseinbackground(std::shared_ptr<void> held);

// Waits up to waitms milliseconds for the background tasks to end, without
// asking them to stop. True when none runs any more.
bool waitcomputations(int waitms);

// The program's last step before main returns, once its message loop has
// ended: asks every computation to stop and waits until no task of either
// pool runs. A task left running would meet the application object and the
// libraries' statics while they are destroyed (a finishing step posted to
// an application that is gone, a loop whose workers have left).
void endbackgroundwork();

}  // namespace stelk
