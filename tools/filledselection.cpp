#include "tools/filledselection.h"

#include "app/mainUnit.h"
#include "numlib/vecstat.h"
#include "tools/writeback.h"

namespace stelk {

bool TfilledSelection::takefilledselection() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, false)) return false;
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    fillmissingmean(arr->arr);
    return true;
}

}  // namespace stelk
