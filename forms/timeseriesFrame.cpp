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
    : TtabbedForm(owner, caption, helppage, size) {
}

TtimeseriesForm::~TtimeseriesForm() {
    if (columns && mainForm) mainForm->freecolumns(columns);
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
