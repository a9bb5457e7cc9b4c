// Checks that a 3D view reads as a finished figure. A render of the view
// keeps what it drew where (TViewport3D::drawing(), platform/viewport3d.h):
// the ink of every text and every line, in pixels of its canvas.
// viewfaults reads that record, with the scene it was drawn from, under
// the numbers of the rules of a 2D figure (figurecheck.h) that a 3D view
// can keep:
//   1. no text over another text, nor touching it;
//   2. no name over a data mark (a point of a scatter, whatever its
//      shape, its stick, the line through the points);
//   3. no text cut by the picture's edge;
//   7. the view shows data: at least one shown solid or mesh with
//      triangles (an empty scene reads as a drawing that failed);
//   9. a name that identifies something is left out only as the 2D graphs
//      leave one out: every shown text of the scene (axis titles, a
//      biplot's variable names, landmark numbers) is drawn, all but the
//      numbers along an axis (texts placed as Values), which are thinned
//      as ticks are, unless the names drawn are at the least size (7
//      points) and the picture holds the note that counts those left out;
//  11. no line (an edge of the box, a tick mark, a vector, a stick, a
//      leader line) runs through a text, other than the text's own leader.
// The user turns a 3D view, and at some angle an edge passes behind a
// name or the box turns a title's back to the viewer; a view is judged at
// the angle it opens at, which is the one the walk sees.
#pragma once

#include <QImage>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/textroom.h"
#include "platform/viewport3d.h"
#include "support/figurecheck.h"

namespace stelk::test {

// Whether a drawn line runs through a text's ink (shrunk by half a pixel,
// so that a line that only grazes the ink's edge does not count).
inline bool runsthrough(const Tdrawnline3d& l, const QPolygonF& ink) {
    using namespace figure;
    const QPolygonF in = shrunk(ink);
    const QPointF a = l.line.p1(), b = l.line.p2();
    bool through = in.containsPoint(a, Qt::OddEvenFill) || in.containsPoint(b, Qt::OddEvenFill);
    const double half = std::max(l.width / 2, 1e-9);
    edges(in, true, [&](QPointF c, QPointF e) { through = through || segmentsegment(a, b, c, e) < half; });
    return through;
}

// The view rendered at its own size, as the screen shows it, so that its
// record is that of the screen's picture.
inline void renderview(const TViewport3D& view) { (void)view.snapshot(view.size()); }

// The ways the last render of the view breaks the rules above.
inline std::vector<figurefault> viewfaults(const TViewport3D& view) {
    using namespace figure;
    std::vector<figurefault> out;
    const Tdrawing3d& d = view.drawing();
    auto describe = [](const Tdrawntext3d& t) { return "\"" + str(t.text) + "\" at " + where(t.ink.boundingRect()); };

    // 1. Texts clear of each other, with a gap between them.
    for (std::size_t i = 0; i < d.texts.size(); ++i)
        for (std::size_t j = i + 1; j < d.texts.size(); ++j)
            if (shapesoverlap(grown(d.texts[i].ink, 1), grown(d.texts[j].ink, 1)))
                out.push_back({1, describe(d.texts[i]) + " overlaps or touches " + describe(d.texts[j])});

    // 2. No name over a data mark.
    for (const Tdrawntext3d& t : d.texts) {
        if (!t.object || t.object->place != Ttextplace3d::Name) continue;
        const QPolygonF ink = shrunk(t.ink);
        for (const Tdrawnmark3d& m : d.marks)
            if (shapesoverlap(ink, m.outline)) {
                out.push_back({2, describe(t) + " covers a data mark at " + where(m.outline.boundingRect())});
                break;
            }
    }

    // 3. No text cut by the edge.
    const QRectF picture(QPointF(0, 0), d.size);
    for (const Tdrawntext3d& t : d.texts)
        if (!within(picture, shrunk(t.ink).boundingRect()))
            out.push_back({3, describe(t) + " is cut by the edge of the " + std::to_string(d.size.width()) + " x " +
                                  std::to_string(d.size.height()) + " view"});

    auto shown = [](const Tobject3d* o) {
        for (; o; o = o->parent)
            if (!o->visible) return false;
        return true;
    };

    // 7. Some data shown.
    const bool data = std::any_of(view.objects().begin(), view.objects().end(), [&](const auto& o) {
        if (!shown(o.get())) return false;
        switch (o->shape) {
        case Tshape3d::Text:
        case Tshape3d::Group:
        case Tshape3d::Grid: return false;
        case Tshape3d::Mesh: return o->mesh && !o->mesh->indices.empty();
        default: return true;
        }
    });
    if (!data) out.push_back({7, "the view shows no data: no solid or mesh triangle"});

    // 9. Every shown text of the scene drawn, numbers along the axes aside,
    // or left out at the least size and counted.
    std::size_t missing = 0;
    for (const auto& o : view.objects()) {
        if (o->shape != Tshape3d::Text || o->text.trimmed().isEmpty() || o->place == Ttextplace3d::Value || !shown(o.get()))
            continue;
        bool drawn = false;
        for (const Tdrawntext3d& t : d.texts) drawn = drawn || t.object == o.get();
        if (drawn) continue;
        ++missing;
        if (std::find(d.namesleftout.begin(), d.namesleftout.end(), o.get()) == d.namesleftout.end())
            out.push_back({9, "the name \"" + str(o->text) + "\" is not drawn, nor counted as left out"});
    }
    if (missing > 0) {
        const QString note = leftoutnote(static_cast<int>(missing));
        if (std::none_of(d.texts.begin(), d.texts.end(), [&](const Tdrawntext3d& t) { return !t.object && t.text == note; }))
            out.push_back({9, std::to_string(missing) + " names left out and no note \"" + str(note) + "\""});
        for (const Tdrawntext3d& t : d.texts)
            if (t.object && t.object->place == Ttextplace3d::Name && t.size > leastfontsize + 0.01)
                out.push_back({9, "names are left out while " + describe(t) + " is drawn at " + std::to_string(t.size) +
                                      " pixels per em, above the least size"});
    }

    // 11. No line through a text but its own leader.
    for (std::size_t i = 0; i < d.texts.size(); ++i) {
        const Tdrawntext3d& t = d.texts[i];
        for (const Tdrawnline3d& l : d.lines) {
            if (l.text == static_cast<int>(i) || !runsthrough(l, t.ink)) continue;
            const QPointF a = l.line.p1(), b = l.line.p2();
            out.push_back({11, std::string(l.text >= 0 ? "a leader line" : "a line") + " from " + where(QRectF(a, a)) +
                                   " to " + where(QRectF(b, b)) + " runs through " + describe(t)});
        }
    }
    return out;
}

}  // namespace stelk::test
