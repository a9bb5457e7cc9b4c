#include "platform/windowkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace stelk {

namespace {

// The place of a button in its row, as a property of the button.
constexpr const char* rowplace = "stelkButtonRow";

// Controls that Tab can reach in the window as it will show.
bool reachable(const QWidget* w, const QWidget* window) {
    return w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The window's widgets in Tab order (hidden ones and those without focus
// included).
std::vector<QWidget*> tabchain(QWidget* window) {
    std::vector<QWidget*> out;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) out.push_back(w);
    return out;
}

QPushButton* defaultbutton(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->isDefault() && b->window() == window && b->isVisible() && b->isEnabled()) return b;
    return nullptr;
}

class TwindowKeys : public QObject {
public:
    TwindowKeys(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("stelkWindowKeys"));
    }
    // A window that works as a dialog, and its Cancel button.
    void setdialog(QAbstractButton* cancel) {
        dialog_ = true;
        cancel_ = cancel;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != window_) return false;
        if (e->type() == QEvent::Show) {
            focusfirstoption(window_);
            return false;
        }
        if (!dialog_ || e->type() != QEvent::KeyPress) return false;
        // Here come the keys that no control of the window took.
        const auto* key = static_cast<QKeyEvent*>(e);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (key->key() == Qt::Key_Escape) {
            if (cancel_ && cancel_->isVisible() && cancel_->isEnabled())
                cancel_->click();
            else
                window_->close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            auto* button = qobject_cast<QPushButton*>(window_->focusWidget());
            if (!button || !button->isVisible() || !button->isEnabled()) button = defaultbutton(window_);
            if (!button) return false;
            button->click();
            return true;
        }
        return false;
    }

private:
    QWidget* window_;
    bool dialog_ = false;
    QPointer<QAbstractButton> cancel_;
};

// Made once, however often the window is set up again.
TwindowKeys* windowkeys(QWidget* window) {
    if (auto* keys = window->findChild<QObject*>(QStringLiteral("stelkWindowKeys"), Qt::FindDirectChildrenOnly))
        return static_cast<TwindowKeys*>(keys);
    auto* keys = new TwindowKeys(window);
    window->installEventFilter(keys);
    return keys;
}

}  // namespace

void setbuttonrow(const std::vector<QWidget*>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]) buttons[i]->setProperty(rowplace, static_cast<int>(i));
}

bool inbuttonrow(const QWidget* w) { return w && w->property(rowplace).isValid(); }

bool isoption(const QWidget* w) {
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) || qobject_cast<const QComboBox*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        // The box inside a number box or an editable list belongs to it.
        const QWidget* p = e->parentWidget();
        return !e->isReadOnly() || qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p);
    }
    if (qobject_cast<const QAbstractSlider*>(w)) return !qobject_cast<const QScrollBar*>(w);
    if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
    if (const auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
    if (const auto* v = qobject_cast<const QAbstractItemView*>(w)) {
        if (v->editTriggers() != QAbstractItemView::NoEditTriggers) return true;
        return qobject_cast<const QListView*>(v) && v->selectionMode() != QAbstractItemView::NoSelection;
    }
    return false;
}

void buttonrowlast(QWidget* window) {
    std::vector<QWidget*> chain = tabchain(window);
    std::vector<QWidget*> row;
    QWidget* last = nullptr;
    for (QWidget* w : chain) {
        if (w->window() != window) continue;
        if (inbuttonrow(w))
            row.push_back(w);
        else if (w->focusPolicy() != Qt::NoFocus)
            last = w;
    }
    std::stable_sort(row.begin(), row.end(),
                     [](QWidget* a, QWidget* b) { return a->property(rowplace).toInt() < b->property(rowplace).toInt(); });
    // The buttons are made with the window, before the controls above them:
    // they go to the end, in their row's order.
    if (last)
        for (QWidget* b : row) {
            QWidget::setTabOrder(last, b);
            last = b;
        }
}

void focusfirstoption(QWidget* window) {
    buttonrowlast(window);
    QWidget* target = nullptr;
    for (QWidget* w : tabchain(window))
        if (reachable(w, window) && !inbuttonrow(w) && isoption(w)) {
            target = w;
            break;
        }
    if (!target)
        for (QWidget* w : tabchain(window))
            if (reachable(w, window) && !inbuttonrow(w)) {
                target = w;
                break;
            }
    if (target) target->setFocus(Qt::TabFocusReason);
}

void focusatshowing(QWidget* window) { windowkeys(window); }

void makedialoglike(QWidget* window, QAbstractButton* cancel) { windowkeys(window)->setdialog(cancel); }

}  // namespace stelk
