// Acting on running work as a user would, at a point the work itself shows
// (the window busy, a statement done, a progress point reached), never
// after a time: a loaded machine may spend any fixed delay before the work
// started, and a quick one after it ended. Work on the interface thread
// lets the events run only at its progress points; work in the background
// keeps the window busy until its finishing step has run, so a check at
// each run of the events meets it either way.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "forms/analysisForm.h"

namespace stelk::test {

// While it lives: does `act` once, at the first run of the events at which
// `ready` holds (it is asked at every run until then).
class OnceReady {
public:
    OnceReady(std::function<bool()> ready, std::function<void()> act)
        : ready_(std::move(ready)), act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (done || !ready_()) return;
            done = true;
            timer_.stop();
            act_();
        });
        timer_.start(0);
    }
    OnceReady(const OnceReady&) = delete;
    OnceReady& operator=(const OnceReady&) = delete;
    // Whether it acted.
    bool done = false;

private:
    std::function<bool()> ready_;
    std::function<void()> act_;
    QTimer timer_;
};

// The analysis window that computes, or null.
inline TanalysisForm* busywindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TanalysisForm*>(w); f && f->processing) return f;
    return nullptr;
}

// While it lives: clicks the window's Stop once the window is busy and its
// computation has let the events run `points` times; without a window,
// that of the first analysis window seen busy (one a menu command opens).
class StopAtProgressPoint {
public:
    explicit StopAtProgressPoint(TanalysisForm* w, int points = 1)
        : once_([this, w, points] { return w->processing && ++seen_ >= points; }, [this, w] { click(w); }) {}
    StopAtProgressPoint()
        : once_([] { return busywindow() != nullptr; }, [this] { click(busywindow()); }) {}
    StopAtProgressPoint(const StopAtProgressPoint&) = delete;
    StopAtProgressPoint& operator=(const StopAtProgressPoint&) = delete;
    // Whether Stop was clicked, and whether the window offered it then
    // (shown and enabled).
    bool clicked = false;
    bool offered = false;

private:
    void click(TanalysisForm* w) {
        offered = w->stopButton->isVisibleTo(w) && w->stopButton->isEnabled();
        clicked = true;
        w->stopButton->click();
    }
    int seen_ = 0;
    OnceReady once_;
};

// Runs start (a computation of w on the interface thread, such as its
// execute) and clicks w's Stop at the first run of the events while w is
// busy: success when Stop was clicked there, was offered (shown and
// enabled) and left w idle.
inline ::testing::AssertionResult stoppedatfirstpoint(TanalysisForm* w, const std::function<void()>& start) {
    bool clicked = false, offered = false;
    {
        const StopAtProgressPoint stop(w, 1);
        start();
        clicked = stop.clicked;
        offered = stop.offered;
    }
    if (!clicked) return ::testing::AssertionFailure() << "Stop was never clicked";
    if (!offered) return ::testing::AssertionFailure() << "Stop was not offered";
    if (w->processing) return ::testing::AssertionFailure() << "the window is still busy";
    return ::testing::AssertionSuccess();
}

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
