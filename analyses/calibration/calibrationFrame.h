// The frame of the three calibration windows (modern analogues, weighted
// averaging, WA-PLS): the intake of the selection in the calibration
// layout, the observed-against-estimated plot on the "Plot" tab and the
// Reconstructions and Cross validation grids.
#pragma once

#include "analyses/calibration/calibrationCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QLabel;

namespace stelk {

class grpaintbox;

class TcalibrationForm : public TtabbedForm {
    Q_OBJECT
public:
    TcalibrationForm(QWidget* owner, const QString& caption, const QString& helppage);
    ~TcalibrationForm() override;

    // The "Plot" tab.
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* ellipseCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QLabel* r2Label = nullptr;
    // The "Reconstructions" and "Cross validation" tabs.
    QTableWidget* TMSFNCGrid1 = nullptr;
    QTableWidget* TMSFNCGrid2 = nullptr;

    int ntax = 0, nmod = 0, npal = 0;
    // The data copy (null until an execute succeeded).
    const Tmyarray* data() const { return arr.get(); }

protected:
    // The "Plot" tab with the paint box and the three layer boxes, which
    // redraw through replot(); returns the side panel for the window's
    // own options, which end with "R2:" and r2Label when the window adds
    // them with addr2label.
    QVBoxLayout* addplottab();
    void addr2label(QVBoxLayout* panel);
    // The two grid tabs, in this order.
    void addresultgrids();

    // getarray (no empty selection), the row split and the missing-taxa
    // check. A refusal shows its message and closes the window; with
    // downcorerequired the missing downcore rows are one, otherwise they
    // are a warning and the run goes on. False when the window must stop.
    bool takeselection(bool downcorerequired);
    // A refusal after takeselection: the message, then the window closes.
    void refuseandclose(const QString& message);

    QString rowname(int i) const;
    QString envname() const;

    // The downcore reconstructions [1..npal].
    void fillrecon(const TarrayD& recon);
    // Observed values and cross-validated estimates [1..nmod].
    void fillcrossval(const TarrayD& observed, const TarrayD& estimates);
    // Observed against estimated values of the modern samples and r in
    // r2Label: in the general format with the locale's decimal mark
    // (generalr), else as myfloat. A sample without both values is left
    // out. "Zero variance on X" / "on Y" leave the plot empty and the label
    // blank.
    void plotobserved(const TarrayD& observed, const TarrayD& estimates, bool generalr);
    // The window's own plot routine, which the layer boxes call.
    virtual void replot() = 0;

    TmyarrayP arr;
};

}  // namespace stelk
