// Test entry for the programs that need Qt: one application object on the
// offscreen platform for the whole run, and the dialog layer answering every
// message so that nothing can block on a modal dialog.
#include <gtest/gtest.h>

#include <QApplication>

#include "numlib/rtlrandom.h"
#include "platform/eventloop.h"
#include "support/testdialogs.h"

namespace {

// The run-time generator is seeded from the clock when the program starts;
// a test that checks a Monte Carlo value against its reference within a
// tolerance would then fail now and then. Every test starts from one seed,
// so each run of it sees the same draws (a test that opens the main window,
// which seeds from the clock, seeds again itself where it needs to).
// Closing a main window asks every computation to stop, for good: in the
// program that is its end, here the next test starts afresh.
class FreshStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        stelk::rtlRandSeed(20261212u);
        stelk::withdrawstop();
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStart);
    stelk::test::installRecordingDialogs();
    return RUN_ALL_TESTS();
}
