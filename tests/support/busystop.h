// Stopping a window's computation at one of its progress points, as a user
// would click Stop while it runs: not after a time, but after the work has
// let the events run a given number of times (computations on the
// interface thread let them run only at their progress points).
#pragma once

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "forms/analysisForm.h"

namespace stelk::test {

// While it lives: clicks the window's Stop once the window is busy and its
// computation has let the events run `points` times.
class StopAtProgressPoint {
public:
    StopAtProgressPoint(TanalysisForm* w, int points) {
        QObject::connect(&timer_, &QTimer::timeout, [this, w, points] {
            if (!w->processing || clicked) return;
            if (++seen_ >= points) {
                w->stopButton->click();
                clicked = true;
            }
        });
        timer_.start(0);
    }
    StopAtProgressPoint(const StopAtProgressPoint&) = delete;
    StopAtProgressPoint& operator=(const StopAtProgressPoint&) = delete;
    // Whether Stop was clicked.
    bool clicked = false;

private:
    QTimer timer_;
    int seen_ = 0;
};

// Until end(): clicks the window's Stop as soon as its bar shows part of the
// work done, and keeps the bar's value at each click (one click, unless
// Stop failed to end the work).
class StopWhenTheBarMoves {
public:
    explicit StopWhenTheBarMoves(TanalysisForm* w) {
        QObject::connect(&timer_, &QTimer::timeout, w, [this, w] {
            if (!w->processing || w->TMSFNCProgressBar1->value() == 0) return;
            shown.push_back(w->TMSFNCProgressBar1->value());
            w->stopButton->click();
        });
        timer_.start(0);
    }
    StopWhenTheBarMoves(const StopWhenTheBarMoves&) = delete;
    StopWhenTheBarMoves& operator=(const StopWhenTheBarMoves&) = delete;
    void end() { timer_.stop(); }
    std::vector<int> shown;

private:
    QTimer timer_;
};

}  // namespace stelk::test
