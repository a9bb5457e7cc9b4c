#include "forms/backgroundTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <memory>

#include "platform/errortext.h"
#include "platform/eventloop.h"

namespace stelk {

void runbackground(QObject* context, std::function<void()> work, std::function<void(const QString& error)> finish) {
    QPointer<QObject> guard(context);
    backgroundpool().start([guard, work = std::move(work), finish = std::move(finish)] {
        QString error;
        try {
            work();
        } catch (const std::exception& e) {
            error = errortext(e);
            if (error.isEmpty()) error = "The computation failed.";
        } catch (...) {
            error = "The computation failed.";
        }
        // Posted to the application object, which outlives every window; the
        // window is looked up again on the interface thread. The task does not
        // wait for the step, so a program that ends meanwhile never hangs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, finish, error] {
                if (guard) finish(error);
            },
            Qt::QueuedConnection);
    });
}

std::function<void(int percent)> backgroundprogress(QProgressBar* bar, std::shared_ptr<const StopRequest> request) {
    QPointer<QProgressBar> guard(bar);
    auto shown = std::make_shared<std::atomic<int>>(-1);
    return [guard, shown, request = std::move(request)](int percent) {
        // Looked at directly: the call may come from a thread of a parallel
        // loop, where the computation's scope is not installed.
        if (request && request->requested()) throw ComputationStopped();
        checkstop();
        if (percent < 0 || shown->exchange(percent) == percent) return;
        // Through the application object, which outlives the window; a bar
        // gone meanwhile drops the step.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, percent] {
                if (guard) guard->setValue(percent);
            },
            Qt::QueuedConnection);
    };
}

void runpooled(const std::function<void()>& step, const std::function<void(int percent)>& progress) {
    struct State {
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    backgroundpool().start([state, &step] {
        try {
            step();
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    });
    // The step works on the caller's data: it ends before anything leaves,
    // also when a stop is thrown; the events go on running meanwhile (the
    // caller's busy state still holds), so that a step that cannot hear
    // the stop does not hold the interface either.
    const auto waitdone = [&state] {
        while (!state->done) {
            letEventLoopRun();
            QThread::msleep(1);
        }
    };
    try {
        while (!state->done) {
            progress(-1);
            QThread::msleep(2);
        }
    } catch (...) {
        waitdone();
        throw;
    }
    if (state->error) std::rethrow_exception(state->error);
}

void runpooled(const std::function<void(const std::function<void(int percent)>&)>& step,
               const std::function<void(int percent)>& progress) {
    // The step's threads leave their latest percentage here; the interface
    // thread hands it to progress, which moves the bar and asks about Stop.
    std::atomic<int> latest{-1};
    std::atomic<bool> halt{false};
    const std::function<void(int)> report = [&latest, &halt](int percent) {
        if (halt.load(std::memory_order_relaxed)) throw ComputationStopped();
        if (percent >= 0) latest.store(percent, std::memory_order_relaxed);
    };
    runpooled([&] { step(report); },
              [&](int) {
                  try {
                      progress(latest.exchange(-1, std::memory_order_relaxed));
                  } catch (...) {
                      // runpooled waits for the step: it hears this at its
                      // next report.
                      halt.store(true);
                      throw;
                  }
              });
    // A step that ended between two looks still shows where it got to (and
    // a Stop asked then is heard, as at any progress point).
    if (const int last = latest.exchange(-1); last >= 0) progress(last);
}

}  // namespace stelk
