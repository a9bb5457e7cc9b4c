#include "forms/backgroundTask.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <exception>

namespace stelk {

void runbackground(QObject* context, std::function<void()> work, std::function<void(const QString& error)> finish) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), finish = std::move(finish)] {
        QString error;
        try {
            work();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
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

}  // namespace stelk
