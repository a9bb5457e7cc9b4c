#include "forms/graphplace.h"

#include <QFontMetricsF>
#include <QLayout>
#include <algorithm>
#include <cmath>

#include "graph/grlegend.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"

namespace stelk {

namespace {

// The scroll area that holds a paint box: as large as the box's start size
// asks, as small as a scroll bar's room, and never framed, so that a graph
// that needs no scrolling looks as it did.
class graphplace final : public QScrollArea {
public:
    explicit graphplace(grpaintbox* box) : start_(box->sizeHint()) {
        setObjectName(box->objectName() + QStringLiteral("Place"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The box's start size (its own hint follows its bitmap).
    QSize sizeHint() const override { return start_; }
    QSize minimumSizeHint() const override { return {60, 60}; }

private:
    QSize start_;
};

QFontMetricsF leastmetrics() {
    QFont font;
    font.setPixelSize(static_cast<int>(std::lround(leastfontsize)));
    return QFontMetricsF(font);
}

double longestname(const QFontMetricsF& fm, const QStringList& names) {
    double most = 0;
    for (const QString& name : names) most = std::max(most, fm.horizontalAdvance(name));
    return most;
}

// The room a legend of these names needs: its entries in columns of at
// most eight, each a swatch and its whole name.
QSize legendroom(const QStringList& names) {
    if (names.isEmpty()) return {0, 0};
    const QFontMetricsF fm = leastmetrics();
    const auto count = names.size();
    const auto columns = (count + 7) / 8;
    const auto rows = (count + columns - 1) / columns;
    // A swatch and the gaps beside it; a gap under the last row.
    const double width = columns * (longestname(fm, names) + 24);
    const double height = rows * legendpitch(fm) + 10;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

}  // namespace

QSize leastsizefornames(const QStringList& stacked, const QStringList& sidebyside, const QStringList& legend,
                        QSize plot) {
    const QFontMetricsF fm = leastmetrics();
    const double line = fm.lineSpacing();
    const QSize key = legendroom(legend);
    const double width = std::max<double>(plot.width() + sidebyside.size() * line + longestname(fm, stacked), key.width());
    const double height = plot.height() + stacked.size() * line + longestname(fm, sidebyside) + key.height();
    // Tens of thousands of names would ask for a bitmap of gigabytes that
    // takes seconds to clear at each draw; beyond the largest box the
    // graph thins its names as it does on a small box, and says how many
    // it left out.
    return {static_cast<int>(std::ceil(std::min<double>(width, largestnamebox))),
            static_cast<int>(std::ceil(std::min<double>(height, largestnamebox)))};
}

void keepleastsize(grpaintbox* box, QSize least) {
    auto* place = dynamic_cast<graphplace*>(box->parentWidget() ? box->parentWidget()->parentWidget() : nullptr);
    if (!place) {
        if (least.width() <= 0 && least.height() <= 0) return;
        QWidget* page = box->parentWidget();
        QLayout* layout = page ? page->layout() : nullptr;
        if (!layout) return;
        place = new graphplace(box);
        // The layout hands back the box's old item, and with it its
        // ownership; the box's stretch stays with its place.
        delete layout->replaceWidget(box, place);
        place->setWidget(box);
        place->show();
    }
    box->setMinimumSize(std::max(least.width(), 0), std::max(least.height(), 0));
}

}  // namespace stelk
