// The ISOMAP window: the rows of the selection placed in the plane by
// classical scaling of geodesic distances. The index distances give a
// k-nearest-neighbour graph, its shortest paths the geodesic distances, and
// the two leading eigenvectors of their double-centred squares the
// coordinates (Tenenbaum, de Silva & Langford 2000, Science 290:2319).
// Computes in the background when "Compute" is pressed.
#pragma once

#include "analyses/ordination/embeddingForm.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

class QSpinBox;

namespace stelk {

// ---- Compute half ----------------------------------------------------------

// The default number of neighbours for n rows: n div 2 + 1 up to 100 rows,
// 50 up to 200, n div 10 + 1 beyond.
int isomapneighbours(int n);

// Geodesic distances G[1..n][1..n] over the graph that joins each row to
// its k nearest rows by dist (ties to the lower row number; an edge chosen
// from either end serves both), by Floyd-Warshall. Pairs without a path
// keep the marker 2147483647.0. progress, when set, is told the share done
// after every intermediate row; answering false stops the search and
// returns an empty matrix.
TarrayDD isomapgeodesic(const TarrayDD& dist, int n, int k, const NlProgress& progress = {});

struct IsomapResult {
    TarrayD d;          // eigenvalues d[1..n], descending
    TarrayDD ordvecs;   // [1..n][1..2]: eigenvectors of the two largest eigenvalues
};

// Classical scaling of the geodesic distances: -0.5 G^2 (a pair without a
// path enters with the marker squared), double centred, decomposed by
// Householder reduction and the QL method (the Jacobi rotations when that
// does not converge). progress is told the share of the whole done, every
// few milliseconds, on the calling thread; a stop is made by throwing from
// it (answering false ends the computation with an empty result). Throws
// StelkError when the squares overflow.
IsomapResult computeIsomap(const TarrayDD& dist, int n, int k, const NlProgress& progress = {});

// ---- Window half -------------------------------------------------------------

class TisomapForm : public TembeddingForm {
    Q_OBJECT
public:
    explicit TisomapForm(QWidget* owner);
    ~TisomapForm() override;

    QSpinBox* embednNumber = nullptr;

    void execute();
    void recompute();

    const IsomapResult& results() const { return res; }

protected:
    void plotcoordinates(TarrayD& x, TarrayD& y) const override;

private:
    IsomapResult res;
};

}  // namespace stelk
