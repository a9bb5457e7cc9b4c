// Random tables with fixed margins; see randtable.h.
#include "randtable.h"

#include <cmath>
#include <cstdint>

#include "rtlrandom.h"

namespace stelk {

namespace {

// Draws one cell from its conditional hypergeometric law: the row has ia
// still to place, the column id, ie remain in this and the later columns of
// this and the later rows, ib = ie - ia, ii = ib - id.
std::int64_t drawcell(std::int64_t ia, std::int64_t ib, std::int64_t ic, std::int64_t id, std::int64_t ie,
                      std::int64_t ii, const double* lnf) {
    double u = rtlRandom();
    for (;;) {
        // Start at the rounded expectation, near the mode.
        const std::int64_t v = static_cast<std::int64_t>(static_cast<double>(ia) * id / ie + 0.5);
        const double p = std::exp(lnf[ia] + lnf[ib] + lnf[ic] + lnf[id] - lnf[ie] - lnf[v] - lnf[id - v] -
                                  lnf[ia - v] - lnf[ii + v]);
        if (p >= u) return v;
        double s = p, ph = p, pl = p;
        std::int64_t hi = v, lo = v;
        bool upEnd = false, downEnd = false;
        while (!(upEnd && downEnd)) {
            if (!upEnd) {
                const std::int64_t t = (id - hi) * (ia - hi);
                if (t == 0) {
                    upEnd = true;
                } else {
                    ++hi;
                    ph = ph * static_cast<double>(t) / (static_cast<double>(hi) * static_cast<double>(ii + hi));
                    s += ph;
                    if (s >= u) return hi;
                }
            }
            if (!downEnd) {
                const std::int64_t t = lo * (ii + lo);
                if (t == 0) {
                    downEnd = true;
                } else {
                    --lo;
                    pl = pl * static_cast<double>(t) /
                         (static_cast<double>(id - lo) * static_cast<double>(ia - lo));
                    s += pl;
                    if (s >= u) return lo;
                }
            }
        }
        // Rounding left the total a little below u: draw again below it.
        u = s * rtlRandom();
    }
}

}  // namespace

void randomtable(int nrow, int ncol, const TarrayI& nrowt, const TarrayI& ncolt, TarrayI& jwork,
                 TarrayII& matrix, bool& key, int& ifault, int& NTOTAL, int& NROWM, int& NCOLM,
                 TarrayD& FACT) {
    ifault = 0;
    if (!key) {
        key = true;
        if (nrow <= 1) {
            ifault = 1;
            return;
        }
        if (ncol <= 1) {
            ifault = 2;
            return;
        }
        NROWM = nrow - 1;
        NCOLM = ncol - 1;
        for (int i = 1; i <= nrow; ++i)
            if (nrowt[i] <= 0) {
                ifault = 3;
                return;
            }
        std::int64_t total = 0;
        for (int j = 1; j <= ncol; ++j) {
            if (ncolt[j] <= 0) {
                ifault = 4;
                return;
            }
            total += ncolt[j];
        }
        if (total > 200000) {
            ifault = 5;
            return;
        }
        NTOTAL = static_cast<int>(total);
        FACT[1] = 0.0;
        for (int k = 1; k <= NTOTAL; ++k) FACT[k + 1] = FACT[k] + std::log(static_cast<double>(k));
    }

    (void)FACT[NTOTAL + 1];  // checks once that the table covers every count
    const double* lnf = FACT.data() + 1;  // lnf[k] = ln k!
    for (int j = 1; j <= NCOLM; ++j) jwork[j] = ncolt[j];
    std::int64_t jc = NTOTAL, ib = 0;
    for (int l = 1; l <= NROWM; ++l) {
        std::int64_t ia = nrowt[l], ic = jc;
        jc -= ia;
        bool finished = false;
        for (int m = 1; m <= NCOLM; ++m) {
            const std::int64_t id = jwork[m], ie = ic;
            ic -= id;
            ib = ie - ia;
            const std::int64_t ii = ib - id;
            if (ie == 0) {
                for (int j = m; j <= ncol; ++j) matrix[l][j] = 0;
                finished = true;
                break;
            }
            const std::int64_t c = drawcell(ia, ib, ic, id, ie, ii, lnf);
            matrix[l][m] = static_cast<std::int32_t>(c);
            ia -= c;
            jwork[m] -= static_cast<std::int32_t>(c);
        }
        if (!finished) matrix[l][ncol] = static_cast<std::int32_t>(ia);
    }
    for (int m = 1; m <= NCOLM; ++m) matrix[nrow][m] = jwork[m];
    matrix[nrow][ncol] = static_cast<std::int32_t>(ib - matrix[nrow][NCOLM]);
}

}  // namespace stelk
