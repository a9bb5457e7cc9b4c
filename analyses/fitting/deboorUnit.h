// The smoothing spline window: a cubic smoothing spline of y against x with
// optional standard errors, values at given x, a smoothing factor chosen by
// leave-one-out cross-validation, and parametric bootstrap 95 % limits.
#pragma once

#include <memory>

#include "analyses/fitting/deboorCompute.h"
#include "forms/curvefitForm.h"
#include "graph/grcontext.h"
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
    // Draws again for the options on view (the option boxes call it).
    void redraw();
    void fillgrid();

    std::unique_ptr<Tcolumns> columns;
    // The rows' names, symbols and colours by position in column 1.
    QStringList pointnames, pointsymbols;
    TarrayCol pointcolours;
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

private:
    // What the data marks (points, labels, error bars) are drawn with.
    struct Tmarkoptions {
        bool flip = false, points = false, labels = false, errorbars = false;
        bool operator==(const Tmarkoptions&) const = default;
    };
    Tmarkoptions markoptions() const;
    // What the data marks are made from: columns 1 and 2 by position with
    // their rows' names, symbols and colours, and the points with their
    // errors.
    struct Tmarkdata {
        const TarrayD &cx, &cy;
        const QStringList &names, &symbols;
        const TarrayCol& colours;
        const TarrayD &x, &y, &dy, &dy2, &dx1, &dx2;
        int npoints, ncols;
    };
    Tmarkdata markdata() const;
    // Adds the data marks to g; touches no control, so that the pool can
    // make them while the window answers.
    static void addmarks(grcontext& g, const Tmarkoptions& o, const Tmarkdata& d);
    // What the tables are made from: the points with their fitted values
    // and rows, the given x with theirs, and the bootstrap limits (null:
    // none).
    struct Ttablesource {
        const TarrayD &x, &y, &expy, &dy, &rows;
        const QStringList& names;
        int ncols;
        const TarrayD &interpx, &interpy, &diff;
        int ninterp;
        const SplineBootResult* boot;
    };
    struct Ttables;
    // A copy of what the tables show, so that the pool can make it.
    static std::shared_ptr<const Ttables> maketables(const Ttablesource& s);
    void showtables(const std::shared_ptr<const Ttables>& t);
    // The marks made on the pool for the options they name, until a plot
    // takes them.
    struct Tmarks {
        Tmarkoptions options;
        grobjectlist objects;
    };
    std::unique_ptr<Tmarks> marks_;
    Tmarkoptions drawn_;  // the options of the graph on view
    // Beyond this many points the marks are made on the pool.
    static constexpr int busymarks = 20000;
};

}  // namespace stelk
