/*
 * Smooths one series with a choice of seven methods and shows the result as a curve and a list.
 * smoothseries is the entry to the numerical part: most methods reduce to windowmean with
 * different weights, savgol supplies the polynomial weights, and nonlocalmeans works on the whole
 * series at once. In the window, execute loads vec and sets the options, compute turns vec into
 * vecout, and columnsplot and fillgrid show vecout. Changing an option recomputes from vec, so
 * smoothing is not applied on top of earlier smoothing.
 */
#include "analyses/timeseries/smoothUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "analyses/timeseries/lagplot.h"
#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/linsolve.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

void savgol(TarrayD& c, int np, int nl, int nr, int ld, int m) {
    // Builds the normal equations of a polynomial fit to the window offsets: the entry for powers
    // p and q is the sum of k^(p + q) over k = -nl..nr. The window needs more than m points, or
    // the matrix is singular.
    TarrayDD a(static_cast<std::size_t>(m) + 2, static_cast<std::size_t>(m) + 2, 0.0);
    for (int ipj = 0; ipj <= 2 * m; ++ipj) {
        // The centre k = 0 adds 1 to the zeroth power sum and nothing to the others, so the two
        // loops can leave it out.
        double sum = ipj == 0 ? 1.0 : 0.0;
        for (int k = 1; k <= nr; ++k) sum += std::pow(static_cast<double>(k), ipj);
        for (int k = 1; k <= nl; ++k) sum += std::pow(static_cast<double>(-k), ipj);
        // All entries with the same p + q share one sum, so an antidiagonal is filled at a time.
        // The bound keeps both indexes within 1..m + 1, and the step of 2 keeps the halves whole:
        // for m = 2 and ipj = 2 it sets (1,3), (2,2) and (3,1).
        const int mm = std::min(ipj, 2 * m - ipj);
        for (int imj = -mm; imj <= mm; imj += 2) a[1 + (ipj + imj) / 2][1 + (ipj - imj) / 2] = sum;
    }
    TarrayI indx(static_cast<std::size_t>(m) + 2);
    double d = 0;
    ludecompose(a, m + 1, indx, d);
    TarrayD b(static_cast<std::size_t>(m) + 2, 0.0);
    // A unit right-hand side picks out the coefficient of power ld; after the back substitution b
    // holds the polynomial in k that gives the weights.
    b[ld + 1] = 1;
    lubksb(a, m + 1, indx, b);
    c.setlength(static_cast<std::size_t>(np) + 1, 0.0);
    for (int k = -nl; k <= nr; ++k) {
        // Evaluates b at offset k, with fac running through k, k^2 and so on. Degree 2 over 5
        // points gives -3, 12, 17, 12, -3, each divided by 35.
        double sum = b[1], fac = 1;
        for (int mm = 1; mm <= m; ++mm) sum += b[mm + 1] * (fac *= k);
        // Wrap-around storage: for np = 5, k = 0 goes to slot 1, k = 1 to slot 5 and k = -1 to
        // slot 2.
        c[((np - k) % np) + 1] = sum;
    }
}

namespace {

// The weighted mean over the usable positions of the window i - h .. i + h.
template <class Weight>
double windowmean(const TarrayD& x, int n, int i, int h, Weight weight) {
    // Dividing by the weights actually used lets a window shrink at the ends and around gaps: with
    // h = 1 and equal weights, position 1 gets the mean of x[1] and x[2]. Callers skip positions
    // whose own value is MISSING, so the centre contributes.
    double s = 0, sw = 0;
    for (int u = -h; u <= h; ++u) {
        const int j = i + u;
        if (j < 1 || j > n || x[j] == MISSING) continue;
        const double w = weight(u);
        s += w * x[j];
        sw += w;
    }
    return s / sw;
}

// Each inner value becomes a mean of the values up to S positions away, weighted by how alike the
// patches of 2P + 1 points around them are. Working offset by offset with running sums makes the
// cost about n (2S + 1), whatever the patch size.
void nonlocalmeans(const TarrayD& x, int n, int m, int S, double lambda, TarrayD& out) {
    const int P = (m - 1) / 2;
    // Scales the patch distance by its number of points: m = 3 gives P = 1 and A = 6 lambda^2. The
    // sign of lambda has no effect, but its square must not be 0.
    const double A = 2.0 * (2 * P + 1) * lambda * lambda;
    const int h = m / 2;
    for (int i = 1; i <= n; ++i) {
        if (x[i] == MISSING) continue;
        // Positions too near an end for the patch sums get a plain moving average; for n = 10 and
        // m = 3 these are 1, 2 and 10. Inner ones start from 0 because the loops below add to
        // them.
        const bool inner = i >= P + 2 && i <= n - P;
        out[i] = inner ? 0.0 : windowmean(x, n, i, h, [](int) { return 1.0; });
    }
    std::vector<double> W(static_cast<std::size_t>(n) + 1, 0.0), R(static_cast<std::size_t>(n) + 1, 0.0);
    for (int z = -S; z <= S; ++z) {
        // R is rebuilt for each offset z as the running sum of squared differences between the
        // series and its shifted self. Pairs that are missing or off the end add 0, so they do not
        // count as a difference.
        for (int k = 1; k <= n; ++k) {
            const int kz = k + z;
            double r = 0;
            if (kz >= 1 && kz <= n && x[k] != MISSING && x[kz] != MISSING) r = (x[k] - x[kz]) * (x[k] - x[kz]);
            R[static_cast<std::size_t>(k)] = R[static_cast<std::size_t>(k - 1)] + r;
        }
        for (int i = P + 2; i <= n - P; ++i) {
            if (x[i] == MISSING) continue;
            // The distance between the patches around i and i + z, from one subtraction. Identical
            // patches give D = 0 and weight 1; D = A gives e^-1, about 0.37.
            const double D = R[static_cast<std::size_t>(i + P)] - R[static_cast<std::size_t>(i - P - 1)];
            const double w = std::exp(-D / A);
            const int iz = i + z;
            if (iz >= 1 && iz <= n && x[iz] != MISSING) {
                out[i] += w * x[iz];
                W[static_cast<std::size_t>(i)] += w;
            }
        }
    }
    // Offset z = 0 compares a patch with itself and contributes weight 1, so W is not 0 here; the
    // tiny constant does not alter the quotient.
    for (int i = P + 2; i <= n - P; ++i)
        if (x[i] != MISSING) out[i] /= W[static_cast<std::size_t>(i)] + 1e-40;
}

}  // namespace

// The output starts as MISSING and the methods write only where x has a value, so gaps stay in
// place.
TarrayD smoothseries(const TarrayD& x, int n, const SmoothOptions& o) {
    TarrayD out(static_cast<std::size_t>(n) + 1, MISSING);
    const int m = o.points, h = m / 2;
    switch (o.smoother) {
        case Smoother::MovingAverage:
            for (int i = 1; i <= n; ++i)
                if (x[i] != MISSING) out[i] = windowmean(x, n, i, h, [](int) { return 1.0; });
            break;
        case Smoother::Gaussian: {
            // Ties the kernel's width to the window: 3 points give h = 1 and sigma = 0.4, so a
            // direct neighbour weighs exp(-3.125), about 0.044, against 1 for the centre.
            const double sigma = (h + 1) / 5.0;
            for (int i = 1; i <= n; ++i)
                if (x[i] != MISSING)
                    out[i] = windowmean(x, n, i, h, [sigma](int u) { return std::exp(-u * u / (2 * sigma * sigma)); });
            break;
        }
        case Smoother::MovingMedian: {
            TarrayD buf;
            for (int i = 1; i <= n; ++i) {
                if (x[i] == MISSING) continue;
                // Drops the previous window but keeps the unused slot 0, so the pushed values
                // start at index 1.
                buf.setlength(1);
                for (int j = std::max(1, i - h); j <= std::min(n, i + h); ++j)
                    if (x[j] != MISSING) buf.storage().push_back(x[j]);
                out[i] = medianvec(buf);
            }
            break;
        }
        case Smoother::AR1: {
            bool started = false;
            double y = 0;
            for (int i = 1; i <= n; ++i) {
                if (x[i] == MISSING) continue;
                // The first usable value starts the recursion, and gaps leave y as it was. With
                // alpha = 0.5 the series 2, 4, 8 becomes 2, 3, 5.5.
                y = started ? o.alpha * y + (1 - o.alpha) * x[i] : x[i];
                started = true;
                out[i] = y;
            }
            break;
        }
        case Smoother::SavitzkyGolay2:
        case Smoother::SavitzkyGolay4: {
            const int d = o.smoother == Smoother::SavitzkyGolay2 ? 2 : 4;
            // A polynomial of degree d needs d + 1 points, so degree 4 uses at least 5 even when 3
            // are asked for.
            const int N = std::max(m, d + 1), hh = N / 2;
            TarrayD c;
            // For an even N the window spans N + 1 offsets and the two outermost share one slot.
            // That works because the weights of a symmetric window with derivative 0 are the same
            // on both sides.
            savgol(c, N, hh, hh, 0, d);
            // Near the ends and gaps the weights are rescaled to sum to 1; the polynomial is not
            // fitted anew to the shortened window.
            for (int i = 1; i <= n; ++i)
                if (x[i] != MISSING)
                    out[i] = windowmean(x, n, i, hh, [&](int u) { return u > 0 ? c[N - u + 1] : c[1 - u]; });
            break;
        }
        case Smoother::NonLocalMeans: nonlocalmeans(x, n, m, o.search, o.lambda, out); break;
    }
    return out;
}

// ---- Window half -------------------------------------------------------------------

namespace {

// A typed number with the decimal mark of the settings.
bool readlambda(const QString& text, double& v) {
    // Settings 1 and 2 force a point or a comma; otherwise, or without a main form, the locale
    // decides.
    const int sep = mainForm ? mainForm->decimalsep : 0;
    const char mark = sep == 1 ? '.' : sep == 2 ? ',' : localeDecimalSeparator();
    return parseNumber(text.trimmed().toStdString(), mark, v);
}

}  // namespace


TsmoothForm::TsmoothForm(QWidget* owner)
    : TtimeseriesForm(owner, "Simple smoothers", "smooth.html", QSize(541, 409)) {
    setObjectName("smoothForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(381, 345), "PaintBox1", &panel);
    // The order of the entries must match the Smoother enum, because compute casts the index to
    // it.
    filtertypeCombo = addcombo(panel, "Smoother",
                               {"Moving average", "Gaussian", "Moving median", "AR1 (exponential)",
                                "Savitzky-Golay 2", "Savitzky-Golay 4", "Non-local means"},
                               0, "filtertypeCombo");
    avnSpin = addspin(panel, "Points:", 3, 1000000, 3, "avnSpin");
    avnSpin->setSingleStep(2);
    searchSpin = addspin(panel, "Search:", 3, 1000000, 7, "searchSpin");
    searchSpin->setSingleStep(2);
    // Typed values act when editing ends.
    avnSpin->setKeyboardTracking(false);
    searchSpin->setKeyboardTracking(false);
    panel->addWidget(new QLabel("Alpha:"));
    alphaSpin = named(new QDoubleSpinBox, "alphaSpin");
    alphaSpin->setRange(0, 0.99);
    alphaSpin->setSingleStep(0.01);
    alphaSpin->setValue(0.5);
    alphaSpin->setKeyboardTracking(false);
    panel->addWidget(alphaSpin);
    lambdaEdit = addedit(panel, "Lambda:", "1", "lambdaEdit");
    origCheck = addcheck(panel, "Plot original values", "origCheck", false);
    flipCheck = addcheck(panel, "Flip axes", "flipCheck", false);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->setcaptions(false);
    // Connected last, so the start values set above trigger no computation. The two check boxes
    // only redraw, as they do not affect the smoothed values.
    connect(filtertypeCombo, &QComboBox::currentIndexChanged, this, &TsmoothForm::compute);
    connect(avnSpin, &QSpinBox::valueChanged, this, &TsmoothForm::compute);
    connect(searchSpin, &QSpinBox::valueChanged, this, &TsmoothForm::compute);
    connect(alphaSpin, &QDoubleSpinBox::valueChanged, this, &TsmoothForm::compute);
    oneditdone(lambdaEdit, [this] { lambdaEditChange(); });
    connect(origCheck, &QCheckBox::toggled, this, &TsmoothForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TsmoothForm::columnsplot);
}

void TsmoothForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    const QString refusal = rowseries(*fresh, 3, vec, ndata);
    if (!refusal.isEmpty()) return refuse(fresh, refusal);
    // Values whose spread overflows leave every smoother (and the default
    // lambda, a tenth of the range) without a finite result.
    if (const char* r = squaresrefusal(vec, ndata); r && QString(r) == tooLargeMessage)
        return refuse(fresh, tooLargeMessage);
    vecout = vec;
    double lo = 0, hi = 0;
    bool any = false;
    for (int i = 1; i <= ndata; ++i)
        if (vec[i] != MISSING) {
            // The first usable value sets both limits, so the initial zeros do not enter the
            // range.
            lo = any ? std::min(lo, vec[i]) : vec[i];
            hi = any ? std::max(hi, vec[i]) : vec[i];
            any = true;
        }
    adoptcolumns(std::move(fresh));
    {
        // The options take their start values without a computation each.
        const QSignalBlocker a(avnSpin), b(alphaSpin);
        // Limits the window to half the series, at most 500 points and at least 3: 100 values
        // allow 50, 5 values allow 3. The maximum is set before the value so that the value is
        // fitted to the new range.
        avnSpin->setMaximum(std::max(3, ndata <= 1000 ? ndata / 2 : 500));
        avnSpin->setValue(1);
        alphaSpin->setValue(0.5);
    }
    // The default is read back from its rounded text, so the lambda used equals the one displayed.
    // A constant series gives 0, which is not taken over: lambda_ keeps its last value.
    const QString lambda = mainForm->myfloat((hi - lo) * 0.1, 3, 2);
    lambdaEdit->setText(lambda);
    double v = 0;
    if (readlambda(lambda, v) && v != 0) lambda_ = v;
    compute();
    show();
}

void TsmoothForm::lambdaEditChange() {
    // Unreadable input leaves lambda_ and the shown curve as they were.
    double v = 0;
    // Lambda 0 would divide every patch distance by zero.
    if (!readlambda(lambdaEdit->text(), v) || v == 0) return showError("Illegal value for lambda");
    lambda_ = v;
    compute();
}

void TsmoothForm::compute() {
    const int type = filtertypeCombo->currentIndex();
    const bool ar1 = type == 3, nlm = type == 6;
    // Options the chosen method does not use are disabled, even when no series is loaded yet and
    // the function returns below.
    avnSpin->setEnabled(!ar1);
    alphaSpin->setEnabled(ar1);
    searchSpin->setEnabled(nlm);
    lambdaEdit->setEnabled(nlm);
    if (ndata < 3) return;
    SmoothOptions o;
    o.smoother = static_cast<Smoother>(type);
    o.points = avnSpin->value();
    o.search = searchSpin->value();
    o.alpha = alphaSpin->value();
    o.lambda = lambda_;
    // vecout must be replaced before the plot and the grid, which both read it.
    vecout = smoothseries(vec, ndata, o);
    columnsplot();
    fillgrid();
}

void TsmoothForm::columnsplot() {
    if (ndata < 3) return;
    // A new graph every time: the preferences start afresh on each plot.
    PaintBox1->releasegraph();
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); });
    g.axes = true;
    setscale(g);
    const bool flip = flipCheck->isChecked();
    // The series is drawn against its row number; flipped, it stands along
    // the vertical axis and its values along the horizontal one.
    g.xlabeltext = "i";
    g.ylabeltext = seriesname();
    if (flip) std::swap(g.xlabeltext, g.ylabeltext);
    // The original goes first so that the smoothed curve is drawn over it.
    if (origCheck->isChecked()) plotlines(g, vec, 1, 0xFF000000u, dashstyle::Solid, flip, -1.0);
    plotlines(g, vecout, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1.0);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

void TsmoothForm::fillgrid() {
    // A list of numbers without a header row or column. The grid keeps its
    // own copy: the next smoothing replaces vecout.
    auto shown = std::make_shared<const TarrayD>(vecout);
    // The cell function shares ownership of the copy, which therefore lives as long as the grid
    // keeps the function.
    TMSFNCGrid1->setcells(1, ndata, [shown](int, int row) -> QString {
        // Grid rows count from 0, the series from 1.
        const double v = (*shown)[static_cast<std::size_t>(row) + 1];
        return v == MISSING ? QStringLiteral("?") : mainForm->myfloat(v, 5, 2);
    });
}

}  // namespace stelk
