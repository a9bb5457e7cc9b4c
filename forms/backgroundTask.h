// One computation off the interface thread, as the windows that compute in
// the background run it: the work runs as one task on the global thread
// pool and never touches a control; when it is done, one finishing step
// is handed to the interface thread. The
// finishing step always runs, also when the work threw: it then receives
// the error's text, so a window can never stay busy for good.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QProgressBar;

namespace stelk {

class StopRequest;

// context: the window; if it is gone when the work ends, the finishing step
// is dropped.
void runbackground(QObject* context, std::function<void()> work, std::function<void(const QString& error)> finish);

// A progress function for background work: each call first checks whether
// the computation was asked to stop, through its own request or because the
// program ends (and throws ComputationStopped, see platform/eventloop.h),
// then hands the percentage to the bar on the interface thread when its
// whole value changed, so a loop may call it as often as it likes, from any
// thread. A negative percentage only checks.
std::function<void(int percent)> backgroundprogress(QProgressBar* bar, std::shared_ptr<const StopRequest> request = {});

// Runs one step of a computation that runs on the interface thread (runbusy)
// on the background pool instead, while the interface thread waits letting
// its events run through progress(-1): a step that cannot report (a sort of
// hundreds of thousands of values) then holds nothing. A stop asked
// meanwhile is thrown once the step has ended (the events running until
// then), as is the step's exception.
void runpooled(const std::function<void()>& step, const std::function<void(int percent)>& progress);

// As runpooled, for a step that reports as it goes: it receives a progress
// function of its own, which any of its threads may call (a negative
// percentage only looks); the interface thread moves the bar to the latest
// percentage through progress, and once a stop is heard there the step's
// next report throws ComputationStopped, so that the step ends at its next
// progress point, not only once it is done.
void runpooled(const std::function<void(const std::function<void(int percent)>&)>& step,
               const std::function<void(int percent)>& progress);

}  // namespace stelk
