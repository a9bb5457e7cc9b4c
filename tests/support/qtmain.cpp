// Test entry for the programs that need Qt: one application object on the
// offscreen platform, with a usual desktop's screen, for the whole run, and the dialog layer answering every
// message so that nothing can block on a modal dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "numlib/rtlrandom.h"
#include "platform/eventloop.h"
#include "platform/graphtype.h"
#include "support/testdialogs.h"
#include "support/testscreen.h"

namespace {

// How long the end of a test waits for background work it asked to stop:
// far beyond what any computation needs to reach its next progress point,
// also on a loaded machine.
constexpr int stopwaitms = 60000;

// The run-time generator is seeded from the clock when the program starts;
// a test that checks a Monte Carlo value against its reference within a
// tolerance would then fail now and then. Every test starts from one seed,
// so each run of it sees the same draws (a test that opens the main window,
// which seeds from the clock, seeds again itself where it needs to).
// Closing a main window asks every computation to stop, for good: in the
// program that is its end, here the next test starts afresh.
//
// A test that ends with a computation still running (an assertion returned
// half-way, or the test never waited for it) has it stopped at its end, so
// that it neither runs into the next test nor keeps the program from
// ending, and its finishing step is delivered (or dropped, its window
// gone) before the next test starts. Work that does not stop is a fault of
// its own: the program ends at once, naming the test, instead of hanging.
class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        stelk::rtlRandSeed(20261212u);
        stelk::withdrawstop();
    }
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (!stelk::stopcomputations(stopwaitms)) {
            std::fprintf(stderr, "%s.%s left a background computation that did not stop within %d s of the request\n",
                         test.test_suite_name(), test.name(), stopwaitms / 1000);
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        QCoreApplication::sendPostedEvents();
    }
};

}  // namespace

int main(int argc, char** argv) {
    stelk::test::usetestscreen();
    QApplication app(argc, argv);
    // Figures are drawn in the program's own type, as in the program, so
    // that what the tests measure is the same on every machine.
    stelk::registergraphtype();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    stelk::test::installRecordingDialogs();
    const int failed = RUN_ALL_TESTS();
    stelk::endbackgroundwork();
    return failed;
}
