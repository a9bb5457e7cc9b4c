// Constrained optimisation: the section blocks, coexistence and penalty
// worked by hand, the Shell sort's tie order, the initial ordering, the
// moves of the search and its history, seeded repeatability, the refusals
// of unusable data, and the window with its background search and Stop.
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>

#include "analyses/stratigraphy/conopUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "platform/eventloop.h"
#include "plotsfixture.h"
#include "support/busystop.h"
#include "support/figurecheck.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// Sections in rows, FAD and LAD of each taxon in column pairs.
Tconop problem(const std::vector<std::vector<double>>& rows) {
    const int cols = static_cast<int>(rows.front().size());
    TarrayDD d(rows.size() + 1, static_cast<std::size_t>(cols) + 1, 0.0);
    std::vector<std::string> sections, taxa;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < cols; ++c) d[r + 1][static_cast<std::size_t>(c) + 1] = rows[r][static_cast<std::size_t>(c)];
        sections.push_back("S" + std::to_string(r + 1));
    }
    for (int t = 1; 2 * t <= cols + 1; ++t) taxa.push_back("T" + std::to_string(t));
    Tconop c;
    c.setup(d, static_cast<int>(rows.size()), cols, taxa, sections);
    return c;
}

// An ordering from positions of FAD1..FADn, LAD1..LADn.
std::vector<int> perm(std::vector<int> positions) {
    positions.insert(positions.begin(), 0);
    return positions;
}

// A seeded generator of its own.
Tconoprandom seeded(unsigned seed) {
    auto e = std::make_shared<std::mt19937>(seed);
    return {[e] { return std::uniform_real_distribution<double>(0, 1)(*e); },
            [e](int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(*e); }};
}

// Eight taxa with true ranges on a time line, seen incompletely in four
// sections (some overlaps, some ranges seen truncated).
const std::vector<std::vector<double>> eightTaxa = {
    {1, 4, 2, 6, 3, 9, 5, 7, 8, 12, 10, 11, 11, 15, 13, 14},
    {2, 5, 1, 5, 4, 8, 6, 9, 7, 11, 9, 12, 12, 14, 13, 16},
    {1, 3, 3, 6, 2, 10, 5, 6, 9, 13, 9, 10, 10, 16, 14, 15},
    {3, 4, 1, 7, 3, 8, 4, 8, 8, 10, 11, 12, 12, 13, 13, 15}};

}  // namespace

// X = (3, 1, 3, 2, 1), worked through the Shell sort by hand: gaps 3 and 1
// give 5, 2, 4, 3, 1 (the second 1 before the first, the second 3 before
// the first).
TEST(ConstrainedOptimisation, ShellSortTieOrder) {
    std::vector<int> L;
    ASORT({0, 3, 1, 3, 2, 1}, L, 5);
    EXPECT_EQ(std::vector<int>(L.begin() + 1, L.begin() + 6), (std::vector<int>{5, 2, 4, 3, 1}));
    IASORT({0, 3, 1, 3, 2, 1}, L, 5);
    EXPECT_EQ(std::vector<int>(L.begin() + 1, L.begin() + 6), (std::vector<int>{5, 2, 4, 3, 1}));
    ASORT({0, 4}, L, 1);
    EXPECT_EQ(L[1], 1);
}

// Taxon 1 from level 1 to 5 and taxon 2 from 3 to 8 in one section.
TEST(ConstrainedOptimisation, PenaltiesWorkedByHand) {
    Tconop c = problem({{1, 5, 3, 8}});
    ASSERT_EQ(c.NSE[1], 4);
    EXPECT_EQ(c.level(1, 2), 3);
    EXPECT_EQ(c.blockkind(1, 3), 2);  // LAD of taxon 1 at level 5
    EXPECT_EQ(c.blocktaxon(1, 3), 1);
    EXPECT_EQ(c.LOLROW[1], 3);
    EXPECT_EQ(c.HOFROW[1], 2);
    // The section's own order costs nothing.
    EXPECT_EQ(c.FNABR(perm({1, 2, 3, 4})), 0);
    // LAD 1 above LAD 2: LAD 2 falls onto LAD 1's row (77 x 3 to contract),
    // so the pair rises to level 8 instead: LAD 1 extended by 3.
    EXPECT_EQ(c.FNABR(perm({1, 2, 4, 3})), 3);
    EXPECT_EQ(c.PLACED(1, 1), 8);  // LAD 1 placed at 8
    // FAD 2 below FAD 1: FAD 2 extends down by 2 (lifting both to level 3
    // would contract FAD 1 by 2 at 77 a unit).
    EXPECT_EQ(c.FNABR(perm({2, 1, 3, 4})), 2);
    // The weights of one event at a level d units off its target.
    c.FNABR(perm({1, 2, 3, 4}));
    c.BTGT(1);
    // Event rows from the top: LAD 2, LAD 1, FAD 2, FAD 1.
    EXPECT_EQ(c.EPEN(4, 1 + 2, 1), 77 * 2);  // FAD above its level: contraction
    EXPECT_EQ(c.EPEN(3, 3 - 2, 1), 2);       // FAD below: extension
    EXPECT_EQ(c.EPEN(2, 5 + 2, 1), 2);       // LAD above: extension
    EXPECT_EQ(c.EPEN(1, 8 - 2, 1), 77 * 2);  // LAD below: contraction
}

// Sections that agree on the order of all events: the search starts and
// ends at penalty 0. An unobserved event costs nothing wherever it goes.
TEST(ConstrainedOptimisation, AgreeingSectionsCostNothing) {
    Tconop c = problem({{1, 5, 3, 8, 6, 9}, {10, 20, 12, 40, 30, 45}, {2, 4, 0, 0, 5, 6}});
    Tconopoptions o;
    o.NBIG = 20;
    o.NSMALL = 10;
    runconop(c, o, false, seeded(3));
    EXPECT_EQ(c.BSTPEN, 0);
    EXPECT_EQ(c.FNABR(perm({1, 2, 4, 3, 5, 6})), 0);
}

TEST(ConstrainedOptimisation, Coexistence) {
    // Overlap in one section.
    Tconop c = problem({{1, 5, 3, 8}});
    EXPECT_TRUE(c.coexist(1, 2));
    EXPECT_TRUE(c.coexist(2, 1));
    EXPECT_TRUE(c.coexist(1, 1));
    // Taxon 1 below taxon 2 in one section, above it in the other: the
    // contradiction makes them coexist.
    c = problem({{1, 2, 3, 4}, {3, 4, 1, 2}});
    EXPECT_TRUE(c.coexist(1, 2));
    EXPECT_TRUE(c.coexist(2, 1));
    // Below in both: they need not.
    c = problem({{1, 2, 3, 4}, {1, 2, 5, 6}});
    EXPECT_FALSE(c.coexist(1, 2));
    EXPECT_FALSE(c.coexist(2, 1));
}

// A section holding every event at distinct levels gives the events its
// level order; a taxon found at one level gets its FAD below its LAD.
TEST(ConstrainedOptimisation, StartOnACompleteSection) {
    Tconop c = problem({{4, 7, 1, 3, 5, 8}, {40, 70, 10, 30, 50, 80}});
    std::vector<int> p;
    c.START(1, 1, p, seeded(1));
    // Levels FAD 4 1 5, LAD 7 3 8: order FAD2 LAD2 FAD1 FAD3 LAD1 LAD3.
    EXPECT_EQ(p, perm({3, 1, 4, 5, 2, 6}));
    // Taxon 1 at level 2 only: the sort puts its LAD first (the LAD moving
    // down passes the FAD's equal key); the ordering starts with its FAD.
    std::vector<int> L;
    ASORT({0, 2, 3, 2, 4}, L, 4);
    EXPECT_EQ(L[1], 3);
    Tconop one = problem({{2, 2, 3, 4}});
    one.START(1, 1, p, seeded(1));
    EXPECT_EQ(p, perm({1, 3, 2, 4}));
    // Events missing from the start section: FADs at the bottom, LADs on top.
    Tconop gap = problem({{0, 5, 2, 0, 3, 4}, {1, 6, 2, 7, 3, 8}});
    gap.START(1, 1, p, seeded(1));
    EXPECT_EQ(p[1], 1);  // FAD 1 missing in section 1
    EXPECT_EQ(p[5], 6);  // LAD 2 missing
}

// The placement written row by row as the method states it, from the
// event table that FNABR leaves (order, targets): the reference for the
// grouped placement.
double placesreference(Tconop& c, int J, std::vector<int>& placedrow) {
    c.BTGT(J);
    const int nse = c.NSE[static_cast<std::size_t>(J)];
    std::vector<double> P(static_cast<std::size_t>(nse) + 2, 0.0);
    std::vector<int>& row = placedrow;
    row.assign(static_cast<std::size_t>(c.NOBS) + 1, 0);
    auto epen = [&](int k, double Z) { return c.EPEN(k, Z, J); };
    auto dppen = [&](int now, int prev, int trial) {
        double sum = 0;
        for (int k = now; k >= 1 && row[static_cast<std::size_t>(k)] == prev; --k) sum += epen(k, c.level(J, trial));
        return sum;
    };
    int IROW = nse;
    for (int r = 1; r <= c.NOBS; ++r) {
        const int q = c.evtgtrow[static_cast<std::size_t>(r)];
        if (q <= IROW) {
            row[static_cast<std::size_t>(r)] = q;
            IROW = q;
            continue;
        }
        row[static_cast<std::size_t>(r)] = IROW;
        P[static_cast<std::size_t>(IROW)] += epen(r, c.level(J, IROW));
        for (;;) {
            const int NEXT = IROW + 1;
            if (NEXT > nse) break;
            const double D = dppen(r, IROW, NEXT);
            if (P[static_cast<std::size_t>(IROW)] < D) break;
            for (int k = r; k >= 1 && row[static_cast<std::size_t>(k)] == IROW; --k) row[static_cast<std::size_t>(k)] = NEXT;
            P[static_cast<std::size_t>(NEXT)] += D;
            P[static_cast<std::size_t>(IROW)] = 0;
            IROW = NEXT;
        }
    }
    double sum = 0;
    for (int q = 1; q <= nse; ++q) sum += P[static_cast<std::size_t>(q)];
    return sum;
}

// Random orderings of the eight taxa, and of a larger set with many events
// missing from each section (in whole numbers and in tenths): the grouped
// placement gives every section the penalty and the rows of the row-by-row
// placement.
TEST(ConstrainedOptimisation, PlacementAsRowByRow) {
    std::mt19937 rng(17);
    std::vector<std::vector<double>> sparse(6, std::vector<double>(30, 0));
    for (int t = 0; t < 15; ++t) {
        const int born = static_cast<int>(rng() % 60), life = 5 + static_cast<int>(rng() % 30);
        for (int s = 0; s < 6; ++s)
            if (s == 0 || rng() % 3 != 0) {
                sparse[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t)] = 1 + born + static_cast<int>(rng() % 4);
                sparse[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t + 1)] = 1 + born + life - static_cast<int>(rng() % 4);
            }
    }
    // Tenths: levels that are not whole numbers take the pairwise path;
    // whole levels the running totals.
    std::vector<std::vector<double>> tenths = sparse;
    for (auto& row : tenths)
        for (double& v : row) v /= 10;
    // Forty taxa in ten long sections with many coeval events: groups lift
    // far and merge often.
    std::vector<std::vector<double>> wide(10, std::vector<double>(80, 0));
    for (int t = 0; t < 40; ++t) {
        const int born = static_cast<int>(rng() % 150), life = 10 + static_cast<int>(rng() % 80);
        for (int s = 0; s < 10; ++s)
            if (s == 0 || rng() % 4 != 0) {
                wide[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t)] = 1 + (born + static_cast<int>(rng() % 20)) / 3;
                wide[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t + 1)] = 1 + (born + life - static_cast<int>(rng() % 20)) / 3;
            }
    }
    for (const std::vector<std::vector<double>>* rows :
         {&eightTaxa, &std::as_const(sparse), &std::as_const(tenths), &std::as_const(wide)}) {
        Tconop c = problem(*rows);
        std::vector<int> p(static_cast<std::size_t>(c.TWOSPC) + 1);
        for (int trial = 0; trial < 300; ++trial) {
            for (int e = 1; e <= c.TWOSPC; ++e) p[static_cast<std::size_t>(e)] = e;
            std::shuffle(p.begin() + 1, p.end(), rng);
            c.FNABR(p);
            for (int J = 1; J <= c.NSCT; ++J) {
                std::vector<int> rows;
                const double expected = placesreference(c, J, rows);
                EXPECT_EQ(c.SCTPEN(J), expected) << trial << " " << J;
                for (int r = 1; r <= c.NOBS; ++r)
                    ASSERT_EQ(c.PLACED(r, J), c.level(J, rows[static_cast<std::size_t>(r)])) << trial << " " << J << " " << r;
            }
        }
    }
}

// 100000 proposed moves from an admissible ordering: every one keeps each
// LAD above its FAD and no coexisting pair one wholly below the other.
TEST(ConstrainedOptimisation, MovesKeepRangesAndCoexistence) {
    Tconop c = problem(eightTaxa);
    const Tconoprandom rnd = seeded(11);
    std::vector<int> h, n;
    c.START(1, 1, h, rnd);
    auto valid = [&](const std::vector<int>& p) {
        std::vector<int> sorted(p.begin() + 1, p.end());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < c.TWOSPC; ++i)
            if (sorted[static_cast<std::size_t>(i)] != i + 1) return false;
        for (int t = 1; t <= c.NSPC; ++t) {
            if (p[static_cast<std::size_t>(c.NSPC + t)] <= p[static_cast<std::size_t>(t)]) return false;
            for (int u = 1; u <= c.NSPC; ++u)
                if (u != t && c.coexist(t, u) && p[static_cast<std::size_t>(c.NSPC + t)] < p[static_cast<std::size_t>(u)])
                    return false;
        }
        return true;
    };
    ASSERT_TRUE(valid(h));
    for (int move = 0; move < 100000; ++move) {
        ASSERT_TRUE(c.NABR(h, n, rnd));
        ASSERT_TRUE(valid(n)) << move;
        h.swap(n);
    }
}

// The history: temperature after each cooling step, best penalty never
// rising; the same seed gives the same search.
TEST(ConstrainedOptimisation, HistoryAndSeededRuns) {
    Tconopoptions o;
    o.NBIG = 60;
    o.NSMALL = 30;
    o.T = 50;
    o.R = 0.9;
    Tconop a = problem(eightTaxa), b = problem(eightTaxa);
    rtlRandSeed(1234);
    runconop(a, o, true, rtlconoprandom());
    rtlRandSeed(1234);
    runconop(b, o, true, rtlconoprandom());
    ASSERT_EQ(a.histnum, 60);
    EXPECT_EQ(a.BSTPRM, b.BSTPRM);
    EXPECT_EQ(a.Phistory, b.Phistory);
    EXPECT_NEAR(a.Thistory[1], 45, 1e-12);
    EXPECT_NEAR(a.Thistory[60], 50 * std::pow(0.9, 60), 1e-9);
    for (int i = 2; i <= 60; ++i) EXPECT_LE(a.Phistory[static_cast<std::size_t>(i)], a.Phistory[static_cast<std::size_t>(i) - 1]);
    // The best ordering's penalty is the last history value, and it is
    // what a new evaluation gives.
    EXPECT_EQ(a.BSTPEN, a.Phistory[60]);
    EXPECT_EQ(a.FNABR(a.BSTPRM), a.BSTPEN);
    // A ratio of 1 keeps the temperature.
    o.R = 1;
    o.NBIG = 5;
    runconop(a, o, false, seeded(2));
    EXPECT_EQ(a.Thistory[5], 50);
}

TEST(ConstrainedOptimisation, UnusableDataRefusedOrLeftOut) {
    auto refusal = [](const std::vector<std::vector<double>>& rows) {
        try {
            problem(rows);
        } catch (const StelkError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal({{1, 2, 3}}), "Even number of columns required");
    EXPECT_EQ(refusal({{1, 2, 0, 4}, {1, 2, 0, 5}}), "Taxon T2 has no FAD in any section");
    EXPECT_EQ(refusal({{1, 0, 3, 4}, {1, MISSING, 3, 5}}), "Taxon T1 has no LAD in any section");
    EXPECT_EQ(refusal({{1, 2, -3, 4}}), "Levels must be positive: section S1, taxon T2");
    // Levels whose misfits would overflow, or that are no numbers at all,
    // cannot be compared; levels near the smallest double can.
    EXPECT_EQ(refusal({{1, 1e308, 3, 4}, {1, 2, 3, 5}}), "The levels are too large to compute with.");
    EXPECT_EQ(refusal({{1, 2, 3, INFINITY}}), "The levels are too large to compute with.");
    EXPECT_EQ(refusal({{1, 2, NAN, 4}}), "The levels are too large to compute with.");
    EXPECT_EQ(refusal({{5e-324, 1e-323, 2e-323, 3e-323}, {1e-323, 2e-323, 2e-323, 4e-323}}), "");
    // An empty middle section is left out by name; the one after it is built.
    Tconop c = problem({{1, 2, 3, 4}, {0, MISSING, 0, 0}, {1, 3, 2, 4}});
    EXPECT_EQ(c.messages, std::vector<std::string>{"Section S2 has no observations and is left out"});
    EXPECT_EQ(c.NSE[2], 0);
    EXPECT_EQ(c.NSE[3], 4);
    EXPECT_EQ(c.firstsection(), 1);
    // An empty cell is an event not observed there: no weight.
    Tconop m = problem({{1, 2, 3, MISSING}, {1, 2, 3, 4}});
    EXPECT_EQ(m.NSE[1], 3);
}

// One taxon: every move puts an event back where it was, so no move is
// admissible; the search ends instead of drawing for ever.
TEST(ConstrainedOptimisation, StuckSearchEnds) {
    Tconop c = problem({{1, 3}, {2, 5}});
    Tconopoptions o;
    o.NBIG = 10;
    runconop(c, o, false, seeded(5));
    EXPECT_TRUE(c.stuck);
    EXPECT_EQ(c.histnum, 0);
    EXPECT_EQ(c.BSTPRM, perm({1, 2}));
}

namespace {

class ConopWindow : public PlotFixture {
protected:
    TconopForm* run(const std::vector<std::vector<double>>& rows) {
        const std::size_t cols = rows.front().size();
        if (sheet().colCount() < 4 + static_cast<int>(cols)) sheet().setColCount(4 + static_cast<int>(cols));
        for (std::size_t c = 0; c < cols; ++c) {
            std::vector<std::string> cells;
            for (const auto& r : rows) cells.push_back(r[c] == MISSING ? "" : QString::number(r[c]).toStdString());
            column(4 + static_cast<int>(c), (c % 2 ? "L" : "F") + std::to_string(c / 2 + 1), cells);
        }
        std::vector<std::string> names;
        for (std::size_t r = 0; r < rows.size(); ++r) names.push_back("Sec" + std::to_string(r + 1));
        rownames(names);
        select(4, 3 + static_cast<int>(cols), static_cast<int>(rows.size()));
        auto* w = open<TconopForm>();
        w->random = seeded(9);
        w->execute();
        // The tables are built in the background.
        EXPECT_TRUE(idlewithin(w));
        return w;
    }
};

}  // namespace

TEST_F(ConopWindow, ComputeFillsHistoryRangesAndSectionPlot) {
    TconopForm* w = run(eightTaxa);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Constrained optimization");
    EXPECT_EQ(w->sectionCombo->count(), 5);
    // Before a search the section list draws nothing.
    w->sectionCombo->setCurrentIndex(1);
    EXPECT_EQ(w->PaintBox2->grc(), nullptr);
    w->coolstepsNumber->setValue(1);
    w->trialsNumber->setValue(5);
    w->goButton->click();
    EXPECT_FALSE(w->goButton->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Invalid cooling steps, using 300"});
    EXPECT_TRUE(w->goButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));
    ASSERT_TRUE(w->computed);
    EXPECT_EQ(w->result()->histnum, 300);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Line), 2 * 299);
    EXPECT_NE(w->penaltyLabel->text(), "-");
    const QTableWidget* g = w->rangeGrid;
    ASSERT_EQ(g->rowCount(), 9);
    EXPECT_EQ(gridcell(g, 0, 0), "Taxon");
    EXPECT_EQ(gridcell(g, 0, 1), "F1");
    for (int t = 1; t <= 8; ++t)
        EXPECT_LT(gridcell(g, 1, t).toInt(), gridcell(g, 2, t).toInt()) << t;
    // Section 1: a line or dot per taxon, levels from the section's levels.
    const grcontext& pg = *w->PaintBox2->grc();
    EXPECT_EQ(count(pg, otype::Line) + count(pg, otype::Dot), 8);
    EXPECT_EQ(pg.xscaleend, 9);
    w->sectionCombo->setCurrentIndex(0);
    EXPECT_EQ(count(*w->PaintBox2->grc(), otype::Line) + count(*w->PaintBox2->grc(), otype::Dot), 8);
}

// Seven taxa rank their fourteen events 1 to 14 in the composite, whose
// axis was numbered 1.5, 3.0, 4.5, ...: ranks are numbered whole, at the
// window's own size and smaller.
TEST_F(ConopWindow, TheCompositeNumbersItsRanksWhole) {
    std::vector<std::vector<double>> seven;
    for (const auto& row : eightTaxa) seven.emplace_back(row.begin(), row.begin() + 14);
    TconopForm* w = run(seven);
    w->coolstepsNumber->setValue(20);
    w->trialsNumber->setValue(5);
    w->goButton->click();
    waitidle(w);
    ASSERT_TRUE(w->computed);
    w->sectionCombo->setCurrentIndex(0);
    for (const QSize size : {w->size(), QSize(500, 380)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        stelk::test::resizewindow(w, size);
        const QStringList ticks = verticalticklabels(*w->PaintBox2->grc());
        EXPECT_GE(ticks.size(), 3);
        for (const QString& t : ticks) {
            bool whole = false;
            t.toInt(&whole);
            EXPECT_TRUE(whole) << t.toStdString();
        }
    }
}

// A search of 40 taxa in 25 sections that would run for many minutes: the
// window's Stop, pressed once the search is under way, ends it within a
// moment, and the earlier results stay on view.
std::vector<std::vector<double>> fortyTaxa() {
    std::vector<std::vector<double>> rows(25, std::vector<double>(80, 0));
    for (int s = 0; s < 25; ++s)
        for (int t = 0; t < 40; ++t) {
            rows[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t)] = 1 + (t + 3 * s) % 17;
            rows[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t + 1)] = 18 + (t * s + t) % 13;
        }
    return rows;
}

TEST_F(ConopWindow, StopKeepsEarlierResults) {
    TconopForm* w = run(fortyTaxa());
    dialogs().clear();
    // A long search, stopped once its temperature and penalty are shown
    // (they differ from what the labels showed before it).
    auto stoplongsearch = [w] {
        const QString before = w->tempLabel->text();
        w->coolstepsNumber->setValue(100000);
        w->trialsNumber->setValue(100000);
        w->goButton->click();
        ASSERT_TRUE(w->processing);
        QElapsedTimer t;
        t.start();
        while (w->tempLabel->text() == before && t.elapsed() < stelk::test::endwaitms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_NE(w->tempLabel->text(), before);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        ASSERT_TRUE(w->processing);
        w->stopButton->click();
        EXPECT_TRUE(idlewithin(w));
    };
    // Stopped before any search finished: the labels show no search.
    stoplongsearch();
    EXPECT_EQ(w->result(), nullptr);
    EXPECT_EQ(w->tempLabel->text(), "-");
    EXPECT_EQ(w->penaltyLabel->text(), "-");

    w->coolstepsNumber->setValue(2);
    w->trialsNumber->setValue(5);
    w->goButton->click();
    ASSERT_TRUE(idlewithin(w));
    ASSERT_TRUE(w->computed);
    const Tconop* first = w->result();
    const QString ranges = gridcell(w->rangeGrid, 1, 1);
    const int lines = count(*w->PaintBox1->grc(), otype::Line);
    // The labels describe the search shown: the end of its history.
    const NumFormat fmt = resultformat();
    EXPECT_EQ(w->tempLabel->text().trimmed(), fmt(first->Thistory[2], 4));
    EXPECT_EQ(w->penaltyLabel->text().trimmed(), fmt(first->Phistory[2], 5));
    EXPECT_EQ(first->Phistory[2], first->BSTPEN);
    const QString temp = w->tempLabel->text(), penalty = w->penaltyLabel->text();

    stoplongsearch();
    EXPECT_TRUE(w->goButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));
    EXPECT_EQ(w->result(), first);
    EXPECT_EQ(gridcell(w->rangeGrid, 1, 1), ranges);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Line), lines);
    EXPECT_EQ(w->tempLabel->text(), temp);
    EXPECT_EQ(w->penaltyLabel->text(), penalty);
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    // The window computes again.
    w->coolstepsNumber->setValue(2);
    w->trialsNumber->setValue(5);
    w->goButton->click();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_NE(w->result(), first);
}

// Close while the search runs: the search ends and the window goes.
// The tables of a new selection are built in the background; Stop there
// leaves the window with its earlier data, or a new window hidden
// without any.
TEST_F(ConopWindow, StopWhileTheTablesAreBuiltKeepsTheWindowAsItWas) {
    TconopForm* w = run(eightTaxa);
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(w->data()->numrows, 4);
    dialogs().clear();
    // Many sections, so that the tables are still being built when Stop is
    // clicked right after the command.
    constexpr int many = 20000;
    sheet().setRowCount(many + 10);
    for (int c = 0; c < 16; ++c) {
        std::vector<std::string> cells;
        for (int r = 0; r < many; ++r) cells.push_back(QString::number(eightTaxa[static_cast<std::size_t>(r % 4)][static_cast<std::size_t>(c)] + r % 3).toStdString());
        column(4 + c, (c % 2 ? "L" : "F") + std::to_string(c / 2 + 1), cells);
    }
    select(4, 19, many);
    auto stopped = [&](TconopForm* v) {
        v->execute();
        ASSERT_TRUE(v->processing);
        EXPECT_FALSE(v->goButton->isEnabled());
        v->stopButton->click();
        EXPECT_TRUE(idlewithin(v));
    };
    stopped(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->data()->numrows, 4);
    EXPECT_EQ(w->sectionCombo->count(), 5);
    EXPECT_TRUE(w->goButton->isEnabled());
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();

    auto* fresh = new TconopForm(form.get());
    stopped(fresh);
    EXPECT_FALSE(fresh->isVisible());
    EXPECT_EQ(fresh->data(), nullptr);
    delete fresh;
    select(4, 19, 3);
    // Not stopped, the new selection is taken.
    w->execute();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_EQ(w->data()->numrows, 3);
    EXPECT_EQ(w->sectionCombo->count(), 4);
}

TEST_F(ConopWindow, CloseEndsARunningSearch) {
    QPointer<TconopForm> w = run(fortyTaxa());
    dialogs().clear();
    w->coolstepsNumber->setValue(100000);
    w->trialsNumber->setValue(100000);
    w->goButton->click();
    ASSERT_TRUE(w->processing);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(waitcomputations(stelk::test::endwaitms));
    EXPECT_TRUE(gonewithin(w));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
}

TEST_F(ConopWindow, RefusalsAndWarnings) {
    TconopForm* w = run({{1, 2, 3}});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialogs().texts(), QStringList{"Even number of columns required"});
    EXPECT_EQ(w->data(), nullptr);
    dialogs().clear();
    // 21 sections and 80 columns: two warnings, and the window opens.
    std::vector<std::vector<double>> big(21, std::vector<double>(80, 0));
    for (int s = 0; s < 21; ++s)
        for (int t = 0; t < 40; ++t) {
            big[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t)] = 1 + (t + s) % 7;
            big[static_cast<std::size_t>(s)][static_cast<std::size_t>(2 * t + 1)] = 9 + (t * s) % 5;
        }
    w = run(big);
    EXPECT_EQ(dialogs().texts(), QStringList({"21 sections - will be slow!", "80 taxa - will be slow!"}));
    EXPECT_TRUE(w->isVisible());
}

// The messages of a run: an empty section is named and left out; a search
// without any admissible move ends with a message and shows where it got.
TEST_F(ConopWindow, EmptySectionAndStuckSearch) {
    TconopForm* w = run({{1, 3}, {0, MISSING}, {2, 5}});
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().texts().isEmpty());
    w->goButton->click();
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Section Sec2 has no observations and is left out",
                                              "No admissible move was found; the search stopped at cooling step 1"}));
    ASSERT_TRUE(w->computed);
    EXPECT_EQ(gridcell(w->rangeGrid, 1, 1), "1");
    EXPECT_EQ(gridcell(w->rangeGrid, 2, 1), "2");
    // The left-out section has nothing to plot.
    w->sectionCombo->setCurrentIndex(2);
    EXPECT_EQ(count(*w->PaintBox2->grc(), otype::Line) + count(*w->PaintBox2->grc(), otype::Dot), 0);
}
