// Test entry for the programs that need Qt: one application object on the
// offscreen platform for the whole run, and the dialog layer answering every
// message so that nothing can block on a modal dialog.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/testdialogs.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    stelk::test::installRecordingDialogs();
    return RUN_ALL_TESTS();
}
