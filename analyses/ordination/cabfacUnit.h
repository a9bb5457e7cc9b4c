// The factor analysis window: Q-mode factors of samples described by species
// abundances, varimax-rotated, with an optional quadratic transfer function
// to an environmental variable (its file, its reconstruction plot and its
// cross-validation).
#pragma once

#include <memory>

#include "analyses/ordination/cabfacCompute.h"
#include "forms/ordinationFrame.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

class TcabfacForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TcabfacForm(QWidget* owner);
    ~TcabfacForm() override;

    // Summary tab.
    QTableWidget* summaryGrid = nullptr;
    QSpinBox* factorsSpin = nullptr;
    QPushButton* saveButton = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Factors tab.
    TvirtualGrid* factorsGrid = nullptr;
    // Score plot tab.
    grpaintbox* PaintBox2 = nullptr;
    QComboBox* compoCombo = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Scores tab.
    QTableWidget* scoresGrid = nullptr;
    // Reconstruction plot tab.
    grpaintbox* PaintBox3 = nullptr;
    QComboBox* crossvalCombo = nullptr;
    QCheckBox* reconellipseCheck = nullptr;
    QCheckBox* reconvexCheck = nullptr;
    QCheckBox* reconlabelsCheck = nullptr;
    QCheckBox* recongroupCheck = nullptr;
    QLabel* r2Label = nullptr;
    QLabel* rmsepLabel = nullptr;
    QPushButton* graphsetButton3 = nullptr;
    // Reconstruction tab.
    TvirtualGrid* reconGrid = nullptr;

    void execute();
    // Shows the results of the current factor count; its rotation is
    // computed here unless ready. False when stopped.
    bool compute(CabfacModel* ready = nullptr);
    void factorsSpinChange();
    void saveButtonClick();
    void fillfactors();
    void fillscores();
    void fillenv();
    void columnsplot1();
    void columnsplot2();
    void columnsplot3();

    // What the tables, plots and file are made from (read by the tests).
    const CabfacData& samples() const { return cdata; }
    const CabfacEigen& decomposition() const { return eig; }
    const CabfacModel& model() const { return mdl; }
    // The predictions of the last reconstruction plot.
    const TarrayD& predictions() const { return pred; }
    bool hasenv() const { return cdata.hasenv; }

private:
    CabfacData cdata;
    CabfacEigen eig;
    CabfacModel mdl;
    TarrayD pred;
    int factorsn = 0;
    bool computed = false;
    // The scatter plot's row symbols and labels for the factors and labels
    // it opens with, made in the busy block of a new selection's analysis:
    // the first plot takes them (or makes its own where they differ).
    struct Tmade;
    std::unique_ptr<Tmade> made_;
};

}  // namespace stelk
