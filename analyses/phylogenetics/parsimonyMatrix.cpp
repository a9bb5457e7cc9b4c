// The character matrix of the parsimony window and the two state rules.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "analyses/phylogenetics/parsimonyCompute.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"

namespace stelk {

const char* const parsalgocaptions[5] = {"Exhaustive", "Branch and bound", "Heuristic, NNI", "Heuristic, SPR",
                                         "Heuristic, TBR"};

// The cut-offs stay within the limits of checkparsoptions (10 against 12 taxa, 13 against 30), so
// a default search is not refused for its size.
Tparsalgo defaultalgo(int M) {
    if (M <= 10) return Tparsalgo::Exhaustive;
    if (M <= 13) return Tparsalgo::BranchBound;
    if (M <= 40) return Tparsalgo::SPR;
    return Tparsalgo::NNI;
}

// Each character is classed by the count of its most common state. Constant and singleton
// characters stay out of redarr, and the singletons' steps are kept as totals that treelength adds
// back.
Tcharmatrix preparematrix(const TarrayDD& arr, int numrows, int numcolumns) {
    if (numrows < 4) throw StelkError("At least four rows (taxa) required");
    if (numrows > maxparsimonytaxa) throw StelkError("Too many taxa (max 250)");
    Tcharmatrix m;
    m.M = numrows;
    m.Norg = numcolumns;
    const std::size_t M = static_cast<std::size_t>(numrows);
    m.fulltored = TarrayI(static_cast<std::size_t>(numcolumns) + 1, -1);
    m.Nsingletons_pertaxon = TarrayI(M + 1, 0);
    m.Nsingletons_pertaxon_wagner = TarrayI(M + 1, 0);

    // The truncated states, checked once.
    TarrayII states(M + 1, static_cast<std::size_t>(numcolumns) + 1, MISSING_INT);
    for (int c = 1; c <= numcolumns; ++c) {
        TarrayD counts(33, 0.0);
        TarrayI which(33);
        for (int s = 0; s < 32; ++s) which[static_cast<std::size_t>(s) + 1] = s;
        int n = 0;
        for (int t = 1; t <= numrows; ++t) {
            const double v = arr[t][c];
            if (ismissing(v)) continue;
            const double tr = std::trunc(v);
            // The test is on the truncated value, so 31.9 passes as 31 and -0.5 as 0. Being
            // negated, it also refuses a NaN that ismissing let through.
            if (!(tr >= 0 && tr <= 31)) throw StelkError("Character states must be in the range 0-31");
            const int s = static_cast<int>(tr);
            states[t][c] = s;
            counts[static_cast<std::size_t>(s) + 1] += 1;
            ++n;
        }
        // The heap sort's order among equal counts decides which of two
        // equally common states counts as the deviating one.
        sortvec2(32, counts, which);
        // The counts are now ascending, so slot 32 holds the most common state and slot 31 the
        // runner-up.
        const int a = which[32], b = which[31];
        const double ca = counts[32];
        // All scored taxa but one share state a. With states 0, 0, 0, 2, n is 4 and ca is 3: one
        // unordered step, but two ordered ones. A character with no entries has ca = 0 and n - 1 =
        // -1, so it passes neither this test nor the one below.
        if (ca == n - 1) {
            int deviating = 0;
            for (int t = 1; t <= numrows && deviating == 0; ++t)
                if (states[t][c] == b) deviating = t;
            const int d = std::abs(a - b);
            m.Nsingletons += 1;
            m.Nsingletons_wagner += d;
            m.Nsingletons_pertaxon[static_cast<std::size_t>(deviating)] += 1;
            m.Nsingletons_pertaxon_wagner[static_cast<std::size_t>(deviating)] += d;
        }
        // The increment comes first, so columns count from 1 in the order of the selection; the
        // other characters keep their -1.
        if (ca < n - 1) m.fulltored[static_cast<std::size_t>(c)] = ++m.Nred;
    }

    m.redarr = TarrayII(M + 1, static_cast<std::size_t>(m.Nred) + 1, MISSING_INT);
    for (int c = 1; c <= numcolumns; ++c) {
        const int r = m.fulltored[static_cast<std::size_t>(c)];
        if (r < 0) continue;
        for (int t = 1; t <= numrows; ++t) m.redarr[t][r] = states[t][c];
    }
    setlowerbound(m);
    return m;
}

// Both tables depend on the contents of redarr, and Nabsent on the row order too. Callers that
// resample or reorder redarr must therefore run this again before searching.
void setlowerbound(Tcharmatrix& m) {
    const std::size_t Nred = static_cast<std::size_t>(m.Nred);
    m.allstates = TarrayWord(Nred + 1, 0u);
    for (int t = 1; t <= m.M; ++t)
        for (std::size_t i = 1; i <= Nred; ++i) {
            const int s = m.redarr[t][i];
            if (s != MISSING_INT) m.allstates[i] |= 1u << s;
        }
    m.Nabsent = TarrayI(static_cast<std::size_t>(m.M) + 1, 0);
    std::vector<std::uint32_t> seen(Nred + 1, 0u);
    for (int k = 1; k <= m.M; ++k) {
        int absent = 0;
        for (std::size_t i = 1; i <= Nred; ++i) {
            const int s = m.redarr[k][i];
            if (s != MISSING_INT) seen[i] |= 1u << s;
            // If a character has states 0, 1 and 2 and the taxa so far show only 0, it adds 2. At
            // k = M nothing is absent, so the entry is 0.
            absent += std::popcount(m.allstates[i] & ~seen[i]);
        }
        m.Nabsent[static_cast<std::size_t>(k)] = absent;
    }
}

namespace {

// Four characters at a time in one 128-bit register (compiler vector
// extension, so that every target gets the same code path).
typedef std::uint32_t v4u __attribute__((vector_size(16)));

}  // namespace

// Sets {0,1} and {1,2} (3 and 6) give {1} without a step; {0} and {2} (1 and 4) give {0,2} (5)
// with one step.
int fitchstep(const std::uint32_t* L, const std::uint32_t* R, std::uint32_t* out, int n) {
    int i = 0;
    const v4u zero = {0, 0, 0, 0};
    v4u acc = zero;
    for (; i + 4 <= n; i += 4) {
        v4u l, r;
        // Copying through memcpy lets the rows start at addresses that are not multiples of 16.
        std::memcpy(&l, L + i, sizeof l);
        std::memcpy(&r, R + i, sizeof r);
        const v4u both = l & r;
        const v4u empty = (v4u)(both == zero);  // all ones where the sets do not meet
        const v4u o = both | ((l | r) & empty);
        std::memcpy(out + i, &o, sizeof o);
        // All ones is -1 in modular arithmetic, so the subtraction adds one step in each lane
        // whose sets are disjoint.
        acc -= empty;
    }
    int steps = static_cast<int>(acc[0] + acc[1] + acc[2] + acc[3]);
    // The last n % 4 characters, by the same rule.
    for (; i < n; ++i) {
        const std::uint32_t both = L[i] & R[i];
        if (both) {
            out[i] = both;
        } else {
            out[i] = L[i] | R[i];
            ++steps;
        }
    }
    return steps;
}

// Intervals [1,4] and [3,6] overlap and give [3,4] at no cost; [1,2] and [5,6] give the gap [2,5]
// and 3 steps. The ends of the result are always ends of the inputs, so they fit a byte.
int wagnerstep(const std::uint8_t* Llo, const std::uint8_t* Lhi, const std::uint8_t* Rlo, const std::uint8_t* Rhi,
               std::uint8_t* lo, std::uint8_t* hi, int n) {
    int steps = 0;
    for (int i = 0; i < n; ++i) {
        const int a = Llo[i], b = Lhi[i], c = Rlo[i], d = Rhi[i];
        int l, h;
        if (c <= b && b <= d) {
            l = std::max(a, c);
            h = b;
        } else if (c <= a && a <= d) {
            l = a;
            h = std::min(b, d);
        } else if (a < c && b > d) {
            l = c;
            h = d;
        } else if (b < c) {
            l = b;
            h = c;
            steps += c - b;
        } else {
            // Only a > d is left here: the first interval lies wholly above the second.
            l = d;
            h = a;
            steps += a - d;
        }
        lo[i] = static_cast<std::uint8_t>(l);
        hi[i] = static_cast<std::uint8_t>(h);
    }
    return steps;
}

int fitchmisses(const std::uint32_t* T, const std::uint32_t* E, int n) {
    int i = 0;
    const v4u zero = {0, 0, 0, 0};
    v4u acc = zero;
    for (; i + 4 <= n; i += 4) {
        v4u t, e;
        std::memcpy(&t, T + i, sizeof t);
        std::memcpy(&e, E + i, sizeof e);
        acc -= (v4u)((t & e) == zero);
    }
    int steps = static_cast<int>(acc[0] + acc[1] + acc[2] + acc[3]);
    for (; i < n; ++i) steps += (T[i] & E[i]) == 0;
    return steps;
}

// A leaf at 5 against [1,3] costs 2. A missing entry is stored as 0..255 and fails both tests, so
// it costs nothing.
int wagnerdistance(const std::uint8_t* Tlo, const std::uint8_t* Thi, const std::uint8_t* Elo, const std::uint8_t* Ehi,
                   int n) {
    int steps = 0;
    for (int i = 0; i < n; ++i) {
        if (Thi[i] < Elo[i])
            steps += Elo[i] - Thi[i];
        else if (Tlo[i] > Ehi[i])
            steps += Tlo[i] - Ehi[i];
    }
    return steps;
}

Tfitchpack fitchpacking(const TarrayWord& allstates, int Nred) {
    Tfitchpack p;
    const std::size_t n = static_cast<std::size_t>(Nred);
    auto states = [&](std::size_t c) { return std::popcount(allstates[c + 1]); };
    std::vector<std::size_t> byplanes(n);
    int most = 0;
    for (std::size_t c = 0; c < n; ++c) {
        byplanes[c] = c;
        most = std::max(most, states(c));
    }
    p.uniform = most <= 2 ? 2 : most <= 4 ? 4 : 0;
    // Sorting puts characters with many states into common blocks, so that one of them does not
    // widen a block of two-state characters.
    if (p.uniform == 0)
        std::stable_sort(byplanes.begin(), byplanes.end(),
                         [&](std::size_t a, std::size_t b) { return states(a) < states(b); });
    p.first.resize(n);
    p.bit.resize(n);
    p.present.resize(n);
    for (std::size_t from = 0; from < n; from += 64) {
        const std::size_t to = std::min(n, from + 64);
        // After the sort the last character of a block has the most states, so its count is enough
        // words for the whole block.
        const int k = p.uniform > 0 ? p.uniform : states(byplanes[to - 1]);
        for (std::size_t j = from; j < to; ++j) {
            const std::size_t c = byplanes[j];
            // p.words is still the block's offset here and grows only after the loop. With 70
            // characters of at most four states, the one at index 64 gets first = 4 and bit = 0.
            p.first[c] = p.words;
            p.bit[c] = static_cast<int>(j - from);
            p.present[c] = allstates[c + 1];
        }
        p.planes.push_back(static_cast<std::uint8_t>(k));
        p.words += k;
    }
    return p;
}

void Tfitchpack::pack(const std::uint32_t* sets, std::uint64_t* row) const {
    std::fill(row, row + words, 0ull);
    // The padding slots of the last block.
    const std::size_t used = first.size() % 64;
    // For 70 characters, used is 6 and bits 6 to 63 are set in the last block's first word. The
    // guard matters: a shift by 0 would fill a full block, and without characters planes is empty.
    if (used != 0) row[words - planes.back()] = ~0ull << used;
    for (std::size_t c = 0; c < first.size(); ++c) {
        const std::uint32_t P = present[c];
        const std::uint64_t b = 1ull << bit[c];
        // The mask reduces a missing entry, given as all ones, to the states that occur; each turn
        // then clears the lowest set bit.
        for (std::uint32_t in = sets[c] & P; in != 0; in &= in - 1) {
            const int s = std::countr_zero(in);
            // The word is the number of present states below s. With states 1, 2 and 4 present,
            // state 4 goes into the third word, at offset 2.
            row[first[c] + std::popcount(P & ((1u << s) - 1u))] |= b;
        }
    }
}

void checkparsoptions(const Tparsoptions& o, int M) {
    if (o.algo == Tparsalgo::Exhaustive && o.bootreplicates > 0) throw StelkError("Exhaustive bootstrap is a bad idea.");
    if (o.algo == Tparsalgo::Exhaustive && M > maxexhaustivetaxa)
        throw StelkError("Can not do exhaustive search for more than 12 taxa");
    // rowform relies on this limit too, as it keeps a set of taxa in the bits of one 32-bit word.
    if (o.algo == Tparsalgo::BranchBound && M > maxbranchboundtaxa)
        throw StelkError("Can not do branch&bound search for more than 30 taxa");
}

int bootval(const std::vector<Tbootgroup>& allbootlist, int numbootrep, const setofbyte2& taxa) {
    if (numbootrep <= 0) return 0;
    // bootstrap lists each group once, so the first match is final. A group found in 1 of 8
    // replicates gives 12.5 + 0.5, cut to 13.
    for (const Tbootgroup& g : allbootlist)
        if (g.taxa == taxa) return static_cast<int>(g.count * 100.0 / numbootrep + 0.5);
    return 0;
}

}  // namespace stelk
