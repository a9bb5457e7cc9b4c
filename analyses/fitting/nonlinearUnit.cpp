/*
 * Fits one of ten model curves to pairs of columns, puts the parameters and fit measures in
 * labels, and draws the data with the curve. A model number 0 to 9 runs through the whole code:
 * nlfit turns it and the data into an NlParams, which nlfuncs evaluates and nlequation writes out.
 * Ticking a model or option calls compute, which fits, bootstraps if asked, and only then copies
 * the result into the form's members. columnsplot and showlimits read those members, so they must
 * run after the copy. shownmodel, shownzero and hasboot remember which options made the fit on
 * show, so that a stopped bootstrap can go back to them.
 */
#include "analyses/fitting/nonlinearUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/levmar.h"
#include "numlib/linefit.h"
#include "numlib/curveboot.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// The position is the model number eq used in every switch below, and button i stands for eq = i -
// 1. Reordering the texts alone would put the wrong caption on a model.
const char* const modeltexts[10] = {
    "Linear (slope and intercept)",    "Quadratic (2nd order polynomial)", "Power (allometric equation)",
    "Exponential (increase or decay)", "von Bertalanffy (growth model)",   "Michaelis-Menten",
    "Logistic (sigmoidal)",            "Gompertz (growth model)",          "Gaussian (normal distribution)",
    "Hill's equation (sigmoidal)"};

// y on x by an unweighted straight line with a free intercept; false when x
// has no spread or the transformed data gave no finite line.
bool linestart(const TarrayD& tx, const TarrayD& ty, int N, double& intercept, double& slope) {
    // fitline gets its weight flag as false, so sig is only there to fill the argument.
    TarrayD sig(N + 1);
    double siga = 0, sigb = 0, chi2 = 0, q = 0;
    bool err = false;
    fitline(tx, ty, N, sig, false, intercept, slope, siga, sigb, chi2, q, false, err);
    return !err && std::isfinite(intercept) && std::isfinite(slope);
}

// The parameter count given to the minimiser, meant for models 2 to 9: models 0 and 1 fall into
// the default and get 3 here, so the Akaike count has to come from nlparamcount.
int npars(int eq, bool zero) {
    switch (eq) {
        case 2:
        case 3: return zero ? 2 : 3;
        case 5: return 2;
        case 9: return zero ? 3 : 4;
        default: return 3;
    }
}

}  // namespace

// A negative outcome means no minimiser ran, as for models 0 and 1, and so counts as no failure.
const char* NlParams::failure() const { return outcome < 0 ? nullptr : lmfailure(outcome); }

// The meaning of a to d changes with the model: in the quadratic a belongs to x^2 and c is the
// constant, while in the power and exponential models b is the exponent or rate. With zero set,
// the constant is ignored whatever p holds. nlfit's starting values, nlequation and the labels all
// rely on these forms, so a change here has to be carried through to them.
double nlfuncs(int eq, bool zero, const NlParams& p, double x) {
    switch (eq) {
        case 0: return zero ? p.a * x : p.a * x + p.b;
        case 1: return p.a * x * x + p.b * x + (zero ? 0.0 : p.c);
        case 2: return p.a * std::pow(x, p.b) + (zero ? 0.0 : p.c);
        case 3: return p.a * std::exp(p.b * x) + (zero ? 0.0 : p.c);
        case 4: return p.a * (1 - p.b * std::exp(-p.c * x));
        // x = -b would divide by zero, so the point is marked missing instead.
        case 5: return p.b + x == 0 ? MISSING : p.a * x / (p.b + x);
        case 6: return p.a / (1 + p.b * std::exp(-p.c * x));
        case 7: return p.a * std::exp(p.b * std::exp(p.c * x));
        case 8: return p.a * std::exp(-(x - p.b) * (x - p.b) / (2 * p.c * p.c));
        case 9:
            // At x = b the power is 1 for any c, so the curve lies halfway between d and a: with d
            // = 10 and a = 110 it gives 60.
            return zero ? p.a / (1 + std::pow(p.b / x, p.c)) : p.d + (p.a - p.d) / (1 + std::pow(p.b / x, p.c));
        default: return 0;
    }
}

// Takes over the linear and quadratic counts, where Zero constant saves one parameter, and leaves
// the other models to npars.
int nlparamcount(int eq, bool zero) {
    switch (eq) {
        case 0: return zero ? 1 : 2;
        case 1: return zero ? 2 : 3;
        default: return npars(eq, zero);
    }
}

// Models 0 and 1 are solved directly; the others get a starting point from a linearised form and
// then go to the minimiser. Codes 1 and 2 leave p untouched. Code 0 does not promise convergence:
// for models 2 to 9 the caller must also look at p.failure().
int nlfit(int eq, bool zero, const TarrayD& x, const TarrayD& y, int N, const NlRange& range, bool replicate,
          double fittedb, NlParams& p, QString& message) {
    message.clear();
    if (eq == 0) {
        double icpt = 0, slope = 0;
        TarrayD sig(N + 1);
        double siga = 0, sigb = 0, chi2 = 0, q = 0;
        bool err = false;
        fitline(x, y, N, sig, false, icpt, slope, siga, sigb, chi2, q, zero, err);
        if (err) return 1;
        p = NlParams{slope, icpt, 0, 0};
        return 0;
    }
    if (eq == 1) {
        const SvdBasis quadfunc = [zero](double xx, TarrayE& pp) {
            // Zero constant blanks the constant's basis function instead of dropping it, so the
            // coefficients keep their places in both variants.
            pp[1] = zero ? 0.0 : 1.0;
            pp[2] = xx;
            pp[3] = xx * xx;
        };
        TarrayE coef(4), w(4);
        TarrayEE u(N + 1, 4), v(4, 4);
        double chisq = 0, r2 = 0, F = 0;
        std::int32_t err = 0;
        svdfit(x, y, N, coef, 3, quadfunc, u, v, w, chisq, r2, F, err, false);
        if (err != 0) return 1;
        // The basis runs upwards in powers and NlParams downwards: coef[3] of x^2 becomes a,
        // coef[2] of x becomes b and coef[1] becomes c.
        p = NlParams{coef[3], coef[2], coef[1], 0};
        return 0;
    }
    if (eq < 2 || eq > 9) return 1;

    auto anyof = [&](auto bad) {
        for (int i = 1; i <= N; ++i)
            if (bad(x[i], y[i])) return true;
        return false;
    };
    // A replicate only repeats pairs of the full data, which passed these checks before the
    // bootstrap began, so testing again would find nothing new.
    if (!replicate) {
        const char* refusal = nullptr;
        if (eq == 2 && anyof([](double xx, double yy) { return xx < 0 || yy < 0; }))
            refusal = "Negative values not accepted for this equation";
        else if ((eq == 3 || eq == 6 || eq == 7) && anyof([](double, double yy) { return yy < 0; }))
            refusal = "Negative y values not accepted for this equation";
        else if (eq == 5 && anyof([](double xx, double) { return xx == 0; }))
            refusal = "Cannot fit x=0 values";
        else if (eq == 9 && anyof([](double xx, double yy) { return xx <= 0 || yy <= 0; }))
            refusal = "Negative or zero values not accepted for this equation";
        if (refusal) {
            message = refusal;
            return 2;
        }
    }

    TarrayD tx(N + 1), ty(N + 1);
    // The asymptote starts slightly above the largest y, because the logarithms below need y/A <
    // 1. At y = maxy, 1 - y/A is about 0.001 rather than 0. Replicates use the range of the full
    // data, so no resampled y can exceed it either.
    const double A = 1.001 * range.maxy;
    double icpt = 0, slope = 0;
    NlParams s;
    switch (eq) {
        case 2:
        case 3:
            for (int i = 1; i <= N; ++i) {
                // ln y = ln a + b ln x for the power model and ln a + bx for the exponential. The
                // 1e-9 keeps the logarithm finite at 0, which the checks above let through.
                tx[i] = eq == 2 ? std::log(x[i] + 1e-9) : x[i];
                ty[i] = std::log(y[i] + 1e-9);
            }
            if (!linestart(tx, ty, N, icpt, slope)) return 1;
            // The linearised forms have no constant, so c starts at 0 and is left to the
            // minimiser.
            s = NlParams{std::exp(icpt), slope, 0, 0};
            break;
        case 4:
        case 6:
        case 7: {
            const double eps = replicate ? 1e-9 : 1e-6;
            for (int i = 1; i <= N; ++i) {
                // x is divided by its maximum for the line fit, and the slope is divided by maxx
                // again below. With maxx = 50, a slope of -4 gives c = 0.08 in models 4 and 6.
                tx[i] = x[i] / range.maxx;
                // Each model is solved for its exponential: 1 - y/A = b e^-cx here, A/y - 1 = b
                // e^-cx for the logistic, and -ln(y/A) = -b e^cx for the Gompertz. The logarithm
                // of each is a straight line in x.
                if (eq == 4) ty[i] = std::log(1 - y[i] / A);
                else if (eq == 6) ty[i] = std::log(A / (y[i] + eps) - 1);
                else ty[i] = std::log(-std::log(y[i] / A + 1e-9));
            }
            if (!linestart(tx, ty, N, icpt, slope)) return 1;
            // The Gompertz curve takes its b as the negative of the exponentiated intercept and
            // keeps the slope's sign, because its formula has +cx where the other two have -cx.
            if (eq == 7) s = NlParams{A, -std::exp(icpt), slope / range.maxx, 0};
            else s = NlParams{A, std::exp(icpt), -slope / range.maxx, 0};
            break;
        }
        case 5: {
            // Lineweaver-Burk-free start: the regression of v = y on u = y/x.
            for (int i = 1; i <= N; ++i) {
                tx[i] = y[i] / x[i];
                ty[i] = y[i];
            }
            // y = a - b(y/x) is a straight line in u and v, but y stands on both axes, so the
            // formulas below use the spread of both rather than an ordinary regression. For the
            // exact points (2, 5) and (8, 8), u is 2.5 and 1, suu = 1.125, svv = 4.5 and suv =
            // -2.25; then b = 22.5 / 11.25 = 2 and a = 6.5 + 2 * 1.75 = 10.
            const double ub = meanvec(tx), vb = meanvec(ty);
            double suu = 0, svv = 0, suv = 0;
            for (int i = 1; i <= N; ++i) {
                suu += (tx[i] - ub) * (tx[i] - ub);
                svv += (ty[i] - vb) * (ty[i] - vb);
                suv += (tx[i] - ub) * (ty[i] - vb);
            }
            const double den = vb * suu - ub * suv;
            if (den == 0) return 1;
            s.b = (ub * svv - vb * suv) / den;
            s.a = vb + s.b * ub;
            break;
        }
        case 8: {
            double sy = 0, sxy = 0;
            for (int i = 1; i <= N; ++i) {
                sy += y[i];
                sxy += x[i] * y[i];
            }
            // The centre starts at the mean of x weighted by y, which does not exist when the y
            // values sum to 0.
            if (sy == 0) return 1;
            s.a = range.maxy;
            s.b = sxy / sy;
            const double centre = replicate ? fittedb : s.b;
            double ss = 0;
            int m = 0;
            for (int i = 1; i <= N; ++i)
                if (y[i] > 0) {
                    ss += (x[i] - centre) * (x[i] - centre);
                    ++m;
                }
            // The width is the standard deviation of the x values with positive y. The full fit
            // takes its centre from the same data and divides by m - 1, so it needs two such
            // points; a replicate measures from the given centre, divides by m and needs one.
            const int divisor = replicate ? m : m - 1;
            if (divisor <= 0) return 1;
            s.c = std::sqrt(ss / divisor);
            break;
        }
        case 9: {
            const double R = range.maxy - range.miny;
            for (int i = 1; i <= N; ++i) {
                tx[i] = std::log(x[i]);
                // This is ln((y - d)/(a - y)) with the limits moved out by a thousandth of miny,
                // so that neither end gives a logarithm of 0 or a division by 0. With miny = 10
                // and maxy = 110, y = 10 gives a ratio of about 0.0001 and y = 110 one of 10001.
                ty[i] = std::log(((y[i] - 0.999 * range.miny) / R) / (1 - (y[i] - 1.001 * range.miny) / R));
            }
            if (!linestart(tx, ty, N, icpt, slope) || slope == 0) return 1;
            // The line crosses 0 where x = b, so ln b = -icpt / slope; a flat line has no crossing
            // and was turned away above.
            s.b = std::exp(-icpt / slope);
            // ln z = c ln x - c ln b: the slope is c itself, for the main fit
            // and the replicates alike (a replicate started from -c would
            // settle on the mirrored parametrisation with a and d exchanged).
            s.c = slope;
            s.d = zero ? 0.0 : range.miny;
            // a is the upper limit itself, not the height above d. Under Zero constant d is 0 and
            // a starts at the range of y.
            s.a = R + s.d;
            break;
        }
        default: return 1;
    }
    // An overflowing exponential or a division by 0 in the steps above ends here as a failed fit
    // instead of reaching the minimiser.
    if (!std::isfinite(s.a) || !std::isfinite(s.b) || !std::isfinite(s.c) || !std::isfinite(s.d)) return 1;

    // np tells the minimiser how many leading slots of par to fit, and noconst that the model is
    // the variant without its constant. The slot order a, b, c, d must stay that of NlParams.
    const int np = npars(eq, zero);
    const bool noconst = (eq == 2 || eq == 3 || eq == 9) && zero;
    std::vector<double> par{s.a, s.b, s.c, s.d, 0.0};
    lmstatus status;
    lmminimize(np, par, x, y, N, eq, noconst, lmdefaultcontrol, status, 0);
    p.a = par[0];
    p.b = par[1];
    // Slots the model does not fit are set to 0, so the labels, the equation and the bootstrap
    // limits see no leftover starting value.
    p.c = np >= 3 ? par[2] : 0.0;
    if ((eq == 2 || eq == 3) && zero) p.c = 0;
    p.d = (eq == 9 && !zero) ? par[3] : 0.0;
    p.outcome = status.outcome;
    return 0;
}

QString nlequation(int eq, bool zero, const NlParams& p, const std::function<QString(double, int)>& fmt) {
    const QString A = fmt(p.a, 5), B = fmt(p.b, 5), C = fmt(p.c, 5), D = fmt(p.d, 5);
    // Signs are written as operators, so a negative value needs its negated text: b = -3 gives "-
    // 3" and not "+ -3".
    const QString Bn = fmt(-p.b, 5), Cn = fmt(-p.c, 5);
    QString t = "y = ";
    switch (eq) {
        case 0:
            t += A + "x";
            if (!zero) {
                if (p.b > 0) t += " + " + B;
                else if (p.b < 0) t += " - " + Bn;
            }
            break;
        case 1:
            t += A + "x^2";
            if (p.b > 0) t += " + " + B + "x";
            else if (p.b < 0) t += " - " + Bn + "x";
            if (!zero) t += p.c > 0 ? " + " + C : " - " + Cn;
            break;
        case 2:
            t += A + "x^" + B;
            if (!zero) t += p.c > 0 ? " + " + C : " - " + Cn;
            break;
        case 3:
            t += A + "*exp(" + B + "x)";
            if (!zero) t += p.c > 0 ? " + " + C : " - " + Cn;
            break;
        case 4:
            t += A + "*(1 " + (p.b > 0 ? "- " + B : "+ " + Bn) + "*exp(-" + C + "x))";
            break;
        case 5: t += A + "x / (" + B + " + x)"; break;
        case 6:
            // The model holds e^-cx, so a negative c turns the printed sign round: c = -0.5 gives
            // exp(+0.5x).
            t += A + " / (1 " + (p.b > 0 ? "+ " + B : "- " + Bn) + "*exp(" + (p.c > 0 ? "-" + C : "+" + Cn) + "x))";
            break;
        case 7: t += A + "*exp(" + B + "*exp(" + C + "x))"; break;
        case 8:
            // The denominator shows c already squared: c = 3 is printed as 2*9.
            t += A + "*exp(-((x " + (p.b > 0 ? "- " + B : "+ " + Bn) + ")^2) / (2*" + fmt(p.c * p.c, 5) + "))";
            break;
        case 9:
            t += zero ? A : D + " + (" + A + "-" + D + ")";
            // (b/x)^c is written as (x/b)^-c, hence the negated c: b = 5 and c = 2 print as
            // (x/5)^-2. The c label uses the same sign.
            t += " / (1+(x/" + B + ")^" + Cn + ")";
            break;
        default: break;
    }
    return t;
}

bool nlbootstrap(int eq, bool zero, const TarrayD& x, const TarrayD& y, int N, const NlRange& range,
                 const NlParams& fitted, const std::function<void(int percent)>& progress, NlBoot& boot) {
    // Column r holds one accepted replicate, with its four parameters in pars and its curve
    // heights in curves. Both are filled from index 1, as replicatelimits is told by the counts 4
    // and curvepoints.
    TarrayDD pars(5, curvereplicates + 1), curves(curvepoints + 1, curvereplicates + 1);
    TarrayD rx(N + 1), ry(N + 1);
    TarrayD cx(curvepoints + 1);
    // columnsplot computes the same abscissae from the same extremes; the two loops must stay
    // alike or the band would not lie over the curve.
    for (int i = 1; i <= curvepoints; ++i) cx[i] = curveabscissa(range.minx, range.maxx, i);
    QString message;
    const bool ok = curvebootstrap(
        [&](int r) {
            resamplepairs(x, y, N, rx, ry);
            // A minimisation that did not converge gives no estimate.
            NlParams p;
            // Both tests are needed, since nlfit answers 0 even when the minimiser stopped short.
            // The original range and fitted b go in, so the replicates start from the full data's
            // limits and centre.
            if (nlfit(eq, zero, rx, ry, N, range, true, fitted.b, p, message) != 0 || p.failure()) return false;
            const double values[] = {p.a, p.b, p.c, p.d};
            for (int k = 1; k <= 4; ++k) pars[k][r] = values[k - 1];
            for (int i = 1; i <= curvepoints; ++i) curves[i][r] = nlfuncs(eq, zero, p, cx[i]);
            return true;
        },
        progress);
    if (!ok) return false;
    TarrayD lo, hi;
    // The limits are taken for each parameter and each abscissa on its own, so lo and hi are not
    // the parameters of any single replicate, and a curve drawn from lo would not be the band's
    // edge.
    replicatelimits(pars, 4, curvereplicates, curvelowpos, curvehighpos, lo, hi);
    boot.lo = NlParams{lo[1], lo[2], lo[3], lo[4]};
    boot.hi = NlParams{hi[1], hi[2], hi[3], hi[4]};
    replicatelimits(curves, curvepoints, curvereplicates, curvelowpos, curvehighpos, boot.conflo, boot.confhi);
    return true;
}

// ---- The window ----

TnonlinearForm::TnonlinearForm(QWidget* owner)
    : TxyfitForm(owner, "Nonlinear fit", "nonlinearfit.html", QSize(800, 497), QSize(504, 457), 280, false) {
    modelGroup = named(new QGroupBox("Model equation"), "modelGroup");
    auto* gl = new QVBoxLayout(modelGroup);
    for (int i = 1; i <= 10; ++i) {
        RadioButton[i] = new QRadioButton(modeltexts[i - 1]);
        RadioButton[i]->setObjectName(QString("RadioButton%1").arg(i));
        gl->addWidget(RadioButton[i]);
        connect(RadioButton[i], &QRadioButton::toggled, this, [this](bool on) {
            // Changing the model toggles two buttons; acting only on the one that goes on gives
            // one fit per change.
            if (on) compute();
        });
    }
    // This already fires compute, while zeroCheck does not exist yet. compute's test for columns
    // comes before it reads any check box, and must stay there.
    RadioButton[1]->setChecked(true);
    panel()->addWidget(modelGroup);
    zeroCheck = named(new QCheckBox("Zero constant"), "zeroCheck");
    confCheck = named(new QCheckBox("95% confidence"), "confCheck");
    panel()->addWidget(zeroCheck);
    panel()->addWidget(confCheck);
    auto* grid = new QGridLayout;
    auto valueRow = [&](int r, const char* caption, QLabel*& cap, QLabel*& value, const char* name,
                        QLabel** conf, const char* confname) {
        cap = new QLabel(caption);
        grid->addWidget(cap, r, 0);
        value = named(new QLabel, name);
        grid->addWidget(value, r, 1);
        // The Akaike and R^2 rows pass no conf pointer, as they have no interval. Interval labels
        // start hidden until a bootstrap fills them.
        if (conf) {
            *conf = named(new QLabel, confname);
            (*conf)->setVisible(false);
            grid->addWidget(*conf, r, 2);
        }
    };
    valueRow(0, "a:", aCaption, aLabel, "aLabel", &aconfLabel, "aconfLabel");
    valueRow(1, "b:", bCaption, bLabel, "bLabel", &bconfLabel, "bconfLabel");
    valueRow(2, "c:", cCaption, cLabel, "cLabel", &cconfLabel, "cconfLabel");
    valueRow(3, "d:", dCaption, dLabel, "dLabel", &dconfLabel, "dconfLabel");
    QLabel* unused = nullptr;
    valueRow(4, "Akaike ICc:", unused, aicLabel, "aicLabel", nullptr, nullptr);
    valueRow(5, "R^2:", unused, R2Label, "R2Label", nullptr, nullptr);
    statusLabel = named(new QLabel, "statusLabel");
    statusLabel->setVisible(false);
    grid->addWidget(statusLabel, 6, 0, 1, 3);
    panel()->addLayout(grid);
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    panel()->addWidget(labelsCheck);
    endpanel();

    connect(zeroCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(labelsCheck, &QCheckBox::toggled, this, &TnonlinearForm::columnsplot);
}

TnonlinearForm::~TnonlinearForm() = default;

QWidget* TnonlinearForm::currentOutput() const { return PaintBox1; }

int TnonlinearForm::modelindex() const {
    for (int i = 1; i <= 10; ++i)
        if (RadioButton[i]->isChecked()) return i - 1;
    return 0;
}

void TnonlinearForm::execute() {
    if (processing) return;
    if (!takepairs(3)) return;
    // New data have no fit on show yet, so a bootstrap stopped during the coming compute must not
    // bring back the options of the previous data.
    shownmodel = -1;
    compute();
    show();
}

// Nothing of the shown fit's values is overwritten until both the fit and the bootstrap are
// through, so a stop can simply return.
void TnonlinearForm::compute() {
    if (processing || !columns) return;
    const int eq = modelindex();
    const bool zero = zeroCheck->isChecked();
    err = 0;
    NlParams p;
    QString message;
    const int outcome = nlfit(eq, zero, vec1, vec2, N, NlRange{minx, maxx, miny, maxy}, false, 0, p, message);
    if (outcome != 0) {
        for (QLabel* l : {bCaption, bLabel, cCaption, cLabel, dCaption, dLabel}) l->setVisible(true);
        // A silent failure sets err, and so does a refusal for Michaelis-Menten; the other
        // refusals leave it 0. Only a refusal has a message to show.
        if (outcome != 2 || eq == 5) err = 1;
        if (outcome == 2) showError(message);
        return;
    }
    NlBoot boot;
    bool booted = false;
    if (confCheck->isChecked() && !bootstrap(eq, zero, p, boot, booted)) {
        // Stopped: the fit on show stays, with the options that made it;
        // the first fit of new data is shown without its band.
        const QSignalBlocker confquiet(confCheck);
        if (shownmodel >= 0) {
            restoreoptions();
            return;
        }
        confCheck->setChecked(false);
    }
    // showlimits and columnsplot read these members rather than p, so they are set before either
    // is called.
    a = p.a;
    b = p.b;
    c = p.c;
    d = p.d;
    shownmodel = eq;
    shownzero = zero;
    hasboot = booted;
    // The parameters of a minimisation that stopped short are shown with
    // the minimiser's word on them, never like a converged fit.
    statusLabel->setText(p.failure() ? QString(p.failure()) : QString());
    statusLabel->setVisible(p.failure() != nullptr);
    const NumFormat fmt = resultformat();
    aLabel->setText(fmt(a, 5));
    bLabel->setText(fmt(b, 5));
    const bool showb = !(eq == 0 && zero);
    // The quadratic, power and exponential models lose c under Zero constant, and the linear and
    // Michaelis-Menten models have none.
    const bool showc = ((eq == 1 || eq == 2 || eq == 3) && !zero) || eq == 4 || (eq >= 6 && eq <= 9);
    const bool showd = eq == 9 && !zero;
    bCaption->setVisible(showb);
    bLabel->setVisible(showb);
    cCaption->setVisible(showc);
    cLabel->setVisible(showc);
    // Hill's c is shown negated to match the exponent in the equation: a fitted 2 appears as -2.
    cLabel->setText(fmt(eq == 9 ? -c : c, 5));
    dCaption->setVisible(showd);
    dLabel->setVisible(showd);
    dLabel->setText(fmt(d, 5));
    equation = nlequation(eq, zero, p, fmt);
    if (booted) {
        showlimits(eq, boot);
        aconfLabel->setVisible(true);
        bconfLabel->setVisible(showb);
        cconfLabel->setVisible(showc);
        dconfLabel->setVisible(showd);
    } else {
        for (QLabel* l : {aconfLabel, bconfLabel, cconfLabel, dconfLabel}) l->setVisible(false);
    }

    double sse = 0, sst = 0;
    const double ym = meanvec(vec2);
    for (int i = 1; i <= N; ++i) {
        // Residuals are taken on the original scale of y, not on the linearised values that gave
        // the start.
        const double r = vec2[i] - nlfuncs(eq, zero, p, vec1[i]);
        sse += r * r;
        sst += (vec2[i] - ym) * (vec2[i] - ym);
    }
    // All y equal leave no spread for any model to explain: R^2 is 0/0
    // (their mean need not come out exact, which made it 1 - SSE/rounding).
    if (allequal(N, vec2) || sst == 0) R2Label->setText(naAllYEqual);
    else R2Label->setText(fmt(1 - sse / sst, 4));
    // The small-sample term divides by N - k - 1, so a model with three parameters needs at least
    // five pairs; below that NA is shown.
    const int k = nlparamcount(eq, zero);
    if (N - k - 1 > 0) aicLabel->setText(fmt(sse + 2 * k + 2.0 * k * (k + 1) / (N - k - 1), 5));
    else aicLabel->setText("NA");
    columnsplot();
}

// Needs shownmodel >= 0, because -1 would pick the empty slot 0 of RadioButton. Signals are held
// back so that setting the options does not start new fits.
void TnonlinearForm::restoreoptions() {
    // The button that goes off does nothing on its own.
    {
        const QSignalBlocker quiet(RadioButton[shownmodel + 1]);
        RadioButton[shownmodel + 1]->setChecked(true);
    }
    const QSignalBlocker zeroquiet(zeroCheck), confquiet(confCheck);
    zeroCheck->setChecked(shownzero);
    confCheck->setChecked(hasboot);
}

// The return value only tells whether the run was stopped. A bootstrap that ran out of attempts
// returns true with booted false, and compute then shows the fit without intervals.
bool TnonlinearForm::bootstrap(int eq, bool zero, const NlParams& fitted, NlBoot& boot, bool& booted) {
    bool ok = false;
    if (!runbusy([&](const BusyProgress& progress) {
            ok = nlbootstrap(eq, zero, vec1, vec2, N, NlRange{minx, maxx, miny, maxy}, fitted, progress, boot);
        }, {modelGroup, zeroCheck, confCheck}))
        return false;
    // Too few replicates for quantiles: no intervals and no band rather
    // than limits read from empty slots.
    if (!ok) showError("Bootstrapping failed");
    booted = ok;
    return true;
}

void TnonlinearForm::showlimits(int eq, const NlBoot& boot) {
    alo = boot.lo.a, ahi = boot.hi.a, blo = boot.lo.b, bhi = boot.hi.b;
    clo = boot.lo.c, chi = boot.hi.c, dlo = boot.lo.d, dhi = boot.hi.d;
    conflo = boot.conflo;
    confhi = boot.confhi;
    const NumFormat fmt = resultformat();
    auto interval = [&fmt](double lower, double upper) { return "(" + fmt(lower, 4) + ", " + fmt(upper, 4) + ")"; };
    // The replicate limits are mirrored about the estimate, which swaps their roles. With a = 10
    // and replicates from 9 to 13 the interval is (7, 11). The band in the graph uses the
    // percentiles as they are.
    aconfLabel->setText(interval(2 * a - ahi, 2 * a - alo));
    bconfLabel->setText(interval(2 * b - bhi, 2 * b - blo));
    // As c is shown negated, the mirrored limits change sign and places. With c = 2 and replicates
    // from 1.5 to 3, the interval (1, 2.5) becomes (-2.5, -1) around the shown -2.
    if (eq == 9) cconfLabel->setText(interval(-(2 * c - clo), -(2 * c - chi)));
    else cconfLabel->setText(interval(2 * c - chi, 2 * c - clo));
    dconfLabel->setText(interval(2 * d - dhi, 2 * d - dlo));
}

// The model is read from the buttons but the parameters and title from the members, so both must
// belong to the same fit; restoreoptions keeps them together after a stop. Nothing is refitted,
// which is why the Labels box can call this directly.
void TnonlinearForm::columnsplot() {
    if (!columns) return;
    const int eq = modelindex();
    const bool zero = zeroCheck->isChecked();
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    grcontext& g = beginfitplot(QString::fromStdString(c1.name), QString::fromStdString(c2.name), false);
    g.title = equation;
    setscale(g);
    const NlParams p{a, b, c, d};
    TarrayD cx(curvepoints + 1), cy(curvepoints + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        cx[i] = curveabscissa(minx, maxx, i);
        cy[i] = nlfuncs(eq, zero, p, cx[i]);
    }
    addpolyline(g, cx, cy, 1, 0xFFFF0000u, dashstyle::Solid, false, -1);
    // The band belongs to a completed bootstrap of the fit on show only.
    if (confCheck->isChecked() && hasboot) addband(g, cx, conflo, confhi, curvepoints, false, 1);
    QStringList names, symbols;
    TarrayCol colours;
    columnrows(*columns, c1, names, symbols, colours);
    plotsymbols(g, c1.vec, c2.vec, 1, symbols, names, colours, false);
    plotlabels(g, c1.vec, c2.vec, 0xFF0000FFu, names, labelsCheck->isChecked(), false);
    autoscale(g, true, true);
    endfitplot();
}

}  // namespace stelk
