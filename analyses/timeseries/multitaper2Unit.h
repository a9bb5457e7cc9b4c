// The multitaper window: the spectrum of one evenly spaced series with its
// reshaped and harmonic spectra and the 90, 95 and 99 % confidence levels
// of a red-noise background, as a graph and a table.
#pragma once

#include <functional>
#include <memory>

#include "analyses/timeseries/multitaper2Compute.h"
#include "forms/timeseriesFrame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

class Tmultitaper2Form : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit Tmultitaper2Form(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QRadioButton* taper3Radio = nullptr;
    QRadioButton* taper5Radio = nullptr;
    QRadioButton* hiresRadio = nullptr;
    QRadioButton* adaptRadio = nullptr;
    QLineEdit* intervalEdit = nullptr;
    QComboBox* threshCombo = nullptr;
    QCheckBox* rawCheck = nullptr;
    QCheckBox* resCheck = nullptr;
    QCheckBox* harmCheck = nullptr;
    QCheckBox* c90Check = nullptr;
    QCheckBox* c95Check = nullptr;
    QCheckBox* c99Check = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    // The results shown (null before the first computation).
    const MultitaperResult* result() const { return res_.get(); }
    // Recomputes from the options in the background; a refusal's message
    // or a Stop leaves the shown results.
    void compute();
    void columnsplot();
    void filltable();

private:
    // Starts the spectrum of series[1..N] with the options on view; after
    // (may be empty) learns on the interface thread whether it was done
    // (false after a refusal's message or a Stop), before the results are
    // shown.
    void start(std::shared_ptr<const TarrayD> series, int N, std::function<void(bool done)> after);
    TarrayD vec;  // the series, 1..num_points
    int num_points = 0;
    std::shared_ptr<const MultitaperResult> res_;
};

}  // namespace stelk
