#include "eigen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "linkernels.h"
#include "parallel.h"

namespace stelk {

namespace {

using linkernels::axmy;
using linkernels::axpy;
using linkernels::dot;

// Throws the range error the checked arrays would raise, once, before a hot
// loop that then works on raw row pointers.
void requireMatrix(const TarrayDD& a, std::size_t rows, std::size_t cols) {
    if (a.length() < rows) throw TarrayBoundsError(rows - 1, a.length());
    if (a.rowlength() < cols) throw TarrayBoundsError(cols - 1, a.rowlength());
}
void requireVector(const TarrayD& d, std::size_t len) {
    if (d.length() < len) throw TarrayBoundsError(len - 1, d.length());
}

// Householder reduction of the symmetric matrix held in the lower triangle
// and diagonal of a to tridiagonal form; on exit d holds the diagonal,
// e[2..n] the subdiagonal and a the accumulated orthogonal transformation.
// The classical scheme walks columns of a; here every inner loop runs along
// a row, which gives the same sums in the same order for the accumulation
// and only reorders the sums of the symmetric matrix-vector product.
void householdertridiag(TarrayDD& a, std::int32_t n, double* d, double* e) {
    const std::size_t ld = a.rowlength();
    double* A = a.data();
    auto row = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * ld; };
    std::vector<double> p(static_cast<std::size_t>(n) + 1);

    for (std::int32_t i = n; i >= 2; --i) {
        const std::int32_t l = i - 1;
        double* ai = row(i);
        double h = 0;
        if (l > 1) {
            double scale = 0;
            for (std::int32_t k = 1; k <= l; ++k) scale += std::fabs(ai[k]);
            if (scale == 0) {
                e[i] = ai[l];
            } else {
                for (std::int32_t k = 1; k <= l; ++k) {
                    ai[k] /= scale;
                    h += ai[k] * ai[k];
                }
                double f = ai[l];
                double g = -signof(std::sqrt(h), f);
                e[i] = scale * g;
                h -= f * g;
                ai[l] = f - g;
                // p = (leading l x l block) * u, u = row i, from the lower triangle only.
                std::fill(p.begin() + 1, p.begin() + l + 1, 0.0);
                for (std::int32_t j = 1; j <= l; ++j) {
                    const double* aj = row(j);
                    const double uj = ai[j];
                    double* pp = p.data();
                    axpy(uj, aj + 1, pp + 1, static_cast<std::size_t>(j - 1));
                    pp[j] += dot(aj + 1, ai + 1, static_cast<std::size_t>(j));
                }
                f = 0;
                for (std::int32_t j = 1; j <= l; ++j) {
                    row(j)[i] = ai[j] / h;
                    e[j] = p[j] / h;
                    f += e[j] * ai[j];
                }
                const double hh = f / (h + h);
                for (std::int32_t j = 1; j <= l; ++j) {
                    f = ai[j];
                    g = e[j] - hh * f;
                    e[j] = g;
                    linkernels::rank2(f, e + 1, g, ai + 1, row(j) + 1, static_cast<std::size_t>(j));
                }
            }
        } else {
            e[i] = ai[l];
        }
        d[i] = h;
    }
    d[1] = 0;
    e[1] = 0;
    // g[j] = sum_k a[i][k] a[k][j], then a[k][j] -= g[j] a[k][i]: column j
    // is only changed after its own g[j] is complete. The rows that step i
    // updates are final for step i + 1, so step i + 1's sums are gathered
    // while they are in the cache (row k's term added right after row k's
    // update, in the same order of k as a pass of its own would add it).
    std::vector<double> g(static_cast<std::size_t>(n) + 1), next(static_cast<std::size_t>(n) + 1);
    bool gathered = false;  // next holds step i's sums
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t l = i - 1;
        double* ai = row(i);
        const auto len = static_cast<std::size_t>(l);
        const bool update = d[i] != 0, gatherNext = update && i < n && d[i + 1] != 0;
        if (update) {
            double* gg = g.data();
            if (gathered) {
                std::copy(next.begin() + 1, next.begin() + l + 1, gg + 1);
            } else {
                std::fill(gg + 1, gg + l + 1, 0.0);
                for (std::int32_t k = 1; k <= l; ++k) axpy(ai[k], row(k) + 1, gg + 1, len);
            }
            if (gatherNext) {
                const double* a1 = row(i + 1);
                std::fill(next.begin() + 1, next.begin() + i + 1, 0.0);
                for (std::int32_t k = 1; k <= l; ++k)
                    linkernels::axmyaxpy(row(k)[i], gg + 1, row(k) + 1, a1[k], next.data() + 1, len);
            } else {
                for (std::int32_t k = 1; k <= l; ++k) axmy(row(k)[i], gg + 1, row(k) + 1, len);
            }
        }
        d[i] = ai[i];
        ai[i] = 1;
        for (std::int32_t j = 1; j <= l; ++j) {
            row(j)[i] = 0;
            ai[j] = 0;
        }
        gathered = gatherNext;
        if (gathered) {
            // The rest of step i + 1's sums: column i of rows 1..l, then
            // row i itself.
            const double* a1 = row(i + 1);
            double* nx = next.data();
            for (std::int32_t k = 1; k <= l; ++k) nx[i] += a1[k] * row(k)[i];
            axpy(a1[i], ai + 1, nx + 1, static_cast<std::size_t>(i));
        }
    }
}

// QL with implicit shifts on the tridiagonal matrix (d, e), rotating the
// rows of the transposed transformation so that each rotation touches two
// contiguous rows. Returns false after 100000 steps on one eigenvalue.
bool tridiagql(double* d, double* e, std::int32_t n, TarrayDD& a, std::int32_t& iter, bool quiet) {
    const std::size_t ld = a.rowlength();
    double* A = a.data();
    auto row = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * ld; };
    // The rows are turned in a copy of the transposed transformation whose
    // rows start on cache lines and are whole slices long (the padding
    // columns are zeros and stay zeros), so that the cores that turn
    // neighbouring slices never write to one cache line.
    const auto len = static_cast<std::size_t>(n);
    const std::size_t width = linkernels::waveslice;
    // One cache line more than whole slices: rows a power of two apart
    // would all fall into the same few sets of the cache.
    const std::size_t lb = (len + width - 1) / width * width + 8;
    std::vector<double> store((len + 1) * lb + 8, 0.0);
    double* B = store.data();
    while (reinterpret_cast<std::uintptr_t>(B) % 64 != 0) ++B;
    auto brow = [&](std::int32_t i) { return B + static_cast<std::size_t>(i) * lb; };
    for (std::int32_t k = 1; k <= n; ++k) {
        const double* ak = row(k);
        for (std::int32_t i = 1; i <= n; ++i) brow(i)[k - 1] = ak[i];
    }
    struct CopyBack {
        TarrayDD& a;
        const double* B;
        std::size_t lb;
        std::int32_t n;
        ~CopyBack() {
            for (std::int32_t i = 1; i <= n; ++i)
                std::copy(B + static_cast<std::size_t>(i) * lb, B + static_cast<std::size_t>(i) * lb + n,
                          a.data() + static_cast<std::size_t>(i) * a.rowlength() + 1);
        }
    } copyback{a, B, lb, n};
    for (std::int32_t i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0;

    // The rotations are found from d and e alone, never from the rows, so
    // one thread takes the QL steps and records their rotations while the
    // others apply them, as they are published, to slices of the columns.
    // Every element of a row gets the same arithmetic wherever the rows are
    // cut, and each slice takes every rotation in its order. The record
    // holds up to 2^18 rotations (6 MB, only the part used is touched); a
    // longer run is recorded and applied in rounds of that size.
    const std::size_t capacity = std::max<std::size_t>(std::size_t(1) << 18, len);
    std::unique_ptr<linkernels::RowRotation[]> record(new linkernels::RowRotation[capacity]);
    std::unique_ptr<linkernels::RotationChain[]> chains(new linkernels::RotationChain[capacity]);
    std::atomic<std::size_t> published{0};  // chains ready to be applied
    std::atomic<bool> finished{false};      // the round's last chain is published
    std::int32_t l = 1;
    bool failed = false;
    iter = 0;
    // Takes QL steps until all eigenvalues are found, the step limit is
    // reached, or the next step might not fit into the record.
    auto steps = [&] {
        std::size_t count = 0, nchains = 0;
        while (l <= n && !failed) {
            std::int32_t m = l;
            for (; m <= n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) {
                ++l;
                iter = 0;
                continue;
            }
            if (iter == 100000) {
                failed = true;
                break;
            }
            if (count + static_cast<std::size_t>(m - l) > capacity) break;
            ++iter;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = d[m] - d[l] + e[l] / (g + signof(r, g));
            double s = 1, c = 1, p = 0;
            bool restarted = false;
            const std::size_t first = count;
            std::int32_t i = m - 1;
            for (; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = r;
                if (r == 0) {
                    d[i + 1] -= p;
                    e[m] = 0;
                    restarted = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                record[count++] = {i, c, s};
            }
            if (count > first) {
                chains[nchains++] = {first, m - 1, i + 1};
                if (nchains % linkernels::wavechains == 0) published.store(nchains, std::memory_order_release);
            }
            if (restarted) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
        published.store(nchains, std::memory_order_release);
        finished.store(true, std::memory_order_release);
    };
    auto slice = [&](int k) {
        std::size_t done = 0;
        for (;;) {
            const bool last = finished.load(std::memory_order_acquire);
            const std::size_t ready = published.load(std::memory_order_acquire);
            if (ready > done) {
                linkernels::rotateqlwave(B, lb, record.get(), chains.get() + done, ready - done,
                                         static_cast<std::size_t>(k) * width);
                done = ready;
            } else if (last) {
                return;
            } else {
                std::this_thread::yield();
            }
        }
    };
    const int slices = static_cast<int>(lb / width);  // the cache line of padding is left out
    // Below about 128 rows waking the cores costs more than it saves.
    const bool together = n >= 128 && parallelthreads() > 1;
    while (l <= n && !failed) {
        published.store(0);
        finished.store(false);
        if (together) {
            // The steps are handed out first, so a slice never waits for
            // steps that no thread takes.
            parallelfor(slices + 1, [&](int k) {
                if (k == 0)
                    steps();
                else
                    slice(k - 1);
            });
        } else {
            steps();
            for (int k = 0; k < slices; ++k) slice(k);
        }
    }
    if (failed && !quiet) nlmessage("Eigenanalysis did not converge");
    return !failed;
}

}  // namespace

double signof(double a, double b) { return b < 0 ? -std::fabs(a) : std::fabs(a); }

double pythagsum(double a, double b) {
    const double absa = std::fabs(a), absb = std::fabs(b);
    if (absa > absb) {
        const double r = absb / absa;
        return absa * std::sqrt(1.0 + r * r);
    }
    if (absb == 0) return 0;
    const double r = absa / absb;
    return absb * std::sqrt(1.0 + r * r);
}

void eigensym(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& iter, bool quiet) {
    iter = 0;
    if (n < 1) {
        d.setlength(1);
        return;
    }
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    requireMatrix(a, n1, n1);
    requireMatrix(v, n1, n1);
    d.setlength(n1);
    std::vector<double> e(n1);
    householdertridiag(a, n, d.data(), e.data());
    tridiagql(d.data(), e.data(), n, a, iter, quiet);
    // Also after a failure: the caller sees the partly iterated vectors.
    for (std::int32_t i = 1; i <= n; ++i) {
        auto vi = v[i];
        for (std::int32_t j = 1; j <= n; ++j) vi.data()[j] = a.data()[j * a.rowlength() + i];
    }
}

namespace {

// The rotation of the Jacobi method on elements lo..hi of two rows that do
// not overlap, which lets the compiler take several elements at a time.
void rotaterows(double* __restrict x, double* __restrict y, std::int32_t lo, std::int32_t hi, double s, double tau) {
    for (std::int32_t j = lo; j <= hi; ++j) {
        const double gx = x[j], hy = y[j];
        x[j] = gx - s * (hy + gx * tau);
        y[j] = hy + s * (gx - hy * tau);
    }
}

}  // namespace

void jacobieigen(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& nrot,
                 const NlProgress& progress) {
    if (n < 1) {
        nlmessage("Degenerate input matrix for eigenanalysis - aborting");
        return;
    }
    const std::size_t n1 = static_cast<std::size_t>(n) + 1;
    requireMatrix(a, n1, n1);
    requireMatrix(v, n1, n1);
    requireVector(d, n1);
    // A 1 x 1 matrix, and a matrix whose entries are all equal, need no
    // special case: the sweeps below handle them like any other.
    double* A = a.data();
    const std::size_t la = a.rowlength();
    auto at = [&](std::int32_t i, std::int32_t j) -> double& { return A[i * la + j]; };
    double* D = d.data();
    // The eigenvectors are kept as the rows of W (W[p][j] = v[j][p]) while
    // the sweeps run, so that a rotation runs along two rows of memory
    // instead of down two columns; each element gets the same arithmetic,
    // so v comes out the same to the last bit. Every way out hands W to v.
    std::vector<double> W(n1 * n1, 0.0);
    auto wt = [&](std::int32_t p, std::int32_t j) { return W.data() + p * n1 + j; };
    struct ToV {
        const std::vector<double>& W;
        TarrayDD& v;
        std::int32_t n;
        std::size_t n1;
        ~ToV() {
            for (std::int32_t j = 1; j <= n; ++j)
                for (std::int32_t p = 1; p <= n; ++p) v[j][p] = W[p * n1 + j];
        }
    } tov{W, v, n, n1};

    std::vector<double> b(n1), z(n1, 0.0);
    for (std::int32_t p = 1; p <= n; ++p) {
        *wt(p, p) = 1;
        b[p] = D[p] = at(p, p);
    }
    nrot = 0;
    const double nn = static_cast<double>(n) * n;
    for (std::int32_t sweep = 1; sweep <= 50; ++sweep) {
        if (progress && sweep % 5 == 0 && !progress(sweep / 50.0)) return;
        double sm = 0;
        for (std::int32_t p = 1; p < n; ++p)
            for (std::int32_t q = p + 1; q <= n; ++q) sm += std::fabs(at(p, q));
        if (sm == 0) return;
        const double tresh = sweep < 4 ? 0.2 * sm / nn : 0.0;
        for (std::int32_t p = 1; p < n; ++p) {
            for (std::int32_t q = p + 1; q <= n; ++q) {
                const double apq = at(p, q);
                const double g = 100.0 * std::fabs(apq);
                if (sweep > 4 && g <= 6e-08 * std::fabs(D[p]) && g <= 6e-08 * std::fabs(D[q])) {
                    at(p, q) = 0;
                } else if (std::fabs(apq) > tresh) {
                    double h = D[q] - D[p];
                    double t;
                    if (g <= 6e-08 * std::fabs(h)) {
                        t = apq / h;
                    } else {
                        const double theta = 0.5 * h / apq;
                        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                        if (theta < 0) t = -t;
                    }
                    const double c = 1.0 / std::sqrt(t * t + 1.0);
                    const double s = t * c;
                    const double tau = s / (1.0 + c);
                    h = t * apq;
                    z[p] -= h;
                    z[q] += h;
                    D[p] -= h;
                    D[q] += h;
                    at(p, q) = 0;
                    auto rot = [s, tau](double& x, double& y) {
                        const double gx = x, hy = y;
                        x = gx - s * (hy + gx * tau);
                        y = hy + s * (gx - hy * tau);
                    };
                    for (std::int32_t j = 1; j < p; ++j) rot(at(j, p), at(j, q));
                    for (std::int32_t j = p + 1; j < q; ++j) rot(at(p, j), at(j, q));
                    rotaterows(&at(p, 0), &at(q, 0), q + 1, n, s, tau);
                    rotaterows(wt(p, 0), wt(q, 0), 1, n, s, tau);
                    ++nrot;
                }
            }
        }
        for (std::int32_t p = 1; p <= n; ++p) {
            b[p] += z[p];
            D[p] = b[p];
            z[p] = 0;
        }
    }
    nlmessage("Jacobi did not converge");
}

namespace {
void swapColumns(TarrayDD& m, std::int32_t rows, std::int32_t i, std::int32_t k) {
    for (std::int32_t r = 1; r <= rows; ++r) {
        auto row = m[r];
        std::swap(row[i], row[k]);
    }
}
}  // namespace

void eigsort(TarrayD& d, TarrayDD& v, std::int32_t n) {
    for (std::int32_t i = 1; i < n; ++i) {
        std::int32_t k = i;
        double p = d[i];
        for (std::int32_t j = i + 1; j <= n; ++j)
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            swapColumns(v, n, i, k);
        }
    }
}

void eigsort2(TarrayD& d, TarrayDD& v, TarrayDD& w, std::int32_t n, std::int32_t nw) {
    for (std::int32_t i = 1; i < n; ++i) {
        std::int32_t k = i;
        double p = d[i];
        for (std::int32_t j = i + 1; j <= n; ++j)
            if (d[j] >= p) {
                k = j;
                p = d[j];
            }
        if (k != i) {
            d[k] = d[i];
            d[i] = p;
            swapColumns(v, n, i, k);
            swapColumns(w, nw, i, k);
        }
    }
}

void eigsortshell(TarrayDD& u, TarrayDD& v, TarrayD& w, std::int32_t m, std::int32_t n) {
    std::vector<double> su(static_cast<std::size_t>(std::max(m, 0)) + 1), sv(static_cast<std::size_t>(std::max(n, 0)) + 1);
    std::int32_t inc = 1;
    do {
        inc = inc * 3 + 1;
    } while (inc <= n);
    do {
        inc /= 3;
        for (std::int32_t i = inc + 1; i <= n; ++i) {
            const double sw = w[i];
            for (std::int32_t k = 1; k <= m; ++k) su[k] = u[k][i];
            for (std::int32_t k = 1; k <= n; ++k) sv[k] = v[k][i];
            std::int32_t j = i;
            while (j > inc && w[j - inc] < sw) {
                w[j] = w[j - inc];
                for (std::int32_t k = 1; k <= m; ++k) u[k][j] = u[k][j - inc];
                for (std::int32_t k = 1; k <= n; ++k) v[k][j] = v[k][j - inc];
                j -= inc;
            }
            w[j] = sw;
            for (std::int32_t k = 1; k <= m; ++k) u[k][j] = su[k];
            for (std::int32_t k = 1; k <= n; ++k) v[k][j] = sv[k];
        }
    } while (inc > 1);
    for (std::int32_t k = 1; k <= n; ++k) {
        std::int32_t negatives = 0;
        for (std::int32_t i = 1; i <= m; ++i)
            if (u[i][k] < 0) ++negatives;
        for (std::int32_t j = 1; j <= n; ++j)
            if (v[j][k] < 0) ++negatives;
        if (negatives > (m + n) / 2) {
            for (std::int32_t i = 1; i <= m; ++i) u[i][k] = -u[i][k];
            for (std::int32_t j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
    }
}

}  // namespace stelk
