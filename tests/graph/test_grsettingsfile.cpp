// The graph settings file: its bytes, a reader written from the format
// table, byte-identical round trips, and "Open settings file" and "Save
// settings file" of the preferences window, short and foreign files
// included.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include "graph/grsettingsfile.h"
#include "graph/grvaluestream.h"
#include "graphpreftest.h"

using namespace stelk;
using namespace stelk::test;

namespace {

Tgraphsettings sample() {
    Tgraphsettings s;
    s.boxheight = 414;
    s.boxwidth = 480;
    s.xscalestart = -1.5;
    s.yscalestart = 0;
    s.ellipselevel = 95;
    s.symbolsize = 1.5;
    s.xscaleend = 10;
    s.yscaleend = 200;
    s.colorscalemin = 0;
    s.colorscalemax = 1;
    s.repel = 10;
    s.vertfontrotation = 90;
    s.mintick = 11;
    s.mintick2 = 11;
    s.penwidth = 2;
    s.colorscheme = 3;
    s.discretecolorscheme = 1;
    s.fontsize = 11;
    s.grid = true;
    s.axes = true;
    s.frame = true;
    s.xlabeltext = QString::fromUtf8("Temp\xc3\xa9rature");
    s.ylabeltext = QString(300, 'y');
    s.title = "";
    s.font = "Arial";
    return s;
}

// The error messages shown (the file dialogs left out).
QStringList errors() {
    QStringList out;
    for (const DialogRequest& r : dialogs().requests)
        if (r.kind == DialogKind::Error) out << r.text;
    return out;
}

void writefile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(SettingsFile, BytesOfTheThirtyValues) {
    const QByteArray b = writegraphsettings(sample());
    // Eleven doubles of 9 bytes, then the integers in their smallest forms.
    EXPECT_EQ(b.left(9).toHex(), QByteArray::fromHex("15").toHex() + QByteArray("0000000000e07940"));
    EXPECT_EQ(b.mid(99, 12).toHex(), QByteArray("025a020b020b020202030201"));
    EXPECT_EQ(b.mid(111, 5).toHex(), QByteArray("0f00003041"));  // fontsize 11 as a single
    EXPECT_EQ(b.mid(116, 8).toHex(), QByteArray("0909080808080809"));
    // The empty title and the font close the file.
    EXPECT_TRUE(b.endsWith(QByteArray::fromHex("1200000000") + QByteArray::fromHex("0605") + "Arial"));
}

TEST(SettingsFile, ATableReaderReadsTheFileAndItRoundTripsByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.prf");
    const QByteArray bytes = writegraphsettings(sample());
    writefile(path, bytes);
    // Reference: tests/data/typedvalues.py, a reader written from the
    // format table with Python's struct module.
    const auto [code, out] = runtool("/usr/bin/python3", {QString(STELK_TEST_DATA) + "/typedvalues.py", "prf", path});
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(o["rest"].toInt(), 0);
    const QJsonArray d = o["doubles"].toArray();
    EXPECT_EQ(d[0].toDouble(), 414);
    EXPECT_EQ(d[2].toDouble(), -1.5);
    EXPECT_EQ(d[7].toDouble(), 200);
    EXPECT_EQ(o["integers"].toArray(), (QJsonArray{90, 11, 11, 2, 3, 1}));
    EXPECT_EQ(o["fontsize"].toDouble(), 11);
    EXPECT_EQ(o["flags"].toArray(), (QJsonArray{true, true, false, false, false, false, false, true}));
    const QJsonArray t = o["texts"].toArray();
    EXPECT_EQ(t[0].toString(), QString::fromUtf8("Temp\xc3\xa9rature"));
    EXPECT_EQ(t[1].toString(), QString(300, 'y'));
    EXPECT_EQ(t[2].toString(), "");
    EXPECT_EQ(t[3].toString(), "Arial");

    EXPECT_EQ(writegraphsettings(readgraphsettings(bytes)), bytes);

    // A low paint box is written as it is, and read back.
    Tgraphsettings low = sample();
    low.boxheight = 96;
    const QByteArray lowbytes = writegraphsettings(low);
    EXPECT_EQ(readgraphsettings(lowbytes).boxheight, 96);
    Tgraphsettings none = sample();
    none.boxheight = 0;
    EXPECT_THROW(readgraphsettings(writegraphsettings(none)), Tstreamerror);
}

TEST(SettingsFile, OpenAppliesEveryValueAndSaveWritesThem) {
    QTemporaryDir dir;
    prefgraph source;
    source.g().title = "Counts";
    source.g().mintick = 5;
    source.g().penwidth = 2;
    source.g().colorscheme = 4;
    source.setrange(-3, 7, 1, 2);
    const QString path = dir.filePath("mine");
    answerNext(true, path);
    source.form->saveButton->click();
    // The default extension is added.
    QFile f(path + ".prf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Tgraphsettings s = readgraphsettings(f.readAll());
    EXPECT_EQ(s.title, "Counts");
    EXPECT_EQ(s.mintick, 5);
    EXPECT_EQ(s.xscalestart, -3);

    prefgraph target;
    target.resetcounts();
    answerNext(true, path + ".prf");
    target.form->openButton->click();
    EXPECT_TRUE(errors().isEmpty());
    const grcontext& g = target.g();
    EXPECT_EQ(g.title, "Counts");
    EXPECT_EQ(g.mintick, 5);
    EXPECT_EQ(g.penwidth, 2);
    EXPECT_EQ(g.colorscheme, 4);
    EXPECT_EQ(g.xscalestart, -3);
    EXPECT_EQ(g.yscaleend, 2);
    EXPECT_GT(target.redraws, 0);
    EXPECT_EQ(target.form->titleEdit->text(), "Counts");  // the window shows them
}

// A file of other series colours makes the window plot again (as a user's
// choice of them would), and that plot fits the window's own range; the
// range is one of the file's values all the same, and the graph ends with
// it. A file of the window's own colours re-plots nothing.
TEST(SettingsFile, TheFilesRangeHoldsOverTheRePlotItsColoursCallFor) {
    QTemporaryDir dir;
    for (const int scheme : {0, 2}) {
        SCOPED_TRACE("series colours " + std::to_string(scheme));
        Tgraphsettings s = sample();
        s.discretecolorscheme = scheme;
        s.xscalestart = -4;
        s.xscaleend = 104;
        s.yscalestart = -1;
        s.yscaleend = 60;
        const QString path = dir.filePath(QStringLiteral("range%1.prf").arg(scheme));
        writefile(path, writegraphsettings(s));
        prefgraph p;
        // The window's re-plot: its own range, -3 to 3 by 0 to 50.
        p.g().plotcallback = [&p] {
            ++p.replots;
            p.setrange(-3, 3, 0, 50);
        };
        p.setrange(-3, 3, 0, 50);
        p.resetcounts();
        answerNext(true, path);
        p.form->openButton->click();
        EXPECT_TRUE(errors().isEmpty());
        EXPECT_EQ(p.replots, scheme == 0 ? 0 : 1);
        const grcontext& g = p.g();
        EXPECT_EQ(g.discretecolorscheme, scheme);
        EXPECT_EQ(g.xscalestart, -4);
        EXPECT_EQ(g.xscaleend, 104);
        EXPECT_EQ(g.yscalestart, -1);
        EXPECT_EQ(g.yscaleend, 60);
        EXPECT_EQ(g.xlabeltext, s.xlabeltext);
        EXPECT_EQ(p.form->xendEdit->text(), "104");  // the window shows the range drawn
        EXPECT_GT(p.redraws, 0);
    }
}

TEST(SettingsFile, ShortForeignOrOutOfRangeFilesChangeNothing) {
    QTemporaryDir dir;
    const QByteArray good = writegraphsettings(sample());
    // Value 20 ends at byte 99 + 12 + 5 + 2 = 118.
    Tgraphsettings wide = sample();
    wide.ellipselevel = 150;
    Tgraphsettings nan = sample();
    nan.xscaleend = std::nan("");
    // Ranges of finite ends that no graph can be drawn on: the span
    // overflows, is a few denormal units, or is empty or reversed.
    Tgraphsettings huge = sample();
    huge.yscalestart = -1.7e308;
    huge.yscaleend = 1.7e308;
    Tgraphsettings denormal = sample();
    denormal.xscalestart = 0;
    denormal.xscaleend = 5e-324;
    Tgraphsettings reversed = sample();
    reversed.xscalestart = 2;
    reversed.xscaleend = 1;
    const char* unusable = "The file's graph range cannot be drawn (empty, reversed, or too wide or too narrow)";
    struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"cut after value 20", good.left(118), "Stream read error"},
        {"foreign", QByteArray("Hello, world"), "Invalid property value"},
        {"ellipse level 150", writegraphsettings(wide), "Invalid property value"},
        {"range not a number", writegraphsettings(nan), "Invalid property value"},
        {"range of +-1.7e308", writegraphsettings(huge), unusable},
        {"range 0..5e-324", writegraphsettings(denormal), unusable},
        {"range reversed", writegraphsettings(reversed), unusable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        writefile(path, c.bytes);
        prefgraph p;
        p.g().title = "Kept";
        p.resetcounts();
        answerNext(true, path);
        p.form->openButton->click();
        EXPECT_EQ(errors(), QStringList{c.message});
        EXPECT_EQ(p.g().title, "Kept");
        EXPECT_EQ(p.g().xscalestart, 0);
        EXPECT_EQ(p.g().grid, false);
        EXPECT_EQ(p.redraws, 0);
    }
    // A file that cannot be opened.
    prefgraph p;
    answerNext(true, dir.filePath("missing.prf"));
    p.form->openButton->click();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].startsWith("Cannot open file \""));
}

TEST(SettingsFile, TitlesOfAHundredThousandCharactersAreDrawnShortened) {
    // A file carries the graph's title and both axis titles, each 100,000
    // characters long: the graph takes them and draws each cut to its room,
    // the end of each kept.
    QTemporaryDir dir;
    Tgraphsettings s = sample();
    QString text;
    for (int k = 0; text.size() < 100000; ++k) text += QStringLiteral("sample %1 ").arg(k);
    s.title = text + QStringLiteral("top");
    s.xlabeltext = text + QStringLiteral("across");
    s.ylabeltext = text + QStringLiteral("upward");
    s.xscalestart = 0;
    s.yscalestart = 0;
    const QString path = dir.filePath("long.prf");
    writefile(path, writegraphsettings(s));
    prefgraph p;
    p.resetcounts();
    answerNext(true, path);
    p.form->openButton->click();
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(p.g().title.size(), s.title.size());
    ASSERT_GT(p.redraws, 0);
    QStringList ends;
    for (const grtextbox& t : p.g().drawntexts) {
        if (!t.text.contains(QChar(0x2026))) continue;
        ends << t.text.section(QChar(0x2026), 1);
        EXPECT_LT(t.text.size(), 200);
        EXPECT_TRUE(p.g().bitmap->rect().contains(t.box.toAlignedRect())) << t.text.toStdString();
    }
    ends.sort();
    EXPECT_EQ(ends, (QStringList{QStringLiteral("across"), QStringLiteral("top"), QStringLiteral("upward")}));
}

TEST(SettingsFile, AWindowInAScrollBoxKeepsItsSize) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.prf");
    Tgraphsettings s = sample();
    s.boxwidth = 900;
    s.boxheight = 700;
    writefile(path, writegraphsettings(s));
    for (bool scrollbox : {false, true}) {
        prefwindowinstalled installed;
        QWidget owner;
        owner.resize(600, 500);
        QWidget box(&owner);
        box.setGeometry(0, 0, 500, 400);
        QImage bitmap(500, 400, QImage::Format_ARGB32_Premultiplied);
        grcontextP g = creategraph(&bitmap, &box, &owner);
        g->scrollbox = scrollbox;
        auto* form = dynamic_cast<TgraphprefForm*>(g->prefForm.data());
        dialogs().clear();
        answerNext(true, path);
        form->openButton->click();
        EXPECT_EQ(g->title, "");
        EXPECT_EQ(g->xlabeltext, s.xlabeltext);
        EXPECT_EQ(owner.width(), scrollbox ? 600 : 1000);
        EXPECT_EQ(owner.height(), scrollbox ? 500 : 800);
        freegraph(g);
    }
}
