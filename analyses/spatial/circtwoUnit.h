// Two samples of directions or orientations in degrees: each sample's mean
// and resultant, the Watson-Williams test for equal mean directions and the
// Mardia-Watson-Wheeler uniform-scores test for equal distributions.
#pragma once

#include <QString>

#include "forms/analysiscommon.h"
#include "analyses/spatial/pointsForm.h"
#include "numlib/arrays.h"

class QCheckBox;

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

struct CirctwoResult {
    int n1 = 0, n2 = 0;
    double mean1 = 0, mean2 = 0;       // degrees (halved for orientations)
    bool mean1defined = false, mean2defined = false;  // a zero resultant has no direction
    double R1 = 0, R2 = 0;             // resultant lengths, not divided by n
    double kappa = 0;                  // overall concentration
    double R = 0;                      // combined resultant length
    // Why the Watson-Williams test has no value: no spread within the
    // samples (its statistic divides by N - R1 - R2), or a correction that
    // needs a concentration where its estimate is 0.
    enum class Undefined { No, NoSpread, NoConcentration } Fundefined = Undefined::No;
    bool Fdefined = false;             // Fundefined == No
    double F = 0, pF = 1;              // Watson-Williams statistic and p
    double W = 0, pW = 1;              // uniform-scores statistic and p
    int tiedgroups = 0;                // runs of equal angles, scored at their mean rank
};

// vec1[1..n1], vec2[1..n2] in degrees; n1, n2 >= 2. An angle that is not
// a finite number is refused (StelkError).
CirctwoResult computecirctwo(const TarrayD& vec1, int n1, const TarrayD& vec2, int n2, bool axial);
QString circtworeport(const CirctwoResult& r, const QString& name1, const QString& name2, const NumFormat& fmt);

// ---- Window half -------------------------------------------------------------------

class TcirctwoForm : public TpairsForm {
    Q_OBJECT
public:
    explicit TcirctwoForm(QWidget* owner);
    void execute();
    void compute();

    QCheckBox* orientationsCheck = nullptr;
    TreportView* circtwo_HTMLText = nullptr;

    const CirctwoResult& result() const { return res_; }

private:
    TarrayD vec1_, vec2_;
    int n1_ = 0, n2_ = 0;
    CirctwoResult res_;
};

}  // namespace stelk
