#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "graph/graphprefUnit.h"
#include "graph/grbuilders.h"
#include "graph/grformat.h"
#include "graph/grlines.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grscale.h"
#include "graphpreftest.h"

using namespace stelk;
using stelk::test::makeobject;
using stelk::test::prefgraph;
using stelk::test::prefwindowinstalled;

namespace {

struct range {
    double x0, x1, y0, y1;
};

void expectrange(const grcontext& g, range r) {
    EXPECT_NEAR(g.xscalestart, r.x0, 1e-12);
    EXPECT_NEAR(g.xscaleend, r.x1, 1e-12);
    EXPECT_NEAR(g.yscalestart, r.y0, 1e-12);
    EXPECT_NEAR(g.yscaleend, r.y1, 1e-12);
}

}  // namespace

TEST(GraphPrefWindow, MadeForEveryContextWithCaptionsAndNames) {
    prefgraph p;
    ASSERT_NE(p.form, nullptr);
    EXPECT_EQ(p.form->mygrc, &p.g());
    EXPECT_EQ(p.form->windowTitle(), QStringLiteral("Graph preferences"));
    EXPECT_EQ(p.form->findChild<QCheckBox*>("thickCheck")->text(), QStringLiteral("Thick lines"));
    EXPECT_EQ(p.form->findChild<QPushButton*>("equalButton")->text(), QStringLiteral("Equal axes"));
    EXPECT_EQ(p.form->findChild<QPushButton*>("expImageButton")->text(), QStringLiteral("Save as..."));
    EXPECT_EQ(p.form->findChild<QPushButton*>("expEllipsButton")->text(), QStringLiteral("Save ellipses"));
    EXPECT_EQ(p.form->findChild<QToolButton*>("leftpanButton"), p.form->leftpanButton);

    QStringList gradients, palettes, types;
    for (int i = 0; i < p.form->colorCombo->count(); ++i) gradients << p.form->colorCombo->itemText(i);
    for (int i = 0; i < p.form->schemeCombo->count(); ++i) palettes << p.form->schemeCombo->itemText(i);
    for (int i = 0; i < p.form->ComboBox1->count(); ++i) types << p.form->ComboBox1->itemText(i);
    EXPECT_EQ(gradients, QStringList({"Cold-hot", "Grayscale", "Flame", "Autumn", "Correlation", "Blue-yellow"}));
    EXPECT_EQ(palettes, QStringList({"Blue-yellow", "Pastels", "Primaries", "Grays"}));
    EXPECT_EQ(types, QStringList({"SVG", "PDF", "JPG", "TIF", "GIF", "PNG", "BMP"}));
    EXPECT_EQ(p.form->exportextension(), QStringLiteral("svg"));
    p.form->ComboBox1->setCurrentIndex(3);
    EXPECT_EQ(p.form->exportextension(), QStringLiteral("tif"));

    QStringList labels;
    for (QLabel* l : p.form->findChildren<QLabel*>()) labels << l->text();
    for (const char* caption : {"Symbol size:", "Font rotation:", "Conc. ellipse %:", "Repel force:", "Title:",
                                "X start:", "Y end:", "Left/right margin:", "Top/bot margin:",
                                "Minimal tick marks x:", "Minimal tick marks y:", "Width:", "Height:", "Min:",
                                "Max:", "(On Mac, you must add", "e.g .pdf to file name)"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(caption))) << caption;
}

TEST(GraphPrefWindow, InitCopiesTheContextWithoutFeedingItBack) {
    prefgraph p;
    grcontext& g = p.g();
    g.grid = true;
    g.axes = false;
    g.centerAx = true;
    g.logy = true;
    g.mintick = 7;
    g.mintick2 = 4;
    g.xlabeltext = "Length";
    g.ylabeltext = "Width";
    g.title = "Fossils";
    g.colors = false;
    g.penwidth = 2;
    g.filledpoly = true;
    g.frame = false;
    g.symbolsize = 2.5;
    g.repel = 20;
    g.pointsymbols = true;
    g.vertfontrotation = 45;
    g.ellipselevel = 90;
    g.xmargin = 60;
    g.ymargin = 70;
    g.font = "Some Font That Is Not Installed";
    g.fontsize = 10.5f;
    g.colorscalemin = -0.25;
    g.colorscalemax = 1e-5;
    g.colorscheme = 2;
    g.discretecolorscheme = 0;
    g.invertgradient = true;
    p.resetcounts();
    {
        decimalmarkguard comma(QLatin1Char(','));
        p.form->init();
    }
    TgraphprefForm& f = *p.form;
    EXPECT_TRUE(f.gridCheck->isChecked());
    EXPECT_FALSE(f.axesCheck->isChecked());
    EXPECT_TRUE(f.centerAxCheck->isChecked());
    EXPECT_FALSE(f.logxCheck->isChecked());
    EXPECT_TRUE(f.logyCheck->isChecked());
    EXPECT_EQ(f.xtickSpinBox->value(), 7);
    EXPECT_EQ(f.ytickSpinBox->value(), 4);
    EXPECT_EQ(f.xlabelEdit->text(), "Length");
    EXPECT_EQ(f.ylabelEdit->text(), "Width");
    EXPECT_EQ(f.titleEdit->text(), "Fossils");
    EXPECT_FALSE(f.colorsCheck->isChecked());
    EXPECT_TRUE(f.thickCheck->isChecked());
    EXPECT_TRUE(f.filledregionsCheck->isChecked());
    EXPECT_FALSE(f.frameCheck->isChecked());
    EXPECT_DOUBLE_EQ(f.symbolsizeSpin->value(), 5.0);  // twice symbolsize
    EXPECT_EQ(f.repelSpin->value(), 20);
    EXPECT_TRUE(f.pointCheck->isChecked());
    EXPECT_EQ(f.rotationSpin->value(), 45);
    EXPECT_EQ(f.ellipseSpin->value(), 90);
    EXPECT_EQ(f.widthNumberBox->value(), 480);
    EXPECT_EQ(f.heightNumberBox->value(), 414);
    EXPECT_EQ(f.xmarginNumberBox->value(), 60);
    EXPECT_EQ(f.ymarginNumberBox->value(), 70);
    EXPECT_EQ(f.TMSFNCFontNamePicker1->currentText(), g.font);
    EXPECT_EQ(f.TMSFNCFontSizePicker1->currentData().toDouble(), 10.5);
    EXPECT_EQ(f.colorminEdit->text(), "-0,25");  // the program's decimal mark
    EXPECT_EQ(f.colormaxEdit->text(), "1E-5");
    EXPECT_EQ(f.colorCombo->currentIndex(), 2);
    EXPECT_EQ(f.schemeCombo->currentIndex(), 0);
    EXPECT_TRUE(f.invertCheck->isChecked());
    // Only the colour range edits and the gradient list showed new values,
    // and only they acted on them; every other control was detached.
    EXPECT_EQ(p.redraws, 3);
    // Every field stayed as it was (the checks and spins were detached).
    EXPECT_EQ(g.penwidth, 2);
    EXPECT_EQ(g.symbolsize, 2.5);
    EXPECT_EQ(g.fontsize, 10.5f);
    EXPECT_EQ(g.colorscalemin, -0.25);
    EXPECT_EQ(p.replots, 0);

    // Showing the same values again changes nothing and draws nothing.
    p.resetcounts();
    {
        decimalmarkguard comma(QLatin1Char(','));
        p.form->init();
    }
    EXPECT_EQ(p.redraws, 0);
    EXPECT_EQ(p.replots, 0);

    // A new palette shown by init acts as the user's choice: the window re-plots.
    g.discretecolorscheme = 3;
    g.colorscheme = 4;
    p.form->init();
    EXPECT_EQ(p.replots, 1);
    EXPECT_GE(p.redraws, 1);
}

TEST(GraphPrefWindow, EachControlWritesTheContextAndRedraws) {
    struct step {
        const char* what;
        std::function<void(TgraphprefForm&)> act;
        std::function<bool(const grcontext&)> check;
        int redraws, replots;
    };
    const step steps[] = {
        {"colors", [](TgraphprefForm& f) { f.colorsCheck->setChecked(false); },
         [](const grcontext& g) { return !g.colors; }, 1, 0},
        {"thick", [](TgraphprefForm& f) { f.thickCheck->setChecked(true); },
         [](const grcontext& g) { return g.penwidth == 2; }, 1, 0},
        {"thin", [](TgraphprefForm& f) { f.thickCheck->setChecked(true), f.thickCheck->setChecked(false); },
         [](const grcontext& g) { return g.penwidth == 1; }, 2, 0},
        {"filled", [](TgraphprefForm& f) { f.filledregionsCheck->setChecked(true); },
         [](const grcontext& g) { return g.filledpoly; }, 0, 1},
        {"frame", [](TgraphprefForm& f) { f.frameCheck->setChecked(false); },
         [](const grcontext& g) { return !g.frame; }, 1, 0},
        {"points", [](TgraphprefForm& f) { f.pointCheck->setChecked(true); },
         [](const grcontext& g) { return g.pointsymbols; }, 1, 0},
        {"grid", [](TgraphprefForm& f) { f.gridCheck->setChecked(true); },
         [](const grcontext& g) { return g.grid; }, 1, 0},
        {"axes", [](TgraphprefForm& f) { f.axesCheck->setChecked(false); },
         [](const grcontext& g) { return !g.axes; }, 1, 0},
        {"centered", [](TgraphprefForm& f) { f.centerAxCheck->setChecked(true); },
         [](const grcontext& g) { return g.centerAx; }, 1, 0},
        {"invert", [](TgraphprefForm& f) { f.invertCheck->setChecked(true); },
         [](const grcontext& g) { return g.invertgradient; }, 1, 0},
        {"palette", [](TgraphprefForm& f) { f.schemeCombo->setCurrentIndex(2); },
         [](const grcontext& g) { return g.discretecolorscheme == 2; }, 0, 1},
        {"gradient", [](TgraphprefForm& f) { f.colorCombo->setCurrentIndex(5); },
         [](const grcontext& g) { return g.colorscheme == 5; }, 1, 0},
        {"symbol size", [](TgraphprefForm& f) { f.symbolsizeSpin->setValue(7.5); },
         [](const grcontext& g) { return g.symbolsize == 3.75; }, 1, 0},
        {"repel", [](TgraphprefForm& f) { f.repelSpin->setValue(33); },
         [](const grcontext& g) { return g.repel == 33; }, 1, 0},
        {"ellipse", [](TgraphprefForm& f) { f.ellipseSpin->setValue(68); },
         [](const grcontext& g) { return g.ellipselevel == 68; }, 1, 0},
        {"rotation", [](TgraphprefForm& f) { f.rotationSpin->setValue(30); },
         [](const grcontext& g) { return g.vertfontrotation == 30; }, 1, 0},
        {"x ticks", [](TgraphprefForm& f) { f.xtickSpinBox->setValue(3); },
         [](const grcontext& g) { return g.mintick == 3; }, 1, 0},
        {"y ticks", [](TgraphprefForm& f) { f.ytickSpinBox->setValue(25); },
         [](const grcontext& g) { return g.mintick2 == 25; }, 1, 0},
        {"title", [](TgraphprefForm& f) { f.titleEdit->setText("T"); },
         [](const grcontext& g) { return g.title == "T"; }, 1, 0},
        {"x label", [](TgraphprefForm& f) { f.xlabelEdit->setText("X"); },
         [](const grcontext& g) { return g.xlabeltext == "X"; }, 1, 0},
        {"y label", [](TgraphprefForm& f) { f.ylabelEdit->setText("Y"); },
         [](const grcontext& g) { return g.ylabeltext == "Y"; }, 1, 0},
        {"color min", [](TgraphprefForm& f) { f.colorminEdit->setText("-3.5"); },
         [](const grcontext& g) { return g.colorscalemin == -3.5; }, 1, 0},
        {"color max", [](TgraphprefForm& f) { f.colormaxEdit->setText("2E3"); },
         [](const grcontext& g) { return g.colorscalemax == 2000; }, 1, 0},
        {"font", [](TgraphprefForm& f) {
             f.TMSFNCFontNamePicker1->insertItem(0, "Picked Font");
             emit f.TMSFNCFontNamePicker1->activated(0);
         },
         [](const grcontext& g) { return g.font == "Picked Font"; }, 1, 0},
        {"font size", [](TgraphprefForm& f) {
             emit f.TMSFNCFontSizePicker1->activated(f.TMSFNCFontSizePicker1->findText("24"));
         },
         [](const grcontext& g) { return g.fontsize == 24.0f; }, 1, 0},
        {"left margin", [](TgraphprefForm& f) { f.xmarginNumberBox->setValue(40); },
         [](const grcontext& g) { return g.xmargin == 40 && g.width == 480 - 80; }, 1, 0},
        {"top margin", [](TgraphprefForm& f) { f.ymarginNumberBox->setValue(100); },
         [](const grcontext& g) { return g.ymargin == 100 && g.height == 414 - 200; }, 1, 0},
        {"x start", [](TgraphprefForm& f) { f.xstartEdit->setText("-2"); },
         [](const grcontext& g) { return g.xscalestart == -2 && g.scalex == 320.0 / 12; }, 1, 0},
        {"y end", [](TgraphprefForm& f) { f.yendEdit->setText("20"); },
         [](const grcontext& g) { return g.yscaleend == 20 && g.scaley == 254.0 / 20; }, 1, 0},
    };
    for (const step& s : steps) {
        prefgraph p;
        p.form->init();
        p.resetcounts();
        s.act(*p.form);
        EXPECT_TRUE(s.check(p.g())) << s.what;
        EXPECT_EQ(p.redraws, s.redraws) << s.what;
        EXPECT_EQ(p.replots, s.replots) << s.what;
    }
}

TEST(GraphPrefWindow, FontListOffersTheOwnTypeUnderItsStoredNameBesideTheMachinesFonts) {
    prefgraph p;
    p.form->init();
    QComboBox* picker = p.form->TMSFNCFontNamePicker1;
    QStringList listed;
    for (int i = 0; i < picker->count(); ++i) listed << picker->itemText(i);
    // The program's own type once, under the name graphs store, not again
    // under the family it is registered as; every other font of the machine.
    EXPECT_EQ(listed.count(QStringLiteral("Arial")), 1);
    EXPECT_FALSE(listed.contains(QStringLiteral("Stelk Sans")));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Arial"));
    for (const QString& family : QFontDatabase::families())
        EXPECT_TRUE(family == QStringLiteral("Stelk Sans") || listed.contains(family)) << family.toStdString();

    // A machine font picked is drawn as named; picking "Arial" again gives
    // the own type back.
    const QString picked = listed.contains(QStringLiteral("DejaVu Serif")) ? QStringLiteral("DejaVu Serif") : QString();
    if (picked.isEmpty()) GTEST_SKIP() << "DejaVu Serif is not installed";
    for (const QString& name : {picked, QStringLiteral("Arial")}) {
        emit picker->activated(picker->findText(name));
        EXPECT_EQ(p.g().font, name);
        QPainter canvas(&p.t.bitmap);
        canvas.setFont(grfont(p.g()));
        EXPECT_EQ(QRawFont::fromFont(canvas.font()).familyName(), name == picked ? picked : QStringLiteral("Stelk Sans"));
    }
}

TEST(GraphPrefWindow, ControlsWorkWithoutAPlotCallback) {
    prefgraph p;
    p.g().plotcallback = nullptr;
    p.form->filledregionsCheck->setChecked(true);
    p.form->schemeCombo->setCurrentIndex(1);
    EXPECT_TRUE(p.g().filledpoly);
    EXPECT_EQ(p.g().discretecolorscheme, 1);
}

TEST(GraphPrefWindow, NumberTypingRule) {
    struct {
        QChar mark;
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {'.', "2.", false, 0},   {'.', ".5", false, 0},    {'.', ",5", false, 0},  {'.', "2,", false, 0},
        {'.', "2.5", true, 2.5}, {'.', "-1e3", true, -1000}, {'.', "2,5", false, 0}, {'.', "", false, 0},
        {'.', "abc", false, 0},  {'.', "nan", false, 0},   {',', "2,5", true, 2.5}, {',', "2.5", false, 0},
        {',', "2,", false, 0},   {',', "3", true, 3},
    };
    for (const auto& c : cases) {
        decimalmarkguard mark(c.mark);
        double v = 0;
        EXPECT_EQ(numberedittext(QString::fromLatin1(c.text), v), c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }

    // Typing "2.5" into "X end:" character by character.
    prefgraph p;
    p.form->init();
    p.resetcounts();
    p.form->xendEdit->setText("2");
    EXPECT_EQ(p.g().xscaleend, 2);
    EXPECT_EQ(p.redraws, 1);
    p.form->xendEdit->setText("2.");
    EXPECT_EQ(p.g().xscaleend, 2);  // waits for more input
    EXPECT_EQ(p.redraws, 1);
    EXPECT_EQ(p.form->xendEdit->text(), "2.");
    p.form->xendEdit->setText("2.5");
    EXPECT_EQ(p.g().xscaleend, 2.5);
    EXPECT_EQ(p.redraws, 2);

    // The range shown back never overwrites what is being typed: "0.0" on
    // the way to "0.05" stays.
    p.form->xstartEdit->setText("0.0");
    EXPECT_EQ(p.form->xstartEdit->text(), "0.0");
    p.form->xstartEdit->setText("0.05");
    EXPECT_EQ(p.g().xscalestart, 0.05);

    // A colour range edit follows the same rule.
    p.form->colormaxEdit->setText("7.");
    EXPECT_EQ(p.g().colorscalemax, 1);
    p.form->colormaxEdit->setText("7.25");
    EXPECT_EQ(p.g().colorscalemax, 7.25);
}

TEST(GraphPrefWindow, SetscaleShowsTheRangeWithoutRedrawing) {
    prefgraph p;
    p.resetcounts();
    decimalmarkguard comma(QLatin1Char(','));
    p.setrange(-1.5, 2.25, 0, 1e6);
    EXPECT_EQ(p.form->xstartEdit->text(), "-1,5");
    EXPECT_EQ(p.form->xendEdit->text(), "2,25");
    EXPECT_EQ(p.form->ystartEdit->text(), "0");
    EXPECT_EQ(p.form->yendEdit->text(), "1000000");
    EXPECT_EQ(p.redraws, 0);
}

// A fitted range end is shown to the digits that tell a thousandth of the
// range apart: "0.1429", not the tail "...8571429" of
// "0.142857142857143" in a box a few digits wide. The range keeps its exact
// ends until one is typed, and a zoom writes (and applies) ends so rounded.
TEST(GraphPrefWindow, RangeEndsAreShownRoundedToTheirRange) {
    struct {
        double v, span;
        const char* shown;
    } cases[] = {
        {1.0 / 7, 5.0 / 7, "0.1429"},
        {6.0 / 7, 5.0 / 7, "0.8571"},
        {1000.0 + 1.0 / 3, 0.5, "1000.3333"},
        {-2.6841256300001, 6.5, "-2.684"},
        {123456.789, 2e6, "123457"},
        {0.000123456, 0.0001, "0.0001235"},
        {0, 1.0 / 3, "0"},
        {2.0 / 3, 0, "0.666666666666667"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(rangeendtext(c.v, c.span), QString::fromLatin1(c.shown));
    }

    prefgraph p;
    p.setrange(1.0 / 7, 6.0 / 7, -2.6841256300001, 3.8158743699999);
    EXPECT_EQ(p.form->xstartEdit->text(), "0.1429");
    EXPECT_EQ(p.form->yendEdit->text(), "3.816");
    EXPECT_EQ(p.g().xscalestart, 1.0 / 7);
    // Each text fits its box at the window's size.
    for (QLineEdit* e : {p.form->xstartEdit, p.form->xendEdit, p.form->ystartEdit, p.form->yendEdit})
        EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->minimumWidth()) << e->text().toStdString();
    p.form->zoominButton->click();
    EXPECT_EQ(p.form->xstartEdit->text(), "0.2143");
    EXPECT_EQ(p.g().xscalestart, 0.2143);
}

TEST(GraphPrefWindow, ZoomAndPan) {
    struct {
        const char* what;
        void (TgraphprefForm::*act)();
        range before, after;
        int redraws;
    } cases[] = {
        {"zoom in", &TgraphprefForm::zoominButtonClick, {0, 10, 0, 10}, {1, 9, 1, 9}, 4},
        {"zoom out", &TgraphprefForm::zoomoutButtonClick, {0, 10, 0, 10}, {-1.25, 11.25, -1.25, 11.25}, 4},
        {"zoom in, unequal", &TgraphprefForm::zoominButtonClick, {-4, 6, 100, 300}, {-3, 5, 120, 280}, 4},
        {"left", &TgraphprefForm::leftpanButtonClick, {0, 10, 0, 10}, {-1, 9, 0, 10}, 2},
        {"right", &TgraphprefForm::rightpanButtonClick, {0, 10, 0, 20}, {1, 11, 0, 20}, 2},
        {"up", &TgraphprefForm::uppanButtonClick, {0, 10, 0, 20}, {0, 10, 2, 22}, 2},
        {"down", &TgraphprefForm::downpanButtonClick, {0, 10, 0, 20}, {0, 10, -2, 18}, 2},
    };
    for (const auto& c : cases) {
        prefgraph p;
        p.setrange(c.before.x0, c.before.x1, c.before.y0, c.before.y1);
        p.resetcounts();
        (p.form->*c.act)();
        SCOPED_TRACE(c.what);
        expectrange(p.g(), c.after);
        EXPECT_EQ(p.redraws, c.redraws);
    }

    // The buttons reach the same actions; with the decimal comma the texts
    // written into the edits still read back.
    prefgraph p;
    decimalmarkguard comma(QLatin1Char(','));
    p.form->zoomoutButton->click();
    expectrange(p.g(), {-1.25, 11.25, -1.25, 11.25});
    EXPECT_EQ(p.form->xstartEdit->text(), "-1,25");
    p.form->leftpanButton->click();
    expectrange(p.g(), {-2.5, 10, -1.25, 11.25});
}

TEST(GraphPrefWindow, EqualAxes) {
    struct {
        int w, h;
        range before, after;
        int redraws;
    } cases[] = {
        {520, 540, {0, 10, 0, 10}, {0, 10, 0, 10}, 1},               // r = q = 1: y kept at its span
        {720, 540, {0, 10, 0, 10}, {-2.5, 12.5, 0, 10}, 1},          // r = 1.5: x widened to 15
        {420, 540, {0, 10, 0, 10}, {0, 10, 5 - 20.0 / 3, 5 + 20.0 / 3}, 1},  // r = 0.75: y to 13.33
        {520, 540, {0, 40, 0, 10}, {0, 40, -15, 25}, 1},             // q = 4 > r: y widened to 40
        {520, 140, {0, 10, 0, 10}, {0, 10, 0, 10}, 0},               // no height left: nothing
        {520, 100, {0, 10, 0, 10}, {0, 10, 0, 10}, 0},               // negative: would reverse y
        {120, 540, {0, 10, 0, 10}, {0, 10, 0, 10}, 0},               // no width left: nothing
        {520, 540, {0, 10, 5, 5}, {0, 10, 5, 5}, 0},                 // empty range: nothing to keep
    };
    for (const auto& c : cases) {
        prefgraph p;
        QWidget box;
        box.resize(c.w, c.h);
        p.g().paintbox = &box;
        p.setrange(c.before.x0, c.before.x1, c.before.y0, c.before.y1);
        p.resetcounts();
        p.form->equalButton->click();
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        expectrange(p.g(), c.after);
        EXPECT_EQ(p.redraws, c.redraws);
        p.g().paintbox = nullptr;
    }
}

TEST(GraphPrefWindow, LogAxisRefitsWithYExact) {
    prefgraph p;
    grcontext& g = p.g();
    g.grobjects.clear();
    // Dots of no size: the exact extent, without room for symbols.
    g.symbolsize = 0;
    g.grobjects.push_back(makeobject(otype::Dot, 1.3, std::pow(10, 1.23), 1.3, std::pow(10, 1.23)));
    g.grobjects.push_back(makeobject(otype::Dot, 8.7, std::pow(10, 2.71), 8.7, std::pow(10, 2.71)));
    p.form->init();
    p.form->logyCheck->setChecked(true);
    EXPECT_TRUE(g.logy);
    EXPECT_NEAR(g.yscalestart, 1.23, 1e-12);
    EXPECT_NEAR(g.yscaleend, 2.71, 1e-12);
    // x is rounded outwards, not the bare extent.
    EXPECT_LE(g.xscalestart, 1.3);
    EXPECT_GE(g.xscaleend, 8.7);
    EXPECT_FALSE(g.xscalestart == 1.3 && g.xscaleend == 8.7);
    EXPECT_EQ(p.form->ystartEdit->text(), "1.23");

    p.form->logyCheck->setChecked(false);
    EXPECT_FALSE(g.logy);
    EXPECT_NEAR(g.yscalestart, std::pow(10, 1.23), 1e-9);
    EXPECT_NEAR(g.yscaleend, std::pow(10, 2.71), 1e-9);
}

// "Log x" and "Log y" leave out what a logarithmic axis cannot show:
// values of 0 and below are neither drawn (far below the others) nor
// counted in the fitted range; a line runs on from the value before to the
// one after, and a bar or a stem from 0 stands on the axis's foot.
TEST(GraphPrefWindow, LogAxisLeavesOutValuesItCannotShow) {
    for (const bool xaxis : {false, true}) {
        SCOPED_TRACE(xaxis ? "Log x" : "Log y");
        prefgraph p;
        grcontext& g = p.g();
        g.grobjects.clear();
        g.symbolsize = 3;
        // Along the logged axis 10, 0, -5 and 1000; across it 1 to 4.
        const double along[] = {10, 0, -5, 1000};
        auto at = [xaxis](double a, double across) { return xaxis ? QPointF(a, across) : QPointF(across, a); };
        TarrayD lx(1), ly(1);
        for (int i = 0; i < 4; ++i) {
            const QPointF q = at(along[i], i + 1);
            g.grobjects.push_back(makeobject(otype::Square, q.x(), q.y(), q.x(), q.y()));
            lx.storage().push_back(q.x());
            ly.storage().push_back(q.y());
        }
        addpolyline(g, lx, ly, 1, colBlack, dashstyle::Solid, false, -1);
        // A stem from 0 up to 1000.
        const int stem = static_cast<int>(g.grobjects.size());
        const QPointF s0 = at(0, 4), s1 = at(1000, 4);
        addline(g, s0.x(), s0.y(), s1.x(), s1.y(), 1, colBlack, dashstyle::Solid, -1);
        p.form->init();
        (xaxis ? p.form->logxCheck : p.form->logyCheck)->setChecked(true);
        // The range spans the logarithms of 10 and 1000 with a margin, not
        // down to anything standing in for 0 and -5.
        const double lo = xaxis ? g.xscalestart : g.yscalestart, hi = xaxis ? g.xscaleend : g.yscaleend;
        EXPECT_GT(lo, 0.5);
        EXPECT_LE(lo, 1);
        EXPECT_GE(hi, 3);
        EXPECT_LT(hi, 3.5);
        g.recordmarks = true;
        ASSERT_TRUE(drawgraph(g));
        g.recordmarks = false;
        const QRectF plot(g.xmargin, g.ymargin, g.width, g.height);
        int symbols = 0, stems = 0;
        for (const grmarkbox& m : g.drawnmarks) {
            if (m.kind == grmarkkind::Symbol) {
                ++symbols;
                EXPECT_TRUE(plot.contains(m.box.center())) << m.source;
            }
            if (m.kind == grmarkkind::Polyline) {
                EXPECT_EQ(m.shape.size(), 2) << "only 10 and 1000 are joined";
            }
            if (m.kind == grmarkkind::Segment && m.source == stem) {
                ++stems;
                // The stem from the foot of the plot to 1000.
                ASSERT_EQ(m.shape.size(), 2);
                const double foot = xaxis ? plot.left() : plot.bottom();
                const double a = xaxis ? m.shape[0].x() : m.shape[0].y(), b = xaxis ? m.shape[1].x() : m.shape[1].y();
                EXPECT_NEAR(xaxis ? std::min(a, b) : std::max(a, b), foot, 1.5);
            }
        }
        EXPECT_EQ(symbols, 2);
        EXPECT_EQ(stems, 1);
    }
}

TEST(GraphPrefWindow, SizeResizesTheOwnerUnlessInAScrollBox) {
    prefwindowinstalled installed;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* box = new grpaintbox(QSize(400, 300), &window);
    layout->addWidget(box);
    window.resize(420, 320);
    window.show();
    QApplication::processEvents();
    grcontext& g = box->beginplot([] {});
    g.grobjects.push_back(makeobject(otype::Dot, 1, 1, 1, 1));
    autoscale(g, true, true);
    box->endplot();
    auto* form = dynamic_cast<TgraphprefForm*>(g.prefForm.data());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), &window);
    form->init();
    EXPECT_EQ(form->widthNumberBox->value(), box->width());

    form->widthNumberBox->setValue(300);
    form->heightNumberBox->setValue(250);
    QApplication::processEvents();
    EXPECT_EQ(box->width(), 300);
    EXPECT_EQ(box->height(), 250);
    EXPECT_EQ(box->bitmap().size(), QSize(300, 250));
    EXPECT_EQ(g.width, 300 - g.xmargin - rightmargin(g));

    g.scrollbox = true;
    const QSize before = window.size();
    form->widthNumberBox->setValue(500);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), before);
    EXPECT_EQ(box->bitmap().size(), QSize(300, 250));
}

TEST(GraphPrefWindow, PutInBasket) {
    // Without a basket the button is disabled.
    {
        prefgraph p;
        EXPECT_FALSE(p.form->basketButton->isEnabled());
    }
    int added = 0;
    QString addedname;
    basketaddhook old = setbasketaddhook([&](grcontext& g) {
        ++added;
        addedname = g.name;
    });
    {
        prefgraph p;
        EXPECT_TRUE(p.form->basketButton->isEnabled());
        p.g().name = "Scatter";
        stelk::test::answerNext(false);
        p.form->basketButton->click();
        EXPECT_EQ(p.g().name, "Scatter");
        EXPECT_EQ(added, 0);
        ASSERT_EQ(stelk::test::dialogs().requests.size(), 1u);
        const DialogRequest& r = stelk::test::dialogs().requests[0];
        EXPECT_EQ(r.kind, DialogKind::Input);
        EXPECT_EQ(r.caption, "Add to basket");
        EXPECT_EQ(r.text, "Name of graphic:");
        EXPECT_EQ(r.value, "Scatter");

        stelk::test::answerNext(true, "Ammonites");
        p.form->basketButton->click();
        EXPECT_EQ(p.g().name, "Ammonites");
        EXPECT_EQ(added, 1);
        EXPECT_EQ(addedname, "Ammonites");
    }
    setbasketaddhook(std::move(old));
}

TEST(GraphPrefWindow, CloseHidesAndFreeingTheGraphReleasesTheWindow) {
    QPointer<TgraphprefForm> form;
    {
        prefgraph p;
        form = p.form;
        p.form->show();
        p.form->closeButton->click();
        EXPECT_FALSE(p.form->isVisible());
        EXPECT_FALSE(form.isNull());
    }
    EXPECT_TRUE(form.isNull());
}
