/*
 * Derives the figures of the result tables from a computed result, which is taken by const
 * reference and left as it is; the callers get fresh rows or numbers back. Taxa, UAs and sections
 * count from 1 while the lists of levels, cliques and UAs are vectors from 0, so UA u is BGI[u -
 * 1] and most arrays built here leave slot 0 unused. The tables made per section lean on the order
 * of the levels in BGA and BGB. The section similarities work on the raw data sheet instead and
 * need no computed result. The last two functions form a pair: what one writes as table text the
 * other reads back to the same cells.
 */
#include "analyses/stratigraphy/unitaryTables.h"

#include <algorithm>

#include "numlib/nlmessage.h"

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

// The spans of the sections in BGA (first and one past the last index),
// indexed by section number.
std::vector<std::pair<std::size_t, std::size_t>> sectionspans(const Tunitary& r) {
    // Equal ends, as in the starting {0, 0}, mean that the section has no level, and a loop over
    // such a span does nothing. Section numbers index the spans directly, so slot 0 stays empty.
    std::vector<std::pair<std::size_t, std::size_t>> spans(z(r.numsections) + 1, {0, 0});
    for (std::size_t x = 0; x < r.BGA.size(); ++x) {
        const int s = r.BGA[x].section;
        if (s < 1 || s > r.numsections) continue;
        auto& sp = spans[z(s)];
        // Levels of section 2 at positions 3, 4 and 5 give the span 3 to 6: position 3 sets the
        // first end, each level moves the second. A level of another section lying between them
        // would fall into the span too, so the levels of one section have to be adjacent in BGA.
        if (sp.first == sp.second) sp.first = x;
        sp.second = x + 1;
    }
    return spans;
}

// MISSING is tested by itself, so that a missing cell is no presence even where its marker
// compares above 0.
bool present(double v) { return v > 0 && v != MISSING; }

}  // namespace

// The copy of uar2 brings its row 0 and column 0 along; the sort rewrites the entries from 1 on.
// Without the sort, order is the identity, so callers can go through order in both cases.
uatableview makeuatable(const Tunitary& r, bool sorttaxa) {
    uatableview v;
    v.uaarray = r.uar2;
    v.order = TarrayI(z(r.uaN) + 1);
    for (int t = 1; t <= r.uaN; ++t) v.order[z(t)] = t;
    if (!sorttaxa) return v;
    v.order = uasort(r.uar2, r.uaM, r.uaN);
    // The columns are read from uar2 and not from the copy, which is being overwritten: with
    // order[1] = 3, column 1 takes taxon 3 while column 3 may already hold another taxon.
    for (int u = 1; u <= r.uaM; ++u)
        for (int k = 1; k <= r.uaN; ++k) v.uaarray[z(u)][z(k)] = r.uar2[z(u)][z(v.order[z(k)])];
    return v;
}

int uataxa(const TarrayII& uaarray, int u, int uaN) {
    int n = 0;
    for (int t = 1; t <= uaN; ++t)
        if (uaarray[z(u)][z(t)] > 1) ++n;
    return n;
}

// Needs u of at least 2, as it reads row u - 1. With 2 taxa new among 4 in UA u and 1 lost among 5
// in UA u - 1, the result is 2/4 + 1/5 = 0.7. An entry of 1 is neither present nor absent here: a
// taxon with 2 in one UA and 1 in the other adds nothing.
double uadissimilarity(const TarrayII& uaarray, int u, int uaN) {
    int a = 0, b = 0;
    for (int t = 1; t <= uaN; ++t) {
        const int here = uaarray[z(u)][z(t)], below = uaarray[z(u) - 1][z(t)];
        if (here > 1 && below == 0) ++a;
        if (below > 1 && here == 0) ++b;
    }
    return static_cast<double>(a) / uataxa(uaarray, u, uaN) + static_cast<double>(b) / uataxa(uaarray, u - 1, uaN);
}

// Needs b from 1 to the number of UAs less 1: BGI[b - 1] is UA b and BGI[b] the UA above it. Taxa
// in both UAs drop out by the two subtractions; 2 taxa left below and 3 above make 6 pairs to look
// up in BGD.
int realarcs(const Tunitary& r, int b) {
    setofbyte16 lower, upper;
    const setofbyte16& ub = r.BGI[z(b) - 1].taxa;
    const setofbyte16& ua = r.BGI[z(b)].taxa;
    subtractsets(lower, ub, ua);
    subtractsets(upper, ua, ub);
    int count = 0;
    foreachmember(lower, [&](int x) {
        foreachmember(upper, [&](int y) {
            if (r.BGD[z(x)][z(y)] > 0) ++count;
        });
    });
    return count;
}

std::vector<cooccurrow> cooccurrences(const Tunitary& r) {
    const int N = r.numspecies, S = r.numsections;
    // One flat array stands for a table of taxon by section. With 4 sections the stride is 5, and
    // taxon 2 in section 3 sits at 2 * 5 + 3 = 13. An entry of -1 means that the taxon is not in
    // the section.
    const std::size_t stride = z(S) + 1;
    // Each taxon's topmost and lowest horizon (positions in BGB) per section.
    std::vector<int> top((z(N) + 1) * stride, -1), bot(top.size(), -1);
    for (std::size_t p = 0; p < r.BGB.size(); ++p) {
        const int s = r.BGB[p].section;
        if (s < 1 || s > S) continue;
        foreachmember(r.BGB[p].taxa, [&](int t) {
            if (t > N) return;
            const std::size_t k = z(t) * stride + z(s);
            // The first horizon met becomes the top and the last one met the bottom, so this
            // relies on BGB listing a section from its top down. A smaller position is therefore a
            // higher horizon in the tests below.
            if (top[k] < 0) top[k] = static_cast<int>(p);
            bot[k] = static_cast<int>(p);
        });
    }
    std::vector<cooccurrow> rows;
    for (int A = 1; A <= N; ++A)
        for (int B = 1; B < A; ++B) {
            cooccurrow row;
            int f = -1;
            for (int s = 1; s <= S; ++s) {
                const std::size_t ka = z(A) * stride + z(s), kb = z(B) * stride + z(s);
                if (top[ka] < 0 || top[kb] < 0) continue;
                // Two spans overlap when neither starts below the end of the other. A at 4 to 7
                // and B at 6 to 9 overlap, since 4 <= 9 and 6 <= 7, and f becomes 7, the lowest
                // horizon of A.
                if (top[ka] <= bot[kb] && top[kb] <= bot[ka]) {
                    ++row.c;
                    f = bot[ka];
                }
                // This counts in all sections that hold both taxa, overlapping or not, so s can be
                // larger than c and their ratio larger than 1.
                if (top[kb] <= top[ka] || bot[kb] <= bot[ka]) ++row.s;
            }
            // Pairs that overlap nowhere get no row, which also keeps c at 1 or more for callers
            // that divide by it.
            if (row.c < 1) continue;
            row.A = A;
            row.B = B;
            if (row.c == 1) row.firstlabel = r.BGB[z(f)].levelabel;
            row.superposed = r.BGDOrig[z(A)][z(B)] != 0;
            rows.push_back(std::move(row));
        }
    return rows;
}

std::vector<virtualedge> virtualedges(const Tunitary& r) {
    std::vector<virtualedge> edges;
    for (int i = 1; i <= r.numspecies; ++i)
        for (int j = 1; j < i; ++j)
            if (r.BGDOrig[z(i)][z(j)] >= 1 && r.revers[z(i)][z(j)]) edges.push_back({i, j, r.BGDOrig[z(i)][z(j)]});
    return edges;
}

std::vector<int> taxonfrequencies(const Tunitary& r) {
    std::vector<int> k(z(r.numspecies) + 1, 0);
    const auto spans = sectionspans(r);
    for (int s = 1; s <= r.numsections; ++s) {
        // The levels of a section are united first, so that a taxon found in ten levels of one
        // section still counts once.
        setofbyte16 any;
        for (std::size_t x = spans[z(s)].first; x < spans[z(s)].second; ++x) addtoset(any, r.BGA[x].taxa);
        for (int t = 1; t <= r.numspecies; ++t)
            if (inbigset(t, any)) ++k[z(t)];
    }
    return k;
}

// A level that correlates with u alone settles the code at once; otherwise the search has to go
// on, as a later level may still give 2. Code 1 does not say that the range of a level reaches u,
// just that s holds t and UA u lists it.
int distributioncode(const Tunitary& r, int t, int s, int u) {
    if (!inbigset(t, r.BGI[z(u) - 1].taxa)) return 0;
    bool holds = false;
    for (const levelT& l : r.BGA) {
        if (l.section != s || !inbigset(t, l.taxa)) continue;
        if (l.ua1 == u && l.ua2 == u) return 2;
        holds = true;
    }
    return holds ? 1 : 0;
}

diachronrow diachronism(const Tunitary& r, int t) {
    diachronrow d;
    // The start values lose to any real UA range. A FAD level without a UA, with ua1 at
    // 2147483647, does not come below 99999 either, so fadmin keeps its start value when no
    // section gives a better one, and shown is read from that.
    d.fadmin = {99999, 99999, 0};
    d.fadmax = {0, 0, 0};
    d.ladmin = {99999, 0, 0};
    d.ladmax = {0, 0, 0};
    auto smaller = [](const uapair& p, const uapair& kept) {
        return p.ua1 < kept.ua1 || (p.ua1 == kept.ua1 && p.ua2 < kept.ua2);
    };
    auto larger = [](const uapair& p, const uapair& kept) {
        return p.ua2 > kept.ua2 || (p.ua2 == kept.ua2 && p.ua1 > kept.ua1);
    };
    const auto spans = sectionspans(r);
    for (int s = 1; s <= r.numsections; ++s) {
        const levelT* fad = nullptr;
        const levelT* lad = nullptr;
        for (std::size_t x = spans[z(s)].first; x < spans[z(s)].second; ++x) {
            const levelT& l = r.BGA[x];
            if (!inbigset(t, l.taxa)) continue;
            // Level numbers grow downwards: the first appearance is the level with the largest
            // number, the last appearance the one with the smallest.
            if (!fad || l.level > fad->level) fad = &l;
            if (!lad || l.level < lad->level) lad = &l;
        }
        if (!fad) continue;
        const uapair f{fad->ua1, fad->ua2, s}, a{lad->ua1, lad->ua2, s};
        if (smaller(f, d.fadmin)) d.fadmin = f;
        if (larger(f, d.fadmax)) d.fadmax = f;
        if (smaller(a, d.ladmin)) d.ladmin = a;
        if (larger(a, d.ladmax)) d.ladmax = a;
    }
    d.shown = d.fadmin.ua1 != 99999;
    // The spread is the gap between the ranges, the part that is certain. FADs at 2 to 4 and at 7
    // to 9 give 7 - 4 = 3; ranges that overlap, such as 2 to 6 and 5 to 9, give -1 and count as 0.
    d.Da = std::max<long long>(d.fadmax.ua1 - d.fadmin.ua2, 0);
    d.Dd = std::max<long long>(d.ladmax.ua1 - d.ladmin.ua2, 0);
    d.Dt = d.Da + d.Dd;
    return d;
}

std::vector<cliquestats> cliquestatistics(const Tunitary& r) {
    const int N = r.numspecies, U = static_cast<int>(r.BGI.size());
    // D: UAs holding t without a level correlated to that UA alone holding it.
    std::vector<setofbyte16> seen(z(U) + 1);
    for (const levelT& l : r.BGA)
        if (l.ua1 == l.ua2 && l.ua1 >= 1 && l.ua1 <= U) addtoset(seen[z(l.ua1)], l.taxa);
    std::vector<long long> D(z(N) + 1, 0), V(z(N) + 1, 0);
    for (int u = 1; u <= U; ++u)
        foreachmember(r.BGI[z(u) - 1].taxa, [&](int t) {
            if (t <= N && !inbigset(t, seen[z(u)])) ++D[z(t)];
        });
    for (const virtualedge& e : virtualedges(r)) {
        ++V[z(e.i)];
        ++V[z(e.j)];
    }
    std::vector<cliquestats> stats(r.BGE.size() + 1);
    for (const contraT& c : r.contralist) {
        const double lo = std::min(c.ibelowj, c.jbelowi), hi = std::max(c.ibelowj, c.jbelowi);
        // Counts of 2 and 8 weigh 2/8 * 2 = 0.5, while 4 and 4 weigh the full 4: evenly matched
        // contradictions count most. Both cliques get the whole weight.
        const double w = hi > 0 ? lo / hi * lo : 0;
        stats[z(c.cliq1)].C += w;
        stats[z(c.cliq2)].C += w;
    }
    for (std::size_t k = 1; k < stats.size(); ++k)
        foreachmember(r.BGE[k - 1].taxa, [&](int t) {
            if (t > N) return;
            ++stats[k].n;
            // A taxon beyond the end of z4pertaxon counts as having no Z4 cycles.
            stats[k].Z += z(t) < r.z4pertaxon.size() ? r.z4pertaxon[z(t)] : 0;
            stats[k].D += D[z(t)];
            stats[k].V += V[z(t)];
        });
    return stats;
}

std::vector<secsimrow> sectionsimilarity(const Tmyarray& data) {
    // Every pair of runs is a row: count the runs first, so that a sheet of
    // thousands of short runs is refused before anything is built.
    long long runs = 0;
    for (int r = 1; r <= data.numrows; ++r)
        if (r == 1 || data.group1nums[z(r)] != data.group1nums[z(r) - 1]) ++runs;
    // 1415 runs make 1000405 pairs and pass, 1416 make 1001820 and are refused. The limit also
    // keeps the pair count within int further down.
    if (runs * (runs - 1) / 2 > maxsectionpairs)
        throw StelkError(std::to_string(runs) + " runs of sections make " + std::to_string(runs * (runs - 1) / 2) +
                         " pairs, too many to list: select at most " + std::to_string(maxsimilaritysections) +
                         " runs of sections");
    // The runs of consecutive rows of one section, with their taxa.
    std::vector<std::string> names;
    std::vector<setofbyte16> taxa;
    int previous = 0;
    for (int r = 1; r <= data.numrows; ++r) {
        const int code = data.group1nums[z(r)];
        // A section that comes back after another starts a new run: the codes 1, 1, 2, 1 give
        // three runs, two of them with the same name.
        if (r == 1 || code != previous) {
            const bool known = code >= 1 && z(code) <= data.group1names.size();
            names.push_back(known ? data.group1names[z(code) - 1] : std::string());
            taxa.emplace_back();
            previous = code;
        }
        for (int t = 1; t <= data.numcolumns && t < BIGSET_MEMBERS; ++t)
            if (present(data.arr[z(r)][z(t)])) includebigset(taxa.back(), t);
    }
    const int n = static_cast<int>(names.size());
    const int pairs = n * (n - 1) / 2;
    // The union of two runs is what either holds less what both hold.
    std::vector<int> counts;
    for (const setofbyte16& t : taxa) counts.push_back(bigsetcount(t));
    TarrayD percent(z(pairs) + 1), a(z(pairs) + 1), b(z(pairs) + 1), common(z(pairs) + 1);
    int k = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            ++k;
            const int c = bigsetcommon(taxa[z(i) - 1], taxa[z(j) - 1]);
            const int u = counts[z(i) - 1] + counts[z(j) - 1] - c;
            common[z(k)] = c;
            // Integer division truncates: 2 common taxa out of 3 give 66.
            percent[z(k)] = u > 0 ? (c * 100) / u : 0;
            a[z(k)] = i;
            b[z(k)] = j;
        }
    // The section numbers and common counts are moved along with the percentages, so that slot p
    // still describes one pair after the sort.
    sort4(pairs, percent, a, b, common);
    std::vector<secsimrow> rows;
    for (int p = 1; p <= pairs; ++p)
        rows.push_back({names[static_cast<std::size_t>(a[z(p)]) - 1], names[static_cast<std::size_t>(b[z(p)]) - 1],
                        static_cast<int>(common[z(p)]), static_cast<int>(percent[z(p)])});
    return rows;
}

std::string tabletext(const std::vector<std::vector<std::string>>& rows, int columns) {
    // A row with nothing but its third column filled does not extend the text. Empty rows before
    // the last filled one are written as dots and so keep the later rows in place.
    std::size_t last = 0;
    for (std::size_t k = 0; k < rows.size(); ++k)
        if ((!rows[k].empty() && !rows[k][0].empty()) || (rows[k].size() > 1 && !rows[k][1].empty())) last = k + 1;
    std::string text;
    for (std::size_t k = 0; k < last; ++k) {
        for (int c = 0; c < columns; ++c) {
            const std::string cell = z(c) < rows[k].size() ? rows[k][z(c)] : std::string();
            // The dot holds the place of an empty cell: the reader skips empty stretches between
            // TABs, and the cells after it would move one column to the left.
            text += cell.empty() ? "." : cell;
            text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

tablecells readtabletext(std::string_view text, int columns) {
    tablecells out;
    int row = 1, column = 0;
    std::string token;
    bool intoken = false;
    auto store = [&] {
        // With no character since the last separator there is no cell to store, so the TAB that
        // ends each written row adds none.
        if (!intoken) return;
        if (column < columns) {
            auto& cells = out.cells;
            // Rows are made when their first cell arrives; blank lines before it become rows
            // without cells.
            if (cells.size() < z(row)) cells.resize(z(row));
            std::vector<std::string>& line = cells[z(row) - 1];
            if (line.size() < z(column) + 1) line.resize(z(column) + 1);
            line[z(column)] = token[0] == '.' ? std::string() : token;
        }
        ++column;
        token.clear();
        intoken = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\t') {
            store();
        } else if (ch == '\r' || ch == '\n') {
            store();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++row;
            column = 0;
        } else {
            token += ch;
            intoken = true;
        }
    }
    // The last cell of a file without a final line end is kept too.
    store();
    // The text "A", TAB, CR LF ends with row at 2, although just one row holds a cell.
    out.endrow = row;
    return out;
}

}  // namespace stelk
