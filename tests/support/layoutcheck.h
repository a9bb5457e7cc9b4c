// What a window shows of its controls. Every visible label, button, check
// box, radio button, group box title, combo box text, edit box text and
// table header caption is at least as wide as its text needs (the text's
// font metrics, with the style's indicator, frame and icon around it), a
// button (a tool button's text too) is as wide as its style draws one for
// its caption wherever it stands, in a layout or placed by hand, and every
// control lies wholly inside what each of its parents shows (a scrolling
// parent may hide it only up or down, never sideways, unless it is a board
// of controls placed by hand that scrolls both ways); no options column (a
// scroll area of controls laid out, not of a graph or table) shows a
// sideways scroll bar, a list of choices shows each of its items whole
// across, and a tab bar shows all its tabs.
//
// Besides: a graph area that has no graph yet is the blank page its graph
// will fill, over its whole place (emptygraphfaults); at the window's own
// size a graph scrolls only where the screen has no room for the window
// to show it whole (croppedgraphs); and a window made small and large
// again has the least size it had (sizeround).
//
// The texts are measured here, not taken from the controls' size hints, so
// that a control a layout squeezes below its text, or a fixed width that
// is too small for a text set later, both show as faults.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "forms/analysisForm.h"
#include "graph/grpaintbox.h"
#include "support/figurecheck.h"
#include "platform/reportview.h"
#include "platform/viewport3d.h"

namespace stelk::test {

// One control that does not show whole, and how.
struct layoutfault {
    std::string control;
    std::string what;
};

// How a fault names its control: its object name and class, and its text.
inline std::string controlname(const QWidget* w, const QString& text) {
    const QString name = w->objectName().isEmpty() ? QString() : w->objectName() + QLatin1Char(' ');
    return (name + QLatin1String(w->metaObject()->className()) + QStringLiteral(" \"") + text.left(40) +
            QLatin1Char('"'))
        .toStdString();
}

// The width of a text as a button, label or box draws it: the widest of
// its lines, a single '&' shown as the underline it stands for.
inline int textwidth(const QWidget* w, const QString& text) {
    return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, text).width();
}

// The width a label's text needs: rich text as its document lays it out
// without wrapping; plain text by the font. A word-wrapped label needs only
// its longest word across (its lines are checked in height instead).
inline int labelneeds(const QLabel* l) {
    const QString text = l->text();
    const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    QTextDocument doc;
    doc.setDefaultFont(l->font());
    doc.setDocumentMargin(0);
    if (rich)
        doc.setHtml(text);
    else
        doc.setPlainText(text);
    if (!l->wordWrap()) return static_cast<int>(std::ceil(doc.idealWidth()));
    int longest = 0;
    const QFontMetrics fm(l->font());
    for (const QString& word : doc.toPlainText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, fm.horizontalAdvance(word));
    return longest;
}

// The room a label gives its text: its contents less margin and indent.
inline int labelroom(const QLabel* l) {
    int indent = l->indent();
    if (indent < 0) indent = l->frameWidth() > 0 ? QFontMetrics(l->font()).horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return l->contentsRect().width() - 2 * l->margin() - indent;
}

inline int iconneeds(const QIcon& icon, QSize size, bool withtext) {
    return icon.isNull() ? 0 : size.width() + (withtext ? 4 : 0);
}

// A push or tool button: its text and icon within its frame.
inline int buttonroom(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (auto* p = qobject_cast<const QPushButton*>(b); p && p->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (qobject_cast<const QPushButton*>(b)) return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    return b->width() - 2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
}

// A check box or radio button: the room right of its indicator.
inline int indicatorroom(const QAbstractButton* b, bool radio) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    return b->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b).width();
}

// The room for the current text of a combo box that is not edited in place.
inline int comboroom(const QComboBox* c) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.currentIcon = c->itemIcon(c->currentIndex());
    opt.iconSize = c->iconSize();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width();
}

// A group box's title (and its check box) inside the box.
inline QRect grouptitle(const QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat()) opt.features |= QStyleOptionFrame::Flat;
    QRect r = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    if (g->isCheckable()) r |= g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, g);
    return r;
}

// The room of a one-line edit box (a spin box's too) for its text.
inline int editroom(const QLineEdit* e) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins m = e->textMargins();
    // The box keeps two pixels between its text and its edges.
    return r.width() - m.left() - m.right() - 4;
}

// Controls that belong to a larger control (a table's editors and corner
// button, the scroll buttons of a tab bar, a scroll bar's arrows) are that
// control's own business.
inline bool partofcontrol(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QScrollBar*>(p))
            return true;
    return false;
}

// Whether a widget is the viewport of an area that scrolls up and down:
// what lies below its fold is in reach, sideways nothing may hide.
inline bool scrollsupanddown(const QWidget* viewport) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport && area->verticalScrollBar()->isVisible();
}

// Whether a widget is the viewport of a board of controls placed by hand
// (a widget without a layout, such as a counter's panels) that scrolls
// sideways: what lies beyond its edge is in reach.
inline bool boardscrollssideways(const QWidget* viewport) {
    auto* area = qobject_cast<const QScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport && area->horizontalScrollBar()->isVisible() && area->widget() &&
           !area->widget()->layout();
}

// The first ancestor that does not show all of w, as a fault text. Past a
// viewport that scrolls up and down only the part of w in its view goes on
// up (none: w is scrolled out of view up or down, which is allowed).
inline std::string clippedby(const QWidget* w, const QWidget* window) {
    QRect r(QPoint(0, 0), w->size());
    for (const QWidget *child = w, *p = w->parentWidget(); p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        const QRect shown = p->rect();
        const bool sideways = (r.left() < shown.left() || r.right() > shown.right()) && !boardscrollssideways(p);
        const bool scrolls = scrollsupanddown(p);
        const bool updown = (r.top() < shown.top() || r.bottom() > shown.bottom()) && !scrolls;
        if (sideways || updown)
            return "cut by " + controlname(p, QString()) + ": at " + std::to_string(r.left()) + "," +
                   std::to_string(r.top()) + " " + std::to_string(r.width()) + " x " + std::to_string(r.height()) +
                   " in " + std::to_string(shown.width()) + " x " + std::to_string(shown.height());
        if (scrolls) {
            r.setTop(std::max(r.top(), shown.top()));
            r.setBottom(std::min(r.bottom(), shown.bottom()));
            if (r.height() <= 0) return {};
        }
        if (boardscrollssideways(p)) {
            r.setLeft(std::max(r.left(), shown.left()));
            r.setRight(std::min(r.right(), shown.right()));
            if (r.width() <= 0) return {};
        }
        if (p == window) break;
    }
    return {};
}

inline std::string narrower(int room, int needs) {
    return "room " + std::to_string(room) + " px for a text of " + std::to_string(needs) + " px";
}

// A scroll area of controls: one that holds no graph, 3D view or table.
inline bool optionscolumn(const QScrollArea* a) {
    const QWidget* inner = a->widget();
    return inner && inner->layout() && inner->findChildren<grpaintbox*>().isEmpty() &&
           inner->findChildren<TViewport3D*>().isEmpty() &&
           inner->findChildren<QAbstractItemView*>().isEmpty() && !qobject_cast<const grpaintbox*>(inner);
}

// The first entry on view that its column cuts, as a fault text (none: all
// whole). An entry is drawn between margins of the style's focus frame
// margin and a pixel, in the cell less its grid line, in the type the
// model gives it.
inline std::string cutentry(const QTableView* t) {
    const QAbstractItemModel* m = t->model();
    const QWidget* view = t->viewport();
    const int top = std::max(0, t->rowAt(0)), left = std::max(0, t->columnAt(0));
    const int bottom = t->rowAt(view->height() - 1) < 0 ? m->rowCount() - 1 : t->rowAt(view->height() - 1);
    const int right = t->columnAt(view->width() - 1) < 0 ? m->columnCount() - 1 : t->columnAt(view->width() - 1);
    const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    const int grid = t->showGrid() ? 1 : 0;
    for (int row = top; row <= bottom; ++row) {
        if (t->isRowHidden(row)) continue;
        for (int col = left; col <= right; ++col) {
            if (t->isColumnHidden(col) || t->columnSpan(row, col) > 1) continue;
            const QModelIndex index = m->index(row, col);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            const QVariant type = index.data(Qt::FontRole);
            const QFontMetrics fm(type.isValid() ? type.value<QFont>().resolve(t->font()) : t->font());
            int needs = 0;
            for (const QString& line : text.split(QLatin1Char('\n'))) needs = std::max(needs, fm.horizontalAdvance(line));
            needs += 2 * margin;
            const int room = t->columnWidth(col) - grid;
            if (needs > room)
                return "entry \"" + text.left(40).toStdString() + "\" (column " + std::to_string(col) + ", row " +
                       std::to_string(row) + ") cut: " + narrower(room, needs);
        }
    }
    return {};
}

// The first caption on view of a table's header that its section cuts, as
// a fault text (none: all whole). A caption is drawn between the style's
// header margins, in the header's font.
inline std::string cutcaption(const QTableView* t, const QHeaderView* h) {
    if (!h->isVisible() || !t->model()) return {};
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const QFontMetrics fm(h->font());
    const int extent = h->orientation() == Qt::Horizontal ? h->viewport()->width() : h->viewport()->height();
    const int first = std::max(0, h->logicalIndexAt(0));
    const int last = h->logicalIndexAt(extent - 1) < 0 ? h->count() - 1 : h->logicalIndexAt(extent - 1);
    for (int i = first; i <= last; ++i) {
        if (h->isSectionHidden(i)) continue;
        const QString text = t->model()->headerData(i, h->orientation(), Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        int needs = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) needs = std::max(needs, fm.horizontalAdvance(line));
        needs += 2 * margin;
        const int room = h->orientation() == Qt::Horizontal ? h->sectionSize(i) : h->width();
        if (needs > room)
            return "header caption \"" + text.left(40).toStdString() + "\" (section " + std::to_string(i) +
                   ") cut: " + narrower(room, needs);
    }
    return {};
}

// Every fault of what the window shows now (its current tab pages).
inline std::vector<layoutfault> layoutfaults(QWidget* window) {
    std::vector<layoutfault> out;
    auto fault = [&](const QWidget* w, const QString& text, const std::string& what) {
        out.push_back({controlname(w, text), what});
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || partofcontrol(w, window)) continue;
        QString text;
        int room = 0, needs = 0;
        bool measured = true;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            if (text.isEmpty()) continue;
            room = labelroom(l);
            needs = labelneeds(l);
            if (l->wordWrap() && l->heightForWidth(l->width()) > l->height())
                fault(w, text, "wrapped lines " + std::to_string(l->heightForWidth(l->width())) + " px high in " +
                                   std::to_string(l->height()) + " px");
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            text = c->text();
            room = indicatorroom(c, false);
            needs = textwidth(c, text) + iconneeds(c->icon(), c->iconSize(), !text.isEmpty());
        } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
            text = r->text();
            room = indicatorroom(r, true);
            needs = textwidth(r, text) + iconneeds(r->icon(), r->iconSize(), !text.isEmpty());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            room = buttonroom(b);
            needs = textwidth(b, text) + iconneeds(b->icon(), b->iconSize(), !text.isEmpty());
            // A tool button shows its picture alone, or its text where it
            // has no picture.
            if (auto* t = qobject_cast<QToolButton*>(b);
                t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !b->icon().isNull())
                needs = iconneeds(b->icon(), b->iconSize(), false);
            // Measured as a layout measures it: a button placed by hand or
            // given a fixed width is as wide as its style draws it for its
            // caption.
            if (const int hint = b->sizeHint().width(); b->width() < hint)
                fault(w, text, "button " + std::to_string(b->width()) + " px wide where its caption asks for " +
                                   std::to_string(hint) + " px");
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            const QRect title = grouptitle(g);
            if (!text.isEmpty() && !g->rect().contains(title))
                fault(w, text, "title " + std::to_string(title.width()) + " px wide from " + std::to_string(title.left()) +
                                   " in a box of " + std::to_string(g->width()));
            measured = false;
        } else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable()) {
            text = c->currentText();
            room = comboroom(c);
            needs = textwidth(c, text) + iconneeds(c->itemIcon(c->currentIndex()), c->iconSize(), !text.isEmpty());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            text = e->displayText();
            room = editroom(e);
            needs = QFontMetrics(e->font()).horizontalAdvance(text);
        } else {
            continue;
        }
        if (measured && needs > room) fault(w, text, narrower(room, needs));
        if (const std::string cut = clippedby(w, window); !cut.empty()) fault(w, text, cut);
    }
    // A report's lines are its table's rows: one wider than its view hides
    // a column of the results.
    for (TreportView* r : window->findChildren<TreportView*>())
        if (r->window() == window && r->isVisible()) {
            const int needs = r->contentwidth() - 2 * r->frameWidth() - 4, room = r->viewport()->width();
            if (needs > room)
                fault(r, r->toPlainText().section(QLatin1Char('\n'), 0, 0),
                      "report lines " + std::to_string(needs) + " px wide in " + std::to_string(room) + " px");
        }
    // A list the user picks from (a list, not a table or tree) is as wide as
    // its widest item: an item cut at the right reads as another choice.
    for (QListView* l : window->findChildren<QListView*>())
        if (l->window() == window && l->isVisible() && l->model() && !partofcontrol(l, window)) {
            const int room = l->viewport()->width();
            for (int i = 0; i < l->model()->rowCount(l->rootIndex()); ++i) {
                const QModelIndex index = l->model()->index(i, l->modelColumn(), l->rootIndex());
                const int needs = l->sizeHintForIndex(index).width();
                if (needs > room) {
                    fault(l, index.data().toString(), "item " + narrower(room, needs));
                    break;
                }
            }
        }
    // A table shows each entry on view whole across: a number cut to "2.…"
    // reads as another number, a name cut as another name. One fault per
    // table names the first entry cut.
    for (QTableView* t : window->findChildren<QTableView*>())
        if (t->window() == window && t->isVisible() && t->model() && !partofcontrol(t, window))
            for (const std::string& cut : {cutentry(t), cutcaption(t, t->horizontalHeader()), cutcaption(t, t->verticalHeader())})
                if (!cut.empty()) fault(t, QString(), cut);
    // A tab bar shows every page's tab whole: a tab scrolled out of view or
    // cut at the edge hides a page of the results. A window as wide as a
    // usual screen (1280 pixels), or as its own screen if smaller, offers
    // cannot grow for its tabs, nor hold tabs wider than that with the
    // window's edges around them (40 pixels); there the bar may scroll.
    const int room = screenroom(window->screen()).width();
    const bool cangrow = window->width() < room;
    for (QTabBar* t : window->findChildren<QTabBar*>())
        if (cangrow && t->window() == window && t->isVisible() && t->count() > 0) {
            const QRect all = t->tabRect(0).united(t->tabRect(t->count() - 1));
            if ((all.left() < 0 || all.right() >= t->width()) && all.width() + 40 <= room)
                fault(t, t->tabText(t->count() - 1),
                      "tabs " + std::to_string(all.width()) + " px wide in a bar of " + std::to_string(t->width()));
        }
    for (QScrollArea* a : window->findChildren<QScrollArea*>())
        if (a->window() == window && a->isVisible() && optionscolumn(a) && a->horizontalScrollBar()->isVisible())
            fault(a, QString(), "options column scrolls sideways: " + std::to_string(a->viewport()->width()) +
                                    " px shown of " + std::to_string(a->widget()->width()));
    return out;
}

// The scroll area a graph stands in (a paint box in its viewport, or a
// place of its own that holds the box), or nullptr.
inline const QAbstractScrollArea* graphscroll(const grpaintbox* box) {
    for (const QWidget* p = box->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) return area;
        if (p->isWindow()) break;
    }
    return nullptr;
}

// At the window's own size: every graph on view shows whole, unless the
// screen has no room for the window to show it (the window as wide, or as
// tall, as the screen's room lets it be). A graph scrolled at its window's
// own size shows a part of a figure that would fit.
inline std::vector<layoutfault> croppedgraphs(QWidget* window) {
    std::vector<layoutfault> out;
    const QSize room = screenroom(window->screen());
    for (grpaintbox* box : window->findChildren<grpaintbox*>()) {
        if (box->window() != window || !box->isVisible()) continue;
        const QAbstractScrollArea* area = graphscroll(box);
        if (!area) continue;
        const bool across = area->horizontalScrollBar()->isVisible() && window->width() < room.width();
        const bool down = area->verticalScrollBar()->isVisible() && window->height() < room.height();
        if (across || down)
            out.push_back({controlname(box, QString()),
                           std::string("graph scrolls ") + (across ? "sideways" : "up and down") + " at the window's own size " +
                               std::to_string(window->width()) + " x " + std::to_string(window->height()) +
                               " on a screen with room for " + std::to_string(room.width()) + " x " +
                               std::to_string(room.height())});
    }
    return out;
}

// Every graph area on view that has no graph yet is the blank page its
// graph will fill, over all of the box (none of the window's ground shows
// around a page of the graph's start size).
inline std::vector<layoutfault> emptygraphfaults(QWidget* window) {
    std::vector<layoutfault> out;
    for (grpaintbox* box : window->findChildren<grpaintbox*>()) {
        if (box->window() != window || !box->isVisible() || box->grc()) continue;
        const QImage shown = box->grab().toImage();
        int other = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if ((shown.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) ++other;
        if (other > 0)
            out.push_back({controlname(box, QString()), "empty graph area " + std::to_string(box->width()) + " x " +
                                                            std::to_string(box->height()) + " is not blank in " +
                                                            std::to_string(other) + " pixels"});
    }
    return out;
}

// A window's least size: what its layout holds it to, or what it asks.
inline QSize leastsize(const QWidget* window) { return window->minimumSize().expandedTo(window->minimumSizeHint()); }

// A window's round of sizes: its own size, 130 % of it, 500 x 380 (or its
// least size, where that is larger) and its own size again. `atsize` checks
// what it shows at each ("default", "130 %", "small", "back"); the faults
// returned are the window's least size grown by the round (a window that,
// once made larger, cannot be made small again). The window gets its own
// size back.
inline std::vector<layoutfault> sizeround(QWidget* window, const std::function<void(const char* label)>& atsize) {
    const QSize own = window->size();
    const QSize least = leastsize(window);
    for (const auto& [size, label] : {std::pair{own, "default"}, std::pair{own * 1.3, "130 %"},
                                      std::pair{QSize(500, 380), "small"}, std::pair{own, "back"}}) {
        resizewindow(window, size);
        atsize(label);
    }
    resizewindow(window, own);
    const QSize after = leastsize(window);
    if (after.width() > least.width() || after.height() > least.height())
        return {{controlname(window, window->windowTitle()),
                 "least size grew from " + std::to_string(least.width()) + " x " + std::to_string(least.height()) +
                     " to " + std::to_string(after.width()) + " x " + std::to_string(after.height()) +
                     " once made larger"}};
    return {};
}

inline std::string describe(const std::vector<layoutfault>& faults) {
    std::string s;
    for (const layoutfault& f : faults) s += "  " + f.control + ": " + f.what + "\n";
    return s;
}

}  // namespace stelk::test
