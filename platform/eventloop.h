// Long computations on the interface thread call letEventLoopRun at their
// fixed points, so that the window repaints and the user can still move
// things.
//
// Ending the program stops running computations: closing the main window
// asks every computation to stop, and the loops of background tasks and of
// busy windows check the request at their progress points, where the
// runners of the shared window frame throw ComputationStopped. A window
// whose computation is asked to stop no longer refuses to close.
#pragma once

#include <exception>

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

// Asks every running computation to stop; any thread may ask whether it was.
void requeststop();
bool stoprequested();
// Throws ComputationStopped when a stop was asked for.
void checkstop();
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

// Waits up to waitms milliseconds for the background tasks to end, without
// asking them to stop. True when none runs any more.
bool waitcomputations(int waitms);

}  // namespace stelk
