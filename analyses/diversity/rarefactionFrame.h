// The frame of the two rarefaction windows (individuals and samples): a
// Plot page with the curves and a side panel of options, and a Numbers page
// with the table and its choice of one-sigma, two-sigma or no standard
// errors.
//
// A window built on it fills `panel` with its own options between the
// constructor and finishpages().
#pragma once

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QComboBox;
class QTabWidget;
class QTableWidget;
class QPushButton;
class QVBoxLayout;

namespace stelk {

class grpaintbox;

class TrarefactionFrame : public TanalysisForm {
    Q_OBJECT
public:
    ~TrarefactionFrame() override;

    QTabWidget* TabControl1 = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QComboBox* gridCombo = nullptr;  // 0 one sigma, 1 two sigma, 2 none

    virtual void compute() = 0;
    virtual void columnsplot() = 0;
    virtual void fillgrid() = 0;

    bool computed = false;

protected:
    TrarefactionFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize size);

    // Ends the side panel with the graph settings button and adds the
    // Numbers page.
    void finishpages();

    // The 95% band x[k], lo[k]..hi[k], k = 1.., in colour: one translucent
    // area where the graph fills polygons, else the two limits as lines.
    static void plotband(grcontext& g, const TarrayD& x, const TarrayD& lo, const TarrayD& hi, TColor colour);

    QWidget* currentOutput() const override;

    QVBoxLayout* panel = nullptr;
    TmyarrayP arr;
    int M = 0;
};

}  // namespace stelk
