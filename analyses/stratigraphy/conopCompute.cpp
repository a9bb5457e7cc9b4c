#include "analyses/stratigraphy/conopCompute.h"

#include <algorithm>
#include <bit>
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
                   const std::vector<std::string>& sections, const std::function<void()>& tick) {
    const auto step = [&tick] {
        if (tick) tick();
    };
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
    // A misfit is a level difference times LARGE, summed over every event
    // and section: levels too large for that sum (or not numbers at all)
    // could not be compared.
    double highest = 0;
    bool finite = true;
    for (const std::vector<double>* levels : {&A, &B})
        for (double v : *levels) {
            finite = finite && std::isfinite(v);
            highest = std::max(highest, v);
        }
    if (!finite || !std::isfinite(highest * 2 * LARGE * (TWOSPC + 1.0) * (NSCT + 1.0)))
        throw StelkError("The levels are too large to compute with.");
    // The search moves every event within the composite: an event seen in
    // no section has no place in it.
    for (int t = 1; t <= NSPC; ++t) {
        if (!EXIST[z(t) * 3 + 1]) throw StelkError("Taxon " + taxa[z(t) - 1] + " has no FAD in any section");
        if (!EXIST[z(t) * 3 + 2]) throw StelkError("Taxon " + taxa[z(t) - 1] + " has no LAD in any section");
    }
    step();
    BBSCT(sections);
    step();
    FTGTS();
    step();
    BROREF();
    step();
    W.assign(3 * z(NSPC + 1) * z(NSCT + 1), 0.0);
    for (int t = 1; t <= NSPC; ++t)
        for (int I = 1; I <= NSCT; ++I) {
            W[(z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(I)] = a(t, I) != 0 ? 1 : 0;
            W[(2 * z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(I)] = b(t, I) != 0 ? 1 : 0;
        }
    NOBS = 0;
    for (int t = 1; t <= NSPC; ++t) NOBS += EXIST[z(t) * 3 + 1] + EXIST[z(t) * 3 + 2];
    step();
    if (COXSTF == 1) BCOXST();
    step();
    eventtargets();
    step();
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
    bA_.assign(z(TWOSPC) + 2, 0.0);
    bAG_ = bB_ = bBG_ = bA_;
    gSA_ = gTA_ = gSB_ = gTB_ = bA_;
    baimed_.assign(z(TWOSPC) / 64 + 2, 0);
    // Every cost is a sum of up to TWOSPC x NSCT terms of at most LARGE
    // times a level difference: whole numbers below 2^52 stay exact.
    wholelevels_ = true;
    for (const std::vector<double>* levels : {&A, &B})
        for (double v : *levels) wholelevels_ = wholelevels_ && v == std::floor(v);
    wholelevels_ = wholelevels_ && highest * 2 * LARGE * (TWOSPC + 1.0) * (NSCT + 1.0) < 4503599627370496.0;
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

double Tconop::trialpenalty(const std::vector<int>& PERM) {
    // The same sums as FNABR; a trial's placements are never read, so the
    // event table keeps those of the last full evaluation.
    BVENT(PERM);
    keepplaces_ = false;
    double PRMPEN = 0;
    for (int J = 1; J <= NSCT; ++J)
        if (NSE[z(J)] > 0) PRMPEN += PLACES(J);
    keepplaces_ = true;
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
        const Ttarget& t = sectgt_[e];
        evtgtrow[z(r)] = t.row;
        evtgtlevel[z(r)] = t.level;
        evabove[z(r)] = t.above;
        evbelow[z(r)] = t.below;
    }
}

void Tconop::eventtargets() {
    // Each event's target row and level in each section, and its weight
    // times the factor of each side of the target: the same for every
    // ordering, so a trial only gathers them.
    const std::size_t n = z(NSCT + 1) * z(TWOSPC + 1);
    // The levels of each section's block rows side by side.
    seclevel_.assign(z(NSCT + 1) * z(TWOSPC + 2), 0.0);
    for (int J = 1; J <= NSCT; ++J)
        for (int row = 1; row <= NSE[z(J)]; ++row) seclevel_[z(J) * z(TWOSPC + 2) + z(row)] = level(J, row);
    sectgt_.assign(n, Ttarget{});
    for (int J = 1; J <= NSCT; ++J) {
        if (NSE[z(J)] == 0) continue;
        for (int e = 1; e <= TWOSPC; ++e) {
            const bool lad = e > NSPC;
            const int t = lad ? e - NSPC : e, k = lad ? 2 : 1;
            const int q = rowref(t, k == 1 ? 2 * J - 1 : 2 * J);
            const std::size_t i = z(J) * z(TWOSPC + 1) + z(e);
            Ttarget& target = sectgt_[i];
            target.row = q;
            target.level = level(J, q);
            const double w = W[(z(k) * z(NSPC + 1) + z(t)) * z(NSCT + 1) + z(J)];
            target.above = w * (k == 1 ? LARGE : 1);    // a FAD above contracts, a LAD above extends
            target.below = w * (k == 1 ? -1 : -LARGE);  // a FAD below extends, a LAD below contracts
        }
    }
}

double Tconop::PLACES(int JOPT) { return wholelevels_ ? place<true>(JOPT) : place<false>(JOPT); }

template <bool whole>
double Tconop::place(int JOPT) {
    const int nse = NSE[z(JOPT)];
    double* P = P_.data();
    const double* lev = &seclevel_[z(JOPT) * z(TWOSPC + 2)];
    auto L = [lev](int row) { return lev[row]; };
    // Each event's target row and level in this section and its weights
    // of either side, straight from the section's tables.
    const std::size_t base = z(JOPT) * z(TWOSPC + 1);
    const int* ev = evevent.data();
    const Ttarget* tg = sectgt_.data() + base;
    // P is 0 on entry: each call leaves it so.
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

    // With whole levels the last group's cost at its row is kept as running
    // totals: its members whose target row lies below the row cost
    // ma (Z - g) each (side A), the others mb (Z - g) (side B), so the cost
    // is Z (SA + SB) - (TA + TB). One row up moves the members aiming at the
    // row it leaves from side B to side A, and the cost then changes by
    // (SA + SB) (Z' - Z): the group rises while that slope is not positive
    // or the level does not change, and jumps over the rows no member aims
    // at. These are the decisions of the pairwise comparisons, as every sum
    // is exact. The side-B members of every group sit in per-row buckets:
    // a group's side-B targets lie at or above its own row, so between the
    // last group's row and the next group's row the buckets hold the last
    // group's members only. Each older group keeps its totals for when the
    // last one rises into it.
    double SA = 0, TA = 0, SB = 0, TB = 0;
    double* bA = bA_.data();
    double* bAG = bAG_.data();
    double* bB = bB_.data();
    double* bBG = bBG_.data();
    double* gSA = gSA_.data();
    double* gTA = gTA_.data();
    double* gSB = gSB_.data();
    double* gTB = gTB_.data();
    std::uint64_t* aimed = baimed_.data();
    // The buckets are empty on entry: each call empties those it filled.
    auto aim = [&](const Ttarget& t) {
        const int q = t.row;
        bA[q] += t.above;
        bAG[q] += t.above * t.level;
        bB[q] += t.below;
        bBG[q] += t.below * t.level;
        aimed[q >> 6] |= std::uint64_t{1} << (q & 63);
        SB += t.below;
        TB += t.below * t.level;
    };
    // The lowest row from `from` on that a side-B member aims at; nse when
    // none.
    auto nextaimed = [&](int from) {
        int w = from >> 6;
        std::uint64_t bits = aimed[w] & (~std::uint64_t{0} << (from & 63));
        const int last = nse >> 6;
        while (bits == 0) {
            if (++w > last) return nse;
            bits = aimed[w];
        }
        return std::min(nse, (w << 6) + std::countr_zero(bits));
    };

    // DPPEN: the penalty of the group at IROW if it were at row NEXT,
    // summed from its youngest member down. Each member's factor is that
    // of the side of its target the row lies on: the larger of the two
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
        const int e = ev[r];
        const Ttarget& t = tg[e];
        const int q = t.row;
        if (q <= IROW && (top == 0 || q < IROW)) {
            if constexpr (whole) {
                gSA[top] = SA;
                gTA[top] = TA;
                gSB[top] = SB;
                gTB[top] = TB;
                SA = TA = SB = TB = 0;
            }
            ++top;
            start[top] = r;
            grow[top] = q;
            mfirst[top] = members;
        }
        if (t.above != 0 || t.below != 0) {
            if constexpr (whole) {
                aim(t);
            } else {
                mg[members] = t.level;
                ma[members] = t.above;
                mb[members] = t.below;
                ++members;
            }
        }
        if (q <= IROW) {
            IROW = q;
            continue;
        }
        // Its target lies above the rows the younger events took: it goes
        // to the current row, and the group there rises while its cost at
        // the next row is no more than where it is.
        {
            // EPEN of the event at the row it takes.
            const double Z = L(IROW), d = Z - t.level;
            P[IROW] += (t.level < Z ? t.above : t.below) * d;
        }
        if constexpr (whole) {
            // The group's cost stays in P at the row `at` until it settles.
            int at = IROW;
            double S = SA + SB;
            while (IROW < nse) {
                const int row = IROW;
                const bool turns = (aimed[row >> 6] >> (row & 63)) & 1;
                const double S1 = turns ? S + bA[row] - bB[row] : S;
                if (S1 > 0 && L(row + 1) > L(row)) break;
                if (turns) {
                    SA += bA[row];
                    TA += bAG[row];
                    SB -= bB[row];
                    TB -= bBG[row];
                    bA[row] = bAG[row] = bB[row] = bBG[row] = 0;
                    aimed[row >> 6] &= ~(std::uint64_t{1} << (row & 63));
                    S = S1;
                }
                const int next = top > 1 ? grow[top - 1] : nse;
                IROW = S > 0 ? row + 1 : std::min(nextaimed(row + 1), next);
                grow[top] = IROW;
                if (top > 1 && IROW == next) {
                    // Risen into the next group: the costs add up there.
                    P[IROW] += L(IROW) * (SA + SB) - (TA + TB);
                    P[at] = 0;
                    at = IROW;
                    --top;
                    SA += gSA[top];
                    TA += gTA[top];
                    SB += gSB[top];
                    TB += gTB[top];
                    S = SA + SB;
                }
            }
            if (IROW != at) {
                P[IROW] = L(IROW) * (SA + SB) - (TA + TB);
                P[at] = 0;
            }
        } else {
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
    }
    if (keepplaces_) {
        for (int i = 1; i <= top; ++i) {
            const int last = i < top ? start[i + 1] - 1 : NOBS;
            for (int k = start[i]; k <= last; ++k) evrow[z(k)] = grow[i];
        }
        for (int r = 1; r <= NOBS; ++r) evplaced[idx(r, JOPT, NSCT + 1)] = L(evrow[z(r)]);
    }
    // Only the groups' rows hold penalties: their sum in row order, the
    // lowest (the last group's) first.
    double PENJ = 0;
    for (int i = top; i >= 1; --i) {
        PENJ += P[grow[i]];
        P[grow[i]] = 0;
    }
    if constexpr (whole) {
        for (int w = 0; w <= (nse >> 6); ++w)
            for (std::uint64_t bits = aimed[w]; bits != 0; bits &= bits - 1) {
                const int q = (w << 6) + std::countr_zero(bits);
                bA[q] = bAG[q] = bB[q] = bBG[q] = 0;
            }
        std::fill(aimed, aimed + (nse >> 6) + 1, 0);
    }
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
        // One pass without branches (the usual answer: none), then the
        // exact test where some pair may break the order.
        int any = 0;
        for (int J = 1; J <= NSPC; ++J) any |= (row[J] != 0) & (lad < fad[J]);
        if (!any) continue;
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
            const double NXTPEN = trialpenalty(NXTPRM);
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
