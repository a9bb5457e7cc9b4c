// First-order propagation of independent errors: the value of a sum,
// product, ratio or power of measured quantities (each a value with its
// standard deviation, one per row) and the variance of that value.
#pragma once

#include <array>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QDoubleSpinBox;
class QRadioButton;

namespace stelk {

struct Tmyarray;
class TreportView;

enum class PropagateFunction { Sum = 0, Product, Ratio, Power, Power2 };
// Radio captions, in the order of PropagateFunction.
extern const std::array<const char*, 5> propagateCaptions;

// The propagated value and its variance, or the refusal (message set, value
// and variance untouched) when the rows do not fit the function.
struct PropagateResult {
    QString message;  // empty when computed
    double f = 0;     // the function's value
    double V = 0;     // its variance; covariances are disregarded
};
// values[i][1] is quantity i, values[i][2] its standard deviation, rows
// 1..values.rows(); a is the constant exponent of A^a.
PropagateResult propagateerrors(const TarrayDD& values, PropagateFunction fn, double a);
// The report of a computed result.
QString propagatereport(const PropagateResult& r, const NumFormat& fmt);

class TpropagateForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TpropagateForm(QWidget* owner);
    ~TpropagateForm() override;

    QRadioButton* sumRadio = nullptr;
    QRadioButton* productRadio = nullptr;
    QRadioButton* ratioRadio = nullptr;
    QRadioButton* powerRadio = nullptr;
    QRadioButton* power2Radio = nullptr;
    QDoubleSpinBox* aNumber = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;

    void execute();
    void compute();

protected:
    QWidget* currentOutput() const override;

private:
    PropagateFunction selected() const;
    std::unique_ptr<Tmyarray> arr;
};

}  // namespace stelk
