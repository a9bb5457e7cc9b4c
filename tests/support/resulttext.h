// What a window shows the user, gathered as text, and the two faults such a
// text must never have: a number that is not finite ("nan", "INF", "-inf",
// "1.#INF") shown as a result, and the bare words of a library or of the
// standard library ("Error in betacf", "std::out_of_range", a range check)
// that mean nothing to a user.
#pragma once

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include "graph/grcontext.h"
#include "graph/grpaintbox.h"
#include "platform/reportview.h"

namespace stelk::test {

// The first fault in text, quoted with a little context, or empty.
inline QString faultyText(const QString& text) {
    // Cheap test first: result grids hold hundreds of thousands of numbers.
    bool letters = false;
    for (QChar c : text)
        if (c.isLetter() && c != 'e' && c != 'E') {
            letters = true;
            break;
        }
    if (!letters) return QString();
    // "nan" and "inf" as words of their own, signed or not; "information",
    // "infinite", "Mann" and "financial" are ordinary words.
    static const QRegularExpression nonfinite(QStringLiteral("(?<![A-Za-z])(nan|inf)(?![A-Za-z])"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression raw(
        QStringLiteral("Error in betacf|Internal error|Error in GET(Z|CHI2)|error in CHSONE|sqrt problem|"
                       "Range check error|Invalid value(?! *[\"A-Za-z])|std::|bad_alloc|_M_range_check|basic_string|"
                       "vector::|out_of_range|bad_function_call|\\bsto[id]\\b|terminate called"));
    for (const QRegularExpression* re : {&nonfinite, &raw}) {
        const QRegularExpressionMatch m = re->match(text);
        if (m.hasMatch()) {
            const qsizetype from = std::max<qsizetype>(0, m.capturedStart() - 30);
            return "\"" + text.mid(from, m.capturedLength() + 60).simplified() + "\"";
        }
    }
    return QString();
}

// Every text a window shows as a result or a caption of one: the cells of
// its tables and lists, its labels and one-line boxes, its reports, and the
// texts and labels of its graphs. Texts of windows it opened are not
// included (they are windows of their own).
inline QStringList shownTexts(const QWidget* window) {
    QStringList out;
    auto own = [window](const QWidget* w) { return w->window() == window; };
    for (const QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* m = v->model();
        if (!own(v) || !m) continue;
        const int rows = m->rowCount(), cols = m->columnCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) out << m->data(m->index(r, c)).toString();
    }
    for (const QLabel* l : window->findChildren<QLabel*>())
        if (own(l)) out << l->text();
    for (const QLineEdit* e : window->findChildren<QLineEdit*>())
        if (own(e)) out << e->text();
    for (const QTextEdit* e : window->findChildren<QTextEdit*>())
        if (own(e)) out << e->toPlainText();
    for (const QPlainTextEdit* e : window->findChildren<QPlainTextEdit*>())
        if (own(e)) out << e->toPlainText();
    for (const grpaintbox* box : window->findChildren<grpaintbox*>()) {
        if (!own(box) || !box->grc()) continue;
        const grcontext& g = *box->grc();
        for (const grobject& o : g.grobjects)
            if (!o.text.isEmpty()) out << o.text;
        out << g.xlabelstringlist << g.ylabelstringlist << g.legendstringlist << g.xlabeltext << g.ylabeltext
            << g.title << g.colorscaletitle;
    }
    return out;
}

}  // namespace stelk::test
