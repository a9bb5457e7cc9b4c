// Memory handed to the background is given back while the computations'
// threads are all busy: the sheet's limit and the undo budget count it as
// free at once, so it must not wait for long computations to end.
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <memory>

#include "platform/eventloop.h"
using namespace stelk;

namespace {
// Far beyond what a release takes on a loaded machine: only a release that
// waits for the computations runs into it.
constexpr int kWaitMs = 60000;
}  // namespace

TEST(BackgroundRelease, GoesOnWhileEveryComputationThreadIsBusy) {
    QThreadPool& pool = backgroundpool();
    const int threads = pool.maxThreadCount();
    QSemaphore started, finish, released;
    // The busy threads are let go however the test ends, so that no task
    // of the pool is left waiting at the program's end.
    struct TLetGo {
        QSemaphore& finish;
        int threads;
        ~TLetGo() {
            finish.release(threads);
            waitcomputations(kWaitMs);
        }
    } letgo{finish, threads};
    for (int k = 0; k < threads; ++k)
        pool.start([&] {
            started.release();
            finish.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(threads, kWaitMs));
    releaseinbackground(std::shared_ptr<void>(new int(7), [&](void* p) {
        delete static_cast<int*>(p);
        released.release();
    }));
    EXPECT_TRUE(released.tryAcquire(1, kWaitMs));
    finish.release(threads);
    EXPECT_TRUE(waitcomputations(kWaitMs));
}
