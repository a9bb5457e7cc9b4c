// The ISOMAP window: the rows of the selection placed in the plane by
// classical scaling of geodesic distances. The index distances give a
// k-nearest-neighbour graph, its shortest paths the geodesic distances, and
// the two leading eigenvectors of their double-centred squares the
// coordinates (Tenenbaum, de Silva & Langford 2000, Science 290:2319).
// Computes when "Compute" is pressed.
#pragma once

#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

class QComboBox;
class QSpinBox;

namespace stelk {

class grpaintbox;

// ---- Compute half ----------------------------------------------------------

// The default number of neighbours for n rows: n div 2 + 1 up to 100 rows,
// 50 up to 200, n div 10 + 1 beyond.
int isomapneighbours(int n);

// Geodesic distances G[1..n][1..n] over the graph that joins each row to
// its k nearest rows by dist (ties to the lower row number; an edge chosen
// from either end serves both), by Floyd-Warshall. Pairs without a path
// keep the marker 2147483647.0.
TarrayDD isomapgeodesic(const TarrayDD& dist, int n, int k);

struct IsomapResult {
    TarrayD d;          // eigenvalues d[1..n], descending
    TarrayDD ordvecs;   // [1..n][1..2]: eigenvectors of the two largest eigenvalues
};

// Classical scaling of the geodesic distances: -0.5 G^2 (a pair without a
// path enters with the marker squared), double centred, decomposed by
// Householder reduction and the QL method (the Jacobi rotations, reporting
// to progress, when that does not converge). Throws StelkError when the
// squares overflow.
IsomapResult computeIsomap(const TarrayDD& dist, int n, int k, const NlProgress& progress = {});

// ---- Window half -------------------------------------------------------------

class TisomapForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TisomapForm(QWidget* owner);
    ~TisomapForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QComboBox* corrCombo = nullptr;
    QSpinBox* embednNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void execute();
    void recompute();
    void columnsplot();

    const IsomapResult& results() const { return res; }
    const TarrayDD& distances() const { return dist; }
    bool iscomputed() const { return computed; }

private:
    void fillscores();
    int n = 0, dims = 0;
    static constexpr int N_LOW_DIMS = 2;
    TarrayDD dist;
    IsomapResult res;
    bool computed = false;
};

}  // namespace stelk
