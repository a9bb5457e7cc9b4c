// The ratio r = (a + c) / (b + c) of three typed counts with three 95 %
// intervals: parametric (simulated on the arcsine scale) and simple and
// percentile bootstrap intervals from multinomial resampling.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"

class QLineEdit;

namespace stelk {

class TreportView;

struct CountRatioResult {
    double r = 0;
    long long N = 0;
    double parlower = 0, parupper = 0;        // parametric
    double simplelower = 0, simpleupper = 0;  // bootstrap, simple
    double perclower = 0, percupper = 0;      // bootstrap, percentile
};

// The estimate and the intervals from B replicates of each simulation,
// drawn from the library's shared stream. Needs counts >= 0 and b + c > 0.
CountRatioResult countratio(long long a, long long b, long long c, int B = 99999);

// The report for the three typed texts, or the line that refuses them.
QString countratioreport(const QString& a, const QString& b, const QString& c, const NumFormat& fmt);

class TcountratioForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TcountratioForm(QWidget* owner);

    QLineEdit* aEdit = nullptr;
    QLineEdit* bEdit = nullptr;
    QLineEdit* cEdit = nullptr;
    QPushButton* computeButton = nullptr;
    TreportView* p_HTMLText = nullptr;

    void execute();
    void compute();
    void computeButtonClick() { compute(); }

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
