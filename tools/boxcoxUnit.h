// The Box-Cox transformation window: pools the known values of the selected
// columns (shifted to a smallest value of 1 when any is 0 or less), finds
// the exponent lambda of greatest profile likelihood by bracketing and
// Brent's method, lets the user type another, and writes the transformed
// values back into the cells they came from as one undo step.
#pragma once

#include <cstdint>

#include <QWidget>

#include "app/selection.h"
#include "numlib/arrays.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace stelk {

// The transform of one (shifted) value: (x^lambda - 1) / lambda, or ln x
// for lambda 0.
double boxcoxvalue(double x, double lambda);

// The profile log-likelihood of the transform of vec[1..N]:
// -(N/2) ln s2 + (lambda - 1) sum ln x, s2 the variance (divisor N - 1) of
// the transformed values. tvec is the work array (N + 1 slots); logs holds
// ln vec[i] and logsum their sum, which do not change with lambda.
double boxcoxloglik(double lambda, const TarrayD& vec, const TarrayD& logs, double logsum, TarrayD& tvec);

// The lambda of greatest profile likelihood of the (positive) values
// vec[1..N]: bracketed from -4 and 0, then Brent's method to a fractional
// tolerance of 1e-6, with the objective held at 1e100 outside (-4, 4) and
// where the transform overflows. loglik receives the likelihood there (NaN
// when no lambda gives a finite one).
double boxcoxlambda(const TarrayD& vec, double& loglik);

class TboxcoxForm : public QWidget {
    Q_OBJECT
public:
    explicit TboxcoxForm(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QDoubleSpinBox* lambdaEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* loglikeLabel = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* helpButton = nullptr;

    TcolumnsP columns;  // the selection taken by execute
    int cols = 0;
    int sheet = 1;  // the sheet current at execute: 1 or 2
    std::uint64_t datarevision = 0;  // that sheet's revision when the data were taken
    int N = 0;      // pooled known values
    double minval = 0;
    TarrayD vec;   // the pooled values, shifted when minval <= 0
    TarrayD tvec;  // work array
    double lambdaval = 0;

    void execute();
    // The negative profile log-likelihood; 1e100 outside (-4, 4).
    double func(double lambda);
    // The best lambda; loglik its likelihood, not finite when every
    // lambda's transform overflows.
    double optimizelambda(double& loglik);
    void lambdaEditChange();
    void computeButtonClick();
    void helpButtonClick();
    void closeButtonClick();

private:
    TarrayD logs_;
    double logsum_ = 0;
};

}  // namespace stelk
