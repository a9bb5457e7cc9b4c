#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/univariate/adviceUnit.h"
#include "analyses/univariate/normalityUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "numlib/random.h"
#include "platform/reportview.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

const std::vector<double> skewed = {2.1, 3.4, 1.9, 5.6, 4.4, 3.3, 2.8, 6.1, 4.9, 3.7, 3.3, 12.5};

void fillColumn(TSheet& s, int col, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
}

class NormalityWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST(NormalityTests, AgainstR) {
    // The missing cell is skipped.
    std::vector<double> v = skewed;
    v.insert(v.begin() + 3, MISSING);
    const NormalityResult r = normalitytests(TarrayD::fromRange(v.begin(), v.end()), 0);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.n, 12);
    // R: shapiro.test(x): W = 0.7549976208609, p-value = 0.00301500561571
    EXPECT_NEAR(r.W, 0.7549976208609, 1e-6);
    EXPECT_NEAR(r.pW, 0.00301500561571, 1e-5);
    // R, by hand: z <- (sort(x)-mean(x))/sd(x); F <- pnorm(z);
    // A2 <- -n - mean((2i-1)(log(F)+log(1-rev(F)))) = 1.0457090904939,
    // adjusted by (1+0.75/n+2.25/n^2), p by the four-piece formula
    // 0.00598191573909744
    EXPECT_NEAR(r.A, 1.0457090904939, 1e-6);
    EXPECT_NEAR(r.pA, 0.00598191573909744, 1e-6);
    // R: max(pmax(abs(i/n-F), abs(F-(i-1)/n))) = 0.202557848782114; the
    // Molin-Abdi polynomial in R gives 0.185103622686273
    EXPECT_NEAR(r.L, 0.202557848782114, 1e-6);
    EXPECT_NEAR(r.pL, 0.185103622686273, 1e-5);
    // R: n/6*(S^2+(K-3)^2/4) with moments of divisor n = 14.0516584332181,
    // pchisq(jb, 2, lower.tail=FALSE) = 0.000888630346966509
    EXPECT_NEAR(r.JB, 14.0516584332181, 1e-9);
    EXPECT_NEAR(r.pJB, 0.000888630346966509, 1e-9);
    // No simulations: every Monte Carlo p is (0 + 1) / (0 + 1).
    EXPECT_EQ(r.pAmc, 1);
    EXPECT_EQ(r.pLmc, 1);
    EXPECT_EQ(r.pJBmc, 1);
}

TEST(NormalityTests, MonteCarloAgreesWithTheTablesAndOneSimulation) {
    const TarrayD x = TarrayD::fromRange(skewed.begin(), skewed.end());
    const NormalityResult r = normalitytests(x, 1999);
    // The simulated p values of this clearly skewed sample are small, and
    // of the same order as the approximations.
    EXPECT_LT(r.pJBmc, 0.05);
    EXPECT_LT(r.pAmc, 0.05);
    EXPECT_GT(r.pLmc, 0.05);
    EXPECT_NEAR(r.pLmc, r.pL, 0.06);
    // One simulation: Anderson-Darling and Lilliefors report 1, Jarque-Bera
    // (c + 1) / 2 with c = 0 or 1.
    const NormalityResult one = normalitytests(x, 1);
    EXPECT_EQ(one.pAmc, 1);
    EXPECT_EQ(one.pLmc, 1);
    EXPECT_TRUE(one.pJBmc == 0.5 || one.pJBmc == 1) << one.pJBmc;
}

TEST(NormalityTests, SamplesWithoutSpreadOrValuesGiveNoResults) {
    // Two distinct values standardise to the same pair whatever they are:
    // no test can tell one pair from another, so none is reported (a W of
    // 1 with p = 1 read as a perfectly normal sample).
    for (const TarrayD& x : {TarrayD::fromValues({3, 3, 3}), TarrayD::fromValues({7}), TarrayD::fromValues({MISSING}),
                             TarrayD(), TarrayD::fromValues({1, 2}), TarrayD::fromValues({MISSING, -40, 3e5})}) {
        const NormalityResult r = normalitytests(x, 99);
        EXPECT_FALSE(r.written);
    }
    // Three values are the fewest the tests take.
    EXPECT_TRUE(normalitytests(TarrayD::fromValues({1, 2, 4}), 0).written);
}

TEST(NormalityTests, AdviceWordsTheFirstSample) {
    const QString start = "<i>Prundel says:</i> Tests for normal distribution are almost never useful!";
    NormalityResult sig;
    sig.written = true;
    sig.W = 0.7549976208609;
    sig.pW = 0.00301500561571;
    auto fmt = [](double v, int precision) { return QString::number(v, 'g', precision); };
    const QString one = normalityadvice({sig}, fmt);
    EXPECT_TRUE(one.startsWith(start));
    EXPECT_TRUE(one.endsWith("probably Shapiro-Wilk. You can report this as e.g. \"The distribution is significantly "
                             "non-normal (Shapiro-Wilk test, <i>W</i> = 0.755, <i>p</i> = 0.00302)\""))
        << one.toStdString();
    NormalityResult tiny = sig;
    tiny.pW = 5e-5;
    EXPECT_TRUE(normalityadvice({tiny, sig}, fmt).endsWith("For the first sample, you can report this as e.g. "
                                                           "\"The distribution is significantly non-normal "
                                                           "(Shapiro-Wilk test, <i>W</i> = 0.755, <i>p</i> &lt; 0.0001)\""));
    NormalityResult plain = sig;
    plain.pW = 0.05;
    EXPECT_TRUE(normalityadvice({plain}, fmt).contains("\"The distribution is not significantly different from normal ("));
    NormalityResult flat;  // not written
    EXPECT_TRUE(normalityadvice({flat, sig}, fmt).endsWith("can report this as e.g. "));
}

TEST_F(NormalityWindow, ColumnsGroupsAndRecompute) {
    std::vector<std::string> cells;
    for (double v : skewed) cells.push_back(QString::number(v).toStdString());
    sheet().setCell(4, 1, "Group");
    fillColumn(sheet(), 4, {"g1", "g1", "g1", "g1", "g2", "g2", "g2", "g2", "g3", "g3", "g3", "g3"});
    fillColumn(sheet(), 5, cells);
    fillColumn(sheet(), 6, {"5", "5", "5"});
    sheet().setCell(5, 2, "X");
    sheet().setCell(6, 2, "Flat");

    // One data column with a group column: one sample per group.
    sheet().selectRange(4, 3, 5, 14);
    auto* w = openform<TnormalityForm>(form.get());
    w->permNumber->setValue(0);
    w->execute();
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->normGrid->columnCount(), 4);
    ASSERT_EQ(w->normGrid->rowCount(), 13);
    EXPECT_EQ(gridcell(w->normGrid, 1, 0), "g1");
    EXPECT_EQ(gridcell(w->normGrid, 3, 0), "g3");
    EXPECT_EQ(gridcell(w->normGrid, 0, 3), "  p(normal)");
    EXPECT_EQ(gridcell(w->normGrid, 0, 12), "  p(Monte Carlo)");
    EXPECT_EQ(gridcell(w->normGrid, 2, 1), "4");
    EXPECT_EQ(gridcell(w->normGrid, 1, 6), "1");  // N = 0: p(Monte Carlo) = 1

    // Two columns: the group column is ignored; the flat column shows only
    // its name, with a message that says why, and as the second sample the
    // advice still speaks of the first. Until the new results are complete
    // the window shows the groups' results.
    sheet().selectRange(4, 3, 6, 14);
    w->permNumber->setValue(199);
    w->execute();
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->computeButton->isEnabled());
    EXPECT_EQ(w->normGrid->columnCount(), 4);
    EXPECT_EQ(gridcell(w->normGrid, 1, 0), "g1");
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample contains all equal values (no variance): Flat"}));
    dialogs().clear();
    ASSERT_EQ(w->normGrid->columnCount(), 3);
    EXPECT_EQ(gridcell(w->normGrid, 1, 0), "X");
    EXPECT_EQ(gridcell(w->normGrid, 2, 0), "Flat");
    EXPECT_EQ(gridcell(w->normGrid, 1, 1), "12");
    EXPECT_EQ(gridcell(w->normGrid, 1, 2), "0.755");
    EXPECT_EQ(gridcell(w->normGrid, 1, 11), "0.0008886");
    EXPECT_EQ(gridfill(w->normGrid, 1, 3), significantFill);
    EXPECT_EQ(gridfill(w->normGrid, 1, 8), plainFill);  // Lilliefors p 0.185
    EXPECT_EQ(gridfill(w->normGrid, 1, 2), 0u);         // statistics keep the normal fill
    // The flat column holds no numbers, also none left from the group run.
    for (int row = 1; row <= 12; ++row) EXPECT_EQ(gridcell(w->normGrid, 2, row), "") << row;
    EXPECT_EQ(gridfill(w->normGrid, 2, 6), 0u);
    EXPECT_TRUE(w->prundelHTMLText->report().contains("For the first sample, you can report this as e.g. \"The "
                                                      "distribution is significantly non-normal (Shapiro-Wilk test, "
                                                      "<i>W</i> = 0.755, <i>p</i> = 0.00302)\""));

    // Recompute with the same N: the same statistics, but the stream is
    // never reseeded, so the Monte Carlo p values come from new draws.
    w->permNumber->setValue(999);
    auto column = [&] {
        QStringList c;
        for (int row = 1; row <= 12; ++row) c << gridcell(w->normGrid, 1, row);
        return c;
    };
    setrandseed(-11);
    w->computeButton->click();
    waitidle(w);
    const QStringList first = column();
    w->computeButton->click();
    waitidle(w);
    const QStringList second = column();
    for (int row : {1, 2, 3, 4, 5, 7, 8, 10, 11}) EXPECT_EQ(second[row - 1], first[row - 1]) << row;
    EXPECT_NE(second[8], first[8]);  // Lilliefors p(Monte Carlo), p near 0.19
    setrandseed(-11);
    w->computeButton->click();
    waitidle(w);
    EXPECT_EQ(column(), first);
    dialogs().clear();

    w->Image1Click();
    EXPECT_TRUE(w->prundelPopup->isVisible());
    w->prundelPopup->hide();

    w->copyButtonClick();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("\tX\tFlat\r\nN\t12\t\r\n"));
    w->close();
}

TEST_F(NormalityWindow, FlatFirstSampleAndRefusals) {
    sheet().setCell(4, 1, "Group");
    fillColumn(sheet(), 4, {"a", "b"});
    sheet().selectRange(4, 3, 4, 4);
    auto* w = openform<TnormalityForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No data selected"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    fillColumn(sheet(), 5, {"2", "2", "2", "2"});
    sheet().selectRange(5, 3, 5, 6);
    w->execute();
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample contains all equal values (no variance): B"}));
    EXPECT_EQ(gridcell(w->normGrid, 1, 1), "");
    EXPECT_TRUE(w->prundelHTMLText->report().endsWith("You can report this as e.g. "));

    // A single value has no spread either: the same message, no empty column
    // shown without a word.
    dialogs().clear();
    sheet().setCell(5, 4, "");
    sheet().setCell(5, 5, "");
    sheet().setCell(5, 6, "");
    sheet().selectRange(5, 3, 5, 6);
    w->execute();
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample contains all equal values (no variance): B"}));
    EXPECT_EQ(gridcell(w->normGrid, 1, 1), "");

    // Beside a sample that is tested, a constant one and one of two values
    // stand empty, each named in the message for what it lacks.
    dialogs().clear();
    sheet().setCell(4, 1, "");
    fillColumn(sheet(), 4, {"3.1", "5.2", "4.4", "8.0", "6.3", "7.7"});
    fillColumn(sheet(), 5, {"4", "4", "4", "4", "4", "4"});
    fillColumn(sheet(), 6, {"1", "2"});
    fillColumn(sheet(), 7, {"0.5", "2.5", "1.0"});
    sheet().selectRange(4, 3, 7, 8);
    w->execute();
    waitidle(w);
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample contains all equal values (no variance): B\n"
                                              "At least 3 values required: C"}));
    for (const int col : {2, 3})
        for (int row = 1; row <= 12; ++row) EXPECT_EQ(gridcell(w->normGrid, col, row), "") << col << "," << row;
    for (const int col : {1, 4}) EXPECT_NE(gridcell(w->normGrid, col, 3), "") << col;
    w->close();
}
