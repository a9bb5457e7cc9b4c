#include "reportview.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace stelk {

TreportView::TreportView(QWidget* parent) : QTextBrowser(parent) {
    setReadOnly(true);
    setOpenLinks(false);
    // A report is a table of labelled numbers: a wrapped line would put a
    // number under its neighbour's label.
    setLineWrapMode(QTextEdit::NoWrap);
}

QString reporttext(const QString& plain) {
    QString out = plain;
    out.replace(u'<', QStringLiteral("&lt;"));
    return out;
}

QString reportColour(const QString& name) {
    // The report colours carry the prefix "gc" before an SVG colour name.
    QString n = name;
    if (n.startsWith("gc", Qt::CaseInsensitive)) n = n.mid(2);
    return n.toLower();
}

namespace {

struct Run {
    QString text;
    QTextCharFormat format;
};

// The text between two tab stops; stop is the position it starts at (none
// for the text before the first stop).
struct Cell {
    double stop = -1;
    std::vector<Run> runs;
};

// One line of the report, or a rule.
struct Line {
    bool rule = false;
    Qt::Alignment align = Qt::AlignLeft;
    std::vector<Cell> cells{Cell()};

    bool hasText() const {
        if (cells.size() > 1) return true;
        for (const Run& r : cells.front().runs)
            if (!r.text.isEmpty()) return true;
        return false;
    }
};

struct Style {
    bool bold = false, italic = false, underline = false;
    QTextCharFormat::VerticalAlignment valign = QTextCharFormat::AlignNormal;
    QString colour;

    QTextCharFormat format() const {
        QTextCharFormat f;
        if (bold) f.setFontWeight(QFont::Bold);
        if (italic) f.setFontItalic(true);
        if (underline) f.setFontUnderline(true);
        if (valign != QTextCharFormat::AlignNormal) f.setVerticalAlignment(valign);
        const QColor c = colour.isEmpty() ? QColor() : QColor::fromString(colour);
        if (c.isValid()) f.setForeground(c);
        return f;
    }
};

// The character an entity stands for, or a null character.
QChar entity(QStringView name) {
    if (name.compare(u"lt", Qt::CaseInsensitive) == 0) return u'<';
    if (name.compare(u"gt", Qt::CaseInsensitive) == 0) return u'>';
    if (name.compare(u"amp", Qt::CaseInsensitive) == 0) return u'&';
    if (name.compare(u"quot", Qt::CaseInsensitive) == 0) return u'"';
    if (name.compare(u"nbsp", Qt::CaseInsensitive) == 0) return QChar(0x00A0);
    if (name.size() > 1 && name[0] == u'#') {
        bool ok = false;
        const uint code = name.mid(1).toUInt(&ok);
        if (ok && code > 0 && code < 0x10000) return QChar(static_cast<char16_t>(code));
    }
    return QChar();
}

// Reads the report markup into lines of cells of formatted runs.
class Parser {
public:
    std::vector<Line> parse(const QString& markup) {
        lines_.clear();
        cur_ = Line();
        const qsizetype n = markup.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar ch = markup[i];
            if (ch == u'<') {
                // As in the Copy text: the character after "<" belongs to the
                // tag whatever it is; a tag never closed is dropped.
                if (i + 1 >= n) break;
                const qsizetype close = markup.indexOf(u'>', i + 2);
                if (close < 0) break;
                tag(markup.mid(i + 1, close - i - 1));
                i = close + 1;
            } else if (ch == u'&') {
                const qsizetype semi = markup.indexOf(u';', i + 1);
                const QChar e = semi > i + 1 && semi - i <= 8 ? entity(QStringView(markup).mid(i + 1, semi - i - 1)) : QChar();
                if (e.isNull()) {
                    text(ch);
                    ++i;
                } else {
                    text(e);
                    i = semi + 1;
                }
            } else {
                text(ch);
                ++i;
            }
        }
        if (cur_.hasText()) endLine();
        return std::move(lines_);
    }

private:
    void text(QChar ch) {
        if (ch == u'\r' || ch == u'\n' || ch == u'\t') ch = u' ';
        Cell& cell = cur_.cells.back();
        if (ch == u' ') {
            // Runs of blanks count once, and a line never starts with one.
            if (!cur_.hasText()) return;
            if (!cell.runs.empty() && cell.runs.back().text.endsWith(u' ')) return;
        }
        afterRule_ = false;
        const QTextCharFormat f = style_.format();
        if (cell.runs.empty() || cell.runs.back().format != f) cell.runs.push_back({QString(), f});
        cell.runs.back().text += ch;
    }

    void endLine() { push(std::move(cur_)); }

    // Adds a line or rule; a closed paragraph's alignment ends with it.
    void push(Line line) {
        lines_.push_back(std::move(line));
        if (closePara_) {
            align_ = Qt::AlignLeft;
            closePara_ = false;
        }
        cur_ = Line();
        cur_.align = align_;
    }

    void tag(const QString& body) {
        static const QRegularExpression nameRe(R"(^\s*(/?)\s*([A-Za-z]+))");
        const QRegularExpressionMatch m = nameRe.match(body);
        if (!m.hasMatch()) return;
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        const QString rest = body.mid(m.capturedEnd());

        if (name == "br") {
            if (closing) return;
            // A rule ends its line already.
            if (afterRule_) {
                afterRule_ = false;
                return;
            }
            endLine();
        } else if (name == "hr") {
            if (cur_.hasText()) endLine();
            Line rule;
            rule.rule = true;
            push(std::move(rule));
            afterRule_ = true;
        } else if (name == "ind") {
            static const QRegularExpression xRe(R"(x\s*=\s*"?\s*(\d+(?:\.\d*)?))", QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch x = xRe.match(rest);
            if (!x.hasMatch()) return;
            Cell cell;
            cell.stop = x.captured(1).toDouble();
            cur_.cells.push_back(std::move(cell));
            afterRule_ = false;
        } else if (name == "p") {
            if (closing) {
                closePara_ = true;
                return;
            }
            static const QRegularExpression alignRe(R"(align\s*=\s*"?\s*([A-Za-z]+))", QRegularExpression::CaseInsensitiveOption);
            const QString a = alignRe.match(rest).captured(1).toLower();
            align_ = a == "center" ? Qt::AlignHCenter : a == "right" ? Qt::AlignRight : Qt::AlignLeft;
            cur_.align = align_;
            closePara_ = false;
        } else if (name == "b" || name == "strong") {
            style_.bold = !closing;
        } else if (name == "i" || name == "em") {
            style_.italic = !closing;
        } else if (name == "u") {
            style_.underline = !closing;
        } else if (name == "sup") {
            style_.valign = closing ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSuperScript;
        } else if (name == "sub") {
            style_.valign = closing ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSubScript;
        } else if (name == "font") {
            static const QRegularExpression colourRe(R"(color\s*=\s*"?\s*([#A-Za-z0-9]+))", QRegularExpression::CaseInsensitiveOption);
            style_.colour = closing ? QString() : reportColour(colourRe.match(rest).captured(1));
        }
    }

    std::vector<Line> lines_;
    Line cur_;
    Style style_;
    Qt::Alignment align_ = Qt::AlignLeft;
    bool closePara_ = false;
    bool afterRule_ = false;
};

// The advance of a cell's text, blanks at its end included.
double cellWidth(const Cell& cell, const QFont& font) {
    QString text;
    QList<QTextLayout::FormatRange> ranges;
    for (const Run& r : cell.runs) {
        ranges.append({static_cast<int>(text.size()), static_cast<int>(r.text.size()), r.format});
        text += r.text;
    }
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, font);
    layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.cursorToX(static_cast<int>(text.size()));
}

}  // namespace

void TreportView::setReport(const QString& markup) {
    markup_ = markup;
    render();
    updateGeometry();
}

void TreportView::fitcontent(bool on) {
    fitcontent_ = on;
    updateGeometry();
}

QSize TreportView::sizeHint() const {
    QSize s = QTextBrowser::sizeHint();
    if (fitcontent_) s.setWidth(std::max(s.width(), std::min(contentwidth() + verticalScrollBar()->sizeHint().width(), 900)));
    return s;
}

QSize TreportView::minimumSizeHint() const {
    QSize s = QTextBrowser::minimumSizeHint();
    int needs = contentwidth();
    if (lineWrapMode() != QTextEdit::NoWrap) {
        if (measured_ != revision_) {
            // Laid out as narrow as it goes, a copy of the report is as wide
            // as its widest word.
            std::unique_ptr<QTextDocument> narrow(document()->clone());
            QTextOption words = document()->defaultTextOption();
            words.setWrapMode(QTextOption::WordWrap);
            narrow->setDefaultTextOption(words);
            narrow->setTextWidth(1);
            widestword_ = static_cast<int>(std::ceil(narrow->idealWidth()));
            measured_ = revision_;
        }
        needs = widestword_ + 2 * frameWidth() + 4;
    }
    const QScreen* shown = screen();
    const int most = shown ? shown->availableSize().width() - 100 : 1180;
    s.setWidth(std::max(s.width(), std::min(needs + verticalScrollBar()->sizeHint().width(), most)));
    return s;
}

int TreportView::contentwidth() const {
    QTextDocument* doc = document();
    return static_cast<int>(std::ceil(doc->idealWidth())) + 2 * frameWidth() + 4;
}

void TreportView::changeEvent(QEvent* e) {
    QTextBrowser::changeEvent(e);
    // The tab decisions depend on the widths of the texts.
    if (e->type() == QEvent::FontChange) render();
}

namespace {

// Where the tab stops of a table stand: a table is a run of lines with tab
// stops, ended by a line without (a heading, a blank line, a rule). In it
// each stop stands as far right as it was asked for, or further, so that
// the text before it on every line of the table fits with a blank to
// spare. Stops are taken in ascending order, so that a stop moved right
// moves the texts after it, and a value stays in its column whatever the
// width of the labels before it.
using Tstops = std::map<double, double>;

Tstops tablestops(const std::vector<Line>& lines, std::size_t from, std::size_t to, const QFont& font, double blank) {
    Tstops at;
    for (std::size_t l = from; l < to; ++l)
        for (std::size_t c = 1; c < lines[l].cells.size(); ++c) at[lines[l].cells[c].stop] = lines[l].cells[c].stop;
    for (auto& [stop, pos] : at)
        for (std::size_t l = from; l < to; ++l) {
            const Line& line = lines[l];
            for (std::size_t c = 1; c < line.cells.size(); ++c) {
                // A stop the line has already passed (asked for again, or
                // further left) is not its column: the text moves on by a
                // blank there.
                if (line.cells[c].stop != stop || (c > 1 && line.cells[c - 1].stop >= stop)) continue;
                const double start = c == 1 ? 0 : at[line.cells[c - 1].stop];
                pos = std::max(pos, start + cellWidth(line.cells[c - 1], font) + blank);
            }
        }
    return at;
}

// The stops of every line, table by table.
std::vector<Tstops> stoppositions(const std::vector<Line>& lines, const QFont& font, double blank) {
    std::vector<Tstops> out(lines.size());
    std::size_t l = 0;
    while (l < lines.size()) {
        if (lines[l].rule || lines[l].cells.size() < 2) {
            ++l;
            continue;
        }
        std::size_t end = l;
        while (end < lines.size() && !lines[end].rule && lines[end].cells.size() >= 2) ++end;
        const Tstops stops = tablestops(lines, l, end, font, blank);
        for (; l < end; ++l) out[l] = stops;
    }
    return out;
}

}  // namespace

void TreportView::render() {
    ++revision_;
    const std::vector<Line> lines = Parser().parse(markup_);
    QTextDocument* doc = document();
    doc->clear();
    const QFont font = doc->defaultFont();
    const double blank = QFontMetricsF(font).horizontalAdvance(u' ');
    const std::vector<Tstops> stops = stoppositions(lines, font, blank);
    QTextCursor cur(doc);
    // One edit: the view lays the document out once, not after every line.
    cur.beginEditBlock();
    bool first = true;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        QTextBlockFormat bf;
        QList<QTextOption::Tab> tabs;
        // Where each cell starts: at its stop when the text before it ends at
        // least a blank short of it, else one blank further on.
        std::vector<bool> tabbed(line.cells.size(), false);
        if (line.rule) {
            bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        } else {
            bf.setAlignment(line.align);
            double x = 0;
            for (std::size_t c = 0; c < line.cells.size(); ++c) {
                const Cell& cell = line.cells[c];
                if (c > 0) {
                    const double stop = stops[l].at(cell.stop);
                    if (stop >= x + blank) {
                        tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
                        tabbed[c] = true;
                        x = stop;
                    } else {
                        x += blank;
                    }
                }
                if (c + 1 < line.cells.size()) x += cellWidth(cell, font);
            }
            bf.setTabPositions(tabs);
            if (line.cells.size() > 1) bf.setNonBreakableLines(true);
        }
        if (first)
            cur.setBlockFormat(bf);
        else
            cur.insertBlock(bf, QTextCharFormat());
        first = false;
        if (line.rule) continue;
        for (std::size_t c = 0; c < line.cells.size(); ++c) {
            if (c > 0) cur.insertText(tabbed[c] ? QStringLiteral("\t") : QStringLiteral(" "), QTextCharFormat());
            for (const Run& r : line.cells[c].runs) cur.insertText(r.text, r.format);
        }
    }
    cur.endEditBlock();
}

}  // namespace stelk
