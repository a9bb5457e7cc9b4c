// Seriation: the ordering passes and the criterion against an independent R
// implementation, the Monte Carlo summary, the window (checks, grid, hidden
// Monte Carlo labels, Copy) and the SVG picture of the seriated matrix.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "analyses/ordination/seriationUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "support/largetable.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::waitidle;

namespace {

// 6 x 7 presence/absence matrix; rows r1..r6, columns c1..c7. Chosen so that
// no two rows or columns share a sort key in any pass.
const double Y[6][7] = {{0, 1, 1, 0, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 1}, {1, 0, 1, 1, 1, 1, 1},
                        {0, 0, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 0, 0}};

TarrayDD matrixof(const double* v, int M, int N) {
    TarrayDD m(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) m[i][j] = v[(i - 1) * N + (j - 1)];
    return m;
}

std::vector<std::string> names(const char* prefix, int n) {
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.push_back(prefix + std::to_string(k));
    return v;
}

}  // namespace

// The reference is R code written from the method's definition:
//   key <- function(v) { p <- which(v > 0); if (length(p)) mean(p) else 1e10 }
//   repeat { X2 <- X[order(apply(X, 1, key)), ]; (uncon: the same on columns)
//            stop when no value moved or after 50 passes }
//   crit <- 1 - sum(absences inside each row's first..last presence) / sum(b - a + 1)
TEST(OrdinationSeriation, OrderAndCriterionAgainstR) {
    struct Case {
        bool constrained;
        int level;
        std::vector<std::string> rows, cols;
        double crit;
    };
    const Case cases[] = {
        // R: seriate(Y, FALSE) -> rows r6 r1 r2 r3 r5 r4, level 2, crit 0.75
        {true, 2, {"r6", "r1", "r2", "r3", "r5", "r4"}, {"c1", "c2", "c3", "c4", "c5", "c6", "c7"}, 0.75},
        // R: seriate(Y, TRUE) -> rows r6 r1 r2 r5 r3 r4, columns c2 c3 c5 c7 c1 c4 c6, level 3, crit 0.875
        {false, 3, {"r6", "r1", "r2", "r5", "r3", "r4"}, {"c2", "c3", "c5", "c7", "c1", "c4", "c6"}, 0.875},
    };
    for (const Case& c : cases) {
        SeriationResult r = computeSeriation(matrixof(&Y[0][0], 6, 7), names("r", 6), names("c", 7), c.constrained);
        EXPECT_EQ(r.level, c.level);
        EXPECT_EQ(r.rownames, c.rows);
        EXPECT_EQ(r.colnames, c.cols);
        EXPECT_DOUBLE_EQ(r.dcrit, c.crit);
        EXPECT_EQ(r.montecarlo, c.constrained);
        // The seriated matrix is the original one permuted by the name lists.
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 7; ++j)
                EXPECT_EQ(r.serdata[i][j], Y[std::stoi(r.rownames[i - 1].substr(1)) - 1]
                                            [std::stoi(r.colnames[j - 1].substr(1)) - 1]);
    }
    // Row order does not change the criterion: R: crit(Y) -> 0.75
    EXPECT_NEAR(seriationcriterion(matrixof(&Y[0][0], 6, 7)), 0.75, 1e-14);
}

TEST(OrdinationSeriation, CriterionEdgeCases) {
    // Contiguous runs give 1; all absent gives 0; negative values and zeros
    // inside a range are absences; values in (0, 1) are presences.
    const double runs[] = {1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 5};
    EXPECT_EQ(seriationcriterion(matrixof(runs, 3, 4)), 1.0);
    const double none[] = {0, 0, -1, 0};
    EXPECT_EQ(seriationcriterion(matrixof(none, 2, 2)), 0.0);
    // Row 1: range 1..4 with one 0 and one -2 -> 2 absences of 4; row 2: 0.5 alone.
    const double mixed[] = {1, 0, -2, 3, 0, 0.5, 0, 0};
    EXPECT_DOUBLE_EQ(seriationcriterion(matrixof(mixed, 2, 4)), 1 - 2.0 / 5);
}

TEST(OrdinationSeriation, EmptyRowsAndColumnsGoLastAndTruncation) {
    // Row 1 and column 1 are empty; 0.5 orders as a presence but truncates to 0.
    const double v[] = {0, 0, 0, 0, 0, 0.5, 1, 2, -3, 0, 1, 1};
    SeriationResult r = computeSeriation(matrixof(v, 3, 4), names("r", 3), names("c", 4), false);
    EXPECT_EQ(r.rownames.back(), "r1");
    EXPECT_EQ(r.colnames.back(), "c1");
    bool sawhalf = false, sawneg = false;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(r.serdata[i][j], std::trunc(r.serdata[i][j]));
            if (r.rownames[i - 1] == "r2" && r.colnames[j - 1] == "c2") sawhalf = r.serdata[i][j] == 0;
            if (r.rownames[i - 1] == "r3" && r.colnames[j - 1] == "c1") sawneg = r.serdata[i][j] == -3;
        }
    EXPECT_TRUE(sawhalf);
    EXPECT_TRUE(sawneg);
}

TEST(OrdinationSeriation, MonteCarloSummary) {
    // One presence per row: every shuffle keeps the criterion at 1, so the
    // deviation is 0, z is 0 and p is 1.
    const double single[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    SeriationResult r = computeSeriation(matrixof(single, 4, 3), names("r", 4), names("c", 3), true);
    ASSERT_EQ(r.randomcrit.length(), SERIATION_REPLICATES + 1);
    EXPECT_EQ(r.dcrit, 1.0);
    EXPECT_EQ(r.mean, 1.0);
    EXPECT_EQ(r.sd, 0.0);
    EXPECT_EQ(r.z, 0.0);
    EXPECT_NEAR(r.p, 1.0, 1e-7);

    // Randomised matrices: the summary is that of the 30 criteria.
    r = computeSeriation(matrixof(&Y[0][0], 6, 7), names("r", 6), names("c", 7), true);
    double s = 0, ss = 0;
    for (int k = 1; k <= SERIATION_REPLICATES; ++k) {
        EXPECT_GE(r.randomcrit[k], 0.0);
        EXPECT_LE(r.randomcrit[k], 1.0);
        s += r.randomcrit[k];
    }
    const double mean = s / SERIATION_REPLICATES;
    for (int k = 1; k <= SERIATION_REPLICATES; ++k) ss += std::pow(r.randomcrit[k] - mean, 2);
    EXPECT_NEAR(r.mean, mean, 1e-12);
    EXPECT_NEAR(r.sd, std::sqrt(ss / (SERIATION_REPLICATES - 1)), 1e-12);
    if (r.sd > 0) {
        EXPECT_NEAR(r.z, (mean - 0.75) / r.sd, 1e-12);
        // Two-tailed normal probability: R: 2 * pnorm(-abs(z))
        EXPECT_NEAR(r.p, std::erfc(std::fabs(r.z) / std::sqrt(2.0)), 2e-7);
    }
}

TEST(OrdinationSeriation, RandomDataKeepsEachRowsValues) {
    TarrayDD d = matrixof(&Y[0][0], 6, 7);
    randomdata(d);
    for (int i = 1; i <= 6; ++i) {
        std::vector<double> before(Y[i - 1], Y[i - 1] + 7), after;
        for (int j = 1; j <= 7; ++j) after.push_back(d[i][j]);
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
    }
}

TEST(OrdinationSeriation, SvgDocument) {
    // 2 x 2: view box 0 0 260 140, column lines at 220 and 240 from 100 to
    // 140, row lines at 110 and 130 from 210 to 250.
    TarrayDD s(3, 3, 0.0);
    s[1][1] = 1;
    s[2][2] = 3;
    s[2][1] = 0;  // a truncated 0.5: no square
    const std::string svg = seriationsvg(s, {"a&b", "x<y"}, {"c1", "c2"});
    const std::string expected =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "viewBox=\"0 0 260 140\" width=\"100%\" height=\"100%\">\r\n"
        "<line x1=\"220\" y1=\"100\" x2=\"220\" y2=\"140\" stroke-width=\"1\" stroke=\"black\" />\r\n"
        "<text transform=\"translate(217,96),rotate(90)\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" "
        "text-anchor=\"end\">c1</text>\r\n"
        "<line x1=\"240\" y1=\"100\" x2=\"240\" y2=\"140\" stroke-width=\"1\" stroke=\"black\" />\r\n"
        "<text transform=\"translate(237,96),rotate(90)\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" "
        "text-anchor=\"end\">c2</text>\r\n"
        "<line x1=\"210\" y1=\"110\" x2=\"250\" y2=\"110\" stroke-width=\"1\" stroke=\"black\" />\r\n"
        "<text x=\"200\" y=\"115\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" "
        "text-anchor=\"end\">a&amp;b</text>\r\n"
        "<rect x=\"212\" y=\"102\" width=\"16\" height=\"16\" fill=\"black\" stroke=\"none\" />\r\n"
        "<line x1=\"210\" y1=\"130\" x2=\"250\" y2=\"130\" stroke-width=\"1\" stroke=\"black\" />\r\n"
        "<text x=\"200\" y=\"135\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" "
        "text-anchor=\"end\">x&lt;y</text>\r\n"
        "<rect x=\"232\" y=\"122\" width=\"16\" height=\"16\" fill=\"black\" stroke=\"none\" />\r\n"
        "</svg>\r\n";
    EXPECT_EQ(svg, expected);
}

namespace {

class SeriationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows x cols block from column 4, row 3; column names in row 2, row
    // names in column 3; NaN stands for an unknown cell "?".
    void fill(int rows, int cols, const double* values) {
        TSheet& s = form->currentSheet();
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, "c" + std::to_string(j + 1));
        for (int i = 0; i < rows; ++i) {
            s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
            for (int j = 0; j < cols; ++j) {
                const double v = values[i * cols + j];
                s.setCell(4 + j, 3 + i, std::isnan(v) ? std::string("?") : QString::number(v).toStdString());
            }
        }
        s.selectRange(4, 3, 3 + cols, 2 + rows);
    }
    TseriationForm* open() {
        auto* w = openform<TseriationForm>(form.get());
        w->execute();
        waitidle(w);
        return w;
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace

TEST_F(SeriationWindow, RefusesSmallSelections) {
    const double one[3] = {1, 0, 1};
    fill(1, 3, one);
    auto* w = open();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 2 rows and 2 columns required"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
    w->close();
}

TEST_F(SeriationWindow, GridLabelsAndModes) {
    fill(6, 7, &Y[0][0]);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->constrainedRadio->isChecked());
    const TvirtualGrid* g = w->seriGrid;
    ASSERT_EQ(g->rowCount(), 7);
    ASSERT_EQ(g->columnCount(), 8);
    EXPECT_EQ(g->columnWidth(0), 64);
    EXPECT_EQ(g->rowHeight(0), 64);
    EXPECT_EQ(g->columnWidth(1), 40);
    EXPECT_EQ(g->cell(0, 1), "r6");
    EXPECT_EQ(g->cell(0, 6), "r4");
    EXPECT_EQ(g->cell(2, 1), "1");  // r6 has its one presence in c2
    EXPECT_EQ(w->cellfill(2, 1), 0xFF000000u);
    EXPECT_EQ(w->cellfill(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(w->cellfill(0, 1), 0u);
    EXPECT_EQ(w->cellfill(2, 0), 0u);
    EXPECT_EQ(w->critLabel->text(), form->myfloat(0.75, 6, 2));
    auto* mean = w->findChild<QLabel*>("meanLabel");
    auto* caption = w->findChild<QLabel*>("montecarloCaption");
    ASSERT_NE(caption, nullptr);
    EXPECT_FALSE(mean->isHidden());
    EXPECT_FALSE(caption->isHidden());
    EXPECT_FALSE(w->pLabel->text().isEmpty());

    // Unconstrained: columns move, the Monte Carlo labels go.
    w->unconstrainedRadio->setChecked(true);
    waitidle(w);
    EXPECT_EQ(g->cell(1, 0), "c2");
    EXPECT_EQ(g->cell(7, 0), "c6");
    EXPECT_EQ(w->critLabel->text(), form->myfloat(0.875, 6, 2));
    EXPECT_TRUE(mean->isHidden());
    EXPECT_TRUE(caption->isHidden());
    w->constrainedRadio->setChecked(true);
    waitidle(w);
    EXPECT_FALSE(caption->isHidden());
    EXPECT_EQ(g->cell(1, 0), "c1");

    // Copy: always the grid, with the integers.
    QApplication::clipboard()->setText("unchanged");
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("\tc1\tc2\tc3"));
    EXPECT_TRUE(QApplication::clipboard()->text().contains("r6\t0\t1\t0\t0\t0\t0\t0\r\n"));
    w->close();
}

TEST_F(SeriationWindow, UnknownCellsAreAbsencesAndSaveWritesSvg) {
    const double v[4] = {1, std::nan(""), 0.5, 2};
    fill(2, 2, v);
    auto* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->data()->arr[1][2], 0.0);

    QTemporaryDir dir;
    const QString file = dir.filePath("seri.svg");
    // Cancelled: nothing written.
    answerNext(false);
    w->saveButtonClick();
    EXPECT_FALSE(QFile::exists(file));
    answerNext(true, file);
    w->saveButtonClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("<svg "));
    EXPECT_TRUE(bytes.contains("viewBox=\"0 0 260 140\""));
    EXPECT_TRUE(bytes.endsWith("</svg>\r\n"));
    // Two presences of at least 1 give two squares; 0.5 gives none.
    EXPECT_EQ(bytes.count("<rect "), 2);
    f.close();

    // A file that cannot be written: the system's reason in a message.
    dialogs().clear();
    answerNext(true, dir.filePath("missing/folder/seri.svg"));
    w->saveButtonClick();
    ASSERT_EQ(dialogs().requests.size(), 2u);
    EXPECT_TRUE(dialogs().texts().last().startsWith("Cannot create file"));
    w->close();
}

// A large matrix seriates in the background: the interface stays free, and
// Stop ends the computation at once, leaving the grid and the labels with
// the previous result.
TEST_F(SeriationWindow, StopKeepsThePreviousResult) {
    // 3,000 x 300 random presences: unconstrained it is ordered at once;
    // constrained, the 30 replicates take many seconds.
    stelk::test::filllargetable(form->currentSheet(), 3000, 300, 7,
                                [](std::uint32_t x) { return (x >> 16) % 3 == 0 ? "1" : "0"; });
    auto* w = openform<TseriationForm>(form.get());
    w->unconstrainedRadio->setChecked(true);
    w->execute();
    waitidle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(w->seriGrid->rowCount(), 3001);
    const QString crit = w->critLabel->text();
    QStringList shown;
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 5; ++j) shown << w->seriGrid->cell(j, i);

    w->constrainedRadio->setChecked(true);
    ASSERT_TRUE(w->processing);
    EXPECT_FALSE(w->unconstrainedRadio->isEnabled());
    EXPECT_TRUE(stelk::test::stopafter(w, 200));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->unconstrainedRadio->isEnabled());
    EXPECT_EQ(w->critLabel->text(), crit);
    EXPECT_FALSE(w->results().montecarlo);
    EXPECT_TRUE(w->findChild<QLabel*>("montecarloCaption")->isHidden());
    QStringList after;
    for (int i = 0; i <= 5; ++i)
        for (int j = 0; j <= 5; ++j) after << w->seriGrid->cell(j, i);
    EXPECT_EQ(after, shown);
    w->close();
}
