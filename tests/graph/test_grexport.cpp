#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <sys/stat.h>

#include "graph/grconfellipse.h"
#include "graph/grexport.h"
#include "graph/grexportdialog.h"
#include "graph/grformat.h"
#include "graph/grrender.h"
#include "graph/grbuilders.h"
#include "graph/grscale.h"
#include "graphpreftest.h"
#include "grtesthelp.h"
#include "support/workstop.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::prefgraph;

namespace {

QByteArray readall(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

int run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// "Save as..." with the given type, the file dialog answering `name`.
void saveas(TgraphprefForm& form, int typeindex, const QString& name) {
    form.ComboBox1->setCurrentIndex(typeindex);
    answerNext(true, name);
    form.expImageButton->click();
}

// Destroys dialogs that closed themselves.
void flushdeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

grobject confellipse(double x, double y, double varx, double vary, double angle, double n) {
    grobject o;
    o.otyp = otype::Ellipse;
    o.x1 = x;
    o.y1 = y;
    o.x2 = o.x1r = varx;
    o.y2 = o.y1r = vary;
    o.r = angle;
    o.a1 = n;
    return o;
}

}  // namespace

TEST(GraphExport, SvgThroughTheDialogGetsTheDefaultExtensionAndParses) {
    QTemporaryDir dir;
    prefgraph p;
    p.g().title = "Shells & <snails>";
    drawgraph(p.g());
    saveas(*p.form, 0, dir.filePath("graph"));
    const QString file = dir.filePath("graph.svg");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(dialogs().texts().filter("Cannot").isEmpty());
    EXPECT_TRUE(readall(file).startsWith("<svg xmlns="));
    EXPECT_EQ(run("xmllint", {"--noout", file}), 0);
    EXPECT_FALSE(p.g().svg);

    // A typed extension wins over the chosen type's.
    saveas(*p.form, 0, dir.filePath("named.xml"));
    EXPECT_TRUE(QFile::exists(dir.filePath("named.xml")));
}

TEST(GraphExport, AppendedExtensionAsksBeforeReplacing) {
    QTemporaryDir dir;
    QFile old(dir.filePath("graph.svg"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    dialogs().clear();
    answerNext(true, dir.filePath("graph"));
    answerNext(false);  // do not replace
    EXPECT_TRUE(askexportfilename("Save as", "svg").isEmpty());
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_EQ(dialogs().requests[1].kind, DialogKind::YesNo);

    answerNext(true, dir.filePath("graph"));
    answerNext(true);
    EXPECT_EQ(askexportfilename("Save as", "svg"), dir.filePath("graph.svg"));
    dialogs().clear();
    answerNext(false);
    EXPECT_TRUE(askexportfilename("Save as", "svg").isEmpty());  // cancelled
    // The field starts empty.
    EXPECT_TRUE(dialogs().requests[0].value.isEmpty());
}

TEST(GraphExport, PdfWaitsForTheFontChoice) {
    QTemporaryDir dir;
    prefgraph p;
    p.g().font = "Times New Roman";
    p.g().title = "a(b";

    // Postscript: Helvetica whatever the graph's font.
    const QString file = dir.filePath("g.pdf");
    saveas(*p.form, 1, dir.filePath("g"));
    auto* dialog = p.form->findChild<TsavePDFForm*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Save as PDF");
    EXPECT_TRUE(dialog->truetypeRadio->isChecked());
    EXPECT_EQ(dialog->postscriptRadio->text(), "Postscript (maximum compatibility)");
    EXPECT_FALSE(QFile::exists(file));  // nothing until OK
    dialog->postscriptRadio->setChecked(true);
    dialog->okButton->click();
    flushdeletes();
    EXPECT_EQ(p.form->findChild<TsavePDFForm*>(), nullptr);  // released on close
    const QByteArray pdf = readall(file);
    EXPECT_TRUE(pdf.contains("/BaseFont /Helvetica"));
    EXPECT_FALSE(p.g().truetypes);
    EXPECT_FALSE(p.g().pdf);
    EXPECT_EQ(run("qpdf", {"--check", file}), 0);

    // The next export starts with TrueType again, honouring the font.
    saveas(*p.form, 1, file);
    dialog = p.form->findChild<TsavePDFForm*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->truetypeRadio->isChecked());
    dialog->okButton->click();
    flushdeletes();
    EXPECT_TRUE(readall(file).contains("/BaseFont /TimesNewRoman"));
    EXPECT_TRUE(p.g().truetypes);
    EXPECT_EQ(run("qpdf", {"--check", file}), 0);

    // Closing the dialog without OK writes nothing.
    const QString other = dir.filePath("other.pdf");
    saveas(*p.form, 1, other);
    dialog = p.form->findChild<TsavePDFForm*>();
    ASSERT_NE(dialog, nullptr);
    dialog->close();
    flushdeletes();
    EXPECT_FALSE(QFile::exists(other));
}

TEST(GraphExport, BitmapsByExtension) {
    QTemporaryDir dir;
    prefgraph p;
    drawgraph(p.g());
    struct {
        int type;
        const char* name;
        const char* format;
    } cases[] = {
        {2, "g", "jpeg"},     // JPG
        {3, "g", "tiff"},     // TIF
        {4, "g", "gif"},      // GIF
        {5, "g", "png"},      // PNG
        {6, "g", "bmp"},      // BMP
        {5, "h.jpg", "jpeg"},  // PNG chosen, ".jpg" typed: the extension decides
        {2, "h.tiff", "tiff"},
        {5, "h.gif", "gif"},
    };
    for (const auto& c : cases) {
        QString name = dir.filePath(c.name);
        saveas(*p.form, c.type, name);
        if (QFileInfo(name).suffix().isEmpty()) name += "." + p.form->exportextension();
        QImageReader reader(name);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name << " " << c.type;
        const QImage img = reader.read();
        EXPECT_EQ(img.size(), QSize(480, 414)) << c.name;
    }
    EXPECT_TRUE(dialogs().texts().filter("Cannot").isEmpty());

    // PNG holds the bitmap as last drawn, white where nothing is drawn; no
    // new render happens.
    p.resetcounts();
    saveas(*p.form, 5, dir.filePath("exact.png"));
    EXPECT_EQ(p.redraws, 0);
    const QImage png(dir.filePath("exact.png"));
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), p.t.bitmap.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(png.pixel(2, 2), qRgb(255, 255, 255));
}

namespace {

// What ImageMagick makes of a picture file: format, width, height and the
// number of distinct colours.
QString identify(const QString& file) {
    QProcess p;
    p.start("identify", {"-format", "%m %w %h %k", file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return "identify failed: " + p.readAllStandardError();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

int colourcount(const QImage& img) {
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y) | 0xFF000000u);
    return static_cast<int>(seen.size());
}

}  // namespace

TEST(GraphExport, GifKeepsAGraphsColoursAndIsReadByQtAndImageMagick) {
    QTemporaryDir dir;
    prefgraph p;
    drawgraph(p.g());
    const QImage drawn = p.t.bitmap.convertToFormat(QImage::Format_RGB32);
    saveas(*p.form, 4, dir.filePath("g"));
    const QString file = dir.filePath("g.gif");
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(dialogs().texts().filter("Cannot").isEmpty());
    QImageReader reader(file);
    EXPECT_EQ(reader.format(), QByteArray("gif"));
    const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), drawn.size());
    // A graph of at most 256 colours comes back pixel for pixel.
    const int colours = colourcount(drawn);
    ASSERT_LE(colours, 256);
    EXPECT_EQ(back, drawn);
    EXPECT_EQ(identify(file), QString("GIF %1 %2 %3").arg(drawn.width()).arg(drawn.height()).arg(colours));
}

TEST(GraphExport, GifOfManyColoursHasNoBands) {
    QTemporaryDir dir;
    // A colour map over a smooth field: a continuous blue-cyan-green-
    // yellow-red gradient, over a thousand colours. Reduced to 256 colours,
    // every small patch must keep its mean colour: a palette alone (nearest
    // colour, no error diffusion) leaves steps of about four levels, which
    // show as bands, and patch means off by a level or two.
    auto colourmap = [](double t) {
        const int stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
        t = std::clamp(t, 0.0, 1.0) * 4;
        const int k = std::min(static_cast<int>(t), 3);
        const double f = t - k;
        int c[3];
        for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(stops[k][i] + f * (stops[k + 1][i] - stops[k][i])));
        return qRgb(c[0], c[1], c[2]);
    };
    QImage field(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            field.setPixel(x, y, colourmap(0.5 + 0.25 * std::sin(x / 37.0) + 0.25 * std::cos(y / 23.0 + x / 91.0)));
    ASSERT_GT(colourcount(field), 1000);
    const QByteArray gif = gifbytes(field);
    ASSERT_FALSE(gif.isEmpty());
    const QString file = dir.filePath("field.gif");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gif);
    f.close();
    const QImage back = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), field.size());
    EXPECT_LE(colourcount(back), 256);
    double worst = 0, sum = 0;
    int blocks = 0;
    for (int by = 0; by < 240; by += 8)
        for (int bx = 0; bx < 320; bx += 8)
            for (int channel = 0; channel < 3; ++channel) {
                double want = 0, got = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const QRgb a = field.pixel(x, y), b = back.pixel(x, y);
                        want += channel == 0 ? qRed(a) : channel == 1 ? qGreen(a) : qBlue(a);
                        got += channel == 0 ? qRed(b) : channel == 1 ? qGreen(b) : qBlue(b);
                    }
                const double off = std::fabs(want - got) / 64;
                worst = std::max(worst, off);
                sum += off;
                ++blocks;
            }
    EXPECT_LT(sum / blocks, 0.3);
    EXPECT_LT(worst, 2.5);
    const QStringList id = identify(file).split(' ');
    ASSERT_EQ(id.size(), 4) << id.join(' ').toStdString();
    EXPECT_EQ(id.mid(0, 3), QStringList({"GIF", "320", "240"}));
    EXPECT_EQ(id[3].toInt(), colourcount(back));

    // 256 colours exactly: none is lost.
    QImage grey(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) grey.setPixel(x, y, qRgb((y * 64 + x) % 256, 0, 255 - (y * 64 + x) % 256));
    QImage greyback;
    ASSERT_TRUE(greyback.loadFromData(gifbytes(grey), "GIF"));
    EXPECT_EQ(greyback.convertToFormat(QImage::Format_RGB32), grey);
    EXPECT_TRUE(gifbytes(QImage()).isEmpty());
}

TEST(GraphExport, FailuresShowTheReasonAndLeaveNoPartialFile) {
    QTemporaryDir dir;
    prefgraph p;
    drawgraph(p.g());

    // A folder that does not exist.
    const QString missing = dir.filePath("nofolder/g.svg");
    saveas(*p.form, 0, missing);
    ASSERT_EQ(dialogs().texts().filter("Cannot create file").size(), 1);
    EXPECT_FALSE(QFile::exists(missing));
    dialogs().clear();
    saveas(*p.form, 5, dir.filePath("nofolder/g.png"));
    EXPECT_EQ(dialogs().texts().filter("Cannot create file").size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("nofolder/g.png")));
    dialogs().clear();
    saveas(*p.form, 4, dir.filePath("nofolder/g.gif"));
    EXPECT_EQ(dialogs().texts().filter("Cannot create file").size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("nofolder/g.gif")));

    // A picture format without a writer is refused, not half-written.
    dialogs().clear();
    saveas(*p.form, 5, dir.filePath("g.xyz"));
    EXPECT_EQ(dialogs().texts().filter("Unsupported picture format").size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("g.xyz")));

    // A graph that cannot be drawn keeps the earlier file as it was.
    const QString keep = dir.filePath("keep.svg");
    QFile f(keep);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier");
    f.close();
    p.setrange(0, 10, 5, 5);
    dialogs().clear();
    saveas(*p.form, 0, keep);
    EXPECT_EQ(dialogs().requests.size(), 2u);  // the file name, then the reason
    EXPECT_EQ(readall(keep), "earlier");
    EXPECT_FALSE(p.g().svg);

    // No temporary or partial file is left beside the kept one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"keep.svg"}));
}

TEST(GraphExport, SettingsAndBasketFilesAreReadOnlyFromRegularFiles) {
    // A FIFO would block the program in its read for good.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("settings.prf");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    dialogs().clear();
    QByteArray bytes;
    EXPECT_FALSE(readwhole(fifo, bytes));
    EXPECT_EQ(dialogs().texts(), QStringList{"Cannot open file \"" + fifo + "\". It is not a regular file."});
    const QString plain = dir.filePath("plain.prf");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x06\x02" "ab");
    f.close();
    EXPECT_TRUE(readwhole(plain, bytes));
    EXPECT_EQ(bytes, QByteArray("\x06\x02" "ab"));
}

TEST(GraphExport, ConfidenceEllipseFactor) {
    struct {
        double n, level, k;
    } cases[] = {
        {10, 95, 10.0326827419301},  // R: 2*9/8*qf(0.95, 2, 8)
        {10, 50, 1.70286403502449},  // R: 2*9/8*qf(0.50, 2, 8)
        {3, 95, 797.999999999999},   // R: 2*2/1*qf(0.95, 2, 1)
        {25, 90, 5.32025637592301},  // R: 2*24/23*qf(0.90, 2, 23)
        {2, 95, 0},                  // no degree of freedom: no size
        {1, 95, 0},
        {2.5, 95, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(confidenceellipsefactor(c.n, c.level), c.k, 1e-8 * std::max(1.0, c.k)) << c.n << " " << c.level;

    double a = 0, b = 0;
    ellipsesemiaxes(confellipse(0, 0, 4, 1, 0, 10), 95, a, b);
    EXPECT_NEAR(a, 6.33488208001701, 1e-8);  // R: sqrt(4*2*9/8*qf(0.95, 2, 8))
    EXPECT_NEAR(b, 3.1674410400085, 1e-8);   // R: sqrt(2*9/8*qf(0.95, 2, 8))
    grobject plain = confellipse(0, 0, 4, 1, 0, 0);
    EXPECT_TRUE(ellipsesemiaxes(plain, 95, a, b));
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(ellipsesemiaxes(confellipse(0, 0, 4, 1, 0, 2), 95, a, b));
}

TEST(GraphExport, EllipseFile) {
    QTemporaryDir dir;
    prefgraph p;
    grcontext& g = p.g();
    const double k = 10.0326827419301;  // R: 2*9/8*qf(0.95, 2, 8)
    g.ellipselevel = 95;
    g.grobjects.push_back(confellipse(1.5, 2.25, 0.25 / k, 0.0625 / k, std::atan(1), 10));
    g.grobjects.push_back(confellipse(3, 4, 9, 9, 0, 0));  // plain: not written
    g.grobjects.push_back(confellipse(-1, 1e-7, 2.5, 0.4, -0.5, 25));
    g.grobjects.push_back(confellipse(0, 0, 1, 1, 0, 2));  // no usable size: left out

    answerNext(true, dir.filePath("ell.txt"));
    {
        decimalmarkguard comma(QLatin1Char(','));
        p.form->expEllipsButton->click();
    }
    EXPECT_EQ(readall(dir.filePath("ell.txt")),
              QByteArray("1,5 2,25 0,5 0,25 0,785398163397448\r\n"
                         // R: signif(sqrt(c(2.5, 0.4)*2*24/23*qf(0.95, 2, 23)), 6)
                         "-1 1E-7 4,22547 1,69019 -0,5\r\n"));

    // With the point, and scientific semi-axes carry two exponent digits.
    grcontext& h = p.g();
    h.grobjects.clear();
    h.grobjects.push_back(confellipse(0, 0, 4e-12 / k, 1e-12 / k, 0, 10));
    EXPECT_EQ(ellipsefiletext(h), QByteArray("0 0 2E-06 1E-06 0\r\n"));

    // No confidence ellipses: an empty file.
    h.grobjects.clear();
    answerNext(true, dir.filePath("empty.txt"));
    p.form->expEllipsButton->click();
    EXPECT_TRUE(QFile::exists(dir.filePath("empty.txt")));
    EXPECT_TRUE(readall(dir.filePath("empty.txt")).isEmpty());

    // Cancelled: nothing written.
    answerNext(false);
    p.form->expEllipsButton->click();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Writing a graph of many thousands of points takes seconds: the export
// shows how far it is from the first objects on, whether the render runs on
// this thread (a few objects) or on a pool thread (many), and Stop leaves
// the file that was there as it was, without a word; the graph draws and
// exports as before afterwards.
TEST(GraphExport, ALargeExportShowsItsProgressAndStopLeavesTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int points : {1500, 20000}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        stelk::test::testgraph t;
        grcontext& g = *t;
        TarrayD x(points + 1), y(points + 1);
        for (int i = 1; i <= points; ++i) {
            x[i] = i;
            y[i] = (i * 7919) % 1000;
        }
        QStringList symbols, labels;
        for (int i = 0; i < points; ++i) {
            symbols << "Dot";
            labels << QString::number(i);
        }
        plotsymbols(g, x, y, 1, symbols, labels, TarrayCol(points + 1, 0xFF0000FFu), false);
        autoscale(g, true, true);
        for (const graphfiletype type : {graphfiletype::Svg, graphfiletype::Pdf}) {
            const QString name = dir.filePath(type == graphfiletype::Svg ? "g.svg" : "g.pdf");
            {
                stelk::test::ProgressSeen seen;
                ASSERT_TRUE(exportgraphfile(g, name, type));
                ASSERT_FALSE(seen.values.empty());
                EXPECT_LE(seen.values.front(), 30);
            }
            const QByteArray before = readall(name);
            dialogs().clear();
            {
                stelk::test::StopWhenShown stop;
                EXPECT_FALSE(exportgraphfile(g, name, type));
                EXPECT_EQ(stop.clicks, 1);
            }
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_EQ(readall(name), before);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), type == graphfiletype::Svg ? 1 : 2);
            EXPECT_FALSE(g.svg || g.pdf);
            EXPECT_TRUE(drawgraph(g));
            ASSERT_TRUE(exportgraphfile(g, name, type));
            // The same document again (a PDF's date aside).
            if (type == graphfiletype::Svg) {
                EXPECT_EQ(readall(name), before);
            }
            EXPECT_EQ(readall(name).size(), before.size());
        }
        QFile::remove(dir.filePath("g.svg"));
        QFile::remove(dir.filePath("g.pdf"));
    }
}

// A graph whose points all lie on one line reports its export by the
// vertices written, as steadily as one of many symbols does, from its first
// report on; Stop is heard while the line is written, and the file stays
// as it was.
TEST(GraphExport, ALongLineReportsItsExportByItsVerticesAndHearsStop) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    stelk::test::testgraph t;
    grcontext& g = *t;
    constexpr int points = 100000;
    TarrayD x(points + 1), y(points + 1);
    for (int i = 1; i <= points; ++i) {
        x[i] = i;
        y[i] = (i * 7919) % 1000;
    }
    addpolyline(g, x, y, 1, 0xFF0000FFu, dashstyle::Solid, false, -1);
    autoscale(g, true, true);
    for (const graphfiletype type : {graphfiletype::Svg, graphfiletype::Pdf}) {
        SCOPED_TRACE(type == graphfiletype::Svg ? "SVG" : "PDF");
        const QString name = dir.filePath(type == graphfiletype::Svg ? "line.svg" : "line.pdf");
        {
            stelk::test::ProgressSeen seen;
            ASSERT_TRUE(exportgraphfile(g, name, type));
            ASSERT_FALSE(seen.values.empty());
            // A report every few thousand vertices: the bar never jumps far.
            EXPECT_LE(seen.largeststep(), 12);
        }
        const QByteArray before = readall(name);
        {
            stelk::test::StopWhenShown stop(30);
            EXPECT_FALSE(exportgraphfile(g, name, type));
            ASSERT_EQ(stop.clicks, 1);
            EXPECT_LT(stop.stoppedat.front(), 90);
        }
        EXPECT_EQ(readall(name), before);
    }
}
