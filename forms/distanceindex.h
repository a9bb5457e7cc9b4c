// The distance index list of the distance-based ordinations (principal
// coordinates, non-metric scaling, UMAP, ISOMAP): the 25 entries of the
// catalogue in its order, always computed in the distance form.
#pragma once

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

// The matrix (M + 1) x (M + 1) of a catalogue index in the given form
// between the rows of the data copy, with the catalogue's own messages (a
// refusal's text too). "Mixed" asks its dialog (owned by `owner`); the two
// user-supplied indices read the first M columns of the M rows as the
// square matrix, refused when there are fewer columns than rows. Pairs
// without common values may hold MISSING (Manhattan). Returns the error
// flag: 0 success, 1 after a message.
int catalogmatrix(const Tmyarray& arr, DistIndex index, DistForm form, TarrayDD& out, QWidget* owner);

}  // namespace stelk
