/*
 * Runs the smoothing spline window: it takes the selected columns, fits them and shows the curve,
 * the points and two tables. execute loads a selection and makes the first fit with factor 1;
 * compute refits the loaded points with smoothSF, and both optimize and bootstrap lead to it. The
 * heavy work fills local objects under runbusy, and the members change only after it has run to
 * its end. Plot marks are prepared there too and kept in marks_ with the options they were made
 * for, until columnsplot uses them. The option boxes lead to redraw, which plots again without
 * refitting.
 */
#include "analyses/fitting/deboorUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/backgroundTask.h"
#include "forms/valuerange.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grhandover.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

TdeboorForm::TdeboorForm(QWidget* owner)
    : TcurvefitForm(owner, "Smoothing spline", "smoothspline.html", QSize(561, 440), QSize(381, 345), 160, true) {
    auto* smoothRow = new QHBoxLayout;
    smoothRow->addWidget(new QLabel("Smooth:"));
    smoothEdit = named(new QLineEdit("1"), "smoothEdit");
    smoothRow->addWidget(smoothEdit);
    panel()->addLayout(smoothRow);
    computeButton = named(new QPushButton("Compute"), "computeButton");
    monotoneCheck = named(new QCheckBox("Monotone optimizatn"), "monotoneCheck");
    crossvalButton = named(new QPushButton("Optimize smoothing"), "crossvalButton");
    bootstrapButton = named(new QPushButton("Bootstrap"), "bootstrapButton");
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    pointsCheck = named(new QCheckBox("Data points"), "pointsCheck");
    pointsCheck->setChecked(true);
    flipCheck = named(new QCheckBox("Flip axes"), "flipCheck");
    reverseCheck = named(new QCheckBox("Reverse x axis"), "reverseCheck");
    errorbarCheck = named(new QCheckBox("Data error bars"), "errorbarCheck");
    confCheck = named(new QCheckBox("95% confidence"), "confCheck");
    // Stays off until bootstrap has limits to draw.
    confCheck->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{computeButton, monotoneCheck, crossvalButton, bootstrapButton,
                                                      labelsCheck, pointsCheck, flipCheck, reverseCheck,
                                                      errorbarCheck, confCheck})
        panel()->addWidget(w);
    endpanel();
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TabControl1->addTab(TMSFNCGrid1, "Given points");
    TMSFNCGrid2 = new TvirtualGrid("TMSFNCGrid2");
    TabControl1->addTab(TMSFNCGrid2, "Interpolations");

    // Text that does not parse leaves smoothSF at its last value, and the fit runs with that.
    connect(computeButton, &QPushButton::clicked, this, [this] {
        double v = 0;
        if (parseNumber(smoothEdit->text().toStdString(), localeDecimalSeparator(), v)) smoothSF = v;
        compute();
    });
    connect(crossvalButton, &QPushButton::clicked, this, &TdeboorForm::optimize);
    // bootstrap also answers true for a run that failed, so the refit is skipped only when the run
    // was stopped or could not start.
    connect(bootstrapButton, &QPushButton::clicked, this, [this] {
        if (bootstrap()) compute();
    });
    // These boxes change only the drawing. monotoneCheck is left out because just optimize reads
    // it, when it starts.
    for (QCheckBox* c : {labelsCheck, pointsCheck, flipCheck, reverseCheck, errorbarCheck, confCheck})
        connect(c, &QCheckBox::toggled, this, &TdeboorForm::redraw);
}

TdeboorForm::~TdeboorForm() = default;

// The tab order set in the constructor decides: plot first, then the given points, then the
// interpolations.
QWidget* TdeboorForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return PaintBox1;
        case 1: return TMSFNCGrid1;
        default: return TMSFNCGrid2;
    }
}

namespace {

// The spline for one factor and its values at the points and at the given x.
struct Tsplinefit {
    // expy follows the unmerged points. diff[j] is the step from given x j to j + 1, so it has one
    // entry less than interpy.
    SplineCurve spline;
    TarrayD expy, interpy, diff;
};

// The fit uses the merged points, but expy is evaluated at the unmerged x: points with equal x
// share one expected value while each keeps its own residual.
Tsplinefit fitat(const TarrayD& xred, const TarrayD& yred, const TarrayD& dyred, int nred, double sf, const TarrayD& x,
                 int npoints, const TarrayD& interpx, int ninterp) {
    Tsplinefit f;
    fitspline(xred, yred, dyred, nred, sf, f.spline);
    f.expy = TarrayD(npoints + 1);
    f.interpy = TarrayD(ninterp + 1);
    // Without given x the size is still 1, the unused slot 0; three given x need slots 0 to 2 for
    // two differences.
    f.diff = TarrayD(std::max(ninterp, 1));
    for (int j = 1; j <= npoints; ++j) f.expy[j] = f.spline.value(x[j]);
    for (int j = 1; j <= ninterp; ++j) f.interpy[j] = f.spline.value(interpx[j]);
    for (int j = 1; j <= ninterp - 1; ++j) f.diff[j] = f.interpy[j + 1] - f.interpy[j];
    return f;
}

}  // namespace

// Loads a selection whose columns are, in order, x, y, the error of y, the x to interpolate at,
// two x boundaries and a second y error. Counts are checked first, then everything derived is
// built in t, and only then are the members replaced, so a refused or stopped selection leaves the
// former one in use. The fourth column may have a length of its own and is not compared with the
// others.
void TdeboorForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    auto refuse = [&fresh](const char* text) {
        showError(text);
        mainForm->freecolumns(fresh);
    };
    const int nc = fresh->numcolumns;
    if (nc <= 1) return refuse("At least two columns must be selected");
    const Tcolumn& c1 = *fresh->columnlist[0];
    const Tcolumn& c2 = *fresh->columnlist[1];
    if (c1.nall != c2.nall) return refuse("Unequal numbers of points");
    if (nc >= 3 && fresh->columnlist[2]->nall != c2.nall) return refuse("Unequal numbers of points");
    if (nc == 5) return refuse("Need additional column with x upper boundaries");
    if (nc >= 6 && (fresh->columnlist[4]->nall != c2.nall || fresh->columnlist[5]->nall != c2.nall))
        return refuse("Unequal numbers of points");
    if (nc >= 7 && fresh->columnlist[6]->nall != c2.nall) return refuse("Unequal numbers of points");

    // The points, their merged ties and the rows' names of hundreds of
    // thousands of rows are made on the pool while the window answers.
    struct Taken {
        int np = 0, nred = 0, ninterp = 0;
        TarrayD px, py, pdy, pdx1, pdx2, pdy2, prow;
        TarrayD rx, ry, rdy, rind;
        std::vector<double> ix;
        TarrayD interpx;
        Tsplinefit fit;
        std::shared_ptr<const Ttables> tables;
        QStringList names, symbols;
        TarrayCol colours;
        // Set inside the pooled work, which only notes the text and returns; the message is shown
        // after runbusy has ended. It points to string literals, so nothing has to be freed.
        const char* refusal = nullptr;
    } t;
    // With the first fit, the data marks for the options on view.
    auto marks = std::make_unique<Tmarks>();
    // markoptions still sees the box as the former selection left it. Coming from three columns to
    // two, a ticked box would give bars here, and columnsplot would then find options unlike its
    // own and have to build the marks again.
    marks->options = markoptions();
    // The error bars' box follows the new selection.
    marks->options.errorbars = errorbarCheck->isChecked() && nc >= 3;
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] {
                // A point's values are those of one sheet row.
                alignbyrow(*fresh);
                // Maps points to sheet rows, counted from 0 while the arrays count from 1. With y
                // missing in row 2 of 3, pts is {1, 3}, np is 2 and point 2 comes from pts[1], row
                // 3.
                std::vector<int> pts;
                for (int k = 1; k <= c1.nall; ++k)
                    if (!ismissing(c1.vec[k]) && !ismissing(c2.vec[k])) pts.push_back(k);
                const int np = t.np = static_cast<int>(pts.size());
                TarrayD px(np + 1), py(np + 1), pdy(np + 1), pdx1(np + 1), pdx2(np + 1), pdy2(np + 1), prow(np + 1);
                for (int i = 1; i <= np; ++i) {
                    px[i] = c1.vec[pts[i - 1]];
                    py[i] = c2.vec[pts[i - 1]];
                    prow[i] = pts[i - 1];
                }
                // Without an error column all points get a tenth of the standard deviation of y:
                // 0.5 when that is 5. Equal y values such as 2, 2, 2 give 0 and so end in the
                // refusal below.
                if (nc == 2) {
                    const double e = 0.1 * stdevvec(py);
                    for (int i = 1; i <= np; ++i) pdy[i] = e;
                } else {
                    const Tcolumn& c3 = *fresh->columnlist[2];
                    // A missing error is replaced by the mean of the error column, so the point
                    // stays in the fit with a typical weight.
                    const double mean = meanvec(c3.vec);
                    for (int i = 1; i <= np; ++i) pdy[i] = ismissing(c3.vec[pts[i - 1]]) ? mean : c3.vec[pts[i - 1]];
                }
                if (nc >= 6) {
                    const Tcolumn& c5 = *fresh->columnlist[4];
                    const Tcolumn& c6 = *fresh->columnlist[5];
                    for (int i = 1; i <= np; ++i) {
                        const int k = pts[i - 1];
                        // A missing boundary falls back to x itself. With both missing the range
                        // has no width, and the bootstrap leaves that x where it is.
                        pdx1[i] = ismissing(c5.vec[k]) ? px[i] : c5.vec[k];
                        pdx2[i] = ismissing(c6.vec[k]) ? px[i] : c6.vec[k];
                    }
                }
                if (nc >= 7) {
                    const Tcolumn& c7 = *fresh->columnlist[6];
                    // A missing second error counts as 0: the bootstrap does not move that y and
                    // its error bar has no length.
                    for (int i = 1; i <= np; ++i) pdy2[i] = ismissing(c7.vec[pts[i - 1]]) ? 0 : c7.vec[pts[i - 1]];
                }
                // A zero (or negative) standard error gives infinite weight: the
                // tie merging, the chi^2 column and the spline's system would
                // divide by it.
                for (int i = 1; i <= np; ++i)
                    if (!(pdy[i] > 0)) {
                        // The test is written as "not greater than zero" so that NaN ends up here
                        // as well.
                        t.refusal = "Standard errors must be greater than zero";
                        return;
                    }
                // The fit works on these merged points, while tables, marks and the bootstrap keep
                // the unmerged ones.
                t.nred = np > 0 ? mergeties(px, py, pdy, np, t.rx, t.ry, t.rdy, t.rind) : 0;
                if (t.nred < 2) {
                    t.refusal = "At least two different x values needed";
                    return;
                }
                // The given x are where the values are shown.
                if (nc >= 4) {
                    const Tcolumn& c4 = *fresh->columnlist[3];
                    for (int k = 1; k <= c4.nall; ++k)
                        if (!ismissing(c4.vec[k])) t.ix.push_back(c4.vec[k]);
                }
                columnrows(*fresh, c1, t.names, t.symbols, t.colours);
                // The moves come before the fit because fitat, maketables and addmarks read the
                // arrays from t; the locals are not to be used after this.
                t.px = std::move(px);
                t.py = std::move(py);
                t.pdy = std::move(pdy);
                t.pdx1 = std::move(pdx1);
                t.pdx2 = std::move(pdx2);
                t.pdy2 = std::move(pdy2);
                t.prow = std::move(prow);
                t.ninterp = static_cast<int>(t.ix.size());
                t.interpx = TarrayD::fromRange(t.ix.begin(), t.ix.end());
                // The factor 1 has to agree with the smoothSF and the edit text set further down,
                // or the window would name another factor than the one it shows.
                t.fit = fitat(t.rx, t.ry, t.rdy, t.nred, 1, t.px, t.np, t.interpx, t.ninterp);
                // The list is positional and has to follow the member order of Ttablesource. The
                // null stands for the bootstrap limits, as none belong to the new points yet.
                t.tables = maketables({t.px, t.py, t.fit.expy, t.pdy, t.prow, t.names, nc, t.interpx, t.fit.interpy,
                                       t.fit.diff, t.ninterp, nullptr});
                // A scratch context collects the marks away from the graph on view; columnsplot
                // later hands its objects to the real one.
                grcontext scratch;
                addmarks(scratch, marks->options,
                         {c1.vec, c2.vec, t.names, t.symbols, t.colours, t.px, t.py, t.pdy, t.pdy2, t.pdx1, t.pdx2, t.np,
                          nc});
                marks->objects = std::move(scratch.grobjects);
            }, progress);
        }, {computeButton, crossvalButton, bootstrapButton})) {
        // Stopped: the window keeps the data and results it shows, and a
        // window not shown yet does not open.
        mainForm->freecolumns(fresh);
        if (!isVisible()) close();
        return;
    }
    // Tested before the members are touched, so a refusal leaves the former data and plot
    // complete.
    if (t.refusal) return refuse(t.refusal);

    // From here on the function no longer returns early: the members are replaced together and
    // describe one selection.
    columns = std::move(fresh);
    ncols = nc;
    npoints = t.np;
    x = std::move(t.px);
    y = std::move(t.py);
    dy = std::move(t.pdy);
    dx1 = std::move(t.pdx1);
    dx2 = std::move(t.pdx2);
    dy2 = std::move(t.pdy2);
    rows = std::move(t.prow);
    xred = std::move(t.rx);
    yred = std::move(t.ry);
    dyred = std::move(t.rdy);
    indred = std::move(t.rind);
    npointsred = t.nred;
    pointnames = std::move(t.names);
    pointsymbols = std::move(t.symbols);
    pointcolours = std::move(t.colours);
    interpx = std::move(t.interpx);
    ninterp = t.ninterp;
    spline = std::move(t.fit.spline);
    expy = std::move(t.fit.expy);
    interpy = std::move(t.fit.interpy);
    diff = std::move(t.fit.diff);
    marks_ = std::move(marks);
    // Limits from the former points must not reach the new plot or tables; compute, fillgrid and
    // columnsplot test this flag before they use boot.
    haveboot = false;
    confCheck->setEnabled(false);
    smoothSF = 1;
    smoothEdit->setText("1");
    errorbarCheck->setEnabled(ncols >= 3);
    // Unticking a ticked box emits toggled and so runs redraw at once, which is why the data,
    // spline and marks have to be in place before this line.
    if (ncols < 3) errorbarCheck->setChecked(false);
    // Leaving out an interior point needs at least three different x values.
    monotoneCheck->setEnabled(npointsred > 2);
    crossvalButton->setEnabled(npointsred > 2);
    gauss.iset = 0;
    columnsplot();
    showtables(t.tables);
    show();
}

// Refits the loaded points with smoothSF. It does not read the edit box, so callers set smoothSF
// first.
void TdeboorForm::compute() {
    if (!columns || processing) return;
    // The fit and its values at every point, and the data marks when none
    // are at hand for the options on view, are made on the pool: a stopped
    // fit leaves the curve and tables on view.
    Tsplinefit fit;
    std::shared_ptr<const Ttables> tables;
    // Limits of an earlier bootstrap stay in the tables after a refit with another factor; only a
    // new selection or a new successful bootstrap replaces them.
    const SplineBootResult* limits = haveboot ? &boot : nullptr;
    const Tmarkoptions o = markoptions();
    std::unique_ptr<Tmarks> made;
    // columnsplot empties marks_ when it uses them, so a refit needs new marks even when the
    // options have not changed.
    if (!marks_ || !(marks_->options == o)) {
        made = std::make_unique<Tmarks>();
        made->options = o;
    }
    if (!runbusy([&](const BusyProgress& progress) {
            runpooled([&] {
                fit = fitat(xred, yred, dyred, npointsred, smoothSF, x, npoints, interpx, ninterp);
                tables = maketables(
                    {x, y, fit.expy, dy, rows, pointnames, ncols, interpx, fit.interpy, fit.diff, ninterp, limits});
                if (made) {
                    grcontext scratch;
                    addmarks(scratch, made->options, markdata());
                    made->objects = std::move(scratch.grobjects);
                }
            }, progress);
        }, {computeButton, crossvalButton, bootstrapButton}))
        return;
    spline = std::move(fit.spline);
    expy = std::move(fit.expy);
    interpy = std::move(fit.interpy);
    diff = std::move(fit.diff);
    if (made) marks_ = std::move(made);
    columnsplot();
    showtables(tables);
}

// Passes the merged points, since crossvalidate neither sorts nor merges. Its candidates run from
// 0 to 10, which lets a negative answer stand for none.
void TdeboorForm::optimize() {
    if (processing || !columns) return;
    double best = -1;
    if (!runbusy([&](const BusyProgress& progress) {
            best = crossvalidate(xred, yred, dyred, npointsred, monotoneCheck->isChecked(), progress);
        }, {computeButton, crossvalButton, bootstrapButton}))
        return;
    // No factor passed: the fit keeps the previous factor instead of a
    // meaningless negative one.
    if (best < 0) {
        showError("No smoothing factor passed the cross-validation");
        return;
    }
    // Both are needed: compute fits with smoothSF, while bootstrap reads the text of the edit box.
    smoothSF = best;
    smoothEdit->setText(floattostr(best));
    compute();
}

// Answers false when nothing was run or the run was stopped, and true when it came to its end,
// successful or not. On success the limits are stored here, and the caller's compute brings them
// into tables and plot.
bool TdeboorForm::bootstrap() {
    if (processing || !columns) return false;
    SplineBootInput in;
    in.npoints = npoints;
    in.ncols = ncols;
    // The unmerged points go in, because each replicate moves them separately and may create or
    // dissolve ties.
    in.x = x;
    in.y = y;
    in.dy = dy;
    in.dx1 = dx1;
    in.dx2 = dx2;
    in.dy2 = dy2;
    in.interpx = interpx;
    in.ninterp = ninterp;
    // The band's range comes from the merged points, which are sorted; x is in sheet order, so its
    // first and last entries need not be the extremes.
    in.xfirst = xred[1];
    in.xlast = xred[npointsred];
    SplineBootResult result;
    bool ok = false;
    auto readfactor = [this](double& sf) {
        return parseNumber(smoothEdit->text().toStdString(), localeDecimalSeparator(), sf);
    };
    // The cross-validation button keeps its own state (it needs three x
    // values).
    if (!runbusy([&](const BusyProgress& progress) { ok = splinebootstrap(in, gauss, readfactor, progress, result); },
                 {computeButton, bootstrapButton}))
        return false;
    // A failed run leaves the previous limits (or none) as they were.
    if (!ok) {
        showError("Bootstrapping failed");
        return true;
    }
    boot = std::move(result);
    haveboot = true;
    confCheck->setEnabled(true);
    return true;
}

// What the two tables show, formatted only when shown: a selection of
// hundreds of thousands of points would otherwise make millions of cell
// texts before the window could answer. Copied off the interface thread.
struct TdeboorForm::Ttables {
    // A row per given point.
    TarrayD x, y, expy, dy, rows;
    // Indexed by sheet row, not by point: the name of point i is names[rows[i] - 1].
    QStringList names;
    int ncols = 2;
    // The values at the given x (and their bootstrap limits).
    TarrayD ix, iy, diff, lo, hi, difflo, diffhi;
    int n = 0;
    // boot chooses the column layout with limits; limits tells whether the arrays match the given
    // x and may be read.
    bool boot = false, limits = false;
};

// Makes a snapshot that the grids' cell functions share and that is constant once returned. Cells
// formatted later therefore still belong to one fit, even when the members have moved on.
std::shared_ptr<const TdeboorForm::Ttables> TdeboorForm::maketables(const Ttablesource& s) {
    auto t = std::make_shared<Ttables>();
    t->x = s.x;
    t->y = s.y;
    t->expy = s.expy;
    t->dy = s.dy;
    t->rows = s.rows;
    t->names = s.names;
    t->ncols = s.ncols;
    t->ix = s.interpx;
    t->iy = s.interpy;
    t->diff = s.diff;
    t->n = s.ninterp;
    t->boot = s.boot != nullptr;
    // Arrays counted from 1 have one slot more than entries: three given x need a length of 4. On
    // a mismatch lo, hi, difflo and diffhi stay empty and must not be indexed.
    t->limits = s.boot && s.boot->interplo.length() == static_cast<std::size_t>(s.ninterp + 1);
    if (t->limits) {
        t->lo = s.boot->interplo;
        t->hi = s.boot->interphi;
        t->difflo = s.boot->difflo;
        t->diffhi = s.boot->diffhi;
    }
    return t;
}

// Builds the tables from the current members without a fit and without runbusy, on the calling
// thread.
void TdeboorForm::fillgrid() {
    showtables(maketables({x, y, expy, dy, rows, pointnames, ncols, interpx, interpy, diff, ninterp,
                           haveboot ? &boot : nullptr}));
}

// Installs functions that make a cell's text on request. They hold p, which keeps the snapshot
// alive as long as a grid uses it, and a number format that is fixed at this call.
void TdeboorForm::showtables(const std::shared_ptr<const Ttables>& p) {
    const NumFormat fmt = resultformat();
    const int np = static_cast<int>(p->x.length()) - 1;
    TMSFNCGrid1->setcells(9, np + 1, [p, fmt](int col, int i) -> QString {
        static const char* const heads[] = {"", "x", "y", "ys", "s(y)", "y-ys", "chi^2", "prob", "s(y)@p=.5"};
        if (i == 0) return QString::fromLatin1(heads[col]);
        if (col == 0) {
            // A row number outside the names gives an empty cell instead of an access out of
            // range.
            const int r = static_cast<int>(p->rows[i]);
            return r >= 1 && r <= p->names.size() ? p->names[r - 1] : QString();
        }
        // For y = 5, ys = 4 and s(y) = 0.5 the residual is 1 and chi^2 is 4. gammq(0.5, 2) is the
        // upper tail for one degree of freedom, about 0.046. The last column gives 0.5 * 2 / 0.674
        // = 1.48, the error at which this residual would have a probability of about one half.
        const double res = p->y[i] - p->expy[i];
        const double chi2 = res * res / (p->dy[i] * p->dy[i]);
        const double vals[] = {p->x[i], p->y[i], p->expy[i], p->dy[i], res, chi2, gammq(0.5, chi2 / 2),
                               p->dy[i] * std::sqrt(chi2) / 0.674};
        return fmt(vals[col - 1], 5);
    });
    // Columns as wide as their widest entry, as the item grids are, where
    // the texts are few enough to be made at once.
    if (np <= 5000) TMSFNCGrid1->fitcolumns();
    // Fewer than four columns means no x to interpolate at; a single blank cell clears what an
    // earlier selection left.
    if (p->ncols < 4) {
        TMSFNCGrid2->setcells(1, 1, [](int, int) { return QString(); });
        return;
    }
    const int gcols = p->boot ? 7 : 3;
    TMSFNCGrid2->setcells(gcols + 1, p->n + 1, [v = p](int col, int j) -> QString {
        if (j == 0) {
            static const char* const plain[] = {"", "x", "ys", "Difference"};
            static const char* const booted[] = {"",           "x",          "ys",
                                                 "Lower 95% point", "Upper 95% point", "Difference",
                                                 "Diff lower 95%",  "Diff upper 95%"};
            return QString::fromLatin1(v->boot ? booted[col] : plain[col]);
        }
        // The rows have no names.
        if (col == 0) return QString();
        if (col == 1) return floattostr(v->ix[j]);
        if (col == 2) return floattostr(v->iy[j]);
        // The differences stand between a value and the next: none on the
        // last row.
        if (v->boot) {
            // A bootstrap that does not match the given x leaves only x and ys filled.
            if (!v->limits) return QString();
            if (col == 3) return floattostr(v->lo[j]);
            if (col == 4) return floattostr(v->hi[j]);
            if (j >= v->n) return QString();
            if (col == 5) return floattostr(v->diff[j]);
            if (col == 6) return floattostr(v->difflo[j]);
            return floattostr(v->diffhi[j]);
        }
        return j < v->n ? floattostr(v->diff[j]) : QString();
    });
    if (p->n <= 5000) TMSFNCGrid2->fitcolumns();
}

// The options that change the marks, compared as a whole to decide whether prepared marks can be
// used. Reversing the x axis and the confidence band are not among them, as addmarks draws
// neither. A disabled error bar box counts as off even when ticked.
TdeboorForm::Tmarkoptions TdeboorForm::markoptions() const {
    return {flipCheck->isChecked(), pointsCheck->isChecked(), labelsCheck->isChecked(),
            errorbarCheck->isChecked() && errorbarCheck->isEnabled()};
}

// Needs loaded columns, which it dereferences unchecked. The order matches the list written out in
// execute, so a change to Tmarkdata has to be made in both.
TdeboorForm::Tmarkdata TdeboorForm::markdata() const {
    return {columns->columnlist[0]->vec, columns->columnlist[1]->vec, pointnames, pointsymbols, pointcolours, x, y, dy,
            dy2, dx1, dx2, npoints, ncols};
}

// Works from its arguments alone, which lets it fill a scratch context on the pool as well as the
// real one. Symbols and labels run over the sheet columns, error bars over the kept points.
void TdeboorForm::addmarks(grcontext& g, const Tmarkoptions& o, const Tmarkdata& d) {
    const bool flip = o.flip;
    if (o.points) plotsymbols(g, d.cx, d.cy, 2, d.symbols, d.names, d.colours, flip);
    plotlabels(g, d.cx, d.cy, 0xFF0000FFu, d.names, o.labels, flip);
    if (!o.errorbars) return;
    for (int i = 1; i <= d.npoints; ++i) {
        // The same choice as in the bootstrap, so a bar shows the size of the noise used there.
        const double e = d.ncols >= 7 ? d.dy2[i] : d.dy[i];
        double bx1 = 0, bx2 = 0;
        const bool xbar = d.ncols >= 6;
        if (xbar) {
            // With dx2 = 0, dx1 is a standard deviation and the bar spans two of them each way: x
            // = 10 and dx1 = 0.5 give 9 to 11. Otherwise the bar joins the two boundaries.
            bx1 = d.dx2[i] != 0 ? d.dx1[i] : d.x[i] - 2 * d.dx1[i];
            bx2 = d.dx2[i] != 0 ? d.dx2[i] : d.x[i] + 2 * d.dx1[i];
        }
        // Flipping exchanges the kinds of bar, not the values: the y error becomes horizontal, at
        // the height of x.
        if (!flip) {
            addvertbarline(g, d.y[i] - e, d.y[i] + e, d.x[i], 1, 0xFF000000u, dashstyle::Solid);
            if (xbar) addhoribarline(g, bx1, bx2, d.y[i], 1, 0xFF000000u, dashstyle::Solid);
        } else {
            addhoribarline(g, d.y[i] - e, d.y[i] + e, d.x[i], 1, 0xFF000000u, dashstyle::Solid);
            if (xbar) addvertbarline(g, bx1, bx2, d.y[i], 1, 0xFF000000u, dashstyle::Solid);
        }
    }
}

void TdeboorForm::redraw() {
    // The marks of many points for the new options are made on the pool
    // first; while a fit runs, its end draws them.
    if (columns && spline.n >= 2 && !processing && npoints > busymarks) {
        const Tmarkoptions o = markoptions();
        if (!marks_ || !(marks_->options == o)) {
            auto made = std::make_unique<Tmarks>();
            made->options = o;
            if (!runbusy([&](const BusyProgress& progress) {
                    runpooled([&] {
                        grcontext scratch;
                        addmarks(scratch, made->options, markdata());
                        made->objects = std::move(scratch.grobjects);
                    }, progress);
                }, {computeButton, crossvalButton, bootstrapButton})) {
                // Stopped: the boxes show again what the graph shows.
                const QSignalBlocker q1(flipCheck), q2(pointsCheck), q3(labelsCheck), q4(errorbarCheck);
                // drawn_ holds the options of the last plot. The blockers keep these calls from
                // emitting toggled, which would start redraw again from within itself.
                flipCheck->setChecked(drawn_.flip);
                pointsCheck->setChecked(drawn_.points);
                labelsCheck->setChecked(drawn_.labels);
                if (errorbarCheck->isEnabled()) errorbarCheck->setChecked(drawn_.errorbars);
                return;
            }
            marks_ = std::move(made);
        }
    }
    columnsplot();
}

// Rebuilds the whole plot from the members: curve, band, then marks. It does nothing until a
// spline of at least two points exists, so the ends of xred can be used below.
void TdeboorForm::columnsplot() {
    if (!columns || spline.n < 2) return;
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    const Tmarkoptions o = markoptions();
    drawn_ = o;
    const bool flip = o.flip;
    grcontext& g = beginfitplot(QString::fromStdString(c1.name), QString::fromStdString(c2.name), flip);
    g.reversex = reverseCheck->isChecked();
    setscale(g);
    // Fifty steps per point, at most 5000: 10 points give 500 steps and 501 vertices, and the cap
    // holds from 100 points on. The arrays need m + 2 slots for the vertices and the unused slot
    // 0.
    const int m = std::min(50 * npoints, 5000);
    TarrayD cx(m + 2), cy(m + 2);
    // Earlier evaluations may have left the piece search anywhere; the curve's x values start
    // again at the first break and increase.
    spline.d.ilo = 1;
    for (int i = 0; i <= m; ++i) {
        cx[i + 1] = xred[1] + i * (xred[npointsred] - xred[1]) / m;
        cy[i + 1] = spline.value(cx[i + 1]);
    }
    addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
    // The box can still be ticked while disabled after a new selection, so haveboot is tested too.
    if (haveboot && confCheck->isChecked()) addband(g, boot.confx, boot.conflo, boot.confhi, 50, flip, 1);
    // The marks made with the fit, once, when they were made for what this
    // plot shows.
    if (marks_ && marks_->options == o) {
        takeobjects(g, marks_->objects);
        // The objects now belong to this plot, so the marks serve once; a later plot needs new
        // ones.
        marks_.reset();
    } else {
        addmarks(g, o, markdata());
    }
    autoscale(g, flip, !flip);
    endfitplot();
}

}  // namespace stelk
