#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "analyses/univariate/survivalUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grbounds.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

SurvivalCurve curveOf(std::vector<double> t, std::vector<double> e, int group = 1) {
    return kaplanmeier(TarrayD::fromRange(t.begin(), t.end()), TarrayD::fromRange(e.begin(), e.end()), group);
}

std::vector<double> stepsOf(const TarrayD& a) { return {a.storage().begin() + 1, a.storage().end()}; }

QString fine(double v, int) { return QString::number(v, 'g', 9); }

void fillColumn(TSheet& s, int col, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

class SurvivalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST(KaplanMeier, StepsAgainstSurvfit) {
    // R: summary(survfit(Surv(c(2,3,3,5,8), c(1,1,0,1,0)) ~ 1))$surv 0.8 0.6 0.3
    const SurvivalCurve a = curveOf({3, 8, 2, 5, 3}, {1, 0, 1, 1, 0});
    EXPECT_EQ(a.ns, 5);
    EXPECT_EQ(a.events, 3);
    EXPECT_EQ(a.maxt, 8);
    EXPECT_EQ(stepsOf(a.tvecs), (std::vector<double>{0, 2, 3, 5}));
    const std::vector<double> S = stepsOf(a.Svecs);
    ASSERT_EQ(S.size(), 4u);
    const double expected[] = {1, 0.8, 0.6, 0.3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(S[k], expected[k], 1e-15);

    // Tied events form one step.
    // R: summary(survfit(Surv(c(1,3,4,4,6,7,9,10), c(1,1,1,1,0,1,1,0)) ~ 1))$surv
    //    0.875 0.75 0.5 0.333333333333333 0.166666666666667
    const SurvivalCurve b = curveOf({1, 3, 4, 4, 6, 7, 9, 10}, {1, 1, 1, 1, 0, 1, 1, 0});
    EXPECT_EQ(stepsOf(b.tvecs), (std::vector<double>{0, 1, 3, 4, 7, 9}));
    const double eb[] = {1, 0.875, 0.75, 0.5, 1.0 / 3, 1.0 / 6};
    for (int k = 1; k <= b.nt; ++k) EXPECT_NEAR(b.Svecs[k], eb[k - 1], 1e-15);

    // Missing times or codes leave their pair out; a group without events
    // is flat at 1; other codes stay at risk.
    const SurvivalCurve c = curveOf({4, MISSING, 6, 2}, {0, 1, MISSING, 0});
    EXPECT_EQ(c.ns, 2);
    EXPECT_EQ(c.nt, 1);
    EXPECT_EQ(c.Svecs[1], 1);
    EXPECT_EQ(c.maxt, 4);
    // 2 in the risk set for ever: S(5) = (3 - 1)/3 after 1 censored at 1.
    const SurvivalCurve d = curveOf({1, 2, 5, 6}, {0, 2, 1, 1});
    EXPECT_NEAR(d.Svecs[2], 2.0 / 3, 1e-15);
    EXPECT_NEAR(d.Svecs[3], 2.0 / 3 * 1.0 / 2, 1e-15);
}

TEST(KaplanMeier, EventsAtTimeZeroLowerTheCurveAndBadGroupsAreRefused) {
    // R: summary(survfit(Surv(c(0,0,1,2), c(1,0,1,1)) ~ 1))$surv 0.75 0.375 0
    const SurvivalCurve z = curveOf({0, 0, 1, 2}, {1, 0, 1, 1});
    EXPECT_EQ(stepsOf(z.tvecs), (std::vector<double>{0, 0, 1, 2}));
    EXPECT_NEAR(z.Svecs[2], 0.75, 1e-15);
    EXPECT_NEAR(z.Svecs[3], 0.375, 1e-15);
    EXPECT_NEAR(z.Svecs[4], 0, 1e-15);
    try {
        curveOf({MISSING, 3}, {1, MISSING}, 2);
        FAIL() << "a group without a usable pair must be refused";
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Error in input data for group 2");
    }
    EXPECT_THROW(curveOf({-1, 3}, {1, 1}, 1), StelkError);
}

TEST(SurvivalTests, LogRankWilcoxonAndTaroneWareAgainstR) {
    // R: t <- c(tA, tB); e <- c(eA, eB); g <- rep(1:2, c(6, 8));
    // survdiff(Surv(t,e) ~ g)$chisq 0.0925579650929446 (log rank); the
    // weighted sums by hand over the distinct event times with
    // n = sum(t >= T & g == j), w = 1, N, sqrt(N):
    // chi2 0.0925579650929445 0.101929377502730 0.103792397617702,
    // p = pchisq(chi2, 1, lower.tail=FALSE) 0.760950076288438 0.749526476621925 0.747325216877717
    // tA has one time censored before the first event (0.5).
    const SurvivalCurve a = curveOf({0.5, 2, 3, 3, 5, 8}, {0, 1, 1, 0, 1, 0});
    const SurvivalCurve b = curveOf({1, 3, 4, 4, 6, 7, 9, 10}, {1, 1, 1, 1, 0, 1, 1, 0}, 2);
    const std::array<SurvivalTest, 3> t = survivaltests(a, b);
    const double chi2[] = {0.0925579650929445, 0.101929377502730, 0.103792397617702};
    const double p[] = {0.760950076288438, 0.749526476621925, 0.747325216877717};
    for (int j = 0; j < 3; ++j) {
        EXPECT_TRUE(t[j].ok);
        EXPECT_NEAR(t[j].chi2, chi2[j], 1e-12);
        EXPECT_NEAR(t[j].p, p[j], 1e-9);
    }
    // Symmetric in the groups.
    const std::array<SurvivalTest, 3> r = survivaltests(b, a);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r[j].chi2, chi2[j], 1e-12);

    // Neither group with an event: all three fail.
    const SurvivalCurve none1 = curveOf({1, 2}, {0, 0}), none2 = curveOf({3, 4}, {0, 0}, 2);
    for (const SurvivalTest& f : survivaltests(none1, none2)) EXPECT_FALSE(f.ok);
}

TEST(SurvivalTests, Report) {
    std::vector<SurvivalCurve> curves;
    curves.push_back(curveOf({2, 3, 3, 5, 8}, {1, 1, 0, 1, 0}));
    curves.back().name = "A";
    // R: mean(c(2,3,3,5,8)) 4.2; 3/21 0.142857142857143
    const QString one = survivalreport(curves, fine);
    EXPECT_EQ(one, "<b>A</b><br><b>Average time:</b><ind x=\"100\">4.2<ind x=\"200\"><b>Average hazard:</b>"
                   "<ind x=\"320\">0.142857143<br><br>");
    curves.push_back(curveOf({1, 3, 4, 4, 6, 7, 9, 10}, {1, 1, 1, 1, 0, 1, 1, 0}, 2));
    curves.back().name = "B";
    curves.push_back(curveOf({1, 2}, {1, 1}, 3));  // a third group takes no part
    const QString two = survivalreport(curves, fine);
    EXPECT_TRUE(two.contains("<b>B</b><br><b>Average time:</b><ind x=\"100\">5.5<ind x=\"200\">"
                             "<b>Average hazard:</b><ind x=\"320\">0.136363636<br><br>"))
        << two.toStdString();
    EXPECT_TRUE(two.contains("<b>Log rank test</b><br><b>chi<sup>2</sup>:</b><ind x=\"100\">0.0925579651"
                             "<ind x=\"200\"><b><i>p</i> (same):</b><ind x=\"320\">0.760950076<br><br>"))
        << two.toStdString();
    EXPECT_TRUE(two.contains("<b>Wilcoxon test</b><br>"));
    EXPECT_TRUE(two.endsWith("<ind x=\"320\">0.747325217<br><br>"));

    std::vector<SurvivalCurve> noevents;
    noevents.push_back(curveOf({1, 2}, {0, 0}));
    noevents.push_back(curveOf({3, 4}, {0, 0}, 2));
    EXPECT_TRUE(survivalreport(noevents, fine)
                    .endsWith("<b>Log rank test failed</b><br><b>Wilcoxon test failed</b><br>"
                              "<b>Tarone-Ware test failed</b><br>"));
}

TEST_F(SurvivalWindow, ChecksPlotTableAndMarks) {
    sheet().setCell(4, 2, "Time A");
    sheet().setCell(6, 2, "Time B");
    fillColumn(sheet(), 4, {"2", "3", "3", "5", "8"});
    fillColumn(sheet(), 5, {"1", "1", "0", "1", "0"});
    fillColumn(sheet(), 6, {"1", "4", "4", "6"});
    fillColumn(sheet(), 7, {"1", "1", "1", "0"});
    auto* w = openform<TsurvivalForm>(form.get());
    sheet().selectRange(4, 3, 6, 7);
    w->execute();
    sheet().selectRange(4, 3, 5, 3);
    w->execute();
    fillColumn(sheet(), 7, {"1", "1", "1", "0", "1"});
    sheet().selectRange(6, 3, 7, 7);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Even number of columns must be selected",
                                              "More than one value must be given",
                                              "Unequal number of time and censor values"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    sheet().setCell(7, 7, "");
    sheet().selectRange(4, 3, 7, 7);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->curves().size(), 2u);

    // Table: t and S per group, the first row of each 0 and 1.
    QTableWidget* g = w->TMSFNCGrid1;
    EXPECT_EQ(g->columnCount(), 4);
    EXPECT_EQ(g->rowCount(), 5);  // group A: 4 steps
    EXPECT_EQ(gridcell(g, 0, 0), "t");
    EXPECT_EQ(gridcell(g, 3, 0), "S");
    EXPECT_EQ(gridcell(g, 0, 1), "0");
    EXPECT_EQ(gridcell(g, 1, 1), "1");
    EXPECT_EQ(gridcell(g, 0, 4), "5");
    EXPECT_EQ(gridcell(g, 1, 4), "0.3");
    EXPECT_EQ(gridcell(g, 2, 3), "4");
    EXPECT_EQ(gridcell(g, 3, 3), "0.25");  // 0.75 * 1/3
    EXPECT_EQ(gridcell(g, 2, 4), "");

    // Plot: one polyline per group, the first through the steps and a flat
    // tail to the last censored time; a legend of the time columns.
    grcontextP gc = w->PaintBox1->grc();
    ASSERT_NE(gc, nullptr);
    EXPECT_TRUE(gc->legend);
    EXPECT_EQ(gc->legendstringlist, QStringList({"Time A", "Time B"}));
    EXPECT_EQ(gc->xlabeltext, "Time");
    EXPECT_EQ(gc->ylabeltext, "Survival probability");
    std::vector<const grobject*> lines;
    for (const grobject& o : gc->grobjects)
        if (o.otyp == otype::Polyline) lines.push_back(&o);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(*lines[0]->pointlistx, (std::vector<double>{0, 2, 2, 3, 3, 5, 5, 8}));
    const std::vector<double> ys = *lines[0]->pointlisty;
    const double ey[] = {1, 1, 0.8, 0.8, 0.6, 0.6, 0.3, 0.3};
    ASSERT_EQ(ys.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(ys[i], ey[i], 1e-15);
    EXPECT_EQ(gc->legendcolors[1], 0xFF1B9E77u);
    EXPECT_EQ(lines[1]->Color, 0xFFD95F02u);

    // Censoring marks: a short vertical line at each censored time, at the
    // level of its step (3 at S = 0.6, 8 at the last level 0.3, 6 at 0.25).
    w->censorCheck->setChecked(true);
    gc = w->PaintBox1->grc();
    std::vector<std::pair<double, double>> marks;
    for (const grobject& o : gc->grobjects)
        if (o.otyp == otype::Line) marks.push_back({o.x1, (o.y1 + o.y2) / 2});
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].first, 3);
    EXPECT_NEAR(marks[0].second, 0.6, 1e-12);
    EXPECT_EQ(marks[1].first, 8);
    EXPECT_NEAR(marks[1].second, 0.3, 1e-12);
    EXPECT_NEAR(marks[2].second, 0.25, 1e-12);
    EXPECT_TRUE(gc->legend);  // kept through the redraw

    // Copy: the report as plain text on the tests page.
    w->TabControl1->setCurrentIndex(2);
    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Time A\r\nAverage time:\t4.2\t"));
    w->close();
}

TEST_F(SurvivalWindow, GroupWithoutUsablePairIsRefused) {
    fillColumn(sheet(), 4, {"1", "?", "3"});
    fillColumn(sheet(), 5, {"?", "1", "?"});
    sheet().selectRange(4, 3, 5, 5);
    auto* w = openform<TsurvivalForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Error in input data for group 1"}));
    EXPECT_FALSE(w->isVisible());
    w->close();
}

// A censor code is 1 (event) or 0 (censored): any other number (a
// measurement selected by mistake) kept its subject at risk for ever and
// drew a flat line at 1 without a word; a negative time ended in "Error in
// input data for group 1". Both are refused before the window opens,
// naming the first such pair by its row as the sheet shows it (its name, or
// its number where the name cell is empty) and its column. A pair with a
// missing time or code takes no part, and is not checked. A group column is
// not read: when the columns left do not pair up, the message says so.
TEST_F(SurvivalWindow, CodesOtherThanZeroOrOneNegativeTimesAndGroupColumnsAreNamed) {
    const struct {
        const char* what;
        std::vector<std::string> names, times, codes, times2, codes2;
        bool group;      // a group column selected after the data columns
        const char* message;  // empty: the window opens
    } cases[] = {
        {"a measurement as the code", {}, {"2", "3", "5"}, {"1", "1.79", "0"}, {}, {}, false,
         "Censor codes must be 0 or 1 (row 2, column Event)"},
        {"code 2, named rows", {"Taxon 1", "Taxon 2", "Taxon 3"}, {"2", "3", "5"}, {"1", "0", "2"}, {}, {}, false,
         "Censor codes must be 0 or 1 (row Taxon 3, column Event)"},
        {"a negative time", {"Taxon 1", "Taxon 2", "Taxon 3"}, {"2", "-1", "5"}, {"1", "1", "0"}, {}, {}, false,
         "Times must not be negative (row Taxon 2, column Time)"},
        {"in the second group", {}, {"2", "3", "5"}, {"1", "1", "0"}, {"4", "6", "-0.5"}, {"1", "0", "1"}, false,
         "Times must not be negative (row 3, column Time B)"},
        {"a negative time beside a missing code", {}, {"2", "-1", "5", "4"}, {"1", "?", "0", "1"}, {}, {}, false, ""},
        {"a time and a group column", {}, {"2", "3", "5"}, {}, {}, {}, true,
         "Even number of columns must be selected (the group column is not read)"},
        {"a pair and a group column", {}, {"2", "3", "5"}, {"1", "1", "0"}, {}, {}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSheet& s = sheet();
        for (int row = 1; row < 10; ++row)
            for (int col = row < 3 ? 4 : 3; col <= 8; ++col) s.setCell(col, row, "");
        // Data columns from grid column 4 on, the group column after them.
        int col = 4;
        auto column = [&](const char* name, const std::vector<std::string>& cells) {
            if (cells.empty()) return;
            s.setCell(col, 2, name);
            fillColumn(s, col++, cells);
        };
        column("Time", c.times);
        column("Event", c.codes);
        column("Time B", c.times2);
        column("Event B", c.codes2);
        if (c.group) {
            s.setCell(col, 1, "Group");
            s.setCell(col, 2, "Clade");
            fillColumn(s, col++, {"A", "A", "B"});
        }
        fillColumn(s, 3, c.names);
        s.selectRange(4, 3, col - 1, 2 + static_cast<int>(c.times.size()));
        dialogs().clear();
        auto* w = openform<TsurvivalForm>(form.get());
        w->execute();
        if (*c.message) {
            EXPECT_EQ(dialogs().texts(), QStringList({c.message}));
            EXPECT_FALSE(w->isVisible());
        } else {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->curves().size(), 1u);
        }
        w->close();
    }
}

// A survival probability is drawn against its whole scale from 0 to 1 and
// times from 0, whatever the curve: one that never falls (no events) once
// stood in the middle of an axis from 0.9 to 1.1, a censoring mark at a
// survival of 1 lifted the axis to 1.02, and events all at time 0 opened
// the time axis to -1. The axes tick from those bounds; the range reaches
// a narrow strip beyond them without ticks, since a curve held at 1 (or
// fallen to 0) was drawn on the frame's line and could not be told from it.
TEST_F(SurvivalWindow, AxesKeepToProbabilitiesAndTimesFromZero) {
    const struct {
        std::vector<std::string> times, events;
        const char* why;
    } cases[] = {
        {{"2", "4", "6", "9"}, {"0", "0", "0", "0"}, "no events"},
        {{"1", "2", "5", "5", "5"}, {"0", "0", "1", "1", "1"}, "all events at one time after censoring"},
        {{"5", "5", "5", "5"}, {"1", "1", "1", "1"}, "all events at one time"},
        {{"0", "0", "0"}, {"1", "1", "1"}, "all events at time 0"},
    };
    auto clearsheet = [this] {
        for (int c = 4; c <= 7; ++c)
            for (int r = 3; r < 12; ++r) sheet().setCell(c, r, "");
    };
    for (const auto& c : cases)
        for (const bool marks : {false, true}) {
            TSheet& s = sheet();
            clearsheet();
            fillColumn(s, 4, c.times);
            fillColumn(s, 5, c.events);
            s.selectRange(4, 3, 5, 2 + static_cast<int>(c.times.size()));
            auto* w = openform<TsurvivalForm>(form.get());
            w->censorCheck->setChecked(marks);
            w->execute();
            ASSERT_TRUE(dialogs().requests.empty()) << c.why << ": " << dialogs().texts().join("|").toStdString();
            const grcontext& g = *w->PaintBox1->grc();
            EXPECT_EQ(tickspan(g, false), std::pair(0.0, 1.0)) << c.why << " marks " << marks;
            EXPECT_LT(g.yscalestart, 0) << c.why << " marks " << marks;
            EXPECT_GT(g.yscaleend, 1) << c.why << " marks " << marks;
            EXPECT_EQ(tickspan(g, true).first, 0) << c.why << " marks " << marks;
            EXPECT_LT(g.xscalestart, 0) << c.why << " marks " << marks;
            EXPECT_GT(g.xscaleend, 0) << c.why << " marks " << marks;
            w->close();
        }

    // Drawn: a group that never falls and one that falls to 0, at the
    // window's own size and smaller. Each curve keeps clear of the frame's
    // line (half a pixel wide) by some pixels beside its own half stroke,
    // the probabilities are numbered from 0 to 1 with 1 on top, and the
    // times from 0.
    TSheet& s = sheet();
    clearsheet();
    fillColumn(s, 4, {"2", "4", "6", "9", "12"});
    fillColumn(s, 5, {"0", "0", "0", "0", "0"});
    fillColumn(s, 6, {"1", "3", "5", "8", "10"});
    fillColumn(s, 7, {"1", "1", "1", "1", "1"});
    s.selectRange(4, 3, 7, 7);
    auto* w = openform<TsurvivalForm>(form.get());
    w->censorCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const QSize own = w->size();
    for (const QSize size : {own, own * 0.6}) {
        test::resizewindow(w, size);
        grcontext& g = *w->PaintBox1->grc();
        ASSERT_TRUE(test::renderrecorded(g)) << size.width();
        const QRectF plot = test::figure::plotrect(g);
        int curves = 0;
        for (const grmarkbox& m : g.drawnmarks) {
            if (m.guide || m.legendentry != 0 || m.kind != grmarkkind::Polyline) continue;
            ++curves;
            const double half = m.stroke / 2 + 0.5;
            EXPECT_GE(m.box.top() - plot.top() - half, 2) << size.width() << ": a curve at 1 on the frame";
            EXPECT_GE(plot.bottom() - m.box.bottom() - half, 2) << size.width() << ": a curve at 0 on the axis";
        }
        EXPECT_EQ(curves, 2) << size.width();
        // Tick labels left of the plot number the probabilities, those
        // under it the times: (place along the axis, value).
        std::vector<std::pair<double, double>> probabilities, times;
        for (const grtextbox& t : g.drawntexts) {
            if (t.role != grtextrole::Axis || !test::figure::number(t.text)) continue;
            if (t.box.right() <= plot.left()) probabilities.emplace_back(t.box.center().y(), t.text.toDouble());
            if (t.box.top() >= plot.bottom()) times.emplace_back(t.box.center().x(), t.text.toDouble());
        }
        ASSERT_FALSE(probabilities.empty()) << size.width();
        ASSERT_FALSE(times.empty()) << size.width();
        std::sort(probabilities.begin(), probabilities.end());
        std::sort(times.begin(), times.end());
        for (const auto& [at, p] : probabilities) {
            EXPECT_GE(p, 0) << size.width() << ": a probability below 0 on the axis";
            EXPECT_LE(p, 1) << size.width() << ": a probability above 1 on the axis";
        }
        EXPECT_EQ(probabilities.front().second, 1) << size.width() << ": the top tick";
        for (const auto& [at, t] : times) EXPECT_GE(t, 0) << size.width() << ": a time before 0 on the axis";
        EXPECT_EQ(times.front().second, 0) << size.width() << ": the first time";
    }
    w->close();
}
