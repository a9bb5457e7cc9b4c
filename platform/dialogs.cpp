#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "numlib/nlmessage.h"

namespace stelk {

namespace {

DialogHandler& handlerSlot() {
    static DialogHandler h;
    return h;
}

QWidget* dialogParent() { return QApplication::activeWindow(); }

DialogAnswer realDialog(const DialogRequest& r) {
    DialogAnswer a;
    switch (r.kind) {
        case DialogKind::Error: {
            QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), r.text, QMessageBox::Ok,
                            dialogParent());
            box.exec();
            break;
        }
        case DialogKind::YesNo: {
            QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), r.text,
                            QMessageBox::Yes | QMessageBox::No, dialogParent());
            box.setDefaultButton(QMessageBox::Yes);
            a.accepted = box.exec() == QMessageBox::Yes;
            break;
        }
        case DialogKind::YesNoCancel: {
            QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), r.text,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, dialogParent());
            box.setDefaultButton(r.value == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No);
            const int button = box.exec();
            a.accepted = button != QMessageBox::Cancel;
            a.value = button == QMessageBox::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
            break;
        }
        case DialogKind::Input: {
            bool ok = false;
            a.value = QInputDialog::getText(dialogParent(), r.caption, r.text, QLineEdit::Normal, r.value, &ok);
            a.accepted = ok;
            break;
        }
        case DialogKind::OpenFile:
            a.value = QFileDialog::getOpenFileName(dialogParent(), r.caption, r.value, r.filter, &a.filter);
            a.accepted = !a.value.isEmpty();
            break;
        case DialogKind::SaveFile:
            a.value = QFileDialog::getSaveFileName(dialogParent(), r.caption, r.value, r.filter, &a.filter);
            a.accepted = !a.value.isEmpty();
            break;
    }
    return a;
}

DialogAnswer ask(const DialogRequest& r) {
    const DialogHandler& h = handlerSlot();
    return h ? h(r) : realDialog(r);
}

}  // namespace

DialogHandler setDialogHandler(DialogHandler handler) {
    std::swap(handler, handlerSlot());
    return handler;
}

void showError(const QString& text) { ask({DialogKind::Error, QString(), text, QString(), QString()}); }

bool askYesNo(const QString& question) {
    return ask({DialogKind::YesNo, QString(), question, QString(), QString()}).accepted;
}

YesNoCancel askYesNoCancel(const QString& question, YesNoCancel defaultButton) {
    // The default button travels as the request's value, so a handler that
    // accepts with the default value answers with the default button.
    const QString def = defaultButton == YesNoCancel::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
    const DialogAnswer a = ask({DialogKind::YesNoCancel, QString(), question, def, QString()});
    if (!a.accepted) return YesNoCancel::Cancel;
    return a.value == QLatin1String("Yes") ? YesNoCancel::Yes : YesNoCancel::No;
}

std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value) {
    DialogAnswer a = ask({DialogKind::Input, caption, prompt, value, QString()});
    if (!a.accepted) return std::nullopt;
    return a.value;
}

std::optional<int> inputInteger(const QString& caption, const QString& prompt, const QString& value) {
    const std::optional<QString> text = inputQuery(caption, prompt, value);
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const int n = text->trimmed().toInt(&ok);
    if (!ok) {
        showError("'" + *text + "' is not a valid whole number");
        return std::nullopt;
    }
    return n;
}

static QString fileDialog(DialogKind kind, const QString& caption, const QString& filter, const QString& dir,
                          QString* selectedFilter) {
    DialogAnswer a = ask({kind, caption, QString(), dir, filter});
    if (!a.accepted) return QString();
    if (selectedFilter) *selectedFilter = a.filter;
    return a.value;
}

QString getOpenFileName(const QString& caption, const QString& filter, const QString& dir, QString* selectedFilter) {
    return fileDialog(DialogKind::OpenFile, caption, filter, dir, selectedFilter);
}

QString getSaveFileName(const QString& caption, const QString& filter, const QString& dir, QString* selectedFilter) {
    return fileDialog(DialogKind::SaveFile, caption, filter, dir, selectedFilter);
}

void installLibraryMessageSink() {
    setNlMessageSink([](const std::string& text) {
        QString msg = QString::fromStdString(text);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            showError(msg);
        } else {
            QMetaObject::invokeMethod(app, [msg] { showError(msg); }, Qt::BlockingQueuedConnection);
        }
    });
}

}  // namespace stelk
