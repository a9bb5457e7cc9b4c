// The abundance distribution window: one species-abundance model fitted to
// every selected column (a sample of taxon abundances), drawn as a rank
// plot (or species per octave) with a table and the shown sample's
// parameters and chi-square test.
#pragma once

#include <vector>

#include "analyses/fitting/abundanceCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

namespace stelk {

class grpaintbox;
class TvirtualGrid;
struct Tabundancetable;

class TabundanceForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TabundanceForm(QWidget* owner);
    ~TabundanceForm() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* modelCombo = nullptr;
    QComboBox* sampleCombo = nullptr;
    QCheckBox* logCheck = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* graphsetButton = nullptr;
    // One grid over the numbers of the last drawing: a long sample has a
    // row per species, hundreds of thousands of them.
    TvirtualGrid* abundGrid = nullptr;

    void execute();
    void columnsplot();

    // The fits of the last drawing, one per column (read by the tests).
    const std::vector<AbundanceFit>& fits() const { return fits_; }

    // What one drawing is made with.
    struct Tdrawing {
        AbundModel model = AbundModel::Geometric;
        bool logscale = false;
        int shown = 0;  // the sample shown, 0 for all
    };

protected:
    QWidget* currentOutput() const override;

private:
    Tdrawing drawingoptions() const;
    // Fits and draws the samples of data (on the pool, with the bar and
    // Stop) and shows them; false when stopped, with the window as it was.
    bool draw(const Tcolumns& data, Tdrawing d);
    // The shown sample's parameters and chi-square test beside the graph.
    void reportsample(const AbundanceFit& f);

    TcolumnsP columns;
    std::vector<AbundanceFit> fits_;
    // The options of the drawing on view (model -1: none yet), which a
    // stopped drawing puts back.
    int drawnmodel_ = -1, drawnsample_ = 0;
    bool drawnlog_ = false;
    bool filling = false;
};

}  // namespace stelk
