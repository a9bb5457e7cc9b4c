// The thin-plate spline window's computations (principal warps, displaced
// landmarks, strains, warp scores) and the window itself.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>

#include "analyses/morphometrics/landtpsCompute.h"
#include "analyses/morphometrics/landtpsUnit.h"
#include "app/openform.h"
#include "graph/grpaintbox.h"
#include "morphfixture.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::kLandmarks;

namespace {

const double kRefx[6] = {0, 4, 4, 0, 2, 1}, kRefy[6] = {0, 0, 3, 3, 1.5, 2.5};

TarrayD vec(const double* v, int n) {
    TarrayD a(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) a[i] = v[i - 1];
    return a;
}

// Specimens as rows: x1, y1, ..., x6, y6.
TarrayDD rows(const std::vector<std::vector<double>>& r) {
    TarrayDD m(r.size() + 1, 13, 0.0);
    for (std::size_t i = 0; i < r.size(); ++i)
        for (std::size_t j = 0; j < 12; ++j) m[i + 1][j + 1] = r[i][j];
    return m;
}

std::vector<double> config(const TarrayD& x, const TarrayD& y) {
    std::vector<double> v;
    for (int t = 1; t <= 6; ++t) {
        v.push_back(x[t]);
        v.push_back(y[t]);
    }
    return v;
}

struct Warps {
    TarrayD fx = vec(kRefx, 6), fy = vec(kRefy, 6);
    TpsSpline s;
    TarrayD lambda;
    TarrayDD gamma;
    Warps() {
        EXPECT_TRUE(tpsfit(fx, fy, fx, fy, 6, s, false));
        EXPECT_TRUE(principalwarps(s.bendingenergy(), 6, lambda, gamma, false));
    }
};

}  // namespace

TEST(ThinPlateWarps, AffineSpecimensHaveNoPartialWarpScores) {
    const Warps w;
    // The three affine directions have eigenvalue 0 and come last.
    for (int q = 4; q <= 6; ++q) EXPECT_NEAR(w.lambda[q], 0, 1e-12);
    EXPECT_GT(w.lambda[3], 1e-6);
    // Affine images of the reference: their mean is one too.
    const double maps[3][6] = {{1, 0, 0, 1, 0, 0}, {1.2, 0.3, -0.1, 0.9, 2, -1}, {0.8, -0.2, 0.25, 1.1, -3, 0.5}};
    std::vector<std::vector<double>> specimens;
    for (const auto& m : maps) {
        TarrayD x(7, 0.0), y(7, 0.0);
        for (int t = 1; t <= 6; ++t) {
            x[t] = m[4] + m[0] * kRefx[t - 1] + m[1] * kRefy[t - 1];
            y[t] = m[5] + m[2] * kRefx[t - 1] + m[3] * kRefy[t - 1];
        }
        specimens.push_back(config(x, y));
    }
    const TarrayDD data = rows(specimens);
    TarrayD fx, fy;
    tpsreference(data, 3, 6, 0, fx, fy);
    TpsSpline s;
    TarrayD lambda;
    TarrayDD gamma;
    ASSERT_TRUE(tpsfit(fx, fy, fx, fy, 6, s, false));
    ASSERT_TRUE(principalwarps(s.bendingenergy(), 6, lambda, gamma, false));
    TarrayDD scores;
    ASSERT_TRUE(warpscores(data, 3, 6, fx, fy, gamma, scores));
    for (int i = 1; i <= 3; ++i)
        for (int c = 3; c <= 8; ++c) EXPECT_NEAR(scores[i][c], 0, 1e-10) << i << " " << c;
    // ... but uniform scores that differ.
    EXPECT_GT(std::fabs(scores[2][1] - scores[3][1]) + std::fabs(scores[2][2] - scores[3][2]), 0.01);
}

TEST(ThinPlateWarps, MeanPlusPartialWarpsHasNoUniformScores) {
    const Warps w;
    // Specimens: the reference moved along partial warps 1 and 2 (columns 3
    // and 2), in x and in y, by amounts that sum to 0, so that the mean is
    // the reference.
    const double amounts[4][4] = {{0.3, -0.2, 0.1, 0.4}, {-0.5, 0.1, 0.2, -0.1}, {0.4, 0.3, -0.6, 0.2}, {-0.2, -0.2, 0.3, -0.5}};
    std::vector<std::vector<double>> specimens;
    for (const auto& a : amounts) {
        TarrayD x = w.fx, y = w.fy;
        for (int t = 1; t <= 6; ++t) {
            x[t] += a[0] * w.gamma[t][3] + a[1] * w.gamma[t][2];
            y[t] += a[2] * w.gamma[t][3] + a[3] * w.gamma[t][2];
        }
        specimens.push_back(config(x, y));
    }
    const TarrayDD data = rows(specimens);
    TarrayDD scores;
    ASSERT_TRUE(warpscores(data, 4, 6, w.fx, w.fy, w.gamma, scores));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(scores[i][1], 0, 1e-12);
        EXPECT_NEAR(scores[i][2], 0, 1e-12);
    }
    // Partial warp 1 (column 3 of gamma) gives the scores of its amounts,
    // shifted by the reference's own score.
    double ref = 0;
    for (int t = 1; t <= 6; ++t) ref += w.fx[t] * w.gamma[t][3];
    EXPECT_NEAR(scores[2][3], ref - 0.5, 1e-12);
}

TEST(ThinPlateWarps, DisplacedLandmarksAndStrains) {
    const Warps w;
    // A target sheared by x -> x + 0.2 y: the affine component with
    // amplification 1 is the target itself, with 0 the reference.
    TarrayD X(7, 0.0), Y(7, 0.0);
    for (int t = 1; t <= 6; ++t) {
        X[t] = w.fx[t] + 0.2 * w.fy[t];
        Y[t] = w.fy[t];
    }
    TpsSpline s;
    ASSERT_TRUE(tpsfit(w.fx, w.fy, X, Y, 6, s, false));
    TarrayD px, py;
    displacedlandmarks(w.fx, w.fy, X, Y, 6, s, w.lambda, w.gamma, 0, 1, px, py);
    for (int t = 1; t <= 6; ++t) EXPECT_NEAR(px[t], X[t], 1e-12);
    displacedlandmarks(w.fx, w.fy, X, Y, 6, s, w.lambda, w.gamma, 0, 0, px, py);
    for (int t = 1; t <= 6; ++t) EXPECT_EQ(px[t], w.fx[t]);
    // An affine target has nothing along a partial warp.
    displacedlandmarks(w.fx, w.fy, X, Y, 6, s, w.lambda, w.gamma, 2, 3, px, py);
    for (int t = 1; t <= 6; ++t) EXPECT_NEAR(px[t], w.fx[t], 1e-10);
    // The shear's principal strains: the singular values of [[1, 0.2], [0, 1]].
    double w1, w2, u11, u21, u12, u22;
    ASSERT_TRUE(principalstrains(s, 2, 1.5, w1, w2, u11, u21, u12, u22, false));
    EXPECT_NEAR(w1, 1.1049875621120890, 1e-5);
    EXPECT_NEAR(w2, 1 / 1.1049875621120890, 1e-5);
    EXPECT_NEAR(w1 * w2, 1, 1e-9);
    TpsSpline id;
    ASSERT_TRUE(tpsfit(w.fx, w.fy, w.fx, w.fy, 6, id, false));
    ASSERT_TRUE(principalstrains(id, 1, 1, w1, w2, u11, u21, u12, u22, false));
    EXPECT_NEAR(w1, 1, 1e-9);
    EXPECT_NEAR(w2, 1, 1e-9);
}

namespace {

class TpsWindow : public stelk::test::LandmarkWindowTest {};

}  // namespace

TEST_F(TpsWindow, DrawsBothGraphsAndTheScoreTable) {
    filllandmarks(4, false, false);
    select(4, 13, 12);
    auto* w = openform<TlandtpsForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->fromCombo->count(), 13);
    EXPECT_EQ(w->fromCombo->itemText(0), "Mean shape");
    EXPECT_EQ(w->toCombo->count(), 12);
    EXPECT_EQ(w->toCombo->itemText(0), w->fromCombo->itemText(1));
    EXPECT_FALSE(w->toCombo->itemText(0).isEmpty());
    EXPECT_EQ(w->compoCombo->count(), 3);
    EXPECT_EQ(w->compoCombo->itemText(2), "Warp 2");
    // 2k - 3 columns: names, then two per warp, the uniform one as "Warp 0".
    EXPECT_EQ(w->tmsfncGrid1->columnCount(), 7);
    EXPECT_EQ(w->tmsfncGrid1->rowCount(), 13);
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 1, 0), "Warp 0");
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 2, 0), "");
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 3, 0), "Warp 1");
    EXPECT_FALSE(gridcell(w->tmsfncGrid1, 6, 12).isEmpty());
    // 19 x 19 cells over the range of the mean shape and the first specimen.
    int cells = 0;
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Polygon && o.tag == 0) ++cells;
    EXPECT_EQ(cells, 19 * 19);
    double lo = 1e300, hi = -1e300;
    for (int t = 0; t < 5; ++t) {
        double mean = 0;
        for (const auto& row : kLandmarks) mean += row[static_cast<std::size_t>(2 * t)] / 12;
        lo = std::min({lo, mean, kLandmarks[0][static_cast<std::size_t>(2 * t)]});
        hi = std::max({hi, mean, kLandmarks[0][static_cast<std::size_t>(2 * t)]});
    }
    EXPECT_NEAR(w->xstart, lo, 1e-12);
    EXPECT_NEAR(w->xend, hi, 1e-12);

    // A specimen onto itself: every expansion factor is 1.
    w->fromCombo->setCurrentIndex(3);
    w->toCombo->setCurrentIndex(2);
    w->deformation.jacobiCheck->setChecked(true);
    for (const grobject& o : w->PaintBox1->grc()->grobjects)
        if (o.otyp == otype::Polygon && o.tag == 0) {
            EXPECT_NEAR(o.fillValue, 1, 1e-9);
        }
    // Amplification 0 leaves the partial-warp graph on the reference: its
    // vectors have no length.
    w->scoreSpin->setValue(0);
    for (const grobject& o : w->PaintBox2->grc()->grobjects)
        if (o.otyp == otype::Line) {
            EXPECT_NEAR(o.x1, o.x2, 1e-12);
            EXPECT_NEAR(o.y1, o.y2, 1e-12);
        }
    w->close();
}

TEST_F(TpsWindow, RefusalsAndASingularSplineReportedOnce) {
    filllandmarks(4, false, false);
    form->currentSheet().setCell(6, 8, "?");
    select(4, 13, 12);
    auto* w = openform<TlandtpsForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Missing value in row r6, column c3"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    select(4, 8, 12);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least six columns (three landmarks) must be selected"});

    // Landmarks on one line in every specimen.
    dialogs().clear();
    for (int i = 0; i < 4; ++i) {
        const std::vector<double> line = {0, 0, 1, 1 + 0.0 * i, 2, 2, 3.0 + i, 3.0 + i};
        for (int j = 0; j < 8; ++j) form->currentSheet().setCell(20 + j, 3 + i, QString::number(line[j]).toStdString());
    }
    form->currentSheet().selectRange(20, 3, 27, 6);
    w->execute();
    // The spline's system is singular: said once, in the user's words, not
    // as the elimination's own text.
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().texts()[0], "The thin-plate spline cannot be fitted: the landmarks of the reference coincide "
                                    "or lie on one line");
    EXPECT_TRUE(w->isVisible());
    for (const grobject& o : w->PaintBox1->grc()->grobjects) EXPECT_FALSE(o.otyp == otype::Polygon && o.tag == 0);
    w->deformation.vectorCheck->setChecked(false);
    w->deformation2.linkCheck->setChecked(false);
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(gridcell(w->tmsfncGrid1, 1, 1), "");

    // Coordinates whose squares leave the range of doubles.
    dialogs().clear();
    form->currentSheet().setCell(22, 4, "1e308");
    form->currentSheet().setCell(23, 5, "-1e308");
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"The values are too large to compute with."});
    w->close();
}
