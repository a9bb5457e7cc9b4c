// The similarity and distance matrix window: the full matrix of one of 26
// indices of the distance catalogue between every pair of selected rows,
// the similarity indices shown as similarities and all others as
// distances.
#pragma once

#include <memory>

#include "forms/analysisForm.h"
#include "forms/virtualGrid.h"
#include "numlib/distances.h"

class QComboBox;
class QLabel;

namespace stelk {

struct Tmyarray;

// The similarity indices, "Bray-Curtis" to "Raup-Crick" without
// "Mahalanobis", are shown as similarities.
DistForm similarityform(DistIndex index);

// The matrix of an index between the arr.numrows rows of the selection
// into out [1..M][1..M]. The user-supplied entries read the first M
// columns as the square matrix. Returns the catalogue's error flag (its
// routines have shown their messages); a selection the index cannot read
// throws StelkError: a user-supplied matrix with fewer columns than rows,
// or "Geographical distance" on fewer than two columns. mixed: the Mixed
// choices (needed for Mixed only).
int similaritymatrix(const Tmyarray& arr, DistIndex index, const MixedChoices* mixed, TarrayDD& out);

// The list of the window: the catalogue with "Geographical distance" after
// "Tamura" (forms/multitest.h, IndexList::WithGeographical).
class TsimilarityForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TsimilarityForm(QWidget* owner);
    ~TsimilarityForm() override;

    QComboBox* corrCombo = nullptr;
    // The matrix, one row and column per selected row, shown without an
    // item per cell so that large matrices open at once.
    TvirtualGrid* simGrid = nullptr;
    // Says why cells are empty, when some are.
    QLabel* noteLabel = nullptr;

    int M = 0, N = 0;

    void execute();
    // Computes the matrix of the chosen index in the background; the
    // previous matrix stays until the new one is complete.
    void recompute();
    void copyButtonClick() override;

protected:
    QWidget* currentOutput() const override;

private:
    // The refusal of the matrices the chosen index holds over the rows of
    // data at once, when they do not fit in memory.
    QString roomrefusal(const Tmyarray& data) const;
    // Shows the names with the values of matrix (none: empty cells).
    void showmatrix(std::shared_ptr<const TarrayDD> matrix, int err, bool undefined = false);
    // Shows the names with empty cells and lets the matrix go.
    void dropmatrix();
    std::shared_ptr<const Tmyarray> arr;
    // The matrix on view (the table reads it), none before the first.
    std::shared_ptr<const TarrayDD> shown_;
};

}  // namespace stelk
