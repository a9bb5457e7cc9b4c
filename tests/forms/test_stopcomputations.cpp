// The busy state of the analysis frame in the background, the Stop, Esc and
// Close that end one window's computation, and the stop that ending the
// program asks of every running computation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest/QTest>
#include <memory>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "platform/eventloop.h"
#include "support/busystop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::gonewithin;
using stelk::test::idlewithin;
using stelk::test::OnceReady;
using stelk::test::StopAtProgressPoint;
using stelk::test::waitidle;

namespace {

class StopComputations : public ::testing::Test {
protected:
    void SetUp() override { dialogs().clear(); }
    // The request stays for the program's end; these tests go on.
    void TearDown() override {
        waitcomputations(stelk::test::endwaitms);
        withdrawstop();
    }
};

// A background computation that runs until it is stopped (or five minutes
// have passed, far beyond any wait of these tests), reporting progress 37
// on its way; it releases `running` once it runs.
void endless(const TanalysisForm::BusyProgress& progress, QSemaphore& running) {
    running.release();
    progress(37);
    for (int i = 0; i < 300000; ++i) {
        progress(-1);
        QThread::msleep(1);
    }
}

// Whether a background task released the semaphore within the limit.
bool releasedwithin(QSemaphore& s) { return s.tryAcquire(1, stelk::test::endwaitms); }

// A semaphore a test's background task waits at until the test releases
// it. It is released however the test ends, and the task has ended before
// what it uses goes (what is made before this).
struct Release {
    QSemaphore semaphore;
    ~Release() {
        semaphore.release();
        waitcomputations(stelk::test::endwaitms);
    }
};

}  // namespace

TEST_F(StopComputations, BackgroundWorkMovesTheBarAndShowsItsResultAtTheEnd) {
    TanalysisForm w(nullptr, "Test", "x.html", QSize(300, 200));
    QPushButton compute("Compute", &w);
    QSemaphore reported;
    Release release;
    bool finished = false;
    w.startbackground(
        [&](const TanalysisForm::BusyProgress& progress) {
            progress(37);
            reported.release();
            release.semaphore.acquire();
        },
        [&] { finished = true; }, {&compute});
    EXPECT_TRUE(w.processing);
    EXPECT_FALSE(compute.isEnabled());
    EXPECT_TRUE(w.closeButton->isEnabled());
    EXPECT_TRUE(w.stopButton->isVisibleTo(&w));
    // The bar moves once the events run after the task's report.
    ASSERT_TRUE(releasedwithin(reported));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.TMSFNCProgressBar1->value(), 37);
    EXPECT_FALSE(finished);
    release.semaphore.release();
    EXPECT_TRUE(waitidle(&w));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(w.closeButton->isEnabled());
    EXPECT_FALSE(w.stopButton->isVisibleTo(&w));
    EXPECT_TRUE(dialogs().requests.empty());
}

// Painting a large area hands its strips to Qt's global pool and waits for
// them; were a long computation holding that pool's only thread (a machine
// with one core), the interface would freeze until it ended.
TEST_F(StopComputations, PaintingGoesOnWhileABackgroundTaskHoldsItsThread) {
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    TanalysisForm w(nullptr, "Test", "x.html", QSize(300, 200));
    QSemaphore running;
    w.startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, {});
    ASSERT_TRUE(releasedwithin(running));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QImage image(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(image.rect(), QColor(10, 20, 30));
    painter.end();
    EXPECT_EQ(image.pixelColor(1999, 1999), QColor(10, 20, 30));
    EXPECT_TRUE(stopcomputations(stelk::test::endwaitms));
    EXPECT_TRUE(waitidle(&w));
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

TEST_F(StopComputations, AStoppedBackgroundTaskEndsWithoutResultOrMessage) {
    auto* w = new TanalysisForm(nullptr, "Test", "x.html", QSize(300, 200));
    QPointer<TanalysisForm> alive(w);
    QSemaphore running;
    bool finished = false;
    w->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, [&] { finished = true; });
    ASSERT_TRUE(releasedwithin(running));
    EXPECT_TRUE(stopcomputations(stelk::test::endwaitms));
    // A window asked to stop does not hold the program open.
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(gonewithin(alive));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(StopComputations, ALoopOnTheInterfaceThreadStopsAtItsNextProgressPoint) {
    // The main window closes while the events run inside the loop; the
    // busy window then closes too, but stays alive for the loop below.
    auto form = std::make_unique<TmainForm>();
    auto* w = new TanalysisForm(form.get(), "Test", "x.html", QSize(300, 200));
    w->show();
    QPointer<TanalysisForm> alive(w);
    QPushButton compute("Compute", w);
    int steps = 0;
    const bool done = w->runbusy(
        [&](const TanalysisForm::BusyProgress& progress) {
            for (; steps < 1000; ++steps) {
                if (steps == 10) {
                    EXPECT_TRUE(form->close());
                    EXPECT_TRUE(w->close());
                }
                progress(steps / 10);
            }
        },
        {&compute});
    EXPECT_FALSE(done);
    EXPECT_EQ(steps, 10);
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(StopComputations, ClosingTheMainWindowStopsTheComputationsOfItsWindows) {
    auto form = std::make_unique<TmainForm>();
    auto* w = new TanalysisForm(form.get(), "Test", "x.html", QSize(300, 200));
    w->show();
    QSemaphore running;
    w->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, {});
    ASSERT_TRUE(releasedwithin(running));
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(stoprequested());
    // The close asked the task to stop: it ends.
    EXPECT_TRUE(waitcomputations(stelk::test::endwaitms));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(dialogs().requests.empty());
}

namespace {

// A loop on the interface thread that would run for a minute: it reports
// progress every millisecond, which lets the events in.
void endlessbusy(const TanalysisForm::BusyProgress& progress, int& steps) {
    for (steps = 0; steps < 60000; ++steps) {
        progress(steps / 600);
        QThread::msleep(1);
    }
}

// The window of a test: shown, so that its controls and Esc work as the
// user's do.
std::unique_ptr<TanalysisForm> shownwindow() {
    auto w = std::make_unique<TanalysisForm>(nullptr, "Test", "x.html", QSize(300, 200));
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
}

}  // namespace

TEST_F(StopComputations, StopEndsALoopOnTheInterfaceThreadAndTheWindowIsUsableAgain) {
    auto w = shownwindow();
    QPushButton compute("Compute", w.get());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w.get()));
    int steps = 0;
    {
        const StopAtProgressPoint stop(w.get());
        EXPECT_FALSE(w->runbusy([&](const TanalysisForm::BusyProgress& p) { endlessbusy(p, steps); }, {&compute}));
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_LT(steps, 60000);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w.get()));
    EXPECT_TRUE(dialogs().requests.empty());
    // Only this computation was asked: the next one runs to its end.
    EXPECT_FALSE(stoprequested());
    int done = 0;
    EXPECT_TRUE(w->runbusy([&](const TanalysisForm::BusyProgress& p) {
        for (; done < 50; ++done) p(done * 2);
    }));
    EXPECT_EQ(done, 50);
}

TEST_F(StopComputations, EscStopsTheComputationOfTheActiveWindow) {
    auto w = shownwindow();
    int steps = 0;
    {
        const OnceReady esc([&] { return w->processing; }, [&] {
            QApplication::setActiveWindow(w.get());
            QTest::keyClick(w.get(), Qt::Key_Escape);
        });
        EXPECT_FALSE(w->runbusy([&](const TanalysisForm::BusyProgress& p) { endlessbusy(p, steps); }));
        ASSERT_TRUE(esc.done);
    }
    EXPECT_LT(steps, 60000);
    EXPECT_FALSE(w->processing);

    QSemaphore running;
    bool finished = false;
    w->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, [&] { finished = true; });
    ASSERT_TRUE(releasedwithin(running));
    QApplication::setActiveWindow(w.get());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_TRUE(idlewithin(w.get()));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(dialogs().requests.empty());
}

// The previous results stay: a stopped computation never reaches its
// finishing step, and the window computes again afterwards.
TEST_F(StopComputations, StopInTheBackgroundKeepsThePreviousResult) {
    auto w = shownwindow();
    QPushButton compute("Compute", w.get());
    QString shown;
    w->startbackground([](const TanalysisForm::BusyProgress& p) { p(50); }, [&] { shown = "first"; }, {&compute});
    ASSERT_TRUE(idlewithin(w.get()));
    EXPECT_EQ(shown, "first");

    // Work that looks for a stop itself, without the progress function,
    // hears this window's Stop too.
    QSemaphore running;
    w->startbackground(
        [&](const TanalysisForm::BusyProgress&) {
            running.release();
            for (int i = 0; i < 300000; ++i) {
                checkstop();
                QThread::msleep(1);
            }
        },
        [&] { shown = "second"; }, {&compute});
    ASSERT_TRUE(releasedwithin(running));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->stopButton->isVisibleTo(w.get()));
    w->stopButton->click();
    EXPECT_TRUE(idlewithin(w.get()));
    EXPECT_EQ(shown, "first");
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w.get()));
    EXPECT_TRUE(dialogs().requests.empty());

    w->startbackground([](const TanalysisForm::BusyProgress& p) { p(50); }, [&] { shown = "third"; }, {&compute});
    ASSERT_TRUE(idlewithin(w.get()));
    EXPECT_EQ(shown, "third");
}

TEST_F(StopComputations, StopEndsOnlyTheComputationOfItsOwnWindow) {
    auto a = shownwindow();
    auto b = shownwindow();
    QSemaphore runa, runb;
    a->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, runa); }, {});
    b->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, runb); }, {});
    ASSERT_TRUE(releasedwithin(runa));
    ASSERT_TRUE(releasedwithin(runb));
    a->stopButton->click();
    EXPECT_TRUE(idlewithin(a.get()));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(b->processing);
    b->stopButton->click();
    EXPECT_TRUE(idlewithin(b.get()));
}

// Closing never waits for a computation: the window goes at once from the
// screen and, once its loop has unwound, from memory.
TEST_F(StopComputations, CloseStopsALoopOnTheInterfaceThreadAndDestroysTheWindow) {
    auto* w = new TanalysisForm(nullptr, "Test", "x.html", QSize(300, 200));
    w->show();
    QPointer<TanalysisForm> alive(w);
    int steps = 0;
    bool closed = false;
    {
        const OnceReady close([&] { return w->processing; }, [&] { closed = w->close(); });
        EXPECT_FALSE(w->runbusy([&](const TanalysisForm::BusyProgress& p) {
            endlessbusy(p, steps);
            // The window is still there for the code below the loop.
            EXPECT_TRUE(alive);
        }));
        ASSERT_TRUE(close.done);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(steps, 60000);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(w->isVisible());
    // Code after the loop may show the window again; it stays closed.
    w->show();
    EXPECT_FALSE(w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(StopComputations, CloseStopsABackgroundTaskWithoutItsFinishingStep) {
    auto* w = new TanalysisForm(nullptr, "Test", "x.html", QSize(300, 200));
    w->show();
    QPointer<TanalysisForm> alive(w);
    QSemaphore running;
    bool finished = false;
    w->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, [&] { finished = true; });
    ASSERT_TRUE(releasedwithin(running));
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    // The task ends at its next progress point, long before its end.
    EXPECT_TRUE(waitcomputations(stelk::test::endwaitms));
    EXPECT_TRUE(gonewithin(alive));
    EXPECT_FALSE(finished);
    EXPECT_FALSE(stoprequested());
    EXPECT_TRUE(dialogs().requests.empty());
}

// The program ends while a window computes with loops on all cores, with
// either pool of threads made first (and so destroyed last): the process
// ends, normally, with the work still under way when its loop ended.
TEST(ProgramEnd, EndsWhileAWindowComputesWithParallelLoops) {
    for (const char* order : {"tasks-first", "loops-first"}) {
        SCOPED_TRACE(order);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(STELK_ENDWHILECOMPUTING, {order});
        ASSERT_TRUE(p.waitForStarted(stelk::test::endwaitms));
        // The sheet, the distances and the memberships come first; the limit
        // is for a program that hangs.
        const bool ended = p.waitForFinished(3 * stelk::test::endwaitms);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "still running after its loop ended";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}
