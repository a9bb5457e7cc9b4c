// Changes of a data sheet that the user may stop halfway: what a stopped or
// failed change wrote is taken back, so that the sheet and its undo history
// are as they were before it began.
#pragma once

#include <functional>

namespace stelk {

class TmainForm;

// Runs write, which changes sheet (1 or 2) of the main window and may be
// stopped by the user: when it throws (ComputationStopped after Stop, or a
// failure), whatever it wrote is taken back before the exception goes on. A
// change whose sheet does not record (one too large for Undo) has nothing
// to take back with and is written whole: within it Stop waits for its end.
void revertiblechange(TmainForm& form, int sheet, const std::function<void()>& write);

}  // namespace stelk
