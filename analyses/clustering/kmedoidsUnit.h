// The k-medoids clustering window: the selected rows partitioned around
// medoids (representative rows) by the build and swap steps of Kaufman &
// Rousseeuw (1990, Finding Groups in Data, ch. 2) on a distance matrix of
// any index of the catalogue, with the total deviation and the silhouette.
// Deterministic: no random numbers.
#pragma once

#include <functional>

#include "app/selection.h"
#include "forms/partitionForm.h"
#include "numlib/arrays.h"

class QComboBox;
class QLabel;

namespace stelk {

// ---- Compute half -----------------------------------------------------------

struct KmedoidsResult {
    TarrayI mm;          // 1..nc: the medoid row of every cluster slot
    TarrayI clustering;  // 1..m: the cluster (slot) of every row
    double totaldev = 0; // sum over the rows of the distance to the nearest medoid
    int swaps = 0;       // swaps made
};

// Build and swap on the distance matrix d (d[p][q] read from row p, column
// q, rows 1..m), nc clusters (1..m). Ties go to the earlier row, slot or
// candidate; a swap is made only when it lowers the total deviation; at most
// 99 swap passes. O(nc (m - nc) m) per pass. progress, when given, hears -1
// every few hundred candidate rows (a pass over thousands of rows takes
// seconds) and may throw to stop.
KmedoidsResult computekmedoids(const TarrayDD& d, int m, int nc, const std::function<void(int)>& progress = {});

// ---- The window -------------------------------------------------------------

class TkmedoidsForm : public TpartitionForm {
    Q_OBJECT
public:
    explicit TkmedoidsForm(QWidget* owner);
    ~TkmedoidsForm() override;

    QComboBox* corrCombo = nullptr;
    QLabel* wgssLabel = nullptr;
    TvirtualGrid* kmedoidsGrid = nullptr;

    void execute();
    // Distance matrix, medoids, assignment, total deviation and silhouette
    // in the background, with the bar and Stop; the grid, labels and graph
    // follow when they are done. After "Error in distance computation", a
    // refusal or a stop no result changes.
    void compute();
    void fillgrid();

    // Read by the tests.
    const Tmyarray* data() const { return arr.get(); }
    const KmedoidsResult& result() const { return res; }

protected:
    int itemcount() const override { return m; }
    const Tmyarray* itemdata() const override { return arr.get(); }
    const TarrayI* itemclusters() const override;
    // The silhouette is made with the partition, from the distance matrix
    // of its computation; an idle window holds no matrix, so there is no
    // distance to give.
    double itemdistance(int, int) const override;

private:
    // compute on the selection shown, when an option changes.
    void optionchanged();
    // The computation on a new selection (fresh) or on the one shown.
    void start(TmyarrayP fresh);

    // The selection of the results shown (a new one is taken when its
    // first partition is made).
    TmyarrayP arr;
    int m = 0;  // rows
    int n = 0;  // columns
    KmedoidsResult res;
    bool havepartition = false;
};

}  // namespace stelk
