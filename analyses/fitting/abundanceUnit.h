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

protected:
    QWidget* currentOutput() const override;

private:
    // round: above 0 for a sample that takes an earlier sample's colour
    // again (strokedseries), its model line dashed and its points in a
    // symbol of that round.
    void drawsample(int indx, const AbundanceFit& f, std::uint32_t colour, int round, bool drawn, bool reported,
                    Tabundancetable& table);

    TcolumnsP columns;
    std::vector<AbundanceFit> fits_;
    bool filling = false;
};

}  // namespace stelk
