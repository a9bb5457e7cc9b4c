/*
 * Draws a margin with line numbers and one error mark beside a plain text editor. The margin is a
 * child widget that hands its painting back to the editor, which knows where the lines are. The
 * editor reserves the space through its viewport margins and keeps the child in step when it
 * scrolls, is resized or changes its number of lines.
 */
#include "scripting/scriptmemo.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <algorithm>
#include <QPainter>
#include <QTextBlock>

namespace stelk {

namespace {

// Holds no state of its own. Painting goes to the memo because the block geometry it needs is
// protected in QPlainTextEdit.
class TglyphMargin : public QWidget {
public:
    explicit TglyphMargin(TscriptMemo* memo) : QWidget(memo), memo_(memo) { setObjectName("glyphMargin"); }
    QSize sizeHint() const override { return {memo_->marginwidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { memo_->paintmargin(event); }

private:
    TscriptMemo* memo_;
};

}  // namespace

TscriptMemo::TscriptMemo(QWidget* parent) : QPlainTextEdit(parent), margin_(new TglyphMargin(this)) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    // Without wrapping, each block takes one row on screen, so numbers and rows match one to one.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setViewportMargins(marginwidth(), 0, 0, 0);
    // The width depends on the number of digits, so it must be set again when the line count goes
    // from 9 to 10 or from 99 to 100.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(marginwidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A non-zero dy means the text has scrolled, and the margin's pixels move along; otherwise
        // only the strip beside the changed area is repainted.
        if (dy)
            margin_->scroll(0, dy);
        else
            margin_->update(0, rect.y(), margin_->width(), rect.height());
    });
}

int TscriptMemo::marginwidth() const {
    int digits = 1;
    // Counts decimal digits: 9 lines give 1, 10 give 2, and 1234 passes the loop three times and
    // gives 4.
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
    // Room for the numbers and, left of them, the mark.
    return fontMetrics().horizontalAdvance(QLatin1Char('9')) * (digits + 1) + fontMetrics().height() + 6;
}

void TscriptMemo::setbreakpoint(int line) {
    // Only one line can be marked, so a new mark replaces the old one. A line outside the document
    // is stored but leaves the cursor where it is.
    breakpoint_ = line;
    const QTextBlock block = document()->findBlockByNumber(line);
    if (block.isValid()) {
        QTextCursor c(block);
        setTextCursor(c);
        ensureCursorVisible();
    }
    margin_->update();
}

void TscriptMemo::clearbreakpoint(int line) {
    // Another line's mark is left alone, so a caller may pass an outdated line number.
    if (breakpoint_ == line) breakpoint_ = -1;
    margin_->update();
}

void TscriptMemo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    margin_->setGeometry(QRect(r.left(), r.top(), marginwidth(), r.height()));
}

// Walks down from the first visible block, adding up block heights, and stops below the area to be
// painted, so the cost does not grow with the length of the script.
void TscriptMemo::paintmargin(QPaintEvent* event) {
    QPainter p(margin_);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    const int h = fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top()) {
            const int n = block.blockNumber();
            if (n == breakpoint_) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(QColor(0xD0, 0x20, 0x20));
                p.setPen(Qt::NoPen);
                // With a font height of 16 the mark is a circle of 12 pixels, inset by 2 from the
                // top of the row.
                p.drawEllipse(QRectF(3, top + 2, h - 4, h - 4));
            }
            // Must be set for each line, because drawing the mark leaves the painter without a pen
            // and the number would not appear.
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(0, top, margin_->width() - 3, h, Qt::AlignRight, QString::number(n + 1));
        }
        block = block.next();
        top = bottom;
    }
}

}  // namespace stelk
