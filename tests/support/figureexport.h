// Checks a graph's exported SVG file against the render that wrote it: the
// export is the same pass as the screen's (grexport.h), so every text and
// every data mark the render recorded must stand in the file where it
// stands on screen, within two pixels; nothing the screen shows whole may
// be cut by the file's clip to the plot area; and every attribute value
// must be one SVG allows (rule 8 of figurecheck.h). The file is read as
// the engine writes it: Windows-1252 bytes, numbers in user units equal to
// the bitmap's pixels. The PDF file is held to the same texts: each one
// starts where the screen's does, and it shows no text the screen does not.
#pragma once

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "graph/grexport.h"
#include "graph/grfiles.h"
#include "graph/grrender.h"
#include "graph/grvaluestream.h"
#include "support/figurecheck.h"

namespace stelk::test {

namespace figure {

// One drawing element of the file: a text with its content, or a shape
// with its box; and whether it lies in the group clipped to the plot area.
struct svgelement {
    QString name;
    QString text;
    QRectF box;
    QTransform place;   // texts: from the text's own frame to the file's
    QString anchor;     // texts: start, middle or end
    bool clipped = false;
    bool used = false;
};

struct svgdocument {
    std::vector<svgelement> texts, shapes;
    QRectF clip;
    std::vector<figurefault> faults;
};

inline QString decode1252(const QByteArray& bytes) {
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        const char32_t u = cp1252char(static_cast<std::uint8_t>(c));
        s += QString::fromUcs4(&u, 1);
    }
    return s;
}

inline bool finitenumber(const QString& s, double& v) {
    bool ok = false;
    v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

// The numbers of a list ("1,2 3.5"), false on anything else.
inline bool numberlist(const QString& s, std::vector<double>& out) {
    out.clear();
    for (const QString& part : s.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        double v = 0;
        if (!finitenumber(part, v)) return false;
        out.push_back(v);
    }
    return true;
}

// A transform list ("translate(1,2),rotate(-90)"), false on anything else.
inline bool parsetransform(const QString& s, QTransform& out) {
    out = QTransform();
    static const QRegularExpression op(QStringLiteral("\\s*,?\\s*([a-zA-Z]+)\\s*\\(([^)]*)\\)"));
    qsizetype at = 0;
    const QString t = s.trimmed();
    while (at < t.size()) {
        const QRegularExpressionMatch m = op.match(t, at, QRegularExpression::NormalMatch,
                                                   QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) return false;
        std::vector<double> a;
        if (!numberlist(m.captured(2), a)) return false;
        const QString f = m.captured(1);
        QTransform step;
        if (f == QLatin1String("translate") && (a.size() == 1 || a.size() == 2))
            step.translate(a[0], a.size() == 2 ? a[1] : 0);
        else if (f == QLatin1String("scale") && (a.size() == 1 || a.size() == 2))
            step.scale(a[0], a.size() == 2 ? a[1] : a[0]);
        else if (f == QLatin1String("rotate") && (a.size() == 1 || a.size() == 3)) {
            if (a.size() == 3) step.translate(a[1], a[2]);
            step.rotate(a[0]);
            if (a.size() == 3) step.translate(-a[1], -a[2]);
        } else
            return false;
        // Each step applies inside the ones before it.
        out = step * out;
        at = m.capturedEnd();
    }
    return true;
}

// The points an elliptic arc of the path passes through (the endpoint
// form of the SVG arc, turned into its centre form).
inline void arcpoints(QPointF p0, double rx, double ry, double phi, bool large, bool sweep, QPointF p1,
                      QPolygonF& out) {
    if (rx == 0 || ry == 0 || p0 == p1) {
        out << p1;
        return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    const double c = std::cos(phi), s = std::sin(phi);
    const double dx = (p0.x() - p1.x()) / 2, dy = (p0.y() - p1.y()) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (large == sweep) k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (p0.x() + p1.x()) / 2, cy = s * cx1 + c * cy1 + (p0.y() + p1.y()) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    const int n = std::max(4, static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 36))));
    for (int i = 1; i <= n; ++i) {
        const double t = t1 + dt * i / n;
        out << QPointF(cx + rx * std::cos(t) * c - ry * std::sin(t) * s, cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    }
}

// The points of a path's data (absolute M, L, A and Z, as the engine
// writes them), false on anything else.
inline bool parsepath(const QString& d, QPolygonF& points) {
    static const QRegularExpression token(QStringLiteral("[MLAZmlaz]|[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    std::vector<QString> t;
    for (auto it = token.globalMatch(d); it.hasNext();) t.push_back(it.next().captured(0));
    // Nothing but the tokens, blanks and commas.
    QString rest = d;
    rest.remove(token);
    if (!rest.trimmed().remove(QLatin1Char(',')).trimmed().isEmpty()) return false;
    QChar command;
    QPointF at, start;
    std::size_t i = 0;
    auto num = [&](double& v) {
        if (i >= t.size() || t[i][0].isLetter()) return false;
        v = t[i++].toDouble();
        return std::isfinite(v);
    };
    while (i < t.size()) {
        if (t[i].size() == 1 && t[i][0].isLetter()) command = t[i++][0];
        if (command == QLatin1Char('Z') || command == QLatin1Char('z')) {
            at = start;
            continue;
        }
        double x = 0, y = 0;
        if (command == QLatin1Char('M') || command == QLatin1Char('L')) {
            if (!num(x) || !num(y)) return false;
            at = QPointF(x, y);
            if (command == QLatin1Char('M')) start = at;
            points << at;
            if (command == QLatin1Char('M')) command = QLatin1Char('L');
        } else if (command == QLatin1Char('A')) {
            double rx = 0, ry = 0, phi = 0, large = 0, sweep = 0;
            if (!num(rx) || !num(ry) || !num(phi) || !num(large) || !num(sweep) || !num(x) || !num(y)) return false;
            arcpoints(at, rx, ry, phi * std::numbers::pi / 180, large != 0, sweep != 0, QPointF(x, y), points);
            at = QPointF(x, y);
        } else {
            return false;
        }
    }
    return !points.isEmpty();
}

inline bool validcolour(const QString& c) {
    static const QRegularExpression form(QStringLiteral(
        "^(none|[a-z]+|#[0-9a-fA-F]{3}|#[0-9a-fA-F]{6}|url\\(#[^)]+\\)|rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\))$"));
    const QRegularExpressionMatch m = form.match(c.trimmed());
    if (!m.hasMatch()) return false;
    for (int k = 2; k <= 4; ++k)
        if (!m.captured(k).isEmpty() && m.captured(k).toInt() > 255) return false;
    return true;
}

// Reads the file: its drawing elements and its attribute values' faults.
inline svgdocument readsvg(const QByteArray& bytes) {
    svgdocument doc;
    auto fault = [&doc](const std::string& what) { doc.faults.push_back({8, what}); };
    QXmlStreamReader xml(decode1252(bytes));
    int clipdepth = 0, defsdepth = 0, depth = 0;
    std::vector<int> clipgroups;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (!clipgroups.empty() && clipgroups.back() == depth) clipgroups.pop_back();
            if (xml.name() == QLatin1String("clipPath")) --clipdepth;
            if (xml.name() == QLatin1String("defs")) --defsdepth;
            --depth;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        const QString name = xml.name().toString();
        const QXmlStreamAttributes a = xml.attributes();
        const std::string el = "<" + name.toStdString() + ">";
        // Attribute values.
        static const char* const numeric[] = {"x",  "y",  "x1", "y1",     "x2",        "y2",          "cx",
                                              "cy", "r",  "rx", "ry",     "font-size", "stroke-width", "width",
                                              "height", "fill-opacity", "opacity"};
        std::map<QString, double> value;
        for (const char* n : numeric) {
            const QString key = QString::fromLatin1(n);
            if (!a.hasAttribute(key) || name == QLatin1String("svg")) continue;
            double v = 0;
            if (!finitenumber(a.value(key).toString(), v))
                fault(el + " has " + n + "=\"" + a.value(key).toString().toStdString() + "\", not a number");
            else if ((key == QLatin1String("fill-opacity") || key == QLatin1String("opacity")) && (v < 0 || v > 1))
                fault(el + " has " + n + "=\"" + a.value(key).toString().toStdString() + "\", outside 0..1");
            else if ((key == QLatin1String("width") || key == QLatin1String("height") || key == QLatin1String("r") ||
                      key == QLatin1String("rx") || key == QLatin1String("ry") || key == QLatin1String("font-size")) &&
                     v < 0)
                fault(el + " has a negative " + n);
            value[key] = v;
        }
        for (const char* n : {"fill", "stroke"})
            if (a.hasAttribute(QLatin1String(n)) && !validcolour(a.value(QLatin1String(n)).toString()))
                fault(el + " has " + n + "=\"" + a.value(QLatin1String(n)).toString().toStdString() + "\"");
        const QString anchor = a.value(QLatin1String("text-anchor")).toString();
        if (a.hasAttribute(QLatin1String("text-anchor")) && anchor != QLatin1String("start") &&
            anchor != QLatin1String("middle") && anchor != QLatin1String("end"))
            fault(el + " has text-anchor=\"" + anchor.toStdString() + "\"");
        std::vector<double> dashes;
        if (a.hasAttribute(QLatin1String("stroke-dasharray")) &&
            (!numberlist(a.value(QLatin1String("stroke-dasharray")).toString(), dashes) ||
             std::any_of(dashes.begin(), dashes.end(), [](double v) { return v < 0; })))
            fault(el + " has stroke-dasharray=\"" + a.value(QLatin1String("stroke-dasharray")).toString().toStdString() + "\"");
        QTransform transform;
        if (a.hasAttribute(QLatin1String("transform")) && !parsetransform(a.value(QLatin1String("transform")).toString(), transform))
            fault(el + " has transform=\"" + a.value(QLatin1String("transform")).toString().toStdString() + "\"");

        if (name == QLatin1String("clipPath")) ++clipdepth;
        if (name == QLatin1String("defs")) ++defsdepth;
        if (name == QLatin1String("g") && a.value(QLatin1String("clip-path")) == QLatin1String("url(#cliprect)"))
            clipgroups.push_back(depth);
        if (defsdepth > 0 && name == QLatin1String("rect") && doc.clip.isNull())
            doc.clip = QRectF(value[QStringLiteral("x")], value[QStringLiteral("y")], value[QStringLiteral("width")],
                              value[QStringLiteral("height")]);
        if (clipdepth > 0 || defsdepth > 0) continue;

        svgelement e;
        e.name = name;
        e.clipped = !clipgroups.empty();
        QPolygonF points;
        if (name == QLatin1String("text")) {
            e.anchor = anchor.isEmpty() ? QStringLiteral("start") : anchor;
            e.place = QTransform::fromTranslate(value[QStringLiteral("x")], value[QStringLiteral("y")]) * transform;
            e.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth;
            doc.texts.push_back(e);
            continue;
        }
        if (name == QLatin1String("line")) {
            points << QPointF(value[QStringLiteral("x1")], value[QStringLiteral("y1")])
                   << QPointF(value[QStringLiteral("x2")], value[QStringLiteral("y2")]);
        } else if (name == QLatin1String("rect") || name == QLatin1String("image")) {
            points = QPolygonF(QRectF(value[QStringLiteral("x")], value[QStringLiteral("y")], value[QStringLiteral("width")],
                                      value[QStringLiteral("height")]));
        } else if (name == QLatin1String("circle") || name == QLatin1String("ellipse")) {
            const bool circle = name == QLatin1String("circle");
            const double rx = value[circle ? QStringLiteral("r") : QStringLiteral("rx")];
            const double ry = value[circle ? QStringLiteral("r") : QStringLiteral("ry")];
            points = ellipseoutline(QPointF(value[QStringLiteral("cx")], value[QStringLiteral("cy")]), rx, ry);
        } else if (name == QLatin1String("path")) {
            if (!parsepath(a.value(QLatin1String("d")).toString(), points))
                fault(el + " has d=\"" + a.value(QLatin1String("d")).toString().left(80).toStdString() + "\"");
        } else {
            continue;
        }
        e.box = transform.map(points).boundingRect();
        doc.shapes.push_back(e);
    }
    if (xml.hasError()) fault("the SVG file is not well-formed: " + xml.errorString().toStdString());
    return doc;
}

// One text of a PDF content stream: what it shows (empty where it is
// written as glyph numbers of an embedded font) and where its baseline
// starts, in the bitmap's pixels (y down).
struct pdftextrun {
    QString text;
    QPointF start;
    bool used = false;
};

// The texts of the engine's PDF: "BT ... x y Td (text)Tj ET" and, for
// turned texts, "BT ... a b c d e f Tm 0 0 Td (text)Tj ET"; the content
// stream is not compressed.
inline std::vector<pdftextrun> readpdftexts(const QByteArray& pdf, double height) {
    std::vector<pdftextrun> out;
    const QString content = decode1252(pdf);
    static const QRegularExpression block(QStringLiteral("\\bBT (.*?) ET\\b"));
    static const QRegularExpression td(QStringLiteral("Tf (-?[\\d.e+-]+) (-?[\\d.e+-]+) Td"));
    static const QRegularExpression tm(
        QStringLiteral("Tf (?:-?[\\d.e+-]+ ){4}(-?[\\d.e+-]+) (-?[\\d.e+-]+) Tm 0 0 Td"));
    static const QRegularExpression shown(QStringLiteral("\\(((?:[^\\\\)]|\\\\.)*)\\)Tj"));
    auto it = block.globalMatch(content);
    while (it.hasNext()) {
        const QString ops = it.next().captured(1);
        QRegularExpressionMatch at = tm.match(ops);
        if (!at.hasMatch()) at = td.match(ops);
        if (!at.hasMatch()) continue;
        pdftextrun run;
        run.start = QPointF(at.captured(1).toDouble(), height - at.captured(2).toDouble());
        QString text;
        auto parts = shown.globalMatch(ops);
        while (parts.hasNext()) {
            const QString raw = parts.next().captured(1);
            for (qsizetype i = 0; i < raw.size(); ++i) text += raw[i] == QLatin1Char('\\') && i + 1 < raw.size() ? raw[++i] : raw[i];
        }
        run.text = text;
        out.push_back(run);
    }
    return out;
}

// Each side of one box within `tolerance` of the other's.
inline bool samebox(const QRectF& a, const QRectF& b, double tolerance = 2) {
    return std::fabs(a.left() - b.left()) <= tolerance && std::fabs(a.right() - b.right()) <= tolerance &&
           std::fabs(a.top() - b.top()) <= tolerance && std::fabs(a.bottom() - b.bottom()) <= tolerance;
}

// The next unused element from `from` on (then from the start) that `fits`.
template <class F>
svgelement* nextfitting(std::vector<svgelement>& list, std::size_t& from, F&& fits) {
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = round == 0 ? from : 0; k < (round == 0 ? list.size() : from); ++k)
            if (!list[k].used && fits(list[k])) {
                list[k].used = true;
                from = k + 1;
                return &list[k];
            }
    return nullptr;
}

}  // namespace figure

// Exports the graph as SVG through the engine's export, recording its
// marks in the same pass; the file's bytes (empty when the export failed).
inline QByteArray exportrecorded(grcontext& g) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.svg"));
    g.recordmarks = true;
    const bool saved = exportgraphfile(g, file, graphfiletype::Svg);
    g.recordmarks = false;
    QFile f(file);
    if (!saved || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Where the file and the graph's last render (the pass that wrote it)
// disagree, and the file's invalid attribute values.
inline std::vector<figurefault> exportfaults(const grcontext& g, const QByteArray& svg) {
    using namespace figure;
    svgdocument doc = readsvg(svg);
    std::vector<figurefault> out = doc.faults;
    if (!g.bitmap) return out;
    const QFontMetricsF fm(grfont(g), g.bitmap);
    auto cutbyclip = [&](const svgelement& e, const QRectF& box, const QRectF& area, double stroke) {
        return e.clipped && !doc.clip.isNull() && !samebox(area, doc.clip, 0.5) &&
               !within(doc.clip.adjusted(-0.5 - stroke / 2, -0.5 - stroke / 2, 0.5 + stroke / 2, 0.5 + stroke / 2), box);
    };

    std::size_t from = 0;
    for (const grtextbox& t : g.drawntexts) {
        svgelement* e = nextfitting(doc.texts, from, [&](const svgelement& s) { return s.text == t.text; });
        if (!e) {
            out.push_back({exportrule, describetext(t) + " is not in the exported file"});
            continue;
        }
        const double w = fm.horizontalAdvance(t.text);
        const double shift = e->anchor == QLatin1String("middle") ? -w / 2 : e->anchor == QLatin1String("end") ? -w : 0;
        const QRectF ink = e->place.map(QPolygonF(fm.tightBoundingRect(t.text).translated(shift, 0))).boundingRect();
        if (!samebox(ink, t.box))
            out.push_back({exportrule, describetext(t) + " stands at " + where(ink) + " in the exported file"});
        if (cutbyclip(*e, ink, t.area, 0))
            out.push_back({3, describetext(t) + " is cut by the plot area's clip in the exported file"});
    }
    for (const svgelement& e : doc.texts)
        if (!e.used && !e.text.trimmed().isEmpty()) out.push_back({exportrule, "the exported file has the text \"" + str(e.text) + "\" that the screen does not show"});

    // Tiles of one matrix are one picture in the file.
    std::map<int, QRectF> matrices;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Tile) matrices[m.source] = matrices[m.source].isNull() ? m.box : matrices[m.source].united(m.box);
    from = 0;
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind == grmarkkind::Key || m.kind == grmarkkind::Tile) continue;
        svgelement* e = nextfitting(doc.shapes, from, [&](const svgelement& s) { return samebox(s.box, m.box); });
        if (!e) {
            out.push_back({exportrule, "the " + describemark(m) + " is not in the exported file where the screen shows it"});
            continue;
        }
        if (cutbyclip(*e, m.box, m.area, m.stroke))
            out.push_back({3, "the " + describemark(m) + " is cut by the plot area's clip in the exported file"});
    }
    for (const auto& [source, box] : matrices) {
        const svgelement* picture = nullptr;
        for (const svgelement& e : doc.shapes)
            if (e.name == QLatin1String("image") && !e.used && std::fabs(e.box.left() - box.left()) <= 2 &&
                std::fabs(e.box.top() - box.top()) <= 2 && within(e.box.adjusted(-2, -2, 2, 2), box)) {
                picture = &e;
                break;
            }
        if (!picture)
            out.push_back({exportrule, "the matrix of object " + std::to_string(source) + " at " + where(box) +
                                  " is not in the exported file where the screen shows it"});
    }
    return out;
}

// Exports the graph as PDF through the engine's export; the file's bytes
// (empty when the export failed). The pass records the texts it draws.
inline QByteArray exportpdf(grcontext& g) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("graph.pdf"));
    const bool saved = exportgraphfile(g, file, graphfiletype::Pdf);
    QFile f(file);
    if (!saved || !f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Where the PDF file and the pass that wrote it disagree: a text missing
// from the file or starting elsewhere than on screen, or a text the screen
// does not show. Texts written as glyph numbers (outside Windows-1252) are
// matched by place only.
inline std::vector<figurefault> pdfexportfaults(const grcontext& g, const QByteArray& pdf) {
    using namespace figure;
    std::vector<figurefault> out;
    if (!g.bitmap) return out;
    if (pdf.isEmpty()) return {{exportrule, "the graph could not be exported as PDF"}};
    std::vector<pdftextrun> runs = readpdftexts(pdf, g.bitmap->height());
    for (const grtextbox& t : g.drawntexts) {
        if (t.text.trimmed().isEmpty()) continue;
        const QString want = plaindigits(t.text);
        // The baseline's start lies in the text's ink box (its first
        // glyph's bearing and the descenders aside), whatever its turn.
        const QRectF near = t.box.adjusted(-2.5, -2.5, 2.5, 2.5);
        pdftextrun* found = nullptr;
        for (pdftextrun& r : runs)
            if (!r.used && (r.text == want || r.text.isEmpty()) && near.contains(r.start)) {
                found = &r;
                break;
            }
        if (!found)
            for (pdftextrun& r : runs)
                if (!r.used && r.text == want) {
                    out.push_back({exportrule, describetext(t) + " starts at (" + std::to_string(std::lround(r.start.x())) + "," +
                                          std::to_string(std::lround(r.start.y())) + ") in the exported PDF"});
                    found = &r;
                    break;
                }
        if (!found) {
            out.push_back({exportrule, describetext(t) + " is not in the exported PDF"});
            continue;
        }
        found->used = true;
    }
    for (const pdftextrun& r : runs)
        if (!r.used && !r.text.trimmed().isEmpty())
            out.push_back({exportrule, "the exported PDF has the text \"" + str(r.text) + "\" that the screen does not show"});
    return out;
}

// Every fault of the graph's render: the screen's (figurecheck.h), then the
// exported SVG's and PDF's against the passes that wrote them. The export
// passes draw the bitmap again: `screen`, when given, gets the screen's
// picture first.
inline std::vector<figurefault> allfigurefaults(grcontext& g, const figureneeds& needs, QImage* screen = nullptr) {
    std::vector<figurefault> faults = figurefaults(g, needs);
    if (screen && g.bitmap) *screen = *g.bitmap;
    for (const figurefault& f : exportfaults(g, exportrecorded(g))) faults.push_back(f);
    for (const figurefault& f : pdfexportfaults(g, exportpdf(g))) faults.push_back(f);
    return faults;
}

}  // namespace stelk::test
