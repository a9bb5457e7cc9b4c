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
#include "graph/grpaintbox.h"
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
             const std::vector<std::vector<double>> rows = {
                 {12, 10, 2, 0, 5, 1}, {14, 12, 3, 1, 4, 0}, {15, 9, 5, 2, 3, 1},  {17, 7, 8, 2, 2, 2},
                 {18, 5, 10, 4, 1, 2}, {20, 3, 12, 5, 1, 3}, {21, 2, 11, 8, 0, 4}, {22, 1, 9, 10, 1, 6},
                 {24, 0, 6, 12, 2, 8}, {25, 1, 4, 11, 3, 10}, {MISSING, 6, 9, 3, 2, 1}, {MISSING, 1, 5, 11, 2, 9}};
             for (int j = 0; j < 6; ++j) {
                 std::vector<std::string> cells;
                 for (const auto& r : rows) cells.push_back(ismissing(r[j]) ? std::string() : formatShortest(r[j]));
                 t.column(4 + j, j == 0 ? "temp" : std::string(1, static_cast<char>('a' + j - 1)), cells);
             }
             t.select(4, 9, 12);
             auto* w = t.run<TMATForm>();
             return Tshown{w, w->PaintBox2, 0, NAN};
         }},
        {"discriminant of two groups",
         [](HistogramWindows& t) {
             t.groupcolumn(4, "Species", {"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"});
             t.values(5, "v1", {1, 2, 3, 2, 1, 5, 6, 7, 6, 8});
             t.values(6, "v2", {2, 1, 2, 3, 3, 6, 5, 7, 8, 6});
             t.select(4, 6, 10);
             auto* w = t.run<TdiscrimForm>();
             return Tshown{w, w->PaintBox1};
         }},
        {"nearest neighbours' distances from 0",
         [](HistogramWindows& t) {
             // A close pair puts a distance in the first of two bins from 0.
             t.values(4, "x", {0, 0.5, 4, 4, 8, 10, 1, 6, 9, 3});
             t.values(5, "y", {0, 0, 0, 2, 5, 5, 7, 9, 1, 5});
             t.select(4, 5, 10);
             auto* w = t.run<TneighbourForm>();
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
