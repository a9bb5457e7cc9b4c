#include "forms/analysisForm.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "forms/backgroundTask.h"
#include "graph/grpaintbox.h"
#include "numlib/distprogress.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/reportview.h"
#include "platform/stallwatch.h"
#include "platform/viewport3d.h"
#include "platform/windowkeys.h"

namespace stelk {

TanalysisForm::TanalysisForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : QWidget(owner, Qt::Window), helppage_(helppage) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    resize(size);

    auto* outer = new QVBoxLayout(this);
    Layout1 = new QWidget(this);
    Layout1->setObjectName("Layout1");
    content_ = new QVBoxLayout(Layout1);
    content_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Layout1, 1);

    auto* bottom = bottom_ = new QHBoxLayout;
    auto button = [&](QPushButton*& b, const char* text, const char* name) {
        b = new QPushButton(text, this);
        b->setObjectName(name);
        bottom->addWidget(b);
    };
    button(closeButton, "Close", "closeButton");
    button(copyButton, "Copy", "copyButton");
    button(printButton, "Print", "printButton");
    button(helpButton, "Help", "helpButton");
    TMSFNCProgressBar1 = new QProgressBar(this);
    TMSFNCProgressBar1->setObjectName("TMSFNCProgressBar1");
    TMSFNCProgressBar1->setRange(0, 100);
    TMSFNCProgressBar1->setFormat("%p%");
    TMSFNCProgressBar1->setVisible(false);
    // The bar and Stop come and go with a computation: they take room the
    // row keeps for them, so that a computation never makes the window's
    // least size grow (a window grown by it stays so when it ends).
    TMSFNCProgressBar1->setMinimumWidth(1);
    new TstallWatch(TMSFNCProgressBar1);
    bottom->addWidget(TMSFNCProgressBar1, 1);
    button(stopButton, "Stop", "stopButton");
    for (QWidget* w : {static_cast<QWidget*>(TMSFNCProgressBar1), static_cast<QWidget*>(stopButton)}) {
        QSizePolicy kept = w->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        w->setSizePolicy(kept);
    }
    stopButton->setVisible(false);
    // A window without a page of its own in the manual has no Help button:
    // one that opened nothing would only puzzle.
    if (helppage.isEmpty()) helpButton->setVisible(false);
    setbuttonrow({closeButton, copyButton, printButton, helpButton, stopButton});
    bottom->addStretch();
    outer->addLayout(bottom);
    // Esc stops only while there is something to stop, so that it keeps
    // its ordinary meaning in the window's controls otherwise.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);

    connect(closeButton, &QPushButton::clicked, this, &TanalysisForm::closeButtonClick);
    connect(copyButton, &QPushButton::clicked, this, &TanalysisForm::copyButtonClick);
    connect(printButton, &QPushButton::clicked, this, &TanalysisForm::printButtonClick);
    connect(helpButton, &QPushButton::clicked, this, &TanalysisForm::helpButtonClick);
    connect(stopButton, &QPushButton::clicked, this, &TanalysisForm::stopButtonClick);
    connect(escape_, &QShortcut::activated, this, &TanalysisForm::stopButtonClick);
}

TanalysisForm::~TanalysisForm() {
    if (stop_) stop_->request();
}

namespace {

// The first widget of type W that the window shows: on the current page of
// its tabs, and in the window itself rather than in a window it opened (a
// help window, an advice pop-up).
template <class W>
W* shownOutput(const QWidget* window) {
    for (W* w : window->findChildren<W*>())
        if (w->window() == window && w->isVisibleTo(window)) return w;
    return nullptr;
}

}  // namespace

QWidget* TanalysisForm::currentOutput() const {
    if (auto* grid = shownOutput<QTableWidget>(this)) return grid;
    if (auto* report = shownOutput<TreportView>(this)) return report;
    if (auto* box = shownOutput<grpaintbox>(this)) return box;
    // 3D views are copied as a snapshot.
    return shownOutput<TViewport3D>(this);
}

void TanalysisForm::copyButtonClick() {
    QWidget* out = currentOutput();
    QClipboard* cb = QGuiApplication::clipboard();
    if (!out || !cb) return;
    // Item grids and virtual grids alike: the text of every cell.
    if (auto* grid = qobject_cast<QTableView*>(out))
        cb->setText(gridtotext(grid->model()));
    else if (auto* report = qobject_cast<TreportView*>(out))
        cb->setText(htmltotext(report->report()));
    else if (auto* box = qobject_cast<grpaintbox*>(out))
        box->copytoclipboard();
    else if (auto* view = qobject_cast<TViewport3D*>(out)) {
        // A view of many objects may take seconds to paint: Stop leaves
        // the clipboard as it was.
        QImage picture;
        if (runwithprogress(this, QStringLiteral("Copying the picture"), [&] { picture = view->picture(); }))
            cb->setImage(picture);
    }
}

void TanalysisForm::printButtonClick() {
    if (mainForm) mainForm->printform(Layout1);
}

void TanalysisForm::helpButtonClick() {
    // The help window belongs to this window and closes with it.
    auto* help = new ThelpForm(this);
    help->execute(helppage_);
}

void TanalysisForm::closeButtonClick() { close(); }

void TanalysisForm::stopButtonClick() {
    if (!stop_) return;
    stop_->request();
    // Taken: the button waits for the computation to unwind.
    stopButton->setEnabled(false);
}

QProgressBar* TanalysisForm::makeBusyIndicator() {
    auto* b = new QProgressBar(this);
    b->setObjectName("AniIndicator1");
    b->setRange(0, 0);
    b->setTextVisible(false);
    b->setMaximumWidth(120);
    b->setMinimumWidth(1);
    b->setVisible(false);
    bottom_->addWidget(b);
    return b;
}

namespace {

// The controls a busy state disabled. A control that had the focus loses
// it as it is disabled (to the next one, often Close): the focus goes back
// to it when the controls are enabled again, unless the user has put it
// elsewhere meanwhile.
struct Tdisabled {
    std::vector<QPointer<QWidget>> controls;
    QPointer<QWidget> focus, movedto;
};

// Enabled again unless they are gone.
void enableall(const Tdisabled& disabled) {
    for (const QPointer<QWidget>& w : disabled.controls)
        if (w) w->setEnabled(true);
    if (disabled.focus && disabled.focus->isEnabled() && disabled.focus->window()->focusWidget() == disabled.movedto)
        disabled.focus->setFocus(Qt::OtherFocusReason);
}

Tdisabled disableall(QWidget* window, const std::vector<QWidget*>& controls) {
    Tdisabled d;
    d.focus = window->focusWidget();
    for (QWidget* w : controls) w->setEnabled(false);
    d.controls.assign(controls.begin(), controls.end());
    d.movedto = window->focusWidget();
    if (d.movedto == d.focus) d.focus = nullptr;
    return d;
}

}  // namespace

bool TanalysisForm::runbusy(const std::function<void(const BusyProgress&)>& work, std::vector<QWidget*> controls) {
    auto request = std::make_shared<StopRequest>();
    struct Busy {
        TanalysisForm& form;
        Tdisabled controls;
        // A computation of this window that was running when this one
        // started (from an event its loop let in) answers Stop again after.
        std::shared_ptr<StopRequest> outer;
        Busy(TanalysisForm& f, const std::vector<QWidget*>& c, std::shared_ptr<StopRequest> r)
            : form(f), controls(disableall(&f, c)), outer(std::exchange(f.stop_, std::move(r))) {
            form.setBusy(true);
            form.TMSFNCProgressBar1->setValue(0);
        }
        ~Busy() {
            enableall(controls);
            form.stop_ = outer;
            form.setBusy(outer != nullptr);
            form.settlefocus();
        }
    } busy(*this, controls, request);
    const StopScope scope(request);
    const BusyProgress progress = [this, request](int percent) {
        checkstop(*request);
        if (percent > 0) TMSFNCProgressBar1->setValue(percent);
        letEventLoopRun();
        // Stop, Esc, Close or the main window may have asked to stop while
        // the events ran.
        checkstop(*request);
    };
    try {
        progress(0);
        work(progress);
        regrow();
        // The caller fills its tables once the work is done: the window
        // looks again when it has.
        QMetaObject::invokeMethod(this, [self = QPointer<TanalysisForm>(this)] {
            if (self) self->regrow();
        }, Qt::QueuedConnection);
        return true;
    } catch (const ComputationStopped&) {
    } catch (const std::exception& e) {
        const QString text = errortext(e);
        if (!text.isEmpty()) showError(text);
    }
    return false;
}

void TanalysisForm::startbackground(std::function<void(const BusyProgress&)> work, std::function<void()> finish,
                                    std::vector<QWidget*> controls) {
    auto request = std::make_shared<StopRequest>();
    stop_ = request;
    setBusy(true);
    TMSFNCProgressBar1->setValue(0);
    auto disabled = disableall(this, controls);
    auto stopped = std::make_shared<bool>(false);
    runbackground(
        this,
        [work = std::move(work), progress = backgroundprogress(TMSFNCProgressBar1, request), request, stopped] {
            // Work that checks for a stop on its own (checkstop) sees this
            // computation's request too.
            const StopScope scope(request);
            // The rows of a distance matrix are progress points too: a
            // matrix of many rows hears Stop as it is made. (Work on the
            // interface thread sets no such tick: it would let the events
            // run in the middle of a loop shared with other cores.)
            const DistanceProgress rows([&progress](double) { progress(-1); });
            try {
                work(progress);
            } catch (const ComputationStopped&) {
                *stopped = true;
            }
        },
        [this, disabled, stopped, request, finish = std::move(finish)](const QString& error) {
            if (stop_ == request) stop_.reset();
            enableall(disabled);
            setBusy(stop_ != nullptr);
            settlefocus();
            // A stopped computation, or one whose window was closed, leaves
            // what the window showed before.
            if (!*stopped && !closing_) {
                if (!error.isEmpty())
                    showError(error);
                else if (finish) {
                    finish();
                    regrow();
                }
            }
            if (auto again = std::exchange(restart_, nullptr); again && !closing_ && !processing) again();
        });
}

void TanalysisForm::restartbackground(std::function<void()> again) {
    if (!stop_) return;
    restart_ = std::move(again);
    stopButtonClick();
}

void TanalysisForm::setBusy(bool busy) {
    processing = busy;
    // Close stays offered: it asks the computation to stop and the window
    // goes once the computation has unwound (closeEvent).
    TMSFNCProgressBar1->setVisible(busy);
    // Only a computation that listens to its request offers Stop.
    const bool stoppable = busy && stop_ != nullptr;
    stopButton->setVisible(stoppable);
    stopButton->setEnabled(stoppable);
    escape_->setEnabled(stoppable);
    if (!busy && closing_) deleteLater();
}

QSize screenroom(const QScreen* screen) {
    const QSize usual(1280 - 16, 800 - 48);
    if (!screen || screen->availableSize().isEmpty()) return usual;
    return usual.boundedTo(screen->availableSize() - QSize(16, 48));
}

namespace {

// How much wider the window's content on view asks to be: a tab widget
// asks for little of its tab bar's width once the bar may scroll, and a
// result table for none of its columns, so a window of many pages would
// open with tabs out of view and a table of a few columns with some cut
// off. A table counts only where the room would show it whole.
int missingwidth(QWidget* window, int room) {
    int missing = 0;
    for (QTabBar* bar : window->findChildren<QTabBar*>())
        if (bar->window() == window && bar->isVisible() && bar->count() > 0)
            missing = std::max(missing, bar->sizeHint().width() - bar->width());
    for (QTableView* table : window->findChildren<QTableView*>()) {
        if (table->window() != window || !table->isVisible() || !table->model()) continue;
        const QScrollBar* down = table->verticalScrollBar();
        const int needs = table->horizontalHeader()->length() + (table->verticalHeader()->isVisible() ? table->verticalHeader()->width() : 0) +
                          2 * table->frameWidth() + (down && down->isVisible() ? down->width() : 0);
        const int short_ = needs - table->width();
        if (short_ > 0 && window->width() + short_ <= room) missing = std::max(missing, short_);
    }
    return missing;
}

// Whether a page holds what missingwidth measures: a table or a tab bar.
bool holdsmeasured(const QWidget* page) {
    return !page->findChildren<QTableView*>().isEmpty() || !page->findChildren<QTabBar*>().isEmpty();
}

// What missingwidth finds on view and on every page of the tab widgets
// within `within` that is not on view, nested pages included: a table or
// the tabs of a page the user turns to later must show whole as well. Each
// such page is put on view for its measure, the tab widget keeping its
// signals to itself (the window never hears of a page change), and the
// page that was current is put back.
int missingonpages(QWidget* window, QWidget* within, int room) {
    int missing = missingwidth(window, room);
    std::vector<QTabWidget*> outer;
    for (QTabWidget* t : within->findChildren<QTabWidget*>()) {
        if (t->window() != window || !t->isVisible()) continue;
        bool nested = false;
        for (QWidget* p = t->parentWidget(); p && p != within; p = p->parentWidget())
            if (qobject_cast<QTabWidget*>(p)) nested = true;
        if (!nested) outer.push_back(t);
    }
    for (QTabWidget* tabs : outer) {
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->widget(i);
            if (i == was || !tabs->isTabEnabled(i) || !tabs->isTabVisible(i) || !holdsmeasured(page)) continue;
            {
                const QSignalBlocker quiet(tabs);
                tabs->setCurrentIndex(i);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            missing = std::max(missing, missingonpages(window, page, room));
        }
        if (tabs->currentIndex() != was) {
            const QSignalBlocker quiet(tabs);
            tabs->setCurrentIndex(was);
        }
        // Nested tab widgets on the current page.
        if (QWidget* page = tabs->currentWidget()) missing = std::max(missing, missingonpages(window, page, room));
    }
    return missing;
}

// Whether a graph's scroll area is out of view only because its tab is
// not chosen (rather than hidden by its window, or in a window not shown).
bool onpageoffview(const QWidget* window, const QWidget* area) {
    bool offview = false;
    for (const QWidget* w = area; w && w != window; w = w->parentWidget()) {
        if (!w->isHidden()) continue;
        const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
        if (!stack || stack->currentWidget() == w) return false;
        offview = true;
    }
    return offview && window->isVisible();
}

// A page whose tab is not chosen keeps the geometry it had when last on
// view, or none: what stands on it is laid out as it will be once chosen
// (the room of the page on view), without showing it, so that a graph's
// place there has the size it will have on view: until then it has the
// room of another window size, or none, and what its graph lacks cannot
// be told. Layouts of widgets on view are left alone.
void layoutoffview(QWidget* window, QScrollArea* area) {
    std::vector<QWidget*> chain;
    for (QWidget* w = area->parentWidget(); w && w != window; w = w->parentWidget()) chain.push_back(w);
    for (auto up = chain.rbegin(); up != chain.rend(); ++up) {
        QWidget* w = *up;
        if (w->isVisible()) continue;
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()); stack && stack->currentWidget() != w)
            w->setGeometry(stack->currentWidget() ? stack->currentWidget()->geometry() : stack->contentsRect());
        if (QLayout* l = w->layout()) {
            l->invalidate();
            l->activate();
        }
    }
    // A canvas that its window sizes after its view (as wide as the view,
    // or as its columns need where that is more) is sized for the view's
    // new room, as it would be when shown: one sized for the room the view
    // had before asks for that room.
    if (!area->widgetResizable()) {
        QResizeEvent laid(area->size(), area->size());
        QCoreApplication::sendEvent(area, &laid);
        QWidget* view = area->viewport();
        QResizeEvent viewed(view->size(), view->size());
        QCoreApplication::sendEvent(view, &viewed);
    }
}

// What a graph's scroll area asks for to show its graph whole: the least
// size its paint box keeps (a box that fills its place), or the canvas of
// a size of its own, in each direction the area scrolls (a canvas that
// follows its view one way asks nothing there).
QSize graphneed(const QScrollArea* area) {
    const QWidget* held = area->widget();
    QSize need = area->widgetResizable() ? held->minimumSize() : held->size();
    if (area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) need.setWidth(0);
    if (area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) need.setHeight(0);
    return need;
}

// How much larger than its room the area asks to be for `need`. Where the
// window cannot grow by what one direction asks (`free`: what the screen's
// room leaves it), the graph scrolls that way and the scroll bar takes
// from the other direction too.
QSize graphshortfall(const QScrollArea* area, QSize need, QSize free) {
    const int frame = 2 * area->frameWidth();
    const QSize has = area->size() - QSize(frame, frame);
    const int hbar = area->horizontalScrollBar()->sizeHint().height();
    const int vbar = area->verticalScrollBar()->sizeHint().width();
    int across = need.width() - has.width(), down = need.height() - has.height();
    // Either bar may bring on the other: twice covers both orders.
    for (int turn = 0; turn < 2; ++turn) {
        if (across > free.width() && need.height() > 0) down = need.height() + hbar - has.height();
        if (down > free.height() && need.width() > 0) across = need.width() + vbar - has.width();
    }
    return {std::max(0, across), std::max(0, down)};
}

// The window grows where a graph on view, or on a page not on view, asks
// for more room than its place has (a least size for its labels or
// names, a canvas wider than its view), within a usual screen. A graph
// scrolls only where the screen has no more room. True when it grew.
bool fitgraphs(QWidget* window) {
    const QSize most = window->size().expandedTo(screenroom(window->screen()));
    const QSize free = most - window->size();
    if (free.width() <= 0 && free.height() <= 0) return false;
    QSize grow(0, 0);
    for (QScrollArea* area : window->findChildren<QScrollArea*>()) {
        if (area->window() != window || !area->widget() || !area->findChild<grpaintbox*>()) continue;
        // A box that fills its place whatever its size asks for nothing.
        if (graphneed(area).isNull()) continue;
        if (!area->isVisible()) {
            if (!onpageoffview(window, area)) continue;
            layoutoffview(window, area);
        }
        grow = grow.expandedTo(graphshortfall(area, graphneed(area), free));
    }
    grow = grow.boundedTo(free);
    if (grow.isNull()) return false;
    window->resize(window->size() + grow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return true;
}

// Once shown (its content laid out) the window grows until its tabs and
// tables show whole, on view and on the pages not on view, and then until
// its graphs do (fitgraphs), within a usual screen. True when it grew.
bool fitcontent(QWidget* window) {
    const int most = std::max(window->width(), screenroom(window->screen()).width());
    bool grew = false;
    QWidget* focus = window->focusWidget();
    // Content that shares the window's width with other columns gets only
    // its part of what the window grows: a few rounds, while it still grows.
    for (int round = 0; round < 4 && window->width() < most; ++round) {
        const int missing = missingonpages(window, window, most);
        if (missing <= 0) break;
        window->resize(std::min(window->width() + missing, most), window->height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        grew = true;
    }
    // A page put on view for its measure may have taken the focus along.
    if (focus && window->focusWidget() != focus && focus->isVisible()) focus->setFocus();
    return fitgraphs(window) || grew;
}

}  // namespace

void TanalysisForm::setVisible(bool visible) {
    if (visible && closing_) return;
    const bool first = visible && ownsize_.isEmpty();
    if (first) fitstartsize();
    QWidget::setVisible(visible);
    if (first && fitcontent(this)) ownsize_ = size();
    // The window opens ready for the keyboard: the options first, the
    // buttons below them last.
    if (first) {
        focusfirstoption(this);
        placedfocus_ = focusWidget();
    }
}

void TanalysisForm::settlefocus() {
    // A window that computes as it opens shows with the controls of the
    // computation disabled, and the focus on what was left: once they are
    // enabled it goes to the first option, unless the user has moved it.
    if (!placedfocus_ || focusWidget() != placedfocus_) return;
    focusfirstoption(this);
    placedfocus_ = focusWidget();
}

namespace {

// Every tab of a window's tab bars stays on view at any size the window
// can take, where a usual screen's width holds them all: the bar does not
// hide pages behind its arrows, and the window's least width holds its
// tabs. A bar of more tabs than that scrolls.
void keeptabswhole(QWidget* window, int room) {
    for (QTabBar* bar : window->findChildren<QTabBar*>()) {
        if (bar->window() != window) continue;
        int all = 0;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i)) all += bar->tabRect(i).width();
        const bool fits = all + 40 <= room;
        if (fits) bar->setElideMode(Qt::ElideNone);
        bar->setUsesScrollButtons(!fits);
    }
}

}  // namespace

void TanalysisForm::fitstartsize() {
    keeptabswhole(this, screenroom(screen()).width());
    // What the controls added since the last layout pass need.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* l = layout()) l->activate();
    const QSize room = screenroom(screen());
    const QSize wanted = size().expandedTo(sizeHint().boundedTo(room));
    if (wanted != size()) resize(wanted);
    ownsize_ = size();
}

void TanalysisForm::regrow() {
    // A size the user chose is left alone; a window that its least size
    // made larger (a result wider than its room) is still at its own size.
    if (!isVisible() || ownsize_.isEmpty() || size() != ownsize_.expandedTo(minimumSize())) return;
    fitstartsize();
    const bool grew = fitcontent(this);
    if (grew) ownsize_ = size();
}

bool TanalysisForm::focusNextPrevChild(bool next) {
    buttonrowlast(this);
    return QWidget::focusNextPrevChild(next);
}

void TanalysisForm::closeEvent(QCloseEvent* e) {
    if (processing) {
        // The computation is asked to stop; the window hides now, but a loop
        // of its computation may still be on the stack below this event, or
        // its finishing step on its way, and read the window: it is
        // destroyed when the busy state ends (or with its owner).
        if (stop_) stop_->request();
        closing_ = true;
        setAttribute(Qt::WA_DeleteOnClose, false);
        // Not to be found again by the menu as an open window of its kind.
        setProperty(closingProperty, true);
    } else if (testAttribute(Qt::WA_DeleteOnClose)) {
        // Destroyed once the events run again: a command given before then
        // (from a loop that lets the events in, or the next step of a
        // script) opens a window of its own instead of computing in this
        // one, which would be destroyed under its computation.
        setProperty(closingProperty, true);
    }
    e->accept();
}

QTableWidget* makeResultGrid(const char* name, QWidget* parent) {
    auto* g = new QTableWidget(parent);
    g->setObjectName(name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setDefaultSectionSize(100);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing to pick or type in: Tab goes on to the next control.
    g->setTabKeyNavigation(false);
    return g;
}

void setgridsize(QTableWidget* grid, int cols, int rows) {
    grid->setColumnCount(cols);
    grid->setRowCount(rows);
}

namespace {

// The metrics of the fonts grids were last filled in (plain and bold),
// kept so that their glyph advances are not looked up again for every cell.
const QFontMetricsF& gridadvances(const QFont& font) {
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
    };
    // Never destroyed: fonts must not outlive the application's font cache.
    static auto* kept = new std::vector<Entry>;
    for (const Entry& e : *kept)
        if (e.font == font) return e.metrics;
    if (kept->size() >= 4) kept->erase(kept->begin());
    kept->push_back({font, QFontMetricsF(font)});
    return kept->back().metrics;
}

}  // namespace

namespace {

// Grid properties: row 0 or column 0 holds values, not captions.
constexpr const char* plainrow = "stelkPlainRow";
constexpr const char* plaincolumn = "stelkPlainColumn";

}  // namespace

void setgridcaptions(QTableWidget* grid, bool rowzero, bool columnzero) {
    grid->setProperty(plainrow, !rowzero);
    grid->setProperty(plaincolumn, !columnzero);
}

void setgridcell(QTableWidget* grid, int col, int row, const QString& text) {
    QTableWidgetItem* it = grid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        grid->setItem(row, col, it);
    }
    it->setText(text);
    // Headers in row 0 and column 0 are shown in bold, like fixed cells,
    // unless the grid holds values there.
    if (row == 0 || col == 0) {
        QFont f = it->font();
        f.setBold((row == 0 && !grid->property(plainrow).toBool()) || (col == 0 && !grid->property(plaincolumn).toBool()));
        it->setFont(f);
    }
    // No entry is cut, captions nor values: a column widens to its widest
    // entry, measured in the font the grid shows it in.
    QFont shownfont = grid->font();
    shownfont.setBold(it->font().bold());
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int width = grid->columnWidth(col);
    // Shaping a text costs far more than adding up its characters'
    // advances, and a table of a million numbers would spend seconds on it:
    // an entry that fits with two pixels to spare for kerning and rounding
    // needs no exact measure. Only Latin letters, digits and signs: other
    // scripts change their glyphs' forms in context.
    if (text.size() < width) {
        const QFontMetricsF& advances = gridadvances(shownfont);
        double bound = 2 * margin + 8 + 2;
        bool latin = true;
        for (QChar ch : text) {
            if (ch.unicode() >= 0x0250) {
                latin = false;
                break;
            }
            bound += advances.horizontalAdvance(ch);
        }
        if (latin && bound <= width) return;
    }
    const int need = QFontMetrics(shownfont).horizontalAdvance(text) + 2 * margin + 8;
    if (need > width) grid->setColumnWidth(col, need);
}

QString gridcell(const QTableWidget* grid, int col, int row) {
    const QTableWidgetItem* it = grid->item(row, col);
    return it ? it->text() : QString();
}

void setgridfill(QTableWidget* grid, int col, int row, unsigned argb) {
    QTableWidgetItem* it = grid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        grid->setItem(row, col, it);
    }
    it->setBackground(QColor::fromRgba(argb));
}

unsigned gridfill(const QTableWidget* grid, int col, int row) {
    const QTableWidgetItem* it = grid->item(row, col);
    if (!it || it->background().style() == Qt::NoBrush) return 0;
    return it->background().color().rgba();
}

}  // namespace stelk
