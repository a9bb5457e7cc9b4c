#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "platform/reportview.h"

using namespace stelk;

namespace {

// The laid-out document of a view showing markup.
struct Shown {
    TreportView view;
    explicit Shown(const QString& markup, int width = 500, bool wrap = false) {
        if (wrap) view.setLineWrapMode(QTextEdit::WidgetWidth);
        view.resize(width, 400);
        view.show();
        view.setReport(markup);
        view.document()->documentLayout()->documentSize();
    }
    QTextDocument* doc() { return view.document(); }
    // The block holding text, and the position of text in it.
    QTextBlock block(const QString& text, int* at = nullptr) {
        for (QTextBlock b = doc()->begin(); b.isValid(); b = b.next()) {
            const int i = static_cast<int>(b.text().indexOf(text));
            if (i >= 0) {
                if (at) *at = i;
                return b;
            }
        }
        return {};
    }
    // Where text starts, in pixels from the line's left edge.
    double x(const QString& text) {
        int at = 0;
        const QTextBlock b = block(text, &at);
        if (!b.isValid()) return -1;
        const QTextLine line = b.layout()->lineForTextPosition(at);
        return line.cursorToX(at) - line.x();
    }
    // Where text ends.
    double xend(const QString& text) {
        int at = 0;
        const QTextBlock b = block(text, &at);
        if (!b.isValid()) return -1;
        const int end = at + static_cast<int>(text.size());
        const QTextLine line = b.layout()->lineForTextPosition(end);
        return line.cursorToX(end) - line.x();
    }
    QTextCharFormat format(const QString& text) {
        int at = 0;
        const QTextBlock b = block(text, &at);
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int start = f.position() - b.position();
            if (at >= start && at < start + f.length()) return f.charFormat();
        }
        return {};
    }
    double blank() { return QFontMetricsF(doc()->defaultFont()).horizontalAdvance(u' '); }
};

}  // namespace

TEST(ReportView, ShowsEveryPieceOfALineWithARule) {
    // The contingency report's Monte Carlo line and Fisher block: the text
    // before a rule on the same line used to vanish with the rule.
    Shown s("<p align=\"center\"><b>Chi squared</b></p><br><p align=\"left\"><b>Rows, columns:</b><ind x=\"110\">2, 3<br>"
            "<b>Monte Carlo <i>p</i> :</b><ind x=\"110\">0.012</p><hr><br>"
            "<p align=\"center\"><b>Fisher\u00b4s exact</b></p><br><p align=\"left\">Not available</p><hr><br>"
            "<p align=\"center\"><b>Other statistics</b></p>");
    const QString text = s.doc()->toPlainText();
    EXPECT_TRUE(text.contains("Monte Carlo p :\t0.012")) << text.toStdString();
    EXPECT_TRUE(text.contains("Not available")) << text.toStdString();
    EXPECT_EQ(s.x("0.012"), 110);

    // Each rule is a block of its own right after the line it ends, and the
    // next line follows the rule directly.
    const QTextBlock mc = s.block("Monte Carlo");
    EXPECT_TRUE(mc.next().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
    EXPECT_TRUE(mc.next().text().isEmpty());
    EXPECT_EQ(mc.next().next().text(), QString::fromUtf8("Fisher\u00b4s exact"));
    EXPECT_TRUE(s.block("Not available").next().blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));

    EXPECT_EQ(s.block("Chi squared").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(s.block("Rows, columns").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(s.block("Other statistics").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(ReportView, ValuesStayInTheirColumnsAndNeverRunTogether) {
    // A label that passes its stop moves that column of its table right, so
    // that the label ends a blank before it and every value of the column
    // still starts at one place; the columns after it move on with it.
    const QString longLabel = "<b>Levene\u00b4s test, homogeneity of variance, from means:</b>";
    Shown s("<b>SS:</b><ind x=\"100\">97.4583<ind x=\"200\">15<ind x=\"250\">32.486<br>" + longLabel +
            "<ind x=\"110\">0.7061<ind x=\"200\">next<br>"
            "<b>N:</b><ind x=\"110\">12<ind x=\"110\">again<br>");
    EXPECT_EQ(s.x("97.4583"), 100);
    const double labelEnd = s.xend("from means:");
    ASSERT_GT(labelEnd, 110);
    EXPECT_NEAR(s.x("0.7061"), labelEnd + s.blank(), 0.5);
    EXPECT_EQ(s.x("12"), s.x("0.7061"));
    EXPECT_TRUE(s.block("0.7061").text().contains("means:\t0.7061"));
    // The stop at 200 stands past both texts before it, for both lines.
    EXPECT_EQ(s.x("15"), s.x("next"));
    EXPECT_GE(s.x("next"), s.xend("0.7061") + s.blank() - 0.5);
    EXPECT_GE(s.x("32.486"), s.xend("15") + s.blank() - 0.5);
    // The same stop twice: the second is passed, the text moving on by a
    // blank, and the column does not widen for it.
    EXPECT_NEAR(s.x("again"), s.xend("12") + s.blank(), 0.5);
    // A table ends at a line without stops: the next one keeps its own.
    Shown t("<b>Levene\u00b4s test, homogeneity of variance, from means:</b><ind x=\"110\">0.7061<br><br>"
            "<b>N:</b><ind x=\"110\">12<br>");
    EXPECT_EQ(t.x("12"), 110);
}

TEST(ReportView, LinesWithTabStopsNeverWrap) {
    const QString row = "<b>Two-way interaction:</b><ind x=\"150\">1234.5678<ind x=\"250\">12<ind x=\"300\">102.88<ind "
                        "x=\"400\">3.1416<ind x=\"500\">0.0012345<br>";
    const QString prose = "A sentence of advice that is far longer than the narrow view it is shown in.";
    for (bool wrap : {false, true}) {
        Shown s(row + row + prose, 150, wrap);
        EXPECT_EQ(s.block("0.0012345").layout()->lineCount(), 1) << wrap;
        EXPECT_EQ(s.x("0.0012345"), 500) << wrap;
        // Only a view that asks for word wrap wraps its prose.
        EXPECT_EQ(s.block("A sentence").layout()->lineCount() > 1, wrap);
    }
}

TEST(ReportView, KeepsBoldItalicAndColourAcrossTabStops) {
    Shown s("<b>Model 1<ind x=\"80\">Individual<ind x=\"160\">ICC(1,1)</b><ind x=\"250\">0.97<br>"
            "<b><i>Name</i><ind x=\"200\"><font color=\"gcBrown\">t test</font></b> x<sup>2</sup><br>");
    EXPECT_EQ(s.x("Individual"), 80);
    EXPECT_EQ(s.format("Individual").fontWeight(), QFont::Bold);
    EXPECT_EQ(s.format("ICC(1,1)").fontWeight(), QFont::Bold);
    EXPECT_NE(s.format("0.97").fontWeight(), QFont::Bold);
    EXPECT_TRUE(s.format("Name").fontItalic());
    EXPECT_EQ(s.format("t test").foreground().color(), QColor("brown"));
    EXPECT_EQ(s.format("t test").fontWeight(), QFont::Bold);
    EXPECT_EQ(s.format("2").verticalAlignment(), QTextCharFormat::AlignSuperScript);
}

TEST(ReportView, PlainTextsAreEscapedOnceAndShownAsTyped) {
    EXPECT_EQ(reporttext("Normal approximation inaccurate (N<6)"), "Normal approximation inaccurate (N&lt;6)");
    EXPECT_EQ(reporttext("a & b > c"), "a & b > c");
    Shown s("<b>" + reporttext("<b>x</b> & y") + "</b><ind x=\"100\">" + reporttext("(N<6)") + "<br>p &LT; 0.05");
    const QString text = s.doc()->toPlainText();
    EXPECT_TRUE(text.contains("<b>x</b> & y\t(N<6)")) << text.toStdString();
    EXPECT_TRUE(text.contains("p < 0.05")) << text.toStdString();
    // A tag never closed is dropped, as Copy drops it.
    Shown cut("value <unfinished");
    EXPECT_EQ(cut.doc()->toPlainText(), "value ");
}

// A report is never squeezed below what it shows whole: a table that does
// not wrap keeps its widest line (a window made small hid the last columns
// of an ANOVA table), a wrapping text its widest word; a text longer than
// its screen leaves room for does not hold the window wider than that.
TEST(ReportView, ItsLeastWidthShowsItsTableOrItsLongestWord) {
    const QString table = "<b>Source</b><ind x=\"150\">Sum of sqrs<ind x=\"260\">df<ind x=\"320\">Mean square<ind x=\"440\">F"
                          "<ind x=\"520\">p (same)<br>Between groups:<ind x=\"150\">0.163066<ind x=\"260\">1<ind x=\"320\">"
                          "0.163066<ind x=\"440\">0.06255<ind x=\"520\">0.805";
    Shown wide(table, 700);
    EXPECT_GE(wide.view.minimumSizeHint().width(), wide.view.contentwidth());

    const QString prose = "The distribution is not significantly different from normal (Shapiro-Wilk test, "
                          "W = 0.976, p = 0.0102) in Neogloboquadrinapachyderma";
    Shown wrapped(prose, 700, true);
    const int least = wrapped.view.minimumSizeHint().width();
    const QFontMetricsF fm(wrapped.doc()->defaultFont());
    EXPECT_GE(least, fm.horizontalAdvance("Neogloboquadrinapachyderma"));
    EXPECT_LT(least, fm.horizontalAdvance(prose) / 2) << "a wrapping text wraps rather than hold the window wide";

    QString endless;
    for (int i = 0; i < 400; ++i) endless += QStringLiteral("column%1 ").arg(i);
    Shown endlessline(endless, 700);
    EXPECT_LT(endlessline.view.minimumSizeHint().width(), endlessline.view.screen()->availableSize().width());
}
