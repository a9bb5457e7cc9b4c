// The cells of presence tables: a grid keeps a code as each cell's text
// (what Copy puts on the clipboard) and paints over it a solid square inset
// 2 pixels at the top left and 3 at the bottom right: black for present,
// grey (ARGB FF808080) for an intermediate code, white for absent, or white
// with a black cross on its diagonals for a present taxon that was never
// observed where expected (a discontinuity).
#pragma once

#include <QRectF>
#include <QStyledItemDelegate>
#include <functional>

class QPainter;
class QTableWidget;

namespace stelk {

enum class presencefill { none, black, grey, white, cross };

// The square of a cell rectangle.
QRectF presencesquare(const QRectF& cell);
// Paints the square (nothing for none).
void paintpresencecell(QPainter& painter, const QRectF& cell, presencefill fill);

// A grid's painter: draws each cell as usual, then the square that the
// classifier gives for its (column, row).
class TpresenceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Classifier = std::function<presencefill(int col, int row)>;
    TpresenceDelegate(Classifier classify, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    presencefill fillof(int col, int row) const { return classify_ ? classify_(col, row) : presencefill::none; }

private:
    Classifier classify_;
};

// Installs a painter on the grid.
TpresenceDelegate* setpresencepainter(QTableWidget* grid, TpresenceDelegate::Classifier classify);

}  // namespace stelk
