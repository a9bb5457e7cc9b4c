// Selections for the stratigraphic chart tests, built as getcolumns builds
// them, and the chart's files run through a pass.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyses/stratigraphy/stratchartDraw.h"
#include "app/selection.h"

namespace stelk::test {

// One column from sheet row 3 on; NAN is an empty cell (missing).
struct chartcolumn {
    std::string name;
    std::vector<double> values;
    std::vector<std::string> texts;  // a text column when not empty
};

inline TcolumnsP chartcolumns(const std::vector<chartcolumn>& defs) {
    auto cols = std::make_unique<Tcolumns>();
    int rows = 0;
    for (const chartcolumn& d : defs) {
        auto c = std::make_unique<Tcolumn>();
        c->name = d.name;
        c->firstrow = 3;
        if (!d.texts.empty()) {
            c->datatype = "String";
            c->strings = d.texts;
            c->nall = c->n = static_cast<int>(d.texts.size());
        } else {
            c->datatype = "-";
            c->nall = static_cast<int>(d.values.size());
            c->vec.setlength(static_cast<std::size_t>(c->nall) + 1, 0.0);
            for (int i = 1; i <= c->nall; ++i) {
                const double v = d.values[static_cast<std::size_t>(i) - 1];
                c->vec[static_cast<std::size_t>(i)] = std::isnan(v) ? MISSING : v;
                if (!std::isnan(v)) ++c->n;
            }
        }
        rows = std::max(rows, c->nall);
        cols->columnlist.push_back(std::move(c));
    }
    cols->numcolumns = static_cast<int>(defs.size());
    cols->numrows = rows;
    cols->firstrow = 3;
    cols->gridrows.setlength(static_cast<std::size_t>(rows) + 1, 0);
    for (int i = 1; i <= rows; ++i) cols->gridrows[static_cast<std::size_t>(i)] = i + 2;
    return cols;
}

inline Tchartpanel chartpanel(Tpanelkind kind, int level, int data, int data2, double xstart = 0, double xend = 100) {
    Tchartpanel p;
    p.kind = static_cast<int>(kind);
    p.depthindex = level;
    p.dataindex = data;
    p.data2index = data2;
    p.xstart = xstart;
    p.xend = xend;
    return p;
}

inline int chartwidthof(const Tchartsettings& s, const std::vector<Tchartpanel>& panels) {
    int w = s.leftmargin + s.rightmargin;
    for (const Tchartpanel& p : panels) w += p.graphwidth;
    return w;
}

// The file one pass writes.
inline QByteArray chartfile(Tchartwriter::Kind kind, const Tchartsettings& s, std::vector<Tchartpanel>& panels,
                            const Tcolumns* cols, bool resetscale, Tchartpassreport* report = nullptr) {
    QImage bitmap(chartwidthof(s, panels), s.chartheight, QImage::Format_RGB32);
    Tchartwriter w(kind, bitmap, s.font);
    Tchartscale scale;
    const Tchartpassreport r = drawchart(bitmap, s, panels, cols, resetscale, scale, &w);
    if (report) *report = r;
    return w.finish();
}

inline QStringList filelines(const QByteArray& bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

// Files the tests write and read back.
inline QString writefile(const QDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

inline QByteArray readfile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace stelk::test
