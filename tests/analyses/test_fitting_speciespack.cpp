#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analyses/fitting/speciespackUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

const std::vector<double> gradient = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<double> taxonA = {0, 1, 3, 7, 12, 15, 14, 9, 5, 2, 1, 0, 0, 0, 0};
// Rows 5 and 10 (counted from 1) empty.
const std::vector<double> taxonB = {0, 0, 0, 0, NAN, 0, 1, 2, 2, NAN, 6, 9, 11, 10, 12};
// Present at one gradient value only.
const std::vector<double> taxonC = {0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<double> taxonD(15, 0.0);

class SpeciesPackWindow : public test::SheetWindowTest {
protected:
    void SetUp() override {
        SheetWindowTest::SetUp();
        fill(4, gradient);
        fill(5, taxonA);
        fill(6, taxonB);
        fill(7, taxonC);
        fill(8, taxonD);
        const char* names[] = {"Depth", "A", "B", "C", "D"};
        for (int c = 0; c < 5; ++c) form->currentSheet().setCell(4 + c, 2, names[c]);
        select(4, 8, 15);
    }
};

}  // namespace

TEST_F(SpeciesPackWindow, FitsMatchScipyAndEdgeCasesAreAsSpecified) {
    auto* w = openform<TspeciespackForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->fits().size(), 4u);
    // SciPy 1.10: scipy.optimize.curve_fit(a exp(-(x - u)^2 / (2 t^2)), x, y,
    // p0=[max y, sum(x y)/sum(y), sqrt(mean((x - u0)^2 where y > 0))],
    // method="lm", xtol=ftol=gtol=1e-15), the pairs with both values known;
    // R^2 = 1 - SSres/SStot.
    struct Ref { double a, u, t, r2; };
    const Ref refs[] = {{15.08468630955918, 6.2440497419853385, 1.8207281524902335, 0.9983966914306405},
                        {11.531835993429588, 14.538700628222553, 3.2271041891693706, 0.9854949186822719}};
    for (int j = 0; j < 2; ++j) {
        const GaussianFit& f = w->fits()[static_cast<std::size_t>(j)];
        EXPECT_TRUE(f.fitted);
        EXPECT_TRUE(f.converged);
        EXPECT_NEAR(f.a, refs[j].a, 1e-6 * refs[j].a);
        EXPECT_NEAR(f.u, refs[j].u, 1e-6 * refs[j].u);
        EXPECT_NEAR(f.t, refs[j].t, 1e-6 * refs[j].t);
        EXPECT_NEAR(f.r2, refs[j].r2, 1e-9);
    }
    // One gradient value: its start values and a hundredth of the range.
    const GaussianFit& c = w->fits()[2];
    EXPECT_FALSE(c.fitted);
    EXPECT_DOUBLE_EQ(c.a, 5.0);
    EXPECT_DOUBLE_EQ(c.u, 3.0);
    EXPECT_DOUBLE_EQ(c.t, 0.14);
    // No positive abundance: absent, and no R^2 where nothing varies.
    const GaussianFit& d = w->fits()[3];
    EXPECT_EQ(d.a, 0.0);
    EXPECT_EQ(d.u, 1.0);
    EXPECT_EQ(d.t, 1.0);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 4, 4), "-");

    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 5);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 5);
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 1), "Optimum");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "A");
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), form->myfloat(w->fits()[0].t, 5, 2));
    EXPECT_TRUE(w->statusLabel->text().isEmpty());

    // All taxa: a legend and four curves spanning the gradient in 200
    // points; one taxon: its curve and its observed abundances.
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Depth");
    EXPECT_EQ(g->ylabeltext, "Abundance");
    EXPECT_TRUE(g->legend);
    EXPECT_EQ(g->legendstringlist, QStringList({"A", "B", "C", "D"}));
    ASSERT_EQ(g->grobjects.size(), 4u);
    EXPECT_EQ(g->grobjects[0].pointlistx->size(), 200u);
    EXPECT_DOUBLE_EQ(g->grobjects[0].pointlistx->front(), 1.0);
    EXPECT_DOUBLE_EQ(g->grobjects[0].pointlistx->back(), 15.0);
    EXPECT_EQ(w->taxaCombo->count(), 5);
    w->taxaCombo->setCurrentIndex(2);
    g = w->PaintBox1->grc();
    EXPECT_FALSE(g->legend);
    EXPECT_EQ(g->title, "B");
    EXPECT_EQ(g->grobjects.size(), 1u + 13u);  // the curve and the 13 known abundances
    w->flipCheck->setChecked(true);
    EXPECT_TRUE(w->PaintBox1->grc()->flipaxes);
    EXPECT_TRUE(w->close());
}

TEST_F(SpeciesPackWindow, NamesTaxaWhoseFitDidNotConverge) {
    // Abundances that grow exponentially to the end of the gradient push
    // the optimum outward until the minimiser's evaluations run out.
    std::vector<double> rising(15);
    for (int i = 0; i < 15; ++i) rising[static_cast<std::size_t>(i)] = std::exp(0.5 * (i + 1));
    fill(9, rising);
    form->currentSheet().setCell(9, 2, "E");
    select(4, 9, 15);
    auto* w = openform<TspeciespackForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->fits().size(), 5u);
    EXPECT_FALSE(w->fits()[4].converged);
    EXPECT_EQ(w->statusLabel->text(), "Fit did not converge: E");
}

TEST_F(SpeciesPackWindow, ALongListOfFailedFitsWrapsBesideTheGraph) {
    // Six taxa with long names whose fits run away: the message naming them
    // wraps within the width the other options take, so the graph keeps
    // the rest of the page.
    for (int c = 0; c < 6; ++c) {
        std::vector<double> rising(15);
        for (int i = 0; i < 15; ++i) rising[static_cast<std::size_t>(i)] = std::exp((0.4 + 0.02 * c) * (i + 1));
        fill(9 + c, rising);
        form->currentSheet().setCell(9 + c, 2, "Cribroelphidium williamsoni " + std::to_string(c + 1));
    }
    select(4, 14, 15);
    auto* w = openform<TspeciespackForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->statusLabel->text().startsWith("Fit did not converge: Cribroelphidium williamsoni"));
    const int widest = std::max({w->taxaCombo->sizeHint().width(), w->flipCheck->sizeHint().width(),
                                 w->graphsetButton->sizeHint().width()});
    EXPECT_LE(w->statusLabel->sizeHint().width(), widest);
    EXPECT_GE(w->statusLabel->heightForWidth(widest), 3 * w->statusLabel->fontMetrics().height());
    EXPECT_TRUE(w->close());
}

TEST_F(SpeciesPackWindow, OneColumnIsRefused) {
    auto* w = openform<TspeciespackForm>(form.get());
    select(4, 4, 15);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least two columns required"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
}

TEST_F(SpeciesPackWindow, StopKeepsTheFitsShownWithTheirData) {
    // The fits run in the background: Stop, clicked as soon as a run on a
    // large table starts, leaves the fits, the table and the data of the
    // run before. 4,000 samples of 60 taxa keep the run going well past
    // the click.
    auto* w = openform<TspeciespackForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->fits().size(), 4u);
    const Tmyarray* before = w->data();
    const double a = w->fits()[0].a;
    const int rows = w->TMSFNCGrid1->rowCount();

    form->currentSheet().setColCount(70);
    std::vector<double> depth(4000);
    for (int i = 0; i < 4000; ++i) depth[static_cast<std::size_t>(i)] = i % 97;
    fill(4, depth);
    for (int j = 0; j < 60; ++j) {
        std::vector<double> taxon(4000);
        for (int i = 0; i < 4000; ++i)
            taxon[static_cast<std::size_t>(i)] = std::exp(-((i % 97) - j) * ((i % 97) - j) / 200.0) * (1 + i % 5);
        fill(5 + j, taxon);
    }
    select(4, 64, 4000);
    w->execute();
    ASSERT_TRUE(w->processing);
    ASSERT_TRUE(w->stopButton->isEnabled());
    w->stopButton->click();
    waitIdle(w);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->data(), before);
    ASSERT_EQ(w->fits().size(), 4u);
    EXPECT_EQ(w->fits()[0].a, a);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), rows);
    EXPECT_EQ(w->taxaCombo->count(), 5);

    // Usable again: the same selection computes to the end.
    w->execute();
    waitIdle(w);
    EXPECT_EQ(w->fits().size(), 60u);
    EXPECT_EQ(w->data()->numrows, 4000);

    // A new window stopped in its first run has nothing to show, and goes.
    delete w;
    auto* fresh = openform<TspeciespackForm>(form.get());
    fresh->execute();
    ASSERT_TRUE(fresh->processing);
    fresh->stopButton->click();
    waitIdle(fresh);
    EXPECT_FALSE(fresh->processing);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_FALSE(fresh->isVisible());
}
