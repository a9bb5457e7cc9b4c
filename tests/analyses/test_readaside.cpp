// The windows that held the interface while they read a selection of
// hundreds of thousands of rows: each reads a large selection aside, the
// interface answering meanwhile, and then draws it or says why it does not
// (the pie chart refuses that many slices).
#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "analyses/timeseries/crosscorrUnit.h"
#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "plots/graphUnit.h"
#include "plots/histogramUnit.h"
#include "plots/normprobUnit.h"
#include "plots/piechartUnit.h"
#include "plots/ternaryUnit.h"
#include "support/readaside.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

struct Window {
    const char* name;
    int rows, cols;
    // Makes the window, runs its execute, and tells whether the window
    // holds what it read.
    std::function<TanalysisForm*(QWidget* owner)> make;
    std::function<void(TanalysisForm*)> execute;
    std::function<bool(TanalysisForm*)> holds;
    bool refuses = false;
};

template <class W>
Window plotwindow(const char* name, int rows, int cols, bool refuses = false) {
    return {name,
            rows,
            cols,
            [](QWidget* owner) -> TanalysisForm* { return new W(owner); },
            [](TanalysisForm* w) { static_cast<W*>(w)->execute(); },
            [](TanalysisForm* w) { return static_cast<W*>(w)->columns != nullptr || static_cast<W*>(w)->arr != nullptr; },
            refuses};
}

class ReadAside : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    std::unique_ptr<TmainForm> form;
};

// Positive values, no two rows alike: every window takes them (a ternary
// plot reads each row as a composition).
void fillselected(TSheet& s, int rows, int cols) {
    s.setSize(cols + 6, rows + 5);
    for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "v" + std::to_string(j + 1));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, std::to_string(1 + (i * 37 + j * 101) % 997));
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

}  // namespace

TEST_P(ReadAside, TheWindowAnswersWhileItReadsALargeSelection) {
    const Window& c = GetParam();
    fillselected(form->currentSheet(), c.rows, c.cols);
    TanalysisForm* w = c.make(form.get());
    const auto taken = [&] { return c.holds(w) || !dialogs().requests.empty(); };
    EXPECT_TRUE(stelk::test::readaside([&] { c.execute(w); }, taken));
    ASSERT_TRUE(stelk::test::waitidle(w));
    if (c.refuses) {
        EXPECT_FALSE(dialogs().requests.empty());
    } else {
        EXPECT_TRUE(c.holds(w));
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    }
    delete w;
}

INSTANTIATE_TEST_SUITE_P(
    PlotAndSeriesWindows, ReadAside,
    ::testing::Values(plotwindow<TgraphForm>("Graph", 9000, 4), plotwindow<ThistogramForm>("Histogram", 9000, 4),
                      plotwindow<TnormprobForm>("NormalProbability", 9000, 4),
                      plotwindow<TternaryForm>("Ternary", 12000, 3),
                      // More rows than a pie has slices: read, then refused.
                      plotwindow<TpiechartForm>("Pie", 9000, 4, true),
                      Window{"CrossCorrelation", 18000, 2, [](QWidget* owner) -> TanalysisForm* { return new TcrosscorrForm(owner); },
                             [](TanalysisForm* w) { static_cast<TcrosscorrForm*>(w)->execute(); },
                             [](TanalysisForm* w) { return static_cast<TcrosscorrForm*>(w)->data() != nullptr; }}),
    [](const ::testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });
