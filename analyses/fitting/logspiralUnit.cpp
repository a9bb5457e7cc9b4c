/*
 * Fits a logarithmic or Archimedes spiral to two selected columns and shows the curve and its
 * parameters. Only the centre is searched: the simplex moves it about the plane, and evalspiral
 * finds a and b for each trial centre by a straight line of radius, or its logarithm, against
 * unwrapped angle. The points must therefore be in order along the spiral. execute fits a new
 * selection in local variables and takes it over only once the fit has finished; compute refits
 * the kept points when the type changes. columnsplot and setlabels read fit_ afterwards.
 */
#include "analyses/fitting/logspiralUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "numlib/linefit.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = 3.141592653589793;

// The downhill simplex over the plane: vertices p[0..2] with values y[0..2];
// on return the best vertex is in slot 0. At most about 5000 evaluations.
template <class F>
void amoeba(double p[3][2], double y[3], double ftol, const F& f) {
    constexpr int ndim = 2, nmax = 5000;
    int nfunk = 0;
    double psum[2];
    auto sums = [&] {
        for (int j = 0; j < ndim; ++j) psum[j] = p[0][j] + p[1][j] + p[2][j];
    };
    sums();
    auto amotry = [&](int ihi, double fac) {
        // Moves the worst vertex along the line through the midpoint of the other two. fac = -1
        // gives fac1 = 1 and fac2 = 2, so ptry = psum - 2 p[ihi], the mirror image; 2 doubles the
        // distance and 0.5 halves it.
        const double fac1 = (1 - fac) / ndim, fac2 = fac1 - fac;
        double ptry[2];
        for (int j = 0; j < ndim; ++j) ptry[j] = psum[j] * fac1 - p[ihi][j] * fac2;
        const double ytry = f(ptry[0], ptry[1]);
        if (ytry < y[ihi]) {
            y[ihi] = ytry;
            for (int j = 0; j < ndim; ++j) {
                psum[j] += ptry[j] - p[ihi][j];
                p[ihi][j] = ptry[j];
            }
        }
        return ytry;
    };
    for (;;) {
        int ilo = 0, ihi, inhi;
        if (y[0] > y[1]) {
            ihi = 0;
            inhi = 1;
        } else {
            ihi = 1;
            inhi = 0;
        }
        for (int i = 0; i < 3; ++i) {
            if (y[i] <= y[ilo]) ilo = i;
            if (y[i] > y[ihi]) {
                inhi = ihi;
                ihi = i;
            } else if (y[i] > y[inhi] && i != ihi) {
                inhi = i;
            }
        }
        // The spread relative to the size of the values: 1.02 against 1.00 gives 0.04 / 2.02,
        // about 0.02. An infinite worst value beside a finite best one gives NaN, which is not
        // below ftol, so the search goes on.
        const double rtol = 2 * std::fabs(y[ihi] - y[ilo]) / (std::fabs(y[ihi]) + std::fabs(y[ilo]));
        if (rtol < ftol || nfunk > nmax) {
            std::swap(y[0], y[ilo]);
            for (int j = 0; j < ndim; ++j) std::swap(p[0][j], p[ilo][j]);
            return;
        }
        // Two evaluations are charged ahead; a pass that ends with the reflection alone gets one
        // back below.
        nfunk += 2;
        double ytry = amotry(ihi, -1.0);
        if (ytry <= y[ilo]) {
            amotry(ihi, 2.0);
        } else if (ytry >= y[inhi]) {
            // Reflection would leave the same vertex the worst, so it is pulled halfway in; if
            // that gains nothing either, the other two vertices move halfway to the best one.
            const double ysave = y[ihi];
            ytry = amotry(ihi, 0.5);
            if (ytry >= ysave) {
                for (int i = 0; i < 3; ++i)
                    if (i != ilo) {
                        for (int j = 0; j < ndim; ++j) p[i][j] = 0.5 * (p[i][j] + p[ilo][j]);
                        y[i] = f(p[i][0], p[i][1]);
                    }
                nfunk += ndim;
                // These vertices were moved without amotry, which otherwise keeps psum current.
                sums();
            }
        } else {
            --nfunk;
        }
    }
}

// The unwrapped angles of the points about (x0, y0).
TarrayD angles(const TarrayD& x, const TarrayD& y, int n, double x0, double y0) {
    // atan2 jumps by a whole turn where the spiral crosses the negative x direction; unwrap makes
    // the angle run on, so that it can serve as the abscissa of a line.
    TarrayD t(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) t[i] = std::atan2(y[i] - y0, x[i] - x0);
    unwrap(t, n);
    return t;
}

}  // namespace

void simplexstart(double xc, double yc, double xextent, double yextent, double p[3][2]) {
    // A tenth of the coordinate, unless that is next to nothing beside the
    // points' extent: a coordinate of 0 would make two vertices one, and the
    // search could never leave that line.
    auto step = [](double c, double extent) {
        const double e = extent > 0 ? extent : 1.0;
        // With an extent of 20, a centre at 50 steps by 5, while one at 0 falls below the 0.02
        // limit and steps by 2.
        return std::fabs(c / 10) >= 1e-3 * e ? c / 10 : e / 10;
    };
    p[0][0] = xc, p[0][1] = yc;
    p[1][0] = xc + step(xc, xextent), p[1][1] = yc;
    p[2][0] = xc, p[2][1] = yc + step(yc, yextent);
}

void unwrap(TarrayD& t, int n) {
    for (int i = 2; i <= n; ++i) {
        // The whole turns are taken in one step: after many turns the gap to
        // the previous angle is many turns wide, and a turn-by-turn loop
        // would take as many steps (or never end on an angle that one turn
        // no longer moves).
        const double gap = t[i] - t[i - 1];
        if (!std::isfinite(gap)) continue;
        // Angles 3 and -3 have a gap of -6, which rounds to -1 turn, so the second becomes 3.283.
        if (gap < -pi || gap > pi) t[i] -= 2 * pi * std::round(gap / (2 * pi));
        // Rounding leaves the gap within half a turn up to the last bit.
        if (t[i] - t[i - 1] < -pi) t[i] += 2 * pi;
        if (t[i] - t[i - 1] > pi) t[i] -= 2 * pi;
    }
}

// Scores a centre: the root mean square of the radial misfit, with the a and b of the fitted line
// returned beside it. Infinity marks a centre that cannot be fitted, so that the simplex turns
// away from it; a is then not set.
double evalspiral(const TarrayD& x, const TarrayD& y, int n, SpiralType type, double x0, double y0, double& a,
                  double& b) {
    const double inf = std::numeric_limits<double>::infinity();
    const TarrayD theta = angles(x, y, n, x0, y0);
    TarrayD r(static_cast<std::size_t>(n) + 1), v(r.length());
    for (int i = 1; i <= n; ++i) {
        r[i] = std::hypot(x[i] - x0, y[i] - y0);
        // A centre on a point has no logarithm of its radius.
        if (type == SpiralType::Logarithmic && !(r[i] > 0)) return inf;
        v[i] = type == SpiralType::Logarithmic ? std::log(r[i]) : r[i];
    }
    double A = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
    bool err = false;
    fitline(theta, v, n, TarrayD(), false, A, b, siga, sigb, chi2, q, false, err);
    if (err) return inf;
    // The line was ln r = ln a + b theta, so its intercept is the logarithm of a.
    a = type == SpiralType::Logarithmic ? std::exp(A) : A;
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        // The misfit is measured in r for both types, although the logarithmic line was fitted to
        // ln r.
        const double e = r[i] - (type == SpiralType::Logarithmic ? a * std::exp(b * theta[i]) : a + b * theta[i]);
        sum += e * e;
    }
    return std::sqrt(sum / n);
}

SpiralFit fitspiral(const TarrayD& x, const TarrayD& y, int n, SpiralType type,
                    const std::function<void(int)>& progress) {
    SpiralFit fit;
    fit.type = type;
    // The start: the mean of the points at the local radius of curvature to
    // the left of the direction of travel.
    TarrayD s(static_cast<std::size_t>(n) + 1), phi(s.length());
    for (int i = 1; i <= n - 1; ++i) {
        const double dx = x[i + 1] - x[i], dy = y[i + 1] - y[i];
        s[i] = std::hypot(dx, dy);
        phi[i] = std::atan2(dy, dx);
    }
    unwrap(phi, n - 1);
    double xc = 0, yc = 0;
    for (int i = 1; i <= n - 2; ++i) {
        // This is s / tan(turn), close to the s / turn of a circle: chords of 1 turning by 0.1
        // give 9.97 against 10. A right turn makes R negative, which puts the centre on the other
        // side. Averaging over n - 2 corners needs n of at least 3, which execute ensures.
        const double R = s[i] * std::tan(pi / 2 - (phi[i + 1] - phi[i]));
        xc += (x[i] + R * std::cos(phi[i] + pi / 2)) / (n - 2);
        yc += (y[i] + R * std::sin(phi[i] + pi / 2)) / (n - 2);
    }
    double xlo = x[1], xhi = x[1], ylo = y[1], yhi = y[1];
    for (int i = 1; i <= n; ++i) {
        xlo = std::min(xlo, x[i]), xhi = std::max(xhi, x[i]);
        ylo = std::min(ylo, y[i]), yhi = std::max(yhi, y[i]);
    }
    // Two chords in one direction make the tangent huge. Written with negations, the test also
    // catches NaN.
    if (!(std::fabs(xc) <= 1e6) || !(std::fabs(yc) <= 1e6)) {
        // Nearly straight data: the centroid.
        xc = yc = 0;
        for (int i = 1; i <= n; ++i) {
            xc += x[i] / n;
            yc += y[i] / n;
        }
    }
    double p[3][2];
    simplexstart(xc, yc, xhi - xlo, yhi - ylo, p);
    Tworkticker ticker(progress);
    auto f = [&](double x0, double y0) {
        ticker.tick(20.0 * n);
        double a = 0, b = 0;
        return evalspiral(x, y, n, type, x0, y0, a, b);
    };
    double v[3];
    for (int i = 0; i < 3; ++i) v[i] = f(p[i][0], p[i][1]);
    amoeba(p, v, 1e-8, f);
    fit.xfit = p[0][0];
    fit.yfit = p[0][1];
    // The search threw away a and b, so the best centre is evaluated once more to get them.
    fit.rms = evalspiral(x, y, n, type, fit.xfit, fit.yfit, fit.a, fit.b);
    const TarrayD theta = angles(x, y, n, fit.xfit, fit.yfit);
    fit.thmin = fit.thmax = theta[1];
    for (int i = 1; i <= n; ++i) {
        fit.thmin = std::min(fit.thmin, theta[i]);
        fit.thmax = std::max(fit.thmax, theta[i]);
    }
    return fit;
}

TlogspiralForm::TlogspiralForm(QWidget* owner) : TtabbedForm(owner, "Fit spiral", "logspiral.html", QSize(541, 409)) {
    setObjectName("logspiralForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(381, 346), "PaintBox1", &panel);
    QGroupBox* type = addgroup(panel, "Spiral type", "typeGroup");
    logRadioButton = addradio(type, "Logarithmic", "logRadioButton", true);
    archimedesRadioButton = addradio(type, "Archimedes", "archimedesRadioButton", false);
    labelsCheck = addcheck(panel, "Labels", "labelsCheck", false);
    extraCheck = addcheck(panel, "Extrapolate inwards", "extraCheck", false);
    wLabel = addvaluelabel(panel, "W:", "wLabel", "");
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    stat_HTMLText = addreporttab("Numbers", "stat_HTMLText");
    stat_HTMLText->setReport("Computing ...");
    for (QRadioButton* r : {logRadioButton, archimedesRadioButton})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            // A switch of type toggles both buttons; only the one turned on may start a fit, and
            // none before there are data.
            if (!on || !computed) return;
            compute();
            columnsplot();
            setlabels();
        });
    for (QCheckBox* c : {labelsCheck, extraCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            if (computed) columnsplot();
        });
}

void TlogspiralForm::execute() {
    if (processing) return;
    TmyarrayP fresh = fetchselection(Tmagnitudes::LargeAndSmall);
    if (!fresh) return;
    if (fresh->numcolumns != 2) return refuse(fresh, "Two columns must be selected");
    TarrayD x(static_cast<std::size_t>(fresh->numrows) + 1), y(x.length());
    int n = 0;
    // Rows lacking either value are dropped and the rest keep their order, which unwrapping the
    // angles depends on.
    for (int i = 1; i <= fresh->numrows; ++i)
        if (fresh->arr[i][1] != MISSING && fresh->arr[i][2] != MISSING) {
            ++n;
            x[n] = fresh->arr[i][1];
            y[n] = fresh->arr[i][2];
        }
    if (n < 3) return refuse(fresh, "Need at least 3 rows");
    // On view while it fits, so that its bar and Stop are; a stopped fit
    // keeps the window's earlier data and fit, or closes a window that has
    // none.
    show();
    const SpiralType type = archimedesRadioButton->isChecked() ? SpiralType::Archimedes : SpiralType::Logarithmic;
    SpiralFit fit;
    if (!runfit(x, y, n, type, fit)) {
        if (!computed) close();
        return;
    }
    adoptarray(std::move(fresh));
    vecx = std::move(x);
    vecy = std::move(y);
    N = n;
    fit_ = fit;
    computed = true;
    columnsplot();
    setlabels();
}

bool TlogspiralForm::runfit(const TarrayD& x, const TarrayD& y, int n, SpiralType type, SpiralFit& fit) {
    return runbusy([&](const BusyProgress& progress) { fit = fitspiral(x, y, n, type, progress); },
                   {logRadioButton, archimedesRadioButton});
}

void TlogspiralForm::compute() {
    const SpiralType type = archimedesRadioButton->isChecked() ? SpiralType::Archimedes : SpiralType::Logarithmic;
    SpiralFit fit;
    if (!runfit(vecx, vecy, N, type, fit)) {
        // The buttons go back to the type of the fit kept. Unblocked, the change would fire
        // toggled and start another fit.
        const QSignalBlocker logquiet(logRadioButton), archquiet(archimedesRadioButton);
        (fit_.type == SpiralType::Archimedes ? archimedesRadioButton : logRadioButton)->setChecked(true);
        return;
    }
    fit_ = fit;
}

void TlogspiralForm::setlabels() {
    const NumFormat fmt = resultformat();
    const bool log = fit_.type == SpiralType::Logarithmic;
    // The growth of the radius over one full turn: b = 0.1 gives exp(0.628), about 1.87.
    const double W = std::exp(2 * pi * std::fabs(fit_.b));
    auto line = [&](const QString& caption, double v) {
        return "<b>" + caption + ":</b><ind x=\"130\">" + fmt(v, 5) + "<br>";
    };
    QString r;
    r += line(log ? "Scale <i>a</i>" : "Inner radius <i>a</i>", fit_.a);
    // The sign of b tells only whether the angle rises or falls outwards, so the size alone is
    // shown.
    r += line(log ? "Exponent <i>b</i>" : "Expansion factor <i>b</i>", std::fabs(fit_.b));
    if (log) r += line("Expansion ratio <i>W</i>", W);
    r += line("Center <i>x</i>", fit_.xfit);
    r += line("Center <i>y</i>", fit_.yfit);
    r += line("MSE", fit_.rms * fit_.rms);
    r += line("Angle (degrees)", (fit_.thmax - fit_.thmin) * 180 / pi);
    stat_HTMLText->setReport(r);
    wLabel->setText(fmt(log ? W : std::fabs(fit_.b), 5));
}

void TlogspiralForm::columnsplot() {
    if (!computed) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.xlabeltext = "x";
        g.ylabeltext = "y";
    }
    setscale(g);
    // The points of the block's rows with both coordinates.
    TarrayD px(static_cast<std::size_t>(arr->numrows) + 1), py(px.length());
    // All rows go in, missing values too, so that an index here matches the row's name, symbol and
    // colour.
    for (int i = 1; i <= arr->numrows; ++i) {
        px[i] = arr->arr[i][1];
        py[i] = arr->arr[i][2];
    }
    plotsymbols(g, px, py, 2, rowsymbols_, rownames_, arr->rowcolors, false);
    plotlabels(g, px, py, 0xFF0000FFu, rownames_, labelsCheck->isChecked(), false);
    addcross(g, fit_.xfit, fit_.yfit, 2, 0xFFFF0000u);
    double t0 = fit_.thmin, t1 = fit_.thmax;
    const double a = fit_.a, b = fit_.b;
    const bool log = fit_.type == SpiralType::Logarithmic;
    // Towards the centre; a spiral with b = 0 (a circle) has no inside.
    if (extraCheck->isChecked() && b != 0) {
        // A logarithmic spiral never reaches its centre, so it goes on for 1.5 times the fitted
        // range at the inner end: with b > 0, 0 to 4 becomes -6 to 4.
        if (log) {
            if (b > 0)
                t0 -= 1.5 * (t1 - t0);
            else
                t1 += 1.5 * (t1 - t0);
        } else if (b > 0) {
            // An Archimedes spiral has r = 0 at -a / b: a = 2 and b = 0.5 end it at -4.
            t0 = -a / b;
        } else {
            t1 = -a / b;
        }
    }
    // Slots 1 to 201 hold the ends of 200 equal steps of angle; slot 0 is unused.
    TarrayD cx(202), cy(202);
    for (int k = 0; k <= 200; ++k) {
        const double th = t0 + k * (t1 - t0) / 200;
        const double r = log ? a * std::exp(b * th) : a + b * th;
        cx[k + 1] = r * std::cos(th) + fit_.xfit;
        cy[k + 1] = r * std::sin(th) + fit_.yfit;
    }
    addpolyline(g, cx, cy, 1, 0xFFFF0000u, dashstyle::Solid, false, -1.0);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
