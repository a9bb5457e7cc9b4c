/*
 * Paints a small portrait that emits a signal on a left press, and provides a fixed-size pop-up
 * that places itself above an anchor widget within the screen. The two classes do not refer to
 * each other, so the code that owns them connects the click to the call that opens the pop-up. The
 * advice text is put into the pop-up's public report view, which fills the whole frame.
 */
#include "analyses/univariate/adviceUnit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/reportview.h"

namespace stelk {

TportraitImage::TportraitImage(QWidget* parent) : QWidget(parent) {
    setObjectName("Image1");
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setToolTip("Advice");
}

void TportraitImage::paintEvent(QPaintEvent*) {
    // A bearded, bespectacled head and shoulders on a pale disc.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xF0, 0xF8));
    p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
    p.setBrush(QColor(0x3B, 0x4A, 0x6B));  // jacket
    QPainterPath jacket;
    jacket.moveTo(4, 32);
    jacket.cubicTo(5, 24, 10, 22, 16, 22);
    jacket.cubicTo(22, 22, 27, 24, 28, 32);
    jacket.closeSubpath();
    p.drawPath(jacket);
    p.setBrush(QColor(0xF1, 0xC2, 0x9A));  // face
    p.drawEllipse(QRectF(9.5, 5, 13, 15));
    p.setBrush(QColor(0x8A, 0x8A, 0x8A));  // grey hair and beard
    // Chord angles are in sixteenths of a degree, counter-clockwise from three o'clock: 0 with a
    // span of 180 * 16 fills the upper half (hair), a start of 180 * 16 the lower half (beard).
    p.drawChord(QRectF(9, 3.5, 14, 9), 0, 180 * 16);
    p.drawChord(QRectF(10, 10, 12, 12), 180 * 16, 180 * 16);
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(11.2, 10.2, 4, 3.4));  // spectacles
    p.drawEllipse(QRectF(16.8, 10.2, 4, 3.4));
    p.drawLine(QPointF(15.2, 11.6), QPointF(16.8, 11.6));
}

void TportraitImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit clicked();
}

TadvicePopup::TadvicePopup(QSize size, QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName("prundelPopup");
    // The size is fixed here because popupAt() reads width() and height() before the pop-up is
    // first shown.
    setFixedSize(size);
    setFrameShape(QFrame::NoFrame);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    prundelHTMLText = new TreportView(this);
    prundelHTMLText->setObjectName("prundelHTMLText");
    prundelHTMLText->setLineWrapMode(QTextEdit::WidgetWidth);
    prundelHTMLText->setFrameShape(QFrame::NoFrame);
    prundelHTMLText->setStyleSheet(
        "QTextBrowser { border: none; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
        "stop:0 #FFFFFF, stop:1 #FFFFE0); }");
    v->addWidget(prundelHTMLText);
}

void TadvicePopup::popupAt(QWidget* anchor) {
    // Right edges line up and the pop-up's bottom meets the anchor's top: a 300 wide pop-up over a
    // 32 wide anchor at x = 500 starts at 232.
    QPoint at = anchor->mapToGlobal(QPoint(0, 0)) - QPoint(width() - anchor->width(), height());
    if (QScreen* s = anchor->screen()) {
        const QRect area = s->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a pop-up wider than the screen then starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
}

}  // namespace stelk
