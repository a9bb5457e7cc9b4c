// Unitary associations, the compute half: from a range chart of taxa in
// several sections to the unitary associations (UAs), maximal sets of taxa
// that can have lived together, ordered from oldest (UA 1) to youngest, and
// the correlation of every sample level with them.
//
// The computation is a fixed pipeline of stages over the fields of one
// `Tunitary` record (the levels of the selected sections, the horizons, the
// cliques, the taxon and clique superposition matrices, the UAs). Each stage
// is a method named after what it does and may be run alone on a prepared
// record, so that every stage can be checked on its own. Stages that the
// user may wait for let the event loop run through `tick` at least every
// 0.1 s.
//
// Numbering: taxa 1..N (column t of the data), cliques 1..M (positions in
// BGE), UAs 1..U (positions in BGI, UA 1 the oldest), sections 1..numsections
// (the selected sections in sheet order). The "level index" of a sample
// level is its position in BGA counted from 0; all other list positions in
// the comments count from 1.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/selection.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"
#include "numlib/setofbyte16.h"

namespace stelk {

// ---- Levels and level lists --------------------------------------------------

// A sample level, a horizon, a clique or a UA.
struct levelT {
    int section = 0;      // ordinal of the level's section among the selected ones; 0 for UAs
    int level = 0;        // position within its section (1 = top); for UAs the path position
    int orglevel = 0;     // row of the sample in the selection minus 1
    int gridrow = 0;      // row of the sample in the selection (from 1); 0 for cliques and UAs
    int cardinality = 0;  // number of taxa (setcardinality); -1 once used as a clique seed
    int ua1 = 0, ua2 = 0; // sample level: lowest and highest UA it correlates with;
                          // unmerged clique: the range of path positions it may fall in
    int levetag = 0;      // the sheet's section number of the sample
    setofbyte16 taxa;     // the taxa of the level, horizon, clique or UA
    setofbyte16 origtaxa; // sample level: the observed taxa, before range-through
    std::vector<int> taxlist;  // the members of taxa, while the clique graph is made
    bool notmax = false;    // found to be contained in another level
    bool deleted = false;   // never set
    bool cherry = false;    // clique off the path with no path clique below it or none above it
    bool island = false;    // never set
    bool notmerged = false; // clique off the path merged into no path clique
    bool visited = false;   // on the current search path of a level-order search
    std::string levelabel;  // row name; a clique's seed label, "*" added when it grew
};
using levellist = std::vector<levelT>;

// A new level with these three fields, empty sets, every other number 0
// and every flag false.
levelT newlevel(int section, int level, int gridrow);
// Each level's cardinality: its members 1..N.
void setcardinality(levellist& list, int N);
// Removes every level whose taxa are contained in the taxa of another level
// not yet marked (so of equal levels the last one stays).
void compactlist2(levellist& list);
// compactlist2 that keeps the ua1/ua2 ranges of the cliques in step: a
// range that began at a removed position now begins at the next level, one
// that ended there ends at the previous level.
void compactlist(levellist& list, levellist& cliques);

// Depth-first closures over a square Integer matrix on vertices 1..M: the
// start vertex and every vertex reachable from it. `reached` is resized to
// M + 1 and flags the vertices found (the caller's earlier flags stay).
//   findpredecessors:     follows w when adjacency[v][w] < 0 (v and everything below it)
//   findsuccessors:       follows w when adjacency[v][w] > 0 (v and everything above it)
//   findpredecessors_rev: follows w when adjacency[w][v] > 0
//   findsuccessors_rev:   follows w when adjacency[v][w] > 0
void findpredecessors(int v, std::vector<char>& reached, int M, const TarrayII& adjacency);
void findsuccessors(int v, std::vector<char>& reached, int M, const TarrayII& adjacency);
void findpredecessors_rev(int v, std::vector<char>& reached, int M, const TarrayII& adjacency);
void findsuccessors_rev(int v, std::vector<char>& reached, int M, const TarrayII& adjacency);

// ---- Records ---------------------------------------------------------------------

// Hard superposition: abovetaxon is known to lie above belowtaxon.
struct hardsupertaxT {
    std::string abovetaxon, belowtaxon;
};

// One row of the marker-bed table: the samples just above and just below
// the bed in one section (one of them is enough), the bed's name, and the
// level indexes found for them.
struct markerT {
    std::string abovesample, belowsample, markername;
    int abovelevel = 0, belowlevel = 0;
};

// Level `upper` lies above level `lower` (level indexes).
struct markerlinkT {
    int upper = 0, lower = 0;
};

// A taxon pair behind a contradiction: a of clique cliq1, b of clique cliq2,
// v > 0: b found above a in v comparisons; v < 0: a above b in -v.
struct contraarcT {
    int a = 0, b = 0, v = 0;
    bool operator==(const contraarcT&) const = default;
};

// Two cliques (cliq1 > cliq2) that taxon pairs order both ways.
struct contraT {
    std::string levelabel1, levelabel2;
    int ibelowj = 0;  // taxon pairs placing cliq1 below cliq2
    int jbelowi = 0;  // taxon pairs placing cliq1 above cliq2
    int cliq1 = 0, cliq2 = 0;
    double ratio = 0;  // the smaller count over the larger (contradictions table)
    std::vector<contraarcT> arcs;
};

// The hard superposition table (rows from 1: taxon above, taxon below) and
// the marker-bed table (sample below, sample above, marker name) as typed.
using hardtable = std::vector<std::array<std::string, 2>>;
using markertable = std::vector<std::array<std::string, 3>>;

struct UAoptions {
    // Per entry of the section list: whether the section takes part (an
    // empty vector selects every section).
    std::vector<bool> selected;
    bool endemic = false;      // "Null endemic taxa": drop taxa found in one section only
    bool skipmax = false;      // "Skip max cliques step": horizons are the cliques
    double mergethreshold = 0; // "Gk merge threshold:" percentage (truncated; negative counts as 0)
    hardtable hard;            // the hard taxon superpositions table
    markertable markers;       // the hard marker beds table
};

// The result labels a run fills as it goes.
enum class UAlabel { residualhorizons, maximalcliques, unitaryassociations, contradictions, cyclecliques, virtualedges };

// How a run reaches the window; every callback may be empty.
struct UAprogress {
    std::function<void(const std::string&)> status;   // the stage in progress ("" clears it)
    std::function<void(UAlabel, int)> label;          // a result label's number
    std::function<void(const std::string&)> message;  // an error message after which the run goes on
    std::function<bool(const std::string&)> askyesno; // a Yes/No question (no callback: Yes)
    std::function<void()> letrun;                     // lets the event loop run
};

// The message that ends a run without UAs; the window shows its text.
class UAended : public StelkError {
public:
    using StelkError::StelkError;
};

// ---- The computation --------------------------------------------------------

class Tunitary {
public:
    // Data the run was made from.
    int N = 0;                              // taxa
    std::vector<std::string> colnames;      // taxon names, taxon t at t - 1
    std::vector<std::string> sectionnames;  // the section list (group 1 names)
    TarrayI sectionofrow;                   // [row]: the section number of each data row
    UAoptions options;
    UAprogress progress;

    // The window's fields.
    int MMM = 0;          // maximal cliques, set by the cycle removal
    int numsections = 0;  // selected sections
    TarrayI seclist;      // from 0: entry k - 1 is the section-list position of selected section k
    int numspecies = 0;   // N once the UAs exist
    int bghM = 0;         // cliques on the longest path
    int uaM = 0, uaN = 0; // size of the UA table
    levellist BGA;        // every level of the selected sections, in sheet order
    levellist BGB;        // local maximal horizons
    levellist BGC;        // residual maximal horizons
    levellist BGE;        // maximal cliques
    levellist BG1, BGM;   // UAs from the path cliques, before and after the virtual edges
    levellist BGI;        // the UAs, oldest first
    std::vector<contraT> contralist;
    std::vector<int> pathmax;  // clique numbers of the longest path, oldest first
    std::optional<std::vector<markerT>> markerlist;
    std::optional<std::vector<markerlinkT>> markerlinklist;
    std::optional<std::vector<hardsupertaxT>> hardsupertaxlist;
    TarrayII BGG;  // clique graph without the arcs that broke cycles
    TarrayII Bp;   // UA superpositions and suggested merges
    TarrayII BGH;  // path cliques by taxon, 1 = present
    TarrayII BGF;  // clique superposition matrix
    TarrayII BGD;  // taxon superposition matrix
    TarrayII BGDOrig;  // BGD before contradicted pairs became -1
    TarrayII BGL;  // reproducibility of each UA in each section
    TarrayII uaarray, uar2;  // the UA table by UA and taxon
    TarrayBB revers;  // [a][b]: taxon a found entirely above taxon b somewhere
    bool computed = false;

    // Result labels.
    int residualhorizons = 0, contradictions = 0, cyclecliques = 0, virtualedges = 0;

    // Z4 cycles of the co-occurrence graph.
    long long z4count = 0;
    std::vector<std::array<int, 4>> z4list;  // the listed cycles (taxa i, j, l, m)
    std::vector<long long> z4pertaxon;       // [t]: cycles through taxon t
    double z4saturation = MISSING;           // MISSING with fewer than 4 taxa

    // The whole pipeline on the selection `data` (taxa in its columns,
    // sections in group column 1). Throws UAended when the run ends without
    // UAs, StelkError when the data cannot be used.
    void compute(const Tmyarray& data, const UAoptions& opts, const UAprogress& prog = {});

    // The stages from the levels to the residual horizons: makelevels to
    // residual_maximal_horizons (null endemic taxa as the options say).
    void makehorizons(const Tmyarray& data);

    // ---- Stages, in the order of compute --------------------------------------
    // Takes the options and the names of the data; resets nothing else.
    void begin(const Tmyarray& data, const UAoptions& opts, const UAprogress& prog = {});
    // Refuses data whose sections are not consecutive runs of rows or that
    // has a row without a section, or a run without selected section.
    void checksections(const Tmyarray& data) const;
    // Refuses two hard superpositions that place two taxa above each other:
    // their cliques would lie above each other with no arc to break.
    void checkhard() const;
    // The levels of the selected sections (BGA, seclist, numsections).
    void makelevels(const Tmyarray& data);
    void setupmarkers();
    void makemarkerlinklist();
    void nullendemics();
    // Range-through: in each section a taxon becomes present from the
    // highest level with a find at or above it to the lowest level with a
    // find at or below it, along the level order (the sections' top-down
    // order joined by the marker links). Throws UAended when that order has
    // a cycle.
    void rangethrough();
    // Whether taxon tax is found at level index x or at a level above it
    // (below it) in the level order, as the range-through step began;
    // valid once rangethrough has run.
    bool foundabove(int tax, int x) const;
    bool foundbelow(int tax, int x) const;
    // Level index blevel is alevel or lies below it in the level order;
    // valid once rangethrough has run.
    bool superpos_level(int alevel, int blevel) const;
    void local_maximal_horizons(int M, int N);
    void residual_maximal_horizons(int N);
    void hardsuperpositions(int N);
    void makematrix_A_fast(int N);
    void makematrix_A(int N);
    // fad (largest level index) and lad (smallest) of the horizons of BGB
    // in the section that hold the taxon; -1 and 99999 when none does.
    void findfadlad(int taxon, int section, int& fad, int& lad) const;
    void maximal_cliques(int N);
    void copyBGCtoBGE();
    int makematrix_h(int N);
    int connexe(int N);
    // 0 when a path was found; 1 when the cliques have no superposition.
    int maximumpath(int N);
    void continuity(int N);
    int insertedge(int N);
    void residualarcs(int N);
    void correlate();
    void reproducibility();
    void computeBp(int N);
    void reducebiozones(int N);
    void computeZ4();
    void prepareUA(int N);
    // Sorts the contradictions by ratio, largest first (stable).
    void sortcontradictions();

    // Lets the event loop run when it last ran 0.1 s ago or more.
    void tick();

private:
    void say(const std::string& status);
    void showmessage(const std::string& text);
    void setlabel(UAlabel which, int value);
    // The level order of BGA, top down: false when it holds a cycle.
    bool levelorder(std::vector<int>& topological) const;
    // Taxa found at or above (below) each level index, and the levels at or
    // below each level index, made by rangethrough.
    std::vector<setofbyte16> foundup_, founddown_;
    std::vector<std::vector<std::uint64_t>> levelreach_;
    std::chrono::steady_clock::time_point lastrun_{};
};

// ---- Orderings the tables use --------------------------------------------------

// Longest-path frame of the clique graph and the UA graph on a square
// matrix (a positive [u][v] is an arc from u up to v) of vertices 1..M:
// the topological order (smallest available vertex first; 0 once no vertex
// is free) and the longest path lengths from s (-1 where unreachable).
std::vector<int> topologicalorder(const TarrayII& adjacency, int M);
std::vector<int> setlengths(int s, int M, const TarrayII& adjacency, const std::vector<int>& ordering);

// Strongly connected components of the arcs u -> v with adjacency[u][v] > 0
// among vertices 1..M: comp[v] numbers v's component. Two vertices lie on a
// common cycle exactly when their numbers agree.
std::vector<int> strongcomponents(const TarrayII& adjacency, int M);

// Heap sort of ra[1..n] into descending order, the entries of rb, rc and rd
// moving with their keys.
void sort4(int n, TarrayD& ra, TarrayD& rb, TarrayD& rc, TarrayD& rd);

// The order of the taxon columns of the UA table under "Sort taxa": heap
// sort by (first, last) UA row holding a value above 1. order[k] (k from 1)
// is the taxon shown in column k.
TarrayI uasort(const TarrayII& uaarray, int uaM, int uaN);

}  // namespace stelk
