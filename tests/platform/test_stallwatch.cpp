// The progress bar that shows it is busy once its percentage stands
// (platform/stallwatch.h), on a clock of the test's own.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QWidget>

#include "platform/stallwatch.h"

using namespace stelk;

TEST(StallWatch, APercentageThatStandsForSecondsTurnsIntoTheBusyAnimation) {
    qint64 now = 0;
    QWidget window;
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    auto* watch = new TstallWatch(bar, [&now] { return now; });
    window.show();
    bar->setValue(37);

    // A percentage that moves within the time keeps the bar as it is.
    now += TstallWatch::stallms - 1;
    watch->look();
    EXPECT_FALSE(watch->stalled());
    bar->setValue(38);
    now += TstallWatch::stallms - 1;
    watch->look();
    EXPECT_FALSE(watch->stalled());

    // One that stands: the animation, the percentage kept as the value.
    now += 1;
    watch->look();
    EXPECT_TRUE(watch->stalled());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 38);
    // Told again, the same percentage is no move.
    bar->setValue(38);
    EXPECT_TRUE(watch->stalled());
    // The next one shows with its range.
    bar->setValue(39);
    EXPECT_FALSE(watch->stalled());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 39);

    // A bar hidden while it stood shows its percentage at the next work.
    now += TstallWatch::stallms;
    watch->look();
    ASSERT_TRUE(watch->stalled());
    bar->hide();
    EXPECT_FALSE(watch->stalled());
    EXPECT_EQ(bar->maximum(), 100);
    // A hidden bar is not watched.
    now += 10 * TstallWatch::stallms;
    watch->look();
    EXPECT_FALSE(watch->stalled());
    bar->show();
    watch->look();
    EXPECT_FALSE(watch->stalled());  // its time starts at its showing
}
