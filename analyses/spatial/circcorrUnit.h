// Association of two paired columns of angles in degrees: the
// circular-circular correlation coefficient and the Jammalamadaka-Sengupta
// test of zero correlation.
#pragma once

#include <QString>

#include "forms/analysiscommon.h"
#include "analyses/spatial/pointsForm.h"
#include "numlib/arrays.h"

class QCheckBox;

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

struct CirccorrResult {
    int N = 0;
    double mean1 = 0, mean2 = 0;  // degrees (halved for orientations)
    // False when a column has no spread (every angle at its mean): r, T and
    // p are then undefined.
    bool defined = false;
    // False when, besides, no pair has both sines away from 0: T and p are
    // undefined then.
    bool Tdefined = false;
    double r = 0, T = 0, p = 1;
};

// Reference: Jammalamadaka & SenGupta, Topics in Circular Statistics (2001),
// 8.2: r = sum s t / sqrt(sum s^2 sum t^2), s = sin(a - abar), t = sin(b -
// bbar); T = r sqrt(N l20 l02 / l22), two-sided normal p. An angle that is
// not a finite number is refused (StelkError).
CirccorrResult computecirccorr(const TarrayD& vec1, const TarrayD& vec2, int N, bool axial);
QString circcorrreport(const CirccorrResult& r, const QString& name1, const QString& name2, const NumFormat& fmt);

// ---- Window half -------------------------------------------------------------------

class TcirccorrForm : public TpairsForm {
    Q_OBJECT
public:
    explicit TcirccorrForm(QWidget* owner);
    void execute();
    void compute();

    QCheckBox* orientationsCheck = nullptr;
    TreportView* circcorr_HTMLText = nullptr;

    const CirccorrResult& result() const { return res_; }

private:
    TarrayD vec1_, vec2_;
    int N_ = 0;
    CirccorrResult res_;
};

}  // namespace stelk
