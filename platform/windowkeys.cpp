#include "platform/windowkeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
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

// The buttons of the exclusive group of a radio button (its own group, or
// the auto-exclusive radio buttons beside it), itself included.
std::vector<QAbstractButton*> radiogroup(QRadioButton* radio) {
    if (QButtonGroup* group = radio->group()) {
        if (!group->exclusive()) return {};
        const QList<QAbstractButton*> buttons = group->buttons();
        return {buttons.begin(), buttons.end()};
    }
    if (!radio->autoExclusive() || !radio->parentWidget()) return {};
    std::vector<QAbstractButton*> out;
    for (QRadioButton* b : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (b->autoExclusive() && !b->group()) out.push_back(b);
    return out;
}

// Tab enters a group of radio buttons at its checked button, as a user
// expects: the others are reached with the arrow keys, which also check
// them. A group without a checked button is left as it is.
void tabtochecked(QRadioButton* radio) {
    const std::vector<QAbstractButton*> buttons = radiogroup(radio);
    QAbstractButton* checked = nullptr;
    for (QAbstractButton* b : buttons)
        if (b->isChecked()) checked = b;
    if (!checked) return;
    for (QAbstractButton* b : buttons) {
        const Qt::FocusPolicy p = b->focusPolicy();
        b->setFocusPolicy(b == checked ? Qt::FocusPolicy(p | Qt::TabFocus) : Qt::FocusPolicy(p & ~Qt::TabFocus));
    }
}

// The radio buttons of the window follow their groups' checked buttons,
// also when a button is checked later (by the window or with the mouse).
void radiostabtochecked(QWidget* window) {
    constexpr const char* followed = "stelkTabToChecked";
    for (QRadioButton* radio : window->findChildren<QRadioButton*>()) {
        if (radio->window() != window) continue;
        tabtochecked(radio);
        if (radio->property(followed).toBool()) continue;
        radio->setProperty(followed, true);
        QObject::connect(radio, &QAbstractButton::toggled, radio, [radio](bool on) {
            if (on) tabtochecked(radio);
        });
    }
}

// A frame that only holds other controls (a scroll area around a column
// of options) shows no focus of its own: the focus on opening goes to a
// control the user sees.
bool container(const QWidget* w) { return qobject_cast<const QScrollArea*>(w) != nullptr; }

// The text of a box that takes the focus as the window opens is selected,
// as Tab selects it, so that what the user types replaces it.
void selectcontent(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (!edit->isReadOnly()) edit->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
        if (!spin->isReadOnly()) spin->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable() && combo->lineEdit()) combo->lineEdit()->selectAll();
    }
}

// The text field of a box: the box itself, the field of a number box or
// of a list one can type into; null for other controls and read-only ones.
QLineEdit* fieldof(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->isReadOnly() ? nullptr : edit;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->isReadOnly() ? nullptr : spin->findChild<QLineEdit*>();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    return nullptr;
}

// Keeps the content of the box that the window put the focus on selected
// until the user does anything with it, so that what the user types first
// replaces it, as after Tab. A window fills its boxes after it was shown
// (the values its data give), as it is activated or later as it computes,
// and each new text takes back a selection made before.
class TfreshBox : public QObject {
public:
    TfreshBox(QWidget* box, QLineEdit* field) : QObject(box), box_(box), window_(box->window()) {
        setObjectName(QStringLiteral("stelkFreshBox"));
        box->installEventFilter(this);
        if (field != box) field->installEventFilter(this);
        box->window()->installEventFilter(this);
        const auto reselect = [this] { select(); };
        if (auto* whole = qobject_cast<QSpinBox*>(box))
            connect(whole, &QSpinBox::textChanged, this, reselect);
        else if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            connect(real, &QDoubleSpinBox::textChanged, this, reselect);
        else
            connect(field, &QLineEdit::textChanged, this, reselect);
        select();
    }
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_) {
            if (e->type() == QEvent::WindowActivate) select();
            return false;
        }
        switch (e->type()) {
            case QEvent::KeyPress: {
                // The first character typed replaces the content; any other
                // key (Tab, an arrow) is the user's own use of the box.
                const QString text = static_cast<QKeyEvent*>(e)->text();
                if (!text.isEmpty() && text.front().isPrint()) select();
                done();
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::InputMethod:
                done();
                break;
            case QEvent::FocusIn:
                // Back after the window took it away (a computation that
                // disabled the box): still as the window put it.
                select();
                break;
            case QEvent::FocusOut: {
                // The user clicked elsewhere or pressed a shortcut (Tab is a
                // key pressed in the box). The focus that the window moves
                // on (a box disabled while it computes, a page hidden) or
                // that leaves with the window comes back.
                const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
                if (why == Qt::MouseFocusReason || why == Qt::ShortcutFocusReason) done();
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    void select() {
        if (!done_ && box_ && box_->window()->focusWidget() == box_) selectcontent(box_);
    }
    void done() {
        if (done_) return;
        done_ = true;
        deleteLater();
    }

    QPointer<QWidget> box_, window_;
    bool done_ = false;
};

// Starts keeping the box's content selected (once per box at a time).
void keepselected(QWidget* box) {
    QLineEdit* field = fieldof(box);
    if (!field) return;
    for (QObject* o : box->children())
        if (o->objectName() == QLatin1String("stelkFreshBox")) delete o;
    new TfreshBox(box, field);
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
    radiostabtochecked(window);
    QWidget* target = nullptr;
    for (QWidget* w : tabchain(window))
        if (reachable(w, window) && !inbuttonrow(w) && isoption(w)) {
            target = w;
            break;
        }
    if (!target)
        for (QWidget* w : tabchain(window))
            if (reachable(w, window) && !inbuttonrow(w) && !container(w)) {
                target = w;
                break;
            }
    if (!target)
        for (QWidget* w : tabchain(window))
            if (reachable(w, window) && inbuttonrow(w)) {
                target = w;
                break;
            }
    if (!target) return;
    // A window that is not active yet (being shown) gives the focus with
    // its activation, as no Tab: the box's text is selected here, and kept
    // selected until the user uses the box. A box that has the focus
    // already keeps what the user is typing.
    const bool given = !target->hasFocus();
    target->setFocus(Qt::TabFocusReason);
    if (given) keepselected(target);
}

void showinfront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void focusatshowing(QWidget* window) { windowkeys(window); }

void makedialoglike(QWidget* window, QAbstractButton* cancel) { windowkeys(window)->setdialog(cancel); }

}  // namespace stelk
