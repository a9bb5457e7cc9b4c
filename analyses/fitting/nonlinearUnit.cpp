#include "analyses/fitting/nonlinearUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/levmar.h"
#include "numlib/linefit.h"
#include "numlib/rtlrandom.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

namespace {

constexpr int replicates = 1999;
constexpr int maxattempts = 9999;
constexpr int lowpos = 50, highpos = 1950;  // 2.5 % and 97.5 % of 1999
constexpr int curvepoints = 200;

const char* const modeltexts[10] = {
    "Linear (slope and intercept)",    "Quadratic (2nd order polynomial)", "Power (allometric equation)",
    "Exponential (increase or decay)", "von Bertalanffy (growth model)",   "Michaelis-Menten",
    "Logistic (sigmoidal)",            "Gompertz (growth model)",          "Gaussian (normal distribution)",
    "Hill's equation (sigmoidal)"};

double curvex(const NlRange& r, int i) { return r.minx + (i - 1) * (r.maxx - r.minx) / (curvepoints - 1); }

// y on x by an unweighted straight line with a free intercept; false when x
// has no spread or the transformed data gave no finite line.
bool linestart(const TarrayD& tx, const TarrayD& ty, int N, double& intercept, double& slope) {
    TarrayD sig(N + 1);
    double siga = 0, sigb = 0, chi2 = 0, q = 0;
    bool err = false;
    fitline(tx, ty, N, sig, false, intercept, slope, siga, sigb, chi2, q, false, err);
    return !err && std::isfinite(intercept) && std::isfinite(slope);
}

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

const char* NlParams::failure() const { return outcome < 0 ? nullptr : lmfailure(outcome); }

double nlfuncs(int eq, bool zero, const NlParams& p, double x) {
    switch (eq) {
        case 0: return zero ? p.a * x : p.a * x + p.b;
        case 1: return p.a * x * x + p.b * x + (zero ? 0.0 : p.c);
        case 2: return p.a * std::pow(x, p.b) + (zero ? 0.0 : p.c);
        case 3: return p.a * std::exp(p.b * x) + (zero ? 0.0 : p.c);
        case 4: return p.a * (1 - p.b * std::exp(-p.c * x));
        case 5: return p.b + x == 0 ? MISSING : p.a * x / (p.b + x);
        case 6: return p.a / (1 + p.b * std::exp(-p.c * x));
        case 7: return p.a * std::exp(p.b * std::exp(p.c * x));
        case 8: return p.a * std::exp(-(x - p.b) * (x - p.b) / (2 * p.c * p.c));
        case 9:
            return zero ? p.a / (1 + std::pow(p.b / x, p.c)) : p.d + (p.a - p.d) / (1 + std::pow(p.b / x, p.c));
        default: return 0;
    }
}

int nlparamcount(int eq, bool zero) {
    switch (eq) {
        case 0: return zero ? 1 : 2;
        case 1: return zero ? 2 : 3;
        default: return npars(eq, zero);
    }
}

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
        p = NlParams{coef[3], coef[2], coef[1], 0};
        return 0;
    }
    if (eq < 2 || eq > 9) return 1;

    auto anyof = [&](auto bad) {
        for (int i = 1; i <= N; ++i)
            if (bad(x[i], y[i])) return true;
        return false;
    };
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
    const double A = 1.001 * range.maxy;
    double icpt = 0, slope = 0;
    NlParams s;
    switch (eq) {
        case 2:
        case 3:
            for (int i = 1; i <= N; ++i) {
                tx[i] = eq == 2 ? std::log(x[i] + 1e-9) : x[i];
                ty[i] = std::log(y[i] + 1e-9);
            }
            if (!linestart(tx, ty, N, icpt, slope)) return 1;
            s = NlParams{std::exp(icpt), slope, 0, 0};
            break;
        case 4:
        case 6:
        case 7: {
            const double eps = replicate ? 1e-9 : 1e-6;
            for (int i = 1; i <= N; ++i) {
                tx[i] = x[i] / range.maxx;
                if (eq == 4) ty[i] = std::log(1 - y[i] / A);
                else if (eq == 6) ty[i] = std::log(A / (y[i] + eps) - 1);
                else ty[i] = std::log(-std::log(y[i] / A + 1e-9));
            }
            if (!linestart(tx, ty, N, icpt, slope)) return 1;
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
            const int divisor = replicate ? m : m - 1;
            if (divisor <= 0) return 1;
            s.c = std::sqrt(ss / divisor);
            break;
        }
        case 9: {
            const double R = range.maxy - range.miny;
            for (int i = 1; i <= N; ++i) {
                tx[i] = std::log(x[i]);
                ty[i] = std::log(((y[i] - 0.999 * range.miny) / R) / (1 - (y[i] - 1.001 * range.miny) / R));
            }
            if (!linestart(tx, ty, N, icpt, slope) || slope == 0) return 1;
            s.b = std::exp(-icpt / slope);
            // ln z = c ln x - c ln b: the slope is c itself, for the main fit
            // and the replicates alike (a replicate started from -c would
            // settle on the mirrored parametrisation with a and d exchanged).
            s.c = slope;
            s.d = zero ? 0.0 : range.miny;
            s.a = R + s.d;
            break;
        }
        default: return 1;
    }
    if (!std::isfinite(s.a) || !std::isfinite(s.b) || !std::isfinite(s.c) || !std::isfinite(s.d)) return 1;

    const int np = npars(eq, zero);
    const bool noconst = (eq == 2 || eq == 3 || eq == 9) && zero;
    std::vector<double> par{s.a, s.b, s.c, s.d, 0.0};
    lmstatus status;
    lmminimize(np, par, x, y, N, eq, noconst, lmdefaultcontrol, status, 0);
    p.a = par[0];
    p.b = par[1];
    p.c = np >= 3 ? par[2] : 0.0;
    if ((eq == 2 || eq == 3) && zero) p.c = 0;
    p.d = (eq == 9 && !zero) ? par[3] : 0.0;
    p.outcome = status.outcome;
    return 0;
}

QString nlequation(int eq, bool zero, const NlParams& p, const std::function<QString(double, int)>& fmt) {
    const QString A = fmt(p.a, 5), B = fmt(p.b, 5), C = fmt(p.c, 5), D = fmt(p.d, 5);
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
            t += A + " / (1 " + (p.b > 0 ? "+ " + B : "- " + Bn) + "*exp(" + (p.c > 0 ? "-" + C : "+" + Cn) + "x))";
            break;
        case 7: t += A + "*exp(" + B + "*exp(" + C + "x))"; break;
        case 8:
            t += A + "*exp(-((x " + (p.b > 0 ? "- " + B : "+ " + Bn) + ")^2) / (2*" + fmt(p.c * p.c, 5) + "))";
            break;
        case 9:
            t += zero ? A : D + " + (" + A + "-" + D + ")";
            t += " / (1+(x/" + B + ")^" + Cn + ")";
            break;
        default: break;
    }
    return t;
}

bool nlbootstrap(int eq, bool zero, const TarrayD& x, const TarrayD& y, int N, const NlRange& range,
                 const NlParams& fitted, const std::function<void(int percent)>& progress, NlBoot& boot) {
    TarrayD sa(replicates + 1), sb(replicates + 1), sc(replicates + 1), sd(replicates + 1);
    TarrayDD curves(replicates + 1, curvepoints + 1);
    TarrayD rx(N + 1), ry(N + 1);
    TarrayD cx(curvepoints + 1);
    for (int i = 1; i <= curvepoints; ++i) cx[i] = curvex(range, i);
    int attempts = 0, failures = 0, done = 0;
    QString message;
    for (int r = 1; r <= replicates; ++r) {
        if (r % 200 == 0 && progress) progress(static_cast<int>((r - 1) * 100 / replicates));
        bool ok = false;
        while (!ok) {
            if (++attempts > maxattempts) break;
            for (int i = 1; i <= N; ++i) {
                const int j = 1 + rtlRandom(N);
                rx[i] = x[j];
                ry[i] = y[j];
            }
            NlParams p;
            ok = nlfit(eq, zero, rx, ry, N, range, true, fitted.b, p, message) == 0 && !p.failure();
            // Samples that keep failing (minimisations that do not converge
            // are slow ones) must not hold up the interface either.
            if (!ok && ++failures % 200 == 0 && progress) progress(static_cast<int>((r - 1) * 100 / replicates));
            if (ok) {
                sa[r] = p.a;
                sb[r] = p.b;
                sc[r] = p.c;
                sd[r] = p.d;
                for (int i = 1; i <= curvepoints; ++i) curves[r][i] = nlfuncs(eq, zero, p, cx[i]);
            }
        }
        if (!ok) break;
        done = r;
    }
    if (done < replicates) return false;
    sortvec(replicates, sa);
    sortvec(replicates, sb);
    sortvec(replicates, sc);
    sortvec(replicates, sd);
    boot.lo = NlParams{sa[lowpos], sb[lowpos], sc[lowpos], sd[lowpos]};
    boot.hi = NlParams{sa[highpos], sb[highpos], sc[highpos], sd[highpos]};
    boot.conflo = TarrayD(curvepoints + 1);
    boot.confhi = TarrayD(curvepoints + 1);
    TarrayD col(replicates + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        for (int r = 1; r <= replicates; ++r) col[r] = curves[r][i];
        sortvec(replicates, col);
        boot.conflo[i] = col[lowpos];
        boot.confhi[i] = col[highpos];
    }
    return true;
}

// ---- The window ----

TnonlinearForm::TnonlinearForm(QWidget* owner) : TanalysisForm(owner, "Nonlinear fit", "nonlinearfit.html", QSize(800, 497)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    auto* row = new QHBoxLayout;
    PaintBox1 = named(new grpaintbox(QSize(504, 457)), "PaintBox1");
    row->addWidget(PaintBox1, 1);
    auto* panelWidget = new QWidget;
    panelWidget->setFixedWidth(280);
    auto* panel = new QVBoxLayout(panelWidget);
    modelGroup = named(new QGroupBox("Model equation"), "modelGroup");
    auto* gl = new QVBoxLayout(modelGroup);
    for (int i = 1; i <= 10; ++i) {
        RadioButton[i] = new QRadioButton(modeltexts[i - 1]);
        RadioButton[i]->setObjectName(QString("RadioButton%1").arg(i));
        gl->addWidget(RadioButton[i]);
        connect(RadioButton[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
    }
    RadioButton[1]->setChecked(true);
    panel->addWidget(modelGroup);
    zeroCheck = named(new QCheckBox("Zero constant"), "zeroCheck");
    confCheck = named(new QCheckBox("95% confidence"), "confCheck");
    panel->addWidget(zeroCheck);
    panel->addWidget(confCheck);
    auto* grid = new QGridLayout;
    auto valueRow = [&](int r, const char* caption, QLabel*& cap, QLabel*& value, const char* name,
                        QLabel** conf, const char* confname) {
        cap = new QLabel(caption);
        grid->addWidget(cap, r, 0);
        value = named(new QLabel, name);
        grid->addWidget(value, r, 1);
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
    panel->addLayout(grid);
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    panel->addWidget(labelsCheck);
    panel->addWidget(graphsetButton);
    panel->addStretch();
    row->addWidget(panelWidget);
    contentLayout()->addLayout(row);

    connect(zeroCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(labelsCheck, &QCheckBox::toggled, this, &TnonlinearForm::columnsplot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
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
    TcolumnsP fresh;
    TarrayD x, y;
    if (!xypairs(fresh, x, y, 3)) return;
    std::vector<double> xs(x.storage().begin() + 1, x.storage().end()), ys(y.storage().begin() + 1, y.storage().end());
    if (stdevvec(x) == 0) {
        showError("All x values are identical");
        mainForm->freecolumns(fresh);
        return;
    }
    columns = std::move(fresh);
    N = static_cast<int>(xs.size());
    vec1 = x;
    vec2 = y;
    minx = *std::min_element(xs.begin(), xs.end());
    maxx = *std::max_element(xs.begin(), xs.end());
    miny = *std::min_element(ys.begin(), ys.end());
    maxy = *std::max_element(ys.begin(), ys.end());
    processing = false;
    compute();
    show();
}

void TnonlinearForm::compute() {
    if (processing || !columns) return;
    const int eq = modelindex();
    const bool zero = zeroCheck->isChecked();
    err = 0;
    for (QLabel* l : {bCaption, bLabel, cCaption, cLabel, dCaption, dLabel}) l->setVisible(true);
    NlParams p;
    QString message;
    const int outcome = nlfit(eq, zero, vec1, vec2, N, NlRange{minx, maxx, miny, maxy}, false, 0, p, message);
    if (outcome == 2) {
        if (eq == 5) err = 1;
        showError(message);
        return;
    }
    if (outcome != 0) {
        err = 1;
        return;
    }
    a = p.a;
    b = p.b;
    c = p.c;
    d = p.d;
    hasboot = false;
    // The parameters of a minimisation that stopped short are shown with
    // the minimiser's word on them, never like a converged fit.
    statusLabel->setText(p.failure() ? QString(p.failure()) : QString());
    statusLabel->setVisible(p.failure() != nullptr);
    const NumFormat fmt = resultformat();
    aLabel->setText(fmt(a, 5));
    bLabel->setText(fmt(b, 5));
    const bool showb = !(eq == 0 && zero);
    const bool showc = ((eq == 1 || eq == 2 || eq == 3) && !zero) || eq == 4 || (eq >= 6 && eq <= 9);
    const bool showd = eq == 9 && !zero;
    bCaption->setVisible(showb);
    bLabel->setVisible(showb);
    cCaption->setVisible(showc);
    cLabel->setVisible(showc);
    cLabel->setText(fmt(eq == 9 ? -c : c, 5));
    dCaption->setVisible(showd);
    dLabel->setVisible(showd);
    dLabel->setText(fmt(d, 5));
    equation = nlequation(eq, zero, p, fmt);

    if (confCheck->isChecked()) {
        bootstrap();
    } else {
        for (QLabel* l : {aconfLabel, bconfLabel, cconfLabel, dconfLabel}) l->setVisible(false);
    }

    double sse = 0, sst = 0;
    const double ym = meanvec(vec2);
    for (int i = 1; i <= N; ++i) {
        const double r = vec2[i] - nlfuncs(eq, zero, p, vec1[i]);
        sse += r * r;
        sst += (vec2[i] - ym) * (vec2[i] - ym);
    }
    const double r2 = sst == 0 ? 0.0 : 1 - sse / sst;
    R2Label->setText(fmt(r2, 4));
    const int k = nlparamcount(eq, zero);
    if (N - k - 1 > 0) aicLabel->setText(fmt(sse + 2 * k + 2.0 * k * (k + 1) / (N - k - 1), 5));
    else aicLabel->setText("NA");
    columnsplot();
}

void TnonlinearForm::bootstrap() {
    const int eq = modelindex();
    const bool zero = zeroCheck->isChecked();
    modelGroup->setEnabled(false);
    confCheck->setEnabled(false);
    setBusy(true);
    TMSFNCProgressBar1->setRange(0, 100);
    TMSFNCProgressBar1->setValue(0);
    NlBoot boot;
    const bool ok = nlbootstrap(eq, zero, vec1, vec2, N, NlRange{minx, maxx, miny, maxy}, NlParams{a, b, c, d},
                                [this](int percent) {
                                    TMSFNCProgressBar1->setValue(percent);
                                    letEventLoopRun();
                                },
                                boot);
    setBusy(false);
    modelGroup->setEnabled(true);
    confCheck->setEnabled(true);
    if (!ok) {
        // Too few replicates for quantiles: no intervals and no band rather
        // than limits read from empty slots.
        showError("Bootstrapping failed");
        for (QLabel* l : {aconfLabel, bconfLabel, cconfLabel, dconfLabel}) l->setVisible(false);
        return;
    }
    alo = boot.lo.a, ahi = boot.hi.a, blo = boot.lo.b, bhi = boot.hi.b;
    clo = boot.lo.c, chi = boot.hi.c, dlo = boot.lo.d, dhi = boot.hi.d;
    conflo = boot.conflo;
    confhi = boot.confhi;
    hasboot = true;
    const NumFormat fmt = resultformat();
    auto interval = [&fmt](double lower, double upper) { return "(" + fmt(lower, 4) + ", " + fmt(upper, 4) + ")"; };
    aconfLabel->setText(interval(2 * a - ahi, 2 * a - alo));
    bconfLabel->setText(interval(2 * b - bhi, 2 * b - blo));
    if (eq == 9) cconfLabel->setText(interval(-(2 * c - clo), -(2 * c - chi)));
    else cconfLabel->setText(interval(2 * c - chi, 2 * c - clo));
    dconfLabel->setText(interval(2 * d - dhi, 2 * d - dlo));
    aconfLabel->setVisible(true);
    bconfLabel->setVisible(!(eq == 0 && zero));
    cconfLabel->setVisible(((eq == 1 || eq == 2 || eq == 3) && !zero) || eq == 4 || (eq >= 6 && eq <= 9));
    dconfLabel->setVisible(eq == 9 && !zero);
}

void TnonlinearForm::columnsplot() {
    if (!columns) return;
    const int eq = modelindex();
    const bool zero = zeroCheck->isChecked();
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
    }
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    g.xlabeltext = QString::fromStdString(c1.name);
    g.ylabeltext = QString::fromStdString(c2.name);
    g.title = equation;
    setscale(g);
    const NlRange range{minx, maxx, miny, maxy};
    const NlParams p{a, b, c, d};
    TarrayD cx(curvepoints + 1), cy(curvepoints + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        cx[i] = curvex(range, i);
        cy[i] = nlfuncs(eq, zero, p, cx[i]);
    }
    addpolyline(g, cx, cy, 1, 0xFFFF0000u, dashstyle::Solid, false, -1);
    // The band belongs to a completed bootstrap of the fit on show only.
    if (confCheck->isChecked() && hasboot) {
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int i = 1; i <= curvepoints; ++i) {
                px.push_back(cx[i]);
                py.push_back(conflo[i]);
            }
            for (int i = curvepoints; i >= 1; --i) {
                px.push_back(cx[i]);
                py.push_back(confhi[i]);
            }
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 1;
            o.Color = 0xFFFF0000u;
            o.fillColor = 0xFFFF0000u;
            o.style = dashstyle::Solid;
            o.colormapped = false;
            o.transparent = true;
            o.nostroke = true;
            o.force_nofill = false;
            o.pointlistx = makepointlist(std::move(px));
            o.pointlisty = makepointlist(std::move(py));
            g.grobjects.push_back(std::move(o));
        } else {
            addpolyline(g, cx, conflo, 1, 0xFF0000FFu, dashstyle::Solid, false, -1);
            addpolyline(g, cx, confhi, 1, 0xFF0000FFu, dashstyle::Solid, false, -1);
        }
    }
    // Row names, symbols and colours aligned with the x column's range.
    const int offset = std::max(0, c1.firstrow - columns->firstrow);
    QStringList names, symbols;
    TarrayCol colours;
    colours.setlength(static_cast<std::size_t>(c1.nall) + 1, 0xFF000000u);
    for (int k = 1; k <= c1.nall; ++k) {
        const std::size_t r = static_cast<std::size_t>(offset + k);
        names << (r <= columns->rownames.size() ? QString::fromStdString(columns->rownames[r - 1]) : QString());
        symbols << (r <= columns->rowsymbols.size() ? QString::fromStdString(columns->rowsymbols[r - 1])
                                                     : QString("Dot"));
        if (r < columns->rowcolors.length()) colours[k] = columns->rowcolors[r];
    }
    plotsymbols(g, c1.vec, c2.vec, 1, symbols, names, colours, false);
    plotlabels(g, c1.vec, c2.vec, 0xFF0000FFu, names, labelsCheck->isChecked(), false);
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
