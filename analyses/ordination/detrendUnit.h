// The detrended correspondence analysis window: four axes of a table of
// abundances (samples in rows, species in columns), with or without
// detrending by segments, their eigenvalues, the integer scores of rows and
// columns on axes 1 to 3, and a scatter plot of both.
#pragma once

#include <memory>

#include "analyses/ordination/detrendCompute.h"
#include "forms/ordinationFrame.h"
#include "graph/grcontext.h"

class QLabel;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

class TdetrendForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TdetrendForm(QWidget* owner);
    ~TdetrendForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* detrendCheck = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* MKSpin = nullptr;
    QLabel* e1Label = nullptr;
    QLabel* e2Label = nullptr;
    QLabel* e3Label = nullptr;
    QLabel* e4Label = nullptr;
    QCheckBox* axisCheck = nullptr;
    QCheckBox* rowsCheck = nullptr;
    QCheckBox* columnsCheck = nullptr;
    // "Labels", "Group labels", "Group legend", "Convex hulls (rows)" and
    // "95% ellipses (rows)" are the frame's labelsCheck, grouplabelsCheck,
    // grouplegendCheck, convexCheck and ellipseCheck.
    QPushButton* graphsetButton = nullptr;
    // Virtual: one row per sample or species.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    TvirtualGrid* TMSFNCGrid2 = nullptr;

    void execute();
    // A new selection's table and its species-by-sample copy are taken
    // when their analysis completes.
    void compute(std::shared_ptr<TmyarrayP> pending = nullptr, std::shared_ptr<const TarrayDD> pendingdata = nullptr);
    void fillgrid();
    // What the scatter plot shows, as its boxes choose: the first axis
    // (1, or 2 with axisCheck), columns, rows, labels.
    struct PlotChoice {
        int a = 1;
        bool columns = true, rows = true, labels = true;
        bool operator==(const PlotChoice&) const = default;
    };
    PlotChoice plotchoice() const;
    // made, madex, madey: the plot's columns and rows and the rows'
    // positions made beforehand for the current choice, or null.
    void columnsplot(grobjectlist* made = nullptr, TarrayD* madex = nullptr, TarrayD* madey = nullptr);

    // The last results (read by the tests).
    const DcaResult& results() const { return res; }
    bool iscomputed() const { return computed; }

private:
    int dcaM = 0, dcaN = 0, err = 0;
    // The table by species, shared with the computation that reads it.
    std::shared_ptr<const TarrayDD> dcarr;
    DcaResult res;
    // The options of the results shown, which a stopped run puts back.
    DcaOptions shown_;
    void showoptions(const DcaOptions& o);
    bool computed = false;
};

}  // namespace stelk
