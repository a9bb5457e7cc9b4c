// Graphs on the pages of a tabbed window: opening the page that holds a
// widget, and telling whether a plot's coloured marks reached its bitmap.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QTabWidget>

#include "forms/tabbedForm.h"

namespace stelk::test {

// Chooses the page of form's tabs that holds w and lets the window show it.
inline void openpageof(TtabbedForm* form, QWidget* w) {
    for (QWidget* p = w; p && p != form; p = p->parentWidget())
        if (const int at = form->TabControl1->indexOf(p); at >= 0) form->TabControl1->setCurrentIndex(at);
    QCoreApplication::processEvents();
}

// Pixels of image in the hue of a pure red (red) or blue (!red): that
// channel strong, the two others clearly weaker, as a plot's red or blue
// marks and names are drawn, smoothed edges included.
inline int inkedpixels(const QImage& image, bool red) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int own = red ? qRed(p) : qBlue(p), other = red ? qBlue(p) : qRed(p);
            n += own > 200 && other < own - 60 && qGreen(p) < own - 60;
        }
    return n;
}

}  // namespace stelk::test
