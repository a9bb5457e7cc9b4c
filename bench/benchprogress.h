// What a user sees of a long command's progress, for the benchmarks of work
// on large sheets: the progress window shows at the command's first report
// (instead of after half a second), and the time from the command's start
// to that report and the longest time the events did not run meanwhile are
// taken. The second is the longest the program stood still without a word:
// a command that reports from its start and all along keeps both short.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "platform/progresswindow.h"

namespace bench {

class ProgressTiming {
public:
    ProgressTiming() : before_(stelk::TWorkProgress::setShowAfter(0)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!clock_.isValid() || !shown()) return;
            const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            if (firstms < 0) firstms = now;
            longestgapms = std::max(longestgapms, now - last_);
            last_ = now;
        });
        timer_.start(0);
    }
    ~ProgressTiming() { stelk::TWorkProgress::setShowAfter(before_); }
    ProgressTiming(const ProgressTiming&) = delete;
    ProgressTiming& operator=(const ProgressTiming&) = delete;

    // Just before the command.
    void start() {
        firstms = -1;
        longestgapms = 0;
        last_ = 0;
        clock_.start();
    }
    // Just after it.
    void stop() {
        longestgapms = std::max(longestgapms, static_cast<double>(clock_.nsecsElapsed()) / 1e6 - last_);
        clock_.invalidate();
    }

    double firstms = -1, longestgapms = 0;

private:
    static bool shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "workProgress" && w->isVisible()) return true;
        return false;
    }
    int before_;
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
};

}  // namespace bench
