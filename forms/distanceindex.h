// The distance index list of the distance-based ordinations (principal
// coordinates, non-metric scaling, UMAP, ISOMAP): the 25 entries of the
// catalogue in its order, always computed in the distance form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/multitest.h"
#include "numlib/arrays.h"
#include "numlib/distances.h"

class QComboBox;
class QWidget;

namespace stelk {

struct Tmyarray;

// Number of entries of the list (catalogue codes 0..24).
inline constexpr int ORDINATION_INDEX_COUNT = 25;

// Fills the list with the 25 captions, selects "Euclidean" and shows 24
// entries at a time.
void filldistcombo(QComboBox* combo);

// The distance matrix (M + 1) x (M + 1) of list entry `item` between the
// rows of the data copy (arr->numrows rows, arr->numcolumns columns), with
// the catalogue's own messages. "Mixed" takes the column types of the
// selection and asks its dialog (owned by `owner`) every time; the two
// user-supplied entries read the first M columns of the M rows as the
// square matrix (refused with the catalogue's message when there are fewer
// columns than rows). Returns the error flag: 0 success, 1 after a message.
int ordinationdistance(const Tmyarray& arr, int item, TarrayDD& dist, QWidget* owner);

// The same matrix in two steps, for a computation that runs in the
// background: the job fixes the index on the interface thread ("Mixed" asks
// its dialog then) and keeps a copy of the rows compared (for the two
// user-supplied entries the square block of the first M columns).
struct OrdinationDistanceJob {
    DistanceChoice choice;
    std::shared_ptr<const TarrayDD> data;
    int rows = 0, cols = 0;
    // The form of the matrix (the ordinations take distances).
    DistForm form = DistForm::Distance;
};
// The matrices of (M + 1) x (M + 1) doubles that computing the distances
// of list entry `item` holds at once: the index's own work, its result
// included, and the square block a user-supplied entry reads.
int distancematrices(int item, const std::vector<std::string>& datatypes);

// Interface thread: the job of list entry `item` for the rows of arr; false
// after a message. Refused at once (forms/matrixroom.h) when the matrices
// of the distances and `others` more of their size, which the window holds
// meanwhile, do not fit in memory.
bool ordinationdistancejob(const Tmyarray& arr, int item, QWidget* owner, OrdinationDistanceJob& job, int others = 0);
// Any thread: the matrix (rows + 1) x (rows + 1) of the job. False after the
// catalogue's message; a pair without common values is refused (StelkError
// with its message). tick, when given, is called between blocks of rows of
// the passes over the matrix; it may throw to abandon the work.
bool ordinationdistances(const OrdinationDistanceJob& job, TarrayDD& dist, const std::function<void()>& tick = {});

// The job of a catalogue index in either form, for the windows that make
// catalogmatrix's matrix in the background. Interface thread: checked and
// fixed as catalogmatrix does it (the room, then "Mixed" asks its dialog);
// false after a message.
bool catalogmatrixjob(const Tmyarray& arr, DistIndex index, DistForm form, QWidget* owner, OrdinationDistanceJob& job,
                      int others = 0);
// Any thread: the matrix (rows + 1) x (rows + 1) of the job in its form, as
// catalogmatrix makes it (pairs without common values may hold MISSING).
// False after the catalogue's message; a refusal throws StelkError with its
// text, for the window to show once the work is done.
bool catalogmatrices(const OrdinationDistanceJob& job, TarrayDD& out);

// The matrix (M + 1) x (M + 1) of a catalogue index in the given form
// between the rows of the data copy, with the catalogue's own messages (a
// refusal's text too). "Mixed" asks its dialog (owned by `owner`); the two
// user-supplied indices read the first M columns of the M rows as the
// square matrix, refused when there are fewer columns than rows. Pairs
// without common values may hold MISSING (Manhattan). Refused at once when
// the matrices of the index and `others` more of their size, which the
// window holds meanwhile, do not fit in memory (forms/matrixroom.h).
// Returns the error flag: 0 success, 1 after a message.
int catalogmatrix(const Tmyarray& arr, DistIndex index, DistForm form, TarrayDD& out, QWidget* owner, int others = 0);

}  // namespace stelk
