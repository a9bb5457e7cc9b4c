// Constrained optimisation, the compute half: one composite sequence of the
// first and last appearances (FAD, LAD) of fossil taxa that fits all
// measured sections at once, found by simulated annealing over orderings of
// the appearance events (Kemple, Sadler & Strauss 1995).
//
// Data: one row per section; each taxon takes two columns, its FAD level
// and its LAD level in every section. 0, an empty cell and "?" mean that
// the event was not observed in the section; other values are levels,
// positive and increasing upwards (a larger value is younger).
//
// Terms: taxon t (1..NSPC) has two events, its FAD (event t) and its LAD
// (event NSPC + t). An ordering PERM gives each event its position, 1 the
// oldest and TWOSPC the youngest. The penalty of an ordering places it into
// every section as well as it allows and sums, over the events observed in
// each section, 1 per level unit of range extension and 77 per level unit
// of range contraction.
//
// Every array below is indexed from 1; tables are stored flat, row by row,
// for the speed of the placement pass that runs once per trial.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

// The random draws of the search: UNIF uniform in [0, 1) and IRAND(N)
// uniform in 1..N, from the run-time generator unless a test passes its own.
struct Tconoprandom {
    std::function<double()> unif;
    std::function<int(int n)> below;  // uniform in 0..n-1
    double UNIF() const { return unif(); }
    int IRAND(int N) const { return below(N) + 1; }
};
// The run-time generator (rtlrandom.h).
Tconoprandom rtlconoprandom();

// The Shell sort of the method, on real (ASORT) or integer (IASORT) keys:
// L[k] receives the index of the k-th smallest of key[1..N]. It is not
// stable: where keys tie, this exact procedure sets the order (of coeval
// events in the section blocks and the initial ordering).
void ASORT(const std::vector<double>& X, std::vector<int>& L, int N);
void IASORT(const std::vector<int>& IX, std::vector<int>& L, int N);

// The annealing options as the window hands them over (already replaced
// where invalid).
struct Tconopoptions {
    int NBIG = 300;     // cooling steps
    int NSMALL = 20;    // trials per cooling step
    double T = 400;     // initial temperature
    double R = 0.95;    // cooling ratio
};

// What the search tells the window while it runs: tick at every tenth
// cooling step and whenever half a second passed since the last one (step,
// number of steps, current temperature, best penalty); stopped is asked
// once per trial and ends the search early when it answers true (or
// unwinds it by throwing, which leaves nothing half-done behind).
struct Tconopmonitor {
    std::function<void(int step, int NBIG, double T, double BSTPEN)> tick;
    std::function<bool()> stopped;
};

// A move is drawn again when it is not admissible; after this many draws
// in one move the search ends: no admissible move is within reach.
inline constexpr int conopmaxredraws = 100000;

class Tconop {
public:
    // Checks the data and builds the fixed tables (BBSCT, FTGTS, BROREF,
    // the weights, NOBS, BCOXST). data [1..nsections][1..ncols]; names of
    // the taxa (header of each FAD column) and of the sections. Refuses
    // (StelkError) an odd number of columns, a negative level and a taxon
    // without an observed FAD or LAD; notes (messages) name the sections
    // without any observation, which are left out. tick() is called between
    // the steps of building the tables (each a pass over every section), so
    // that a caller on the interface thread can let the events run.
    void setup(const TarrayDD& data, int nsections, int ncols, const std::vector<std::string>& taxa,
               const std::vector<std::string>& sections, const std::function<void()>& tick = {});
    std::vector<std::string> messages;

    // Fixed problem.
    int NSCT = 0, NSPC = 0, TWOSPC = 0, NOBS = 0;
    int LARGE = 77, COXSTF = 1;
    std::vector<double> A, B;              // [t][J]: FAD and LAD level, 0 where not observed
    std::vector<int> EXIST;                // [t][1..2]
    std::vector<double> W;                 // [kind][t][J]: 1 where observed
    std::vector<std::uint8_t> COEXST;      // [t][u]
    std::vector<double> BLDSCT;            // [row][1..3 NSCT + 1]: section blocks
    std::vector<int> NSE;                  // [J]: events observed in section J
    std::vector<double> LOL, HOF;          // [J]: level of the lowest LAD, highest FAD
    std::vector<int> LOLROW, HOFROW;       // [J]: their block rows
    std::vector<int> ROWREF;               // [t][1..2 NSCT]: target rows

    // The event table of the last evaluation, from the youngest event down
    // (rows 1..NOBS): taxon, kind (1 FAD, 2 LAD), target level and row in
    // the section being placed, placed row; and the placed level in every
    // section (PLACED(r, J)).
    std::vector<int> evevent, evtaxon, evkind, evtgtrow, evrow;
    std::vector<double> evtgtlevel, evplaced;
    double PLACED(int r, int J) const { return evplaced[idx(r, J, NSCT + 1)]; }

    // Accessors of the flat tables.
    double& a(int t, int J) { return A[idx(t, J, NSCT + 1)]; }
    double& b(int t, int J) { return B[idx(t, J, NSCT + 1)]; }
    double level(int J, int row) const { return BLDSCT[idx(row, 3 * J, blockcols())]; }
    int blocktaxon(int J, int row) const { return static_cast<int>(BLDSCT[idx(row, 3 * J - 2, blockcols())]); }
    int blockkind(int J, int row) const { return static_cast<int>(BLDSCT[idx(row, 3 * J - 1, blockcols())]); }
    bool coexist(int t, int u) const { return COEXST[idx(t, u, NSPC + 1)] != 0; }
    int rowref(int t, int c) const { return ROWREF[idx(t, c, 2 * NSCT + 1)]; }

    // The set-up steps.
    void BBSCT(const std::vector<std::string>& sections);
    void FTGTS();
    void BROREF();
    void BCOXST();

    // The penalty of an ordering; leaves its placements in the event table.
    double FNABR(const std::vector<int>& PERM);
    // The same penalty as the search's trials take it: without writing the
    // placements, which no trial reads.
    double trialpenalty(const std::vector<int>& PERM);
    void BVENT(const std::vector<int>& PERM);
    double SCTPEN(int JOPT);
    void BTGT(int JOPT);
    double PLACES(int JOPT);
    // PLACES sums the penalties of groups of events (DPPEN) itself.
    // One event at level ZPOS; JOPT must be the section of the last BTGT.
    double EPEN(int INOW, double ZPOS, int JOPT) const;

    // The search.
    void START(int JSTART, int INIGEN, std::vector<int>& INIPRM, const Tconoprandom& rnd);
    // False when no admissible move was found within conopmaxredraws draws.
    bool NABR(const std::vector<int>& HPERM, std::vector<int>& NXTPRM, const Tconoprandom& rnd);
    void ANNEAL(std::vector<int>& HPERM, int NBIG, int NSMALL, double& BSTPEN, std::vector<int>& BSTPRM, double R,
                double& T, const Tconoprandom& rnd, const Tconopmonitor& monitor = {});
    static void IPUT(const std::vector<int>& IGIVE, std::vector<int>& IGET, int NUMBER);

    // The first kept section (1 when none was left out); 0 when every
    // section was left out.
    int firstsection() const;
    // The sections with observations.
    std::vector<int> keptsections() const;

    // Results of ANNEAL.
    std::vector<int> BSTPRM;
    double BSTPEN = 0;
    std::vector<double> Thistory, Phistory;  // 1..histnum
    int histnum = 0;
    bool stopped = false;  // the user stopped the search
    bool stuck = false;    // the search found no admissible move and ended

private:
    static std::size_t idx(int row, int col, int stride) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(col);
    }
    int blockcols() const { return 3 * NSCT + 2; }
    std::vector<double> P_;  // the scratch row penalties of PLACES
    std::vector<int> L_;     // the index vector of BVENT and NABR
    std::vector<int> gstart_, grow_, gmfirst_;  // the groups of PLACES
    std::vector<double> mg_, ma_, mb_;         // their observed members
    // Whole levels small enough that every penalty sum is a whole number
    // held exactly: the placement may then sum a group's cost in any order
    // (from running totals) and still give the same numbers bit for bit.
    bool wholelevels_ = false;
    // Per target row, the weights (and weights times the target level) of
    // the members still below their targets; per group, its cost totals.
    std::vector<double> bA_, bAG_, bB_, bBG_, gSA_, gTA_, gSB_, gTB_;
    std::vector<std::uint64_t> baimed_;  // bit q: a bucket at row q
    template <bool whole>
    double place(int JOPT);
    // Per event row, for the section of the last BTGT: weight times factor
    // above and below the target.
    std::vector<double> evabove, evbelow;
    bool admissible(const std::vector<int>& PERM) const;
    bool keepplaces_ = true;
    // L[p] = the event at position p (IASORT of an ordering).
    void byposition(const std::vector<int>& PERM, std::vector<int>& L) const;
    // Per section and event: target row and level, weight times factor.
    void eventtargets();
    std::vector<double> seclevel_;  // [J][row]: the level of each block row
    struct Ttarget {
        double level = 0, above = 0, below = 0;
        int row = 0;
    };
    std::vector<Ttarget> sectgt_;  // [J][event]
};

// The options of the search and how it starts: the initial ordering from
// the first kept section or (random) from a section drawn with IRAND; then
// ANNEAL and a last FNABR of the best ordering. For tests and benchmarks;
// the window runs the same steps with the annealing in the background.
void runconop(Tconop& c, const Tconopoptions& o, bool randomstart, const Tconoprandom& rnd,
              const Tconopmonitor& monitor = {});

}  // namespace stelk
