// Nonlinear ordination of the rows of a distance matrix: the spectral
// embedding of a nearest-neighbour graph, and the UMAP layout that starts
// from it.
//
// Spectral embedding: the eigenvectors of the symmetric normalised Laplacian
// I - D^-1/2 W D^-1/2 of the k-nearest-neighbour graph (Belkin & Niyogi 2003,
// Neural Computation 15:1373), those of the second and third smallest
// eigenvalues as the two coordinates.
//
// UMAP (McInnes, Healy & Melville 2018, arXiv:1802.03426) in its dense
// form: per-row scales found by bisection so that the fuzzy memberships of
// a row sum to log2 of the neighbour count, symmetrised by the arithmetic
// mean; the layout similarity 1 / (1 + a d^b) (d a squared layout distance)
// with a and b fitted to the target curve of min_dist; then plain gradient
// steps of the cross-entropy with a constant step factor. Nothing is
// random: the same matrix and options always give the same layout.
//
// All matrices are 1-based ([1..n][1..n], slot 0 unused).
#pragma once

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk {

// ---- Spectral embedding ------------------------------------------------------

// Places the n rows of dist[1..n][1..n] in the plane: y (resized to
// (n+1) x 3) receives y[i][1], y[i][2]. Each row is joined to its n_neighb
// nearest other rows (ties to the lower row number); with kernel the edge
// weights are exp(-dist / (0.02 max dist)), else 1. progress, when set, is
// told the share done after every row of the graph and then by the eigen
// routine (see ordinationeigen); answering false stops the computation with
// y left as it was.
void SpectralEmbedding(const TarrayDD& dist, TarrayDD& y, int n_neighb, bool kernel, const NlProgress& progress = {});

// ---- Memberships ------------------------------------------------------------

// rho[i] = the smallest dist[i][j], j != i (rho resized to n + 1).
void umaprho(const TarrayDD& dist, int n, TarrayD& rho);
// ans[j] = exp(-max(dist[row][j] - rho[row], 0) / sigma), j = 1..n (ans
// resized to n + 1).
void prob_high_dim(const TarrayDD& dist, const TarrayD& rho, int n, double sigma, int row, TarrayD& ans);
// 2 to the power prob[1] + ... + prob[n].
double umapk(const TarrayD& prob, int n);
// The scale of one row: bisection on (0, 1000), at most 20 halvings, until
// umapk of the row is within 1e-5 of fixed_k; the last scale tried.
double sigma_binary_search(const TarrayDD& dist, const TarrayD& rho, int n, int row, double fixed_k);
// The symmetric membership matrix P ((n+1) x (n+1)): the rows' memberships
// at their scales for n_neighbor, averaged with their transpose. progress,
// when set, is told the share of rows done; answering false stops (the
// matrix returned is then of no use).
TarrayDD umapmemberships(const TarrayDD& dist, int n, int n_neighbor, const NlProgress& progress = {});

// ---- Layout ----------------------------------------------------------------------

// a and b of 1 / (1 + a x^(2b)) fitted by Levenberg-Marquardt (both starting
// at 1) to 1 for x < min_dist and exp(min_dist - x) beyond, at the 1000
// points x = 0, 0.01, ..., 9.99. The fit's outcome is not examined.
void find_ab(double& a, double& b, double min_dist);

// The cross-entropy gradient of the layout Y[1..n][1..2] into ans
// ((n+1) x 3). The one product whose cost grows with n^3 is cut into
// blocks of rows for all cores. progress, when set, is told `done` every
// few milliseconds on the calling thread; answering false (false returned,
// ans not set) or throwing abandons the gradient within a row.
// work, when given, keeps the gradient's three n x n matrices from one step
// to the next: made at the first step only, they spare every further step
// the first touch of fresh memory (a good part of a second on many rows).
struct UmapGradientWork {
    TarrayDD D, Z, Q;
};
bool CE_gradient(TarrayDD& ans, const TarrayDD& P, const TarrayDD& Y, int n, double a, double b,
                 const NlProgress& progress = {}, double done = 0, UmapGradientWork* work = nullptr);

// max_iter gradient steps y := y - learning_rate * gradient (none when
// max_iter <= 0). progress, when set, is told the share done after each
// step and within the steps (see CE_gradient); answering false stops.
void umapoptimise(TarrayDD& y, const TarrayDD& P, int n, double a, double b, int max_iter, double learning_rate = 1.0,
                  const NlProgress& progress = {});

// ---- The whole computation ------------------------------------------------------

struct UmapOptions {
    bool umap = false;        // false: the spectral embedding is the result
    int embedneighbors = 2;   // neighbours per row of the spectral embedding's graph
    bool kernel = false;      // heat-kernel edge weights in the spectral embedding
    int umapneighbors = 2;    // target neighbour count of the memberships
    double mindist = 0.2;     // min_dist of the curve fit
    int iterations = 100;     // gradient steps
};

struct UmapResult {
    TarrayDD yfinal;  // (n+1) x 3: the layout, coordinates 1 and 2
    double a = 0, b = 0;
};

// dist2: the squared distances [1..n][1..n]. The memberships and the curve
// fit are computed for both methods; only UMAP uses them. progress, when
// set, is told the share of the whole computation done every few
// milliseconds (the memberships, the neighbour graph, the eigenvectors, the
// gradient steps); answering false ends the computation at once, with a
// result that holds no layout.
UmapResult computeUmap(const TarrayDD& dist2, int n, const UmapOptions& options, const NlProgress& progress = {});

}  // namespace stelk
