#include "forms/graphplace.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLayout>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

#include "graph/grlegend.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grrepel.h"
#include "graph/grscale.h"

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

namespace {

graphplace* placeof(grpaintbox* box) {
    return dynamic_cast<graphplace*>(box->parentWidget() ? box->parentWidget()->parentWidget() : nullptr);
}

}  // namespace

void keepleastsize(grpaintbox* box, QSize least) {
    auto* place = placeof(box);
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

namespace {

// The room the box has: its place's view where it scrolls, else its own
// size (or the bitmap's before the box was laid out).
QSize roomof(grpaintbox* box) {
    graphplace* place = placeof(box);
    const QSize room = place ? place->viewport()->size() : box->size();
    return !box->isVisible() || room.width() <= 1 || room.height() <= 1 ? box->bitmap().size() : room;
}

// Looks again once the box has taken a new size and drawn its graph there:
// a window laid out after its first plot, or made larger, may leave labels
// out where the first plot found room for all. Below the room the box had
// at its first plot (a window made smaller than its own size), labels may
// be thinned with a note as before.
class labelroomwatch final : public QObject {
public:
    explicit labelroomwatch(grpaintbox* box) : QObject(box), box_(box), own_(roomof(box)) {
        box->installEventFilter(this);
    }
    // The least size the labels asked for, invalid where they asked none.
    QSize kept() const { return kept_; }
    void keep(QSize least) { kept_ = least; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::Resize && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    grcontextP g = box_->grc();
                    const QSize room = roomof(box_);
                    if (g && !g->labelsleftout.empty() && fewlabels(*g) && room.width() >= own_.width() * 9 / 10 &&
                        room.height() >= own_.height() * 9 / 10)
                        keeproomforlabels(box_);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    grpaintbox* box_;
    QSize own_;
    QSize kept_;
    bool pending_ = false;
};

}  // namespace

void keeproomforlabels(grpaintbox* box) {
    grcontextP g = box->grc();
    // Only a box that can scroll (in its place, or in a page's layout that
    // can take one), and only a graph with point labels, which are placed.
    graphplace* place = placeof(box);
    if (!g || !(place || (box->parentWidget() && box->parentWidget()->layout()))) return;
    if (std::none_of(g->grobjects.begin(), g->grobjects.end(),
                     [](const grobject& o) { return o.otyp == otype::Txt && o.visible; }))
        return;
    labelroomwatch* watch = nullptr;
    for (QObject* child : box->children())
        if (auto* w = dynamic_cast<labelroomwatch*>(child)) watch = w;
    if (!watch) watch = new labelroomwatch(box);
    const QSize room = roomof(box);
    QImage& bitmap = box->bitmap();
    const QSize shown = bitmap.size();
    auto leavesout = [&](QSize size) {
        if (bitmap.size() != size) {
            bitmap = makegraphbitmap(size.width(), size.height());
            setscale(*g);
            drawgraph(*g);
        }
        // Only a graph of a few dozen labels: on one of hundreds a name
        // left out is thinning, not a name the reader looks for.
        return !g->labelsleftout.empty() && fewlabels(*g);
    };
    // Twice the room first, then halving the step between the largest size
    // that leaves labels out and the least that does not: four renders
    // find it to a tenth, where trying each tenth in turn could take ten.
    QSize least;
    if (leavesout(room) && !leavesout(room * 2)) {
        int fails = 10, serves = 20;
        while (serves - fails > 1) {
            const int tenths = (fails + serves) / 2;
            (leavesout(room * (tenths / 10.0)) ? fails : serves) = tenths;
        }
        least = room * (serves / 10.0);
    }
    if (bitmap.size() != shown) {
        bitmap = makegraphbitmap(shown.width(), shown.height());
        setscale(*g);
        drawgraph(*g);
    }
    // The least size its labels asked for before is given up where the
    // room serves them again; one its window keeps for other names stays.
    if (least.isValid() || watch->kept().isValid()) keepleastsize(box, least.isValid() ? least : QSize());
    watch->keep(least);
}

}  // namespace stelk
