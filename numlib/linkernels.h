// Inner loops shared by the matrix routines, on contiguous vectors.
//
// Each kernel does, element by element, exactly the arithmetic its comment
// writes out, in that order and without fused multiply-adds, so its results
// are the same to the last bit whatever vector width the processor offers:
// on x86-64 Linux every kernel is built for AVX-512, AVX2 and the baseline
// instruction set, and the loader picks the widest the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stelk::linkernels {

// Sum of x[k] y[k] in four running sums, element k going to sum k mod 4
// (several multiplications stay in flight without reassociating any one
// sum), the elements beyond the last full four added to the first sum; the
// result is (s0 + s1) + (s2 + s3).
double dot(const double* x, const double* y, std::size_t n);

// Plane rotation: (x, z) <- (x c + z s, z c - x s).
void rotate(double* __restrict x, double* __restrict z, std::size_t n, double c, double s);

// One rotation of a QL step, of rows x = i and z = i + 1: with f = z[k],
// z[k] <- s x[k] + c f and x[k] <- c x[k] - s f.
struct RowRotation {
    std::int32_t i;
    double c, s;
};
// A QL step's rotations: rs[first], rs[first + 1], ... act on the rows
// hi, hi - 1, ..., lo (each on that row and the one below it).
struct RotationChain {
    std::size_t first;
    std::int32_t hi, lo;
};
// The columns k0..k0 + width - 1 (width a multiple of 8) of the chains'
// rotations, of the rows of the matrix at base (row r at base + r ld): each
// element gets the arithmetic of RowRotation, every row its rotations in
// their order. Up to wavechains chains run at once, each two rows behind the one
// before it, so that the rows a chain has turned are turned by the next
// while they are in the cache: a row is read from memory once for several
// chains.
constexpr std::size_t wavechains = 8;
void rotateqlwave(double* base, std::size_t ld, const RowRotation* rs, const RotationChain* chains,
                  std::size_t count, std::size_t k0, std::size_t width);

// A reflection applied to a block of the columns of a matrix, reflectwidth
// columns wide (row k at X + k reflectwidth): X[k][j] <- X[k][j] - g[j] w[k]
// for the rows k < rows. When u is given, next[j] then receives the sum of
// u[k] X[k][j] over k <= rows, in the order of k from 0, as blocksums gives
// it (row `rows` taken as it is): the sums of the following reflection,
// gathered while the rows are in the cache.
constexpr std::size_t reflectwidth = 32;
void reflectblock(double* X, std::size_t rows, const double* g, const double* w, const double* u, double* next);
// g[j] = the sum of u[k] X[k][j] over k < rows, in the order of k from 0.
void blocksums(const double* X, std::size_t rows, const double* u, double* g);

// y[k] <- y[k] + alpha x[k].
void axpy(double alpha, const double* __restrict x, double* __restrict y, std::size_t n);

// y[k] <- y[k] - (f e[k] + g u[k]): the symmetric rank-2 update of one row.
void rank2(double f, const double* __restrict e, double g, const double* __restrict u, double* __restrict y,
           std::size_t n);

// The rows j < rows of a lower triangle (row j at A + j ld, columns 0..j),
// in the order of j. symvrows adds the triangle's symmetric matrix times v
// to p: p[k] += v[j] A[j][k] for k < j (as axpy), then p[j] += dot(row j, v,
// j + 1). rank2rows gives each row the symmetric rank-2 update
// rank2(u[j], q, q[j], u, row j, j + 1) and then, when v is given, its terms
// of symvrows.
void symvrows(const double* A, std::size_t ld, std::size_t rows, const double* v, double* p);
void rank2rows(double* A, std::size_t ld, std::size_t rows, const double* u, const double* q, const double* v,
               double* p);

// The rows of a step of the bidiagonalisation of the singular value
// decomposition: row r at A + r ld, x = row[0] its entry in the column
// reflected on the left, row[1..len] the columns right of it. Each row in
// turn: when scale != 0, x <- row[0] / scale if divide (else row[0]),
// row[1..len] += x fv (as axpy) when fv is given, and row[0] <- x scale;
// then, when rv is given, row[1..len] += dot(row[1..len], pivot, len) rv (as
// axpy); then, when z is given, with y = row[1]: sums[0] += |y|,
// sums[1] += y y and z[0..len-2] += y row[2..len] (as axpy): the sums of the
// next step's left reflection, gathered while the row is in the cache.
void bidiagrows(double* A, std::size_t ld, std::size_t rows, std::size_t len, double scale, bool divide,
                const double* fv, const double* pivot, const double* rv, double* z, double* sums);

// One step of the shortest paths between all pairs (Floyd-Warshall) for
// one row: with t = im + through[k], row[k] <- t where through[k] != none
// and row[k] > t. The rows must not overlap.
void relaxpaths(double* __restrict row, const double* __restrict through, double im, double none, std::size_t n);

// Matrix product: C[i][j] = sum over p < k of A(i, p) B[p][j], for i < m and
// j < n, where A(i, p) = A[i ars + p acs] (so A may be read transposed), and
// B and C are rows ldb and ldc apart; with accumulate, that sum is added to
// C[i][j] instead. Every sum starts from 0 and takes its terms in the order
// of p, however the product is tiled.
void gemm(std::size_t m, std::size_t n, std::size_t k, const double* A, std::size_t ars, std::size_t acs,
          const double* B, std::size_t ldb, double* C, std::size_t ldc, bool accumulate);

}  // namespace stelk::linkernels
