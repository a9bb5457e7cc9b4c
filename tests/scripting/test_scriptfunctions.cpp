// The script functions for arrays and the sheet, numbers and output, run
// through the script editor on a started program.
#include <QClipboard>
#include <QGuiApplication>
#include <QTableWidget>
#include <QTimer>
#include <cmath>

#include "graph/grcontext.h"
#include "numlib/random.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "scriptfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ScriptTest;

namespace {

std::vector<double> numbers(const QStringList& lines) {
    std::vector<double> v;
    for (const QString& s : lines) v.push_back(s.toDouble());
    return v;
}

void expectnear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << i;
}

int count(const grcontext& g, otype kind) {
    int n = 0;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) ++n;
    return n;
}

}  // namespace

// ---- Arrays and the sheet -------------------------------------------------------

TEST_F(ScriptTest, ArraysAreMadeFromOneAndTakenApartAsTheirBoundsSay) {
    EXPECT_EQ(run("v := vector(3); textout(v); textout(nrows(v)); textout(VarArrayLowBound(v, 1));\n"
                  "a := array(2, 3); r := row(a, 5); textout(VarArrayHighBound(r, 1)); textout(r);\n"
                  "c := column(a, 1); textout(VarArrayHighBound(c, 1)); textout(ncols(a));\n"
                  "a[2, 3] := 7; textout(row(a, 2)); textout(column(a, 3));"),
              (QStringList{"0", "0", "0", "3", "1", "3", "0", "0", "0", "2", "3", "0", "0", "7", "0", "7"}));
    // Below the lower bound, or ncols of a vector: run-time errors.
    run("textout(row(array(2, 2), 0));");
    EXPECT_EQ(dialogs().texts().value(0), "Index 0 out of bounds 1..2; Line 1");
    dialogs().clear();
    run("x := 1;\nn := ncols(vector(2));");
    EXPECT_EQ(dialogs().texts().value(0), "Dimension 2 of an array of 1 dimensions; Line 2");
}

TEST_F(ScriptTest, TheSelectionWithItsLabelsGroupsAndSymbols) {
    sheet().setCell(4, 1, "Group");
    sheet().setCell(4, 2, "site");
    sheet().setCell(5, 2, "length");
    sheet().setCell(6, 2, "width");
    const char* rows[4][3] = {{"a", "1.5", "2"}, {"b", "2.5", "?"}, {"a", "3", "4"}, {"c", "4", "5"}};
    for (int r = 0; r < 4; ++r) {
        sheet().setCell(3, 3 + r, "r" + std::to_string(r + 1));
        for (int c = 0; c < 3; ++c) sheet().setCell(4 + c, 3 + r, rows[r][c]);
    }
    sheet().setCell(2, 4, "Star");
    sheet().selectRange(4, 3, 6, 6);
    EXPECT_EQ(run("a := spreadsheet_array; textout(nrows(a)); textout(ncols(a)); textout(a[2, 2]);\n"
                  "textout(spreadsheet_groups(1)); textout(spreadsheet_groups(2));\n"
                  "textout(spreadsheet_rowlabels[4]); textout(spreadsheet_columnlabels);\n"
                  "s := spreadsheet_symbols; textout(s[2]); textout(s[1]);"),
              (QStringList{"4", "2", "2147483647", "1", "2", "1", "3", "0", "r4", "length", "width", "10", "0"}));
    // No group column: 0.
    sheet().selectRange(5, 3, 6, 6);
    EXPECT_EQ(run("cleartext; textout(spreadsheet_groups(1));"), QStringList{"0"});
}

TEST_F(ScriptTest, AFailedSelectionShowsItsMessageAndGivesZeroEachTime) {
    sheet().selectRange(10, 20, 10, 20);
    EXPECT_EQ(run("a := spreadsheet_array; textout(a); b := spreadsheet_rowlabels; textout(b + 1);"),
              (QStringList{"0", "1"}));
    EXPECT_EQ(dialogs().texts(), (QStringList{"No data selected", "No data selected"}));
}

TEST_F(ScriptTest, EachRunFetchesTheSelectionAnew) {
    setdata(1, 1, "1");
    setdata(2, 1, "2");
    setdata(1, 2, "10");
    setdata(2, 2, "20");
    sheet().selectRange(4, 3, 4, 4);
    EXPECT_EQ(run("textout(spreadsheet_array[2, 1]);"), QStringList{"2"});
    sheet().selectRange(5, 3, 5, 4);
    EXPECT_EQ(run("textout(spreadsheet_array[2, 1]);"), (QStringList{"2", "20"}));
    // Within a run the selection is fetched once: writes are not seen.
    EXPECT_EQ(run("cleartext; a := spreadsheet_array; spreadsheet_set(1, 2, '99'); textout(spreadsheet_array[1, 1]);"),
              QStringList{"10"});
}

TEST_F(ScriptTest, SheetColumnsAreReadFromTheGridToTheirLastFilledCell) {
    sheet().setCell(4, 2, "name");
    sheet().setCell(4, 3, "1,5");
    sheet().setCell(4, 4, "2");
    sheet().setCell(4, 7, "x");
    sheet().setCell(5, 2, "only a name");
    EXPECT_EQ(run("v := spreadsheet_column(1); textout(VarArrayHighBound(v, 1)); textout(v);\n"
                  "textout(spreadsheet_column(2)); textout(spreadsheet_column(-50));\n"
                  "textout(spreadsheet_column(2147483647));"),
              (QStringList{"5", "1.5", "2", "2147483647", "2147483647", "2147483647", "0", "0", "0"}));
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(ScriptTest, SpreadsheetSetWritesTheRunsSheetMarksItChangedWithoutAnUndoState) {
    ASSERT_FALSE(form->dirtyflag);
    const std::size_t states = form->undostatelist1.size();
    run("spreadsheet_set(1, 1, '5'); spreadsheet_set(0, 1, 'height'); spreadsheet_set(1, 0, 'first');");
    EXPECT_EQ(sheet().cell(4, 3), "5");
    EXPECT_EQ(sheet().cell(4, 2), "height");
    EXPECT_EQ(sheet().cell(3, 3), "first");
    EXPECT_TRUE(form->dirtyflag);
    EXPECT_EQ(form->undostatelist1.size(), states);

    // Outside the grid: a run-time error, the sheet keeps its size.
    const int rows = sheet().rowCount();
    run("spreadsheet_set(1, 1, 'a');\nspreadsheet_set(100000, 1, 'b');");
    EXPECT_EQ(dialogs().texts().value(0), "Cell (100000, 1) is outside the sheet; Line 2");
    EXPECT_EQ(sheet().rowCount(), rows);
}

TEST_F(ScriptTest, TheSheetIsTheOneCurrentWhenTheRunBegan) {
    // The tab changes while redraw lets the event loop run.
    QTimer::singleShot(0, form.get(), [this] { form->setTabIndex(1); });
    run("redraw; spreadsheet_set(1, 1, 'first sheet'); textout(spreadsheet_column(1));");
    EXPECT_EQ(form->tabIndex(), 1);
    EXPECT_EQ(form->mainGrid->sheet().cell(4, 3), "first sheet");
    EXPECT_EQ(form->mainGrid2->sheet().cell(4, 3), "");
    EXPECT_EQ(lines(), QStringList{"2147483647"});
    EXPECT_EQ(scriptForm->sheet, 1);
}

// ---- Numbers ------------------------------------------------------------------------

TEST_F(ScriptTest, StatisticsOfVectorsSkipOrKeepMissingValuesAsTheirFunctionSays) {
    const QStringList out = run(
        "v := VarArrayOf([0, 1, 2, 2147483647, 5]); textout(mean(v)); textout(median(v));\n"
        "d := VarArrayCreate([1, 8], varDouble); d[1] := 2.1; d[2] := 3.5; d[3] := 1.2; d[4] := 8.9; d[5] := 4.4;\n"
        "d[6] := 5.0; d[7] := 3.3; d[8] := 7.7; textout(skew(d)); textout(kurtosis(d));\n"
        "e := vector(2); e[1] := 2147483647; e[2] := 2147483647; textout(mean(e)); textout(median(e));");
    ASSERT_EQ(out.size(), 6);
    EXPECT_NEAR(number(out[0]), 8.0 / 3, 1e-14);
    EXPECT_EQ(out[1], "2");
    // scipy.stats.skew(d, bias=False), scipy.stats.kurtosis(d, bias=False)
    EXPECT_NEAR(number(out[2]), 0.6566971281258163, 1e-13);
    EXPECT_NEAR(number(out[3]), -0.47320787636358475, 1e-13);
    EXPECT_EQ(out[4], "2147483647");
    EXPECT_EQ(out[5], "2147483647");
}

TEST_F(ScriptTest, ElementwiseFunctionsKeepTheShape) {
    EXPECT_EQ(run("textout(arrabs(-3)); m := array(2, 2); m[1, 2] := -4; m[2, 1] := 9; a := arrabs(m); textout(a);\n"
                  "textout(arrsqrt(a)); textout(arrexp(vector(2)));"),
              (QStringList{"3", "0\t4\t", "9\t0\t", "0\t2\t", "3\t0\t", "1", "1"}));
}

TEST_F(ScriptTest, MatrixAlgebraAgreesWithNumPy) {
    const char* setup =
        "a := array(3, 3); a[1, 1] := 4; a[1, 2] := 1; a[1, 3] := 2; a[2, 1] := 1; a[2, 2] := 3; a[2, 3] := 0.5;\n"
        "a[3, 1] := 2; a[3, 2] := 0.5; a[3, 3] := 5;\n";
    // numpy.linalg.inv(A)
    expectnear(numbers(run(QString(setup) + "m := inv(a); for i := 1 to 3 do for j := 1 to 3 do textout(m[i, j]);")),
               {0.3352272727272727, -0.09090909090909091, -0.125, -0.09090909090909091, 0.36363636363636365, 0, -0.125,
                0, 0.25},
               1e-13);
    // numpy.linalg.eigh(A): values descending in column 4; vectors up to sign.
    QStringList out = run(QString("cleartext;") + setup +
                          "e := eig(a); for i := 1 to 3 do for j := 1 to 4 do textout(e[i, j]);");
    ASSERT_EQ(out.size(), 12);
    const double vals[3] = {6.831254430698205, 3.0722239520050754, 2.0965216172967187};
    const double vecs[3][3] = {{-0.616567158200162, -0.3257672733027812, -0.7167430662893416},
                               {-0.25800444463819483, -0.7765018813719533, 0.5748726248246245},
                               {-0.7438270269195071, 0.5393704773814453, 0.3947161539048013}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(number(out[k * 4 + 3]), vals[k], 1e-12);
        const double sign = number(out[0 * 4 + k]) * vecs[0][k] < 0 ? -1 : 1;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(sign * number(out[i * 4 + k]), vecs[i][k], 1e-10) << i << k;
    }
    // numpy.linalg.svd(B): singular values descending; right singular vectors up to sign.
    out = run("cleartext; b := array(3, 2); b[1, 1] := 1; b[1, 2] := 2; b[2, 1] := 3; b[2, 2] := 4; b[3, 1] := 5;\n"
              "b[3, 2] := 7; s := svd(b); textout(nrows(s)); textout(ncols(s)); for i := 1 to 2 do for j := 1 to 3 do "
              "textout(s[i, j]);");
    ASSERT_EQ(out.size(), 8);
    EXPECT_EQ(out[0], "2");
    EXPECT_EQ(out[1], "3");
    EXPECT_NEAR(number(out[4]), 10.191428257097224, 1e-12);
    EXPECT_NEAR(number(out[7]), 0.36713768594389934, 1e-12);
    const double v[2][2] = {{-0.5797530930948657, -0.814792213418204}, {-0.814792213418204, 0.5797530930948657}};
    for (int k = 0; k < 2; ++k) {
        const double sign = number(out[2 + k]) * v[0][k] < 0 ? -1 : 1;
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(sign * number(out[2 + i * 3 + k]), v[i][k], 1e-12);
    }
    // numpy.array([[1,2,3],[4,5,6]]) @ numpy.array([[1,0],[2,1],[0,3]]); numpy.cov(C, rowvar=False)
    EXPECT_EQ(run("cleartext; p := array(2, 3); q := array(3, 2); for i := 1 to 2 do for j := 1 to 3 do p[i, j] := "
                  "3 * (i - 1) + j;\nq[1, 1] := 1; q[2, 1] := 2; q[2, 2] := 1; q[3, 2] := 3; textout(arrmult(p, q));"),
              (QStringList{"5\t11\t", "14\t23\t"}));
    out = run("cleartext; c := array(4, 3); c[1,1] := 1; c[1,2] := 2; c[1,3] := 3; c[2,1] := 2; c[2,2] := 1; "
              "c[2,3] := 5;\nc[3,1] := 4; c[3,2] := 3; c[3,3] := 4; c[4,1] := 3; c[4,2] := 5; c[4,3] := 8; v := cov(c);\n"
              "for i := 1 to 3 do for j := 1 to 3 do textout(v[i, j]);");
    expectnear(numbers(out),
               {1.6666666666666665, 1.1666666666666665, 1, 1.1666666666666665, 2.9166666666666665, 2.6666666666666665, 1,
                2.6666666666666665, 4.666666666666666},
               1e-13);
}

TEST_F(ScriptTest, MatrixFunctionsEdgeCases) {
    EXPECT_EQ(run("m := array(2, 2); m[1, 1] := 2; m[2, 2] := 4; textout(inv(m)); x := inv(vector(2)); "
                  "textout(VarIsEmpty(x)); textout(VarIsEmpty(svd(3))); textout(VarIsEmpty(arrmult(1, m)));\n"
                  "e := eig(array(3, 3)); i3 := array(3, 3); for k := 1 to 3 do i3[k, k] := 1; textout(column(eig(i3), 4));"),
              (QStringList{"0.5\t0\t", "0\t0.25\t", "True", "True", "True", "1", "1", "1"}));
    // A singular matrix is said to have no inverse, and inv gives no value;
    // the script goes on.
    dialogs().clear();
    EXPECT_EQ(run("cleartext; m := inv(array(2, 2)); textout(VarIsEmpty(m)); textout('on');"), (QStringList{"True", "on"}));
    EXPECT_EQ(dialogs().texts(), QStringList{"inv: the matrix is singular (or nearly so) and has no inverse"});
    // Covariances of columns with fewer than two complete rows.
    EXPECT_EQ(run("cleartext; c := array(2, 2); c[1, 1] := 1; c[2, 2] := 2147483647; c[1, 2] := 2147483647; "
                  "textout(cov(c));"),
              (QStringList{"0.5\t2147483647\t", "2147483647\t2147483647\t"}));
}

TEST_F(ScriptTest, DistributionsAgreeWithSciPy) {
    const QStringList out = run(
        "f := fresnel(1.5); textout(f); textout(fresnel(0)); textout(invnorm(0.975)); textout(invnorm(0.1));\n"
        "textout(invnorm(0)); textout(invnorm(0.5)); textout(invnorm(1)); textout(invnorm(-0.2));\n"
        "textout(cumulnorm(0, 1)); textout(cumulnorm(1.96, 1)); textout(cumulnorm(-0.5, 2));\n"
        "textout(invchi2(0.05, 4)); textout(invchi2(0.01, 10)); textout(studentp(2.1, 10)); textout(studentp(-1.3, 5));\n"
        "textout(studentp(0, 10)); textout(tan(pi / 4)); textout(arctan2(1, -1));");
    ASSERT_EQ(out.size(), 20);
    // scipy.special.fresnel(1.5) returns (S, C)
    EXPECT_NEAR(number(out[0]), 0.697504960082093, 6e-8);
    EXPECT_NEAR(number(out[1]), 0.44526117603982157, 6e-8);
    EXPECT_EQ(out[2], "0");
    EXPECT_EQ(out[3], "0");
    // scipy.stats.norm.ppf(0.975), norm.ppf(0.1)
    EXPECT_NEAR(number(out[4]), 1.959963984540054, 1.5e-8);
    EXPECT_NEAR(number(out[5]), -1.2815515655446004, 1.5e-8);
    EXPECT_EQ(out[6], "-2147483647");
    EXPECT_EQ(out[7], "0");
    EXPECT_EQ(out[8], "2147483647");
    EXPECT_EQ(out[9], "2147483647");
    // scipy.stats.norm.cdf(1.96), norm.cdf(-0.5, scale=2): erfcomp's 1.2e-7
    EXPECT_NEAR(number(out[10]), 0.5, 1.2e-7);
    EXPECT_NEAR(number(out[11]), 0.9750021048517795, 1.2e-7);
    EXPECT_NEAR(number(out[12]), 0.4012936743170763, 1.2e-7);
    // scipy.stats.chi2.isf(0.05, 4), chi2.isf(0.01, 10): bisection to 0.001 of the probability
    EXPECT_NEAR(number(out[13]), 9.487729036781158, 0.01);
    EXPECT_NEAR(number(out[14]), 23.20925115895436, 0.02);
    // 2 * scipy.stats.t.sf(abs(t), df)
    // incbeta is good to about 1e-7.
    EXPECT_NEAR(number(out[15]), 0.06207724420221853, 1e-7);
    EXPECT_NEAR(number(out[16]), 0.25030063417067716, 1e-7);
    EXPECT_EQ(out[17], "1");
    EXPECT_NEAR(number(out[18]), 1, 1e-14);
    EXPECT_NEAR(number(out[19]), 3 * M_PI / 4, 1e-14);
}

TEST_F(ScriptTest, CorrelationsAndLineFitAgreeWithSciPy) {
    const char* data =
        "x := VarArrayCreate([1, 7], varDouble); y := VarArrayCreate([1, 7], varDouble);\n"
        "x[1] := 1.2; x[2] := 2.5; x[3] := 3.1; x[4] := 4.8; x[5] := 5.0; x[6] := 6.7; x[7] := 7.1;\n"
        "y[1] := 2.0; y[2] := 2.9; y[3] := 3.5; y[4] := 5.1; y[5] := 4.9; y[6] := 7.2; y[7] := 7.0;\n";
    QStringList out = run(QString(data) + "textout(pearsonr(x, y)); textout(linfit(x, y)); textout(pearsonr(x, x));");
    ASSERT_EQ(out.size(), 6);
    // scipy.stats.pearsonr(x, y)[0]; scipy.stats.linregress(x, y): slope, intercept, stderr, intercept_stderr
    EXPECT_NEAR(number(out[0]), 0.9923831868230109, 1e-14);
    expectnear(numbers(out.mid(1, 4)), {0.9030551118210861, 0.735303514376997, 0.05013291311306384, 0.24016005201821153},
               1e-13);
    EXPECT_NEAR(number(out[5]), 1, 1e-14);
    // scipy.stats.spearmanr with ties
    out = run("cleartext; a := VarArrayOf([0, 1, 2, 2, 3, 5, 5, 7]); b := VarArrayOf([0, 3, 1, 4, 4, 5, 9, 2]);\n"
              "textout(spearmanrs(a, b));\n"
              "textout(pearsonr(vector(5), vector(6))); p := VarArrayOf([0, 1, 2, 2147483647]);\n"
              "q := VarArrayOf([0, 3, 2147483647, 4]); textout(pearsonr(p, q)); textout(spearmanrs(p, q));\n"
              "textout(VarIsEmpty(pearsonr(1, p))); textout(VarIsEmpty(linfit(p, 2)));");
    ASSERT_EQ(out.size(), 6);
    EXPECT_NEAR(number(out[0]), 0.3027650354097492, 1e-14);
    EXPECT_EQ(out.mid(1), (QStringList{"2147483647", "2147483647", "2147483647", "True", "True"}));
}

TEST_F(ScriptTest, DeviatesRepeatAfterAFreshStart) {
    const char* script = "for i := 1 to 3 do textout(normal(10, 2)); for i := 1 to 3 do textout(gamma(i)); "
                         "textout(gamma(0));";
    const QStringList first = run(script);
    // The same draws straight from the library's stream after a fresh start.
    start({});
    std::vector<double> expected;
    for (int i = 0; i < 3; ++i) expected.push_back(normaldeviate() * 2 + 10);
    for (int k = 1; k <= 3; ++k) expected.push_back(gammadeviate(k));
    expected.push_back(0);
    start({});
    EXPECT_EQ(run(script), first);
    expectnear(numbers(first), expected, 1e-14);
    EXPECT_NE(first[0], first[1]);
}

// ---- Output ---------------------------------------------------------------------------

TEST_F(ScriptTest, TextoutWritesValuesVectorsAndMatrices) {
    EXPECT_EQ(run("v := vector(2); v[1] := 1.5; v[2] := 2; textout(v); textout('abc'); a := array(2, 3); a[2, 3] := "
                  "0.25; textout(a); textout(1e20); textout(true);"),
              (QStringList{"1.5", "2", "abc", "0\t0\t0\t", "0\t0\t0.25\t", "1E20", "True"}));
    // The locale's decimal mark, not the sheet's setting.
    setLocaleDecimalSeparator(',');
    form->decimalsep = 1;
    EXPECT_EQ(run("cleartext; textout(VarArrayOf([0, 1.5]));"), QStringList{"1,5"});
    setLocaleDecimalSeparator('\0');
}

TEST_F(ScriptTest, DrawingFunctionsAddTheirObjectsInTheirLayersAndColours) {
    const grcontext& g = scriptoutputForm->graph();
    run("x := VarArrayOf([0, 1, 2, 3, 4, 5]); y := VarArrayOf([0, 2, 1, 4, 3, 5]); drawpolyline(x, y, blue);\n"
        "drawpolyline(VarArrayOf([0, 1]), VarArrayOf([0, 1]), blue); drawline(0, 0, 1, 1, 9);\n"
        "drawsymbols(x, y, red, 16); drawsymbols(x, y, green, 10); drawpoints(2, 3, purple); drawbars(y, red);\n"
        "drawtext(1, 1, 'label', brown); drawrectangle(0, 0, 1, 1, yellow); drawellipse(0, 0, 2, 1, 0.5, gray);\n"
        "drawconvexhull(x, y, red);");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    std::vector<TColor> lines;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Line) lines.push_back(o.Color);
    EXPECT_EQ(lines, (std::vector<TColor>{0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF000000}));
    EXPECT_EQ(count(g, otype::Star), 5);
    EXPECT_EQ(count(g, otype::Dot), 1);
    int bars = 0;
    for (const grobject& o : g.grobjects) {
        if (o.otyp == otype::Rec && o.Color == 0xFFFF0000) ++bars;
        if (o.otyp == otype::Txt) {
            EXPECT_EQ(o.tag, 2);
            EXPECT_EQ(o.Color, 0xFFA52A2A);
        }
        if (o.otyp == otype::Ellipse) {
            EXPECT_EQ(o.Color, 0xFF808080);
        }
        if (o.otyp == otype::Polygon) {
            EXPECT_EQ(o.tag, 0);
        }
        if (o.otyp == otype::Star || o.otyp == otype::Line || o.otyp == otype::Dot) {
            EXPECT_EQ(o.tag, 1);
        }
    }
    EXPECT_EQ(bars, 5);
    EXPECT_EQ(count(g, otype::Polygon), 1);

    // A y shorter than x fails when read; sleep(0) returns; a negative sleep fails.
    run("cleargraphic; drawpoints(vector(3), vector(2), red);");
    EXPECT_EQ(dialogs().texts().value(0).left(19), "Range check error: ");
    EXPECT_EQ(g.grobjects.size(), 2u);
    dialogs().clear();
    run("sleep(0);\nsleep(-1);");
    EXPECT_EQ(dialogs().texts(), QStringList{"Range check error: sleep of -1 ms; Line 2"});
}

TEST_F(ScriptTest, HistogramBoxPlotAndRose) {
    const grcontext& g = scriptoutputForm->graph();
    run("d := VarArrayOf([0, 1, 2, 2, 3, 2147483647, 4]); drawhistogram(d, 3, blue, false);");
    EXPECT_EQ(count(g, otype::Rec), 3);
    run("cleargraphic; drawboxplot(VarArrayOf([0, 1, 2, 3, 4, 50]), 2, true);");
    bool box = false;
    for (const grobject& o : g.grobjects)
        if (o.otyp == otype::Rec && o.Color == 0xFFD2B48C) box = true;
    EXPECT_TRUE(box);
    run("cleargraphic; drawrose(VarArrayOf([0, 10, 20, 100, 200]), 4, false, false);");
    EXPECT_EQ(count(g, otype::Sector), 4);
    dialogs().clear();
    run("cleargraphic; drawhistogram(VarArrayOf([0, 5, 5]), 3, blue, true); textout('on');");
    EXPECT_EQ(dialogs().texts(), QStringList{"No spread in data"});
    EXPECT_EQ(lines().last(), "on");
}

TEST_F(ScriptTest, TheTableTakesItsSizeAndCells) {
    QTableWidget* t = scriptoutputForm->TMSFNCGrid1;
    run("tablesize(2, 3); tableout(1, 2, 'x'); tableout(0, 0, 'a');");
    EXPECT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->columnCount(), 3);
    EXPECT_EQ(t->item(1, 2)->text(), "x");
    EXPECT_EQ(t->item(0, 0)->text(), "a");
    run("tableout(2, 0, 'y');");
    EXPECT_EQ(dialogs().texts().value(0), "Cell (2, 0) is outside the table of 2 rows and 3 columns; Line 1");
}
