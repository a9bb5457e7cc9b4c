// The F and t tests from entered parameters: the mean, variance and size of
// two samples typed by the user give the F test of equal variances and the
// t tests of equal means (pooled and Welch's). Nothing is read from a sheet.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"

class QLineEdit;

namespace stelk {

class TreportView;

// The six boxes as typed.
struct FandtInput {
    QString mean1, var1, n1, mean2, var2, n2;
};

// The report of the three tests, or the message of the first invalid box
// (each ending in "<br>"). Numbers are read with the given decimal mark.
QString fandttests(const FandtInput& in, char decimalMark, const NumFormat& fmt);

class TfandtForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TfandtForm(QWidget* owner);
    ~TfandtForm() override;

    QLineEdit* mean1Edit = nullptr;
    QLineEdit* var1Edit = nullptr;
    QLineEdit* N1Edit = nullptr;
    QLineEdit* mean2Edit = nullptr;
    QLineEdit* var2Edit = nullptr;
    QLineEdit* N2Edit = nullptr;
    QPushButton* computeButton = nullptr;
    TreportView* p_HTMLText = nullptr;

    void execute();
    void computeButtonClick();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
