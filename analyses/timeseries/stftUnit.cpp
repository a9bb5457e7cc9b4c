#include "analyses/timeseries/stftUnit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "analyses/timeseries/evenseries.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

const int winsizes[] = {32, 64, 128, 256, 512, 1024};

}  // namespace

TstftForm::TstftForm(QWidget* owner)
    : TevenseriesForm(owner, "Short-time Fourier transform", "stft.html", QSize(640, 480)) {
    setObjectName("stftForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(459, 414), "PaintBox1", &panel);
    winCombo = addcombo(panel, "Window",
                        {"Rectangle", "Welch", "Hanning", "Hamming", "Blackman-Harris", "Multitaper 3", "Multitaper 4",
                         "Multitaper 5"},
                        0, "winCombo");
    winsizeCombo = addcombo(panel, "Window size", {"32", "64", "128", "256", "512", "1024"}, 0, "winsizeCombo");
    finishplotpanel(panel, PaintBox1);
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(150);
    connect(computeButton, &QPushButton::clicked, this, &TstftForm::compute);
}

namespace {

// The plot's image of the powers (centres 1..N, bins 0..bins-1): the
// highest frequency in row 1, the zero frequency in the last row; log2 of
// the power relative to the largest, floored at -8. Made with the powers,
// in the busy work: for a long series it is hundreds of megabytes.
std::shared_ptr<const TarrayDD> stftimage(const TarrayDD& pw, int bins, double& lo, double& hi,
                                          const std::function<void()>& between) {
    const int N = static_cast<int>(pw.rows());
    double pmax = -2147483647.0;
    for (int c = 1; c <= N; ++c)
        for (int j = 0; j < bins; ++j) pmax = std::max(pmax, pw[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)]);
    auto made = std::make_shared<TarrayDD>(static_cast<std::size_t>(bins) + 1, static_cast<std::size_t>(N) + 1);
    TarrayDD& image = *made;
    lo = 1e300;
    hi = -1e300;
    const std::size_t istride = image.rowlength(), pstride = pw.rowlength();
    const double* src = pw.data();
    double* dst = image.data();
    // In tiles, so that neither the reading by centre nor the writing by
    // frequency runs across memory.
    constexpr int tile = 64;
    for (int c0 = 1; c0 <= N; c0 += tile) {
        if (c0 % (64 * tile) == 1) between();
        for (int j0 = 1; j0 <= bins; j0 += tile)
            for (int c = c0; c < std::min(c0 + tile, N + 1); ++c)
                for (int j = j0; j < std::min(j0 + tile, bins + 1); ++j) {
                    const double p = src[static_cast<std::size_t>(c) * pstride + static_cast<std::size_t>(j - 1)] / pmax;
                    // Below 2^-8 (zero included) the floor holds: no
                    // logarithm is needed for the many faint cells.
                    const double v = p > 0.00390625 ? std::log2(p) : -8.0;
                    dst[static_cast<std::size_t>(bins - j + 1) * istride + static_cast<std::size_t>(c)] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    }
    return made;
}

}  // namespace

void TstftForm::execute() {
    if (!takeevenseries()) return;
    show();
    compute();
}

void TstftForm::compute() {
    if (processing || npoints < 1) return;
    const int N = npoints;
    int W = winsizes[std::clamp(winsizeCombo->currentIndex(), 0, 5)];
    if (N < W) {
        showError("Window size must be <= N");
        // The previous size when it fits these data, else the smallest.
        W = winsize >= 32 && winsize <= N ? winsize : 32;
    }
    double dt = 0;
    if (!readinterval(dt)) return;

    // The options are read once, before the run.
    StftOptions opt;
    opt.W = W;
    opt.window = static_cast<StftWindow>(std::clamp(winCombo->currentIndex(), 0, 7));
    std::shared_ptr<TarrayDD> out;
    std::shared_ptr<const TarrayDD> image;
    double lo = 0, hi = 0;
    // The matrices of a long series are hundreds of megabytes, made and
    // filled on the pool while the window answers; Stop is heard between
    // rounds of centres and tiles of the image.
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            runpooled(
                [&](const std::function<void(int)>& report) {
                    out = std::make_shared<TarrayDD>(computestft(vec, N, opt, [&](int c) { report(c * 100 / N); }));
                    image = stftimage(*out, 2 * W, lo, hi, [&] { report(-1); });
                },
                progress);
        },
        {computeButton, winCombo, winsizeCombo});
    if (!done) return;
    powmatrix = std::move(out);
    image_ = std::move(image);
    imagelo_ = lo;
    imagehi_ = hi;
    winsize = W;
    interval = dt;
    columnsplot();
    fillgrid();
}

void TstftForm::columnsplot() {
    if (!powmatrix) return;
    const int N = static_cast<int>(powmatrix->rows());
    bool fresh = false;
    // The image is not rebuilt by the preferences window.
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Time";
        g.ylabeltext = "Frequency";
        g.negativey = false;
        g.colorscaletitle = "Log power";
    }
    g.colorscale = true;
    g.colorscalemin = imagelo_;
    g.colorscalemax = imagehi_;
    if (image_) addmatrix(g, image_, 0, 0, N * interval, 0.5 / interval, 0, 0, true);
    g.xscalestart = 0;
    g.xscaleend = N * interval;
    g.yscalestart = 0;
    g.yscaleend = 0.5 / interval;
    setscale(g);
    PaintBox1->endplot();
}

void TstftForm::fillgrid() {
    if (!powmatrix) return;
    const NumFormat fmt = resultformat();
    std::shared_ptr<const TarrayDD> pw = powmatrix;
    const int N = static_cast<int>(pw->rows()), bins = 2 * winsize;
    const double dt = interval, nfft = 4.0 * winsize;
    // Rows are window centres (headed by their time), columns frequency
    // bins (headed by their frequency).
    TMSFNCGrid1->setcells(bins + 1, N + 1, [pw, fmt, dt, nfft](int col, int row) -> QString {
        if (row == 0 && col == 0) return "Frequency";
        if (row == 0) return fmt((col - 1) / (nfft * dt), 5);
        if (col == 0) return fmt(row * dt, 6);
        return fmt((*pw)[static_cast<std::size_t>(row)][static_cast<std::size_t>(col - 1)], 5);
    });
}

}  // namespace stelk
