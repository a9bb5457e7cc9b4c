// Stop in the long computations of the curve-fitting windows: a bootstrap
// or a search on a large sheet is stopped by the user's Stop; the window is
// idle at once and shows the results it showed before.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "analyses/fitting/abundanceUnit.h"
#include "analyses/fitting/deboorUnit.h"
#include "analyses/fitting/loessUnit.h"
#include "analyses/fitting/nonlinearUnit.h"
#include "forms/virtualGrid.h"
#include "analyses/fitting/sinusoidalUnit.h"
#include "analyses/linear/polynomialUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// What a window shows of its results, and the options that made them (an
// item grid or a virtual grid).
template <class Grid>
QString gridtext(const Grid* g) {
    // The size leads the text, so a change in the number of rows shows even beyond the five rows
    // whose cells are read. The bar after each cell keeps "1", "23" apart from "12", "3".
    QString t = QString("%1x%2:").arg(g->columnCount()).arg(g->rowCount());
    for (int r = 0; r < std::min(g->rowCount(), 5); ++r)
        for (int c = 0; c < g->columnCount(); ++c) t += gridcell(g, c, r) + "|";
    return t;
}

// A summary of the graph, not its coordinates: a curve that moved while the object count, polygon
// count and title stayed the same gives the same text. The box must already hold a graph, because
// grc() is dereferenced unchecked.
QString graphtext(const grpaintbox* box) {
    int polygons = 0;
    for (const grobject& o : box->grc()->grobjects) polygons += o.otyp == otype::Polygon;
    return QString("objects %1, bands %2, %3").arg(box->grc()->grobjects.size()).arg(polygons).arg(box->grc()->title);
}

QString checked(const QCheckBox* c) { return c->isChecked() ? "on" : "off"; }

// One row of the table below. The functions take the base form so that different windows fit one
// type; each casts back to the window its own open made.
struct StopCase {
    // Also becomes the test's name once spaces and punctuation are dropped, so names must still
    // differ after that.
    const char* name;
    // Opens the window on the filled sheet and computes its first result.
    std::function<TanalysisForm*(TmainForm*)> open;
    // Called before the start and again after Stop, and the two texts must be equal. An option
    // left out of the text is not checked for being restored.
    std::function<QString(TanalysisForm*)> shown;
    // Starts the long computation (it runs until Stop).
    std::function<void(TanalysisForm*)> start;
};

// googletest finds this by argument lookup and prints the name for a failing parameter instead of
// the object's raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

// An unchecked cast: F must be the class that the same row's open created.
template <class F>
F* as(TanalysisForm* w) {
    return static_cast<F*>(w);
}

template <class F>
TanalysisForm* openfit(TmainForm* m) {
    auto* w = openform<F>(m);
    w->execute();
    return w;
}

const StopCase stopcases[] = {
    {"polynomial bootstrap",
     openfit<TpolynomialForm>,
     [](TanalysisForm* f) {
         auto* w = as<TpolynomialForm>(f);
         return w->stats_HTMLText->report() + gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1) +
                QString::number(w->orderSpin->value()) + checked(w->confCheck);
     },
     [](TanalysisForm* f) { as<TpolynomialForm>(f)->confCheck->setChecked(true); }},
    {"polynomial bootstrap of another order",
     openfit<TpolynomialForm>,
     [](TanalysisForm* f) {
         auto* w = as<TpolynomialForm>(f);
         return w->stats_HTMLText->report() + graphtext(w->PaintBox1) + QString::number(w->orderSpin->value()) +
                checked(w->confCheck);
     },
     [](TanalysisForm* f) {
         auto* w = as<TpolynomialForm>(f);
         {
             // Ticks the box without its signal, so no bootstrap starts at the old order. The
             // blocker ends with this scope, and the order change below then starts the run with
             // the box already on.
             const QSignalBlocker quiet(w->confCheck);
             w->confCheck->setChecked(true);
         }
         // Qt signals only a changed value, so this starts nothing if the window already stands at
         // order 3.
         w->orderSpin->setValue(3);
     }},
    {"nonlinear bootstrap",
     [](TmainForm* m) {
         auto* w = openform<TnonlinearForm>(m);
         w->execute();
         // The sheet's curve 5x / (3 + x) has the form of this model, with noise added.
         w->RadioButton[6]->setChecked(true);  // Michaelis-Menten
         return w;
     },
     [](TanalysisForm* f) {
         auto* w = as<TnonlinearForm>(f);
         // isHidden() reports the label's own hidden state, not whether its window is on screen,
         // so the text does not depend on the window being shown.
         return w->aLabel->text() + w->bLabel->text() + w->aicLabel->text() + graphtext(w->PaintBox1) +
                (w->aconfLabel->isHidden() ? "no limits" : w->aconfLabel->text()) + checked(w->confCheck) +
                (w->RadioButton[6]->isChecked() ? "MM" : "other");
     },
     [](TanalysisForm* f) { as<TnonlinearForm>(f)->confCheck->setChecked(true); }},
    {"nonlinear bootstrap of another model",
     [](TmainForm* m) {
         auto* w = openform<TnonlinearForm>(m);
         w->execute();
         w->RadioButton[6]->setChecked(true);
         return w;
     },
     [](TanalysisForm* f) {
         auto* w = as<TnonlinearForm>(f);
         return w->aLabel->text() + w->equation + graphtext(w->PaintBox1) + checked(w->confCheck) +
                (w->RadioButton[6]->isChecked() ? "MM" : "other");
     },
     [](TanalysisForm* f) {
         auto* w = as<TnonlinearForm>(f);
         {
             const QSignalBlocker quiet(w->confCheck);
             w->confCheck->setChecked(true);
         }
         // Both the model and the box have changed when Stop comes, so the shown text matches only
         // if button 6 is selected and the box is off again.
         w->RadioButton[7]->setChecked(true);  // logistic
     }},
    {"sinusoidal period search",
     [](TmainForm* m) {
         auto* w = openform<TsinusoidalForm>(m);
         w->execute();
         w->nCombo->setCurrentIndex(7);
         w->Button1->click();
         return w;
     },
     [](TanalysisForm* f) {
         auto* w = as<TsinusoidalForm>(f);
         QString t = w->constLabel->text() + w->chi2Label->text() + gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1);
         for (int k = 1; k <= 8; ++k) t += w->Edit[k]->text() + w->aLabel[k]->text() + ";";
         return t;
     },
     [](TanalysisForm* f) {
         auto* w = as<TsinusoidalForm>(f);
         // Set before the click so that the click runs with it on. The shown text leaves this box
         // out, so its state after Stop is not compared.
         w->periodCheck->setChecked(true);
         w->Button1->click();
     }},
    {"smoothing spline bootstrap",
     openfit<TdeboorForm>,
     [](TanalysisForm* f) {
         auto* w = as<TdeboorForm>(f);
         // The box's enabled state stands for whether limits exist: a stopped bootstrap must leave
         // it as it was before the click.
         return gridtext(w->TMSFNCGrid1) + gridtext(w->TMSFNCGrid2) + graphtext(w->PaintBox1) +
                (w->confCheck->isEnabled() ? "limits" : "no limits");
     },
     [](TanalysisForm* f) { as<TdeboorForm>(f)->bootstrapButton->click(); }},
    {"smoothing spline fit of another factor",
     openfit<TdeboorForm>,
     [](TanalysisForm* f) {
         auto* w = as<TdeboorForm>(f);
         return gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1);
     },
     [](TanalysisForm* f) {
         auto* w = as<TdeboorForm>(f);
         // The shown text of this case omits the factor box, so the typed 0.5 may stay after Stop;
         // only the grid and graph must be unchanged.
         w->smoothEdit->setText("0.5");
         w->computeButton->click();
     }},
    {"abundance distribution of another model",
     openfit<TabundanceForm>,
     [](TanalysisForm* f) {
         auto* w = as<TabundanceForm>(f);
         QString t = gridtext(w->abundGrid) + graphtext(w->PaintBox1) + QString::number(w->modelCombo->currentIndex());
         for (const QLabel* l : {w->Label5, w->Label6, w->Label7, w->Label8}) t += l->text() + "|";
         return t;
     },
     [](TanalysisForm* f) { as<TabundanceForm>(f)->modelCombo->setCurrentIndex(1); }},
    {"smoothing spline cross-validation",
     openfit<TdeboorForm>,
     [](TanalysisForm* f) {
         auto* w = as<TdeboorForm>(f);
         // Here the factor is part of the text, unlike in the case of another factor, so a stopped
         // search must not leave a new value in the box.
         return gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1) + w->smoothEdit->text();
     },
     [](TanalysisForm* f) { as<TdeboorForm>(f)->crossvalButton->click(); }},
    {"LOESS bootstrap",
     openfit<TloessForm>,
     [](TanalysisForm* f) {
         auto* w = as<TloessForm>(f);
         return gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1) + checked(w->bootCheck);
     },
     [](TanalysisForm* f) { as<TloessForm>(f)->bootCheck->setChecked(true); }},
    {"LOESS span optimisation",
     openfit<TloessForm>,
     [](TanalysisForm* f) {
         auto* w = as<TloessForm>(f);
         return gridtext(w->TMSFNCGrid1) + graphtext(w->PaintBox1) + w->smoothEdit->text();
     },
     [](TanalysisForm* f) { as<TloessForm>(f)->optimButton->click(); }},
};

// Parameterised by StopCase for the TEST_P below, and also the base of the plain TEST_F fixtures
// further down, which use only its sheet.
class FittingStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        // Cleared first, so that a dialog left by an earlier test cannot fail the checks that none
        // was asked for.
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        // 12,000 rows of a noisy saturating curve: every computation above
        // runs for seconds on them.
        TSheet& s = form->currentSheet();
        // Data start at sheet row 3, so the last value lies in row 12002; the ten extra rows make
        // room for it before the cells are set.
        s.setRowCount(rows + 10);
        s.setCell(4, 2, "x");
        s.setCell(5, 2, "y");
        for (int i = 1; i <= rows; ++i) {
            const double x = i / 100.0;
            // The noise is a fixed pattern that repeats after 101 rows, so each run sees the same
            // data. For i = 1, x is 0.01, 7919 % 101 is 41, and y is 0.0166 + 0.0203 + 0.01 =
            // 0.0469. The largest product, 12000 * 7919, still fits an int.
            const double y = 5 * x / (3 + x) + 0.05 * ((i * 7919) % 101) / 101.0 + 0.01;
            s.setCell(4, 2 + i, std::to_string(x));
            s.setCell(5, 2 + i, std::to_string(y));
        }
        // Column and row of the first cell, then of the last: columns 4 and 5, rows 3 to 12002,
        // without the names in row 2.
        s.selectRange(4, 3, 5, 2 + rows);
    }
    // googletest calls this before it destroys the fixture's members, so the main form still
    // exists here.
    void TearDown() override {
        dialogs().clear();
        withdrawstop();
    }
    static constexpr int rows = 12000;
    std::unique_ptr<TmainForm> form;
};

}  // namespace

// Takes the window's text, starts the long run, has Stop clicked during it and compares the text
// again. Nothing waits after the start, so the checks rely on the run having ended by the time the
// start returns.
TEST_P(FittingStop, StopEndsTheComputationAndKeepsThePreviousResults) {
    const StopCase& c = GetParam();
    TanalysisForm* w = c.open(form.get());
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->show();
    const QString before = c.shown(w);
    {
        // Must exist before the run starts, as the start does not return to the test in time for a
        // click. The scope removes it before the window's state is checked.
        const stelk::test::StopAtProgressPoint stop(w);
        c.start(w);
        // Without a click the checks below would say nothing about Stop, so the test ends here.
        ASSERT_TRUE(stop.clicked) << c.name;
        EXPECT_TRUE(stop.offered) << c.name;
    }
    EXPECT_FALSE(w->processing);
    // isVisibleTo(w) asks whether the button would show if the window did, so a hidden window
    // cannot make this pass by itself.
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(c.shown(w), before) << c.name;
    // Usable again: the options that started it are on.
    for (QPushButton* button : w->findChildren<QPushButton*>()) {
        // Stop is skipped because it belongs to a run in progress; findChildren also reaches
        // buttons nested in panels.
        if (button != w->stopButton) {
            EXPECT_TRUE(button->isEnabled()) << c.name << " " << button->objectName().toStdString();
        }
    }
    w->close();
}

INSTANTIATE_TEST_SUITE_P(Windows, FittingStop, ::testing::ValuesIn(stopcases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names: "LOESS bootstrap" becomes "LOESSbootstrap". The cast is
                             // needed because isalnum is undefined for a negative char.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

namespace {

// A suite name of its own lets the test run once instead of once per stop case. No parameter is
// set here, so GetParam must not be called.
class LoessOpening : public FittingStop {};

}  // namespace

// The first smoothing of a long selection runs in the window, which shows
// at once with the bar and Stop; stopped before its curve, the window goes
// and no curve of these data is left.
TEST_F(LoessOpening, ShowsAtOnceAndGoesWhenItsFirstCurveIsStopped) {
    // A QPointer turns null when the window is deleted, which may happen during the stopped run.
    QPointer<TloessForm> w = openform<TloessForm>(form.get());
    bool shownbusy = false;
    {
        const stelk::test::OnceReady stop([&w] { return w && w->processing; },
                                          [&w, &shownbusy] {
                                              // Recorded just before the click, since afterwards
                                              // the window may be hidden or gone.
                                              shownbusy = w->isVisible() && w->stopButton->isVisibleTo(w);
                                              w->stopButton->click();
                                          });
        w->execute();
        ASSERT_TRUE(stop.done);
    }
    EXPECT_TRUE(shownbusy);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // Deleted and merely hidden both count as gone.
    EXPECT_TRUE(!w || !w->isVisible());
}

namespace {

class FittingOpening : public FittingStop {};

}  // namespace

// The first fit of a long selection is made off the interface thread with
// the bar and Stop; stopped before its first result, the window does not
// open and says nothing.
TEST_F(FittingOpening, StoppedBeforeItsFirstResultTheWindowDoesNotOpen) {
    // Making and executing are separate, unlike in StopCase::open, because the watcher needs the
    // window before its first computation starts.
    struct Opening {
        const char* name;
        std::function<TanalysisForm*(TmainForm*)> make;
        std::function<void(TanalysisForm*)> execute;
    };
    const Opening openings[] = {
        {"smoothing spline", [](TmainForm* m) -> TanalysisForm* { return openform<TdeboorForm>(m); },
         [](TanalysisForm* f) { as<TdeboorForm>(f)->execute(); }},
        {"abundance distribution", [](TmainForm* m) -> TanalysisForm* { return openform<TabundanceForm>(m); },
         [](TanalysisForm* f) { as<TabundanceForm>(f)->execute(); }},
    };
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.name);
        QPointer<TanalysisForm> w = o.make(form.get());
        {
            const stelk::test::OnceReady stop([&w] { return w && w->processing; }, [&w] { w->stopButton->click(); });
            o.execute(w);
            ASSERT_TRUE(stop.done);
        }
        EXPECT_TRUE(!w || !w->processing);
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(!w || !w->isVisible());
        // The next opening uses the same main form, so a window that survived is closed first.
        if (w) w->close();
    }
}

// The marks of many points for other options are made on the pool with the
// bar and Stop: stopped, the graph and the boxes stay as they were.
TEST_F(FittingOpening, SmoothingSplineRedrawOfManyPointsStops) {
    TSheet& s = form->currentSheet();
    const int more = 21000;
    s.setRowCount(more + 10);
    // Continues the fixture's rows, with x still rising: i = 12001 goes to row 12003 with x =
    // 120.01 and, as 12001 % 17 is 16, y = 2.6.
    for (int i = rows + 1; i <= more; ++i) {
        s.setCell(4, 2 + i, std::to_string(i / 100.0));
        s.setCell(5, 2 + i, std::to_string(1 + (i % 17) / 10.0));
    }
    s.selectRange(4, 3, 5, 2 + more);
    auto* w = openform<TdeboorForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const QString before = graphtext(w->PaintBox1);
    ASSERT_TRUE(stelk::test::stoppedatfirstpoint(w, [w] { w->pointsCheck->setChecked(false); }));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // The click unticked the box, so Stop must have ticked it again; the repeat below also needs
    // this, as unticking an unticked box signals nothing.
    EXPECT_TRUE(w->pointsCheck->isChecked());
    EXPECT_EQ(graphtext(w->PaintBox1), before);
    w->pointsCheck->setChecked(false);
    // The same change left to finish does alter the summary, which shows that the equality after
    // Stop was not met merely because the summary misses this change.
    EXPECT_NE(graphtext(w->PaintBox1), before);
    w->close();
}
