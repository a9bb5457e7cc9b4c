// Grain size analysis: the worked example, Folk & Ward and moment measures
// against NumPy, the class limits, the table's rounding, the refusals of
// unusable sieve data, and the window's table and plots.
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "analyses/stratigraphy/grainsizeUnit.h"
#include "graph/grpaintbox.h"
#include "platform/numtext.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"

using namespace stelk;
using namespace stelk::test;

// Mesh sizes 0, 1, 4 mm and weights 1, 1, 5: two classes, C = 0, 50, 100;
// gravel 100 - (50 + 1 x 50 / 2) = 25, mud 0 + (-4 + 10) x 50 / 10 = 30,
// sand 45: g = 0.25, s = 0.6, "Gravelly muddy sand".
TEST(GrainSize, WorkedExample) {
    const TarrayD L = grainphi(TarrayD::fromValues({0, 1, 4}));
    EXPECT_EQ(L[1], -10);
    EXPECT_EQ(L[3], 2);
    const Tgrainsample s = grainsample(L, TarrayD::fromValues({1, 1, 5}), 3);
    EXPECT_NEAR(s.gravel, 25, 1e-12);
    EXPECT_NEAR(s.mud, 30, 1e-12);
    EXPECT_NEAR(s.sand, 45, 1e-12);
    EXPECT_EQ(s.texture, "Gravelly muddy sand");
    // Every mesh finer than 2 mm: no gravel; the finest at 1/16 mm or
    // coarser: no mud; every mesh finer than 1/16 mm: all mud.
    EXPECT_EQ(grainsample(grainphi(TarrayD::fromValues({0.1, 0.5, 1.5})), TarrayD::fromValues({1, 2, 0}), 3).gravel, 0);
    EXPECT_EQ(grainsample(grainphi(TarrayD::fromValues({0.0625, 0.5, 4})), TarrayD::fromValues({1, 2, 0}), 3).mud, 0);
    const Tgrainsample fine = grainsample(grainphi(TarrayD::fromValues({0, 0.01, 0.03})), TarrayD::fromValues({1, 2, 0}), 3);
    EXPECT_EQ(fine.mud, 100);
    EXPECT_EQ(fine.sand, 0);
    EXPECT_EQ(fine.texture, "Mud");
}

// numpy: C = cumulative percent finer at each boundary, P(p) =
// -numpy.interp(p, C, L), the Folk & Ward formulas, the moments over class
// midpoints, gravel 100 - interp(1, L, C), mud interp(-4, L, C) (tmp script
// grain_ref.py).
TEST(GrainSize, FolkWardAndMomentsAgainstNumpy) {
    const TarrayD L = grainphi(TarrayD::fromValues({0, 0.063, 0.125, 0.25, 0.5, 1, 2, 4}));
    const Tgrainsample s = grainsample(L, TarrayD::fromValues({2, 5, 12, 20, 15, 6, 3, 99}), 8);
    EXPECT_NEAR(s.meanphifw, 1.3967777777777777, 1e-12);
    EXPECT_NEAR(s.sortingfw, 1.385431569408314, 1e-12);
    EXPECT_NEAR(s.skewnessfw, 0.01604481888599613, 1e-12);
    EXPECT_NEAR(s.meanmmfw, 0.3797764159378843, 1e-12);
    EXPECT_NEAR(s.meanphimom, 1.4517423057788508, 1e-12);
    EXPECT_NEAR(s.sortingmom, 1.5842083202767894, 1e-12);
    EXPECT_NEAR(s.meanmmmom, 0.3655796561149492, 1e-12);
    EXPECT_NEAR(s.gravel, 4.761904761904773, 1e-10);
    EXPECT_NEAR(s.mud, 3.168532457140969, 1e-10);
    EXPECT_EQ(s.sortingclass, "Poorly sorted");
    EXPECT_EQ(s.skewnessclass, "Symmetrical");
}

TEST(GrainSize, ClassLimits) {
    EXPECT_EQ(folkwardsorting(0.3499), "Very well sorted");
    EXPECT_EQ(folkwardsorting(0.35), "Well sorted");
    EXPECT_EQ(folkwardsorting(1), "Poorly sorted");
    EXPECT_EQ(folkwardsorting(4), "Extremely poorly sorted");
    EXPECT_EQ(folkwardskewness(-0.3), "Coarse skewed");
    EXPECT_EQ(folkwardskewness(0.1), "Fine skewed");
    EXPECT_EQ(folkwardskewness(0.3), "Very fine skewed");
    // (gravel, sand, mud): the group.
    const struct {
        double g, s, m;
        const char* group;
    } cases[] = {{85, 10, 5, "Gravel"},          {40, 57, 3, "Sandy gravel"},          {40, 40, 20, "Muddy sandy gravel"},
                 {40, 20, 40, "Muddy gravel"},    {10, 85, 5, "Gravelly sand"},         {10, 10, 80, "Gravelly mud"},
                 {1, 95, 4, "Slightly gravelly sand"}, {1, 30, 69, "Slightly gravelly sandy mud"},
                 {1, 5, 94, "Slightly gravelly mud"},  {0, 95, 5, "Sand"},              {0, 60, 40, "Muddy sand"},
                 {0, 20, 80, "Sandy mud"},        {0, 5, 95, "Mud"}};
    for (const auto& c : cases) EXPECT_EQ(folk1954(c.g, c.s, c.m), c.group) << c.g << " " << c.s;
}

TEST(GrainSize, TableRounding) {
    EXPECT_EQ(graintablenumber(45, 2), "45.00");
    EXPECT_EQ(graintablenumber(33.33333, 2), "33.33");
    EXPECT_EQ(graintablenumber(1.23456, 3), "1.235");
    EXPECT_EQ(graintablenumber(123.4567, 3), "123.460");  // five significant digits, then three decimals
    EXPECT_EQ(graintablenumber(0.0123456, 3), "0.012");
    EXPECT_EQ(graintablenumber(-0.0001, 3), "0.000");
    EXPECT_EQ(graintablenumber(1234567, 3), "1.2346E+06");
}

namespace {

class GrainWindow : public PlotFixture {
protected:
    void SetUp() override {
        PlotFixture::SetUp();
        setLocaleDecimalSeparator('.');
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    // Mesh sizes and one column per sample.
    TgrainsizeForm* run(const std::vector<std::string>& mesh, const std::vector<std::vector<std::string>>& samples) {
        column(4, "Mesh", mesh);
        for (std::size_t s = 0; s < samples.size(); ++s)
            column(5 + static_cast<int>(s), "S" + std::to_string(s + 1), samples[s]);
        std::vector<std::string> names;
        for (std::size_t r = 0; r < mesh.size(); ++r) names.push_back("r" + std::to_string(r + 1));
        rownames(names);
        select(4, 4 + static_cast<int>(samples.size()), static_cast<int>(mesh.size()));
        auto* w = open<TgrainsizeForm>();
        w->execute();
        return w;
    }
};

}  // namespace

TEST_F(GrainWindow, TablePlotsAndTernary) {
    TgrainsizeForm* w = run({"0", "1", "4"}, {{"1", "1", "5"}, {"1", "3", "0"}, {"2", "1", "0"}});
    // Sample 1's weight of 5 in the last row is not counted, and the window says so.
    ASSERT_EQ(dialogs().texts(), QStringList{grainlastrowmessage(*w->data())});
    ASSERT_TRUE(w->isVisible());
    const QTableWidget* t = w->grainGrid;
    ASSERT_EQ(t->columnCount(), 4);
    EXPECT_EQ(gridcell(t, 0, 1), "Textural group");
    EXPECT_EQ(gridcell(t, 0, 13), "Skewness class");
    EXPECT_EQ(gridcell(t, 1, 0), "S1");
    EXPECT_EQ(gridcell(t, 1, 1), "Gravelly muddy sand");
    EXPECT_EQ(gridcell(t, 1, 2), "25.00");
    EXPECT_EQ(gridcell(t, 1, 3), "45.00");
    EXPECT_EQ(gridcell(t, 1, 4), "30.00");

    // All samples, cumulative: one curve and its dots per sample, a legend,
    // the percentages from 0 to 100 and a little more, so that the dots at
    // 100 show whole; the curves run from phi 0 to -2, so of the bands only
    // the sand band (up to the range's end) and the gravel band show.
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_EQ(count(g, otype::Polyline), 3);
    EXPECT_EQ(count(g, otype::Dot), 6);
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, QStringList({"S1", "S2", "S3"}));
    EXPECT_TRUE(g.reversex);
    EXPECT_EQ(g.yscalestart, 0);
    EXPECT_GT(g.yscaleend, 100);
    EXPECT_LT(g.yscaleend, 105);
    // The sand band's name has its place (phi 1.5) beyond the range.
    EXPECT_EQ(texts(g, otype::TxtCenter), QStringList({"Gravel"}));
    EXPECT_EQ(objects(g, otype::TxtCenter)[0]->x1, -1.5);
    const auto shown = objects(g, otype::Rec);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(std::max(shown[0]->x1, shown[0]->x2), g.xscaleend);  // sand, cut at the range's end
    EXPECT_EQ(std::min(shown[1]->x1, shown[1]->x2), -2);            // gravel, from the coarsest size
    for (const grobject* b : shown) {
        EXPECT_EQ(b->y1, g.yscalestart);
        EXPECT_EQ(b->y2, g.yscaleend);
    }

    // Bars: the third sample's bars start a third of half the class width in.
    w->histoRadio->setChecked(true);
    const auto bars = objects(*w->PaintBox1->grc(), otype::Rec);
    ASSERT_EQ(bars.size(), 6u + 4u);  // two classes per sample, and the bands
    // The bars reach phi 10: mud from phi 8 to 10 with its name at 9.
    EXPECT_EQ(texts(*w->PaintBox1->grc(), otype::TxtCenter), QStringList({"Mud", "Silt", "Sand", "Gravel"}));
    EXPECT_EQ(objects(*w->PaintBox1->grc(), otype::TxtCenter)[0]->x1, 9);
    const grobject* third = bars[4];
    // Class 1 of sample 3: phi from -L2 = 0 to -L1 = 10, width D = 10.
    EXPECT_NEAR(std::min(third->x1, third->x2), 0 + 0.5 * 10 * 2 / 3, 1e-12);
    // One sample: grey, no legend, bars over their whole class.
    w->sampleCombo->setCurrentIndex(2);
    const grcontext& one = *w->PaintBox1->grc();
    EXPECT_FALSE(one.legend);
    const auto own = objects(one, otype::Rec);
    EXPECT_EQ(own[0]->Color, 0xFF808080u);
    EXPECT_EQ(std::min(own[0]->x1, own[0]->x2), 0);

    // The triangle: a dot per sample at its (gravel, mud, sand) point.
    const grcontext& tg = *w->PaintBox2->grc();
    EXPECT_TRUE(tg.ternary);
    const auto dots = objects(tg, otype::Dot);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_NEAR(dots[0]->x1, (25.0 / 2 + 45) / 100, 1e-12);
    EXPECT_NEAR(dots[0]->y1, std::sqrt(3.0) / 2 * 0.25, 1e-12);
    // On its page, wide or tall, the triangle is equilateral (equal scales
    // on both axes) and stands with its names in the middle of its box.
    auto* tabs = w->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == "Ternary plot") tabs->setCurrentIndex(i);
    const QSize opened = w->size();
    for (const QSize size : {QSize(900, 520), QSize(560, 760)}) {
        resizewindow(w, size);
        grcontext& shown = *w->PaintBox2->grc();
        ASSERT_TRUE(renderrecorded(shown));
        const QString at = QString("%1 x %2").arg(shown.bitmap->width()).arg(shown.bitmap->height());
        EXPECT_DOUBLE_EQ(shown.scalex, shown.scaley) << at.toStdString();
        const Tternaryroom room = ternaryroom(shown);
        ASSERT_GE(room.above, 0) << at.toStdString();
        EXPECT_NEAR(room.above, room.below, 3) << at.toStdString();
        EXPECT_EQ(listfaults(figurefaults(shown)), "") << at.toStdString();
    }
    resizewindow(w, opened);
    w->densityCheck->setChecked(true);
    EXPECT_EQ(count(*w->PaintBox2->grc(), otype::Matrix), 1);
    EXPECT_TRUE(w->PaintBox2->grc()->colorscale);

    // A repeated execute keeps the graphs with their settings.
    w->PaintBox1->grc()->fontsize = 14;
    w->execute();
    EXPECT_EQ(w->PaintBox1->grc()->fontsize, 14);
}

// The last row's mesh size closes the coarsest class; a weight typed in
// that row counts in no class. By hand, mesh sizes 0, 1 and 4 mm with the
// weights 1, 1 and 5: two classes of weight 1 each, so the cumulative
// curve is 0, 50, 100 % at L = -10, 0, 2; gravel (above L = 1) is
// 100 - (50 + 50 / 2) = 25 %, mud (below L = -4) 50 x 6 / 10 = 30 %. With
// the 5 counted as a third class the shares could not stay at 25/45/30,
// so the window computes without it and names the samples it left out.
TEST_F(GrainWindow, WeightsInTheLastRowAreNamedNotSilentlyDropped) {
    const struct {
        std::vector<std::vector<std::string>> samples;
        QStringList texts;
    } cases[] = {
        {{{"1", "1", "5"}},
         {"The weights in the last row (row r3) are not used: its mesh size is the upper limit of the coarsest "
          "class. Weights not counted: sample S1"}},
        {{{"1", "1", "5"}, {"1", "1", "0"}, {"1", "1", "0.5"}},
         {"The weights in the last row (row r3) are not used: its mesh size is the upper limit of the coarsest "
          "class. Weights not counted: samples S1, S3"}},
        {{{"1", "1", "0"}, {"1", "1", ""}}, {}}};
    for (const auto& c : cases) {
        dialogs().clear();
        for (int col = 3; col <= 8; ++col)
            for (int row = 1; row <= 6; ++row) sheet().setCell(col, row, "");
        TgrainsizeForm* w = run({"0", "1", "4"}, c.samples);
        EXPECT_EQ(dialogs().texts(), c.texts);
        ASSERT_TRUE(w->isVisible());
        const QTableWidget* t = w->grainGrid;
        EXPECT_EQ(gridcell(t, 1, 2), "25.00");
        EXPECT_EQ(gridcell(t, 1, 3), "45.00");
        EXPECT_EQ(gridcell(t, 1, 4), "30.00");
        w->close();
    }
}

TEST_F(GrainWindow, Refusals) {
    const struct {
        std::vector<std::string> mesh;
        std::vector<std::vector<std::string>> samples;
        const char* message;
    } cases[] = {
        {{"0", "1"}, {{"1", "1"}}, "Need at least three rows"},
        {{"0", "1", "4"}, {}, "Need at least two columns (mesh sizes + weights)"},
        {{"0", "", "4"}, {{"1", "1", "1"}}, "Missing mesh size in row r2"},
        {{"0", "1", "4"}, {{"1", "?", "1"}}, "Missing weight of sample S1 in row r2"},
        {{"0", "2", "1"}, {{"1", "1", "1"}}, "Mesh sizes must increase from row to row (row r3)"},
        {{"0", "1", "4"}, {{"1", "1", "1"}, {"0", "0", "3"}}, "Sample S2 has a total weight of 0"}};
    for (const auto& c : cases) {
        dialogs().clear();
        for (int col = 3; col <= 8; ++col)
            for (int row = 1; row <= 6; ++row) sheet().setCell(col, row, "");
        TgrainsizeForm* w = run(c.mesh, c.samples);
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->data(), nullptr);
    }
}

// Twelve samples whose curves cross the bands' tops where their names
// stood (0.95 of the top, at the band's middle): each name moves down to
// where no curve runs through it (over the bars when drawn as bars), and a
// band cut by the range's end keeps its name whole inside what shows of
// it, at the window's size and at a wider one.
TEST_F(GrainWindow, BandNamesStandClearOfTheCurves) {
    const std::vector<std::string> mesh = {"0.004", "0.016", "0.063", "0.125", "0.25", "0.5",
                                           "1",     "2",     "4",     "8",     "16"};
    std::vector<std::vector<std::string>> samples;
    unsigned seed = 7;
    for (int s = 0; s < 12; ++s) {
        std::vector<std::string> w;
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            w.push_back(std::to_string((seed >> 16) % 100 % (3 + s) * (i + 1) % 37));
        }
        samples.push_back(w);
    }
    TgrainsizeForm* w = run(mesh, samples);
    // Nothing is said but the note on the weights of the last row.
    for (const QString& t : dialogs().texts()) EXPECT_TRUE(t.startsWith("The weights in the last row")) << t.toStdString();
    w->backgroundCheck->setChecked(true);
    const QSize own = w->size();
    for (const bool bars : {false, true})
        for (const QSize size : {own, QSize(1100, 520)}) {
            SCOPED_TRACE(std::to_string(size.width()) + (bars ? " bars" : " curves"));
            w->histoRadio->setChecked(bars);
            w->cumulRadio->setChecked(!bars);
            w->resize(size);
            QApplication::processEvents();
            grcontext& g = *w->PaintBox1->grc();
            EXPECT_EQ(texts(g, otype::TxtCenter), QStringList({"Silt", "Sand", "Gravel"}));
            ASSERT_TRUE(renderrecorded(g));
            for (const figurefault& f : figurefaults(g))
                if (f.rule == 2 || f.rule == 3 || f.rule == 4 || f.rule == 11)
                    ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
        }
}
