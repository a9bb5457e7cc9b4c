// Long computations on the interface thread call this at their fixed
// points, so that the window repaints and the user can still move things.
#pragma once

namespace stelk {

// Dispatches the pending events once.
void letEventLoopRun();

}  // namespace stelk
