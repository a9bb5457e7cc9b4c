// Confidence intervals on stratigraphic ranges: the Strauss-Sadler whole-range
// equation against R's uniroot, the report texts of both methods, the
// distribution-free rank rule against R's pbinom up to 5000 gaps, and the
// two windows driven headless.
#include <QLineEdit>
#include <algorithm>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include "analyses/stratigraphy/rangeconfUnit.h"
#include "analyses/stratigraphy/rangefreeUnit.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "plotsfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

const NumFormat period = [](double v, int precision) { return myfloat(v, precision, 2, 1); };

// The report's lines.
QStringList lines(const QString& report) { return report.split("<br>"); }

}  // namespace

// R: uniroot(function(a) 1-2*(1+a)^-(H-1)+(1+2*a)^-(H-1)-C, c(0, U), tol = 1e-12)$root
// with U = 7, 29, 150 for C = 0.8, 0.95, 0.99.
TEST(RangeConfidence, WholeRangeRootAgainstR) {
    struct {
        int H;
        double C, U, alpha;
    } const cases[] = {{2, 0.80, 7, 6.3166247904},    {2, 0.95, 29, 28.8295233118}, {2, 0.99, 150, 148.8325884507},
                       {5, 0.80, 7, 0.7206917295},    {5, 0.95, 29, 1.4647272996},  {5, 0.99, 150, 2.7070192687},
                       {50, 0.80, 7, 0.0468225230},   {50, 0.95, 29, 0.0778252966}, {50, 0.99, 150, 0.1140954884}};
    for (const auto& c : cases) EXPECT_NEAR(rangeconf::rtbis(0, c.U, 0.00005, c.H, c.C), c.alpha, 5e-5) << c.H << " " << c.C;
    // No sign change in the bracket: 0.
    EXPECT_EQ(rangeconf::rtbis(1, 2, 0.00005, 5, 0.5), 0);
}

// The initial values: 5 horizons at 0 and 1 give (1 - 0.2^(-1/4), 0) for the
// oldest end and (-0.72068, 1.7207) for the whole range at 80 %; Solow's
// 0, 1, 4, 5 give (-4, 0) and (5, 9). Reversed scales mirror the intervals.
TEST(RangeConfidence, ReportsOfBothMethods) {
    const QStringList s = lines(straussreport("5", "0", "1", period));
    ASSERT_EQ(s.size(), 15);
    EXPECT_EQ(s[0], "<b>Oldest occurrence</b>");
    EXPECT_EQ(s[1], "80% conf: (-0.49535, 0)");
    EXPECT_EQ(s[3], "99% conf: (-2.1623, 0)");  // 0.01^(-1/4) - 1 = 2.16228
    EXPECT_EQ(s[4], "");
    EXPECT_EQ(s[5], "<b>Youngest occurrence</b>");
    EXPECT_EQ(s[6], "80% conf: (1, 1.4953)");
    EXPECT_EQ(s[10], "<b>Total range:</b>");
    EXPECT_EQ(s[11], "80% conf: (-0.72068, 1.7207)");
    EXPECT_EQ(s[13], "99% conf: (-2.707, 3.707)");  // alpha = 2.7070192687 (R, above)
    EXPECT_EQ(s[14], "");
    // Ages: the oldest datum is the larger number; the oldest end extends upwards.
    EXPECT_EQ(lines(straussreport("5", "1", "0", period))[1], "80% conf: (1.4953, 1)");

    const QStringList o = lines(solowreport("0", "1", "4", "5", period));
    ASSERT_EQ(o.size(), 10);
    EXPECT_EQ(o[1], "80% conf: (-4, 0)");
    EXPECT_EQ(o[2], "95% conf: (-19, 0)");
    EXPECT_EQ(o[3], "99% conf: (-99, 0)");
    EXPECT_EQ(o[4], "");
    EXPECT_EQ(o[6], "80% conf: (5, 9)");
    EXPECT_EQ(lines(solowreport("5", "4", "1", "0", period))[1], "80% conf: (9, 5)");

    // Bad input: the first failing box's line and nothing else.
    for (const char* h : {"1", "0", "x", "2.5"})
        EXPECT_EQ(straussreport(h, "0", "1", period), "Invalid value for number of horizons<br>") << h;
    EXPECT_EQ(straussreport("5", "a", "b", period), "Invalid value for oldest occurrence date<br>");
    EXPECT_EQ(straussreport("5", "0", "", period), "Invalid value for youngest occurrence date<br>");
    EXPECT_EQ(solowreport("0", "?", "4", "5", period), "Invalid value for second oldest occurrence date<br>");
    EXPECT_EQ(solowreport("0", "1", "4", "", period), "Invalid value for youngest occurrence date<br>");
}

TEST_F(PlotFixture, RangeConfidenceWindowReportsWithoutDialogs) {
    setLocaleDecimalSeparator('.');
    auto* w = open<TrangeconfForm>();
    w->execute();
    EXPECT_EQ(w->windowTitle(), "Confidence interval on stratigraphic range");
    w->computeButton->click();
    EXPECT_EQ(lines(w->strauss_HTMLText->report())[1], "80% conf: (-0.49535, 0)");
    w->NEdit->setText("1");
    w->computeButton->click();
    EXPECT_EQ(w->strauss_HTMLText->report(), "Invalid value for number of horizons<br>");
    w->computeButton2->click();
    EXPECT_EQ(lines(w->solow_HTMLText->report())[6], "80% conf: (5, 9)");
    EXPECT_TRUE(dialogs().texts().isEmpty());
    setLocaleDecimalSeparator('\0');
}

// R: the largest i with pbinom(i, N, C) < 0.025 (-1 when none) and the
// smallest with pbinom(i, N, C) > 0.975. The plain product of the binomial
// coefficient and the powers overflows beyond about 1000 gaps.
TEST(RangeFreeRanks, AgainstPbinom) {
    struct {
        int N;
        double C;
        int xlow, xup;
    } const cases[] = {{5, 0.50, -1, 5},         {5, 0.80, 1, 5},          {5, 0.95, 3, 5},
                       {10, 0.50, 1, 8},         {10, 0.80, 4, 10},        {10, 0.95, 7, 10},
                       {100, 0.50, 39, 60},      {100, 0.80, 71, 88},      {100, 0.95, 89, 99},
                       {1000, 0.50, 468, 531},   {1000, 0.80, 774, 824},   {1000, 0.95, 935, 963},
                       {5000, 0.50, 2430, 2569}, {5000, 0.80, 3943, 4055}, {5000, 0.95, 4718, 4780},
                       // Columns of 200,000 levels: F <- pbinom(0:N, N, C).
                       {199999, 0.50, 99560, 100438},  {199999, 0.80, 159647, 160350},
                       {199999, 0.95, 189807, 190190}};
    for (const auto& c : cases) {
        int lo, up;
        rangefree::computeranks(c.C, 0.025, c.N, lo, up);
        EXPECT_EQ(lo, c.xlow) << c.N << " " << c.C;
        EXPECT_EQ(up, c.xup) << c.N << " " << c.C;
    }
}

namespace {

class RangeFreeWindow : public PlotFixture {
protected:
    void SetUp() override {
        PlotFixture::SetUp();
        setLocaleDecimalSeparator('.');
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
};

}  // namespace

// Six levels (5 gaps) and eleven levels (10 gaps, sorted 1..10 after the
// levels are put in order; a missing cell skipped).
TEST_F(RangeFreeWindow, TableAndPlot) {
    column(4, "six", {"0", "1", "3", "6", "10", "15"});
    // Levels 0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55 in another order: gaps 1..10.
    column(5, "eleven", {"55", "0", "?", "3", "1", "10", "6", "21", "15", "36", "28", "45"});
    select(4, 5, 12);
    auto* w = open<TrangefreeForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->TabControl1->tabText(0), "Numbers");
    EXPECT_EQ(w->TabControl1->tabText(1), "Plot");
    const QTableWidget* g = w->rangeGrid;
    ASSERT_EQ(g->columnCount(), 4);
    ASSERT_EQ(g->rowCount(), 13);
    EXPECT_EQ(gridcell(g, 0, 1), "C=0.5");
    EXPECT_EQ(gridcell(g, 0, 5), "C=0.8");
    EXPECT_EQ(gridcell(g, 0, 9), "C=0.95");
    EXPECT_EQ(gridcell(g, 1, 12), "Upper bound");
    EXPECT_EQ(gridcell(g, 2, 0), "six");
    // Six levels: C = 0.5 no bound either side; 0.8 lower rank 2; 0.95 rank 4.
    const char* six[12] = {"*", "*", "0", "*", "2", "*", "2", "*", "4", "*", "4", "*"};
    const char* eleven[12] = {"2", "9", "2", "9", "5", "*", "5", "*", "8", "*", "8", "*"};
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(gridcell(g, 2, row), six[row - 1]) << row;
        EXPECT_EQ(gridcell(g, 3, row), eleven[row - 1]) << row;
    }

    // C = 0.5: the eleven-level column has bounds 2 and 9: ticks at
    // 0 - 2, 55 + 2, 0 - 9, 55 + 9 and two stems; the six-level column has
    // no upper bound and a lower bound 0: two ticks and two empty stems.
    const grcontext& pg = *w->grc();
    EXPECT_EQ(count(pg, otype::Dot), 17);
    EXPECT_EQ(count(pg, otype::Line), 4 + 6);
    EXPECT_EQ(pg.xscalestart, 0);
    EXPECT_EQ(pg.xscaleend, 3);
    EXPECT_EQ(pg.xlabelstringlist, QStringList({"six", "eleven"}));
    double lowest = 0;
    for (const grobject* o : objects(pg, otype::Line)) lowest = std::min({lowest, o->y1, o->y2});
    EXPECT_EQ(lowest, -9);
    w->Radio95->setChecked(true);
    // C = 0.95: open upper bounds everywhere: stubs reach 1.5 times the lower bound.
    lowest = 0;
    for (const grobject* o : objects(*w->grc(), otype::Line)) lowest = std::min({lowest, o->y1, o->y2});
    EXPECT_EQ(lowest, -12);  // eleven: lower bound g[8] = 8, stub to -1.5 x 8
    EXPECT_EQ(gridcell(g, 3, 9), "8");  // the table did not change

    // A column of five levels is refused; the window keeps what it showed.
    column(6, "five", {"1", "2", "3", "4", "5"});
    select(4, 6, 12);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 6 levels must be given in each column"});
    EXPECT_EQ(w->rangeGrid->columnCount(), 4);
    w->Radio50->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Dot), 17);
}

// Levels found in several samples: one dot per level, at every level there
// is (2, 3, 5, 9, 14, 20 and 27 among twelve samples).
TEST_F(RangeFreeWindow, RepeatedLevelsAreOneDotEach) {
    column(4, "repeated", {"9", "2", "3", "9", "5", "27", "2", "14", "20", "3", "27", "9"});
    select(4, 4, 15);
    auto* w = open<TrangefreeForm>();
    w->execute();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    std::vector<double> dots;
    for (const grobject* o : objects(*w->grc(), otype::Dot)) dots.push_back(o->y1);
    std::sort(dots.begin(), dots.end());
    EXPECT_EQ(dots, (std::vector<double>{2, 3, 5, 9, 14, 20, 27}));
}
