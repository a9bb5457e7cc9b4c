// A single proportion typed by the user: its exact (Clopper-Pearson) and
// normal 95 % intervals and the z test against a hypothetical proportion.
#pragma once

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"

class QLineEdit;

namespace stelk {

class TreportView;

// The report for the three typed texts (read in the locale's number
// format), or the line that refuses the first invalid one.
QString proportionreport(const QString& observed, const QString& size, const QString& hypothetical,
                         const NumFormat& fmt);

class TproportionForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TproportionForm(QWidget* owner);

    QLineEdit* obsEdit = nullptr;
    QLineEdit* nEdit = nullptr;
    QLineEdit* hypEdit = nullptr;
    QPushButton* tcomputeButton = nullptr;
    TreportView* p_HTMLText = nullptr;

    void execute();
    void tcomputeButtonClick();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
