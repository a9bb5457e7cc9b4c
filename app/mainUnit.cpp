#include "app/mainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolBar>
#include <algorithm>

#include "graph/basketUnit.h"
#include "graph/graphprefUnit.h"
#include "graph/grimages.h"
#include "graph/grpaintbox.h"
#include "numlib/random.h"
#include "numlib/rtlrandom.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"

namespace stelk {

TmainForm* mainForm = nullptr;

TmainForm::TmainForm(const QStringList& args, QWidget* parent) : QMainWindow(parent), args_(args) {
    mainForm = this;
    setObjectName("mainForm");
    buildLayout();
    FormCreate();
}

TmainForm::~TmainForm() {
    if (mainForm == this) mainForm = nullptr;
}

void TmainForm::buildLayout() {
    setWindowTitle("Untitled");
    resize(800, 600);

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    addToolBar(ToolBar1);

    gridGroupBox = new QGroupBox("Show");
    named(gridGroupBox, "gridGroupBox");
    rowAttribCheck = new QCheckBox("Row attributes");
    named(rowAttribCheck, "rowAttribCheck");
    colAttribCheck = new QCheckBox("Column attributes");
    named(colAttribCheck, "colAttribCheck");
    auto* l1 = new QHBoxLayout(gridGroupBox);
    l1->addWidget(rowAttribCheck);
    l1->addWidget(colAttribCheck);

    selGroup = new QGroupBox("Click mode");
    named(selGroup, "selGroup");
    selectRadio = new QRadioButton("Select");
    named(selectRadio, "selectRadio");
    selectRadio->setChecked(true);
    dragRadio = new QRadioButton("Drag rows/columns");
    named(dragRadio, "dragRadio");
    auto* l2 = new QHBoxLayout(selGroup);
    l2->addWidget(selectRadio);
    l2->addWidget(dragRadio);

    editGroupBox = new QGroupBox("Edit");
    named(editGroupBox, "editGroupBox");
    copyButton = new QPushButton("Copy");
    named(copyButton, "copyButton");
    pasteButton = new QPushButton("Paste");
    named(pasteButton, "pasteButton");
    cutButton = new QPushButton("Cut");
    named(cutButton, "cutButton");
    selectallButton = new QPushButton("Select all");
    named(selectallButton, "selectallButton");
    auto* l3 = new QHBoxLayout(editGroupBox);
    for (QPushButton* b : {copyButton, pasteButton, cutButton, selectallButton}) l3->addWidget(b);

    viewGroupBox = new QGroupBox("View");
    named(viewGroupBox, "viewGroupBox");
    bandCheck = new QCheckBox("Bands");
    named(bandCheck, "bandCheck");
    squareCheck = new QCheckBox("Binary");
    named(squareCheck, "squareCheck");
    recoverButton = new QPushButton("Recover windows");
    named(recoverButton, "recoverButton");
    auto* l4 = new QHBoxLayout(viewGroupBox);
    l4->addWidget(bandCheck);
    l4->addWidget(squareCheck);
    l4->addWidget(recoverButton);
    connect(recoverButton, &QPushButton::clicked, this, &TmainForm::recoverButtonClick);
    connect(copyButton, &QPushButton::clicked, this, &TmainForm::copyButtonClick);
    connect(pasteButton, &QPushButton::clicked, this, &TmainForm::pasteButtonClick);
    connect(cutButton, &QPushButton::clicked, this, &TmainForm::cutButtonClick);
    connect(selectallButton, &QPushButton::clicked, this, &TmainForm::selectallButtonClick);

    for (QGroupBox* g : {gridGroupBox, selGroup, editGroupBox, viewGroupBox}) ToolBar1->addWidget(g);

    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName("TabControl1");
    mainGrid = new TDataGrid;
    mainGrid->setObjectName("mainGrid");
    mainGrid2 = new TDataGrid;
    mainGrid2->setObjectName("mainGrid2");
    TabControl1->addTab(mainGrid, "Sheet 1");
    TabControl1->addTab(mainGrid2, "Sheet 2");
    setCentralWidget(TabControl1);
    // Each sheet has its own file: the caption names the one on view.
    connect(TabControl1, &QTabWidget::currentChanged, this, &TmainForm::showdocumentname);
    connectsheethandlers();

    // The window opens wide enough to show the whole tool bar: a narrower
    // one hides its Edit and View groups behind the overflow arrow.
    resize(std::max(width(), ToolBar1->sizeHint().width()), height());
}

void TmainForm::FormCreate() {
    initializeGrid(1);
    initializeGrid(2);

    doundo = true;
    dictionarynum = 0;
    decimalsep = 0;
    decimalsindex = -1;
    pasting = false;
    getcolumns_silent = false;

    // Each sheet's history starts from its empty start-up state, which
    // Undo can return to and which leaves the document unchanged.
    for (int tab : {0, 1}) {
        setTabIndex(tab);
        resethistory();
    }
    setTabIndex(0);
    sheetchanged = {false, false};

    rtlRandom();  // one draw discarded, as the start-up always did

    // The library's stream repeats from run to run.
    setrandseed(-2);
    setgausscache(0);
    for (int i = 0; i < 100; ++i) uniformdeviate();

    landmarkpolygons.clear();
    mainForest.clear();
    for (int i = 1; i <= 8; ++i) {
        symbitmaps[i] = QPixmap();
        symbitmapnames[i].clear();
    }
    // Graphs draw the image symbols from these pictures, print through the
    // main window and get their preferences window.
    setsymbolpicturesource([](int n) {
        return mainForm && n >= 1 && n <= 8 ? mainForm->symbitmaps[n].toImage() : QImage();
    });
    setprintlayouthook([](QWidget* layout) {
        if (mainForm) mainForm->printform(layout);
    });
    installgraphprefwindow();
    // The graphics basket lives as long as the program; it enables "Put in
    // basket" of every graph's preferences window.
    new TbasketForm(this);

    findstartcol = rowAttribCheck->isChecked() ? 1 : 4;
    findstartrow = colAttribCheck->isChecked() ? 1 : 3;

    replacehistory = QStringList{"empty"};

    startup_scriptname.clear();
    if (args_.size() >= 2) startup_scriptname = args_[1];
}

void TmainForm::openStartupFile() {
    if (!args_.isEmpty()) openfile(args_[0]);
}

TDataGrid* TmainForm::currentGrid() const { return tabIndex() == 0 ? mainGrid : mainGrid2; }

TSheet& TmainForm::currentSheet() const { return currentGrid()->sheet(); }

TDataGrid* TmainForm::gridOf(int sheet) const { return sheet == 1 ? mainGrid : mainGrid2; }

int TmainForm::tabIndex() const { return TabControl1 ? TabControl1->currentIndex() : 0; }

void TmainForm::setTabIndex(int i) { TabControl1->setCurrentIndex(i); }

void TmainForm::recoverButtonClick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible()) continue;
        w->raise();
        w->activateWindow();
    }
}

void TmainForm::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    if (unsavedchanges() && !askYesNo("There are unsaved changes. Do you really want to quit?")) CanClose = false;
}

namespace {

// A window that computes refuses to close, and the program's end waits for
// the tasks of the thread pool: the computations are asked to stop and get
// a moment to do so, after which their windows close with the others.
void endcomputations() { stopcomputations(2000); }

}  // namespace

void TmainForm::closeEvent(QCloseEvent* e) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        endcomputations();
        // The windows owned by the main window close with it, so the
        // application's last window closes and the message loop ends.
        e->accept();
    } else {
        e->ignore();
    }
}

}  // namespace stelk
