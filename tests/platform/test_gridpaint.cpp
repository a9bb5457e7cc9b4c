// A cell's text is drawn whole, without eliding it first, only when it
// surely fits: then eliding it would have left it whole, so the grid draws
// exactly what it drew before.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/datagrid.h"

using namespace stelk;

TEST(GridPaint, TextJudgedToFitIsOneThatElisionLeavesWhole) {
    QImage image(400, 40, QImage::Format_ARGB32);
    QPainter p(&image);
    // Numbers as sheets hold them, texts with kerning pairs, and texts the
    // judgement must leave alone (beyond ASCII, control characters).
    const QString texts[] = {"0", "-0.000123", "1.23456789012345E-300", "2147483647", "AVAWAVATo.Ty,",
                             "WWWWWWWWWWWWWWWWWWWWWW", "iiiiiiiiiiii", "a b\tc", QString::fromUtf8("\xC3\xA9t\xC3\xA9"),
                             "ffiffiffl", ""};
    QFont bold = p.font();
    bold.setBold(true);
    QFont large = p.font();
    large.setPixelSize(31);
    QFont fixed = p.font();
    fixed.setPixelSize(14);
    int whole = 0;
    for (const QFont& font : {p.font(), bold, large, fixed}) {
        p.setFont(font);
        const QFontMetrics metrics = p.fontMetrics();
        for (const QString& text : texts)
            for (int width = -3; width <= 400; ++width) {
                if (!textSurelyFits(p, text, width)) continue;
                ++whole;
                ASSERT_EQ(metrics.elidedText(text, Qt::ElideRight, width), text) << text.toStdString() << " " << width;
                ASSERT_LE(metrics.horizontalAdvance(text), width) << text.toStdString() << " " << width;
            }
        // Beyond ASCII and control characters are never judged.
        EXPECT_FALSE(textSurelyFits(p, QString::fromUtf8("\xC3\xA9"), 400));
        EXPECT_FALSE(textSurelyFits(p, "a\tb", 400));
        // A number in a wide cell is judged to fit, with little room to spare.
        const int needed = metrics.horizontalAdvance("-0.000123");
        EXPECT_TRUE(textSurelyFits(p, "-0.000123", needed * 11 / 10 + 4)) << font.toString().toStdString();
        EXPECT_FALSE(textSurelyFits(p, "-0.000123", needed - 1));
    }
    EXPECT_GT(whole, 1000);
}
