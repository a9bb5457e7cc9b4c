// What a report view shows, checked as a reader sees it: every piece of the
// report is in the view (none dropped with a rule or a tag), no line with tab
// stops wraps (a wrapped line puts a number under the next row's label), and
// no two pieces of a line run together (a label or number that passes its
// tab stop is moved on by a blank, never glued to the next one).
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <string>

#include "app/output.h"
#include "platform/reportview.h"

namespace stelk::test {

// The faults of the laid-out report, one line each; empty when it is sound.
inline std::string reportlayoutfaults(TreportView& view) {
    QStringList faults;
    QTextDocument* doc = view.document();
    doc->documentLayout()->documentSize();  // lays every block out
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString shown = doc->toPlainText(), copied = htmltotext(view.report());
    // Copy turns back only "&lt;"; the view shows the other entities too.
    copied.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    shown.remove(blanks);
    copied.remove(blanks);
    if (shown != copied) faults << "shown \"" + shown + "\" differs from the report \"" + copied + "\"";
    const double blank = QFontMetricsF(doc->defaultFont()).horizontalAdvance(u' ');
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        if (!text.contains(u'\t')) continue;
        const QTextLayout* layout = b.layout();
        if (layout->lineCount() != 1) {
            faults << "wraps: " + text;
            continue;
        }
        const QTextLine line = layout->lineAt(0);
        for (int i = 0; i < text.size(); ++i)
            if (text[i] == u'\t' && line.cursorToX(i + 1) - line.cursorToX(i) < 0.9 * blank)
                faults << "runs together at " + QString::number(i) + ": " + text;
    }
    return faults.join(u'\n').toStdString();
}

}  // namespace stelk::test
