// Confidence intervals on the true ends of a stratigraphic range from a few
// typed numbers, by two methods: Strauss & Sadler (1989) from the number of
// fossiliferous horizons and the oldest and youngest occurrence (random
// placement of horizons within the range), and Solow (2003) from the two
// oldest and the two youngest occurrences. The numbers are positions on any
// scale: each interval extends beyond its end away from the other end,
// whichever way the scale runs. Invalid input is reported as a line of the
// report, not in a dialog.
#pragma once

#include <QString>

#include "forms/analysiscommon.h"
#include "forms/tabbedForm.h"

class QLineEdit;
class QPushButton;

namespace stelk {

class TreportView;

// The range's own equation and root; their names are those of the
// concentration routines of numlib/circular.h, so they stand apart.
namespace rangeconf {

// The equation of the whole range: 1 - 2 (1 + a)^-(H-1) + (1 + 2a)^-(H-1) - C,
// the probability that both ends lie within a times the observed range,
// less the confidence level.
double fx(double alpha, double H, double C);
// Bisection for the root of fx on (x1, x2): 0 when fx has no sign change
// there; otherwise from the end where fx is negative, halving the step until
// it is below xacc, fx is exactly 0 at the midpoint, or 100 halvings passed.
double rtbis(double x1, double x2, double xacc, double H, double C);

}  // namespace rangeconf

// The reports of the two tabs from the texts of their boxes.
QString straussreport(const QString& horizons, const QString& oldest, const QString& youngest,
                      const NumFormat& fmt);
QString solowreport(const QString& oldest, const QString& secondoldest, const QString& secondyoungest,
                    const QString& youngest, const NumFormat& fmt);

class TrangeconfForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TrangeconfForm(QWidget* owner);

    QLineEdit* NEdit = nullptr;
    QLineEdit* x1Edit = nullptr;
    QLineEdit* x2Edit = nullptr;
    QPushButton* computeButton = nullptr;
    TreportView* strauss_HTMLText = nullptr;
    QLineEdit* sx1Edit = nullptr;
    QLineEdit* sx2Edit = nullptr;
    QLineEdit* sxnm1Edit = nullptr;
    QLineEdit* sxnEdit = nullptr;
    QPushButton* computeButton2 = nullptr;
    TreportView* solow_HTMLText = nullptr;

    void execute();
    void computeButtonClick();
    void computeButton2Click();
};

}  // namespace stelk
