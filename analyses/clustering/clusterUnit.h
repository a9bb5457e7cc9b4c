// The hierarchical clustering window: agglomerative clustering of the
// selected rows (and, in two-way mode, of the columns, with the data matrix
// between the two dendrograms) on a similarity matrix of the index
// catalogue; bootstrap support on the nodes, the cophenetic correlation, and
// the tree as a Nexus file or the reordered matrix as sheet text.
#pragma once

#include <vector>

#include "analyses/clustering/clusterCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QResizeEvent;
class QScrollArea;
class QSpinBox;

namespace stelk {

class TdendroPaintBox;
class Tcanvasscroll;
struct grcontext;

class TclusterForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TclusterForm(QWidget* owner);
    ~TclusterForm() override;

    QComboBox* algoCombo = nullptr;
    QComboBox* corrCombo = nullptr;
    QCheckBox* twowayCheck = nullptr;
    QRadioButton* noneRadio = nullptr;
    QRadioButton* stratRadio = nullptr;
    QRadioButton* groupRadio = nullptr;
    QCheckBox* collapseCheck = nullptr;
    QSpinBox* bootNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* plusButton = nullptr;
    QPushButton* minusButton = nullptr;
    QLabel* cophLabel1 = nullptr;
    QLabel* cophLabel2 = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* savematButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    Tcanvasscroll* ScrollBox1 = nullptr;
    TdendroPaintBox* PaintBox1 = nullptr;

    void execute();
    // The whole computation and drawing.
    void dendroplot();

    void algoComboChange();
    void groupRadioChange();
    void flipCheckChange();
    void recomputeButtonClick();
    void plusButtonClick();
    void minusButtonClick();
    void saveButtonClick();
    void savematButtonClick();
    void graphsetButtonClick();
    void FormResize();

    // What the tests read.
    const Dendrogram* rowtree() const { return root.get(); }
    const Dendrogram* coltree() const { return root2.get(); }
    int errorflag() const { return errflag; }
    int bootreplicates() const { return bootn; }
    double zoomfactor() const { return zoom; }
    bool isbigdata() const { return bigdata; }
    const std::vector<int>& roworder() const { return qpermut; }
    const std::vector<int>& colorder() const { return rpermut; }

protected:
    QWidget* currentOutput() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ClusterConstraint constraint() const;
    static ClusterItems rowitems(const Tmyarray& rows);
    // Clusters the fresh selection (null: the shown one) in the background;
    // the results adopt it.
    void start(TmyarrayP fresh);
    // Draws the current page again (graph settings changed).
    void replot();
    // Opens the one-way tree at its first leaves and its level axis.
    void showstart();
    void plotpage();
    void plotpagetwoway();
    void plotree(nodetypeP root, bool rotated);
    void plotree_r(nodetypeP root, double xend, double ybase);
    void plotnames(nodetypeP root, bool rotated);
    void plotmatrix(double q);

    TmyarrayP data;
    int M = 0, N = 0;
    std::vector<double> colmeans;
    DendrogramP root, root2;
    double leaflevel = 0;
    int bootn = 0;
    bool bigdata = false;
    int errflag = 0;
    double zoom = 1.0;
    int clevel = 0;
    std::vector<int> qpermut, rpermut;
    double maxqlabelwidth = 0, maxrlabelwidth = 0, mincolscale = 0, maxcolscale = 0;
    // The level axis of the row tree reads "Distance" (fixed at computation).
    bool distancelevels = true;
    // The picture on screen is the two-way page.
    bool twowaypage = false;
};

}  // namespace stelk
