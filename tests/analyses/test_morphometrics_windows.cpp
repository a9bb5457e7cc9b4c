// The relative warps, common allometric component and landmark regression
// windows driven through execute: their tables, lists and graphs, the
// deformation plot's score, grid region and vectors, the bootstrap's bars,
// and what a failure leaves on screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/morphometrics/land2dcacUnit.h"
#include "analyses/morphometrics/landlinregUnit.h"
#include "analyses/morphometrics/landpcaUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "morphfixture.h"
#include "platform/reportview.h"
#include "support/busystop.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::kLandmarks;

namespace {

class LandmarkWindows : public stelk::test::LandmarkWindowTest {
protected:
    static int count(const grcontext& g, otype kind, int tag = -1) {
        int n = 0;
        for (const grobject& o : g.grobjects)
            if (o.otyp == kind && (tag < 0 || o.tag == tag)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(LandmarkWindows, RelativeWarpsTablesAndDeformation) {
    const int last = filllandmarks(4, true, false);
    form->landmarkpolygons = {{1, 2}, {2, 3, 4, 30}, {5}};
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<TlandpcaForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(w->groupsCombo->isEnabled());
    EXPECT_FALSE(w->missingCombo->isEnabled());
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(w->summaryGrid->rowCount(), 11);
    EXPECT_EQ(w->pc2Combo->currentText(), "PC 2");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 13);
    EXPECT_EQ(w->TMSFNCGrid2->rowCount(), 11);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 3), "c3");

    // After a computation the score is 0; the links are a line and a closed
    // outline whose landmark 30 is the fifth; the lone number draws nothing.
    EXPECT_EQ(w->scoreSpin->value(), 0);
    const grcontext& g = *w->PaintBox2->grc();
    EXPECT_EQ(count(g, otype::Polygon, 1), 1);
    EXPECT_EQ(count(g, otype::Polygon, 0), 19 * 19);
    const DeformationRegion kept = w->region;
    // Score 1 on the eigenvalue scale: the displacements together are one
    // standard deviation, sqrt(d1), long.
    w->eigenvalCheck->setChecked(true);
    w->splineCheck->setChecked(false);
    EXPECT_FALSE(w->jacobiCheck->isEnabled());
    w->scoreSpin->setValue(1);
    double ss = 0;
    for (const grobject& o : w->PaintBox2->grc()->grobjects)
        if (o.otyp == otype::Line && o.width == 3.0) ss += (o.x2 - o.x1) * (o.x2 - o.x1) + (o.y2 - o.y1) * (o.y2 - o.y1);
    EXPECT_NEAR(ss, w->res.d[1], 1e-12);
    // The grid keeps the region of the first drawing, also after it was off.
    w->splineCheck->setChecked(true);
    EXPECT_EQ(w->region.xstart, kept.xstart);
    EXPECT_EQ(w->region.yend, kept.yend);

    // Scree: ten components over 0..11 with a tick each.
    const grcontext& s = *w->PaintBox3->grc();
    EXPECT_EQ(s.xscalestart, 0);
    EXPECT_EQ(s.xscaleend, 11);
    EXPECT_EQ(s.mintick, 12);
    w->brstickCheck->setChecked(true);
    // 100 * vegan::bstick(10): the red curve starts at 29.2896825396825.
    bool found = false;
    for (const grobject& o : w->PaintBox3->grc()->grobjects)
        if (o.otyp == otype::Line && o.Color == 0xFFFF0000u && o.x1 == 1) {
            EXPECT_NEAR(o.y1, 29.2896825396825, 1e-10);
            EXPECT_NEAR(o.y2, 19.2896825396825, 1e-10);
            found = true;
        }
    EXPECT_TRUE(found);
    w->close();
}

TEST_F(LandmarkWindows, RelativeWarpsBootstrapAndFailures) {
    const int last = filllandmarks(4, false, false);
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<TlandpcaForm>(form.get());
    w->bootNumber->setValue(39);
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);
    EXPECT_EQ(gridcell(w->summaryGrid, 4, 0), "Eig 97.5%");
    EXPECT_EQ(count(*w->PaintBox3->grc(), otype::Vertbarline), 10);
    EXPECT_FALSE(w->processing);

    // Rows that are all equal: the message, and the window goes on showing
    // the earlier results, from the earlier data; Recompute still works.
    form->currentSheet().setRowCount(30);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) form->currentSheet().setCell(4 + j, 20 + i, "2");
    form->currentSheet().selectRange(4, 20, 7, 22);
    dialogs().clear();
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->data()->numcolumns, 10);
    EXPECT_EQ(w->summaryGrid->rowCount(), 11);
    dialogs().clear();
    w->bootNumber->setValue(0);
    w->recompute();
    waitIdle(w);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    EXPECT_EQ(count(*w->PaintBox3->grc(), otype::Vertbarline), 0);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A fresh window whose data fail stays hidden.
    auto* fresh = openform<TlandpcaForm>(form.get());
    ASSERT_FALSE(fresh->computed);
    fresh->execute();
    waitIdle(fresh);
    EXPECT_FALSE(fresh->isVisible());
    fresh->close();
}

TEST_F(LandmarkWindows, CommonAllometricComponent) {
    const int last = filllandmarks(4, true, true);
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<Tland2dcacForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    // The R2 of the engine's check against R (0.100117197933302), shown with 6 digits.
    EXPECT_EQ(w->R2Label->text(), "0.100117");
    EXPECT_EQ(w->pc1Combo->itemText(0), "Size");
    EXPECT_EQ(w->pc2Combo->currentText(), "CAC");
    EXPECT_EQ(w->compoCombo->itemText(1), "RSC 1");
    EXPECT_EQ(w->summaryGrid->rowCount(), 7);
    EXPECT_EQ(w->summaryGrid->columnCount(), 7);
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 1), "c1");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "CAC");
    // The CAC loadings have a sum of squares of 1; the CAC deformation at
    // score 1 moves the landmarks by that unit vector.
    double ss = 0;
    for (int j = 1; j <= 10; ++j) ss += w->res.a[j] * w->res.a[j];
    EXPECT_NEAR(ss, 1, 1e-12);
    w->scoreSpin->setValue(1);
    double moved = 0;
    for (const grobject& o : w->PaintBox2->grc()->grobjects)
        if (o.otyp == otype::Line) moved += (o.x2 - o.x1) * (o.x2 - o.x1) + (o.y2 - o.y1) * (o.y2 - o.y1);
    EXPECT_NEAR(moved, 1, 1e-12);
    // Size against CAC on the scatter plot: the axes are not centred.
    EXPECT_FALSE(w->PaintBox1->grc()->centerAx);
    EXPECT_EQ(w->PaintBox1->grc()->ylabeltext, "Commmon Allometric Component");
    w->close();

    struct Case {
        int row, col;
        const char* text;
        QString message;
    } cases[] = {{7, 9, "?", "Missing value in row r5, column c4"},
                 {8, 5, "0", "Size values (column 1) must be non-zero, positive"}};
    for (const Case& c : cases) {
        filllandmarks(4, true, true);
        form->currentSheet().setCell(c.col, c.row, c.text);
        form->currentSheet().selectRange(4, 3, last, 14);
        dialogs().clear();
        auto* x = openform<Tland2dcacForm>(form.get());
        x->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(x->isVisible());
        x->close();
    }
}

// A selection of five columns (size and two landmarks) was refused with
// "At least 2 rows and 5 columns required": the size and three landmarks
// take seven.
TEST_F(LandmarkWindows, CommonAllometricComponentNamesTheColumnsItNeeds) {
    struct Case {
        int right, bottom;  // the selection from the group column (grid column 4), row 3
        const char* message;
    } cases[] = {{9, 14, "At least 2 rows and 7 columns required"},
                 {10, 14, "At least 2 rows and 7 columns required"},
                 {11, 3, "At least 2 rows and 7 columns required"},
                 {12, 14, "Odd number of columns required (size plus x-y landmarks)"},
                 {11, 14, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.right << " " << c.bottom);
        filllandmarks(4, true, true);
        form->currentSheet().selectRange(4, 3, c.right, c.bottom);
        dialogs().clear();
        auto* x = openform<Tland2dcacForm>(form.get());
        x->execute();
        if (c.message) {
            EXPECT_EQ(dialogs().texts(), QStringList{c.message});
            EXPECT_FALSE(x->isVisible());
        } else {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(x->isVisible());
        }
        x->close();
    }
}

TEST_F(LandmarkWindows, LandmarkRegression) {
    // The variable from 10 to 20, then two landmarks.
    fill(4, {10, 12, 15, NAN, 18, 20, 11});
    form->currentSheet().setCell(4, 2, "age");
    fill(5, {0, 0.1, 0.3, 0.2, 0.5, 0.6, 0.05});
    fill(6, {0, 0.2, 0.1, 0.3, 0.2, 0.1, 0.25});
    fill(7, {1, 1.2, 1.5, 1.4, 1.8, 2.0, 1.1});
    fill(8, {1, 0.9, 1.1, 1.0, 0.8, 1.2, 0.95});
    select(4, 8, 7);
    auto* w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->indvarLabel->text(), "age");
    // score 15, range -5 .. 35, step 0.5
    EXPECT_EQ(w->scoreSpin->value(), 15);
    EXPECT_EQ(w->scoreSpin->minimum(), -5);
    EXPECT_EQ(w->scoreSpin->maximum(), 35);
    EXPECT_EQ(w->scoreSpin->singleStep(), 0.5);
    EXPECT_TRUE(w->stat_HTMLText->report().contains("Wilks"));
    // At the middle of the range the vectors have no length.
    for (const grobject& o : w->PaintBox2->grc()->grobjects)
        if (o.otyp == otype::Line && o.Color == 0xFF808080u) {
            EXPECT_NEAR(std::hypot(o.x2 - o.x1, o.y2 - o.y1), 0, 1e-12);
        }
    w->gridCombo->setCurrentIndex(1);
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 0, 4), "?");
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 1, 4), "");
    EXPECT_EQ(TlandlinregForm::scorestep(0.2), 0.01);
    EXPECT_EQ(TlandlinregForm::scorestep(20000), 500);
    w->close();
    // The closed window goes when the event loop next runs, before the next
    // menu command could find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialogs().clear();
    fill(4, {3, 3, 3, 3, 3, 3, 3});
    w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero variance on X"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    select(4, 7, 7);
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Odd number of columns required (1 indep. + xy pairs)"});
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A column of the selection without any cell is named, not left out:
    // left out, it would pair every later coordinate with the wrong one.
    // An unnamed empty column beyond the data is only slack.
    fill(4, {10, 12, 15, NAN, 18, 20, 11});
    struct Case {
        const char* name6;  // column 6 (y1) emptied, with this name
        const char* name9;  // column 9 (empty) and its name
        int lastcol;
        QString message;    // empty: computed
    } cases[] = {
        {"y1", "", 8, "No valid data in column y1"},
        {"", "", 8, "No valid data in column 3"},
        {nullptr, "x3", 9, "No valid data in column x3"},
        {nullptr, "", 9, ""},
    };
    const std::vector<double> y1 = {0, 0.2, 0.1, 0.3, 0.2, 0.1, 0.25};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        fill(6, c.name6 ? std::vector<double>(7, NAN) : y1);
        form->currentSheet().setCell(6, 2, c.name6 ? c.name6 : "y1");
        form->currentSheet().setCell(9, 2, c.name9);
        select(4, c.lastcol, 7);
        dialogs().clear();
        w = openform<TlandlinregForm>(form.get());
        w->execute();
        waitIdle(w);
        EXPECT_EQ(dialogs().texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(w->isVisible(), c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_EQ(w->N, 5);
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The regressions of many specimens and their plot are made in the
// background: a Stop leaves the window with its results and data.
TEST_F(LandmarkWindows, LandmarkRegressionStopKeepsTheResultsShown) {
    fill(4, {10, 12, 15, 18, 20, 11});
    fill(5, {0, 0.1, 0.3, 0.5, 0.6, 0.05});
    fill(6, {0, 0.2, 0.1, 0.2, 0.1, 0.25});
    select(4, 6, 6);
    auto* w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    const QString report = w->stat_HTMLText->report();
    const double slope = w->result.slopes[1];
    const std::size_t points = w->PaintBox1->grc()->grobjects.size();

    TSheet& s = form->currentSheet();
    s.setRowCount(60100);
    for (int i = 0; i < 60000; ++i)
        for (int j = 0; j < 3; ++j) s.setCell(20 + j, 3 + i, std::to_string(i % 97 + 0.01 * ((i * (j + 2)) % 89)));
    s.selectRange(20, 3, 22, 60002);
    w->execute();
    ASSERT_TRUE(w->processing);
    EXPECT_FALSE(w->plotpanel.varCombo->isEnabled());
    w->stopButton->click();
    waitIdle(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->data()->numrows, 6);
    EXPECT_EQ(w->result.slopes[1], slope);
    EXPECT_EQ(w->stat_HTMLText->report(), report);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), points);
    EXPECT_TRUE(w->plotpanel.varCombo->isEnabled());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}

TEST_F(LandmarkWindows, LandmarkRegressionTestsInTheDimensionsProcrustesCoordinatesVaryIn) {
    // 59 gorilla skulls, 8 landmarks fitted by generalised Procrustes, against
    // centroid size (tests/data/landmarkregression_reference.R): E and T of
    // all 16 coordinates are singular (R's manova refuses: "residuals have
    // rank 14 < 16"); 13 principal components vary, and
    // summary(manova(Z ~ cs), test = "Wilks") on them gives lambda
    // 0.13429462370023, F 22.3141654807521 on 13 and 45, p
    // 2.23067627336409e-15.
    const auto rows = stelk::test::csvrows("gorilla_procrustes.csv");
    ASSERT_EQ(rows.size(), 59u);
    for (std::size_t j = 0; j < 17; ++j) {
        std::vector<double> v;
        for (const auto& r : rows) v.push_back(r[j]);
        fill(4 + static_cast<int>(j), v);
        form->currentSheet().setCell(4 + static_cast<int>(j), 2, j == 0 ? "cs" : "c" + std::to_string(j));
    }
    select(4, 20, 59);
    auto* w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->result.test.ok);
    EXPECT_EQ(w->result.rank, 13);
    EXPECT_NEAR(w->result.test.lambda, 0.13429462370023, 1e-9);
    EXPECT_NEAR(w->result.test.F, 22.3141654807521, 1e-7);
    EXPECT_EQ(w->result.df1, 13);
    EXPECT_DOUBLE_EQ(w->result.df2, 45);
    EXPECT_NEAR(w->result.test.p, 2.23067627336409e-15, 1e-6 * 2.23e-15);
    const QString report = w->stat_HTMLText->report();
    auto fmt = [](double v) { return myfloat(v, 4, 2, 0); };
    EXPECT_TRUE(report.contains("<b>Wilks\u00B4 lambda:</b><ind x=\"100\">" + fmt(0.13429462370023) + "<br>"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<b>df1:</b><ind x=\"100\">13<br><b>df2:</b><ind x=\"100\">" + fmt(45) + "<br>"));
    EXPECT_TRUE(report.endsWith("<br>The dependent variables vary in 13 of 16 dimensions: the test is made on their 13 "
                                "principal components"));
    w->close();
}

TEST_F(LandmarkWindows, LandmarkRegressionRefusesValuesBeyondTheRangeOfDoubles) {
    // 1e308 and -1e308 in the sheet: their variance is beyond the range of
    // doubles. One message in the user's words, no library text, no window.
    fill(4, {1, 2, 3, 4, 5});
    fill(5, {1e308, -1e308, 1e308, -1e308, 1e308});
    fill(6, {0.1, 0.2, 0.3, 0.1, 0.2});
    select(4, 6, 5);
    auto* w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"The values are too large to compute with."});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill(4, {1e308, -1e308, 1e308, -1e308, 1e308});
    fill(5, {1, 2, 3, 4, 5});
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"The values are too large to compute with."});
    EXPECT_FALSE(w->isVisible());
    w->close();
}

TEST_F(LandmarkWindows, LandmarkRegressionOf120LandmarksAgainstLmAndManova) {
    // 300 specimens, a variable and 240 coordinates: det E is about
    // exp(-1055), 0 in a double, yet Wilks' lambda is an ordinary number.
    // The data are the Lehmer generator's draws, row by row:
    //   m <- 2147483647; s <- 4242; U <- numeric(300*241)
    //   for (k in seq_along(U)) { s <- (16807*s) %% m; U[k] <- s/m }
    //   M <- matrix(U, 300, 241, byrow=TRUE); x <- 10 + 5*M[,1]; Y <- 0.03*M[,2:241]
    //   Y[,1] <- Y[,1] + 0.002*x; Y[,2] <- Y[,2] - 0.001*x
    const int n = 300, p = 240;
    TSheet& s = form->currentSheet();
    s.setColCount(4 + p + 1);
    s.setRowCount(n + 3);
    s.setCell(4, 2, "x");
    for (int j = 1; j <= p; ++j) s.setCell(4 + j, 2, "c" + std::to_string(j));
    double seed = 4242;
    for (int i = 1; i <= n; ++i) {
        double x = 0;
        for (int j = 0; j <= p; ++j) {
            seed = std::fmod(16807 * seed, 2147483647.0);
            double v = seed / 2147483647.0;
            if (j == 0) x = v = 10 + 5 * v;
            else v *= 0.03;
            if (j == 1) v += 0.002 * x;
            if (j == 2) v -= 0.001 * x;
            s.setCell(4 + j, 2 + i, QString::number(v, 'g', 17).toStdString());
        }
    }
    select(4, 4 + p, n);
    auto* w = openform<TlandlinregForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    // fit <- lm(Y ~ x); summary(fit)[[j]]$coefficients; cor(x, Y[, j]);
    // cor.test(x, Y[, j])$p.value
    const struct {
        int j;
        double b, sb, a, sa, r, pr;
    } fits[] = {{1, 2.58567885442477e-03, 3.20147837188441e-04, 7.00969801486064e-03, 4.01602651587697e-03,
                 4.23772819917310e-01, 1.66757440173196e-14},
                {2, -0.000857761051641802, 0.000323864182328075, 0.012807366187492180, 0.004062645417800507,
                 -0.151650219611011300, 0.008515238433022296},
                {240, 0.000964032366864715, 0.000320251983211715, 0.003136781549183934, 0.004017332953536092,
                 0.171785740614602334, 0.002833768228719175}};
    for (const auto& f : fits) {
        EXPECT_NEAR(w->result.slopes[f.j], f.b, 1e-9 * std::fabs(f.b)) << f.j;
        EXPECT_NEAR(w->result.errslopes[f.j], f.sb, 1e-9 * f.sb) << f.j;
        EXPECT_NEAR(w->result.intercepts[f.j], f.a, 1e-9 * std::fabs(f.a)) << f.j;
        EXPECT_NEAR(w->result.errintercepts[f.j], f.sa, 1e-9 * f.sa) << f.j;
        EXPECT_NEAR(w->result.rs[f.j], f.r, 1e-10) << f.j;
        EXPECT_NEAR(w->result.ps[f.j], f.pr, 1e-6 * f.pr) << f.j;
    }
    // summary(manova(Y ~ x), test = "Wilks")$stats: lambda 0.17241816558743,
    // F 1.17996384120322 on 240 and 59, p 0.227051834529381;
    // determinant(crossprod(residuals(fit)))$modulus -1054.76656414564.
    EXPECT_NEAR(w->result.test.detE.logabs, -1054.76656414564, 1e-7);
    EXPECT_NEAR(w->result.test.lambda, 0.17241816558743, 1e-10);
    const QString report = w->stat_HTMLText->report();
    auto line = [&](const QString& label, const QString& value) {
        return report.contains(label + "<ind x=\"100\">" + value + "<br>");
    };
    auto fmt = [](double v) { return myfloat(v, 4, 2, 0); };
    EXPECT_TRUE(line("<b>Wilks\u00B4 lambda:</b>", fmt(0.17241816558743))) << report.toStdString();
    EXPECT_TRUE(line("<b><i>F</i>:</b>", fmt(1.17996384120322)));
    EXPECT_TRUE(line("<b>df1:</b>", "240"));
    EXPECT_TRUE(line("<b>df2:</b>", fmt(59)));
    EXPECT_TRUE(line("<b><i>p</i>(regr):</b>", fmt(0.227051834529381)));
    // The share of the coordinates' variation the lines account for, and the
    // residual mean square over 240 x 298 degrees of freedom.
    EXPECT_TRUE(line("<b><i>R</i><sup>2</sup>:</b>", fmt(0.00467373735965174)));
    EXPECT_TRUE(report.contains("<b>MSE:</b><ind x=\"100\">" + fmt(7.53266461706812e-05)));
    // The table's row of the last coordinate.
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 0, 240), "c240");
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 1, 240), mainForm->myfloat(w->result.slopes[240], 5, 2));
    w->close();
}

TEST_F(LandmarkWindows, RelativeWarpsStopKeepsTheResultsShown) {
    // The analysis and its bootstrap run in the background: Stop, clicked
    // as soon as a run starts, leaves the results and data of the run
    // before, for a new selection of 40,000 specimens as for a bootstrap of
    // 100,000 replicates. Both take far longer than the moment between the
    // start and the click, also when a loaded machine holds the test's
    // thread back (4,000 specimens could end first).
    const int last = filllandmarks(4, false, false);
    form->currentSheet().selectRange(4, 3, last, 14);
    auto* w = openform<TlandpcaForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->computed);
    const QString eig = gridcell(w->summaryGrid, 1, 1), score = gridcell(w->TMSFNCGrid1, 1, 2);
    auto unchanged = [&] {
        EXPECT_FALSE(w->processing);
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->data()->numrows, 12);
        EXPECT_EQ(w->summaryGrid->columnCount(), 3);
        EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), eig);
        EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), score);
        EXPECT_TRUE(w->recomputeButton->isEnabled());
    };

    TSheet& s = form->currentSheet();
    s.setRowCount(40100);
    for (int i = 0; i < 40000; ++i)
        for (int j = 0; j < 10; ++j)
            s.setCell(20 + j, 3 + i, std::to_string(kLandmarks[static_cast<std::size_t>(i % 12)][static_cast<std::size_t>(j)] +
                                                    0.001 * (i % 37) * (j + 1)));
    s.selectRange(20, 3, 29, 40002);
    w->execute();
    ASSERT_TRUE(w->processing);
    EXPECT_FALSE(w->recomputeButton->isEnabled());
    w->stopButton->click();
    waitIdle(w);
    {
        SCOPED_TRACE("new selection");
        unchanged();
    }

    w->bootNumber->setValue(100000);
    w->recompute();
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    waitIdle(w);
    {
        SCOPED_TRACE("bootstrap");
        unchanged();
    }
    w->close();
}

TEST_F(LandmarkWindows, RelativeWarpsScorePlotOfManySpecimensIsMadeAwayFromTheInterface) {
    // 20,000 specimens, from which the score plot's symbols and labels are
    // made on the pool (with the analysis, then before each replot) and
    // handed to the graph: every specimen's mark stands at its scores, with
    // its label, after the analysis, after a change of axis and of the
    // labels box; a Stop while they are made leaves plot and options as
    // they were.
    constexpr int specimens = 20000;
    TSheet& s = form->currentSheet();
    s.setRowCount(specimens + 10);
    for (int i = 0; i < specimens; ++i) {
        s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
        for (int j = 0; j < 10; ++j)
            s.setCell(4 + j, 3 + i, std::to_string(kLandmarks[static_cast<std::size_t>(i % 12)][static_cast<std::size_t>(j)] +
                                                   0.001 * (i % 37) * (j + 1) + 0.0005 * (i % 11) * (j % 3)));
    }
    s.selectRange(4, 3, 13, specimens + 2);
    auto* w = openform<TlandpcaForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->computed);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();

    // The symbols (layer 1) in row order at components a and b, and the
    // labels (texts of layer 2) shown or not.
    auto checkplot = [&](int a, int b, bool labels) {
        const grcontext& g = *w->PaintBox1->grc();
        int i = 0, t = 0, wrong = 0;
        for (const grobject& o : g.grobjects) {
            if (o.otyp == otype::Txt && o.tag == 2) {
                ++t;
                // A label shown may have been moved off its anchor to
                // find room.
                const double x = labels ? o.x1r : o.x1, y = labels ? o.y1r : o.y1;
                wrong += o.text != QString("r%1").arg(t) || o.visible != labels || x != shapescore(w->res, t, a, false) ||
                         y != shapescore(w->res, t, b, false);
            } else if (o.tag == 1) {
                ++i;
                wrong += o.x1 != shapescore(w->res, i, a, false) || o.y1 != shapescore(w->res, i, b, false);
            }
        }
        EXPECT_EQ(i, specimens);
        EXPECT_EQ(t, specimens);
        EXPECT_EQ(wrong, 0);
    };
    {
        SCOPED_TRACE("after the analysis");
        checkplot(1, 2, false);
    }
    w->pc2Combo->setCurrentIndex(2);
    {
        SCOPED_TRACE("components 1 and 3");
        checkplot(1, 3, false);
    }
    w->labelsCheck->setChecked(true);
    {
        SCOPED_TRACE("labels shown");
        checkplot(1, 3, true);
    }

    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    EXPECT_TRUE(stelk::test::stoppedatfirstpoint(w, [&] { w->pc1Combo->setCurrentIndex(3); }));
    EXPECT_EQ(w->pc1Combo->currentIndex(), 0);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    {
        SCOPED_TRACE("stopped");
        checkplot(1, 3, true);
    }
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}
