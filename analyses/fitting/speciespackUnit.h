// The species packing window: a Gaussian response curve of abundance along
// an environmental gradient, fitted to each taxon by Levenberg-Marquardt
// (ter Braak & Looman, Vegetatio 65 (1986) 3): the optimum, the tolerance,
// the maximum and the R^2 of each fit, plotted all together or one taxon
// with its observed abundances.
#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace stelk {

class grpaintbox;

struct GaussianFit {
    double a = 0;  // maximum (peak height)
    double u = 1;  // optimum
    double t = 1;  // tolerance (reported without its sign)
    double r2 = MISSING;  // R^2; MISSING when the abundances do not vary
    bool fitted = false;     // the minimiser ran
    bool converged = true;   // the minimiser met a convergence test
};

// The Gaussian y = a exp(-(x - u)^2 / (2 t^2)) for the K pairs (x, y) of one
// taxon, started from the largest abundance, the abundance-weighted mean of
// the gradient and the spread of the gradient where the taxon is present.
// No pair or no positive abundance: absent (a 0, u 1, t 1); a taxon present
// at a single gradient value keeps its start values with a tolerance of one
// hundredth of the gradient's range [minx, maxx].
GaussianFit fitgaussian(const TarrayD& x, const TarrayD& y, int K, double minx, double maxx);

// The fits of every taxon of a block: gradient in column 1, taxa in
// columns 2..; rows with a missing gradient or abundance are left out of
// that taxon's fit. minx, maxx receive the range of the present gradient.
// progress(percent) comes between stretches of taxa, whose fits run on all
// cores (it may stop the work by throwing).
std::vector<GaussianFit> speciespack(const TarrayDD& arr, int rows, int taxa, double& minx, double& maxx,
                                     const std::function<void(int)>& progress = {});

class TspeciespackForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TspeciespackForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* taxaCombo = nullptr;
    QCheckBox* flipCheck = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void columnsplot();
    void filltable();

    const std::vector<GaussianFit>& fits() const { return fits_; }

private:
    // The fits of a finished run on fresh replace those shown.
    void showfits(TmyarrayP fresh, std::vector<GaussianFit> fits, double lowest, double highest);
    std::vector<GaussianFit> fits_;
    double minx = 0, maxx = 0;
    bool computed = false;
};

}  // namespace stelk
