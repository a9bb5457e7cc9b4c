// The analysis windows that draw a histogram keep its outer bars off the
// plot frame: a whole-number smallest or largest value (or a histogram
// that starts at 0) is its own rounded range end, where the outer bar
// stood on the frame and merged with it. The bins still run between the
// same ends and the counts stand on their axis from 0.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <functional>

#include "analyses/calibration/matUnit.h"
#include "analyses/fitting/mixtureUnit.h"
#include "analyses/linear/linmodUnit.h"
#include "analyses/ordination/discrimUnit.h"
#include "analyses/spatial/neighbourUnit.h"
#include "analyses/univariate/anovaUnit.h"
#include "analyses/univariate/combineerrorsUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/semivariogramTab.h"
#include "graph/graxes.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// A histogram on view: its window, its paint box, the ends its bins run
// between (NaN where the window finds them itself), and whether a flip box
// turns its bars.
struct Tshown {
    QWidget* window = nullptr;
    grpaintbox* box = nullptr;
    double lo = NAN, hi = NAN;
    QCheckBox* flip = nullptr;
};

// Brings the tab that holds `box` to the front, on every level of tabs.
void bringtofront(QWidget* box) {
    for (QWidget* w = box; w && w->parentWidget(); w = w->parentWidget())
        if (qobject_cast<QStackedWidget*>(w->parentWidget()))
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget()->parentWidget())) tabs->setCurrentWidget(w);
}

class HistogramWindows : public PlotFixture {
public:
    // The cases of the table fill the sheet through these.
    using PlotFixture::column;
    using PlotFixture::groupcolumn;
    using PlotFixture::select;
    void TearDown() override { waitcomputations(stelk::test::endwaitms); }
    // Values as cells of grid column col.
    void values(int col, const std::string& name, const std::vector<double>& v) {
        std::vector<std::string> cells;
        for (double x : v) cells.push_back(formatShortest(x));
        column(col, name, cells);
    }
    template <class W>
    W* run() {
        auto* w = openform<W>(form.get());
        w->execute();
        waitidle(w);
        return w;
    }
};

// The discriminant window on two groups of five rows.
TdiscrimForm* twogroups(HistogramWindows& t) {
    t.groupcolumn(4, "Species", {"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"});
    t.values(5, "v1", {1, 2, 3, 2, 1, 5, 6, 7, 6, 8});
    t.values(6, "v2", {2, 1, 2, 3, 3, 6, 5, 7, 8, 6});
    t.select(4, 6, 10);
    return t.run<TdiscrimForm>();
}

// The nearest neighbour window on ten points, a close pair among them.
TneighbourForm* neighbours(HistogramWindows& t) {
    t.values(4, "x", {0, 0.5, 4, 4, 8, 10, 1, 6, 9, 3});
    t.values(5, "y", {0, 0, 0, 2, 5, 5, 7, 9, 1, 5});
    t.select(4, 5, 10);
    return t.run<TneighbourForm>();
}

// Ten modern samples with their temperatures (in degrees / unit) and two
// fossil ones, of five taxa.
void modernanalogues(HistogramWindows& t, double unit) {
    const std::vector<std::vector<double>> rows = {
        {12, 10, 2, 0, 5, 1}, {14, 12, 3, 1, 4, 0}, {15, 9, 5, 2, 3, 1},  {17, 7, 8, 2, 2, 2},
        {18, 5, 10, 4, 1, 2}, {20, 3, 12, 5, 1, 3}, {21, 2, 11, 8, 0, 4}, {22, 1, 9, 10, 1, 6},
        {24, 0, 6, 12, 2, 8}, {25, 1, 4, 11, 3, 10}, {MISSING, 6, 9, 3, 2, 1}, {MISSING, 1, 5, 11, 2, 9}};
    for (int j = 0; j < 6; ++j) {
        std::vector<std::string> cells;
        for (const auto& r : rows)
            cells.push_back(ismissing(r[j]) ? std::string() : formatShortest(j == 0 ? r[j] / unit : r[j]));
        t.column(4 + j, j == 0 ? "temp" : std::string(1, static_cast<char>('a' + j - 1)), cells);
    }
    t.select(4, 9, 12);
}

}  // namespace

TEST_F(HistogramWindows, OuterBarsStandClearOfTheFrame) {
    struct Case {
        const char* window;
        std::function<Tshown(HistogramWindows&)> show;
    };
    const Case cases[] = {
        {"ANOVA residuals: groups 1..3, 4..6, 7..9 leave residuals -1..1",
         [](HistogramWindows& t) {
             t.groupcolumn(4, "site", {"A", "A", "A", "B", "B", "B", "B", "C", "C", "C"});
             t.values(5, "len", {1, 2, 3, 4, 5, 5, 6, 7, 8, 9});
             t.select(4, 5, 10);
             auto* w = t.run<TanovaForm>();
             w->ComboBox1->setCurrentIndex(2);
             return Tshown{w, w->PaintBox1, -1, 1, w->flipCheck};
         }},
        {"mixture of whole lengths 1..12",
         [](HistogramWindows& t) {
             t.values(4, "length", {1, 2, 2, 3, 3, 3, 4, 4, 5, 8, 9, 9, 10, 10, 10, 11, 11, 12});
             t.select(4, 4, 18);
             auto* w = t.run<TmixtureForm>();
             return Tshown{w, w->PaintBox1, 1, 12, w->flipCheck};
         }},
        {"mixture whose tallest bin rises above its fitted curve",
         [](HistogramWindows& t) {
             t.values(4, "length", {1, 2, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 7, 8, 9, 10, 11, 12});
             t.select(4, 4, 21);
             auto* w = t.run<TmixtureForm>();
             return Tshown{w, w->PaintBox1, 1, 12, w->flipCheck};
         }},
        {"combined errors of whole ages 10..14",
         [](HistogramWindows& t) {
             t.values(4, "Age", {10, 11, 12, 12, 13, 14});
             t.values(5, "sd", {0.5, 0.4, 0.6, 0.3, 0.5, 0.4});
             t.select(4, 5, 6);
             auto* w = t.run<TcombineerrorsForm>();
             return Tshown{w, w->PaintBox1, 10, 14, w->flipCheck};
         }},
        {"linear fit with residuals -1..1",
         [](HistogramWindows& t) {
             t.values(4, "x", {1, 2, 3, 4, 5});
             t.values(5, "y", {1, -1, 0, -1, 1});
             t.select(4, 5, 5);
             auto* w = t.run<TlinmodForm>();
             w->res_histRadio->setChecked(true);
             return Tshown{w, w->PaintBox2};
         }},
        {"modern analogues' dissimilarities from 0",
         [](HistogramWindows& t) {
             modernanalogues(t, 1);
             auto* w = t.run<TMATForm>();
             return Tshown{w, w->PaintBox2, 0, NAN};
         }},
        {"discriminant of two groups",
         [](HistogramWindows& t) {
             auto* w = twogroups(t);
             return Tshown{w, w->PaintBox1};
         }},
        {"nearest neighbours' distances from 0",
         [](HistogramWindows& t) {
             // A close pair puts a distance in the first of two bins from 0.
             auto* w = neighbours(t);
             w->binsSpin->setValue(2);
             return Tshown{w, w->PaintBox1, 0, NAN};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        const Tshown s = c.show(*this);
        ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        ASSERT_NE(s.box, nullptr);
        bringtofront(s.box);
        for (const bool flip : s.flip ? std::vector{false, true} : std::vector{false}) {
            SCOPED_TRACE(flip ? "flipped" : "upright");
            if (s.flip) s.flip->setChecked(flip);
            resizewindow(s.window, s.window->size());
            grcontextP gp = s.box->grc();
            ASSERT_NE(gp, nullptr);
            grcontext& g = *gp;
            // The bins' ends are where they were: the values' extremes.
            double lo = HUGE_VAL, hi = -HUGE_VAL;
            for (const grobject& o : g.grobjects) {
                if (o.otyp != otype::Rec) continue;
                lo = std::min({lo, flip ? o.y1 : o.x1, flip ? o.y2 : o.x2});
                hi = std::max({hi, flip ? o.y1 : o.x1, flip ? o.y2 : o.x2});
            }
            if (!std::isnan(s.lo)) {
                EXPECT_NEAR(lo, s.lo, 1e-9);
            }
            if (!std::isnan(s.hi)) {
                EXPECT_NEAR(hi, s.hi, 1e-9);
            }
            ASSERT_TRUE(renderrecorded(g));
            const Tbarsroom room = barsroom(g, flip);
            ASSERT_FALSE(room.bars.isNull());
            EXPECT_EQ(room.cut, 0) << "a bar cut at the end of the axis range";
            EXPECT_GE(room.before, 3) << "the first bar against the frame";
            EXPECT_GE(room.after, 3) << "the last bar against the frame";
            // Nor does a bar's top (a flipped bar's end) stand on the frame.
            for (const std::string& bar : barsendingontheframe(g)) ADD_FAILURE() << bar;
        }
        s.window->close();
    }
}

namespace {

// A histogram of counts: its window and paint box, the flip box that
// turns its bars (none when they stand upright only), and how the window
// shows the histogram and its other plot on the same graph (none when it
// has no other).
struct Tcounted {
    QWidget* window = nullptr;
    grpaintbox* box = nullptr;
    QCheckBox* flip = nullptr;
    std::function<void()> histogram, other;
};

// The numbers of one axis as a render of the graph draws them.
std::vector<axistick> numbersof(grcontext& g, bool horizontal) {
    if (!renderrecorded(g)) return {};
    return axisticks(g, horizontal, QFontMetricsF(grfont(g), g.bitmap));
}

std::string listed(const std::vector<axistick>& ticks) {
    QStringList labels;
    for (const axistick& t : ticks) labels << t.label;
    return labels.join(", ").toStdString();
}

bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

// The tallest bar's count (its extent along the counts' axis).
double tallestbar(const grcontext& g, bool horizontal) {
    double top = 0;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Rec)
            top = std::max(top, horizontal ? std::fabs(o.x2 - o.x1) : std::fabs(o.y2 - o.y1));
    return top;
}

}  // namespace

// Counts are whole numbers: a histogram's counts axis is numbered 0, 1, 2
// (or 0, 2, 4), never 0.75, 1.50 or 0.5, upright and with the bars turned;
// the window's other plot on the same graph is numbered freely again.
TEST_F(HistogramWindows, CountsAreNumberedInWholeSteps) {
    struct Case {
        const char* window;
        std::function<Tcounted(HistogramWindows&)> show;
    };
    const Case cases[] = {
        {"ANOVA residuals -2..3 in four bins, beside their normal probability plot",
         [](HistogramWindows& t) {
             t.groupcolumn(4, "site", {"A", "A", "A", "A", "B", "B", "B", "B", "C", "C", "C", "C"});
             t.values(5, "len", {1, 2, 3, 5, 4, 5, 6, 7, 7, 8, 9, 12});
             t.select(4, 5, 12);
             auto* w = t.run<TanovaForm>();
             w->binsSpin->setValue(4);
             return Tcounted{w, w->PaintBox1, w->flipCheck,
                             [w] { w->ComboBox1->setCurrentIndex(static_cast<int>(ResidualPlot::Histogram)); },
                             [w] { w->ComboBox1->setCurrentIndex(static_cast<int>(ResidualPlot::NormalProbability)); }};
         }},
        {"linear fit's residuals -1..1, beside their scatter",
         [](HistogramWindows& t) {
             t.values(4, "x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             t.values(5, "y", {1, -1, 0, -1, 1, 0, 1, -1, 0, 0});
             t.select(4, 5, 10);
             auto* w = t.run<TlinmodForm>();
             return Tcounted{w, w->PaintBox2, nullptr, [w] { w->res_histRadio->setChecked(true); },
                             [w] { w->res_scatRadio->setChecked(true); }};
         }},
        {"nearest neighbours' distances",
         [](HistogramWindows& t) {
             auto* w = neighbours(t);
             w->binsSpin->setValue(5);
             return Tcounted{w, w->PaintBox1, nullptr, {}, {}};
         }},
        {"combined errors of ages 10..14",
         [](HistogramWindows& t) {
             t.values(4, "Age", {10, 11, 12, 12, 12, 13, 14});
             t.values(5, "sd", {0.5, 0.4, 0.6, 0.3, 0.5, 0.4, 0.5});
             t.select(4, 5, 7);
             auto* w = t.run<TcombineerrorsForm>();
             return Tcounted{w, w->PaintBox1, w->flipCheck, {}, {}};
         }},
        {"mixture of lengths 1..12 in six bins",
         [](HistogramWindows& t) {
             t.values(4, "length", {1, 2, 2, 3, 3, 3, 4, 5, 8, 9, 10, 10, 11, 12});
             t.select(4, 4, 14);
             auto* w = t.run<TmixtureForm>();
             w->binsSpin->setValue(6);
             return Tcounted{w, w->PaintBox1, w->flipCheck, {}, {}};
         }},
        {"modern analogues' dissimilarities",
         [](HistogramWindows& t) {
             modernanalogues(t, 10);
             auto* w = t.run<TMATForm>();
             return Tcounted{w, w->PaintBox2, nullptr, {}, {}};
         }},
        {"modern analogues' point pairs, beside their semivariogram",
         [](HistogramWindows& t) {
             // In tenths of degrees the semivariances (half squared
             // differences) lie below 1, where a free axis steps below one.
             modernanalogues(t, 10);
             auto* w = t.run<TMATForm>();
             TsemivariogramTab* semi = w->semitab;
             semi->binsNumber->setValue(30);
             return Tcounted{w, semi->PaintBox, nullptr, [semi] { semi->countRadio->setChecked(true); },
                             [semi] { semi->semiRadio->setChecked(true); }};
         }},
        {"discriminant of two groups",
         [](HistogramWindows& t) {
             auto* w = twogroups(t);
             return Tcounted{w, w->PaintBox1, nullptr, {}, {}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        const Tcounted s = c.show(*this);
        ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
        ASSERT_NE(s.box, nullptr);
        bringtofront(s.box);
        for (const bool flip : s.flip ? std::vector{false, true} : std::vector{false}) {
            SCOPED_TRACE(flip ? "bars turned" : "bars upright");
            if (s.flip) s.flip->setChecked(flip);
            if (s.histogram) s.histogram();
            resizewindow(s.window, s.window->size());
            grcontextP g = s.box->grc();
            ASSERT_NE(g, nullptr);
            // A few counts, whose free axis would be numbered in steps
            // below one or between whole numbers.
            const double top = tallestbar(*g, flip);
            EXPECT_GE(top, 3);
            EXPECT_LE(top, 7);
            const std::vector<axistick> counts = numbersof(*g, flip);
            EXPECT_GE(counts.size(), 2u) << listed(counts);
            EXPECT_TRUE(std::all_of(counts.begin(), counts.end(), [](const axistick& t) { return whole(t.value); }))
                << listed(counts);
            if (!s.other) continue;
            // The other plot's values on the same axis are numbered freely
            // again (their steps fall below one).
            s.other();
            resizewindow(s.window, s.window->size());
            g = s.box->grc();
            ASSERT_NE(g, nullptr);
            const std::vector<axistick> values = numbersof(*g, flip);
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](const axistick& t) { return !whole(t.value); }))
                << listed(values);
        }
        s.window->close();
    }
}
