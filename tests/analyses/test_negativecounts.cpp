// Bray-Curtis and canonical correspondence analysis on data with a negative
// value: every window computes as asked and says, once per computation, that
// the results may be meaningless; on counts it says nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "analyses/clustering/anosimUnit.h"
#include "analyses/clustering/clusterUnit.h"
#include "analyses/clustering/neighjoinUnit.h"
#include "analyses/clustering/permanovaUnit.h"
#include "analyses/clustering/similarityUnit.h"
#include "analyses/clustering/simperUnit.h"
#include "analyses/ordination/ccaUnit.h"
#include "analyses/ordination/nmdsUnit.h"
#include "analyses/ordination/pcoUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/negativecounts.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

const QString brayWarning = QString::fromStdString(negativecountsmessage("Bray-Curtis"));
const QString ccaWarning = QString::fromStdString(negativecountsmessage("CCA"));

class NegativeCounts : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Three groups of three sites over four taxa (a group column first);
    // the cell of site 5, taxon 2 holds `odd`.
    void fill(const std::string& odd) {
        const std::vector<std::vector<std::string>> taxa = {{"10", "8", "12", "3", "1", "2", "0", "1", "0"},
                                                            {"0", "1", "2", "6", odd, "7", "3", "2", "4"},
                                                            {"3", "4", "2", "5", "4", "6", "9", "7", "8"},
                                                            {"1", "0", "2", "0", "1", "3", "8", "9", "6"}};
        const std::vector<std::string> groups = {"a", "a", "a", "b", "b", "b", "c", "c", "c"};
        sheet().setCell(4, 1, "Group");
        sheet().setCell(4, 2, "g");
        for (int i = 0; i < 9; ++i) sheet().setCell(4, 3 + i, groups[static_cast<std::size_t>(i)]);
        for (int j = 0; j < 4; ++j) {
            sheet().setCell(5 + j, 2, "t" + std::to_string(j + 1));
            for (int i = 0; i < 9; ++i)
                sheet().setCell(5 + j, 3 + i, taxa[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]);
        }
        sheet().selectRange(4, 3, 8, 11);
    }
    int warnings(const QString& text) const { return static_cast<int>(dialogs().texts().count(text)); }
    std::unique_ptr<TmainForm> form;
};

void bray(QComboBox* c) {
    const int k = c->findText("Bray-Curtis");
    ASSERT_GE(k, 0);
    c->setCurrentIndex(k);
}

// Runs a window of the Bray-Curtis index on the selection to its result.
struct Window {
    const char* caption;
    std::function<void(TmainForm*)> run;
};

// The ordination and tree windows compute on Compute (NMDS) or as they
// open (the others).
template <class T, bool oncompute = false>
void ordination(TmainForm* f) {
    T* w = openform<T>(f);
    bray(w->corrCombo);
    w->execute();
    if (oncompute) w->recomputeButton->click();
    waitidle(w);
}

// The tests on groups take their index from the summary panel on Compute.
template <class T>
void grouptest(TmainForm* f) {
    T* w = openform<T>(f);
    w->execute();
    bray(w->corrCombo);
    w->nNumber->setValue(99);
    w->recomputeButton->click();
    waitidle(w);
}

const std::vector<Window> windows = {
    {"Principal coordinates", ordination<TpcoForm>},
    {"Non-metric MDS", ordination<TnmdsForm, true>},
    {"Cluster analysis", ordination<TclusterForm>},
    {"Neighbour joining", ordination<TneighjoinForm>},
    {"ANOSIM (all rows, then each pair of groups)", grouptest<TanosimForm>},
    {"PERMANOVA", grouptest<TpermanovaForm>},
    {"Similarity and distance indices",
     [](TmainForm* f) {
         auto* w = openform<TsimilarityForm>(f);
         w->execute();
         waitidle(w);
         dialogs().clear();  // the first matrix is Euclidean
         bray(w->corrCombo);
         waitidle(w);
     }},
    {"SIMPER", [](TmainForm* f) { openform<TsimperForm>(f)->execute(); }},
};

}  // namespace

TEST_F(NegativeCounts, BrayCurtisWindowsSayOnceThatTheResultsMayBeMeaningless) {
    for (const Window& w : windows) {
        SCOPED_TRACE(w.caption);
        SetUp();
        fill("-1");
        w.run(form.get());
        EXPECT_EQ(warnings(brayWarning), 1) << dialogs().texts().join(" | ").toStdString();
        // The computation went on: nothing else was said.
        EXPECT_EQ(dialogs().texts().size(), 1) << dialogs().texts().join(" | ").toStdString();

        SetUp();
        fill("0");
        w.run(form.get());
        EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join(" | ").toStdString();
    }
}

TEST_F(NegativeCounts, CcaSaysSoAndComputes) {
    for (const auto& [odd, said] : std::vector<std::pair<std::string, bool>>{{"-1", true}, {"0", false}}) {
        SCOPED_TRACE(odd);
        SetUp();
        fill(odd);
        // Two environmental variables (a column of numbers in place of the
        // groups, and the first taxon), three species.
        sheet().setCell(4, 1, "");
        for (int i = 0; i < 9; ++i) sheet().setCell(4, 3 + i, std::to_string(i * i % 7 + 1));
        answerNext(true, "2");
        auto* w = openform<TccaForm>(form.get());
        w->execute();
        QStringList expected{"No. of environ. vars:"};
        if (said) expected << ccaWarning;
        EXPECT_EQ(dialogs().texts(), expected);
        EXPECT_TRUE(w->isComputed());
    }
}

TEST(NegativeValues, TheMissingValueIsNoNegativeValue) {
    TarrayDD a(3, 3, 1.0);
    a[2][2] = MISSING;
    EXPECT_FALSE(hasnegativevalue(a, 2, 2));
    a[1][2] = -1e-300;
    EXPECT_TRUE(hasnegativevalue(a, 2, 2));
    // Only the block asked about.
    EXPECT_FALSE(hasnegativevalue(a, 2, 1));
}
