// The parsimony window: the most parsimonious unrooted trees of a matrix of
// discrete characters (rows are taxa, columns characters with states 0 to
// 31) by exhaustive, branch-and-bound or heuristic search, with bootstrap
// support, the stored trees drawn one at a time with their branch lengths
// and character states, their strict or majority-rule consensus, the
// histogram of tree lengths of an exhaustive search, a Nexus export and the
// tree collection. The searches run on the interface thread in the busy
// state, letting the event loop run every 10,000 trees; Stop ends a search
// and the trees of the last complete one stay.
#pragma once

#include <map>
#include <string>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "app/selection.h"
#include "forms/tabbedForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;

class TparsimonyForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TparsimonyForm(QWidget* owner);

    // Search tab.
    QRadioButton* exhaustiveRadio = nullptr;
    QRadioButton* branchboundRadio = nullptr;
    QRadioButton* nniRadio = nullptr;
    QRadioButton* sprRadio = nullptr;
    QRadioButton* tbrRadio = nullptr;
    QRadioButton* unorderedRadio = nullptr;
    QRadioButton* orderedRadio = nullptr;
    QSpinBox* bootNumber = nullptr;
    QSpinBox* bremerNumber = nullptr;
    QSpinBox* reorderNumber = nullptr;
    QSpinBox* seedNumber = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QPushButton* computeButton = nullptr;
    QLabel* evaLabel = nullptr;
    QLabel* sLabel = nullptr;
    QLabel* nsLabel = nullptr;
    QLabel* bootLabel = nullptr;
    // Trees tab.
    grpaintbox* PaintBox1 = nullptr;
    QLabel* nmptLabel = nullptr;
    QSpinBox* treeSpin = nullptr;
    QLabel* lengthLabel = nullptr;
    QLabel* ensembleCILabel = nullptr;
    QLabel* ensembleRILabel = nullptr;
    QCheckBox* branchCheck = nullptr;
    QCheckBox* phyloCheck = nullptr;
    QComboBox* charCombo = nullptr;
    QLabel* ciLabel = nullptr;
    QLabel* riLabel = nullptr;
    QPushButton* savenexusButton = nullptr;
    QPushButton* addcollectionButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Consensus tab.
    grpaintbox* PaintBox2 = nullptr;
    QRadioButton* strictRadio = nullptr;
    QRadioButton* majorityRadio = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Lengths tab.
    grpaintbox* PaintBox3 = nullptr;
    QPushButton* graphsetButton3 = nullptr;

    void execute();
    void updatealgo();
    void computeButtonClick();
    void treeplot();
    void ctreeplot();
    void plotlengths();
    void savenexusButtonClick();
    void addcollectionButtonClick();

    // Read by the tests.
    const Tcharmatrix& charmatrix() const { return matrix; }
    const Tparsresult& searchresult() const { return result; }
    const treeT* showntree() const { return shown.get(); }
    const Tctree& consensus() const { return ctree; }

private:
    Tparsoptions options() const;
    // The tree, consensus, export and settings controls act only on stored
    // trees, and never while a search rebuilds them.
    void updatecontrols();
    void clearviews();
    void plotchars(nodeT* root, int cnorg, int cnred);
    void showstats(const nodeT* root);
    QString rowname(int taxon) const;
    std::uint32_t rowcolour(int taxon) const;

    TmyarrayP orgarr;
    Tcharmatrix matrix;
    Tparsresult result;
    bool searched = false;  // a search has been run on this data
    treeP shown;            // the tree on the Trees tab
    Tctree ctree;
    // The tree texts (with branch lengths) of the trees shown so far, by
    // their place in the store.
    std::map<std::size_t, std::string> shownnewick;
};

}  // namespace stelk
