// Species-abundance models fitted to one sample (the abundances of its taxa):
// geometric series, log series, broken stick and the truncated log-normal on
// octaves, each with a chi-square test of the observed against the expected
// values. Plain functions of the sample, no widgets.
#pragma once

#include <QString>
#include <QStringList>

#include "numlib/arrays.h"

namespace stelk {

enum class AbundModel { Geometric = 0, LogSeries = 1, BrokenStick = 2, LogNormal = 3 };

struct AbundChiSquare {
    bool done = false;  // false after a message (no df, chi^2 or p)
    int df = 0;
    double chsq = 0, prob = 0;
};

struct AbundanceFit {
    QStringList messages;  // error messages in the order they arose
    bool fitted = false;   // false: no plot objects, no table columns
    int S = 0;             // ranks (species); 16 octaves for the log-normal
    // Rank models: obs[1..S] abundances in decreasing order, model[1..S] the
    // expected abundance. Log-normal: obs[1..16] species per octave and
    // model[1..16] the curve at each whole octave.
    TarrayD obs, model;
    // Geometric: log10 m_r = a + b r.
    double a = 0, b = 0;
    // The parameters shown: geometric k; log series alpha and x; log-normal
    // mean and variance. MISSING when the model has none.
    double par1 = MISSING, par2 = MISSING;
    // Log-normal: the 31-point curve (X_i, Y_i) and the expected counts.
    TarrayD curvex, curvey, expected;
    AbundChiSquare chi;
};

// The positive, present values of a column, sorted into decreasing order.
TarrayD abundancesample(const TarrayD& values);

// Fits the model to the sorted sample (1..S, S >= 2).
AbundanceFit fitabundance(AbundModel model, const TarrayD& sorted);

// Chi-square test of observed against expected counts (1..nbins) with
// knstrn constraints; a message is appended to messages on failure.
AbundChiSquare chsone(const TarrayD& bins, const TarrayD& ebins, int nbins, int knstrn, QStringList& messages);

// The exponential integral E1; -2147483647.0 after appending a message when
// its expansion does not converge.
double expint(double x, QStringList& messages);

// Cohen's auxiliary function theta(gamma) of the singly left-truncated normal,
// interpolated linearly between gamma = 0.050, 0.051, ..., 0.859.
double THETA(double gamma);

// Standard normal distribution function (Abramowitz & Stegun 26.2.17).
double PROB(double x);

}  // namespace stelk
