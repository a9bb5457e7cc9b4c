// The graphics basket: the basket file's bytes, a reader written from the
// format table (with Pillow decoding the thumbnails), byte-identical round
// trips, short and foreign files, and the basket and merge windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/openform.h"
#include "graph/basketUnit.h"
#include "graph/basketfile.h"
#include "graph/basketmergeUnit.h"
#include "graph/grpaintbox.h"
#include "graph/grvaluestream.h"
#include "grtesthelp.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// A graph of the shapes the format treats apart: a red dot, a polyline of
// three vertices, a 3 x 4 matrix and a text.
grcontextU samplegraph(const QString& name) {
    grcontextU g(new grcontext);
    g->name = name;
    g->thumbnail = QImage(80, 60, QImage::Format_ARGB32);
    g->thumbnail.fill(0xFF336699u);
    grobject dot = makeobject(otype::Dot, 1, 2, 1, 2, 2);
    dot.Color = 0xFFFF0000u;
    dot.visible = true;
    g->grobjects.push_back(dot);
    grobject line = makeobject(otype::Polyline, 0, 0, 0, 0, 1);
    line.pointlistx = makepointlist({1, 2, 3});
    line.pointlisty = makepointlist({4, 5, 6});
    line.width = -1;
    g->grobjects.push_back(line);
    grobject m = makeobject(otype::Matrix, 0, 0, 4, 3, 0);
    auto values = std::make_shared<TarrayDD>(4, 5, 0.0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) (*values)[i][j] = 10 * i + j;
    m.matrix = values;
    g->grobjects.push_back(m);
    grobject t = makeobject(otype::Txt, 3, 3, 3, 3, 2);
    t.text = QString::fromUtf8("Fl\xc3\xbc" "ge");
    g->grobjects.push_back(t);
    g->xscalestart = -1;
    g->xscaleend = 5;
    g->yscaleend = 7;
    g->colorscalemax = 30;
    g->colorscheme = 2;
    g->penwidth = 2;
    g->negativey = true;
    g->absolutex = g->negativex = g->ylabels = true;  // not stored
    g->font = "Arial";
    g->fontsize = 11;
    return g;
}

QByteArray write(const std::vector<const grcontext*>& graphs) { return writebasketfile(graphs); }

std::string readmessage(const QByteArray& bytes, std::size_t* read = nullptr) {
    std::vector<grcontextU> out;
    std::string e = "read";
    try {
        readbasketfile(bytes, out);
    } catch (const Tstreamerror& x) {
        e = x.what();
    }
    if (read) *read = out.size();
    return e;
}

QStringList errors() {
    QStringList out;
    for (const DialogRequest& r : dialogs().requests)
        if (r.kind == DialogKind::Error) out << r.text;
    return out;
}

}  // namespace

TEST(BasketFile, BytesOfCountsNamesColoursListsAndMatrices) {
    EXPECT_EQ(write({}).toHex(), QByteArray("0200"));
    std::vector<grcontextU> none;
    readbasketfile(hex("0200"), none);
    EXPECT_TRUE(none.empty());

    grcontext named;
    named.name = "Graph";
    EXPECT_TRUE(write({&named}).startsWith(hex("02010605") + "Graph" + hex("0200") + hex("0200")));
    named.name = "";
    EXPECT_TRUE(write({&named}).startsWith(hex("02011200000000")));

    // One red dot: after the count, name, empty picture block and object
    // count, sixteen doubles, then the colour as FF0000 and 255.
    grcontext one;
    one.name = "a";
    grobject dot = makeobject(otype::Dot, 0, 0, 0, 0);
    dot.Color = 0xFFFF0000u;
    one.grobjects.push_back(dot);
    const QByteArray b = write({&one});
    const int start = 2 + 3 + 2 + 2 + 16 * 9;
    EXPECT_EQ(b.mid(start, 8).toHex(), QByteArray("040000ff0003ff00"));
    // fillColor 0, style 0, empty text, tag 0, kind Dot (1), 0, no picture,
    // symbol 0, visible and colour-mapped false, width, no point lists, no matrix.
    EXPECT_EQ(b.mid(start + 8, 22).toHex(), QByteArray("02000200020012000000000200020102000802000808"));
    EXPECT_EQ(b.mid(start + 30 + 9, 5).toHex(), QByteArray("02ff02ff08"));

    const grcontextU g = samplegraph("s");
    const QByteArray s = write({g.get()});
    // The polyline's lists: 02 02 and three doubles each.
    const QByteArray list = hex("0202") + hex("15000000000000f03f");
    EXPECT_TRUE(s.contains(list));
    // The matrix: rows - 1 and columns - 1, then 4 x 5 doubles from row 0.
    const QByteArray matrix = hex("0902030204") + hex("150000000000000000");
    EXPECT_TRUE(s.contains(matrix));
}

TEST(BasketFile, ATableReaderWithPillowReadsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("basket.bsk");
    const grcontextU a = samplegraph(QString::fromUtf8("Sc\xc3\xa8ne")), b = samplegraph("");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(write({a.get(), b.get()}));
    }
    // Reference: tests/data/typedvalues.py (Python struct, thumbnails
    // decoded with Pillow).
    const auto [code, out] = runtool("/usr/bin/python3", {QString(STELK_TEST_DATA) + "/typedvalues.py", "bsk", path});
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(o["rest"].toInt(), 0);
    const QJsonArray graphs = o["graphs"].toArray();
    ASSERT_EQ(graphs.size(), 2);
    const QJsonObject g = graphs[0].toObject();
    EXPECT_EQ(g["name"].toString(), QString::fromUtf8("Sc\xc3\xa8ne"));
    EXPECT_EQ(g["thumbnail"].toArray(), (QJsonArray{80, 60}));
    const QJsonArray objects = g["objects"].toArray();
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects[0].toObject()["colours"].toArray()[0].toDouble(), double(0xFFFF0000u));
    EXPECT_EQ(objects[0].toObject()["kind"].toInt(), int(otype::Dot));
    EXPECT_EQ(objects[1].toObject()["y"].toArray(), (QJsonArray{4, 5, 6}));
    const QJsonArray m = objects[2].toObject()["matrix"].toArray();
    EXPECT_EQ(m[0].toInt(), 4);
    EXPECT_EQ(m[1].toInt(), 5);
    EXPECT_EQ(m[2].toArray()[2 * 5 + 3].toDouble(), 23);
    EXPECT_EQ(objects[3].toObject()["text"].toString(), QString::fromUtf8("Fl\xc3\xbc" "ge"));
    const QJsonArray flags = g["flags"].toArray();
    EXPECT_TRUE(flags[10].toBool());  // negativey, the eleventh
    EXPECT_EQ(g["integers"].toArray()[4].toInt(), 2);  // penwidth
    EXPECT_EQ(g["texts"].toArray()[6].toString(), "Arial");
    EXPECT_EQ(graphs[1].toObject()["name"].toString(), "");
}

TEST(BasketFile, RoundTripsByteForByteAndKeepsWhatItStores) {
    const grcontextU a = samplegraph("one"), b = samplegraph("two");
    const QByteArray bytes = write({a.get(), b.get()});
    std::vector<grcontextU> read;
    readbasketfile(bytes, read);
    ASSERT_EQ(read.size(), 2u);
    std::vector<const grcontext*> again;
    for (const grcontextU& g : read) again.push_back(g.get());
    EXPECT_EQ(write(again), bytes);
    const grcontext& g = *read[0];
    EXPECT_EQ(g.grobjects[0].Color, 0xFFFF0000u);
    EXPECT_EQ((*g.grobjects[2].matrix)[3][4], 34);
    EXPECT_TRUE(g.negativey);
    EXPECT_FALSE(g.absolutex);
    EXPECT_FALSE(g.negativex);
    EXPECT_FALSE(g.ylabels);
    EXPECT_EQ(g.thumbnail.size(), QSize(80, 60));
}

// Log axes were not stored: a graph on log axes came back on linear axes
// after Load. They follow the graph records, so a reader of the records
// alone (the Python reader of the format table) still reads every graph,
// and a file from before them loads on linear axes.
TEST(BasketFile, LogAxesComeBackAndTheRecordsStayReadableWithoutThem) {
    QTemporaryDir dir;
    const grcontextU linear = samplegraph("linear"), logy = samplegraph("log y"), logxy = samplegraph("log x and y");
    logy->logy = true;
    logxy->logx = logxy->logy = true;
    const QByteArray records = write({linear.get()});
    const QByteArray bytes = write({linear.get(), logy.get(), logxy.get()});

    std::vector<grcontextU> read;
    readbasketfile(bytes, read);
    ASSERT_EQ(read.size(), 3u);
    std::vector<std::pair<bool, bool>> axes;
    for (const grcontextU& g : read) axes.emplace_back(g->logx, g->logy);
    EXPECT_EQ(axes, (std::vector<std::pair<bool, bool>>{{false, false}, {false, true}, {true, true}}));
    std::vector<const grcontext*> again;
    for (const grcontextU& g : read) again.push_back(g.get());
    EXPECT_EQ(write(again), bytes);
    // Appended to a basket that holds graphs already: the section is the
    // file's own.
    std::vector<grcontextU> appended;
    readbasketfile(records, appended);
    readbasketfile(write({logy.get()}), appended);
    ASSERT_EQ(appended.size(), 2u);
    EXPECT_FALSE(appended[0]->logy);
    EXPECT_TRUE(appended[1]->logy);

    // Reference: tests/data/typedvalues.py reads the records and leaves the
    // section, the bytes after the last graph, unread.
    const QString path = dir.filePath("log.bsk");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const auto [code, out] = runtool("/usr/bin/python3", {QString(STELK_TEST_DATA) + "/typedvalues.py", "bsk", path});
    ASSERT_EQ(code, 0) << out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    ASSERT_EQ(o["graphs"].toArray().size(), 3);
    EXPECT_EQ(o["graphs"].toArray()[2].toObject()["name"].toString(), "log x and y");
    // "Log axes" (tag, length and 8 bytes), the count 3 (2 bytes) and six
    // Booleans.
    EXPECT_EQ(o["rest"].toInt(), 18);
    // Without a log axis the file is the records alone, as before.
    EXPECT_EQ(write({linear.get()}), records);
    EXPECT_FALSE(records.contains("Log axes"));

    struct {
        const char* name;
        QByteArray bytes;
        const char* message;  // "read" when the whole file reads
        bool logy;            // the second graph's
    } cases[] = {
        {"a file from before the section", bytes.left(bytes.size() - 18), "read", false},
        {"other bytes after the graphs", bytes.left(bytes.size() - 18) + hex("0201"), "read", false},
        {"a section for another number of graphs", bytes.left(bytes.size() - 8) + hex("0202") + hex("0808"),
         "Invalid property value", false},
        {"a short section", bytes.left(bytes.size() - 1), "Stream read error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<grcontextU> got;
        std::string message = "read";
        try {
            readbasketfile(c.bytes, got);
        } catch (const Tstreamerror& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        ASSERT_EQ(got.size(), 3u);  // the graphs read before stay
        EXPECT_EQ(got[1]->logy, c.logy);
    }
}

TEST(BasketFile, ShortOrForeignFilesStopAndKeepTheGraphsReadBefore) {
    const grcontextU a = samplegraph("one"), b = samplegraph("two");
    const QByteArray bytes = write({a.get(), b.get()});
    const QByteArray first = write({a.get()});
    // Byte offsets inside the second graph: its start, its object count and
    // the kind of its first object.
    const int second = static_cast<int>(first.size());
    const QByteArray secondgraph = bytes.mid(second);
    Tvaluereader r(secondgraph);
    r.readtext();
    r.readraw(r.readinteger(true));
    const int objcount = static_cast<int>(secondgraph.size() - r.remaining());
    EXPECT_EQ(secondgraph.mid(objcount, 2).toHex(), QByteArray("0204"));
    auto patched = [&](int at, const QByteArray& with) {
        QByteArray c = bytes;
        c.replace(second + at, with.size(), with);
        return c;
    };
    const int kind = objcount + 2 + 16 * 9 + 12 + 2 + 5 + 2;  // after colours, style, text, tag
    EXPECT_EQ(bytes.mid(second + kind, 2).toHex(), QByteArray("0201"));
    struct {
        const char* name;
        QByteArray bytes;
        const char* message;
        std::size_t kept;
    } cases[] = {
        {"short", bytes.left(bytes.size() - 3), "Stream read error", 1},
        {"foreign", QByteArray("PK\x03\x04 some zip"), "Invalid property value", 0},
        {"negative object count", patched(objcount, hex("02ff")), "Invalid property value", 1},
        {"object count beyond the file", patched(objcount, hex("04ffffff00")), "Invalid property value", 1},
        {"kind 57", patched(kind, hex("0239")), "Invalid property value", 1},
        {"graph count beyond the file", hex("04ffffff7f"), "Invalid property value", 0},
        {"undecodable thumbnail", hex("0201060161020a") + QByteArray(10, 'x'), "Invalid property value", 0},
    };
    for (const auto& c : cases) {
        std::size_t kept = 99;
        EXPECT_EQ(readmessage(c.bytes, &kept), c.message) << c.name;
        EXPECT_EQ(kept, c.kept) << c.name;
    }
    // An object whose picture flag is set: its block is read and skipped.
    QByteArray flagged = bytes;
    const int flag = second + kind + 2 + 2;
    ASSERT_EQ(flagged.mid(flag, 1).toHex(), QByteArray("08"));
    flagged.replace(flag, 1, hex("09") + hex("0203") + "abc");
    std::vector<grcontextU> read;
    readbasketfile(flagged, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1]->grobjects.size(), 4u);
    EXPECT_TRUE(read[1]->grobjects[0].bitmap.isNull());
}

TEST(BasketFile, ThumbnailsAreFittedButNeverEnlarged) {
    const QRect box(10, 20, 92, 70);
    EXPECT_EQ(thumbnailrect(QSize(80, 60), box), QRect(16, 25, 80, 60));   // smaller: as it is, centred
    EXPECT_EQ(thumbnailrect(QSize(184, 70), box), QRect(10, 37, 92, 35));  // wider: shrunk to the width
    EXPECT_EQ(thumbnailrect(QSize(40, 140), box), QRect(46, 20, 20, 70));  // taller: shrunk to the height
    EXPECT_TRUE(thumbnailrect(QSize(), box).isNull());
}

TEST(BasketFile, LongNamesAreShortenedAtTheirEnd) {
    const QFontMetrics fm(QApplication::font());
    const QString name = QStringLiteral("Boxplot_round_notch_outliers");
    const QString caption = thumbnailcaption(fm, name, 90);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Box"))) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QChar(0x2026)));
    EXPECT_LE(fm.horizontalAdvance(caption), 90);
    EXPECT_EQ(thumbnailcaption(fm, QStringLiteral("Pie"), 90), QStringLiteral("Pie"));
}

class BasketWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        basket = new TbasketForm(nullptr);
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TbasketmergeForm*>(w)) delete w;
        delete basket;
    }
    TbasketmergeForm* merged() { return findform<TbasketmergeForm>(); }
    TbasketForm* basket = nullptr;
};

TEST_F(BasketWindow, AddKeepsACopyAndTheHookIsInstalled) {
    EXPECT_EQ(basketForm, basket);
    EXPECT_EQ(basket->windowTitle(), "Graphic basket");
    grcontextU g = samplegraph("first");
    basket->add(*g);
    g->grobjects.clear();
    g->name = "changed";
    ASSERT_EQ(basket->basket.size(), 1u);
    EXPECT_EQ(basket->basket[0]->grobjects.size(), 4u);
    EXPECT_EQ(basket->TMSFNCBitmapSelector1->item(0)->text(), "first");
    EXPECT_EQ(basket->basket[0]->colorscalemax, 30);  // kept by the copy
}

TEST_F(BasketWindow, ShowDeleteAndMergeWithAndWithoutASelection) {
    basket->showButton->click();  // empty basket: nothing
    EXPECT_EQ(merged(), nullptr);
    basket->mergeButton->click();  // an empty merged graph
    ASSERT_NE(merged(), nullptr);
    EXPECT_TRUE(merged()->PaintBox1->grc()->grobjects.empty());
    EXPECT_EQ(merged()->windowTitle(), "Merged basket graphics");

    grcontextU small = samplegraph("small"), large = samplegraph("large");
    small->xscalestart = 0.25;  // a zoomed window
    small->xscaleend = 0.5;
    small->logy = true;
    for (grobject& o : large->grobjects) {
        o.x1 += 100, o.y1 += 150;
        o.x2 += 100, o.y2 += 150;
    }
    basket->add(*small);
    basket->add(*large);
    basket->TMSFNCBitmapSelector1->setCurrentRow(-1);
    basket->deleteButton->click();
    EXPECT_EQ(basket->basket.size(), 2u);

    // One graph keeps its zoomed range, scales and colours.
    basket->TMSFNCBitmapSelector1->setCurrentRow(0);
    basket->showButton->click();
    TbasketmergeForm* m = merged();
    const grcontext& g = *m->PaintBox1->grc();
    EXPECT_EQ(g.xscalestart, 0.25);
    EXPECT_EQ(g.xscaleend, 0.5);
    EXPECT_TRUE(g.logy);
    EXPECT_EQ(g.colorscheme, 2);
    EXPECT_EQ(g.grobjects.size(), 4u);
    EXPECT_TRUE(g.title.isEmpty());

    // The merged view covers both graphs; the merge window is reused.
    basket->mergeButton->click();
    EXPECT_EQ(merged(), m);
    const grcontext& all = *m->PaintBox1->grc();
    EXPECT_EQ(all.grobjects.size(), 8u);
    EXPECT_LE(all.xscalestart, 0);
    EXPECT_GE(all.xscaleend, 103);
    EXPECT_GE(all.yscaleend, 153);
    EXPECT_FALSE(all.logy);

    // Deleting the shown graph and rebuilding shows an empty graph.
    basket->TMSFNCBitmapSelector1->setCurrentRow(1);
    basket->showButton->click();
    basket->deleteButton->click();
    EXPECT_EQ(basket->basket.size(), 1u);
    m->columnsplot();
    EXPECT_TRUE(m->PaintBox1->grc()->grobjects.empty());

    // Closed (it destroys itself), the merge window is made again.
    m->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(merged(), nullptr);
    basket->mergeButton->click();
    ASSERT_NE(merged(), nullptr);
    EXPECT_EQ(merged()->parentWidget(), basket);
}

TEST_F(BasketWindow, SaveAndLoadThroughTheDialogs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("basket");
    grcontextU g = samplegraph("kept");
    basket->add(*g);
    answerNext(true, path);
    basket->saveButton->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), write({basket->basket[0].get()}));

    // Loading adds after what is there; twice adds twice.
    answerNext(true, path);
    basket->loadButton->click();
    answerNext(true, path);
    basket->loadButton->click();
    EXPECT_EQ(basket->basket.size(), 3u);
    EXPECT_EQ(basket->TMSFNCBitmapSelector1->count(), 3);
    EXPECT_EQ(basket->basket[2]->name, "kept");
    EXPECT_EQ(basket->basket[2]->colorscalemax, 30);

    // A short file: its message; the basket keeps its graphs.
    QFile cut(path + "2");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    const QByteArray whole = write({g.get()});
    cut.write(whole.left(whole.size() - 3));
    cut.close();
    dialogs().clear();
    answerNext(true, path + "2");
    basket->loadButton->click();
    EXPECT_EQ(errors(), QStringList{"Stream read error"});
    EXPECT_EQ(basket->basket.size(), 3u);

    // A graph on log axes is shown on them after Save and Load.
    grcontextU logy = samplegraph("log y");
    logy->logy = true;
    QFile logfile(path + "3");
    ASSERT_TRUE(logfile.open(QIODevice::WriteOnly));
    logfile.write(write({logy.get()}));
    logfile.close();
    answerNext(true, path + "3");
    basket->loadButton->click();
    ASSERT_EQ(basket->basket.size(), 4u);
    basket->TMSFNCBitmapSelector1->setCurrentRow(3);
    basket->showButton->click();
    ASSERT_NE(merged(), nullptr);
    EXPECT_TRUE(merged()->PaintBox1->grc()->logy);
    EXPECT_FALSE(merged()->PaintBox1->grc()->logx);
}
