// The PCA window's "3D scatter" tab: the scores of the first three
// components against R's prcomp, the biplot vectors, display types, when
// the scene is rebuilt, and Copy of the view.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include "analyses/ordination/pcaUnit.h"
#include "forms/view3dpanel.h"
#include "platform/viewport3d.h"
#include "plots3support.h"
#include "plotsfixture.h"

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
    // L * rotation[1, 1:3] * s with L = 0.7 times the widened PC 2 range.
    const auto vectors = tagged(v, 1000000);
    ASSERT_EQ(vectors.size(), 8u);  // a stick and a name per variable
    const Tobject3d* name = vectors[1];
    EXPECT_EQ(name->text, "a");
    EXPECT_NEAR(name->position.x, 0.012807036469773780, 1e-9);
    EXPECT_NEAR(name->position.y, -0.173837579446618651, 1e-9);
    EXPECT_NEAR(name->position.z, -0.000382605714166318, 1e-9);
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
