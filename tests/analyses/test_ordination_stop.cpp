// Stop in the long computations of the ordination windows that embed many
// rows (non-metric scaling, ISOMAP, UMAP), driven headless: the computation
// runs in the background, and Stop ends it, whatever step it is in, leaving
// the window usable and without half a result. How fast it ends is measured
// in bench/bench_stoplatency.cpp.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/ordination/isomapUnit.h"
#include "analyses/ordination/nmdsUnit.h"
#include "analyses/ordination/umapUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "support/largetable.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

class OrdinationStop : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows x cols of uniform numbers from column 4, row 3, selected.
    void fill(int rows, int cols) {
        TSheet& s = form->currentSheet();
        s.setSize(std::max(s.colCount(), cols + 10), std::max(s.rowCount(), rows + 10));
        std::uint32_t x = 99;
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "c" + std::to_string(j + 1));
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                x = 1664525u * x + 1013904223u;
                s.setCell(4 + j, 3 + i, std::to_string(x % 100000 / 1000.0));
            }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    std::unique_ptr<TmainForm> form;
};

struct Opened {
    TanalysisForm* window;
    QPushButton* compute;
    QTableWidget* scores;
};

// The window of an embedding on the selection, as the menu opens it.
template <class Form>
Opened openembedding(TmainForm& f) {
    auto* w = openform<Form>(&f);
    w->execute();
    return Opened{w, w->recomputeButton, w->TMSFNCGrid1};
}

// UMAP's window, with the UMAP steps after the spectral layout or without.
Opened openumap(TmainForm& f, bool steps) {
    const Opened o = openembedding<TumapForm>(f);
    static_cast<TumapForm*>(o.window)->umapRadio->setChecked(steps);
    return o;
}

}  // namespace

TEST_F(OrdinationStop, StopEndsTheComputationWithoutHalfAResult) {
    // Sizes that take many seconds on any machine: the principal
    // coordinates of the first start (Jacobi rotations on 800 rows), the
    // shortest paths of 2,000 rows, UMAP's memberships and layout of 2,000.
    struct Case {
        const char* name;
        int rows;
        std::function<Opened(TmainForm&)> open;
    } cases[] = {
        {"non-metric scaling", 800, openembedding<TnmdsForm>},
        {"ISOMAP", 2000, openembedding<TisomapForm>},
        {"UMAP", 2000, [](TmainForm& f) { return openumap(f, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(c.rows, 8);
        const Opened o = c.open(*form);
        ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        o.compute->click();
        ASSERT_TRUE(o.window->processing);
        // Under way for a moment, then stopped as the user stops it.
        ASSERT_TRUE(o.window->stopButton->isEnabled());
        EXPECT_TRUE(stelk::test::stopafter(o.window, 300)) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(o.compute->isEnabled());
        EXPECT_EQ(o.scores->rowCount(), 0);
        EXPECT_TRUE(o.window->stopButton->isHidden());
        o.window->close();
    }
}

TEST_F(OrdinationStop, StopInTheEigenanalysisKeepsThePreviousResult) {
    // A first computation runs to its end; the second is stopped once its
    // progress shows the eigenanalysis under way (ISOMAP's shortest paths
    // take the first 40 percent; the spectral layout of UMAP's window,
    // without the UMAP steps, reaches its eigenvectors at 44 percent).
    struct Case {
        const char* name;
        int from;
        std::function<Opened(TmainForm&)> open;
    } cases[] = {
        {"ISOMAP", 42, openembedding<TisomapForm>},
        {"spectral layout", 46, [](TmainForm& f) { return openumap(f, false); }},
    };
    auto scores = [](const QTableWidget* g) {
        std::vector<std::string> cells;
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c)
                cells.push_back(g->item(r, c) ? g->item(r, c)->text().toStdString() : std::string());
        return cells;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fill(1500, 8);
        const Opened o = c.open(*form);
        o.compute->click();
        ASSERT_TRUE(stelk::test::waitidle(o.window));
        ASSERT_EQ(o.scores->rowCount(), 1501);  // the titles and each row
        const std::vector<std::string> before = scores(o.scores);

        o.compute->click();
        ASSERT_TRUE(o.window->processing);
        while (o.window->processing && o.window->TMSFNCProgressBar1->value() < c.from)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(o.window->processing) << "finished before Stop: the case is too small";
        o.window->stopButton->click();
        ASSERT_TRUE(stelk::test::waitidle(o.window)) << "still computing after Stop";
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_EQ(scores(o.scores), before);
        EXPECT_TRUE(o.compute->isEnabled());
        o.window->close();
    }
}
