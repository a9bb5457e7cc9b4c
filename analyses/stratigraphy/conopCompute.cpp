#include "analyses/stratigraphy/conopCompute.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

template <class K>
void shellsort(const std::vector<K>& key, std::vector<int>& L, int N) {
    if (L.size() < z(N) + 1) L.resize(z(N) + 1);
    for (int i = 1; i <= N; ++i) L[z(i)] = i;
    // The first gap is 2^k - 1 with 2^k the largest power of two up to N.
    int k = 0;
    while ((2 << k) <= N) ++k;
    int M = N >= 1 ? (1 << k) - 1 : 0;
    while (M > 0) {
        for (int J = 1; J <= N - M; ++J) {
            if (!(key[z(L[z(J + M)])] < key[z(L[z(J)])])) continue;
            const int S = L[z(J + M)];
            L[z(J + M)] = L[z(J)];
            if (J > M) {
                int I = J - M;
                while (I >= 1 && key[z(S)] <= key[z(L[z(I)])]) {
                    L[z(I + M)] = L[z(I)];
                    I -= M;
                }
                L[z(I + M)] = S;
            } else {
                L[z(J)] = S;
            }
        }
        M /= 2;
    }
}

}  // namespace

Tconoprandom rtlconoprandom() {
    return {[] { return rtlRandom(); }, [](int n) { return rtlRandom(n); }};
}

void ASORT(const std::vector<double>& X, std::vector<int>& L, int N) { shellsort(X, L, N); }
void IASORT(const std::vector<int>& IX, std::vector<int>& L, int N) { shellsort(IX, L, N); }

// ---- Set-up -----------------------------------------------------------------------

void Tconop::setup(const TarrayDD& data, int nsections, int ncols, const std::vector<std::string>& taxa,
                   const std::vector<std::string>& sections) {
    // An odd last column would be a FAD without its LAD.
    if (ncols % 2 != 0) throw StelkError("Even number of columns required");
    messages.clear();
    NSCT = nsections;
    NSPC = ncols / 2;
    TWOSPC = 2 * NSPC;
    A.assign(z(NSPC + 1) * z(NSCT + 1), 0.0);
    B = A;
    EXIST.assign(z(NSPC + 1) * 3, 0);
    for (int I = 1; I <= NSCT; ++I)
        for (int j = 1; j <= ncols; ++j) {
            double v = data[z(I)][z(j)];
            // An empty cell is an event not observed there.
            if (v == MISSING) v = 0;
            if (v == 0) continue;
            const int t = (j - 1) / 2 + 1;
            if (v < 0)
                throw StelkError("Levels must be positive: section " + sections[z(I) - 1] + ", taxon " +
                                 taxa[z(t) - 1]);
            if (j % 2 == 1) {
                a(t, I) = v;
                EXIST[z(t) * 3 + 1] = 1;
            } else {
                b(t, I) = v;
                EXIST[z(t) * 3 + 2] = 1;
            }
        }
    // The search moves every event within the composite: an event seen in
    // no section has no place in it.
    for (int t = 1; t <= NSPC; ++t) {
        if (!EXIST[z(t) * 3 + 1]) throw StelkError("Taxon " + taxa[z(t) - 1] + " has no FAD in any section");
        if (!EXIST[z(t) * 3 + 2]) throw StelkError("Taxon " + taxa[z(t) - 1] + " has no LAD in any section");
    }
    BBSCT(sections);
    FTGTS();
    BROREF();
    W.assign(3 * z(NSPC + 1) * z(NSCT + 1), 0.0);
    for (int t = 1; t <= NSPC; ++t)
        for (int I = 1; I <= NSCT; ++I) {
            W[(z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(I)] = a(t, I) != 0 ? 1 : 0;
            W[(2 * z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(I)] = b(t, I) != 0 ? 1 : 0;
        }
    NOBS = 0;
    for (int t = 1; t <= NSPC; ++t) NOBS += EXIST[z(t) * 3 + 1] + EXIST[z(t) * 3 + 2];
    if (COXSTF == 1) BCOXST();
    eventtargets();
    evtaxon.assign(z(TWOSPC) + 1, 0);
    evkind = evtgtrow = evrow = evevent = evtaxon;
    evtgtlevel.assign(z(TWOSPC) + 1, 0.0);
    evabove = evbelow = evtgtlevel;
    evplaced.assign(z(TWOSPC + 1) * z(NSCT + 1), 0.0);
    P_.assign(z(TWOSPC) + 2, 0.0);
    gstart_.assign(z(TWOSPC) + 2, 0);
    grow_ = gmfirst_ = gstart_;
    mg_.assign(z(TWOSPC) + 2, 0.0);
    ma_ = mb_ = mg_;
}

void Tconop::BBSCT(const std::vector<std::string>& sections) {
    BLDSCT.assign(z(TWOSPC + 1) * z(blockcols()), 0.0);
    NSE.assign(z(NSCT) + 1, 0);
    std::vector<double> X(z(TWOSPC) + 1, 0.0);
    std::vector<int> L;
    for (int J = 1; J <= NSCT; ++J) {
        for (int t = 1; t <= NSPC; ++t) {
            X[z(t)] = a(t, J);
            X[z(NSPC + t)] = b(t, J);
        }
        ASORT(X, L, TWOSPC);
        int k = 1;
        while (k <= TWOSPC && X[z(L[z(k)])] == 0) ++k;
        if (k > TWOSPC) {
            // Only this section goes; the later ones are built as usual.
            messages.push_back("Section " + sections[z(J) - 1] + " has no observations and is left out");
            continue;
        }
        NSE[z(J)] = TWOSPC - k + 1;
        for (int i = k; i <= TWOSPC; ++i) {
            const int r = i - k + 1, e = L[z(i)];
            double* row = &BLDSCT[idx(r, 0, blockcols())];
            const bool lad = e > NSPC;
            const int t = lad ? e - NSPC : e;
            row[3 * J - 2] = t;
            row[3 * J - 1] = lad ? 2 : 1;
            row[3 * J] = lad ? b(t, J) : a(t, J);
        }
    }
}

void Tconop::FTGTS() {
    LOL.assign(z(NSCT) + 1, 0.0);
    HOF = LOL;
    LOLROW.assign(z(NSCT) + 1, 0);
    HOFROW = LOLROW;
    for (int J = 1; J <= NSCT; ++J) {
        const int nse = NSE[z(J)];
        if (nse == 0) continue;
        for (int r = 1;; ++r) {
            if (blockkind(J, r) == 2) {
                LOL[z(J)] = level(J, r);
                LOLROW[z(J)] = r;
                break;
            }
            if (r >= nse) {
                LOL[z(J)] = level(J, 1);
                LOLROW[z(J)] = 1;
                break;
            }
        }
        for (int r = nse;; --r) {
            if (blockkind(J, r) == 1) {
                HOF[z(J)] = level(J, r);
                HOFROW[z(J)] = r;
                break;
            }
            if (r < 2) {
                HOF[z(J)] = level(J, nse);
                HOFROW[z(J)] = nse;
                break;
            }
        }
    }
}

void Tconop::BROREF() {
    const int stride = 2 * NSCT + 1;
    ROWREF.assign(z(NSPC + 1) * z(stride), 0);
    for (int t = 1; t <= NSPC; ++t)
        for (int J = 1; J <= NSCT; ++J) {
            if (EXIST[z(t) * 3 + 1]) ROWREF[idx(t, 2 * J - 1, stride)] = HOFROW[z(J)];
            if (EXIST[z(t) * 3 + 2]) ROWREF[idx(t, 2 * J, stride)] = LOLROW[z(J)];
        }
    for (int J = 1; J <= NSCT; ++J)
        for (int r = 1; r <= NSE[z(J)]; ++r) {
            const int t = blocktaxon(J, r);
            ROWREF[idx(t, blockkind(J, r) == 1 ? 2 * J - 1 : 2 * J, stride)] = r;
        }
}

void Tconop::BCOXST() {
    COEXST.assign(z(NSPC + 1) * z(NSPC + 1), 0);
    auto set = [&](int t, int u) {
        COEXST[idx(t, u, NSPC + 1)] = 1;
        COEXST[idx(u, t, NSPC + 1)] = 1;
    };
    for (int I = 1; I <= NSCT; ++I)
        for (int L = 1; L <= NSPC; ++L) {
            const double aL = a(L, I), bL = b(L, I);
            if (aL <= 0 && bL <= 0) continue;
            for (int J = 1; J <= NSPC; ++J) {
                const double aJ = a(J, I), bJ = b(J, I);
                const bool fromfad = aL > 0 && (aL == aJ || aL == bJ || (aL < aJ && aJ <= bL) || (aL < bJ && bJ <= bL) ||
                                                (bL == 0 && aJ > aL) || (bL == 0 && bJ > aL));
                const bool fromlad = bL > 0 && (bL == bJ || (aL == 0 && 0 < bJ && bJ < bL) ||
                                                (aL == 0 && 0 < aJ && aJ < bL));
                if (fromfad || fromlad) set(L, J);
            }
        }
    // Two taxa found each wholly below the other in different sections must
    // have lived together.
    for (int L = 1; L <= NSPC; ++L)
        for (int J = L + 1; J <= NSPC; ++J) {
            if (coexist(L, J)) continue;
            bool below = false, above = false;
            for (int K = 1; K <= NSCT; ++K) {
                if (0 < b(L, K) && b(L, K) < a(J, K)) below = true;
                if (0 < b(J, K) && b(J, K) < a(L, K)) above = true;
            }
            if (below && above) set(L, J);
        }
}

// ---- Penalty ----------------------------------------------------------------------

double Tconop::FNABR(const std::vector<int>& PERM) {
    BVENT(PERM);
    double PRMPEN = 0;
    for (int J = 1; J <= NSCT; ++J) PRMPEN += SCTPEN(J);
    return PRMPEN;
}

void Tconop::BVENT(const std::vector<int>& PERM) {
    byposition(PERM, L_);
    for (int r = 1; r <= NOBS; ++r) {
        const int e = L_[z(TWOSPC - r + 1)];
        const bool lad = e > NSPC;
        evevent[z(r)] = e;
        evtaxon[z(r)] = lad ? e - NSPC : e;
        evkind[z(r)] = lad ? 2 : 1;
    }
}

void Tconop::byposition(const std::vector<int>& PERM, std::vector<int>& L) const {
    // An ordering is a permutation of the positions, so the index sort has
    // only one answer: its inverse. Anything else goes through the sort.
    L.assign(z(TWOSPC) + 1, 0);
    bool permutation = true;
    for (int e = 1; e <= TWOSPC && permutation; ++e) {
        const int p = PERM[z(e)];
        if (p < 1 || p > TWOSPC || L[z(p)] != 0)
            permutation = false;
        else
            L[z(p)] = e;
    }
    if (!permutation) IASORT(PERM, L, TWOSPC);
}

double Tconop::SCTPEN(int JOPT) {
    // A section left out holds no observation to miss.
    if (NSE[z(JOPT)] == 0) return 0;
    BTGT(JOPT);
    return PLACES(JOPT);
}

void Tconop::BTGT(int JOPT) {
    const std::size_t base = z(JOPT) * z(TWOSPC + 1);
    for (int r = 1; r <= NOBS; ++r) {
        const std::size_t e = base + z(evevent[z(r)]);
        evtgtrow[z(r)] = sectgtrow_[e];
        evtgtlevel[z(r)] = sectgtlevel_[e];
        evabove[z(r)] = secabove_[e];
        evbelow[z(r)] = secbelow_[e];
    }
}

void Tconop::eventtargets() {
    // Each event's target row and level in each section, and its weight
    // times the factor of each side of the target: the same for every
    // ordering, so a trial only gathers them.
    const std::size_t n = z(NSCT + 1) * z(TWOSPC + 1);
    sectgtrow_.assign(n, 0);
    sectgtlevel_.assign(n, 0.0);
    secabove_ = secbelow_ = sectgtlevel_;
    for (int J = 1; J <= NSCT; ++J) {
        if (NSE[z(J)] == 0) continue;
        for (int e = 1; e <= TWOSPC; ++e) {
            const bool lad = e > NSPC;
            const int t = lad ? e - NSPC : e, k = lad ? 2 : 1;
            const int q = rowref(t, k == 1 ? 2 * J - 1 : 2 * J);
            const std::size_t i = z(J) * z(TWOSPC + 1) + z(e);
            sectgtrow_[i] = q;
            sectgtlevel_[i] = level(J, q);
            const double w = W[(z(k) * z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(J)];
            secabove_[i] = w * (k == 1 ? LARGE : 1);    // a FAD above contracts, a LAD above extends
            secbelow_[i] = w * (k == 1 ? -1 : -LARGE);  // a FAD below extends, a LAD below contracts
        }
    }
}

double Tconop::PLACES(int JOPT) {
    const int nse = NSE[z(JOPT)];
    double* P = P_.data();
    const double* lev = &BLDSCT[idx(0, 3 * JOPT, blockcols())];
    const std::size_t step = z(blockcols());
    auto L = [&](int row) { return lev[z(row) * step]; };
    const int* tgt = evtgtrow.data();
    const double* g = evtgtlevel.data();
    const double* above = evabove.data();
    const double* below = evbelow.data();
    for (int q = 1; q <= nse; ++q) P[q] = 0;
    // The events placed so far form groups, each a run of events at one
    // row (rows fall from one group to the next older one): start[i] is
    // the first event of group i, grow[i] its row; the last group is the
    // one at IROW. The members observed in the section (the others cost
    // exactly 0) are kept in event order in mg/ma/mb, group i's from
    // mfirst[i] on, so that a group's cost is one pass over contiguous
    // numbers and merging two groups costs nothing.
    int* start = gstart_.data();
    int* grow = grow_.data();
    int* mfirst = gmfirst_.data();
    double* mg = mg_.data();
    double* ma = ma_.data();
    double* mb = mb_.data();
    int top = 0, members = 0;
    // DPPEN: the penalty of the group at IROW if it were at another row,
    // summed from its youngest member down. Each member's factor is that of
    // the side of its target the row lies on: the larger of the two
    // products (the one above is >= 0 above the target, the one below >= 0
    // below it), which needs no branch.
    auto DPPEN = [&](int row) {
        const double Z = L(row);
        double D = 0;
        for (int k = members - 1; k >= mfirst[top]; --k) {
            const double d = Z - mg[k];
            D += std::max(ma[k] * d, mb[k] * d);
        }
        return D;
    };
    int IROW = nse;
    for (int r = 1; r <= NOBS; ++r) {
        const int q = tgt[r];
        if (q <= IROW && (top == 0 || q < IROW)) {
            ++top;
            start[top] = r;
            grow[top] = q;
            mfirst[top] = members;
        }
        mg[members] = g[r];
        ma[members] = above[r];
        mb[members] = below[r];
        members += above[r] != 0 || below[r] != 0;
        if (q <= IROW) {
            IROW = q;
            continue;
        }
        // Its target lies above the rows the younger events took: it goes
        // to the current row, and the group there rises while its cost at
        // the next row is no more than where it is.
        P[IROW] += EPEN(r, L(IROW), JOPT);
        while (IROW < nse) {
            const int NEXT = IROW + 1;
            const double D = DPPEN(NEXT);
            if (P[IROW] < D) break;
            grow[top] = NEXT;
            if (top > 1 && grow[top - 1] == NEXT) --top;
            P[NEXT] += D;
            P[IROW] = 0;
            IROW = NEXT;
        }
    }
    for (int i = 1; i <= top; ++i) {
        const int last = i < top ? start[i + 1] - 1 : NOBS;
        for (int k = start[i]; k <= last; ++k) evrow[z(k)] = grow[i];
    }
    for (int r = 1; r <= NOBS; ++r) evplaced[idx(r, JOPT, NSCT + 1)] = L(evrow[z(r)]);
    double PENJ = 0;
    for (int q = 1; q <= nse; ++q) PENJ += P[q];
    return PENJ;
}

double Tconop::EPEN(int INOW, double ZPOS, int /*JOPT: the section of the last BTGT*/) const {
    const double g = evtgtlevel[z(INOW)];
    return (g < ZPOS ? evabove[z(INOW)] : evbelow[z(INOW)]) * (ZPOS - g);
}

// ---- Search -----------------------------------------------------------------------

int Tconop::firstsection() const {
    for (int J = 1; J <= NSCT; ++J)
        if (NSE[z(J)] > 0) return J;
    return 0;
}

std::vector<int> Tconop::keptsections() const {
    std::vector<int> kept;
    for (int J = 1; J <= NSCT; ++J)
        if (NSE[z(J)] > 0) kept.push_back(J);
    return kept;
}

void Tconop::START(int JSTART, int /*INIGEN*/, std::vector<int>& INIPRM, const Tconoprandom& rnd) {
    INIPRM.assign(z(TWOSPC) + 1, 0);
    std::vector<double> X(z(TWOSPC) + 1, 0.0);
    int j = 0, m = 0;
    for (int t = 1; t <= NSPC; ++t) {
        X[z(t)] = a(t, JSTART);
        X[z(NSPC + t)] = b(t, JSTART);
        if (X[z(t)] == 0 && EXIST[z(t) * 3 + 1]) ++j;
        if (X[z(NSPC + t)] == 0 && EXIST[z(t) * 3 + 2]) ++m;
    }
    std::vector<int> L;
    ASORT(X, L, TWOSPC);
    for (int o = j + m + 1; o <= TWOSPC; ++o) INIPRM[z(L[z(o)])] = o - m;
    // The events missing from the start section: FADs at the bottom, LADs
    // at the top, each in a random order.
    auto randomfill = [&](int count, int first, int last, int offset) {
        if (count <= 0) return;
        std::vector<double> U(z(count) + 1, 0.0);
        for (int i = 1; i <= count; ++i) U[z(i)] = rnd.UNIF();
        std::vector<int> order;
        ASORT(U, order, count);
        int i = 1;
        for (int e = first; e <= last; ++e)
            if (INIPRM[z(e)] == 0) INIPRM[z(e)] = order[z(i++)] + offset;
    };
    randomfill(j, 1, NSPC, 0);
    randomfill(m, NSPC + 1, TWOSPC, TWOSPC - m);
    // A taxon found at a single level of the start section may leave the
    // sort with its LAD before its FAD; a range never starts above its end.
    for (int t = 1; t <= NSPC; ++t)
        if (INIPRM[z(NSPC + t)] < INIPRM[z(t)]) std::swap(INIPRM[z(t)], INIPRM[z(NSPC + t)]);
    if (COXSTF != 1) return;
    for (int g = 1; g <= NSPC; ++g) {
        if (INIPRM[z(NSPC + g)] <= 0) continue;
        for (int u = 1; u <= NSPC; ++u)
            if (INIPRM[z(NSPC + g)] < INIPRM[z(u)] && coexist(g, u) && g != u)
                std::swap(INIPRM[z(u)], INIPRM[z(NSPC + g)]);
    }
}

bool Tconop::admissible(const std::vector<int>& PERM) const {
    for (int I = 1; I <= NSPC; ++I) {
        const int lad = PERM[z(NSPC + I)];
        if (lad <= 0) continue;
        const std::uint8_t* row = &COEXST[idx(I, 0, NSPC + 1)];
        const int* fad = PERM.data();
        for (int J = 1; J <= NSPC; ++J)
            if (row[J] && lad < fad[J] && J != I) return false;
    }
    return true;
}

bool Tconop::NABR(const std::vector<int>& HPERM, std::vector<int>& NXTPRM, const Tconoprandom& rnd) {
    byposition(HPERM, L_);
    NXTPRM.resize(z(TWOSPC) + 1);
    for (int draw = 0; draw < conopmaxredraws; ++draw) {
        const int IOLD = rnd.IRAND(NOBS);
        const int e = L_[z(IOLD + TWOSPC - NOBS)];
        const bool fad = e <= NSPC;
        const int p = HPERM[z(fad ? e + NSPC : e - NSPC)];
        int INEW;
        if (p == 0)
            INEW = rnd.IRAND(NOBS);
        else if (fad)
            INEW = rnd.IRAND(p - 1);  // somewhere below its LAD
        else
            INEW = rnd.IRAND(NOBS - p) + p;  // somewhere above its FAD
        if (INEW == IOLD) continue;
        for (int k = 1; k <= TWOSPC; ++k) {
            const int h = HPERM[z(k)];
            int n = h;
            if (h == IOLD)
                n = INEW;
            else if (IOLD < INEW && h > IOLD && h <= INEW)
                n = h - 1;
            else if (INEW < IOLD && h >= INEW && h < IOLD)
                n = h + 1;
            NXTPRM[z(k)] = n;
        }
        if (COXSTF == 1 && !admissible(NXTPRM)) continue;
        return true;
    }
    return false;
}

void Tconop::IPUT(const std::vector<int>& IGIVE, std::vector<int>& IGET, int NUMBER) {
    IGET.resize(std::max(IGET.size(), z(NUMBER) + 1));
    for (int i = 1; i <= NUMBER; ++i) IGET[z(i)] = IGIVE[z(i)];
}

void Tconop::ANNEAL(std::vector<int>& HPERM, int NBIG, int NSMALL, double& BEST, std::vector<int>& BESTPERM, double R,
                    double& T, const Tconoprandom& rnd, const Tconopmonitor& monitor) {
    using clock = std::chrono::steady_clock;
    stopped = stuck = false;
    double PEN = FNABR(HPERM);
    BEST = PEN;
    IPUT(HPERM, BESTPERM, TWOSPC);
    histnum = NBIG;
    Thistory.assign(z(NBIG) + 1, 0.0);
    Phistory.assign(z(NBIG) + 1, 0.0);
    std::vector<int> NXTPRM(z(TWOSPC) + 1, 0);
    auto last = clock::now();
    auto tick = [&](int step) {
        last = clock::now();
        if (monitor.tick) monitor.tick(step, NBIG, T, BEST);
    };
    for (int i = 1; i <= NBIG; ++i) {
        if (i % 10 == 0) tick(i);
        for (int trial = 1; trial <= NSMALL; ++trial) {
            if (monitor.stopped && monitor.stopped()) {
                stopped = true;
                histnum = i - 1;
                return;
            }
            if (monitor.tick && clock::now() - last > std::chrono::milliseconds(500)) tick(i);
            if (!NABR(HPERM, NXTPRM, rnd)) {
                stuck = true;
                histnum = i - 1;
                Thistory.resize(z(histnum) + 1);
                Phistory.resize(z(histnum) + 1);
                return;
            }
            const double NXTPEN = FNABR(NXTPRM);
            const double D = NXTPEN - PEN;
            if (D <= 0) {
                PEN = NXTPEN;
                HPERM.swap(NXTPRM);
                if (NXTPEN < BEST) {
                    BEST = NXTPEN;
                    IPUT(HPERM, BESTPERM, TWOSPC);
                }
            } else if (std::exp(-D / T) > rnd.UNIF()) {
                PEN = NXTPEN;
                HPERM.swap(NXTPRM);
            }
        }
        T = T * R;
        if (i % 10 == 0) tick(i);
        Thistory[z(i)] = T;
        Phistory[z(i)] = BEST;
    }
}

void runconop(Tconop& c, const Tconopoptions& o, bool randomstart, const Tconoprandom& rnd,
              const Tconopmonitor& monitor) {
    int JSTART = c.firstsection();
    if (randomstart) {
        const std::vector<int> kept = c.keptsections();
        JSTART = kept[z(rnd.IRAND(static_cast<int>(kept.size()))) - 1];
    }
    std::vector<int> HPERM;
    c.START(JSTART, 1, HPERM, rnd);
    double T = o.T;
    c.ANNEAL(HPERM, o.NBIG, o.NSMALL, c.BSTPEN, c.BSTPRM, o.R, T, rnd, monitor);
    if (!c.stopped) c.FNABR(c.BSTPRM);
}

}  // namespace stelk
