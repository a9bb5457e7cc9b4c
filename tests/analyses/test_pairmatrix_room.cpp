// The windows that hold square matrices of every pair of selected rows
// refuse, at once and naming both sizes, a selection whose matrices cannot
// fit in the share of memory the sheet's own cells may take, instead of
// running out of memory on it. The sheet's limit is set low here, so that
// a selection of a few thousand rows stands for hundreds of thousands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/clustering/mantelUnit.h"
#include "analyses/spatial/griddingUnit.h"
#include "app/formats/document.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/matrixroom.h"
#include "numlib/parallel.h"
#include "platform/reportview.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "platform/sheetmodel.h"
#include "support/commandrun.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::Tcolumnspec;

namespace {

// Holds every sheet to a limit of so many cells while it lives.
struct CellLimit {
    explicit CellLimit(long long cells) { TSheet::setMaxCells(cells); }
    ~CellLimit() { TSheet::setMaxCells(0); }
    CellLimit(const CellLimit&) = delete;
    CellLimit& operator=(const CellLimit&) = delete;
};

// A limit whose cells take 4 MB (4.0 MB in the messages), or 1 MB.
long long fourmegabytes() { return (4LL << 20) / static_cast<long long>(sizeof(TCell)); }
long long onemegabyte() { return (1LL << 20) / static_cast<long long>(sizeof(TCell)); }

std::vector<std::string> cycle(int n, const std::vector<std::string>& labels) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(labels[static_cast<std::size_t>(i) % labels.size()]);
    return out;
}

std::vector<std::string> values(int n, int seed) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::to_string((i * 37 + seed * 11) % 101 + 1));
    return out;
}

}  // namespace

TEST(PairMatrixRoom, TheRefusalNamesBothSizes) {
    {
        const CellLimit limit(fourmegabytes());
        // The matrix holds (n + 1)^2 doubles: 701^2 x 8 bytes are 3.7 MB,
        // 1,001^2 x 8 bytes 7.6 MB.
        EXPECT_EQ(pairmatrixrefusal(700), "");  // 3.7 MB
        EXPECT_EQ(pairmatrixrefusal(1000).toStdString(),
                  "1,000 rows need a distance matrix of 7.6 MB; this machine has room for 4.0 MB");
        EXPECT_EQ(pairmatrixrefusal(1000, "similarity matrix").toStdString(),
                  "1,000 rows need a similarity matrix of 7.6 MB; this machine has room for 4.0 MB");
        // Work that holds several such matrices at once counts them all.
        EXPECT_EQ(pairmatrixrefusal(300, "distance matrix", 6).toStdString(),
                  "300 rows need 6 matrices the size of their distance matrix, 4.1 MB in all; this machine has room for "
                  "4.0 MB");
        EXPECT_EQ(pairmatrixrefusal(250, "distance matrix", 6), "");
        EXPECT_THROW(checkpairmatrix(1000), StelkError);
        EXPECT_NO_THROW(checkpairmatrix(700));
    }
    // On the machine's own limit (a quarter of its memory), 200,000 rows
    // ask for 298 GB.
    EXPECT_TRUE(pairmatrixrefusal(200000).startsWith("200,000 rows need a distance matrix of 298.0 GB; this machine has room for "))
        << pairmatrixrefusal(200000).toStdString();
}

class PairMatrixWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isVisible()) w->close();
        withdrawstop();
    }
    std::unique_ptr<TmainForm> form;
};

namespace {

// The most rows whose `count` matrices of (rows + 1 + border)^2 doubles fit
// in `room` bytes.
long long edgerows(double room, int count, int border = 0) {
    long long n = 1;
    while (static_cast<double>(count) * (n + 2 + border) * (n + 2 + border) * 8 <= room) ++n;
    return n;
}

// The refusal of `count` matrices of the rows, as the windows word it.
std::string refusal(const std::string& who, long long rows, int count, const std::string& what, int border = 0) {
    const double side = static_cast<double>(rows + 1 + border);
    const auto bytes = static_cast<long long>(count * side * side * 8);
    const std::string need = count == 1 ? "a " + what + " of " + formats::byteSize(bytes)
                                        : std::to_string(count) + " matrices the size of their " + what + ", " +
                                              formats::byteSize(bytes) + " in all";
    return who + " need " + need + "; this machine has room for " + formats::byteSize(pairmatrixroom());
}

std::string rowsof(long long n) { return formats::groupedNumber(n) + " rows"; }

}  // namespace

// Each window that holds matrices of every pair of rows counts all it holds
// at once (the index's matrix, the copies its computation works on, those
// of the results on view): at the most rows that fit it computes, one row
// more is refused at once with the count in the message.
TEST_F(PairMatrixWindows, EachCountsEveryMatrixItHoldsAtTheEdgeOfTheRoom) {
    // The count of the scaling's runs follows the cores.
    setparallelthreads(1);
    struct Case {
        const char* caption;
        int count;
        const char* what;
        // The columns of a selection of n rows.
        std::function<std::vector<Tcolumnspec>(int n)> columns;
    };
    const auto plain = [](int n) {
        return std::vector<Tcolumnspec>{{"-", "a", values(n, 1)}, {"-", "b", values(n, 2)}, {"-", "c", values(n, 3)}};
    };
    const auto grouped = [](int n) {
        return std::vector<Tcolumnspec>{{"Group", "g1", cycle(n, {"A", "B"})}, {"-", "a", values(n, 1)}, {"-", "b", values(n, 2)}};
    };
    const auto twoway = [](int n) {
        return std::vector<Tcolumnspec>{{"Group", "g1", cycle(n, {"A", "B"})},
                                        {"Group", "g2", cycle(n, {"x", "x", "y", "y", "z", "z"})},
                                        {"-", "a", values(n, 1)},
                                        {"-", "b", values(n, 2)}};
    };
    const auto unknowns = [](int n) {
        return std::vector<Tcolumnspec>{{"Group", "g1", cycle(n, {"A", "B", "?", "A", "B"})}, {"-", "a", values(n, 1)}, {"-", "b", values(n, 2)}};
    };
    const Case cases[] = {
        {"Classical clustering", 1, "similarity matrix", plain},
        {"Neighbour  joining", 1, "distance matrix", plain},
        {"K-medoids", 1, "distance matrix", plain},
        {"DBSCAN", 1, "distance matrix", plain},
        {"K-nearest neighbors", 1, "distance matrix", unknowns},
        // The distances on view, the centred matrix, its copy, the
        // eigenvectors and the reflections (half a matrix, rounded up).
        {"Principal coordinates (PCoA)", 6, "distance matrix", plain},
        // On one core: the pairs' tables, the start, the Shepard data, one
        // run's work and the results on view.
        {"Non-metric MDS", 12, "distance matrix", plain},
        {"Nonlinear ordination (UMAP)", 7, "distance matrix", plain},
        {"Nonlinear ordination (ISOMAP)", 7, "distance matrix", plain},
        {"Similarity and distance indices", 1, "matrix", plain},
        {"Network plot", 5, "similarity matrix", plain},
        {"Mantel correlogram", 4, "similarity matrix", plain},
        {"One-way ANOSIM", 3, "distance matrix", grouped},
        {"One-way PERMANOVA", 2, "distance matrix", grouped},
        {"Two-way ANOSIM", 3, "distance matrix", twoway},
        {"Two-way PERMANOVA", 2, "distance matrix", twoway},
    };
    const CellLimit setroom(onemegabyte());
    const double room = static_cast<double>(pairmatrixroom());
    for (const Case& c : cases) {
        const long long edge = edgerows(room, c.count);
        for (const long long n : {edge, edge + 1}) {
            SCOPED_TRACE(std::string(c.caption) + ", " + std::to_string(n) + " rows");
            stelk::test::writecolumns(*form, c.columns(static_cast<int>(n)));
            dialogs().clear();
            const QSet<QWidget*> opened = stelk::test::runcommand(c.caption);
            const QStringList said = dialogs().texts();
            if (n == edge) {
                EXPECT_FALSE(said.join("|").contains(" need ")) << said.join(" | ").toStdString();
            } else {
                EXPECT_EQ(said, QStringList{QString::fromStdString(refusal(rowsof(n), n, c.count, c.what))})
                    << said.join(" | ").toStdString();
            }
            for (QWidget* w : opened) w->close();
        }
    }
    setparallelthreads(0);
}

// The Mantel test holds a matrix for each group, all at once: at the most
// rows per group that fit, two and three groups are computed; a row more
// per group is refused naming the groups.
TEST_F(PairMatrixWindows, MantelCountsAMatrixForEachGroup) {
    const CellLimit setroom(onemegabyte());
    const double room = static_cast<double>(pairmatrixroom());
    for (const int groups : {2, 3}) {
        const long long edge = edgerows(room, groups);
        for (const long long n : {edge, edge + 1}) {
            SCOPED_TRACE(std::to_string(groups) + " groups of " + std::to_string(n) + " rows");
            const int rows = static_cast<int>(n) * groups;
            std::vector<std::string> g;
            for (int i = 0; i < rows; ++i) g.push_back(i < n ? "A" : i < 2 * n ? "B" : "C");
            stelk::test::writecolumns(*form, {{"Group", "g", g}, {"-", "a", values(rows, 1)}, {"-", "b", values(rows, 2)}});
            dialogs().clear();
            auto* w = openform<TmantelForm>(form.get());
            w->execute();
            if (n == edge) {
                ASSERT_TRUE(w->isVisible()) << dialogs().texts().join(" | ").toStdString();
                w->nNumber->setValue(9);
                w->recomputeButton->click();
                ASSERT_TRUE(stelk::test::waitidle(w));
                EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join(" | ").toStdString();
                EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("Mantel test"));
            } else {
                const std::string who = std::to_string(groups) + " groups of " + rowsof(n);
                EXPECT_EQ(dialogs().texts(), QStringList{QString::fromStdString(refusal(who, n, groups, "distance matrix"))});
                EXPECT_FALSE(w->isVisible());
            }
            w->close();
        }
    }
}

// Gridding holds no table of the pairs (the semivariogram bins them as it
// goes), so a selection of any length opens; Compute by the spline, the
// multiquadric or kriging holds one system of the order of the points and
// is refused at once when that does not fit.
TEST_F(PairMatrixWindows, GriddingCountsTheSystemOfItsMethod) {
    const CellLimit setroom(onemegabyte());
    const double room = static_cast<double>(pairmatrixroom());
    struct Case {
        const char* radio;
        int border;  // the system's rows beyond the points'
    } cases[] = {{"krigingRadio", 1}, {"splineRadio", 3}, {"multiRadio", 3}};
    for (const Case& c : cases) {
        const long long edge = edgerows(room, 1, c.border);
        for (const long long n : {edge, edge + 1}) {
            SCOPED_TRACE(std::string(c.radio) + ", " + std::to_string(n) + " points");
            stelk::test::writecolumns(*form, {{"-", "x", values(static_cast<int>(n), 1)},
                                              {"-", "y", values(static_cast<int>(n), 2)},
                                              {"-", "z", values(static_cast<int>(n), 3)}});
            dialogs().clear();
            auto* w = openform<TgriddingForm>(form.get());
            w->execute();
            ASSERT_TRUE(w->isVisible());
            ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join(" | ").toStdString();
            w->findChild<QRadioButton*>(c.radio)->setChecked(true);
            w->rowNumber->setValue(2);
            w->columnNumber->setValue(2);
            w->computeButton->click();
            ASSERT_TRUE(stelk::test::waitidle(w));
            if (n == edge) {
                EXPECT_FALSE(dialogs().texts().join("|").contains(" need ")) << dialogs().texts().join(" | ").toStdString();
            } else {
                const std::string who = formats::groupedNumber(n) + " points";
                EXPECT_EQ(dialogs().texts(), QStringList{QString::fromStdString(refusal(who, n, 1, "system matrix", c.border))});
                EXPECT_FALSE(w->computed);
            }
            w->close();
        }
    }
}

// Markov chain: every distinct value is a state, and the window holds six
// squares of the states at once; a column of measurements (as many states
// as values) beyond the room is refused at once naming the states, not
// run out of memory on.
TEST_F(PairMatrixWindows, MarkovChainCountsItsStates) {
    const CellLimit setroom(onemegabyte());
    const long long edge = edgerows(static_cast<double>(pairmatrixroom()), 6);
    for (const long long n : {edge, edge + 1}) {
        SCOPED_TRACE(std::to_string(n) + " states");
        // Each value once, then the first again: every state has a successor.
        std::vector<std::string> chain;
        for (long long i = 1; i <= n; ++i) chain.push_back(std::to_string(i));
        chain.push_back("1");
        stelk::test::writecolumns(*form, {{"-", "a", chain}});
        dialogs().clear();
        const QSet<QWidget*> opened = stelk::test::runcommand("Markov chain");
        if (n == edge) {
            EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join(" | ").toStdString();
            EXPECT_FALSE(opened.isEmpty());
        } else {
            EXPECT_EQ(dialogs().texts(), QStringList{QString::fromStdString(refusal(
                                             formats::groupedNumber(n) + " states", n, 6, "transition matrix"))});
        }
        for (QWidget* w : opened) w->close();
    }
}
