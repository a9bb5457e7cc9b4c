#include "plots/surfaceView.h"

#include <QComboBox>
#include <QDial>
#include <QSlider>
#include <cmath>
#include <numbers>

#include "numlib/bigadvise.h"

namespace stelk {

namespace {
constexpr Tcolor3d gray = 0xFF808080u;
}

Tmesh3dP cellmesh(const Tgridnodes& g) {
    auto mesh = std::make_shared<Tmesh3d>();
    if (g.rows < 2 || g.cols < 2) return mesh;
    const auto cols = static_cast<std::size_t>(g.cols);
    // A cell touching an unknown node has no surface. The cells are counted
    // first, so that the mesh of a long selection (tens of megabytes) is laid
    // out once, in huge pages, and written in place.
    std::vector<char> known(g.known.begin(), g.known.end());
    auto cellknown = [&](std::size_t a) { return known[a] && known[a + cols] && known[a + cols + 1] && known[a + 1]; };
    std::size_t cells = 0;
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(g.rows); ++i)
        for (std::size_t j = 0; j + 1 < cols; ++j) cells += cellknown(i * cols + j);
    bigreserve(mesh->vertices, 4 * cells);
    bigreserve(mesh->texcoords, 4 * cells);
    bigreserve(mesh->indices, 6 * cells);
    mesh->vertices.resize(4 * cells);
    mesh->texcoords.resize(4 * cells);
    mesh->indices.resize(6 * cells);
    Tvec3* v = mesh->vertices.data();
    double* t = mesh->texcoords.data();
    int* x = mesh->indices.data();
    int first = 0;
    for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(g.rows); ++i) {
        for (std::size_t j = 0; j + 1 < cols; ++j) {
            const std::size_t a = i * cols + j;
            if (!cellknown(a)) continue;
            // Nodes (i, j), (i+1, j), (i+1, j+1), (i, j+1).
            for (std::size_t k : {a, a + cols, a + cols + 1, a + 1}) {
                *v++ = g.position[k];
                *t++ = g.texcoord[k];
            }
            for (int k : {1, 2, 3, 3, 0, 1}) *x++ = first + k;
            first += 4;
        }
    }
    return mesh;
}

QImage colourstrip(const std::function<Tcolor3d(double)>& colour) {
    QImage strip(1, 360, QImage::Format_ARGB32);
    for (int i = 0; i < 360; ++i) strip.setPixel(0, i, colour(i / 360.0));
    return strip;
}

TsurfaceviewForm::TsurfaceviewForm(QWidget* owner, const QString& caption, const T3dpanelsetup& setup,
                                   double distance)
    : T3dviewForm(owner, caption, QSize(640, 480), setup), distance_(distance) {
    TextureMaterialSource1 = texturematerial(QImage());
    LightMaterialSource1 = litmaterial(gray, gray);
    LightMaterialSource2 = litmaterial(gray, gray);
    auto camera = [this] {
        setcamera();
        Viewport3D1->invalidate();
    };
    connect(panel->AziDial, &QDial::valueChanged, this, camera);
    connect(panel->eleTrack, &QSlider::valueChanged, this, camera);
    connect(panel->lightelTrack, &QSlider::valueChanged, this, [this] {
        setlight();
        Viewport3D1->invalidate();
    });
    connect(panel->ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        setstyle();
        Viewport3D1->invalidate();
    });
}

void TsurfaceviewForm::makescene() {
    Viewport3D1->clear();
    Dummy1 = Viewport3D1->add(Tshape3d::Group);
    Mesh1 = Viewport3D1->add(Tshape3d::Mesh, nullptr, 0, Dummy1);
    Mesh1->twoside = true;
}

void TsurfaceviewForm::generatetexture() {
    const QImage strip = colourstrip([this](double v) { return color_map(v); });
    TextureMaterialSource1->texture = strip;
    LightMaterialSource2->texture = strip;
}

void TsurfaceviewForm::setstyle() {
    if (!Mesh1) return;
    const Tmaterial3dP styles[3] = {TextureMaterialSource1, LightMaterialSource1, LightMaterialSource2};
    Mesh1->material = styles[std::clamp(panel->ComboBox1->currentIndex(), 0, 2)];
}

void TsurfaceviewForm::setcamera() {
    const double a = panel->azimuth() * std::numbers::pi / 180, e = panel->elevation() * std::numbers::pi / 180;
    const double d = distance_;
    Viewport3D1->cameraposition = {d * std::cos(e) * std::cos(a), -d * std::sin(e), -d * std::cos(e) * std::sin(a)};
    Viewport3D1->cameratarget = Mesh1 ? Mesh1->position : Tvec3{};
}

void TsurfaceviewForm::setlight() { Viewport3D1->lightangles = {panel->lightelevation(), 0, 0}; }

}  // namespace stelk
