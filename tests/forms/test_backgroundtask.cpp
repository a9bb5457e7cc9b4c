#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <functional>
#include <new>
#include <stdexcept>

#include "forms/backgroundTask.h"
#include "platform/eventloop.h"

using namespace stelk;

namespace {

// Runs the event loop until done is set (or a minute has passed).
void waitFor(const bool& done) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(BackgroundTask, WorkRunsOffTheInterfaceThreadAndFinishesOnIt) {
    QObject window;
    QThread* workThread = nullptr;
    QThread* finishThread = nullptr;
    bool done = false;
    QString error = "unset";
    runbackground(
        &window, [&] { workThread = QThread::currentThread(); },
        [&](const QString& e) {
            finishThread = QThread::currentThread();
            error = e;
            done = true;
        });
    waitFor(done);
    ASSERT_TRUE(done);
    EXPECT_NE(workThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(finishThread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(error.isEmpty());
}

TEST(BackgroundTask, AFailureStillRunsTheFinishingStepWithItsText) {
    // A failed allocation reaches the user in words, not as the library's
    // "std::bad_alloc".
    const struct {
        std::function<void()> work;
        const char* text;
    } cases[] = {
        {[] { throw std::runtime_error("Singular matrix"); }, "Singular matrix"},
        {[] { throw std::bad_alloc(); }, "Not enough memory for this command."},
        {[] { throw 7; }, "The computation failed."},
    };
    for (const auto& c : cases) {
        QObject window;
        bool done = false;
        QString error;
        runbackground(&window, c.work, [&](const QString& e) {
            error = e;
            done = true;
        });
        waitFor(done);
        EXPECT_TRUE(done);
        EXPECT_EQ(error, c.text);
    }
}

TEST(BackgroundTask, AWindowGoneBeforeTheEndGetsNoFinishingStep) {
    auto* window = new QObject;
    bool finished = false;
    QSemaphore started, release;
    // The task is let go however the test ends, and has ended before what
    // it uses goes.
    struct Tletgo {
        QSemaphore& release;
        ~Tletgo() {
            release.release();
            waitcomputations(60000);
        }
    } letgo{release};
    runbackground(
        window,
        [&] {
            started.release();
            release.acquire();
        },
        [&](const QString&) { finished = true; });
    ASSERT_TRUE(started.tryAcquire(1, 60000));
    delete window;
    release.release();
    // The task has ended and posted its step once the pool is idle; the
    // step is delivered (and must drop itself) with the posted events.
    ASSERT_TRUE(waitcomputations(60000));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(finished);
}

// A step of an interface-thread computation runs on the pool while the
// interface waits letting its events run; its failure arrives, and a stop
// asked meanwhile leaves only once the step, which works on the caller's
// data, has ended.
TEST(BackgroundTask, APooledStepRunsOffThisThreadAndEndsBeforeItsStop) {
    QThread* stepThread = nullptr;
    runpooled([&] { stepThread = QThread::currentThread(); }, [](int percent) { EXPECT_EQ(percent, -1); });
    EXPECT_NE(stepThread, nullptr);
    EXPECT_NE(stepThread, QThread::currentThread());

    EXPECT_THROW(runpooled([] { throw std::runtime_error("failed"); }, [](int) {}), std::runtime_error);

    QSemaphore release;
    bool ended = false;
    EXPECT_THROW(runpooled(
                     [&] {
                         release.acquire();
                         ended = true;
                     },
                     [&](int) {
                         // The stop comes while the step still runs.
                         release.release();
                         throw ComputationStopped();
                     }),
                 ComputationStopped);
    EXPECT_TRUE(ended);
}
