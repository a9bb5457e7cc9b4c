// Network algorithm for Fisher's exact test; see fisherexact.h.
//
// Index conventions follow the published algorithm: the small integer vectors
// are used from slot 1, and helpers take a pointer p such that p[1] is the
// first element, so that sub-vectors (the non-zero tail of the sorted row
// totals, the remaining column totals) are passed without copying.
//
// Memory: the node tables of a stage keep their fixed 100000 key slots (the
// order in which nodes are taken out follows the slots, and with it the order
// of summation), but the prefix store grows with the entries actually pushed
// (at most 3000000 per stage) and the bound cache holds only the keys met in
// the stage (at most 200000). The limits and their messages are those of a
// store of fixed size, so results and failures do not change; a small table
// needs a few megabytes instead of over a hundred.
#include "fisherexact.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "parallel.h"

namespace stelk {

namespace {

constexpr int LDKEY = 100000;          // node key slots per stage
constexpr int LDSTP = 30 * LDKEY;      // prefix entries per stage
constexpr int BOUNDKEYS = 2 * LDKEY;   // bound cache keys per stage
constexpr int LDST = 200;              // slots per level of the longest-path search
constexpr double TOL = 3.45254e-7;
constexpr int EMPTY = -9999;
constexpr double NOCHISQ = -9876.0;
// Work units (node steps, past paths visited) between progress points: well
// under a millisecond of work.
constexpr std::int64_t WORKPERPOINT = 1 << 17;

const char* const MSG_LDTABL = "Exact: NROW must be less than or equal to LDTABL";
const char* const MSG_NEGATIVE = "Exact: All elements of table must be positive";
const char* const MSG_ZERO = "Exact: All elements of table are zero";
const char* const MSG_TOOLARGE_ENTRY = "Table too large for Fisher\u00b4s exact test";
const char* const MSG_NCOL = "Exact: NCOL must be greater than 1";
const char* const MSG_KEY = "Exact: The hash table key cannot be computed";
const char* const MSG_CACHE = "Table is too large for Fisher exact test";
const char* const MSG_NODES = "Exact: Table is too large";
const char* const MSG_F3STACK = "Stack length exceeded in f3xact. This problem should not occur.";
const char* const MSG_SORT = "This should never occur";

// Thrown to end the computation after a failure that leaves no usable state.
struct ExactStop {};

// One past path length of a node: its value, how many paths share it, the
// next entry of the node's list and the links of the search tree.
struct PrefixEntry {
    double len;
    std::int64_t freq;
    int next;
    int right;
    int left;
};

// The nodes of one stage: a hash table of keys with the head of each node's
// list of prefixes, and the prefix entries (index 0 unused).
struct Stage {
    std::vector<int> key = std::vector<int>(LDKEY + 1, EMPTY);
    std::vector<int> head = std::vector<int>(LDKEY + 1, 0);
    std::vector<PrefixEntry> entries = std::vector<PrefixEntry>(1);
};

struct Bounds {
    double longest;
    double shortest;
    double chisq;
};

// Ascending sort of ix[1..n]: quicksort with an explicit stack of at most 10
// pending ranges, always deferring the larger part.
// False when the stack of pending ranges overflowed (which the bounds on the
// table's size rule out).
bool isortexact(int n, int* ix) {
    int il[10], iu[10];
    int m = 1, i = 1, j = n;
    for (;;) {
        if (i < j) {
            const int kl = i, ku = j, ikey = i;
            ++j;
            for (;;) {
                do {
                    ++i;
                } while (i < j && ix[ikey] > ix[i]);
                do {
                    --j;
                } while (ix[j] > ix[ikey]);
                if (i >= j) break;
                std::swap(ix[i], ix[j]);
            }
            std::swap(ix[ikey], ix[j]);
            if (m >= 11) return false;
            if (j - kl < ku - j) {
                il[m - 1] = j + 1;
                iu[m - 1] = ku;
                i = kl;
                --j;
            } else {
                il[m - 1] = kl;
                iu[m - 1] = j - 1;
                i = j + 1;
                j = ku;
            }
            ++m;
            continue;
        }
        --m;
        if (m == 0) return true;
        i = il[m - 1];
        j = iu[m - 1];
    }
}

// ln of the multinomial coefficient ntot! / prod ir[k]!, ir[1..n].
double exactlogmultinom(int n, int ntot, const int* ir, const double* fact) {
    double d = fact[ntot];
    for (int k = 1; k <= n; ++k) d -= fact[ir[k]];
    return d;
}

// Copies the descending vector irow[1..izero] into nw with the value is
// inserted in order in place of element i1.
void exactinsertvalue(const int* irow, int is, int i1, int izero, int* nw) {
    int i;
    for (i = 1; i < i1; ++i) nw[i] = irow[i];
    for (i = i1; i <= izero - 1; ++i) {
        if (is >= irow[i + 1]) break;
        nw[i] = irow[i + 1];
    }
    nw[i] = is;
    for (++i; i <= izero; ++i) nw[i] = irow[i];
}

// Copies irow without its element i1 into nw[1..i2].
void exactdropvalue(const int* irow, int i1, int i2, int* nw) {
    for (int i = 1; i < i1; ++i) nw[i] = irow[i];
    for (int i = i1; i <= i2; ++i) nw[i] = irow[i + 1];
}

// If spreading every column total as evenly as possible over the rows fits
// the row totals, adds that table's sum of log factorials to val.
bool exactoptimal(int nrow, const int* irow, int ncol, const int* icol, double& val,
                  const double* fact, int* nd, int* ne, int* m) {
    for (int i = 1; i <= nrow - 1; ++i) nd[i] = 0;
    int is = icol[1] / nrow;
    int ix = icol[1] - nrow * is;
    ne[1] = is;
    m[1] = ix;
    if (ix != 0) ++nd[ix];
    for (int i = 2; i <= ncol; ++i) {
        ix = icol[i] / nrow;
        ne[i] = ix;
        is += ix;
        ix = icol[i] - nrow * ix;
        m[i] = ix;
        if (ix != 0) ++nd[ix];
    }
    for (int i = nrow - 2; i >= 1; --i) nd[i] += nd[i + 1];
    ix = 0;
    for (int i = nrow; i >= 2; --i) {
        ix += is + nd[nrow - i + 1] - irow[i];
        if (ix < 0) return false;
    }
    for (int i = 1; i <= ncol; ++i) val += m[i] * fact[ne[i] + 1] + (nrow - m[i]) * fact[ne[i]];
    return true;
}

// Next way to distribute a column total over the rows (idif), each row at
// most imax; iflag = 1 when there is none left.
void exactnextdaughter(int nrow, const int* imax, int* idif, int& k, int& ks, int& iflag) {
    iflag = 0;
    if (ks == 0) {
        do {
            ++ks;
        } while (idif[ks] == imax[ks]);
    }
    if (idif[k] > 0 && k > ks) {
        --idif[k];
        do {
            --k;
        } while (imax[k] == 0);
        int m = k;
        while (idif[m] >= imax[m]) --m;
        ++idif[m];
        if (m == ks && idif[m] == imax[m]) ks = k;
        return;
    }
    for (;;) {
        int kk = k + 1;
        while (kk <= nrow && idif[kk] <= 0) ++kk;
        if (kk > nrow) {
            iflag = 1;
            return;
        }
        int mm = 1;
        for (int i = 1; i <= k; ++i) {
            mm += idif[i];
            idif[i] = 0;
        }
        k = kk;
        do {
            --k;
            const int m = std::min(mm, imax[k]);
            idif[k] = m;
            mm -= m;
        } while (mm > 0 && k != 1);
        if (mm > 0) {
            if (kk != nrow) {
                k = kk;
                continue;
            }
            iflag = 1;
            return;
        }
        --idif[kk];
        ks = 0;
        do {
            ++ks;
            if (ks > k) return;
        } while (idif[ks] >= imax[ks]);
        return;
    }
}

// Hands the caller a progress point every so often, so that a stop request
// is seen within a small fraction of a second whatever the table. Only the
// thread that called the test gives points; the work between them is its
// share of the whole's, as the other threads work meanwhile.
struct ProgressPoints {
    const std::function<void(int)>* progress = nullptr;
    std::int64_t since = 0;
    std::int64_t every = WORKPERPOINT;

    void add(std::int64_t n) {
        if (!progress || !*progress || (since += n) < every) return;
        since = 0;
        (*progress)(-1);
    }
};

// What one thread needs to expand mothers: the work vectors of the longest-
// and shortest-path searches, and the bounds of the daughters it met in the
// present stage (a pure function of the stage and the daughter's key, so a
// bound found by two threads is the same number).
struct Workspace {
    std::vector<int> ico, iro, it, lb, nr, nt, nu;
    std::vector<double> alen;
    std::vector<std::int64_t> ist;
    std::vector<double> stv;
    std::vector<int> itc;
    std::vector<int> irstk, icstk, nrstk, ncstk, lstk, mstk, nstk;
    std::vector<double> ystk;
    std::vector<int> idif, irn;
    std::vector<double> lens;
    std::vector<std::int64_t> freqs;
    std::unordered_map<int, Bounds> cache;
    int cacheStage = -1;
    std::int64_t units = 0;       // work done on the present mother
    const char* failure = nullptr;  // the last failure met
    // Set while the thread that called the test uses this workspace.
    ProgressPoints* points = nullptr;

    // Counts work done (a node step, a past path visited).
    void step(std::int64_t n) {
        units += n;
        if (points) points->add(n);
    }
};

// The bounds of every daughter met in a stage, shared by the threads, so
// that each is searched once (the searches of the earlier stages are the
// larger ones). Split into shards so that threads seldom wait for each other.
class SharedBounds {
public:
    bool find(int kval, Bounds& b) {
        Shard& s = shard(kval);
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.map.find(kval);
        if (it == s.map.end()) return false;
        b = it->second;
        return true;
    }
    void insert(int kval, const Bounds& b) {
        Shard& s = shard(kval);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.map.emplace(kval, b).second) size_.fetch_add(1, std::memory_order_relaxed);
    }
    // The number of daughters met; called between the stage's batches.
    int size() const { return size_.load(); }
    void clear() {
        for (Shard& s : shards_) s.map.clear();
        size_.store(0);
    }

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<int, Bounds> map;
    };
    Shard& shard(int kval) { return shards_[static_cast<unsigned>(kval) % shards_.size()]; }
    std::array<Shard, 64> shards_;
    std::atomic<int> size_{0};
};

// A daughter of a mother that hands paths on, in the order the daughters
// come: its node key and how many of the mother's paths it hands on.
struct Daughter {
    int kval;
    int paths;
};

struct PathOut {
    double len;
    std::int64_t freq;
};

// Everything a mother gives, made on any thread and taken in order on one:
// the sum of the probabilities of its completed tables (added in the order
// of its daughters and paths), and the paths its daughters hand on.
struct MotherOut {
    double sum = 0.0;
    std::vector<Daughter> daughters;
    std::vector<PathOut> paths;
    std::int64_t units = 0;
    const char* failure = nullptr;
};

// What every mother of a stage shares.
struct StageInfo {
    int k;       // columns left, this one included
    int kb;      // the column this stage distributes
    int rest;    // the total of the columns after it
    double obs;  // the observed table's length plus the tolerance
    double dro;  // ln of the multinomial of all row totals
    double expect, percnt, threshold;
};

class ExactNetwork {
public:
    ExactNetwork(std::string& errmsg, bool& err, int& itp, const std::function<void(int)>& progress)
        : errmsg_(errmsg), err_(err), itp_(itp), progress_(progress) {}

    void run(int nrow, int ncol, const TarrayII& table, int ldtabl, double expect, double percnt,
             double emin, double& prt, double& pre);

private:
    void fail(const char* msg) {
        errmsg_ = msg;
        err_ = true;
    }
    [[noreturn]] void stop(const char* msg) {
        fail(msg);
        throw ExactStop();
    }
    void prepare(Workspace& ws) const;
    double f3xact(Workspace& ws, int nrow, const int* irow, int ncol, const int* icol, int ntot) const;
    double exactshortest(Workspace& ws, int nrow, const int* irow, int ncol, const int* icol, double dspt) const;
    void expand(Workspace& ws, SharedBounds& shared, const StageInfo& st, const int* iro, int head,
                MotherOut& out) const;
    void exacthash(double pastp, int kval, std::int64_t ifreq, bool psh);
    bool exactnextnode(int nrow, int* irow, int& ipn);

    std::string& errmsg_;
    bool& err_;
    int& itp_;
    const std::function<void(int)>& progress_;
    ProgressPoints points_;
    std::vector<double> fact_;
    std::vector<int> kyy_;  // key multipliers of the nodes
    std::vector<int> ico_;  // the column totals, ascending
    int nro_ = 0, mx_ = 0, depth_ = 0;
    Stage stages_[2];
    Stage* cur_ = &stages_[0];
    Stage* next_ = &stages_[1];
    int last_ = 0;
};

void ExactNetwork::exacthash(double pastp, int kval, std::int64_t ifreq, bool psh) {
    Stage& st = *next_;
    int& itp = itp_;
    if (psh) {
        const int ird = kval % LDKEY + 1;
        bool found = false, isnew = false;
        for (int s = ird; s <= LDKEY && !found && !isnew; ++s) {
            if (st.key[s] == kval) found = true;
            else if (st.key[s] < 0) isnew = true;
            if (found || isnew) itp = s;
        }
        for (int s = 1; s < ird && !found && !isnew; ++s) {
            if (st.key[s] == kval) found = true;
            else if (st.key[s] < 0) isnew = true;
            if (found || isnew) itp = s;
        }
        if (!found && !isnew) stop(MSG_NODES);
        if (isnew) {
            if (static_cast<int>(st.entries.size()) > LDSTP) stop(MSG_NODES);
            st.key[itp] = kval;
            st.head[itp] = static_cast<int>(st.entries.size());
            st.entries.push_back({pastp, ifreq, -1, -1, -1});
            return;
        }
    }
    // The node exists: merge with an equal prefix or hang a new entry below
    // the leaf of the search tree and thread it into the node's list.
    const double test1 = pastp - TOL, test2 = pastp + TOL;
    int ipn = st.head[itp];
    do {
        PrefixEntry& e = st.entries[ipn];
        if (e.len < test1) ipn = e.left;
        else if (e.len > test2) ipn = e.right;
        else {
            e.freq += ifreq;
            return;
        }
    } while (ipn > 0);
    if (static_cast<int>(st.entries.size()) > LDSTP) stop(MSG_NODES);
    const int top = static_cast<int>(st.entries.size());
    ipn = st.head[itp];
    int itmp = ipn;
    for (;;) {
        PrefixEntry& e = st.entries[ipn];
        itmp = ipn;
        if (e.len < test1) {
            if (e.left > 0) {
                ipn = e.left;
                continue;
            }
            e.left = top;
        } else if (e.len > test2) {
            if (e.right > 0) {
                ipn = e.right;
                continue;
            }
            e.right = top;
        }
        break;
    }
    const int after = st.entries[itmp].next;
    st.entries[itmp].next = top;
    st.entries.push_back({pastp, ifreq, after, -1, -1});
}

bool ExactNetwork::exactnextnode(int nrow, int* irow, int& ipn) {
    std::vector<int>& key = cur_->key;
    while (++last_ <= LDKEY) {
        if (key[last_] < 0) continue;
        int kval = key[last_];
        key[last_] = EMPTY;
        for (int j = nrow; j >= 2; --j) {
            irow[j] = kval / kyy_[j];
            kval -= irow[j] * kyy_[j];
        }
        irow[1] = kval;
        ipn = cur_->head[last_];
        return true;
    }
    last_ = 0;
    return false;
}


// Longest path (the most probable completion) of the sub-table with row
// totals irow[1..nrow] and column totals icol[1..ncol], both ascending, as
// minus the smallest sum of log factorials of its cells.
double ExactNetwork::f3xact(Workspace& ws, int nrow, const int* irow, int ncol, const int* icol, int ntot) const {
    const double* fact = fact_.data();
    int* ico = ws.ico.data();
    int* iro = ws.iro.data();
    int* it = ws.it.data();
    int* lb = ws.lb.data();
    int* nr = ws.nr.data();
    int* nt = ws.nt.data();
    int* nu = ws.nu.data();
    double* alen = ws.alen.data();
    std::int64_t* ist = ws.ist.data();
    double* stv = ws.stv.data();
    int* itc = ws.itc.data();

    if (nrow <= 1) {
        double lp = 0.0;
        if (nrow > 0)
            for (int i = 1; i <= ncol; ++i) lp -= fact[icol[i]];
        return lp;
    }
    if (ncol <= 1) {
        double lp = 0.0;
        if (ncol > 0)
            for (int i = 1; i <= nrow; ++i) lp -= fact[irow[i]];
        return lp;
    }
    if (nrow * ncol == 4) {
        const int n11 = static_cast<int>((static_cast<std::int64_t>(irow[1]) + 1) * (icol[1] + 1) / (ntot + 2));
        const int n12 = irow[1] - n11;
        return -(fact[n11] + fact[n12] + fact[icol[1] - n11] + fact[icol[2] - n12]);
    }

    double val = 0.0, vmn = 1e10, v = 0.0;
    bool xmin = false;
    int i, ii, nn, nro, nco, nc1s, irl, ks, k, nst, nitc, lev, nr1, nrt, nct, nn1, nc1, ipn, itp;
    std::int64_t kyy, key;

    if (irow[nrow] <= irow[1] + ncol) xmin = exactoptimal(nrow, irow, ncol, icol, val, fact, lb, nu, nr);
    if (!xmin && icol[ncol] <= icol[1] + nrow) xmin = exactoptimal(ncol, icol, nrow, irow, val, fact, lb, nu, nr);
    if (xmin) return -val;

    for (i = 0; i <= ncol; ++i) alen[i] = 0.0;
    for (i = 1; i <= 2 * LDST; ++i) ist[i] = -1;

    // Dynamic programming over the longer side, one level per total of it;
    // the nodes are the remaining totals of the shorter side.
    nn = ntot;
    if (nrow >= ncol) {
        nro = nrow;
        nco = ncol;
        ico[1] = icol[1];
        nt[1] = nn - ico[1];
        for (i = 2; i <= ncol; ++i) {
            ico[i] = icol[i];
            nt[i] = nt[i - 1] - ico[i];
        }
        for (i = 1; i <= nrow; ++i) iro[i] = irow[i];
    } else {
        nro = ncol;
        nco = nrow;
        ico[1] = irow[1];
        nt[1] = nn - ico[1];
        for (i = 2; i <= nrow; ++i) {
            ico[i] = irow[i];
            nt[i] = nt[i - 1] - ico[i];
        }
        for (i = 1; i <= ncol; ++i) iro[i] = icol[i];
    }
    nc1s = nco - 1;
    kyy = ico[nco] + 1;
    irl = 1;
    ks = 0;
    k = LDST;
    nst = 0;
    nitc = 0;

LnewNode:
    lev = 1;
    nr1 = nro - 1;
    nrt = iro[irl];
    nct = ico[1];
    lb[1] = static_cast<int>((static_cast<double>(nrt) + 1) * (nct + 1) /
                                 static_cast<double>(nn + nr1 * nc1s + 1) - TOL) - 1;
    nu[1] = static_cast<int>((static_cast<double>(nrt) + nc1s) * (nct + nr1) /
                             static_cast<double>(nn + nr1 + nc1s)) - lb[1] + 1;
    nr[1] = nrt - lb[1];

LoopNode:
    ws.step(1);
    --nu[lev];
    if (nu[lev] == 0) {
        if (lev == 1) goto L200;
        --lev;
        goto LoopNode;
    }
    ++lb[lev];
    --nr[lev];
    for (;;) {
        alen[lev] = alen[lev - 1] + fact[lb[lev]];
        if (lev >= nc1s) break;
        nn1 = nt[lev];
        nrt = nr[lev];
        ++lev;
        nc1 = nco - lev;
        nct = ico[lev];
        lb[lev] = static_cast<int>((static_cast<double>(nrt) + 1) * (nct + 1) /
                                   static_cast<double>(nn1 + nr1 * nc1 + 1) - TOL);
        nu[lev] = static_cast<int>((static_cast<double>(nrt) + nc1) * (nct + nr1) /
                                   static_cast<double>(nn1 + nr1 + nc1) - lb[lev] + 1);
        nr[lev] = nrt - lb[lev];
    }
    alen[nco] = alen[lev] + fact[nr[lev]];
    lb[nco] = nr[lev];
    v = val + alen[nco];

    if (nro == 2) {
        for (i = 1; i <= nco; ++i) v += fact[ico[i] - lb[i]];
        if (v < vmn) vmn = v;
    } else if (nro == 3 && nco == 2) {
        nn1 = nn - iro[irl] + 2;
        const int ic1 = ico[1] - lb[1];
        const int ic2 = ico[2] - lb[2];
        const int n11 = (iro[irl + 1] + 1) * (ic1 + 1) / nn1;
        const int n12 = iro[irl + 1] - n11;
        v += fact[n11] + fact[n12] + fact[ic1 - n11] + fact[ic2 - n12];
        if (v < vmn) vmn = v;
    } else {
        for (i = 1; i <= nco; ++i) it[i] = std::max(ico[i] - lb[i], 0);
        if (nco == 2) {
            if (it[1] > it[2]) std::swap(it[1], it[2]);
        } else {
            if (!isortexact(nco, it)) ws.failure = MSG_SORT;
        }
        key = it[1] * kyy + it[2];
        for (i = 3; i <= nco; ++i) key = it[i] + key * kyy;
        ipn = static_cast<int>(key % LDST) + 1;
        for (itp = ipn, ii = ks + ipn; itp <= LDST; ++itp, ++ii) {
            if (ist[ii] < 0) goto L180;
            if (ist[ii] == key) goto L190;
        }
        for (itp = 1, ii = ks + 1; itp <= ipn - 1; ++itp, ++ii) {
            if (ist[ii] < 0) goto L180;
            if (ist[ii] == key) goto L190;
        }
        ws.failure = MSG_F3STACK;
        return 0.0;
    L180:
        ist[ii] = key;
        stv[ii] = v;
        ++nst;
        ii = nst + ks;
        itc[ii] = itp;
        goto LoopNode;
    L190:
        stv[ii] = std::min(v, stv[ii]);
    }
    goto LoopNode;

L200:
    if (nitc > 0) {
        itp = itc[nitc + k] + k;
        --nitc;
        val = stv[itp];
        key = ist[itp];
        ist[itp] = -1;
        for (i = nco; i >= 2; --i) {
            ico[i] = static_cast<int>(key % kyy);
            key /= kyy;
        }
        ico[1] = static_cast<int>(key);
        nt[1] = nn - ico[1];
        for (i = 2; i <= nco; ++i) nt[i] = nt[i - 1] - ico[i];
        xmin = false;
        if (iro[nro] <= iro[irl] + nco) xmin = exactoptimal(nro, iro + irl - 1, nco, ico, val, fact, lb, nu, nr);
        if (!xmin && ico[nco] <= ico[1] + nro)
            xmin = exactoptimal(nco, ico, nro, iro + irl - 1, val, fact, lb, nu, nr);
        if (xmin) {
            if (vmn > val) vmn = val;
            goto L200;
        }
        goto LnewNode;
    } else if (nro > 2 && nst > 0) {
        nitc = nst;
        nst = 0;
        k = ks;
        ks = LDST - ks;
        nn -= iro[irl];
        ++irl;
        --nro;
        goto L200;
    }
    return -vmn;
}

// Shortest path (the least probable completion) of a sub-table, by a depth
// first search that keeps taking the extreme corner cell; dspt is the offset
// (the sum of the log factorials of the column totals) against which the
// search stops early once the bound cannot grow further.
double ExactNetwork::exactshortest(Workspace& ws, int nrow, const int* irow, int ncol, const int* icol,
                                   double dspt) const {
    const double* fact = fact_.data();
    if (nrow == 1) {
        double sp = 0.0;
        for (int i = 1; i <= ncol; ++i) sp -= fact[icol[i]];
        return sp;
    }
    if (ncol == 1) {
        double sp = 0.0;
        for (int i = 1; i <= nrow; ++i) sp -= fact[irow[i]];
        return sp;
    }
    if (nrow * ncol == 4) {
        if (irow[2] <= icol[2]) return -(fact[irow[2]] + fact[icol[1]] + fact[icol[2] - irow[2]]);
        return -(fact[icol[2]] + fact[irow[1]] + fact[irow[2] - icol[2]]);
    }
    auto R = [&](int s) { return ws.irstk.data() + static_cast<std::size_t>(s - 1) * nrow; };
    auto C = [&](int s) { return ws.icstk.data() + static_cast<std::size_t>(s - 1) * ncol; };
    int* nrstk = ws.nrstk.data();
    int* ncstk = ws.ncstk.data();
    int* lstk = ws.lstk.data();
    int* mstk = ws.mstk.data();
    int* nstk = ws.nstk.data();
    double* ystk = ws.ystk.data();

    int i, j, m = 0, n = 0, ir1, ic1, irt, ict, istk, l, nro, nco;
    double y, amx, sp;
    for (i = 1; i <= nrow; ++i) R(1)[i] = irow[nrow - i + 1];
    for (j = 1; j <= ncol; ++j) C(1)[j] = icol[ncol - j + 1];
    nro = nrow;
    nco = ncol;
    nrstk[1] = nro;
    ncstk[1] = nco;
    ystk[1] = 0.0;
    y = 0.0;
    istk = 1;
    l = 1;
    amx = 0.0;
    sp = dspt;

L50:
    ws.step(1);
    ir1 = R(istk)[1];
    ic1 = C(istk)[1];
    if (ir1 > ic1) {
        if (nro >= nco) {
            m = nco - 1;
            n = 2;
        } else {
            m = nro;
            n = 1;
        }
    } else if (ir1 < ic1) {
        if (nro <= nco) {
            m = nro - 1;
            n = 1;
        } else {
            m = nco;
            n = 2;
        }
    } else {
        if (nro <= nco) {
            m = nro - 1;
            n = 1;
        } else {
            m = nco - 1;
            n = 2;
        }
    }
L60:
    if (n == 1) {
        i = l;
        j = 1;
    } else {
        i = 1;
        j = l;
    }
    irt = R(istk)[i];
    ict = C(istk)[j];
    y += fact[std::min(irt, ict)];
    if (irt == ict) {
        --nro;
        --nco;
        exactdropvalue(R(istk), i, nro, R(istk + 1));
        exactdropvalue(C(istk), j, nco, C(istk + 1));
    } else if (irt > ict) {
        --nco;
        exactdropvalue(C(istk), j, nco, C(istk + 1));
        exactinsertvalue(R(istk), irt - ict, i, nro, R(istk + 1));
    } else {
        --nro;
        exactdropvalue(R(istk), i, nro, R(istk + 1));
        exactinsertvalue(C(istk), ict - irt, j, nco, C(istk + 1));
    }
    if (nro == 1) {
        for (int kk = 1; kk <= nco; ++kk) y += fact[C(istk + 1)[kk]];
        goto L90;
    }
    if (nco == 1) {
        for (int kk = 1; kk <= nro; ++kk) y += fact[R(istk + 1)[kk]];
        goto L90;
    }
    lstk[istk] = l;
    mstk[istk] = m;
    nstk[istk] = n;
    ++istk;
    nrstk[istk] = nro;
    ncstk[istk] = nco;
    ystk[istk] = y;
    l = 1;
    goto L50;

L90:
    if (y > amx) {
        amx = y;
        if (sp - amx <= TOL) return -dspt;
    }
L100:
    --istk;
    if (istk == 0) {
        sp -= amx;
        if (sp - amx <= TOL) return -dspt;
        return sp - dspt;
    }
    l = lstk[istk] + 1;
    for (;; ++l) {
        if (l > mstk[istk]) goto L100;
        n = nstk[istk];
        nro = nrstk[istk];
        nco = ncstk[istk];
        y = ystk[istk];
        if (n == 1) {
            if (R(istk)[l] < R(istk)[l - 1]) goto L60;
        } else if (n == 2) {
            if (C(istk)[l] < C(istk)[l - 1]) goto L60;
        }
    }
}

void ExactNetwork::prepare(Workspace& ws) const {
    const std::size_t v = static_cast<std::size_t>(mx_) + 2;
    ws.ico.assign(v, 0);
    ws.iro.assign(v, 0);
    ws.it.assign(v, 0);
    ws.lb.assign(v, 0);
    ws.nr.assign(v, 0);
    ws.nt.assign(v, 0);
    ws.nu.assign(v, 0);
    ws.alen.assign(v, 0.0);
    ws.ist.assign(2 * LDST + 1, -1);
    ws.stv.assign(2 * LDST + 1, 0.0);
    ws.itc.assign(2 * LDST + 1, 0);
    const std::size_t depth = static_cast<std::size_t>(depth_);
    ws.irstk.assign(depth * mx_ + 2, 0);
    ws.icstk.assign(depth * mx_ + 2, 0);
    ws.nrstk.assign(depth, 0);
    ws.ncstk.assign(depth, 0);
    ws.lstk.assign(depth, 0);
    ws.mstk.assign(depth, 0);
    ws.nstk.assign(depth, 0);
    ws.ystk.assign(depth, 0.0);
    ws.idif.assign(v, 0);
    ws.irn.assign(v, 0);
}

// Every daughter of one mother (row totals iro[1..nro], past paths listed
// from entry head of the present stage): the terms it adds to the p value
// and the paths it hands on, in the order a single pass over the daughters
// and their paths meets them. Reads the present stage only.
void ExactNetwork::expand(Workspace& ws, SharedBounds& shared, const StageInfo& st, const int* iro, int head,
                          MotherOut& out) const {
    out.sum = 0.0;
    out.daughters.clear();
    out.paths.clear();
    out.failure = nullptr;
    ws.units = 0;
    ws.failure = nullptr;
    if (ws.cacheStage != st.k) {
        ws.cache.clear();
        ws.cacheStage = st.k;
    }
    const double* fact = fact_.data();
    const int* ico = ico_.data();
    const int nro = nro_, kb = st.kb, k1 = st.k - 1;
    int* idif = ws.idif.data();
    int* irn = ws.irn.data();
    int ks = 0, n = ico[kb], kd = nro + 1, kmax = nro, iflag = 0;
    for (int i = 1; i <= nro; ++i) idif[i] = 0;
    // First daughter: fill the rows from the last one backwards.
    do {
        --kd;
        const int t = std::min(n, iro[kd]);
        idif[kd] = t;
        if (idif[kmax] == 0) --kmax;
        n -= t;
    } while (n > 0 && kd != 1);
    if (n != 0) return;

    // Every daughter walks the mother's list of past path lengths: it is
    // gathered once into contiguous arrays, in list order, so the walks
    // stream through memory and sum in the same order.
    ws.lens.clear();
    ws.freqs.clear();
    for (int ipn = head; ipn > 0; ipn = cur_->entries[ipn].next) {
        ws.lens.push_back(cur_->entries[ipn].len);
        ws.freqs.push_back(cur_->entries[ipn].freq);
    }
    const std::size_t prefixes = ws.lens.size();
    const double* const lens = ws.lens.data();
    const std::int64_t* const freqs = ws.freqs.data();
    n = ico[kb];
    const int rest = st.rest;
    const double obs = st.obs, dro = st.dro;
    for (;;) {
        for (int i = 1; i <= nro; ++i) irn[i] = iro[i] - idif[i];
        int nrb = 1;
        if (k1 > 1) {
            if (nro == 2) {
                if (irn[1] > irn[2]) std::swap(irn[1], irn[2]);
            } else if (!isortexact(nro, irn)) {
                ws.failure = MSG_SORT;
            }
            while (nrb <= nro && irn[nrb] == 0) ++nrb;
        }
        const int nro2 = nro - nrb + 1;
        const int* rem = irn + nrb - 1;  // rem[1..nro2]: non-zero remaining rows
        const double ddf = exactlogmultinom(nro, n, idif, fact);
        const double drn = exactlogmultinom(nro2, rest, rem, fact) - dro + ddf;
        double obs2, obs3, chistat = 0.0;
        bool chisq = false;
        int kval = -1;
        if (k1 > 1) {
            kval = irn[1];
            for (int i = 2; i <= nro; ++i) kval += irn[i] * kyy_[i];
            auto found = ws.cache.find(kval);
            obs2 = obs - fact[ico[kb + 1]] - fact[ico[kb + 2]] - ddf;
            for (int i = 3; i <= k1; ++i) obs2 -= fact[ico[kb + i]];
            Bounds b;
            if (found == ws.cache.end() && shared.find(kval, b)) found = ws.cache.emplace(kval, b).first;
            if (found == ws.cache.end()) {
                const double dspt = obs - obs2 - ddf;
                b.longest = std::min(0.0, f3xact(ws, nro2, rem, k1, ico + kb, rest));
                b.shortest = std::min(0.0, exactshortest(ws, nro2, rem, k1, ico + kb, dspt));
                b.chisq = NOCHISQ;
                if (st.expect > 0.0 && static_cast<double>(rem[1]) * ico[kb + 1] / rest > st.threshold) {
                    int ncell = 0;
                    for (int i = 1; i <= nro2; ++i)
                        for (int j = 1; j <= k1; ++j)
                            if (static_cast<double>(rem[i]) * ico[kb + j] >= rest * st.expect) ++ncell;
                    if (ncell * 100.0 >= static_cast<double>(k1) * nro2 * st.percnt) {
                        double t = 0.0;
                        for (int i = 1; i <= nro2; ++i) t += std::log(static_cast<double>(rem[i]));
                        t *= k1 - 1;
                        for (int j = 1; j <= k1; ++j) t += (nro2 - 1) * std::log(static_cast<double>(ico[kb + j]));
                        const double df = static_cast<double>((nro2 - 1) * (k1 - 1));
                        t += df * 1.8378770664093456;
                        t -= (nro2 * k1 - 1) * std::log(static_cast<double>(rest));
                        b.chisq = -2.0 * (obs - dro) - t;
                    }
                }
                shared.insert(kval, b);
                found = ws.cache.emplace(kval, b).first;
            }
            obs3 = obs2 - found->second.longest;
            obs2 -= found->second.shortest;
            if (found->second.chisq != NOCHISQ) {
                chisq = true;
                chistat = found->second.chisq;
            }
        } else {
            obs2 = obs - drn - dro;
            obs3 = obs2;
        }

        const std::size_t paths = out.paths.size();
        double sum = out.sum;
        for (std::size_t q = 0; q < prefixes; ++q) {
            const double pastp = lens[q];
            const std::int64_t ifreq = freqs[q];
            if (pastp <= obs3) {
                sum += static_cast<double>(ifreq) * std::exp(pastp + drn);
            } else if (pastp < obs2) {
                if (chisq) {
                    const double df = static_cast<double>((nro2 - 1) * (k1 - 1));
                    const double pv =
                        1.0 - exactgammainc(std::max(0.0, chistat + 2.0 * (pastp + drn)) / 2.0, df / 2.0);
                    sum += static_cast<double>(ifreq) * std::exp(pastp + drn) * pv;
                } else {
                    out.paths.push_back({pastp + ddf, ifreq});
                }
            }
        }
        out.sum = sum;
        if (out.paths.size() > paths) out.daughters.push_back({kval, static_cast<int>(out.paths.size() - paths)});
        ws.step(static_cast<std::int64_t>(prefixes) + 1);
        exactnextdaughter(kmax, iro, idif, kd, ks, iflag);
        if (iflag == 1) break;
    }
    out.units = ws.units;
    out.failure = ws.failure;
}

void ExactNetwork::run(int nrow, int ncol, const TarrayII& table, int ldtabl, double expect, double percnt,
                       double emin, double& prt, double& pre) {
    pre = 0.0;
    if (nrow > ldtabl) stop(MSG_LDTABL);
    if (ncol <= 1) stop(MSG_NCOL);
    const double threshold = expect > 0.0 ? emin : 1e30;
    const int mx = std::max(nrow, ncol);

    std::vector<int> ico(mx + 2, 0), iro(mx + 2, 0);
    kyy_.assign(mx + 2, 0);
    int ntot = 0;
    for (int i = 1; i <= nrow; ++i) {
        for (int j = 1; j <= ncol; ++j) {
            if (table[i][j] < 0) stop(MSG_NEGATIVE);
            iro[i] += table[i][j];
        }
        ntot += iro[i];
    }
    if (ntot == 0) {
        prt = pre = -12345.0;
        stop(MSG_ZERO);
    }
    for (int j = 1; j <= ncol; ++j)
        for (int i = 1; i <= nrow; ++i) ico[j] += table[i][j];
    if (!isortexact(nrow, iro.data()) || !isortexact(ncol, ico.data())) fail(MSG_SORT);

    // The shorter side becomes the rows of the network.
    const bool transposed = nrow > ncol;
    const int nco = mx;
    const int nro = std::min(nrow, ncol);
    if (transposed) {
        for (int i = 1; i <= nco; ++i) {
            const int t = iro[i];
            if (i <= nro) iro[i] = ico[i];
            ico[i] = t;
        }
    }

    kyy_[1] = 1;
    for (int i = 1; i < nro; ++i) {
        if (static_cast<std::int64_t>(kyy_[i]) * (iro[i] + 1) > INT_MAX) stop(MSG_KEY);
        kyy_[i + 1] = kyy_[i] * (iro[i] + 1);
    }
    // The largest key itself must fit as well.
    if (static_cast<std::int64_t>(kyy_[nro]) * (iro[nro] + 1) > INT_MAX) stop(MSG_KEY);

    fact_.assign(static_cast<std::size_t>(ntot) + 2, 0.0);
    double* fact = fact_.data();
    if (ntot >= 2) fact[2] = std::log(2.0);
    for (int i = 3; i <= ntot; i += 2) {
        fact[i] = fact[i - 1] + std::log(static_cast<double>(i));
        const int j = i + 1;
        if (j <= ntot) fact[j] = fact[i] + fact[2] + fact[j / 2] - fact[j / 2 - 1];
    }

    double obs = TOL;
    for (int j = 1; j <= nco; ++j) {
        double dd = 0.0;
        for (int i = 1; i <= nro; ++i) dd += fact[transposed ? table[j][i] : table[i][j]];
        obs += fact[ico[j]] - dd;
    }
    const double dro = exactlogmultinom(nro, ntot, iro.data(), fact);
    // obs carries the tolerance that lets tables as probable as the observed
    // one count as extreme; the probability itself does not.
    prt = std::min(1.0, std::exp(obs - TOL - dro));
    pre = 0.0;

    ico_ = ico;
    nro_ = nro;
    mx_ = mx;
    depth_ = nrow + ncol + 2;

    // The mothers of a stage are expanded on all cores, each into the sum of
    // its completed tables and the list of paths its daughters hand on; the
    // sums are added to the p value and the paths handed to their nodes one
    // mother at a time, in the order of a single pass (mothers by slot,
    // daughters, paths), while later mothers are still being expanded; so the
    // nodes, their paths and the p value do not depend on the number of
    // threads. The sum of a mother's own tables is formed before it
    // joins the p value, which changes only the rounding against a running
    // sum of single tables (under 1e-11 relative: both are sums of up to
    // some 1e5 terms, each rounded once per addition). Mothers
    // are taken in batches of a bounded amount of work, so that their paths
    // are never held for a whole large stage.
    std::mutex spare;
    std::vector<std::unique_ptr<Workspace>> workspaces;
    auto borrow = [&] {
        std::lock_guard<std::mutex> lock(spare);
        if (workspaces.empty()) {
            auto ws = std::make_unique<Workspace>();
            prepare(*ws);
            return ws;
        }
        auto ws = std::move(workspaces.back());
        workspaces.pop_back();
        return ws;
    };
    auto giveback = [&](std::unique_ptr<Workspace> ws) {
        std::lock_guard<std::mutex> lock(spare);
        workspaces.push_back(std::move(ws));
    };
    // The mothers of the stage: the head of each one's past paths, and its
    // row totals in rows[m * stride + 1 ..].
    const std::size_t stride = static_cast<std::size_t>(mx) + 2;
    std::vector<int> heads, rows;
    std::vector<MotherOut> outs;
    SharedBounds shared;
    constexpr std::int64_t BATCHWORK = 256 * WORKPERPOINT, SERIALWORK = WORKPERPOINT / 8;
    // Progress points come from the thread that called, as it works; a stop
    // thrown there ends the loop once the other threads' mothers are done.
    const std::thread::id caller = std::this_thread::get_id();
    points_.progress = &progress_;
    points_.every = std::max<std::int64_t>(1, WORKPERPOINT / std::max(1, parallelthreads()));

    // The root: all row totals, one prefix of length 0 and frequency 1.
    cur_->entries.push_back({0.0, 1, -1, -1, -1});
    heads.push_back(1);
    rows = iro;
    for (int k = nco; k >= 2; --k) {
        StageInfo st{k, nco - k + 1, 0, obs, dro, expect, percnt, threshold};
        for (int i = st.kb + 1; i <= nco; ++i) st.rest += ico[i];
        shared.clear();
        std::size_t first = 0, batch = 1;
        std::int64_t each = 0;  // the work of one mother, as the last batch found it
        while (first < heads.size()) {
            const std::size_t count = std::min(batch, heads.size() - first);
            if (outs.size() < count) outs.resize(count);
            std::int64_t units = 0;
            const auto make = [&](int m) {
                std::unique_ptr<Workspace> ws = borrow();
                ws->points = std::this_thread::get_id() == caller ? &points_ : nullptr;
                const std::size_t mother = first + static_cast<std::size_t>(m);
                expand(*ws, shared, st, rows.data() + mother * stride, heads[mother], outs[static_cast<std::size_t>(m)]);
                giveback(std::move(ws));
            };
            const auto take = [&](int m) {
                const MotherOut& out = outs[static_cast<std::size_t>(m)];
                if (out.failure) fail(out.failure);
                const bool calling = std::this_thread::get_id() == caller;
                const PathOut* path = out.paths.data();
                for (const Daughter& d : out.daughters) {
                    for (int q = 0; q < d.paths; ++q, ++path) exacthash(path->len, d.kval, path->freq, q == 0);
                    if (calling) points_.add(d.paths + 1);
                }
                pre += out.sum;
                units += out.units;
            };
            // A batch of little work (a small table) is not worth waking
            // the other threads for.
            if (static_cast<std::int64_t>(count) * each < SERIALWORK) {
                for (int m = 0; m < static_cast<int>(count); ++m) {
                    make(m);
                    take(m);
                }
            } else {
                parallelordered(static_cast<int>(count), make, take);
            }
            // A stage may meet only so many daughters.
            if (shared.size() > BOUNDKEYS) stop(MSG_CACHE);
            first += count;
            // The next batch, judged by the mothers just done.
            each = std::max<std::int64_t>(1, units / static_cast<std::int64_t>(count));
            batch = static_cast<std::size_t>(std::clamp<std::int64_t>(BATCHWORK / each, 1, 1 << 16));
        }

        // The next stage's mothers, in the order of their slots.
        std::swap(cur_, next_);
        next_->entries.resize(1);
        heads.clear();
        rows.clear();
        int ipn = 0;
        std::vector<int> decoded(stride, 0);
        while (k > 2 && exactnextnode(nro, decoded.data(), ipn)) {
            heads.push_back(ipn);
            rows.insert(rows.end(), decoded.begin(), decoded.end());
        }
    }
    // The tolerance lets the sum of probabilities of all tables pass 1 by
    // rounding.
    pre = std::min(pre, 1.0);
}

}  // namespace

double exactloggamma(double x) {
    double y = x, f = 0.0;
    if (y < 7.0) {
        f = y;
        for (y += 1.0; y < 7.0; y += 1.0) f *= y;
        f = -std::log(f);
    }
    const double z = 1.0 / (y * y);
    return f + (y - 0.5) * std::log(y) - y + 0.918938533204673 +
           (((-0.000595238095238 * z + 0.000793650793651) * z - 0.002777777777778) * z + 0.083333333333333) / y;
}

double exactgammainc(double x, double p) {
    if (x <= 0.0 || p <= 0.0) return 0.0;
    const double f = std::exp(p * std::log(x) - exactloggamma(p + 1.0) - x);
    if (f == 0.0) return 0.0;
    double c = 1.0, g = 1.0, a = p;
    do {
        a += 1.0;
        c *= x / a;
        g += c;
    } while (c > 1e-6 * g);
    // The truncated series and the approximate log-gamma can pass 1.
    return std::min(g * f, 1.0);
}

void fisherexact(int nrow, int ncol, const TarrayII& table, int ldtabl, double expect, double percnt,
                 double emin, double& prt, double& pre, std::string& errmsg, bool& err, int& itp,
                 const std::function<void(int)>& progress) {
    auto refuse = [&](const char* msg) {
        errmsg = msg;
        err = true;
    };
    if (ldtabl < nrow) return refuse(MSG_LDTABL);
    for (int i = 1; i <= nrow; ++i)
        for (int j = 1; j <= ncol; ++j)
            if (table[i][j] < 0) return refuse(MSG_NEGATIVE);
    std::int64_t total = 0;
    for (int i = 1; i <= nrow; ++i)
        for (int j = 1; j <= ncol; ++j) total += table[i][j];
    if (total == 0) return refuse(MSG_ZERO);
    const std::int64_t cells = static_cast<std::int64_t>(nrow) * ncol;
    if (cells > 40 || (cells > 6 && total > 120) || total > 5000) return refuse(MSG_TOOLARGE_ENTRY);

    ExactNetwork network(errmsg, err, itp, progress);
    try {
        network.run(nrow, ncol, table, ldtabl, expect, percnt, emin, prt, pre);
    } catch (const ExactStop&) {
        // The message and flag are set; pre keeps what was accumulated.
    }
}

}  // namespace stelk
