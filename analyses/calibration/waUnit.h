// The weighted-averaging windows: the shell that the WA and WA-PLS windows
// share (intake and checks, the Plot, Optima, Reconstructions and Cross
// validation tabs, RMSE and RMSEP), and the weighted-averaging window
// itself.
#pragma once

#include "analyses/calibration/calibrationFrame.h"
#include "analyses/calibration/waCompute.h"

class QSpinBox;

namespace stelk {

class TwaShellForm : public TcalibrationForm {
    Q_OBJECT
public:
    TwaShellForm(QWidget* owner, const QString& caption, const QString& helppage);
    ~TwaShellForm() override;

    QLabel* rmseLabel = nullptr;
    QLabel* rmsepLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGridOptima = nullptr;

    void execute();
    // Recomputes with the current options in the background (the option
    // control disabled, the bar and Stop shown); `after(true)` once the new
    // results are shown, `after(false)` after a refusal or a Stop, which
    // leave every result as it was.
    void compute(std::function<void(bool)> after = {});
    void plot_x_vs_xhat();

    const WaData& samples() const { return wdata; }
    const WaResult& results() const { return res; }

protected:
    // The Plot tab's panel, where the window puts its option before the
    // labels are added by finishpanel.
    QVBoxLayout* optionpanel = nullptr;
    void finishpanel();
    void replot() override { plot_x_vs_xhat(); }
    // The window's computation with the options now set, to run on the
    // window's samples off the interface thread; and how it shows its
    // results.
    using WaRun = std::function<WaResult(const WaData& data, const WaProgress& progress)>;
    virtual WaRun run() const = 0;
    virtual void filloptima() = 0;
    virtual QString errortext(double value) const = 0;
    virtual void afterresults() {}
    // The option control, disabled while a computation runs.
    virtual QWidget* optioncontrol() const = 0;

    WaData wdata;
    WaResult res;
    bool computed = false;
};

class TwaForm : public TwaShellForm {
    Q_OBJECT
public:
    explicit TwaForm(QWidget* owner);
    ~TwaForm() override;

    QCheckBox* tolwCheck = nullptr;

protected:
    WaRun run() const override;
    void filloptima() override;
    QString errortext(double value) const override;
    // Names the taxa whose zero tolerance was replaced.
    void afterresults() override;
    QWidget* optioncontrol() const override;
};

}  // namespace stelk
