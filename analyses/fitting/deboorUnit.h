// The smoothing spline window: a cubic smoothing spline of y against x with
// optional standard errors, values at given x, a smoothing factor chosen by
// leave-one-out cross-validation, and parametric bootstrap 95 % limits.
#pragma once

#include <memory>

#include "analyses/fitting/deboorCompute.h"
#include "forms/curvefitForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLineEdit;

namespace stelk {

class TvirtualGrid;
struct Tcolumns;

class TdeboorForm : public TcurvefitForm {
    Q_OBJECT
public:
    explicit TdeboorForm(QWidget* owner);
    ~TdeboorForm() override;

    // The given points: one row each, formatted as they are shown.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    // The values at the given x (and their bootstrap limits).
    TvirtualGrid* TMSFNCGrid2 = nullptr;
    QLineEdit* smoothEdit = nullptr;
    QPushButton* computeButton = nullptr;
    QCheckBox* monotoneCheck = nullptr;
    QPushButton* crossvalButton = nullptr;
    QPushButton* bootstrapButton = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* pointsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* reverseCheck = nullptr;
    QCheckBox* errorbarCheck = nullptr;
    QCheckBox* confCheck = nullptr;

    void execute();
    void compute();
    // Optimize smoothing: the factor of the least cross-validation error.
    // Stopped, it leaves the factor and the fit as they were.
    void optimize();
    // The bootstrap limits; false when it was stopped (the previous limits
    // stay).
    bool bootstrap();
    void columnsplot() override;
    void fillgrid();

    std::unique_ptr<Tcolumns> columns;
    int ncols = 0, npoints = 0, npointsred = 0, ninterp = 0;
    TarrayD x, y, dy, expy, dx1, dx2, dy2, rows;  // rows: each point's row in column 1's range
    TarrayD xred, yred, dyred, indred;
    TarrayD interpx, interpy, diff;
    SplineCurve spline;
    SplineBootResult boot;
    double smoothSF = 1;
    Tgasdev gauss;
    bool haveboot = false;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
