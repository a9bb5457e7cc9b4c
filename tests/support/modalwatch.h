// Dismisses modal windows while a test runs, remembering their titles, so
// that a window that would block makes the test fail instead of hanging.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>

namespace stelk::test {

class ModalWatch {
public:
    ModalWatch() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                // The progress window of long work on a sheet waits for
                // nobody: it goes when the work ends.
                if (m->objectName() == "workProgress") return;
                blocked << (m->windowTitle().isEmpty() ? m->metaObject()->className() : m->windowTitle());
                if (auto* d = qobject_cast<QDialog*>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        timer_.start();
    }
    QStringList blocked;

private:
    QTimer timer_;
};

}  // namespace stelk::test
