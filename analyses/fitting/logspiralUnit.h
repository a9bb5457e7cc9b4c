// The spiral fit window: a logarithmic spiral r = a exp(b theta) or an
// Archimedean spiral r = a + b theta fitted to points given in order along
// it. The centre is found by the downhill simplex method (Nelder & Mead,
// Computer J. 7 (1965) 308; Press et al., Numerical Recipes, 2nd ed., 10.4)
// over the plane; for each trial centre a and b follow from a straight-line
// fit in polar coordinates and the root mean square of the radial
// residuals is minimised.
#pragma once

#include <functional>

#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace stelk {

class grpaintbox;

enum class SpiralType { Logarithmic = 1, Archimedes = 2 };

struct SpiralFit {
    SpiralType type = SpiralType::Logarithmic;
    double a = 0, b = 0;        // the spiral's parameters
    double xfit = 0, yfit = 0;  // its centre
    double rms = 0;             // root mean square radial residual
    double thmin = 0, thmax = 0;  // range of the unwrapped angles about the centre
};

// Makes the angles continuous in order (steps of more than pi turned back
// by whole turns).
void unwrap(TarrayD& t, int n);
// The fit at one centre: a, b and the root mean square residual; +inf when
// the centre lies on a point of a logarithmic spiral (no logarithm of 0) or
// the angles do not spread.
double evalspiral(const TarrayD& x, const TarrayD& y, int n, SpiralType type, double x0, double y0, double& a,
                  double& b);
// The start simplex about the centre estimate (xc, yc): steps of a tenth of
// each coordinate, or of the points' extent in it when the coordinate is
// (nearly) 0.
void simplexstart(double xc, double yc, double xextent, double yextent, double p[3][2]);
// The start centre from the local radii of curvature (the centroid for
// nearly straight data), the simplex search and the final fit. Each trial
// centre costs a pass over the n points; progress(-1) is called at a steady
// pace (Tworkticker), where a stop request ends the search.
SpiralFit fitspiral(const TarrayD& x, const TarrayD& y, int n, SpiralType type,
                    const std::function<void(int)>& progress = {});

class TlogspiralForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TlogspiralForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* logRadioButton = nullptr;
    QRadioButton* archimedesRadioButton = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* extraCheck = nullptr;
    QLabel* wLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    TreportView* stat_HTMLText = nullptr;

    // Fits the spiral of the chosen type; a stopped fit leaves the fit on
    // show and puts the type back to it.
    void compute();
    void columnsplot();
    void setlabels();

    const SpiralFit& fit() const { return fit_; }

private:
    // The fit of x, y[1..n] through runbusy; false when it was stopped.
    bool runfit(const TarrayD& x, const TarrayD& y, int n, SpiralType type, SpiralFit& fit);

    TarrayD vecx, vecy;
    int N = 0;
    SpiralFit fit_;
    bool computed = false;
};

}  // namespace stelk
