// Non-metric multidimensional scaling by a rank-based force method.
//
// From dissimilarities between M objects the engine finds M points in p = 2
// or 3 dimensions whose distances have, as nearly as possible, the same rank
// order as the dissimilarities. Each dissimilarity block of equal values
// occupies a range of target ranks lo..hi (1..T, T = M(M-1)/2 pairs); in
// every iteration the present distances are ranked, and a pair whose rank l
// lies below lo is pushed apart with force lo - l, above hi pulled together
// with force hi - l. The configuration is normalised (centred, unit sum of
// squares) before every iteration and moved by the forces divided by M^3;
// a run ends when the root of the summed squared moves falls below
// 0.00005 M, or after 500 iterations.
//
// Rank stress of a configuration, from the ranking of its distances (pair
// at rank l with first target rank lo):  sqrt( sum (lo - l)^2 / sum l^2 ).
//
// The computation makes eleven runs, the first from principal coordinates of
// the dissimilarities and the others from uniform random configurations
// (the run-time generator, seeded from the clock). Each run keeps the
// configuration of lowest rank stress it met, shortening its step when the
// stress stops falling (NmdsEngine::settle); the computation keeps the run
// with the lowest stress (the earliest of equal ones), turns it onto its
// principal axes and orients every axis so that object 1 does not score
// above object M.
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

// The SLATEC sort SPSORT (Singleton's quicksort, ACM algorithm 347, with the
// interval factors 0.375 + k 0.0390625 wrapping by 0.21875 above 0.5898437,
// and insertion sort for segments that start past the first element).
// X holds the N values at X[startindex .. startindex + N - 1]; IPERM[1..N]
// (resized to N + 1) receives the permutation (values 1..N) that orders
// them ascending for KFLAG 1 or 2, descending for -1 or -2; with |KFLAG| = 2
// X is rearranged too. IER: 0 success, 1 N < 1, 2 |KFLAG| not 1 or 2 (then
// nothing is sorted). Equal values come out in this algorithm's order.
void SPSORT(TarrayD& X, int N, TarrayI& IPERM, int KFLAG, int& IER, int startindex = 1);

// The runs of a computation, and the most iterations a run makes.
inline constexpr int nmdsruns = 11, nmdsmaxiterations = 500;

// One engine over a dissimilarity matrix carr[1..M][1..M].
class NmdsEngine {
public:
    // meanwhile: see the member.
    NmdsEngine(const TarrayDD& carr, int M, int p, std::function<void()> meanwhile = {});

    int M = 0;      // objects
    int p = 2;      // axes
    int ntbnd = 0;  // T = M(M-1)/2 pairs
    // Pair number 1..T (row order (1,2), (1,3), .., (M-1,M)) -> its objects.
    TarrayI nbdwk1, nbdwk2;
    // Pair number -> first and last rank of its block of equal dissimilarities.
    TarrayI nbdrnklo, nbdrnkhi;
    // The ranking of the last iteration: iperm[l] = pair number at rank l.
    TarrayI iperm;
    // Iterations made by the last run, and the most a run may make.
    int iterations = 0;
    int maxiterations = nmdsmaxiterations;
    // Called at the start of every iteration (a long computation checks
    // there whether it is to stop).
    std::function<void()> eachiteration;
    // Called every few milliseconds of the long steps that are no
    // iterations: the ranking of the dissimilarities (by the constructor),
    // the principal coordinates of a start, and the parts of an iteration;
    // a long computation checks there whether it is to stop, and throws.
    std::function<void()> meanwhile;
    // Called within the principal coordinates of a start with the share of
    // them done (0..1; as many Jacobi sweeps as a start usually takes count
    // as all of it).
    std::function<void(double share)> startprogress;
    // A run as the method states it ends with the configuration after its
    // last move. The step, 1/M^3 of the forces, moves a point by about
    // sqrt(M) times its share of the configuration, so on more than a few
    // dozen objects the points are thrown about from one iteration to the
    // next and the last configuration is no better than a random one (and
    // on a small table it still differs from the one its ranking belongs
    // to). A settling run keeps instead the configuration of lowest rank
    // stress among those it ranked, with that ranking, and halves the step
    // whenever settlepatience iterations in a row found none lower.
    bool settle = false;
    int settlepatience = 10;

    // Target ranks from the dissimilarities (made once by the constructor).
    void prep();
    // Starting configuration rval[1..p][1..M]: principal coordinates of the
    // dissimilarities (negative eigenvalues set to 0) when pcoinit, else
    // uniform random coordinates in [0, 1).
    void init(bool pcoinit, TarrayDD& rval) const;
    // One run from the start configuration rval[1..p][1..M] (overwritten by
    // the result: the last configuration, or when settling the kept one);
    // the scores are rval[k][i]. Sets iperm (the ranking of the last
    // iteration, or of the kept configuration) and iterations.
    void mds(TarrayDD& rval);
    // The same run leaving the engine as it is, so that runs can go on
    // several threads at once: the last ranking into `ranking` (any
    // permutation of the pairs on entry, the start of the ranking), the
    // iterations made returned, and each start of an iteration with all
    // points at one place counted in `coincide` (and shown when tell).
    int run(TarrayDD& rval, TarrayI& ranking, int& coincide, bool tell) const;
    // One run from init(pcoinit): scores into vecx, vecy and, for p = 3, vecz.
    void mds(TarrayD& vecx, TarrayD& vecy, TarrayD& vecz, bool pcoinit);
    // Rank stress of the last run's ranking, or of a run's ranking.
    double stress() const;
    double stress(const TarrayI& ranking) const;

    // Centres every axis and scales to unit sum of squares; a configuration
    // of coinciding points shows "All points coincide" and is left unscaled.
    static void renorm(TarrayDD& rval, int M, int p);
    // The same without the message: false when the points coincide.
    static bool normalise(TarrayDD& rval, int M, int p);

private:
    const TarrayDD& carr_;
};

struct NmdsResult {
    int M = 0, p = 2, T = 0;
    TarrayD vec1, vec2, vec3;    // scores of the kept run, 1..M (vec3 only for p = 3)
    TarrayD shepvec1, shepvec2;  // 1..T: target rank (lo) and obtained rank of the pair at each rank
    double beststress = 0;
    double ax1r2 = 0, ax2r2 = 0, ax3r2 = 0;     // R^2 of dissimilarity against distance along each axis (MISSING: undefined)
    TarrayD envcorr1, envcorr2, envcorr3;       // 1..envN: correlation of each environmental variable with the axes
    TarrayDD colscores;                         // [1..n][1..p]: weighted-averaging scores of the data columns
};

// How many matrices of (M + 1) x (M + 1) doubles computeNmds holds at
// once over M rows, beside the dissimilarities it is given, rounded up: in
// M^2 / 2 pairs, the pairs' objects and rank blocks and the starting
// ranking (ints), the Shepard data (two doubles), each run's ranking (an
// int), the principal-coordinates start of run 1 (two matrices), and for
// each run under way at once (one per core) its distances and forces in
// pair order (two doubles) and its ranks (an int).
int nmdsmatrices();

// The eleven settling runs, principal axes and orientation on
// carr[1..M][1..M]; the stress, the Shepard data and the scores all belong
// to the kept configuration of the best run. The runs go to all cores, and beforerun(r) is called as the r-th of them
// starts (r = 1..11 in order, one call at a time, on the thread that runs
// it), eachiteration at the start of every iteration of a run, on any
// thread, and meanwhile every few milliseconds of the steps that are no
// iterations (the ranking of the dissimilarities, the start of the first
// run), on any thread. Y[1..M][1..n] are the data columns (for the
// column scores), env[1..M][1..envN] the environmental variables (envN may
// be 0). progress is told the share of the work done (0..1, never less
// than before), on any thread, at every iteration and within the principal
// coordinates of the first start: the work is that start
// (nmdsstartiterations of it) and the most iterations the runs may make, a
// run that ends early counting as made in full.
NmdsResult computeNmds(const TarrayDD& carr, int M, int p, const TarrayDD& Y, int n, const TarrayDD& env, int envN,
                       const std::function<void(int run)>& beforerun = {},
                       const std::function<void()>& eachiteration = {}, const std::function<void()>& meanwhile = {},
                       const std::function<void(double done)>& progress = {});

// The work of the principal coordinates start of M objects in p dimensions,
// as iterations of a run: about ten Jacobi sweeps of M^3 rotated pairs of
// elements against the ranking of M(M-1)/2 distances and M^2 p forces of
// an iteration.
double nmdsstartiterations(int M, int p);

// The advice on a stress value ("<i>Prundel says:</i> ..."); stressText is
// the stress as shown.
const char* nmdsadvice(double stress);

}  // namespace stelk
