// Unitary associations: every stage of the pipeline against a plain
// transcription of the procedure it implements (the nested loops, the
// recursive searches and the work matrices, without any of the shortcuts
// the program takes), on random range charts with and without marker beds
// and hard superpositions.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "analyses/stratigraphy/unitaryCompute.h"
#include "analyses/stratigraphy_charts.h"
#include "numlib/vecstat.h"

using namespace stelk;

namespace {

constexpr int HARD = 2147483647;
std::size_t z(int i) { return static_cast<std::size_t>(i); }

// ---- Transcriptions ----------------------------------------------------------

void litcompact(levellist& list, levellist* cliques) {
    const std::size_t L = list.size();
    for (std::size_t i = 0; i < L; ++i)
        for (std::size_t j = 0; j < L; ++j)
            if (j != i && !list[j].notmax && setsetin(list[i].taxa, list[j].taxa)) {
                list[i].notmax = true;
                break;
            }
    int i = 1;
    while (i <= static_cast<int>(list.size())) {
        if (list[z(i) - 1].notmax) {
            if (cliques)
                for (levelT& c : *cliques) {
                    if (c.ua1 > i) --c.ua1;
                    if (c.ua2 >= i) --c.ua2;
                }
            list.erase(list.begin() + (i - 1));
        } else {
            ++i;
        }
    }
}

bool samesec(const Tunitary& r, int a, int b) {
    return a >= 0 && b >= 0 && a < static_cast<int>(r.BGA.size()) && b < static_cast<int>(r.BGA.size()) &&
           r.BGA[z(a)].section == r.BGA[z(b)].section;
}

bool litfound(Tunitary& r, int tax, int x, bool& err, bool up) {
    levelT& l = r.BGA[z(x)];
    if (l.visited) {
        err = true;
        return false;
    }
    if (inbigset(tax, l.taxa)) return true;
    l.visited = true;
    bool answer = false;
    const int next = up ? x - 1 : x + 1;
    if (samesec(r, next, x)) answer = litfound(r, tax, next, err, up);
    if (!answer && r.markerlinklist)
        for (const markerlinkT& k : *r.markerlinklist)
            if ((up ? k.lower : k.upper) == x) {
                answer = litfound(r, tax, up ? k.upper : k.lower, err, up);
                if (answer) break;
            }
    l.visited = false;
    return answer;
}

// True when a search met a cycle.
bool litrangethrough(Tunitary& r) {
    const int L = static_cast<int>(r.BGA.size());
    for (int t = 1; t <= r.N; ++t) {
        int first = 0;
        while (first < L) {
            int last = first;
            while (last + 1 < L && samesec(r, last + 1, first)) ++last;
            int H = -1, I = -1;
            for (int x = first; x <= last; ++x) {
                bool err = false;
                const bool f = litfound(r, t, x, err, true);
                if (err) return true;
                if (f) {
                    H = x;
                    break;
                }
            }
            for (int x = last; x >= first; --x) {
                bool err = false;
                const bool f = litfound(r, t, x, err, false);
                if (err) return true;
                if (f) {
                    I = x;
                    break;
                }
            }
            if (H >= 0 && I >= 0 && H <= I)
                for (int x = H; x <= I; ++x) includebigset(r.BGA[z(x)].taxa, t);
            first = last + 1;
        }
    }
    return false;
}

bool litsuperpos(const Tunitary& r, int a, int b) {
    if (a == b) return true;
    if (samesec(r, a + 1, a) && litsuperpos(r, a + 1, b)) return true;
    if (r.markerlinklist)
        for (const markerlinkT& k : *r.markerlinklist)
            if (k.upper == a && litsuperpos(r, k.lower, b)) return true;
    return false;
}

void litmaximal(const levellist& from, levellist& to, levellist& marked, bool samesection) {
    to.clear();
    for (std::size_t i = 0; i < from.size(); ++i) {
        bool found = false;
        for (std::size_t q = 0; q < from.size() && !found; ++q)
            found = q != i && (!samesection || from[q].section == from[i].section) && !marked[q].notmax &&
                    setsetin(from[i].taxa, from[q].taxa);
        if (found)
            marked[i].notmax = true;
        else
            to.push_back(from[i]);
    }
}

void litfinalpass(Tunitary& r) {
    r.BGDOrig = TarrayII(z(r.N) + 1, z(r.N) + 1);
    for (int a = 1; a <= r.N; ++a)
        for (int b = 1; b <= r.N; ++b) {
            r.BGDOrig[z(a)][z(b)] = r.BGD[z(a)][z(b)];
            if (r.BGD[z(a)][z(b)] > 0 && r.revers[z(a)][z(b)]) r.BGD[z(a)][z(b)] = -1;
        }
}

void litmatrixfast(Tunitary& r) {
    r.hardsuperpositions(r.N);
    for (int a = 1; a <= r.N; ++a)
        for (int b = 1; b <= r.N; ++b) {
            if (r.BGD[z(a)][z(b)] == HARD || r.BGD[z(b)][z(a)] == HARD) continue;
            r.BGD[z(a)][z(b)] = 0;
            r.revers[z(a)][z(b)] = 0;
            std::size_t p = 0;
            while (p < r.BGB.size()) {
                std::size_t e = p;
                int topA = -1, botA = -1, topB = -1, botB = -1;
                while (e < r.BGB.size() && r.BGB[e].section == r.BGB[p].section) {
                    if (inbigset(a, r.BGB[e].taxa)) {
                        if (topA < 0) topA = static_cast<int>(e);
                        botA = static_cast<int>(e);
                    }
                    if (inbigset(b, r.BGB[e].taxa)) {
                        if (topB < 0) topB = static_cast<int>(e);
                        botB = static_cast<int>(e);
                    }
                    ++e;
                }
                if (topA >= 0 && topB >= 0 && r.BGD[z(a)][z(b)] >= 0) {
                    if (topA <= botB && topB <= botA)
                        r.BGD[z(a)][z(b)] = -1;
                    else if (botA < topB)
                        r.revers[z(a)][z(b)] = 1;
                    else
                        ++r.BGD[z(a)][z(b)];
                }
                p = e;
            }
        }
    litfinalpass(r);
}

void litfindfadlad(const Tunitary& r, int taxon, int section, int& fad, int& lad) {
    fad = -1;
    lad = 99999;
    for (const levelT& h : r.BGB) {
        if (h.section != section || !inbigset(taxon, h.taxa)) continue;
        int index = -1;
        for (std::size_t x = 0; x < r.BGA.size(); ++x)
            if (r.BGA[x].gridrow == h.gridrow) index = static_cast<int>(x);
        fad = std::max(fad, index);
        lad = std::min(lad, index);
    }
}

void litmatrixmarkers(Tunitary& r) {
    r.hardsuperpositions(r.N);
    for (int a = 1; a <= r.N; ++a)
        for (int b = 1; b <= r.N; ++b) {
            if (r.BGD[z(a)][z(b)] == HARD || r.BGD[z(b)][z(a)] == HARD) continue;
            r.BGD[z(a)][z(b)] = 0;
            r.revers[z(a)][z(b)] = 0;
            for (int k = 1; k <= r.numsections; ++k)
                for (int l = 1; l <= r.numsections; ++l) {
                    int fadA, ladA, fadB, ladB;
                    litfindfadlad(r, a, k, fadA, ladA);
                    litfindfadlad(r, b, l, fadB, ladB);
                    if (fadA < 0 || fadB < 0 || ladA >= 99999 || ladB >= 99999 || r.BGD[z(a)][z(b)] < 0) continue;
                    if (k == l) {
                        if (fadB >= ladA && fadA >= ladB)
                            r.BGD[z(a)][z(b)] = -1;
                        else if (ladA < ladB && fadA < fadB)
                            r.revers[z(a)][z(b)] = 1;
                        else
                            ++r.BGD[z(a)][z(b)];
                    } else if (litsuperpos(r, fadB, ladA)) {
                        ++r.BGD[z(a)][z(b)];
                    } else if (litsuperpos(r, fadA, ladB)) {
                        r.revers[z(a)][z(b)] = 1;
                    }
                }
        }
    litfinalpass(r);
}

void litcliques(Tunitary& r) {
    r.BGE.clear();
    for (levelT& h : r.BGC) {
        h.cardinality = 0;
        for (int t = 1; t <= r.N; ++t)
            if (inbigset(t, h.taxa)) ++h.cardinality;
    }
    for (std::size_t round = 0; round < r.BGC.size(); ++round) {
        std::size_t seed = 0;
        for (std::size_t k = 1; k < r.BGC.size(); ++k)
            if (r.BGC[k].cardinality > r.BGC[seed].cardinality) seed = k;
        setofbyte16 S = r.BGC[seed].taxa;
        for (int t = 1; t <= r.N; ++t) {
            setofbyte16 C;
            for (int u = 1; u <= r.N; ++u)
                if (r.BGD[z(t)][z(u)] == -1) includebigset(C, u);
            if (setsetin(S, C)) includebigset(S, t);
        }
        levelT c = newlevel(r.BGC[seed].section, r.BGC[seed].level, 0);
        c.taxa = S;
        c.levelabel = r.BGC[seed].levelabel + (equalset(S, r.BGC[seed].taxa) ? "" : "*");
        r.BGE.push_back(c);
        r.BGC[seed].cardinality = -1;
    }
    litcompact(r.BGE, nullptr);
}

struct weights {
    long long c = 0, b = 0;
    bool ch = false, bh = false;
    int ib = 0, jb = 0;
};

weights litweights(const Tunitary& r, int i, int j) {
    weights w;
    for (int x = 1; x <= r.N; ++x) {
        if (!inbigset(x, r.BGE[z(i) - 1].taxa)) continue;
        for (int y = 1; y <= r.N; ++y) {
            if (!inbigset(y, r.BGE[z(j) - 1].taxa)) continue;
            const int up = r.BGD[z(x)][z(y)], down = r.BGD[z(y)][z(x)];
            if (up > 0) {
                if (up == HARD)
                    w.ch = true;
                else
                    w.c += up + 1;
                ++w.ib;
            } else if (down > 0) {
                if (down == HARD)
                    w.bh = true;
                else
                    w.b += down + 1;
                ++w.jb;
            }
        }
    }
    if (w.ch) w.c = HARD;
    if (w.bh) w.b = HARD;
    return w;
}

int litmatrixh(Tunitary& r) {
    const int M = static_cast<int>(r.BGE.size());
    r.BGF = TarrayII(z(M) + 1, z(M) + 1);
    r.contralist.clear();
    int count = 0;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) {
            const weights w = litweights(r, i, j);
            if (w.c > 0 && w.b > 0) {
                ++count;
                if (j < i) {
                    contraT k;
                    k.levelabel1 = r.BGE[z(i) - 1].levelabel;
                    k.levelabel2 = r.BGE[z(j) - 1].levelabel;
                    k.ibelowj = w.ib;
                    k.jbelowi = w.jb;
                    k.cliq1 = i;
                    k.cliq2 = j;
                    for (int x = 1; x <= r.N; ++x)
                        for (int y = 1; y <= r.N; ++y)
                            if (inbigset(x, r.BGE[z(i) - 1].taxa) && inbigset(y, r.BGE[z(j) - 1].taxa)) {
                                if (r.BGD[z(x)][z(y)] > 0)
                                    k.arcs.push_back({x, y, r.BGD[z(x)][z(y)]});
                                else if (r.BGD[z(y)][z(x)] > 0)
                                    k.arcs.push_back({x, y, -r.BGD[z(y)][z(x)]});
                            }
                    r.contralist.push_back(k);
                }
            }
            int v;
            if (w.c == w.b)
                v = 0;
            else if (w.ch)
                v = HARD;
            else if (w.bh)
                v = -HARD;
            else if (w.c >= 1 && w.b == 0)
                v = HARD - 1;
            else if (w.c == 0 && w.b > 0)
                v = -(HARD - 1);
            else if (w.b < w.c)
                v = static_cast<int>(w.c);
            else
                v = static_cast<int>(-w.b);
            r.BGF[z(i)][z(j)] = v;
        }
    return count / 2;
}

// Recursive closures as written: v, then every qualifying w = 1..M not yet in.
void litclosure(int v, std::vector<char>& set, int M, const TarrayII& m, int sign) {
    set[z(v)] = 1;
    for (int w = 1; w <= M; ++w)
        if (!set[z(w)] && (sign < 0 ? m[z(v)][z(w)] < 0 : m[z(v)][z(w)] > 0)) litclosure(w, set, M, m, sign);
}

int litconnexe(Tunitary& r) {
    const int M = static_cast<int>(r.BGE.size());
    r.MMM = M;
    r.BGG = r.BGF;
    std::vector<std::vector<double>> ratio(z(M) + 1, std::vector<double>(z(M) + 1, 0));
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) {
            if (r.BGG[z(i)][z(j)] == 0) continue;
            const weights w = litweights(r, i, j);
            ratio[z(i)][z(j)] = (w.ch || w.bh) ? -1.0 : static_cast<double>(std::min(w.c, w.b)) / std::max(w.c, w.b);
        }
    std::vector<char> cycle(z(M) + 1, 0);
    bool removed = true;
    while (removed) {
        removed = false;
        for (int v = 1; v <= M; ++v) {
            std::vector<char> P(z(M) + 1, 0), S(z(M) + 1, 0);
            litclosure(v, P, M, r.BGG, -1);
            litclosure(v, S, M, r.BGG, 1);
            std::vector<int> K;
            for (int u = 1; u <= M; ++u)
                if (P[z(u)] && S[z(u)]) K.push_back(u);
            if (K.size() < 2) continue;
            for (int u : K) cycle[z(u)] = 1;
            double best = -1.5;
            int ba = 0, bb = 0;
            for (int a : K)
                for (int b : K)
                    if (r.BGG[z(a)][z(b)] != 0 && ratio[z(a)][z(b)] > best) {
                        best = ratio[z(a)][z(b)];
                        ba = a;
                        bb = b;
                    }
            r.BGG[z(ba)][z(bb)] = 0;
            r.BGG[z(bb)][z(ba)] = 0;
            removed = true;
        }
    }
    return static_cast<int>(std::count(cycle.begin(), cycle.end(), 1));
}

std::vector<int> litorder(const TarrayII& m, int M) {
    TarrayII work = m;
    std::vector<int> ordering;
    for (int k = 1; k <= M; ++k) {
        int v = 0;
        for (int c = 1; c <= M && v == 0; ++c) {
            bool negative = false;
            for (int u = 1; u <= M; ++u) negative = negative || work[z(c)][z(u)] < 0;
            if (!negative) v = c;
        }
        for (int u = 1; u <= M; ++u) work[z(u)][z(v)] = 0;
        for (int u = 1; u <= M; ++u) work[z(v)][z(u)] = -1;
        ordering.push_back(v);
    }
    return ordering;
}

std::vector<int> litlengths(int s, int M, const TarrayII& m, const std::vector<int>& ordering) {
    std::vector<int> lengths(z(M) + 1, -1);
    lengths[z(s)] = 0;
    std::size_t p = 0;
    while (ordering[p] != s) ++p;
    for (++p; p < ordering.size(); ++p) {
        const int v = ordering[p];
        int c = -1;
        for (int u = 1; u <= M; ++u)
            if (m[z(u)][z(v)] > 0) c = std::max(c, lengths[z(u)]);
        if (c >= 0) lengths[z(v)] = c + 1;
    }
    return lengths;
}

// The path of the clique graph or the UA graph; empty without an arc.
std::deque<int> litpath(const TarrayII& m, int M) {
    const std::vector<int> ordering = litorder(m, M);
    int best = 0, start = 0;
    for (int s = 1; s <= M; ++s) {
        const auto lengths = litlengths(s, M, m, ordering);
        const int longest = *std::max_element(lengths.begin() + 1, lengths.end());
        if (longest > best) {
            best = longest;
            start = s;
        }
    }
    std::deque<int> path;
    if (start == 0) return path;
    const auto lengths = litlengths(start, M, m, ordering);
    int e = 0;
    for (int v = 1; v <= M; ++v)
        if (lengths[z(v)] == best) {
            e = v;
            break;
        }
    while (e != start) {
        path.push_front(e);
        int next = 0;
        for (int u = 1; u <= M; ++u)
            if (m[z(e)][z(u)] < 0 && lengths[z(e)] == lengths[z(u)] + 1) next = u;
        e = next;
    }
    path.push_front(start);
    return path;
}

int litmaximumpath(Tunitary& r) {
    const int M = static_cast<int>(r.BGE.size());
    const std::deque<int> path = litpath(r.BGG, M);
    if (path.empty()) return 1;
    r.pathmax.assign(path.begin(), path.end());
    const int L = static_cast<int>(path.size());
    r.BGH = TarrayII(z(L) + 1, z(r.N) + 1);
    for (int k = 1; k <= L; ++k)
        for (int t = 1; t <= r.N; ++t)
            if (inbigset(t, r.BGE[z(r.pathmax[z(k) - 1]) - 1].taxa)) r.BGH[z(k)][z(t)] = 1;
    auto onpath = [&](int c) { return std::find(r.pathmax.begin(), r.pathmax.end(), c) != r.pathmax.end(); };
    auto positionof = [&](int c) {
        int p = 0;
        for (int k = 1; k <= L; ++k)
            if (r.pathmax[z(k) - 1] == c) p = k;
        return p;
    };
    const int threshold = std::max(0, static_cast<int>(r.options.mergethreshold));
    for (int v = 1; v <= M; ++v) {
        if (onpath(v)) continue;
        levelT& cv = r.BGE[z(v) - 1];
        std::vector<char> P(z(M) + 1, 0), S(z(M) + 1, 0);
        litclosure(v, P, M, r.BGG, -1);
        litclosure(v, S, M, r.BGG, 1);
        bool below = false, above = false;
        for (int c : r.pathmax) {
            below = below || P[z(c)];
            above = above || S[z(c)];
        }
        if (!below || !above) cv.cherry = true;
        std::vector<int> I;
        for (int u = 1; u <= M; ++u)
            if (onpath(u) && !P[z(u)] && !S[z(u)]) I.push_back(u);
        int partner = 0, shared = 0, united = 1;
        for (int u : I) {
            int common = 0, either = 0;
            for (int t = 1; t <= r.N; ++t) {
                const bool a = inbigset(t, r.BGE[z(u) - 1].taxa), b = inbigset(t, cv.taxa);
                common += a && b;
                either += a || b;
            }
            if (common > shared) {
                shared = common;
                partner = u;
                united = either;
            }
        }
        int row = 0;
        if (static_cast<double>(shared) * 100 / united > threshold) row = positionof(partner);
        if (row == 0)
            for (int k = 2; k <= L - 1; ++k)
                if (P[z(r.pathmax[z(k) - 2])] && S[z(r.pathmax[z(k)])]) row = k;
        if (row != 0) {
            for (int t = 1; t <= r.N; ++t)
                if (inbigset(t, cv.taxa)) r.BGH[z(row)][z(t)] = 1;
            continue;
        }
        cv.notmerged = true;
        if (cv.cherry && !below) {
            cv.ua1 = 1;
            cv.ua2 = L;
            for (int k = 2; k <= L; ++k)
                if (S[z(r.pathmax[z(k) - 1])]) {
                    cv.ua2 = k - 1;
                    break;
                }
        } else if (cv.cherry) {
            cv.ua2 = L;
            cv.ua1 = 1;
            for (int k = L - 1; k >= 1; --k)
                if (P[z(r.pathmax[z(k) - 1])]) {
                    cv.ua1 = k + 1;
                    break;
                }
        } else {
            cv.ua1 = 99999;
            cv.ua2 = 0;
            for (int u : I) {
                cv.ua1 = std::min(cv.ua1, positionof(u));
                cv.ua2 = std::max(cv.ua2, positionof(u));
            }
        }
    }
    r.bghM = L;
    return 0;
}

void litcontinuity(Tunitary& r) {
    r.BG1.clear();
    for (int k = 1; k <= r.bghM; ++k) {
        levelT u = newlevel(0, k, 0);
        for (int t = 1; t <= r.N; ++t)
            if (r.BGH[z(k)][z(t)] == 1) includebigset(u.taxa, t);
        r.BG1.push_back(u);
    }
    for (int t = 1; t <= r.N; ++t) {
        int first = 0, last = 0;
        for (int k = 1; k <= r.bghM; ++k)
            if (inbigset(t, r.BG1[z(k) - 1].taxa)) {
                if (!first) first = k;
                last = k;
            }
        if (first)
            for (int k = first; k <= last; ++k) includebigset(r.BG1[z(k) - 1].taxa, t);
    }
    litcompact(r.BG1, &r.BGE);
}

int litinsertedge(Tunitary& r) {
    r.BGM.clear();
    for (const levelT& l : r.BG1) {
        levelT c = newlevel(l.section, l.level, 0);
        c.taxa = l.taxa;
        r.BGM.push_back(c);
    }
    const int L = static_cast<int>(r.BG1.size());
    auto tx = [&](levellist& list, int k) -> setofbyte16& { return list[z(k) - 1].taxa; };
    int count = 0;
    for (int i = 1; i <= r.N; ++i)
        for (int j = 1; j <= r.N; ++j) {
            if (r.BGDOrig[z(j)][z(i)] <= 0) continue;
            int hi = 0, lo = 0;
            for (int k = 1; k <= L; ++k) {
                if (inbigset(i, tx(r.BG1, k))) hi = k;
                if (inbigset(j, tx(r.BG1, k)) && lo == 0) lo = k;
            }
            if (hi < 1 || lo == 0 || hi >= lo) continue;
            ++count;
            setofbyte16 A, B;
            for (int k = hi + 1; k <= lo; ++k) addtoset(A, tx(r.BG1, k));
            for (int t = 1; t <= r.N; ++t)
                if (inbigset(t, tx(r.BG1, hi))) subtractfrom(A, t);
            for (int k = hi; k <= lo - 1; ++k) addtoset(B, tx(r.BG1, k));
            for (int t = 1; t <= r.N; ++t)
                if (inbigset(t, tx(r.BG1, lo))) subtractfrom(B, t);
            int na = 0, nb = 0;
            for (int k = 1; k <= r.N; ++k) {
                if (inbigset(k, A) && r.BGDOrig[z(i)][z(k)] > 0) ++na;
                if (inbigset(k, B) && r.BGDOrig[z(k)][z(j)] > 0) ++nb;
            }
            if (nb < na) {
                for (int k = hi; k <= lo - 1; ++k) includebigset(tx(r.BGM, k), j);
            } else if (na < nb) {
                for (int k = hi + 1; k <= lo; ++k) includebigset(tx(r.BGM, k), i);
            } else if (lo == hi + 1) {
                includebigset(tx(r.BGM, hi), j);
                includebigset(tx(r.BGM, lo), i);
            } else {
                const int c = hi + (lo - hi) / 2;
                for (int k = hi + 1; k <= c; ++k) includebigset(tx(r.BGM, k), i);
                for (int k = c; k <= lo - 1; ++k) includebigset(tx(r.BGM, k), j);
            }
        }
    litcompact(r.BGM, &r.BGE);
    return count;
}

void litresidualarcs(Tunitary& r) {
    r.BGI.clear();
    const int L = static_cast<int>(r.BGM.size());
    for (int p = 1; p <= L; ++p) {
        const levelT s = r.BGM[z(p) - 1];
        r.BGI.push_back(s);
        std::vector<int> Begin, End;
        for (int t = 1; t <= r.N; ++t) {
            if (!inbigset(t, s.taxa)) continue;
            if (p == 1 || !inbigset(t, r.BGM[z(p) - 2].taxa)) Begin.push_back(t);
            if (p == L || !inbigset(t, r.BGM[z(p)].taxa)) End.push_back(t);
        }
        bool arc = false;
        for (int e : End)
            for (int b : Begin) arc = arc || r.BGD[z(e)][z(b)] > 0;
        if (!arc) continue;
        r.BGI.push_back(s);
        levelT& lower = r.BGI[r.BGI.size() - 2];
        levelT& upper = r.BGI.back();
        for (levelT& c : r.BGE) {
            if (p < c.ua1) ++c.ua1;
            if (p < c.ua2) ++c.ua2;
        }
        std::vector<int> Ep, Bp;
        for (int e : End)
            for (int b : Begin)
                if (r.BGD[z(e)][z(b)] > 0) {
                    subtractfrom(upper.taxa, e);
                    subtractfrom(lower.taxa, b);
                    Ep.push_back(e);
                    Bp.push_back(b);
                }
        for (int b : Bp)
            for (int e : Ep)
                if (r.BGD[z(b)][z(e)] == -1) {
                    includebigset(lower.taxa, b);
                    includebigset(upper.taxa, e);
                }
    }
    litcompact(r.BGI, &r.BGE);
}

void litcorrelate(Tunitary& r) {
    for (levelT& l : r.BGA) {
        l.ua1 = 2147483647;
        l.ua2 = 0;
        bool any = false;
        for (int t = 1; t <= r.N; ++t) any = any || inbigset(t, l.taxa);
        for (int u = 1; any && u <= static_cast<int>(r.BGI.size()); ++u)
            if (setsetin(l.taxa, r.BGI[z(u) - 1].taxa)) {
                l.ua1 = std::min(l.ua1, u);
                l.ua2 = std::max(l.ua2, u);
            }
    }
}

void litreproducibility(Tunitary& r) {
    const int U = static_cast<int>(r.BGI.size());
    r.BGL = TarrayII(z(U) + 1, z(r.numsections) + 1);
    for (int s = 1; s <= r.numsections; ++s) {
        std::vector<const levelT*> lv;
        for (const levelT& l : r.BGA)
            if (l.section == s) lv.push_back(&l);
        const int n = static_cast<int>(lv.size());
        TarrayD width(z(n) + 1);
        TarrayI order(z(n) + 1);
        std::vector<int> lo(z(n) + 1), hi(z(n) + 1), status(z(n) + 1, 0);
        for (int k = 1; k <= n; ++k) {
            lo[z(k)] = lv[z(k) - 1]->ua1;
            hi[z(k)] = lv[z(k) - 1]->ua2;
            width[z(k)] = static_cast<double>(hi[z(k)]) - lo[z(k)];
            order[z(k)] = k;
        }
        if (n > 1) sortvec2(n, width, order);
        for (int q = 1; q <= n; ++q) {
            const int e = order[z(q)];
            if (static_cast<double>(hi[z(e)]) - lo[z(e)] == 0) {
                status[z(e)] = 2;
                continue;
            }
            status[z(e)] = 1;
            for (int p = 1; p < q; ++p) {
                const int x = order[z(p)];
                if (status[z(x)] != 1 && status[z(x)] != 2) continue;
                if ((lo[z(x)] >= lo[z(e)] && lo[z(x)] <= hi[z(e)]) || (hi[z(x)] >= lo[z(e)] && hi[z(x)] <= hi[z(e)]))
                    status[z(e)] = 0;
            }
        }
        for (int k = 1; k <= n; ++k)
            if (status[z(k)] == 1 || status[z(k)] == 2)
                for (int u = lo[z(k)]; u <= hi[z(k)]; ++u) r.BGL[z(u)][z(s)] = status[z(k)];
    }
}

void litcomputeBp(Tunitary& r) {
    const int U = static_cast<int>(r.BGI.size());
    r.Bp = TarrayII(z(U) + 1, z(U) + 1);
    for (int u = 1; u <= U; ++u)
        for (int v = 1; v <= U; ++v) {
            r.Bp[z(u)][z(v)] = 0;
            for (int s = 1; s <= r.numsections; ++s)
                if (r.BGL[z(u)][z(s)] == 2 && r.BGL[z(v)][z(s)] == 2) {
                    if (u < v) r.Bp[z(u)][z(v)] = 1;
                    if (u > v) r.Bp[z(u)][z(v)] = -1;
                }
        }
}

void litreducebiozones(Tunitary& r) {
    const int U = static_cast<int>(r.BGI.size());
    if (U == 1) return;
    const std::deque<int> path = litpath(r.Bp, U);
    if (path.empty()) return;
    for (int v = 1; v <= U; ++v) {
        if (std::find(path.begin(), path.end(), v) != path.end()) continue;
        std::vector<char> P(z(U) + 1, 0), Q(z(U) + 1, 0);
        litclosure(v, P, U, r.Bp, -1);
        litclosure(v, Q, U, r.Bp, 1);
        int w = 0, shared = 0;
        for (int u = 1; u <= U; ++u) {
            if (std::find(path.begin(), path.end(), u) == path.end() || P[z(u)] || Q[z(u)]) continue;
            int common = 0;
            for (int t = 1; t <= r.N; ++t)
                common += inbigset(t, r.BGI[z(u) - 1].taxa) && inbigset(t, r.BGI[z(v) - 1].taxa);
            if (common > shared) {
                shared = common;
                w = u;
            }
        }
        if (!w) continue;
        auto& a = r.Bp[z(v)][z(w)];
        auto& b = r.Bp[z(w)][z(v)];
        if (a == 0) a = 10;
        if (b == 0) b = 10;
        if (a == 1) a = 11;
        if (b == 1) b = 11;
        if (a == -1) a = -11;
        if (b == -1) b = -11;
    }
}

void litprepareUA(Tunitary& r) {
    const int U = static_cast<int>(r.BGI.size());
    r.uaM = U;
    r.uaN = r.N;
    r.uar2 = TarrayII(z(U) + 1, z(r.N) + 1);
    for (int u = 1; u <= U; ++u)
        for (int t = 1; t <= r.N; ++t) r.uar2[z(u)][z(t)] = inbigset(t, r.BGI[z(u) - 1].taxa) ? 2 : 0;
    for (int t = 1; t <= r.N; ++t) {
        bool inany = false;
        for (const levelT& u : r.BGI) inany = inany || inbigset(t, u.taxa);
        if (inany) continue;
        int lo = 1000000, hi = -1000000;
        for (const levelT& c : r.BGE)
            if (c.notmerged && inbigset(t, c.taxa)) {
                lo = std::min(lo, c.ua1);
                hi = std::max(hi, c.ua2);
            }
        if (hi >= lo)
            for (int u = lo; u <= hi; ++u) r.uar2[z(u)][z(t)] = 1;
    }
    for (int u = 1; u <= U; ++u)
        for (int t = 1; t <= r.N; ++t) {
            if (r.uar2[z(u)][z(t)] != 2) continue;
            bool seen = false;
            for (const levelT& l : r.BGA) seen = seen || (l.ua1 == u && l.ua2 == u && inbigset(t, l.origtaxa));
            if (!seen) r.uar2[z(u)][z(t)] = 3;
        }
}

long long litz4(const Tunitary& r, std::vector<std::array<int, 4>>& list) {
    const int n = r.numspecies;
    auto adj = [&](int t) {
        std::vector<int> v;
        for (int u = 1; u <= n; ++u)
            if (r.BGD[z(t)][z(u)] == -1) v.push_back(u);
        return v;
    };
    long long k = 0;
    for (int i = 1; i <= n; ++i)
        for (int j : adj(i)) {
            if (j <= i) continue;
            for (int l : adj(j)) {
                if (l <= i || l == j) continue;
                for (int m : adj(l)) {
                    if (m <= i || m <= j || m == l) continue;
                    if ((r.BGD[z(m)][z(i)] == -1 || r.BGD[z(i)][z(m)] == -1) && r.BGD[z(i)][z(l)] >= 0 &&
                        r.BGD[z(j)][z(m)] >= 0) {
                        ++k;
                        list.push_back({i, j, l, m});
                    }
                }
            }
        }
    return k;
}

// ---- Comparisons ----------------------------------------------------------------

void expectsamelevels(const levellist& a, const levellist& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE(what + " level " + std::to_string(k));
        EXPECT_EQ(a[k].section, b[k].section);
        EXPECT_EQ(a[k].level, b[k].level);
        EXPECT_EQ(a[k].gridrow, b[k].gridrow);
        EXPECT_TRUE(equalset(a[k].taxa, b[k].taxa));
        EXPECT_EQ(a[k].levelabel, b[k].levelabel);
        EXPECT_EQ(a[k].ua1, b[k].ua1);
        EXPECT_EQ(a[k].ua2, b[k].ua2);
        EXPECT_EQ(a[k].cherry, b[k].cherry);
        EXPECT_EQ(a[k].notmerged, b[k].notmerged);
    }
}

}  // namespace

// 50 charts of each kind: plain, with hard superpositions, with marker beds,
// with both, and busy ones with both.
TEST(StratigraphyUnitaryStages, EveryStageEqualsItsProcedure) {
    std::mt19937 rng(20240611);
    int complete = 0, links = 0, contras = 0, unmerged = 0, splits = 0, vedges = 0;
    for (int kind = 0; kind < 5; ++kind)
        for (int chart = 0; chart < 50; ++chart) {
            const bool markers = kind & 2 || kind == 4, hard = kind & 1 || kind == 4;
            test::randomchart c = test::makerandomchart(rng, markers, hard, kind == 4);
            SCOPED_TRACE("kind " + std::to_string(kind) + " chart " + std::to_string(chart));
            Tunitary r;
            r.begin(c.data, c.options);
            r.checksections(c.data);
            r.makelevels(c.data);
            r.setupmarkers();
            r.makemarkerlinklist();
            if (r.options.endemic) r.nullendemics();
            for (levelT& l : r.BGA) l.origtaxa = l.taxa;

            Tunitary lit = r;
            const bool litcycle = litrangethrough(lit);
            bool cycle = false;
            try {
                r.rangethrough();
            } catch (const UAended& e) {
                cycle = true;
                EXPECT_STREQ(e.what(), "Cycle in section superpositions");
            }
            // A cycle met by a search always ends the run; a cycle no search
            // meets ends it too (the comparison across sections could not
            // run on it).
            if (litcycle) {
                EXPECT_TRUE(cycle);
            }
            if (cycle) continue;
            expectsamelevels(r.BGA, lit.BGA, "range-through");
            for (int a = 0; a < static_cast<int>(r.BGA.size()); ++a)
                for (int b = 0; b < static_cast<int>(r.BGA.size()); ++b)
                    ASSERT_EQ(r.superpos_level(a, b), litsuperpos(r, a, b)) << a << " " << b;

            lit = r;
            r.local_maximal_horizons(static_cast<int>(r.BGA.size()), r.N);
            litmaximal(lit.BGA, lit.BGB, lit.BGA, true);
            expectsamelevels(r.BGB, lit.BGB, "local horizons");
            r.residual_maximal_horizons(r.N);
            litmaximal(lit.BGB, lit.BGC, lit.BGB, false);
            expectsamelevels(r.BGC, lit.BGC, "residual horizons");
            if (r.BGC.size() <= 1) continue;

            lit = r;
            if (r.markerlinklist) {
                r.makematrix_A(r.N);
                litmatrixmarkers(lit);
                for (int t = 1; t <= r.N; ++t)
                    for (int s = 1; s <= r.numsections; ++s) {
                        int f1, l1, f2, l2;
                        r.findfadlad(t, s, f1, l1);
                        litfindfadlad(r, t, s, f2, l2);
                        EXPECT_EQ(f1, f2);
                        EXPECT_EQ(l1, l2);
                    }
            } else {
                r.makematrix_A_fast(r.N);
                litmatrixfast(lit);
            }
            ASSERT_EQ(r.BGD, lit.BGD);
            ASSERT_EQ(r.BGDOrig, lit.BGDOrig);
            ASSERT_EQ(r.revers, lit.revers);

            lit = r;
            if (r.options.skipmax) {
                r.copyBGCtoBGE();
                ASSERT_EQ(r.BGE.size(), r.BGC.size());
            } else {
                r.maximal_cliques(r.N);
                litcliques(lit);
                expectsamelevels(r.BGE, lit.BGE, "cliques");
            }

            lit = r;
            EXPECT_EQ(r.makematrix_h(r.N), litmatrixh(lit));
            ASSERT_EQ(r.BGF, lit.BGF);
            ASSERT_EQ(r.contralist.size(), lit.contralist.size());
            for (std::size_t k = 0; k < r.contralist.size(); ++k) {
                EXPECT_EQ(r.contralist[k].cliq1, lit.contralist[k].cliq1);
                EXPECT_EQ(r.contralist[k].cliq2, lit.contralist[k].cliq2);
                EXPECT_EQ(r.contralist[k].ibelowj, lit.contralist[k].ibelowj);
                EXPECT_EQ(r.contralist[k].jbelowi, lit.contralist[k].jbelowi);
                EXPECT_EQ(r.contralist[k].levelabel1, lit.contralist[k].levelabel1);
                EXPECT_EQ(r.contralist[k].arcs, lit.contralist[k].arcs);
            }
            EXPECT_EQ(r.connexe(r.N), litconnexe(lit));
            ASSERT_EQ(r.BGG, lit.BGG);

            lit = r;
            const int found = r.maximumpath(r.N);
            ASSERT_EQ(found, litmaximumpath(lit));
            if (found != 0) continue;
            EXPECT_EQ(r.pathmax, lit.pathmax);
            ASSERT_EQ(r.BGH, lit.BGH);
            expectsamelevels(r.BGE, lit.BGE, "merged cliques");

            lit = r;
            r.continuity(r.N);
            litcontinuity(lit);
            expectsamelevels(r.BG1, lit.BG1, "continuity");
            expectsamelevels(r.BGE, lit.BGE, "cliques after continuity");
            const int virtualcount = r.insertedge(r.N);
            EXPECT_EQ(virtualcount, litinsertedge(lit));
            expectsamelevels(r.BGM, lit.BGM, "virtual edges");
            r.residualarcs(r.N);
            litresidualarcs(lit);
            expectsamelevels(r.BGI, lit.BGI, "split UAs");
            expectsamelevels(r.BGE, lit.BGE, "cliques after splitting");

            lit = r;
            r.correlate();
            litcorrelate(lit);
            expectsamelevels(r.BGA, lit.BGA, "correlation");
            r.reproducibility();
            litreproducibility(lit);
            ASSERT_EQ(r.BGL, lit.BGL);
            r.computeBp(r.N);
            litcomputeBp(lit);
            ASSERT_EQ(r.Bp, lit.Bp);
            r.reducebiozones(r.N);
            litreducebiozones(lit);
            ASSERT_EQ(r.Bp, lit.Bp);

            r.numspecies = lit.numspecies = r.N;
            r.computeZ4();
            std::vector<std::array<int, 4>> cycles;
            EXPECT_EQ(r.z4count, litz4(lit, cycles));
            EXPECT_EQ(r.z4list, cycles);
            r.prepareUA(r.N);
            litprepareUA(lit);
            ASSERT_EQ(r.uar2, lit.uar2);
            ++complete;
            links += r.markerlinklist && !r.markerlinklist->empty();
            contras += !r.contralist.empty();
            unmerged += std::any_of(r.BGE.begin(), r.BGE.end(), [](const levelT& l) { return l.notmerged; });
            splits += r.BGI.size() != r.BGM.size();
            vedges += virtualcount > 0;
        }
    // The charts reach every stage and its branches often enough to mean
    // something.
    EXPECT_GT(complete, 100);
    EXPECT_GT(links, 20);
    EXPECT_GT(contras, 20);
    EXPECT_GT(unmerged, 5);
    EXPECT_GT(splits, 5);
    EXPECT_GT(vedges, 5);
}

// The clique graph stages on random superposition matrices and random
// cliques, where cycles among cliques are common.
TEST(StratigraphyUnitaryStages, CliqueGraphStagesOnRandomMatrices) {
    std::mt19937 rng(77);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int withcycles = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Tunitary r;
        r.N = uniform(6, 14);
        r.options.mergethreshold = uniform(0, 1) * 40;
        const std::size_t n = z(r.N) + 1;
        r.BGD = TarrayII(n, n, 0);
        for (int a = 1; a <= r.N; ++a) {
            r.BGD[z(a)][z(a)] = -1;
            for (int b = a + 1; b <= r.N; ++b) switch (uniform(0, 9)) {
                    case 0:
                    case 1:
                        r.BGD[z(a)][z(b)] = r.BGD[z(b)][z(a)] = -1;
                        break;
                    case 2:
                    case 3:
                        r.BGD[z(a)][z(b)] = uniform(1, 3);
                        break;
                    case 4:
                    case 5:
                        r.BGD[z(b)][z(a)] = uniform(1, 3);
                        break;
                    case 6:
                        if (uniform(0, 3) == 0) r.BGD[z(b)][z(a)] = HARD;
                        break;
                    default:
                        break;
                }
        }
        r.BGDOrig = r.BGD;
        const int M = uniform(4, 10);
        for (int k = 1; k <= M; ++k) {
            levelT c = newlevel(1, k, 0);
            const int size = uniform(1, 4);
            for (int q = 0; q < size; ++q) includebigset(c.taxa, uniform(1, r.N));
            c.levelabel = "c" + std::to_string(k);
            r.BGE.push_back(c);
        }
        Tunitary lit = r;
        EXPECT_EQ(r.makematrix_h(r.N), litmatrixh(lit));
        ASSERT_EQ(r.BGF, lit.BGF);
        const int cyc = r.connexe(r.N);
        EXPECT_EQ(cyc, litconnexe(lit));
        ASSERT_EQ(r.BGG, lit.BGG);
        withcycles += cyc > 0;
        const int found = r.maximumpath(r.N);
        ASSERT_EQ(found, litmaximumpath(lit));
        if (found != 0) continue;
        EXPECT_EQ(r.pathmax, lit.pathmax);
        ASSERT_EQ(r.BGH, lit.BGH);
        expectsamelevels(r.BGE, lit.BGE, "merged cliques");
    }
    EXPECT_GT(withcycles, 10);
}
