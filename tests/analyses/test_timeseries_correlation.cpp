// The autocorrelation and cross correlation windows, and what every
// correlation and spectrum window of one column does with values near the
// largest double.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analyses/timeseries/autocorrUnit.h"
#include "analyses/timeseries/crosscorrUnit.h"
#include "analyses/timeseries/mantelcorrUnit.h"
#include "analyses/timeseries/walshUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "graph/grsymbols.h"
#include "numlib/nlmessage.h"
#include "sheetfill.h"
#include "support/busystop.h"
#include "support/figurecheck.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// round(sin(0.3 i) + 0.5 cos(1.7 i^1.3), 4), i = 1..20.
const std::vector<double> series20 = {0.2311,  0.3134,  1.1289,  0.6143,  1.1744,  1.064,   0.4673,
                                      1.1604,  0.2952,  -0.2605, 0.2264,  -0.1684, -1.1053, -1.1916,
                                      -0.6713, -0.5252, -0.8913, -1.1931, -1.0097, -0.4115};
// round(cos(0.3 i) + 0.2 sqrt(i), 4), i = 1..15.
const std::vector<double> series15 = {1.1553,  1.1082,  0.968,   0.7624,  0.518,   0.2627,  0.0243, -0.1717,
                                      -0.3041, -0.3575, -0.3242, -0.2039, -0.0048, 0.2581,  0.5638};

TarrayD vec(const std::vector<double>& v) { return TarrayD::fromRange(v.begin(), v.end()); }

}  // namespace

TEST(TimeseriesAutocorr, MatchesNumpyWithAndWithoutGaps) {
    // numpy.corrcoef(y[:n-k], y[k:])[0, 1] on series20 (NumPy 1.24).
    TarrayD r;
    autocorr(vec(series20), 20, r, 10);
    const struct { int k; double r; } plain[] = {{0, 1.0},
                                                 {1, 0.7913059769620233},
                                                 {2, 0.6703620075998044},
                                                 {5, 0.4738817845145625},
                                                 {9, -0.10299333562591308}};
    for (const auto& c : plain) EXPECT_NEAR(r[c.k + 1], c.r, 1e-12) << c.k;
    // Position 7 missing: each member's mean and sum of squares over its own
    // present values, the cross sum over the pairs (NumPy transcription of
    // that definition on series20 with y[6] = nan).
    TarrayD y = vec(series20);
    y[7] = MISSING;
    autocorr(y, 20, r, 10);
    const struct { int k; double r; } gaps[] = {
        {0, 1.0}, {1, 0.7097831433545302}, {3, 0.6982330479599369}, {9, -0.09604251734688961}};
    for (const auto& c : gaps) EXPECT_NEAR(r[c.k + 1], c.r, 1e-12) << c.k;
}

TEST(TimeseriesAutocorr, BandsLengthsAndUndefinedLags) {
    Tcolumns cols;
    auto add = [&](std::vector<double> v) {
        auto c = std::make_unique<Tcolumn>();
        c->nall = static_cast<int>(v.size());
        c->vec = vec(v);
        cols.columnlist.push_back(std::move(c));
        ++cols.numcolumns;
    };
    std::vector<double> a(40), b(60);
    for (int i = 0; i < 40; ++i) a[static_cast<std::size_t>(i)] = std::sin(0.5 * i);
    for (int i = 0; i < 60; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.2 * i * i);
    add(a);
    add(b);
    const AutocorrResult res = autocorrelations(cols);
    EXPECT_EQ(res.cmax, 30);
    EXPECT_EQ(res.clengths[1], 20);
    EXPECT_DOUBLE_EQ(res.cvec2[21][1], 0.0);  // beyond the first column's lags
    EXPECT_NEAR(res.confvec2[1][2], 1.76 / std::sqrt(32.0), 1e-15);
    EXPECT_NEAR(res.confvec2[30][2], 1.76 / std::sqrt(3.0), 1e-15);

    // A lag whose first members are all equal has no correlation.
    TarrayD r;
    autocorr(TarrayD::fromValues({5, 5, MISSING, 5, 9, 1, 7, 3}), 8, r, 5);
    EXPECT_DOUBLE_EQ(r[1], 1.0);
    EXPECT_EQ(r[5], MISSING);  // lag 4: first members 5, 5, -, 5

    Tcolumns flat;
    auto c = std::make_unique<Tcolumn>();
    c->nall = 3;
    c->vec = TarrayD::fromValues({2, 2, 2});
    flat.columnlist.push_back(std::move(c));
    flat.numcolumns = 1;
    EXPECT_THROW(autocorrelations(flat), StelkError);
}

// A series of n values, a share of them missing, some stretches of one
// value; offset moves the whole series (a large one tests cancellation).
TarrayD lagtestseries(int n, unsigned seed, double missing, int flatfrom, int flatto, double offset) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise;
    std::uniform_real_distribution<double> u;
    TarrayD y(static_cast<std::size_t>(n) + 1);
    double level = 0;
    for (int i = 1; i <= n; ++i) {
        level = 0.8 * level + noise(gen);
        y[i] = i >= flatfrom && i <= flatto ? offset + 3 : offset + level;
        if (u(gen) < missing) y[i] = MISSING;
    }
    return y;
}

void expectsamelags(const TarrayD& loops, const TarrayD& sums, double tolerance, const std::string& what) {
    ASSERT_EQ(loops.count(), sums.count()) << what;
    for (std::size_t k = 1; k < loops.count(); ++k) {
        if (loops[k] == MISSING) {
            EXPECT_EQ(sums[k], MISSING) << what << " at " << k;
        } else {
            ASSERT_NE(sums[k], MISSING) << what << " at " << k;
            EXPECT_NEAR(sums[k], loops[k], tolerance) << what << " at " << k;
        }
    }
}

// Long series take the sums of all lags at once: the same correlations as
// the loops over each lag's pairs, undefined at the same lags (windows of
// one value, lags without pairs), with and without gaps.
TEST(TimeseriesAutocorr, SumsOfAllLagsMatchThePairLoops) {
    const struct {
        int n, rn;
        double missing;
        int flatfrom, flatto;
        double offset;
    } cases[] = {
        {1500, 750, 0, 0, 0, 0},         {1500, 750, 0.05, 0, 0, 0},       {80, 79, 0, 1, 45, 0},
        {80, 79, 0.1, 30, 80, 0},        {90, 89, 0.6, 0, 0, 0},           {1200, 600, 0.02, 0, 0, 1e6},
    };
    unsigned seed = 1;
    for (const auto& c : cases) {
        const TarrayD y = lagtestseries(c.n, seed++, c.missing, c.flatfrom, c.flatto, c.offset);
        TarrayD loops, sums;
        autocorr(y, c.n, loops, c.rn);
        autocorrbyfft(y, c.n, sums, c.rn);
        expectsamelags(loops, sums, c.offset > 0 ? 1e-7 : 1e-10, "n " + std::to_string(c.n));
    }
    // Positions 1..45 hold one value: the first window 1..80 - k of lag 34
    // still reaches past them, that of lag 35 not.
    TarrayD r;
    autocorrbyfft(lagtestseries(80, 3, 0, 1, 45, 0), 80, r, 79);
    EXPECT_NE(r[34 + 1], MISSING);
    EXPECT_EQ(r[35 + 1], MISSING);
}

TEST(TimeseriesCrosscorr, SumsOfAllLagsMatchThePairLoops) {
    const struct {
        int n1, n2, rn;
        double missing;
        int flatfrom, flatto;
        double offset;
    } cases[] = {
        {1200, 900, 600, 0, 0, 0, 0},     {1200, 900, 600, 0.05, 0, 0, 0}, {70, 90, 85, 0, 1, 40, 0},
        {90, 70, 85, 0.1, 50, 90, 0},     {60, 60, 59, 0.6, 0, 0, 0},       {800, 800, 400, 0.02, 0, 0, 1e6},
        // Long series with gaps out to the last lags, where a lag holds one
        // pair or a few: the transform's rounding is no variance there.
        {4000, 3000, 3900, 0.3, 0, 0, 0}, {3000, 4000, 3900, 0.5, 0, 0, 1e3},
    };
    unsigned seed = 11;
    for (const auto& c : cases) {
        const TarrayD a = lagtestseries(c.n1, seed++, c.missing, c.flatfrom, c.flatto, c.offset);
        const TarrayD b = lagtestseries(c.n2, seed++, c.missing, 0, 0, -c.offset);
        TarrayD loops, sums, ploops, psums;
        crosscorr(a, b, c.n1, c.n2, loops, c.rn, ploops);
        crosscorrbyfft(a, b, c.n1, c.n2, sums, c.rn, psums);
        const std::string what = std::to_string(c.n1) + " and " + std::to_string(c.n2);
        expectsamelags(loops, sums, c.offset > 0 ? 1e-7 : 1e-10, what + " r");
        expectsamelags(ploops, psums, c.offset > 0 ? 1e-6 : 1e-9, what + " p");
    }
}

TEST(TimeseriesCrosscorr, MatchesScipyPearsonOnAlignedSlices) {
    // scipy.stats.pearsonr(y1[k], y2[k - m]) over the positions k in 1..20
    // with k - m in 1..15 (SciPy 1.10): lag, pairs, r, p.
    TarrayD r, p;
    crosscorr(vec(series20), vec(series15), 20, 15, r, 10, p);
    ASSERT_EQ(r.count(), 21u);
    const struct { int m; double r, p; } cases[] = {{-7, 0.22878846253390314, 0.5857562352564432},
                                                    {-3, -0.4870058344074692, 0.10832616928915037},
                                                    {0, 0.21109201201786645, 0.45012789259644703},
                                                    {2, 0.6510391946980822, 0.008569348637449112},
                                                    {7, 0.8152100194337962, 0.0006843749673741819},
                                                    {10, 0.39850458772334685, 0.25401500259142046}};
    for (const auto& c : cases) {
        EXPECT_NEAR(r[10 + c.m + 1], c.r, 1e-12) << c.m;
        EXPECT_NEAR(p[10 + c.m + 1], c.p, 1e-9) << c.m;
    }
}

TEST(TimeseriesCrosscorr, ConstantSegmentsAndMissingPairsAreUndefined) {
    // Lag 0 pairs (1,5) (2,5) (3,5): the second member is constant.
    const TarrayD a = TarrayD::fromValues({1, 2, 3, 4, 5, 6});
    const TarrayD b = TarrayD::fromValues({5, 5, 5, 1, MISSING, 3});
    TarrayD r, p;
    crosscorr(a, b, 3, 6, r, 3, p);
    EXPECT_EQ(r[4], MISSING);
    EXPECT_EQ(p[4], MISSING);
    // Lag -3 pairs (1,1), (2,-), (3,3): two pairs give r = 1 and p = 1.
    EXPECT_DOUBLE_EQ(r[1], 1.0);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    // Lag 3: no position k in 1..3 with k - 3 in 1..6.
    EXPECT_EQ(r[7], MISSING);
}

// ---- The windows ---------------------------------------------------------------------

using CorrelationWindows = test::SheetWindowTest;

TEST_F(CorrelationWindows, AutocorrelationTableBandAndRefusal) {
    std::vector<double> a(40), b(60);
    for (int i = 0; i < 40; ++i) a[static_cast<std::size_t>(i)] = std::sin(0.5 * i);
    for (int i = 0; i < 60; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.2 * i * i);
    fill(4, a);
    fill(5, b);
    select(4, 5, 60);
    auto* w = openform<TautocorrForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 31);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 5);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 3, 0), "Correlation");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 1), form->myfloat(1.0, 5, 2));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 25), "0");
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->legend);
    EXPECT_EQ(g->legendstringlist.size(), 2);
    const std::size_t lines = g->grobjects.size();
    w->confCheck->setChecked(true);
    g = w->PaintBox1->grc();
    EXPECT_EQ(g->grobjects.size(), lines + 2);  // one shaded band per column
    EXPECT_EQ(g->grobjects.back().otyp, otype::Polygon);
    EXPECT_EQ(g->grobjects.back().pointcount(), 60u);

    // A constant column refuses the new selection; the window keeps its own.
    fill(6, std::vector<double>(10, 3.0));
    select(4, 6, 60);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero variance in column"});
    EXPECT_EQ(w->err, 1);
    EXPECT_EQ(w->data()->numcolumns, 2);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 31);
}

// The correlations are made on the pool with the bar and Stop: a new
// selection stopped leaves the window with the results and data it shows.
TEST_F(CorrelationWindows, AutocorrelationStopKeepsTheShownResults) {
    std::vector<double> a(40), b(60);
    for (int i = 0; i < 40; ++i) a[static_cast<std::size_t>(i)] = std::sin(0.5 * i);
    for (int i = 0; i < 60; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.2 * i * i);
    fill(4, a);
    fill(5, b);
    select(4, 4, 40);
    auto* w = openform<TautocorrForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const QString cell = gridcell(w->TMSFNCGrid1, 1, 2);
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    select(4, 5, 60);
    ASSERT_TRUE(stelk::test::stoppedatfirstpoint(w, [w] { w->execute(); }));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->data()->numcolumns, 1);
    EXPECT_EQ(w->result().cmax, 20);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 21);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), cell);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    // Not stopped, the new selection replaces them.
    w->execute();
    EXPECT_EQ(w->data()->numcolumns, 2);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 31);
    w->close();
}

// Twelve series take the palette's clearly different colours again: each
// series that shares a colour differs from the others of its colour by its
// line's dash, drawn as points by its symbol, and the legend shows the
// same (no two entries alike).
TEST_F(CorrelationWindows, AutocorrelationSeriesOfOneColourDifferByDashOrSymbol) {
    constexpr int C = 12;
    for (int c = 0; c < C; ++c) {
        std::vector<double> v(30);
        for (int i = 0; i < 30; ++i) v[static_cast<std::size_t>(i)] = std::sin(0.2 * (c + 1) * i + c) + 0.01 * i;
        fill(4 + c, v);
    }
    select(4, 4 + C - 1, 30);
    auto* w = openform<TautocorrForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    std::set<TColor> colours;
    for (int c = 1; c <= C; ++c) colours.insert(w->PaintBox1->grc()->legendcolors[static_cast<std::size_t>(c)]);
    ASSERT_LT(colours.size(), static_cast<std::size_t>(C)) << "the palette holds every series: nothing to tell apart";
    for (const int style : {0, 2}) {
        SCOPED_TRACE(style == 0 ? "lines" : "points");
        w->plotCombo->setCurrentIndex(style);
        grcontext& g = *w->PaintBox1->grc();
        std::set<std::pair<TColor, int>> looks;
        for (const grobject& o : g.grobjects) {
            if (style == 0 && o.otyp == otype::Polyline) looks.insert({o.Color, static_cast<int>(o.style)});
            if (style == 2 && issymbolkind(o.otyp))
                looks.insert({o.Color, static_cast<int>(o.otyp)});
        }
        EXPECT_EQ(looks.size(), static_cast<std::size_t>(C));
        ASSERT_TRUE(stelk::test::renderrecorded(g));
        for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
            EXPECT_NE(f.rule, 12) << f.what;
    }
    w->close();
}

TEST_F(CorrelationWindows, CrossCorrelationWindow) {
    fill(4, series20);
    fill(5, series15);
    auto* w = openform<TcrosscorrForm>(form.get());
    select(4, 4, 20);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Two columns must be selected"});
    dialogs().clear();
    fill(6, {1, 2, 3, 4});
    select(5, 6, 15);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Need at least five values"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    form->currentSheet().setCell(5, 2, "Second");
    select(4, 5, 20);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->lags(), 10);
    EXPECT_EQ(w->lagLabel->text(), "Second leads");
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 22);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 13), "2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 13), form->myfloat(0.6510391946980822, 5, 2));
    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->yscalestart, -1.0);
    EXPECT_LE(g->yscaleend, 1.0);
    auto red = [&] {
        int k = 0;
        for (const grobject& o : w->PaintBox1->grc()->grobjects) k += o.Color == 0xFFFF0000u;
        return k;
    };
    EXPECT_EQ(red(), 0);
    w->confCheck->setChecked(true);
    EXPECT_GT(red(), 0);
}

TEST_F(CorrelationWindows, CrossCorrelationPairsSheetRows) {
    // The second column starts three rows lower: lag m pairs the first
    // column's row r with the second's row r - m, so the window's lag m is
    // lag m + 3 of the two series counted from their first values (the
    // scipy.stats.pearsonr references above).
    fill(4, series20);
    std::vector<double> lower(3, NAN);
    lower.insert(lower.end(), series15.begin(), series15.end());
    fill(5, lower);
    select(4, 5, 20);
    auto* w = openform<TcrosscorrForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->lags(), 10);
    const struct { int m; double r; } cases[] = {
        {-3, 0.21109201201786645}, {-1, 0.6510391946980822}, {4, 0.8152100194337962}, {7, 0.39850458772334685}};
    for (const auto& c : cases) {
        EXPECT_NEAR(w->correlations()[10 + c.m + 1], c.r, 1e-12) << c.m;
        EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 10 + c.m + 1), form->myfloat(c.r, 5, 2)) << c.m;
    }
}

TEST_F(CorrelationWindows, ValuesNearTheLargestDoubleAreRefused) {
    // +-1e308 in a column made their sums of squares overflow: INF and NAN
    // in the tables, or an integer conversion without meaning (Walsh).
    std::vector<double> huge;
    for (int i = 0; i < 12; ++i) huge.push_back(i % 3 == 0 ? 1e308 : i % 3 == 1 ? -1e308 : 0.5 * i);
    fill(4, huge);
    fill(5, huge);
    const QStringList message{"The values are too large to compute with."};
    struct Case { const char* name; int lastcol; std::function<TtimeseriesForm*()> run; };
    const Case cases[] = {
        {"autocorrelation", 4, [&] { auto* w = openform<TautocorrForm>(form.get()); w->execute(); return w; }},
        {"cross correlation", 5, [&] { auto* w = openform<TcrosscorrForm>(form.get()); w->execute(); return w; }},
        {"Mantel correlogram", 5, [&] { auto* w = openform<TmantelcorrForm>(form.get()); w->execute(); return w; }},
        {"Walsh transform", 4, [&] { auto* w = openform<TwalshForm>(form.get()); w->execute(); return w; }},
    };
    for (const Case& c : cases) {
        dialogs().clear();
        select(4, c.lastcol, 12);
        TtimeseriesForm* w = c.run();
        EXPECT_EQ(dialogs().texts(), message) << c.name;
        EXPECT_FALSE(w->isVisible()) << c.name;
    }
}
