// The generalized linear model window: y on one predictor x for a normal,
// gamma, binomial or Poisson error distribution with an identity,
// reciprocal, log or logit link, fitted by iteratively reweighted least
// squares. An optional third column holds the binomial trial counts. The
// window reports the coefficients with their standard errors, the
// dispersion, the deviance, the log likelihood and the likelihood-ratio test
// of the slope, and draws the data with the fitted curve. A change of the
// distribution or the link recomputes at once; Labels and Flip axes redraw.
#pragma once

#include <cstdint>
#include <memory>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QTabWidget;

namespace stelk {

class TreportView;
class grpaintbox;
struct Tcolumns;
struct Tcolumn;

// ---- Compute half ----

enum class GlimDistribution { Normal = 0, Gamma = 1, Binomial = 2, Poisson = 3 };
enum class GlimLink { Identity = 0, Reciprocal = 1, Log = 2, Logit = 3 };

// The model functions of one distribution and link; mu is the mean, eta the
// linear predictor, y an observation and t its trial count. The guards
// (1e-9 for a zero mean, 0.999999999 for a mean of one) keep the logarithms
// and divisions finite at the edges of the parameter space.
struct GlimModel {
    GlimDistribution dist = GlimDistribution::Normal;
    GlimLink link = GlimLink::Identity;

    double linkfun(double mu) const;
    double linkinvfun(double eta) const;
    double linkderivfun(double mu) const;
    double varfun(double mu, double t) const;
    double devfun(double mu, double y, double t) const;
    double sqresidfun(double mu, double y, double t) const;
    double initfun(double y, double t) const;
};

struct GlimResult {
    double intercept = 0, slope = 0;
    double seintercept = 0, seslope = 0;
    double phi = 1;       // dispersion (1 for binomial and Poisson)
    double deviance = 0;  // of the fitted model
    double loglik = 0;    // log-likelihood of the fitted model (glimloglik)
    double G = 0, p = 1;  // likelihood-ratio test of the slope, chi-square with 1 df
    // The curve goes through every case of a family whose dispersion is
    // estimated (normal, gamma): that dispersion is 0, so the log
    // likelihood and G divide by it and are not defined.
    bool perfect = false;
    int iterations = 0;
};

// The log-likelihood of the fitted means mu[1..N]: the sum of the log
// densities of the observations. The normal and gamma families take their
// dispersion at the maximum-likelihood value D / N (D the deviance); the
// binomial counts are round(t y) successes of round(t) trials; a Poisson
// observation that is not a whole number enters through lgamma(y + 1).
double glimloglik(const GlimModel& m, const TarrayD& y, const TarrayD& t, const TarrayD& mu, double D, int N);

// The deviance of the intercept-only model by the same iteration.
double dev_interceptonly(const GlimModel& m, const TarrayD& y, const TarrayD& t, int N);

// Fits eta = b0 + b1 x over the cases 1..N (t[i] the trial counts, 1 without
// a third column). Refusals and failures reach the user through nlmessage
// ("Gamma distribution requires positive, non-zero y values", ...); the
// answer is then 1 and res is untouched, else 0.
std::int32_t glimfit(const GlimModel& m, const TarrayD& x, const TarrayD& y, const TarrayD& t, int N,
                     GlimResult& res);

// ---- The window ----

class TglimForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TglimForm(QWidget* owner);
    ~TglimForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    TreportView* stats_HTMLText = nullptr;
    QComboBox* distribCombo = nullptr;
    QComboBox* linkCombo = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void compute();
    void columnsplot();

    GlimModel model() const;

    std::unique_ptr<Tcolumns> columns;
    bool havethirdcol = false;
    int N = 0;
    TarrayD vec1, vec2;
    TarrayI vec3;
    // The coefficients of the last successful fit; empty after a fit that
    // did not converge.
    bool hasfit = false;
    GlimResult fit;
    double minx = 0, maxx = 0;
    std::int32_t err = 0;
    bool notrig = false;

protected:
    QWidget* currentOutput() const override;

private:
    void linkChanged();
};

}  // namespace stelk
