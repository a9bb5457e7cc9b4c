#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <cmath>
#include <memory>
#include <vector>

#include "analyses/timeseries/stftUnit.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "numlib/geometry.h"
#include "numlib/parallel.h"
#include "sheetfill.h"
#include "support/busystop.h"
#include "support/testdialogs.h"
#include "support/threadcount.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// The references' series: x_i = sin(2 pi i / 8) + 0.3 cos(0.9 i^2) + 0.05 i,
// i = 1..40, with its least-squares line removed.
TarrayD detrended40() {
    const int N = 40;
    TarrayD x(N + 1), t(N + 1);
    for (int i = 1; i <= N; ++i) {
        t[i] = i;
        x[i] = std::sin(2 * M_PI * i / 8.0) + 0.3 * std::cos(0.9 * i * i) + 0.05 * i;
    }
    detrendvec(t, x, N);
    return x;
}

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(TimeseriesStft, DataWindowColumnsMatchNumpy) {
    // /usr/bin/python3, SciPy 1.10: segment of W = 32 centred on c (zero
    // outside the series) times scipy.signal.windows.hann / hamming /
    // blackmanharris(32, sym=True) (ones for Rectangle), padded to 128;
    // power = abs(numpy.fft.ifft(buffer))**2 / 4 at bins 0, 5, 16, 63.
    struct Case { StftWindow w; int c; double p[4]; };
    const Case cases[] = {
        {StftWindow::Rectangle, 1, {7.458690522217255e-06, 5.248398971106859e-05, 0.0007794203115002044, 3.655217658480655e-06}},
        {StftWindow::Rectangle, 17, {2.6240895449318752e-05, 6.082788682291467e-06, 0.0030682738305284067, 5.437825777377858e-06}},
        {StftWindow::Hanning, 40, {8.372296777335161e-07, 7.4977661604165925e-06, 0.0001154895659531462, 4.2889436713651875e-08}},
        {StftWindow::Hamming, 17, {9.676926256452484e-06, 2.0412438861552165e-06, 0.0007952945095496052, 3.29948725321466e-07}},
        {StftWindow::BlackmanHarris, 1, {3.6256672873261415e-06, 2.5021733353066373e-05, 0.00015239417128430082, 1.911295811715031e-06}},
        {StftWindow::BlackmanHarris, 40, {1.3527489123836512e-09, 4.341233918678991e-06, 4.609114404651412e-05, 1.3206921566006578e-07}},
    };
    const TarrayD x = detrended40();
    const int bins[] = {0, 5, 16, 63};
    for (const Case& c : cases) {
        StftOptions opt;
        opt.window = c.w;
        const TarrayDD p = computestft(x, 40, opt, {});
        ASSERT_EQ(p.rows(), 40u);
        ASSERT_EQ(p.rowlength(), 65u);
        for (int k = 0; k < 4; ++k) EXPECT_LT(rel(p[c.c][bins[k]], c.p[k]), 1e-10) << int(c.w) << " " << c.c << " " << bins[k];
        EXPECT_EQ(p[c.c][64], 0.0);
        // The cycle of 8 samples peaks at bin 16 (frequency 0.125).
        int peak = 0;
        for (int j = 1; j < 64; ++j)
            if (p[17][j] > p[17][peak]) peak = j;
        EXPECT_EQ(peak, 16);
    }
    // Welch: 1 - g^2 with g = (k - 17)/16.
    const TarrayD w = stftdatawindow(StftWindow::Welch, 32);
    EXPECT_DOUBLE_EQ(w[17], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 0.0);
    EXPECT_DOUBLE_EQ(w[32], 1.0 - (15.0 / 16) * (15.0 / 16));
}

TEST(TimeseriesStft, MultitaperColumnsMatchIndependentReference) {
    // /usr/bin/python3, SciPy 1.10: tapers dpss(32, 3, 4, norm=2) * sqrt(32),
    // per-taper power abs(numpy.fft.rfft(segment h_k, 128))**2 / 32**2,
    // retention factors from the two asymptotic formulas, Thomson's adaptive
    // rounds with avar = sum(segment^2) / 32^2; bins 0, 5, 16, 62.
    struct Case { int c; double p[4]; };
    const Case cases[] = {
        {1, {0.002108217701657723, 0.007617880275709477, 0.02010727704560129, 0.00038777444723533944}},
        {17, {0.000788924079453232, 0.0058305457425343885, 0.03965676000597774, 0.001049260471084744}},
        {40, {0.0010210600047790602, 0.00413203963173471, 0.020331992226966623, 0.0005596442403296315}},
    };
    StftOptions opt;
    opt.window = StftWindow::Multitaper4;
    int steps = 0;
    const TarrayDD p = computestft(detrended40(), 40, opt, [&](int) { ++steps; });
    EXPECT_EQ(steps, 0);  // progress comes every 200 centres
    const int bins[] = {0, 5, 16, 62};
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) EXPECT_LT(rel(p[c.c][bins[k]], c.p[k]), 1e-8) << c.c << " " << bins[k];
        EXPECT_EQ(p[c.c][63], 0.0);  // the last bin below Nyquist is left empty
        EXPECT_EQ(p[c.c][64], 0.0);
    }
}

// ---- The window ----------------------------------------------------------------------

namespace {

TEST(TimeseriesStft, SameColumnsOnAnyNumberOfCoresWithProgressBetweenRounds) {
    // Each column comes from its own segment: the matrix must not depend on
    // how the centres are shared out, and progress must come in order, on
    // the calling thread, ending at the last multiple of 200.
    const int N = 1030;
    TarrayD x(N + 1);
    for (int i = 1; i <= N; ++i) x[i] = std::sin(0.37 * i) + 0.2 * std::cos(0.011 * i * i);
    for (const StftWindow kind : {StftWindow::Hanning, StftWindow::Multitaper3}) {
        StftOptions opt;
        opt.window = kind;
        opt.W = 32;
        test::ThreadCount count(1);
        const TarrayDD serial = computestft(x, N, opt, {});
        count.set(3);
        std::vector<int> seen;
        const QThread* caller = QThread::currentThread();
        bool elsewhere = false;
        const TarrayDD spread = computestft(x, N, opt, [&](int c) {
            seen.push_back(c);
            elsewhere |= QThread::currentThread() != caller;
        });
        count.set(0);
        ASSERT_EQ(spread.rows(), serial.rows());
        for (int c = 1; c <= N; ++c)
            for (int j = 0; j <= 2 * opt.W; ++j)
                ASSERT_EQ(spread[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)],
                          serial[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)]) << c << " " << j;
        EXPECT_FALSE(elsewhere);
        EXPECT_EQ(seen, (std::vector<int>{600, 1000}));
    }
}

using StftWindowTest = test::SheetWindowTest;

std::vector<double> sine(int n, double period) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) v[static_cast<std::size_t>(i - 1)] = std::sin(2 * M_PI * i / period) + 0.01 * i;
    return v;
}

}  // namespace

TEST_F(StftWindowTest, ComputesShowsImageAndTable) {
    std::vector<double> v = sine(300, 8.0);
    v[10] = NAN;  // a gap, filled by interpolation
    fill(4, v);
    form->currentSheet().selectRange(4, 3, 4, 302);
    auto* w = openform<TstftForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
    EXPECT_FALSE(w->TMSFNCProgressBar1->isVisibleTo(w));
    ASSERT_NE(w->powers(), nullptr);
    EXPECT_EQ(w->windowsize(), 32);
    EXPECT_EQ(w->powers()->rows(), 300u);

    const grcontextP g = w->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->xlabeltext, "Time");
    EXPECT_EQ(g->ylabeltext, "Frequency");
    EXPECT_EQ(g->colorscaletitle, "Log power");
    EXPECT_TRUE(g->colorscale);
    EXPECT_DOUBLE_EQ(g->colorscalemax, 0.0);   // log2 of the largest power over itself
    EXPECT_DOUBLE_EQ(g->colorscalemin, -8.0);  // the floor
    EXPECT_DOUBLE_EQ(g->xscaleend, 300.0);
    EXPECT_DOUBLE_EQ(g->yscaleend, 0.5);
    ASSERT_EQ(g->grobjects.size(), 1u);
    // Highest frequency in the first row, zero frequency in the last.
    const TarrayDD& image = *g->grobjects[0].matrix;
    EXPECT_EQ(image.rows(), 64u);
    EXPECT_EQ(image.cols(), 300u);
    // Bin b is row 64 - b: the cycle of 8 samples (bin 16) stands out.
    EXPECT_GT(image[48][150], -1.0);
    EXPECT_GT(image[48][150], image[34][150] + 3.0);

    EXPECT_EQ(w->TMSFNCGrid1->rowCount(), 301);
    EXPECT_EQ(w->TMSFNCGrid1->columnCount(), 65);
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 0), "Frequency");
    EXPECT_EQ(w->TMSFNCGrid1->cell(17, 0), form->myfloat(16.0 / 128, 5, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(0, 5), form->myfloat(5.0, 6, 2));
    EXPECT_EQ(w->TMSFNCGrid1->cell(17, 150), form->myfloat((*w->powers())[150][16], 5, 2));

    // Too large a window: the message, and the previous size is kept.
    w->winsizeCombo->setCurrentIndex(5);  // 1024
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Window size must be <= N"}));
    EXPECT_EQ(w->windowsize(), 32);
    dialogs().clear();
    w->winsizeCombo->setCurrentIndex(1);
    w->winCombo->setCurrentIndex(6);  // Multitaper 4
    w->intervalEdit->setText("0.5");
    w->computeButton->click();
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(w->windowsize(), 64);
    EXPECT_EQ((*w->powers())[100][127], 0.0);
    EXPECT_DOUBLE_EQ(w->PaintBox1->grc()->yscaleend, 1.0);
    EXPECT_DOUBLE_EQ(w->PaintBox1->grc()->xscaleend, 150.0);
    const TarrayDD* before = w->powers();
    w->intervalEdit->setText("a");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Invalid numerical value for sample interval"}));
    w->intervalEdit->setText("-1");
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Invalid numerical value for sample interval", "Sample interval must be positive"}));
    EXPECT_EQ(w->powers(), before);

    w->TabControl1->setCurrentIndex(1);
    QApplication::clipboard()->clear();
    w->copyButton->click();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Frequency\t0\t"));
    EXPECT_TRUE(w->close());
}

TEST_F(StftWindowTest, StopKeepsThePreviousPowersAndImage) {
    // The powers and their image are made on the pool while the window
    // answers: Stop at its first answer ends the run and leaves what was
    // shown.
    fill(4, sine(3000, 8.0));
    form->currentSheet().selectRange(4, 3, 4, 3002);
    auto* w = openform<TstftForm>(form.get());
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->powers(), nullptr);
    const auto* before = w->powers();
    const auto image = w->PaintBox1->grc()->grobjects.at(0).matrix;
    w->winCombo->setCurrentIndex(7);  // Multitaper 5: the slowest
    w->winsizeCombo->setCurrentIndex(5);
    EXPECT_TRUE(test::stoppedatfirstpoint(w, [w] { w->computeButton->click(); }));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->powers(), before);
    EXPECT_EQ(w->windowsize(), 32);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.at(0).matrix, image);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_TRUE(w->close());
}

TEST_F(StftWindowTest, Refusals) {
    auto* w = openform<TstftForm>(form.get());
    fill(4, sine(31, 8));
    form->currentSheet().selectRange(4, 3, 4, 33);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 32 values must be given"}));
    dialogs().clear();
    fill(5, sine(40, 8));
    form->currentSheet().selectRange(4, 3, 5, 42);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"One column must be selected"}));
    dialogs().clear();
    std::vector<double> line(40);
    for (int i = 0; i < 40; ++i) line[static_cast<std::size_t>(i)] = 0.1 + 0.3 * i;
    fill(6, line);
    form->currentSheet().selectRange(6, 3, 6, 42);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"The values lie on a straight line"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->data(), nullptr);
}
