/*
 * Builds the unitary associations window, runs the analysis and shows its result. Data comes in
 * through execute, which takes the selection from the main window into arr; compute works on
 * copies of arr and of the options and puts the new result into res when the run succeeds. From
 * there fillall renews the tables and graphs, which read res, while the checkboxes, combos and
 * spin box redraw single outputs from the same res later. The UA table goes through uaview, its
 * sorted copy, which the cell painter and the SVG export share. The tab pages and the rows of
 * copymap are made in the same order, and currentOutput depends on that.
 */
#include "analyses/stratigraphy/unitaryUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QMetaObject>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "analyses/stratigraphy/uacontdetailUnit.h"
#include "app/formats/textcodec.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "forms/optioncolumn.h"
#include "forms/virtualGrid.h"
#include "graph/grfiles.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString num(long long v) { return QString::number(v); }

// The main window's number format is used where there is one; without it, precision alone decides
// and digits has no effect.
QString fmt(double x, int precision, int digits) {
    return mainForm ? mainForm->myfloat(x, precision, digits) : QString::number(x, 'g', precision);
}

// A result grid on its own sub-tab with the given default column width.
QTableWidget* addgrid(QTabWidget* tabs, const QString& caption, const char* name, int width,
                      QWidget** pageout = nullptr) {
    // The page is handed back through pageout for callers that add more below the grid. Tab
    // widget, page and grid own one another in the Qt manner, so nothing here is deleted by hand.
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QTableWidget* g = makeResultGrid(name, page);
    g->horizontalHeader()->setDefaultSectionSize(width);
    box->addWidget(g);
    tabs->addTab(page, caption);
    if (pageout) *pageout = page;
    return g;
}

QCheckBox* addcheck(QBoxLayout* panel, const QString& caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption);
    c->setObjectName(name);
    // The state is set before the callers connect to toggled, so building the window triggers no
    // drawing.
    c->setChecked(on);
    panel->addWidget(c);
    return c;
}

QLabel* addlabel(QBoxLayout* panel, const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text);
    if (name) l->setObjectName(name);
    panel->addWidget(l);
    return l;
}

// Holds the paint box of a circular graph, filling it: the graph keeps
// its circle round whatever the box's shape, and at a new size it is drawn
// again (after the resize), so that its circle leaves its names room
// beside and above it at that size.
class ringarea : public QWidget {
public:
    // The box is a child placed by hand in resizeEvent, not by a layout. The minimum of 1 x 1
    // leaves this widget free to shrink whatever size the box asks for.
    explicit ringarea(grpaintbox* box) : box_(box) {
        box->setParent(this);
        setMinimumSize(1, 1);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        box_->setGeometry(0, 0, e->size().width(), e->size().height());
        // A resize event with the size last drawn needs no new plot. drawnat_ starts as an invalid
        // size, so the first real one counts as new.
        if (e->size() == drawnat_) return;
        drawnat_ = e->size();
        // The plot runs later from the event queue, and the box may be gone by then: the QPointer
        // turns null in that case. With this as the context object, the call is also dropped when
        // the area itself is destroyed.
        QPointer<grpaintbox> box(box_);
        QMetaObject::invokeMethod(
            this,
            [box] {
                // Before the first plot there is no callback to run, and the resize then just sets
                // the geometry.
                if (box && box->grc() && box->grc()->plotcallback) box->grc()->plotcallback();
            },
            Qt::QueuedConnection);
    }

private:
    grpaintbox* box_;
    QSize drawnat_;
};

// A graph sub-tab: the paint box (bitmap 472 x 472 until the first plot)
// and an option panel on the right, 148 wide.
grpaintbox* addgraphpage(QTabWidget* tabs, const QString& caption, const char* name, bool ring,
                         QVBoxLayout** panel) {
    // The caller gets the column of the options back through panel and fills it afterwards, ending
    // it with a stretch. A circular graph sits in a ringarea, which draws it again at a new size;
    // any other goes into the layout directly.
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* box = new grpaintbox(QSize(472, 472));
    box->setObjectName(name);
    if (ring)
        row->addWidget(new ringarea(box), 1);
    else
        row->addWidget(box, 1);
    auto* side = new Toptioncolumn(148);
    *panel = side->column();
    row->addWidget(side);
    tabs->addTab(page, caption);
    return box;
}

// A cell written by a loader or fill of the editable tables, without the
// bold of header cells.
void setplaincell(QTableWidget* grid, int col, int row, const QString& text) {
    // Qt takes row before column, the helpers here column before row. An existing item is reused
    // and keeps its flags and font; a new one is owned by the grid.
    QTableWidgetItem* it = grid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        grid->setItem(row, col, it);
    }
    it->setText(text);
}

// An editable table with its header row.
QTableWidget* addeditgrid(QVBoxLayout* box, const char* name, int width, const QStringList& headers) {
    QTableWidget* g = makeResultGrid(name);
    g->horizontalHeader()->setDefaultSectionSize(width);
    g->setEditTriggers(QAbstractItemView::AllEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Just the number of headers matters here, as the number of columns; their texts are written
    // later by writeheaders. The 100 rows include the header row, which leaves 99 to type in until
    // a loaded file needs more.
    setgridsize(g, static_cast<int>(headers.size()), 100);
    box->addWidget(g);
    return g;
}

void writeheaders(QTableWidget* g, const QStringList& headers) {
    for (int c = 0; c < headers.size(); ++c) {
        setgridcell(g, c, 0, headers[c]);
        // The cell has to be written first, so that there is an item whose flags can be set.
        // Enabled without editable or selectable keeps the user from typing over a header, even
        // though the grid opens its cells on all edit triggers.
        g->item(0, c)->setFlags(Qt::ItemIsEnabled);
    }
}

// Starts a fill: the grid empties, takes its size and repaints once at the end.
struct freshgrid {
    // The guard has to be a named variable that lives as long as the fill: its destructor turns
    // repainting on again, also when the function returns early.
    QTableWidget* g;
    freshgrid(QTableWidget* grid, int cols, int rows) : g(grid) {
        g->setUpdatesEnabled(false);
        // Emptying the grid before sizing it removes the cells of the former result, so that cells
        // which the new fill leaves out stay blank.
        g->clearContents();
        setgridsize(g, cols, rows);
    }
    ~freshgrid() { g->setUpdatesEnabled(true); }
};

presencefill codefill(const QString& code) {
    if (code == "2") return presencefill::black;
    if (code == "1") return presencefill::grey;
    return presencefill::white;
}

}  // namespace

// ---- The UA table as SVG ------------------------------------------------------------

std::string uatablesvg(const std::vector<std::string>& names, const TarrayII& uaarray, int uaM,
                       bool discontinuities) {
    // A step of 20 separates columns and rows. For 2 taxa and 3 UAs, C = 5 and R = 4 make a
    // picture of 150 x 160, and the last square, from 132 to 148 and from 142 to 158, just fits.
    // Column j of uaarray must belong to names[j - 1]; nothing here checks it.
    const int taxa = static_cast<int>(names.size());
    const int C = taxa + 3, R = uaM + 1;
    const int W = 20 * C + 50, H = 20 * R + 80;
    auto n = [](int v) { return std::to_string(v); };
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" "
                    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 " +
                    n(W) + " " + n(H) + "\" width=\"100%\" height=\"100%\">\r\n";
    for (int i = 1; i <= taxa; ++i) {
        const int X = 20 * i + 100;
        s += "<line x1=\"" + n(X) + "\" y1=\"100\" x2=\"" + n(X) + "\" y2=\"" + n(H) +
             "\" stroke-width=\"0.5\" stroke=\"black\" />\r\n";
        // Names go through the XML escape: a "&" or "<" in a taxon name
        // would otherwise make the file unreadable.
        s += "<text transform=\"translate(" + n(20 * i + 97) +
             ",96),rotate(90)\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" text-anchor=\"end\">" +
             xmlescape(qs(names[z(i) - 1])).toStdString() + "</text>\r\n";
    }
    for (int i = 1; i <= R - 1; ++i) {
        const int u = uaM - i + 1, Y = 20 * i + 90;
        s += "<line x1=\"110\" y1=\"" + n(Y) + "\" x2=\"" + n(W) + "\" y2=\"" + n(Y) +
             "\" stroke-width=\"0.5\" stroke=\"black\" />\r\n";
        s += "<text x=\"85\" y=\"" + n(20 * i + 95) + "\" font-size=\"16\" fill=\"black\" font-family=\"Arial\">" +
             n(u) + "</text>\r\n";
        for (int j = 1; j <= taxa; ++j) {
            // The squares are 16 wide and centred on the crossing of the lines: for j = 1 the
            // square runs from 112 to 128 around the line at 120, and the same holds downwards.
            const int e = uaarray[z(u)][z(j)], x = 20 * j + 92, y = 20 * i + 82;
            auto rect = [&](const char* fill) {
                s += "<rect x=\"" + n(x) + "\" y=\"" + n(y) + "\" width=\"16\" height=\"16\" fill=\"" + fill +
                     "\" stroke=\"none\" />\r\n";
            };
            // Code 3 is drawn like code 2 unless discontinuities are asked for; then it becomes a
            // cross further down. Code 0 draws nothing and leaves the lines visible. The painter
            // of uaGrid follows the same cases.
            if (e == 2 || (e == 3 && !discontinuities)) {
                rect("black");
            } else if (e == 1) {
                rect("gray");
            } else if (e == 3) {
                s += "<line x1=\"" + n(x) + "\" y1=\"" + n(y) + "\" x2=\"" + n(x + 16) + "\" y2=\"" + n(y + 16) +
                     "\" stroke-width=\"1\" stroke=\"black\" />\r\n";
                s += "<line x1=\"" + n(x + 16) + "\" y1=\"" + n(y) + "\" x2=\"" + n(x) + "\" y2=\"" + n(y + 16) +
                     "\" stroke-width=\"1\" stroke=\"black\" />\r\n";
            }
        }
    }
    s += "</svg>\r\n";
    return s;
}

// ---- Layout ------------------------------------------------------------------------

TunitaryForm::TunitaryForm(QWidget* owner)
    : TtabbedForm(owner, "Unitary Associations", "unitary.html", QSize(641, 564)) {
    // Each of these calls adds one main tab and one row to copymap. Changing their order moves
    // both together; adding a tab without its copymap row would make currentOutput return the
    // output of another tab.
    buildcontrol();
    buildtaxa();
    buildcliques();
    buildcliquegraph();
    builduas();
}

TunitaryForm::~TunitaryForm() = default;

void TunitaryForm::buildcontrol() {
    controlTabs = new QTabWidget;
    controlTabs->setObjectName("controlTabs");
    addtab(controlTabs, "Control", nullptr);

    auto* run = new QWidget;
    auto* row = new QHBoxLayout(run);
    auto* left = new QVBoxLayout;
    row->addLayout(left);
    addlabel(left, "Select sections from list:");
    sectionListBox = new QListWidget;
    sectionListBox->setObjectName("sectionListBox");
    sectionListBox->setSelectionMode(QAbstractItemView::MultiSelection);
    left->addWidget(sectionListBox, 1);
    endemicCheck = addcheck(left, "Null endemic taxa", "endemicCheck", false);
    skipmaxCheck = addcheck(left, "Skip max cliques step", "skipmaxCheck", false);
    addlabel(left, "Gk merge threshold:");
    mergeNumber = new QSpinBox;
    mergeNumber->setObjectName("mergeNumber");
    mergeNumber->setRange(0, 100000);
    mergeNumber->setValue(0);
    left->addWidget(mergeNumber);
    goButton = new QPushButton("Compute");
    goButton->setObjectName("goButton");
    left->addWidget(goButton);

    auto* right = new QGridLayout;
    row->addLayout(right);
    right->addWidget(new QLabel("Output:"), 0, 0, 1, 2);
    // The order of these labels is fixed by UAlabel: compute uses its values as indexes into
    // resultLabels. A new line has to go to the position of its value, and the named pointers
    // below have to follow.
    const std::pair<const char*, const char*> labels[] = {
        {"Residual horizons:", "reshorLabel"},    {"Maximal cliques:", "maxcliqLabel"},
        {"Unitary associations:", "uaLabel"},     {"Contradictions:", "contraLabel"},
        {"Cliques in cycles:", "cyclesLabel"},    {"Resid. virtual edges:", "virtuaLabel"}};
    int line = 1;
    for (const auto& [caption, name] : labels) {
        right->addWidget(new QLabel(caption), line, 0);
        auto* value = new QLabel;
        value->setObjectName(name);
        right->addWidget(value, line++, 1);
        resultLabels.push_back(value);
    }
    reshorLabel = resultLabels[0];
    maxcliqLabel = resultLabels[1];
    uaLabel = resultLabels[2];
    contraLabel = resultLabels[3];
    cyclesLabel = resultLabels[4];
    virtuaLabel = resultLabels[5];
    statusLabel = new QLabel;
    statusLabel->setObjectName("statusLabel");
    right->addWidget(statusLabel, line++, 0, 1, 2);
    right->setRowStretch(line, 1);
    controlTabs->addTab(run, "Run");

    auto* simpage = new QWidget;
    auto* simbox = new QVBoxLayout(simpage);
    secsimLabel = addlabel(simbox, "Taxa common to two sections");
    secsimGrid = new TvirtualGrid("secsimGrid");
    simbox->addWidget(secsimGrid);
    controlTabs->addTab(simpage, "Section similarities");

    auto* hardpage = new QWidget;
    auto* hardbox = new QVBoxLayout(hardpage);
    hardsuperposGrid = addeditgrid(hardbox, "hardsuperposGrid", 200, {"Taxon above", "Taxon below"});
    auto* hardbuttons = new QHBoxLayout;
    hardbox->addLayout(hardbuttons);
    hardsuperpos_loadButton = new QPushButton("Load from file");
    hardsuperpos_loadButton->setObjectName("hardsuperpos_loadButton");
    hardsuperpos_saveButton = new QPushButton("Save to file");
    hardsuperpos_saveButton->setObjectName("hardsuperpos_saveButton");
    hardbuttons->addWidget(hardsuperpos_loadButton);
    hardbuttons->addWidget(hardsuperpos_saveButton);
    hardbuttons->addStretch();
    controlTabs->addTab(hardpage, "Hard taxon superpositions");

    auto* markerpage = new QWidget;
    auto* markerbox = new QVBoxLayout(markerpage);
    addlabel(markerbox, "Give the sample below or the sample above the bed in each section; one of the two is enough.");
    markerGrid = addeditgrid(markerbox, "markerGrid", 150, {"Sample below", "Sample above", "Marker name"});
    auto* markerbuttons = new QHBoxLayout;
    markerbox->addLayout(markerbuttons);
    loadmarkerButton = new QPushButton("Load from file");
    loadmarkerButton->setObjectName("loadmarkerButton");
    savemarkerButton = new QPushButton("Save to file");
    savemarkerButton->setObjectName("savemarkerButton");
    markerbuttons->addWidget(loadmarkerButton);
    markerbuttons->addWidget(savemarkerButton);
    markerbuttons->addStretch();
    controlTabs->addTab(markerpage, "Hard marker beds");
    // Up to here the two editable grids have their size but no header texts.
    hardsuperposfillgrid();
    markerfillgrid();

    connect(goButton, &QPushButton::clicked, this, &TunitaryForm::goButtonClick);
    connect(hardsuperpos_loadButton, &QPushButton::clicked, this, &TunitaryForm::hardsuperpos_loadButtonClick);
    connect(hardsuperpos_saveButton, &QPushButton::clicked, this, &TunitaryForm::hardsuperpos_saveButtonClick);
    connect(loadmarkerButton, &QPushButton::clicked, this, &TunitaryForm::loadmarkerButtonClick);
    connect(savemarkerButton, &QPushButton::clicked, this, &TunitaryForm::savemarkerButtonClick);
    // The Run page has nothing to copy, so a null holds its place and the other outputs keep the
    // index of their sub-tab.
    copymap.push_back({nullptr, secsimGrid, hardsuperposGrid, markerGrid});
}

void TunitaryForm::buildtaxa() {
    taxaTabs = new QTabWidget;
    taxaTabs->setObjectName("taxaTabs");
    addtab(taxaTabs, "Taxa", nullptr);
    QVBoxLayout* panel = nullptr;
    PaintBox3 = addgraphpage(taxaTabs, "Biostrat graph", "PaintBox3", true, &panel);
    biostratlabelCheck = addcheck(panel, "Taxon names", "biostratlabelCheck", false);
    biostratedgeCheck = addcheck(panel, "Co-occurrences", "biostratedgeCheck", true);
    biostratarcCheck = addcheck(panel, "Superpositions", "biostratarcCheck", false);
    biostratcycleCheck = addcheck(panel, "Cn cycles", "biostratcycleCheck", false);
    biostrats3Check = addcheck(panel, "S3 cycles", "biostrats3Check", false);
    addlabel(panel, "Show taxa");
    biostratCombo = new QComboBox;
    biostratCombo->setObjectName("biostratCombo");
    biostratCombo->addItem("All");
    panel->addWidget(biostratCombo);
    filledCheck = addcheck(panel, "Filled arrows", "filledCheck", true);
    panel->addStretch();
    addgraphsettings(panel, PaintBox3, "graphsetButton3");
    // Connected after the boxes have their start values. A toggle draws the whole graph again;
    // before a computed result exists the plot returns at once, so the boxes can be used at any
    // time.
    for (QCheckBox* c : {biostratlabelCheck, biostratedgeCheck, biostratarcCheck, biostratcycleCheck, biostrats3Check,
                         filledCheck})
        connect(c, &QCheckBox::toggled, this, [this] { graphbioplot(); });
    connect(biostratCombo, &QComboBox::currentIndexChanged, this, [this] { graphbioplot(); });

    cooccurGrid = addgrid(taxaTabs, "Co-occurrences", "cooccurGrid", 90);
    virtualedgesGrid = addgrid(taxaTabs, "Virtual edges", "virtualedgesGrid", 150);
    setgridsize(virtualedgesGrid, 2, 2);
    taxfreqGrid = addgrid(taxaTabs, "Frequencies", "taxfreqGrid", 120);

    auto* distpage = new QWidget;
    auto* distbox = new QVBoxLayout(distpage);
    auto* distrow = new QHBoxLayout;
    distbox->addLayout(distrow);
    distrow->addWidget(new QLabel("Taxon:"));
    taxdistribSpin = new QSpinBox;
    taxdistribSpin->setObjectName("taxdistribSpin");
    // One taxon until a result exists; setupdistribution raises the maximum to the number of taxa.
    taxdistribSpin->setRange(1, 1);
    taxdistribSpin->setValue(1);
    distrow->addWidget(taxdistribSpin);
    taxLabel2 = new QLabel;
    taxLabel2->setObjectName("taxLabel2");
    taxLabel3 = new QLabel;
    taxLabel3->setObjectName("taxLabel3");
    distrow->addWidget(taxLabel2);
    distrow->addWidget(taxLabel3);
    distrow->addStretch();
    distributionGrid = makeResultGrid("distributionGrid");
    distributionGrid->horizontalHeader()->setDefaultSectionSize(40);
    setgridsize(distributionGrid, 12, 12);
    distbox->addWidget(distributionGrid);
    taxaTabs->addTab(distpage, "Distribution");
    connect(taxdistribSpin, &QSpinBox::valueChanged, this, [this] { filldistributiongrid(); });
    // Called while painting, so it has to cope with whatever state the window is in: no result
    // yet, or a grid still at its starting 12 x 12 cells. Headers and cells outside the result get
    // no fill. The code comes from the text of the cell, which filldistributiongrid wrote.
    setpresencepainter(distributionGrid, [this](int col, int row) {
        if (!res || !res->computed || row < 1 || col < 1 || row > res->uaM || col > res->numsections)
            return presencefill::none;
        return codefill(gridcell(distributionGrid, col, row));
    });

    diachronGrid = addgrid(taxaTabs, "Diachronism", "diachronGrid", 50);

    auto* z4page = new QWidget;
    auto* z4box = new QVBoxLayout(z4page);
    auto* z4row = new QHBoxLayout;
    z4box->addLayout(z4row);
    z4row->addWidget(new QLabel("Z4 cycles:"));
    z4Label = new QLabel;
    z4Label->setObjectName("z4Label");
    z4row->addWidget(z4Label);
    z4row->addWidget(new QLabel("Saturation index:"));
    z4satLabel = new QLabel;
    z4satLabel->setObjectName("z4satLabel");
    z4row->addWidget(z4satLabel);
    z4row->addStretch();
    Z4Grid = makeResultGrid("Z4Grid");
    setgridsize(Z4Grid, 4, 0);
    z4box->addWidget(Z4Grid);
    taxaTabs->addTab(z4page, "Z4 cycles");
    copymap.push_back({PaintBox3, cooccurGrid, virtualedgesGrid, taxfreqGrid, distributionGrid, diachronGrid, Z4Grid});
}

void TunitaryForm::buildcliques() {
    cliqueTabs = new QTabWidget;
    cliqueTabs->setObjectName("cliqueTabs");
    addtab(cliqueTabs, "Cliques", nullptr);
    QWidget* page = nullptr;
    maxcliqGrid = addgrid(cliqueTabs, "Maximal cliques", "maxcliqGrid", 40, &page);
    // The cast holds because addgrid gives its page a QVBoxLayout; the box lands below the grid.
    maxcliq_dictCheck = addcheck(static_cast<QBoxLayout*>(page->layout()), "Dictionary names", "maxcliq_dictCheck", false);
    connect(maxcliq_dictCheck, &QCheckBox::toggled, this, [this] {
        if (res) maxcliqfillgrid(res->numspecies);
    });
    // Columns 0 and 1 hold the clique's number and label, so taxon t is in column t + 1 and the
    // last one in N + 1.
    setpresencepainter(maxcliqGrid, [this](int col, int row) {
        if (!res || row < 1 || col < 2 || row > static_cast<int>(res->BGE.size()) || col > res->N + 1)
            return presencefill::none;
        return gridcell(maxcliqGrid, col, row) == "1" ? presencefill::black : presencefill::white;
    });
    contrasGrid = addgrid(cliqueTabs, "Contradictions", "contrasGrid", 100);
    // Qt reports clicks anywhere in the grid. Just column 5 below the header acts, and there just
    // cells that carry the number fillcontrasgrid stored with them.
    connect(contrasGrid, &QTableWidget::cellClicked, this, [this](int row, int col) {
        const QTableWidgetItem* it = contrasGrid->item(row, col);
        if (col == 5 && row >= 1 && it && it->data(Qt::UserRole).isValid())
            contrasGridCellAnchorClick(it->data(Qt::UserRole).toInt());
    });
    statsGrid = addgrid(cliqueTabs, "Statistics", "statsGrid", 67);
    copymap.push_back({maxcliqGrid, contrasGrid, statsGrid});
}

void TunitaryForm::buildcliquegraph() {
    cliquegraphTabs = new QTabWidget;
    cliquegraphTabs->setObjectName("cliquegraphTabs");
    addtab(cliquegraphTabs, "Cliques graph", nullptr);
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphpage(cliquegraphTabs, "Graph of cliques", "PaintBox1", true, &panel);
    hardCheck = addcheck(panel, "Hard superpositions", "hardCheck", true);
    noncontraCheck = addcheck(panel, "Simple superpositions", "noncontraCheck", true);
    contraCheck = addcheck(panel, "Contradictory superpos.", "contraCheck", true);
    cycleCheck = addcheck(panel, "Cycles", "cycleCheck", false);
    addlabel(panel, "Show cliques");
    maxcliqCombo = new QComboBox;
    maxcliqCombo->setObjectName("maxcliqCombo");
    maxcliqCombo->addItem("All");
    panel->addWidget(maxcliqCombo);
    filledCheck2 = addcheck(panel, "Filled arrows", "filledCheck2", true);
    panel->addStretch();
    addgraphsettings(panel, PaintBox1, "graphsetButton1");
    // These redraw from res alone. Unlike the other graphs, the clique graph does not ask for
    // computed, so it can show a result that has cliques but no UAs.
    for (QCheckBox* c : {hardCheck, noncontraCheck, contraCheck, cycleCheck, filledCheck2})
        connect(c, &QCheckBox::toggled, this, [this] { graphcliqplot(); });
    connect(maxcliqCombo, &QComboBox::currentIndexChanged, this, [this] { graphcliqplot(); });
    longestGrid = addgrid(cliquegraphTabs, "Longest path", "longestGrid", 150);
    cherryGrid = addgrid(cliquegraphTabs, "Dead ends+islands", "cherryGrid", 130);
    unmergedGrid = addgrid(cliquegraphTabs, "Unmerged cliques", "unmergedGrid", 150);
    copymap.push_back({PaintBox1, longestGrid, cherryGrid, unmergedGrid});
}

void TunitaryForm::builduas() {
    uaTabs = new QTabWidget;
    uaTabs->setObjectName("uaTabs");
    addtab(uaTabs, "UAs", nullptr);

    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    uaGrid = makeResultGrid("uaGrid");
    uaGrid->horizontalHeader()->setDefaultSectionSize(40);
    row->addWidget(uaGrid, 1);
    auto* side = new QVBoxLayout;
    row->addLayout(side);
    observedCheck = addcheck(side, "Discontinuities", "observedCheck", false);
    dictCheck = addcheck(side, "Dictionary names", "dictCheck", false);
    sortCheck = addcheck(side, "Sort taxa", "sortCheck", true);
    uasaveButton = new QPushButton("Save as SVG");
    uasaveButton->setObjectName("uasaveButton");
    // Nothing to write until UAs exist.
    uasaveButton->setEnabled(false);
    side->addWidget(uasaveButton);
    side->addStretch();
    uaTabs->addTab(page, "UA table");
    // All three go through drawUAtable, though they act at different points: the sort changes
    // uaview, the dictionary changes the header texts, and the discontinuities change just what
    // the painter makes of code 3.
    for (QCheckBox* c : {observedCheck, dictCheck, sortCheck})
        connect(c, &QCheckBox::toggled, this, [this] { drawUAtable(); });
    connect(uasaveButton, &QPushButton::clicked, this, &TunitaryForm::uasaveButtonClick);
    // The codes are read from uaview and not from the cells, whose text tells presence from
    // absence and no more. With 5 UAs, row 2 is UA 4, and column 3 is the first taxon column. The
    // bounds are tested before the lookup, since the grid can be painted at a size that does not
    // match.
    setpresencepainter(uaGrid, [this](int col, int row) {
        if (!res || !res->computed || row < 1 || col < 3 || row > res->uaM || col > res->uaN + 2)
            return presencefill::none;
        switch (uaview.uaarray[z(res->uaM - row + 1)][z(col - 2)]) {
            case 2:
                return presencefill::black;
            case 3:
                return observedCheck->isChecked() ? presencefill::cross : presencefill::black;
            case 1:
                return presencefill::grey;
            default:
                return presencefill::white;
        }
    });

    corrGrid = addgrid(uaTabs, "Correlations", "corrGrid", 100);
    reproGrid = addgrid(uaTabs, "Reproducibility", "reproGrid", 40);
    // Reads BGL directly, with the rows turned over as in the UA table: row 1 is the UA with the
    // highest number.
    setpresencepainter(reproGrid, [this](int col, int row) {
        if (!res || !res->computed || row < 1 || col < 1 || row > res->uaM || col > res->numsections)
            return presencefill::none;
        const int code = res->BGL[z(res->uaM - row + 1)][z(col)];
        return code == 2 ? presencefill::black : code == 1 ? presencefill::grey : presencefill::white;
    });
    QVBoxLayout* panel = nullptr;
    // The same panel pointer serves two pages in turn, so the options of this graph have to be
    // added before the next addgraphpage call replaces it.
    PaintBox2 = addgraphpage(uaTabs, "Reprod. graph", "PaintBox2", true, &panel);
    reprosuperCheck = addcheck(panel, "Superpositions", "reprosuperCheck", true);
    repromergeCheck = addcheck(panel, "Suggested merges", "repromergeCheck", false);
    filledCheck3 = addcheck(panel, "Filled arrows", "filledCheck3", true);
    panel->addStretch();
    addgraphsettings(panel, PaintBox2, "graphsetButton2");
    for (QCheckBox* c : {reprosuperCheck, repromergeCheck, filledCheck3})
        connect(c, &QCheckBox::toggled, this, [this] { graphreproplot(); });
    PaintBox4 = addgraphpage(uaTabs, "Cumulative", "PaintBox4", false, &panel);
    panel->addStretch();
    addgraphsettings(panel, PaintBox4, "graphsetButton4");
    realarcsGrid = addgrid(uaTabs, "Real arcs", "realarcsGrid", 120);
    // In the order of the sub-tabs, graphs and grids mixed: the index of the sub-tab is the index
    // here.
    copymap.push_back({uaGrid, corrGrid, reproGrid, PaintBox2, PaintBox4, realarcsGrid});
}

// The main tab picks the row of copymap and its sub-tab the entry in it. Null means that there is
// nothing to copy: no tab is open, a page has no entry, or its entry is null as for the Run page.
QWidget* TunitaryForm::currentOutput() const {
    const int main = TabControl1->currentIndex();
    if (main < 0 || main >= static_cast<int>(copymap.size())) return nullptr;
    const QTabWidget* tabs = qobject_cast<const QTabWidget*>(TabControl1->widget(main));
    const int sub = tabs ? tabs->currentIndex() : -1;
    const auto& outputs = copymap[z(main)];
    return sub >= 0 && sub < static_cast<int>(outputs.size()) ? outputs[z(sub)] : nullptr;
}

// ---- Run ------------------------------------------------------------------------------

void TunitaryForm::execute() {
    TmyarrayP fresh;
    if (!mainForm || !mainForm->getarray(fresh, false)) return;
    QString refusal;
    // The checks come before arr is replaced. A refused selection is given back through freearray,
    // and the window keeps the data it had.
    if (fresh->numcolumns >= 4096)
        refusal = "Too many taxa (max 4095)";
    else if (fresh->numcolumns <= 1)
        refusal = "Too few taxa (min 2)";
    else if (fresh->numgroups < 1)
        refusal = "Need one group column (sections)";
    if (!refusal.isEmpty()) {
        showError(refusal);
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    statusLabel->clear();
    for (QLabel* l : resultLabels) l->clear();
    sectionListBox->clear();
    // The list follows group1names, so that entry k of the list is section k + 1 of the data;
    // gatheroptions passes the selection on by that position.
    for (const std::string& name : arr->group1names) sectionListBox->addItem(qs(name));
    sectionListBox->selectAll();
    // The similarities need the data alone and are ready before the first run. They cover the
    // whole sheet and do not follow the selection in the list.
    fillsecsimgrid();
    hardsuperposfillgrid();
    markerfillgrid();
    show();
}

UAoptions TunitaryForm::gatheroptions() const {
    UAoptions o;
    // One flag per list entry, selected or not, so that the position still identifies the section.
    for (int k = 0; k < sectionListBox->count(); ++k) o.selected.push_back(sectionListBox->item(k)->isSelected());
    o.endemic = endemicCheck->isChecked();
    o.skipmax = skipmaxCheck->isChecked();
    o.mergethreshold = mergeNumber->value();
    // Row 0 is the header. Blank rows are passed on as pairs of empty strings; nothing is filtered
    // here.
    for (int r = 1; r < hardsuperposGrid->rowCount(); ++r)
        o.hard.push_back({gridcell(hardsuperposGrid, 0, r).toStdString(), gridcell(hardsuperposGrid, 1, r).toStdString()});
    for (int r = 1; r < markerGrid->rowCount(); ++r)
        o.markers.push_back({gridcell(markerGrid, 0, r).toStdString(), gridcell(markerGrid, 1, r).toStdString(),
                             gridcell(markerGrid, 2, r).toStdString()});
    return o;
}

void TunitaryForm::goButtonClick() { compute(); }

// Nothing happens without data or while a run is under way. The work goes into an object of its
// own, and a run that does not finish leaves res, and with it the tables and graphs, as they were;
// just the labels and the two combos have been reset by then.
void TunitaryForm::compute() {
    if (!arr || processing) return;
    // The run lets the window handle events in between, so it works on its own copies of the data
    // and options: changes made in the window meanwhile do not reach it.
    const Tmyarray data = *arr;
    const UAoptions options = gatheroptions();
    for (QLabel* l : resultLabels) l->clear();
    for (QComboBox* c : {maxcliqCombo, biostratCombo}) {
        // Without the blocker, setting the index back to "All" would draw the graphs of the old
        // result again.
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(0);
    }
    auto fresh = std::make_unique<Tunitary>();
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            // The computation knows nothing of the window and reports through these functions.
            // They capture locals by reference, which holds because p and the call that uses it
            // end within this function.
            UAprogress p;
            p.status = [this](const std::string& s) { statusLabel->setText(qs(s)); };
            // The value of UAlabel is the index, hence the fixed order of the labels in
            // buildcontrol.
            p.label = [this](UAlabel which, int value) { resultLabels[z(static_cast<int>(which))]->setText(num(value)); };
            p.message = [](const std::string& s) { showError(qs(s)); };
            p.askyesno = [](const std::string& q) { return askYesNo(qs(q)); };
            p.letrun = [&progress] { progress(0); };
            fresh->compute(data, options, p);
        },
        {goButton});
    statusLabel->clear();
    if (!done) return;
    // From this line on the painters read the new result while the grids still have their old
    // contents and sizes, so fillall follows at once.
    res = std::move(fresh);
    fillall();
}

// Needs a result in res. The steps have some order: drawUAtable makes the uaview that painting and
// saving use, setupdistribution sizes the grid before it is filled, and the combos are refilled
// before the graphs, which read their index.
void TunitaryForm::fillall() {
    const Tunitary& r = *res;
    // Dictionary names only while the main window holds a dictionary.
    {
        // Unchecking would otherwise draw the UA table through toggled, just before it is drawn
        // below anyway.
        const QSignalBlocker quiet(dictCheck);
        const bool dictionary = mainForm && mainForm->dictionarynum > 0;
        dictCheck->setEnabled(dictionary);
        if (!dictionary) dictCheck->setChecked(false);
    }
    z4Label->setText(num(r.z4count));
    if (r.z4saturation != MISSING) z4satLabel->setText(fmt(r.z4saturation, 4, 3));
    {
        // This grid has no header row, so the cycles start in row 0. The braces end the fill, and
        // repainting resumes before the next grid.
        freshgrid fill(Z4Grid, 4, static_cast<int>(r.z4list.size()));
        for (std::size_t k = 0; k < r.z4list.size(); ++k)
            for (int c = 0; c < 4; ++c)
                setplaincell(Z4Grid, c, static_cast<int>(k), taxonname(r.z4list[k][z(c)]));
    }
    uasaveButton->setEnabled(true);
    drawUAtable();
    fillcorrtable();
    maxcliqfillgrid(r.N);
    uareprofillgrid();
    longestfillgrid();
    cooccurfillgrid();
    fillcherrygrid();
    filltaxfreqgrid();
    filldiachrongrid();
    fillunmergedgrid();
    fillstatsgrid();
    fillcontrasgrid();
    fillrealarcsgrid();
    fillvirtualedges();
    // Setting the spin box there is silent, so the fill has to be called by itself.
    setupdistribution();
    filldistributiongrid();
    {
        // Clearing a combo and adding its first item change the current index, and each change
        // would start a plot while the lists are half filled.
        const QSignalBlocker quiet1(biostratCombo), quiet2(maxcliqCombo);
        biostratCombo->clear();
        biostratCombo->addItem("All");
        // Entry 0 is "All", so the index of an entry is the number of its taxon, and of its clique
        // below. The graphs use currentIndex as the filter, with 0 for no filter; another item at
        // the front would shift them all.
        for (int t = 1; t <= r.N; ++t) biostratCombo->addItem(num(t));
        maxcliqCombo->clear();
        maxcliqCombo->addItem("All");
        for (std::size_t k = 1; k <= r.BGE.size(); ++k) maxcliqCombo->addItem(num(static_cast<long long>(k)));
        biostratCombo->setCurrentIndex(0);
        maxcliqCombo->setCurrentIndex(0);
    }
    graphcliqplot();
    graphreproplot();
    graphbioplot();
    cumulplot();
}

// Numbers out of range, 0 included, and a missing result give an empty name instead of reading
// past the list.
QString TunitaryForm::taxonname(int t) const {
    return res && t >= 1 && z(t) <= res->colnames.size() ? qs(res->colnames[z(t) - 1]) : QString();
}

// ---- UA tables ----------------------------------------------------------------------

void TunitaryForm::drawUAtable() {
    if (!res || !res->computed) return;
    const Tunitary& r = *res;
    // Made anew at each drawing, also when just a checkbox changed. The painter and the SVG export
    // use this copy, so table, fills and file agree on the column order.
    uaview = makeuatable(r, sortCheck->isChecked());
    freshgrid fill(uaGrid, r.uaN + 3, r.uaM + 1);
    uaGrid->setColumnWidth(0, 32);
    uaGrid->setColumnWidth(1, 32);
    uaGrid->setColumnWidth(2, 40);
    setgridcell(uaGrid, 0, 0, "UA");
    setgridcell(uaGrid, 1, 0, "N");
    setgridcell(uaGrid, 2, 0, "D");
    for (int k = 1; k <= r.uaN; ++k) {
        // order gives the taxon number, from 1, that stands in column k; colnames counts from 0.
        // With order[1] = 3 the first taxon column takes colnames[2].
        const std::string& name = r.colnames[z(uaview.order[z(k)]) - 1];
        setgridcell(uaGrid, k + 2, 0, qs(dictCheck->isChecked() ? finddict(name) : name));
    }
    for (int u = 1; u <= r.uaM; ++u) {
        // UA 1 goes to the bottom row: with 5 UAs it lands in row 5 and UA 5 in row 1, right under
        // the header.
        const int row = r.uaM - u + 1;
        setgridcell(uaGrid, 0, row, num(u));
        setgridcell(uaGrid, 1, row, num(uataxa(uaview.uaarray, u, r.uaN)));
        // D compares a UA with the one below it, which UA 1 does not have; its cell stays empty.
        if (u > 1) setgridcell(uaGrid, 2, row, fmt(uadissimilarity(uaview.uaarray, u, r.uaN), 4, 2));
        // The text says present for codes 2 and 3 and absent for 0 and 1, in line with the count
        // in column N. The finer difference between the codes shows in the painted fill alone.
        for (int k = 1; k <= r.uaN; ++k)
            setgridcell(uaGrid, k + 2, row, uaview.uaarray[z(u)][z(k)] > 1 ? "1" : "0");
    }
}

void TunitaryForm::fillcorrtable() {
    const Tunitary& r = *res;
    freshgrid fill(corrGrid, 4, static_cast<int>(r.BGA.size()) + 1);
    const QStringList headers = {"Section", "Level", "First UA", "Last UA"};
    for (int c = 0; c < 4; ++c) setgridcell(corrGrid, c, 0, headers[c]);
    int row = 0;
    for (const levelT& l : r.BGA) {
        ++row;
        // The section is looked up through the sheet row of the level. The code counts from 1,
        // sectionnames from 0.
        const int code = r.sectionofrow[z(l.gridrow)];
        setgridcell(corrGrid, 0, row, qs(r.sectionnames[z(code) - 1]));
        setgridcell(corrGrid, 1, row, qs(l.levelabel));
        // A level without a UA keeps the start values of its range, the largest int below and 0
        // above; the table shows a question mark for them.
        setgridcell(corrGrid, 2, row, l.ua1 == 2147483647 ? "?" : num(l.ua1));
        setgridcell(corrGrid, 3, row, l.ua2 == 0 ? "?" : num(l.ua2));
    }
}

void TunitaryForm::uareprofillgrid() {
    if (!res || !res->computed) return;
    const Tunitary& r = *res;
    const int U = static_cast<int>(r.BGI.size());
    freshgrid fill(reproGrid, r.numsections + 1, U + 1);
    reproGrid->setColumnWidth(0, 32);
    // s counts the sections of the result, while the header shows the number that seclist holds
    // for it. The two differ where seclist does not simply run from 1.
    for (int s = 1; s <= r.numsections; ++s) setgridcell(reproGrid, s, 0, num(r.seclist[z(s) - 1]));
    for (int row = 1; row <= U; ++row) {
        const int u = U - row + 1;
        setgridcell(reproGrid, 0, row, num(u));
        for (int s = 1; s <= r.numsections; ++s) {
            // Codes other than 1 and 2 are written as 0, the same three cases that the painter of
            // this grid knows.
            const int code = r.BGL[z(u)][z(s)];
            setgridcell(reproGrid, s, row, code == 2 ? "2" : code == 1 ? "1" : "0");
        }
    }
}

void TunitaryForm::fillrealarcsgrid() {
    const Tunitary& r = *res;
    const int U = static_cast<int>(r.BGI.size());
    freshgrid fill(realarcsGrid, 3, U);
    const QStringList headers = {"UA above", "UA below", "Frequency"};
    for (int c = 0; c < 3; ++c) setgridcell(realarcsGrid, c, 0, headers[c]);
    for (int b = 1; b <= U - 1; ++b) {
        // U UAs have U - 1 neighbouring pairs, which with the header make U rows. With 4 UAs, the
        // pair 1 and 2 goes to row 3 and the pair 3 and 4 to row 1.
        const int row = U - b;
        setgridcell(realarcsGrid, 0, row, num(b + 1));
        setgridcell(realarcsGrid, 1, row, num(b));
        setgridcell(realarcsGrid, 2, row, num(realarcs(r, b)));
    }
}

void TunitaryForm::uasaveButtonClick() {
    if (!res || !res->computed) return;
    const QString filename = getSaveFileName("Save as SVG", "SVG (*.svg)");
    if (filename.isEmpty()) return;
    std::vector<std::string> names;
    // The names come from the header cells, so the file has them as shown: sorted or not, from the
    // dictionary or not. They match the columns of uaview because drawUAtable writes both
    // together.
    for (int k = 1; k <= res->uaN; ++k) names.push_back(gridcell(uaGrid, k + 2, 0).toStdString());
    mainForm->savebytes(filename, formats::encodeText(uatablesvg(names, uaview.uaarray, res->uaM, observedCheck->isChecked())));
}

// ---- Taxon tables ---------------------------------------------------------------------

void TunitaryForm::cooccurfillgrid() {
    const Tunitary& r = *res;
    const std::vector<cooccurrow> rows = cooccurrences(r);
    freshgrid fill(cooccurGrid, 6, static_cast<int>(rows.size()) + 1);
    const QStringList headers = {"Taxon 1", "Taxon 2", "Cooccurrences", "Superpositions", "Ratio", "FAD tax 1 (sol)"};
    for (int c = 0; c < 6; ++c) setgridcell(cooccurGrid, c, 0, headers[c]);
    int row = 0;
    for (const cooccurrow& c : rows) {
        ++row;
        setgridcell(cooccurGrid, 0, row, taxonname(c.A));
        setgridcell(cooccurGrid, 1, row, taxonname(c.B));
        setgridcell(cooccurGrid, 2, row, num(c.c));
        // Without a superposition in BGDOrig the two cells stay blank, even where s is above 0.
        if (c.superposed) {
            setgridcell(cooccurGrid, 3, row, num(c.s));
            // c is at least 1, since cooccurrences drops pairs without an overlap. A pair with 3
            // in s and 2 in c shows the ratio 1.5.
            setgridcell(cooccurGrid, 4, row, fmt(static_cast<double>(c.s) / c.c, 4, 2));
        }
        if (c.c == 1) setgridcell(cooccurGrid, 5, row, qs(c.firstlabel));
    }
}

void TunitaryForm::fillvirtualedges() {
    // The rows are computed before the grid is cleared, as their number sets its size.
    const std::vector<virtualedge> edges = virtualedges(*res);
    freshgrid fill(virtualedgesGrid, 3, static_cast<int>(edges.size()) + 1);
    const QStringList headers = {"Taxon 1", "Taxon 2", "Frequency"};
    for (int c = 0; c < 3; ++c) setgridcell(virtualedgesGrid, c, 0, headers[c]);
    int row = 0;
    for (const virtualedge& e : edges) {
        ++row;
        setgridcell(virtualedgesGrid, 0, row, taxonname(e.i));
        setgridcell(virtualedgesGrid, 1, row, taxonname(e.j));
        setgridcell(virtualedgesGrid, 2, row, num(e.count));
    }
}

void TunitaryForm::filltaxfreqgrid() {
    const Tunitary& r = *res;
    const bool dictionary = mainForm && mainForm->dictionarynum >= 1;
    const std::vector<int> k = taxonfrequencies(r);
    // With a dictionary its names take column 1 and the counts move to column 2. The header, the
    // width and the cells below all depend on the same flag, which is therefore read once.
    freshgrid fill(taxfreqGrid, dictionary ? 3 : 2, r.N + 1);
    setgridcell(taxfreqGrid, 0, 0, "Taxon");
    taxfreqGrid->setColumnWidth(1, dictionary ? 145 : 80);
    setgridcell(taxfreqGrid, dictionary ? 2 : 1, 0, "Localities");
    for (int t = 1; t <= r.N; ++t) {
        setgridcell(taxfreqGrid, 0, t, taxonname(t));
        if (dictionary) setgridcell(taxfreqGrid, 1, t, qs(finddict(r.colnames[z(t) - 1])));
        setgridcell(taxfreqGrid, dictionary ? 2 : 1, t, num(k[z(t)]));
    }
}

void TunitaryForm::setupdistribution() {
    const Tunitary& r = *res;
    const int U = static_cast<int>(r.BGI.size());
    // Sizes and headers are set here once per result; filldistributiongrid then changes just the
    // codes when another taxon is chosen.
    setgridsize(distributionGrid, r.numsections + 1, U + 1);
    distributionGrid->setColumnWidth(0, 60);
    for (int row = 1; row <= U; ++row) setgridcell(distributionGrid, 0, row, num(U - row + 1));
    for (int s = 1; s <= r.numsections; ++s) setgridcell(distributionGrid, s, 0, num(r.seclist[z(s) - 1]));
    // Lowering the maximum can change the value as well, so the blocker covers both calls; fillall
    // does the fill afterwards.
    const QSignalBlocker quiet(taxdistribSpin);
    taxdistribSpin->setMaximum(r.N);
    taxdistribSpin->setValue(1);
}

void TunitaryForm::filldistributiongrid() {
    if (!res || !res->computed) return;
    const Tunitary& r = *res;
    const int t = taxdistribSpin->value();
    if (t < 1 || t > r.N) return;
    const std::string& name = r.colnames[z(t) - 1];
    taxLabel2->setText(qs(name));
    // The second label shows the dictionary name just when it differs from the taxon's own name,
    // and is emptied otherwise, so that no name of the taxon before stays behind.
    taxLabel3->setText(finddict(name) != name ? qs(finddict(name)) : QString());
    const int U = static_cast<int>(r.BGI.size());
    // No freshgrid here: it would clear the headers that setupdistribution wrote. All code cells
    // are written over, so nothing of the former taxon remains. Each cell scans the levels in BGA,
    // so the time grows with UAs times sections times levels.
    distributionGrid->setUpdatesEnabled(false);
    for (int row = 1; row <= U; ++row)
        for (int s = 1; s <= r.numsections; ++s)
            setgridcell(distributionGrid, s, row, num(distributioncode(r, t, s, U - row + 1)));
    distributionGrid->setUpdatesEnabled(true);
}

void TunitaryForm::filldiachrongrid() {
    if (!res) return;
    const Tunitary& r = *res;
    freshgrid fill(diachronGrid, 17, r.N + 1);
    const QStringList headers = {"Taxon", "", "FADmin", "", "Section", "FADmax", "", "Section", "Da",
                                 "LADmin", "", "Section", "LADmax", "", "Section", "Dd", "Dt"};
    for (int c = 0; c < 17; ++c) setgridcell(diachronGrid, c, 0, headers[c]);
    diachronGrid->setColumnWidth(1, 96);
    // Section 0 marks an extreme that kept its start value and is shown as an empty cell.
    auto section = [](const uapair& p) { return p.section > 0 ? num(p.section) : QString(); };
    for (int t = 1; t <= r.N; ++t) {
        setgridcell(diachronGrid, 0, t, num(t));
        setgridcell(diachronGrid, 1, t, taxonname(t));
        const diachronrow d = diachronism(r, t);
        // A taxon without a FAD in a UA keeps its number and name in the row, but its start values
        // such as 99999 must not appear.
        if (!d.shown) continue;
        // In the order of the headers from column 2 on: 15 cells for the 17 columns, of which the
        // first two are already written. Moving a header means moving its cell here too.
        const QString cells[15] = {num(d.fadmin.ua1), num(d.fadmin.ua2), section(d.fadmin),
                                   num(d.fadmax.ua1), num(d.fadmax.ua2), section(d.fadmax),
                                   num(d.Da),         num(d.ladmin.ua1), num(d.ladmin.ua2),
                                   section(d.ladmin), num(d.ladmax.ua1), num(d.ladmax.ua2),
                                   section(d.ladmax), num(d.Dd),         num(d.Dt)};
        for (int c = 0; c < 15; ++c) setgridcell(diachronGrid, c + 2, t, cells[c]);
    }
}

// ---- Clique tables ----------------------------------------------------------------------

void TunitaryForm::maxcliqfillgrid(int N) {
    {
        const QSignalBlocker quiet(maxcliq_dictCheck);
        maxcliq_dictCheck->setChecked(false);
        maxcliq_dictCheck->setEnabled(false);
    }
    const Tunitary& r = *res;
    const int M = static_cast<int>(r.BGE.size());
    freshgrid fill(maxcliqGrid, N + 2, M + 1);
    maxcliqGrid->setColumnWidth(0, 32);
    maxcliqGrid->setColumnWidth(1, 96);
    for (int t = 1; t <= N; ++t) setgridcell(maxcliqGrid, t + 1, 0, taxonname(t));
    for (int k = 1; k <= M; ++k) {
        // The clique with the highest number is on top; statsGrid uses the same order, so the rows
        // of both grids match.
        const int row = M - k + 1;
        const levelT& c = r.BGE[z(k) - 1];
        setgridcell(maxcliqGrid, 0, row, num(k));
        setgridcell(maxcliqGrid, 1, row, qs(c.levelabel));
        for (int t = 1; t <= N; ++t) setgridcell(maxcliqGrid, t + 1, row, inbigset(t, c.taxa) ? "1" : "0");
    }
}

void TunitaryForm::fillcontrasgrid() {
    const Tunitary& r = *res;
    freshgrid fill(contrasGrid, 6, static_cast<int>(r.contralist.size()) + 1);
    const QStringList headers = {"Clique i", "Clique j", "i below j", "j below i", "Ratio", "Details"};
    for (int c = 0; c < 6; ++c) setgridcell(contrasGrid, c, 0, headers[c]);
    contrasGrid->setColumnWidth(0, 96);
    contrasGrid->setColumnWidth(1, 96);
    int k = 0;
    for (const contraT& c : r.contralist) {
        // k is the place of the contradiction in contralist, from 1, and at the same time its row.
        ++k;
        setgridcell(contrasGrid, 0, k, num(c.cliq1) + ": " + qs(c.levelabel1));
        setgridcell(contrasGrid, 1, k, num(c.cliq2) + ": " + qs(c.levelabel2));
        setgridcell(contrasGrid, 2, k, num(c.ibelowj));
        setgridcell(contrasGrid, 3, k, num(c.jbelowi));
        setgridcell(contrasGrid, 4, k, fmt(c.ratio, 4, 2));
        // The link: the word Click, carrying the row's contradiction.
        setgridcell(contrasGrid, 5, k, "Click");
        QTableWidgetItem* link = contrasGrid->item(k, 5);
        // The number travels with the cell, so the click handler needs no knowledge of how the
        // rows are arranged.
        link->setData(Qt::UserRole, k);
        link->setForeground(QColor::fromRgba(0xFF0000FFu));
        QFont f = link->font();
        f.setUnderline(true);
        link->setFont(f);
    }
}

void TunitaryForm::contrasGridCellAnchorClick(int k) {
    // The number comes from a cell and is checked against the present list before it is used, as
    // res may have been replaced since the cell was written.
    if (!res || k < 1 || k > static_cast<int>(res->contralist.size())) return;
    // The details window belongs to the main window: it outlives this one
    // and keeps its own copy of the contradiction and the names.
    auto* details = openform<TuacontdetailForm>(parentWidget() ? parentWidget() : mainForm);
    details->execute(res->contralist[z(k) - 1], res->colnames);
}

void TunitaryForm::fillstatsgrid() {
    const Tunitary& r = *res;
    const std::vector<cliquestats> stats = cliquestatistics(r);
    const int M = static_cast<int>(r.BGE.size());
    freshgrid fill(statsGrid, 9, M + 1);
    statsGrid->setColumnWidth(0, 90);
    const QStringList headers = {"Clique", "Z", "Zfrac", "D", "Dfrac", "V", "Vfrac", "C", "Cfrac"};
    for (int c = 0; c < 9; ++c) setgridcell(statsGrid, c, 0, headers[c]);
    for (int k = 1; k <= M; ++k) {
        // The statistics count from 1 like the clique numbers, the list of cliques from 0: clique
        // k is stats[k] and BGE[k - 1].
        const cliquestats& s = stats[z(k)];
        const int row = M - k + 1;
        // The fractions are means per taxon of the clique: a Z of 7 over 4 taxa gives 1.75. Being
        // a double, n also keeps these divisions from truncating.
        const double n = s.n;
        setgridcell(statsGrid, 0, row, qs(r.BGE[z(k) - 1].levelabel));
        setgridcell(statsGrid, 1, row, num(s.Z));
        setgridcell(statsGrid, 2, row, fmt(static_cast<double>(s.Z) / n, 5, 2));
        setgridcell(statsGrid, 3, row, num(s.D));
        setgridcell(statsGrid, 4, row, fmt(static_cast<double>(s.D) / n, 5, 2));
        setgridcell(statsGrid, 5, row, num(s.V));
        setgridcell(statsGrid, 6, row, fmt(static_cast<double>(s.V) / n, 5, 2));
        setgridcell(statsGrid, 7, row, fmt(s.C, 4, 2));
        setgridcell(statsGrid, 8, row, fmt(s.C / n, 4, 2));
    }
}

namespace {

// A two-column list of cliques (number, label), no header row; one empty
// row when there is none.
void filllist(QTableWidget* grid, const levellist& cliques, const std::vector<int>& numbers, int width1) {
    const int n = static_cast<int>(numbers.size());
    freshgrid fill(grid, 2, std::max(n, 1));
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(1, width1);
    for (int k = 0; k < n; ++k) {
        setplaincell(grid, 0, k, num(numbers[z(k)]));
        // The numbers count cliques from 1, so the label is one place earlier in the list. A
        // number of 0 must not be passed in.
        setplaincell(grid, 1, k, qs(cliques[z(numbers[z(k)]) - 1].levelabel));
    }
}

}  // namespace

void TunitaryForm::longestfillgrid() {
    if (!res) return;
    // The youngest path clique on top.
    std::vector<int> path(res->pathmax.rbegin(), res->pathmax.rend());
    filllist(longestGrid, res->BGE, path, 185);
}

void TunitaryForm::fillcherrygrid() {
    // The positions in BGE become clique numbers by adding 1, the form filllist expects. They are
    // listed with the lowest number first, unlike the longest path.
    std::vector<int> k;
    for (std::size_t c = 0; c < res->BGE.size(); ++c)
        if (res->BGE[c].cherry) k.push_back(static_cast<int>(c) + 1);
    filllist(cherryGrid, res->BGE, k, 185);
}

void TunitaryForm::fillunmergedgrid() {
    std::vector<int> k;
    for (std::size_t c = 0; c < res->BGE.size(); ++c)
        if (res->BGE[c].notmerged) k.push_back(static_cast<int>(c) + 1);
    filllist(unmergedGrid, res->BGE, k, 185);
}

// ---- Control tables -----------------------------------------------------------------------

void TunitaryForm::fillsecsimgrid() {
    // Every pair of sections has a row: a sheet of hundreds of short
    // sections gives hundreds of thousands, so the table formats only the
    // rows it shows, from its own copy of the pairs.
    // A selection of so many runs that the pairs cannot be listed says so
    // above the table, which keeps only its header; the analysis itself
    // does not need the table.
    std::shared_ptr<const std::vector<secsimrow>> rows;
    // Just the refusal of too many pairs is turned into a text here; other exceptions pass through
    // to the caller. Both branches set rows and the label, so a refusal shown for one selection
    // goes away with the next that fits.
    try {
        rows = std::make_shared<const std::vector<secsimrow>>(sectionsimilarity(*arr));
        secsimLabel->setText("Taxa common to two sections");
    } catch (const StelkError& e) {
        rows = std::make_shared<const std::vector<secsimrow>>();
        secsimLabel->setText(qs(e.what()));
    }
    // The function holds the shared pointer by value, so the pairs live as long as the grid keeps
    // the function, after this call has ended and independently of arr. Row 0 is the header, and
    // row r shows pair r - 1.
    secsimGrid->setcells(4, static_cast<int>(rows->size()) + 1, [rows](int c, int r) -> QString {
        if (r == 0) return QStringList{"Section 1", "Section 2", "Common species", "Percentage"}[c];
        const secsimrow& s = (*rows)[z(r) - 1];
        switch (c) {
            case 0: return qs(s.a);
            case 1: return qs(s.b);
            case 2: return num(s.common);
            default: return num(s.percent);
        }
    });
}

// The hard-superposition and marker-bed lists are made anew by each run from
// the tables, so the tables are the user's: filling them writes their
// headers and keeps every typed row.
void TunitaryForm::hardsuperposfillgrid() { writeheaders(hardsuperposGrid, {"Taxon above", "Taxon below"}); }

void TunitaryForm::markerfillgrid() { writeheaders(markerGrid, {"Sample below", "Sample above", "Marker name"}); }

void TunitaryForm::savetable(QTableWidget* grid, int columns, const QString& caption) {
    const QString filename = getSaveFileName(caption, "Text (*.txt)");
    if (filename.isEmpty()) return;
    std::vector<std::vector<std::string>> rows;
    // The rows are taken from below the header, blank ones included; tabletext cuts off those
    // after the last filled row and marks the empty cells before it.
    for (int r = 1; r < grid->rowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(gridcell(grid, c, r).toStdString());
        rows.push_back(std::move(cells));
    }
    mainForm->savebytes(filename, formats::encodeText(tabletext(rows, columns)));
}

void TunitaryForm::loadtable(QTableWidget* grid, int columns, const QString& caption) {
    const QString filename = getOpenFileName(caption, "All files (*.*);;Text files (*.txt)");
    if (filename.isEmpty()) return;
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        showError("Could not open file");
        return;
    }
    // The whole file is read and decoded before the grid is touched, so a file that cannot be
    // opened leaves the table as it is.
    const QByteArray bytes = file.readAll();
    const tablecells t = readtabletext(formats::decodeText(std::string_view(bytes.constData(), z(bytes.size()))), columns);
    // The grid grows where needed and is not made shorter. Three lines, each with its line end,
    // give an endrow of 4 and ask for 5 rows: the header, the three lines and an empty one after
    // them.
    if (grid->rowCount() < t.endrow + 1) grid->setRowCount(t.endrow + 1);
    // Just the cells that the text holds are written. A dot empties its cell, while rows and cells
    // that the text does not reach keep what was typed there. cells[0] goes to row 1, below the
    // header.
    for (std::size_t k = 0; k < t.cells.size(); ++k)
        for (std::size_t c = 0; c < t.cells[k].size(); ++c)
            setplaincell(grid, static_cast<int>(c), static_cast<int>(k) + 1, qs(t.cells[k][c]));
}

// The column count has to be the same for loading and saving, and that of the grid: 2 here and 3
// for the marker beds. On loading, cells beyond it are dropped.
void TunitaryForm::hardsuperpos_loadButtonClick() { loadtable(hardsuperposGrid, 2, "Load hard superpositions"); }
void TunitaryForm::hardsuperpos_saveButtonClick() { savetable(hardsuperposGrid, 2, "Save hard superpositions"); }
void TunitaryForm::loadmarkerButtonClick() { loadtable(markerGrid, 3, "Load marker beds"); }
void TunitaryForm::savemarkerButtonClick() { savetable(markerGrid, 3, "Save marker beds"); }

}  // namespace stelk
