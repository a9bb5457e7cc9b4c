// What the tests of the Plot windows share: a main window with a sheet to
// fill and select, and lookups of a graph's objects by kind.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "graph/grcontext.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

namespace stelk::test {

class PlotFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Data column col (grid column, from 4): name in row 2, cells from row 3.
    void column(int col, const std::string& name, const std::vector<std::string>& cells) {
        sheet().setCell(col, 1, "");
        sheet().setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) sheet().setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    void groupcolumn(int col, const std::string& name, const std::vector<std::string>& cells) {
        column(col, name, cells);
        sheet().setCell(col, 1, "Group");
    }
    // Row names (grid column 3), symbols (2) and colours (1) from row 3.
    void rownames(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) sheet().setCell(3, 3 + static_cast<int>(i), names[i]);
    }
    void rowsymbols(const std::vector<std::string>& symbols) {
        for (std::size_t i = 0; i < symbols.size(); ++i) sheet().setCell(2, 3 + static_cast<int>(i), symbols[i]);
    }
    void rowcolours(const std::vector<std::string>& colours) {
        for (std::size_t i = 0; i < colours.size(); ++i) sheet().setCell(1, 3 + static_cast<int>(i), colours[i]);
    }
    // The named columns of the table of 32 lakes with long names
    // (tests/data/sites.csv) as data columns from grid column 4 on, and its
    // lakes as the row names; returns the names.
    std::vector<std::string> lakes(const std::vector<std::string>& names) { return fixture("sites", names); }
    // The same from another fixture of tests/data (its first column names
    // the rows): "taxa", twenty diatom taxa over eight samples.
    std::vector<std::string> fixture(const char* file, const std::vector<std::string>& names) {
        QFile f(QStringLiteral(STELK_TEST_DATA "/") + QLatin1String(file) + QStringLiteral(".csv"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList header = lines.value(0).trimmed().split(QLatin1Char(','));
        std::vector<std::string> rows;
        std::vector<std::vector<std::string>> cells(names.size());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList v = lines[i].trimmed().split(QLatin1Char(','));
            rows.push_back(v.value(0).toStdString());
            for (std::size_t k = 0; k < names.size(); ++k)
                cells[k].push_back(v.value(header.indexOf(QString::fromStdString(names[k]))).toStdString());
        }
        for (std::size_t k = 0; k < names.size(); ++k) column(4 + static_cast<int>(k), names[k], cells[k]);
        rownames(rows);
        return rows;
    }
    // Selects grid columns from..to over data rows 1..n.
    void select(int from, int to, int n) { sheet().selectRange(from, 3, to, 2 + n); }
    // A window owned by the main window, as openform makes it.
    template <class W>
    W* open() {
        return new W(form.get());
    }
    std::unique_ptr<TmainForm> form;
};

inline std::vector<const grobject*> objects(const grcontext& g, otype kind) {
    std::vector<const grobject*> out;
    for (const grobject& o : g.grobjects)
        if (o.otyp == kind) out.push_back(&o);
    return out;
}

inline int count(const grcontext& g, otype kind) { return static_cast<int>(objects(g, kind).size()); }

// The texts of the objects of a kind, in order.
inline QStringList texts(const grcontext& g, otype kind) {
    QStringList out;
    for (const grobject* o : objects(g, kind)) out << o->text;
    return out;
}

// The room a drawn ternary triangle leaves in its bitmap above the ink of
// its apex's name and below the lowest ink of the texts along its base
// (the corner names and the percentages under it), in pixels.
struct Tternaryroom {
    double above = -1, below = -1;
};
inline Tternaryroom ternaryroom(const grcontext& g) {
    Tternaryroom r;
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    for (const grtextbox& t : g.drawntexts) {
        if (t.role == grtextrole::Axis && t.text == g.ternarylabel1) top = std::min(top, t.box.top());
        // A long corner name stands on lines, each a part of it.
        const bool corner = t.role == grtextrole::Axis && !t.text.isEmpty() &&
                            (g.ternarylabel2.contains(t.text) || g.ternarylabel3.contains(t.text));
        const bool percent = t.role == grtextrole::Object && t.source >= 0 &&
                             g.grobjects[static_cast<std::size_t>(t.source)].otyp == otype::TxtCenter &&
                             g.grobjects[static_cast<std::size_t>(t.source)].y1 == 0;
        if (corner || percent) bottom = std::max(bottom, t.box.bottom());
    }
    if (!g.bitmap || !std::isfinite(top) || !std::isfinite(bottom)) return r;
    r.above = top;
    r.below = g.bitmap->height() - bottom;
    return r;
}

// A bar graph's boxes or bars (values along y, along x when flipped)
// drawn clear of the frame along the values' axis: none ends on it, the
// room beyond them is 3 pixels at least, and the room before them too,
// unless they stand on a range that starts at 0 (`onbaseline`), their
// base on the frame's foot.
inline void expectbarsclearofframe(grcontext& g, bool flip, bool onbaseline) {
    ASSERT_TRUE(renderrecorded(g));
    for (const std::string& bar : barsendingontheframe(g)) ADD_FAILURE() << bar;
    const Tbarsroom room = barsroom(g, !flip);
    ASSERT_FALSE(room.bars.isNull());
    EXPECT_GE(room.after, 3);
    if (onbaseline) {
        EXPECT_EQ(flip ? g.xscalestart : g.yscalestart, 0);
        EXPECT_LE(room.before, 1);
    } else {
        EXPECT_GE(room.before, 3);
    }
}

}  // namespace stelk::test
