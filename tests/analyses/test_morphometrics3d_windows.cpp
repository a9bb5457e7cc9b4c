// The 3D landmark windows and multivariate allometry driven through execute:
// their tables against R, their lists, the scene each builds in the 3D
// landmark view, Copy by tab, their refusals, and what a failing
// computation leaves on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QImageReader>
#include <cmath>

#include "analyses/morphometrics/land2dcacUnit.h"
#include "analyses/morphometrics/landPCA3dUnit.h"
#include "analyses/morphometrics/landlinregUnit.h"
#include "analyses/morphometrics/landpcaUnit.h"
#include "analyses/morphometrics/landlinreg3dUnit.h"
#include "analyses/morphometrics/landmark3dCACUnit.h"
#include "analyses/morphometrics/multallometryUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "forms/view3dpanel.h"
#include "graph/grpaintbox.h"
#include "morph3dfixture.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::kAllometry;
using stelk::test::kLandmarks3d;
using stelk::test::kSizes3d;

namespace {

class Landmark3dWindows : public stelk::test::Landmark3dWindowTest {
protected:
    static int count(const TViewport3D& v, Tshape3d shape, int tag) {
        int n = 0;
        for (const auto& o : v.objects())
            if (o->shape == shape && o->tag == tag) ++n;
        return n;
    }
    static const Tobject3d* sphere(const TViewport3D& v, int a) {
        for (const auto& o : v.objects())
            if (o->shape == Tshape3d::Sphere && o->tag == a) return o.get();
        return nullptr;
    }
    static int visiblearrows(const TViewport3D& v) {
        int n = 0;
        for (const auto& o : v.objects())
            if (o->shape == Tshape3d::Cone && o->visible) ++n;
        return n;
    }
    static QString num(double v, int precision) { return mainForm->myfloat(v, precision, 2); }
};

}  // namespace

TEST_F(Landmark3dWindows, PcaTablesListsSceneAndCopy) {
    const int last = fill3d(4, true, false);
    form->landmarkpolygons = {{1, 2}, {5, 6, 7, 8}};
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<TlandPCA3dForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "3D landmarks PCA");
    EXPECT_TRUE(w->groupsCombo->isEnabled());
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(w->summaryGrid->rowCount(), 12);
    // prcomp(X)$sdev^2[1] and its share of the eleven
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), num(0.201228320239027, 6));
    EXPECT_EQ(w->compoCombo->count(), 11);
    EXPECT_EQ(w->pc2Combo->currentText(), "PC 2");
    // Scores: prcomp(X)$x[1, 1], with the sign rule.
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), num(-0.427698625123944, 5));
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 24), "z8");
    // Ticking the scatter plot's eigenvalue scale redraws the plot only.
    w->scaleCheck->setChecked(true);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), num(-0.427698625123944, 5));

    // The scene: eight landmarks with arrows, a link and a closed outline of
    // four, the axes; the mean shape moved by 0.1 along PC 1.
    const TViewport3D& v = *w->view3d->Viewport3D1;
    EXPECT_EQ(count(v, Tshape3d::Sphere, 8), 1);
    EXPECT_EQ(count(v, Tshape3d::Cone, -8), 1);
    EXPECT_EQ(count(v, Tshape3d::Cylinder, landmarklinktag(8, 5)), 1);
    EXPECT_EQ(v.objects().size(), 8u + 16u + 5u + 3u);
    const Tlandmark3dscene& sc = w->view3d->scene;
    auto at = [&](int j, double s, int c) { return w->res.meanshape[j] + s * w->res.V[j][c]; };
    Tvec3 expected = sc.scenepoint(at(1, 0.1, 1), at(2, 0.1, 1), at(3, 0.1, 1));
    EXPECT_NEAR(sphere(v, 1)->position.x, expected.x, 1e-14);
    EXPECT_NEAR(sphere(v, 1)->position.y, expected.y, 1e-14);
    // Another component and score move the same objects.
    w->compoCombo->setCurrentIndex(2);
    w->scoreSpin->setValue(-2);
    expected = sc.scenepoint(at(1, -2, 3), at(2, -2, 3), at(3, -2, 3));
    EXPECT_NEAR(sphere(v, 1)->position.z, expected.z, 1e-14);
    EXPECT_EQ(v.objects().size(), 32u);
    // The eigenvalue scale multiplies by sqrt(d): a component of variance 0
    // moves nothing.
    w->res.d[3] = 0;
    w->eigenvalCheck->setChecked(true);
    expected = sc.scenepoint(at(1, 0, 3), at(2, 0, 3), at(3, 0, 3));
    EXPECT_NEAR(sphere(v, 1)->position.x, expected.x, 1e-15);
    EXPECT_EQ(visiblearrows(v), 0);

    EXPECT_TRUE(copyof(w, 0).startsWith("PC\tEigenvalue\t% variance\r\n1\t"));
    EXPECT_EQ(copyof(w, 1), "<image>");
    EXPECT_TRUE(copyof(w, 2).contains("PC 11"));
    EXPECT_EQ(copyof(w, 3), "<image>");
    EXPECT_TRUE(copyof(w, 4).contains("x1"));
    EXPECT_EQ(copyof(w, 5), "<nothing>");

    // "Save JPG image": the named file, with the extension added, holds the view.
    QTemporaryDir dir;
    dialogs().clear();
    stelk::test::answerNext(true, dir.filePath("deformation"));
    w->view3d->panel->savejpgButton->click();
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests.front().caption, "Save JPG image");
    QImageReader reader(dir.filePath("deformation.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), w->view3d->Viewport3D1->size());
    w->close();
}

TEST_F(Landmark3dWindows, PcaBootstrapAndFailures) {
    const int last = fill3d(4, true, false);
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<TlandPCA3dForm>(form.get());
    EXPECT_EQ(w->bootNumber->maximum(), 9999999);
    w->bootNumber->setValue(39);
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);
    EXPECT_EQ(gridcell(w->summaryGrid, 3, 0), "Eig 2.5%");
    int bars = 0;
    for (const grobject& o : w->PaintBox3->grc()->grobjects) bars += o.otyp == otype::Vertbarline;
    EXPECT_EQ(bars, 11);
    EXPECT_FALSE(w->processing);
    // Within groups there is no bootstrap: the message, the box back at 0,
    // five columns of which the last two stay empty.
    w->groupsCombo->setCurrentIndex(1);
    dialogs().clear();
    w->recompute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Bootstrapping not yet supported for within- or between-group PCA"});
    EXPECT_EQ(w->bootNumber->value(), 0);
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);
    EXPECT_EQ(gridcell(w->summaryGrid, 3, 1), "");

    // A selection that fails keeps the window with its earlier data and results.
    TSheet& s = form->currentSheet();
    s.setRowCount(30);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.setCell(5 + j, 20 + i, "2");
    s.selectRange(5, 20, 7, 22);
    dialogs().clear();
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->data()->numcolumns, 24);
    EXPECT_EQ(w->view3d->scene.k, 8);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (auto [cols, rows] : {std::pair{2, 12}, std::pair{3, 1}}) {
        s.selectRange(5, 3, 4 + cols, 2 + rows);
        dialogs().clear();
        auto* x = openform<TlandPCA3dForm>(form.get());
        x->execute();
        waitIdle(x);
        EXPECT_EQ(dialogs().texts(), QStringList{"At least 2 rows and 3 columns required"});
        EXPECT_FALSE(x->isVisible());
        x->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // 10,000 coordinates are taken, 10,001 are not (column 4 holds the groups).
    s.setColCount(5 + 10001);
    for (int j = 0; j < 10001; ++j)
        for (int i = 0; i < 3; ++i) s.setCell(5 + j, 20 + i, std::to_string((7 * i + j) % 11));
    for (int cols : {10001, 10000}) {
        s.selectRange(5, 20, 4 + cols, 22);
        dialogs().clear();
        auto* x = openform<TlandPCA3dForm>(form.get());
        x->execute();
        waitIdle(x);
        if (cols > 10000) {
            EXPECT_EQ(dialogs().texts(), QStringList{"PCA handles maximum 10,000 columns"});
            EXPECT_FALSE(x->isVisible());
        } else {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(x->isVisible());
            EXPECT_EQ(x->res.numcomp, 2);
        }
        x->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(Landmark3dWindows, RegressionAgainstLmAndManova) {
    // Size, then the first three landmarks; a link to landmark 30 of three.
    const Tmyarray a = stelk::test::block3d(false, true, 3);
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 12; ++i) {
        std::vector<double> r;
        for (int j = 1; j <= 10; ++j) r.push_back(a.arr[i][j]);
        rows.push_back(r);
    }
    const int last = fillrows(4, rows, a.colnames);
    form->landmarkpolygons = {{1, 30}};
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<Tlandlinreg3dForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    // "Need two more cases than variables" does not apply: 12 cases, 9 dependents.
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->indvarLabel->text(), "size");
    // l <- lm(Y ~ size); coefficients and standard errors of x1, y2 and z3;
    // cor(size, Y[, j]) and cor.test(size, Y[, j])$p.value
    const struct {
        int j;
        double a, b, sa, sb, r, p;
    } fits[] = {{1, -0.0570770410403045, 0.00719732923602622, 0.184897400251686, 0.0168991407048287,
                 0.133476008061144, 0.679202605045285},
                {5, -0.0303497391229548, 0.00403710564408006, 0.145800055076088, 0.0133257452086869,
                 0.0953662444295403, 0.768132363371874},
                {9, -0.388078297224826, 0.0351710161005185, 0.0924866484570777, 0.00845303873102957,
                 0.796152561546597, 0.00194639469532602}};
    for (const auto& f : fits) {
        EXPECT_NEAR(w->result.intercepts[f.j], f.a, 1e-12) << f.j;
        EXPECT_NEAR(w->result.slopes[f.j], f.b, 1e-13) << f.j;
        EXPECT_NEAR(w->result.errintercepts[f.j], f.sa, 1e-12) << f.j;
        EXPECT_NEAR(w->result.errslopes[f.j], f.sb, 1e-13) << f.j;
        EXPECT_NEAR(w->result.rs[f.j], f.r, 1e-12) << f.j;
        EXPECT_NEAR(w->result.ps[f.j], f.p, 1e-9) << f.j;
    }
    // summary(manova(Y ~ size), test = "Wilks")$stats: 0.0438049334374592,
    // F 4.85077309551959 on 9 and 2, p 0.182553678390053; R2 and MSE from
    // the traces of the regression and residual cross products.
    const QString report = w->stat_HTMLText->report();
    auto line = [&](const QString& label, const QString& value) {
        return report.contains(label + "<ind x=\"100\">" + value + "<br>");
    };
    auto fmt = [](double v) { return myfloat(v, 4, 2, 0); };
    EXPECT_TRUE(line("<b>Wilks\u00B4 lambda:</b>", fmt(0.0438049334374592))) << report.toStdString();
    EXPECT_TRUE(line("<b><i>F</i>:</b>", fmt(4.85077309551959)));
    EXPECT_TRUE(line("<b>df1:</b>", "9"));
    EXPECT_TRUE(line("<b>df2:</b>", fmt(2)));
    EXPECT_TRUE(line("<b><i>p</i>(regr):</b>", fmt(0.182553678390053)));
    EXPECT_TRUE(line("<b><i>R</i><sup>2</sup>:</b>", fmt(0.13974870985404)));
    EXPECT_TRUE(report.contains("<b>MSE:</b><ind x=\"100\">" + fmt(0.0146802145517969)));
    // "Slope a:" is the slope, "Intercept b:" the intercept.
    EXPECT_EQ(w->plotpanel.slopeLabel->text(), myfloat(w->result.slopes[1], 5, 2, 0));
    EXPECT_EQ(w->plotpanel.intLabel->text(), myfloat(w->result.intercepts[1], 5, 2, 0));
    EXPECT_EQ(w->plotpanel.erraLabel->text(), myfloat(w->result.errslopes[1], 5, 2, 0));
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 0, 9), "z3");
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 1, 0), "Slope");

    // The score box: the middle of the size range, twice its width either
    // way, in steps of 0.5 (four widths, 37, are above 10).
    const double lo = 5.47, hi = 14.72, mid = (lo + hi) / 2;
    EXPECT_NEAR(w->scoreSpin->value(), mid, 1e-3);
    EXPECT_NEAR(w->scoreSpin->minimum(), mid - 2 * (hi - lo), 1e-3);
    EXPECT_NEAR(w->scoreSpin->maximum(), mid + 2 * (hi - lo), 1e-3);
    EXPECT_EQ(w->scoreSpin->singleStep(), 0.5);
    // Three blue landmarks on the prediction at the middle: no arrow has a
    // length; the link to "30" ends at the last landmark.
    const TViewport3D& v = *w->view3d->Viewport3D1;
    EXPECT_EQ(count(v, Tshape3d::Sphere, 3), 1);
    EXPECT_EQ(count(v, Tshape3d::Sphere, 4), 0);
    EXPECT_EQ(count(v, Tshape3d::Cylinder, landmarklinktag(1, 3)), 1);
    EXPECT_EQ(w->view3d->scene.materials.size(), 3u);
    EXPECT_EQ(w->view3d->compoCombo, nullptr);
    EXPECT_EQ(visiblearrows(v), 0);
    // At the smallest size the landmarks sit on that size's predictions.
    w->scoreSpin->setValue(lo);
    const double x1 = w->result.intercepts[1] + lo * w->result.slopes[1];
    EXPECT_NEAR(sphere(v, 1)->position.x, w->view3d->scene.scenepoint(x1, 0, 0).x, 1e-12);
    EXPECT_EQ(visiblearrows(v), 3);
    EXPECT_EQ(copyof(w, 3), "<image>");
    EXPECT_TRUE(copyof(w, 1).contains("Wilks"));
    w->close();
}

TEST_F(Landmark3dWindows, RegressionTestsInTheDimensionsProcrustesCoordinatesVaryIn) {
    // 18 macaque skulls, 7 landmarks in 3D fitted by generalised Procrustes,
    // against centroid size (tests/data/landmarkregression_reference.R): R's
    // manova refuses the 21 coordinates ("residuals have rank 16 < 21"); 15
    // principal components vary, and summary(manova(Z ~ cs), test =
    // "Wilks") on them gives lambda 0.0110586721371295, F 11.9235693110327
    // on 15 and 2, p 0.0800188089979154.
    const auto rows = stelk::test::csvrows("macaque_procrustes.csv");
    ASSERT_EQ(rows.size(), 18u);
    std::vector<std::string> names = {"cs"};
    for (int j = 1; j <= 21; ++j) names.push_back("c" + std::to_string(j));
    const int last = fillrows(4, rows, names);
    form->currentSheet().selectRange(4, 3, last, 20);
    auto* w = openform<Tlandlinreg3dForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->result.test.ok);
    EXPECT_EQ(w->result.rank, 15);
    EXPECT_NEAR(w->result.test.lambda, 0.0110586721371295, 1e-10);
    EXPECT_NEAR(w->result.test.F, 11.9235693110327, 1e-7);
    EXPECT_EQ(w->result.df1, 15);
    EXPECT_DOUBLE_EQ(w->result.df2, 2);
    // incbeta is good to about 1e-7.
    EXPECT_NEAR(w->result.test.p, 0.0800188089979154, 2e-7);
    EXPECT_TRUE(w->stat_HTMLText->report().endsWith(
        "<br>The dependent variables vary in 15 of 21 dimensions: the test is made on their 15 principal components"));
    w->close();
}

TEST_F(Landmark3dWindows, RegressionShowsCompleteTripletsAndRefusesSmallBlocks) {
    // Size and 3 x 3 + 2 coordinates: the last two take part in the
    // regression but make no landmark.
    const Tmyarray a = stelk::test::block3d(false, true, 4);
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 12; ++i) {
        std::vector<double> r;
        for (int j = 1; j <= 12; ++j) r.push_back(a.arr[i][j]);
        rows.push_back(r);
    }
    std::vector<std::string> names(a.colnames.begin(), a.colnames.begin() + 12);
    const int last = fillrows(4, rows, names);
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<Tlandlinreg3dForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->result.p, 11);
    EXPECT_EQ(w->view3d->scene.k, 3);
    EXPECT_EQ(count(*w->view3d->Viewport3D1, Tshape3d::Sphere, 4), 0);

    // A constant size: the message, and the window on screen keeps its data
    // and results.
    TSheet& s = form->currentSheet();
    s.setRowCount(30);
    for (int i = 0; i < 5; ++i) s.setCell(4, 20 + i, "5");
    for (int j = 5; j <= 7; ++j)
        for (int i = 0; i < 5; ++i) s.setCell(j, 20 + i, std::to_string(i * j % 7));
    s.selectRange(4, 20, 7, 24);
    dialogs().clear();
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero variance on X"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->N, 12);
    EXPECT_EQ(w->indvarLabel->text(), "size");
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialogs().clear();
    s.selectRange(4, 3, 6, 14);
    auto* x = openform<Tlandlinreg3dForm>(form.get());
    x->execute();
    waitIdle(x);
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 3 rows and 4 columns required"});
    EXPECT_FALSE(x->isVisible());
    x->close();
}

TEST_F(Landmark3dWindows, CommonAllometricComponent) {
    const Tmyarray a = stelk::test::block3d(false, true);
    std::vector<std::vector<double>> rows;
    for (int i = 1; i <= 12; ++i) {
        std::vector<double> r;
        for (int j = 1; j <= 25; ++j) r.push_back(a.arr[i][j]);
        rows.push_back(r);
    }
    TSheet& s = form->currentSheet();
    s.setCell(4, 1, "Group");
    for (int i = 0; i < 12; ++i) s.setCell(4, 3 + i, i < 6 ? "A" : "B");
    const int last = fillrows(5, rows, a.colnames);
    s.selectRange(4, 3, last, 14);
    auto* w = openform<Tlandmark3dCACForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Landmark Common Allometric Component");
    EXPECT_EQ(w->centerCheck, nullptr);
    EXPECT_EQ(w->TabControl1->tabText(1), "Scatter plot");
    // F / (F + E) of the engine's check against R: 0.383822736157014
    EXPECT_EQ(w->R2Label->text(), num(0.383822736157014, 6));
    // prcomp of the residuals: RSC 1 .. 10 (numcomp = M - 1 = 11), nine offered.
    EXPECT_EQ(w->summaryGrid->rowCount(), 11);
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), num(0.0638959744846215, 6));
    EXPECT_EQ(w->pc1Combo->currentText(), "Size");
    EXPECT_EQ(w->pc2Combo->currentText(), "CAC");
    EXPECT_EQ(w->compoCombo->itemText(0), "CAC");
    EXPECT_EQ(w->compoCombo->count(), 10);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 1), "x1");
    // Score 0.1 along the CAC: every landmark moves by 0.1 times the unit
    // CAC, whatever the eigenvalue scale.
    const TViewport3D& v = *w->view3d->Viewport3D1;
    const Tlandmark3dscene& sc = w->view3d->scene;
    auto check = [&] {
        for (int l = 1; l <= 8; ++l) {
            const Tvec3 p = sc.scenepoint(w->res.meanshape[3 * l - 2] + 0.1 * w->res.a[3 * l - 2],
                                          w->res.meanshape[3 * l - 1] + 0.1 * w->res.a[3 * l - 1],
                                          w->res.meanshape[3 * l] + 0.1 * w->res.a[3 * l]);
            EXPECT_NEAR(sphere(v, l)->position.x, p.x, 1e-14);
            EXPECT_NEAR(sphere(v, l)->position.y, p.y, 1e-14);
            EXPECT_NEAR(sphere(v, l)->position.z, p.z, 1e-14);
        }
    };
    check();
    w->eigenvalCheck->setChecked(true);
    check();
    EXPECT_EQ(copyof(w, 5), "<nothing>");
    EXPECT_EQ(copyof(w, 3), "<image>");
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The checks in order, and a missing cell named by row and column.
    struct Case {
        int right, bottom;
        int row, col;
        const char* text;
        QString message;
    } cases[] = {{10, 4, 0, 0, "", "At least 2 rows and 7 columns required"},
                 {12, 14, 0, 0, "", "Incorrect number of columns (require size plus x-y-z landmarks)"},
                 {14, 14, 8, 5, "0", "Size values (column 1) must be non-zero, positive"},
                 {14, 14, 5, 11, "?", "Missing value in row r3, column z2"}};
    for (const Case& c : cases) {
        fillrows(5, rows, a.colnames);
        if (c.row) s.setCell(c.col, c.row, c.text);
        s.selectRange(5, 3, c.right, c.bottom);
        dialogs().clear();
        auto* x = openform<Tlandmark3dCACForm>(form.get());
        x->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message}) << c.message.toStdString();
        EXPECT_FALSE(x->isVisible());
        x->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Two specimens of two landmarks pass the checks but leave no residual
    // component: the window opens and says so.
    fillrows(5, rows, a.colnames);
    s.selectRange(5, 3, 11, 4);
    dialogs().clear();
    auto* two = openform<Tlandmark3dCACForm>(form.get());
    two->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_TRUE(two->isVisible());
    two->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Equal sizes: shape cannot follow size.
    fillrows(5, rows, a.colnames);
    for (int i = 0; i < 12; ++i) s.setCell(5, 3 + i, "4");
    s.selectRange(5, 3, 11, 14);
    dialogs().clear();
    auto* y = openform<Tlandmark3dCACForm>(form.get());
    y->execute();
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Shape does not change with size: the common allometric component has length zero"});
    y->close();
}

TEST_F(Landmark3dWindows, MultivariateAllometry) {
    std::vector<std::string> names = {"v1", "v2", "v3", "v4", "v5"};
    const int last = fillrows(4, kAllometry, names);
    form->currentSheet().selectRange(4, 3, last, 17);
    rtlRandSeed(5);
    auto* w = openform<TmultallometryForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    // prcomp(log(X)): the loadings over their mean, and the first share.
    EXPECT_EQ(w->varLabel->text(), num(97.5211545395369, 4));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "Coeff.");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 2), "v2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), num(1.37019429082008, 4));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 2, 5), num(w->res.lo[5], 4));
    // One bar with its two caps and a dot per variable, named on the x axis.
    const grcontext& g = *w->PaintBox1->grc();
    int lines = 0, dots = 0;
    for (const grobject& o : g.grobjects) {
        lines += o.otyp == otype::Line && o.Color == 0xFF0000FFu;
        dots += o.otyp == otype::Dot;
    }
    EXPECT_EQ(lines, 15);
    EXPECT_EQ(dots, 5);
    EXPECT_TRUE(g.xlabels);
    EXPECT_EQ(g.xlabelstringlist.value(4), "v5");
    EXPECT_EQ(g.xscalestart, 0);
    EXPECT_EQ(g.xscaleend, 6);
    EXPECT_EQ(g.ylabeltext, "Allometric coefficient");
    EXPECT_EQ(copyof(w, 0), "<image>");
    EXPECT_TRUE(copyof(w, 1).startsWith("\tCoeff.\tLo\tHi\r\n"));

    // A zero, or a missing cell, is refused; the window keeps its results.
    struct Case {
        const char* text;
        QString message;
    } cases[] = {{"0", "Zero or negative values not allowed"}, {"?", "Missing value in row r2, column v3"}};
    for (const Case& c : cases) {
        fillrows(4, kAllometry, names);
        form->currentSheet().setCell(6, 4, c.text);
        dialogs().clear();
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), num(1.37019429082008, 4));
    }
    form->currentSheet().selectRange(4, 3, 4, 17);
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least two rows and columns must be selected"});
    // Specimens all alike have no first component.
    fillrows(4, std::vector<std::vector<double>>(4, kAllometry[1]), names);
    form->currentSheet().selectRange(4, 3, last, 6);
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), num(1.37019429082008, 4));
    w->close();
}

TEST_F(Landmark3dWindows, The2dAnd3dCommandsOpenTheirOwnWindows) {
    // A 2D command must not run on an open 3D window (or the other way).
    auto* pca = openform<TlandPCA3dForm>(form.get());
    auto* cac = openform<Tlandmark3dCACForm>(form.get());
    auto* reg = openform<Tlandlinreg3dForm>(form.get());
    EXPECT_NE(static_cast<QWidget*>(openform<TlandpcaForm>(form.get())), pca);
    EXPECT_NE(static_cast<QWidget*>(openform<Tland2dcacForm>(form.get())), cac);
    EXPECT_NE(static_cast<QWidget*>(openform<TlandlinregForm>(form.get())), reg);
    EXPECT_EQ(openform<TlandPCA3dForm>(form.get()), pca);
}
