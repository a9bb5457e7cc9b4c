// What the manual must say of a window: the captions a user reads on it
// (check boxes, radio buttons, group titles, labels, tabs and the buttons
// beside the options), and the shipped pages read as plain text, so that a
// page can be checked for every caption of its window.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <map>
#include <set>

#include "app/helpUnit.h"

namespace stelk::test {

// A caption as the manual writes it: the mnemonic marks gone, rich text
// reduced to its words, blanks run together, a closing colon dropped.
inline QString captiontext(QString s, bool rich = false) {
    if (rich || Qt::mightBeRichText(s)) {
        QTextDocument d;
        d.setHtml(s);
        s = d.toPlainText();
    }
    s.replace(QRegularExpression("&(?!&)"), QString());
    s.replace("&&", "&");
    s = s.simplified();
    while (s.endsWith(':')) s.chop(1);
    return s.trimmed();
}

// Words as the manual is searched: case and the shape of blanks and dashes
// do not matter.
inline QString searchform(QString s) {
    s = s.simplified().toLower();
    s.replace(QChar(0x2212), '-');  // minus sign
    s.replace(QChar(0x2013), '-');  // en dash
    s.replace(QChar(0x2010), '-');
    s.replace(QChar(0x00a0), ' ');
    return s.simplified();
}

// The buttons every window has at its bottom and the graph's own settings
// button: the manual explains them once, on their own pages.
inline bool sharedbutton(const QString& caption) {
    static const QSet<QString> shared = {"Close", "Copy", "Print", "Help", "Stop", "Cancel", "OK",
                                         "Graph settings", "Graph settings ..."};
    return shared.contains(caption);
}

// A label that shows a result or a value rather than naming an option:
// nothing but numbers and signs, or set by the window as it computes.
inline bool valuelabel(const QString& caption) {
    static const QRegularExpression letters("[A-Za-z]{2,}");
    return !letters.match(caption).hasMatch();
}

// Widgets inside a help window are the manual itself, not the window's.
inline bool inhelpwindow(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const ThelpForm*>(p)) return true;
    return false;
}

// The option captions of a window: what its page must name.
inline QStringList windowcaptions(QWidget* window) {
    QStringList out;
    auto add = [&](const QString& c) {
        if (!c.isEmpty() && !valuelabel(c) && !out.contains(c)) out << c;
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (inhelpwindow(w) || w->window() != window) continue;
        if (auto* b = qobject_cast<QCheckBox*>(w)) add(captiontext(b->text()));
        else if (auto* r = qobject_cast<QRadioButton*>(w)) add(captiontext(r->text()));
        else if (auto* g = qobject_cast<QGroupBox*>(w)) add(captiontext(g->title()));
        else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Labels that show a picture, or a sentence of guidance, are not
            // captions; a label that shows a value ("p(same): 0.2225") is
            // named by what stands before the value.
            if (!l->pixmap().isNull()) continue;
            QString c = captiontext(l->text(), l->textFormat() == Qt::RichText);
            if (c.size() > 80) continue;
            if (const qsizetype colon = c.indexOf(": "); colon > 0) c.truncate(colon);
            add(c);
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i) add(captiontext(t->tabText(i)));
        } else if (auto* p = qobject_cast<QPushButton*>(w)) {
            const QString c = captiontext(p->text());
            if (!sharedbutton(c)) add(c);
        } else if (auto* tb = qobject_cast<QToolButton*>(w)) {
            add(captiontext(tb->text()));
        }
    }
    return out;
}

// The items of a window's option lists, for the page's writer.
inline std::map<QString, QStringList> windowlists(QWidget* window) {
    std::map<QString, QStringList> out;
    for (QComboBox* c : window->findChildren<QComboBox*>()) {
        if (inhelpwindow(c) || c->window() != window) continue;
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        out[c->objectName()] = items;
    }
    return out;
}

// The help button of a window, where it has one on view.
inline QAbstractButton* helpbuttonof(QWidget* window) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->window() == window && !inhelpwindow(b) && b->isVisibleTo(window) &&
            (b->objectName() == "helpButton" || captiontext(b->text()) == "Help"))
            return b;
    return nullptr;
}

// A shipped page: its HTML, empty when there is none.
inline QString shippedpage(const QString& page) {
    QString file = page;
    if (const qsizetype hash = file.indexOf('#'); hash >= 0) file.truncate(hash);
    QFile f(ThelpForm::shippedManual() + '/' + file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

inline QString plainpage(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

}  // namespace stelk::test
