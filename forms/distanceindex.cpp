#include "forms/distanceindex.h"

#include <QComboBox>

#include "app/selection.h"
#include "forms/mixeddistForm.h"
#include "forms/negativecounts.h"
#include "numlib/distances.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

void filldistcombo(QComboBox* combo) {
    combo->clear();
    for (int k = 0; k < ORDINATION_INDEX_COUNT; ++k)
        combo->addItem(distIndexTable[static_cast<std::size_t>(k)].caption);
    combo->setMaxVisibleItems(24);
    combo->setCurrentIndex(0);
}

int catalogmatrix(const Tmyarray& arr, DistIndex index, DistForm form, TarrayDD& out, QWidget* owner) {
    const int M = arr.numrows, N = arr.numcolumns;
    int err = 0;
    try {
        warnnegativecounts(arr.arr, M, N, index);
        if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
            // The square block of the first M columns; extra columns are not read.
            const int cols = N < M ? N : M;
            TarrayDD square(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(cols) + 1, 0.0);
            for (int i = 1; i <= M; ++i)
                for (int j = 1; j <= cols; ++j) square[i][j] = arr.arr[i][j];
            indexmatrix(square, out, M, cols, index, form, err, false);
        } else if (index == DistIndex::Mixed) {
            MixedOptions mixed;
            mixed.datatypes = arr.datatypes;
            mixed.choices = choosemixedindices(arr.datatypes, owner);
            indexmatrix(arr.arr, out, M, N, index, form, err, false, &mixed);
        } else {
            indexmatrix(arr.arr, out, M, N, index, form, err, false);
        }
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        err = 1;
    }
    return err;
}

int ordinationdistance(const Tmyarray& arr, int item, TarrayDD& dist, QWidget* owner) {
    const int M = arr.numrows;
    const int err = catalogmatrix(arr, static_cast<DistIndex>(item), DistForm::Distance, dist, owner);
    if (err) return err;
    // Manhattan leaves a pair without common columns undefined instead of
    // failing; an ordination must not take the marker for a distance.
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j)
            if (ismissing(dist[i][j])) {
                showError(MSG_NO_COMMON_VALUES);
                return 1;
            }
    return 0;
}

}  // namespace stelk
