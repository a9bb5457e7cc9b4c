// The modern analogue technique: the eight measures against SciPy, the
// analogues, weights, jump, leave-one-out and RMSEP against a NumPy
// transcription of Overpeck et al. (1985) with the window's rules; the
// window's row split, refusals, grids, labels and semivariogram tabs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cmath>

#include "analyses/calibration/matUnit.h"
#include "app/openform.h"
#include "calibrationfixture.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr double NA = MISSING;

// 12 modern samples (temperature, five species) and 4 downcore samples; the
// last downcore sample has the composition of modern sample 2.
const std::vector<std::vector<double>> fixture = {
    {12.5, 10, 2, 0, 5, 1}, {14.0, 12, 3, 1, 4, 0}, {15.5, 9, 5, 2, 3, 1},  {17.0, 7, 8, 2, 2, 2},
    {18.2, 5, 10, 4, 1, 2}, {19.9, 3, 12, 5, 1, 3}, {21.0, 2, 11, 8, 0, 4}, {22.4, 1, 9, 10, 1, 6},
    {23.8, 0, 6, 12, 2, 8}, {25.1, 1, 4, 11, 3, 10}, {26.5, 0, 2, 9, 5, 12}, {27.7, 2, 1, 7, 6, 13},
    {NA, 6, 9, 3, 2, 1},    {NA, 1, 5, 11, 2, 9},   {NA, 4, 10, 6, 1, 2},   {NA, 12, 3, 1, 4, 0}};
const double env[12] = {12.5, 14.0, 15.5, 17.0, 18.2, 19.9, 21.0, 22.4, 23.8, 25.1, 26.5, 27.7};

MatData fixturedata() {
    TarrayDD a(17, 7);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("r" + std::to_string(i + 1));
        for (int j = 0; j < 6; ++j) a[i + 1][j + 1] = fixture[i][j];
    }
    return matprepare(a, 12, 4, 5, names);
}

// Per measure (corrCombo order): the dissimilarities of downcore sample 2
// to the 12 modern samples, of modern pairs (3, 1) and (12, 5), and the
// threshold (10th percentile of the 66 modern pairs, element 6 ascending).
// Proportions P, M; scipy.spatial.distance.cdist(P, M, metric) with
// "cityblock", "sqeuclidean", "sqeuclidean" of unit-length rows,
// "canberra", "seuclidean" with V = M.std(0, ddof=1) squared, "sqeuclidean"
// of square roots, sum((a-b)^2/(a+b)) over a+b != 0, "braycurtis".
struct MeasureCase {
    MatMeasure measure;
    double cross[12];
    double pair31, pair125, threshold;
};
const MeasureCase measurecases[] = {
    {MatMeasure::Manhattan,
     {1.4523809523809526, 1.3857142857142857, 1.1285714285714286, 1.0476190476190477, 0.9350649350649352,
      0.8214285714285714, 0.6114285714285714, 0.3121693121693122, 0.14285714285714285, 0.11083743842364534,
      0.4285714285714285, 0.5911330049261083},
     0.47777777777777775, 1.1567398119122256, 0.2992592592592592},
    {MatMeasure::SqrdEuclidean,
     {0.5423910304862687, 0.5566326530612246, 0.34234693877551026, 0.2698412698412698, 0.21120762354528588,
      0.18480725623582767, 0.10677551020408166, 0.03548332913412279, 0.005102040816326531, 0.0034094493921230807,
      0.040816326530612235, 0.07925453177703899},
     0.05679012345679014, 0.3588358998044437, 0.021055555555555557},
    {MatMeasure::SqrdCosine,
     {1.550862896287743, 1.5367457906563122, 1.148952639863443, 0.9312592004832398, 0.7068272731516734,
      0.5922536391163814, 0.3400781276301764, 0.1189523081985188, 0.015563895753916542, 0.011550876277626031,
      0.12977007341915917, 0.2621362490913907},
     0.14251341586098923, 1.1772011562526903, 0.06498262606173938},
    {MatMeasure::Canberra,
     {3.4082435920050784, 3.2224747300907457, 2.6994186821346298, 2.463624123838062, 2.3128014763763685,
      2.0393283538880205, 2.242864825357923, 0.8495250604352518, 1.1932108811904207, 0.3817111279825486,
      2.0999999999999996, 1.8843082520313366},
     1.8409206379546594, 2.8366488845760838, 1.3616806722689077},
    {MatMeasure::SqrdStdEuclidean,
     {3.305300143053054, 3.147789773906798, 1.9695529037476667, 1.6225012698546404, 1.3097480579439802,
      1.1813227758911387, 0.7016697006402786, 0.2307650818530394, 0.031059942950066928, 0.02722176169293315,
      0.3235635481409416, 0.6175334152998573},
     0.4332064585959872, 2.3787320632691604, 0.14799771870336523},
    {MatMeasure::SqrdChord,
     {0.8875845033590591, 0.8605514656038786, 0.46689816840987963, 0.35839828127702805, 0.25964483549929784,
      0.18658213111862892, 0.16980201670023481, 0.03902310261905347, 0.039169125545265075, 0.006117083154423322,
      0.09523324737026984, 0.12560616154823517},
     0.1530091208638577, 0.48253503772989526, 0.06183691263185789},
    {MatMeasure::SqrdChi2,
     {1.1750527978575576, 1.1511359121759204, 0.7655145022730206, 0.6208824872835453, 0.47197187777284755,
      0.35275548607492324, 0.2604409021162549, 0.07648303600324055, 0.04261467432822931, 0.012162224866115897, 0.15,
      0.23102778356683357},
     0.20295900668101893, 0.79394594096313, 0.08327422042982728},
    {MatMeasure::BrayCurtis,
     {0.7261904761904763, 0.692857142857143, 0.5642857142857143, 0.5238095238095238, 0.4675324675324676,
      0.4107142857142857, 0.3057142857142857, 0.1560846560846561, 0.07142857142857142, 0.05541871921182267,
      0.21428571428571425, 0.29556650246305416},
     0.23888888888888887, 0.5783699059561128, 0.1496296296296296},
};

// NumPy transcription: candidates sorted by (dissimilarity, sample), the
// target itself left out in leave-one-out; an exact analogue decides alone
// unless weights are equal, so does a nearest one beyond the threshold;
// otherwise at most N analogues within the threshold, weights 1, 1/d or
// 1/rank, with the jump method ending after analogue i >= 2 when
// (d_i / d_(i-1) - 1) 100 >= level. RMSEP = sqrt(mean((loo - env)^2)).
struct ReconCase {
    MatMeasure measure;
    int nretain;
    double threshold;  // NA: the computed 10th percentile
    MatWeighting weighting;
    bool jump;
    double level;
    double loo[12], pal[4], rmsep, r;
};
const ReconCase reconcases[] = {
    {MatMeasure::SqrdChord, 5, NA, MatWeighting::Equal, false, 0,
     {14.0, 15.5, 17.0, 16.85, 18.45, 18.2, 22.4, 22.4, 23.75, 23.8, 25.1, 25.1},
     {16.900000000000002, 23.766666666666666, 19.049999999999997, 14.0}, 1.3570034389541286, 0.9755538560003807},
    {MatMeasure::SqrdChord, 3, NA, MatWeighting::InverseDissimilarity, false, 0,
     {14.0, 15.5, 17.0, 16.841625871632232, 18.873340829138492, 18.2, 22.4, 22.37348450843781, 23.8916149122454, 23.8,
      25.1, 25.1},
     {17.204251179078252, 24.623002982517157, 18.987065373913353, 14.0}, 1.3692323457616575, 0.9746654594879307},
    {MatMeasure::Manhattan, 4, NA, MatWeighting::InverseRank, false, 0,
     {14.0, 12.5, 17.0, 18.2, 19.9, 19.133333333333333, 20.73333333333333, 21.0, 25.1, 23.8, 27.7, 26.5},
     {17.400000000000002, 24.666666666666668, 19.172727272727272, 14.0}, 1.2896669107722116, 0.963368953283191},
    {MatMeasure::BrayCurtis, 5, NA, MatWeighting::Equal, true, 20,
     {14.0, 12.5, 17.0, 18.2, 19.9, 19.6, 21.15, 21.0, 25.1, 23.8, 27.7, 26.5},
     {17.6, 24.450000000000003, 19.049999999999997, 13.25}, 1.271891635845339, 0.9651296619404899},
    // More analogues asked than there are candidates: all of them, none twice.
    {MatMeasure::SqrdEuclidean, 10000, 1.0, MatWeighting::InverseDissimilarity, false, 0,
     {15.77898636863685, 14.870615048944819, 16.974847906941303, 18.38014767428194, 19.51018666567366,
      19.697952123819338, 20.86320222472516, 21.97771759562574, 23.498945412043284, 23.961195452210944,
      25.177582054361544, 24.549979657237216},
     {18.075634947082012, 24.305616005198463, 19.588506165931207, 14.0}, 1.5969523492654614, 0.9840405642879233},
    // A threshold below every dissimilarity: the nearest analogue alone.
    {MatMeasure::Canberra, 5, 0.0, MatWeighting::Equal, false, 0,
     {15.5, 15.5, 17.0, 15.5, 19.9, 18.2, 19.9, 25.1, 26.5, 22.4, 23.8, 26.5}, {17.0, 25.1, 18.2, 14.0},
     2.108316864230802, 0.8984734232079951},
    // Jump level 0 stops after the second analogue.
    {MatMeasure::SqrdChi2, 5, NA, MatWeighting::InverseRank, true, 0,
     {14.0, 15.5, 17.0, 16.400000000000002, 18.933333333333334, 19.133333333333333, 21.566666666666663, 21.0, 25.1,
      23.8, 25.1, 26.5},
     {17.400000000000002, 24.666666666666668, 18.766666666666666, 14.0}, 1.200578564230133, 0.977955520026965},
};

}  // namespace

TEST(MatCompute, MeasuresAgainstScipy) {
    const MatData d = fixturedata();
    for (const MeasureCase& c : measurecases) {
        SCOPED_TRACE(matMeasureCaptions[static_cast<std::size_t>(c.measure)]);
        const MatDistances m = newdistance(d, c.measure);
        for (int j = 1; j <= 12; ++j) EXPECT_NEAR(m.crossdist[2][j], c.cross[j - 1], 1e-13 * (1 + c.cross[j - 1]));
        EXPECT_NEAR(m.moddist[3][1], c.pair31, 1e-13);
        EXPECT_NEAR(m.moddist[1][3], c.pair31, 1e-13);
        EXPECT_NEAR(m.moddist[12][5], c.pair125, 1e-13);
        for (int i = 1; i <= 12; ++i) EXPECT_EQ(m.moddist[i][i], 0);
        EXPECT_EQ(m.ndist, 66);
        EXPECT_NEAR(m.threshold, c.threshold, 1e-13);
        // The downcore sample identical to modern sample 2.
        EXPECT_NEAR(m.crossdist[4][2], 0, 1e-15);
    }
    // Four modern samples give 6 pairs: no 10th percentile, threshold 0.
    int ndist = 0;
    TarrayD vec;
    TarrayDD four(5, 5, 1.0);
    EXPECT_EQ(compute_threshold(four, 4, ndist, vec), 0);
    EXPECT_EQ(ndist, 6);
}

TEST(MatCompute, ReconstructionsAgainstTheTranscription) {
    const MatData d = fixturedata();
    for (const ReconCase& c : reconcases) {
        SCOPED_TRACE(matMeasureCaptions[static_cast<std::size_t>(c.measure)]);
        const MatDistances m = newdistance(d, c.measure);
        MatOptions o;
        o.nretain = c.nretain;
        o.dist_threshold = ismissing(c.threshold) ? m.threshold : c.threshold;
        o.weighting = c.weighting;
        o.jump = c.jump;
        o.jump_threshold = c.level;
        const MatReconstruction r = matreconstruct(d, m, o);
        for (int i = 1; i <= 12; ++i) EXPECT_NEAR(r.modreconenv[i], c.loo[i - 1], 1e-12) << i;
        for (int i = 1; i <= 4; ++i) EXPECT_NEAR(r.palreconenv[i], c.pal[i - 1], 1e-12) << i;
        EXPECT_NEAR(r.rmsep, c.rmsep, 1e-12);
    }
}

TEST(MatCompute, ACountNearZeroIsComputedWith) {
    // The fixture with a sixth taxon counted 3 in modern sample 4, 1e-70 in
    // modern sample 9 and 2 in downcore sample 1; squared chord, 5
    // analogues weighted by inverse dissimilarity. R transcription in
    // tests/data/calibration_nearzero.R.
    TarrayDD a(17, 8);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("r" + std::to_string(i + 1));
        for (int j = 0; j < 6; ++j) a[i + 1][j + 1] = fixture[i][j];
    }
    a[4][7] = 3;
    a[9][7] = 1e-70;
    a[13][7] = 2;
    const MatData d = matprepare(a, 12, 4, 6, names);
    const MatDistances m = newdistance(d, MatMeasure::SqrdChord);
    EXPECT_NEAR(m.threshold, 0.062676356066372826, 1e-13);
    MatOptions o;
    o.dist_threshold = m.threshold;
    o.weighting = MatWeighting::InverseDissimilarity;
    const MatReconstruction r = matreconstruct(d, m, o);
    const double loo[12] = {14, 15.5, 14, 15.5, 19.899999999999999, 18.876015963021022, 21.182097696363229,
                            22.373484508437809, 23.891614912245402, 25.001725872772457, 25.100000000000001,
                            25.100000000000001};
    const double pal[4] = {17, 24.623002982517157, 18.987065373913353, 14};
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(r.modreconenv[i], loo[i - 1], 1e-12) << i;
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(r.palreconenv[i], pal[i - 1], 1e-12) << i;
    EXPECT_NEAR(r.rmsep, 1.3450668213428838, 1e-12);

    // Two analogues whose dissimilarity underflows the inverse: still their
    // weighted mean, and weighted as inverses of their dissimilarities.
    TarrayDD dist(2, 4, 0.0);
    dist[1][1] = 1e-320;
    dist[1][2] = 3e-320;
    dist[1][3] = 1;
    TarrayD modenv = TarrayD::fromValues({10.0, 20.0, 50.0}), out;
    o.dist_threshold = 2;
    o.nretain = 3;
    recon(dist, modenv, out, 3, 1, false, o);
    EXPECT_NEAR(out[1], (10.0 * 3 + 20.0) / 4, 1e-3);
}

TEST(MatCompute, SingleModernSampleAndZeroRows) {
    // One modern sample has no candidate in its own leave-one-out run.
    TarrayDD dist(2, 2, 0.0);
    TarrayD env = TarrayD::fromValues({3.0}), out;
    recon(dist, env, out, 1, 1, true, MatOptions{});
    EXPECT_TRUE(ismissing(out[1]));
    recon(dist, env, out, 1, 1, false, MatOptions{});
    EXPECT_EQ(out[1], 3.0);

    TarrayDD a(3, 4, 1.0);
    a[2][2] = a[2][3] = 0;
    try {
        matprepare(a, 1, 1, 2, {"top", "bottom"});
        ADD_FAILURE();
    } catch (const StelkError& e) {
        EXPECT_STREQ(e.what(), "Row bottom has sum zero - please remove");
    }
}

namespace {

class MatWindow : public CalibrationFixture {
protected:
    QPointer<TMATForm> open() {
        QPointer<TMATForm> w = openform<TMATForm>(form.get());
        w->execute();
        return w;
    }
    bool closedafter(QPointer<TMATForm>& w) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }
};

}  // namespace

TEST_F(MatWindow, ReconstructsAndFillsGridsAndLabels) {
    fill(fixture);
    QPointer<TMATForm> w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->TabControl1->count(), 5);
    EXPECT_EQ(w->TabControl1->tabText(2), "Semivariogram");
    EXPECT_EQ(w->corrCombo->currentText(), "Squared chord");
    EXPECT_EQ(w->distNumber->text(), "0.06184");  // the 10th percentile, 4 digits
    const ReconCase& c = reconcases[0];
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(w->results().modreconenv[i], c.loo[i - 1], 1e-12);
    // numpy.corrcoef(env, loo)[0, 1], shown unsquared with 4 digits.
    EXPECT_EQ(w->r2Label->text(), "0.9756");
    EXPECT_NEAR(number(w->r2Label), c.r, 5e-5);
    EXPECT_EQ(w->rmsepLabel->text(), "1.357");

    const QTableWidget* g1 = w->TMSFNCGrid1;
    ASSERT_EQ(g1->rowCount(), 5);
    EXPECT_EQ(text(g1, 0, 0), "Sample");
    EXPECT_EQ(text(g1, 1, 0), "temp");
    EXPECT_EQ(text(g1, 0, 1), "r13");
    EXPECT_EQ(text(g1, 1, 2), "23.77");
    EXPECT_EQ(text(g1, 1, 4), "14");
    const QTableWidget* g2 = w->TMSFNCGrid2;
    ASSERT_EQ(g2->rowCount(), 13);
    EXPECT_EQ(text(g2, 1, 0), "temp");
    EXPECT_EQ(text(g2, 2, 0), "Reconstructed");
    EXPECT_EQ(text(g2, 3, 0), "Residual");
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(text(g2, 0, i), QString("r%1").arg(i));
        EXPECT_NEAR(cell(g2, 1, i), env[i - 1], 1e-9);
        EXPECT_NEAR(cell(g2, 3, i), c.loo[i - 1] - env[i - 1], 1e-4);  // estimate minus observed
    }
    // Copy on the cross-validation tab takes the grid as text.
    w->TabControl1->setCurrentIndex(4);
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("\ttemp\tReconstructed\tResidual\r\n"));

    // The plot: the 1:1 line, one symbol and one (hidden) label per sample.
    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "temp");
    EXPECT_EQ(g->ylabeltext, "Reconstructed");
    int lines = 0, labels = 0;
    for (const grobject& o : g->grobjects) {
        if (o.otyp == otype::Line) ++lines;
        if (o.otyp == otype::Txt && !o.visible) ++labels;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(labels, 12);
    w->close();
}

TEST_F(MatWindow, MeasureChangeRenewsOnlyTheDistancesUntilRecompute) {
    fill(fixture);
    QPointer<TMATForm> w = open();
    const TarrayD before = w->results().modreconenv;
    w->corrCombo->setCurrentIndex(static_cast<int>(MatMeasure::Manhattan));
    EXPECT_EQ(w->distNumber->text(), "0.2993");
    EXPECT_EQ(w->results().modreconenv, before);
    EXPECT_EQ(w->rmsepLabel->text(), "1.357");

    const ReconCase& c = reconcases[2];  // Manhattan, 4 analogues, inverse rank
    w->NanaNumber->setValue(4);
    w->weightCombo->setCurrentIndex(2);
    EXPECT_EQ(w->results().modreconenv, before);  // no handler: read by the next Recompute
    w->computeButton->click();
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(w->results().modreconenv[i], c.loo[i - 1], 1e-12);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(w->results().palreconenv[i], c.pal[i - 1], 1e-12);

    // A typed threshold is used by Recompute, and replaced at the next change
    // of the measure.
    const ReconCase& z = reconcases[5];  // Canberra, threshold 0
    w->corrCombo->setCurrentIndex(static_cast<int>(MatMeasure::Canberra));
    w->NanaNumber->setValue(5);
    w->weightCombo->setCurrentIndex(0);
    w->distNumber->setText("0");
    emit w->distNumber->textEdited("0");
    w->computeButton->click();
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(w->results().modreconenv[i], z.loo[i - 1], 1e-12);
    w->corrCombo->setCurrentIndex(static_cast<int>(MatMeasure::SqrdChord));
    EXPECT_EQ(w->distNumber->text(), "0.06184");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}

TEST_F(MatWindow, RefusalsCloseTheWindow) {
    auto with = [](std::vector<std::vector<double>> rows, auto change) {
        change(rows);
        return rows;
    };
    struct Case {
        std::vector<std::vector<double>> rows;
        QString message;
    } cases[] = {
        {with(fixture, [](auto& r) { r.resize(12); }), "No downcore samples specified"},
        {with(fixture, [](auto& r) { r[0][0] = NA; }), "No modern samples specified"},
        {with(fixture, [](auto& r) { r[14][0] = 20; }), "Modern and downcore samples must be in contiguous rows"},
        {with(fixture, [](auto& r) { r[13] = {NA, 0, 0, 0, 0, 0}; }), "Row r14 has sum zero - please remove"},
        {with(fixture, [](auto& r) { r[4][2] = NA; }), "Missing value in row r5, column b"},
        // Observed values too small to square (a count that small is taken).
        {with(fixture, [](auto& r) { r[6][0] = 1e-70; }), "The values are too small to compute with."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        fill(c.rows);
        QPointer<TMATForm> w = open();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_TRUE(closedafter(w));
    }
}

TEST_F(MatWindow, SemivariogramTabs) {
    fill(fixture);
    QPointer<TMATForm> w = open();
    // The pairs' squared-chord dissimilarities in 10 classes [lo, hi) up to
    // the largest: per class mean dissimilarity and mean 0.5 (env_l - env_m)^2
    // (NumPy, the same definition written out).
    const double bd[10] = {0.07033044538370739, 0.1892876129836894, 0.26403314441670944, 0.4015624045273827,
                           0.49139902042935546, 0.6445580386022012, 0.786483214481296, 0.8617925365700237,
                           0.9475845316137501, 1.1116994362961872};
    const double bs[10] = {1.9158823529411766, 6.384374999999999, 12.510625000000005, 21.10916666666667,
                           33.898999999999994, 51.382999999999996, 40.09333333333333, 70.95875000000001, 36.125,
                           69.955};
    ASSERT_EQ(w->numbins(), 10);
    for (int j = 1; j <= 10; ++j) {
        EXPECT_NEAR(w->bindvec()[j], bd[j - 1], 1e-12);
        EXPECT_NEAR(w->binsvec()[j], bs[j - 1], 1e-9);
    }
    const double maxx = 1.1614695827695116;
    EXPECT_EQ(w->nuggetNumber->text(), "0");
    EXPECT_NEAR(w->rangeNumber->text().toDouble(), 0.8 * maxx, 1e-4);
    EXPECT_NEAR(w->scaleNumber->text().toDouble(), 70.95875, 1e-3);
    // sum((bs - scale * spherical(bd, 0.8 maxx))^2)
    EXPECT_NEAR(w->r2matLabel->text().toDouble(), 3466.413468110203, 0.1);
    ASSERT_NE(w->PaintBox2->grc(), nullptr);
    ASSERT_NE(w->PaintBox3->grc(), nullptr);
    EXPECT_EQ(w->PaintBox3->grc()->ylabeltext, "Variance");
    EXPECT_EQ(w->PaintBox3->grc()->xscalestart, 0);

    // Optimize: the Gaussian model at the shortest range of the grid
    // (numpy.linalg.lstsq over the same grid, rcond=1e-5).
    w->optimButton->click();
    EXPECT_EQ(w->modelCombo->currentIndex(), 2);
    EXPECT_NEAR(w->semiparams().range, 0.5807347913847558, 1e-12);
    EXPECT_NEAR(w->semiparams().nugget, 0.8902651179724651, 1e-8);
    EXPECT_NEAR(w->semiparams().scale, 60.59099457031865, 1e-8);
    EXPECT_EQ(w->scaleNumber->text(), "60.591");

    // Distance counts: a histogram, the error label unchanged.
    const QString sserror = w->r2matLabel->text();
    w->countRadio->setChecked(true);
    EXPECT_EQ(w->PaintBox3->grc()->ylabeltext, "Number of point pairs");
    EXPECT_EQ(w->r2matLabel->text(), sserror);

    // Two classes: the message once, no search, the parameters kept.
    dialogs().clear();
    w->binsNumber->setValue(2);
    const SemiParams kept = w->semiparams();
    w->optimButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Too few points to calculate F and p"});
    EXPECT_EQ(w->semiparams().range, kept.range);
    // Recompute resets the classes to 10 and the parameters.
    w->computeButton->click();
    EXPECT_EQ(w->numbins(), 10);
    EXPECT_EQ(w->semiparams().nugget, 0);
    w->close();
}

TEST_F(MatWindow, TwoModernSamplesLeaveTheSemivariogramEmpty) {
    fill({{10, 1, 2, 3}, {20, 3, 2, 1}, {NA, 2, 2, 2}});
    QPointer<TMATForm> w = open();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->PaintBox2->grc(), nullptr);
    EXPECT_EQ(w->PaintBox3->grc(), nullptr);
    w->optimButton->click();
    EXPECT_EQ(w->distNumber->text(), "0");
    // Each modern sample is estimated by the other alone.
    EXPECT_EQ(w->results().modreconenv[1], 20);
    EXPECT_EQ(w->results().modreconenv[2], 10);
    EXPECT_EQ(w->r2Label->text(), "-1");
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    w->close();
}

TEST_F(MatWindow, NoPictureOutlivesTheDataOrMeasureItBelongsTo) {
    fill(fixture);
    QPointer<TMATForm> w = open();
    ASSERT_FALSE(w->r2Label->text().isEmpty());
    ASSERT_FALSE(w->PaintBox1->grc()->grobjects.empty());
    // The Dissimilarities tab keeps the measure of the last Recompute even
    // when it is drawn again after the measure changed: its largest class
    // ends at the largest squared-chord dissimilarity.
    const double largest = w->distances().moddist_vec[66];
    auto histogramend = [&] {
        double hi = 0;
        for (const grobject& o : w->PaintBox2->grc()->grobjects)
            hi = std::max({hi, o.x1, o.x2});
        return hi;
    };
    const double before = histogramend();
    EXPECT_NEAR(before, largest, 1e-9);
    w->corrCombo->setCurrentIndex(static_cast<int>(MatMeasure::Manhattan));
    w->PaintBox2->grc()->plotcallback();
    EXPECT_EQ(histogramend(), before);

    // A new selection whose modern samples share one value: the message,
    // and neither the old points nor the old correlation stay on view
    // beside the new grids.
    auto same = fixture;
    for (int i = 0; i < 12; ++i) same[static_cast<std::size_t>(i)][0] = 20;
    fill(same);
    dialogs().clear();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Zero variance on X"});
    EXPECT_TRUE(w->r2Label->text().isEmpty());
    EXPECT_TRUE(w->PaintBox1->grc()->grobjects.empty());
    EXPECT_EQ(text(w->TMSFNCGrid2, 1, 1), "20");
    w->close();
}
