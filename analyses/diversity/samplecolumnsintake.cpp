/*
 * Fetches the current selection into a new block and passes it on only when it holds at least two
 * samples, counted as columns or as rows. A block with too few is handed to freearray before null
 * is returned.
 */
#include "analyses/diversity/samplecolumnsintake.h"

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "platform/dialogs.h"

namespace stelk {

TmyarrayP takesamplecolumns() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return nullptr;
    if (fresh->numcolumns < 2) {
        showError("At least two columns (samples) required");
        mainForm->freearray(fresh);
        return nullptr;
    }
    return fresh;
}

TmyarrayP takesamplerows() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return nullptr;
    if (!magnitudesok(*fresh)) return nullptr;
    if (fresh->numrows < 2) {
        showError("At least two rows must be selected");
        mainForm->freearray(fresh);
        return nullptr;
    }
    return fresh;
}

}  // namespace stelk
