// Radiocarbon calibration: the compiled-in curves (row counts, end rows,
// checksums), the curve lookups, calibrations against an independent NumPy
// calibration, and the window's options, scales and messages.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>
#include <random>

#include "analyses/stratigraphy/radiocarbonUnit.h"
#include "graph/grpaintbox.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "plotsfixture.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

// Sums computed from the first three columns of the published files with
// Python: sum of each column, and sum of (row index from 0) x 14C age.
TEST(RadiocarbonCurves, CompiledInAsPublished) {
    struct {
        Tc14curve curve;
        std::size_t rows;
        Tcurverow first, last;
        double sums[3], weighted;
    } const cases[] = {
        {Tc14curve::intcal20, 9501, {55000, 50100, 1024}, {0, 199, 11}, {112527500, 100142442, 488502}, 199312335533.0},
        {Tc14curve::marine20, 5501, {55000, 50788, 991}, {0, 603, 60}, {151277500, 138932828, 759105}, 251005912080.0}};
    for (const auto& c : cases) {
        const std::vector<Tcurverow>& t = calibrationcurve(c.curve);
        ASSERT_EQ(t.size(), c.rows);
        EXPECT_EQ(t.front().cal, c.first.cal);
        EXPECT_EQ(t.front().c14, c.first.c14);
        EXPECT_EQ(t.front().sigma, c.first.sigma);
        EXPECT_EQ(t.back().cal, c.last.cal);
        EXPECT_EQ(t.back().c14, c.last.c14);
        EXPECT_EQ(t.back().sigma, c.last.sigma);
        double s[3] = {0, 0, 0}, w = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            s[0] += t[i].cal;
            s[1] += t[i].c14;
            s[2] += t[i].sigma;
            w += static_cast<double>(i) * t[i].c14;
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s[k], c.sums[k]);
        EXPECT_EQ(w, c.weighted);
    }
}

// The bisection finds the row of the scan from the old end: checked on
// every whole year and on points between rows, inside and beyond the curve.
TEST(RadiocarbonCurves, LookupsAsTheScan) {
    const std::vector<Tcurverow>& t = calibrationcurve(Tc14curve::intcal20);
    const int last = static_cast<int>(t.size()) - 1;
    auto scan = [&](double T, double& cs) {
        int i = 1;
        while (i < last && t[static_cast<std::size_t>(i)].cal > T) ++i;
        const Tcurverow &a = t[static_cast<std::size_t>(i) - 1], &b = t[static_cast<std::size_t>(i)];
        cs = a.sigma + (T - a.cal) / (b.cal - a.cal) * (b.sigma - a.sigma);
        return a.c14 + (T - a.cal) / (b.cal - a.cal) * (b.c14 - a.c14);
    };
    for (double T = -30; T <= 55030; T += 0.75) {
        double c1, c2;
        ASSERT_EQ(radiocarbon::g(t, T, c1), scan(T, c2)) << T;
        ASSERT_EQ(c1, c2) << T;
    }
    // At or below the age at 0 cal BP the answer is 0; where the curve
    // takes an age more than once the oldest crossing is taken: the curve
    // lies above that age at every older year.
    EXPECT_EQ(radiocarbon::h(t, 199), 0);
    EXPECT_EQ(radiocarbon::h(t, 150), 0);
    double cs;
    const double cal = radiocarbon::h(t, 3000);
    EXPECT_NEAR(radiocarbon::g(t, cal, cs), 3000, 1e-6);
    for (double k = cal + 1; k < 55000; k += 1) ASSERT_GT(radiocarbon::g(t, k, cs), 3000 - 1e-9) << k;
}

// The walk along a distribution's years finds the rows bisection finds:
// runs of whole years older and younger from random starts, steps that
// cross many rows, and ages beyond both ends of each curve.
TEST(RadiocarbonCurves, TheWalkGivesTheLookupsOfBisection) {
    std::mt19937 gen(11);
    for (Tc14curve which : {Tc14curve::intcal20, Tc14curve::marine20}) {
        const std::vector<Tcurverow>& t = calibrationcurve(which);
        std::uniform_real_distribution<double> start(-100, 55100), jump(-3000, 3000);
        for (int run = 0; run < 40; ++run) {
            radiocarbon::Tcurvewalk walk(t);
            double T = start(gen);
            const double step = run % 4 == 0 ? jump(gen) : run % 2 ? 1 : -1.25;
            for (int k = 0; k < 400; ++k, T += step) {
                double c1, c2;
                ASSERT_EQ(walk.g(T, c1), radiocarbon::g(t, T, c2)) << T;
                ASSERT_EQ(c1, c2) << T;
            }
        }
    }
}

namespace {

// NumPy calibration (tmp script c14ref.py): numpy.interp of the curve over
// the calendar window of whole years k0..k1 (k0 = 0 below 300), normal
// density, mode, median and percentile limits in cal BP, and the level-set
// intervals (start, first year after, share) from the exact 95 % level.
struct reference {
    double age, error, dR, sdR;
    Tc14curve curve;
    double mode, median, lo, hi;
    std::vector<Tc14range> runs;  // largest first
};
const reference references[] = {
    {250, 30, 0, 0, Tc14curve::intcal20, 299, 295, 7, 420,
     {{270, 322, 52.983045821389574}, {151, 188, 21.99233967265515}, {376, 428, 15.454081440088714}}},
    {3000, 30, 0, 0, Tc14curve::intcal20, 3205, 3188, 3078, 3321,
     {{3103, 3254, 77.63176573532327}, {3294, 3330, 9.433116057184055}, {3074, 3099, 7.9871511129199115}}},
    {12000, 50, 0, 0, Tc14curve::intcal20, 13806, 13907, 13785, 14028, {{13789, 14032, 95.089595037353}}},
    {45000, 500, 0, 0, Tc14curve::intcal20, 47105, 47280, 46174, 48410, {{46119, 48339, 95.00818722048416}}},
    {3000, 30, 100, 30, Tc14curve::marine20, 2482, 2491, 2328, 2676, {{2330, 2679, 95.04658365893272}}}};

}  // namespace

TEST(RadiocarbonCalibration, AgainstNumpy) {
    for (const reference& r : references) {
        SCOPED_TRACE(r.age);
        const Tc14sample s = calibratesample(calibrationcurve(r.curve), r.age, r.error, r.dR, r.sdR, Tc14scale::bp1950);
        ASSERT_TRUE(s.valid);
        EXPECT_EQ(shownvalue(s.mode, Tc14scale::bp1950), r.mode);
        EXPECT_EQ(shownvalue(s.median, Tc14scale::bp1950), r.median);
        EXPECT_NEAR(shownvalue(s.lo, Tc14scale::bp1950), r.lo, 1);
        EXPECT_NEAR(shownvalue(s.hi, Tc14scale::bp1950), r.hi, 1);
        for (std::size_t k = 0; k < r.runs.size(); ++k) {
            ASSERT_GE(s.largest[k], 0);
            const Tc14range& got = s.ranges[static_cast<std::size_t>(s.largest[k])];
            EXPECT_NEAR(-got.start, r.runs[k].start, 1);
            EXPECT_NEAR(-got.end, r.runs[k].end, 1);
            EXPECT_NEAR(got.share, r.runs[k].share, 0.2);
        }
    }
    // Beyond the curve: no density, no result.
    EXPECT_FALSE(calibratesample(calibrationcurve(Tc14curve::intcal20), 80000, 100, 0, 0, Tc14scale::bp1950).valid);
}

// Young marine ages, whose curve error (60 years at 0 cal BP) is several
// times their own: the density over every year of the curve, with no window
// (tests/data/radiocarbon_reference.py), is the one the window keeps.
TEST(RadiocarbonCalibration, AgainstDirectCalibration) {
    struct Case {
        double age, error, dR, sdR;
        Tc14curve curve;
        double mode, median, lo, hi;  // cal BP
    };
    // /usr/bin/python3 tests/data/radiocarbon_reference.py
    const Case cases[] = {
        {500, 20, 0, 0, Tc14curve::marine20, 30, 42, 3, 144},
        {150, 20, 0, 0, Tc14curve::marine20, 40, 38, 7, 95},
        {700, 25, -50, 40, Tc14curve::marine20, 210, 203, 31, 384},
        {250, 30, 0, 0, Tc14curve::intcal20, 299, 295, 7, 420},
        {3000, 30, 0, 0, Tc14curve::intcal20, 3205, 3188, 3078, 3321},
        {12000, 50, 0, 0, Tc14curve::intcal20, 13806, 13907, 13785, 14028},
        {3000, 30, 100, 30, Tc14curve::marine20, 2482, 2491, 2328, 2676},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.age << " +- " << c.error);
        for (Tc14scale scale : {Tc14scale::bp1950, Tc14scale::bp2000, Tc14scale::ce}) {
            const Tc14sample s = calibratesample(calibrationcurve(c.curve), c.age, c.error, c.dR, c.sdR, scale);
            ASSERT_TRUE(s.valid);
            EXPECT_EQ(s.status, Tc14status::calibrated);
            // x of a year k: -k (BP 1950), -k - 50 (BP 2000), 1950 - k (CE).
            const double offset = scale == Tc14scale::ce ? 1950 : scale == Tc14scale::bp2000 ? -50 : 0;
            EXPECT_EQ(s.mode, offset - c.mode);
            EXPECT_EQ(s.median, offset - c.median);
            EXPECT_EQ(s.lo, offset - c.lo);
            EXPECT_EQ(s.hi, offset - c.hi);
            // The cells: the lower limit the smaller number in every scale.
            const auto [low, high] = shownrange(s.lo, s.hi, scale);
            EXPECT_LT(low, high);
            EXPECT_EQ(scale == Tc14scale::ce ? high : low, shownvalue(offset - c.lo, scale));
        }
    }
    // Beyond the curve, and too large to compute with.
    const std::vector<Tcurverow>& intcal = calibrationcurve(Tc14curve::intcal20);
    EXPECT_EQ(calibratesample(intcal, 80000, 100, 0, 0, Tc14scale::bp1950).status, Tc14status::outside);
    EXPECT_EQ(calibratesample(intcal, -5000, 30, 0, 0, Tc14scale::bp1950).status, Tc14status::outside);
    EXPECT_EQ(calibratesample(intcal, 1e308, 30, 0, 0, Tc14scale::bp1950).status, Tc14status::toolarge);
    EXPECT_EQ(calibratesample(intcal, 3000, 1e308, 0, 0, Tc14scale::bp1950).status, Tc14status::toolarge);
}

// The parts of a date beyond the young and the old end of the curve, past
// the youngest and oldest radiocarbon ages it takes over the calibrated
// years 1..54950 cal BP (IntCal20 95 +- 10 at 48 cal BP and 50193 +- 568 at
// 53060; Marine20 603 +- 61 at 10 and 50740 +- 987 at 54950, with equal
// ages the larger error). R, with y and o those rows of the curve's csv:
// pnorm(y$c14, a, sqrt(s^2 + y$sigma^2)) and pnorm(o$c14, a, sqrt(s^2 +
// o$sigma^2), lower.tail = FALSE).
TEST(RadiocarbonCalibration, PartBeyondTheCurve) {
    const Tc14reach intcal = curvereach(calibrationcurve(Tc14curve::intcal20));
    EXPECT_EQ(intcal.young.c14, 95);
    EXPECT_EQ(intcal.young.sigma, 10);
    EXPECT_EQ(intcal.old.cal, 53060);
    const Tc14reach marine = curvereach(calibrationcurve(Tc14curve::marine20));
    EXPECT_EQ(marine.young.sigma, 61);
    EXPECT_EQ(marine.old.cal, 54950);
    struct Case {
        double a, s;
        Tc14curve curve;
        double young, old;
    };
    const Case cases[] = {
        {60000, 1000, Tc14curve::intcal20, 0, 1},
        {54000, 900, Tc14curve::intcal20, 0, 0.99982633513286934},
        {50193, 500, Tc14curve::intcal20, 0, 0.5},
        {48000, 300, Tc14curve::intcal20, 0, 0.00032010252762508995},
        {52000, 400, Tc14curve::marine20, 0, 0.88162074899250231},
        // Younger than the young end: on Marine20 all of 150 +- 20, on
        // IntCal20, which reaches down to 95, only its tail.
        {150, 20, Tc14curve::marine20, 0.99999999999914702, 0},
        {150, 20, Tc14curve::intcal20, 0.0069531484476730377, 0},
        {60, 15, Tc14curve::intcal20, 0.97389818232934267, 0},
        {603, 30, Tc14curve::marine20, 0.5, 0},
        {12000, 50, Tc14curve::intcal20, 0, 0},
    };
    for (const Case& c : cases) {
        const Tc14beyond b = beyondcurve(calibrationcurve(c.curve), c.a, c.s);
        EXPECT_NEAR(b.young, c.young, 1e-12) << c.a << " +- " << c.s;
        EXPECT_NEAR(b.old, c.old, 1e-12) << c.a << " +- " << c.s;
    }
    // The calibration keeps them with the sample, after the reservoir
    // correction (52100 - 100 with 400 and 0 combined; 250 - 100 with 20
    // and 0), although the young date still has years to show.
    const Tc14sample old = calibratesample(calibrationcurve(Tc14curve::marine20), 52100, 400, 100, 0, Tc14scale::bp1950);
    ASSERT_TRUE(old.valid);
    EXPECT_NEAR(old.beyondold, 0.88162074899250231, 1e-12);
    const Tc14sample young = calibratesample(calibrationcurve(Tc14curve::marine20), 250, 20, 100, 0, Tc14scale::bp1950);
    ASSERT_TRUE(young.valid);
    EXPECT_NEAR(young.beyondyoung, 0.99999999999914702, 1e-12);
    EXPECT_EQ(young.beyondold, 0);
}

namespace {

class RadiocarbonWindow : public PlotFixture {
protected:
    void SetUp() override {
        PlotFixture::SetUp();
        setLocaleDecimalSeparator('.');
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }
    TradiocarbonForm* run(const std::vector<std::string>& ages, const std::vector<std::string>& errors) {
        column(4, "Age", ages);
        column(5, "Sigma", errors);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < ages.size(); ++i) names.push_back("S" + std::to_string(i + 1));
        rownames(names);
        select(4, 5, static_cast<int>(ages.size()));
        auto* w = open<TradiocarbonForm>();
        w->execute();
        stelk::test::waitidle(w);
        return w;
    }
    // Recompute, and the wait for its run on the pool.
    static void recompute(TradiocarbonForm* w) {
        w->computeButton->click();
        stelk::test::waitidle(w);
    }
    static QString cell(const TradiocarbonForm* w, int c, int r) { return gridcell(w->TMSFNCGrid1, c, r); }
};

}  // namespace

TEST_F(RadiocarbonWindow, TableGraphAndScales) {
    TradiocarbonForm* w = run({"3000", "12000", "80000"}, {"30", "50", "100"});
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->deltaREdit->isEnabled());
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 6);
    EXPECT_EQ(cell(w, 4, 0), "95% CI low");
    EXPECT_EQ(cell(w, 1, 1), "3000");
    EXPECT_EQ(cell(w, 2, 1), "3205");
    EXPECT_EQ(cell(w, 3, 1), "3188");
    EXPECT_EQ(cell(w, 3, 2), "13907");
    // The age beyond the curve: its name and age, and why it has no results.
    EXPECT_EQ(cell(w, 1, 3), "80000");
    EXPECT_EQ(cell(w, 2, 3), "Outside the curve");
    EXPECT_EQ(cell(w, 3, 3), "");
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_TRUE(g.title.startsWith("IntCal20 ("));
    EXPECT_TRUE(w->refText->report().contains("Radiocarbon</i> 62(4)"));
    EXPECT_EQ(g.xlabeltext, "cal BP 1950");
    EXPECT_TRUE(g.absolutex);
    EXPECT_EQ(count(g, otype::Polyline), 2);
    EXPECT_EQ(g.N, 3);
    EXPECT_EQ(g.yscalestart, 0.8 - 3);
    EXPECT_LE(g.xscaleend, 0);

    // BP 2000 adds 50 years; CE is 1950 minus BP.
    w->bp2kRadio->setChecked(true);
    recompute(w);
    EXPECT_EQ(cell(w, 2, 1), "3255");
    EXPECT_EQ(cell(w, 3, 1), "3238");
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "cal BP 2000");
    w->bceRadio->setChecked(true);
    recompute(w);
    EXPECT_EQ(cell(w, 2, 1), "-1255");
    EXPECT_EQ(cell(w, 3, 1), "-1238");
    // The old end is the lower year: 1950 - 3321 to 1950 - 3078.
    EXPECT_EQ(cell(w, 4, 1), "-1371");
    EXPECT_EQ(cell(w, 5, 1), "-1128");
    EXPECT_FALSE(w->PaintBox1->grc()->absolutex);
    w->levelsetRadio->setChecked(true);
    recompute(w);
    for (int r = 1; r <= 2; ++r)
        for (int c = 4; c <= 10; c += 3)
            if (!cell(w, c, r).isEmpty()) {
                EXPECT_LT(cell(w, c, r).toDouble(), cell(w, c + 1, r).toDouble()) << r << c;
            }
    w->percentileRadio->setChecked(true);

    // Level sets: 13 columns; one interval shows "95" and leaves the rest empty.
    w->bp1950Radio->setChecked(true);
    w->levelsetRadio->setChecked(true);
    recompute(w);
    ASSERT_EQ(w->TMSFNCGrid1->columnCount(), 13);
    EXPECT_EQ(cell(w, 6, 2), "95");
    EXPECT_EQ(cell(w, 7, 2), "");
    EXPECT_NE(cell(w, 7, 1), "");  // 3000 BP has three intervals
    EXPECT_EQ(cell(w, 6, 1), "77.63");
}

// Marine20 with delta R 100 +- 30; empty and "-" count as 0; IntCal20
// ignores the edits; unreadable text stops before the table is touched.
TEST_F(RadiocarbonWindow, ReservoirCorrection) {
    TradiocarbonForm* w = run({"3000"}, {"30"});
    w->marinecal20Radio->setChecked(true);
    EXPECT_TRUE(w->deltaREdit->isEnabled());
    w->deltaREdit->setText("100");
    w->sigma_deltaREdit->setText("30");
    recompute(w);
    EXPECT_EQ(cell(w, 1, 1), "3000");
    EXPECT_EQ(cell(w, 2, 1), "2482");
    EXPECT_EQ(cell(w, 3, 1), "2491");
    EXPECT_TRUE(w->PaintBox1->grc()->title.startsWith("MarineCal20 ("));
    w->deltaREdit->setText("");
    w->sigma_deltaREdit->setText("-");
    EXPECT_EQ(w->get_deltaR(), 0);
    EXPECT_EQ(w->get_sigma_deltaR(), 0);
    w->deltaREdit->setText("abc");
    recompute(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid numerical value for delta R"});
    EXPECT_EQ(cell(w, 2, 1), "2482");
    dialogs().clear();
    w->intcal20Radio->setChecked(true);
    recompute(w);
    EXPECT_TRUE(dialogs().texts().isEmpty());
    EXPECT_EQ(cell(w, 2, 1), "3205");
}

// Dates beyond either end of the curve are calibrated up to that end, and
// one message says how much of each lies beyond it and where the
// calibration stops (the parts as in PartBeyondTheCurve).
TEST_F(RadiocarbonWindow, DatesBeyondTheCurveAreCalibratedWithAWarning) {
    TradiocarbonForm* w = run({"60000", "3000", "54000", "50193", "60"}, {"1000", "30", "900", "500", "15"});
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Part of the probability of these dates lies beyond the young end of the curve; their "
                          "calibration is cut off at 1 cal BP:\nS5: 97.4 %\n\n"
                          "Part of the probability of these dates lies beyond the old end of the curve; their "
                          "calibration is cut off at 54950 cal BP:\nS1: more than 99.9 %\nS3: more than 99.9 %\n"
                          "S4: 50 %"});
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(cell(w, 2, 2), "3205");
    for (int r : {1, 3, 4, 5}) EXPECT_NE(cell(w, 3, r).toDouble(), 0) << r;
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Polyline), 5);
    // Once per run.
    dialogs().clear();
    recompute(w);
    EXPECT_EQ(dialogs().texts().size(), 1);
    // 150 +- 20: IntCal20 reaches down to 95 and leaves out only its tail;
    // it lies wholly below Marine20's young end (603 +- 61), and its years
    // there are shown with the warning.
    w->close();
    dialogs().clear();
    w = run({"150"}, {"20"});
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Part of the probability of these dates lies beyond the young end of the curve; their "
                          "calibration is cut off at 1 cal BP:\nS1: 0.695 %"});
    dialogs().clear();
    w->marinecal20Radio->setChecked(true);
    recompute(w);
    EXPECT_EQ(dialogs().texts(),
              QStringList{"Part of the probability of these dates lies beyond the young end of the curve; their "
                          "calibration is cut off at 1 cal BP:\nS1: more than 99.9 %"});
    EXPECT_NE(cell(w, 3, 1), "");
}

TEST_F(RadiocarbonWindow, Refusals) {
    TradiocarbonForm* w = run({"3000", ""}, {"30", "40"});
    EXPECT_EQ(dialogs().texts(), QStringList{"Missing 14C age or 1-sigma in row S2"});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    dialogs().clear();
    column(6, "Third", {"1", "2"});
    select(4, 6, 2);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Two columns required (14C ages and 1-sigma)"});
    EXPECT_FALSE(w->isVisible());
}

// Thousands of samples with errors of centuries are calibrated on the pool
// with the bar and Stop offered; Stop ends the run and the table, the graph
// and the reference stay those of the run before.
TEST_F(RadiocarbonWindow, StopKeepsThePreviousResults) {
    TradiocarbonForm* w = run({"3000", "12000"}, {"30", "50"});
    auto shown = [w] {
        QString t = w->refText->report() + w->PaintBox1->grc()->title + "|" +
                    QString::number(w->PaintBox1->grc()->grobjects.size()) + "|";
        for (int r = 0; r < w->TMSFNCGrid1->rowCount(); ++r)
            for (int c = 0; c < w->TMSFNCGrid1->columnCount(); ++c) t += cell(w, c, r) + "|";
        return t;
    };
    const QString before = shown();
    ASSERT_TRUE(before.contains("3205"));

    std::vector<std::string> ages, errors, names;
    for (int i = 0; i < 4000; ++i) {
        ages.push_back(std::to_string(1000 + (i * 37) % 40000));
        errors.push_back(std::to_string(300 + i % 700));
        names.push_back("T" + std::to_string(i + 1));
    }
    column(4, "Age", ages);
    column(5, "Sigma", errors);
    rownames(names);
    select(4, 5, 4000);
    w->marinecal20Radio->setChecked(true);
    w->execute();
    EXPECT_TRUE(w->processing);
    EXPECT_TRUE(w->stopButton->isVisibleTo(w) && w->stopButton->isEnabled());
    EXPECT_FALSE(w->computeButton->isEnabled());
    w->stopButton->click();
    EXPECT_TRUE(stelk::test::idlewithin(w));
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
}
