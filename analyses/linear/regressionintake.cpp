#include "analyses/linear/regressionintake.h"

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

bool fillunlessemptycolumn(TmyarrayP& arr, int n) {
    if (const QString r = emptycolumnrefusal(arr->arr, n, arr->numcolumns, arr->colnames); !r.isEmpty()) {
        showError(r);
        mainForm->freearray(arr);
        return false;
    }
    fillmissingmean(arr->arr);
    return true;
}

}  // namespace stelk
