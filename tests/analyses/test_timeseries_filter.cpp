// The Parks-McClellan design and the FIR filter window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTextStream>
#include <cmath>
#include <vector>

#include "analyses/timeseries/filterUnit.h"
#include "analyses/timeseries/remez.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

std::vector<std::vector<double>> readlines(const char* name) {
    QFile f(QString(STELK_TEST_DATA) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<std::vector<double>> out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#')) continue;
        std::vector<double> v;
        for (const QString& t : line.split(' ', Qt::SkipEmptyParts)) v.push_back(t.toDouble());
        out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(TimeseriesRemez, MatchesScipyRemez) {
    // tests/data/timeseries_remez.txt: scipy.signal.remez with the same grid
    // density and pass limit (SciPy's designs converged).
    const auto lines = readlines("timeseries_remez.txt");
    ASSERT_EQ(lines.size() % 2, 0u);
    for (std::size_t c = 0; c < lines.size(); c += 2) {
        const std::vector<double>& spec = lines[c];
        const int N = static_cast<int>(spec[0]), B = static_cast<int>(spec[1]);
        std::vector<double> bands(spec.begin() + 2, spec.begin() + 2 + 2 * B);
        const std::vector<double> des(spec.begin() + 2 + 2 * B, spec.begin() + 2 + 3 * B);
        const std::vector<double> w(spec.begin() + 2 + 3 * B, spec.begin() + 2 + 4 * B);
        std::vector<double> h;
        EXPECT_TRUE(remez(h, N, B, bands, des, w, RemezType::Bandpass)) << N;
        ASSERT_EQ(h.size(), lines[c + 1].size());
        double worst = 0;
        for (int i = 0; i < N; ++i) {
            worst = std::max(worst, std::fabs(h[static_cast<std::size_t>(i)] - lines[c + 1][static_cast<std::size_t>(i)]));
            EXPECT_EQ(h[static_cast<std::size_t>(i)], h[static_cast<std::size_t>(N - 1 - i)]);  // type 1 symmetry
        }
        EXPECT_LT(worst, 1e-6) << N;
    }
}

TEST(TimeseriesRemez, GridSizeNonConvergenceAndRefusals) {
    // A 5-tap lowpass on 0-0.1 and 0.12-0.5 converges.
    std::vector<double> h, bands = {0, 0.1, 0.12, 0.5};
    EXPECT_TRUE(remez(h, 5, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass));
    // A 41-tap lowpass to 0.25 with a transition of 0.2 does not settle
    // within 80 passes.
    bands = {0, 0.25, 0.45, 0.5};
    EXPECT_FALSE(remez(h, 41, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass));
    const std::vector<double> before = h;
    // One that runs away to coefficients that are no numbers is refused.
    bands = {0, 0.45, 0.451, 0.5};
    EXPECT_THROW(remez(h, 25, 2, bands, {1, 0}, {1, 10000}, RemezType::Bandpass), StelkError);
    bands = {0, 0.3, 0.32, 0.6};
    EXPECT_THROW(remez(h, 31, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass), StelkError);
    bands = {0, 0.3, 0.32, 0.32};
    EXPECT_THROW(remez(h, 31, 2, bands, {1, 0}, {1, 5}, RemezType::Bandpass), StelkError);
    EXPECT_EQ(h, before);
}

TEST(TimeseriesFir, BandCorrectionsResponseAndFiltering) {
    double s = 0, e = 0.49;
    FirBands b = firbands(FirType::Lowpass, s, e, 0.02);
    EXPECT_NEAR(e, 0.478, 1e-15);
    s = 0.01, e = 0.3;
    b = firbands(FirType::Bandpass, s, e, 0.02);
    EXPECT_NEAR(s, 0.022, 1e-15);
    s = 0.3, e = 0.2;
    firbands(FirType::Bandstop, s, e, 0.02);
    EXPECT_NEAR(e, 0.302, 1e-15);
    s = 0.3, e = 0.2;
    firbands(FirType::Bandpass, s, e, 0.02);
    EXPECT_NEAR(e, 0.31, 1e-15);

    // tests/data/timeseries_firfilter.txt: numpy.convolve(x, h, "same") and
    // abs(scipy.signal.freqz(h, worN=2048, fs=1)) for the 67-tap design.
    const auto ref = readlines("timeseries_firfilter.txt");
    const auto design = readlines("timeseries_remez.txt");
    const std::vector<double>& h = design[1];
    int specN = 0;
    const TarrayD g = firresponse(h, specN);
    ASSERT_EQ(specN, 2048);
    for (int l = 0; l < specN; ++l) EXPECT_NEAR(g[l + 1], ref[2][static_cast<std::size_t>(l)], 1e-12) << l;
    const TarrayD x = TarrayD::fromRange(ref[0].begin(), ref[0].end());
    const TarrayD y = firapply(x, 200, h);
    for (int i = 1; i <= 200; ++i) EXPECT_NEAR(y[i], ref[1][static_cast<std::size_t>(i - 1)], 1e-12) << i;
}

using FilterWindow = test::SheetWindowTest;

TEST_F(FilterWindow, DesignAtOpeningApplyAndMessages) {
    const auto ref = readlines("timeseries_firfilter.txt");
    std::vector<double> v = ref[0];
    fill(4, v);
    fill(5, {1, 2});
    auto* w = openform<TfilterForm>(form.get());
    select(5, 5, 2);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 3 values must be given"});
    dialogs().clear();
    select(4, 4, 200);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->tapsSpin->value(), 67);
    EXPECT_DOUBLE_EQ(w->transSpin->value(), 0.02);
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 2049);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 2048), form->myfloat(0.5 * 2047 / 2048, 5, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 1), form->myfloat(ref[2][0], 5, 2));
    EXPECT_FALSE(w->filterfailed);

    w->plotCombo->setCurrentIndex(3);
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 10), form->myfloat(v[9], 5, 2));  // unfiltered until applied
    w->applyButton->click();
    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 201);
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 10), form->myfloat(ref[1][9], 5, 2));
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->xlabeltext, "i");

    // A lowpass edge too close to 0.5 is corrected and shown.
    w->plotCombo->setCurrentIndex(1);
    w->toSpin->setValue(0.49);
    EXPECT_NEAR(w->toSpin->value(), 0.478, 1e-9);
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 0), "Gain (dB)");

    // A bandpass whose upper band would pass 0.5: a message, the old filter stays.
    const std::vector<double> old = w->coefficients();
    w->transSpin->setValue(0.2);
    w->filtertypeCombo->setCurrentIndex(2);
    w->fromSpin->setValue(0.45);
    EXPECT_EQ(dialogs().texts().last(), "Band edges must lie between 0 and 0.5");
    EXPECT_EQ(w->coefficients().size(), old.size());

    // An even length has a zero of gain at 0.5: -300 dB where it is exact.
    dialogs().clear();
    w->filtertypeCombo->setCurrentIndex(0);
    w->transSpin->setValue(0.02);
    w->tapsSpin->setValue(66);
    ASSERT_EQ(w->coefficients().size(), 66u);
    double alternating = 0;
    for (std::size_t n = 0; n < 66; ++n) alternating += (n % 2 ? -1 : 1) * w->coefficients()[n];
    EXPECT_NEAR(alternating, 0.0, 1e-12);
}

TEST_F(FilterWindow, NotOptimalWarningStillFilters) {
    std::vector<double> v(300);
    for (int i = 0; i < 300; ++i) v[static_cast<std::size_t>(i)] = std::sin(0.05 * i);
    fill(4, v);
    select(4, 4, 300);
    auto* w = openform<TfilterForm>(form.get());
    w->execute();
    // A 41-tap lowpass to 0.25 with a transition of 0.2 does not converge.
    w->tapsSpin->setValue(41);
    w->transSpin->setValue(0.2);
    w->toSpin->setValue(0.25);
    ASSERT_TRUE(w->filterfailed);
    w->applyButton->click();
    EXPECT_EQ(dialogs().texts().last(), "The filter does not seem optimal - another order suggested");
    EXPECT_NE(w->filtered()[150], v[149]);
}
