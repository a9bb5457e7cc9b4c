// The computation of the network plot: the similarity matrix of the rows
// rescaled to 0..100 (the edge scale), the node degrees, the node layouts
// and the statistics of the unweighted graph.
//
// Edges: rows i <> j are linked when carr[i][j] >= cutoff. Bipartite
// graphs link row i and column j when cell (i, j) is known and above 0.
//
// Layouts. Circular: node i at angle (i - 1) 2 pi / M on the unit circle.
// Fruchterman-Reingold (Fruchterman & Reingold 1991, Software Practice and
// Experience 21:1129): 200 iterations of repulsion between all nodes
// (cut off beyond 10 / sqrt(M)) and attraction along edges (skipped every
// fifth iteration), each step no longer than the temperature, which cools
// by 1 % per iteration, in a 10 x 10 frame. Principal coordinates (Gower
// 1966): the two leading axes of the double-centred -0.5 (100 - carr)^2,
// negative eigenvalues taken as 0. The force and principal coordinates
// layouts are rescaled to fill [-1, 1] on both axes; an axis without spread
// maps to 0. Random starts draw from the run-time generator (rtlrandom.h).
//
// Statistics: shortest paths by breadth-first search from every node (the
// edges all have length 1); eccentricity, diameter, radius, the mean path
// length over all pairs, and the clustering coefficient (Watts & Strogatz
// 1998), 1 for a node with fewer than two neighbours.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "numlib/arrays.h"
#include "numlib/distances.h"

namespace stelk {

struct Tmyarray;

enum class Tnetworkalgorithm { Circular = 0, FruchtermanReingold, PrincipalCoordinates, BipartiteLinear, BipartiteFR };

// Unreachable path length (the missing-value marker standing for infinity).
inline constexpr double networkinfinity = 2147483647.0;

struct Tnetwork {
    int M = 0, N = 0;
    TarrayDD carr;           // (M + 1) x (M + 1), rescaled to 0..100
    TarrayI cardinality;     // 1..M
    int maxcard = 1;         // largest degree, 1 when all are 0
    TarrayI cardinalitycol;  // bipartite: 1..N
    int maxcardcol = 1;
    TarrayD Vposx, Vposy;    // 1..M, or 1..M+N for the bipartite force layout
};

// Progress of a long computation (percent); may throw to stop it.
using Tnetworkprogress = std::function<void(int percent)>;

// The rescaled similarity matrix of catalogue entry `item` (0..24) between
// the rows of the data, through indexmatrix in its similarity form. The
// user-supplied entries read the first M columns of the M rows (a block
// narrower than tall is refused). All entries equal rescale to 100.
// Returns false when the index failed: `message` then holds the text to
// show, or is empty when the index's routine showed its own.
bool networksimilarity(const Tmyarray& data, int item, const MixedOptions* mixed, TarrayDD& carr, QString& message);

// Degrees from carr and the cut-off.
void networkdegrees(Tnetwork& net, double cutoff);
// Degrees of the bipartite graph of the data.
void bipartitedegrees(Tnetwork& net, const TarrayDD& data);

// Row layouts (algorithms 0 to 2) into Vposx, Vposy.
void circularlayout(Tnetwork& net);
void frlayout(Tnetwork& net, double cutoff, const Tnetworkprogress& progress = {});
void pcolayout(Tnetwork& net);
// The force layout of the M + N nodes of the bipartite graph.
void bipartitefrlayout(Tnetwork& net, const TarrayDD& data, const Tnetworkprogress& progress = {});
// Rescales v[1..n] to fill [-1, 1]; without spread every value becomes 0.
void rescaleunit(TarrayD& v, int n);

struct Tnetworkstats {
    int nodes = 0;
    int edges = 0;
    double density = 0;
    double meandegree = 0;
    double diameter = 0, radius = 0, charpath = 0;
    double clustercoeff = 0;
    TarrayD eccentricity;  // 1..M
    TarrayD clustering;    // 1..M
};
Tnetworkstats networkstatistics(const Tnetwork& net, double cutoff, const Tnetworkprogress& progress = {});

// The report of the Statistics tab; fmt formats a number (precision 5,
// 2 exponent digits).
QString networkreport(const Tnetworkstats& s, const std::function<QString(double)>& fmt);

}  // namespace stelk
