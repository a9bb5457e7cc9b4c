#include "svd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "eigen.h"
#include "linkernels.h"
#include "parallel.h"

namespace stelk {

namespace {

using linkernels::axpy;
using linkernels::rotate;

// The decomposition proper. The reductions are written so that every inner
// loop runs along a row of the row-major matrices (the sums are formed in the
// same order as column by column); the QR sweeps rotate columns, so they work
// on column-contiguous copies (see step 4).
bool decompose(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
               const NlProgress& progress, bool quiet) {
    if (n < 1) return true;
    const std::size_t m1 = static_cast<std::size_t>(std::max(m, 0)) + 1, n1 = static_cast<std::size_t>(n) + 1;
    if (a.length() < m1) throw TarrayBoundsError(m1 - 1, a.length());
    if (a.rowlength() < n1) throw TarrayBoundsError(n1 - 1, a.rowlength());
    if (w.length() < n1) throw TarrayBoundsError(n1 - 1, w.length());
    if (v.length() < n1) throw TarrayBoundsError(n1 - 1, v.length());
    if (v.rowlength() < n1) throw TarrayBoundsError(n1 - 1, v.rowlength());

    const std::size_t la = a.rowlength(), lv = v.rowlength();
    double* A = a.data();
    double* V = v.data();
    double* W = w.data();
    auto arow = [&](std::int32_t i) { return A + static_cast<std::size_t>(i) * la; };
    auto vrow = [&](std::int32_t i) { return V + static_cast<std::size_t>(i) * lv; };
    std::vector<double> rv1(n1), sv(n1), fv(n1);
    // Progress points: n in each of the first three phases, n in the last.
    const double total = 4.0 * n;
    double done = 0;
    auto tick = [&]() {
        if (!progress) return true;
        return progress(done++ / total);
    };
    auto cancelled = [&]() {
        err = 1;
        return false;
    };

    // 1. Householder bidiagonalisation. The left reflection of column i and
    // the right reflection of row i are applied in one pass over the rows:
    // each row gets its left update and then, once row i has its own, its
    // right update, while it is in the cache. In the same pass the sums of
    // step i + 1's left reflection are gathered from the rows, unscaled:
    // with y the next column, scale = sum |y_k|, s = (sum y_k^2) / scale^2
    // and, for each column j right of it, sum_k u_k a[k][j] =
    // (sum_k y_k a[k][j]) / scale - g a[l][j] (u being y / scale with its
    // first entry less g). Each step then reads and writes the rows once
    // instead of reading them a second time for these sums; the sums
    // reassociate, so the results agree with summing the scaled column to
    // rounding. Where the scale is extreme (y^2 might overflow or lose
    // digits below the smallest normal number) or not a number, or a sum
    // y a[k][j] overflowed (a column of huge entries beside it), the step
    // sums the scaled column itself.
    //
    // The pass is cut into fixed blocks of rows, each gathering sums of its
    // own, which are added in the order of the blocks: the numbers do not
    // depend on how many cores share the blocks. On several cores each
    // keeps to its own blocks, which stay in its cache from step to step,
    // and whichever finishes a step's last block takes the next step's
    // reflections; a core that finds its blocks done takes another's.
    double g = 0, scale = 0, anorm = 0;
    std::int32_t l = 1;
    bool gathered = false;  // colsums and zsum hold column i's unscaled sums
    double colsums[2] = {0, 0};
    std::vector<double> zsum(n1);
    constexpr std::int32_t kRows = 128;
    const int rowblocks = std::max((m + kRows - 1) / kRows, 1);
    // Each block's sums: |y|, y^2, then y a[k][j] for j = 1..n.
    const std::size_t lsum = n1 + 2;
    std::vector<double> blocksums(static_cast<std::size_t>(rowblocks) * lsum);
    // The pass of the present step.
    struct {
        double leftScale = 0;
        bool divide = false, right = false, gather = false;
        const double* fvl = nullptr;
        std::size_t len = 0;
        std::int32_t first = 1;  // its first row
    } pass;
    // Rows r0..r1 of the pass (row 0: the first gathering pass, which only
    // gathers the sums of column 1).
    auto passrows = [&](std::int32_t i, int b) {
        const std::int32_t r0 = std::max(pass.first, 1 + b * kRows), r1 = std::min(m, (b + 1) * kRows);
        double* sums = blocksums.data() + static_cast<std::size_t>(b) * lsum;
        std::fill(sums, sums + lsum, 0.0);
        if (r0 > r1) return;
        const auto rows = static_cast<std::size_t>(r1 - r0 + 1);
        if (i == 0) {
            linkernels::bidiagrows(arow(r0), la, rows, static_cast<std::size_t>(n), 0, false, nullptr, nullptr, nullptr,
                                   sums + 2 + 2, sums);
            return;
        }
        const double* ai = arow(i);
        linkernels::bidiagrows(arow(r0) + i, la, rows, pass.len, pass.leftScale, pass.divide, pass.fvl,
                               pass.right ? ai + l : nullptr, pass.right ? rv1.data() + l : nullptr,
                               pass.gather ? sums + 2 + l + 1 : nullptr, sums);
    };
    // The sums of column c, gathered by the pass of step c - 1 (of the
    // gathering pass for c = 1), added up over that pass's blocks.
    auto addsums = [&](std::int32_t c) {
        colsums[0] = colsums[1] = 0;
        std::fill(zsum.begin() + c, zsum.end(), 0.0);
        for (int b = (c - 1) / kRows; b < rowblocks; ++b) {
            const double* sums = blocksums.data() + static_cast<std::size_t>(b) * lsum;
            colsums[0] += sums[0];
            colsums[1] += sums[1];
            for (std::int32_t j = c + 1; j <= n; ++j) zsum[j] += sums[2 + j];
        }
        gathered = true;
    };
    // Step i up to its pass: the left reflection of column i (row i
    // updated), the right reflection of row i; sets up the pass.
    auto stepbegin = [&](std::int32_t i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0;
        double s = 0;
        scale = 0;
        const auto len = static_cast<std::size_t>(std::max(n - l + 1, 0));
        bool left = false;    // rows i..m get a[k][l..n] += fv a[k][i]
        bool divide = false;  // column i is not yet divided by scale below row i
        if (i <= m) {
            const double sum = colsums[0];
            const auto finite = [&] {
                for (std::int32_t j = l; j <= n; ++j)
                    if (!std::isfinite(zsum[j])) return false;
                return true;
            };
            if (gathered && sum >= 0x1p-300 && sum <= 0x1p300 && finite()) {
                scale = sum;
                s = colsums[1] / (scale * scale);
                const double f = arow(i)[i] / scale;
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const double h = f * g - s;
                arow(i)[i] = f - g;
                const double* ai = arow(i);
                double* fvp = fv.data();
                for (std::int32_t j = l; j <= n; ++j) fvp[j] = (zsum[j] / scale - g * ai[j]) / h;
                left = l <= n;
                divide = true;
            } else if (!gathered || sum != 0) {
                for (std::int32_t k = i; k <= m; ++k) scale += std::fabs(arow(k)[i]);
                if (scale != 0) {
                    for (std::int32_t k = i; k <= m; ++k) {
                        double& x = arow(k)[i];
                        x /= scale;
                        s += x * x;
                    }
                    double f = arow(i)[i];
                    g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                    const double h = f * g - s;
                    arow(i)[i] = f - g;
                    if (l <= n) {
                        // s_j = sum_k a[k][i] a[k][j], then a[k][j] += (s_j/h) a[k][i].
                        std::fill(sv.begin() + l, sv.end(), 0.0);
                        double* svp = sv.data();
                        for (std::int32_t k = i; k <= m; ++k) axpy(arow(k)[i], arow(k) + l, svp + l, len);
                        double* fvp = fv.data();
                        for (std::int32_t j = l; j <= n; ++j) fvp[j] = svp[j] / h;
                        left = true;
                    }
                }
            }
        }
        gathered = false;
        pass.leftScale = scale;
        pass.fvl = left ? fv.data() + l : nullptr;
        pass.divide = divide;
        pass.len = len;
        pass.first = i + 1;
        if (i <= m)
            linkernels::bidiagrows(arow(i) + i, la, 1, len, scale, false, pass.fvl, nullptr, nullptr, nullptr, nullptr);
        W[i] = scale * g;
        g = 0;
        s = 0;
        scale = 0;
        pass.right = false;  // rows l..m get a[j][l..n] += (a[j] . a[i]) rv1
        if (i <= m && i != n) {
            double* ai = arow(i);
            for (std::int32_t k = l; k <= n; ++k) scale += std::fabs(ai[k]);
            if (scale != 0) {
                for (std::int32_t k = l; k <= n; ++k) {
                    ai[k] /= scale;
                    s += ai[k] * ai[k];
                }
                double f = ai[l];
                g = f >= 0 ? -std::sqrt(s) : std::sqrt(s);
                const double h = f * g - s;
                ai[l] = f - g;
                for (std::int32_t k = l; k <= n; ++k) rv1[k] = ai[k] / h;
                pass.right = true;
            }
        }
        // The next step's sums are gathered when it has a left reflection.
        pass.gather = l <= std::min(m, n);
    };
    // Step i after its pass.
    auto stepend = [&](std::int32_t i) {
        if (pass.right) {
            double* ai = arow(i);
            for (std::int32_t k = l; k <= n; ++k) ai[k] *= scale;
        }
        anorm = std::max(anorm, std::fabs(W[i]) + std::fabs(rv1[i]));
        if (pass.gather) addsums(l);
    };
    // The blocks of the pass of step i (of the gathering pass for i = 0).
    auto activeblocks = [&](std::int32_t i) {
        if (i == 0) return m >= 1 && n >= 1 ? rowblocks : 0;
        return i < m ? rowblocks - i / kRows : 0;
    };
    auto firstblock = [&](std::int32_t i) { return i == 0 ? 0 : i / kRows; };

    const bool inparallel = parallelthreads() > 1 && static_cast<double>(m) * n * n >= 4e6 && rowblocks > 1;
    if (!inparallel) {
        pass.first = 1;
        for (int b = 0; b < activeblocks(0); ++b) passrows(0, b);
        if (activeblocks(0) > 0) addsums(1);
        for (std::int32_t i = 1; i <= n; ++i) {
            if (!tick()) return cancelled();
            stepbegin(i);
            for (int b = firstblock(i); b < firstblock(i) + activeblocks(i); ++b) passrows(i, b);
            stepend(i);
        }
    } else {
        const int workers = std::min(parallelthreads(), rowblocks);
        // claimedby[b]: the last step whose pass block b was taken for.
        std::unique_ptr<std::atomic<std::int32_t>[]> claimed(new std::atomic<std::int32_t>[rowblocks]);
        for (int b = 0; b < rowblocks; ++b) claimed[b].store(-1);
        struct alignas(64) Progress {
            std::atomic<std::int32_t> step{0};   // the step whose pass is open; n + 1 when all are done
            alignas(64) std::atomic<int> left{0};  // blocks of that pass not finished yet
            alignas(64) std::atomic<bool> stop{false};
        } state;
        // After the last block of step i's pass: the rest of step i, then
        // the next steps up to the next one with a pass, which is opened.
        auto advance = [&](std::int32_t i) {
            if (i == 0)
                addsums(1);
            else
                stepend(i);
            std::int32_t next = i + 1;
            for (; next <= n; ++next) {
                stepbegin(next);
                if (activeblocks(next) > 0) break;
                stepend(next);
            }
            if (next <= n) state.left.store(activeblocks(next));
            state.step.store(next, std::memory_order_release);
        };
        const std::thread::id caller = std::this_thread::get_id();
        std::int32_t ticked = 0;  // steps reported by the calling thread
        pass.first = 1;
        state.left.store(activeblocks(0));
        std::unique_ptr<std::atomic<bool>[]> started(new std::atomic<bool>[workers]);
        for (int k = 0; k < workers; ++k) started[k].store(false);
        auto worker = [&](int k) {
            started[k].store(true);
            const bool reports = std::this_thread::get_id() == caller;
            for (;;) {
                const std::int32_t i = state.step.load(std::memory_order_acquire);
                if (i > n || state.stop.load()) return;
                // A stop thrown from the progress report ends the other
                // threads' work too, not just this thread's.
                if (reports) {
                    try {
                        for (; ticked < i; ++ticked)
                            if (!tick()) {
                                state.stop.store(true);
                                return;
                            }
                    } catch (...) {
                        state.stop.store(true);
                        throw;
                    }
                }
                // Its own blocks, and those of a thread that has not started
                // (all of them when the loop runs on one thread); when they
                // are done and another's has not been taken for a while (its
                // thread is late or busy elsewhere), that one.
                const int b0 = firstblock(i), b1 = b0 + activeblocks(i);
                auto claim = [&](bool any) {
                    for (int b = b0; b < b1; ++b) {
                        const int owner = b % workers;
                        if (!any && owner != k && started[owner].load(std::memory_order_relaxed)) continue;
                        std::int32_t seen = claimed[b].load(std::memory_order_relaxed);
                        if (seen < i && claimed[b].compare_exchange_strong(seen, i)) return b;
                    }
                    return -1;
                };
                int taken = claim(false);
                if (taken < 0) {
                    unsigned looks = 0;
                    while (state.step.load(std::memory_order_acquire) == i && !state.stop.load()) {
                        parallelpause(looks);
                        if (looks >= 1024 && (taken = claim(true)) >= 0) break;
                    }
                    if (taken < 0) continue;
                }
                try {
                    passrows(i, taken);
                    if (state.left.fetch_sub(1, std::memory_order_acq_rel) == 1) advance(i);
                } catch (...) {
                    state.stop.store(true);
                    throw;
                }
            }
        };
        parallelfor(workers, worker);
        if (state.stop.load()) return cancelled();
        // The steps the calling thread did not see start.
        for (; ticked < n; ++ticked)
            if (!tick()) return cancelled();
    }

    // 2. Accumulation of the right-hand transformations.
    for (std::int32_t i = n; i >= 1; --i) {
        if (!tick()) return cancelled();
        double* vi = vrow(i);
        if (i < n) {
            if (g != 0) {
                const double* ai = arow(i);
                for (std::int32_t j = l; j <= n; ++j) vrow(j)[i] = (ai[j] / ai[l]) / g;
                const auto len = static_cast<std::size_t>(n - l + 1);
                std::fill(sv.begin() + l, sv.end(), 0.0);
                double* svp = sv.data();
                for (std::int32_t k = l; k <= n; ++k) axpy(ai[k], vrow(k) + l, svp + l, len);
                for (std::int32_t k = l; k <= n; ++k) axpy(vrow(k)[i], svp + l, vrow(k) + l, len);
            }
            for (std::int32_t j = l; j <= n; ++j) {
                vi[j] = 0;
                vrow(j)[i] = 0;
            }
        }
        vi[i] = 1;
        g = rv1[i];
        l = i;
    }

    // 3. Accumulation of the left-hand transformations, and 4.
    // diagonalisation of the bidiagonal form, side by side.
    //
    // U = H_1 ... H_k [I; 0] (k = min(m, n)) is formed in a store of its own,
    // a block of up to kBlock reflections at a time from the last one on.
    // Reflection i, H_i = I - t_i v_i v_i^T with v_i = column i of a from row
    // i on divided by a[i][i] and t_i = -a[i][i] / w[i] (between 1 and 2),
    // acts on rows i..m (v_i and t_i keep the size of the numbers whatever
    // the size of the matrix's entries); a block's
    // reflections H_i0 ... H_i1 = I - V T V^T (V the reflection vectors, T
    // upper triangular) are applied at once by two matrix products: on a
    // column j < i of the identity a reflection i does nothing, so every
    // column of U can take whole blocks. The sums are formed in another order
    // than one reflection after the other, so the results agree with that to
    // rounding. The columns of U do not depend on each other: blocks of them
    // are formed on all cores.
    //
    // The QR sweeps rotate pairs of columns. Those of V are rotated in a
    // transposed copy, vt[j] being column j (contiguous); those of U (m x n,
    // m often much larger than n) are collected in an n x n matrix P, pt[j]
    // being its column j, and U is multiplied by P once at the end: each
    // rotation then costs n instead of m operations. The sweeps need neither
    // U nor its reflections, so the calling thread (the only one that may
    // report progress) takes them while the other cores form U.
    constexpr std::int32_t kBlock = 32;
    const std::int32_t nu = std::min(m, n);
    struct Block {
        std::int32_t i0, i1;
        std::size_t rows, nb;
        std::vector<double> t, pivot;  // t_i and a[i][i] of the block's reflections
        std::vector<double> tmat;      // T (nb x nb), once prepared
        const double* V = nullptr;     // V (rows x nb, rows la apart), once prepared
    };
    std::vector<Block> blocks;
    for (std::int32_t i1 = nu; i1 >= 1; i1 -= kBlock) {
        Block bl;
        bl.i0 = std::max(1, i1 - kBlock + 1);
        bl.i1 = i1;
        bl.rows = static_cast<std::size_t>(m - bl.i0 + 1);
        bl.nb = static_cast<std::size_t>(i1 - bl.i0 + 1);
        // A reflection that the bidiagonalisation skipped (w[i] = 0) gets
        // t = 0 and with it a zero row and column of T.
        for (std::int32_t i = bl.i0; i <= i1; ++i) {
            bl.t.push_back(W[i] != 0 ? -arow(i)[i] / W[i] : 0.0);
            bl.pivot.push_back(W[i] != 0 ? arow(i)[i] : 1.0);
        }
        blocks.push_back(std::move(bl));
    }
    const int nblocks = static_cast<int>(blocks.size());
    auto prepare = [&](Block& bl) {
        const std::size_t rows = bl.rows, nb = bl.nb;
        // V takes the place of the block's columns in a, from row i0 on:
        // nothing reads them there any more (the right-hand transformations
        // are formed, and a receives U at the end), and no store of their
        // size has to be made and cleared.
        for (std::size_t k = 0; k < rows; ++k) {
            double* ak = arow(bl.i0 + static_cast<std::int32_t>(k)) + bl.i0;
            for (std::size_t b = 0; b < nb; ++b) ak[b] = b <= k ? ak[b] / bl.pivot[b] : 0.0;
        }
        bl.V = arow(bl.i0) + bl.i0;
        std::vector<double> gram(nb * nb);
        linkernels::gemm(nb, nb, rows, bl.V, 1, la, bl.V, la, gram.data(), nb, false);
        bl.tmat.assign(nb * nb, 0.0);
        for (std::size_t b = 0; b < nb; ++b) {
            const double t = bl.t[b];
            bl.tmat[b * nb + b] = t;
            for (std::size_t r = 0; r < b; ++r) {
                double sum = 0;
                for (std::size_t c = r; c < b; ++c) sum += bl.tmat[r * nb + c] * gram[c * nb + b];
                bl.tmat[r * nb + b] = -t * sum;
            }
        }
    };
    // Small decompositions stay on the calling thread: waking the cores
    // costs more than they save.
    const bool together = parallelthreads() > 1 && static_cast<double>(m) * n * n >= 2e6;
    // A block of reflections is prepared (V packed, T formed) by the first
    // thread that needs it; the others wait for it. 0 free, 1 taken, 2 ready.
    std::unique_ptr<std::atomic<int>[]> prepared(new std::atomic<int>[blocks.size()]);
    for (int b = 0; b < nblocks; ++b) prepared[b].store(0);
    std::atomic<bool> stop{false};  // cancelled, or a thread failed
    auto ready = [&](int b) {
        int expected = 0;
        if (prepared[b].compare_exchange_strong(expected, 1)) {
            try {
                prepare(blocks[b]);
            } catch (...) {
                stop.store(true);
                throw;
            }
            prepared[b].store(2, std::memory_order_release);
            return true;
        }
        unsigned looks = 0;
        while (prepared[b].load(std::memory_order_acquire) != 2) {
            if (stop.load()) return false;
            parallelpause(looks);
        }
        return true;
    };
    // U's store: rows on cache lines, so that the cores forming neighbouring
    // blocks of columns never write to one cache line. Each block of columns
    // starts its part as the identity.
    const std::size_t nn = static_cast<std::size_t>(n);
    const std::size_t lu = (nn + 7) / 8 * 8;
    std::unique_ptr<double[]> ustore(new double[static_cast<std::size_t>(std::max(m, 1)) * lu + 8]);
    double* U = ustore.get();
    while (reinterpret_cast<std::uintptr_t>(U) % 64 != 0) ++U;
    // One block of columns on one core; on several, blocks of 16 or more.
    const std::size_t width =
        together ? std::max<std::size_t>(16, (nn / (2 * static_cast<std::size_t>(parallelthreads())) + 15) / 16 * 16) : nn;
    const int chunks = static_cast<int>((nn + width - 1) / width);
    auto formchunk = [&](int c) {
        const std::size_t c0 = static_cast<std::size_t>(c) * width, c1 = std::min(c0 + width, nn);
        for (std::size_t r = 0; r < static_cast<std::size_t>(m); ++r)
            for (std::size_t j = c0; j < c1; ++j) U[r * lu + j] = r == j && r < static_cast<std::size_t>(nu) ? 1.0 : 0.0;
        std::vector<double> ymat, zmat;
        for (int b = 0; b < nblocks; ++b) {
            const Block& bl = blocks[b];
            // Columns j (0-based) >= i0 - 1 meet the block's reflections.
            const std::size_t cs = std::max(c0, static_cast<std::size_t>(bl.i0 - 1));
            if (cs >= c1) continue;
            if (stop.load(std::memory_order_relaxed) || !ready(b)) return;
            const std::size_t nc = c1 - cs, nb = bl.nb;
            double* cblock = U + static_cast<std::size_t>(bl.i0 - 1) * lu + cs;
            ymat.assign(nb * nc, 0.0);
            zmat.assign(nb * nc, 0.0);
            linkernels::gemm(nb, nc, bl.rows, bl.V, 1, la, cblock, lu, ymat.data(), nc, false);
            linkernels::gemm(nb, nc, nb, bl.tmat.data(), nb, 1, ymat.data(), nc, zmat.data(), nc, false);
            for (double& z : zmat) z = -z;
            linkernels::gemm(bl.rows, nc, nb, bl.V, la, 1, zmat.data(), nc, cblock, lu, true);
        }
    };

    std::vector<double> pt(nn * n1, 0.0), vt(nn * n1);
    auto ucol = [&](std::int32_t j) { return pt.data() + static_cast<std::size_t>(j) * nn; };
    auto vcol = [&](std::int32_t j) { return vt.data() + static_cast<std::size_t>(j) * nn; };
    for (std::int32_t j = 1; j <= n; ++j) ucol(j)[j - 1] = 1.0;
    for (std::int32_t r = 1; r <= n; ++r) {
        const double* vr = vrow(r);
        for (std::int32_t j = 1; j <= n; ++j) vcol(j)[r - 1] = vr[j];
    }
    auto copyBack = [&]() {
        // a <- U P, a block of rows at a time: row r of the result is
        // sum_k U[r][k] (row k of P).
        std::vector<double> prow(nn * nn);
        for (std::int32_t k = 1; k <= n; ++k)
            for (std::int32_t j = 1; j <= n; ++j) prow[(k - 1) * nn + (j - 1)] = ucol(j)[k - 1];
        constexpr std::int32_t kRows = 64;
        const int rowblocks = (m + kRows - 1) / kRows;
        auto rowblock = [&](int b) {
            const std::int32_t r0 = 1 + b * kRows;
            const auto rows = static_cast<std::size_t>(std::min(kRows, m - r0 + 1));
            linkernels::gemm(rows, nn, nn, U + static_cast<std::size_t>(r0 - 1) * lu, lu, 1, prow.data(), nn,
                             arow(r0) + 1, la, false);
        };
        if (together)
            parallelfor(rowblocks, rowblock);
        else
            for (int b = 0; b < rowblocks; ++b) rowblock(b);
        for (std::int32_t r = 1; r <= n; ++r) {
            double* vr = vrow(r);
            for (std::int32_t j = 1; j <= n; ++j) vr[j] = vcol(j)[r - 1];
        }
    };

    // The sweeps: 0 when done, 1 after 99 steps on one value, 2 when cancelled.
    done += nu;  // the progress points of forming U
    auto sweeps = [&]() -> int {
        for (std::int32_t k = n; k >= 1; --k) {
            if (!tick()) return 2;
            for (std::int32_t its = 1;; ++its) {
                bool flag = true;
                std::int32_t nm = 0;
                for (l = k; l >= 1; --l) {
                    nm = l - 1;
                    // rv1[1] is always 0, so the search ends at l = 1 (tested
                    // directly so that not-a-number data cannot carry it below).
                    if (l == 1 || std::fabs(rv1[l]) + anorm == anorm) {
                        flag = false;
                        break;
                    }
                    if (std::fabs(W[nm]) + anorm == anorm) break;
                }
                if (flag) {
                    double c = 0, s = 1;
                    for (std::int32_t i = l; i <= k; ++i) {
                        const double f = s * rv1[i];
                        rv1[i] = c * rv1[i];
                        if (std::fabs(f) + anorm == anorm) break;
                        g = W[i];
                        double h = pythagsum(f, g);
                        W[i] = h;
                        h = 1.0 / h;
                        c = g * h;
                        s = -f * h;
                        rotate(ucol(nm), ucol(i), nn, c, s);
                    }
                }
                double z = W[k];
                if (l == k) {
                    if (z < 0) {
                        W[k] = -z;
                        double* vk = vcol(k);
                        for (std::size_t j = 0; j < nn; ++j) vk[j] = -vk[j];
                    }
                    break;
                }
                if (its == 100) return 1;
                double x = W[l];
                nm = k - 1;
                double y = W[nm];
                g = rv1[nm];
                double h = rv1[k];
                double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
                g = pythagsum(f, 1.0);
                f = ((x - z) * (x + z) + h * ((y / (f + (f >= 0 ? std::fabs(g) : -std::fabs(g)))) - h)) / x;
                double c = 1, s = 1;
                for (std::int32_t j = l; j <= nm; ++j) {
                    const std::int32_t i = j + 1;
                    g = rv1[i];
                    y = W[i];
                    h = s * g;
                    g = c * g;
                    z = pythagsum(f, h);
                    rv1[j] = z;
                    c = f / z;
                    s = h / z;
                    f = x * c + g * s;
                    g = g * c - x * s;
                    h = y * s;
                    y *= c;
                    rotate(vcol(j), vcol(i), nn, c, s);
                    z = pythagsum(f, h);
                    W[j] = z;
                    if (z != 0) {
                        z = 1.0 / z;
                        c = f * z;
                        s = h * z;
                    }
                    f = c * g + s * y;
                    x = c * y - s * g;
                    rotate(ucol(j), ucol(i), nn, c, s);
                }
                rv1[l] = 0;
                rv1[k] = f;
                W[k] = x;
            }
        }
        return 0;
    };
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> swept{false};
    std::atomic<int> nextblock{0}, nextchunk{0};
    int outcome = 0;
    // Every thread first prepares blocks of reflections that no thread has
    // taken, then forms blocks of columns, those with the most reflections
    // (on the right) first.
    auto part = [&](int) {
        if (std::this_thread::get_id() == caller && !swept.exchange(true)) {
            try {
                outcome = sweeps();
            } catch (...) {
                stop.store(true);  // the others leave their blocks too
                throw;
            }
            if (outcome == 2) stop.store(true);
        }
        for (int b; (b = nextblock.fetch_add(1)) < nblocks;)
            if (!ready(b)) return;
        for (int c; (c = nextchunk.fetch_add(1)) < chunks;) formchunk(chunks - 1 - c);
    };
    if (together)
        parallelfor(parallelthreads(), part);
    else
        part(0);
    // The calling thread may have found every part taken.
    if (!swept.exchange(true)) outcome = sweeps();
    if (outcome == 2) return cancelled();
    copyBack();
    if (outcome == 1) {
        err = 1;
        if (!quiet) nlmessage("SVD did not converge");
        return false;
    }
    return true;
}

// Matrices with at least twice as many rows as columns: A = Q R first (Q a
// product of Householder reflections, R upper triangular n x n), then the
// decomposition above of R = U_R W V^T, and U = Q U_R (Q's first n columns).
// A reflection needs a pass over its rows whichever reduction it serves, but
// the QR reflections of a block of columns reach the columns right of it
// together, as matrix products (H_j0 ... H_j1 = I - Y T Y^T, Y the block's
// reflection vectors, T upper triangular), while the bidiagonalisation of a
// tall matrix passes over all its rows for every column, one vector at a
// time; the bidiagonalisation then runs on the small R. Q is formed in place
// of its reflections, from the last block to the first (column j of H_b ...
// H_k [I; 0] is zero above row j0 of block b, where the earlier blocks keep
// their reflections), and multiplied by U_R a block of rows at a time, so
// that no store of the matrix's size is made. The sums are formed in another
// order than the direct reduction's, so the results agree with it to
// rounding (the singular values to a few units of rounding relative to the
// largest, each vector to that over its gap to the nearest other singular
// value); zero singular values and values that are not finite are met as
// the direct reduction meets them, in R.
bool tallenough(std::int32_t m, std::int32_t n) { return n >= 1 && m >= 2 * static_cast<std::int64_t>(n); }

// The tall matrix being reduced: element (i, j), 0-based, at M[i ld + j];
// tau[j] the factor of reflection j.
struct TallMatrix {
    double* M;
    std::size_t ld, rows, cols;
    double* tau;
    double* at(std::size_t i, std::size_t j) const { return M + i * ld + j; }
};

// A block of reflections, of columns j0..j0 + jb - 1: H_j0 ... H_j0+jb-1 =
// I - Y T Y^T. Y's first jb rows (unit lower triangular) are kept apart;
// its rows below them are the reflections' columns in the matrix.
struct ReflectionBlock {
    std::size_t j0 = 0, jb = 0;
    std::vector<double> ytop;  // jb x jb
    std::vector<double> t;     // T, jb x jb, upper triangular
};

// G (+)= Y^T C for Y (rows x jb) and C (rows x nc), both rows ld apart: the
// sum over the rows taken 64 rows at a time, so that the rows of C being
// summed stay in the cache for all of Y's columns.
void transposedproduct(std::size_t jb, std::size_t nc, std::size_t rows, const double* y, const double* c,
                       std::size_t ld, double* g, bool accumulate) {
    constexpr std::size_t kRows = 64;
    for (std::size_t r0 = 0; r0 < rows; r0 += kRows)
        linkernels::gemm(jb, nc, std::min(kRows, rows - r0), y + r0 * ld, 1, ld, c + r0 * ld, ld, g, nc,
                         accumulate || r0 > 0);
}

ReflectionBlock makeblock(const TallMatrix& q, std::size_t j0, std::size_t jb) {
    ReflectionBlock p;
    p.j0 = j0;
    p.jb = jb;
    const std::size_t j1 = j0 + jb;
    p.ytop.assign(jb * jb, 0.0);
    for (std::size_t r = 0; r < jb; ++r)
        for (std::size_t c = 0; c <= r; ++c) p.ytop[r * jb + c] = c == r ? 1.0 : *q.at(j0 + r, j0 + c);
    // T's column k is tau_k (-T (Y^T u_k), 1) over its first k + 1 rows.
    std::vector<double> gram(jb * jb);
    linkernels::gemm(jb, jb, jb, p.ytop.data(), 1, jb, p.ytop.data(), jb, gram.data(), jb, false);
    transposedproduct(jb, jb, q.rows - j1, q.at(j1, j0), q.at(j1, j0), q.ld, gram.data(), true);
    p.t.assign(jb * jb, 0.0);
    for (std::size_t k = 0; k < jb; ++k) {
        const double tk = q.tau[j0 + k];
        p.t[k * jb + k] = tk;
        for (std::size_t r = 0; r < k; ++r) {
            double sum = 0;
            for (std::size_t c = r; c < k; ++c) sum += p.t[r * jb + c] * gram[c * jb + k];
            p.t[r * jb + k] = -tk * sum;
        }
    }
    return p;
}

// Columns c0..c1 - 1 of the rows from the block's first on: C <- C + Y Z
// with Z = -T^T Y^T C (transposed: the block's Q^T) or -T Y^T C (its Q).
// With topzero, the block's first jb rows of C are taken as zero and
// overwritten.
void applyblock(const TallMatrix& q, const ReflectionBlock& p, std::size_t c0, std::size_t c1, bool transposed,
                bool topzero) {
    const std::size_t nc = c1 - c0, jb = p.jb, j1 = p.j0 + jb, below = q.rows - j1, ld = q.ld;
    const double* ybot = q.at(j1, p.j0);
    double* ctop = q.at(p.j0, c0);
    double* cbot = q.at(j1, c0);
    std::vector<double> yc(jb * nc), z(jb * nc), tneg(jb * jb);
    if (!topzero) linkernels::gemm(jb, nc, jb, p.ytop.data(), 1, jb, ctop, ld, yc.data(), nc, false);
    transposedproduct(jb, nc, below, ybot, cbot, ld, yc.data(), !topzero);
    for (std::size_t k = 0; k < jb * jb; ++k) tneg[k] = -p.t[k];
    linkernels::gemm(jb, nc, jb, tneg.data(), transposed ? 1 : jb, transposed ? jb : 1, yc.data(), nc, z.data(), nc,
                     false);
    linkernels::gemm(jb, nc, jb, p.ytop.data(), jb, 1, z.data(), nc, ctop, ld, !topzero);
    linkernels::gemm(below, nc, jb, ybot, ld, 1, z.data(), nc, cbot, ld, true);
}

// Householder QR of the columns j0..j0 + jb - 1 from row j0 on, each
// reflection applied to the columns right of it up to the last of these.
// Reflection j is H = I - tau u u^T with u = (1, x[1..] / (alpha - beta)),
// mapping x = column j from row j on to (beta, 0, ..., 0), |beta| = |x| and
// beta of the sign opposite to alpha = x[0]; tau = 0 (no reflection) when
// x[1..] is zero. Wide ranges are split in two, the left half's block of
// reflections reaching the right half by matrix products, so that only
// narrow ranges are reduced a column at a time.
void qrcolumns(const TallMatrix& q, std::size_t j0, std::size_t jb) {
    constexpr std::size_t kNarrow = 8;
    if (jb > kNarrow) {
        const std::size_t half = jb / 2;
        qrcolumns(q, j0, half);
        applyblock(q, makeblock(q, j0, half), j0 + half, j0 + jb, true, false);
        qrcolumns(q, j0 + half, jb - half);
        return;
    }
    const std::size_t rows = q.rows, j1 = j0 + jb;
    double w[kNarrow];
    for (std::size_t j = j0; j < j1; ++j) {
        // The column's length from its unscaled squares where they can
        // neither overflow nor lose digits below the smallest normal number,
        // else through its largest entry.
        double big = 0, squares = 0;
        bool nan = false;
        for (std::size_t i = j + 1; i < rows; ++i) {
            const double x = *q.at(i, j), ax = std::fabs(x);
            big = ax > big ? ax : big;
            squares += x * x;
            nan = nan || x != x;
        }
        const double alpha = *q.at(j, j);
        if (big == 0 && !nan) {
            q.tau[j] = 0;
            continue;
        }
        double length;
        if (big >= 0x1p-450 && big <= 0x1p450 && std::isfinite(squares)) {
            length = std::sqrt(squares);
        } else {
            // (Divided, not multiplied by 1 / big, which overflows when big
            // is below the smallest normal number.)
            double sum = 0;
            for (std::size_t i = j + 1; i < rows; ++i) {
                const double x = *q.at(i, j) / big;
                sum += x * x;
            }
            length = std::sqrt(sum) * big;
        }
        const double beta = -std::copysign(pythagsum(alpha, length), alpha);
        const double tau = (beta - alpha) / beta;
        q.tau[j] = tau;
        // u's entries through the reciprocal, or divided where that
        // overflows (a column below the smallest normal number).
        const double scal = 1.0 / (alpha - beta);
        if (std::isfinite(scal))
            for (std::size_t i = j + 1; i < rows; ++i) *q.at(i, j) *= scal;
        else
            for (std::size_t i = j + 1; i < rows; ++i) *q.at(i, j) /= alpha - beta;
        *q.at(j, j) = beta;
        // The rest of the range: w = u^T X, X <- X - tau u w^T.
        const std::size_t len = j1 - j - 1;
        if (len == 0) continue;
        const double* top = q.at(j, j + 1);
        for (std::size_t c = 0; c < len; ++c) w[c] = top[c];
        for (std::size_t i = j + 1; i < rows; ++i) {
            const double* row = q.at(i, j);
            for (std::size_t c = 0; c < len; ++c) w[c] += row[0] * row[c + 1];
        }
        for (std::size_t c = 0; c < len; ++c) w[c] *= -tau;
        for (std::size_t i = j; i < rows; ++i) {
            double* row = q.at(i, j);
            const double ui = i == j ? 1.0 : row[0];
            for (std::size_t c = 0; c < len; ++c) row[c + 1] += ui * w[c];
        }
    }
}

bool decomposetall(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
                   const NlProgress& progress, bool quiet) {
    const std::size_t m1 = static_cast<std::size_t>(m) + 1, n1 = static_cast<std::size_t>(n) + 1;
    if (a.length() < m1) throw TarrayBoundsError(m1 - 1, a.length());
    if (a.rowlength() < n1) throw TarrayBoundsError(n1 - 1, a.rowlength());
    const std::size_t ld = a.rowlength(), rows = static_cast<std::size_t>(m), cols = static_cast<std::size_t>(n);
    std::vector<double> tau(cols);
    const TallMatrix q{a.data() + ld + 1, ld, rows, cols, tau.data()};
    auto at = [&](std::size_t i, std::size_t j) { return q.at(i, j); };
    // Progress: the QR reduction the first fifth, R's decomposition the next
    // three, forming U the last.
    bool stopped = false;
    auto report = [&](double from, double width, double fraction) {
        if (progress && !stopped && !progress(from + width * fraction)) stopped = true;
        return !stopped;
    };
    auto cancelled = [&]() {
        err = 1;
        return false;
    };
    const bool together = parallelthreads() > 1 && static_cast<double>(m) * n * n >= 2e6;
    // count pieces of work, on all cores when worth it.
    auto pieces = [&](int count, const std::function<void(int)>& body) {
        if (together && count > 1)
            parallelfor(count, body);
        else
            for (int k = 0; k < count; ++k) body(k);
    };
    // Blocks of columns for the matrix products: all of them on one core,
    // blocks of 16 or more on several.
    auto chunkwidth = [&](std::size_t width) {
        if (!together) return width;
        return std::max<std::size_t>(16, (width / static_cast<std::size_t>(2 * parallelthreads()) + 15) / 16 * 16);
    };

    // 1. A = Q R, a panel of kPanel columns at a time.
    constexpr std::size_t kPanel = 32;
    std::vector<ReflectionBlock> panels;
    for (std::size_t j0 = 0; j0 < cols; j0 += kPanel) {
        if (!report(0, 0.2, static_cast<double>(j0) / static_cast<double>(cols))) return cancelled();
        const std::size_t jb = std::min(kPanel, cols - j0), j1 = j0 + jb;
        qrcolumns(q, j0, jb);
        ReflectionBlock p = makeblock(q, j0, jb);
        // The columns right of the panel get its Q^T.
        if (j1 < cols) {
            const std::size_t width = chunkwidth(cols - j1);
            pieces(static_cast<int>((cols - j1 + width - 1) / width), [&](int c) {
                const std::size_t c0 = j1 + static_cast<std::size_t>(c) * width;
                applyblock(q, p, c0, std::min(c0 + width, cols), true, false);
            });
        }
        panels.push_back(std::move(p));
    }

    // 2. R = U_R W V^T.
    TarrayDD r(n1, n1);
    for (std::size_t i = 0; i < cols; ++i)
        for (std::size_t j = i; j < cols; ++j) r[i + 1][j + 1] = *at(i, j);
    const NlProgress inner = [&](double fraction) { return report(0.2, 0.6, fraction); };
    const bool sound = decompose(r, n, n, w, v, err, progress ? inner : NlProgress(), quiet);
    if (stopped) return cancelled();

    // 3. Q's first n columns in place of the reflections, the last block
    // first: the columns right of the block get H_block, those of the block
    // become H_block [I; 0] = [I; 0] - Y (T Ytop^T), and the rows above the
    // block are zero in both.
    for (auto p = panels.rbegin(); p != panels.rend(); ++p) {
        const std::size_t j0 = p->j0, jb = p->jb, j1 = j0 + jb;
        if (!report(0.8, 0.2, static_cast<double>(cols - j1) / static_cast<double>(cols))) return cancelled();
        if (j1 < cols) {
            const std::size_t width = chunkwidth(cols - j1);
            pieces(static_cast<int>((cols - j1 + width - 1) / width), [&](int c) {
                const std::size_t c0 = j1 + static_cast<std::size_t>(c) * width;
                applyblock(q, *p, c0, std::min(c0 + width, cols), false, true);
            });
        }
        // -T Ytop^T, then the block's rows below it times that (each block
        // of rows copied first, being overwritten), and its top rows.
        std::vector<double> wneg(jb * jb), tneg(jb * jb), ytopt(jb * jb);
        for (std::size_t k = 0; k < jb * jb; ++k) tneg[k] = -p->t[k];
        for (std::size_t i = 0; i < jb; ++i)
            for (std::size_t c = 0; c < jb; ++c) ytopt[c * jb + i] = p->ytop[i * jb + c];
        linkernels::gemm(jb, jb, jb, tneg.data(), jb, 1, ytopt.data(), jb, wneg.data(), jb, false);
        constexpr std::size_t kRows = 64;
        const std::size_t below = rows - j1;
        pieces(static_cast<int>((below + kRows - 1) / kRows), [&](int b) {
            const std::size_t r0 = j1 + static_cast<std::size_t>(b) * kRows, nr = std::min(kRows, rows - r0);
            std::vector<double> copy(nr * jb);
            for (std::size_t i = 0; i < nr; ++i) std::copy(at(r0 + i, j0), at(r0 + i, j1), copy.data() + i * jb);
            linkernels::gemm(nr, jb, jb, copy.data(), jb, 1, wneg.data(), jb, at(r0, j0), ld, false);
        });
        std::vector<double> top(jb * jb);
        linkernels::gemm(jb, jb, jb, p->ytop.data(), jb, 1, wneg.data(), jb, top.data(), jb, false);
        for (std::size_t i = 0; i < jb; ++i)
            for (std::size_t c = 0; c < jb; ++c) *at(j0 + i, j0 + c) = top[i * jb + c] + (i == c ? 1.0 : 0.0);
        for (std::size_t i = 0; i < j0; ++i) std::fill(at(i, j0), at(i, j1), 0.0);
    }
    // U = Q U_R, a block of rows at a time.
    constexpr std::size_t kRows = 64;
    const double* ur = r.data() + r.rowlength() + 1;
    pieces(static_cast<int>((rows + kRows - 1) / kRows), [&](int b) {
        const std::size_t r0 = static_cast<std::size_t>(b) * kRows, nr = std::min(kRows, rows - r0);
        std::vector<double> copy(nr * cols);
        for (std::size_t i = 0; i < nr; ++i) std::copy(at(r0 + i, 0), at(r0 + i, cols), copy.data() + i * cols);
        linkernels::gemm(nr, cols, cols, copy.data(), cols, 1, ur, r.rowlength(), at(r0, 0), ld, false);
    });
    return sound;
}

}  // namespace

void svd(TarrayDD& a, std::int32_t m, std::int32_t n, TarrayD& w, TarrayDD& v, std::int32_t& err,
         const NlProgress& progress, bool quiet) {
    if (tallenough(m, n))
        decomposetall(a, m, n, w, v, err, progress, quiet);
    else
        decompose(a, m, n, w, v, err, progress, quiet);
}

void svde(TarrayEE& a, std::int32_t m, std::int32_t n, TarrayE& w, TarrayEE& v, std::int32_t& err, bool quiet) {
    if (tallenough(m, n))
        decomposetall(a, m, n, w, v, err, NlProgress(), quiet);
    else
        decompose(a, m, n, w, v, err, NlProgress(), quiet);
}

void svdsolve(const TarrayDD& u, const TarrayD& w, const TarrayDD& v, std::int32_t m, std::int32_t n,
              std::int32_t /*mp*/, std::int32_t np, const TarrayD& b, TarrayD& x) {
    TarrayD tmp(static_cast<std::size_t>(std::max(np, 0)) + 1);
    for (std::int32_t j = 1; j <= n; ++j) {
        double s = 0;
        if (w[j] != 0) {
            for (std::int32_t i = 1; i <= m; ++i) s += u[i][j] * b[i];
            s /= w[j];
        }
        tmp[j] = s;
    }
    for (std::int32_t j = 1; j <= n; ++j) {
        double s = 0;
        for (std::int32_t k = 1; k <= n; ++k) s += v[j][k] * tmp[k];
        x[j] = s;
    }
}

void svdsolvee(const TarrayEE& u, const TarrayE& w, const TarrayEE& v, std::int32_t m, std::int32_t n,
               std::int32_t mp, std::int32_t np, const TarrayE& b, TarrayE& x) {
    svdsolve(u, w, v, m, n, mp, np, b, x);
}

}  // namespace stelk
