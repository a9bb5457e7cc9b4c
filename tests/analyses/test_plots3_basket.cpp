// The graphics basket in the running program: made with the main window,
// shown by Plot > "Graphics basket", and filled by "Put in basket" of a
// plot window's preferences window.
#include <QListWidget>
#include <QPushButton>
#include <cstring>

#include "graph/basketUnit.h"
#include "graph/graphprefUnit.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"
#include "plots/radarUnit.h"
#include "plotsfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {
using Basket = PlotFixture;

void runcommand(const char* caption) {
    for (const TmenuRow& r : menuTable())
        if (std::strcmp(r.caption, caption) == 0 && r.run) return r.run();
    FAIL() << "no command " << caption;
}
}  // namespace

TEST_F(Basket, MadeAtStartUpShownByItsCommandAndFilledFromAGraph) {
    ASSERT_NE(basketForm, nullptr);
    EXPECT_EQ(basketForm->parentWidget(), form.get());
    EXPECT_FALSE(basketForm->isVisible());
    runcommand("Graphics basket");
    EXPECT_TRUE(basketForm->isVisible());

    column(4, "a", {"3", "1", "2"});
    column(5, "b", {"1", "2", "3"});
    column(6, "c", {"2", "3", "1"});
    select(4, 6, 3);
    auto* w = open<TradarForm>();
    w->execute();
    auto* prefs = dynamic_cast<TgraphprefForm*>(w->grc()->prefForm.data());
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->basketButton->isEnabled());
    answerNext(true, "Radar of abc");
    prefs->basketButton->click();
    ASSERT_EQ(basketForm->basket.size(), 1u);
    EXPECT_EQ(basketForm->basket[0]->name, "Radar of abc");
    EXPECT_EQ(basketForm->TMSFNCBitmapSelector1->item(0)->text(), "Radar of abc");
    EXPECT_EQ(basketForm->basket[0]->grobjects.size(), w->grc()->grobjects.size());
    // The window goes; the basket keeps its copy.
    delete w;
    EXPECT_FALSE(basketForm->basket[0]->grobjects.empty());
    basketForm->closeButton->click();
    EXPECT_FALSE(basketForm->isVisible());
    EXPECT_EQ(basketForm->basket.size(), 1u);
}
