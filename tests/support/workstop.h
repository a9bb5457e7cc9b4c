// Stops long work of the main window as a user would: while an object of
// this class lives, the progress window of such work (platform/
// progresswindow.h) shows at its first report instead of after half a
// second, and its Stop button is clicked as soon as it shows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "platform/progresswindow.h"

namespace stelk::test {

class StopWhenShown {
public:
    StopWhenShown() : before_(TWorkProgress::setShowAfter(0)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<QDialog*>(w);
                if (!window || window->objectName() != "workProgress" || !window->isVisible()) continue;
                if (auto* stop = window->findChild<QPushButton*>("stopButton")) {
                    stop->click();
                    ++clicks;
                }
            }
        });
        timer_.start(0);
    }
    ~StopWhenShown() { TWorkProgress::setShowAfter(before_); }
    StopWhenShown(const StopWhenShown&) = delete;
    StopWhenShown& operator=(const StopWhenShown&) = delete;

    // How often Stop was clicked.
    int clicks = 0;

private:
    int before_;
    QTimer timer_;
};

}  // namespace stelk::test
