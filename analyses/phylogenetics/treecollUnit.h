// The tree-collection window: the trees of the program's tree collection
// one at a time, as a cladogram or a phylogram with optional branch-length
// labels, and the deletion of one tree or of all of them. It draws the
// collection's trees in place (writing only their drawing positions).
#pragma once

#include "forms/tabbedForm.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;
struct treeT;

class TtreecollForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TtreecollForm(QWidget* owner);

    grpaintbox* PaintBox1 = nullptr;
    QLabel* numtreesLabel = nullptr;
    QSpinBox* treeSpin = nullptr;
    QCheckBox* branchCheck = nullptr;
    QCheckBox* phyloCheck = nullptr;
    QPushButton* deleteoneButton = nullptr;
    QPushButton* deleteallButton = nullptr;
    QPushButton* graphsetButton1 = nullptr;
    // The Consensus tab of the layout, which has no function and stays
    // disabled.
    grpaintbox* PaintBox2 = nullptr;
    QRadioButton* strictRadio = nullptr;
    QRadioButton* majorityRadio = nullptr;
    QPushButton* graphsetButton2 = nullptr;

    void execute();
    void treeplot();
    void deleteoneButtonClick();
    void deleteallButtonClick();

private:
    // The tree number within the collection as it is now (the collection
    // may have shrunk since execute, when a file was opened): 0-based, or
    // -1 for an empty collection, whose controls are then disabled.
    int currenttree();
    void setcount(int n);
    int M = 0;
};

}  // namespace stelk
