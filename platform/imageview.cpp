#include "platform/imageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace stelk {

TimageView::TimageView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::CrossCursor);
}

void TimageView::setpicture(const QImage& picture) {
    picture_ = picture;
    updatescrollbars();
    viewport()->update();
}

void TimageView::setscale(double s) {
    if (!(s > 0)) return;
    scale_ = s;
    updatescrollbars();
    viewport()->update();
}

int TimageView::vpx() const { return horizontalScrollBar()->value(); }
int TimageView::vpy() const { return verticalScrollBar()->value(); }

void TimageView::updatescrollbars() {
    const QSize c = viewport()->size();
    const int w = static_cast<int>(std::ceil(scale_ * picture_.width())), h = static_cast<int>(std::ceil(scale_ * picture_.height()));
    horizontalScrollBar()->setRange(0, std::max(0, w - c.width()));
    verticalScrollBar()->setRange(0, std::max(0, h - c.height()));
    horizontalScrollBar()->setPageStep(c.width());
    verticalScrollBar()->setPageStep(c.height());
}

QPointF TimageView::bitmap_coords(QPointF canvas) const {
    const double s = scale_, W = picture_.width(), H = picture_.height();
    const double cw = viewport()->width(), ch = viewport()->height();
    auto frac = [s](double x, double size, double client, int scroll) {
        if (s * size < client) {
            const double ul = (client - s * size) / 2, lr = client - ul;
            return (x - 1.5 - ul) / (lr - ul);
        }
        return (x + scroll - 1 / s) / (s * size);
    };
    return {frac(canvas.x(), W, cw, vpx()) * W, frac(canvas.y(), H, ch, vpy()) * H};
}

QPointF TimageView::canvas_coords(QPointF picture) const {
    const double s = scale_, W = picture_.width(), H = picture_.height();
    const double cw = viewport()->width(), ch = viewport()->height();
    auto place = [s](double x, double size, double client, int scroll) {
        if (s * size < client) return x * s + 2 + (client - s * size) / 2;
        return x * s - scroll + 2;
    };
    return {place(picture.x(), W, cw, vpx()), place(picture.y(), H, ch, vpy())};
}

void TimageView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().window());
    if (picture_.isNull()) return;
    const QPointF topleft = canvas_coords(QPointF(0, 0));
    p.drawImage(QRectF(topleft, QSizeF(scale_ * picture_.width(), scale_ * picture_.height())), picture_);
    if (overlay) overlay(p);
}

void TimageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updatescrollbars();
}

void TimageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit canvasPressed(event->position());
}

void TimageView::mouseMoveEvent(QMouseEvent* event) { emit canvasMoved(event->position()); }

void TimageView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace stelk
