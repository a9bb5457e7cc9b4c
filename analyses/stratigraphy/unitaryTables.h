// Unitary associations, what the result tables count (compute half): the
// UA table with its taxon sort and dissimilarities, the real arcs, the
// taxon tables (co-occurrences, virtual edges, frequencies, distribution,
// diachronism), the clique statistics, the section similarities, and the
// text format of the hard-superposition and marker-bed tables. The window
// turns these numbers into grid cells.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "app/selection.h"

namespace stelk {

// The UA table as shown: uar2 copied and, under "Sort taxa", its columns
// sorted; order[k] (k from 1) is the taxon in column k.
struct uatableview {
    TarrayII uaarray;
    TarrayI order;
};
uatableview makeuatable(const Tunitary& r, bool sorttaxa);
// n(u): taxa with an entry above 1 (codes 2 and 3) in UA u.
int uataxa(const TarrayII& uaarray, int u, int uaN);
// D of UA u > 1: taxa present in u and absent (0) in u - 1 over n(u), plus
// those present in u - 1 and absent in u over n(u - 1).
double uadissimilarity(const TarrayII& uaarray, int u, int uaN);

// Taxon pairs (x only in UA b, y only in UA b + 1) with y found above x.
int realarcs(const Tunitary& r, int b);

// One row of the co-occurrence table: taxa A > B, the sections in which
// their horizon spans overlap (c) and those in which B begins at or above
// A or ends at or above A (s); the label of A's lowest horizon in the one
// overlapping section when c = 1; whether BGDOrig[A][B] is nonzero (the
// superposition and ratio cells are shown).
struct cooccurrow {
    int A = 0, B = 0, c = 0, s = 0;
    std::string firstlabel;
    bool superposed = false;
};
std::vector<cooccurrow> cooccurrences(const Tunitary& r);

// Virtual edges: taxa i > j with j above i in `count` comparisons and i
// above j in some other.
struct virtualedge {
    int i = 0, j = 0, count = 0;
};
std::vector<virtualedge> virtualedges(const Tunitary& r);

// [t]: selected sections with a level holding taxon t.
std::vector<int> taxonfrequencies(const Tunitary& r);

// The distribution table's code of taxon t in section s and UA u: 2 when a
// level of s holding t correlates with u alone, 1 when levels of s hold t
// but none does so, 0 when t is not in u or s has no level holding t.
int distributioncode(const Tunitary& r, int t, int s, int u);

// Diachronism of one taxon: the extreme first (FAD) and last (LAD)
// appearances over the sections as UA ranges, with the section (0 when the
// extreme kept its start value) and the spreads.
struct uapair {
    long long ua1 = 0, ua2 = 0;
    int section = 0;
};
struct diachronrow {
    bool shown = false;  // false: no FAD in a UA, the cells from "FADmin" on stay empty
    uapair fadmin, fadmax, ladmin, ladmax;
    long long Da = 0, Dd = 0, Dt = 0;
};
diachronrow diachronism(const Tunitary& r, int t);

// Statistics of one clique: the sums over its n taxa of the Z4 cycles
// through them (Z), the UAs that hold them without a level correlated to
// that UA alone holding them (D), the virtual edges they end (V), and C:
// over the clique's contradictions, the smaller count times its ratio to
// the larger.
struct cliquestats {
    int n = 0;
    long long Z = 0, D = 0, V = 0;
    double C = 0;
};
std::vector<cliquestats> cliquestatistics(const Tunitary& r);

// Taxa common to two sections, over every run of rows of one section in the
// selection (named after its section): percent is the common taxa over the
// taxa of either, truncated, and 0 when neither has any. Sorted by percent,
// highest first. A cell counts as a presence when it holds a number above 0.
struct secsimrow {
    std::string a, b;
    int common = 0, percent = 0;
};
// More runs than maxsimilaritysections make more pairs than a table can
// usefully list: refused with a StelkError naming the counts.
inline constexpr int maxsimilaritysections = 1415;
inline constexpr long long maxsectionpairs = 1415LL * 1414 / 2;
std::vector<secsimrow> sectionsimilarity(const Tmyarray& data);

// The text of a hard-superposition (2 columns) or marker-bed (3 columns)
// table: rows 1 to the last one with column 0 or 1 filled, each cell
// followed by a TAB ("." for an empty cell), CR LF after each row.
std::string tabletext(const std::vector<std::vector<std::string>>& rows, int columns);
// Reads such a text back: cells are separated by TABs (runs of TABs make
// no empty cells), a row ends at CR LF, LF or CR, "." stands for an empty
// cell, cells beyond `columns` are dropped. cells[k] holds the cells of
// table row k + 1 from column 0; endrow is the row after the last line end.
struct tablecells {
    std::vector<std::vector<std::string>> cells;
    int endrow = 1;
};
tablecells readtabletext(std::string_view text, int columns);

}  // namespace stelk
