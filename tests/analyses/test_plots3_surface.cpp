// The surface and parametric surface windows, driven headless: refusals,
// the meshes they build (vertex and triangle counts, texture coordinates),
// unknown cells, flat data, exaggeration without a rebuild, colour maps.
#include <QCheckBox>
#include <QComboBox>

#include "forms/view3dpanel.h"
#include "platform/viewport3d.h"
#include "plots/paramsurfaceUnit.h"
#include "plots/surfaceUnit.h"
#include "plots3support.h"
#include "plotsfixture.h"

using namespace stelk;
using namespace stelk::test;

// A block given as columns of cells, selected over `rows` rows.
class SurfaceFixture : public PlotFixture {
protected:
    void fill(const std::vector<std::vector<std::string>>& columns, int rows) {
        for (std::size_t j = 0; j < columns.size(); ++j) column(4 + static_cast<int>(j), "c", columns[j]);
        select(4, 3 + static_cast<int>(columns.size()), rows);
    }
};
using SurfacePlot = SurfaceFixture;
using ParamSurface = SurfaceFixture;

TEST_F(SurfacePlot, RefusesLessThanTwoByTwo) {
    for (auto [cols, rows] : {std::pair{1, 3}, std::pair{3, 1}}) {
        wipesheet(sheet());
        dialogs().clear();
        fill(std::vector<std::vector<std::string>>(static_cast<std::size_t>(cols), {"1", "2", "3"}), rows);
        auto* s = open<TsurfaceForm>();
        s->execute();
        EXPECT_EQ(dialogs().texts(), QStringList{"Need at least 2 rows and 2 columns"});
        EXPECT_FALSE(s->isVisible());
        auto* p = open<TparamsurfaceForm>();
        p->execute();
        EXPECT_FALSE(p->isVisible());
    }
}

TEST_F(SurfacePlot, OneCellPerNeighbourhoodAndHeightsAlongTheStrip) {
    fill({{"0", "10", "5"}, {"2", "4", "8"}}, 3);  // 3 rows x 2 columns
    auto* w = open<TsurfaceForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    const Tmesh3d& m = *w->Mesh1->mesh;
    EXPECT_EQ(m.vertices.size(), 8u);  // 2 cells x 4 vertices
    EXPECT_EQ(m.indices.size(), 12u);
    // Cell (1,1): nodes (1,1), (2,1), (2,2), (1,2) = 0, 10, 4, 2 over 0..10.
    const std::vector<double> t(m.texcoords.begin(), m.texcoords.begin() + 4);
    EXPECT_EQ(t, (std::vector<double>{0, 1, 0.4, 0.2}));
    EXPECT_EQ(m.vertices[0].y, 10);   // lowest at the floor
    EXPECT_EQ(m.vertices[1].y, -10);  // highest on top
    EXPECT_EQ(std::vector<int>(m.indices.begin(), m.indices.begin() + 6), (std::vector<int>{1, 2, 3, 3, 0, 1}));
    // More rows than columns: rows span 40 units along X.
    EXPECT_EQ(w->Mesh1->scale.x, 40);
    EXPECT_NEAR(w->Mesh1->scale.z, 40.0 * 2 / 3, 1e-12);
    EXPECT_EQ(w->Mesh1->scale.y, 19);

    // Exaggeration scales the mesh and the walls; the mesh is not rebuilt.
    const Tmesh3d* before = w->Mesh1->mesh.get();
    w->panel->exaTrack->setfvalue(0.1);
    EXPECT_EQ(w->Mesh1->mesh.get(), before);
    EXPECT_NEAR(w->Mesh1->scale.y, 1.9, 1e-12);
    EXPECT_NEAR(w->Grid3D1->scale.y, 2, 1e-12);
    EXPECT_NEAR(w->Grid3D3->position.y, 1, 1e-12);
}

// Heights beyond the whole numbers, and heights spanning the doubles (whose
// range overflows), lie along the strip exactly as small ones do.
TEST_F(SurfacePlot, HeightsOfAnyMagnitudeLieAlongTheStrip) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> columns;
        std::vector<double> t;  // cell (1,1): nodes (1,1), (2,1), (2,2), (1,2)
    } cases[] = {
        {"beyond the whole numbers", {{"3000000000", "3000000010", "3000000005"}, {"3000000002", "3000000004", "3000000008"}},
         {0, 1, 0.4, 0.2}},
        {"below the whole numbers", {{"-3000000010", "-3000000000", "-3000000005"}, {"-3000000008", "-3000000006", "-3000000002"}},
         {0, 1, 0.4, 0.2}},
        {"spanning the doubles", {{"-1.6e308", "1.6e308", "0"}, {"-0.8e308", "0", "0.8e308"}}, {0, 1, 0.5, 0.25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wipesheet(sheet());
        fill(c.columns, 3);
        auto* w = open<TsurfaceForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        const Tmesh3d& m = *w->Mesh1->mesh;
        ASSERT_EQ(m.vertices.size(), 8u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(m.texcoords[k], c.t[k]) << k;
            EXPECT_DOUBLE_EQ(m.vertices[k].y, 10 - 20 * c.t[k]) << k;
        }
    }
}

TEST_F(SurfacePlot, UnknownCellsStayOutAndEqualValuesLieFlatAtMidHeight) {
    fill({{"1", "", "3"}, {"2", "5", "4"}, {"9", "8", "7"}}, 3);
    auto* w = open<TsurfaceForm>();
    w->execute();
    const Tmesh3d& m = *w->Mesh1->mesh;
    // Of the four cells the two touching the empty cell are left out.
    EXPECT_EQ(m.vertices.size(), 8u);
    // The range is 1..9 without the marker: the 9 at the top.
    double top = 1e300;
    for (const Tvec3& v : m.vertices) top = std::min(top, v.y);
    EXPECT_EQ(top, -10);

    wipesheet(sheet());
    fill({{"4", "4"}, {"4", "4"}}, 2);
    w->execute();
    const Tmesh3d& flat = *w->Mesh1->mesh;
    ASSERT_EQ(flat.vertices.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(flat.vertices[k].y, 0);
        EXPECT_EQ(flat.texcoords[k], 0.5);
    }
    // Renders without trouble.
    EXPECT_FALSE(w->Viewport3D1->snapshot(QSize(160, 120)).isNull());
}

TEST_F(SurfacePlot, ColourMapsStylesAndInversion) {
    fill({{"1", "2"}, {"3", "4"}}, 2);
    auto* w = open<TsurfaceForm>();
    w->execute();
    // "Colored+lighted" at start: the lit material with the strip.
    EXPECT_EQ(w->Mesh1->material, w->LightMaterialSource2);
    EXPECT_FALSE(w->LightMaterialSource2->texture.isNull());
    w->panel->ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(w->Mesh1->material, w->TextureMaterialSource1);
    // Cold-hot: blue at the bottom of the strip's range, red at its top.
    EXPECT_EQ(w->TextureMaterialSource1->texture.pixel(0, 0), 0xFF0000FFu);
    // Grayscale runs dark to light; inverted light to dark.
    w->panel->colorCombo->setCurrentIndex(1);
    EXPECT_EQ(w->color_map(0), 0xFF000000u);
    EXPECT_EQ(w->color_map(1), 0xFFFFFFFFu);
    EXPECT_EQ(w->TextureMaterialSource1->texture.pixel(0, 180), 0xFF7F7F7Fu);  // trunc(0.5 * 255.9)
    w->panel->invertCheck->setChecked(true);
    EXPECT_EQ(w->color_map(0), 0xFFFFFFFFu);
    EXPECT_EQ(w->TextureMaterialSource1->texture.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(w->color_map(1.5), 0xFFFFFFFFu);  // outside the strip
}

TEST_F(ParamSurface, TripletsFormTheGridAndExtraColumnsAreIgnored) {
    // 2 rows x 8 columns: two triplets per row, columns 7 and 8 ignored.
    fill({{"0", "0"}, {"0", "1"}, {"0", "0"}, {"1", "1"}, {"0", "1"}, {"2", "4"}, {"99", "99"}, {"99", "99"}}, 2);
    auto* w = open<TparamsurfaceForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Parametric surface");
    const Tmesh3d& m = *w->Mesh1->mesh;
    EXPECT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices.size(), 6u);
    // Nodes (x, y, z): (0,0,0), (0,1,0) in column triplet 1; (1,0,2), (1,1,4)
    // in triplet 2. z range 0..4: texture (z - 0) / 4; scene Y = -(z - 2).
    EXPECT_EQ(m.texcoords, (std::vector<double>{0, 0, 1, 0.5}));
    EXPECT_EQ(m.vertices[2].y, -2);
    // Proportions kept: ranges x 1, y 1, z 4 over the longest 4.
    EXPECT_EQ(w->Mesh1->scale.x, 0.25);
    EXPECT_EQ(w->Mesh1->scale.y, 1);
    EXPECT_EQ(w->Mesh1->scale.z, 0.25);
}

TEST_F(ParamSurface, FewerThanTwoTripletsAreRefusedAndFlatShapesTakeTheMiddleColour) {
    // No cell can form from one triplet per row: the window says so rather
    // than opening on an empty scene.
    for (int cols : {2, 3, 5}) {
        wipesheet(sheet());
        dialogs().clear();
        fill(std::vector<std::vector<std::string>>(static_cast<std::size_t>(cols), {"1", "2", "3"}), 3);
        auto* w = open<TparamsurfaceForm>();
        w->execute();
        ASSERT_EQ(dialogs().texts().size(), 1) << cols;
        EXPECT_TRUE(dialogs().texts()[0].startsWith("Need at least 2 rows and 6 columns")) << cols;
        EXPECT_FALSE(w->isVisible()) << cols;
        delete w;
    }
    dialogs().clear();
    wipesheet(sheet());
    fill({{"0", "0"}, {"0", "1"}, {"5", "5"}, {"1", "1"}, {"0", "1"}, {"5", "5"}}, 2);
    auto* w = open<TparamsurfaceForm>();
    w->execute();
    for (double t : w->Mesh1->mesh->texcoords) EXPECT_EQ(t, 0.5);
    EXPECT_EQ(w->Mesh1->scale.y, 0);  // no height
    EXPECT_EQ(w->Mesh1->scale.x, 1);
}
