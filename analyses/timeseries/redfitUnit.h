// The REDFIT window: the spectrum of one series, evenly or unevenly spaced,
// against red noise, with chi-square and Monte Carlo significance levels,
// the bias-corrected spectrum and a runs test. Computed when "Compute" is
// pressed, on the interface thread with a progress bar.
#pragma once

#include <memory>

#include "analyses/timeseries/redfitCompute.h"
#include "forms/timeseriesFrame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

class TredfitForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TredfitForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* winCombo = nullptr;
    QSpinBox* ofacSpinBox = nullptr;
    QSpinBox* segSpinBox = nullptr;
    QCheckBox* monteCheck = nullptr;
    QPushButton* computeButton = nullptr;
    QCheckBox* AR1Check = nullptr;
    QCheckBox* chi80Check = nullptr;
    QCheckBox* chi90Check = nullptr;
    QCheckBox* chi95Check = nullptr;
    QCheckBox* chi99Check = nullptr;
    QCheckBox* chicritCheck = nullptr;
    QCheckBox* mc80Check = nullptr;
    QCheckBox* mc90Check = nullptr;
    QCheckBox* mc95Check = nullptr;
    QCheckBox* mc99Check = nullptr;
    QLabel* tauLabel = nullptr;
    QLabel* bwLabel = nullptr;
    QLabel* alLabel = nullptr;
    QLabel* runsCaption = nullptr;
    QLabel* runsLabel = nullptr;
    QLabel* runsintLabel = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    // "Compute": the whole computation with the current options.
    void compute();
    void columnsplot();
    void fillgrid();

    // The results shown (null before the first successful computation).
    const RedfitResult* result() const { return res_.get(); }

private:
    TarrayD t, x;  // times ascending and values with their mean removed, 1..np
    int np = 0;
    std::shared_ptr<const RedfitResult> res_;
    QWidget* runsBox = nullptr;
};

}  // namespace stelk
