#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <memory>
#include <vector>

#include "analyses/timeseries/waveletUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/geometry.h"
#include "numlib/rtlrandom.h"
#include "sheetfill.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The references' series: x_i = sin(2 pi i / 12) + 0.4 cos(0.7 i^2) + 0.02 i,
// i = 1..100, its least-squares line removed.
TarrayD detrended100() {
    TarrayD x(101), t(101);
    for (int i = 1; i <= 100; ++i) {
        t[i] = i;
        x[i] = std::sin(2 * M_PI * i / 12.0) + 0.4 * std::cos(0.7 * i * i) + 0.02 * i;
    }
    detrendvec(t, x, 100);
    return x;
}

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(TimeseriesWavelet, CoefficientsMatchTorrenceCompoNormalisation) {
    // /usr/bin/python3, NumPy 1.24: Torrence & Compo's transform
    // W = numpy.fft.ifft(numpy.fft.fft(y, 256) * psi_hat(s k)) with the
    // mean-removed series y, k the angular wave numbers and psi_hat the
    // normalised daughter of each family; power |W|^2 and real part at
    // (scale j, time t).
    struct Case { int basis; int j, t; double power, re; };
    const Case cases[] = {
        {0, 1, 1, 0.07871644036119492, 0.28023725629197005},  {0, 30, 100, 0.80667948350916, 0.18670727377258},
        {0, 74, 50, 0.166012007402145, 0.261081688481426},    {1, 30, 50, 2.2987871954693118, 1.0950931219387172},
        {1, 74, 1, 0.22422606228701997, 0.47302865083215667}, {2, 1, 100, 1.9136015384401652, 1.3833298733274595},
        {2, 74, 50, 0.1959732329795143, -0.4426886411232101}, {3, 30, 1, 2.1406929521636857, 1.4631107108362258},
        {3, 1, 50, 0.09611804871681606, -0.3100291094668629},
    };
    const Mother mothers[] = {Mother::Morlet, Mother::Paul, Mother::DOG, Mother::DOG};
    const double params[] = {6, 4, 2, 6};
    const TarrayD x = detrended100();
    for (int basis = 0; basis < 4; ++basis) {
        const WaveletResult power = waveletscalogram(x, 100, mothers[basis], params[basis], true, 0, {});
        const WaveletResult real = waveletscalogram(x, 100, mothers[basis], params[basis], false, 0, {});
        ASSERT_EQ(power.J, 74);
        for (const Case& c : cases)
            if (c.basis == basis) {
                EXPECT_LT(rel(power.all[c.t][75 - c.j], c.power), 1e-10) << basis << " " << c.j << " " << c.t;
                EXPECT_LT(rel(real.all[c.t][75 - c.j], c.re), 1e-10) << basis << " " << c.j << " " << c.t;
            }
    }
}

TEST(TimeseriesWavelet, ScalesPeriodsConeAndSignificance) {
    // N = 100: 74 scales from 2 to 2 * 2^(73/16) = 47.26, padding 256.
    const TarrayD x = detrended100();
    const WaveletResult r = waveletscalogram(x, 100, Mother::Morlet, 6, true, 0, {});
    EXPECT_DOUBLE_EQ(r.scale[1], 2.0);
    EXPECT_NEAR(r.scale[74], 47.26, 0.005);
    // Fourier factors and cone factors (Torrence & Compo 1998, Table 1):
    // Morlet 1.0330 / 0.7305, Paul m = 4 1.3963 / 1.9746, DOG m = 2
    // 3.9738 / 2.8099, DOG m = 6 2.4645 / 1.7426.
    struct Factor { Mother m; double param, fourier, cone; };
    const Factor factors[] = {{Mother::Morlet, 6, 1.0330, 0.7305},
                              {Mother::Paul, 4, 1.3963, 1.9746},
                              {Mother::DOG, 2, 3.9738, 2.8099},
                              {Mother::DOG, 6, 2.4645, 1.7426}};
    TarrayD kwave(9), daughter;
    for (const Factor& f : factors) {
        double period = 0, coi = 0;
        wave_function(8, 1.0, f.m, f.param, 3.0, kwave, period, coi, daughter);
        EXPECT_NEAR(period / 3.0, f.fourier, 5e-5);
        EXPECT_NEAR(coi, f.cone, 5e-5);
    }
    EXPECT_DOUBLE_EQ(r.coi[1], 0.00001);
    EXPECT_DOUBLE_EQ(r.coi[100], 0.00001);
    // The scalogram's cone is on its scale axis: at 49 samples from the start
    // the Morlet scale whose e-folding time sqrt(2) s is 49.
    EXPECT_NEAR(r.coi[50], 49 / std::sqrt(2.0), 1e-12);
    // Lag 0: a flat background at the population variance; the 5 % level is
    // chi2(2) / 2 = 2.9957 times it for Morlet and chi2(1) = 3.8415 for DOG.
    TarrayD period(75);
    for (int j = 1; j <= 74; ++j) period[j] = r.scale[j] * 1.033;
    double mean = 0, var = 0;
    for (int i = 1; i <= 100; ++i) mean += x[i] / 100;
    for (int i = 1; i <= 100; ++i) var += (x[i] - mean) * (x[i] - mean) / 100;
    const WaveSignif morlet = WAVE_SIGNIF(100, x, 1.0, Mother::Morlet, 74, period, 0, 0.05);
    const WaveSignif dog = WAVE_SIGNIF(100, x, 1.0, Mother::DOG, 74, period, -0.5, 0.05);
    EXPECT_NEAR(morlet.variance, var, 1e-14);
    for (int j : {1, 40, 74}) {
        EXPECT_NEAR(morlet.fft_theor[j], var, 1e-14);
        EXPECT_NEAR(morlet.signif[j] / var, 2.9957, 2e-3);
        EXPECT_NEAR(dog.signif[j] / var, 3.8415, 2e-3);
    }
    EXPECT_DOUBLE_EQ(factoril(5), 120.0);
    EXPECT_DOUBLE_EQ(factoril(0), 1.0);
}

TEST(TimeseriesWavelet, ConeLiesAtTheScaleWhoseEfoldingTimeReachesTheEnd) {
    // Torrence & Compo 1998, Table 1: the e-folding time is sqrt(2) s for
    // Morlet and DOG and s / sqrt(2) for Paul, so at d samples from the
    // nearer end the cone lies at the scale d / sqrt(2), or sqrt(2) d for
    // Paul, whatever the family's Fourier factor.
    struct Case { Mother m; double param, scaleperdistance; };
    const Case cases[] = {{Mother::Morlet, 6, 1 / std::sqrt(2.0)},
                          {Mother::Paul, 4, std::sqrt(2.0)},
                          {Mother::DOG, 2, 1 / std::sqrt(2.0)},
                          {Mother::DOG, 6, 1 / std::sqrt(2.0)}};
    const TarrayD x = detrended100();
    for (const Case& c : cases) {
        const WaveletResult r = waveletscalogram(x, 100, c.m, c.param, true, 0, {});
        for (int i : {2, 20, 50}) {
            EXPECT_NEAR(r.coi[i], c.scaleperdistance * (i - 1), 1e-12) << static_cast<int>(c.m) << " " << i;
            EXPECT_DOUBLE_EQ(r.coi[101 - i], r.coi[i]);
        }
    }
}

TEST(TimeseriesWavelet, WhiteNoiseLevelsAndVarianceAsPublished) {
    // Torrence & Compo 1998: white noise exceeds the 5 % level in about 5 %
    // of the cells within the cone of influence, and the variance is
    // recovered as (dj / (C_delta N)) sum |W|^2 / s with C_delta = 0.776 for
    // Morlet (their eq. 14). Five seeds of 1000 normal deviates each.
    const int N = 1000;
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        rtlRandSeed(seed);
        Tgasdev g;
        TarrayD x(N + 1), t(N + 1);
        for (int i = 1; i <= N; ++i) {
            x[i] = g.next();
            t[i] = i;
        }
        detrendvec(t, x, N);
        const WaveletResult r = waveletscalogram(x, N, Mother::Morlet, 6, true, 0, {});
        long inside = 0, above = 0;
        double energy = 0, mean = 0, var = 0;
        for (int i = 1; i <= N; ++i) mean += x[i] / N;
        for (int i = 1; i <= N; ++i) var += (x[i] - mean) * (x[i] - mean) / N;
        for (int j = 1; j <= r.J; ++j)
            for (int i = 1; i <= N; ++i) {
                const double p = r.all[i][r.J - j + 1];
                energy += p / r.scale[j];
                if (r.scale[j] <= r.coi[i]) {
                    ++inside;
                    above += p > r.signif[j];
                }
            }
        const double share = double(above) / inside;
        EXPECT_GT(share, 0.03) << seed;
        EXPECT_LT(share, 0.07) << seed;
        EXPECT_NEAR(0.0625 / (0.776 * N) * energy, var, 0.15 * var) << seed;
    }
}

// ---- The window ----------------------------------------------------------------------

namespace {

class WaveletWindow : public test::SheetWindowTest {
protected:
    void SetUp() override {
        SheetWindowTest::SetUp();
        const TarrayD x = detrended100();
        std::vector<double> v(100);
        for (int i = 1; i <= 100; ++i) v[static_cast<std::size_t>(i - 1)] = x[i] + 0.3 * i;
        fill(4, v);
        form->currentSheet().setCell(4, 2, "MS");
        select(4, 4, 100);
    }
};

}  // namespace

TEST_F(WaveletWindow, ComputesInTheBackgroundAndShowsScalogramFilterAndTable) {
    auto* w = openform<TwaveletForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->processing);
    EXPECT_FALSE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->stopButton->isVisibleTo(w));
    waitIdle(w);
    ASSERT_NE(w->result(), nullptr);
    EXPECT_TRUE(w->computeButton->isEnabled());
    const WaveletResult& r = *w->result();
    // The series is the references' plus a line, which the window removes.
    EXPECT_LT(rel(r.all[100][75 - 30], 0.80667948350916), 1e-9);

    grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "i");
    EXPECT_EQ(g->ylabeltext, "log2 scale");
    EXPECT_TRUE(g->negativey);
    EXPECT_DOUBLE_EQ(g->yscaleend, -1.0);
    EXPECT_DOUBLE_EQ(g->yscalestart, -std::log2(r.scale[74]));
    EXPECT_DOUBLE_EQ(g->colorscalemin, g->colorscalemax - 13);
    const std::size_t base = g->grobjects.size();  // image and cone
    EXPECT_EQ(base, 2u);
    w->sigCheck->setChecked(true);
    EXPECT_TRUE(w->lagEdit->isEnabled());
    EXPECT_GT(w->PaintBox1->grc()->grobjects.size(), base);  // the contour at the 5 % level

    // Filter: the smallest scale at the track's start, the largest at 100.
    // Its curve is the power at that scale, and says so.
    EXPECT_EQ(w->PaintBox2->grc()->ylabeltext, "Power");
    EXPECT_EQ(w->PaintBox2->grc()->xlabeltext, "i");
    EXPECT_EQ(w->scaleLabel->text(), form->myfloat(2.0, 5, 2));
    w->scaleTrack->setValue(100);
    EXPECT_EQ(w->logscaleLabel->text(), form->myfloat(std::log2(r.scale[74]), 5, 2));

    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 75);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 102);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "log2 scale");
    EXPECT_EQ(w->TMSFNCGrid1->cell(1, 0), "p=0.05 level");
    EXPECT_EQ(w->TMSFNCGrid1->cell(2, 0), form->myfloat(1.0, 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 1), form->myfloat(1.0, 6, 2));
    // Each row is labelled by its own scale, 16 rows to the octave, the last
    // by the largest scale.
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 17), form->myfloat(2.0, 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 74), form->myfloat(std::log2(r.scale[74]), 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(101, 30), form->myfloat(r.all[100][75 - 30], 5, 2));

    // Recompute: lag and interval checks; an interval of 0.5 halves the
    // labels and moves the top of the scale axis to -log2(1) = 0.
    w->lagEdit->setText("1");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Lag must be between 0 and 1"}));
    dialogs().clear();
    w->lagEdit->setText("0.5");
    w->intervalEdit->setText("0");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Sample interval must be positive"}));
    EXPECT_DOUBLE_EQ(w->lag(), 0.5);  // the lag stays stored
    dialogs().clear();
    w->intervalEdit->setText("0.5");
    w->computeButton->click();
    waitIdle(w);
    EXPECT_DOUBLE_EQ(w->PaintBox1->grc()->yscaleend, 0.0);
    EXPECT_EQ(w->TMSFNCGrid1->cell(2, 0), form->myfloat(0.5, 6, 2));

    // Power off: the real part, no contour, no level column; the filtered
    // curve is a band of the series, named by its column.
    w->powerCheck->setChecked(false);
    waitIdle(w);
    EXPECT_FALSE(w->result()->power);
    EXPECT_EQ(w->PaintBox2->grc()->ylabeltext, "MS");
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), 2u);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 101);
    EXPECT_TRUE(w->close());
}

TEST_F(WaveletWindow, Refusals) {
    auto* w = openform<TwaveletForm>(form.get());
    form->currentSheet().selectRange(4, 3, 4, 33);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 32 values must be given"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    form->currentSheet().selectRange(3, 3, 5, 40);
    form->currentSheet().setCell(5, 3, "1");
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    EXPECT_EQ(w->data(), nullptr);
}
