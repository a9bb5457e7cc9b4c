#include "forms/optioncolumn.h"

#include <QEvent>
#include <QVBoxLayout>

namespace stelk {

Toptioncolumn::Toptioncolumn(int leastwidth) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the controls, neither more (the graph takes what is left)
    // nor less.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The column only holds the options: Tab goes from one to the next, not
    // to the column, which would show no focus.
    setFocusPolicy(Qt::NoFocus);
    auto* holder = new QWidget;
    if (leastwidth > 0) holder->setMinimumWidth(leastwidth);
    column_ = new QVBoxLayout(holder);
    // The scroll area watches its widget already: its layout requests come
    // to eventFilter too.
    setWidget(holder);
    // The column shows the page behind it, as a panel of the page would.
    viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
}

QSize Toptioncolumn::sizeHint() const {
    const QMargins m = contentsMargins();
    return widget()->sizeHint().expandedTo(widget()->minimumSize()) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize Toptioncolumn::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {sizeHint().width(), widget()->minimumSizeHint().height() + m.top() + m.bottom()};
}

bool Toptioncolumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::Show) {
        // Texts set while the page was hidden (results on a tab not shown)
        // laid nothing out anew: the options are laid out again for them.
        if (QLayout* l = widget()->layout()) {
            l->invalidate();
            l->activate();
        }
        updateGeometry();
    } else if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // New controls and texts (results) change what the options need.
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace stelk
