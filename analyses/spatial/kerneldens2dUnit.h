// The density of points per unit area on a regular grid of nodes over a
// square around the points, by one of four kernels of a given radius,
// computed in the background and shown as a colour map with optional
// contours, points, labels and group hulls.
#pragma once

#include <functional>

#include "analyses/spatial/pointpatternFrame.h"

class QComboBox;
class QSpinBox;

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

// The kernels, in the order of the "Kernel function" box.
enum class DensityKernel { Gaussian = 0, Paraboloid = 1, Triangular = 2, Uniform = 3 };

struct KernelInput {
    TarrayD x, y;  // the points, 1..n
    int n = 0;
    double minx = 0, maxx = 0, miny = 0, maxy = 0;  // the square of the grid
    double radius = 1;
    DensityKernel kernel = DensityKernel::Gaussian;
};

// grid[i][j] (i = 1..M rows from the top edge, j = 1..N columns from the
// left; grid resized to (M + 1) x (N + 1)): the sum over the points of the
// kernel at the node, divided by pi r^2. With q the squared distance:
// Gaussian exp(-q / 2r^2); Paraboloid 1.5 (1 - q/r^2), Triangular
// 2 (1 - sqrt(q/r^2)) and Uniform 1, each for q < r^2 only. progress is
// called before every row: with Trunc(i 100 / M) when i is a multiple of 20,
// else with -1. The Gaussian sum is evaluated as the product of its x and
// y factors (one exponential per point and column or row instead of per
// point and node); the cut-off kernels visit only the points within r of
// the node's column.
void kerneldens(const KernelInput& in, TarrayDD& grid, int M, int N, const std::function<void(int)>& progress = {});

// The square around the points: centred on their bounding box, side 1.05
// times its longer extent.
void boundgridding(const TarrayD& x, const TarrayD& y, double& minx, double& maxx, double& miny, double& maxy);

// ---- Window half -------------------------------------------------------------------

class Tkerneldens2dForm : public TpointpatternForm {
    Q_OBJECT
public:
    explicit Tkerneldens2dForm(QWidget* owner);
    void execute();
    void computeButtonClick();
    void columnsplot();
    void filltable();

    QComboBox* functionCombo = nullptr;
    QLineEdit* radiusEdit = nullptr;
    QSpinBox* columnNumberBox = nullptr;
    QSpinBox* rowNumberBox = nullptr;
    QCheckBox* dataCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* convexhullCheck = nullptr;
    QCheckBox* contourCheck = nullptr;
    QCheckBox* cropCheck = nullptr;

    // A grid for the current data exists.
    bool computed = false;
    double minx = 0, maxx = 0, miny = 0, maxy = 0;
    double radius = 0;
    TarrayD convexx, convexy;
    TarrayDD grid;
    int M = 0, Ncols = 0;  // rows and columns of grid
};

}  // namespace stelk
