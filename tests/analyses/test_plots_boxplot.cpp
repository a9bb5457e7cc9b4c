// The bar chart and box plot window, driven headless; graphs are checked by
// the objects they hold, numbers against R and NumPy.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <cmath>

#include "graph/grhistogram.h"
#include "graph/grsymbols.h"
#include "numlib/vecstat.h"
#include "plots/boxplotUnit.h"
#include "plotsfixture.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"

using namespace stelk;
using namespace stelk::test;

namespace {

class BoxPlot : public PlotFixture {
protected:
    TboxplotForm* run(int from, int to, int n) {
        select(from, to, n);
        auto* w = open<TboxplotForm>();
        w->execute();
        return w;
    }
};

// The box of a plain box plot: its Rec spans Q1..Q3; the third black line
// of layer 2 is the median (caps first).
struct boxparts {
    double q1, q3, median, lowcap, highcap;
};
boxparts boxof(const grcontext& g, int box = 0) {
    const auto recs = objects(g, otype::Rec);
    const auto lines = objects(g, otype::Line);
    const grobject& r = *recs.at(static_cast<std::size_t>(box));
    const std::size_t l = static_cast<std::size_t>(box) * 5;
    return {std::min(r.y1, r.y2), std::max(r.y1, r.y2), lines.at(l + 2)->y1, lines.at(l)->y1, lines.at(l + 1)->y1};
}

}  // namespace

TEST_F(BoxPlot, QuartilesMatchRType6AndWhiskersReachTheExtremes) {
    // R: quantile(c(4.2, 1.5, 9.8, 3.3, 7.1, 2.6, 5.9, 8.4), c(.25,.5,.75), type = 6)
    column(4, "a", {"4.2", "1.5", "9.8", "3.3", "7.1", "2.6", "5.9", "8.4"});
    auto* w = run(4, 4, 8);
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Box plot");
    const boxparts b = boxof(*w->grc());
    EXPECT_NEAR(b.q1, 2.7750000000000004, 1e-12);
    EXPECT_NEAR(b.median, 5.0500000000000007, 1e-12);
    EXPECT_NEAR(b.q3, 8.0750000000000011, 1e-12);
    EXPECT_EQ(b.lowcap, 1.5);
    EXPECT_EQ(b.highcap, 9.8);
    // The sample axis runs from 0 to the last position + 1.
    EXPECT_EQ(w->grc()->xscalestart, 0);
    EXPECT_EQ(w->grc()->xscaleend, 2);
    EXPECT_EQ(w->grc()->xlabelstringlist, QStringList{"a"});
    delete w;
}

TEST_F(BoxPlot, RoundingOutliersAndFlippedAxes) {
    // Rounding with 9 values: ranks 2.5 -> 2, 5, 7.5 -> 8 (half to even).
    column(4, "nine", {"10", "20", "30", "40", "50", "60", "70", "80", "90"});
    auto* w = run(4, 4, 9);
    w->roundingButton->setChecked(true);
    boxparts b = boxof(*w->grc());
    EXPECT_EQ(b.q1, 20);
    EXPECT_EQ(b.median, 50);
    EXPECT_EQ(b.q3, 80);
    delete w;

    // 1..9 and 30 with outliers: Q1 2.75, Q3 8.25 (R type 6), 30 lies
    // beyond Q3 + 3 IQR = 24.75 and is a star; the upper whisker ends at 9.
    column(5, "out", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "30"});
    w = run(5, 5, 10);
    w->outlierCheck->setChecked(true);
    const grcontext& g = *w->grc();
    ASSERT_EQ(count(g, otype::Star), 1);
    EXPECT_EQ(objects(g, otype::Star)[0]->y1, 30);
    EXPECT_EQ(count(g, otype::Circle), 0);
    b = boxof(g);
    EXPECT_EQ(b.highcap, 9);
    EXPECT_EQ(b.lowcap, 1);

    // Flipped: values along x, the sample at y = 1.
    w->flipCheck->setChecked(true);
    EXPECT_TRUE(w->grc()->flipaxes);
    EXPECT_EQ(objects(*w->grc(), otype::Star)[0]->x1, 30);
    EXPECT_EQ(objects(*w->grc(), otype::Star)[0]->y1, 1);
    EXPECT_EQ(w->grc()->yscaleend, 2);
    delete w;
}

TEST_F(BoxPlot, BarChartWhiskersAreStandardDeviationAndStandardError) {
    // R: v <- c(2.5, 7.25, 4, 9.5, 6); mean(v) 5.85, sd(v)/sqrt(5)
    // 1.2237238250520417, 1.96 * sd(v) 5.3632061306647536
    column(4, "v", {"2.5", "7.25", "4.0", "9.5", "6.0"});
    auto* w = run(4, 4, 5);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::barchart));
    const auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_NEAR(recs[0]->y2, 5.85, 1e-12);
    EXPECT_EQ(recs[0]->x2 - recs[0]->x1, 0.5);
    auto stems = [&] {
        std::vector<double> out;  // half-lengths of the whisker stems
        for (const grobject* l : objects(*w->grc(), otype::Line))
            if (l->x1 == l->x2) out.push_back(std::abs(l->y1 - l->y2) / 2);
        return out;
    };
    ASSERT_EQ(stems().size(), 1u);  // standard error only (the default)
    EXPECT_NEAR(stems()[0], 1.2237238250520417, 1e-12);
    w->stdevCheck->setChecked(true);
    w->conf95Radio->setChecked(true);
    ASSERT_EQ(stems().size(), 2u);
    EXPECT_NEAR(stems()[0], 5.3632061306647536, 1e-12);
    EXPECT_NEAR(stems()[1], 5.3632061306647536 / std::sqrt(5.0), 1e-12);
    // Mean and whisker: a black dot at the mean instead of the bar.
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::meanwhisker));
    ASSERT_EQ(count(*w->grc(), otype::Dot), 1);
    EXPECT_NEAR(objects(*w->grc(), otype::Dot)[0]->y1, 5.85, 1e-12);
    EXPECT_EQ(count(*w->grc(), otype::Rec), 0);
    delete w;
}

TEST_F(BoxPlot, FirstRowIsThePositionAndTheStandardErrorCountsTheValuesAveraged) {
    // Position 3, then the five values above: the error divides by 5.
    column(4, "v", {"3", "2.5", "7.25", "4.0", "9.5", "6.0"});
    auto* w = run(4, 4, 6);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::meanwhisker));
    w->xposCheck->setChecked(true);
    const auto dots = objects(*w->grc(), otype::Dot);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->x1, 3);
    EXPECT_NEAR(dots[0]->y1, 5.85, 1e-12);
    for (const grobject* l : objects(*w->grc(), otype::Line))
        if (l->x1 == l->x2) {
            EXPECT_NEAR(std::abs(l->y1 - l->y2) / 2, 1.2237238250520417, 1e-12);
        }
    // The sample axis is left to autoscale.
    EXPECT_NE(w->grc()->xscalestart, 0);
    delete w;

    // A column whose first selected cell is empty has no position: its
    // first value lies in the second row and is a value, not a position.
    column(5, "w", {"", "8", "1", "2"});
    w = run(4, 5, 6);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::meanwhisker));
    w->xposCheck->setChecked(true);
    ASSERT_EQ(count(*w->grc(), otype::Dot), 1);
    EXPECT_EQ(objects(*w->grc(), otype::Dot)[0]->x1, 3);
    delete w;

    // One column split by a group column: each group's first value is its
    // position.
    column(4, "v", {"3", "2", "4", "10", "1", "5"});
    groupcolumn(5, "g", {"a", "a", "a", "b", "b", "b"});
    w = run(4, 5, 6);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::meanwhisker));
    w->xposCheck->setChecked(true);
    const auto means = objects(*w->grc(), otype::Dot);
    ASSERT_EQ(means.size(), 2u);
    EXPECT_EQ(std::make_pair(means[0]->x1, means[0]->y1), std::make_pair(3.0, 3.0));
    EXPECT_EQ(std::make_pair(means[1]->x1, means[1]->y1), std::make_pair(10.0, 3.0));
    delete w;
}

TEST_F(BoxPlot, TwoGroupColumnsClusterTheBoxes) {
    column(4, "v", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
    groupcolumn(5, "g1", {"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"});
    groupcolumn(6, "g2", {"x", "x", "y", "y", "x", "x", "y", "y", "x", "x", "y", "y"});
    rowcolours({"", "", "", "", "red", "", "", "", "", "", "", ""});
    auto* w = run(4, 6, 12);
    ASSERT_TRUE(w->twogroupcolumns);
    EXPECT_FALSE(w->xposCheck->isEnabled());
    const grcontext& g = *w->grc();
    std::vector<double> centres;
    for (const grobject* r : objects(g, otype::Rec)) centres.push_back((r->x1 + r->x2) / 2);
    EXPECT_EQ(centres, (std::vector<double>{1, 2, 5, 6, 9, 10}));
    ASSERT_EQ(g.xlabelpos.count(), 3u);
    EXPECT_EQ(g.xlabelpos[1], 1.5);
    EXPECT_EQ(g.xlabelpos[2], 5.5);
    EXPECT_EQ(g.xlabelpos[3], 9.5);
    EXPECT_EQ(g.xlabelstringlist, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(g.xlabelcolors[2], 0xFFFF0000u);  // the colour of group b's first row
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, (QStringList{"x", "y"}));
    // A sample's colour is the palette colour of its second group.
    EXPECT_EQ(objects(g, otype::Rec)[0]->Color, g.legendcolors[1]);
    EXPECT_EQ(objects(g, otype::Rec)[1]->Color, g.legendcolors[2]);
    delete w;
}

TEST_F(BoxPlot, WidthFollowsTheSquareRootOfTheCountAndLinesJoinTheSamples) {
    std::vector<std::string> many, few = {"5", "1", "3", "7"};
    for (int i = 1; i <= 16; ++i) many.push_back(std::to_string(i));
    column(4, "many", many);
    column(5, "few", few);
    auto* w = run(4, 5, 16);
    w->wScaleCheck->setChecked(true);
    auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_DOUBLE_EQ(recs[0]->x2 - recs[0]->x1, 0.5);
    EXPECT_DOUBLE_EQ(recs[1]->x2 - recs[1]->x1, 0.25);  // a quarter of the count: half the width

    // "Connecting line" joins the medians of a box plot, the means of box
    // and jitter. Medians 8.5 and 4 (R: median(1:16), median(c(5,1,3,7))).
    w->connectCheck->setChecked(true);
    auto joining = [&] {
        for (const grobject* l : objects(*w->grc(), otype::Line))
            if (l->x1 == 1 && l->x2 == 2) return std::make_pair(l->y1, l->y2);
        return std::make_pair(-1.0, -1.0);
    };
    EXPECT_EQ(joining(), std::make_pair(8.5, 4.0));
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::boxjitter));
    EXPECT_EQ(joining(), std::make_pair(8.5, 4.0));  // the means happen to equal the medians here
    column(5, "few", {"5", "1", "3", "11"});
    w->execute();
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::boxplot));
    EXPECT_EQ(joining(), std::make_pair(8.5, 4.0));
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::boxjitter));
    EXPECT_EQ(joining(), std::make_pair(8.5, 5.0));
    delete w;
}

TEST_F(BoxPlot, JitterRepeatsAndEachPointKeepsItsOwnRow) {
    column(4, "a", {"5", "", "1", "3"});
    column(5, "b", {"2", "4", "6", "8"});
    rownames({"r1", "r2", "r3", "r4"});
    rowsymbols({"Square", "Star", "Triangle", "Diamond"});
    rowcolours({"red", "green", "blue", "yellow"});
    auto* w = run(4, 5, 4);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::jitter));
    w->jitterTrack->setValue(80);
    EXPECT_EQ(w->jitterLabel->text(), "Jitter: 80 %");
    auto points = [&] {
        std::vector<std::tuple<int, double, double, TColor>> out;
        for (const grobject& o : w->grc()->grobjects)
            if (issymbolkind(o.otyp)) out.emplace_back(static_cast<int>(o.otyp), o.x1, o.y1, o.Color);
        return out;
    };
    const auto first = points();
    w->flipCheck->setChecked(true);
    w->flipCheck->setChecked(false);
    EXPECT_EQ(points(), first);  // seeded with 100 before every re-plot
    ASSERT_EQ(first.size(), 7u);
    // Sample a: 5 (r1), 1 (r3), 3 (r4); the empty cell of r2 takes nothing.
    EXPECT_EQ(std::get<0>(first[0]), static_cast<int>(otype::Square));
    EXPECT_EQ(std::get<2>(first[1]), 1);
    EXPECT_EQ(std::get<0>(first[1]), static_cast<int>(otype::Triangle));
    EXPECT_EQ(std::get<3>(first[1]), 0xFF0000FFu);
    EXPECT_EQ(std::get<0>(first[2]), static_cast<int>(otype::Diamond));
    bool spread = false;
    for (const auto& p : first) {
        EXPECT_LE(std::abs(std::get<1>(p) - std::round(std::get<1>(p))), 0.4);
        spread = spread || std::get<1>(p) != std::round(std::get<1>(p));
    }
    EXPECT_TRUE(spread);

    // Box and jitter: drawn sorted, each value still with its own row.
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::boxjitter));
    const auto sorted = points();
    ASSERT_EQ(sorted.size(), 7u);
    EXPECT_EQ(std::get<2>(sorted[0]), 1);
    EXPECT_EQ(std::get<0>(sorted[0]), static_cast<int>(otype::Triangle));
    EXPECT_EQ(std::get<2>(sorted[1]), 3);
    EXPECT_EQ(std::get<0>(sorted[1]), static_cast<int>(otype::Diamond));
    EXPECT_EQ(std::get<2>(sorted[2]), 5);
    EXPECT_EQ(std::get<0>(sorted[2]), static_cast<int>(otype::Square));
    delete w;
}

// One column without a group column is one sample of its rows: each
// jittered value keeps its own row's symbol and colour, and the sample is
// named after the column; a group column beside it makes its groups the
// samples, named after the groups.
TEST_F(BoxPlot, OneColumnIsOneSampleOfItsRowsAndAGroupColumnSplitsIt) {
    column(4, "depth", {"5", "", "1", "3"});
    rowsymbols({"Square", "Star", "Triangle", "Diamond"});
    rowcolours({"red", "green", "blue", "yellow"});
    auto* w = run(4, 4, 4);
    ASSERT_NE(w->grc(), nullptr) << dialogs().texts().join("|").toStdString();
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::jitter));
    std::vector<std::pair<int, TColor>> marks;
    for (const grobject& o : w->grc()->grobjects)
        if (issymbolkind(o.otyp)) marks.emplace_back(static_cast<int>(o.otyp), o.Color);
    const std::vector<std::pair<int, TColor>> rows = {{static_cast<int>(otype::Square), 0xFFFF0000u},
                                                      {static_cast<int>(otype::Triangle), 0xFF0000FFu},
                                                      {static_cast<int>(otype::Diamond), 0xFFFFFF00u}};
    EXPECT_EQ(marks, rows);
    EXPECT_EQ(w->grc()->xlabelstringlist, QStringList{"depth"});
    delete w;

    column(5, "site", {"x", "y", "y", "x"});
    sheet().setCell(5, 1, "Group");
    auto* v = run(4, 5, 4);
    ASSERT_NE(v->grc(), nullptr) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(v->grc()->xlabelstringlist, (QStringList{"x", "y"}));
    EXPECT_EQ(objects(*v->grc(), otype::Rec).size(), 2u);
    delete v;
}

TEST(Violin, HalfWidthsMatchTheDirectKernelSum) {
    // NumPy: v = [4.2,1.5,9.8,3.3,7.1,2.6,5.9,8.4,30]; h = 0.8; w = 1
    // y = v.min() + arange(200)*(v.max()-v.min())/199
    // d = exp(-((y[:,None]-v[None,:])/h)**2/2).sum(1); 0.4*w*d/d.max()
    const TarrayD v = TarrayD::fromValues({4.2, 1.5, 9.8, 3.3, 7.1, 2.6, 5.9, 8.4, 30});
    TarrayD levels, half;
    violinoutline(v, 0.8, 1.0, levels, half);
    const struct {
        int i;
        double y, half;
    } cases[] = {{1, 1.5, 0.2539647115841402},
                 {2, 1.6432160804020102, 0.2755229746555094},
                 {18, 3.9346733668341707, 0.34245887964562294},
                 {51, 8.660804020100503, 0.25245612852220845},
                 {100, 15.678391959798995, 3.2553514701241686e-13},
                 {151, 22.982412060301506, 3.3731382495896433e-18},
                 {199, 29.85678391959799, 0.1698478112536254},
                 {200, 30.0, 0.1725913922586375}};
    for (const auto& c : cases) {
        EXPECT_NEAR(levels[c.i], c.y, 1e-12) << c.i;
        EXPECT_NEAR(half[c.i], c.half, 1e-10 * c.half) << c.i;
    }
}

TEST(Violin, ValuesAtTheEndsOfTheDoubleRangeGiveBoundedWidths) {
    // The span of +-1e308 overflows to infinity, so the level of a value is
    // not a number; it must still land on a level, never in a wild index.
    for (const auto& vals : {TarrayD::fromValues({-1e308, 1e308}), TarrayD::fromValues({-1e308, 0, 1e308})}) {
        TarrayD levels, half;
        violinoutline(vals, 1e307, 1.0, levels, half);
        ASSERT_EQ(half.count(), static_cast<std::size_t>(violinlevels));
        for (int i = 1; i <= violinlevels; ++i) {
            EXPECT_TRUE(std::isfinite(half[i])) << i;
            EXPECT_GE(half[i], 0.0) << i;
            EXPECT_LE(half[i], 0.4) << i;
        }
    }
}

TEST_F(BoxPlot, ViolinIsOnePolygonOf400PointsAndTheBoxInsideIsNarrow) {
    column(4, "v", {"4.2", "1.5", "9.8", "3.3", "7.1", "2.6", "5.9", "8.4"});
    column(5, "flat", {"2", "2", "2"});
    auto* w = run(4, 5, 8);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::violin));
    const auto polys = objects(*w->grc(), otype::Polygon);
    ASSERT_EQ(polys.size(), 1u);  // the constant sample has no violin
    const grobject& p = *polys[0];
    ASSERT_EQ(p.pointcount(), 400u);
    EXPECT_EQ(p.tag, 2);
    EXPECT_EQ(p.fillColor, 0u);
    TarrayD levels, half;
    violinoutline(TarrayD::fromValues({4.2, 1.5, 9.8, 3.3, 7.1, 2.6, 5.9, 8.4}),
                  kernelbandwidth(TarrayD::fromValues({4.2, 1.5, 9.8, 3.3, 7.1, 2.6, 5.9, 8.4})), 1.0, levels, half);
    for (int i : {1, 100, 200}) {
        EXPECT_DOUBLE_EQ((*p.pointlistx)[static_cast<std::size_t>(i - 1)], 1 + half[i]);
        EXPECT_DOUBLE_EQ((*p.pointlistx)[static_cast<std::size_t>(400 - i)], 1 - half[i]);
        EXPECT_DOUBLE_EQ((*p.pointlisty)[static_cast<std::size_t>(400 - i)], levels[i]);
    }
    EXPECT_EQ(count(*w->grc(), otype::Rec), 0);
    w->typeComboBox->setCurrentIndex(static_cast<int>(boxplottype::violinbox));
    const auto recs = objects(*w->grc(), otype::Rec);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_NEAR(recs[0]->x2 - recs[0]->x1, 0.1, 1e-12);  // half-width 0.25 of 0.2 w
    delete w;
}

TEST_F(BoxPlot, OptionGroupsFollowThePlotType) {
    column(4, "v", {"1", "2", "3"});
    auto* w = run(4, 4, 3);
    const struct {
        boxplottype type;
        bool whiskers, box, jitter;
    } table[] = {{boxplottype::barchart, true, false, false},    {boxplottype::boxplot, false, true, false},
                 {boxplottype::meanwhisker, true, false, false}, {boxplottype::jitter, false, false, true},
                 {boxplottype::boxjitter, false, true, true},    {boxplottype::violin, false, false, false},
                 {boxplottype::violinbox, false, true, false}};
    for (const auto& t : table) {
        w->typeComboBox->setCurrentIndex(static_cast<int>(t.type));
        SCOPED_TRACE(boxplottypenames[static_cast<std::size_t>(t.type)]);
        EXPECT_EQ(w->GroupBox1->isEnabled(), t.whiskers);
        EXPECT_EQ(w->GroupBox2->isEnabled(), t.whiskers);
        EXPECT_EQ(w->outlierCheck->isEnabled(), t.box);
        EXPECT_EQ(w->notchCheck->isEnabled(), t.box);
        EXPECT_EQ(w->quartileGroup->isEnabled(), t.box);
        EXPECT_EQ(w->jitterTrack->isEnabled(), t.jitter);
    }
    EXPECT_FALSE(w->connectCheck->isEnabled());  // one sample
    delete w;
}

TEST_F(BoxPlot, OnlyGroupColumnsAreRefused) {
    groupcolumn(4, "g", {"a", "b"});
    auto* w = run(4, 4, 2);
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->grc(), nullptr);
    delete w;
}

// Three samples over many columns (a few cores, sixty taxa): every
// column's name stands under its box or bar, apart from its neighbours,
// at the window's size, at 60 % of it and at 430 x 340, the graph keeping
// the room the names need and scrolling, rather than leaving every other
// name out.
TEST_F(BoxPlot, ManyColumnsKeepEveryNameUnderItsBox) {
    constexpr int columns = 60;
    std::vector<Tcolumnspec> cols;
    for (int c = 0; c < columns; ++c)
        cols.push_back({"-", "Taxon " + std::to_string(c + 1), {std::to_string(c % 7 + 1), std::to_string(c % 5 + 2), std::to_string(c % 3 + 4)}});
    // The sheet grows to hold them, and their block is selected.
    writecolumns(*form, cols);
    auto* w = open<TboxplotForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(w->grc()->xlabelstringlist.size(), columns);
    const QSize own = w->size();
    // Names merely not touching read as one: each keeps the gap between
    // inks too (rule 1), boxes and bars alike.
    for (const boxplottype type : {boxplottype::boxplot, boxplottype::barchart}) {
        w->typeComboBox->setCurrentIndex(static_cast<int>(type));
        for (const QSize size : {own, own * 0.6, QSize(430, 340)}) {
            resizewindow(w, size);
            grcontext& g = *w->grc();
            ASSERT_TRUE(renderrecorded(g));
            for (const figurefault& f : figurefaults(g))
                if (f.rule == 1 || f.rule == 9)
                    ADD_FAILURE() << static_cast<int>(type) << " at " << size.width() << ": " << f.what;
        }
    }
    delete w;
}

// A sample with a value thousands of times the rest presses the other
// columns' boxes onto the foot of a range rounded to start at 0: there
// they were drawn on the frame's line, boxes, medians and whiskers read as
// the frame. They stand clear of it now, upright and flipped. Bars of
// means stand on 0 and keep that baseline on the frame's foot, while the
// tallest bar, whose mean a rounded range ends just above (9.99 in a range
// to 10), gets room above it.
TEST_F(BoxPlot, BoxesAndBarsStandClearOfTheFrame) {
    column(4, "a", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    column(5, "b", {"2", "3", "4", "5", "20000", "6", "7", "8", "3"});
    column(6, "c", {"9.99", "9.99", "9.99", "9.99", "9.99", "9.99", "9.99", "9.99", "9.99"});
    column(7, "d", {"5", "5", "5", "5", "5", "5", "5", "5", "5"});
    const struct {
        int from, to;
        boxplottype type;
    } cases[] = {{4, 5, boxplottype::boxplot}, {6, 7, boxplottype::barchart}};
    for (const auto& c : cases) {
        auto* w = run(c.from, c.to, 9);
        w->typeComboBox->setCurrentIndex(static_cast<int>(c.type));
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::string(boxplottypenames[static_cast<std::size_t>(c.type)]) + (flip ? ", flipped" : ""));
            w->flipCheck->setChecked(flip);
            expectbarsclearofframe(*w->grc(), flip, c.type == boxplottype::barchart);
        }
        delete w;
    }
}
