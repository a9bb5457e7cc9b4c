#include "analyses/spatial/kerneldens2dUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/graphFrame.h"
#include "graph/grbuilders.h"
#include "graph/grcontour.h"
#include "graph/grgroups.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/geometry.h"
#include "numlib/linefit.h"
#include "numlib/cpustate.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

// The Gaussian's column factors are kept for all points while they take at
// most this many doubles (80 MB); beyond it every node is summed directly.
constexpr double factorlimit = 1e7;

// Sums a cut-off kernel k(q / r^2) over the points within r of each node.
template <class Kernel>
void cutoffgrid(const KernelInput& in, TarrayDD& grid, int M, int N, const std::function<void(int)>& progress,
                Kernel kernel) {
    const double r2 = in.radius * in.radius;
    // The points ordered by x, so that each column visits only the points
    // whose x lies within r of it.
    std::vector<int> order(static_cast<std::size_t>(in.n));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return in.x[a] < in.x[b]; });
    std::vector<double> xs(order.size()), ys(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        xs[k] = in.x[order[k]];
        ys[k] = in.y[order[k]];
    }
    std::vector<double> nodex(static_cast<std::size_t>(N) + 1);
    std::vector<std::size_t> from(nodex.size()), to(nodex.size());
    for (int j = 1; j <= N; ++j) {
        const double x = in.minx + (j - 1) * (in.maxx - in.minx) / (N - 1);
        nodex[static_cast<std::size_t>(j)] = x;
        from[static_cast<std::size_t>(j)] =
            static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), x - in.radius) - xs.begin());
        to[static_cast<std::size_t>(j)] =
            static_cast<std::size_t>(std::upper_bound(xs.begin(), xs.end(), x + in.radius) - xs.begin());
    }
    const double norm = in.radius * pi * in.radius;
    for (int i = 1; i <= M; ++i) {
        if (progress) progress(i % 20 == 0 ? static_cast<int>(i * 100.0 / M) : -1);
        const double y = in.miny + (M - i) * (in.maxy - in.miny) / (M - 1);
        for (int j = 1; j <= N; ++j) {
            const double x = nodex[static_cast<std::size_t>(j)];
            double sum = 0.0;
            for (std::size_t k = from[static_cast<std::size_t>(j)]; k < to[static_cast<std::size_t>(j)]; ++k) {
                const double dx = x - xs[k], dy = y - ys[k];
                const double q = dx * dx + dy * dy;
                if (q < r2) sum += kernel(q / r2);
            }
            grid[i][j] = sum / norm;
        }
    }
}

void gaussiangrid(const KernelInput& in, TarrayDD& grid, int M, int N, const std::function<void(int)>& progress) {
    const double s2 = 2.0 * in.radius * in.radius;
    const double norm = in.radius * pi * in.radius;
    const auto n = static_cast<std::size_t>(in.n);
    std::vector<double> nodex(static_cast<std::size_t>(N) + 1);
    for (int j = 1; j <= N; ++j) nodex[static_cast<std::size_t>(j)] = in.minx + (j - 1) * (in.maxx - in.minx) / (N - 1);
    // exp(-(dx^2 + dy^2) / 2r^2) = exp(-dx^2 / 2r^2) exp(-dy^2 / 2r^2).
    const bool factored = static_cast<double>(N) * static_cast<double>(n) <= factorlimit;
    std::vector<double> ex(factored ? static_cast<std::size_t>(N) * n : 0), ey(n);
    if (factored)
        for (int j = 1; j <= N; ++j)
            for (std::size_t k = 0; k < n; ++k) {
                const double dx = nodex[static_cast<std::size_t>(j)] - in.x[static_cast<int>(k) + 1];
                ex[static_cast<std::size_t>(j - 1) * n + k] = std::exp(-dx * dx / s2);
            }
    for (int i = 1; i <= M; ++i) {
        if (progress) progress(i % 20 == 0 ? static_cast<int>(i * 100.0 / M) : -1);
        const double y = in.miny + (M - i) * (in.maxy - in.miny) / (M - 1);
        for (std::size_t k = 0; k < n; ++k) {
            const double dy = y - in.y[static_cast<int>(k) + 1];
            ey[k] = std::exp(-dy * dy / s2);
        }
        for (int j = 1; j <= N; ++j) {
            double sum = 0.0;
            if (factored) {
                const double* row = ex.data() + static_cast<std::size_t>(j - 1) * n;
                for (std::size_t k = 0; k < n; ++k) sum += row[k] * ey[k];
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    const double dx = nodex[static_cast<std::size_t>(j)] - in.x[static_cast<int>(k) + 1];
                    const double dy = y - in.y[static_cast<int>(k) + 1];
                    sum += std::exp(-(dx * dx + dy * dy) / s2);
                }
            }
            grid[i][j] = sum / norm;
        }
    }
}

}  // namespace

// ---- Compute half ---------------------------------------------------------------

void kerneldens(const KernelInput& in, TarrayDD& grid, int M, int N, const std::function<void(int)>& progress) {
    cleanvectorstate();
    grid = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    switch (in.kernel) {
        case DensityKernel::Gaussian:
            gaussiangrid(in, grid, M, N, progress);
            break;
        case DensityKernel::Paraboloid:
            cutoffgrid(in, grid, M, N, progress, [](double t) { return 1.5 * (1.0 - t); });
            break;
        case DensityKernel::Triangular:
            cutoffgrid(in, grid, M, N, progress, [](double t) { return 2.0 * (1.0 - std::sqrt(t)); });
            break;
        case DensityKernel::Uniform:
            cutoffgrid(in, grid, M, N, progress, [](double) { return 1.0; });
            break;
    }
}

void boundgridding(const TarrayD& x, const TarrayD& y, double& minx, double& maxx, double& miny, double& maxy) {
    const auto [x0, x1] = std::minmax_element(x.storage().begin() + 1, x.storage().end());
    const auto [y0, y1] = std::minmax_element(y.storage().begin() + 1, y.storage().end());
    const double s = std::max(1.05 * (*x1 - *x0), 1.05 * (*y1 - *y0));
    const double cx = (*x0 + *x1) / 2, cy = (*y0 + *y1) / 2;
    minx = cx - s / 2;
    maxx = cx + s / 2;
    miny = cy - s / 2;
    maxy = cy + s / 2;
}

// ---- Window half -------------------------------------------------------------------

Tkerneldens2dForm::Tkerneldens2dForm(QWidget* owner)
    : TpointpatternForm(owner, "Kernel density map", "kerneldens2d.html", QSize(459, 414), 90) {
    setObjectName("kerneldens2dForm");
    functionCombo =
        addpanelcombo(panel, "Kernel function", "functionCombo", {"Gaussian", "Paraboloid", "Triangular", "Uniform"});
    radiusEdit = addpaneledit(panel, "Radius:", "radiusEdit", QString());
    auto number = [&](QSpinBox*& box, const char* caption, const char* name) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(caption));
        box = new QSpinBox;
        box->setObjectName(name);
        box->setRange(10, 1000);
        box->setValue(100);
        line->addWidget(box, 1);
        panel->addLayout(line);
    };
    number(columnNumberBox, "Columns:", "columnNumberBox");
    number(rowNumberBox, "Rows:", "rowNumberBox");
    addcomputebutton([this] { computeButtonClick(); });
    dataCheck = addpanelcheck(panel, "Data points", "dataCheck");
    labelsCheck = addpanelcheck(panel, "Labels", "labelsCheck");
    convexhullCheck = addpanelcheck(panel, "Convex hulls", "convexhullCheck");
    contourCheck = addpanelcheck(panel, "Contours", "contourCheck");
    cropCheck = addpanelcheck(panel, "Crop to points", "cropCheck");
    endpanel();
    for (QCheckBox* c : {dataCheck, labelsCheck, convexhullCheck, contourCheck, cropCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
}

void Tkerneldens2dForm::execute() {
    computed = false;
    if (processing) return;
    if (!takepoints(false)) return;
    PaintBox1->bitmap().fill(colWhite);
    PaintBox1->update();
    const auto [x0, x1] = std::minmax_element(vec1.storage().begin() + 1, vec1.storage().end());
    radius = (*x1 - *x0) / 20;
    radiusEdit->setText(mainForm->myfloat(radius, 4, 2));
    boundgridding(vec1, vec2, minx, maxx, miny, maxy);
    convexhull(vec1, vec2, convexx, convexy);
    show();
}

void Tkerneldens2dForm::computeButtonClick() {
    if (processing || N < 1) return;
    const int m = rowNumberBox->value(), n = columnNumberBox->value();
    // The radius is checked before anything changes, so that a refused
    // Compute leaves the grid and the map as they were.
    double r = 0;
    if (!parseNumber(radiusEdit->text().trimmed().toStdString(), r) || !(r > 0)) {
        showError("Invalid value for radius");
        return;
    }
    radius = r;
    KernelInput in;
    in.x = vec1;
    in.y = vec2;
    in.n = N;
    in.minx = minx;
    in.maxx = maxx;
    in.miny = miny;
    in.maxy = maxy;
    in.radius = radius;
    in.kernel = static_cast<DensityKernel>(functionCombo->currentIndex());
    auto out = std::make_shared<TarrayDD>();
    startwork([in = std::move(in), out, m, n](const Progress& progress) { kerneldens(in, *out, m, n, progress); },
              [this, out, m, n] {
                  grid = std::move(*out);
                  M = m;
                  Ncols = n;
                  computed = true;
                  columnsplot();
                  filltable();
              });
}

void Tkerneldens2dForm::columnsplot() {
    if (!computed || processing) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    g.xlabels = false;

    TarrayDD display = grid;
    double lo = grid[1][1], hi = grid[1][1];
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= Ncols; ++j) {
            lo = std::min(lo, grid[i][j]);
            hi = std::max(hi, grid[i][j]);
        }
    const bool crop = cropCheck->isChecked();
    if (crop)
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= Ncols; ++j) {
                const double u = minx + (maxx - minx) * (j - 1 + 0.5) / Ncols;
                const double v = miny + (maxy - miny) * (M - i + 0.5) / M;
                if (!pointinpolygon(u, v, convexx, convexy)) display[i][j] = MISSING;
            }
    if (contourCheck->isChecked())
        plotcontours(g, grid, minx, miny, maxx, maxy, crop, convexx, convexy, 10, MISSING, MISSING,
                     g.colorscheme == 0 ? colBlack : 0xFF0000FFu);
    addmatrix(g, display, minx, miny, maxx, maxy, 0, 0, true);
    g.colorscale = true;
    g.colorscalemin = lo;
    g.colorscalemax = hi;
    g.colorscaletitle = "Density";
    if (dataCheck->isChecked()) plotxy(g, vec1, vec2, g.colorscheme == 1 ? 0xFFFF0000u : colBlack, false);
    // Names, groups and colours of each point's own sheet row.
    const QStringList rownames = qlist(columns->rownames);
    QStringList names;
    TarrayI groups(static_cast<std::size_t>(N) + 1);
    TarrayCol colours(static_cast<std::size_t>(N) + 1);
    for (int k = 1; k <= N; ++k) {
        const int row = rows[k];
        names << (row >= 1 && row <= rownames.size() ? rownames[row - 1] : QString());
        groups[k] = row > 0 ? columns->group1nums[row] : MISSING_INT;
        colours[k] = row > 0 ? columns->rowcolors[row] : colBlack;
    }
    plotlabels(g, vec1, vec2, g.colorscheme == 0 ? colBlack : 0xFFFF0000u, names, labelsCheck->isChecked(), false);
    if (convexhullCheck->isChecked()) plothulls(g, vec1, vec2, groups, columns->numgroups1, colours, false);
    g.xscalestart = minx;
    g.xscaleend = maxx;
    g.yscalestart = miny;
    g.yscaleend = maxy;
    setscale(g);
    PaintBox1->endplot();
}

void Tkerneldens2dForm::filltable() {
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clear();
    setgridsize(TMSFNCGrid1, Ncols, M);
    const int dsep = mainForm->decimalsep;
    // No header row or column: every cell is a plain value.
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= Ncols; ++j)
            TMSFNCGrid1->setItem(i - 1, j - 1, new QTableWidgetItem(myfloat(grid[i][j], 6, 2, dsep)));
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
