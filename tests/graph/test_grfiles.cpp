/*
 * Checks the SVG and PDF writers by comparing their output with exact texts and byte positions.
 * The first tests feed fixed values to single helpers for numbers, colours, escaping and paths.
 * The later ones take the grcontext held by a testgraph, give it a drawable scale with unitrange,
 * and then either render it to a byte array or export it to a temporary folder. xrefoffsets reads
 * the PDF's own offset table back, so that it can be held against the bytes it points at. The
 * refusal test counts messages in a shared dialog recorder, which it clears before each count.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "graph/grexport.h"
#include "graph/grfiles.h"
#include "graph/grformat.h"
#include "graph/grscale.h"
#include "grtesthelp.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::makeobject;
using stelk::test::renderpdf;
using stelk::test::rendersvg;
using stelk::test::testgraph;

namespace {

// The unit range on the classic margins of 80.
void unitrange(grcontext& g) {
    // Both axes need a non-empty range before a graph is drawn or exported; equal start and end
    // values make the export refuse.
    g.xscalestart = g.yscalestart = 0;
    g.xscaleend = g.yscaleend = 1;
    stelk::test::askmargins(g);
}

// The offsets listed in the cross-reference table, objects 1.. in order.
std::vector<qint64> xrefoffsets(const QByteArray& pdf) {
    // Element i belongs to object i + 1. The entry for object 0 ends in "65535 f", so the pattern
    // passes over it and the vector starts at object 1.
    std::vector<qint64> v;
    static const QRegularExpression entry(QStringLiteral("(\\d{10}) 00000 n\\r\\n"));
    // Latin-1 maps each byte to one character, so binary bytes in the PDF cannot upset the match.
    auto it = entry.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) v.push_back(it.next().captured(1).toLongLong());
    return v;
}

// Runs a checking tool; skips the test when the tool is not installed.
#define RUN_CHECKER(tool, ...)                                                               \
    do {                                                                                     \
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool " missing"; \
        QProcess p;                                                                          \
        p.start(tool, QStringList{__VA_ARGS__});                                             \
        ASSERT_TRUE(p.waitForFinished(30000));                                               \
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString()                \
                                   << p.readAllStandardError().toStdString();                \
    } while (0)

}  // namespace

TEST(GraphFiles, GeneralNumberFormat) {
    // digits limits the significant digits and expdigits is the least width of the exponent:
    // 0.000015 with width 2 ends in E-05, while 0.00005 with width 0 ends in E-5. The cases pin
    // both switches to exponent form. 0.0001 stays plain and 0.00005 does not; 999999999999999
    // fills the 15 digits and stays plain, while 1e15 would need 16 and becomes 1E15.
    struct {
        double v;
        int digits, expdigits;
        const char* want;
    } cases[] = {
        {0.25, 15, 0, "0.25"},
        {1.0 / 3, 15, 0, "0.333333333333333"},
        {0.00005, 15, 0, "5E-5"},
        {0.000015, 15, 2, "1.5E-05"},
        {0.0001, 15, 0, "0.0001"},
        {0, 15, 0, "0"},
        {-2.5, 15, 0, "-2.5"},
        {100, 15, 0, "100"},
        {1e15, 15, 0, "1E15"},
        {999999999999999, 15, 0, "999999999999999"},
        {12345678901234567.0, 15, 0, "1.23456789012346E16"},
        {128.0 / 255, 3, 0, "0.502"},
        {2.34, 2, 0, "2.3"},
        {-0.0001234, 15, 0, "-0.0001234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generalformat(c.v, c.digits, c.expdigits, QLatin1Char('.')), QLatin1String(c.want)) << c.want;
    // The decimal separator is the caller's choice, whereas grnum, used without one, must give a
    // point.
    EXPECT_EQ(generalformat(2.34, 2, 0, QLatin1Char(',')), QStringLiteral("2,3"));
    EXPECT_EQ(grnum(0.5), QStringLiteral("0.5"));
}

TEST(GraphFiles, ColourTexts) {
    // The colour is packed as alpha, red, green, blue from the top byte down. SVG takes the
    // channels as 0 to 255, PDF as fractions of 1.
    EXPECT_EQ(svgrgb(0xFFFF0000u), QStringLiteral("rgb(255,0,0)"));
    EXPECT_EQ(pdfcolor(0xFFFF0000u), QStringLiteral("1 0 0"));
    EXPECT_EQ(svgrgb(0xFFADD8E6u), QStringLiteral("rgb(173,216,230)"));
    // 173/255, 216/255, 230/255 to three digits
    EXPECT_EQ(pdfcolor(0xFFADD8E6u), QStringLiteral("0.678 0.847 0.902"));
    // The alpha byte 0x80 leaves no trace in the text; the green byte 0x80 is 128, and 128/255
    // rounds to 0.502.
    EXPECT_EQ(pdfcolor(0x80008000u), QStringLiteral("0 0.502 0"));
}

TEST(GraphFiles, XmlEscape) {
    // Input is UTF-16 so that a character outside the basic plane can be given: its two surrogates
    // must come out as the single reference 120016, not as two. Text that already looks escaped
    // gets no special treatment, so escaping twice changes the result: the ampersand of "&#38;" is
    // escaped again.
    struct {
        const char16_t* in;
        const char* want;
    } cases[] = {
        {u"a<b & c", "a&#60;b &#38; c"},
        {u"\u00e9", "&#233;"},
        {u"\u0416", "&#1046;"},
        {u"x\u2074", "x&#8308;"},
        {u"m\u00b2", "m&#178;"},
        {u"&#38;", "&#38;#38;"},
        {u"", ""},
        {u"say \"it's\"", "say \"it's\""},
        // Beyond ASCII everything is a reference, so the undeclared 8-bit
        // document stays well-formed.
        {u"\u00df \u00b0 \u03a9", "&#223; &#176; &#937;"},
        {u"\U0001D4D0", "&#120016;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlescape(QString::fromUtf16(c.in)), QLatin1String(c.want)) << c.want;
}

TEST(GraphFiles, PdfTextAndContentRules) {
    testgraph t;
    grcontext& g = *t;
    pdfbegin(g);
    // Parentheses delimit a PDF string and the backslash escapes, so all three need a backslash in
    // front. The superscript two is written as a plain digit 2.
    pdftext(g, QStringLiteral("a(b) \\ m\u00b2"), 10.5, 20, 0xFFFF0000u, 11);
    EXPECT_EQ(g.pdfw.content, QByteArray("1 0 0 rg BT /F1 11 Tf 10.5 20 Td (a\\(b\\) \\\\ m2)Tj ET \r\n"));
    EXPECT_EQ(g.pdfw.contentlength, g.pdfw.content.size());
    pdfcontent(g, QStringLiteral("x\u00b3\u2074\u2075 \u00e9"));
    EXPECT_TRUE(g.pdfw.content.endsWith(QByteArray("x345 \xE9\r\n")));
    EXPECT_EQ(g.pdfw.contentlength, g.pdfw.content.size());
}

// The path starts at the leftmost point, here 10 - 4 = 6, and runs over the top, right and bottom
// back to it in four curves. Control points lie ex or ey from the centre lines: 10 - 2.207136 =
// 7.792864 and 20 + 1.103568 = 21.103568.
TEST(GraphFiles, PdfEllipsePath) {
    // k = 0.551784: ex = 2.207136, ey = 1.103568 for radii 4 and 2. A
    // stroked ellipse sets its width, 1 too: a line drawn before it may have
    // left another.
    EXPECT_EQ(pdfellipse(10, 20, 4, 2, true, false, false, QStringLiteral("1 0 0"), QString(), 1, QString(), QString()),
              QStringLiteral("q 1 w 1 0 0 RG 6 20 m 6 21.103568 7.792864 22 10 22 c 12.207136 22 14 21.103568 14 20 c "
                             "14 18.896432 12.207136 18 10 18 c 7.792864 18 6 18.896432 6 20 c S Q "));
    // The first 40 characters are the whole state setup: dash, width, stroke colour, fill colour,
    // then the graphics state. Opacity cannot be set by an operator in the content, so it appears
    // as a reference to the named state GS1.
    EXPECT_EQ(pdfellipse(0, 0, 1, 1, true, true, false, QStringLiteral("0 0 0"), QStringLiteral("1 1 1"), 2,
                         QStringLiteral("0.25 ca"), QStringLiteral("[3] 0 d"))
                  .left(40),
              QStringLiteral("q [3] 0 d 2 w 0 0 0 RG 1 1 1 rg /GS1 gs "));
    // Clipping overrides the stroke and fill flags. The path comes without q and Q, because
    // restoring the state would drop the clip before anything is drawn inside it; W n sets the
    // clip and ends the path unpainted.
    const QString clip =
        pdfellipse(0, 0, 1, 1, true, true, true, QStringLiteral("0 0 0"), QStringLiteral("1 1 1"), 2, QString(), QString());
    EXPECT_TRUE(clip.startsWith(QStringLiteral("-1 0 m ")));
    EXPECT_TRUE(clip.endsWith(QStringLiteral(" c W n ")));
    EXPECT_TRUE(pdfellipse(0, 0, 1, 1, false, true, false, QString(), QStringLiteral("1 1 1"), 1, QStringLiteral("1 ca"),
                           QString())
                    .endsWith(QStringLiteral(" c f Q ")));
}

TEST(GraphFiles, PdfObjectOffsetsOfAFrameOnlyGraph) {
    testgraph t(480, 414);
    grcontext& g = *t;
    unitrange(g);
    const QByteArray pdf = renderpdf(g);
    ASSERT_TRUE(pdf.startsWith("%PDF-1.4\r\n1 0 obj <</Type /Catalog /Pages 2 0 R>>\r\nendobj\r\n"));
    // Offsets count bytes from the start of the file. The header line takes 10, so object 1 starts
    // at 10; that object is 49 bytes long with its line ends, which puts object 2 at 59. Any
    // change to the fixed text of an object moves the later numbers.
    const std::vector<qint64> want = {10, 59, 116, 219, 296, 365};
    EXPECT_EQ(xrefoffsets(pdf), want);
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(pdf.mid(want[i]).startsWith(QByteArray::number(qint64(i + 1)) + " 0 obj")) << i + 1;
    // Seven entries: the free entry for object 0 and the six real objects. The trailer's Size has
    // to give the same count.
    EXPECT_TRUE(pdf.contains("xref\r\n0 7\r\n0000000000 65535 f\r\n"));
    EXPECT_TRUE(pdf.contains("trailer <</Size 7/Root 1 0 R>>\r\nstartxref\r\n"));
    EXPECT_TRUE(pdf.endsWith("%%EOF\r\n"));
    EXPECT_TRUE(pdf.contains("5 0 obj<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>\r\n"));
    // The frame is 480 - 2 * 80 = 320 wide and 414 - 2 * 80 = 254 high. It is stroked before the
    // clip is set, and the clipped part is empty as the graph has no objects.
    EXPECT_TRUE(pdf.contains("\r\n1 w 0 0 0 RG 80 80 320 254 re S \r\nq 80 80 320 254 re W n \r\nQ \r\n"));

    // The content length counts the stream up to the line end before the
    // empty line that precedes endstream.
    const qsizetype s = pdf.indexOf("stream\r\n") + 8;
    const qsizetype e = pdf.indexOf("\r\n\r\nendstream") + 2;
    const QRegularExpression len(QStringLiteral("<< /Length (\\d+)>>"));
    const auto m = len.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1).toLongLong(), e - s);

    // startxref points at the table.
    const qsizetype sx = pdf.indexOf("startxref\r\n") + 11;
    // The number runs from behind the keyword's line end, 11 bytes on, to the next line end.
    const qint64 x = pdf.mid(sx, pdf.indexOf("\r\n", sx) - sx).toLongLong();
    EXPECT_TRUE(pdf.mid(x).startsWith("xref\r\n"));
}

TEST(GraphFiles, PdfWithMatrixHasImageObject) {
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.colorscheme = 1;  // grayscale: 0 white, 1 black
    // Cells count from 1, so an extent of 3 holds a 2 by 2 image; row and column 0 are not drawn.
    TarrayDD m(3, 3);
    m[1][1] = 0;
    m[1][2] = 1;
    m[2][1] = 1;
    m[2][2] = 0;
    grobject o = makeobject(otype::Matrix, 0, 0, 1, 1);
    o.matrix = std::make_shared<const TarrayDD>(m);
    o.colormapped = true;
    g.grobjects.push_back(o);
    const QByteArray pdf = renderpdf(g);
    EXPECT_TRUE(pdf.contains("/ProcSet [/PDF /ImageB] /XObject << /Im1 6 0 R >>\r\n>>\r\nendobj\r\n"));
    EXPECT_TRUE(pdf.contains("/Contents 7 0 R>>"));
    // Four pixels of six hex digits make 24 characters; the closing ">" and the space before
    // endstream bring the length to 26. The image is object 6, and the page content follows as
    // object 7.
    EXPECT_TRUE(pdf.contains(
        "6 0 obj << /Type /XObject /Subtype /Image\r\n/Width 2\r\n/Height 2\r\n"
        "/ColorSpace /DeviceRGB /BitsPerComponent 8\r\n/Interpolate true\r\n/Length 26 /Filter /ASCIIHexDecode >>\r\n"
        "stream\r\nFFFFFF000000000000FFFFFF> endstream endobj\r\n7 0 obj\r\n"));
    const std::vector<qint64> off = xrefoffsets(pdf);
    ASSERT_EQ(off.size(), 7u);
    EXPECT_TRUE(pdf.mid(off[5]).startsWith("6 0 obj"));
    EXPECT_TRUE(pdf.mid(off[6]).startsWith("7 0 obj"));
    EXPECT_TRUE(pdf.contains("trailer <</Size 8/Root 1 0 R>>"));
}

TEST(GraphFiles, PdfFontNamingAndEncoding) {
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    // A space would end a PDF name, so the spaces must vanish from the font name.
    g.font = QStringLiteral("Times New Roman");
    g.truetypes = true;
    EXPECT_TRUE(renderpdf(g).contains("5 0 obj<</Type /Font /Subtype /TrueType /BaseFont /TimesNewRoman>>\r\n"));
    // Without TrueType fonts the chosen font is ignored and Helvetica is named. The closing
    // brackets directly behind it also show that plain ASCII text brings no encoding entry.
    g.truetypes = false;
    EXPECT_TRUE(renderpdf(g).contains("/BaseFont /Helvetica>>\r\n"));

    // Letters beyond ASCII are written in Windows-1252 and the font says so.
    g.title = QStringLiteral("D\u00e9bit \u00fc");
    const QByteArray pdf = renderpdf(g);
    EXPECT_TRUE(pdf.contains("/BaseFont /Helvetica /Encoding /WinAnsiEncoding>>\r\n"));
    // The literal is split because a hex escape takes in all hex digits that follow, and the "b"
    // of "bit" is one.
    EXPECT_TRUE(pdf.contains("(D\xE9" "bit \xFC)Tj ET "));
    // The encoding entry lengthens object 5, so the offset of object 6 must move with it.
    const std::vector<qint64> off = xrefoffsets(pdf);
    ASSERT_EQ(off.size(), 6u);
    EXPECT_TRUE(pdf.mid(off[5]).startsWith("6 0 obj"));
}

TEST(GraphFiles, SvgDocumentFrame) {
    testgraph t(480, 414);
    grcontext& g = *t;
    unitrange(g);
    g.frame = false;
    g.axes = false;  // the frame alone
    const QByteArray svg = rendersvg(g);
    EXPECT_EQ(svg,
              QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
                         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 480 414\" width=\"100%\" "
                         "height=\"100%\">\r\n<defs>\r\n  <clipPath id=\"cliprect\">\r\n"
                         "    <rect x=\"0\" y=\"0\" width=\"480\" height=\"414\" />\r\n  </clipPath>\r\n</defs>\r\n"
                         "<g clip-path=\"url(#cliprect)\">\r\n</g>\r\n</svg>\r\n"));
    // Without a frame the screen clips to the whole box, and so do the
    // files: texts a graph puts in its margins are not cut from them.
    EXPECT_TRUE(renderpdf(g).contains("q 0 0 480 414 re W n "));
    // With a frame the clip narrows to its inside. PDF measures y from the bottom and SVG from the
    // top, but the equal margins give 80 in both: 414 - 254 - 80 = 80.
    g.frame = true;
    g.blue = true;
    EXPECT_TRUE(rendersvg(g).contains("<rect x=\"80\" y=\"80\" width=\"320\" height=\"254\" />"));
    EXPECT_TRUE(renderpdf(g).contains("q 80 80 320 254 re W n "));
    // The frame rectangle stands before the clipped group; inside it, the outer half of its border
    // line would be cut off.
    EXPECT_TRUE(rendersvg(g).contains(
        "</defs>\r\n<rect width=\"320\" height=\"254\" x=\"80\" y=\"80\" stroke=\"black\" fill=\"rgb(173,216,230)\"/>\r\n"
        "<g clip-path"));
    // The operator B fills and strokes in one step, so both colours must be set ahead of it.
    EXPECT_TRUE(renderpdf(g).contains("\r\n1 w 0.678 0.847 0.902 rg 0 0 0 RG 80 80 320 254 re B \r\n"));
}

TEST(GraphFiles, ExportedFilesPassValidators) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    g.grid = true;
    g.blue = true;
    g.title = QStringLiteral("Stra\u00dfe 5\u00b0 \u03a9 \u00e9 <&> (a\\b)");
    g.font = QStringLiteral("B\u00f6doni");
    const QString svgpath = dir.filePath(QStringLiteral("g.svg"));
    const QString pdfpath = dir.filePath(QStringLiteral("g.pdf"));
    ASSERT_TRUE(exportgraphfile(g, svgpath, graphfiletype::Svg));
    ASSERT_TRUE(exportgraphfile(g, pdfpath, graphfiletype::Pdf));
    // Both output flags must be off again after an export.
    EXPECT_FALSE(g.svg || g.pdf);
    QFile f(svgpath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the comparison.
    for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_TRUE(bytes.contains("font-family=\"B&#246;doni\">Stra&#223;e 5&#176; &#937; &#233; &#60;&#38;&#62; (a\\b)</text>"));
    // The macro skips or fails by returning from the test body, so without xmllint the qpdf check
    // below does not run either.
    RUN_CHECKER("xmllint", QStringLiteral("--noout"), svgpath);
    RUN_CHECKER("qpdf", QStringLiteral("--check"), pdfpath);
}

TEST(GraphFiles, MatrixPdfPassesQpdf) {
    QTemporaryDir dir;
    testgraph t;
    grcontext& g = *t;
    unitrange(g);
    // A constant matrix: its smallest and largest values coincide, and the 3 by 2 cells in use
    // give an image that is not square.
    TarrayDD m(4, 3, 0.5);
    grobject o = makeobject(otype::Matrix, 0.2, 0.2, 0.8, 0.9);
    o.matrix = std::make_shared<const TarrayDD>(m);
    g.grobjects.push_back(o);
    const QString path = dir.filePath(QStringLiteral("m.pdf"));
    ASSERT_TRUE(exportgraphfile(g, path, graphfiletype::Pdf));
    RUN_CHECKER("qpdf", QStringLiteral("--check"), path);
}

TEST(GraphFiles, ExportRefusesAnUndrawableGraph) {
    // The recorder outlives a single test, so requests left by earlier ones would spoil the
    // counts.
    stelk::test::dialogs().clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.svg"));
    {
        // The inner scope closes the file, so its content is on disk before the export is tried on
        // the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    testgraph t;
    grcontext& g = *t;
    g.xscalestart = g.xscaleend = 2;  // empty range
    setscale(g);
    // The refusal has to come before the target is opened for writing, since opening would empty
    // the old file or create the new one. Each refused export reports once, which makes two
    // requests.
    EXPECT_FALSE(exportgraphfile(g, path, graphfiletype::Svg));
    EXPECT_FALSE(exportgraphfile(g, dir.filePath(QStringLiteral("new.pdf")), graphfiletype::Pdf));
    ASSERT_EQ(stelk::test::dialogs().requests.size(), 2u);
    EXPECT_EQ(stelk::test::dialogs().requests[0].kind, DialogKind::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.pdf"))));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous"));

    // Margins wider than the bitmap.
    stelk::test::dialogs().clear();
    // The valid range is put back, so the margin is now the single reason to refuse.
    unitrange(g);
    g.ymargin = 300;
    EXPECT_FALSE(exportgraphfile(g, dir.filePath(QStringLiteral("m.svg")), graphfiletype::Svg));
    EXPECT_EQ(stelk::test::dialogs().requests.size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("m.svg"))));
    EXPECT_FALSE(g.svg);

    // A folder that does not exist.
    stelk::test::dialogs().clear();
    // The margin is put back too, which leaves the graph drawable and the missing folder as the
    // cause. The different message shows that the failure came from creating the file.
    g.ymargin = 80;
    EXPECT_FALSE(exportgraphfile(g, dir.filePath(QStringLiteral("no/such/dir/g.svg")), graphfiletype::Svg));
    ASSERT_EQ(stelk::test::dialogs().requests.size(), 1u);
    EXPECT_TRUE(stelk::test::dialogs().requests[0].text.startsWith(QStringLiteral("Cannot create file")));
}
