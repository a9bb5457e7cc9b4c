// The modern analogue window: reconstructions of an environmental variable
// from the modern samples most like each downcore sample, with the
// leave-one-out cross-validation, the observed-against-estimated plot, the
// histogram of the modern dissimilarities and the semivariogram of the
// environmental values against the dissimilarities.
#pragma once

#include "analyses/calibration/calibrationFrame.h"
#include "analyses/calibration/matCompute.h"
#include "forms/semivariogramTab.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace stelk {

class TMATForm : public TcalibrationForm {
    Q_OBJECT
public:
    explicit TMATForm(QWidget* owner);
    ~TMATForm() override;

    // "Plot" tab options.
    QComboBox* weightCombo = nullptr;
    QComboBox* corrCombo = nullptr;
    QLineEdit* distNumber = nullptr;
    QSpinBox* NanaNumber = nullptr;
    QLineEdit* jumpNumber = nullptr;
    QCheckBox* jumpCheck = nullptr;
    QLabel* rmsepLabel = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* graphsetButton1 = nullptr;
    // "Dissimilarities" tab.
    grpaintbox* PaintBox2 = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // "Semivariogram" tab.
    TsemivariogramTab* semitab = nullptr;
    grpaintbox* PaintBox3 = nullptr;
    QComboBox* modelCombo = nullptr;
    QLineEdit* nuggetNumber = nullptr;
    QLineEdit* rangeNumber = nullptr;
    QLineEdit* scaleNumber = nullptr;
    QPushButton* optimButton = nullptr;
    QLabel* r2matLabel = nullptr;
    QSpinBox* binsNumber = nullptr;
    QRadioButton* semiRadio = nullptr;
    QRadioButton* countRadio = nullptr;
    QPushButton* graphsetButton3 = nullptr;

    void execute();
    // One full computation from the current options ("Recompute").
    void compute();
    // The distances of the measure in corrCombo and the threshold box.
    void newdistance();
    void plot();
    void plotdistances();
    void semiplot() { semitab->plot(); }
    void optimButtonClick() { semitab->optimize(); }

    // What the grids and plots show (read by the tests).
    const MatData& samples() const { return mdata; }
    const MatDistances& distances() const { return mdist; }
    const MatReconstruction& results() const { return res; }
    const TarrayD& bindvec() const { return semitab->bindvec(); }
    const TarrayD& binsvec() const { return semitab->binsvec(); }
    int numbins() const { return semitab->numbins(); }
    const SemiParams& semiparams() const { return semitab->params(); }
    // The threshold in force: the computed one, or the one typed last.
    double threshold() const { return dist_threshold; }

protected:
    void replot() override { plot(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pair table has at least three pairs of distinct dissimilarity.
    bool hassemivariogram() const;
    void cleargraphof(grpaintbox* box);
    void showthreshold();

    MatData mdata;
    MatDistances mdist;
    MatReconstruction res;
    TarrayD shownpairs;  // the sorted modern dissimilarities of the last computation
    bool computed = false;
    double dist_threshold = 0;
};

}  // namespace stelk
