// The neighbour-joining window: a tree of the selected rows from a distance
// matrix of the index catalogue (distances as they are: smaller is closer),
// rooted on its final branch or on a chosen row, with bootstrap support over
// the columns; drawn to scale, saved as a Nexus tree and added to the
// program's tree collection.
#pragma once

#include "analyses/clustering/neighjoinCompute.h"
#include "app/selection.h"
#include "forms/analysisForm.h"

class QCheckBox;
class QComboBox;
class QScrollArea;
class QSpinBox;

namespace stelk {

class TdendroPaintBox;
class Tcanvasscroll;

class TneighjoinForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TneighjoinForm(QWidget* owner);
    ~TneighjoinForm() override;

    QComboBox* corrCombo = nullptr;
    QComboBox* rootCombo = nullptr;
    QSpinBox* bootNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QCheckBox* flipCheck = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* addcollectionButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    Tcanvasscroll* ScrollBox1 = nullptr;
    TdendroPaintBox* PaintBox1 = nullptr;

    void execute();
    void rerun();
    void recomputeButtonClick() { rerun(); }
    void flipCheckChange() {
        replot();
        showroot();
    }
    void saveButtonClick();
    void addcollectionButtonClick();
    void graphsetButtonClick();

    // Drawing.
    void replot();
    void plot_tree(neighjoin::nodetypeP node, double depth);
    void FormResize();
    // Brings the tree's root to the middle of the view.
    void showroot();

    // Read by the tests.
    const neighjoin::nodetype* tree() const { return root; }
    int errorflag() const { return errflag; }
    int bootreplicates() const { return bootn; }
    // The tree text as the Nexus file holds it.
    std::string treeline() const;

protected:
    QWidget* currentOutput() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Joins the fresh selection (null: the shown one) in the background; the
    // results adopt it.
    void start(TmyarrayP fresh);
    // Takes a selection as the window's data, its rows offered as roots.
    void adopt(TmyarrayP fresh);

    TmyarrayP data;
    int M = 0, N = 0;
    int errflag = 0;
    int bootn = 0;
    bool bigdata = false;
    neighjoin::nodetypeP root = nullptr;
    int index = 0;  // leaves drawn so far
};

}  // namespace stelk
