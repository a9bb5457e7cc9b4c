// The k-means clustering window: the selected rows partitioned into a chosen
// number of clusters by k-means (initial centres drawn from the rows, then
// alternating assignment and mean steps, Lloyd 1982), with the within-group
// sum of squares, an F ratio, the variance explained and the silhouette.
#pragma once

#include <functional>

#include "app/selection.h"
#include "forms/partitionForm.h"
#include "numlib/arrays.h"

class QComboBox;
class QLabel;

namespace stelk {

// ---- Compute half -----------------------------------------------------------

struct KmeansResult {
    TarrayI c;         // 1..n: cluster 1..nc of every row
    TarrayDD centres;  // [variable][cluster]: the final centres
    TarrayI counts;    // 1..nc: members of every cluster (0 for a cluster that lost all)
    double wgss = 0;   // within-group sum of squares
    double totss = 0;  // sum of squares about the column means
    int passes = 0;    // assignment passes run
};

// The nearest centre slot (1..nc) to a point (values 1..d) by Euclidean
// distance, the first on ties; with one slot, slot 1 and distance 0 without
// computing. `distance` receives the distance.
int nearest(const TarrayD& point, const TarrayDD& centres, int d, int nc, double& distance);
// Squared Euclidean distances from every row of X (variables by rows) to
// centre k; into dist[k][1..n].
void sqrDist(const TarrayDD& X, int d, int n, const TarrayDD& centres, int k, TarrayDD& dist);
// Euclidean norm of a - b over entries 1..count.
double normdiff(const TarrayD& a, const TarrayD& b, int count);
// Member counts and variable means of every cluster for the assignment c.
// A cluster without members keeps its centre (it has no mean).
void clusterstats(const TarrayDD& X, int d, int n, int nc, const TarrayI& c, TarrayDD& centres, TarrayI& counts);

// Initial centres ([variable][slot]) drawn from the rows of data ([row]
// [variable]): for each slot in turn, rows are drawn (draw(n) + 1) until one
// lies at a non-zero distance from the nearest of all nc slots (unfilled
// slots hold zeros), with one cluster after the first draw, or after
// 1,000,001 draws, and the last row drawn becomes the centre.
TarrayDD kmeansinitialcentres(const TarrayDD& data, int n, int d, int nc, const std::function<int(int)>& draw);
// Passes of assignment and mean steps from the given centres, until no row
// changes cluster (one pass with one cluster; at most 1,000,001 passes),
// then the sums of squares. look, when given, is called before every pass
// (a pass over 200,000 rows takes milliseconds, the passes can be
// hundreds) and may throw to stop.
KmeansResult kmeansiterate(const TarrayDD& data, int n, int d, int nc, TarrayDD centres,
                           const std::function<void()>& look = {});
// Both, drawing from the run-time library's generator (rtlRandom).
KmeansResult computekmeans(const TarrayDD& data, int n, int d, int nc, const std::function<void()>& look = {});

// ---- The window -------------------------------------------------------------

class TkmeansForm : public TpartitionForm {
    Q_OBJECT
public:
    explicit TkmeansForm(QWidget* owner);
    ~TkmeansForm() override;

    QComboBox* seedCombo = nullptr;
    QPushButton* computeButton = nullptr;
    QLabel* wgssLabel = nullptr;
    QLabel* fLabel = nullptr;
    QLabel* varLabel = nullptr;
    TvirtualGrid* kmeansGrid = nullptr;

    void execute();
    // compute, computesilhouette, fillgrid, plotsilhouette.
    // False when it was stopped.
    bool recompute();
    void compute();
    void fillgrid();
    void seedComboChange();

    // Read by the tests.
    const Tmyarray* data() const { return arr.get(); }
    const KmeansResult& result() const { return res; }

protected:
    int itemcount() const override { return n; }
    const Tmyarray* itemdata() const override { return arr.get(); }
    const TarrayI* itemclusters() const override;
    double itemdistance(int i, int j) const override;

private:
    TmyarrayP arr;
    int n = 0;  // rows
    int d = 0;  // variables
    KmeansResult res;
    bool havepartition = false;
};

}  // namespace stelk
