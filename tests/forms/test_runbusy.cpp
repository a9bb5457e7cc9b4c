#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <new>
#include <stdexcept>

#include "forms/analysisForm.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

TEST(RunBusy, BusyWhileWorkingAndIdleAfterSuccessAndFailure) {
    dialogs().clear();
    auto* w = new TanalysisForm(nullptr, "Test", "x.html", QSize(300, 200));
    QPushButton compute("Compute", w);
    bool sawBusy = false;
    int lastPercent = -1;
    EXPECT_TRUE(w->runbusy(
        [&](const TanalysisForm::BusyProgress& progress) {
            sawBusy = w->processing && !compute.isEnabled() && !w->closeButton->isEnabled() &&
                      w->stopButton->isVisibleTo(w);
            progress(40);
            lastPercent = w->TMSFNCProgressBar1->value();
        },
        {&compute}));
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(lastPercent, 40);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));

    EXPECT_FALSE(w->runbusy([](const TanalysisForm::BusyProgress&) { throw std::runtime_error("Singular matrix"); },
                            {&compute}));
    EXPECT_EQ(dialogs().texts(), QStringList({"Singular matrix"}));
    dialogs().clear();
    EXPECT_FALSE(w->runbusy([](const TanalysisForm::BusyProgress&) { throw std::bad_alloc(); }, {&compute}));
    EXPECT_EQ(dialogs().texts(), QStringList({"Not enough memory for this command."}));
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(compute.isEnabled());
    EXPECT_TRUE(w->close());
}
