#include "eigen.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "linkernels.h"
#include "parallel.h"
#include "stoppoll.h"

namespace stelk {

namespace {

// Throws the range error the checked arrays would raise, once, before a hot
// loop that then works on raw row pointers.
void requireMatrix(const TarrayDD& a, std::size_t rows, std::size_t cols) {
    if (a.length() < rows) throw TarrayBoundsError(rows - 1, a.length());
    if (a.rowlength() < cols) throw TarrayBoundsError(cols - 1, a.rowlength());
}
void requireVector(const TarrayD& d, std::size_t len) {
    if (d.length() < len) throw TarrayBoundsError(len - 1, d.length());
}

// The part of a decomposition's time that the reduction takes, about.
constexpr double reductionshare = 0.4;

// The offset of w_i (i = 2..n, i - 1 values) in the packed store of the
// reflections' scaled vectors.
std::size_t packedrow(std::int32_t i) { return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(i - 2) / 2; }

// Householder reduction of the symmetric matrix held in the lower triangle
// and diagonal of a to tridiagonal form: on exit the diagonal of a holds
// the tridiagonal matrix's diagonal, e[2..n] its subdiagonal, row i of a
// (columns 1..i-1) the vector u_i of step i's reflection I - u_i u_i^T / h_i,
// d[i] holds h_i (0 where the step reflected nothing), and w (packed, see
// packedrow) holds w_i = u_i / h_i, which the classical scheme keeps in
// column i of a. Every inner loop runs along a row, which only reorders the
// sums of the symmetric matrix-vector product.
//
// Step i's update leaves row i - 1 final for step i - 1, so that row is
// updated first and step i - 1's reflection set up from it; the other rows
// are then updated and their terms of step i - 1's product p = A u added
// right after, while they are in the cache, in the order of a pass of its
// own. Abandoned (false) when poll says so, between two steps.
bool householderreduce(TarrayDD& a, std::int32_t n, double* d, double* e, double* w, StopPoll& poll) {
    const std::size_t ld = a.rowlength();
    double* A = a.data();
    auto row = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * ld; };
    std::vector<double> p(static_cast<std::size_t>(n) + 1), pnext(static_cast<std::size_t>(n) + 1);
    // Scales row i and sets up its reflection; returns h (0 when there is
    // nothing to reflect) and sets e[i].
    auto setup = [&](std::int32_t i) {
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
                const double f = ai[l];
                const double g = -signof(std::sqrt(h), f);
                e[i] = scale * g;
                h -= f * g;
                ai[l] = f - g;
            }
        } else {
            e[i] = ai[l];
        }
        return h;
    };
    bool prepared = false;  // row i is set up, its h in hnext
    bool gathered = false;  // p holds step i's product
    double hnext = 0;
    for (std::int32_t i = n; i >= 2; --i) {
        // The steps shrink with i: their share of the work is cubic.
        const double left = static_cast<double>(i) / n;
        if (!poll.going(reductionshare * (1 - left * left * left))) return false;
        const std::int32_t l = i - 1;
        const auto len = static_cast<std::size_t>(l);
        double* ai = row(i);
        const double h = prepared ? hnext : setup(i);
        const bool have = gathered;
        prepared = gathered = false;
        if (h != 0) {
            // p = (leading l x l block) * u, u = row i, from the lower triangle only.
            if (!have) {
                std::fill(p.begin() + 1, p.begin() + l + 1, 0.0);
                linkernels::symvrows(row(1) + 1, ld, len, ai + 1, p.data() + 1);
            }
            double f = 0;
            double* wi = w + packedrow(i);
            for (std::int32_t j = 1; j <= l; ++j) {
                wi[j - 1] = ai[j] / h;
                e[j] = p[j] / h;
                f += e[j] * ai[j];
            }
            const double hh = f / (h + h);
            for (std::int32_t j = 1; j <= l; ++j) e[j] -= hh * ai[j];
            // Row l, then step l's set-up, then rows 1..l-1 with step l's
            // product.
            linkernels::rank2(ai[l], e + 1, e[l], ai + 1, row(l) + 1, len);
            if (l >= 2) {
                hnext = setup(l);
                prepared = true;
            }
            const bool gather = prepared && hnext != 0;
            if (gather) std::fill(pnext.begin() + 1, pnext.begin() + l, 0.0);
            linkernels::rank2rows(row(1) + 1, ld, len - 1, ai + 1, e + 1, gather ? row(l) + 1 : nullptr,
                                  pnext.data() + 1);
            if (gather) p.swap(pnext);
            gathered = gather;
        }
        d[i] = h;
    }
    d[1] = 0;
    e[1] = 0;
    return true;
}

// Columns j0..j0 + reflectwidth - 1 of the accumulated transformation
// Q = P_n ... P_2 of the reduction, which the classical scheme forms in
// place, as rows of B (B[j][k - 1] = Q[k][j]); X is the block's work store.
// Column j starts as e_j and meets the reflections j + 1..n. The block takes
// every reflection from j0 + 1 on: its columns j >= i are zero in the rows
// that reflection i touches, and stay so. Each element gets the arithmetic
// of the formation in place: the sums of reflection i over k = 1..i-1 in
// order, gathered during the pass of reflection i - 1 where that one was
// applied. A block of a large matrix takes a good part of a second on a
// loaded machine, so poll is asked between its reflections; once it
// abandons the work, the block is left unfinished.
void formcolumns(const TarrayDD& a, std::int32_t n, const double* h, const double* w, std::int32_t j0, double* B,
                 std::size_t lb, std::vector<double>& X, StopPoll& poll, double share) {
    constexpr std::size_t cw = linkernels::reflectwidth;
    const std::size_t ld = a.rowlength();
    const double* A = a.data();
    X.assign((static_cast<std::size_t>(n) + 1) * cw, 0.0);
    const std::int32_t j1 = std::min(j0 + static_cast<std::int32_t>(cw) - 1, n);
    for (std::int32_t j = j0; j <= j1; ++j) X[static_cast<std::size_t>(j) * cw + static_cast<std::size_t>(j - j0)] = 1;
    double g[cw], next[cw];
    bool gathered = false;  // g holds reflection i's sums
    for (std::int32_t i = j0 + 1; i <= n; ++i) {
        if (i % 64 == 0 && !poll.going(share)) return;
        if (h[i] == 0) {
            gathered = false;
            continue;
        }
        const auto rows = static_cast<std::size_t>(i - 1);
        if (!gathered) linkernels::blocksums(X.data() + cw, rows, A + static_cast<std::size_t>(i) * ld + 1, g);
        const bool gather = i < n && h[i + 1] != 0;
        linkernels::reflectblock(X.data() + cw, rows, g, w + packedrow(i),
                                 gather ? A + static_cast<std::size_t>(i + 1) * ld + 1 : nullptr, next);
        if (gather) std::copy(next, next + cw, g);
        gathered = gather;
    }
    for (std::int32_t j = j0; j <= j1; ++j) {
        double* bj = B + static_cast<std::size_t>(j) * lb;
        const double* x = X.data() + cw + static_cast<std::size_t>(j - j0);
        for (std::int32_t k = 1; k <= n; ++k, x += cw) bj[k - 1] = *x;
        std::fill(bj + n, bj + lb, 0.0);
    }
}

// The second half of the decomposition, after householderreduce (whose
// outputs it takes): the accumulated transformation is formed, transposed,
// and the QL algorithm with implicit shifts on the tridiagonal matrix
// (d, e) rotates its rows, each rotation touching two contiguous rows. On
// exit d holds the eigenvalues and a the eigenvectors as rows. Returns
// false after 100000 steps on one eigenvalue, and when poll abandons the
// work (every thread looks between two pieces of its work).
bool diagonalise(TarrayDD& a, std::int32_t n, double* d, double* e, const double* w, std::int32_t& iter, bool quiet,
                 StopPoll& poll) {
    const auto len = static_cast<std::size_t>(n);
    // The transformation is formed and turned in a store of its own whose
    // rows start on cache lines (the padding columns are zeros and stay
    // zeros), so that the cores that turn neighbouring slices of the columns
    // never write to one cache line. Rows a multiple of 2 KB apart would all
    // fall into the same few sets of the cache: such rows get a cache line
    // more.
    const std::size_t vectors = (len + 7) / 8;  // eight columns each
    const std::size_t lb = vectors * 8 + (vectors % 32 == 0 ? 8 : 0);
    // Not cleared here: each block of columns writes its rows whole,
    // padding included, as it forms them, so that the fresh memory is
    // touched by all threads and between looks at Stop rather than in
    // one pass before the first.
    const std::unique_ptr<double[]> store(new double[(len + 1) * lb + 8]);
    double* B = store.get();
    while (reinterpret_cast<std::uintptr_t>(B) % 64 != 0) ++B;
    std::fill(B, B + lb, 0.0);
    std::vector<double> h(d, d + len + 1);
    for (std::int32_t i = 1; i <= n; ++i) d[i] = a[i][i];
    // Abandoned work leaves rows unformed: a is then left as it is.
    struct CopyBack {
        TarrayDD& a;
        const double* B;
        std::size_t lb;
        std::int32_t n;
        const StopPoll& poll;
        ~CopyBack() {
            if (poll.abandoned()) return;
            for (std::int32_t i = 1; i <= n; ++i)
                std::copy(B + static_cast<std::size_t>(i) * lb, B + static_cast<std::size_t>(i) * lb + n,
                          a.data() + static_cast<std::size_t>(i) * a.rowlength() + 1);
        }
    } copyback{a, B, lb, n, poll};
    for (std::int32_t i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0;
    const int blocks = static_cast<int>((len + linkernels::reflectwidth - 1) / linkernels::reflectwidth);
    // What the threads tell each other, on cache lines of its own: the
    // waiting threads read it over and over, which must not slow down the
    // thread that takes the steps.
    struct Signals {
        alignas(64) std::atomic<std::size_t> published{0};  // chains ready to be applied
        std::atomic<bool> finished{false};                  // the round's last chain is published
        alignas(64) std::atomic<int> claimed{0};            // blocks of columns taken by a thread
        std::atomic<int> formed{0};                         // blocks of columns formed
        std::atomic<bool> abandoned{false};                 // a block failed (out of memory)
        alignas(64) std::atomic<std::int32_t> reached{1};  // eigenvalues found, for the progress
        char end = 0;
    } signals;
    auto share = [&] {
        return reductionshare + (1 - reductionshare) * (signals.reached.load(std::memory_order_relaxed) - 1) / n;
    };
    // Forms the blocks of columns that no thread has taken yet, then waits
    // until all are formed; false when one of them failed.
    auto form = [&] {
        std::vector<double> X;
        for (int k; (k = signals.claimed.fetch_add(1)) < blocks;) {
            if (!poll.going(share())) {
                signals.formed.fetch_add(1, std::memory_order_release);
                continue;
            }
            try {
                formcolumns(a, n, h.data(), w, 1 + k * static_cast<std::int32_t>(linkernels::reflectwidth), B, lb,
                            X, poll, share());
            } catch (...) {
                signals.abandoned.store(true);
                throw;
            }
            signals.formed.fetch_add(1, std::memory_order_release);
        }
        unsigned looks = 0;
        // The thread that looks at Stop may wait here a long while for the
        // others on a loaded machine: it goes on looking meanwhile (the
        // threads still forming leave off at their next look).
        while (signals.formed.load(std::memory_order_acquire) < blocks) {
            if (signals.abandoned.load() || !poll.going(share())) return false;
            parallelpause(looks);
        }
        return poll.going(share());
    };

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
    struct {
        std::int32_t l = 1, iter = 0;
        bool failed = false;
    } state;
    // Takes QL steps until all eigenvalues are found, the step limit is
    // reached, or the next step might not fit into the record.
    auto steps = [&] {
        // The thread's own copies of the state, kept in registers.
        std::int32_t l = state.l, iter = state.iter;
        linkernels::RowRotation* out = record.get();
        linkernels::RotationChain* chain = chains.get();
        std::size_t count = 0, nchains = 0;
        unsigned looked = 0;
        while (l <= n) {
            if (++looked % 256 == 0) {
                signals.reached.store(l, std::memory_order_relaxed);
                if (!poll.going(share())) break;
            }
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
                state.failed = true;
                break;
            }
            if (count + static_cast<std::size_t>(m - l) > capacity) break;
            ++iter;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            // A matrix with values that are not finite (or so large that
            // their differences overflow) never lets an eigenvalue split
            // off: it fails at once, as it would after the last step,
            // instead of taking 100000 steps of not-a-number.
            if (!std::isfinite(g) || !std::isfinite(d[m]) || !std::isfinite(e[l])) {
                iter = 100000;
                state.failed = true;
                break;
            }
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
                out[count++] = {i, c, s};
            }
            if (count > first) {
                chain[nchains++] = {first, m - 1, i + 1};
                if (nchains % linkernels::wavechains == 0)
                    signals.published.store(nchains, std::memory_order_release);
            }
            if (restarted) continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        }
        state.l = l;
        state.iter = iter;
        signals.published.store(nchains, std::memory_order_release);
        signals.finished.store(true, std::memory_order_release);
    };
    // Below about 128 rows waking the cores costs more than it saves.
    const bool together = n >= 128 && parallelthreads() > 1;
    // The columns are cut into pieces of about 64, which keep the rows of a
    // wave in the first-level cache. While the steps are taken, each piece
    // is turned by one thread only, through the chains published so far,
    // so that it stays in that thread's cache; after the last step any
    // thread turns any piece that is not in another's hands, so that the
    // thread that took the steps joins in.
    struct alignas(64) Piece {
        std::atomic<bool> busy{false};
        std::atomic<std::size_t> done{0};  // chains applied
        std::size_t k0 = 0, width = 0;
    };
    const std::size_t npieces = (vectors + 7) / 8;
    std::vector<Piece> pieces(npieces);
    for (std::size_t p = 0; p < npieces; ++p) {
        const std::size_t v0 = p * vectors / npieces, v1 = (p + 1) * vectors / npieces;
        pieces[p].k0 = 8 * v0;
        pieces[p].width = 8 * (v1 - v0);
    }
    // No more turners than pieces to own besides the one taking the steps:
    // a turner without pieces would only wait for the whole run.
    const int turners = together ? std::max(1, std::min(parallelthreads(), static_cast<int>(npieces) + 1)) : 1;
    // The turner of piece p while steps are taken: one of 1..turners - 1
    // (turner 0 takes the steps), each with a run of neighbouring pieces;
    // the pieces of a turner that has not started are anyone's.
    auto owner = [&](std::size_t p) {
        return turners == 1 ? 0 : 1 + static_cast<int>(p * static_cast<std::size_t>(turners - 1) / npieces);
    };
    std::unique_ptr<std::atomic<bool>[]> started(new std::atomic<bool>[static_cast<std::size_t>(turners)]);
    constexpr std::size_t turnchains = 8 * linkernels::wavechains;
    auto turn = [&](int k) {
        unsigned looks = 0;
        for (;;) {
            if (!poll.going(share())) return;
            const bool last = signals.finished.load(std::memory_order_acquire);
            const std::size_t ready = signals.published.load(std::memory_order_acquire);
            bool pending = false, worked = false;
            for (std::size_t p = 0; p < npieces; ++p) {
                Piece& piece = pieces[p];
                if (piece.done.load(std::memory_order_relaxed) >= ready) continue;
                pending = true;
                if (!last && owner(p) != k && started[owner(p)].load(std::memory_order_relaxed)) continue;
                if (piece.busy.exchange(true, std::memory_order_acquire)) continue;
                // The chains of a whole round take long on one piece: poll is
                // asked between runs of them (each element still meets every
                // rotation in its order).
                std::size_t from = piece.done.load(std::memory_order_relaxed);
                while (from < ready) {
                    const std::size_t upto = std::min(ready, from + turnchains);
                    linkernels::rotateqlwave(B, lb, record.get(), chains.get() + from, upto - from, piece.k0,
                                             piece.width);
                    from = upto;
                    worked = true;
                    if (!poll.going(share())) break;
                }
                piece.done.store(from, std::memory_order_relaxed);
                piece.busy.store(false, std::memory_order_release);
            }
            if (!pending && last) return;
            if (worked)
                looks = 0;
            else
                parallelpause(looks);
        }
    };
    // The first round forms the transformation besides: every thread
    // first helps to form it, the one that takes the steps once they are
    // taken. The steps are handed out first, so no thread waits for steps
    // that no thread takes, nor for blocks of columns that no thread forms.
    for (bool first = true; first || (state.l <= n && !state.failed && !poll.abandoned()); first = false) {
        signals.published.store(0);
        signals.finished.store(false);
        for (Piece& piece : pieces) piece.done.store(0);
        for (int k = 0; k < turners; ++k) started[k].store(false);
        auto part = [&](int k) {
            started[k].store(true);
            if (k == 0) steps();
            if (form()) turn(k);
        };
        if (together)
            parallelfor(turners, part);
        else
            part(0);
    }
    iter = state.iter;
    if (poll.abandoned()) return false;
    if (state.failed && !quiet) nlmessage("Eigenanalysis did not converge");
    return !state.failed;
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

void eigensym(TarrayDD& a, std::int32_t n, TarrayD& d, TarrayDD& v, std::int32_t& iter, bool quiet,
              const NlProgress& progress) {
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
    // The reflections' vectors are written step by step before they are
    // read (those of a step that reflected nothing are never read), so
    // their store is not cleared beforehand: clearing it would touch
    // megabytes of fresh memory in one go, without a look at Stop.
    const std::unique_ptr<double[]> w(new double[packedrow(n + 1) + 1]);
    StopPoll poll(progress);
    if (householderreduce(a, n, d.data(), e.data(), w.get(), poll))
        diagonalise(a, n, d.data(), e.data(), w.get(), iter, quiet, poll);
    if (poll.abandoned()) {
        poll.rethrow();
        iter = -1;
        return;
    }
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
    // A sweep of a large matrix takes long: progress is also told, between
    // two rows, when the rows since it was last told may have rotated some
    // millions of elements.
    constexpr double rowsbetween = 4e6;
    double rotated = 0;
    // The elements a sweep visits, so that the share told moves within it.
    const double persweep = static_cast<double>(n - 1) * n * n;
    for (std::int32_t sweep = 1; sweep <= 50; ++sweep) {
        if (progress && sweep % 5 == 0 && !progress(sweep / 50.0)) return;
        double sm = 0;
        for (std::int32_t p = 1; p < n; ++p)
            for (std::int32_t q = p + 1; q <= n; ++q) sm += std::fabs(at(p, q));
        if (sm == 0) return;
        const double tresh = sweep < 4 ? 0.2 * sm / nn : 0.0;
        double swept = 0;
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
            rotated += 2.0 * (n - p) * n;
            swept += 2.0 * (n - p) * n;
            if (progress && rotated >= rowsbetween) {
                rotated = 0;
                if (!progress((sweep - 1 + std::min(1.0, swept / persweep)) / 50.0)) return;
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
