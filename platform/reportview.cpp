#include "reportview.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace stelk {

TreportView::TreportView(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
}

QString reportColour(const QString& name) {
    // The report colours carry the prefix "gc" before an SVG colour name.
    QString n = name;
    if (n.startsWith("gc", Qt::CaseInsensitive)) n = n.mid(2);
    return n.toLower();
}

namespace {

// Turns the report's own tags into Qt rich text inside one line.
QString lineToRichText(QString line) {
    static const QRegularExpression font(R"re(<font\s+color\s*=\s*"?([A-Za-z]+)"?\s*>)re",
                                         QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = font.globalMatch(line);
    QString out;
    int last = 0;
    while (it.hasNext()) {
        QRegularExpressionMatch m = it.next();
        out += line.mid(last, m.capturedStart() - last);
        out += "<font color=\"" + reportColour(m.captured(1)) + "\">";
        last = m.capturedEnd();
    }
    out += line.mid(last);
    return out;
}

}  // namespace

void TreportView::setReport(const QString& markup) {
    markup_ = markup;
    static const QRegularExpression lineBreak(R"re(<br\s*/?>)re", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ind(R"re(<ind\s+x\s*=\s*"?(\d+)"?\s*/?>)re", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression para(R"re(<p\s+align\s*=\s*"?(\w+)"?\s*>)re", QRegularExpression::CaseInsensitiveOption);

    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cur(doc);
    Qt::Alignment align = Qt::AlignLeft;
    const QStringList lines = markup.split(lineBreak);
    for (int li = 0; li < lines.size(); ++li) {
        QString line = lines[li];
        // Paragraph alignment applies from its tag to its end.
        QRegularExpressionMatch pm = para.match(line);
        if (pm.hasMatch()) {
            const QString a = pm.captured(1).toLower();
            align = a == "center" ? Qt::AlignHCenter : a == "right" ? Qt::AlignRight : Qt::AlignLeft;
            line.remove(para);
        }
        const bool closesPara = line.contains("</p>", Qt::CaseInsensitive);
        line.remove("</p>", Qt::CaseInsensitive);

        QTextBlockFormat bf;
        bf.setAlignment(align);
        QList<QTextOption::Tab> tabs;
        QRegularExpressionMatchIterator it = ind.globalMatch(line);
        while (it.hasNext()) tabs.append(QTextOption::Tab(it.next().captured(1).toDouble(), QTextOption::LeftTab));
        bf.setTabPositions(tabs);
        if (li > 0) cur.insertBlock(bf);
        else cur.setBlockFormat(bf);

        const QStringList pieces = line.split(ind);
        for (int pi = 0; pi < pieces.size(); ++pi) {
            if (pi > 0) cur.insertText("\t");
            if (pieces[pi].contains("<hr", Qt::CaseInsensitive)) {
                cur.insertHtml("<hr>");
                continue;
            }
            if (!pieces[pi].isEmpty()) cur.insertHtml(lineToRichText(pieces[pi]));
        }
        if (closesPara) align = Qt::AlignLeft;
    }
}

}  // namespace stelk
