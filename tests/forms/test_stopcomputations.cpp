// The busy state of the analysis frame in the background, and the stop that
// ending the program asks of every running computation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "platform/eventloop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

class StopComputations : public ::testing::Test {
protected:
    void SetUp() override { dialogs().clear(); }
    // The request stays for the program's end; these tests go on.
    void TearDown() override {
        waitcomputations(10000);
        withdrawstop();
    }
};

// A background computation that runs until it is stopped (or a minute has
// passed), reporting progress 37 on its way.
void endless(const TanalysisForm::BusyProgress& progress, std::atomic<bool>& running) {
    running = true;
    progress(37);
    for (int i = 0; i < 60000; ++i) {
        progress(-1);
        QThread::msleep(1);
    }
}

}  // namespace

TEST_F(StopComputations, BackgroundWorkMovesTheBarAndShowsItsResultAtTheEnd) {
    TanalysisForm w(nullptr, "Test", "x.html", QSize(300, 200));
    QPushButton compute("Compute", &w);
    std::atomic<bool> release{false};
    bool finished = false;
    w.startbackground(
        [&](const TanalysisForm::BusyProgress& progress) {
            progress(37);
            while (!release) QThread::msleep(1);
        },
        [&] { finished = true; }, {&compute});
    EXPECT_TRUE(w.processing);
    EXPECT_FALSE(compute.isEnabled());
    EXPECT_FALSE(w.closeButton->isEnabled());
    EXPECT_FALSE(w.close());
    while (w.TMSFNCProgressBar1->value() != 37) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(finished);
    release = true;
    waitidle(&w);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(w.closeButton->isEnabled());
    EXPECT_TRUE(dialogs().requests.empty());
}

// Painting a large area hands its strips to Qt's global pool and waits for
// them; were a long computation holding that pool's only thread (a machine
// with one core), the interface would freeze until it ended.
TEST_F(StopComputations, PaintingGoesOnWhileABackgroundTaskHoldsItsThread) {
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    TanalysisForm w(nullptr, "Test", "x.html", QSize(300, 200));
    std::atomic<bool> running{false};
    w.startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, {});
    while (!running) QThread::msleep(1);
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QImage image(2000, 2000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(image.rect(), QColor(10, 20, 30));
    painter.end();
    EXPECT_EQ(image.pixelColor(1999, 1999), QColor(10, 20, 30));
    EXPECT_TRUE(stopcomputations(10000));
    waitidle(&w);
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

TEST_F(StopComputations, AStoppedBackgroundTaskEndsWithoutResultOrMessage) {
    TanalysisForm w(nullptr, "Test", "x.html", QSize(300, 200));
    std::atomic<bool> running{false};
    bool finished = false;
    w.startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, [&] { finished = true; });
    while (!running) QThread::msleep(1);
    EXPECT_TRUE(stopcomputations(10000));
    // A window asked to stop does not hold the program open.
    EXPECT_TRUE(w.close());
    waitidle(&w);
    EXPECT_FALSE(w.processing);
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
    std::atomic<bool> running{false};
    w->startbackground([&](const TanalysisForm::BusyProgress& p) { endless(p, running); }, {});
    while (!running) QThread::msleep(1);
    EXPECT_FALSE(w->close());

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(stoprequested());
    // The task has ended by the time the main window is closed.
    EXPECT_TRUE(waitcomputations(0));
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(dialogs().requests.empty());
}
