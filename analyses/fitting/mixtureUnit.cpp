#include "analyses/fitting/mixtureUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/cpustate.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

constexpr double twopi = 6.283185307179586;

bool gaussian(MixtureModel model) { return model == MixtureModel::Normal || model == MixtureModel::Lognormal; }

// A group's parameters that no E-step can use: a proportion outside (0, 1],
// a mean outside the values' range (or not above 0 for the exponential and
// the Poisson, whose kernels take its logarithm), a group shrunk onto one
// value (a normal deviation, or an exponential mean on values from 0, at or
// below floor), groups that coincide; group is the group at fault. Every
// comparison is written so that a NaN fails it.
int paramfault(const MixtureData& d, MixtureModel model, int g, const TarrayD& alpha, const TarrayD& mu,
               const TarrayD& sigma, double floor, int& group) {
    const bool gauss = gaussian(model);
    for (group = 1; group <= g; ++group) {
        const int i = group;
        if (!(alpha[i] > 0 && alpha[i] <= 1)) return proportionFault;
        // The exponential's kernel 1/mu at a value 0 grows without bound
        // as the mean shrinks, as the normal's does with its deviation.
        if (model == MixtureModel::Exponential && d.x[1] == 0 && !(mu[i] > floor)) return sdFault;
        if (!(mu[i] >= d.x[1] && mu[i] <= d.x[d.m]) || (!gauss && !(mu[i] > 0))) return meanFault;
        if (gauss && !(sigma[i] > floor)) return sdFault;
    }
    for (int i = 1; gauss && i <= g; ++i)
        for (group = i + 1; group <= g; ++group)
            if (mu[i] == mu[group]) return sigma[i] == sigma[group] ? equalgroupsFault : equalmeansFault;
    group = 0;
    return 0;
}

// The E-step: r[j (g + 1) + i] the share of group i in value j (its
// proportion times its kernel over their sum at j), and the returned
// log-likelihood without the terms common to all groups. In logarithms,
// with each value's largest term factored out: far from every group the
// kernels themselves all underflow to 0, and their shares would be 0/0.
double estep(const MixtureData& d, MixtureModel model, int g, const TarrayD& alpha, const TarrayD& mu,
             const TarrayD& sigma, std::vector<double>& r) {
    const std::size_t gs = static_cast<std::size_t>(g) + 1;
    r.resize((static_cast<std::size_t>(d.m) + 1) * gs);
    // Per group: the logarithm of its proportion with the kernel's own
    // constant, and of the Poisson's mean.
    std::vector<double> c(gs), lmu(gs);
    for (int i = 1; i <= g; ++i) {
        const std::size_t is = static_cast<std::size_t>(i);
        if (gaussian(model)) {
            c[is] = std::log(alpha[i]) - std::log(sigma[i]);
        } else {
            lmu[is] = std::log(mu[i]);
            c[is] = std::log(alpha[i]) - (model == MixtureModel::Poisson ? mu[i] : lmu[is]);
        }
    }
    double logl = 0;
    for (int j = 1; j <= d.m; ++j) {
        const double x = d.x[j];
        double* rj = r.data() + static_cast<std::size_t>(j) * gs;
        double top = -std::numeric_limits<double>::infinity();
        for (int i = 1; i <= g; ++i) {
            const std::size_t is = static_cast<std::size_t>(i);
            double term = c[is];
            switch (model) {
                case MixtureModel::Exponential: term -= x / mu[i]; break;
                case MixtureModel::Poisson: term += x * lmu[is]; break;
                default: {
                    const double z = (x - mu[i]) / sigma[i];
                    term -= z * z / 2;
                }
            }
            rj[i] = term;
            top = std::max(top, term);
        }
        double sum = 0;
        for (int i = 1; i <= g; ++i) sum += (rj[i] = std::exp(rj[i] - top));
        for (int i = 1; i <= g; ++i) rj[i] /= sum;
        logl += d.n[j] * (top + std::log(sum));
    }
    return logl;
}

// The smallest gap between neighbouring distinct values (0 for one value).
double smallestgap(const MixtureData& d) {
    double gap = 0;
    for (int j = 2; j <= d.m; ++j)
        if (gap == 0 || d.x[j] - d.x[j - 1] < gap) gap = d.x[j] - d.x[j - 1];
    return gap;
}

}  // namespace

MixtureData mixturedata(const TarrayD& sorted, int N, MixtureModel model) {
    MixtureData d;
    d.x = TarrayD(static_cast<std::size_t>(N) + 1);
    d.n = TarrayD(d.x.length());
    for (int i = 1; i <= N; ++i) {
        if (i == 1 || sorted[i] != sorted[i - 1]) {
            ++d.m;
            d.x[d.m] = sorted[i];
        }
        d.n[d.m] += 1;
    }
    d.x.setlength(static_cast<std::size_t>(d.m) + 1);
    d.n.setlength(d.x.length());
    if (model == MixtureModel::Lognormal)
        for (int j = 1; j <= d.m; ++j) d.x[j] = std::log(d.x[j]);
    return d;
}

void mixture(const MixtureData& d, MixtureModel model, int g, int sample_size, double tol, TarrayD& alpha,
             TarrayD& mu, TarrayD& sigma, double& logl, int& counter, int& ifault,
             const std::function<void()>& tick, int* faultgroup) {
    int group = 0;
    if (!faultgroup) faultgroup = &group;
    *faultgroup = 0;
    const int tickevery = std::max(1, 1000000 / std::max(1, d.m * g));
    const bool gauss = gaussian(model);
    // A normal group narrower than a millionth of the closest two values'
    // gap holds one value alone: its likelihood grows without bound as it
    // narrows on, so it is a collapse, not a fit. So is an exponential group
    // whose mean shrinks that far towards a value 0.
    const double floor = 1e-6 * smallestgap(d);
    const std::size_t gs = static_cast<std::size_t>(g) + 1;
    std::vector<double> r, na(gs), nm(gs), ns(gs);
    counter = 0;
    // One E-step at the current parameters: logl is always theirs.
    auto evaluate = [&] {
        ++counter;
        if (tick && counter % tickevery == 0) tick();
        ifault = paramfault(d, model, g, alpha, mu, sigma, floor, *faultgroup);
        if (ifault != 0) return false;
        logl = estep(d, model, g, alpha, mu, sigma, r);
        if (!std::isfinite(logl)) ifault = likelihoodFault;
        return ifault == 0;
    };
    if (!evaluate()) return;
    // Capped, so that a run that creeps on cannot hold the window; a capped
    // run competes with the converged ones.
    while (counter < mixturecap) {
        // M-step, every group from this iteration's parameters.
        double P = 0;
        for (int i = 1; i <= g; ++i) {
            double W = 0, S = 0, Q = 0;
            for (int j = 1; j <= d.m; ++j) {
                const double w = d.n[j] * r[static_cast<std::size_t>(j) * gs + static_cast<std::size_t>(i)];
                W += w;
                S += w * d.x[j];
                if (gauss) Q += w * (d.x[j] - mu[i]) * (d.x[j] - mu[i]);
            }
            // A group that takes no share of any value has no mean to move to.
            if (!(W > 0)) {
                ifault = proportionFault;
                *faultgroup = i;
                return;
            }
            const std::size_t is = static_cast<std::size_t>(i);
            nm[is] = S / W;
            if (i < g) {
                na[is] = W / sample_size;
                P += na[is];
            } else {
                na[is] = 1 - P;
            }
            if (gauss) ns[is] = std::sqrt(Q / W);
        }
        for (int i = 1; i <= g; ++i) {
            const std::size_t is = static_cast<std::size_t>(i);
            alpha[i] = na[is];
            mu[i] = nm[is];
            if (gauss) sigma[i] = ns[is];
        }
        const double lprev = logl;
        if (!evaluate() || std::fabs(logl - lprev) <= tol) return;
    }
}

double MixtureFit::aicc() const {
    const int k = gaussian(model) ? 3 * g - 1 : 2 * g - 1;
    if (N - k - 1 <= 0) return MISSING;
    return 2 * k - 2 * logl + static_cast<double>(2 * k * (k + 1)) / (N - k - 1);
}

namespace {

// Why every start failed, from the fault most of them ended with; value is
// a value a group shrank onto.
std::string failurereason(const std::array<int, likelihoodFault + 1>& faults, double value) {
    const int worst = static_cast<int>(std::max_element(faults.begin(), faults.end()) - faults.begin());
    std::string why;
    switch (worst) {
        case sdFault: {
            char v[32];
            std::snprintf(v, sizeof v, "%.6g", value);
            why = std::string("a group shrank onto a single value, such as ") + v;
            break;
        }
        case proportionFault: why = "a group was left without values"; break;
        case meanFault: why = "a group's mean left the range of the values"; break;
        case likelihoodFault: why = "the likelihood was not a finite number"; break;
        default: why = "two groups came to coincide";
    }
    return "The fit did not converge: from each of " + std::to_string(mixturestarts) + " random starts " + why;
}

}  // namespace

MixtureFit fitmixture(const TarrayD& values, int N, MixtureModel model, int g,
                      const std::function<void(int percent)>& progress) {
    cleanvectorstate();
    MixtureFit fit;
    fit.model = model;
    fit.g = g;
    fit.N = N;
    TarrayD sorted(static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= N; ++i) sorted[i] = values[i];
    sortvec(N, sorted);
    const MixtureData d = mixturedata(sorted, N, model);
    const std::size_t len = static_cast<std::size_t>(g) + 1;
    fit.pk = TarrayD(len);
    fit.mk = TarrayD(len);
    fit.sk = TarrayD(len);
    // What no start can mend.
    if (gaussian(model) && d.m == 1) {
        fit.failure = "All values are equal: a group needs values that differ";
        return fit;
    }
    if (!gaussian(model) && (d.x[1] < 0 || d.x[d.m] <= 0)) {
        fit.failure = std::string(model == MixtureModel::Poisson ? "Poisson" : "Exponential") +
                      " values must be 0 or more, and not all 0";
        return fit;
    }
    if (d.m < g) {
        fit.failure = std::to_string(g) + " groups need at least " + std::to_string(g) + " different values; there are " +
                      std::to_string(d.m);
        return fit;
    }
    const double lo = d.x[1], hi = d.x[d.m];
    const double s = stdevvec(d.x);
    TarrayD alpha(len), mu(len), sigma(len);
    // A group's start as the method draws it: a random mean over the range,
    // the values' deviation shared out among the groups.
    auto draw = [&](int i) {
        mu[i] = lo + rtlRandom() * (hi - lo);
        sigma[i] = s / g;
    };
    // A group that shrank onto one value, was left without values or came
    // to coincide with another starts again from a fresh draw, while the
    // others keep their place and give it its share 1/g. False when the
    // others cannot go on (not one with a proportion).
    auto restart = [&](int k) {
        double others = 0;
        for (int i = 1; i <= g; ++i)
            if (i != k) {
                if (!(std::isfinite(alpha[i]) && std::isfinite(mu[i]) && std::isfinite(sigma[i]) && alpha[i] >= 0))
                    return false;
                others += alpha[i];
            }
        if (!(others > 0)) return false;
        for (int i = 1; i <= g; ++i) alpha[i] = i == k ? 1.0 / g : alpha[i] * (1 - 1.0 / g) / others;
        draw(k);
        return true;
    };
    double best = -std::numeric_limits<double>::infinity();
    // Ten runs from random means. In a run, a group at fault starts again
    // (up to g times); a run that still faults is replaced by a fresh
    // start, within ten times as many starts in all.
    std::array<int, likelihoodFault + 1> faults{};
    double collapsed = MISSING;
    int accepted = 0, starts = 0;
    auto percent = [&] { return std::max(10 * accepted, 100 * starts / mixturestarts); };
    while (accepted < mixtureruns && starts < mixturestarts) {
        for (int i = 1; i <= g; ++i) {
            alpha[i] = 1.0 / g;
            draw(i);
        }
        double logl = 0;
        int counter = 0, ifault = 0, group = 0;
        std::function<void()> tick;
        if (progress) tick = [&] { progress(percent()); };
        mixture(d, model, g, N, 1e-5, alpha, mu, sigma, logl, counter, ifault, tick, &group);
        for (int again = 0;; ++again) {
            if (ifault == sdFault && collapsed == MISSING && group > 0)
                collapsed = model == MixtureModel::Exponential ? 0
                            : model == MixtureModel::Lognormal ? std::exp(mu[group])
                                                               : mu[group];
            if (ifault == 0 || group == 0 || again == g || !restart(group)) break;
            mixture(d, model, g, N, 1e-5, alpha, mu, sigma, logl, counter, ifault, tick, &group);
        }
        ++starts;
        if (progress) progress(percent());
        if (ifault != 0) {
            ++faults[static_cast<std::size_t>(ifault)];
            continue;
        }
        ++accepted;
        if (logl > best) {
            fit.pk = alpha;
            fit.mk = mu;
            fit.sk = sigma;
            fit.failed = false;
            best = logl;
        }
    }
    if (fit.failed)
        fit.failure = failurereason(faults, collapsed);
    else
        fit.logl = best;
    return fit;
}

double mixturedensity(MixtureModel model, double p, double mu, double sd, double v) {
    switch (model) {
        case MixtureModel::Exponential: return std::exp(-v / mu) / mu * p;
        case MixtureModel::Poisson: return std::exp(v * std::log(mu) - mu - loggamma2(v + 1)) * p;
        default: {
            const double var = sd * sd;
            if (var <= 0) return 0;
            const double z = model == MixtureModel::Lognormal ? std::log(v) - mu : v - mu;
            return std::sqrt(1 / (twopi * var)) * std::exp(-z * z / (2 * var)) * p;
        }
    }
}

TmixtureForm::TmixtureForm(QWidget* owner) : TtabbedForm(owner, "Mixture analysis", "mixture.html", QSize(541, 409)) {
    setObjectName("mixtureForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(390, 343), "PaintBox1", &panel);
    modelCombo = addcombo(panel, "Distributions", {"Normal", "Exponential", "Poisson", "Lognormal"}, 0, "modelCombo");
    groupSpin = addspin(panel, "Groups:", 1, 8, 2, "groupSpin");
    binsSpin = addspin(panel, "Bins:", 1, 1000, 2, "binsSpin");
    startEdit = addedit(panel, "Start:", "", "startEdit");
    endEdit = addedit(panel, "End:", "", "endEdit");
    kdeCheck = addcheck(panel, "Kernel density", "kdeCheck", false);
    flipCheck = addcheck(panel, "Flip axes", "flipCheck", false);
    lhoodLabel = addvaluelabel(panel, "Log lk.hood:", "lhoodLabel");
    akaLabel = addvaluelabel(panel, "Akaike IC:", "akaLabel");
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid2 = addvirtualgridtab("Assignments", "TMSFNCGrid2");
    // Why a fit failed, under the tabs across the window: seen from every
    // tab, and wide enough for the reason on a line or two.
    statusLabel = new QLabel;
    statusLabel->setObjectName("statusLabel");
    statusLabel->setWordWrap(true);
    statusLabel->setVisible(false);
    contentLayout()->addWidget(statusLabel);

    auto refit = [this] {
        if (shown && compute()) columnsplot();
    };
    connect(modelCombo, &QComboBox::currentIndexChanged, this, refit);
    connect(groupSpin, &QSpinBox::valueChanged, this, refit);
    connect(binsSpin, &QSpinBox::valueChanged, this, [this](int v) {
        numbins = v;
        columnsplot();
    });
    auto bound = [this](QLineEdit* edit, double& value) {
        oneditdone(edit, [this, edit, &value] {
            double v = 0;
            if (!readeditnumber(edit->text(), v)) return;
            value = v;
            columnsplot();
        });
    };
    bound(startEdit, startbin);
    bound(endEdit, endbin);
    connect(kdeCheck, &QCheckBox::toggled, this, &TmixtureForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TmixtureForm::columnsplot);
}

TmixtureForm::~TmixtureForm() {
    if (columns && mainForm) mainForm->freecolumns(columns);
}

void TmixtureForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm || !mainForm->getcolumns(fresh)) return;
    auto decline = [&fresh](const QString& text) {
        showError(text);
        mainForm->freecolumns(fresh);
    };
    if (fresh->numcolumns != 1) return decline("One column must be selected");
    if (const char* r = magnituderefusal(*fresh, Tmagnitudes::LargeAndSmall)) return decline(r);
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.n <= 4) return decline("More than 4 values must be given");
    // The value's row in the selection's block, for its name.
    int offset = c.firstrow - fresh->firstrow;
    for (int b = 1; b <= fresh->numrows; ++b)
        if (fresh->gridrows[b] == c.firstrow) offset = b - 1;
    TarrayD values(static_cast<std::size_t>(c.n) + 1);
    QStringList names;
    int n = 0;
    bool positive = true;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) {
            values[++n] = c.vec[i];
            positive = positive && c.vec[i] > 0;
            const int row = offset + i;
            names << (row >= 1 && row <= fresh->numrows ? QString::fromStdString(fresh->rownames[static_cast<std::size_t>(row - 1)]) : QString());
        }
    if (static_cast<MixtureModel>(modelCombo->currentIndex() + 1) == MixtureModel::Lognormal && !positive)
        return decline("Log-normal values must be positive");
    // The new data are fitted before they replace the old ones for good: a
    // fit that fails or is stopped leaves the previous data with their fit.
    std::swap(columns, fresh);
    std::swap(vecorg, values);
    std::swap(valuenames, names);
    std::swap(limit, n);
    if (!compute()) {
        std::swap(columns, fresh);
        std::swap(vecorg, values);
        std::swap(valuenames, names);
        std::swap(limit, n);
        if (fresh && mainForm) mainForm->freecolumns(fresh);
        return;
    }
    if (fresh && mainForm) mainForm->freecolumns(fresh);
    numbins = histbins(vecorg);
    startbin = endbin = MISSING;
    shown = true;
    columnsplot();
    show();
    fitstatus();
}

bool TmixtureForm::compute() {
    const MixtureModel model = static_cast<MixtureModel>(modelCombo->currentIndex() + 1);
    if (model == MixtureModel::Lognormal)
        for (int i = 1; i <= limit; ++i)
            if (!(vecorg[i] > 0)) {
                // The logarithm needs positive values: the previous fit stays.
                showError("Log-normal values must be positive");
                const QSignalBlocker quiet(modelCombo);
                modelCombo->setCurrentIndex(static_cast<int>(fit_.model) - 1);
                return false;
            }
    // Ten runs of up to 10 000 iterations each can take a while on many
    // distinct values: the event loop runs meanwhile, and the fit shown
    // stays until the new one is complete.
    const int g = groupSpin->value();
    MixtureFit fit;
    if (!runbusy([&](const BusyProgress& progress) { fit = fitmixture(vecorg, limit, model, g, progress); },
                 {modelCombo, groupSpin, binsSpin, startEdit, endEdit, kdeCheck, flipCheck}))
        return false;
    fit_ = std::move(fit);
    // The reason stays in the window after the message is gone: the plot
    // then shows the histogram without curves, and no likelihood.
    // The window's own message, then the reason found.
    QString failure = "Mixture analysis failed - distribution is too far from model";
    if (!fit_.failure.empty()) failure += "\n" + QString::fromStdString(fit_.failure);
    statusLabel->setText(fit_.failed ? failure : QString());
    statusLabel->setVisible(fit_.failed);
    fitstatus();
    if (fit_.failed) {
        showError(statusLabel->text());
        lhoodLabel->setText("-");
        akaLabel->setText("-");
    } else {
        const NumFormat fmt = resultformat();
        lhoodLabel->setText(fmt(fit_.logl, 4));
        const double aicc = fit_.aicc();
        akaLabel->setText(aicc == MISSING ? QString("-") : fmt(aicc, 4));
    }
    fillgrid();
    return true;
}

void TmixtureForm::fitstatus() {
    // A wrapped text's height does not count in the window's least size:
    // the label asks for the height its lines take at its width (that of
    // the tabs above it, once laid out), so that a small window squeezes
    // neither it nor the options.
    if (isVisible()) statusLabel->setMinimumHeight(statusLabel->isHidden() ? 0 : statusLabel->heightForWidth(TabControl1->width()));
}

void TmixtureForm::resizeEvent(QResizeEvent* e) {
    TtabbedForm::resizeEvent(e);
    fitstatus();
}

void TmixtureForm::fillgrid() {
    const NumFormat fmt = resultformat();
    const MixtureFit& f = fit_;
    const bool third = gaussian(f.model);
    const bool ln = f.model == MixtureModel::Lognormal;
    // After a failed fit the tables hold their headers only.
    const int g = f.failed ? 0 : f.g;
    setgridsize(TMSFNCGrid1, third ? 3 : 2, g + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Prob");
    setgridcell(TMSFNCGrid1, 1, 0, ln ? "Mean ln" : "Mean");
    if (third) setgridcell(TMSFNCGrid1, 2, 0, ln ? "Stdev ln" : "Stdev");
    for (int i = 1; i <= g; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, fmt(f.pk[i], 5));
        setgridcell(TMSFNCGrid1, 1, i, fmt(f.mk[i], 5));
        if (third) setgridcell(TMSFNCGrid1, 2, i, fmt(f.sk[i], 5));
    }
    // One row per value, thousands of them: the grid formats the rows on
    // view. It keeps its own copies, as the window's data change while the
    // next fit runs.
    const int rows = f.failed ? 0 : limit;
    TMSFNCGrid2->setcells(f.g + 2, rows + 1, [f, fmt, values = vecorg, names = valuenames](int col, int r) -> QString {
        if (r == 0) return col == 0 ? QString() : col <= f.g ? QString("Group %1").arg(col) : QString("Max group");
        if (col == 0) return names.value(r - 1);
        if (col <= f.g) return fmt(mixturedensity(f.model, f.pk[col], f.mk[col], f.sk[col], values[r]), 4);
        int best = 1;
        double top = -1;
        for (int i = 1; i <= f.g; ++i)
            if (const double dens = mixturedensity(f.model, f.pk[i], f.mk[i], f.sk[i], values[r]); dens > top) {
                top = dens;
                best = i;
            }
        return QString::number(best);
    });
}

void TmixtureForm::columnsplot() {
    // While a fit runs the data may already be the new ones and the fit
    // still the old one.
    if (!shown || processing) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
    }
    const bool flip = flipCheck->isChecked();
    g.xlabeltext = flip ? "Frequency" : "";
    g.ylabeltext = flip ? "" : "Frequency";
    setscale(g);
    plothistogram(g, vecorg, 0, 1, 0, numbins, startbin, endbin, false, kdeCheck->isChecked(), flip, false, false);
    // The component curves run over the range found here: it keeps room
    // beside the outer bars, so the curves reach past them.
    autoscalehistogram(g, flip);
    const MixtureFit& f = fit_;
    if (!f.failed && endbin > startbin) {
        // The histogram's area, binned as the histogram bins.
        std::vector<int> count(static_cast<std::size_t>(numbins) + 1, 0);
        for (int r = 1; r <= limit; ++r) {
            // The bounds are the user's: a value far outside them (or a
            // span that overflows) has a position no int holds, and is in no bin.
            const double pos = numbins * (vecorg[r] - startbin) / (endbin - startbin);
            if (!(pos > -1 && pos < numbins + 1)) continue;
            int b = static_cast<int>(pos);
            if (b == numbins) b = numbins - 1;
            if (b + 1 >= 1 && b + 1 <= numbins) ++count[static_cast<std::size_t>(b + 1)];
        }
        double area = 0;
        for (int k = 1; k <= numbins; ++k)
            area += count[static_cast<std::size_t>(k)] * (endbin - startbin) / numbins;
        double lo = flip ? g.yscalestart : g.xscalestart;
        const double hi = flip ? g.yscaleend : g.xscaleend;
        if (f.model == MixtureModel::Lognormal && lo <= 0) lo = 0.0001;
        TarrayD t(101), h(101);
        for (int i = 1; i <= f.g; ++i) {
            if (gaussian(f.model) && !(f.sk[i] * f.sk[i] > 0)) continue;
            for (int k = 1; k <= 100; ++k) {
                t[k] = lo + (k - 1) * (hi - lo) / 100;
                double d = mixturedensity(f.model, f.pk[i], f.mk[i], f.sk[i], t[k]) * area;
                if (f.model == MixtureModel::Lognormal) d /= t[k];
                // No probability below 0 counts (the Poisson's log-gamma).
                h[k] = std::isfinite(d) ? d : MISSING;
            }
            addpolyline(g, t, h, 1, 0xFFFF0000u, dashstyle::Solid, flip, -1.0);
        }
    }
    // The counts' axis fits the tallest bar or curve exactly: a bin taller
    // than the fitted curves (values piled on one value) would end on the
    // frame and merge with it, so the counts keep room beyond them, the
    // bars still standing on 0.
    autoscalehistogram(g, flip, false, false);
    clearofframe(g, flip, !flip, true);
    numbercounts(g, true, flip);
    PaintBox1->endplot();
    const QSignalBlocker quiet(binsSpin);
    binsSpin->setValue(numbins);
    startEdit->setText(mainForm ? mainForm->myfloat(startbin, 4, 2) : QString::number(startbin));
    endEdit->setText(mainForm ? mainForm->myfloat(endbin, 4, 2) : QString::number(endbin));
}

}  // namespace stelk
