/*
 * Turns one named object of a TopoJSON text into closed rings and the border lines between its
 * geometries. decodetopojson first decodes the topology's whole arc list, then walks the object's
 * polygons, where ring joins arcs into outlines by index. On the same walk it notes which
 * geometries use each arc, and arcs with two or more users become the borders. Text that does not
 * parse, or lacks the object, gives an empty result.
 */
#include "platform/topojson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>

namespace stelk {

namespace {

TopoArcs decodearcs(const QJsonObject& topology) {
    double sx = 1, sy = 1, tx = 0, ty = 0;
    const QJsonObject transform = topology.value("transform").toObject();
    const bool quantized = !transform.isEmpty();
    if (quantized) {
        const QJsonArray scale = transform.value("scale").toArray(), translate = transform.value("translate").toArray();
        // A missing scale counts as 1 and a missing offset as 0, which leaves the summed positions
        // unchanged.
        sx = scale.at(0).toDouble(1);
        sy = scale.at(1).toDouble(1);
        tx = translate.at(0).toDouble();
        ty = translate.at(1).toDouble();
    }
    TopoArcs out;
    const QJsonArray arcs = topology.value("arcs").toArray();
    out.arcs.reserve(static_cast<std::size_t>(arcs.size()));
    for (const QJsonValue& a : arcs) {
        std::vector<QPointF> line;
        const QJsonArray positions = a.toArray();
        line.reserve(static_cast<std::size_t>(positions.size()));
        double x = 0, y = 0;
        for (const QJsonValue& p : positions) {
            const QJsonArray xy = p.toArray();
            // Quantized arcs hold the first position and then differences.
            if (quantized) {
                // The sum is kept in the file's units and scaled only on output. With scale 0.5
                // and offset 10, the x values 4 and 2 become 12 and 13.
                x += xy.at(0).toDouble();
                y += xy.at(1).toDouble();
                line.emplace_back(x * sx + tx, y * sy + ty);
            } else {
                line.emplace_back(xy.at(0).toDouble(), xy.at(1).toDouble());
            }
        }
        out.arcs.push_back(std::move(line));
    }
    return out;
}

// The arcs of a ring joined: each arc after the first starts where the last
// ended, so its first position is dropped.
std::vector<QPointF> ring(const TopoArcs& t, const QJsonArray& indices) {
    std::vector<QPointF> out;
    const auto count = static_cast<int>(t.arcs.size());
    for (const QJsonValue& v : indices) {
        const int i = v.toInt();
        // The complement maps -1 to arc 0 and -3 to arc 2, so arc 0 can be reversed too, which a
        // minus sign could not express.
        const int arc = i < 0 ? ~i : i;
        if (arc < 0 || arc >= count) continue;
        const std::vector<QPointF>& a = t.arcs[static_cast<std::size_t>(arc)];
        if (a.empty()) continue;
        // Tested on the output rather than the loop position, so the first arc that yields points
        // keeps its first one even when earlier indices were skipped.
        const std::size_t skip = out.empty() ? 0 : 1;
        if (i >= 0)
            out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(std::min(skip, a.size())), a.end());
        else
            out.insert(out.end(), a.rbegin() + static_cast<std::ptrdiff_t>(std::min(skip, a.size())), a.rend());
    }
    return out;
}

// Calls f(ring indices) for every ring of a Polygon or MultiPolygon.
template <class F>
void eachring(const QJsonObject& geometry, F f) {
    const QString type = geometry.value("type").toString();
    const QJsonArray arcs = geometry.value("arcs").toArray();
    if (type == "Polygon") {
        for (const QJsonValue& r : arcs) f(r.toArray());
    } else if (type == "MultiPolygon") {
        for (const QJsonValue& polygon : arcs)
            for (const QJsonValue& r : polygon.toArray()) f(r.toArray());
    }
}

}  // namespace

TopoOutlines decodetopojson(const QByteArray& text, const QString& object) {
    TopoOutlines out;
    const QJsonObject topology = QJsonDocument::fromJson(text).object();
    if (topology.value("type").toString() != "Topology") return out;
    const QJsonObject obj = topology.value("objects").toObject().value(object).toObject();
    if (obj.isEmpty()) return out;
    const TopoArcs arcs = decodearcs(topology);
    QJsonArray geometries;
    // A lone geometry is wrapped in an array, so that the loop below serves both cases.
    if (obj.value("type").toString() == "GeometryCollection")
        geometries = obj.value("geometries").toArray();
    else
        geometries.append(obj);

    // Which geometries use each arc, for the borders.
    std::map<int, std::set<int>> users;
    for (int g = 0; g < geometries.size(); ++g) {
        eachring(geometries.at(g).toObject(), [&](const QJsonArray& indices) {
            std::vector<QPointF> r = ring(arcs, indices);
            // Rings under three points are dropped, yet their arcs still count as used below.
            if (r.size() >= 3) out.rings.push_back(std::move(r));
            for (const QJsonValue& v : indices) {
                const int i = v.toInt();
                // A set, so a geometry that uses an arc twice, say in two of its own polygons,
                // counts once and makes no border with itself.
                users[i < 0 ? ~i : i].insert(g);
            }
        });
    }
    // The indices were gathered unchecked, hence the range test here. Each shared arc is added
    // once, in its stored direction and in order of index.
    for (const auto& [arc, who] : users)
        if (who.size() >= 2 && arc >= 0 && arc < static_cast<int>(arcs.arcs.size()))
            out.borders.push_back(arcs.arcs[static_cast<std::size_t>(arc)]);
    return out;
}

}  // namespace stelk
