// The resampling loops of the curve fits: the pace of their progress and the
// replicates they redraw.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "numlib/curveboot.h"

using namespace stelk;

namespace {

// The clock of the pace tests: time moves only when the test moves it.
std::chrono::steady_clock::time_point testnow;
std::chrono::steady_clock::time_point testclock() { return testnow; }

}  // namespace

// A loop whose steps are quick reports only at its fixed points; one whose
// steps are slow (large data) reports after each step that ends a tenth of
// a second or more after the last report, so that a window letting its
// events run there answers Stop in time.
TEST(SteadyProgress, ReportsBetweenFixedPointsOnlyWhenStepsAreSlow) {
    using std::chrono::milliseconds;
    std::vector<int> reports;
    const std::function<void(int)> record = [&reports](int percent) { reports.push_back(percent); };
    {
        // A thousand steps of 0.4 ms: 80 ms between fixed points.
        SteadyProgress pace(record, testclock);
        for (int i = 1; i <= 1000; ++i) {
            testnow += std::chrono::microseconds(400);
            if (i % 200 == 0) pace.report(i / 10);
            else pace.step(-1);
        }
    }
    EXPECT_EQ(reports, (std::vector<int>{20, 40, 60, 80, 100}));
    reports.clear();
    // Steps of 99, 1 and 120 ms: the second ends the tenth of a second, the
    // third one of its own.
    SteadyProgress pace(record, testclock);
    const int steps[] = {99, 1, 120};
    for (int i = 1; i <= 3; ++i) {
        testnow += milliseconds(steps[i - 1]);
        pace.step(i);
    }
    EXPECT_EQ(reports, (std::vector<int>{2, 3}));
    // A fixed point starts the tenth of a second afresh.
    reports.clear();
    testnow += milliseconds(60);
    pace.report(50);
    testnow += milliseconds(60);
    pace.step(51);
    EXPECT_EQ(reports, (std::vector<int>{50}));
    // No progress function: the loop runs without one.
    const std::function<void(int)> none;
    SteadyProgress quiet(none, testclock);
    testnow += milliseconds(120);
    quiet.step(5);
    quiet.report(6);
}

TEST(CurveBootstrap, RedrawsFailedReplicatesUntilTheAttemptsRunOut) {
    // Every other sample fails: 1999 replicates take 3997 attempts, within
    // the 9999 allowed.
    int attempts = 0, last = 0;
    EXPECT_TRUE(curvebootstrap(
        [&](int r) {
            last = r;
            return ++attempts % 2 == 1;
        },
        {}));
    EXPECT_EQ(attempts, 2 * curvereplicates - 1);
    EXPECT_EQ(last, curvereplicates);
    // One success in five attempts, none after attempt 9994: 1998
    // replicates, one short, when the 9999 attempts are used up.
    attempts = 0;
    EXPECT_FALSE(curvebootstrap([&](int) { return ++attempts % 5 == 0 && attempts < 9995; }, {}));
    EXPECT_EQ(attempts, curveattempts);
}

TEST(CurveBootstrap, LimitsAreTheValuesAtTheSortedPositions) {
    // Row 1 holds 5, 4, 3, 2, 1; row 2 holds 10, 20, 30, 40, 50.
    TarrayDD reps(3, 6);
    for (int q = 1; q <= 5; ++q) {
        reps[1][q] = 6 - q;
        reps[2][q] = 10 * q;
    }
    TarrayD lo, hi;
    replicatelimits(reps, 2, 5, 2, 4, lo, hi);
    EXPECT_EQ(lo[1], 2);
    EXPECT_EQ(hi[1], 4);
    EXPECT_EQ(lo[2], 20);
    EXPECT_EQ(hi[2], 40);
    EXPECT_DOUBLE_EQ(curveabscissa(1, 3, 1), 1);
    EXPECT_DOUBLE_EQ(curveabscissa(1, 3, curvepoints), 3);
}
