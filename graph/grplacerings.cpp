#include "graph/grplacerings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace stelk {

ringfind ringsearch(labelfield& f, const markgrid& grid, std::size_t k, double from, double to, double way, bool points,
                    bool leaders, const QRectF* keepoff, std::size_t& budget, const QRectF* towards) {
    const QPointF anchor(f.AX[k], f.AY[k]);
    const double hb = f.hb;
    // Led beyond the rings' reach out of a crowd, the name of a longer
    // arrow goes ahead of it too, where it reads as the arrow's own.
    const bool ahead = !std::isnan(f.arrowway[k]) && (f.shortarrow[k] || from >= f.reach) && !f.anyway;
    if (ahead) way = f.arrowway[k];
    int witness = -1;
    for (double r = f.gap[k] + from; r <= f.gap[k] + to; r += r < f.gap[k] + 12 * hb ? hb / 2 : hb) {
        const int directions = std::clamp(static_cast<int>(std::lround(2 * std::numbers::pi * r / hb)), 16, 64);
        ringturns::table& turns = f.turning.of(way, directions);
        for (int step = 0; step < directions; ++step) {
            const int turn = (step + 1) / 2 * (step % 2 ? 1 : -1);
            const double t = way + turn * 2 * std::numbers::pi / directions;
            // Beyond the angles its leader line may take (the box's
            // nearest corner may turn the line a little off t).
            if (ahead && f.offarrow(k, t) > labelfield::mostoff + 0.3) break;
            const QPointF at = f.ringspot(k, r, turns.at(step));
            const QRectF b = f.box(k, at.x(), at.y());
            if (towards && !b.intersects(*towards)) continue;
            if (budget == 0) return ringfind{};
            --budget;
            if ((keepoff && b.intersects(*keepoff)) || !grid.free(b, anchor, 1, &witness)) continue;
            const QLineF line = f.leadof(k, at.x(), at.y());
            // A place on the ring whose box reaches round its anchor
            // (a corner, a side held two pixels in) leads further than
            // the ring: the line is held to the rings' reach.
            if (line.length() > to + 2 + f.lift[k] || !f.leadsahead(k, line, ahead)) continue;
            if (line.isNull() ? grid.ambiguous(f.ink[k].translated(at.x(), at.y()), f.own(k))
                              : !grid.leaderclear(line, b, f.own(k), points, leaders))
                continue;
            // A label sought from beside its mark reads as that mark's
            // wherever it stands.
            if (f.labelof[k] && !line.isNull() && grid.ambiguous(f.ink[k].translated(at.x(), at.y()), f.own(k))) continue;
            return ringfind{true, at, line};
        }
    }
    return ringfind{};
}

}  // namespace stelk
