#include "forms/dendrogram.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QSaveFile>
#include <QPainter>
#include <QAbstractScrollArea>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "app/formats/textcodec.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

TdendroPaintBox::TdendroPaintBox(QSize startsize, QWidget* parent) : grpaintbox(startsize, parent) {
    setFixedSize(startsize);
}

void TdendroPaintBox::setzoom(double z) {
    zoom_ = z;
    // The size of the canvas under way: the box takes it at once.
    const QSize canvas = canvassize();
    setFixedSize(std::max(1, static_cast<int>(canvas.width() * zoom_)),
                 std::max(1, static_cast<int>(canvas.height() * zoom_)));
    update();
}

void TdendroPaintBox::setcanvassize(int w, int h) {
    // A tree of thousands of leaves on a canvas of millions of pixels is
    // drawn on a worker, which also clears the canvas.
    renderat(QSize(w, h));
    setzoom(zoom_);
}

void TdendroPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.scale(zoom_, zoom_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1);
    // The last finished picture while the next is drawn: a paint never
    // waits for it.
    p.drawImage(QPoint(0, 0), shownpicture());
}

// The bitmap keeps the size the window gave it; the box only shows it.
void TdendroPaintBox::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

double dendropenwidth(const grcontext& g, bool bigdata) {
    if (!bigdata) return -1;
    return g.penwidth == 2 ? 1.0 : 0.5;
}

QSize dendrocanvassize(QSize box, int M, bool rotated, double pitch, int bar) {
    int w = box.width(), h = box.height();
    const bool big = M > dendrobigrows;
    const int along = static_cast<int>(std::ceil(std::max(10.0, pitch) * M)) + 100;
    // A canvas that scrolls along its leaves gives the scroll bar its room
    // across them: one a few pixels too large for the view left would
    // scroll both ways, with the root or the leaves' names under the bar.
    if (!rotated) {
        w = big ? dendrobigside : std::max(w, along);
        if (w > box.width()) h = std::max(1, h - bar);
    } else {
        h = big ? dendrobigside : std::max(h, along);
        if (h > box.height()) w = std::max(1, w - bar);
    }
    return {w, h};
}

QSize dendrocanvassize(const QAbstractScrollArea& scroll, QSize least, int M, bool rotated, double pitch) {
    const int bar = scroll.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroll);
    return dendrocanvassize(scroll.maximumViewportSize().expandedTo(least), M, rotated, pitch, bar);
}

double dendroleafpitch(const grcontext& g) {
    grcontext least;
    least.font = g.font;
    least.fontsize = std::min(g.fontsize > 0 ? g.fontsize : leastfontsize, leastfontsize);
    QImage raster = makegraphbitmap(1, 1);
    return std::ceil(QFontMetricsF(grfont(least), &raster).height()) + 3;
}

double dendrofontsize(int M) { return std::max(1.0, 11.0 - (M - 800) / 320.0); }

std::string dendronexusfile(const std::string& treeline) {
    return "#NEXUS\r\nbegin trees;\r\n\r\nutree STELK_cluster=\r\n" + treeline + ";\r\n\r\nend;\r\n";
}

bool savedendrotext(const QString& filename, const std::string& utf8) {
    std::string bytes;
    if (!formats::toWindows1252(utf8, bytes)) bytes = utf8;
    // Written through a temporary file: a failed save says why and leaves
    // any earlier file as it was.
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        showError("Cannot create file \"" + filename + "\". " + file.errorString());
        return false;
    }
    return true;
}

}  // namespace stelk
