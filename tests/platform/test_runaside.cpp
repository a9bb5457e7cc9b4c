// Work run aside (runaside): on a thread of its own while the interface
// thread runs its events, its reports moving the command's bar as their
// own would, its Stop heard at its next report, its failure thrown on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "support/workstop.h"

using namespace stelk;

TEST(RunAside, TheWorkRunsOnAThreadOfItsOwnAndTheBarShowsEachOfItsReports) {
    QThread* worker = nullptr;
    bool runs = false;
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { beats += runs; });
    beat.start(0);
    stelk::test::ProgressSeen seen;
    runs = true;
    runaside(nullptr, QStringLiteral("Reading"), [&] {
        worker = QThread::currentThread();
        for (int k = 0; k <= 10; ++k) reportprogress(k / 10.0);
    });
    runs = false;
    EXPECT_NE(worker, nullptr);
    EXPECT_NE(worker, QThread::currentThread());
    EXPECT_GT(beats, 0) << "the events did not run meanwhile";
    EXPECT_EQ(seen.values, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

// The work ends at its first report after Stop; only then does the stop
// reach the caller, so that nothing the work uses has gone meanwhile.
TEST(RunAside, StopEndsTheWorkAtItsNextReportBeforeTheCallerHearsIt) {
    bool ended = false;
    int reports = 0;
    stelk::test::StopWhenShown stop(30);
    EXPECT_THROW(runaside(nullptr, QStringLiteral("Reading"),
                          [&] {
                              struct Ends {
                                  bool& ended;
                                  ~Ends() { ended = true; }
                              } ends{ended};
                              // Goes on until it is stopped (a minute and
                              // more if it never were).
                              for (int k = 0; k < 1000000; ++k) {
                                  reportprogress(k % 100 / 100.0);
                                  ++reports;
                                  QThread::usleep(100);
                              }
                          }),
                 ComputationStopped);
    EXPECT_TRUE(ended);
    EXPECT_EQ(stop.clicks, 1);
    EXPECT_GE(stop.stoppedat.front(), 30);
    EXPECT_LT(reports, 1000000);
}

TEST(RunAside, AFailureOfTheWorkIsThrownOnToTheCaller) {
    EXPECT_THROW(runaside(nullptr, QStringLiteral("Reading"), [] { throw std::runtime_error("unreadable"); }),
                 std::runtime_error);
}

// A command that shows its own progress keeps its window: the work's
// reports move its bar within the command's part.
TEST(RunAside, ACommandsOwnProgressHearsTheWorksReports) {
    stelk::test::ProgressSeen seen;
    const TWorkProgress command(nullptr, QStringLiteral("Command"));
    {
        const TProgressPart reading(0, 0.5);
        runaside(nullptr, QStringLiteral("Reading"), [] { reportprogress(1); });
    }
    ASSERT_FALSE(seen.values.empty());
    EXPECT_EQ(seen.values.back(), 50);
}
