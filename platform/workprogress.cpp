#include "platform/workprogress.h"

#include <algorithm>

#include "platform/eventloop.h"

namespace stelk {

namespace {
thread_local TProgressListener* listening = nullptr;
}  // namespace

TProgressListener::TProgressListener() : outer_(listening) { listening = this; }

TProgressListener::~TProgressListener() { listening = outer_; }

void reportprogress(double fraction) {
    TProgressListener* l = listening;
    if (!l) return;
    const auto stop = [l] {
        if (l->stoppable_ && l->stopasked()) throw ComputationStopped();
    };
    stop();
    const double f = l->from_ + std::clamp(fraction, 0.0, 1.0) * (l->to_ - l->from_);
    // The whole never goes back, whatever a part says.
    l->percent_ = std::max(l->percent_, std::clamp(static_cast<int>(100 * f), 0, 100));
    l->progressed(l->percent_);
    // The listener may have let the user ask meanwhile.
    stop();
}

bool progresslistened() { return listening != nullptr; }

TProgressPart::TProgressPart(double from, double to, bool stoppable) : listener_(listening) {
    if (!listener_) return;
    from_ = listener_->from_;
    to_ = listener_->to_;
    stoppable_ = listener_->stoppable_;
    listener_->from_ = from_ + from * (to_ - from_);
    listener_->to_ = from_ + to * (to_ - from_);
    listener_->stoppable_ = stoppable_ && stoppable;
}

TProgressPart::~TProgressPart() {
    if (!listener_) return;
    listener_->from_ = from_;
    listener_->to_ = to_;
    listener_->stoppable_ = stoppable_;
}

}  // namespace stelk
