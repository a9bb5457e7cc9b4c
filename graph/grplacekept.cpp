#include "graph/grplacekept.h"

#include <QFont>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "graph/grmapping.h"
#include "graph/grplacelimits.h"
#include "graph/grtexts.h"

namespace stelk {

bool fewlabels(const grcontext& g) { return g.labelsplaced <= static_cast<std::size_t>(repelannealedlabels); }

bool labelleftout(const grcontext& g, int index) {
    return std::binary_search(g.labelsleftout.begin(), g.labelsleftout.end(), index);
}

std::size_t pointlabelsleftout(const grcontext& g) {
    return static_cast<std::size_t>(std::count_if(g.labelsleftout.begin(), g.labelsleftout.end(), [&g](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < g.grobjects.size() && !txtname(g.grobjects[static_cast<std::size_t>(i)]);
    }));
}

bool labelsneedroom(const grcontext& g) {
    if (!g.labelsleftout.empty() && fewlabels(g)) return true;
    return namesneedroom(g);
}

bool namesneedroom(const grcontext& g) {
    // Only names are led far.
    if (g.labelsledfar > 0) return true;
    return std::any_of(g.labelsleftout.begin(), g.labelsleftout.end(), [&g](int i) {
        return i >= 0 && static_cast<std::size_t>(i) < g.grobjects.size() && txtname(g.grobjects[static_cast<std::size_t>(i)]);
    });
}

bool labelleader(const grcontext& g, int index, double& gap) {
    const auto it = std::lower_bound(g.labelleaders.begin(), g.labelleaders.end(), std::pair(index, -HUGE_VAL));
    if (it == g.labelleaders.end() || it->first != index) return false;
    gap = it->second;
    return true;
}

namespace {

// What one placement left: every visible text's place, and what the graph
// was told of its labels.
struct keptplacement {
    std::vector<double> layout;
    std::vector<std::pair<std::size_t, QPointF>> places;
    std::vector<int> leftout;
    std::vector<std::pair<int, double>> leaders;
    std::size_t placed = 0, ledfar = 0;
};

// The placements of the graphs in a session (labelplacements). Renders of
// large graphs run on a pool thread, so the sessions are shared.
std::mutex placementslock;
std::unordered_map<const grcontext*, std::vector<keptplacement>> placementsessions;
// A session keeps the placements of the last few layouts: a render pass
// tries two type sizes, a search over sizes a handful.
constexpr std::size_t keptplacements = 12;

// What the outermost session of a graph kept when it ended (its last
// render pass), with the objects it was made for: a search for the least
// size that begins where the window's render ended draws that size again
// at its end, and takes the places found then instead of placing a crowd
// of labels anew. Only a few graphs are kept: the search follows its
// render at once.
struct lastpass {
    const grcontext* g = nullptr;
    std::size_t objects = 0;
    std::vector<keptplacement> kept;
};
std::vector<lastpass> lastpasses;
constexpr std::size_t keptlastpasses = 4;

// The objects a placement depends on: every mark is an obstacle, every
// text a label; a graph changed since its pass is placed again.
std::size_t objectsprint(const grcontext& g) {
    std::size_t seed = qHashMulti(0, g.grobjects.size(), g.repel, g.fontsize);
    for (const grobject& o : g.grobjects) {
        seed = qHashMulti(seed, static_cast<int>(o.otyp), o.x1r, o.y1r, o.x2r, o.y2r, o.r, o.pointcount(), o.visible, o.pin);
        if (o.otyp == otype::Txt) seed = qHash(o.text, seed);
    }
    return seed;
}

std::vector<double> placementlayout(const grcontext& g, const QPainter& canvas) {
    const QPaintDevice* d = canvas.device();
    const QFont f = canvas.font();
    return {d ? static_cast<double>(d->width()) : -1.0,
            d ? static_cast<double>(d->height()) : -1.0,
            d ? static_cast<double>(d->logicalDpiX()) : -1.0,
            d ? static_cast<double>(d->logicalDpiY()) : -1.0,
            f.pointSizeF(),
            static_cast<double>(f.pixelSize()),
            static_cast<double>(g.fontsize),
            static_cast<double>(g.xmargin),
            static_cast<double>(g.ymargin),
            static_cast<double>(g.width),
            static_cast<double>(g.height),
            static_cast<double>(rightmargin(g)),
            g.xscalestart,
            g.xscaleend,
            g.yscalestart,
            g.yscaleend,
            g.repel,
            static_cast<double>(g.grobjects.size())};
}

}  // namespace

labelplacements::labelplacements(const grcontext& g, bool fromlastpass) : g_(&g) {
    const std::size_t print = fromlastpass ? objectsprint(g) : 0;
    const std::lock_guard lock(placementslock);
    const auto [session, made] = placementsessions.try_emplace(&g);
    owner_ = made;
    if (!made || !fromlastpass) return;
    const auto last = std::find_if(lastpasses.begin(), lastpasses.end(), [&g](const lastpass& p) { return p.g == &g; });
    if (last != lastpasses.end() && last->objects == print) session->second = last->kept;
}

namespace {

// What the passes of a graph kept is forgotten with the graph.
void forgetwithgraphs() {
    static const bool forgotten = (forgetwhenfreed(forgetplacements), true);
    (void)forgotten;
}

}  // namespace

labelplacements::~labelplacements() {
    if (!owner_) return;
    forgetwithgraphs();
    // Only a pass that placed labels is kept; a graph's older pass goes.
    bool placed = false;
    {
        const std::lock_guard lock(placementslock);
        placed = !placementsessions[g_].empty();
    }
    const std::size_t print = placed ? objectsprint(*g_) : 0;
    const std::lock_guard lock(placementslock);
    std::erase_if(lastpasses, [this](const lastpass& p) { return p.g == g_; });
    const auto session = placementsessions.find(g_);
    if (placed && session != placementsessions.end()) {
        if (lastpasses.size() >= keptlastpasses) lastpasses.erase(lastpasses.begin());
        lastpasses.push_back({g_, print, std::move(session->second)});
    }
    placementsessions.erase(g_);
}

void carryplacements(const grcontext& from, const grcontext& to) {
    if (&from == &to) return;
    forgetwithgraphs();
    const std::lock_guard lock(placementslock);
    const auto last = std::find_if(lastpasses.begin(), lastpasses.end(), [&from](const lastpass& p) { return p.g == &from; });
    if (last == lastpasses.end()) return;
    lastpass carried{&to, last->objects, last->kept};
    std::erase_if(lastpasses, [&to](const lastpass& p) { return p.g == &to; });
    if (lastpasses.size() >= keptlastpasses) lastpasses.erase(lastpasses.begin());
    lastpasses.push_back(std::move(carried));
}

void forgetplacements(const grcontext* g) {
    const std::lock_guard lock(placementslock);
    std::erase_if(lastpasses, [g](const lastpass& p) { return p.g == g; });
}

bool takekeptplaces(grcontext& g, const QPainter& canvas, std::vector<double>& layout) {
    const std::lock_guard lock(placementslock);
    const auto session = placementsessions.find(&g);
    if (session == placementsessions.end()) return false;
    layout = placementlayout(g, canvas);
    for (const keptplacement& k : session->second) {
        if (k.layout != layout) continue;
        for (const auto& [i, at] : k.places) {
            g.grobjects[i].x1 = at.x();
            g.grobjects[i].y1 = at.y();
        }
        g.labelsleftout = k.leftout;
        g.labelleaders = k.leaders;
        g.labelsplaced = k.placed;
        g.labelsledfar = k.ledfar;
        return true;
    }
    return false;
}

void keepplaces(const grcontext& g, std::vector<double> layout) {
    keptplacement k{std::move(layout), {}, g.labelsleftout, g.labelleaders, g.labelsplaced, g.labelsledfar};
    for (std::size_t i = 0; i < g.grobjects.size(); ++i)
        if (g.grobjects[i].otyp == otype::Txt && g.grobjects[i].visible) k.places.emplace_back(i, QPointF(g.grobjects[i].x1, g.grobjects[i].y1));
    const std::lock_guard lock(placementslock);
    const auto session = placementsessions.find(&g);
    if (session == placementsessions.end()) return;
    std::vector<keptplacement>& kept = session->second;
    if (kept.size() >= keptplacements) kept.erase(kept.begin());
    kept.push_back(std::move(k));
}

}  // namespace stelk
