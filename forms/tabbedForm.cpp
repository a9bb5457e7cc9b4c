#include "forms/tabbedForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/analysiscommon.h"
#include "forms/optioncolumn.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TtabbedForm::TtabbedForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TanalysisForm(owner, caption, helppage, size) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    contentLayout()->addWidget(TabControl1);
}

void TtabbedForm::addtab(QWidget* page, const QString& caption, QWidget* copyoutput) {
    TabControl1->addTab(page, caption);
    copyoutputs_.push_back(copyoutput);
}

QTableWidget* TtabbedForm::addgridtab(const QString& caption, const char* gridname) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QTableWidget* grid = makeResultGrid(gridname, page);
    box->addWidget(grid);
    addtab(page, caption, grid);
    return grid;
}

TvirtualGrid* TtabbedForm::addvirtualgridtab(const QString& caption, const char* gridname) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* grid = new TvirtualGrid(gridname, page);
    box->addWidget(grid);
    addtab(page, caption, grid);
    return grid;
}

grpaintbox* TtabbedForm::addgraphtab(const QString& caption, QSize startsize, const char* boxname,
                                     QVBoxLayout** panel) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* box = new grpaintbox(startsize, page);
    box->setObjectName(boxname);
    row->addWidget(box, 1);
    auto* side = new Toptioncolumn();
    side->column()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(side);
    if (panel) *panel = side->column();
    addtab(page, caption, box);
    return box;
}

TreportView* TtabbedForm::addreporttab(const QString& caption, const char* viewname, bool copied) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* view = new TreportView(page);
    view->setObjectName(viewname);
    box->addWidget(view);
    addtab(page, caption, copied ? view : nullptr);
    return view;
}

QPushButton* TtabbedForm::addgraphsettings(QVBoxLayout* panel, grpaintbox* box, const char* name) {
    auto* b = new QPushButton("Graph settings");
    b->setObjectName(name);
    panel->addWidget(b);
    // The box shows the preferences window only once its graph exists.
    connect(b, &QPushButton::clicked, box, &grpaintbox::showsettings);
    return b;
}

void TtabbedForm::setsingleoutput(QWidget* output) {
    singleoutput_ = output;
    TabControl1->setVisible(false);
}

QWidget* TtabbedForm::currentOutput() const {
    if (singleoutput_) return singleoutput_;
    const int tab = TabControl1->currentIndex();
    // A page added without addtab says nothing about its output: Copy takes
    // what it shows.
    if (tab < 0 || tab >= static_cast<int>(copyoutputs_.size())) return TanalysisForm::currentOutput();
    return copyoutputs_[static_cast<std::size_t>(tab)];
}

void TtabbedForm::copyButtonClick() {
    // A virtual grid is no item grid: its cells are formatted for the text.
    if (!copyvirtualgrid(currentOutput())) TanalysisForm::copyButtonClick();
}

// ---- The getarray intake ------------------------------------------------------------

TmyarrayP TtabbedForm::fetchselection(Tmagnitudes ends) {
    TmyarrayP fresh;
    if (!mainForm || !mainForm->getarray(fresh, false)) return nullptr;
    if (!magnitudesok(*fresh, ends)) return nullptr;
    return fresh;
}

void TtabbedForm::refuse(TmyarrayP& fresh, const QString& message) {
    showError(message);
    if (mainForm)
        mainForm->freearray(fresh);
    else
        fresh.reset();
}

TtabbedForm::Tselectiontexts TtabbedForm::selectiontexts(const Tmyarray& a) {
    return {qlist(a.rownames), qlist(a.rowsymbols), qlist(a.group1names)};
}

void TtabbedForm::adoptarray(TmyarrayP fresh) {
    Tselectiontexts texts = selectiontexts(*fresh);
    adoptarray(std::move(fresh), std::move(texts));
}

void TtabbedForm::adoptarray(TmyarrayP fresh, Tselectiontexts texts) {
    arr = std::move(fresh);
    rownames_ = std::move(texts.rownames);
    rowsymbols_ = std::move(texts.rowsymbols);
    group1names_ = std::move(texts.group1names);
}

bool TtabbedForm::adoptorrestore(TmyarrayP fresh, bool keepprevious, const std::function<bool()>& compute) {
    TmyarrayP previous = std::move(arr);
    adoptarray(std::move(fresh));
    if (compute()) return true;
    if (keepprevious && previous) adoptarray(std::move(previous));
    return false;
}

QString TtabbedForm::rowname(int i) const { return rownames_.value(i - 1); }

QString TtabbedForm::colname(int j) const {
    if (!arr || j < 1 || j > static_cast<int>(arr->colnames.size())) return QString();
    return QString::fromStdString(arr->colnames[static_cast<std::size_t>(j - 1)]);
}

// ---- Advice pop-up ---------------------------------------------------------------------

void TtabbedForm::addadvice(QVBoxLayout* panel, int popupheight) {
    Image1 = new QToolButton;
    Image1->setObjectName("Image1");
    Image1->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    Image1->setIconSize(QSize(32, 32));
    Image1->setAutoRaise(true);
    panel->addWidget(Image1);
    prundelPopup = new QFrame(this, Qt::Popup);
    prundelPopup->setObjectName("prundelPopup");
    prundelPopup->setStyleSheet(
        "QFrame#prundelPopup { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, "
        "stop:1 lightyellow); border: none; }");
    auto* box = new QVBoxLayout(prundelPopup);
    box->setContentsMargins(5, 5, 5, 5);
    prundelHTMLText = new TreportView(prundelPopup);
    prundelHTMLText->setObjectName("prundelHTMLText");
    prundelHTMLText->setLineWrapMode(QTextEdit::WidgetWidth);
    prundelHTMLText->setFrameShape(QFrame::NoFrame);
    box->addWidget(prundelHTMLText);
    prundelPopup->resize(400, popupheight);
    connect(Image1, &QToolButton::clicked, this, &TtabbedForm::Image1Click);
}

void TtabbedForm::Image1Click() {
    if (!prundelPopup) return;
    prundelPopup->move(Image1->mapToGlobal(QPoint(0, Image1->height())));
    prundelPopup->show();
}

}  // namespace stelk
