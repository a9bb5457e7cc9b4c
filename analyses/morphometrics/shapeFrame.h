// The frame of the windows that show components of landmark shape
// (relative warps, the common allometric component, in 2D and 3D) and of
// outline shape (elliptic Fourier coefficients): six tabs, "Summary" (the
// window's table and options), "Scatter plot" (two chosen axes of scores
// with the score layers of the ordination frame), "Scores", "Deformations"
// (the mean shape moved along one direction: in 2D with its thin-plate
// spline grid, in 3D in the 3D landmark view, for outlines as the outline
// the window rebuilds from its shape variables),
// "Loadings" and "Scree plot". The window says through a few hooks what the
// axes, directions, tables and scree are; the frame draws and fills them.
#pragma once

#include <QStringList>

#include "analyses/morphometrics/landmarkplots.h"
#include "analyses/morphometrics/landmark3dView.h"
#include "forms/ordinationFrame.h"
#include "forms/virtualGrid.h"

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace stelk {

// The options of a deformation graph that every landmark window has:
// "Vectors", "Grid (relative warp)", "Expansion factors", "Links" and
// "Grid lines" (4..50), with the rule that the last two are usable only
// while the grid is drawn.
struct TdeformationPanel {
    QCheckBox* vectorCheck = nullptr;
    QCheckBox* splineCheck = nullptr;
    QCheckBox* jacobiCheck = nullptr;
    QCheckBox* linkCheck = nullptr;
    QSpinBox* gridlinesSpin = nullptr;
    // Makes and names the controls at the end of panel; each change calls
    // replot. gridcaption: the grid box's caption.
    void build(QVBoxLayout* panel, const QString& gridcaption, const std::function<void()>& replot);
    // Enables "Expansion factors" and "Grid lines" while the grid is on.
    void follow() const;
    // The plot's options from the boxes (the grid's colouring as asked).
    DeformationPlot options() const;
    // Begins the deformation graph on box (replot its callback): without
    // axes, frame and colour scheme when new; scaled.
    grcontext& beginplot(grpaintbox* box, std::function<void()> replot) const;
};

class TshapeForm : public TordinationForm {
    Q_OBJECT
public:
    struct Style {
        bool centredaxes = true;       // the scatter plot's axes through the origin
        bool biplot = true;            // a "Biplot" box
        bool scaledtable = true;       // "Eigenvalue scale" refills the score table too
        double vectorwidth = 3.0;      // the deformation vectors' width (-1: the pen's)
        bool view3d = false;           // 3D landmarks: the deformation in the 3D landmark view
        // Outlines: the Deformations tab has "Component:" (`shapeCombo`),
        // "Score" in steps of 0.01 and "Eigenvalue scale", and the window
        // draws the shape itself (plotoutline).
        bool outline = false;
        bool screecopy = true;         // Copy on "Scree plot" takes its bitmap (else nothing)
        QString scattercaption;        // the scatter tab's caption (empty: by the biplot box)
    };
    TshapeForm(QWidget* owner, const QString& caption, const QString& helppage, const Style& style);

    // Summary tab: the table and, under it on the right, optionsPanel for
    // the window's options.
    QTableWidget* summaryGrid = nullptr;
    QVBoxLayout* optionsPanel = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* biplotCheck = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;  // scores
    // Deformations tab.
    grpaintbox* PaintBox2 = nullptr;
    TdeformationPanel deformation;
    QCheckBox*& vectorCheck = deformation.vectorCheck;
    QCheckBox*& splineCheck = deformation.splineCheck;
    QCheckBox*& jacobiCheck = deformation.jacobiCheck;
    QCheckBox*& linkCheck = deformation.linkCheck;
    QSpinBox*& gridlinesSpin = deformation.gridlinesSpin;
    QComboBox* compoCombo = nullptr;
    QCheckBox* eigenvalCheck = nullptr;
    QDoubleSpinBox* scoreSpin = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // In 3D, the view whose controls compoCombo, eigenvalCheck and
    // scoreSpin are (PaintBox2 and the 2D deformation boxes stay null).
    Tlandmark3dView* view3d = nullptr;
    TvirtualGrid* TMSFNCGrid2 = nullptr;  // loadings
    // Scree plot tab.
    grpaintbox* PaintBox3 = nullptr;
    QCheckBox* brstickCheck = nullptr;
    QPushButton* graphsetButton3 = nullptr;

    // Results are shown (the option handlers draw only then). While the
    // window is busy (`processing`) nothing is drawn or tabulated: the
    // event loop runs then, and the results may be half built.
    bool computed = false;
    // Set while a computation refills the lists: their handlers draw nothing.
    bool computing = false;
    // Holds `computing` for a computation's length, on every way out.
    class Computing {
    public:
        explicit Computing(TshapeForm& form) : form_(form) { form_.computing = true; }
        ~Computing() { form_.computing = false; }
        Computing(const Computing&) = delete;
        Computing& operator=(const Computing&) = delete;

    private:
        TshapeForm& form_;
    };
    // The next deformation drawing is the first after a computation: it sets
    // the score to 0 and takes the grid's region.
    bool first = true;
    DeformationRegion region;

    void columnsplot1();
    void columnsplot2();
    void columnsplot3();
    void fillscoretable();
    void filloadtable();
    // After a computation: every graph and table.
    void showoutputs();

protected:
    // ---- What the window supplies ----------------------------------------
    // Specimens and shape variables.
    virtual int specimens() const = 0;
    virtual int variables() const = 0;
    // The value of specimen i on scatter axis item (0-based), with the
    // eigenvalue scale when scaled, and the axis title.
    virtual double axisvalue(int item, int i, bool scaled) const = 0;
    virtual QString axistitle(int item) const = 0;
    // The biplot's vector of variable j on axis item (already scaled).
    virtual double axisloading(int /*item*/, int /*j*/, bool /*scaled*/) const { return 0; }
    // The minimal spanning tree's distances (nullptr: in the plot plane).
    virtual const TarrayDD* treedistances() { return nullptr; }
    // The mean shape (1..variables) and the displacement per unit score of
    // deformation item (0-based) of compoCombo.
    virtual const TarrayD& meanshape() const = 0;
    virtual TarrayD direction(int item, bool scaled) const = 0;
    // Outlines: draws the shape (1..variables) into the box, which the
    // window begins (with columnsplot2 as the replot) and ends.
    virtual void plotoutline(grpaintbox* /*box*/, const TarrayD& /*shape*/) {}
    // The scree: eigenvalues, their count, and the bootstrap limits (bars
    // false: none).
    virtual void scree(const TarrayD*& d, int& n, bool& bars, const TarrayD*& lo, const TarrayD*& hi) const = 0;
    // The score and loading tables: column headers and values.
    virtual QStringList tableheads() const = 0;
    virtual double tablescore(int i, int c, bool scaled) const = 0;
    virtual double tableloading(int j, int c) const = 0;
    virtual QStringList variablenames() const;

    // The Summary table with cols x rows cells: head, "Eigenvalue" and
    // "% variance" (of total) of components 1..n.
    void filleigenvalues(const QString& head, const TarrayD& d, int n, double total, int cols, int rows);
    // After a computation: fills the component lists (without drawing),
    // resets the deformation for its first drawing, and empties the score
    // and loading tables, whose cells read the results that were replaced,
    // until showoutputs fills them again.
    void setcomponentlists(const QStringList& axes, const QStringList& components);
    QWidget* currentOutput() const override;

private:
    Style style_;
    QWidget* screepage_ = nullptr;
    // What the scatter plot shows: its axes (combo items), scale and labels.
    struct Drawn {
        int a = 0, b = 0;
        bool scaled = false, labels = false;
    } drawn_;
};

}  // namespace stelk
