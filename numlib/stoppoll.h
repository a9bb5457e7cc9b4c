// How a long routine that runs parallel loops asks its caller's progress
// function whether to go on.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

namespace stelk {

// The function is called on the thread that made the poll only (so that it
// may be one that lets the event loop run), at most every few milliseconds;
// the routine's other threads only look whether the work was abandoned. An
// answer of false, or a throw, abandons the work; the throw is kept, to be
// passed on once every thread has left. Without a function every look is
// one load of a flag.
class StopPoll {
public:
    explicit StopPoll(const std::function<bool(double share)>& progress)
        : progress_(progress), caller_(std::this_thread::get_id()) {}
    // False once the work is abandoned; share: the part of it done.
    bool going(double share);
    bool abandoned() const { return abandoned_.load(std::memory_order_relaxed); }
    // Passes on what the progress function threw, if it threw.
    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    const std::function<bool(double)>& progress_;
    const std::thread::id caller_;
    std::atomic<bool> abandoned_{false};
    bool asked_ = false;
    std::chrono::steady_clock::time_point last_;
    std::exception_ptr error_;
};

}  // namespace stelk
