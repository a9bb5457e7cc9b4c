#include "analyses/linear/glimUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/linear/regressionpages.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/columnrows.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double tiny = 1e-9;
constexpr double almostone = 0.999999999;
constexpr int maxiter = 100;

// The iteration stops when the deviance changes by at most 1e-6; a fit that
// does not come so far is refused. It then goes on while the deviance
// still falls, until it changes by at most 1e-10 of itself (0.1 keeps a
// deviance near zero from asking for a change below rounding) and the
// linear predictor has stopped moving against the size of its terms a and
// b x: the deviance is flat at its minimum, and Fisher scoring converges
// only linearly for a link that is not the canonical one. The coefficients
// and the standard errors taken at the final fit are then good to about
// 1e-10.
constexpr double firsttolerance = 1e-6;
bool settled(double dD, double D) { return std::fabs(dD) <= 1e-10 * (std::fabs(D) + 0.1); }
bool etasettled(double step, double size) { return step <= 1e-11 * size; }

// The IRLS weight 1/(g'(mu)^2 V(mu)) of a case.
double irlsweight(const GlimModel& m, double mu, double t) {
    const double d = m.linkderivfun(mu);
    return 1 / (d * d * m.varfun(mu, t));
}

}  // namespace

// ---- Model functions ----

double GlimModel::linkfun(double mu) const {
    switch (link) {
        case GlimLink::Identity: return mu;
        case GlimLink::Reciprocal: return 1 / mu;
        case GlimLink::Log: return std::log(mu == 0 ? tiny : mu);
        case GlimLink::Logit:
            if (mu <= 0) mu = tiny;
            if (mu >= 1) mu = almostone;
            return std::log(mu / (1 - mu));
    }
    return mu;
}

double GlimModel::linkinvfun(double eta) const {
    switch (link) {
        case GlimLink::Identity: return eta;
        case GlimLink::Reciprocal: return 1 / eta;
        case GlimLink::Log: return std::exp(eta);
        case GlimLink::Logit: {
            if (eta > 1000) return 1;
            const double e = std::exp(eta);
            return e / (e + 1);
        }
    }
    return eta;
}

double GlimModel::linkderivfun(double mu) const {
    if (mu == 0) mu = tiny;
    switch (link) {
        case GlimLink::Identity: return 1;
        case GlimLink::Reciprocal: return -1 / (mu * mu);
        case GlimLink::Log: return 1 / mu;
        case GlimLink::Logit:
            if (mu == 1) mu = almostone;
            return 1 / (mu * (1 - mu));
    }
    return 1;
}

double GlimModel::varfun(double mu, double t) const {
    double v = 1;
    switch (dist) {
        case GlimDistribution::Normal: v = 1; break;
        case GlimDistribution::Gamma: v = mu * mu; break;
        case GlimDistribution::Binomial: v = mu * (1 - mu) / t; break;
        case GlimDistribution::Poisson: v = mu; break;
    }
    return v == 0 ? tiny : v;
}

double GlimModel::devfun(double mu, double y, double t) const {
    switch (dist) {
        case GlimDistribution::Normal: return (y - mu) * (y - mu);
        case GlimDistribution::Gamma:
            if (mu == 0) mu = tiny;
            return 2 * ((y - mu) / mu - std::log(y / mu));
        case GlimDistribution::Binomial: {
            if (mu == 0) mu = tiny;
            if (mu == 1) mu = almostone;
            // The added 1 keeps y ln y and (1 - y) ln (1 - y) at their limit 0.
            const double a = y == 0 ? 1 : 0, c = y == 1 ? 1 : 0;
            return 2 * t * (y * std::log((y + a) / mu) + (1 - y) * std::log((1 - y + c) / (1 - mu)));
        }
        case GlimDistribution::Poisson:
            if (mu <= 0) mu = tiny;
            if (y <= 0) y = tiny;
            return 2 * (y * std::log(y / mu) - (y - mu));
    }
    return 0;
}

double GlimModel::sqresidfun(double mu, double y, double t) const {
    switch (dist) {
        case GlimDistribution::Normal: return (y - mu) * (y - mu);
        case GlimDistribution::Gamma:
            if (mu == 0) mu = tiny;
            return ((y - mu) / mu) * ((y - mu) / mu);
        case GlimDistribution::Binomial:
            if (mu == 0) mu = tiny;
            if (mu == 1) mu = almostone;
            return (y - mu) * (y - mu) / (mu * (1 - mu) / t);
        case GlimDistribution::Poisson:
            if (mu <= 0) mu = tiny;
            return (y - mu) * (y - mu) / mu;
    }
    return 0;
}

double GlimModel::initfun(double y, double t) const {
    return dist == GlimDistribution::Binomial ? (t * y + 0.5) / (t + 1) : y;
}

// ---- Fitting ----

double glimloglik(const GlimModel& m, const TarrayD& y, const TarrayD& t, const TarrayD& mu, double D, int N) {
    double ll = 0;
    switch (m.dist) {
        case GlimDistribution::Normal:
            return -0.5 * N * (std::log(2 * M_PI * D / N) + 1);
        case GlimDistribution::Gamma: {
            const double disp = D / N, shape = 1 / disp;
            for (int i = 1; i <= N; ++i) {
                const double scale = mu[i] * disp;
                ll += -std::lgamma(shape) - shape * std::log(scale) + (shape - 1) * std::log(y[i]) - y[i] / scale;
            }
            return ll;
        }
        case GlimDistribution::Binomial:
            for (int i = 1; i <= N; ++i) {
                const double n = std::round(t[i]), s = std::round(t[i] * y[i]);
                ll += std::lgamma(n + 1) - std::lgamma(s + 1) - std::lgamma(n - s + 1);
                // 0 ln 0 = 0 where the fitted mean reached an end of [0, 1].
                if (s > 0) ll += s * std::log(mu[i]);
                if (n - s > 0) ll += (n - s) * std::log1p(-mu[i]);
            }
            return ll;
        case GlimDistribution::Poisson:
            for (int i = 1; i <= N; ++i) {
                ll += -mu[i] - std::lgamma(y[i] + 1);
                if (y[i] > 0) ll += y[i] * std::log(mu[i]);
            }
            return ll;
    }
    return ll;
}

double dev_interceptonly(const GlimModel& m, const TarrayD& y, const TarrayD& t, int N) {
    TarrayD mu(N + 1), eta(N + 1);
    for (int i = 1; i <= N; ++i) {
        mu[i] = m.initfun(y[i], t[i]);
        eta[i] = m.linkfun(mu[i]);
    }
    double Dold = 1, dD = 1, D = 0;
    for (int j = 0; (j == 0 || !settled(dD, D)) && j < maxiter; ++j) {
        double sw = 0, swz = 0;
        for (int i = 1; i <= N; ++i) {
            const double w = irlsweight(m, mu[i], t[i]);
            sw += w;
            swz += w * ((y[i] - mu[i]) * m.linkderivfun(mu[i]) + eta[i]);
        }
        const double beta = swz / sw;
        const double mub = m.linkinvfun(beta);
        D = 0;
        for (int i = 1; i <= N; ++i) {
            eta[i] = beta;
            mu[i] = mub;
            D += m.devfun(mu[i], y[i], t[i]);
        }
        dD = D - Dold;
        Dold = D;
    }
    return D;
}

std::int32_t glimfit(const GlimModel& m, const TarrayD& x, const TarrayD& y, const TarrayD& t, int N,
                     GlimResult& res) {
    for (int i = 1; i <= N; ++i) {
        if (m.dist == GlimDistribution::Gamma && y[i] <= 0) {
            nlmessage("Gamma distribution requires positive, non-zero y values");
            return 1;
        }
        if (m.dist == GlimDistribution::Binomial && (y[i] < 0 || y[i] > 1)) {
            nlmessage("Binomial distribution requires values between 0 and 1 inclusive");
            return 1;
        }
        if (m.link == GlimLink::Reciprocal && y[i] == 0) {
            nlmessage("Reciprocal link requires non-zero values");
            return 1;
        }
        // Fewer than one trial would divide the variance by zero or turn
        // the deviance's sign.
        if (m.dist == GlimDistribution::Binomial && t[i] < 1) {
            nlmessage("Binomial distribution requires at least one trial per case");
            return 1;
        }
    }

    TarrayD mu(N + 1), eta(N + 1);
    for (int i = 1; i <= N; ++i) {
        mu[i] = m.initfun(y[i], t[i]);
        eta[i] = m.linkfun(mu[i]);
    }
    TarrayDD A(3, 3), r(3, 2);
    double b0 = 0, b1 = 0, D = 0, etastep = 0, etasize = 0;
    // One IRLS step from the current means; false when it failed (the
    // message has been given).
    auto step = [&]() {
        double s0 = 0, s1 = 0, s2 = 0, z0 = 0, z1 = 0;
        for (int i = 1; i <= N; ++i) {
            const double w = irlsweight(m, mu[i], t[i]);
            const double z = (y[i] - mu[i]) * m.linkderivfun(mu[i]) + eta[i];
            s0 += w;
            s1 += w * x[i];
            s2 += w * x[i] * x[i];
            z0 += w * z;
            z1 += w * x[i] * z;
        }
        A[1][1] = s0;
        A[1][2] = A[2][1] = s1;
        A[2][2] = s2;
        r[1][1] = z0;
        r[2][1] = z1;
        std::int32_t gerr = 0;
        gaussjordan(A, 2, r, 1, gerr, true);
        // A failed elimination leaves A and r unusable; going on would only
        // give meaningless coefficients. It fails where x does not vary
        // among the cases the iteration weighs.
        if (gerr != 0) {
            nlmessage("IRLS failed: the independent values do not vary among the cases the fit weighs, so no line "
                      "can be fitted");
            return false;
        }
        b0 = r[1][1];
        b1 = r[2][1];
        D = 0;
        etastep = etasize = 0;
        for (int i = 1; i <= N; ++i) {
            const double next = b0 + b1 * x[i];
            etastep = std::max(etastep, std::fabs(next - eta[i]));
            etasize = std::max(etasize, std::fabs(b0) + std::fabs(b1 * x[i]));
            eta[i] = next;
            mu[i] = m.linkinvfun(eta[i]);
            D += m.devfun(mu[i], y[i], t[i]);
        }
        if (!std::isfinite(D) || !std::isfinite(b0) || !std::isfinite(b1)) {
            nlmessage("IRLS failed: the fitted means left the range of the distribution or link");
            return false;
        }
        return true;
    };
    double Dold = 1, dD = 1;
    int j = 0;
    while (std::fabs(dD) > firsttolerance && j < maxiter) {
        if (!step()) return 2;
        ++j;
        dD = D - Dold;
        Dold = D;
    }
    if (std::fabs(dD) > firsttolerance) {
        nlmessage("IRLS did not converge within maximum number of iterations");
        return 2;
    }
    // Polishing: on until the deviance and the linear predictor have
    // settled, as long as no step raises the deviance (a fit with means held
    // at an edge of their range may cycle; it then keeps its best step).
    for (int k = 0; k < maxiter && !(settled(dD, D) && etasettled(etastep, etasize)); ++k) {
        const TarrayD keepeta = eta, keepmu = mu;
        const double keepb0 = b0, keepb1 = b1, keepD = D;
        if (!step()) return 2;
        ++j;
        dD = D - keepD;
        if (dD > 1e-12 * (std::fabs(keepD) + 0.1)) {
            eta = keepeta;
            mu = keepmu;
            b0 = keepb0;
            b1 = keepb1;
            D = keepD;
            break;
        }
    }
    double P = 0;
    D = 0;
    for (int i = 1; i <= N; ++i) {
        P += m.sqresidfun(mu[i], y[i], t[i]);
        D += m.devfun(mu[i], y[i], t[i]);
    }
    const bool fixedphi = m.dist == GlimDistribution::Binomial || m.dist == GlimDistribution::Poisson;
    res.intercept = b0;
    res.slope = b1;
    res.phi = fixedphi ? 1 : P / (N - 2);
    // The covariance of the coefficients, phi (X'WX)^-1, with the weights of
    // the final means; the inverse the last step left behind belongs to the
    // weights it started from.
    double s0 = 0, s1 = 0, s2 = 0;
    for (int i = 1; i <= N; ++i) {
        const double w = irlsweight(m, mu[i], t[i]);
        s0 += w;
        s1 += w * x[i];
        s2 += w * x[i] * x[i];
    }
    const double det = s0 * s2 - s1 * s1;
    res.seslope = std::sqrt(s0 / det * res.phi);
    res.seintercept = std::sqrt(s2 / det * res.phi);
    res.deviance = D;
    res.loglik = glimloglik(m, y, t, mu, D, N);
    const double D0 = dev_interceptonly(m, y, t, N);
    // Exact data (y on a line, or constant) leave a deviance of rounding
    // error, which would give a log likelihood and a G of any size. A
    // constant y whose mean does not come out exact leaves a D0 of rounding
    // error too: the curve is then tested against y itself.
    double ymax = 0, offby = 0;
    for (int i = 1; i <= N; ++i) {
        ymax = std::max(ymax, std::fabs(y[i]));
        offby = std::max(offby, std::fabs(y[i] - mu[i]));
    }
    res.perfect = !fixedphi && (!(D > 1e-12 * D0) || !(offby > 1e-12 * ymax));
    res.G = (D0 - D) / res.phi;
    if (!(res.G > 0)) res.G = 0;
    res.p = gammq(0.5, res.G / 2);
    res.iterations = j;
    return 0;
}

// ---- The window ----

TglimForm::TglimForm(QWidget* owner)
    : TanalysisForm(owner, "Generalized linear model", "glm-model.html", QSize(620, 440)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    const TplotTab plot = beginplottab(QSize(381, 345));
    TabControl1 = plot.tabs;
    PaintBox1 = plot.box;
    QVBoxLayout* panel = plot.panel;
    panel->addWidget(new QLabel("Distribution"));
    distribCombo = named(new QComboBox, "distribCombo");
    distribCombo->addItems({"Normal", "Gamma", "Binomial", "Poisson"});
    panel->addWidget(distribCombo);
    panel->addWidget(new QLabel("Link function"));
    linkCombo = named(new QComboBox, "linkCombo");
    linkCombo->addItems({"Identity", "Reciprocal", "Log", "Logit"});
    panel->addWidget(linkCombo);
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    flipCheck = named(new QCheckBox("Flip axes"), "flipCheck");
    panel->addWidget(labelsCheck);
    panel->addWidget(flipCheck);
    graphsetButton = finishplottab(plot);
    stats_HTMLText = computingreport("stats_HTMLText");
    TabControl1->addTab(stats_HTMLText, "Statistics");
    contentLayout()->addWidget(TabControl1);

    connect(distribCombo, &QComboBox::currentIndexChanged, this, [this] { compute(); });
    connect(linkCombo, &QComboBox::currentIndexChanged, this, &TglimForm::linkChanged);
    connect(labelsCheck, &QCheckBox::toggled, this, &TglimForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TglimForm::columnsplot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TglimForm::~TglimForm() = default;

QWidget* TglimForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : stats_HTMLText;
}

GlimModel TglimForm::model() const {
    GlimModel m;
    m.dist = static_cast<GlimDistribution>(std::max(0, distribCombo->currentIndex()));
    m.link = static_cast<GlimLink>(std::max(0, linkCombo->currentIndex()));
    return m;
}

void TglimForm::linkChanged() {
    if (notrig) {
        notrig = false;
        return;
    }
    compute();
}

void TglimForm::execute() {
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    auto refuse = [&fresh](const char* text) {
        showError(text);
        mainForm->freecolumns(fresh);
    };
    if (fresh->numcolumns < 2 || fresh->numcolumns > 3) return refuse("Two or three columns must be selected");
    const bool third = fresh->numcolumns == 3;
    const Tcolumn& c1 = *fresh->columnlist[0];
    const Tcolumn& c2 = *fresh->columnlist[1];
    if (c1.nall != c2.nall || (third && fresh->columnlist[2]->nall != c1.nall))
        return refuse("Column counts must be equal");
    // The values of a case are those of one sheet row.
    alignbyrow(*fresh);
    notrig = false;
    std::vector<double> xs, ys;
    std::vector<std::int32_t> ts;
    for (int k = 1; k <= c1.nall; ++k) {
        if (ismissing(c1.vec[k]) || ismissing(c2.vec[k])) continue;
        if (third && ismissing(fresh->columnlist[2]->vec[k])) continue;
        xs.push_back(c1.vec[k]);
        ys.push_back(c2.vec[k]);
        if (!third) continue;
        // Trial counts are kept as 32-bit whole numbers: a count beyond them
        // has no such value.
        const double trials = std::trunc(fresh->columnlist[2]->vec[k]);
        if (!(std::fabs(trials) < MISSING_INT)) return refuse(toolargetext);
        ts.push_back(static_cast<std::int32_t>(trials));
    }
    if (xs.size() < 3) return refuse("At least 3 value pairs must be given");
    const TarrayD x = TarrayD::fromRange(xs.begin(), xs.end());
    if (stdevvec(x) == 0) return refuse("All x values are identical");

    columns = std::move(fresh);
    havethirdcol = third;
    N = static_cast<int>(xs.size());
    vec1 = x;
    vec2 = TarrayD::fromRange(ys.begin(), ys.end());
    vec3 = third ? TarrayI::fromRange(ts.begin(), ts.end()) : TarrayI(1);
    minx = 2147483647.0;
    maxx = -2147483647.0;
    for (int i = 1; i <= N; ++i) {
        minx = std::min(minx, vec1[i]);
        maxx = std::max(maxx, vec1[i]);
    }
    hasfit = false;
    err = 0;
    compute();
    if (err == 0) show();
}

void TglimForm::compute() {
    if (!columns) return;
    if (distribCombo->currentIndex() == static_cast<int>(GlimDistribution::Binomial) &&
        linkCombo->currentIndex() != static_cast<int>(GlimLink::Logit)) {
        notrig = true;
        linkCombo->setCurrentIndex(static_cast<int>(GlimLink::Logit));
    }
    const GlimModel m = model();
    TarrayD t(N + 1, 1.0);
    if (havethirdcol)
        for (int i = 1; i <= N; ++i) t[i] = vec3[i];
    GlimResult res;
    const std::int32_t code = glimfit(m, vec1, vec2, t, N, res);
    if (code != 0) {
        err = 1;
        // A failed iteration leaves no coefficients; refused data keep the
        // previous fit.
        if (code == 2) hasfit = false;
        return;
    }
    err = 0;
    fit = res;
    hasfit = true;

    static const char* const distnames[] = {"Normal", "Gamma", "Binomial", "Poisson"};
    static const char* const linknames[] = {"identity", "reciprocal", "log", "logit"};
    const NumFormat fmt = resultformat();
    const bool fixedphi = m.dist == GlimDistribution::Binomial || m.dist == GlimDistribution::Poisson;
    QString s = "<b>Generalized linear model</b><br>";
    s += QString(distnames[static_cast<int>(m.dist)]) + " distribution, ";
    s += QString(linknames[static_cast<int>(m.link)]) + " link<br><br>";
    s += "<b>Dispersion <i>phi</i>:</b><ind x=\"100\">" + fmt(res.phi, 5) +
         (fixedphi ? " (assumed)<br><br>" : " (estimated)<br><br>");
    s += "<b>Slope <i>a</i>:</b><ind x=\"100\">" + fmt(res.slope, 5) +
         "<ind x=\"200\"><b>Std. err. <i>a</i>:</b><ind x=\"300\">" + fmt(res.seslope, 5) + "<br>";
    s += "<b>Intercept <i>b</i>:</b><ind x=\"100\">" + fmt(res.intercept, 5) +
         "<ind x=\"200\"><b>Std. err. <i>b</i>:</b><ind x=\"300\">" + fmt(res.seintercept, 5) + "<br><br>";
    s += "<b>Deviance:</b><ind x=\"100\">" + fmt(res.deviance, 5) + "<br>";
    auto defined = [&](double v) { return res.perfect ? QString("NA") : fmt(v, 5); };
    s += "<b>Log likelihood:</b><ind x=\"100\">" + defined(res.loglik) + "<br>";
    s += "<b><i>G</i>:</b><ind x=\"100\">" + defined(res.G) + "<ind x=\"200\"><b><i>p</i>(slope=0):</b><ind x=\"300\">" +
         defined(res.p) + "<br>";
    if (res.perfect) s += "<br>The curve goes through every point: the log likelihood and <i>G</i> are not defined<br>";
    columnsplot();
    stats_HTMLText->setReport(s);
    TabControl1->update();
}

void TglimForm::columnsplot() {
    if (!columns) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    const bool flip = flipCheck->isChecked();
    const QString xname = QString::fromStdString(c1.name), yname = QString::fromStdString(c2.name);
    g.xlabeltext = flip ? yname : xname;
    g.ylabeltext = flip ? xname : yname;
    setscale(g);
    QStringList names, symbols;
    TarrayCol colours;
    columnrows(*columns, c1, names, symbols, colours);
    reserveobjects(g, 2 * c1.vec.length());
    plotsymbols(g, c1.vec, c2.vec, 1, symbols, names, colours, flip);
    plotlabels(g, c1.vec, c2.vec, 0xFF0000FFu, names, labelsCheck->isChecked(), flip);
    // After a fit that failed to converge there are no coefficients: the
    // data are drawn without a curve or an equation.
    g.title.clear();
    if (hasfit) {
        const GlimModel m = model();
        TarrayD cx(101), cy(101);
        for (int k = 1; k <= 100; ++k) {
            cx[k] = minx + (k - 1) / 99.0 * (maxx - minx);
            cy[k] = m.linkinvfun(fit.intercept + fit.slope * cx[k]);
        }
        addpolyline(g, cx, cy, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1);
        const int dsep = mainForm ? mainForm->decimalsep : 0;
        const QString A = myfloat(fit.slope, 5, 2, dsep), B = myfloat(fit.intercept, 5, 2, dsep);
        const QString E = fit.intercept < 0 ? A + "x" + B : fit.intercept > 0 ? A + "x+" + B : A + "x";
        switch (m.link) {
            case GlimLink::Identity: g.title = "y = " + E; break;
            case GlimLink::Reciprocal: g.title = "y = 1/(" + E + ")"; break;
            case GlimLink::Log: g.title = "y = exp(" + E + ")"; break;
            case GlimLink::Logit: g.title = "y = exp(" + E + ") / (1+exp(" + E + "))"; break;
        }
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

}  // namespace stelk
