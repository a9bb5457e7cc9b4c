// The elliptic Fourier windows: the coefficients of outline rows (their
// invariances, against a numpy transcription), the coefficients window's
// table and outline, the EFA PCA against R's prcomp and the EFA common
// allometric component against R's lm, driven through execute; their
// refusals, what a failure leaves on screen, and Copy by tab. The reference
// values were made by tests/data/efa_reference.py and the R calls named
// there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analyses/morphometrics/efaCompute.h"
#include "analyses/morphometrics/efacacUnit.h"
#include "analyses/morphometrics/efacoeffUnit.h"
#include "analyses/morphometrics/efapcaUnit.h"
#include "app/helpUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// Ten outlines of twelve points (x1, y1, ..., x12, y12), rows 1-5 in group
// A and 6-10 in group B (efa_reference.py, step 1).
const std::vector<std::vector<double>> kOutlines = {
    {10.095, -1.086, 8.712, 0.684, 6.648, 1.434, 3.767, 2.136, 1.991, 1.666, 0.519, -0.475,
     0.614, -1.975, 1.106, -3.772, 2.512, -5.151, 5.245, -4.869, 7.17, -3.798, 8.913, -2.706},
    {8.083, -2.872, 7.647, -2.029, 6.823, -1.554, 5.836, -1.063, 4.631, -0.855, 3.749, -1.483,
     3.563, -2.32, 3.526, -2.958, 4.347, -3.82, 5.3, -3.944, 6.3, -3.725, 7.412, -3.494},
    {12.437, -3.028, 11.078, -0.432, 8.151, 1.162, 5.617, 2.13, 0.948, 2.152, -0.709, -0.114,
     -0.645, -3.068, -0.604, -5.146, 1.451, -8.062, 5.503, -7.77, 8.207, -6.634, 10.602, -5.691},
    {9.573, 0.326, 8.513, 1.802, 6.989, 2.325, 5.227, 2.866, 3.395, 2.705, 2.042, 1.224,
     2.232, 0.073, 2.356, -1.528, 3.403, -2.412, 5.774, -2.452, 7.386, -1.679, 8.675, -1.006},
    {6.417, -2.261, 6.102, -1.88, 5.316, -1.625, 4.646, -1.427, 3.714, -1.552, 3.315, -1.993,
     3.351, -2.435, 3.387, -2.918, 3.747, -3.242, 4.898, -3.252, 5.437, -3.049, 5.965, -2.818},
    {7.49, -3.053, 6.794, -2.575, 6.151, -2.497, 5.501, -2.327, 4.627, -2.433, 4.329, -2.954,
     4.436, -3.503, 4.494, -3.994, 4.869, -4.31, 5.941, -4.093, 6.448, -3.765, 7.143, -3.474},
    {6.054, -2.514, 5.221, -1.871, 4.565, -1.687, 3.49, -1.278, 2.239, -1.347, 1.668, -2.126,
     1.814, -2.897, 1.766, -3.433, 2.359, -4.136, 3.781, -3.944, 4.469, -3.554, 5.659, -3.131},
    {6.307, -3.333, 5.179, -2.262, 4.519, -1.952, 3.491, -1.419, 2.107, -1.278, 1.432, -1.993,
     1.421, -3.055, 1.301, -3.688, 1.965, -4.564, 3.369, -4.642, 4.421, -4.191, 5.649, -3.849},
    {5.172, -2.577, 4.901, -2.306, 4.451, -2.174, 3.979, -1.982, 3.225, -1.955, 2.98, -2.25,
     3.028, -2.562, 2.993, -2.863, 3.25, -3.193, 3.893, -3.179, 4.382, -3.006, 4.869, -2.871},
    {8.021, -3.308, 7.059, -2.6, 6.153, -2.358, 4.946, -1.997, 4.112, -2.014, 3.402, -3.013,
     3.577, -3.571, 3.536, -4.299, 4.205, -5.008, 5.572, -4.857, 6.366, -4.442, 7.266, -4.063}};

// The sizes E of the ten outlines (efa_reference.py, row(v, 6, False)[1]).
const double kSizes[10] = {4.455347752212724, 2.1210112165887343, 6.325962439468502, 3.51782237348638,
                           1.436634122383646, 1.44222988700681,   2.012150955685824, 2.288010183350085,
                           1.006480632751237, 2.088567125134059};

TarrayDD block(const std::vector<std::vector<double>>& rows) {
    const std::size_t M = rows.size(), N = rows[0].size();
    TarrayDD a(M + 1, N + 1, 0.0);
    for (std::size_t i = 0; i < M; ++i)
        for (std::size_t j = 0; j < N; ++j) a[i + 1][j + 1] = rows[i][j];
    return a;
}

// One outline's coefficients from its points.
EfaOutline coefficientsof(const std::vector<double>& row, int H, bool rotinv) {
    EfaOutline o;
    EfaWork w;
    EXPECT_TRUE(computefourier(1, static_cast<int>(row.size() / 2), block({row}), H, rotinv, o, w));
    return o;
}

// The largest difference between harmonics 1..H of two outlines, with the
// harmonics of u multiplied by sign^(k + 1).
double farthest(const EfaOutline& u, const EfaOutline& v, int H, double sign = 1) {
    double m = 0, s = 1;
    for (int k = 1; k <= H; ++k, s *= sign)
        m = std::max({m, std::fabs(s * u.a[k] - v.a[k]), std::fabs(s * u.b[k] - v.b[k]),
                      std::fabs(s * u.c[k] - v.c[k]), std::fabs(s * u.d[k] - v.d[k])});
    return m;
}

// The outline turned by t radians about the origin, scaled by f, moved by
// (dx, dy) and started `shift` points later; reversed when asked.
std::vector<double> moved(const std::vector<double>& row, double t, double f, double dx, double dy, int shift,
                          bool reversed = false) {
    const int n = static_cast<int>(row.size() / 2);
    std::vector<double> out(row.size());
    for (int p = 0; p < n; ++p) {
        int q = (p + shift) % n;
        if (reversed) q = n - 1 - q;
        const double x = row[static_cast<std::size_t>(2 * q)], y = row[static_cast<std::size_t>(2 * q + 1)];
        out[static_cast<std::size_t>(2 * p)] = f * (std::cos(t) * x - std::sin(t) * y) + dx;
        out[static_cast<std::size_t>(2 * p + 1)] = f * (std::sin(t) * x + std::cos(t) * y) + dy;
    }
    return out;
}

}  // namespace

TEST(EfaCoefficients, InvariancesOfTheNormalisedCoefficients) {
    const std::vector<double>& r = kOutlines[0];
    const int H = 10;
    for (bool rotinv : {false, true}) {
        const EfaOutline base = coefficientsof(r, H, rotinv);
        // Moving changes nothing; scaling changes only the size.
        const EfaOutline shifted = coefficientsof(moved(r, 0, 1, 7, -3, 0), H, rotinv);
        EXPECT_LT(farthest(base, shifted, H), 1e-12);
        EXPECT_NEAR(shifted.size, base.size, 1e-12);
        const EfaOutline scaled = coefficientsof(moved(r, 0, 2.5, 0, 0, 0), H, rotinv);
        EXPECT_LT(farthest(base, scaled, H), 1e-12);
        EXPECT_NEAR(scaled.size, 2.5 * base.size, 1e-11);
    }
    // With the option on, a turned outline digitised from another point has
    // the same coefficients, or its even harmonics reversed (the start may
    // fall on the other end of the major axis); the first harmonic is
    // (1, 0, 0, d1) and reversing the order flips d1. Turning alone changes
    // nothing beyond rounding; a new start or direction changes the
    // coefficients by some 1e-7, as 2 pi is taken to seven digits.
    const EfaOutline base = coefficientsof(r, H, true);
    EXPECT_NEAR(base.a[1], 1, 1e-14);
    EXPECT_NEAR(base.b[1], 0, 1e-14);
    EXPECT_NEAR(base.c[1], 0, 1e-14);
    for (int shift : {0, 1, 5, 11}) {
        const double tol = shift == 0 ? 1e-12 : 1e-6;
        const EfaOutline turned = coefficientsof(moved(r, 0.7, 1, 0, 0, shift), H, true);
        EXPECT_LT(std::min(farthest(base, turned, H), farthest(base, turned, H, -1)), tol) << shift;
        EXPECT_NEAR(turned.size, base.size, tol * base.size);
    }
    const EfaOutline reversed = coefficientsof(moved(r, 0, 1, 0, 0, 0, true), H, true);
    EXPECT_NEAR(reversed.d[1], -base.d[1], 1e-6);
    EXPECT_GT(std::fabs(base.d[1]), 0.5);
    // Without it the first harmonic varies: here it is not (1, 0, 0, d1).
    EXPECT_GT(std::fabs(coefficientsof(r, H, false).c[1]), 0.05);
}

TEST(EfaCoefficients, MatrixAgainstTheNumpyTranscription) {
    dialogs().clear();
    int ticks = 0;
    const EfaMatrix m = efacoefficientmatrix(block(kOutlines), 10, 12, 6, false, [&](int) { ++ticks; });
    ASSERT_EQ(m.err, 0);
    EXPECT_EQ(ticks, 10);
    // efa_reference.py: row(V[0], 6, False)[0][:8]; the sizes; A0 and C0 of the last outline.
    const double row1[8] = {0.9960246257327396,  -0.03412322812007673, 0.07731454960909864, 0.7899439118077353,
                            0.04640325503044907, 0.01019372922054197,  0.0060759661228971555, -0.0752937298029402};
    for (int p = 1; p <= 8; ++p) EXPECT_NEAR(m.coeffs[1][p], row1[p - 1], 1e-13) << p;
    for (int i = 1; i <= 10; ++i) EXPECT_NEAR(m.sizes[i], kSizes[i - 1], 1e-12) << i;
    EXPECT_NEAR(m.ea0, 0.0538144053548223, 1e-13);
    EXPECT_NEAR(m.ec0, 0.0002540529089618018, 1e-13);
    EXPECT_EQ(efacoeffname(1), "cosx 1");
    EXPECT_EQ(efacoeffname(24), "siny 6");

    // Ten points take 40 harmonics without complaint.
    std::vector<double> ten(kOutlines[0].begin(), kOutlines[0].begin() + 20);
    const EfaMatrix t = efacoefficientmatrix(block({ten}), 1, 10, 40, true);
    EXPECT_EQ(t.err, 0);
    EXPECT_TRUE(std::isfinite(t.coeffs[1][160]));
    EXPECT_TRUE(dialogs().requests.empty());

    // A closing repeat of the first point is a step of length 0: the rows
    // before it are filled, the pass stops there.
    std::vector<std::vector<double>> rows = {kOutlines[0], kOutlines[1]};
    rows[1][22] = rows[1][0];
    rows[1][23] = rows[1][1];
    const EfaMatrix f = efacoefficientmatrix(block(rows), 2, 12, 6, false);
    EXPECT_EQ(f.err, 1);
    EXPECT_EQ(f.failedrow, 2);
    EXPECT_EQ(dialogs().texts(), QStringList{"Consecutive points identical - can not compute"});
}

namespace {

class EfaWindows : public stelk::test::SheetWindowTest {
protected:
    // The outlines from sheet column 4 on (names c1, c2, ...), after a group
    // column (A, B) when grouped, row names r1, r2, ... in column 3; selects
    // them and returns the last column.
    int filloutlines(const std::vector<std::vector<double>>& rows, bool grouped) {
        TSheet& s = form->currentSheet();
        const int M = static_cast<int>(rows.size()), N = static_cast<int>(rows[0].size());
        if (s.colCount() < N + 6) s.setColCount(N + 6);
        int col = 4;
        if (grouped) {
            s.setCell(col, 1, "Group");
            for (int i = 0; i < M; ++i) s.setCell(col, 3 + i, i < M / 2 ? "A" : "B");
            ++col;
        }
        for (int j = 0; j < N; ++j, ++col) {
            s.setCell(col, 2, "c" + std::to_string(j + 1));
            std::vector<double> v;
            for (const auto& r : rows) v.push_back(r[static_cast<std::size_t>(j)]);
            fill(col, v);
        }
        for (int i = 0; i < M; ++i) s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
        s.selectRange(4, 3, col - 1, 2 + M);
        return col - 1;
    }
    static QString num(double v, int precision) { return mainForm->myfloat(v, precision, 2); }
    // The one polygon of an outline graph.
    static const grobject* outline(const grpaintbox* box) {
        const grobject* found = nullptr;
        for (const grobject& o : box->grc()->grobjects)
            if (o.otyp == otype::Polygon) {
                EXPECT_EQ(found, nullptr);
                found = &o;
            }
        return found;
    }
    static std::pair<double, double> extent(const Tpointlist& p) {
        const auto [lo, hi] = std::minmax_element(p->begin(), p->end());
        return {*lo, *hi};
    }
};

}  // namespace

TEST_F(EfaWindows, CoefficientsTableOutlineAndOption) {
    filloutlines(kOutlines, false);
    auto* w = openform<TefacoeffForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Elliptic Fourier shape coefficients");
    const TvirtualGrid* g = w->coeffGrid;
    EXPECT_EQ(g->columnCount(), 122);
    EXPECT_EQ(g->rowCount(), 11);
    EXPECT_EQ(g->cell(0, 0), "");
    EXPECT_EQ(g->cell(1, 0), "Size");
    EXPECT_EQ(g->cell(2, 0), "cosx 1");
    EXPECT_EQ(g->cell(5, 0), "siny 1");
    EXPECT_EQ(g->cell(121, 0), "siny 30");
    EXPECT_EQ(g->cell(0, 10), "r10");
    EXPECT_EQ(g->cell(1, 1), num(kSizes[0], 6));
    EXPECT_EQ(g->cell(5, 1), num(0.7899439118077353, 6));
    EXPECT_EQ(w->shapeCombo->count(), 10);
    EXPECT_EQ(w->shapeCombo->currentText(), "r1");

    // Modes 5 of row 1: 100 points, blue, no axes, equal spans.
    const grobject* p = outline(w->PaintBox1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pointcount(), 100u);
    EXPECT_EQ(p->Color, 0xFF0000FFu);
    const grcontext& gc = *w->PaintBox1->grc();
    EXPECT_FALSE(gc.axes);
    EXPECT_TRUE(gc.filledpoly);
    EXPECT_NEAR(gc.xscaleend - gc.xscalestart, gc.yscaleend - gc.yscalestart, 1e-12);

    // "Invariant to rotation+start" recomputes the coefficients from the
    // data copy, never the sizes; the first harmonic is then (1, 0, 0, d1),
    // so Modes 1 draws an ellipse of semi-axes 1 and |d1| with its major
    // axis along x, as the table's six digits give it.
    const QString size5 = g->cell(1, 5), cosx5 = g->cell(2, 5);
    w->rotCheck->setChecked(true);
    waitIdle(w);
    EXPECT_EQ(g->cell(1, 5), size5);
    EXPECT_NE(g->cell(2, 5), cosx5);
    EXPECT_EQ(g->cell(2, 5), "1");
    w->shapeCombo->setCurrentIndex(4);
    w->modesSpin->setValue(1);
    p = outline(w->PaintBox1);
    const double d1 = coefficientsof(kOutlines[4], 1, true).d[1];
    const auto [x0, x1] = extent(p->pointlistx);
    const auto [y0, y1] = extent(p->pointlisty);
    EXPECT_NEAR(x1 - x0, 2, 1e-12);
    EXPECT_NEAR(y1 - y0, 2 * std::fabs(d1), 1e-5);
    EXPECT_GT(x1 - x0, y1 - y0);

    // Copy by tab: the table as text, the outline as a picture.
    EXPECT_TRUE(copyof(w, 0).startsWith("\tSize\tcosx 1\tsinx 1"));
    EXPECT_EQ(copyof(w, 1), "<image>");
    w->close();
}

TEST_F(EfaWindows, CoordinatesBeyondTheRangeOfDoublesAreRefused) {
    // Outlines of +-1e308: steps, perimeter and mean leave the range of
    // doubles, and every coefficient would be NAN. Each window says so, and
    // only so (no failed computation is reported after the refusal), and
    // shows no window.
    std::vector<std::vector<double>> rows = {kOutlines[0], kOutlines[1], kOutlines[2]};
    for (std::size_t j = 0; j < rows[1].size(); ++j) rows[1][j] = (j % 4 < 2 ? 1e308 : -1e308) * (j % 2 ? 1 : 0.5);
    filloutlines(rows, false);
    const QString toolarge = "The values are too large to compute with.";
    struct Window {
        const char* name;
        std::function<TanalysisForm*()> run;
    };
    const Window windows[] = {
        {"coefficients", [&] { auto* w = openform<TefacoeffForm>(form.get()); w->execute(); return w; }},
        {"PCA", [&] { auto* w = openform<TefapcaForm>(form.get()); w->execute(); return w; }},
        {"CAC", [&] { auto* w = openform<TefacacForm>(form.get()); w->execute(); return w; }},
    };
    for (const Window& win : windows) {
        SCOPED_TRACE(win.name);
        dialogs().clear();
        TanalysisForm* w = win.run();
        waitIdle(w);
        EXPECT_EQ(dialogs().texts(), QStringList{toolarge});
        EXPECT_FALSE(w->isVisible());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(EfaWindows, CoefficientsRefusalsAndAFailedRun) {
    // Checks of the selection: each message, and no window.
    struct Case {
        int columns;
        const char* cell;  // written into row 2, column c5 when set
        QString message;
    } cases[] = {{19, nullptr, "At least 20 columns required (10 x,y pairs)"},
                 {21, nullptr, "Even number of columns required (x/y)"},
                 {24, "?", "Missing value in row r2, column c5"},
                 {24, "", "Missing value in row r2, column c5"}};
    for (const Case& c : cases) {
        std::vector<std::vector<double>> rows;
        for (int i = 0; i < 3; ++i) rows.emplace_back(kOutlines[static_cast<std::size_t>(i)].begin(),
                                                      kOutlines[static_cast<std::size_t>(i)].begin() + c.columns);
        filloutlines(rows, false);
        if (c.cell) form->currentSheet().setCell(8, 4, c.cell);
        dialogs().clear();
        auto* w = openform<TefacoeffForm>(form.get());
        w->execute();
        waitIdle(w);
        EXPECT_EQ(dialogs().texts(), QStringList{c.message}) << c.columns;
        EXPECT_FALSE(w->isVisible());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One row of 20 columns: a one-row table and its outline.
    filloutlines({std::vector<double>(kOutlines[1].begin(), kOutlines[1].begin() + 20)}, false);
    dialogs().clear();
    auto* w = openform<TefacoeffForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->coeffGrid->rowCount(), 2);
    ASSERT_NE(outline(w->PaintBox1), nullptr);

    // A run on rows of which the second repeats its first point at the end:
    // the message, and the window keeps its table, outline and data.
    std::vector<std::vector<double>> bad = {kOutlines[0], kOutlines[1], kOutlines[2]};
    bad[1][22] = bad[1][0];
    bad[1][23] = bad[1][1];
    filloutlines(bad, false);
    const QString before = w->coeffGrid->cell(3, 1);
    const grcontextP graph = w->PaintBox1->grc();
    w->execute();
    waitIdle(w);
    EXPECT_EQ(dialogs().texts(), QStringList{"Consecutive points identical - can not compute"});
    EXPECT_EQ(w->err, 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->coeffGrid->rowCount(), 2);
    EXPECT_EQ(w->coeffGrid->cell(3, 1), before);
    EXPECT_EQ(w->data()->numcolumns, 20);
    EXPECT_EQ(w->PaintBox1->grc(), graph);
    ASSERT_NE(outline(w->PaintBox1), nullptr);
    // The option still recomputes from the data shown.
    w->rotCheck->setChecked(true);
    waitIdle(w);
    EXPECT_EQ(w->coeffGrid->cell(2, 1), "1");
    w->close();
}

TEST_F(EfaWindows, CoefficientsStopKeepsWhatTheWindowShows) {
    // The coefficients are computed in the background: Stop, clicked as
    // soon as a run starts, leaves the table, the data and the rotation box
    // of the run before. 20,000 outlines keep the run going well past the
    // click.
    filloutlines(kOutlines, false);
    auto* w = openform<TefacoeffForm>(form.get());
    w->execute();
    waitIdle(w);
    ASSERT_EQ(w->coeffGrid->rowCount(), 11);
    const QString shown = w->coeffGrid->cell(2, 5);
    std::vector<std::vector<double>> many;
    for (int i = 0; i < 20000; ++i) many.push_back(kOutlines[static_cast<std::size_t>(i) % kOutlines.size()]);
    filloutlines(many, false);

    struct Case {
        const char* name;
        std::function<void()> prepare, start;
    } cases[] = {{"new selection", [] {}, [w] { w->execute(); }},
                 {"rotation box",
                  [w] {
                      // The large selection computed to the end first.
                      w->execute();
                      waitIdle(w);
                  },
                  [w] { w->rotCheck->setChecked(true); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const int rows = w->coeffGrid->rowCount();
        const QString cell = w->coeffGrid->cell(2, 5);
        c.start();
        ASSERT_TRUE(w->processing);
        EXPECT_TRUE(w->stopButton->isEnabled());
        EXPECT_FALSE(w->rotCheck->isEnabled());
        w->stopButton->click();
        waitIdle(w);
        EXPECT_FALSE(w->processing);
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->coeffGrid->rowCount(), rows);
        EXPECT_EQ(w->coeffGrid->cell(2, 5), cell);
        EXPECT_EQ(w->data()->numrows, rows - 1);
        EXPECT_FALSE(w->rotCheck->isChecked());
        EXPECT_TRUE(w->rotCheck->isEnabled());
    }
    EXPECT_EQ(w->coeffGrid->rowCount(), 20001);
    EXPECT_EQ(w->coeffGrid->cell(2, 5), shown);
    w->close();
}

TEST_F(EfaWindows, PcaAgainstPrcomp) {
    filloutlines(kOutlines, false);
    auto* w = openform<TefapcaForm>(form.get());
    w->modesSpin->setValue(6);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->groupsCombo->isEnabled());
    EXPECT_EQ(w->efa.KM, 24);
    // p <- prcomp(C); p$sdev^2 and 100 * p$sdev^2 / sum(p$sdev^2)
    const double d[9] = {1.05557138807838e-02, 4.50820666526877e-03, 4.77943491715801e-04,
                         1.12761382547064e-04, 6.97697735238006e-05, 3.50948378884095e-05,
                         2.86642528397364e-05, 1.31000941928815e-05, 7.64328350580120e-06};
    ASSERT_EQ(w->summaryGrid->rowCount(), 10);
    EXPECT_EQ(w->summaryGrid->columnCount(), 3);
    for (int k = 1; k <= 9; ++k) EXPECT_NEAR(w->res.d[k], d[k - 1], 1e-13 + 1e-9 * d[k - 1]) << k;
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), num(1.05557138807838e-02, 6));
    EXPECT_EQ(gridcell(w->summaryGrid, 2, 2), num(28.5168944829677962, 5));
    // p$rotation[, 1] times the sign of its sum: the first eight loadings.
    const double pc1[8] = {0.01631923262710995, -0.55927497601162734, 0.81167334254710133, -0.12303936668483188,
                           0.01469912263218700, 0.04631490237573623,  0.00623400276985143, -0.03164332642049918};
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(w->res.V[j][1], pc1[j - 1], 1e-8) << j;
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 5), "cosx 2");
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 1, 0), "PC 1");
    // scale(C, scale = FALSE) %*% that loading vector, rows 1 to 3
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 2), num(-0.1996379702300098, 5));
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 0, 3), "r3");

    // The lists: nine components each, the Y axis on PC 2; the scatter
    // axes centred; the deformation at score 0 is the mean outline.
    EXPECT_EQ(w->pc1Combo->count(), 9);
    EXPECT_EQ(w->pc2Combo->currentText(), "PC 2");
    EXPECT_EQ(w->shapeCombo->objectName(), "shapeCombo");
    EXPECT_EQ(w->shapeCombo->count(), 9);
    EXPECT_TRUE(w->PaintBox1->grc()->centerAx);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Component 1");
    EXPECT_DOUBLE_EQ(w->scoreSpin->value(), 0.1);
    EXPECT_DOUBLE_EQ(w->scoreSpin->singleStep(), 0.01);
    w->scoreSpin->setValue(0);
    const grobject* p = outline(w->PaintBox2);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pointcount(), 100u);
    EXPECT_FALSE(w->PaintBox2->grc()->axes);
    // The rebuilt mean outline starts at t = 0: A0 + sum a_k, C0 + sum c_k.
    double x = w->efa.ea0, y = w->efa.ec0;
    for (int k = 1; k <= 6; ++k) {
        x += w->res.meanshape[4 * k - 3];
        y += w->res.meanshape[4 * k - 1];
    }
    EXPECT_NEAR((*p->pointlistx)[0], x, 1e-12);
    EXPECT_NEAR((*p->pointlisty)[0], y, 1e-12);

    // While the window is busy the plot options draw nothing.
    const auto objects = w->PaintBox1->grc()->grobjects.size();
    w->processing = true;
    w->labelsCheck->setChecked(true);
    w->pc1Combo->setCurrentIndex(2);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Component 1");
    w->processing = false;
    w->labelsCheck->setChecked(false);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Component 3");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);

    // Help has no page: nothing opens.
    w->helpButton->click();
    EXPECT_TRUE(w->findChildren<ThelpForm*>().isEmpty());

    // Copy by tab: tables as text, graphs as pictures.
    EXPECT_TRUE(copyof(w, 0).startsWith("PC\tEigenvalue\t% variance"));
    EXPECT_EQ(copyof(w, 1), "<image>");
    EXPECT_TRUE(copyof(w, 2).startsWith("\tPC 1\tPC 2"));
    EXPECT_EQ(copyof(w, 3), "<image>");
    EXPECT_TRUE(copyof(w, 4).contains("siny 6"));
    EXPECT_EQ(copyof(w, 5), "<image>");
    w->close();
}

TEST_F(EfaWindows, PcaInvariantCoefficientsGroupsAndBootstrap) {
    // Four more outlines (the first four mirrored) make thirteen components,
    // of which the deformation list offers ten.
    std::vector<std::vector<double>> rows = kOutlines;
    for (int i = 0; i < 4; ++i) {
        std::vector<double> r = kOutlines[static_cast<std::size_t>(i)];
        for (std::size_t j = 0; j < r.size(); j += 2) r[j] = -r[j];
        rows.push_back(r);
    }
    filloutlines(rows, true);
    auto* w = openform<TefapcaForm>(form.get());
    w->modesSpin->setValue(6);
    w->rotCheck->setChecked(true);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->groupsCombo->isEnabled());
    EXPECT_EQ(w->pc1Combo->count(), 13);
    EXPECT_EQ(w->shapeCombo->count(), 10);
    EXPECT_EQ(w->shapeCombo->itemText(9), "PC 10");
    // a1, b1 and c1 are constant: they load 0 on every component that has
    // variance.
    for (int c = 1; c <= 13; ++c) {
        ASSERT_GT(w->res.d[c], 1e-8) << c;
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(w->res.V[j][c], 0, 1e-9) << j << " " << c;
    }

    // "Between-group" of two groups: one component; with a bootstrap the
    // message, and the box returns to 0.
    w->groupsCombo->setCurrentIndex(2);
    w->bootNumber->setValue(100);
    EXPECT_TRUE(w->recompute());
    EXPECT_EQ(dialogs().texts(), QStringList{"Bootstrapping not yet supported for within- or between-group PCA"});
    EXPECT_EQ(w->bootNumber->value(), 0);
    EXPECT_EQ(w->res.numcomp, 1);
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);

    // "Disregard" with 39 replicates: the limits in columns 3 and 4, one bar
    // per component, and the window idle again.
    dialogs().clear();
    w->groupsCombo->setCurrentIndex(0);
    w->bootNumber->setValue(39);
    EXPECT_TRUE(w->recompute());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(gridcell(w->summaryGrid, 3, 0), "Eig 2.5%");
    EXPECT_EQ(gridcell(w->summaryGrid, 4, 0), "Eig 97.5%");
    int bars = 0;
    for (const grobject& o : w->PaintBox3->grc()->grobjects)
        if (o.otyp == otype::Vertbarline) ++bars;
    EXPECT_EQ(bars, 13);
    for (int k = 1; k <= 13; ++k) EXPECT_LE(w->res.booteiglo[k], w->res.booteighi[k]);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    EXPECT_TRUE(w->closeButton->isEnabled());
    w->close();
}

TEST_F(EfaWindows, PcaRefusalsAndFailures) {
    struct Case {
        std::vector<std::vector<double>> rows;
        QString message;
    } cases[] = {
        {{kOutlines[0]}, "At least two rows required"},
        {{std::vector<double>(kOutlines[0].begin(), kOutlines[0].begin() + 19),
          std::vector<double>(kOutlines[1].begin(), kOutlines[1].begin() + 19)},
         "At least 20 columns required (10 x,y pairs)"},
        {{std::vector<double>(kOutlines[0].begin(), kOutlines[0].begin() + 21),
          std::vector<double>(kOutlines[1].begin(), kOutlines[1].begin() + 21)},
         "Even number of columns required (x/y)"},
        {{std::vector<double>(10002, 1.0), std::vector<double>(10002, 2.0)}, "PCA handles maximum 10,000 columns"},
    };
    for (const Case& c : cases) {
        filloutlines(c.rows, false);
        dialogs().clear();
        auto* w = openform<TefapcaForm>(form.get());
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_FALSE(w->isVisible());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Identical outlines: no variance; a fresh window stays hidden.
    filloutlines({kOutlines[0], kOutlines[0], kOutlines[0]}, false);
    dialogs().clear();
    auto* w = openform<TefapcaForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Total variance is zero"});
    EXPECT_FALSE(w->isVisible());

    // On a window that shows results, an outline with a repeated point
    // gives the routine's message, then "Error in EFA"; the results, graphs
    // and data stay, and the window is idle again.
    filloutlines(kOutlines, false);
    dialogs().clear();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const double d1 = w->res.d[1];
    const grcontextP scatter = w->PaintBox1->grc();
    std::vector<std::vector<double>> bad = kOutlines;
    bad[3][2] = bad[3][0];
    bad[3][3] = bad[3][1];
    filloutlines(bad, false);
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              (QStringList{"Consecutive points identical - can not compute", "Error in EFA"}));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->res.d[1], d1);
    EXPECT_EQ(w->PaintBox1->grc(), scatter);
    EXPECT_EQ(w->data()->arr[4][3], kOutlines[3][2]);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->recomputeButton->isEnabled());
    dialogs().clear();
    EXPECT_TRUE(w->recompute());
    EXPECT_TRUE(dialogs().requests.empty());
    w->close();
}

TEST_F(EfaWindows, CommonAllometricComponentAgainstLm) {
    filloutlines(kOutlines, true);
    auto* w = openform<TefacacForm>(form.get());
    w->modesSpin->setValue(6);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "EFA Common Allometric Component");
    // a <- coef(lm(C ~ g + log(E)))["log(E)", ]; a / sqrt(sum(a^2))
    const double a[8] = {0.0118166232936344, 0.0067183612970439, 0.0360055850101852, 0.9601854936777282,
                         0.1210534434564117, 0.0440138365298028, 0.0110393410551579, -0.0584518097233500};
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(w->res.a[j], a[j - 1], 1e-9) << j;
    const double a21[4] = {-0.03196291792103586, -0.01084272785478177, -0.00499792967322733, -0.01805375518734704};
    for (int j = 21; j <= 24; ++j) EXPECT_NEAR(w->res.a[j], a21[j - 21], 1e-9) << j;
    // R <- X - (X %*% a) %*% t(a), X group- then column-centred; prcomp(R)$sdev^2
    const double rsc[3] = {1.00024220506170e-02, 1.14649985921203e-04, 7.07066282201365e-05};
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(w->res.d[k], rsc[k - 1], 1e-9 * rsc[k - 1]) << k;

    // The table keeps five columns; eight residual components of nine.
    EXPECT_EQ(w->summaryGrid->columnCount(), 5);
    EXPECT_EQ(w->summaryGrid->rowCount(), 9);
    EXPECT_EQ(gridcell(w->summaryGrid, 0, 0), "RSC");
    EXPECT_EQ(gridcell(w->summaryGrid, 1, 1), num(rsc[0], 6));
    // Lists: Size on X, CAC on Y and as the component.
    EXPECT_EQ(w->pc1Combo->currentText(), "Size");
    EXPECT_EQ(w->pc2Combo->currentText(), "CAC");
    EXPECT_EQ(w->shapeCombo->currentText(), "CAC");
    EXPECT_EQ(w->shapeCombo->itemText(1), "RSC 1");
    // The Size axis shows E itself, not its logarithm; the axes are not
    // centred; "Biplot" is there but disabled.
    double smallest = 1e300;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp >= otype::Dot && o.otyp <= otype::Diamond) smallest = std::min(smallest, o.x1);
    EXPECT_NEAR(smallest, kSizes[8], 1e-12);
    EXPECT_FALSE(w->PaintBox1->grc()->centerAx);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "Size");
    EXPECT_FALSE(w->biplotCheck->isEnabled());
    EXPECT_EQ(gridcell(w->TMSFNCGrid1, 1, 0), "CAC");
    EXPECT_EQ(gridcell(w->TMSFNCGrid2, 0, 4), "siny 1");
    // The CAC deformation draws the mean outline moved along a.
    ASSERT_NE(outline(w->PaintBox2), nullptr);
    EXPECT_EQ(copyof(w, 3), "<image>");

    // Without centring on the group means the CAC changes.
    w->centerCheck->setChecked(false);
    EXPECT_TRUE(w->recompute());
    double change = 0;
    for (int j = 1; j <= 8; ++j) change = std::max(change, std::fabs(w->res.a[j] - a[j - 1]));
    EXPECT_GT(change, 1e-4);
    w->close();
}

TEST_F(EfaWindows, CommonAllometricComponentFailures) {
    // One row; two rows leave no residual component.
    struct Case {
        std::vector<std::vector<double>> rows;
        QString message;
        bool shown;
    } cases[] = {
        {{kOutlines[0]}, "At least two rows required", false},
        {{kOutlines[0], kOutlines[2]}, "Total variance is zero", true},
        // The same outline turned: every size is the same, so shape cannot
        // follow size.
        {{moved(kOutlines[0], 0.3, 1, 0, 0, 0), moved(kOutlines[0], 1.1, 1, 0, 0, 0),
          moved(kOutlines[0], 2.0, 1, 0, 0, 0), moved(kOutlines[0], 2.9, 1, 0, 0, 0)},
         "Shape does not change with size: the common allometric component has length zero",
         true},
    };
    for (const Case& c : cases) {
        filloutlines(c.rows, false);
        dialogs().clear();
        auto* w = openform<TefacacForm>(form.get());
        w->modesSpin->setValue(6);
        w->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_EQ(w->isVisible(), c.shown);
        EXPECT_FALSE(w->processing);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A bad outline on a window that shows results: both messages; the
    // results and data stay.
    filloutlines(kOutlines, true);
    dialogs().clear();
    auto* w = openform<TefacacForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty());
    const double a1 = w->res.a[1];
    std::vector<std::vector<double>> bad = kOutlines;
    bad[6][10] = bad[6][8];
    bad[6][11] = bad[6][9];
    filloutlines(bad, true);
    form->currentSheet().setCell(8, 5, "");
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Missing value in row r3, column c4"});
    dialogs().clear();
    form->currentSheet().setCell(8, 5, "1");
    w->execute();
    EXPECT_EQ(dialogs().texts(),
              (QStringList{"Consecutive points identical - can not compute", "Error in EFA"}));
    EXPECT_EQ(w->res.a[1], a1);
    EXPECT_EQ(w->data()->arr[7][11], kOutlines[6][10]);
    w->close();
}
