#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <cmath>

#include "analyses/fitting/abundanceUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "forms/analysiscommon.h"
#include "forms/virtualGrid.h"
#include "graph/graxes.h"
#include "graph/grpaintbox.h"
#include "graph/grsymbols.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

TarrayD sample(std::initializer_list<double> v) {
    TarrayD t(v.size() + 1);
    int i = 0;
    for (double x : v) t[++i] = x;
    return t;
}

const TarrayD kAbund = sample({50, 30, 20, 12, 8, 5, 3, 2, 1, 1});

}  // namespace

TEST(FittingAbundance, SampleKeepsPositiveValuesInDecreasingOrder) {
    const TarrayD v = abundancesample(sample({3, 0, MISSING, 7, -2, 1, 7}));
    ASSERT_EQ(v.length(), 5u);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(v[2], 7);
    EXPECT_EQ(v[3], 3);
    EXPECT_EQ(v[4], 1);
}

TEST(FittingAbundance, GeometricAgainstR) {
    // R: coef(lm(log10(x) ~ seq_along(x))), x = c(100,50,25,12.5)
    AbundanceFit f = fitabundance(AbundModel::Geometric, sample({100, 50, 25, 12.5}));
    EXPECT_NEAR(f.b, -0.301029995663981, 1e-12);
    EXPECT_NEAR(f.par1, 0.5, 1e-12);
    // R: y = c(50,30,20,12,8,5,3,2,1,1); f <- lm(log10(y) ~ seq_along(y)); 10^fitted(f)
    f = fitabundance(AbundModel::Geometric, kAbund);
    EXPECT_NEAR(f.a, 1.881680666871276, 1e-12);
    EXPECT_NEAR(f.model[1], 48.289994854178254, 1e-9);
    EXPECT_NEAR(f.model[8], 1.991097856719209, 1e-9);
    // R: e <- m[m>=2]; ch <- sum((o-e)^2/e); pchisq(ch, length(e)-2, lower.tail=FALSE)
    ASSERT_TRUE(f.chi.done);
    EXPECT_EQ(f.chi.df, 5);
    EXPECT_NEAR(f.chi.chsq, 0.110013559745421, 1e-9);
    EXPECT_NEAR(f.chi.prob, 0.999794680330480, 1e-7);
    // Equal abundances: no slope to fit.
    f = fitabundance(AbundModel::Geometric, sample({4, 4, 4}));
    EXPECT_EQ(f.messages, QStringList({"Zero variance on Y"}));
    EXPECT_FALSE(f.fitted);
}

TEST(FittingAbundance, BrokenStickAgainstVegan) {
    // R (vegan): fitted(rad.null(y))
    AbundanceFit f = fitabundance(AbundModel::BrokenStick, kAbund);
    const double e[] = {38.66238095238095, 25.46238095238095, 18.86238095238095, 14.46238095238095,
                        11.16238095238095, 8.52238095238095,  6.32238095238095,  4.43666666666667,
                        2.78666666666667,  1.32};
    for (int r = 1; r <= 10; ++r) EXPECT_NEAR(f.model[r], e[r - 1], 1e-10) << r;
    // R: b <- fitted(rad.null(y)); pchisq(sum(((y-b)^2/b)[b>=2]), 9-1, lower.tail=FALSE)
    EXPECT_EQ(f.chi.df, 8);
    EXPECT_NEAR(f.chi.chsq, 11.202639330860835, 1e-9);
    EXPECT_NEAR(f.chi.prob, 0.190479620418396, 1e-7);
    // 6, 3, 1: two classes of expected >= 2, one constraint.
    f = fitabundance(AbundModel::BrokenStick, sample({6, 3, 1}));
    EXPECT_NEAR(f.model[1], 55.0 / 9, 1e-12);
    EXPECT_NEAR(f.model[2], 25.0 / 9, 1e-12);
    EXPECT_NEAR(f.model[3], 10.0 / 9, 1e-12);
    EXPECT_EQ(f.chi.df, 1);
    // 2, 1: one class only.
    f = fitabundance(AbundModel::BrokenStick, sample({2, 1}));
    EXPECT_EQ(f.messages, QStringList({"Error in chi-square - too few bins"}));
    EXPECT_FALSE(f.chi.done);
}

TEST(FittingAbundance, LogSeriesAgainstVegan) {
    // Fisher's alpha is solved to full precision, as the diversity windows
    // solve it (they once differed in the fourth digit). R (vegan 2.6-4):
    // f <- vegan:::fisherfit(x, tol = 1e-15); f$estimate; f$nuisance
    struct Case {
        TarrayD x;
        double alpha, xpar;
    };
    const Case cases[] = {{kAbund, 2.512265969608, 0.981323145874476},
                          // N/S below 1.443, where a start table once left x at 0.5
                          {sample({2, 1, 1}), 5.45255535453085, 0.423165995857691}};
    for (const Case& c : cases) {
        const AbundanceFit f = fitabundance(AbundModel::LogSeries, c.x);
        ASSERT_TRUE(f.fitted);
        EXPECT_NEAR(f.par1, c.alpha, 1e-12 * c.alpha);
        EXPECT_NEAR(f.par2, c.xpar, 1e-14);
    }
    const AbundanceFit f = fitabundance(AbundModel::LogSeries, kAbund);
    double sum = 0;
    for (int r = 1; r <= 10; ++r) sum += f.model[r];
    EXPECT_NEAR(sum, 132, 1e-9);
    EXPECT_GT(f.model[1], f.model[2]);
    // Fractional abundances summing to less than the number of taxa have no
    // log series.
    const AbundanceFit g = fitabundance(AbundModel::LogSeries, sample({0.5, 0.3, 0.2}));
    EXPECT_EQ(g.messages, QStringList({"The log series needs more individuals than taxa"}));
    EXPECT_FALSE(g.fitted);
}

TEST(FittingAbundance, SpecialFunctions) {
    QStringList msgs;
    // R: integrate(function(t) exp(-t)/t, x, Inf) for x = 0.5, 2.5
    EXPECT_NEAR(expint(0.5, msgs), 0.5597735947761608, 1e-7);
    EXPECT_NEAR(expint(2.5, msgs), 0.0249149178702697, 1e-8);
    EXPECT_EQ(expint(0, msgs), 0);
    EXPECT_TRUE(msgs.isEmpty());
    // R: Cohen's theta by uniroot of (1-Q(Q-xi))/(Q-xi)^2 = gamma, Q = dnorm/pnorm(upper)
    EXPECT_NEAR(THETA(0.49), 0.5554791891, 1e-4);
    EXPECT_NEAR(THETA(0.8585), 9.18, 0.05);
    EXPECT_EQ(THETA(0.04), 0);
    EXPECT_EQ(THETA(0.9), 0);
    // R: pnorm(c(-1, 0.5))
    EXPECT_NEAR(PROB(-1), 0.158655253931457, 1e-7);
    EXPECT_NEAR(PROB(0.5), 0.691462461274013, 1e-7);
}

TEST(FittingAbundance, LogNormalAgainstCohen) {
    // R: l <- log10(y); g <- var(l)/(mean(l)-log10(0.5))^2, theta by uniroot as above:
    //    mu = 0.6845924231301568, sigma^2 = 0.4804144454909486
    AbundanceFit f = fitabundance(AbundModel::LogNormal, kAbund);
    ASSERT_TRUE(f.fitted);
    EXPECT_NEAR(f.par1, 0.6845924231301568, 2e-4);
    EXPECT_NEAR(f.par2, 0.4804144454909486, 2e-4);
    // Octaves: 1,1 -> 1; 2,3 -> 2; 5 -> 3; 8,12 -> 4; 20,30 -> 5; 50 -> 6.
    const double counts[] = {2, 2, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 1; j <= 16; ++j) EXPECT_EQ(f.obs[j], counts[j - 1]) << j;
    // Values below 1 take no part.
    const AbundanceFit g = fitabundance(AbundModel::LogNormal, sample({0.5, 0.2, 50, 30, 20, 12, 8, 5, 3, 2, 1, 1}));
    EXPECT_DOUBLE_EQ(g.par1, f.par1);
}

TEST(FittingAbundance, Window) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    const char* a[] = {"100", "50", "25", "12.5"};
    const char* b[] = {"6", "0", "3", "1"};
    for (int r = 0; r < 4; ++r) {
        s.setCell(4, 3 + r, a[r]);
        s.setCell(5, 3 + r, b[r]);
    }
    s.setCell(6, 3, "5");
    s.selectRange(4, 3, 6, 6);
    auto* w = openform<TabundanceForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"More than one positive value must be given in each column"}));
    EXPECT_FALSE(w->isVisible());

    dialogs().clear();
    s.selectRange(4, 3, 5, 6);
    w->execute();
    EXPECT_EQ(w->sampleCombo->count(), 3);
    EXPECT_EQ(w->sampleCombo->itemText(0), "All");
    EXPECT_EQ(w->abundGrid->columnCount(), 6);
    EXPECT_EQ(gridcell(w->abundGrid, 3, 0), "Rank");
    EXPECT_TRUE(w->Label5->text().isEmpty());
    EXPECT_TRUE(w->PaintBox1->grc()->legend);
    dialogs().clear();
    w->sampleCombo->setCurrentIndex(1);
    EXPECT_EQ(w->Label5->text(), "k: 0.5");
    EXPECT_EQ(w->PaintBox1->grc()->title, "A");
    w->logCheck->setChecked(true);
    EXPECT_EQ(gridcell(w->abundGrid, 1, 0), "Log abund.");
    EXPECT_EQ(gridcell(w->abundGrid, 1, 1), "2");
    // The rank axis 0..5 gets a tick at every rank.
    const grcontext& g = *w->PaintBox1->grc();
    const tickrow ticks = niceticks(g.xscalestart, g.xscaleend, g.mintick);
    EXPECT_EQ(ticks.first, 0);
    EXPECT_EQ(ticks.step, 1);
    w->modelCombo->setCurrentIndex(3);
    EXPECT_EQ(w->abundGrid->rowCount(), 17);
    EXPECT_EQ(gridcell(w->abundGrid, 0, 0), "Octave");
    EXPECT_EQ(w->PaintBox1->grc()->xscaleend, 17);
    // Back to a rank model: the octave rows are gone from the table and
    // from what Copy takes.
    w->modelCombo->setCurrentIndex(2);
    EXPECT_EQ(w->abundGrid->rowCount(), 5);
    EXPECT_EQ(gridtotext(w->abundGrid->model()).count("\r\n"), 5);
    w->close();
}

// One column: every rank point carries the name of a row of its value, equal
// values taking their rows in sheet order, each row once.
TEST(FittingAbundance, RankPointsTakeTheRowsOfTheirValuesInSheetOrder) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    const char* v[] = {"5", "9", "5", "0", "9", "2", "5"};
    for (int r = 0; r < 7; ++r) {
        // Points drawn as their rows' names.
        s.setCell(2, 3 + r, "Label text");
        s.setCell(3, 3 + r, "r" + std::to_string(r + 1));
        s.setCell(4, 3 + r, v[r]);
    }
    s.selectRange(4, 3, 4, 9);
    auto* w = openform<TabundanceForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    std::map<double, QString> byrank;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.text.startsWith(QLatin1Char('r'))) byrank[o.x1] = o.text;
    QStringList names;
    for (const auto& [rank, name] : byrank) names << name;
    EXPECT_EQ(names, QStringList({"r2", "r5", "r1", "r3", "r7", "r6"}));
    w->close();
}

// Twelve samples take the palette's clearly different colours again: each
// sample that shares a colour differs from the others of its colour by its
// model line's dash and its points' symbol, and the legend shows the same.
TEST(FittingAbundance, SamplesOfOneColourDifferByDashAndSymbol) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    constexpr int C = 12;
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < 6; ++r) s.setCell(4 + c, 3 + r, std::to_string((c + 2) * (6 - r) * (6 - r) + r));
    s.selectRange(4, 3, 4 + C - 1, 8);
    auto* w = openform<TabundanceForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    grcontext& g = *w->PaintBox1->grc();
    ASSERT_EQ(g.legendstringlist.size(), C);
    std::set<TColor> colours;
    for (int c = 1; c <= C; ++c) colours.insert(g.legendcolors[static_cast<std::size_t>(c)]);
    ASSERT_LT(colours.size(), static_cast<std::size_t>(C)) << "the palette holds every sample: nothing to tell apart";
    std::set<std::pair<TColor, int>> lines, points;
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::Line || o.otyp == otype::Polyline) lines.insert({o.Color, static_cast<int>(o.style)});
        else if (issymbolkind(o.otyp))
            points.insert({o.Color, static_cast<int>(o.otyp)});
    }
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(C));
    EXPECT_EQ(points.size(), static_cast<std::size_t>(C));
    ASSERT_TRUE(stelk::test::renderrecorded(g));
    for (const stelk::test::figurefault& f : stelk::test::figurefaults(g)) EXPECT_NE(f.rule, 12) << f.what;
    w->close();
}

// The model's curve and the numbers of a long sample: the curve runs through
// (rank, model value) of every rank that has a value, in one line per run of
// such ranks (a model value of 0 has no logarithm), and the grid holds a row
// per rank.
TEST(FittingAbundance, ModelCurveAndNumbersOfALongSample) {
    dialogs().clear();
    auto form = std::make_unique<TmainForm>();
    TSheet& s = form->currentSheet();
    const int n = 3000;
    s.setSize(std::max(s.colCount(), 8), n + 10);
    for (int r = 0; r < n; ++r) s.setCell(4, 3 + r, std::to_string(r % 5 == 0 ? 1 + r % 700 : 1 + r % 3));
    s.selectRange(4, 3, 4, 2 + n);
    auto* w = openform<TabundanceForm>(form.get());
    w->modelCombo->setCurrentIndex(static_cast<int>(AbundModel::LogSeries));
    w->logCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const AbundanceFit& f = w->fits().at(0);
    ASSERT_TRUE(f.fitted);
    ASSERT_EQ(f.S, n);
    std::vector<std::pair<double, double>> expected, drawn;
    for (int r = 1; r <= f.S; ++r)
        if (f.model[r] > 0) expected.emplace_back(r, std::log10(f.model[r]));
    for (const grobject& o : w->PaintBox1->grc()->grobjects) {
        EXPECT_NE(o.otyp, otype::Line);
        if (o.otyp != otype::Polyline) continue;
        for (std::size_t i = 0; i < o.pointcount(); ++i) {
            if (i > 0) {
                EXPECT_EQ((*o.pointlistx)[i], (*o.pointlistx)[i - 1] + 1) << "a line spans a rank without a value";
            }
            drawn.emplace_back((*o.pointlistx)[i], (*o.pointlisty)[i]);
        }
    }
    EXPECT_EQ(drawn, expected);

    EXPECT_EQ(w->abundGrid->rowCount(), n + 1);
    EXPECT_EQ(w->abundGrid->columnCount(), 3);
    const NumFormat fmt = resultformat();
    for (int r : {1, 2, n / 2, n}) {
        EXPECT_EQ(gridcell(w->abundGrid, 0, r), QString::number(r));
        EXPECT_EQ(gridcell(w->abundGrid, 1, r), fmt(std::log10(f.obs[r]), 5));
        EXPECT_EQ(gridcell(w->abundGrid, 2, r), f.model[r] > 0 ? fmt(std::log10(f.model[r]), 5) : QString());
    }
    w->close();
}
