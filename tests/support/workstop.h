// Watching and stopping long work of the main window as a user would. While
// an object of these classes lives, the progress window of such work
// (platform/progresswindow.h) shows at its first report instead of after
// half a second, so that what the window shows follows the work's reports,
// not the clock.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/progresswindow.h"

namespace stelk::test {

// The progress window on view, or null.
inline QDialog* shownprogress() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QDialog*>(w);
        if (window && window->objectName() == "workProgress" && window->isVisible()) return window;
    }
    return nullptr;
}

// Looks at the progress window whenever the work lets the events run.
class ProgressWatch {
public:
    ProgressWatch() : before_(TWorkProgress::setShowAfter(0)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QDialog* window = shownprogress())
                if (auto* bar = window->findChild<QProgressBar*>()) seen(*window, bar->value());
        });
        timer_.start(0);
    }
    virtual ~ProgressWatch() { TWorkProgress::setShowAfter(before_); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

protected:
    // The window shows the bar at percent.
    virtual void seen(QDialog& window, int percent) = 0;

private:
    int before_;
    QTimer timer_;
};

// Clicks Stop as soon as the bar reaches atpercent (at once by default).
class StopWhenShown : public ProgressWatch {
public:
    explicit StopWhenShown(int atpercent = 0) : atpercent_(atpercent) {}
    // How often Stop was clicked.
    int clicks = 0;
    // Where the bar stood at each click.
    std::vector<int> stoppedat;

protected:
    void seen(QDialog& window, int percent) override {
        if (percent < atpercent_) return;
        if (auto* stop = window.findChild<QPushButton*>("stopButton")) {
            stop->click();
            ++clicks;
            stoppedat.push_back(percent);
        }
    }

private:
    int atpercent_;
};

// Runs the work with Stop clicked as soon as the bar reaches atpercent:
// Stop is clicked once, at that point or later, before the work is done.
inline void runstopped(const std::function<void()>& work, int atpercent) {
    StopWhenShown stop(atpercent);
    work();
    ASSERT_EQ(stop.clicks, 1);
    EXPECT_GE(stop.stoppedat.front(), atpercent);
    EXPECT_LT(stop.stoppedat.front(), 100);
}

// The bar's values as the user sees them, in order, each once.
class ProgressSeen : public ProgressWatch {
public:
    std::vector<int> values;
    // The largest step between two values the user saw, the first counted
    // from 0: how much of the work went by without a word.
    int largeststep() const {
        int step = values.empty() ? 100 : values.front(), last = values.empty() ? 0 : values.front();
        for (int v : values) {
            step = std::max(step, v - last);
            last = v;
        }
        return std::max(step, 100 - last);
    }

protected:
    void seen(QDialog&, int percent) override {
        if (values.empty() || values.back() != percent) values.push_back(percent);
    }
};

}  // namespace stelk::test
