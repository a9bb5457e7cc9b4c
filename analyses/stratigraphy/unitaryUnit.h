// The unitary associations window: a range chart of taxa in sections (one
// row per level, youngest on top, sections in the first group column) is
// turned into unitary associations on Compute, with chosen sections,
// options, hard taxon superpositions and marker beds; tabs show the taxa,
// the maximal cliques, their graph and the UAs as tables and graphs.
//
// A run computes into a new result and replaces the shown one only when it
// completes, so the option handlers and the contradiction links always read
// a complete result (the previous one while a run lets the event loop run).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "analyses/stratigraphy/unitaryTables.h"
#include "app/selection.h"
#include "forms/presencecells.h"
#include "forms/tabbedForm.h"
#include "forms/virtualGrid.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

// The UA table as an SVG document (CR LF lines): one column per taxon with
// its name above it, one row per UA (youngest on top) numbered at the left,
// a 16 x 16 square where the taxon is in the UA (grey where it may be), a
// cross for a discontinuity when those are shown. names[k - 1] heads
// column k; names are escaped for XML.
std::string uatablesvg(const std::vector<std::string>& names, const TarrayII& uaarray, int uaM,
                       bool discontinuities);

class TunitaryForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TunitaryForm(QWidget* owner);
    ~TunitaryForm() override;

    // Sub-tabs of the five main tabs.
    QTabWidget* controlTabs = nullptr;
    QTabWidget* taxaTabs = nullptr;
    QTabWidget* cliqueTabs = nullptr;
    QTabWidget* cliquegraphTabs = nullptr;
    QTabWidget* uaTabs = nullptr;

    // Control > Run.
    QListWidget* sectionListBox = nullptr;
    QCheckBox* endemicCheck = nullptr;
    QCheckBox* skipmaxCheck = nullptr;
    QSpinBox* mergeNumber = nullptr;
    QPushButton* goButton = nullptr;
    QLabel* reshorLabel = nullptr;
    QLabel* maxcliqLabel = nullptr;
    QLabel* uaLabel = nullptr;
    QLabel* contraLabel = nullptr;
    QLabel* cyclesLabel = nullptr;
    QLabel* virtuaLabel = nullptr;
    QLabel* statusLabel = nullptr;
    // Control > Section similarities, hard superpositions, marker beds.
    TvirtualGrid* secsimGrid = nullptr;
    QLabel* secsimLabel = nullptr;
    QTableWidget* hardsuperposGrid = nullptr;
    QPushButton* hardsuperpos_loadButton = nullptr;
    QPushButton* hardsuperpos_saveButton = nullptr;
    QTableWidget* markerGrid = nullptr;
    QPushButton* loadmarkerButton = nullptr;
    QPushButton* savemarkerButton = nullptr;

    // Taxa.
    grpaintbox* PaintBox3 = nullptr;
    QCheckBox* biostratlabelCheck = nullptr;
    QCheckBox* biostratedgeCheck = nullptr;
    QCheckBox* biostratarcCheck = nullptr;
    QCheckBox* biostratcycleCheck = nullptr;
    QCheckBox* biostrats3Check = nullptr;
    QComboBox* biostratCombo = nullptr;
    QCheckBox* filledCheck = nullptr;
    QTableWidget* cooccurGrid = nullptr;
    QTableWidget* virtualedgesGrid = nullptr;
    QTableWidget* taxfreqGrid = nullptr;
    QTableWidget* distributionGrid = nullptr;
    QSpinBox* taxdistribSpin = nullptr;
    QLabel* taxLabel2 = nullptr;
    QLabel* taxLabel3 = nullptr;
    QTableWidget* diachronGrid = nullptr;
    QTableWidget* Z4Grid = nullptr;
    QLabel* z4Label = nullptr;
    QLabel* z4satLabel = nullptr;

    // Cliques.
    QTableWidget* maxcliqGrid = nullptr;
    QCheckBox* maxcliq_dictCheck = nullptr;
    QTableWidget* contrasGrid = nullptr;
    QTableWidget* statsGrid = nullptr;

    // Cliques graph.
    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* hardCheck = nullptr;
    QCheckBox* noncontraCheck = nullptr;
    QCheckBox* contraCheck = nullptr;
    QCheckBox* cycleCheck = nullptr;
    QComboBox* maxcliqCombo = nullptr;
    QCheckBox* filledCheck2 = nullptr;
    QTableWidget* longestGrid = nullptr;
    QTableWidget* cherryGrid = nullptr;
    QTableWidget* unmergedGrid = nullptr;

    // UAs.
    QTableWidget* uaGrid = nullptr;
    QCheckBox* observedCheck = nullptr;
    QCheckBox* dictCheck = nullptr;
    QCheckBox* sortCheck = nullptr;
    QPushButton* uasaveButton = nullptr;
    QTableWidget* corrGrid = nullptr;
    QTableWidget* reproGrid = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    QCheckBox* reprosuperCheck = nullptr;
    QCheckBox* repromergeCheck = nullptr;
    QCheckBox* filledCheck3 = nullptr;
    grpaintbox* PaintBox4 = nullptr;
    QTableWidget* realarcsGrid = nullptr;

    void execute();
    void goButtonClick();
    void compute();

    // The name shown for a taxon code under "Dictionary names".
    std::string finddict(const std::string& code) const { return code; }

    // Output (filled after each completed run).
    void drawUAtable();
    void fillcorrtable();
    void maxcliqfillgrid(int N);
    void uareprofillgrid();
    void longestfillgrid();
    void cooccurfillgrid();
    void fillcherrygrid();
    void filltaxfreqgrid();
    void filldiachrongrid();
    void fillunmergedgrid();
    void fillstatsgrid();
    void fillcontrasgrid();
    void fillrealarcsgrid();
    void fillvirtualedges();
    void setupdistribution();
    void filldistributiongrid();
    void fillsecsimgrid();
    void hardsuperposfillgrid();
    void markerfillgrid();
    void graphbioplot();
    void graphcliqplot();
    void graphreproplot();
    void cumulplot();

    // The contradictions table's link of row k: the details of the k-th
    // contradiction.
    void contrasGridCellAnchorClick(int k);

    void uasaveButtonClick();
    void hardsuperpos_loadButtonClick();
    void hardsuperpos_saveButtonClick();
    void loadmarkerButtonClick();
    void savemarkerButtonClick();

    const Tmyarray* data() const { return arr.get(); }
    // The shown result, null before the first completed run.
    const Tunitary* result() const { return res.get(); }
    // The UA table as shown (after "Sort taxa"): [u][k] for column k.
    const TarrayII& shownuaarray() const { return uaview.uaarray; }

protected:
    // What Copy takes: the table or graph of the sub-tab on view.
    QWidget* currentOutput() const override;

private:
    TmyarrayP arr;
    std::unique_ptr<Tunitary> res;
    uatableview uaview;
    std::vector<QLabel*> resultLabels;
    // Per main tab, what Copy takes from each of its sub-tabs.
    std::vector<std::vector<QWidget*>> copymap;

    void buildcontrol();
    void buildtaxa();
    void buildcliques();
    void buildcliquegraph();
    void builduas();
    UAoptions gatheroptions() const;
    void fillall();
    QString taxonname(int t) const;
    void loadtable(QTableWidget* grid, int columns, const QString& caption);
    void savetable(QTableWidget* grid, int columns, const QString& caption);
};

}  // namespace stelk
