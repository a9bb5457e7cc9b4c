#include "forms/optionpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "platform/numtext.h"

namespace stelk {

namespace {

void addcaption(QVBoxLayout* panel, const QString& caption) {
    if (!caption.isEmpty()) panel->addWidget(new QLabel(caption));
}

}  // namespace

QLabel* addvaluelabel(QVBoxLayout* panel, const QString& caption, const char* name, const QString& start) {
    addcaption(panel, caption);
    auto* l = named(new QLabel(start), name);
    panel->addWidget(l);
    return l;
}

QCheckBox* addcheck(QVBoxLayout* panel, const QString& caption, const char* name, bool checked) {
    auto* c = named(new QCheckBox(caption), name);
    c->setChecked(checked);
    panel->addWidget(c);
    return c;
}

QComboBox* addcombo(QVBoxLayout* panel, const QString& caption, const QStringList& items, int current,
                    const char* name) {
    addcaption(panel, caption);
    auto* c = named(new QComboBox, name);
    c->addItems(items);
    c->setCurrentIndex(current);
    panel->addWidget(c);
    return c;
}

QLineEdit* addedit(QVBoxLayout* panel, const QString& caption, const QString& text, const char* name) {
    addcaption(panel, caption);
    auto* e = named(new QLineEdit(text), name);
    panel->addWidget(e);
    return e;
}

QSpinBox* addspin(QVBoxLayout* panel, const QString& caption, int low, int high, int value, const char* name) {
    addcaption(panel, caption);
    auto* s = named(new QSpinBox, name);
    s->setRange(low, high);
    s->setValue(value);
    panel->addWidget(s);
    return s;
}

QGroupBox* addgroup(QVBoxLayout* panel, const QString& caption, const char* name) {
    auto* g = named(new QGroupBox(caption), name);
    new QVBoxLayout(g);
    panel->addWidget(g);
    return g;
}

QRadioButton* addradio(QGroupBox* group, const QString& caption, const char* name, bool checked) {
    auto* r = named(new QRadioButton(caption), name);
    r->setChecked(checked);
    group->layout()->addWidget(r);
    return r;
}

void fitlisttoitems(QListWidget* list) {
    list->ensurePolished();
    const int scrollbar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollbar);
}

bool readeditnumber(const QString& text, double& value) {
    return parseNumber(text.trimmed().toStdString(), localeDecimalSeparator(), value);
}

void oneditdone(QLineEdit* edit, std::function<void()> changed) {
    // Typing marks the box; texts the window writes itself do not.
    auto typed = std::make_shared<bool>(false);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [typed] { *typed = true; });
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [typed, changed = std::move(changed)] {
        if (!*typed) return;
        *typed = false;
        changed();
    });
}

}  // namespace stelk
