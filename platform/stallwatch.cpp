#include "platform/stallwatch.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <memory>

namespace stelk {

TstallWatch::TstallWatch(QProgressBar* bar, Tclock now) : QObject(bar), bar_(bar), now_(std::move(now)) {
    if (!now_) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        now_ = [clock] { return clock->elapsed(); };
    }
    timer_ = new QTimer(this);
    timer_->setInterval(250);
    connect(timer_, &QTimer::timeout, this, &TstallWatch::look);
    connect(bar_, &QProgressBar::valueChanged, this, &TstallWatch::moved);
    bar_->installEventFilter(this);
    if (bar_->isVisible()) {
        since_ = now_();
        timer_->start();
    }
}

void TstallWatch::look() {
    if (stalled_ || !bar_->isVisible() || now_() - since_ < stallms) return;
    value_ = bar_->value();
    minimum_ = bar_->minimum();
    maximum_ = bar_->maximum();
    // A bar without a range is already the busy animation.
    if (minimum_ == maximum_) return;
    stalled_ = true;
    bar_->setRange(0, 0);
    // The percentage stays the bar's value, for whoever reads it.
    bar_->setValue(value_);
}

void TstallWatch::moved(int value) {
    if (!stalled_) {
        since_ = now_();
        return;
    }
    // The percentage it stood at, told again, is no move.
    if (value == value_) return;
    resume();
    since_ = now_();
}

void TstallWatch::resume() {
    stalled_ = false;
    const QSignalBlocker quiet(bar_);
    bar_->setRange(minimum_, maximum_);
}

bool TstallWatch::eventFilter(QObject* o, QEvent* e) {
    if (o == bar_ && e->type() == QEvent::Show) {
        since_ = now_();
        timer_->start();
    } else if (o == bar_ && e->type() == QEvent::Hide) {
        timer_->stop();
        // The next work starts from a bar that shows its percentage.
        if (stalled_) resume();
    }
    return false;
}

}  // namespace stelk
