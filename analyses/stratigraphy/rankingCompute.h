// Ranking-scaling, the compute half: from the depths of biostratigraphic
// events in several wells, an optimum sequence of the events (ranking, by
// pair frequencies and Hay's exchange method with cycle breaking) and the
// distances between neighbouring events on a relative scale (scaling, by
// weighted means of differences of normal quantiles of pair frequencies).
//
// Data: one row per well, one column per event; a cell holds the event's
// depth in the well (a smaller value lies higher). 0, an empty cell and "?"
// all mean that the event was not found in the well: a missing cell is not
// a find at some unknown depth.
//
// Numbering: kept events 1..N in the order of their columns; positions
// 1..N in the ranked or scaled order, position 1 the highest in the wells.
// Every array is indexed from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

struct Trankingoptions {
    int kc = 1;      // well threshold: an event found in fewer wells is left out
    double tol = 0;  // tolerance of the ranking exchanges
    int mc1 = 1;     // pair threshold of the ranking
    int mc2 = 1;     // scaling threshold
};

// The saturation value of the scaling: the z-value of a pair found always
// in one order.
inline constexpr double rankingAAA = 1.645;

// The normal distribution function by the polynomial approximation 26.2.17
// of Abramowitz & Stegun, with the constant 6.283185308 for 2 pi as the
// method prescribes; absolute error below 7.5e-8.
double ZTOF(double Z);

// The line of correlation through the points (x[i], y[i]), i = 1..n, in
// scaled-position order: a parabola a[1] + a[2] x + a[3] x^2 fitted by
// least squares through the singular value decomposition (svdfit) on
// standardised x, replaced by the straight least-squares line when its
// turning point falls strictly between x[1] and x[n]. Two points give the
// straight line through them. a needs 4 slots. False (a untouched) for
// fewer than two points or when every x is the same.
bool fitquad(const TarrayD& x, const TarrayD& y, TarrayD& a, int n);
double evalquad(const TarrayD& a, double x);

class Tranking {
public:
    // Runs the driver: event filter, ranking, scaling. data [1..M][1..ncols].
    // letrun is called once, when the ranking ends.
    void compute(const TarrayDD& data, int M, int ncols, const Trankingoptions& options,
                 const std::function<void()>& letrun = {});

    // Input and options.
    int M = 0;      // wells
    int ncols = 0;  // selected columns
    int N = 0;      // kept events
    int kc = 1, mc1 = 1, mc2 = 1;
    double tol = 0;
    TarrayDD events;       // [well][kept event]: depth, 0 where absent
    TarrayI eventindices;  // [kept event]: its column in the selection

    // Ranking.
    TarrayDD s;      // pair frequencies (by event; in ranked order after compute_s_again)
    TarrayDD s2;     // s in the current order
    TarrayD Ai;      // presort scores, in the order of rank
    TarrayD rank;    // rank[p]: the kept event at position p
    TarrayII irange;  // [position][1..2]: range bounds
    int exchanges = 0;          // exchanges made by haymethod
    int cycles = 0;             // cycles broken
    bool rankingdone = false;   // haymethod ended without a limit message
    // The limit messages of the ranking, in the order they arose; the run
    // goes on after them.
    std::vector<std::string> messages;

    // Scaling.
    TarrayDD z;
    TarrayD qdar;          // N + 2 entries: cumulative distances
    TarrayI mpair, ssize;  // N + 1 entries: pairs behind each interval
    TarrayI ircode, jircod, temporder;
    TarrayD st, wgt;
    int scalingiterations = 0;

    // The steps, public so that each can be checked on its own.
    void eventfilter(const TarrayDD& data);
    void compute_s();
    void presort();
    void haymethod();
    // ICORT 0 breaks the cycle of the first ICYC entries of WVEC; 1 restores
    // every removed link.
    void CYCLE(int ICORT, int ICYC, const std::vector<int>& WVEC, int& IA, std::vector<int>& A, std::vector<int>& B,
               std::vector<double>& CC);
    void computeranges();
    void compute_s_again();
    void compute_z(double AAA);
    void dist(TarrayD& QDAR, TarrayI& MPAIR, double AAA);
    void wdist(const TarrayI& JIRCOD, TarrayD& QDAR, const TarrayI& MPAIR, double AAA);
    void ORDER(TarrayD& QDAR);
    void REORD(double AAA);

    // Position of kept event k in rank (0 when absent).
    int positionof(int event) const;
};

// The points of one well for the scattergram and the deviation plot: for
// each scaled position k whose event was found in the well, x = k (or
// qdar[k] with scaled), y = the depth (or its dense rank among the well's
// depths with ranked); kept[i] is the kept event of point i.
struct Trankingpoints {
    TarrayD x, y;
    std::vector<int> kept;
    int n() const { return static_cast<int>(kept.size()); }
};
Trankingpoints wellpoints(const Tranking& r, int well, bool scaled, bool ranked);

// The deviation of the chosen column (of the selection) from each well's
// line of correlation, [1..M]; MISSING where the event was not found in the
// well, was not kept, or the well has no line.
TarrayD eventdeviations(const Tranking& r, int column, bool scaled, bool ranked);

}  // namespace stelk
