#include "forms/timeseriesFrame.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/mainUnit.h"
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

QString TtimeseriesForm::seriesname() const {
    return columns && !columns->columnlist.empty() && columns->columnlist[0]
               ? QString::fromStdString(columns->columnlist[0]->name)
               : QString();
}

void TtimeseriesForm::adoptcolumns(TcolumnsP fresh) {
    if (columns && mainForm) mainForm->freecolumns(columns);
    columns = std::move(fresh);
}

}  // namespace stelk
