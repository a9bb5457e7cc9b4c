// The windows that hold a square matrix of every pair of selected rows
// refuse, at once and naming both sizes, a selection whose matrix cannot
// fit in the share of memory the sheet's own cells may take, instead of
// running out of memory on it. The sheet's limit is set low here, so that
// a selection of a few thousand rows stands for hundreds of thousands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "forms/matrixroom.h"
#include "numlib/nlmessage.h"
#include "platform/eventloop.h"
#include "platform/sheetmodel.h"
#include "support/commandrun.h"
#include "support/testdialogs.h"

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

// A limit whose cells take 4 MB (4.0 MB in the messages).
long long fourmegabytes() { return (4LL << 20) / static_cast<long long>(sizeof(TCell)); }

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

TEST_F(PairMatrixWindows, EachRefusesAMatrixBeyondMemoryAtOnce) {
    constexpr int kRows = 1500;
    const Tcolumnspec g1{"Group", "g1", cycle(kRows, {"A", "B"})};
    const Tcolumnspec g2{"Group", "g2", cycle(kRows, {"x", "x", "y", "y", "z", "z"})};
    const Tcolumnspec a{"-", "a", values(kRows, 1)}, b{"-", "b", values(kRows, 2)}, c{"-", "c", values(kRows, 3)};
    const std::string distance = "1,500 rows need a distance matrix of 17.2 MB; this machine has room for 4.0 MB";
    const std::string similarity = "1,500 rows need a similarity matrix of 17.2 MB; this machine has room for 4.0 MB";
    const std::string embedding =
        "1,500 rows need 6 matrices the size of their distance matrix, 103.1 MB in all; this machine has room for 4.0 MB";
    const struct {
        const char* caption;
        std::vector<Tcolumnspec> columns;
        std::string message;
    } cases[] = {
        {"Classical clustering", {a, b, c}, similarity},
        {"Neighbour  joining", {a, b, c}, distance},
        {"K-medoids", {a, b, c}, distance},
        {"DBSCAN", {a, b, c}, distance},
        {"Principal coordinates (PCoA)", {a, b, c}, distance},
        {"Non-metric MDS", {a, b, c}, distance},
        {"Nonlinear ordination (UMAP)", {a, b, c}, embedding},
        {"Nonlinear ordination (ISOMAP)", {a, b, c}, embedding},
        {"Similarity and distance indices", {a, b, c},
         "1,500 rows need a matrix of 17.2 MB; this machine has room for 4.0 MB"},
        {"Network plot", {a, b, c}, similarity},
        {"Mantel correlogram", {a, b, c}, similarity},
        {"One-way ANOSIM", {g1, a, b}, distance},
        {"One-way PERMANOVA", {g1, a, b}, distance},
        {"Two-way ANOSIM", {g1, g2, a, b}, distance},
        {"Two-way PERMANOVA", {g1, g2, a, b}, distance},
        // Two groups of 750 rows: each a matrix of its own.
        {"Mantel test", {g1, a, b}, "750 rows need a distance matrix of 4.3 MB; this machine has room for 4.0 MB"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.caption);
        stelk::test::writecolumns(*form, k.columns);
        const CellLimit limit(fourmegabytes());
        dialogs().clear();
        const QSet<QWidget*> opened = stelk::test::runcommand(k.caption);
        EXPECT_EQ(dialogs().texts(), QStringList{QString::fromStdString(k.message)})
            << dialogs().texts().join(" | ").toStdString();
        for (QWidget* w : opened) w->close();
    }
}
