#include "tools/filledselection.h"

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "tools/writeback.h"

namespace stelk {

QString fillwithmeans(Tmyarray& block) {
    // Filled first, the column of "?" alone would hold NaN, and the windows
    // would refuse it for values that are not finite, or log-transform it.
    QString refusal = emptycolumnrefusal(block.arr, block.numrows, block.numcolumns, block.colnames);
    if (refusal.isEmpty()) fillmissingmean(block.arr);
    return refusal;
}

bool TfilledSelection::takefilledselection() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, false)) return false;
    if (const QString refusal = fillwithmeans(*taken); !refusal.isEmpty()) {
        showError(refusal);
        return false;
    }
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    return true;
}

}  // namespace stelk
