// The WA-PLS window: weighted-averaging partial least squares with 1 to 20
// components, in the shell of the weighted-averaging window.
#pragma once

#include "analyses/calibration/waPLSCompute.h"
#include "analyses/calibration/waUnit.h"

namespace stelk {

class TwaPLSForm : public TwaShellForm {
    Q_OBJECT
public:
    explicit TwaPLSForm(QWidget* owner);
    ~TwaPLSForm() override;

    QSpinBox* ncompSpin = nullptr;

protected:
    WaRun run() const override;
    void filloptima() override;
    QString errortext(double value) const override;
    void afterresults() override;
    QWidget* optioncontrol() const override;

private:
    int ncomp = 1;  // the components of the results shown
};

}  // namespace stelk
