// The picture view of the measurement window: a scrolling view of a
// picture at a scale, centred while the scaled picture is smaller than the
// view. Its canvas (the view's client area) and the picture's pixels are
// related by two conversions, which the window uses for its clicks and
// drawings:
//   picture x = xFrac W, with xFrac = (x - 1.5 - ULx) / (LRx - ULx) while
//   s W < C_w (ULx = (C_w - s W) / 2, LRx = C_w - ULx), otherwise
//   xFrac = (x + vpx - 1/s) / (s W);
//   canvas x = x s + 2 + ULx while s W < C_w, otherwise x s - vpx + 2;
// the same for y with the height; s the scale, W x H the picture, C_w x C_h
// the client size, vpx, vpy the scroll position. The two are not exact
// inverses (offsets of 1.5 and 1/s one way, 2 the other), and the picture
// is drawn where canvas_coords puts its pixels.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointF>
#include <functional>

namespace stelk {

class TimageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TimageView(QWidget* parent = nullptr);

    void setpicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    bool haspicture() const { return !picture_.isNull(); }
    // The scale s (1 at the start); the scroll ranges follow it.
    double scale() const { return scale_; }
    void setscale(double s);
    // The scroll position.
    int vpx() const;
    int vpy() const;

    // Canvas point to picture pixel (y downward), and back.
    QPointF bitmap_coords(QPointF canvas) const;
    QPointF canvas_coords(QPointF picture) const;

    // Drawn over the picture on the canvas at each paint.
    std::function<void(QPainter&)> overlay;

signals:
    void canvasPressed(QPointF canvas);
    void canvasMoved(QPointF canvas);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updatescrollbars();

    QImage picture_;
    double scale_ = 1;
};

}  // namespace stelk
