// Checks that a graph reads as a figure: after a render, no two of the
// texts it drew overlap, none crosses the slices of a pie it does not
// stand inside, and none runs past the region it had to stay in
// (the plot area for texts clipped to it, else the bitmap), where it would
// be cut. The render records every text it draws with its ink box
// (grcontext::drawntexts); windows are checked at their own size and at a
// small one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "graph/grcontext.h"
#include "graph/grlayout.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"

namespace stelk::test {

inline std::string describe(const grtextbox& t) {
    const QRectF& b = t.box;
    return "\"" + t.text.toStdString() + "\" at (" + std::to_string(b.left()) + ", " + std::to_string(b.top()) +
           ") " + std::to_string(b.width()) + " x " + std::to_string(b.height());
}

// The texts of the graph's last render: none overlaps another, none leaves
// its region.
inline ::testing::AssertionResult textsclear(const grcontext& g) {
    const std::vector<grtextbox>& t = g.drawntexts;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t[i].box))
            return ::testing::AssertionFailure() << describe(t[i]) << " runs past its region ("
                                                 << t[i].area.left() << ", " << t[i].area.top() << ") "
                                                 << t[i].area.width() << " x " << t[i].area.height();
        for (std::size_t j = i + 1; j < t.size(); ++j)
            if (shapesoverlap(t[i].shape, t[j].shape))
                return ::testing::AssertionFailure() << describe(t[i]) << " overlaps " << describe(t[j]);
        if (crossessectors(g, t[i].shape))
            return ::testing::AssertionFailure() << describe(t[i]) << " crosses a pie it does not stand in";
    }
    return ::testing::AssertionSuccess();
}

// The texts the graph's last render drew.
inline QStringList drawntexts(const grcontext& g) {
    QStringList out;
    for (const grtextbox& t : g.drawntexts) out << t.text;
    return out;
}

// Every graph of the window, drawn at the window's size and again with the
// window shrunk to `small`, has its texts clear; the window gets its size
// back afterwards.
// Resizes a window and lets its layouts (tab pages, panels, paint boxes)
// follow.
inline void resizewindow(QWidget* window, QSize size) {
    window->resize(size);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

inline ::testing::AssertionResult windowtextsclear(QWidget* window, QSize small) {
    const QSize was = window->size();
    for (const QSize size : {was, small}) {
        resizewindow(window, size);
        for (grpaintbox* box : window->findChildren<grpaintbox*>()) {
            grcontext* g = box->grc();
            if (!g || !box->isVisible()) continue;
            if (g->grobjects.empty()) continue;
            drawgraph(*g);
            const ::testing::AssertionResult r = textsclear(*g);
            if (!r)
                return ::testing::AssertionFailure() << box->objectName().toStdString() << " at " << box->width()
                                                     << " x " << box->height() << ": " << r.message();
        }
    }
    resizewindow(window, was);
    return ::testing::AssertionSuccess();
}

}  // namespace stelk::test
