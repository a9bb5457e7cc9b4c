#include "forms/optioncolumn.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "forms/analysisForm.h"

namespace stelk {

Toptioncolumn::Toptioncolumn(QWidget* graph, int leastwidth)
    : graphstart_(graph ? std::max(graph->sizeHint().width(), 0) : 0) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

bool Toptioncolumn::event(QEvent* event) {
    // The page is the widget whose layout took the column in.
    if (event->type() == QEvent::ParentChange && parentWidget() != page_) {
        if (page_) page_->removeEventFilter(this);
        page_ = parentWidget();
        placed_ = false;
        if (page_) page_->installEventFilter(this);
    }
    return QScrollArea::event(event);
}

QSize Toptioncolumn::sizeHint() const {
    const QMargins m = contentsMargins();
    return widget()->sizeHint().expandedTo(widget()->minimumSize()) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// As tall as the options, with room for the scroll bar under them while
// they are narrowed; as narrow as the page asks.
QSize Toptioncolumn::minimumSizeHint() const {
    const bool narrowed = maximumWidth() < sizeHint().width();
    const int bar = narrowed ? horizontalScrollBar()->sizeHint().height() : 0;
    return {std::min(60, sizeHint().width()), widget()->minimumSizeHint().height() + bar};
}

int Toptioncolumn::allowedwidth(int pagewidth) const {
    if (!page_) return QWIDGETSIZE_MAX;
    const int whole = sizeHint().width();
    // Until the window has its own size (which makes room for the whole
    // column), and at that size and larger, the options show whole,
    // whatever their results need: the graph has what is left.
    const auto* form = qobject_cast<const TanalysisForm*>(window());
    const int own = form ? form->ownsize().width() : 0;
    if (form && (own <= 0 || window()->width() >= own)) return whole;
    int room = pagewidth;
    if (const QLayout* row = page_->layout()) {
        const QMargins m = row->contentsMargins();
        room -= m.left() + m.right() + std::max(row->spacing(), 0);
    }
    // Smaller, the graph keeps at least half its start width (or what it
    // had at the window's own size, if less) before the options give up any
    // of theirs; past that both give way, the options down to two fifths of
    // the page, so that a small window is not all options.
    int keep = graphstart_ / 2;
    if (own > 0) keep = std::min(keep, room + own - window()->width() - whole);
    keep = std::max(keep, 0);
    if (room - whole >= keep) return whole;
    return std::max({std::min(whole, room * 2 / 5), room - keep, 0});
}

void Toptioncolumn::fit() {
    if (!page_) return;
    const int widest = allowedwidth(page_->width());
    if (widest == maximumWidth()) return;
    setMaximumWidth(widest);
    updateGeometry();
}

bool Toptioncolumn::eventFilter(QObject* watched, QEvent* event) {
    // Until the page is first laid out the column asks for its whole width,
    // so that the window's start size makes room for it.
    if (watched == page_ && event->type() == QEvent::Resize) {
        placed_ = true;
        fit();
    } else if (watched == page_ && event->type() == QEvent::Show && placed_) {
        // Texts set while the page was hidden (results on a tab not shown)
        // laid nothing out anew: the options are laid out again for them.
        if (QLayout* l = widget()->layout()) {
            l->invalidate();
            l->activate();
        }
        updateGeometry();
        fit();
    } else if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // New controls and texts (results) change what the options need.
        updateGeometry();
        if (placed_) fit();
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace stelk
