#include "forms/timeseriesFrame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/mainUnit.h"
#include "forms/backgroundTask.h"
#include "graph/grpaintbox.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

TtimeseriesForm::TtimeseriesForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TanalysisForm(owner, caption, helppage, size) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    contentLayout()->addWidget(TabControl1);
}

TtimeseriesForm::~TtimeseriesForm() {
    if (columns && mainForm) mainForm->freecolumns(columns);
}

// ---- Tabs ---------------------------------------------------------------------

void TtimeseriesForm::addtab(QWidget* page, const QString& caption, QWidget* copyoutput) {
    TabControl1->addTab(page, caption);
    copyoutputs_.push_back(copyoutput);
}

QTableWidget* TtimeseriesForm::addgridtab(const QString& caption, const char* gridname) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    QTableWidget* grid = makeResultGrid(gridname, page);
    box->addWidget(grid);
    addtab(page, caption, grid);
    return grid;
}

grpaintbox* TtimeseriesForm::addgraphtab(const QString& caption, QSize startsize, const char* boxname,
                                         QVBoxLayout** panel) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* box = new grpaintbox(startsize, page);
    box->setObjectName(boxname);
    row->addWidget(box, 1);
    auto* side = new QVBoxLayout;
    row->addLayout(side);
    if (panel) *panel = side;
    addtab(page, caption, box);
    return box;
}

TreportView* TtimeseriesForm::addreporttab(const QString& caption, const char* viewname, bool copied) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    auto* view = new TreportView(page);
    view->setObjectName(viewname);
    box->addWidget(view);
    addtab(page, caption, copied ? view : nullptr);
    return view;
}

QPushButton* TtimeseriesForm::addgraphsettings(QVBoxLayout* panel, grpaintbox* box, const char* name) {
    auto* b = new QPushButton("Graph settings");
    b->setObjectName(name);
    panel->addWidget(b);
    // The box shows the preferences window only once its graph exists.
    connect(b, &QPushButton::clicked, box, &grpaintbox::showsettings);
    return b;
}

void TtimeseriesForm::setsingleoutput(QWidget* output) {
    singleoutput_ = output;
    TabControl1->setVisible(false);
}

QWidget* TtimeseriesForm::currentOutput() const {
    if (singleoutput_) return singleoutput_;
    const int tab = TabControl1->currentIndex();
    if (tab < 0 || tab >= static_cast<int>(copyoutputs_.size())) return nullptr;
    return copyoutputs_[static_cast<std::size_t>(tab)];
}

// ---- Data copy -------------------------------------------------------------------

TcolumnsP TtimeseriesForm::fetchcolumns() {
    TcolumnsP fresh;
    if (!mainForm || !mainForm->getcolumns(fresh)) return nullptr;
    return fresh;
}

void TtimeseriesForm::refuse(TcolumnsP& fresh, const QString& message) {
    showError(message);
    if (mainForm)
        mainForm->freecolumns(fresh);
    else
        fresh.reset();
}

void TtimeseriesForm::adoptcolumns(TcolumnsP fresh) {
    if (columns && mainForm) mainForm->freecolumns(columns);
    columns = std::move(fresh);
}

// ---- Background computation ----------------------------------------------------------

void TtimeseriesForm::startbackground(std::function<void(const Progress&)> work, std::function<void()> finish,
                                      std::vector<QWidget*> controls) {
    closeButton->setEnabled(false);
    for (QWidget* c : controls) c->setEnabled(false);
    TMSFNCProgressBar1->setValue(0);
    TMSFNCProgressBar1->setVisible(true);
    processing = true;

    // Progress reaches the bar through the application object, which outlives
    // the window; a window gone meanwhile drops the step.
    QPointer<QProgressBar> bar(TMSFNCProgressBar1);
    Progress progress = [bar](int percent) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [bar, percent] {
                if (bar) bar->setValue(percent);
            },
            Qt::QueuedConnection);
    };
    std::vector<QPointer<QWidget>> guarded(controls.begin(), controls.end());
    runbackground(
        this, [work = std::move(work), progress] { work(progress); },
        [this, guarded, finish = std::move(finish)](const QString& error) {
            TMSFNCProgressBar1->setVisible(false);
            closeButton->setEnabled(true);
            for (const auto& c : guarded)
                if (c) c->setEnabled(true);
            processing = false;
            if (!error.isEmpty())
                showError(error);
            else if (finish)
                finish();
        });
}

}  // namespace stelk
