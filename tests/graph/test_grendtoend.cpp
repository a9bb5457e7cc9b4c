/*
 * Exports graphs to SVG and PDF and has external programs judge the result, so the files are
 * tested by other readers than the exporter itself. One test fills a graph with several kinds of
 * object, writes both formats and passes them to xmllint and qpdf. The other has rsvg-convert turn
 * an SVG of bare axes into a picture and compares where its tick labels fall with the bitmap drawn
 * by drawgraph. A test is skipped when a program it needs is not installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "graph/grbuilders.h"
#include "graph/grexport.h"
#include "graph/grimages.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"

using namespace stelk;

using stelk::test::inkspan;
using stelk::test::runtool;

TEST(GraphEndToEnd, ExportedFilesAreWellFormed) {
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    // Skipping comes before the picture source is replaced, so a skipped run has nothing to
    // restore.
    if (xmllint.isEmpty() || qpdf.isEmpty()) GTEST_SKIP() << "xmllint or qpdf not installed";

    // The setter hands back the previous source, which is kept and put back once both exports are
    // done, since the files are written with this one in place.
    symbolpicturesource old = setsymbolpicturesource([](int slot) {
        QImage img(16, 12, QImage::Format_ARGB32);
        img.fill(slot == 1 ? Qt::darkGreen : Qt::transparent);
        return img;
    });
    stelk::test::testgraph t;
    grcontext& g = *t;
    g.title = QStringLiteral("Sites & samples (m²)");
    g.xlabeltext = QStringLiteral("Depth <m>");
    g.ylabeltext = QStringLiteral("Count");
    g.grid = true;
    // The fourth x is missing while its y is 5, so the exporters also meet a point without a
    // position.
    const TarrayD x = TarrayD::fromValues({1, 2, 3, MISSING, 5, 6});
    const TarrayD y = TarrayD::fromValues({2, 4, 3, 5, 1, 6});
    const QStringList symbols = {"Dot", "Star", "Image 1", "Fill square", "Label text", "Oval"};
    const QStringList labels = {"a", "b", "c", "d", "e(1)", "f"};
    // Colours are counted from 1 like the data arrays, so six points need seven entries and entry
    // 0 is unused; the string lists start at 0 and have six.
    TarrayCol colours(7, 0xFF0000FFu);
    plotsymbols(g, x, y, 1, symbols, labels, colours, false);
    addpolyline(g, x, y, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
    plotlabels(g, x, y, 0xFF0000FFu, labels, true, false);
    addrec(g, 1.5, 0, 2.5, 2, 0, 0xFFFFFF00u, true, false);
    addarrow(g, 1, 1, 5, 5, 1, colBlack, 8, -1, 1, false);
    addtoplabel(g, 0.5, 1, 10, colBlack, QStringLiteral("top"));
    // Scaling follows the last added object so that the range can take in all of them.
    autoscale(g, true, true);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svgname = dir.filePath(QStringLiteral("graph.svg"));
    const QString pdfname = dir.filePath(QStringLiteral("graph.pdf"));
    ASSERT_TRUE(exportgraphfile(g, svgname, graphfiletype::Svg));
    ASSERT_TRUE(exportgraphfile(g, pdfname, graphfiletype::Pdf));
    setsymbolpicturesource(std::move(old));

    QFile svgfile(svgname);
    ASSERT_TRUE(svgfile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgfile.readAll();
    // The title and the x label hold & and <, which must appear as character references or the XML
    // would not parse.
    for (const char* part : {"<circle", "<image ", "<path d=\"M", "rotate(-90)", "text-anchor=\"middle\" fill=\"black\"",
                             "Sites &#38; samples", "Depth &#60;m&#62;"})
        EXPECT_TRUE(svg.contains(part)) << part;

    auto [svgcode, svgsaid] = runtool(xmllint, {QStringLiteral("--noout"), svgname});
    EXPECT_EQ(svgcode, 0) << svgsaid.toStdString();
    auto [pdfcode, pdfsaid] = runtool(qpdf, {QStringLiteral("--check"), pdfname});
    EXPECT_EQ(pdfcode, 0) << pdfsaid.toStdString();
    EXPECT_TRUE(pdfsaid.contains(QStringLiteral("No syntax or stream encoding errors"))) << pdfsaid.toStdString();
}

TEST(GraphEndToEnd, SvgTickLabelsLandWhereTheScreenPutsThem) {
    // A renderer that ignores alignment attributes must still put the tick
    // labels where the screen shows them.
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) GTEST_SKIP() << "rsvg-convert not installed";
    // With two font sizes, a fixed offset that happens to suit one size does not pass for both.
    for (float size : {11.0f, 16.0f}) {
        stelk::test::testgraph t;
        grcontext& g = *t;
        g.frame = false;
        g.fontsize = size;
        g.xscalestart = g.yscalestart = 0;
        g.xscaleend = g.yscaleend = 10;
        stelk::test::askmargins(g);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString svgname = dir.filePath(QStringLiteral("axes.svg"));
        const QString pngname = dir.filePath(QStringLiteral("axes.png"));
        ASSERT_TRUE(exportgraphfile(g, svgname, graphfiletype::Svg));
        ASSERT_TRUE(drawgraph(g));  // the screen
        // Rendering at the bitmap's own 480 x 414 makes one picture pixel equal one screen pixel,
        // so positions compare directly.
        auto [code, said] = runtool(rsvg, {QStringLiteral("-w"), QStringLiteral("480"), QStringLiteral("-h"),
                                           QStringLiteral("414"), QStringLiteral("-o"), pngname, svgname});
        ASSERT_EQ(code, 0) << said.toStdString();
        const QImage svgimage(pngname);
        ASSERT_EQ(svgimage.size(), t.bitmap.size());
        // Below the tick marks of the horizontal axis (they end 5 pixels
        // below it); left of those of the vertical axis.
        const QRect below(60, 334 + 6, 360, 60), left(0, 60, 80 - 6, 294);
        // With margins of 80 the horizontal axis lies at row 414 - 80 = 334 and its marks reach
        // 339, so the lower strip starts at 340 and holds labels without marks.
        const auto screenrows = inkspan(t.bitmap, below, false), filerows = inkspan(svgimage, below, false);
        // A negative start means no ink was found; without this check two blank strips would agree
        // and pass.
        ASSERT_GE(screenrows.first, 0);
        EXPECT_NEAR(filerows.first, screenrows.first, 1) << size;
        EXPECT_NEAR(filerows.second, screenrows.second, 1) << size;
        const auto screenleft = inkspan(t.bitmap, left, false), fileleft = inkspan(svgimage, left, false);
        ASSERT_GE(screenleft.first, 0);
        EXPECT_NEAR(fileleft.first, screenleft.first, 1) << size;
        EXPECT_NEAR(fileleft.second, screenleft.second, 1) << size;
    }
}
