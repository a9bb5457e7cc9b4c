// A progress callback for computations that report their share of the work
// (0..1) and stop when it answers false or throws: it asks for the stop at
// the first call whose share reaches `from`, by answering false or, with
// `throws`, by throwing Halt, and counts the calls that still come after the
// stop (a computation that listens must make none).
#pragma once

#include <functional>

namespace stelk::test {

struct Halt {};

struct StopProbe {
    double from = 0;
    bool throws = false;
    int calls = 0, after = 0;
    bool stopped = false;

    // The callback to hand to the computation; it refers to this probe.
    std::function<bool(double)> callback() {
        return [this](double share) {
            if (stopped) ++after;
            ++calls;
            if (share < from) return true;
            stopped = true;
            if (throws) throw Halt();
            return false;
        };
    }
};

}  // namespace stelk::test
