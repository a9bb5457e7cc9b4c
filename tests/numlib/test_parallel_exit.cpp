// The loop pool at the program's end. A background task may be inside a
// parallel loop, or start the next one, while the program's statics are
// destroyed, and a pool of tasks (the program's own, Qt's) waits for it in
// its own static destructor. Each case runs in a process of its own, which
// calls exit while a loop is in flight on a thread that such a static owner
// joins; the process must end, with every iteration of every loop run once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "numlib/parallel.h"

namespace {

std::atomic<bool> inflight{false}, released{false};

// Owns the thread that runs the loops and joins it when destroyed, as a
// pool of tasks does.
struct LoopOwner {
    std::thread thread;
    ~LoopOwner() {
        if (thread.joinable()) thread.join();
    }
};

LoopOwner& loopowner() {
    static LoopOwner owner;
    return owner;
}

// Lets the iterations go once exit has begun: destroyed before the pool's
// own guard, since it is made after the pool, so that the pool is told to
// stop while the loop is in flight.
struct Release {
    ~Release() { released.store(true); }
};

// Rounds of loops; ends the process with 3 when a loop lost or repeated an
// iteration.
void runloops() {
    for (int round = 0; round < 40; ++round) {
        std::vector<std::atomic<int>> hits(64);
        stelk::parallelfor(64, [&](int k) {
            inflight.store(true);
            unsigned looks = 0;
            while (!released.load()) stelk::parallelpause(looks);
            volatile double x = 0;
            for (int i = 0; i < 20000; ++i) x = x + i;
            ++hits[static_cast<std::size_t>(k)];
        });
        for (const auto& h : hits)
            if (h.load() != 1) std::_Exit(3);
    }
}

// poolfirst: the pool is made before the owner of the looping thread, so
// that it stops after the owner has joined the thread; otherwise after it,
// so that it stops first, with the loop in flight.
void exitduringloops(bool poolfirst) {
    stelk::setparallelthreads(4);
    if (poolfirst) stelk::parallelfor(4, [](int) {});
    LoopOwner& owner = loopowner();
    owner.thread = std::thread(runloops);
    unsigned looks = 0;
    while (!inflight.load()) stelk::parallelpause(looks);
    static Release release;
    std::exit(0);
}

}  // namespace

TEST(ParallelExit, TheProcessEndsWithALoopInFlightInEitherOrderOfStaticDestruction) {
    // Each case in a freshly started process: a forked one would inherit a
    // pool whose workers it does not have.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* order;
        bool poolfirst;
    } cases[] = {{"the pool stops before the loops' owner joins their thread", false},
                 {"the loops' owner joins their thread before the pool stops", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EXIT(exitduringloops(c.poolfirst), ::testing::ExitedWithCode(0), "");
    }
}
