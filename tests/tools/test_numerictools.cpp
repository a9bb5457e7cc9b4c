// The numeric tool windows of the Transform menu driven through execute and
// their buttons: Box-Cox, compositional log-ratios, regular interpolation
// and size removal, against SciPy and NumPy, with their refusals; and the
// refusal of a column without values by every tool that fills missing cells
// with their column's mean.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

#include "tools/boxcoxUnit.h"
#include "tools/compositionalUnit.h"
#include "tools/landtransUnit.h"
#include "tools/reginterpolUnit.h"
#include "tools/removesizedistUnit.h"
#include "tools/toolfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ToolTest;

namespace {

class NumericTools : public ToolTest {
public:
    double labelNumber(QLabel* l) {
        double v = 0;
        EXPECT_TRUE(parseNumber(l->text().toStdString(), v)) << l->text().toStdString();
        return v;
    }
    std::vector<double> numbers(int col, int first, int last) {
        std::vector<double> out;
        for (int r = first; r <= last; ++r) out.push_back(number(col, r));
        return out;
    }
    // After a refused lambda the window keeps the one it had: Transform's,
    // the box's (to its 5 decimals) and the likelihood shown.
    void expectLambdaKept(TboxcoxForm* w, double lambda, const QString& loglik) {
        EXPECT_EQ(w->lambdaval, lambda);
        EXPECT_DOUBLE_EQ(w->lambdaEdit->value(), std::round(lambda * 1e5) / 1e5);
        EXPECT_EQ(w->loglikeLabel->text(), loglik);
    }
    // An interpolation window on the selection with its method and new N
    // chosen; the caller applies.
    TreginterpolForm* interpolation(QRadioButton* TreginterpolForm::*method, int newM) {
        auto* w = new TreginterpolForm(form.get());
        w->execute();
        (w->*method)->setChecked(true);
        w->nNumber->setValue(newM);
        return w;
    }
    void expectNear(const std::vector<double>& got, const std::vector<double>& want, double rel) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], rel * std::max(1.0, std::fabs(want[i]))) << "entry " << i;
    }
};

// x = [0.8, 1.2, 2.5, 3.1, 4.7, 5.0, 7.9, 12.4, 15.0, 22.6], split over two
// columns, the second starting below an empty cell.
void fillBoxcox(ToolTest& t) {
    t.column(4, 3, {"0.8", "1.2", "2.5", "3.1", "4.7"});
    t.column(5, 3, {"", "5.0", "7.9", "12.4", "15.0", "22.6"});
    t.select(4, 3, 5, 8);
}

TEST_F(NumericTools, BoxCoxFindsTheMaximumLikelihoodLambda) {
    fillBoxcox(*this);
    settle();
    auto* w = new TboxcoxForm(form.get());
    w->execute();
    EXPECT_TRUE(messages().isEmpty());
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->N, 10);
    // scipy.stats.boxcox_normmax(x, method = "mle")
    EXPECT_NEAR(w->lambdaval, 0.11247203185243254, 1e-5);
    // scipy.stats.boxcox_llf(lam, x) - (N / 2) log(N / (N - 1)), N = 10
    EXPECT_NEAR(labelNumber(w->loglikeLabel), -16.331969791098743, 1e-4);

    // A typed lambda of 0.5: scipy.stats.boxcox(x, lmbda = 0.5).
    w->lambdaEdit->setValue(0.5);
    // boxcox_llf(0.5, x) - 5 log(10 / 9)
    EXPECT_NEAR(labelNumber(w->loglikeLabel), -17.004827302441416, 1e-4);
    const std::string before = dump();
    w->computeButtonClick();
    const std::vector<double> want = {-0.21114561800016818, 0.1908902300206644, 1.1622776601683793,
                                      1.5213633723318019,  2.33589667773576,   2.4721359549995796,
                                      3.6213877290220786,  5.042726744663604,  5.745966692414834,
                                      7.507891459203771};
    std::vector<double> got = numbers(4, 3, 7);
    for (double v : numbers(5, 4, 8)) got.push_back(v);
    expectNear(got, want, 1e-13);
    EXPECT_EQ(cell(5, 3), "");
    form->undo();
    EXPECT_EQ(dump(), before);
}

TEST_F(NumericTools, BoxCoxShiftsAndTypedLambdas) {
    struct Shift {
        std::vector<std::string> data;
        QString warning;
        double lambda;  // boxcox_normmax(y + shift, method = "mle")
    };
    const std::vector<Shift> shifts = {
        {{"0", "2", "3", "3", "5", "9", "14", "20", "41.5"}, "Adding 1 to avoid zero or negative input values",
         0.018958646980475655},
        // The same values less 2.5.
        {{"-2.5", "-0.5", "0.5", "0.5", "2.5", "6.5", "11.5", "17.5", "39"},
         "Adding 3.5 to avoid zero or negative input values", 0.018958646980475655},
    };
    for (const Shift& s : shifts) {
        SetUp();
        column(4, 3, s.data);
        select(4, 3, 4, 11);
        auto* w = new TboxcoxForm(form.get());
        w->execute();
        EXPECT_EQ(messages(), QStringList{s.warning});
        EXPECT_NEAR(w->lambdaval, s.lambda, 1e-5);
        // Lambda 1 writes the shifted values minus 1, that is the values
        // less their minimum.
        w->lambdaEdit->setValue(1);
        w->computeButtonClick();
        EXPECT_NEAR(number(4, 3), 0, 1e-12);
        EXPECT_NEAR(number(4, 11), std::stod(s.data.back()) - std::stod(s.data.front()), 1e-12);
    }

    SetUp();
    column(4, 3, {"1", "2.718281828459045", "10"});
    select(4, 3, 4, 5);
    auto* w = new TboxcoxForm(form.get());
    w->execute();
    dialogs().clear();
    const double found = w->lambdaval;
    const QString foundloglik = w->loglikeLabel->text();
    w->lambdaEdit->setValue(5);
    EXPECT_EQ(messages(), QStringList{"Lambda must be between -4 and 4"});
    expectLambdaKept(w, found, foundloglik);
    // The ends of the range are accepted and show their likelihood, not the
    // search's wall value (the label read -1E100).
    // R: x <- c(1, exp(1), 10); t <- (x^l - 1) / l;
    // -(3/2) * log(var(t)) + (l - 1) * sum(log(x))
    for (const auto& [lambda, loglik] : {std::pair{4.0, -11.9081454833776}, std::pair{-4.0, -10.6787527361775}}) {
        w->lambdaEdit->setValue(lambda);
        EXPECT_EQ(w->lambdaval, lambda);
        EXPECT_NEAR(labelNumber(w->loglikeLabel), loglik, 1e-4) << lambda;
    }
    EXPECT_EQ(messages(), QStringList{"Lambda must be between -4 and 4"});
    w->lambdaEdit->setValue(0);
    w->computeButtonClick();
    EXPECT_EQ(cell(4, 3), "0");
    EXPECT_EQ(cell(4, 4), "1");
    EXPECT_NEAR(number(4, 5), 2.302585092994046, 1e-14);

    // Without two different values there is no lambda to find.
    for (const std::vector<std::string>& data : {std::vector<std::string>{"3"}, {"2", "2", "2"}}) {
        SetUp();
        column(4, 3, data);
        select(4, 3, 4, 5);
        auto* refused = new TboxcoxForm(form.get());
        refused->execute();
        EXPECT_EQ(messages(), QStringList{"At least two different values are needed for the Box-Cox transformation"});
        EXPECT_FALSE(refused->isVisible());
    }
}

TEST_F(NumericTools, CompositionalLogRatios) {
    struct Case {
        QRadioButton* TcompositionalForm::*radio;
        const char* first;  // the first value as written, six digits
        std::vector<double> row1, row2, zeros;
    };
    const std::vector<Case> cases = {
        // ln(p / p_D); the row (0, 2, 8) becomes (0.01, 1.998, 7.992) first.
        {&TcompositionalForm::alrRadio, "-1.38629", {-1.38629, -0.693147, 0}, {-6.68361, -1.38629, 0}, {0, 0, 0}},
        {&TcompositionalForm::clrRadio, "-0.693147", {-0.693147, 0, 0.693147}, {}, {0, 0, 0}},
        {&TcompositionalForm::ilrRadio, "0.490129", {0.490129, 0.848928, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        column(4, 3, {"1", "0", "0"});
        column(5, 3, {"2", "2", "0"});
        column(6, 3, {"4", "8", "0"});
        select(4, 3, 6, 5);
        auto* w = new TcompositionalForm(form.get());
        w->execute();
        (w->*c.radio)->setChecked(true);
        w->computeButtonClick();
        EXPECT_TRUE(messages().isEmpty());
        auto row = [&](int r) { return std::vector<double>{number(4, r), number(5, r), number(6, r)}; };
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(row(3)[j], c.row1[j], 5e-6);
        for (std::size_t j = 0; j < c.row2.size(); ++j) EXPECT_NEAR(row(4)[j], c.row2[j], 5e-5);
        for (std::size_t j = 0; j < c.zeros.size(); ++j) EXPECT_NEAR(row(5)[j], c.zeros[j], 1e-12);
        EXPECT_EQ(cell(4, 3), c.first);
    }
}

TEST_F(NumericTools, CompositionalRowsKeepTheirLogRatioGeometry) {
    // CLR rows sum to 0, and each ILR row is its CLR row in another
    // orthonormal basis, so it has the same length.
    const std::vector<std::vector<std::string>> block = {
        {"12", "3", "40", "0.5"}, {"1", "1", "1", "7"}, {"30", "22", "9", "0.8"}, {"5", "60", "2", "14"}};
    std::vector<std::vector<double>> clr, ilr;
    for (bool isometric : {false, true}) {
        SetUp();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) sheet().setCell(4 + c, 3 + r, block[r][c]);
        select(4, 3, 7, 6);
        auto* w = new TcompositionalForm(form.get());
        w->execute();
        (isometric ? w->ilrRadio : w->clrRadio)->setChecked(true);
        w->computeButtonClick();
        for (int r = 3; r <= 6; ++r) (isometric ? ilr : clr).push_back({number(4, r), number(5, r), number(6, r), number(7, r)});
    }
    for (int r = 0; r < 4; ++r) {
        double sum = 0, n1 = 0, n2 = 0;
        for (int c = 0; c < 4; ++c) {
            sum += clr[r][c];
            n1 += clr[r][c] * clr[r][c];
            n2 += ilr[r][c] * ilr[r][c];
        }
        EXPECT_NEAR(sum, 0, 1e-5);
        EXPECT_NEAR(std::sqrt(n1), std::sqrt(n2), 1e-5);
        EXPECT_EQ(ilr[r][3], 0);
    }
}

TEST_F(NumericTools, CompositionalRefusals) {
    struct Case {
        std::vector<std::string> row;
        QString message;
    };
    for (const Case& c : std::vector<Case>{{{"0", "-1"}, "Negative values not allowed for compositional data"},
                                           {{"0", "2", "-1"}, "Negative values not allowed for compositional data"},
                                           {{"1", "?", "-1"}, "Missing values not supported"}}) {
        SetUp();
        for (std::size_t j = 0; j < c.row.size(); ++j) sheet().setCell(4 + static_cast<int>(j), 3, c.row[j]);
        select(4, 3, 3 + static_cast<int>(c.row.size()), 3);
        auto* w = new TcompositionalForm(form.get());
        w->execute();
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
    }

    // A threshold larger than a row's share of its zeros would leave its
    // other parts without a logarithm.
    SetUp();
    column(4, 3, {"0", "1"});
    column(5, 3, {"0", "2"});
    column(6, 3, {"0.015", "3"});
    select(4, 3, 6, 4);
    settle();
    auto* w = new TcompositionalForm(form.get());
    w->execute();
    w->zeroEdit->setValue(0);
    EXPECT_EQ(messages(), QStringList{"Zero threshold must be positive"});
    EXPECT_EQ(w->zeroval, 0.01);
    expectRefused([&] { w->computeButtonClick(); },
                  "The zero threshold is too large for row 1: its other parts would not stay positive");
    EXPECT_TRUE(w->isVisible());
}

TEST_F(NumericTools, BoxCoxRefusesValuesTooLargeToTransform) {
    // Shifting -1e308 up to 1 takes 1e308 past the largest double.
    column(4, 3, {"-1e308", "1e308", "5"});
    select(4, 3, 4, 5);
    auto* refused = new TboxcoxForm(form.get());
    refused->execute();
    EXPECT_EQ(messages().back(), "The values are too large to compute with.");
    EXPECT_FALSE(refused->isVisible());

    // 1e200 has a likelihood near lambda 0, but its square under lambda 2
    // overflows: that lambda is refused and the one found stays in force.
    SetUp();
    column(4, 3, {"1", "2", "3", "1e200"});
    select(4, 3, 4, 6);
    auto* w = new TboxcoxForm(form.get());
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(std::isfinite(labelNumber(w->loglikeLabel)));
    const double found = w->lambdaval;
    const QString loglik = w->loglikeLabel->text();
    w->lambdaEdit->setValue(2);
    EXPECT_EQ(messages(), QStringList{"The values are too large to compute with."});
    expectLambdaKept(w, found, loglik);
    w->computeButtonClick();
    for (int r = 3; r <= 6; ++r) EXPECT_TRUE(std::isfinite(number(4, r))) << cell(4, r);
}

TEST_F(NumericTools, InterpolationOfTheWorkedExample) {
    column(4, 3, {"8", "0", "2", "1", "4"});
    column(5, 3, {"80", "0", "20", "10", "40"});
    select(4, 3, 5, 7);
    auto* w = new TreginterpolForm(form.get());
    w->execute();
    EXPECT_EQ(w->nLabel->text(), "5");
    EXPECT_EQ(w->dtLabel->text(), "2");
    w->nNumber->setValue(9);
    w->nButtonClick();
    EXPECT_FALSE(w->isVisible());
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(cell(4, 3 + i), std::to_string(i));
    EXPECT_EQ(cell(5, 6), "30");

    SetUp();
    column(4, 3, {"8", "0", "2", "1", "4"});
    column(5, 3, {"80", "0", "20", "10", "40"});
    select(4, 3, 5, 7);
    w = new TreginterpolForm(form.get());
    w->execute();
    w->dtNumber->setValue(3);
    w->dtButtonClick();
    EXPECT_EQ((std::vector<std::string>{cell(4, 3), cell(4, 4), cell(4, 5), cell(4, 6), cell(4, 7)}),
              (std::vector<std::string>{"0", "3", "6", "", ""}));
    EXPECT_EQ(cell(5, 7), "");
}

// x = [0, 0.7, 1.5, 2.1, 3.9, 4.4, 5.0, 6.8], y = [1.0, 2.2, -0.5, 0.3,
// 3.1, 2.8, -1.2, 0.4], resampled to 11 rows. The reference values were
// computed at positions accumulated by repeated addition of 0.68; the
// window places them at 0.68 i, less than 1e-15 away.
TEST_F(NumericTools, InterpolationMethodsMatchNumPyAndSciPy) {
    struct Case {
        QRadioButton* TreginterpolForm::*radio;
        int newM;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        // numpy.interp(pos, x, y)
        {&TreginterpolForm::linearRadio, 11,
         {1.0, 2.165714285714286, -0.027499999999999414, 0.21999999999999997, 1.264444444444444, 2.3222222222222215,
          2.9920000000000004, 0.40000000000000835, -0.80888888888889, -0.20444444444444565, 0.3999999999999986}},
        // scipy.interpolate.interp1d(x, y, kind = "nearest-up")(pos)
        {&TreginterpolForm::nearestRadio, 11, {1.0, 2.2, -0.5, 0.3, 0.3, 3.1, 3.1, -1.2, -1.2, 0.4, 0.4}},
        // a NumPy transcription of the Hamming-windowed sinc sum
        {&TreginterpolForm::sincRadio, 11,
         {2.090780120222455, 2.003796653601057, 0.5434580759382892, -0.16647173996389403, -0.6436410911478959,
          2.0213345079220186, 5.012556826405262, 1.6994609113609978, -1.7184698304522494, 0.21416348275962405,
          0.9747819961577581}},
        // the same with the coarser spacing 6.8 / 3, which is scaled down
        {&TreginterpolForm::sincRadio, 4, {0.8964000300105822, 0.9073738645137522, 1.7663415648045737, -0.20411128440710039}},
    };
    for (const Case& c : cases) {
        SetUp();
        column(4, 3, {"0", "0.7", "1.5", "2.1", "3.9", "4.4", "5.0", "6.8"});
        column(5, 3, {"1.0", "2.2", "-0.5", "0.3", "3.1", "2.8", "-1.2", "0.4"});
        select(4, 3, 5, 10);
        auto* w = new TreginterpolForm(form.get());
        w->execute();
        (w->*c.radio)->setChecked(true);
        w->nNumber->setValue(c.newM);
        w->nButtonClick();
        expectNear(numbers(5, 3, 2 + c.newM), c.want, 1e-12);
    }

    // Quadratic is exact on a quadratic: y = 2 x^2 - 3 x + 1.
    SetUp();
    const std::vector<double> xs = {0, 0.4, 1.1, 1.5, 2.9, 3.0, 4.2};
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sheet().setCell(4, 3 + static_cast<int>(i), formatShortest(xs[i]));
        sheet().setCell(5, 3 + static_cast<int>(i), formatShortest(2 * xs[i] * xs[i] - 3 * xs[i] + 1));
    }
    select(4, 3, 5, 9);
    auto* w = new TreginterpolForm(form.get());
    w->execute();
    w->quadRadio->setChecked(true);
    w->nNumber->setValue(15);
    w->nButtonClick();
    for (int i = 0; i < 15; ++i) {
        const double x = number(4, 3 + i);
        EXPECT_NEAR(number(5, 3 + i), 2 * x * x - 3 * x + 1, 1e-9) << x;
    }
}

TEST_F(NumericTools, InterpolationFillsMissingPositionsAndGrowsTheSheet) {
    // A missing position takes the mean of the known ones (2) before
    // sorting.
    column(4, 3, {"0", "", "4"});
    column(5, 3, {"0", "5", "40"});
    select(4, 3, 5, 5);
    auto* w = new TreginterpolForm(form.get());
    w->execute();
    w->nNumber->setValue(5);
    w->nButtonClick();
    EXPECT_EQ((std::vector<std::string>{cell(5, 3), cell(5, 4), cell(5, 5), cell(5, 6), cell(5, 7)}),
              (std::vector<std::string>{"0", "2.5", "5", "22.5", "40"}));

    SetUp();
    const int rows = sheet().rowCount();
    column(4, rows - 3, {"0", "1234.5678"});
    column(5, rows - 3, {"1", "2"});
    select(4, rows - 3, 5, rows - 2);
    settle();
    const std::string before = dump();
    w = new TreginterpolForm(form.get());
    w->execute();
    w->nNumber->setValue(6);
    w->nButtonClick();
    EXPECT_EQ(sheet().rowCount(), rows - 3 + 6 + 1);
    // The last position with all its digits (it was cut to "1234.6").
    EXPECT_EQ(cell(4, rows + 2), "1234.5678");
    for (int r = rows; r < sheet().rowCount(); ++r) {
        EXPECT_EQ(cell(1, r), "Black");
        EXPECT_EQ(cell(2, r), "Dot");
        EXPECT_EQ(cell(3, r), std::to_string(r - 2));
    }
    form->undo();
    EXPECT_EQ(dump(), before);

    // Rows picked one by one: the new rows take the picked rows' places and
    // continue below the last; the rows between keep their cells.
    SetUp();
    column(4, 3, {"0", "x", "2", "y", "4", "z"});
    column(5, 3, {"0", "keep", "20", "keep", "40"});
    pickRows({3, 5, 7});
    w = new TreginterpolForm(form.get());
    w->execute();
    w->nNumber->setValue(5);
    w->nButtonClick();
    EXPECT_TRUE(messages().isEmpty());
    std::vector<std::string> got;
    for (int r = 3; r <= 9; ++r) got.push_back(cell(4, r) + " " + cell(5, r));
    EXPECT_EQ(got, (std::vector<std::string>{"0 0", "x keep", "1 10", "y keep", "2 20", "3 30", "4 40"}));
}

// Positions were written with 5 significant digits: 100000, 100001, ...
// all became "1E05", and the series lost its positions.
TEST_F(NumericTools, InterpolationWritesPositionsThatKeepTheirDigits) {
    // A thousand steps of 0.1 from 0 end at 100, not at 99.9999999999986.
    std::vector<std::string> tenths;
    for (int i = 0; i <= 1000; ++i)
        tenths.push_back(std::to_string(i / 10) + (i % 10 ? "." + std::to_string(i % 10) : ""));
    struct Case {
        std::vector<std::string> x;
        std::vector<std::string> want;  // the new positions
    };
    const std::vector<Case> cases = {
        {{"100000", "100000.5", "100003", "100004"}, {"100000", "100001", "100002", "100003", "100004"}},
        {{"-2500.25", "-2499.5", "-2498.25"},
         {"-2500.25", "-2500", "-2499.75", "-2499.5", "-2499.25", "-2499", "-2498.75", "-2498.5", "-2498.25"}},
        {{"0", "37", "100"}, tenths},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x.front());
        SetUp();
        std::vector<std::string> y;
        for (std::size_t i = 0; i < c.x.size(); ++i) y.push_back(std::to_string(i));
        column(4, 3, c.x);
        column(5, 3, y);
        select(4, 3, 5, 2 + static_cast<int>(c.x.size()));
        interpolation(&TreginterpolForm::linearRadio, static_cast<int>(c.want.size()))->nButtonClick();
        EXPECT_TRUE(messages().isEmpty());
        for (std::size_t i = 0; i < c.want.size(); ++i)
            ASSERT_EQ(cell(4, 3 + static_cast<int>(i)), c.want[i]) << "new row " << i;
    }
}

TEST_F(NumericTools, InterpolationPairsPositionsAndValuesBySheetRow) {
    // Positions in rows 3..6, values in rows 4..7: each value stays with
    // the position of its own sheet row; the gap at each end takes its
    // column's mean (position 1.5, value 25).
    column(4, 3, {"0", "1", "2", "3"});
    column(5, 4, {"10", "20", "30", "40"});
    select(4, 3, 5, 7);
    auto* w = new TreginterpolForm(form.get());
    w->execute();
    EXPECT_EQ(w->nLabel->text(), "5");
    w->nNumber->setValue(7);
    w->nButtonClick();
    // R: approx(c(0, 1, 1.5, 2, 3), c(25, 10, 40, 20, 30), xout = seq(0, 3, 0.5))$y
    expectNear(numbers(5, 3, 9), {25.0, 17.5, 10.0, 40.0, 20.0, 25.0, 30.0}, 1e-14);
}

TEST_F(NumericTools, InterpolationRefusesValuesTooLargeToComputeWith) {
    // Positions whose span passes the largest double have no mean spacing.
    column(4, 3, {"-1e308", "0", "1e308"});
    column(5, 3, {"1", "2", "3"});
    select(4, 3, 5, 5);
    settle();
    const std::string before = dump();
    auto* refused = new TreginterpolForm(form.get());
    refused->execute();
    EXPECT_EQ(messages(), QStringList{"The values are too large to compute with."});
    EXPECT_FALSE(refused->isVisible());
    EXPECT_EQ(dump(), before);

    // Values from -1e308 to 1e308: the differences of the linear and
    // quadratic formulas overflow; Nearest only copies.
    for (QRadioButton* TreginterpolForm::*radio : {&TreginterpolForm::linearRadio, &TreginterpolForm::quadRadio}) {
        SetUp();
        column(4, 3, {"0", "1", "2", "3"});
        column(5, 3, {"-1e308", "1e308", "-1e308", "1e308"});
        select(4, 3, 5, 6);
        settle();
        TreginterpolForm* w = interpolation(radio, 7);
        expectRefused([&] { w->nButtonClick(); }, "The values are too large to compute with.");
    }
    SetUp();
    column(4, 3, {"0", "1", "2", "3"});
    column(5, 3, {"-1e308", "1e308", "-1e308", "1e308"});
    select(4, 3, 5, 6);
    interpolation(&TreginterpolForm::nearestRadio, 7)->nButtonClick();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(number(5, 4), 1e308);
}

TEST_F(NumericTools, InterpolationChecksBeforeItEmptiesTheBlock) {
    struct Case {
        const char* what;
        std::vector<std::string> x;
        std::function<void(TreginterpolForm*)> run;
        QString message;
    };
    const std::vector<Case> cases = {
        {"new N of 1", {"0", "1", "3"}, [](TreginterpolForm* w) { w->nNumber->setValue(1); w->nButtonClick(); },
         "New N must be at least 2"},
        {"spacing 0", {"0", "1", "3"}, [](TreginterpolForm* w) { w->dtNumber->setValue(0); w->dtButtonClick(); },
         "New spacing must be positive"},
        {"spacing beyond the range", {"0", "1", "3"},
         [](TreginterpolForm* w) { w->dtNumber->setValue(5); w->dtButtonClick(); },
         "The new spacing leaves fewer than two rows"},
        {"quadratic on two rows", {"0", "3"},
         [](TreginterpolForm* w) { w->quadRadio->setChecked(true); w->nNumber->setValue(4); w->nButtonClick(); },
         "Quadratic interpolation needs at least three rows"},
        {"equal last positions", {"0", "1", "1"}, [](TreginterpolForm* w) { w->nNumber->setValue(3); w->nButtonClick(); },
         "Equal positions can not be interpolated"},
        {"quadratic on equal positions", {"0", "2", "2", "5"},
         [](TreginterpolForm* w) { w->quadRadio->setChecked(true); w->nNumber->setValue(6); w->nButtonClick(); },
         "Equal positions can not be interpolated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        column(4, 3, c.x);
        column(5, 3, std::vector<std::string>(c.x.size(), "7"));
        select(4, 3, 5, 2 + static_cast<int>(c.x.size()));
        settle();
        auto* w = new TreginterpolForm(form.get());
        w->execute();
        expectRefused([&] { c.run(w); }, c.message);
        EXPECT_TRUE(w->isVisible());
    }

    for (const auto& [cols, message] : std::vector<std::pair<int, QString>>{
             {1, "Need at least two selected columns"}, {2, "At least two rows are needed for interpolation"}}) {
        SetUp();
        column(4, 3, {"1"});
        column(5, 3, {"2"});
        select(4, 3, 3 + cols, 3);
        auto* w = new TreginterpolForm(form.get());
        w->execute();
        EXPECT_EQ(messages(), QStringList{message});
        EXPECT_FALSE(w->isVisible());
    }
}

// X: 6 specimens by 3 distances; the missing cell (row 2, column 3) takes
// its column mean before anything else.
void fillDistances(ToolTest& t) {
    t.column(4, 3, {"12.1", "15.4", "9.8", "18.2", "13.3", "11.0"});
    t.column(5, 3, {"5.3", "6.1", "4.2", "7.9", "5.0", "4.9"});
    t.column(6, 3, {"3.9", "", "3.1", "5.6", "4.4", "3.6"});
    t.select(4, 3, 6, 8);
}

TEST_F(NumericTools, SizeRemovalMatchesNumPy) {
    struct Case {
        QRadioButton* TremovesizedistForm::*radio;
        std::vector<std::vector<double>> want;
    };
    // w, V = numpy.linalg.eigh(numpy.cov(X, rowvar = False)); v = V[:, argmax(w)];
    // X @ (I - outer(v, v) / (v @ v)), on X or on numpy.log10(X); and for the
    // standard, b = numpy.polyfit(log(X[:, 0]), log(X[:, j]), 1)[0],
    // X[:, j] * (X[:, 0].mean() / X[:, 0]) ** b.
    const std::vector<Case> cases = {
        {&TremovesizedistForm::RadioIsoBurnaby,
         {{-0.26685737744048543, 0.22892209769783078, 0.6603509531427458},
          {0.05305770330363402, -0.19307329852870564, 0.09968138014091599},
          {-0.17301461779575666, 0.1105266193255281, 0.4874472459128212},
          {-0.32118341244499415, 0.3053168027418466, 0.7481502246277065},
          {-0.04356809572886122, -0.47158192602359134, 0.9044896740007782},
          {-0.2812780275495449, 0.27406812666957137, 0.6447316974842789}}},
        {&TremovesizedistForm::RadioAlloBurnaby,
         {{0.2236517487539494, -0.09714300623394603, -0.15133566392201003},
          {0.25934755017635486, -0.10209785177558117, -0.18716197021077374},
          {0.23518260595273693, -0.09960494485640642, -0.16195562805430452},
          {0.22099420096398112, -0.09583608305966554, -0.14970627699963546},
          {0.24136407398623183, -0.14477761188366453, -0.11912836142470618},
          {0.22135013819897528, -0.09384776385557375, -0.15231813026404456}}},
        {&TremovesizedistForm::RadioAlloStandard,
         {{13.3, 5.782840751961512, 4.218143101892061},
          {13.3, 5.328726578765345, 3.648343822327799},
          {13.3, 5.565925203931604, 3.9934615647847997},
          {13.3, 5.915956640360866, 4.317372472661209},
          {13.3, 5.0, 4.4},
          {13.3, 5.837511897131853, 4.213923084232714}}},
    };
    for (const Case& c : cases) {
        SetUp();
        fillDistances(*this);
        auto* w = new TremovesizedistForm(form.get());
        w->execute();
        (w->*c.radio)->setChecked(true);
        w->computeButtonClick();
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_FALSE(w->isVisible());
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j) {
                const double want = c.want[i][j];
                // Seven significant digits.
                EXPECT_NEAR(number(4 + j, 3 + i), want, 6e-7 * std::fabs(want)) << i << "," << j;
            }
    }
}

TEST_F(NumericTools, SizeRemovalRefusals) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> columns;
        QRadioButton* TremovesizedistForm::*radio;
        QString message;
    };
    const std::vector<Case> cases = {
        {"a zero under logarithms", {{"1", "2", "3"}, {"4", "0", "6"}}, &TremovesizedistForm::RadioAlloBurnaby,
         "Can not log-transform zero or negative values"},
        {"a negative standard", {{"1", "-2", "3"}, {"4", "5", "6"}}, &TremovesizedistForm::RadioAlloStandard,
         "Can not log-transform zero or negative values"},
        {"one specimen", {{"1"}, {"4"}}, &TremovesizedistForm::RadioIsoBurnaby,
         "At least two rows are needed to remove size"},
        {"a constant standard", {{"2", "2", "2"}, {"4", "5", "6"}}, &TremovesizedistForm::RadioAlloStandard,
         "The standard (the first column) does not vary, so there is no allometric line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (std::size_t k = 0; k < c.columns.size(); ++k) column(4 + static_cast<int>(k), 3, c.columns[k]);
        select(4, 3, 5, 2 + static_cast<int>(c.columns[0].size()));
        settle();
        auto* w = new TremovesizedistForm(form.get());
        w->execute();
        (w->*c.radio)->setChecked(true);
        expectRefused([&] { w->computeButtonClick(); }, c.message);
    }
}

// A column holding only "?" has no mean to fill its cells with. The tools
// that fill went on with a column of NaN and refused it for a reason it did
// not have: "Can not log-transform zero or negative values", or values that
// are not finite.
TEST_F(NumericTools, AColumnWithoutValuesIsRefusedForWhatItIs) {
    // A tool window refuses when it takes the data, and does not show.
    const auto refusedwindow = [](QWidget* w, const std::function<void()>& execute) {
        execute();
        EXPECT_FALSE(w->isVisible());
    };
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"Remove size from distances",
         [&] {
             auto* w = new TremovesizedistForm(form.get());
             w->RadioAlloBurnaby->setChecked(true);
             refusedwindow(w, [w] { w->execute(); });
         }},
        {"Transform (2D)",
         [&] {
             auto* w = new TlandtransForm(form.get());
             refusedwindow(w, [w] { w->execute(); });
         }},
        {"Regular interpolation",
         [&] {
             auto* w = new TreginterpolForm(form.get());
             refusedwindow(w, [w] { w->execute(); });
         }},
        {"Bookstein fitting", [&] { form->MenuItemBooksteinClick(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (int col = 4; col <= 9; ++col) {
            name(col, "x" + std::to_string(col - 3));
            column(col, 3, {std::to_string(col), std::to_string(col * 2), std::to_string(col * 5)});
        }
        column(6, 3, {"?", "?", "?"});
        select(4, 3, 9, 5);
        settle();
        expectRefused(c.run, "No valid data in column x3");
    }
}

}  // namespace
