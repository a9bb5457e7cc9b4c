// What the classifiers of rows of unknown group share: the checks of their
// selection, the leave-one-out rating of the training rows, and the window
// frame: the grid of the decided groups with an options panel beside it and
// the percentage correct.
#pragma once

#include <functional>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QLabel;
class QRadioButton;
class QTableWidget;

namespace stelk {

struct ClassifyResult {
    std::vector<int> unknowns;  // the rows with a missing group, in order
    std::vector<int> decided;   // their decided groups (0: none)
    double correct = 0;         // leave-one-out: % correct of the training rows
};

// Every row of groups[1..m] classified: unknown(r) decides a row of unknown
// group, leftout(r) a training row from the others (its own left out). The
// rows are decided on all cores (unknown and leftout only read shared
// data), in stretches with progress(percent) between them (it may stop the
// work by throwing).
ClassifyResult classifyrows(const TarrayI& groups, int m, const std::function<int(int r)>& unknown,
                            const std::function<int(int r)>& leftout, const std::function<void(int)>& progress = {});

class TclassifierForm : public TanalysisForm {
    Q_OBJECT
public:
    QTableWidget* knnGrid = nullptr;
    QLabel* jackLabel = nullptr;

    TmyarrayP arr;
    int m = 0, n = 0, misscnt = 0;

protected:
    TclassifierForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size);
    // The panel beside the grid, for the window's options.
    QVBoxLayout* panel() const { return panel_; }
    // The "% correct:" line with jackLabel.
    void addcorrect();
    // A radio button in a box of choices.
    static QRadioButton* addradio(QVBoxLayout* box, const char* caption, const char* name);

    // The selection after the checks every classifier makes (rows, groups,
    // rows of unknown group, training rows), with its count of rows of
    // unknown group; null after the refusal was shown.
    TmyarrayP classifyselection(bool acceptempty, int& missing);
    // Keeps the checked selection for the computations.
    void takeselection(TmyarrayP fresh, int missing);
    // The decided groups in the grid, the percentage in jackLabel.
    void showclassification(const ClassifyResult& r);
    QWidget* currentOutput() const override;

private:
    QVBoxLayout* panel_ = nullptr;
};

}  // namespace stelk
