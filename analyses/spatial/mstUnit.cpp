#include "analyses/spatial/mstUnit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numlib/cpustate.h"

namespace stelk {

namespace {

// The points in a k-d tree whose nodes know whether all their points lie
// in one part of the growing forest, so that the search for a part's
// nearest outside point passes over whole boxes of its own points.
class forestsearch {
public:
    forestsearch(const double* x, const double* y, int n) : x_(x), y_(y), order_(static_cast<std::size_t>(n)) {
        for (int i = 0; i < n; ++i) order_[static_cast<std::size_t>(i)] = i + 1;
        nodes_.reserve(static_cast<std::size_t>(2 * (n / leafsize + 1)));
        build(0, n);
    }

    // Marks each node with the part all its points are in (part[k] for
    // point k), or -1 where they are in several.
    void markparts(const std::vector<int>& part) {
        for (std::size_t i = nodes_.size(); i-- > 0;) {
            node& d = nodes_[i];
            if (d.left < 0) {
                d.part = part[static_cast<std::size_t>(order_[static_cast<std::size_t>(d.lo)])];
                for (int k = d.lo + 1; k < d.hi && d.part >= 0; ++k)
                    if (part[static_cast<std::size_t>(order_[static_cast<std::size_t>(k)])] != d.part) d.part = -1;
            } else {
                const int a = nodes_[static_cast<std::size_t>(d.left)].part, b = nodes_[static_cast<std::size_t>(d.right)].part;
                d.part = a == b ? a : -1;
            }
        }
    }

    // The shortest edge from point p to a point outside its part c, ordered
    // by squared length, then by the smaller and the larger point number,
    // so that parts agree on ties and the edges taken never close a cycle;
    // only edges before `best` are looked for.
    struct edge {
        double d2 = std::numeric_limits<double>::infinity();
        int a = 0, b = 0;  // a < b; 0: none yet
        bool before(const edge& o) const {
            if (o.a == 0) return a != 0;
            if (d2 != o.d2) return d2 < o.d2;
            return a != o.a ? a < o.a : b < o.b;
        }
    };
    void nearestoutside(int p, int c, const std::vector<int>& part, edge& best) const { search(0, p, c, part, best); }

    const std::vector<int>& order() const { return order_; }

private:
    static constexpr int leafsize = 8;
    struct node {
        double x0, y0, x1, y1;  // bounding box
        int lo, hi;             // order_[lo..hi)
        int left = -1, right = -1;
        int part = -1;
    };

    int build(int lo, int hi) {
        const int id = static_cast<int>(nodes_.size());
        nodes_.push_back({0, 0, 0, 0, lo, hi});
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        for (int k = lo; k < hi; ++k) {
            const int i = order_[static_cast<std::size_t>(k)];
            x0 = std::min(x0, x_[i]);
            x1 = std::max(x1, x_[i]);
            y0 = std::min(y0, y_[i]);
            y1 = std::max(y1, y_[i]);
        }
        if (hi - lo > leafsize) {
            const bool alongx = x1 - x0 >= y1 - y0;
            const int mid = lo + (hi - lo) / 2;
            std::nth_element(order_.begin() + lo, order_.begin() + mid, order_.begin() + hi, [&](int a, int b) {
                return alongx ? x_[a] < x_[b] : y_[a] < y_[b];
            });
            const int left = build(lo, mid), right = build(mid, hi);
            nodes_[static_cast<std::size_t>(id)].left = left;
            nodes_[static_cast<std::size_t>(id)].right = right;
        }
        node& d = nodes_[static_cast<std::size_t>(id)];
        d.x0 = x0;
        d.y0 = y0;
        d.x1 = x1;
        d.y1 = y1;
        return id;
    }

    double boxdistance2(const node& d, int p) const {
        const double dx = std::max({0.0, d.x0 - x_[p], x_[p] - d.x1});
        const double dy = std::max({0.0, d.y0 - y_[p], y_[p] - d.y1});
        return dx * dx + dy * dy;
    }

    void search(int id, int p, int c, const std::vector<int>& part, edge& best) const {
        const node& d = nodes_[static_cast<std::size_t>(id)];
        // A box at the same distance may hold an edge that comes first on
        // the point numbers: only farther boxes are passed over.
        if (d.part == c || (best.a != 0 && boxdistance2(d, p) > best.d2)) return;
        if (d.left < 0) {
            for (int k = d.lo; k < d.hi; ++k) {
                const int q = order_[static_cast<std::size_t>(k)];
                if (part[static_cast<std::size_t>(q)] == c) continue;
                const double dx = x_[p] - x_[q], dy = y_[p] - y_[q];
                const edge e{dx * dx + dy * dy, std::min(p, q), std::max(p, q)};
                if (e.before(best)) best = e;
            }
            return;
        }
        // The nearer box first, so that the farther one is more often
        // passed over.
        int a = d.left, b = d.right;
        if (boxdistance2(nodes_[static_cast<std::size_t>(b)], p) < boxdistance2(nodes_[static_cast<std::size_t>(a)], p))
            std::swap(a, b);
        search(a, p, c, part, best);
        search(b, p, c, part, best);
    }

    const double* x_;
    const double* y_;
    std::vector<int> order_;
    std::vector<node> nodes_;
};

int root(std::vector<int>& up, int i) {
    while (up[static_cast<std::size_t>(i)] != i) {
        up[static_cast<std::size_t>(i)] = up[static_cast<std::size_t>(up[static_cast<std::size_t>(i)])];
        i = up[static_cast<std::size_t>(i)];
    }
    return i;
}

// Up to this many points Prim's method over every pair is the faster: the
// 999 random patterns of a few hundred points each are its usual work.
constexpr int primlimit = 4000;

void primlengths(const double* px, const double* py, int N, std::vector<double>& lengths) {
    // Squared distance of every point outside the tree to its nearest tree
    // point; the tree grows from point 1.
    std::vector<double> near(static_cast<std::size_t>(N) + 1, std::numeric_limits<double>::infinity());
    std::vector<char> intree(static_cast<std::size_t>(N) + 1, 0);
    int last = 1;
    intree[1] = 1;
    for (int step = 1; step < N; ++step) {
        int best = 0;
        double bestd = std::numeric_limits<double>::infinity();
        for (int k = 1; k <= N; ++k) {
            if (intree[static_cast<std::size_t>(k)]) continue;
            const double dx = px[k] - px[last], dy = py[k] - py[last];
            double& d = near[static_cast<std::size_t>(k)];
            d = std::min(d, dx * dx + dy * dy);
            if (d < bestd || best == 0) {
                bestd = d;
                best = k;
            }
        }
        intree[static_cast<std::size_t>(best)] = 1;
        lengths.push_back(std::sqrt(bestd));
        last = best;
    }
}

}  // namespace

std::vector<double> mstlengths(const TarrayD& x, const TarrayD& y, int N) {
    std::vector<double> lengths;
    if (N < 2) return lengths;
    cleanvectorstate();
    lengths.reserve(static_cast<std::size_t>(N) - 1);
    if (N <= primlimit) {
        primlengths(x.data(), y.data(), N, lengths);
        return lengths;
    }
    // Copies of one place are joined by edges of length 0, and the tree of
    // the distinct places gives the rest: among equally near points the
    // search looks for the one that comes first, which would take it
    // through every copy of a place.
    std::vector<int> byplace(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) byplace[static_cast<std::size_t>(i)] = i + 1;
    std::sort(byplace.begin(), byplace.end(), [&](int a, int b) { return x[a] != x[b] ? x[a] < x[b] : y[a] < y[b]; });
    std::vector<double> px{0.0}, py{0.0};
    for (std::size_t k = 0; k < byplace.size(); ++k) {
        const int i = byplace[k];
        if (k > 0 && x[i] == px.back() && y[i] == py.back()) {
            lengths.push_back(0.0);
            continue;
        }
        px.push_back(x[i]);
        py.push_back(y[i]);
    }
    const int M = static_cast<int>(px.size()) - 1;
    // Boruvka's method: each part of the forest (at first every place on
    // its own) takes its shortest edge to another part, found in the tree
    // of places, until one part is left; at most log2 M rounds.
    forestsearch tree(px.data(), py.data(), M);
    std::vector<int> up(static_cast<std::size_t>(M) + 1), part(static_cast<std::size_t>(M) + 1);
    for (int i = 0; i <= M; ++i) up[static_cast<std::size_t>(i)] = i;
    std::vector<forestsearch::edge> shortest(static_cast<std::size_t>(M) + 1);
    for (int joined = 0; joined < M - 1;) {
        for (int i = 1; i <= M; ++i) part[static_cast<std::size_t>(i)] = root(up, i);
        tree.markparts(part);
        std::fill(shortest.begin(), shortest.end(), forestsearch::edge{});
        // In the tree's order, so that neighbouring searches share their
        // part's best edge so far as their bound.
        for (const int p : tree.order()) {
            forestsearch::edge& best = shortest[static_cast<std::size_t>(part[static_cast<std::size_t>(p)])];
            tree.nearestoutside(p, part[static_cast<std::size_t>(p)], part, best);
        }
        const int before = joined;
        for (int c = 1; c <= M; ++c) {
            const forestsearch::edge& e = shortest[static_cast<std::size_t>(c)];
            if (part[static_cast<std::size_t>(c)] != c || e.a == 0) continue;
            const int ra = root(up, e.a), rb = root(up, e.b);
            if (ra == rb) continue;  // the same edge, taken by the part at its other end
            up[static_cast<std::size_t>(ra)] = rb;
            lengths.push_back(std::sqrt(e.d2));
            ++joined;
        }
        if (joined == before) break;  // cannot happen with every part finding an edge
    }
    return lengths;
}

double computemst(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                  TarrayD* centres) {
    const double eighth = D / 8.0;
    distancebins(bins, eighth, counts, centres);
    const std::vector<double> lengths = mstlengths(x, y, N);
    double sum = 0.0;
    for (double L : lengths) {
        sum += L;
        const int b = distancebin(L, bins, eighth);
        if (b <= bins) counts[b] += 1.0;
    }
    return lengths.empty() ? 0.0 : sum / static_cast<double>(lengths.size());
}

TmstForm::TmstForm(QWidget* owner)
    : TdistributionForm(owner, "Minimal Spanning Tree analysis", "minspan.html", 90, "m", 10, computemst) {
    setObjectName("mstForm");
}

}  // namespace stelk
