// Checks a graph's exported SVG file against the render that wrote it: the
// export is the same pass as the screen's (grexport.h), so every text and
// every data mark the render recorded must stand in the file where it
// stands on screen, within two pixels; nothing the screen shows whole may
// be cut by the file's clip to the plot area; and every attribute value
// must be one SVG allows (rule 8 of figurecheck.h). The file is read as
// the engine writes it: Windows-1252 bytes, numbers in user units equal to
// the bitmap's pixels. The PDF file is held to the same texts: each one
// starts where the screen's does, and it shows no text the screen does not.
// Both files paint every mark as the screen does (rule 16, below).
#pragma once

#include <QColor>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTransform>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "graph/grexport.h"
#include "graph/grfiles.h"
#include "graph/grlines.h"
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
    // Shapes: their attributes as written, the pieces of their outline
    // (subpaths, in the file's pixels), whether a piece is curved, and the
    // transform the points were taken through.
    QXmlStreamAttributes attributes;
    std::vector<QPolygonF> subpaths;
    bool curved = false;
    QTransform transform;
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
    // Steps of at most 5 degrees, and short enough that the chords stray
    // from the arc by under a quarter of a pixel: an arc of a circle much
    // larger than the box bulges by pixels between steps of 5 degrees.
    const double radius = std::max(rx, ry);
    const double fine = radius > 0.25 ? 2 * std::acos(1 - 0.25 / radius) : std::numbers::pi / 36;
    const double step = std::min(std::numbers::pi / 36, fine);
    const int n = std::max(4, static_cast<int>(std::min(4096.0, std::ceil(std::fabs(dt) / step))));
    for (int i = 1; i <= n; ++i) {
        const double t = t1 + dt * i / n;
        out << QPointF(cx + rx * std::cos(t) * c - ry * std::sin(t) * s, cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    }
}

// The points of a path's data (absolute M, L, C, A and Z, as the engine
// writes them), false on anything else; curves and arcs as points along
// them. With `subpaths`, each subpath's points on their own (a closed one
// ending on its start), and `curved` whether any is a curve or an arc.
inline bool parsepath(const QString& d, QPolygonF& points, std::vector<QPolygonF>* subpaths = nullptr,
                      bool* curved = nullptr) {
    static const QRegularExpression token(QStringLiteral("[MLCAZmlcaz]|[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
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
    std::vector<QPolygonF> subs;
    while (i < t.size()) {
        if (t[i].size() == 1 && t[i][0].isLetter()) command = t[i++][0];
        if (command == QLatin1Char('Z') || command == QLatin1Char('z')) {
            at = start;
            if (!subs.empty() && !subs.back().isEmpty() && subs.back().back() != start) subs.back() << start;
            continue;
        }
        double x = 0, y = 0;
        const qsizetype before = points.size();
        if (command == QLatin1Char('M') || command == QLatin1Char('L')) {
            if (!num(x) || !num(y)) return false;
            at = QPointF(x, y);
            if (command == QLatin1Char('M')) {
                start = at;
                subs.emplace_back();
            }
            points << at;
            if (command == QLatin1Char('M')) command = QLatin1Char('L');
        } else if (command == QLatin1Char('C')) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!num(x1) || !num(y1) || !num(x2) || !num(y2) || !num(x) || !num(y)) return false;
            const QPointF p0 = at, p1(x1, y1), p2(x2, y2), p3(x, y);
            for (int k = 1; k <= 8; ++k) {
                const double u = k / 8.0, v = 1 - u;
                points << v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
            }
            at = p3;
            if (curved) *curved = true;
        } else if (command == QLatin1Char('A')) {
            double rx = 0, ry = 0, phi = 0, large = 0, sweep = 0;
            if (!num(rx) || !num(ry) || !num(phi) || !num(large) || !num(sweep) || !num(x) || !num(y)) return false;
            arcpoints(at, rx, ry, phi * std::numbers::pi / 180, large != 0, sweep != 0, QPointF(x, y), points);
            at = QPointF(x, y);
            if (curved) *curved = true;
        } else {
            return false;
        }
        if (subs.empty()) subs.emplace_back();
        for (qsizetype k = before; k < points.size(); ++k) subs.back() << points[k];
    }
    if (subpaths) *subpaths = std::move(subs);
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
        e.attributes = a;
        e.transform = transform;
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
            e.subpaths = {points};
        } else if (name == QLatin1String("rect") || name == QLatin1String("image")) {
            points = QPolygonF(QRectF(value[QStringLiteral("x")], value[QStringLiteral("y")], value[QStringLiteral("width")],
                                      value[QStringLiteral("height")]));
            e.subpaths = {points};
        } else if (name == QLatin1String("circle") || name == QLatin1String("ellipse")) {
            const bool circle = name == QLatin1String("circle");
            const double rx = value[circle ? QStringLiteral("r") : QStringLiteral("rx")];
            const double ry = value[circle ? QStringLiteral("r") : QStringLiteral("ry")];
            points = ellipseoutline(QPointF(value[QStringLiteral("cx")], value[QStringLiteral("cy")]), rx, ry);
            e.subpaths = {points};
            e.curved = true;
        } else if (name == QLatin1String("path")) {
            if (!parsepath(a.value(QLatin1String("d")).toString(), points, &e.subpaths, &e.curved))
                fault(el + " has d=\"" + a.value(QLatin1String("d")).toString().left(80).toStdString() + "\"");
        } else {
            continue;
        }
        for (QPolygonF& piece : e.subpaths) piece = transform.map(piece);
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
template <class T, class F>
T* nextfitting(std::vector<T>& list, std::size_t& from, F&& fits) {
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = round == 0 ? from : 0; k < (round == 0 ? list.size() : from); ++k)
            if (!list[k].used && fits(list[k])) {
                list[k].used = true;
                from = k + 1;
                return &list[k];
            }
    return nullptr;
}

// ---- Rule 16: the exported files paint what the screen paints ---------------
// Every mark the screen drew (point symbols, lines and outlines, fills, the
// legend's swatches, and the lines of axes, ticks and grids) stands in the
// SVG file and in the PDF file painted as on screen: its stroke in the
// screen's colour, width and dash (the dash the canvas's pen draws, in
// pixels), its fill in the screen's colour and opacity, nothing stroked or
// filled that the screen leaves so, and a point symbol in its own shape (a
// circle, a square, a triangle pointing up, a plus ...). Guides are held to
// their strokes. Marks are matched to the files' shapes by where they
// stand, as exportfaults matches them.

}  // namespace figure

// The number under which the files' paint is counted.
inline constexpr int exportlookrule = 16;

namespace figure {

// How a shape of a file is painted, and its outline in the file's pixels.
struct filepaint {
    bool stroked = false, filled = false;
    TColor stroke = 0, fill = 0;  // opaque
    double width = 1, fillopacity = 1;
    std::vector<double> dash;  // in pixels; empty: solid
    std::vector<QPolygonF> subpaths;
    bool curved = false;
    QRectF box;
    bool used = false;
    // A piece of a shape the PDF paints at once (one of the subpaths): the
    // two axes through the origin, say, are one path in the file.
    bool piece = false;
};

// A colour of an SVG attribute ("rgb(r,g,b)", a name); false for "none".
inline bool svgcolour(const QString& text, TColor& out) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("none")) return false;
    static const QRegularExpression rgb(QStringLiteral("^rgb\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)$"));
    const QRegularExpressionMatch m = rgb.match(t);
    const QColor c = m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                                  : QColor::fromString(t);
    out = c.isValid() ? (c.rgb() | 0xFF000000u) : 0xFF000000u;
    return true;
}

// The paint of an SVG shape, by the defaults of SVG: filled black unless
// it says otherwise (lines have nothing to fill), not stroked, width 1.
inline filepaint svgpaint(const svgelement& e) {
    filepaint p;
    const QXmlStreamAttributes& a = e.attributes;
    auto attr = [&a](const char* n) { return a.value(QLatin1String(n)).toString(); };
    p.subpaths = e.subpaths;
    p.curved = e.curved;
    p.box = e.box;
    // Strokes and dashes are drawn through the element's transform.
    const double scale = std::sqrt(std::fabs(e.transform.determinant()));
    p.stroked = svgcolour(attr("stroke"), p.stroke);
    if (a.hasAttribute(QLatin1String("stroke-width"))) p.width = attr("stroke-width").toDouble();
    p.width *= scale;
    std::vector<double> dash;
    if (numberlist(attr("stroke-dasharray"), dash))
        for (const double d : dash) p.dash.push_back(d * scale);
    const bool shape = e.name != QLatin1String("line") && e.name != QLatin1String("image");
    p.filled = shape && (!a.hasAttribute(QLatin1String("fill")) ? (p.fill = 0xFF000000u, true) : svgcolour(attr("fill"), p.fill));
    if (a.hasAttribute(QLatin1String("fill-opacity"))) p.fillopacity = attr("fill-opacity").toDouble();
    if (a.hasAttribute(QLatin1String("opacity"))) p.fillopacity *= attr("opacity").toDouble();
    return p;
}

// The content stream of the engine's PDF (one page, not compressed), and
// the fill opacities of its graphics states by name.
inline QByteArray pdfcontentstream(const QByteArray& pdf, std::map<QString, double>& states) {
    static const QRegularExpression state(QStringLiteral("/(\\w+) <</ca ([\\d.]+)>>"));
    const QString text = QString::fromLatin1(pdf);
    for (auto it = state.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        states[m.captured(1)] = m.captured(2).toDouble();
    }
    static const QRegularExpression head(QStringLiteral("<< /Length (\\d+)>>\r\nstream\r\n"));
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch()) return {};
    return pdf.mid(m.capturedEnd(), m.captured(1).toLongLong());
}

// The shapes the PDF's content paints (stroked, filled or both), in the
// bitmap's pixels (y down): a small reader of the operators the engine
// writes. Texts and images are passed over.
inline std::vector<filepaint> readpdfpaint(const QByteArray& pdf, double height) {
    std::map<QString, double> states;
    const QByteArray content = pdfcontentstream(pdf, states);
    struct gstate {
        TColor stroke = 0xFF000000u, fill = 0xFF000000u;
        double width = 1, ca = 1;
        std::vector<double> dash;
        QTransform ctm;
    };
    std::vector<gstate> saved;
    gstate gs;
    std::vector<filepaint> out;
    std::vector<QPolygonF> subpaths;
    bool curved = false, clip = false;
    QPointF at, start;
    std::vector<double> nums, array;
    QString name;
    bool intext = false;
    auto pixel = [&](double x, double y) {
        const QPointF p = gs.ctm.map(QPointF(x, y));
        return QPointF(p.x(), height - p.y());
    };
    auto colour = [](const std::vector<double>& v, std::size_t from) {
        auto ch = [&](std::size_t k) { return static_cast<TColor>(std::lround(std::clamp(v[from + k], 0.0, 1.0) * 255)); };
        return 0xFF000000u | (ch(0) << 16) | (ch(1) << 8) | ch(2);
    };
    auto paint = [&](bool stroke, bool fill, bool close) {
        if (close && !subpaths.empty() && !subpaths.back().isEmpty()) subpaths.back() << subpaths.back().front();
        if (!clip && (stroke || fill) && !subpaths.empty()) {
            filepaint p;
            p.stroked = stroke;
            p.filled = fill;
            p.stroke = gs.stroke;
            p.fill = gs.fill;
            p.fillopacity = gs.ca;
            p.width = gs.width * std::sqrt(std::fabs(gs.ctm.determinant()));
            p.dash = gs.dash;
            p.subpaths = subpaths;
            p.curved = curved;
            for (const QPolygonF& q : subpaths) p.box = p.box.isNull() ? q.boundingRect() : p.box.united(q.boundingRect());
            out.push_back(p);
            if (subpaths.size() > 1)
                for (const QPolygonF& q : subpaths) {
                    filepaint one = p;
                    one.subpaths = {q};
                    one.box = q.boundingRect();
                    one.piece = true;
                    out.push_back(one);
                }
        }
        subpaths.clear();
        curved = clip = false;
    };
    qsizetype i = 0;
    const qsizetype n = content.size();
    auto isspace = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    while (i < n) {
        const char c = content[i];
        if (isspace(c)) {
            ++i;
            continue;
        }
        if (c == '(') {  // a string: nested parentheses, escapes
            int depth = 0;
            for (; i < n; ++i) {
                if (content[i] == '\\') {
                    ++i;
                    continue;
                }
                if (content[i] == '(') ++depth;
                if (content[i] == ')' && --depth == 0) break;
            }
            ++i;
            continue;
        }
        if (c == '<') {  // a string of hexadecimal digits
            while (i < n && content[i] != '>') ++i;
            ++i;
            continue;
        }
        if (c == '[') {
            array.clear();
            ++i;
            continue;
        }
        if (c == ']') {
            array = nums;
            nums.clear();
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && !isspace(content[j]) && content[j] != '[' && content[j] != ']' && content[j] != '(' &&
               content[j] != '/' && content[j] != '<')
            ++j;
        const QByteArray word = content.mid(i, j - i);
        i = j;
        if (c == '/') {
            name = QString::fromLatin1(word.mid(1));
            continue;
        }
        bool number = false;
        const double v = word.toDouble(&number);
        if (number) {
            nums.push_back(v);
            continue;
        }
        if (word == "BT") intext = true;
        if (word == "ET") intext = false;
        if (intext) {
            nums.clear();
            continue;
        }
        const std::size_t k = nums.size();
        if (word == "q") {
            saved.push_back(gs);
        } else if (word == "Q") {
            if (!saved.empty()) {
                gs = saved.back();
                saved.pop_back();
            }
        } else if (word == "cm" && k >= 6) {
            gs.ctm = QTransform(nums[k - 6], nums[k - 5], nums[k - 4], nums[k - 3], nums[k - 2], nums[k - 1]) * gs.ctm;
        } else if (word == "w" && k >= 1) {
            gs.width = nums[k - 1];
        } else if (word == "d") {
            gs.dash = array;
        } else if (word == "RG" && k >= 3) {
            gs.stroke = colour(nums, k - 3);
        } else if (word == "rg" && k >= 3) {
            gs.fill = colour(nums, k - 3);
        } else if (word == "G" && k >= 1) {
            gs.stroke = colour({nums[k - 1], nums[k - 1], nums[k - 1]}, 0);
        } else if (word == "g" && k >= 1) {
            gs.fill = colour({nums[k - 1], nums[k - 1], nums[k - 1]}, 0);
        } else if (word == "gs") {
            const auto it = states.find(name);
            if (it != states.end()) gs.ca = it->second;
        } else if (word == "m" && k >= 2) {
            at = start = pixel(nums[k - 2], nums[k - 1]);
            subpaths.push_back(QPolygonF{at});
        } else if (word == "l" && k >= 2) {
            at = pixel(nums[k - 2], nums[k - 1]);
            if (subpaths.empty()) subpaths.emplace_back();
            subpaths.back() << at;
        } else if (word == "c" && k >= 6) {
            const QPointF p0 = at, p1 = pixel(nums[k - 6], nums[k - 5]), p2 = pixel(nums[k - 4], nums[k - 3]),
                          p3 = pixel(nums[k - 2], nums[k - 1]);
            if (subpaths.empty()) subpaths.emplace_back();
            for (int s = 1; s <= 8; ++s) {
                const double u = s / 8.0, w = 1 - u;
                subpaths.back() << w * w * w * p0 + 3 * w * w * u * p1 + 3 * w * u * u * p2 + u * u * u * p3;
            }
            at = p3;
            curved = true;
        } else if (word == "h") {
            if (!subpaths.empty() && !subpaths.back().isEmpty()) subpaths.back() << start;
        } else if (word == "re" && k >= 4) {
            const double x = nums[k - 4], y = nums[k - 3], w = nums[k - 2], h = nums[k - 1];
            subpaths.push_back(QPolygonF{pixel(x, y), pixel(x + w, y), pixel(x + w, y + h), pixel(x, y + h), pixel(x, y)});
        } else if (word == "W" || word == "W*") {
            clip = true;
        } else if (word == "S") {
            paint(true, false, false);
        } else if (word == "s") {
            paint(true, false, true);
        } else if (word == "f" || word == "F" || word == "f*") {
            paint(false, true, true);
        } else if (word == "B" || word == "B*") {
            paint(true, true, false);
        } else if (word == "b" || word == "b*") {
            paint(true, true, true);
        } else if (word == "n") {
            paint(false, false, false);
        }
        nums.clear();
    }
    return out;
}

// The shape a point symbol reads as: "circle", "oval", "square", "wide
// box", "tall box", "triangle up", "triangle down", "diamond", "plus", "x"
// or "star" ("other" for none of them).
inline QString symbolshape(const std::vector<QPolygonF>& subpaths, bool curved) {
    std::vector<QPolygonF> pieces;
    for (const QPolygonF& p : subpaths) {
        QPolygonF q;
        for (const QPointF& v : p)
            if (q.isEmpty() || QLineF(q.back(), v).length() > 0.01) q << v;
        if (q.size() > 2 && QLineF(q.front(), q.back()).length() <= 0.01) q.removeLast();
        if (!q.isEmpty()) pieces.push_back(q);
    }
    if (pieces.empty()) return QStringLiteral("other");
    QRectF box;
    for (const QPolygonF& q : pieces) box = box.isNull() ? q.boundingRect() : box.united(q.boundingRect());
    const double aspect = box.height() > 0 ? box.width() / box.height() : 1e9;
    auto proportion = [aspect](const char* wide, const char* even, const char* tall) {
        return QString::fromLatin1(aspect > 1.5 ? wide : aspect < 1 / 1.5 ? tall : even);
    };
    if (curved) return pieces.size() == 1 ? proportion("oval", "circle", "tall oval") : QStringLiteral("other");
    auto near = [](double a, double b) { return std::fabs(a - b) <= 0.05; };
    if (pieces.size() == 1) {
        const QPolygonF& q = pieces.front();
        const bool corners = std::all_of(q.begin(), q.end(), [&](const QPointF& v) {
            return (near(v.x(), box.left()) || near(v.x(), box.right())) && (near(v.y(), box.top()) || near(v.y(), box.bottom()));
        });
        if (q.size() == 4 && corners) return proportion("wide box", "square", "tall box");
        if (q.size() == 4) return QStringLiteral("diamond");
        if (q.size() == 3)
            for (int apex = 0; apex < 3; ++apex) {
                const QPointF& a = q[apex];
                const QPointF& b = q[(apex + 1) % 3];
                const QPointF& c = q[(apex + 2) % 3];
                if (near(b.y(), c.y()) && !near(a.y(), b.y()))
                    return a.y() < b.y() ? QStringLiteral("triangle up") : QStringLiteral("triangle down");
            }
        return QStringLiteral("other");
    }
    int level = 0, upright = 0, slanted = 0;
    for (const QPolygonF& q : pieces) {
        if (q.size() != 2) return QStringLiteral("other");
        if (near(q[0].y(), q[1].y()))
            ++level;
        else if (near(q[0].x(), q[1].x()))
            ++upright;
        else
            ++slanted;
    }
    if (pieces.size() == 2 && level == 1 && upright == 1) return QStringLiteral("plus");
    if (pieces.size() == 2 && slanted == 2) return QStringLiteral("x");
    if (pieces.size() == 4 && level == 1 && upright == 1 && slanted == 2) return QStringLiteral("star");
    return QStringLiteral("other");
}

// The shape each kind of point symbol is drawn in.
inline QString symbolshape(otype kind) {
    switch (kind) {
        case otype::Dot:
        case otype::Circle: return QStringLiteral("circle");
        case otype::Oval: return QStringLiteral("oval");
        case otype::Square:
        case otype::Filledsq: return QStringLiteral("square");
        case otype::Linesymbol: return QStringLiteral("wide box");
        case otype::Bar: return QStringLiteral("tall box");
        case otype::Triangle:
        case otype::Filledtri: return QStringLiteral("triangle up");
        case otype::Invtri:
        case otype::Fillinvtri: return QStringLiteral("triangle down");
        case otype::Diamond:
        case otype::Filldiamond: return QStringLiteral("diamond");
        case otype::Cross: return QStringLiteral("plus");
        case otype::Crossx: return QStringLiteral("x");
        case otype::Star: return QStringLiteral("star");
        default: return QString();
    }
}

// The dashes and gaps the canvas drew a stroke of the mark with, in
// pixels: its pen's pattern, in widths of at least a pixel.
inline std::vector<double> screendash(const grmarkbox& m) {
    const QPen pen = grpen(m.look.stroke, m.stroke, m.look.dash);
    std::vector<double> out;
    if (pen.style() == Qt::SolidLine || pen.style() == Qt::NoPen) return out;
    for (const qreal v : pen.dashPattern()) out.push_back(v * std::max(m.stroke, 1.0));
    return out;
}

inline std::string colourname(TColor c) {
    return QStringLiteral("#%1").arg(c & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toStdString();
}

inline std::string dashname(const std::vector<double>& d) {
    if (d.empty()) return "solid";
    std::string s;
    for (const double v : d) s += (s.empty() ? "" : ",") + QString::number(v).toStdString();
    return "dashed " + s;
}

// Where the paint of a file's shape differs from the mark's on screen.
inline void paintfaults(const grmarkbox& m, const filepaint& f, const std::string& file, std::vector<figurefault>& out) {
    const std::string in = " in the exported " + file;
    const std::string mark = "the " + describemark(m);
    auto samecolour = [](TColor a, TColor b) {
        for (const int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
        return true;
    };
    const bool stroke = m.look.stroke != 0 && opacity(m.look.stroke) > 0 && (m.stroke > 0 || m.kind == grmarkkind::Symbol);
    if (stroke && !f.stroked) out.push_back({exportlookrule, mark + " has no outline" + in});
    if (!stroke && f.stroked && !m.guide) out.push_back({exportlookrule, mark + " is outlined" + in + ", not on screen"});
    if (stroke && f.stroked) {
        if (!samecolour(f.stroke, m.look.stroke))
            out.push_back({exportlookrule, mark + " is stroked in " + colourname(f.stroke) + in + ", in " +
                                               colourname(m.look.stroke) + " on screen"});
        const double width = m.kind == grmarkkind::Symbol ? 1 : m.stroke;
        if (std::fabs(f.width - width) > 0.05)
            out.push_back({exportlookrule, mark + " is stroked " + QString::number(f.width).toStdString() + " wide" + in +
                                               ", " + QString::number(width).toStdString() + " on screen"});
        const std::vector<double> want = screendash(m);
        bool same = want.size() == f.dash.size();
        for (std::size_t k = 0; same && k < want.size(); ++k) same = std::fabs(want[k] - f.dash[k]) <= 0.01;
        if (!same)
            out.push_back({exportlookrule, mark + " is " + dashname(f.dash) + in + ", " + dashname(want) + " on screen"});
    }
    if (m.guide) return;
    // A shape without area (a bar of no height) shows no fill to compare.
    // The screen's outline says whether a mark has that area, the file's
    // whether a shape the screen leaves unfilled shows a fill (a line
    // written as a path is filled black by SVG's default, over nothing):
    // each is asked once. Measured on both, a dot of half a square pixel,
    // its outline flattened by other chords in each, was filled on one
    // side of the limit and bare on the other.
    auto area = [](const std::vector<QPolygonF>& subpaths) {
        return std::accumulate(subpaths.begin(), subpaths.end(), 0.0,
                               [](double sum, const QPolygonF& q) { return sum + polygonarea(q); });
    };
    const bool fill = opacity(m.look.fill) > 0 && !(m.closed && polygonarea(m.shape) < 0.5);
    if (!fill && opacity(m.look.fill) > 0) return;
    if (fill && !f.filled) out.push_back({exportlookrule, mark + " is not filled" + in});
    if (!fill && f.filled && area(f.subpaths) >= 0.5) out.push_back({exportlookrule, mark + " is filled" + in + ", not on screen"});
    if (fill && f.filled) {
        if (!samecolour(f.fill, m.look.fill))
            out.push_back({exportlookrule, mark + " is filled in " + colourname(f.fill) + in + ", in " +
                                               colourname(m.look.fill) + " on screen"});
        const double want = opacity(m.look.fill) / 255.0;
        if (std::fabs(f.fillopacity - want) > 0.02)
            out.push_back({exportlookrule, mark + " is filled at opacity " + QString::number(f.fillopacity).toStdString() +
                                               in + ", " + QString::number(want, 'g', 2).toStdString() + " on screen"});
    }
    if (m.kind == grmarkkind::Symbol) {
        const QString want = symbolshape(m.look.symbol), drawn = symbolshape(f.subpaths, f.curved);
        if (!want.isEmpty() && drawn != want)
            out.push_back({exportlookrule, mark + " is drawn as a " + drawn.toStdString() + in + ", as a " +
                                               want.toStdString() + " on screen"});
    }
}

// ---- end of rule 16 -------------------------------------------------------------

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
        paintfaults(m, svgpaint(*e), "SVG (its <" + e->name.toStdString() + ">)", out);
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

// Rule 16 in the PDF file: every mark of the pass that wrote it (texts,
// keys and matrix tiles aside) is painted in the file where the screen
// shows it, as the screen paints it.
inline std::vector<figurefault> pdfpaintfaults(const grcontext& g, const QByteArray& pdf) {
    using namespace figure;
    std::vector<figurefault> out;
    if (!g.bitmap || pdf.isEmpty()) return out;
    std::vector<filepaint> shapes = readpdfpaint(pdf, g.bitmap->height());
    std::size_t from = 0;
    for (const grmarkbox& m : g.drawnmarks) {
        if (m.kind == grmarkkind::Key || m.kind == grmarkkind::Tile) continue;
        std::size_t at = from;
        filepaint* f = nextfitting(shapes, at, [&](const filepaint& p) { return !p.piece && samebox(p.box, m.box); });
        if (!f) {
            at = from;
            f = nextfitting(shapes, at, [&](const filepaint& p) { return p.piece && samebox(p.box, m.box); });
        }
        if (f) from = at;
        if (!f)
            out.push_back({exportlookrule, "the " + describemark(m) + " is not painted in the exported PDF where the screen shows it"});
        else
            paintfaults(m, *f, "PDF", out);
    }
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
    // The PDF's pass records its marks as the SVG's did.
    g.recordmarks = true;
    const QByteArray pdf = exportpdf(g);
    g.recordmarks = false;
    for (const figurefault& f : pdfexportfaults(g, pdf)) faults.push_back(f);
    for (const figurefault& f : pdfpaintfaults(g, pdf)) faults.push_back(f);
    return faults;
}

}  // namespace stelk::test
