#include "graph/grpaintbox.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QResizeEvent>

#include "graph/grprefwindow.h"
#include "graph/grrender.h"
#include "graph/grscale.h"

namespace stelk {

namespace {

// From this many objects on, a resize leaves the render to the next paint.
constexpr std::size_t deferredrenderobjects = 20000;

printlayouthook& printslot() {
    static printlayouthook h;
    return h;
}
}  // namespace

printlayouthook setprintlayouthook(printlayouthook hook) {
    printlayouthook old = std::move(printslot());
    printslot() = std::move(hook);
    return old;
}

QImage makegraphbitmap(int width, int height) {
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    return img;
}

grpaintbox::grpaintbox(QSize startsize, QWidget* parent)
    : QWidget(parent), bitmap_(makegraphbitmap(startsize.width(), startsize.height())) {
    setObjectName(QStringLiteral("PaintBox1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

grpaintbox::~grpaintbox() {
    freegraph(grc_);
    grc_ = nullptr;
}

grcontext& grpaintbox::beginplot(Tprocedure replot, bool* fresh) {
    const bool made = grc_ == nullptr;
    if (made) {
        grc_ = creategraph(&bitmap_, this, window());
        grc_->plotcallback = std::move(replot);
    } else {
        cleargraph(*grc_);
    }
    if (fresh) *fresh = made;
    return *grc_;
}

void grpaintbox::endplot() { redraw(); }

void grpaintbox::clearplot() {
    if (!grc_) return;
    cleargraph(*grc_);
    redraw();
}

void grpaintbox::redraw() {
    if (grc_) {
        fitbitmap();
        drawgraph(*grc_);
    }
    update();
}

bool grpaintbox::fitbitmap() {
    // A graph made after the box took its size on screen never saw a
    // resize: the bitmap, still at the start size, would fill only part of
    // the box.
    if (!grc_ || !isVisible() || width() <= 0 || height() <= 0 || bitmap_.size() == size()) return false;
    bitmap_ = makegraphbitmap(width(), height());
    setscale(*grc_);
    return true;
}

void grpaintbox::copytoclipboard() const { QApplication::clipboard()->setImage(bitmap_); }

void grpaintbox::print(QWidget* layout) const {
    if (const auto& hook = printslot()) hook(layout);
}

void grpaintbox::showsettings() {
    if (!grc_ || !grc_->prefForm) return;
    grc_->prefForm->init();
    grc_->prefForm->show();
}

void grpaintbox::releasegraph() {
    freegraph(grc_);
    grc_ = nullptr;
}

void grpaintbox::paintEvent(QPaintEvent*) {
    if (fitbitmap()) drawgraph(*grc_);
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawImage(QPoint(0, 0), bitmap_);
}

void grpaintbox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize s = event->size();
    if (!grc_ || s.width() <= 0 || s.height() <= 0) return;
    // A window being shown or laid out resizes its box several times
    // before it paints. A graph of many thousands of objects takes long to
    // draw: it is drawn once, at the size the next paint finds (paintEvent
    // fits the bitmap), and shows its last picture meanwhile.
    if (grc_->grobjects.size() >= deferredrenderobjects) {
        update();
        return;
    }
    bitmap_ = makegraphbitmap(s.width(), s.height());
    setscale(*grc_);
    drawgraph(*grc_);
    update();
}

}  // namespace stelk
