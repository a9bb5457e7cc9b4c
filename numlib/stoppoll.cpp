/*
 * Asks the progress function at limited intervals and turns its refusal or throw into a lasting
 * flag.
 */
#include "stoppoll.h"

namespace stelk {

bool StopPoll::going(double share) {
    if (abandoned_.load(std::memory_order_relaxed)) return false;
    // Other threads leave here, so asked_, last_ and error_ need no lock below.
    if (!progress_ || std::this_thread::get_id() != caller_) return true;
    const auto now = std::chrono::steady_clock::now();
    // asked_ lets the first poll through whatever the clock reads.
    if (asked_ && now - last_ < std::chrono::milliseconds(10)) return true;
    asked_ = true;
    last_ = now;
    try {
        if (progress_(share)) return true;
    } catch (...) {
        error_ = std::current_exception();
    }
    abandoned_.store(true, std::memory_order_relaxed);
    return false;
}

}  // namespace stelk
