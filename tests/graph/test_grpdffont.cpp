#include <gtest/gtest.h>

#include <QFile>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <initializer_list>
#include <map>

#include "graph/grexport.h"
#include "graph/grfiles.h"
#include "graph/grpdffont.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "grtesthelp.h"

using namespace stelk;
using stelk::test::inkspan;
using stelk::test::renderpdf;
using stelk::test::runtool;
using stelk::test::testgraph;

namespace {

const QString liberation = QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Sets the font search for one test and gives the previous one back.
struct fontsearchswap {
    pdffontsearch old;
    explicit fontsearchswap(pdffontsearch s) : old(setpdffontsearch(std::move(s))) {}
    ~fontsearchswap() { setpdffontsearch(std::move(old)); }
};

// The range 0..10 on the classic margins of 80.
void unitrange(grcontext& g) {
    g.xscalestart = g.yscalestart = 0;
    g.xscaleend = g.yscaleend = 10;
    stelk::test::askmargins(g);
}

// Every offset of the cross-reference table points at its object, and
// startxref at the table.
void expectconsistentxref(const QByteArray& pdf) {
    static const QRegularExpression entry(QStringLiteral("(\\d{10}) 00000 n\\r\\n"));
    const qsizetype table = pdf.lastIndexOf("\r\nxref\r\n") + 2;
    auto it = entry.globalMatch(QString::fromLatin1(pdf.mid(table)));
    int object = 0;
    while (it.hasNext()) {
        ++object;
        const qint64 at = it.next().captured(1).toLongLong();
        EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(object) + " 0 obj")) << object;
    }
    EXPECT_TRUE(pdf.contains("trailer <</Size " + QByteArray::number(object + 1) + "/Root 1 0 R>>"));
    const qsizetype sx = pdf.indexOf("startxref\r\n") + 11;
    EXPECT_EQ(pdf.mid(sx, pdf.indexOf("\r\n", sx) - sx).toLongLong(), table);
}

// The first line of object n, and the data of its stream.
QByteArray objectline(const QByteArray& pdf, int n) {
    const qsizetype at = pdf.indexOf("\r\n" + QByteArray::number(n) + " 0 obj") + 2;
    return pdf.mid(at, pdf.indexOf("\r\n", at) - at);
}
QByteArray streamof(const QByteArray& pdf, int n) {
    const qsizetype at = pdf.indexOf("\r\n" + QByteArray::number(n) + " 0 obj") + 2;
    const qsizetype data = pdf.indexOf("stream\r\n", at) + 8;
    static const QRegularExpression length(QStringLiteral("/Length (\\d+)"));
    const qsizetype size = length.match(QString::fromLatin1(pdf.mid(at, data - at))).captured(1).toLongLong();
    return pdf.mid(data, size);
}
// The object number a key of a dictionary refers to.
int reference(const QByteArray& text, const char* key) {
    const QRegularExpression ref(QRegularExpression::escape(QLatin1String(key)) + QStringLiteral("\\s*(\\d+) 0 R"));
    return ref.match(QString::fromLatin1(text)).captured(1).toInt();
}

// The entries "first [w w ...]" of a W array: width by glyph.
std::map<quint32, double> wentries(const QByteArray& cidfont) {
    std::map<quint32, double> out;
    const qsizetype from = cidfont.indexOf("/W [") + 4;
    const QString w = QString::fromLatin1(cidfont.mid(from, cidfont.indexOf("]>>") - from));
    static const QRegularExpression run(QStringLiteral("(\\d+) \\[([^\\]]*)\\]"));
    for (auto it = run.globalMatch(w); it.hasNext();) {
        const auto m = it.next();
        quint32 gid = m.captured(1).toUInt();
        for (const QString& v : m.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) out[gid++] = v.toDouble();
    }
    return out;
}

// The PDF of a graph that shows only its frame and the title, with a
// consistent cross-reference table.
QByteArray titlepdf(const QString& title) {
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.axes = false;
    g.title = title;
    const QByteArray pdf = renderpdf(g);
    expectconsistentxref(pdf);
    return pdf;
}

QString fromutf8(const char* s) { return QString::fromUtf8(s); }

// The first of the PDF tools the tests read files with that is not
// installed; none when all are.
const char* missingpdftool() {
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts", "pdftoppm"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) return tool;
    return nullptr;
}

// The length of a font program before compression (its /Length1), and the
// program itself.
quint32 length1(const QByteArray& programline) {
    static const QRegularExpression entry(QStringLiteral("/Length1 (\\d+)"));
    return entry.match(QString::fromLatin1(programline)).captured(1).toUInt();
}
QByteArray fontprogram(const QByteArray& pdf, int program) {
    const quint32 size = length1(objectline(pdf, program));
    QByteArray packed;
    for (int shift : {24, 16, 8, 0}) packed.append(static_cast<char>((size >> shift) & 0xFF));
    return qUncompress(packed + streamof(pdf, program));
}

// The page of the file, drawn by a PDF reader at 72 dpi (one pixel per
// point), shows the ink of each area where the screen's render of the
// graph does, to a pixel and a half.
void expectpageinkasscreen(testgraph& t, const QString& pdfname, std::initializer_list<QRect> areas) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("page"));
    auto [code, said] = runtool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                            QStringLiteral("-singlefile"), pdfname, png});
    ASSERT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();  // no complaint about the fonts
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_TRUE(drawgraph(*t));
    ASSERT_EQ(page.size(), t.bitmap.size());
    for (const QRect& area : areas)
        for (bool columns : {false, true}) {
            const auto screen = inkspan(t.bitmap, area, columns), file = inkspan(page, area, columns);
            ASSERT_GE(screen.first, 0);
            EXPECT_NEAR(file.first, screen.first, 1.5) << area.top() << " " << columns;
            EXPECT_NEAR(file.second, screen.second, 1.5) << area.top() << " " << columns;
        }
}

}  // namespace

TEST(GraphPdfFont, UnicodeTextsShowAndComeBackFromTheFile) {
    if (const char* tool = missingpdftool()) GTEST_SKIP() << tool << " missing";
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.title = fromutf8("Δ18O versus δ13C");          // the title
    g.ylabeltext = fromutf8("δ13C ‰");                // turned text
    g.xlabeltext = QStringLiteral("Depth (m)");       // fits the code page
    addtxt(g, 2, 5, 2, colBlack, fromutf8("Жук (a)"), true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfname = dir.filePath(QStringLiteral("g.pdf"));
    ASSERT_TRUE(exportgraphfile(g, pdfname, graphfiletype::Pdf));

    auto [code, said] = runtool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfname});
    EXPECT_EQ(code, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("No syntax or stream encoding errors"))) << said.toStdString();
    auto [tcode, text] = runtool(QStringLiteral("pdftotext"), {pdfname, QStringLiteral("-")});
    ASSERT_EQ(tcode, 0) << text.toStdString();
    for (const char* want : {"Δ18O versus δ13C", "δ13C ‰", "Жук (a)", "Depth (m)"})
        EXPECT_TRUE(text.contains(fromutf8(want))) << want << " in " << text.toStdString();
    auto [fcode, fonts] = runtool(QStringLiteral("pdffonts"), {pdfname});
    ASSERT_EQ(fcode, 0);
    static const QRegularExpression embedded(QStringLiteral("CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"));
    EXPECT_TRUE(embedded.match(fonts).hasMatch()) << fonts.toStdString();

    QFile file(pdfname);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    expectconsistentxref(pdf);
    // A text the code page holds keeps its literal form in the page font.
    EXPECT_TRUE(pdf.contains("rg BT /F1 11 Tf ") && pdf.contains(" Td (Depth \\(m\\))Tj ET "));
    EXPECT_TRUE(pdf.contains("4 0 obj<</Font <</F1 5 0 R /F2 7 0 R>>"));

    // The page shows the texts where the screen does: the ink of the title,
    // the label and the turned axis title covers the same pixels.
    expectpageinkasscreen(t, pdfname, {QRect(0, 20, 480, 45), QRect(130, 190, 90, 30), QRect(0, 80, 40, 254)});
}

TEST(GraphPdfFont, EmbeddedSubsetHoldsTheShownGlyphsWithTheirWidthsAndCharacters) {
    if (!QFile::exists(liberation)) GTEST_SKIP() << "Liberation Sans missing";
    fontsearchswap only({{liberation}, false});
    const QByteArray pdf = titlepdf(fromutf8("Δ Ω"));

    // Type 0 font 7 -> descendant 8 -> descriptor 9 -> program 10; map 11.
    const QByteArray type0 = objectline(pdf, 7);
    EXPECT_TRUE(type0.contains("/Subtype /Type0") && type0.contains("/Encoding /Identity-H")) << type0.data();
    EXPECT_EQ(reference(type0, "/DescendantFonts ["), 8);
    const qsizetype cidat = pdf.indexOf("\r\n8 0 obj") + 2;
    const QByteArray cid = pdf.mid(cidat, pdf.indexOf("\r\nendobj", cidat) - cidat);
    EXPECT_TRUE(cid.contains("/Subtype /CIDFontType2") && cid.contains("/CIDToGIDMap /Identity")) << cid.data();
    const int program = reference(objectline(pdf, 9), "/FontFile2");
    ASSERT_EQ(program, 10);
    const QByteArray programline = objectline(pdf, program);
    ASSERT_TRUE(programline.contains("/Filter /FlateDecode"));
    const QByteArray subset = fontprogram(pdf, program);
    ASSERT_EQ(static_cast<quint32>(subset.size()), length1(programline));

    // The subset, read by the platform's font engine, draws the shown
    // glyphs as the whole font does, and leaves out those not shown.
    const QRawFont whole(liberation, 1000);
    const QRawFont part(subset, 1000);
    ASSERT_TRUE(part.isValid());
    const QString content = QString::fromLatin1(streamof(pdf, reference(objectline(pdf, 3), "/Contents")));
    static const QRegularExpression shown(QStringLiteral("/F2 11 Tf [^<]*<([0-9A-F]+)>Tj"));
    const QString hex = shown.match(content).captured(1);
    ASSERT_EQ(hex.size(), 12) << content.toStdString();
    const QList<quint32> expected = whole.glyphIndexesForString(fromutf8("Δ Ω"));
    std::map<quint32, double> widths = wentries(cid);
    const QByteArray map = streamof(pdf, reference(type0, "/ToUnicode"));
    for (int i = 0; i < 3; ++i) {
        const quint32 gid = hex.mid(4 * i, 4).toUInt(nullptr, 16);
        EXPECT_EQ(gid, expected.value(i));
        EXPECT_EQ(part.pathForGlyph(gid).elementCount(), whole.pathForGlyph(gid).elementCount());
        EXPECT_EQ(part.pathForGlyph(gid).boundingRect(), whole.pathForGlyph(gid).boundingRect());
        // Its width in thousandths of an em, as the font engine gives it.
        const double width =
            whole.advancesForGlyphIndexes(QList<quint32>{gid}, QRawFont::UseDesignMetrics).value(0).x();
        ASSERT_TRUE(widths.count(gid)) << gid;
        EXPECT_NEAR(widths[gid], width, 0.5) << gid;
    }
    const quint32 delta = expected.value(0), omega = expected.value(2);
    EXPECT_TRUE(map.contains(QStringLiteral("<%1> <0394>").arg(delta, 4, 16, QLatin1Char('0')).toUpper().toLatin1()))
        << map.data();
    EXPECT_TRUE(map.contains(QStringLiteral("<%1> <03A9>").arg(omega, 4, 16, QLatin1Char('0')).toUpper().toLatin1()));
    const quint32 a = whole.glyphIndexesForString(QStringLiteral("a")).value(0);
    ASSERT_LT(a, delta);
    EXPECT_EQ(part.pathForGlyph(a).elementCount(), 0);
    EXPECT_GT(whole.pathForGlyph(a).elementCount(), 0);
    EXPECT_LT(subset.size(), 20000);
}

TEST(GraphPdfFont, TextBeyondOneFontIsShownInRunsOfSeveral) {
    if (!QFile::exists(liberation) || !QFile::exists(dejavu)) GTEST_SKIP() << "Liberation or DejaVu missing";
    // This Liberation Sans lacks the subscript digits; DejaVu Sans has them.
    fontsearchswap two({{liberation, dejavu}, false});
    if (QRawFont(liberation, 12).supportsCharacter(char32_t(0x2082))) GTEST_SKIP() << "Liberation has subscripts";
    const QByteArray pdf = titlepdf(fromutf8("CO₂ Δ"));
    EXPECT_TRUE(pdf.contains("4 0 obj<</Font <</F1 5 0 R /F2 7 0 R /F3 12 0 R>>"));
    static const QRegularExpression runs(QStringLiteral(
        "0 0 0 rg BT /F2 11 Tf \\S+ \\S+ Td <[0-9A-F]{8}>Tj /F3 11 Tf <[0-9A-F]{12}>Tj ET "));
    EXPECT_TRUE(runs.match(QString::fromLatin1(pdf)).hasMatch());

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) return;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("runs.pdf"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    EXPECT_EQ(runtool(QStringLiteral("pdftotext"), {name, QStringLiteral("-")}).second.trimmed(), fromutf8("CO₂ Δ"));
}

TEST(GraphPdfFont, WithoutAUnicodeFontTextsKeepTheirCodePageForm) {
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.title = QStringLiteral("Depth 5 m");
    // A file of code-page texts is the same whatever fonts the machine has.
    const QByteArray plain = renderpdf(g);
    EXPECT_FALSE(plain.contains("Type0"));
    fontsearchswap none({{}, false});
    EXPECT_EQ(renderpdf(g), plain);

    g.title = fromutf8("Δ18O");
    const QByteArray pdf = renderpdf(g);
    EXPECT_TRUE(pdf.contains(" Td (?18O)Tj ET "));
    EXPECT_FALSE(pdf.contains("Type0"));
    EXPECT_TRUE(pdf.contains("xref\r\n0 7\r\n"));
    expectconsistentxref(pdf);
}

TEST(GraphPdfFont, TheOwnTypeIsEmbeddedAsThePageFontAndShowsWhereTheScreenDoes) {
    if (const char* tool = missingpdftool()) GTEST_SKIP() << tool << " missing";
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.title = fromutf8("Depth (m) é");
    g.xlabeltext = QStringLiteral("Sites");
    g.truetypes = true;  // the Save as PDF dialog's first choice
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdfname = dir.filePath(QStringLiteral("g.pdf"));
    ASSERT_TRUE(exportgraphfile(g, pdfname, graphfiletype::Pdf));
    QFile file(pdfname);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    expectconsistentxref(pdf);

    auto [code, said] = runtool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfname});
    EXPECT_EQ(code, 0) << said.toStdString();
    auto [tcode, text] = runtool(QStringLiteral("pdftotext"), {pdfname, QStringLiteral("-")});
    ASSERT_EQ(tcode, 0) << text.toStdString();
    for (const char* want : {"Depth (m) é", "Sites"})
        EXPECT_TRUE(text.contains(fromutf8(want))) << want << " in " << text.toStdString();
    // The page font is embedded (a subset), named as the graph names its
    // font; the texts keep their code-page form.
    auto [fcode, fonts] = runtool(QStringLiteral("pdffonts"), {pdfname});
    ASSERT_EQ(fcode, 0);
    static const QRegularExpression embedded(QStringLiteral("[A-Z]{6}\\+Arial\\s+TrueType\\s+WinAnsi\\s+yes\\s+yes"));
    EXPECT_TRUE(embedded.match(fonts).hasMatch()) << fonts.toStdString();
    EXPECT_TRUE(pdf.contains(" Td (Depth \\(m\\) \xE9)Tj ET "));

    // Its widths are Helvetica's and Arial's (Adobe's Helvetica AFM, in
    // thousandths of an em), the metrics the screen lays the texts out by.
    const qsizetype fontat = pdf.indexOf("\r\n5 0 obj") + 2;
    const QByteArray font = pdf.mid(fontat, pdf.indexOf("\r\nendobj", fontat) - fontat);
    static const QRegularExpression first(QStringLiteral("/FirstChar (\\d+)"));
    const int firstchar = first.match(QString::fromLatin1(font)).captured(1).toInt();
    const qsizetype from = font.indexOf("/Widths [") + 9;
    const QStringList widths =
        QString::fromLatin1(font.mid(from, font.indexOf(']', from) - from)).simplified().split(QLatin1Char(' '));
    const struct {
        char c;
        int width;
    } afm[] = {{'D', 722}, {'e', 556}, {'p', 556}, {'t', 278}, {'h', 556}, {' ', 278},
               {'(', 333}, {'m', 833}, {')', 333}, {'\xE9', 556}, {'1', 556}, {'0', 556}};
    for (const auto& a : afm)
        EXPECT_NEAR(widths.value(static_cast<uchar>(a.c) - firstchar).toDouble(), a.width, 1) << a.c;
    EXPECT_EQ(widths.value('q' - firstchar).toInt(), 0);  // not shown

    // The program holds the glyphs of the shown characters, found by them,
    // as the shipped face draws them.
    const int descriptor = reference(font, "/FontDescriptor");
    const QRawFont part(fontprogram(pdf, reference(objectline(pdf, descriptor), "/FontFile2")), 1000);
    ASSERT_TRUE(part.isValid());
    QFile shipped(QStringLiteral(":/fonts/StelkSans-Regular.ttf"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QRawFont whole(shipped.readAll(), 1000);
    const QString shown = fromutf8("Depth(m)é");
    EXPECT_EQ(part.glyphIndexesForString(shown), whole.glyphIndexesForString(shown));
    for (quint32 gid : whole.glyphIndexesForString(shown))
        EXPECT_EQ(part.pathForGlyph(gid).boundingRect(), whole.pathForGlyph(gid).boundingRect()) << gid;
    EXPECT_FALSE(part.supportsCharacter(QLatin1Char('q')));

    // The page shows the texts where the screen does: title, numbers and
    // axis title cover the same pixels (the areas keep off the tick marks,
    // which the screen draws grey).
    expectpageinkasscreen(t, pdfname, {QRect(0, 20, 480, 45), QRect(0, 80, 72, 262), QRect(81, 342, 318, 72)});

    // The file is the same whatever fonts the machine has.
    fontsearchswap none({{}, false});
    EXPECT_EQ(renderpdf(g), pdf);
}

TEST(GraphPdfFont, TextsBeyondTheCodePageAreShownInTheOwnTypeFirst) {
    // The shipped face holds Greek and Cyrillic: such texts show in the
    // graph's own type too, whatever the machine has.
    const QByteArray pdf = titlepdf(fromutf8("Δ18O Жук"));
    const QByteArray type0 = objectline(pdf, 7);
    static const QRegularExpression own(QStringLiteral("/BaseFont /[A-Z]{6}\\+StelkSans "));
    EXPECT_TRUE(own.match(QString::fromLatin1(type0)).hasMatch()) << type0.data();
    EXPECT_TRUE(pdf.contains("4 0 obj<</Font <</F1 5 0 R /F2 7 0 R>>"));
}
