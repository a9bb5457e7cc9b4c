// The manual's page of scripts, as shipped with the program: its example
// scripts, read from the page itself, do on a small sheet what the page
// says they do; its reference has an entry for every name a script can use,
// and its table of command names is the menu's.
#include <QRegularExpression>
#include <QTableWidget>
#include <cmath>
#include <map>

#include "graph/grcontext.h"
#include "menu/menuTable.h"
#include "scriptfixture.h"
#include "support/manualcheck.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ScriptTest;

namespace {

const QString& page() {
    static const QString html = stelk::test::shippedpage("scripting.html");
    return html;
}

// The page's HTML text as read: the entities the page uses replaced.
QString unescaped(QString s) {
    s.replace("&lt;", "<");
    s.replace("&gt;", ">");
    s.replace("&quot;", "\"");
    s.replace("&amp;", "&");
    return s;
}

// The script the page shows as example n, between <pre id="examplen"> and
// </pre>; empty when the page has none.
QString example(int n) {
    const QString open = QStringLiteral("<pre id=\"example%1\">").arg(n);
    const qsizetype at = page().indexOf(open);
    if (at < 0) return {};
    const qsizetype from = at + open.size();
    return unescaped(page().mid(from, page().indexOf("</pre>", from) - from));
}

double numberof(const QString& s) {
    bool ok = false;
    const double x = s.trimmed().toDouble(&ok);
    EXPECT_TRUE(ok) << "not a number: " << s.toStdString();
    return x;
}

// The number after `label` in a line such as "slope 0.903, standard error 0.05".
double after(const QString& line, const QString& label) {
    const QRegularExpression re(QRegularExpression::escape(label) + R"(\s*([-+0-9.eE]+))");
    const QRegularExpressionMatch m = re.match(line);
    EXPECT_TRUE(m.hasMatch()) << label.toStdString() << " in " << line.toStdString();
    return m.hasMatch() ? numberof(m.captured(1)) : NAN;
}

}  // namespace

// z-scores of 12.1, 13.4, ?, 11.8, 14.2, 12.9; R:
// x <- c(12.1, 13.4, NA, 11.8, 14.2, 12.9); (x - mean(x, na.rm = TRUE)) / sd(x, na.rm = TRUE)
TEST_F(ScriptTest, ManualExampleOneWritesTheZScoresOfAColumn) {
    const QString script = example(1);
    ASSERT_FALSE(script.isEmpty());
    sheet().setCell(4, 2, "length");
    const char* values[] = {"12.1", "13.4", "?", "11.8", "14.2", "12.9"};
    for (int r = 1; r <= 6; ++r) setdata(r, 1, values[r - 1]);
    const QStringList out = run(script);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(after(out[0], "n ="), 5);
    EXPECT_NEAR(after(out[0], "mean ="), 12.88, 1e-12);
    EXPECT_NEAR(after(out[0], "s ="), 0.973139250056229, 1e-13);
    EXPECT_EQ(sheet().cell(5, 2), "z");
    const double z[] = {-0.801529688536283, 0.534353125690854, NAN, -1.10981033797331, 1.35643485752294,
                        0.0205520432958017};
    for (int r = 1; r <= 6; ++r) {
        SCOPED_TRACE(r);
        const QString cell = QString::fromStdString(sheet().cell(5, r + 2));
        if (std::isnan(z[r - 1]))
            EXPECT_EQ(cell, "?");
        else
            EXPECT_NEAR(numberof(cell), z[r - 1], 1e-12);
    }
}

// Geometric means and common logarithms; R: exp(mean(log(c(1, 10, 100, 5)))),
// exp(mean(log(c(2, 8, 4)))), log10(c(1, 10, 100, 5)), log10(c(2, 8, 4)).
TEST_F(ScriptTest, ManualExampleTwoChecksTheColumnsThenRunsTheLogCommand) {
    const QString script = example(2);
    ASSERT_FALSE(script.isEmpty());
    const auto fill = [this](const char* b4) {
        sheet().setCell(4, 2, "a");
        sheet().setCell(5, 2, "b");
        const char* a[] = {"1", "10", "100", "5"};
        const char* b[] = {"2", "8", "?", b4};
        for (int r = 1; r <= 4; ++r) {
            setdata(r, 1, a[r - 1]);
            setdata(r, 2, b[r - 1]);
        }
        sheet().selectRange(4, 3, 5, 6);
    };

    fill("4");
    const QStringList out = run(script);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_EQ(out.size(), 2);
    EXPECT_NEAR(after(out[0], "a: geometric mean"), 8.40896415253715, 1e-12);
    EXPECT_NEAR(after(out[1], "b: geometric mean"), 4, 1e-12);
    const double loga[] = {0, 1, 2, 0.698970004336019}, logb[] = {0.301029995663981, 0.903089986991944, NAN,
                                                                  0.602059991327962};
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NEAR(numberof(QString::fromStdString(sheet().cell(4, r + 2))), loga[r - 1], 1e-12);
        if (std::isnan(logb[r - 1]))
            EXPECT_EQ(sheet().cell(5, r + 2), "?");
        else
            EXPECT_NEAR(numberof(QString::fromStdString(sheet().cell(5, r + 2))), logb[r - 1], 1e-12);
    }

    // A value of 0: the script says so and leaves the sheet alone.
    start({});
    fill("0");
    const QStringList refused = run(script);
    ASSERT_EQ(refused.size(), 2);
    EXPECT_NEAR(after(refused[0], "a: geometric mean"), 8.40896415253715, 1e-12);
    EXPECT_EQ(refused[1], "b holds a value of 0 or less: nothing was changed");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(sheet().cell(4, 5), "100");
    EXPECT_EQ(sheet().cell(5, 3), "2");
}

// R: x <- c(1.2, 2.5, 3.1, 4.8, 5.0, 6.7, 7.1); y <- c(2.0, 2.9, 3.5, 5.1, 4.9, 7.2, 7.0);
// summary(lm(y ~ x))$coefficients; cor(x, y)
TEST_F(ScriptTest, ManualExampleThreeDrawsTheScatterWithItsLine) {
    const QString script = example(3);
    ASSERT_FALSE(script.isEmpty());
    const double x[] = {1.2, 2.5, 3.1, 4.8, 5.0, 6.7, 7.1}, y[] = {2.0, 2.9, 3.5, 5.1, 4.9, 7.2, 7.0};
    for (int r = 1; r <= 7; ++r) {
        setdata(r, 1, QString::number(x[r - 1]).toUtf8().constData());
        setdata(r, 2, QString::number(y[r - 1]).toUtf8().constData());
    }
    sheet().selectRange(4, 3, 5, 9);
    // Something drawn before: the script starts a fresh graph.
    run("drawline(0, 0, 100, 100, green);");
    const QStringList out = run(script);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    const double slope = 0.903055111821086, intercept = 0.735303514376996;
    ASSERT_EQ(out.size(), 2);
    EXPECT_NEAR(after(out[0], "slope"), slope, 1e-12);
    EXPECT_NEAR(after(out[0], "standard error"), 0.0501329131130634, 1e-12);
    EXPECT_NEAR(after(out[1], "intercept"), intercept, 1e-12);
    EXPECT_NEAR(after(out[1], "standard error"), 0.24016005201821, 1e-12);

    const grcontext& g = scriptoutputForm->graph();
    int squares = 0, lines = 0, texts = 0;
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::Square) {
            EXPECT_EQ(o.Color, 0xFF0000FFu);
            EXPECT_EQ(o.x1, x[squares]);
            EXPECT_EQ(o.y1, y[squares]);
            ++squares;
        } else if (o.otyp == otype::Line) {
            ++lines;
            EXPECT_EQ(o.Color, 0xFFFF0000u);
            EXPECT_NEAR(o.x1, 1.2, 1e-12);
            EXPECT_NEAR(o.y1, intercept + slope * 1.2, 1e-12);
            EXPECT_NEAR(o.x2, 7.1, 1e-12);
            EXPECT_NEAR(o.y2, intercept + slope * 7.1, 1e-12);
        } else if (o.otyp == otype::Txt) {
            ++texts;
            EXPECT_NEAR(after(o.text, "r ="), 0.992383186823011, 1e-13);
        }
    }
    EXPECT_EQ(squares, 7);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(g.grobjects.size(), 9u);
}

// R: X <- matrix(c(4.1, 2.0, 0.50, 3.8, 2.2, 0.61, 5.2, 2.9, 0.72, 4.6, 2.1, 0.45,
// 5.9, 3.3, 0.80, 4.4, 2.6, 0.58), ncol = 3, byrow = TRUE); e <- eigen(cov(X))$values; 100 * e / sum(e)
TEST_F(ScriptTest, ManualExampleFourTablesTheEigenvaluesOfTheCovarianceMatrix) {
    const QString script = example(4);
    ASSERT_FALSE(script.isEmpty());
    const char* rows[6][3] = {{"4.1", "2.0", "0.50"}, {"3.8", "2.2", "0.61"}, {"5.2", "2.9", "0.72"},
                              {"4.6", "2.1", "0.45"}, {"5.9", "3.3", "0.80"}, {"4.4", "2.6", "0.58"}};
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 3; ++c) setdata(r, c, rows[r - 1][c - 1]);
    sheet().selectRange(4, 3, 6, 8);
    run(script);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();

    const QTableWidget* t = scriptoutputForm->TMSFNCGrid1;
    ASSERT_EQ(t->rowCount(), 4);
    ASSERT_EQ(t->columnCount(), 3);
    const auto cell = [t](int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); };
    EXPECT_EQ(cell(0, 0), "Component");
    EXPECT_EQ(cell(0, 1), "Eigenvalue");
    EXPECT_EQ(cell(0, 2), "% variance");
    const double eigenvalues[] = {0.823268847873821, 0.0446971413781695, 0.00172734408134248};
    const double percent[] = {94.6619706418149, 5.1394140514859, 0.198615306699198};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cell(k, 0), QString::number(k));
        EXPECT_NEAR(numberof(cell(k, 1)), eigenvalues[k - 1], 1e-12 * eigenvalues[0]);
        EXPECT_NEAR(numberof(cell(k, 2)), percent[k - 1], 1e-10);
    }
    std::vector<double> bars;
    for (const grobject& o : scriptoutputForm->graph().grobjects)
        if (o.otyp == otype::Rec && o.Color == 0xFF008000u) bars.push_back(o.y2);
    ASSERT_EQ(bars.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bars[k], percent[k], 1e-10);
}

// Every function, constant and class a script can use has its row in one of
// the reference's tables, which starts with the name.
TEST_F(ScriptTest, TheManualHasAnEntryForEveryNameScriptsCanUse) {
    ASSERT_FALSE(page().isEmpty()) << "scripting.html is not among the shipped pages";
    const QStringList names = scriptForm->Scripter->names();
    // Each part of the registry is there: the program's functions, classes
    // and constants, the standard routines and constants.
    for (const char* known : {"spreadsheet_array", "tbutton", "pi", "inttostr", "varinteger", "true"})
        ASSERT_TRUE(names.contains(known)) << known;
    for (const QString& name : names) {
        const QRegularExpression entry("<tr><td><code>" + QRegularExpression::escape(name) + "[(<]",
                                       QRegularExpression::CaseInsensitiveOption);
        EXPECT_TRUE(entry.match(page()).hasMatch()) << "no entry for " << name.toStdString();
    }
}

// The page's table of command names is the menu's: every name with its menu
// entry, and nothing else.
TEST(ScriptManual, TheTableOfCommandNamesIsTheMenus) {
    ASSERT_FALSE(page().isEmpty()) << "scripting.html is not among the shipped pages";
    std::map<QString, QString> menu, listed;
    for (const TmenuRow& row : menuTable())
        if (*row.name)
            menu[QString::fromUtf8(row.name)] = QString::fromUtf8(row.path) + " > " + QString::fromUtf8(row.caption);
    ASSERT_FALSE(menu.empty());

    const qsizetype from = page().indexOf("<a name=\"commandnames\"></a>");
    ASSERT_GE(from, 0);
    const QString table = page().mid(from, page().indexOf("</table>", from) - from);
    const QRegularExpression row("<tr><td><code>(.*?)</code></td><td>(.*?)</td></tr>");
    for (auto it = row.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_TRUE(listed.emplace(unescaped(m.captured(1)), unescaped(m.captured(2))).second)
            << "listed twice: " << m.captured(1).toStdString();
    }
    for (const auto& [name, entry] : menu) {
        const auto it = listed.find(name);
        if (it == listed.end())
            ADD_FAILURE() << "not listed: " << name.toStdString();
        else
            EXPECT_EQ(it->second, entry) << name.toStdString();
    }
    for (const auto& [name, entry] : listed) EXPECT_TRUE(menu.count(name)) << "no such command: " << name.toStdString();
}
