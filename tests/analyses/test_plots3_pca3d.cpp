// The PCA window's "3D scatter" tab: the scores of the first three
// components against R's prcomp, the biplot vectors, display types, when
// the scene is rebuilt, Copy of the view, the names of a crowded biplot,
// and the box and numbers of a component of little spread, and a biplot of
// many variables that turns without its names and is labelled on a worker.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDial>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>
#include <map>
#include <random>

#include "analyses/ordination/pcaUnit.h"
#include "forms/view3dpanel.h"
#include "platform/viewport3d.h"
#include "plots3support.h"
#include "plotsfixture.h"
#include "support/picturediff.h"
#include "support/viewcheck3d.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// R: X <- matrix(c(...), ncol=4, byrow=TRUE), as in the PCA tests.
const double Xdata[8][4] = {{2.1, 5.3, 0.4, 7.7}, {3.4, 4.1, 1.9, 6.2}, {1.9, 6.8, 0.8, 8.1}, {5.6, 2.2, 3.1, 4.4},
                            {4.4, 3.9, 2.6, 5.0}, {3.3, 5.0, 1.2, 6.9}, {6.1, 1.8, 3.9, 3.1}, {2.8, 4.6, 1.1, 7.4}};

class Pca3d : public PlotFixture {
protected:
    TpcaForm* run(int cols = 4) {
        for (int j = 0; j < cols; ++j) {
            std::vector<std::string> cells;
            for (int i = 0; i < 8; ++i) cells.push_back(QString::number(Xdata[i][j]).toStdString());
            column(4 + j, std::string(1, static_cast<char>('a' + j)), cells);
        }
        select(4, 3 + cols, 8);
        auto* w = open<TpcaForm>();
        w->execute();
        return w;
    }
    // A biplot of 45 taxa with long binomial names over 150 samples, its
    // vectors shown. A few abundant taxa and many rare ones, as in a count
    // of forams: the rare ones' vectors are short, their names crowd round
    // the origin.
    TpcaForm* runcrowded() {
        const char* genera[] = {"Cassidulina", "Textularia", "Globigerinoides", "Hoeglundina", "Epistominella",
                                "Quinqueloculina", "Uvigerina", "Pullenia", "Fursenkoina"};
        const char* species[] = {"fusiformis", "ruber", "inflata", "barleeanum", "peregrina"};
        sheet().setSize(std::max(sheet().colCount(), 60), std::max(sheet().rowCount(), 160));
        std::mt19937 rng(11);
        std::bernoulli_distribution present(0.45);
        int col = 4;
        for (const char* g : genera)
            for (const char* sp : species) {
                std::geometric_distribution<int> counts(std::min(0.9, 0.004 * std::pow(1.25, col - 4)));
                std::vector<std::string> cells;
                for (int i = 0; i < 150; ++i) cells.push_back(std::to_string(present(rng) ? counts(rng) : 0));
                column(col++, std::string(g) + " " + sp, cells);
            }
        select(4, col - 1, 150);
        auto* w = open<TpcaForm>();
        w->execute();
        w->panel3d->linesCheck->setChecked(true);
        return w;
    }
};

}  // namespace

TEST_F(Pca3d, ScoresOnTheFirstThreeComponentsAgainstPrcomp) {
    rowsymbols({"Dot", "Dot", "Square", "Oval", "Star", "Label text", "Dot", "Dot"});
    TpcaForm* w = run();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->TabControl1->tabText(w->TabControl1->count() - 1), "3D scatter");
    // R: p <- prcomp(X); s <- sign(colSums(p$rotation)) (the window orients
    // every component so that its coefficients sum to >= 0);
    // x <- (p$x %*% diag(s))[, 1:3]; c <- (apply(x,2,min) + apply(x,2,max))/2;
    // R <- 1.1 * max(apply(x,2,max) - apply(x,2,min)) / 2;
    // cbind((x[,1]-c[1])/R, (c[3]-x[,3])/R, (x[,2]-c[2])/R)
    EXPECT_NEAR(w->scene3d.boundsphere_radius, 4.82227636605592, 1e-9);
    const double scene[8][3] = {{0.712701160712413, 0.04649318908906923, -0.1179384276465408},
                                {0.148862596397587, 0.05146428379677391, -0.0505084219431350},
                                {0.909090909090909, -0.00907166088631197, 0.1388575239939795},
                                {-0.594658442659172, -0.04791441120654720, -0.0888640398630834},
                                {-0.176056306025007, 0.02482111721402802, 0.0877595482117635},
                                {0.395766960918682, -0.05146428379677391, -0.0143214133591230},
                                {-0.909090909090909, 0.03211648338608180, 0.0221787532843995},
                                {0.472486180113538, -0.00436719892531032, -0.1388575239939795}};
    const TViewport3D& v = *w->Viewport3D1;
    for (int i = 1; i <= 8; ++i) {
        // Row 4 is an oval (tag i + 1000000); row 6 has no solid, only its stick.
        const auto solids = tagged(v, i == 4 ? 1000004 : i);
        if (i == 6) {
            EXPECT_TRUE(solids.empty());
            continue;
        }
        ASSERT_FALSE(solids.empty()) << i;
        EXPECT_EQ(solids.size(), i == 5 ? 4u : 1u);
        for (int k = 0; k < 3; ++k) {
            const double got = k == 0 ? solids[0]->position.x : k == 1 ? solids[0]->position.y : solids[0]->position.z;
            EXPECT_NEAR(got, scene[i - 1][k], 1e-9) << "row " << i << " axis " << k;
        }
    }
    // The biplot vector of variable "a" ends at the scene point of
    // L * rotation[1, 1:3] * s with L = 0.7 times the depth of the box: the
    // widened PC 2 range, 1.1 * diff(range(x[,2])), here less than a third
    // of the longest side, 2 * R / 3, which the box keeps:
    // L <- 0.7 * max(1.1 * diff(range(x[,2])), 2 * R / 3);
    // v <- L * p$rotation[1, 1:3] * s[1:3];
    // c((v[1]-c[1])/R, (c[3]-v[3])/R, (v[2]-c[2])/R)
    const auto vectors = tagged(v, 1000000);
    ASSERT_EQ(vectors.size(), 8u);  // a stick and a name per variable
    const Tobject3d* name = vectors[1];
    EXPECT_EQ(name->text, "a");
    EXPECT_NEAR(name->position.x, -0.1137956918730538, 1e-9);
    EXPECT_NEAR(name->position.y, -0.38558625225797416, 1e-9);
    EXPECT_NEAR(name->position.z, 0.023061610030739272, 1e-9);
    for (const Tobject3d* o : vectors) EXPECT_FALSE(o->visible);
    w->panel3d->linesCheck->setChecked(true);
    for (const Tobject3d* o : vectors) EXPECT_TRUE(o->visible);

    // Titles of the three axes.
    QStringList titles;
    for (const auto& o : v.objects())
        if (o->shape == Tshape3d::Text && o->tag == 0 && o->align == Ttextalign3d::Center) titles << o->text;
    EXPECT_EQ(titles, (QStringList{"PC 1", "PC 2", "PC 3"}));
}

TEST_F(Pca3d, DisplayTypesSurviveARebuildAndScalingWaitsForTheNextComputation) {
    TpcaForm* w = run();
    w->panel3d->typeComboBox->setCurrentIndex(2);  // "Bars"
    w->panel3d->sizeTrack->setValue(500);
    const TViewport3D& v = *w->Viewport3D1;
    EXPECT_FALSE(tagged(v, 1)[0]->visible);
    EXPECT_TRUE(tagged(v, -1)[0]->visible);
    EXPECT_NEAR(tagged(v, -1)[0]->size.x, 0.2, 1e-12);  // bars as wide as the shapes
    const double x1 = tagged(v, 1)[0]->position.x;
    // "Eigenvalue scale" is read when the scene is built.
    w->scaleCheck->setChecked(true);
    EXPECT_EQ(tagged(v, 1)[0]->position.x, x1);
    w->recompute();
    EXPECT_FALSE(tagged(v, 1)[0]->visible);
    EXPECT_NEAR(tagged(v, -1)[0]->size.x, 0.2, 1e-12);
    EXPECT_NE(tagged(v, 1)[0]->position.x, x1);
    w->panel3d->typeComboBox->setCurrentIndex(1);  // "Bubbles+sticks"
    EXPECT_TRUE(tagged(v, 1)[0]->visible);
    EXPECT_NEAR(tagged(v, -1)[0]->size.x, 0.2 * 0.04, 1e-12);
}

TEST_F(Pca3d, TwoComponentsLeaveTheTabAsItWasAndCopyTakesASnapshot) {
    TpcaForm* w = run(2);
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Viewport3D1->objects().empty());

    wipesheet(sheet());
    w = run(4);
    const std::size_t built = w->Viewport3D1->objects().size();
    EXPECT_GT(built, 8u);
    w->TabControl1->setCurrentIndex(w->TabControl1->count() - 1);
    QApplication::clipboard()->clear();
    w->copyButton->click();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
}

namespace {

// The height of a text's ink across its line, in pixels, were it seen
// square: a number lying on the floor of the box is squashed across its
// line, not along it, and its glyphs keep their width to height.
double inkheight(const Tdrawntext3d& t, const QFont& font) {
    const double across = (QLineF(t.ink[0], t.ink[3]).length() + QLineF(t.ink[1], t.ink[2]).length()) / 2;
    const double along = (QLineF(t.ink[0], t.ink[1]).length() + QLineF(t.ink[3], t.ink[2]).length()) / 2;
    QFont big = font;
    big.setPixelSize(90);
    QPainterPath glyphs;
    glyphs.addText(0, 0, big, t.text);
    const QRectF g = glyphs.boundingRect();
    return std::max(across, along * g.height() / g.width());
}

}  // namespace

// The crowded biplot: at the window's size and at a small one the names
// never stand on one another nor on the numbers, and any left out are
// counted (viewcheck3d rules 1, 3 and 9).
TEST_F(Pca3d, CrowdedBiplotNamesNeverStandOnOneAnother) {
    TpcaForm* w = runcrowded();
    const TViewport3D& v = *w->Viewport3D1;
    for (const QSize size : {QSize(497, 416), QSize(330, 276)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        (void)v.snapshot(size);
        for (const figurefault& f : viewfaults(v))
            if (f.rule == 1 || f.rule == 3 || f.rule == 9) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
    }
}

// The same biplot in the window at its own size and at 430 x 340: no edge
// of the box nor tick mark runs through a name (where the names crowd up
// to the box's upright, one that finds no place clear of it is left out
// and counted, as rule 9 asks).
TEST_F(Pca3d, NoEdgeOfTheBoxRunsThroughAName) {
    TpcaForm* w = runcrowded();
    w->TabControl1->setCurrentIndex(w->TabControl1->count() - 1);
    const TViewport3D& v = *w->Viewport3D1;
    for (const QSize size : {w->size(), QSize(430, 340)}) {
        resizewindow(w, size);
        renderview(v);
        SCOPED_TRACE("view " + std::to_string(v.width()) + " x " + std::to_string(v.height()));
        const Tdrawing3d& d = v.drawing();
        int names = 0, edges = 0;
        for (const Tdrawnline3d& l : d.lines) edges += l.object && l.object->tag == 0 && l.object->shape == Tshape3d::Cylinder;
        EXPECT_GE(edges, 8);
        for (const Tdrawntext3d& t : d.texts) {
            if (!t.object || t.object->place != Ttextplace3d::Name) continue;
            ++names;
            for (const Tdrawnline3d& l : d.lines)
                if (l.object && l.object->tag == 0 && l.object->shape == Tshape3d::Cylinder && runsthrough(l, t.ink))
                    ADD_FAILURE() << "an edge of the box from " << figure::where(QRectF(l.line.p1(), l.line.p2()))
                                  << " runs through \"" << t.text.toStdString() << "\"";
        }
        EXPECT_GE(names, 20);
        for (const figurefault& f : viewfaults(v))
            if (f.rule == 9) ADD_FAILURE() << "rule 9: " << f.what;
    }
}


// A component of little spread: closed data (three parts summing to 100,
// whose third component is 0) and one variable of a spread thousands of
// times the others'. The scores keep one scale on all axes, the box keeps
// a height of at least a third of its width, however it is turned, and
// the numbers along each axis stand at least their height apart, those
// along the depth too, which lie on the floor seen at a low angle.
TEST_F(Pca3d, AComponentOfLittleSpreadKeepsItsBoxAndItsNumbersApart) {
    struct Tcase {
        const char* what;
        std::vector<std::vector<double>> columns;
    };
    const Tcase cases[] = {
        {"closed data",
         {{99.6, 0.2, 0.05, 100, 60, 20, 33.3, 45, 10, 5, 70, 25},
          {0.3, 99.7, 0.15, 0, 30, 60, 33.3, 45, 30, 90, 10, 25},
          {0.1, 0.1, 99.8, 0, 10, 20, 33.4, 10, 60, 5, 20, 50}}},
        {"one variable of a far larger spread",
         {{41330, 42270, 39600, 35720, 38100, 40900, 37300, 42900, 36400, 39900, 41100, 38800},
          {102.5, 148.6, 291.6, 306.6, 120.4, 180.2, 250.9, 210.3, 160.8, 275.1, 130.7, 199.9},
          {2.5, 2.7, 2.4, 2.9, 2.6, 2.5, 2.8, 2.3, 2.6, 2.7, 2.4, 2.5}}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        wipesheet(sheet());
        for (std::size_t j = 0; j < c.columns.size(); ++j) {
            std::vector<std::string> cells;
            for (double x : c.columns[j]) cells.push_back(QString::number(x, 'g', 10).toStdString());
            column(4 + static_cast<int>(j), std::string(1, static_cast<char>('a' + j)), cells);
        }
        select(4, 6, 12);
        auto* w = open<TpcaForm>();
        w->execute();
        const TViewport3D& v = *w->Viewport3D1;
        const PcaResult& r = w->results();

        // One scale: the scene's distances between two points along each
        // axis are the scores' distances over one length.
        const auto first = tagged(v, 1), second = tagged(v, 2);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        const double unit = (first[0]->position.x - second[0]->position.x) / (pcascore(r, 1, 1, false) - pcascore(r, 2, 1, false));
        EXPECT_NEAR(first[0]->position.z - second[0]->position.z, unit * (pcascore(r, 1, 2, false) - pcascore(r, 2, 2, false)), 1e-9);
        EXPECT_NEAR(second[0]->position.y - first[0]->position.y, unit * (pcascore(r, 1, 3, false) - pcascore(r, 2, 3, false)), 1e-9);

        for (const int azimuth : {-90, -50, 0}) {
            SCOPED_TRACE("azimuth " + std::to_string(azimuth));
            w->panel3d->AziDial->setValue(azimuth);
            const Tdrawing3d& d = v.drawing();
            (void)v.snapshot(QSize(497, 416));
            // The box: its edges and tick marks, the solids of the frame.
            QRectF box;
            for (const Tdrawnline3d& l : d.lines)
                if (l.object && l.object->tag == 0 && l.object->shape == Tshape3d::Cylinder)
                    box |= QRectF(l.line.p1(), l.line.p2()).normalized();
            EXPECT_GT(box.height(), box.width() / 3) << box.width() << " x " << box.height();
            // The numbers of each axis (turned alike) their height apart.
            std::map<std::tuple<double, double, double>, std::vector<const Tdrawntext3d*>> axes;
            for (const Tdrawntext3d& t : d.texts)
                if (t.object && t.object->place == Ttextplace3d::Value)
                    axes[{t.object->angles.x, t.object->angles.y, t.object->angles.z}].push_back(&t);
            EXPECT_EQ(axes.size(), 3u);
            for (const auto& [angles, numbers] : axes) {
                EXPECT_GE(numbers.size(), 2u);
                for (std::size_t i = 0; i < numbers.size(); ++i)
                    for (std::size_t j = i + 1; j < numbers.size(); ++j) {
                        const double apart =
                            QLineF(numbers[i]->ink.boundingRect().center(), numbers[j]->ink.boundingRect().center()).length();
                        EXPECT_GE(apart, std::min(inkheight(*numbers[i], v.font()), inkheight(*numbers[j], v.font())) - 0.5)
                            << numbers[i]->text.toStdString() << " and " << numbers[j]->text.toStdString();
                    }
            }
        }
        w->close();
    }
}

namespace {

// How many names of variables a render drew and left out.
std::size_t variablenames(const Tdrawing3d& d) {
    std::size_t n = 0;
    for (const Tdrawntext3d& t : d.texts) n += t.object && t.object->tag == 1000000;
    for (const Tobject3d* o : d.namesleftout) n += o->tag == 1000000;
    return n;
}

}  // namespace

// A biplot of 150 variables with long names: laying its names takes the
// view a good part of a second at each turn. A turn shows the scene at once
// without them, and the names once the view's worker has laid them; Copy
// waits for the picture with them. Both are the view's picture drawn at
// once in its own font.
TEST_F(Pca3d, ABiplotOfManyVariablesTurnsWithoutItsNamesAndIsCopiedWithThem) {
    constexpr int rows = 300, cols = 150;
    sheet().setSize(std::max(sheet().colCount(), cols + 6), std::max(sheet().rowCount(), rows + 6));
    std::mt19937 rng(5);
    std::normal_distribution<double> z;
    for (int j = 0; j < cols; ++j) {
        std::vector<std::string> cells;
        for (int i = 0; i < rows; ++i) cells.push_back(QString::number(z(rng) + 0.3 * j * z(rng), 'g', 8).toStdString());
        column(4 + j, "Globigerinoides variable " + std::to_string(j + 1), cells);
    }
    select(4, 3 + cols, rows);
    auto* w = open<TpcaForm>();
    w->execute();
    w->panel3d->linesCheck->setChecked(true);
    w->TabControl1->setCurrentIndex(w->TabControl1->count() - 1);
    TViewport3D& v = *w->Viewport3D1;
    ASSERT_TRUE(v.isVisible());
    auto atonce = [&v] {
        QImage image(v.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setFont(v.font());
        v.render(p, v.size());
        return image;
    };

    // The view laid out at its size, its first picture shown.
    QApplication::processEvents();
    v.finishpicture();
    QApplication::processEvents();

    w->panel3d->AziDial->setValue(w->panel3d->AziDial->value() + 20);
    const int before = v.rendercount();
    v.repaint();
    EXPECT_EQ(v.rendercount(), before);
    EXPECT_EQ(variablenames(v.drawing()), 0u);
    EXPECT_FALSE(v.drawing().marks.empty());
    QApplication::processEvents();
    v.finishpicture();
    QApplication::processEvents();
    EXPECT_EQ(v.rendercount(), before + 1);
    const QImage shown = v.grab().toImage();
    EXPECT_EQ(variablenames(v.drawing()), static_cast<std::size_t>(cols));
    EXPECT_EQ(pixelsapart(shown, atonce()), 0);

    w->panel3d->AziDial->setValue(w->panel3d->AziDial->value() + 20);
    v.repaint();
    EXPECT_EQ(variablenames(v.drawing()), 0u);
    QApplication::clipboard()->clear();
    w->copyButton->click();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(variablenames(v.drawing()), static_cast<std::size_t>(cols));
    EXPECT_EQ(pixelsapart(copied, atonce()), 0);
}
