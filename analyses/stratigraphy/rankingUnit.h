// The ranking-scaling window: events in wells (one row per well, one column
// per event, depths in the cells) are ranked into an optimum sequence and
// scaled by their pair frequencies when the user presses Compute; tabs show
// the ranking and scaling tables, the distribution of events over wells,
// the scattergram of a well against the sequence with its line of
// correlation, the dendrogram of the scaled sequence and the deviations of
// one event from the wells' lines of correlation.
#pragma once

#include <QStringList>
#include <memory>

#include "analyses/stratigraphy/rankingCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "graph/grcontext.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace stelk {

class grpaintbox;

class TrankingForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TrankingForm(QWidget* owner);
    ~TrankingForm() override;

    // Control.
    QPushButton* goButton = nullptr;
    QSpinBox* wellthreshNumber = nullptr;
    QDoubleSpinBox* tolNumber = nullptr;
    QSpinBox* pairthreshNumber = nullptr;
    QSpinBox* scalethreshNumber = nullptr;
    QLabel* rankitLabel = nullptr;   // value of "Ranking iterations:"
    QLabel* scaleitLabel = nullptr;  // value of "Scaling iterations:"
    QLabel* cyclesLabel = nullptr;   // value of "Number of cycles:"
    // Tables.
    QTableWidget* rankingGrid = nullptr;
    QTableWidget* scalingGrid = nullptr;
    // Graphs.
    grpaintbox* PaintBox1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    grpaintbox* PaintBox3 = nullptr;
    grpaintbox* PaintBox4 = nullptr;
    QSpinBox* wellSpin = nullptr;
    QLabel* wellLabel = nullptr;
    QCheckBox* rankdepthCheck = nullptr;
    QCheckBox* scaledoptseqCheck = nullptr;
    QCheckBox* LOCCheck = nullptr;
    QCheckBox* labelCheck = nullptr;
    QSpinBox* varianceSpin = nullptr;
    QLabel* eventLabel = nullptr;
    QCheckBox* rankdepthvarCheck = nullptr;
    QCheckBox* scaledoptseqvarCheck = nullptr;

    void execute();
    void goButtonClick();

    void fillranking();
    void fillscaling();
    // lines: the plot's line made beforehand from the results' data, or
    // null to make it here.
    void plotevdistrib(grobjectlist* lines = nullptr);
    void plotscatter();
    void plotdendro();
    // bars: the plot's bars made beforehand for the current options, or
    // null to make them here.
    void plotvariance(grobjectlist* bars = nullptr);

    const Tmyarray* data() const { return arr.get(); }
    // The computed results, null before the first Compute.
    const Tranking* result() const { return res.get(); }

private:
    // The data copy of the last execute, and the one the shown results were
    // computed from: the results' names, wells and columns stay theirs when
    // the menu command brings new data before the next Compute.
    std::shared_ptr<const Tmyarray> arr, resarr;
    std::unique_ptr<Tranking> res;
    // The wells' names of resarr, the variance plot's names along its foot.
    QStringList wellnames;

    QString eventname(int kept) const;
};

}  // namespace stelk
