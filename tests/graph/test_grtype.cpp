#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "graph/grrender.h"
#include "grtesthelp.h"
#include "platform/graphtype.h"

using namespace stelk;
using stelk::test::testgraph;

namespace {

// The face a graph whose font is `name` draws with, as the font engine
// resolved it on the graph's raster.
QString drawnfamily(const QString& name) {
    testgraph t;
    t->font = name;
    QPainter p(&t.bitmap);
    p.setFont(grfont(*t));
    return QRawFont::fromFont(p.font()).familyName();
}

}  // namespace

TEST(GraphType, EveryNameOfTheOwnTypeDrawsTheShippedFace) {
    // Whatever the machine substitutes for "Arial" (Liberation Sans 1 or 2,
    // Nimbus Sans, DejaVu Sans), graphs draw their own copy; files written
    // before keep the name in every spelling they held.
    EXPECT_EQ(testgraph()->font, QStringLiteral("Arial"));
    for (const char* name : {"Arial", "arial", " Arial ", "Stelk Sans", ""})
        EXPECT_EQ(drawnfamily(QString::fromLatin1(name)), QStringLiteral("Stelk Sans")) << '"' << name << '"';
}

TEST(GraphType, TheOwnTypeHasTheMetricsThatTheStoredNameStandsFor) {
    // A graph stores its type as "Arial" so that another program showing
    // its SVG sets each text where the graph did: the advances of the
    // shipped face are those of the Helvetica and Arial metrics, here the
    // widths of Adobe's Helvetica AFM in thousandths of an em (D 722, e 556,
    // p 556, t 278, h 556, space 278, ( 333, m 833, ) 333, 0 556, . 278,
    // 2 556, 5 556), and its line those of Arial (ascent 0.905 em, descent
    // 0.212 em).
    testgraph t;
    QPainter p(&t.bitmap);
    QFont f = grfont(*t);
    f.setPixelSize(1000);
    p.setFont(f);
    const QFontMetricsF fm(p.font(), p.device());
    const struct {
        const char* text;
        double em;
    } cases[] = {{"Depth (m)", 4.445}, {"0.25", 1.946}, {"D", 0.722}, {"m", 0.833}};
    for (const auto& c : cases)
        EXPECT_NEAR(fm.horizontalAdvance(QString::fromLatin1(c.text)), 1000 * c.em, 2) << c.text;
    EXPECT_NEAR(fm.ascent(), 905, 1);
    EXPECT_NEAR(fm.descent(), 212, 1);
}

TEST(GraphType, AFontPickedFromTheMachineIsUsedAsNamed) {
    const QStringList machine = QFontDatabase::families();
    QString picked;
    for (const char* name : {"DejaVu Serif", "DejaVu Sans", "Nimbus Roman"})
        if (machine.contains(QString::fromLatin1(name))) {
            picked = QString::fromLatin1(name);
            break;
        }
    if (picked.isEmpty()) GTEST_SKIP() << "none of the fonts looked for is installed";
    EXPECT_EQ(drawnfamily(picked), picked);
}

TEST(GraphType, TheRunHasTheFontsItAskedFor) {
    // The graph tests run once more with the machine's fonts less every
    // Liberation font (tests/support/nolibfonts.conf, the run given
    // --without-liberation); a configuration that no longer took them away
    // would pass that run blind.
    if (!QCoreApplication::arguments().contains(QStringLiteral("--without-liberation")))
        GTEST_SKIP() << "the machine's own fonts";
    for (const QString& family : QFontDatabase::families())
        EXPECT_FALSE(family.startsWith(QStringLiteral("Liberation"))) << family.toStdString();
    EXPECT_FALSE(QRawFont::fromFont(QFont(QStringLiteral("Arial"))).familyName().startsWith(QStringLiteral("Liberation")));
    EXPECT_EQ(drawnfamily(QStringLiteral("Arial")), QStringLiteral("Stelk Sans"));
}
