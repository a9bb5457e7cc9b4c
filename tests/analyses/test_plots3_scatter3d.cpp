// The "3D plot" window, driven headless: its refusals, the scene it builds
// (objects by tag, positions, ticks, sizes, colours, visibility) and the
// camera its controls place.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QDial>
#include <QImageReader>
#include <QLabel>
#include <QSlider>
#include <QPushButton>
#include <QStandardItemModel>
#include <QPointer>
#include <QTemporaryDir>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "forms/view3dpanel.h"
#include "platform/viewport3d.h"
#include "plots/plot3dUnit.h"
#include "app/output.h"
#include "graph/grformat.h"
#include "plots3support.h"
#include "plotsfixture.h"
#include "support/picturediff.h"
#include "support/samedrawing3d.h"
#include "support/waitidle.h"
#include "support/workstop.h"

using namespace stelk;
using namespace stelk::test;

namespace {

using Plot3d = PlotFixture;

// Tick label texts of one axis, told apart by their turn.
QStringList labels(const TViewport3D& v, Tvec3 angles) {
    QStringList out;
    for (const auto& o : v.objects())
        if (o->shape == Tshape3d::Text && o->tag == 0 && o->align == Ttextalign3d::Leading &&
            o->angles.x == angles.x && o->angles.y == angles.y && o->angles.z == angles.z)
            out << o->text;
    return out;
}

// Whether a picture painted on a view's worker is the scene drawn at once
// but for the glyphs of the numbers and titles: the worker's text
// rasteriser may place a glyph's edge pixels otherwise than the interface
// thread's, whose glyph cache earlier views have filled (a few hundred
// pixels along the texts). A picture of another scene, or of none, differs
// in tens of thousands.
void expectthesceneasitis(const QImage& picture, const TViewport3D& v) {
    const int differ = pixelsapart(picture, v.snapshot(v.size()));
    ASSERT_GE(differ, 0);
    EXPECT_LT(differ, picture.width() * picture.height() / 200) << differ << " pixels differ";
}

QStringList titles(const TViewport3D& v) {
    QStringList out;
    for (const auto& o : v.objects())
        if (o->shape == Tshape3d::Text && o->tag == 0 && o->align == Ttextalign3d::Center) out << o->text;
    return out;
}

}  // namespace

TEST_F(Plot3d, RefusesBlocksThatGiveNoPointsAndStaysHidden) {
    struct {
        int columns, rows;
        bool refused;
    } cases[] = {{2, 3, true}, {5, 3, true}, {7, 3, true}, {3, 1, true}, {4, 1, true},
                 {6, 1, false}, {3, 2, false}, {4, 2, false}, {9, 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.rows << " rows");
        wipesheet(sheet());
        for (int j = 0; j < c.columns; ++j) column(4 + j, "c" + std::to_string(j), {"1", "2", "3"});
        select(4, 3 + c.columns, c.rows);
        dialogs().clear();
        auto* w = open<Tplot3dForm>();
        w->execute();
        if (c.refused) {
            EXPECT_EQ(dialogs().texts(),
                      QStringList{"Need one or more rows, and either a multiple of 3 or exactly 4 columns"});
            EXPECT_FALSE(w->isVisible());
        } else {
            EXPECT_TRUE(dialogs().texts().isEmpty());
            EXPECT_TRUE(w->isVisible());
        }
        delete w;
    }
}

TEST_F(Plot3d, PointsSitWhereThePinholeModelPutsThem) {
    column(4, "x", {"1", "4", "2", "3"});
    column(5, "y", {"2", "0", "6", "3"});
    column(6, "z", {"3", "5", "1", "2"});
    select(4, 6, 4);
    auto* w = open<Tplot3dForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "3D plot");
    // Reference: a NumPy script written from the conventions: the extent widened by 10 %, scene
    // X = (x - cx)/r, Y = (cz - z)/r, Z = (y - cy)/r, then the pinhole
    // projection from the default camera (zoom 7, azimuth -90, elevation 20)
    // on a 640 x 480 canvas.
    EXPECT_NEAR(w->scene.boundsphere_radius, 3.3, 1e-12);
    const struct {
        double X, Y, Z, px, py;
    } ref[] = {
        {-0.454545455, 0.000000000, -0.303030303, 249.111330, 256.163569},
        {0.454545455, -0.606060606, -0.909090909, 409.628490, 189.011857},
        {-0.151515152, 0.606060606, 0.909090909, 302.655596, 269.600820},
        {0.151515152, 0.303030303, 0.000000000, 341.393088, 280.205854},
    };
    for (int i = 1; i <= 4; ++i) {
        const auto markers = tagged(*w->Viewport3D1, i);
        ASSERT_EQ(markers.size(), 1u);
        const Tvec3 p = markers[0]->position;
        EXPECT_NEAR(p.x, ref[i - 1].X, 1e-9);
        EXPECT_NEAR(p.y, ref[i - 1].Y, 1e-9);
        EXPECT_NEAR(p.z, ref[i - 1].Z, 1e-9);
        QPointF px;
        ASSERT_TRUE(w->Viewport3D1->project(p, QSize(640, 480), px));
        EXPECT_NEAR(px.x(), ref[i - 1].px, 1e-5);
        EXPECT_NEAR(px.y(), ref[i - 1].py, 1e-5);
    }
    // Sticks run from the floor up to their point.
    const double floor = (w->scene.cz - w->scene.minz2) / 3.3;
    for (int i = 1; i <= 4; ++i) {
        const Tobject3d* s = tagged(*w->Viewport3D1, -i)[0];
        EXPECT_NEAR(s->position.y + s->size.y / 2, floor, 1e-12);
        EXPECT_NEAR(s->position.y - s->size.y / 2, ref[i - 1].Y, 1e-9);
    }
    // Ticks strictly inside the widened x range 0.85..4.15 (step 0.75 from
    // 0.75); the upright axis leaves its lowest tick out; titles are the
    // column names.
    EXPECT_EQ(labels(*w->Viewport3D1, {0, 90, 90}), (QStringList{"1.5", "2.25", "3", "3.75"}));
    const QStringList z = labels(*w->Viewport3D1, {0, 0, 0});
    ASSERT_FALSE(z.isEmpty());
    EXPECT_GT(z.front().toDouble(), w->scene.minz2 + (z[1].toDouble() - z[0].toDouble()) - 1e-9);
    EXPECT_EQ(titles(*w->Viewport3D1), (QStringList{"x", "y", "z"}));
    // The lines join consecutive points and start hidden.
    const auto segments = tagged(*w->Viewport3D1, 1000000);
    EXPECT_EQ(segments.size(), 3u);
    for (const Tobject3d* s : segments) EXPECT_FALSE(s->visible);
    w->panel->linesCheck->setChecked(true);
    for (const Tobject3d* s : segments) EXPECT_TRUE(s->visible);
}

TEST_F(Plot3d, SymbolsChooseTheSolidsAndTripletsChainAcrossRows) {
    column(4, "x", {"1", "2", "3"});
    column(5, "y", {"1", "2", "3"});
    column(6, "z", {"1", "2", "3"});
    column(7, "x2", {"2", "", "1"});
    column(8, "y2", {"1", "5", "4"});
    column(9, "z2", {"3", "1", "2"});
    rowsymbols({"Oval", "Star", "Label text"});
    select(4, 9, 3);
    auto* w = open<Tplot3dForm>();
    w->execute();
    // Row 2's second triplet has a gap: five points, read row by row.
    EXPECT_EQ(w->scene.num, 5);
    const TViewport3D& v = *w->Viewport3D1;
    EXPECT_EQ(tagged(v, 1).size(), 0u);  // an oval carries i + 1000000
    ASSERT_EQ(tagged(v, 1000001).size(), 1u);
    EXPECT_EQ(tagged(v, 1000001)[0]->shape, Tshape3d::Sphere);
    EXPECT_EQ(tagged(v, 3).size(), 4u);  // "Star": four cylinders
    for (const Tobject3d* o : tagged(v, 3)) EXPECT_EQ(o->shape, Tshape3d::Cylinder);
    EXPECT_TRUE(tagged(v, 4).empty());  // "Label text": no solid...
    EXPECT_EQ(tagged(v, -4).size(), 1u);  // ...but its stick
    // The chain runs 1-2 (row 1), 2-3 (row 1 to row 2), 3-4 (row 2 to row 3), 4-5.
    EXPECT_EQ(tagged(v, 1000000).size(), 4u);
    // The points, whatever their shape, their sticks and the chain are data
    // marks that no name may cover; the box, its ticks and texts are not.
    for (const auto& o : v.objects()) EXPECT_EQ(o->mark, o->tag != 0) << o->tag << " " << o->text.toStdString();
    // Triplets have no bubble values: "Colors" and the colour list are off.
    auto* model = qobject_cast<QStandardItemModel*>(w->panel->typeComboBox->model());
    EXPECT_FALSE(model->item(3)->isEnabled());
    EXPECT_FALSE(w->panel->colorCombo->isEnabled());
}

TEST_F(Plot3d, BubbleSizesColoursAndVisibilityFollowTheType) {
    column(4, "x", {"1", "2", "3", "4"});
    column(5, "y", {"1", "3", "2", "4"});
    column(6, "z", {"2", "1", "4", "3"});
    column(7, "w", {"10", "20", "30", ""});
    rowsymbols({"Dot", "Plus", "Square", "Dot"});
    rowcolours({"red", "green", "blue", "red"});
    select(4, 7, 4);
    auto* w = open<Tplot3dForm>();
    w->execute();
    const TViewport3D& v = *w->Viewport3D1;
    ASSERT_EQ(w->scene.num, 3);  // row 4 lacks its bubble value
    // Bubble size (0.2 + (w - minw)/(maxw - minw)) * 0.1 at 100 %.
    EXPECT_NEAR(tagged(v, 1)[0]->size.x, 0.02, 1e-12);
    EXPECT_NEAR(tagged(v, 3)[0]->size.x, 0.12, 1e-12);
    EXPECT_NEAR(tagged(v, 2)[0]->size.y, 1.1 * 0.07, 1e-12);  // symbol cylinder
    EXPECT_NEAR(tagged(v, -1)[0]->size.x, 0.2 * 0.04, 1e-12);
    w->panel->sizeTrack->setValue(500);
    EXPECT_NEAR(tagged(v, 1)[0]->size.x, 0.1, 1e-12);

    struct {
        int type;
        bool solids, symbols, sticks;
    } table[] = {{0, true, true, false}, {1, true, true, true}, {2, false, false, true}, {3, true, false, false}};
    for (const auto& t : table) {
        w->panel->typeComboBox->setCurrentIndex(t.type);
        EXPECT_EQ(tagged(v, 1)[0]->visible, t.solids) << t.type;
        EXPECT_EQ(tagged(v, 2)[0]->visible, t.symbols) << t.type;
        EXPECT_EQ(tagged(v, -1)[0]->visible, t.sticks) << t.type;
    }
    // "Colors": the base size and the gradient of w (Cold-hot: blue at the
    // lowest, red at the highest value).
    EXPECT_NEAR(tagged(v, 1)[0]->size.x, 0.2, 1e-12);
    EXPECT_EQ(tagged(v, 1)[0]->material->diffuse, 0xFF0000FFu);
    EXPECT_EQ(tagged(v, 3)[0]->material->diffuse, 0xFFFF0000u);
    EXPECT_EQ(tagged(v, 3)[0]->material->ambient, 0x007F0000u);
    // "Bars": sticks as thick as the bubbles.
    w->panel->typeComboBox->setCurrentIndex(2);
    EXPECT_NEAR(tagged(v, -3)[0]->size.x, 0.6, 1e-12);
    EXPECT_EQ(tagged(v, 3)[0]->material->diffuse, 0xFF0000FFu);  // row colour again

    // A later run on triplets cannot keep "Colors": it shows bubbles.
    w->panel->typeComboBox->setCurrentIndex(3);
    select(4, 6, 4);
    w->execute();
    EXPECT_EQ(w->panel->typeComboBox->currentIndex(), 0);
    EXPECT_TRUE(tagged(*w->Viewport3D1, 2)[0]->visible);  // the symbol cylinders
}

// An axis far shorter than the longest (the third component of a PCA, a
// thin layer of a wide area) still shows numbers to read it by: at least
// two along each axis, the upright one after its lowest is left out, all
// within the box and in steps that divide evenly.
TEST_F(Plot3d, ShortAxesStillShowTwoNumbers) {
    struct Tcase {
        const char* what;
        std::vector<std::string> x, y, z;
    };
    const Tcase cases[] = {
        {"thin upright", {"0", "100", "50", "20"}, {"0", "100", "30", "70"}, {"0", "3", "1", "2"}},
        {"thin depth", {"0", "100", "50", "20"}, {"-1.2", "0.4", "1.1", "0"}, {"10", "60", "90", "40"}},
        {"thin across", {"7.1", "7.3", "7.2", "7.25"}, {"0", "400", "150", "30"}, {"0", "300", "90", "40"}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        wipesheet(sheet());
        column(4, "x", c.x);
        column(5, "y", c.y);
        column(6, "z", c.z);
        select(4, 6, 4);
        auto* w = open<Tplot3dForm>();
        w->execute();
        const Tscatter3dscene& sc = w->scene;
        const struct {
            Tvec3 angles;
            double lo, hi;
        } axes[] = {{{0, 90, 90}, sc.minx2, sc.maxx2}, {{-90, 0, 0}, sc.miny2, sc.maxy2}, {{0, 0, 0}, sc.minz2, sc.maxz2}};
        for (const auto& a : axes) {
            const QStringList shown = labels(*w->Viewport3D1, a.angles);
            if (shown.size() < 2) {
                ADD_FAILURE() << shown.size() << " numbers along " << a.lo << " .. " << a.hi;
                continue;
            }
            const double step = shown[1].toDouble() - shown[0].toDouble();
            EXPECT_GT(step, 0);
            // Numbers are written with five digits: one may round onto an end.
            const double round = 1e-4 * (a.hi - a.lo);
            for (int k = 0; k < shown.size(); ++k) {
                const double t = shown[k].toDouble();
                EXPECT_GT(t, a.lo - round);
                EXPECT_LT(t, a.hi + round);
                EXPECT_NEAR(t, shown[0].toDouble() + k * step, 1e-9 * (a.hi - a.lo));
            }
        }
        w->close();
    }
}

TEST_F(Plot3d, DegenerateDataStillGiveASoundScene) {
    // Equal bubble values take the smallest size; coinciding points a unit
    // range; a zero-length segment is left out.
    column(4, "x", {"2", "2"});
    column(5, "y", {"2", "2"});
    column(6, "z", {"2", "2"});
    column(7, "w", {"5", "5"});
    select(4, 7, 2);
    auto* w = open<Tplot3dForm>();
    w->execute();
    EXPECT_NEAR(w->scene.boundsphere_radius, 0.55, 1e-12);
    EXPECT_NEAR(tagged(*w->Viewport3D1, 1)[0]->size.x, 0.02, 1e-12);
    EXPECT_TRUE(tagged(*w->Viewport3D1, 1000000).empty());
    const QImage img = w->Viewport3D1->snapshot(QSize(200, 150));
    EXPECT_FALSE(img.isNull());

    // No complete point: nothing at all.
    wipesheet(sheet());
    column(4, "x", {"1", ""});
    column(5, "y", {"", "2"});
    column(6, "z", {"3", "3"});
    select(4, 6, 2);
    w->execute();
    EXPECT_EQ(w->scene.num, 0);
    EXPECT_TRUE(w->Viewport3D1->objects().empty());
}

TEST_F(Plot3d, TheControlsTurnTheCameraAndTheLight) {
    column(4, "x", {"1", "2"});
    column(5, "y", {"1", "2"});
    column(6, "z", {"1", "2"});
    select(4, 6, 2);
    auto* w = open<Tplot3dForm>();
    w->execute();
    const TViewport3D& v = *w->Viewport3D1;
    EXPECT_NEAR(length(v.cameraposition), 4, 1e-12);
    w->panel->zoomTrack->setfvalue(10);
    EXPECT_NEAR(length(v.cameraposition), 1, 1e-12);
    EXPECT_EQ(w->panel->zoomLabel->text(), "10");
    w->panel->AziDial->setValue(0);
    w->panel->eleTrack->setValue(0);
    EXPECT_NEAR(v.cameraposition.x, -1, 1e-12);
    EXPECT_NEAR(v.cameraposition.z, 0, 1e-12);
    w->panel->lightelTrack->setValue(30);
    EXPECT_EQ(v.lightangles.x, 120);
    EXPECT_EQ(v.lightangles.y, 180);
    EXPECT_EQ(w->panel->lightelLabel->text(), "30");
}

TEST_F(Plot3d, CopyAndSaveJpgTakeASnapshotOfTheView) {
    column(4, "x", {"1", "2"});
    column(5, "y", {"1", "2"});
    column(6, "z", {"1", "2"});
    select(4, 6, 2);
    auto* w = open<Tplot3dForm>();
    w->execute();
    QApplication::clipboard()->clear();
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), w->Viewport3D1->size());

    QTemporaryDir dir;
    answerNext(true, dir.filePath("view"));
    w->panel->savejpgButton->click();
    // The default extension is added; the picture is a JPEG.
    QImageReader reader(dir.filePath("view.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), w->Viewport3D1->size());
}

// A long selection: each point's solids follow its own row's symbol through
// runs of equal symbols (and a gap of missing values), and the view's
// picture, painted on a worker, is the one drawn at once.
TEST_F(Plot3d, ALongSelectionKeepsEachRowsSymbolAndShowsItsPictureWhole) {
    const int rows = 8000;
    std::vector<std::string> x(rows), y(rows), z(rows), symbols(rows);
    // Runs of 1, 2, 3, ... rows of one symbol after another.
    const char* cycle[] = {"Dot", "Square", "Star", "Dot", "Label text", "Plus"};
    for (int i = 0, run = 1, k = 0, left = 1; i < rows; ++i) {
        x[i] = std::to_string(i % 97), y[i] = std::to_string((i * 7) % 89), z[i] = std::to_string((i * 13) % 83);
        symbols[i] = cycle[k % 6];
        if (--left == 0) ++k, left = ++run;
    }
    y[5] = "";  // no point from row 6
    sheet().setSize(std::max(sheet().colCount(), 10), rows + 5);
    column(4, "x", x);
    column(5, "y", y);
    column(6, "z", z);
    rowsymbols(symbols);
    select(4, 6, rows);
    auto* w = open<Tplot3dForm>();
    w->execute();
    ASSERT_EQ(w->scene.num, rows - 1);
    const TViewport3D& v = *w->Viewport3D1;
    ASSERT_GE(v.objects().size(), TViewport3D::backgroundfrom);
    // Each point's solids, counted by brute force over the objects.
    std::map<int, std::vector<Tshape3d>> solids;
    for (const auto& o : v.objects())
        if (o->tag > 0 && o->tag < 1000000) solids[o->tag].push_back(o->shape);
    for (int i = 1, row = 0; i <= rows - 1; ++i, ++row) {
        if (row == 5) ++row;
        const std::string& s = symbols[static_cast<std::size_t>(row)];
        const std::vector<Tshape3d> want = s == "Dot"      ? std::vector<Tshape3d>{Tshape3d::Sphere}
                                           : s == "Square" ? std::vector<Tshape3d>{Tshape3d::Cube}
                                           : s == "Star"   ? std::vector<Tshape3d>(4, Tshape3d::Cylinder)
                                           : s == "Plus"   ? std::vector<Tshape3d>(2, Tshape3d::Cylinder)
                                                           : std::vector<Tshape3d>{};
        ASSERT_EQ(solids[i], want) << "point " << i << " row " << row + 1 << " " << s;
    }
    // The picture, once shown, is the scene drawn at once.
    QApplication::processEvents();
    w->Viewport3D1->finishpicture();
    QApplication::processEvents();
    ASSERT_GT(v.rendercount(), 0);
    const QImage shown = w->Viewport3D1->grab().toImage();
    const std::size_t marks = v.drawing().marks.size();
    if (qEnvironmentVariableIsSet("STELK_LOOK")) w->grab().save(qEnvironmentVariable("STELK_LOOK"));
    expectthesceneasitis(shown, v);
    EXPECT_EQ(marks, v.drawing().marks.size());
    delete w;
}

// A view of many objects whose picture on view is not yet of the scene as
// it is (its camera just turned): Copy, "Save JPG image" and Print wait for
// the picture the worker paints, showing the progress window. Stop there
// leaves the clipboard, the file and the printer as they were; a completed
// Copy or save is the picture the view then shows.
TEST_F(Plot3d, ExportsOfALargeViewWaitForItsPictureAndStopLeavesAllAsItWas) {
    const int rows = 8000;
    std::vector<std::string> x(rows), y(rows), z(rows);
    for (int i = 0; i < rows; ++i)
        x[i] = std::to_string(i % 97), y[i] = std::to_string((i * 7) % 89), z[i] = std::to_string((i * 13) % 83);
    sheet().setSize(std::max(sheet().colCount(), 10), rows + 5);
    column(4, "x", x);
    column(5, "y", y);
    column(6, "z", z);
    select(4, 6, rows);
    auto* w = open<Tplot3dForm>();
    w->execute();
    w->panel->typeComboBox->setCurrentIndex(1);  // "Bubbles+sticks"
    w->panel->linesCheck->setChecked(true);
    TViewport3D& v = *w->Viewport3D1;
    ASSERT_GE(v.objects().size(), TViewport3D::backgroundfrom);
    QApplication::processEvents();
    v.finishpicture();
    QApplication::processEvents();
    // The camera turns; the picture of the turned scene is not yet painted.
    auto turn = [w] { w->panel->AziDial->setValue((w->panel->AziDial->value() + 187) % 360 - 180); };
    QTemporaryDir dir;
    const QString file = dir.filePath("view.png");

    QApplication::clipboard()->setText("kept");
    turn();
    runstopped([w] { w->copyButton->click(); }, 0);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());

    answerNext(true, file);
    turn();
    runstopped([w] { w->panel->savejpgButton->click(); }, 0);
    EXPECT_FALSE(QFile::exists(file));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    answerNext(true, file);
    turn();
    runstopped([w] { w->panel->savejpgButton->click(); }, 0);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    kept.close();

    bool printing = false;
    PrintDialogHook before = setPrintDialogHook([&printing](QPrinter&) { return printing = true, false; });
    turn();
    runstopped([w] { w->printButton->click(); }, 0);
    EXPECT_FALSE(printing);
    setPrintDialogHook(std::move(before));
    EXPECT_TRUE(dialogs().requests.size() == 2) << dialogs().texts().join("|").toStdString();

    // Not stopped: the picture of the scene as it is, which the view shows.
    auto shownnow = [&v] {
        QApplication::processEvents();
        v.finishpicture();
        QApplication::processEvents();
        return v.grab().toImage();
    };
    turn();
    w->copyButton->click();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(pixelsapart(copied, shownnow()), 0);
    expectthesceneasitis(copied, v);

    const QString done = dir.filePath("done.png");
    answerNext(true, done);
    turn();
    w->panel->savejpgButton->click();
    const QImage saved(done);
    EXPECT_EQ(pixelsapart(saved, shownnow()), 0);
    expectthesceneasitis(saved, v);
    delete w;
}

// ---- Scenes built in the background ----------------------------------------

namespace {

// A cloud of whole numbers with runs of four symbols: points of one, two
// and four solids, each with its stick and segment.
struct Tcloud {
    std::vector<std::string> x, y, z, w, symbols;
};

Tcloud cloud(int rows, int shift) {
    Tcloud c;
    const char* cycle[] = {"Dot", "Star", "Square", "Plus"};
    for (int i = 0; i < rows; ++i) {
        c.x.push_back(std::to_string((i * 31 + shift) % 997));
        c.y.push_back(std::to_string((i * 7 + 3 * shift) % 1009));
        c.z.push_back(std::to_string((i * 13 + shift) % 983));
        c.w.push_back(std::to_string(i % 41));
        c.symbols.push_back(cycle[(i / 5) % 4]);
    }
    return c;
}

struct Tdisplay {
    Tscatter3dtype type;
    int scheme;
    bool lines;
};

// The scene of the cloud's first `rows` points built at once on a view of
// its own, the display options applied, as the window should show it.
void buildatonce(TViewport3D& view, Tscatter3dscene& scene, const Tcloud& c, int rows, bool bubbles,
                 const TarrayCol& rowcolours, const Tdisplay& d) {
    Tscatter3dinput in;
    const auto n = static_cast<std::size_t>(rows);
    in.x = TarrayD(n + 1), in.y = TarrayD(n + 1), in.z = TarrayD(n + 1), in.w = TarrayD(bubbles ? n + 1 : 0);
    in.colours = TarrayCol(n + 1);
    for (int i = 1; i <= rows; ++i) {
        const auto r = static_cast<std::size_t>(i - 1);
        in.x[i] = std::stod(c.x[r]), in.y[i] = std::stod(c.y[r]), in.z[i] = std::stod(c.z[r]);
        if (bubbles) in.w[i] = std::stod(c.w[r]);
        in.colours[i] = rowcolours[i];
        in.symbols << QString::fromStdString(c.symbols[r]);
    }
    in.hasbubble = bubbles;
    in.lines = true;
    in.titles = {"x", "y", "z"};
    in.ticklabel = [](double t, double, double) { return generalformat(t, 5); };
    scene.build(view, in);
    scene.setsizes(100, d.type);
    scene.setcolours(d.type, d.scheme);
    scene.setvisibility(d.type, d.lines);
}

// Every object of `got` as in `want`, in the same order.
testing::AssertionResult samescene(const TViewport3D& got, const TViewport3D& want) {
    if (got.objects().size() != want.objects().size())
        return testing::AssertionFailure() << got.objects().size() << " objects, not " << want.objects().size();
    auto same = [](Tvec3 a, Tvec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    for (std::size_t k = 0; k < want.objects().size(); ++k) {
        const Tobject3d& a = *got.objects()[k];
        const Tobject3d& b = *want.objects()[k];
        const bool material = !a.material == !b.material &&
                              (!a.material || (a.material->diffuse == b.material->diffuse &&
                                               a.material->ambient == b.material->ambient &&
                                               a.material->colour == b.material->colour));
        if (a.shape != b.shape || a.tag != b.tag || a.visible != b.visible || a.mark != b.mark ||
            !same(a.position, b.position) || !same(a.size, b.size) || !same(a.angles, b.angles) || a.text != b.text ||
            !material)
            return testing::AssertionFailure() << "object " << k << " (tag " << a.tag << ") differs";
    }
    return testing::AssertionSuccess();
}

}  // namespace

class Plot3dBackground : public PlotFixture {
protected:
    void fill(const Tcloud& c, bool bubbles) {
        const int rows = static_cast<int>(c.x.size());
        sheet().setSize(std::max(sheet().colCount(), 10), rows + 5);
        column(4, "x", c.x);
        column(5, "y", c.y);
        column(6, "z", c.z);
        if (bubbles) column(7, "w", c.w);
        rowsymbols(c.symbols);
        select(4, bubbles ? 7 : 6, rows);
    }
};

// A selection of many points is built on the pool: the window is busy at
// once, and the scene it then shows is the one built at once from the same
// numbers, object for object, with the options chosen before the plot and
// those changed while it was built.
TEST_F(Plot3dBackground, TheSceneAdoptedIsTheSceneBuiltAtOnce) {
    const int rows = static_cast<int>(Tplot3dForm::backgroundfrom) + 2000;
    const struct {
        bool bubbles;
        Tdisplay before;       // chosen before the plot
        bool changewhilebuilt;  // then "Bars" with lines, chosen while it is built
    } cases[] = {
        {false, {Tscatter3dtype::BubblesSticks, 0, true}, false},
        {true, {Tscatter3dtype::Colors, 2, false}, false},
        {true, {Tscatter3dtype::Bubbles, 0, false}, true},
    };
    const Tcloud c = cloud(rows, 0);
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << (t.bubbles ? "4" : "3") << " columns, type "
                                        << static_cast<int>(t.before.type) << (t.changewhilebuilt ? ", changed" : ""));
        fill(c, t.bubbles);
        auto* w = open<Tplot3dForm>();
        w->execute();  // "Colors" is offered once bubble values are plotted
        ASSERT_TRUE(waitidle(w));
        w->panel->typeComboBox->setCurrentIndex(static_cast<int>(t.before.type));
        w->panel->colorCombo->setCurrentIndex(t.before.scheme);
        w->panel->linesCheck->setChecked(t.before.lines);
        w->execute();
        ASSERT_TRUE(w->processing);
        Tdisplay shown = t.before;
        if (t.changewhilebuilt) {
            shown = {Tscatter3dtype::Bars, 0, true};
            w->panel->typeComboBox->setCurrentIndex(static_cast<int>(shown.type));
            w->panel->linesCheck->setChecked(true);
        }
        ASSERT_TRUE(waitidle(w));
        TViewport3D direct;
        Tscatter3dscene scene;
        buildatonce(direct, scene, c, rows, t.bubbles, w->arr->rowcolors, shown);
        EXPECT_EQ(w->scene.num, rows);
        EXPECT_TRUE(samescene(*w->Viewport3D1, direct));
        // And the picture on view, painted on the view's worker, is that
        // scene's, seen through the window's camera.
        direct.resize(w->Viewport3D1->size());
        direct.cameraposition = w->Viewport3D1->cameraposition;
        direct.cameratarget = w->Viewport3D1->cameratarget;
        direct.lightangles = w->Viewport3D1->lightangles;
        const QImage shownnow = TViewport3D::grabnow(w->Viewport3D1).toImage();
        if (qEnvironmentVariableIsSet("STELK_LOOK"))
            TViewport3D::grabnow(w).save(qEnvironmentVariable("STELK_LOOK") + QString::number(&t - cases) + ".png");
        expectthesceneasitis(shownnow, direct);
        // The display options act on the adopted objects.
        w->panel->typeComboBox->setCurrentIndex(static_cast<int>(Tscatter3dtype::Bubbles));
        w->panel->linesCheck->setChecked(false);
        scene.setsizes(100, Tscatter3dtype::Bubbles);
        scene.setcolours(Tscatter3dtype::Bubbles, shown.scheme);
        scene.setvisibility(Tscatter3dtype::Bubbles, false);
        EXPECT_TRUE(samescene(*w->Viewport3D1, direct));
        delete w;
    }
}

// The first picture of a scene built in the background is painted with it:
// the window's first paint of the scene shows it, with nothing left to a
// worker, and it is the scene drawn at once. A camera turned while the
// scene was built leaves that picture unseen: the view shows its
// background until its worker has painted the scene as the camera now
// sees it.
TEST_F(Plot3dBackground, TheFirstPictureComesWithTheSceneUnlessTheCameraTurnedMeanwhile) {
    const int rows = static_cast<int>(Tplot3dForm::backgroundfrom) + 2000;
    fill(cloud(rows, 0), false);
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned during the build" : "left as it was");
        auto* w = open<Tplot3dForm>();
        w->execute();
        ASSERT_TRUE(w->processing);
        TViewport3D& v = *w->Viewport3D1;
        const Tvec3 camera = v.cameraposition;
        if (turned) w->panel->AziDial->setValue(w->panel->AziDial->value() + 40);
        ASSERT_TRUE(waitidle(w));
        ASSERT_GE(v.objects().size(), TViewport3D::backgroundfrom);
        // The view's first paint of the scene; whatever its worker may
        // have finished meanwhile is not taken in before it.
        const QImage first = v.grab().toImage();
        const Tdrawing3d drawn = v.drawing();
        if (!turned) {
            EXPECT_EQ(v.cameraposition.x, camera.x);
            expectthesceneasitis(first, v);
            // It is the picture the view's worker paints of the scene, to
            // the pixel and in all it drew (the window's font placing the
            // names as on the view, which a snapshot's does not).
            v.invalidate();
            QApplication::processEvents();
            v.finishpicture();
            QApplication::processEvents();
            EXPECT_EQ(pixelsapart(v.grab().toImage(), first), 0);
            EXPECT_TRUE(samedrawing(drawn, v.drawing()));
            delete w;
            continue;
        }
        EXPECT_NE(v.cameraposition.x, camera.x);
        QImage background(first.size(), QImage::Format_ARGB32);
        background.fill(QColor::fromRgba(v.background));
        EXPECT_EQ(pixelsapart(first, background), 0);
        QApplication::processEvents();
        v.finishpicture();
        QApplication::processEvents();
        const QImage later = v.grab().toImage();
        const Tdrawing3d turneddrawing = v.drawing();
        expectthesceneasitis(later, v);
        // Every point where the turned camera puts it.
        const Tdrawing3d& atonce = v.drawing();
        ASSERT_EQ(turneddrawing.marks.size(), atonce.marks.size());
        for (std::size_t i = 0; i < atonce.marks.size(); ++i)
            ASSERT_EQ(turneddrawing.marks[i].outline, atonce.marks[i].outline) << "mark " << i;
        delete w;
    }
}

// A plot begun while the scene of an earlier one is still built leaves only
// its own scene, whether it is built in the background too or at once; a
// window closed while its scene is built goes without a late step.
TEST_F(Plot3dBackground, ALaterPlotOvertakesABuildUnderWayAndClosingEndsIt) {
    const int many = static_cast<int>(Tplot3dForm::backgroundfrom) + 4000;
    const Tcloud first = cloud(many, 0), second = cloud(many - 1500, 5);
    const Tdisplay shown{Tscatter3dtype::Bubbles, 0, false};
    for (const int rows : {many - 1500, 60}) {
        SCOPED_TRACE(testing::Message() << "second plot of " << rows << " rows");
        fill(first, false);
        auto* w = open<Tplot3dForm>();
        w->execute();
        ASSERT_TRUE(w->processing);
        fill(second, false);
        select(4, 6, rows);
        w->execute();
        ASSERT_TRUE(waitidle(w));
        TViewport3D direct;
        Tscatter3dscene scene;
        buildatonce(direct, scene, second, rows, false, w->arr->rowcolors, shown);
        EXPECT_EQ(w->scene.num, rows);
        EXPECT_TRUE(samescene(*w->Viewport3D1, direct));
        delete w;
    }
    fill(first, false);
    QPointer<Tplot3dForm> w = open<Tplot3dForm>();
    w->execute();
    ASSERT_TRUE(w->processing);
    w->close();
    EXPECT_TRUE(gonewithin(w));
}
