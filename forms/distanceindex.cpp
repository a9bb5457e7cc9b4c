#include "forms/distanceindex.h"

#include <QComboBox>

#include "app/selection.h"
#include "forms/matrixroom.h"
#include "forms/mixeddistForm.h"
#include "forms/negativecounts.h"
#include "numlib/distprogress.h"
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

int distancematrices(int item, const std::vector<std::string>& datatypes) {
    const auto index = static_cast<DistIndex>(item);
    const bool square = index == DistIndex::UserSimilarity || index == DistIndex::UserDistance;
    return indexmatrices(index, datatypes) + (square ? 1 : 0);
}

bool catalogmatrixjob(const Tmyarray& arr, DistIndex index, DistForm form, QWidget* owner, OrdinationDistanceJob& job,
                      int others) {
    const int M = arr.numrows, N = arr.numcolumns;
    try {
        checkpairmatrix(M, form == DistForm::Similarity ? "similarity matrix" : "distance matrix",
                        distancematrices(static_cast<int>(index), arr.datatypes) + others);
        if (!distancechoice(owner, index, arr.datatypes, job.choice)) return false;
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    job.rows = M;
    job.form = form;
    if (index == DistIndex::UserSimilarity || index == DistIndex::UserDistance) {
        // The square block of the first M columns; extra columns are not read.
        job.cols = N < M ? N : M;
        auto square = std::make_shared<TarrayDD>(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(job.cols) + 1, 0.0);
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= job.cols; ++j) (*square)[i][j] = arr.arr[i][j];
        job.data = std::move(square);
    } else {
        job.cols = N;
        job.data = std::make_shared<const TarrayDD>(arr.arr);
    }
    return true;
}

bool ordinationdistancejob(const Tmyarray& arr, int item, QWidget* owner, OrdinationDistanceJob& job, int others) {
    return catalogmatrixjob(arr, static_cast<DistIndex>(item), DistForm::Distance, owner, job, others);
}

bool catalogmatrices(const OrdinationDistanceJob& job, TarrayDD& out) {
    return blockdistances(*job.data, job.rows, job.cols, job.choice, out, job.form);
}

int catalogmatrix(const Tmyarray& arr, DistIndex index, DistForm form, TarrayDD& out, QWidget* owner, int others) {
    OrdinationDistanceJob job;
    if (!catalogmatrixjob(arr, index, form, owner, job, others)) return 1;
    try {
        return catalogmatrices(job, out) ? 0 : 1;
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return 1;
    }
}

bool ordinationdistances(const OrdinationDistanceJob& job, TarrayDD& dist, const std::function<void()>& tick) {
    const int M = job.rows;
    if (tick) tick();
    if (!catalogmatrices(job, dist)) return false;
    // Manhattan leaves a pair without common columns undefined instead of
    // failing; an ordination must not take the marker for a distance.
    for (int i = 1; i <= M; ++i) {
        if (tick && i % 64 == 0) tick();
        for (int j = 1; j <= M; ++j)
            if (ismissing(dist[i][j])) throw StelkError(MSG_NO_COMMON_VALUES);
    }
    return true;
}

int ordinationdistance(const Tmyarray& arr, int item, TarrayDD& dist, QWidget* owner) {
    OrdinationDistanceJob job;
    if (!ordinationdistancejob(arr, item, owner, job)) return 1;
    try {
        return ordinationdistances(job, dist) ? 0 : 1;
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return 1;
    }
}

}  // namespace stelk
