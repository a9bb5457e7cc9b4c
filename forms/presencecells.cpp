/*
 * Draws a coloured square over the ordinary content of a table cell. Once the delegate is
 * installed, painting a cell asks the classifier for a fill, and the square is inset and coloured
 * to match.
 */
#include "forms/presencecells.h"

#include <QPainter>
#include <QTableWidget>

namespace stelk {

QRectF presencesquare(const QRectF& cell) {
    // A 20 by 20 cell at the origin gives a square from 2 to 17.
    return QRectF(cell.left() + 2, cell.top() + 2, cell.width() - 5, cell.height() - 5);
}

void paintpresencecell(QPainter& painter, const QRectF& cell, presencefill fill) {
    if (fill == presencefill::none) return;
    const QRectF sq = presencesquare(cell);
    // A cross shares the white of the last branch; its diagonals follow the fill.
    const QColor colour = fill == presencefill::black  ? QColor::fromRgba(0xFF000000u)
                          : fill == presencefill::grey ? QColor::fromRgba(0xFF808080u)
                                                       : QColor::fromRgba(0xFFFFFFFFu);
    // Keeps the cross's pen from carrying over to cells painted next.
    painter.save();
    painter.fillRect(sq, colour);
    if (fill == presencefill::cross) {
        painter.setPen(QPen(QColor::fromRgba(0xFF000000u), 1));
        painter.drawLine(sq.topLeft(), sq.bottomRight());
        painter.drawLine(sq.bottomLeft(), sq.topRight());
    }
    painter.restore();
}

TpresenceDelegate::TpresenceDelegate(Classifier classify, QObject* parent)
    : QStyledItemDelegate(parent), classify_(std::move(classify)) {}

void TpresenceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The base paints first, or its text would cover the square.
    QStyledItemDelegate::paint(painter, option, index);
    paintpresencecell(*painter, QRectF(option.rect), fillof(index.column(), index.row()));
}

TpresenceDelegate* setpresencepainter(QTableWidget* grid, TpresenceDelegate::Classifier classify) {
    // The grid as parent deletes the delegate, since setItemDelegate takes no ownership.
    auto* d = new TpresenceDelegate(std::move(classify), grid);
    grid->setItemDelegate(d);
    return d;
}

}  // namespace stelk
