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
// milliseconds for the tasks of the global thread pool to end. True when no
// task runs any more.
bool stopcomputations(int waitms);

}  // namespace stelk
