// Counts the resizes of a widget while it lives: a window that has taken
// its size and still resizes its graph is resizing it by itself.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace stelk::test {

class resizecount final : public QObject {
public:
    explicit resizecount(QWidget* watched) : QObject(watched) { watched->installEventFilter(this); }
    int resizes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) ++resizes;
        return false;
    }
};

}  // namespace stelk::test
