// Renders of the 3D viewport at 640 x 480 while the camera turns: the 3D
// plot of 5,000 points with sticks and lines, the PCA window's 3D scatter
// of 999 rows drawn as "Star" and of 300 rows with a biplot of 40 and of
// 150 variables, a scene of 1,000 landmarks with arrows and
// links, and the surface plot of a 200 x 200 block and of 200,000 rows;
// the 3D plot's scene of 200,000 points built, rendered once, as on
// opening the window on a long selection, and painted on the shown view
// (what the program waits for before the picture is left to a worker),
// and its first paint when its picture comes with it; a turn of the shown
// biplot of 150 and of 600 variables as the interface thread paints it;
// Copy of the window of 200,000 points, with its picture shown and while
// its picture of a turned camera is under way, beside that picture drawn
// at once.
#include <benchmark/benchmark.h>

#include "benchapp.h"
#include "benchprogress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "analyses/ordination/pcaUnit.h"
#include "app/mainUnit.h"
#include "forms/scatter3d.h"
#include "forms/view3dpanel.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/viewport3d.h"
#include "plots/plot3dUnit.h"
#include "plots/surfaceUnit.h"

using namespace stelk;

namespace {

TmainForm* gForm = nullptr;

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// Rows of random values in columns 4.. named `name` and their number, with
// symbol `symbol` for each row.
void fill(int rows, int cols, const char* symbol, const std::string& name = "c") {
    TSheet& s = gForm->currentSheet();
    s.beginUpdate();
    s.setSize(std::max(s.colCount(), cols + 5), std::max(s.rowCount(), rows + 5));
    std::mt19937 rng(5);
    std::normal_distribution<double> z;
    for (int j = 0; j < cols; ++j) s.setCell(4 + j, 2, name + std::to_string(j + 1));
    for (int i = 0; i < rows; ++i) {
        s.setCell(2, 3 + i, symbol);
        for (int j = 0; j < cols; ++j) s.setCell(4 + j, 3 + i, num(z(rng) + 0.3 * j * z(rng)));
    }
    s.endUpdate();
    s.selectRange(4, 3, 3 + cols, 2 + rows);
}

// Renders the view once per iteration, the camera turned by 7 degrees each time.
void turnandrender(benchmark::State& state, TViewport3D& view, QDial* azimuth) {
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    int a = azimuth->value();
    for (auto _ : state) {
        a = (a + 7 + 180) % 360 - 180;
        azimuth->setValue(a);
        QPainter p(&img);
        view.render(p, img.size());
    }
    std::size_t triangles = 0;
    for (const auto& o : view.objects())
        if (o->mesh) triangles += o->mesh->indices.size() / 3;
    state.counters["objects"] = static_cast<double>(view.objects().size());
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_plot3d_5000_points_sticks_lines(benchmark::State& state) {
    fill(5000, 3, "Dot");
    auto* w = new Tplot3dForm(gForm);
    w->execute();
    w->panel->typeComboBox->setCurrentIndex(1);  // "Bubbles+sticks"
    w->panel->linesCheck->setChecked(true);
    turnandrender(state, *w->Viewport3D1, w->panel->AziDial);
    delete w;
}
BENCHMARK(BM_plot3d_5000_points_sticks_lines)->Unit(benchmark::kMillisecond);

void BM_pca3d_999_rows_star(benchmark::State& state) {
    fill(999, 4, "Star");
    auto* w = new TpcaForm(gForm);
    w->execute();
    w->panel3d->typeComboBox->setCurrentIndex(1);
    w->panel3d->linesCheck->setChecked(true);
    turnandrender(state, *w->Viewport3D1, w->panel3d->AziDial);
    delete w;
}
BENCHMARK(BM_pca3d_999_rows_star)->Unit(benchmark::kMillisecond);

// The PCA window's 3D biplot of `cols` variables named `name` over `rows`
// rows, turned and rendered once per iteration; how many names it left
// out.
void biplotturns(benchmark::State& state, int rows, int cols, const std::string& name = "c") {
    fill(rows, cols, "Dot", name);
    auto* w = new TpcaForm(gForm);
    w->execute();
    w->panel3d->linesCheck->setChecked(true);
    turnandrender(state, *w->Viewport3D1, w->panel3d->AziDial);
    state.counters["left out"] = static_cast<double>(w->Viewport3D1->drawing().namesleftout.size());
    delete w;
}

// A biplot of 40 variables: forty names round the origin, moved clear of
// each other, of the vectors and of the box at every turn.
void BM_pca3d_40_variables_biplot(benchmark::State& state) { biplotturns(state, 300, 40); }
BENCHMARK(BM_pca3d_40_variables_biplot)->Unit(benchmark::kMillisecond);

// A biplot of 150 variables with long names: more than the view has room
// for, so that at every turn the names are tried at smaller sizes and
// thinned at the least.
void BM_pca3d_150_variables_biplot(benchmark::State& state) {
    biplotturns(state, 300, 150, "Globigerinoides variable ");
}
BENCHMARK(BM_pca3d_150_variables_biplot)->Unit(benchmark::kMillisecond);

// A biplot of 600 variables: a crowd of names far beyond the view's room,
// each tried round its place at several sizes at every turn; the view
// paints it on the interface thread.
void BM_pca3d_600_variables_biplot(benchmark::State& state) {
    biplotturns(state, 800, 600, "Globigerinoides variable ");
}
BENCHMARK(BM_pca3d_600_variables_biplot)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a turn of the shown biplot holds the program for: the camera turned
// by 7 degrees and the view painted, as at each step of a drag. A biplot
// whose names take long to lay shows its scene without them at once and
// leaves the picture with them to its worker, which the next turn
// interrupts. `names` counts the names laid in the picture the view
// shows once it rests (0: the view drew it without them).
void biplotpaints(benchmark::State& state, int rows, int cols, const std::string& name) {
    fill(rows, cols, "Dot", name);
    auto* w = new TpcaForm(gForm);
    w->execute();
    w->panel3d->linesCheck->setChecked(true);
    w->TabControl1->setCurrentIndex(w->TabControl1->count() - 1);
    w->resize(800, 600);
    w->show();
    QApplication::processEvents();
    TViewport3D& view = *w->Viewport3D1;
    QDial* azimuth = w->panel3d->AziDial;
    int a = azimuth->value();
    for (auto _ : state) {
        a = (a + 7 + 180) % 360 - 180;
        azimuth->setValue(a);
        view.repaint();
    }
    view.finishpicture();
    QApplication::processEvents();
    std::size_t names = 0;
    for (const Tdrawntext3d& t : view.drawing().texts) names += t.object && t.object->place == Ttextplace3d::Name;
    state.counters["names"] = static_cast<double>(names + view.drawing().namesleftout.size());
    state.counters["objects"] = static_cast<double>(view.objects().size());
    delete w;
}

void BM_pca3d_150_variables_turn_paint(benchmark::State& state) {
    biplotpaints(state, 300, 150, "Globigerinoides variable ");
}
BENCHMARK(BM_pca3d_150_variables_turn_paint)->Unit(benchmark::kMillisecond);

void BM_pca3d_600_variables_turn_paint(benchmark::State& state) {
    biplotpaints(state, 800, 600, "Globigerinoides variable ");
}
BENCHMARK(BM_pca3d_600_variables_turn_paint)->Unit(benchmark::kMillisecond);

void BM_surface_200x200(benchmark::State& state) {
    fill(200, 200, "Dot");
    auto* w = new TsurfaceForm(gForm);
    w->execute();
    turnandrender(state, *w->Viewport3D1, w->panel->AziDial);
    delete w;
}
BENCHMARK(BM_surface_200x200)->Unit(benchmark::kMillisecond);

// What opening the surface plot on a long selection costs until it is
// seen: 200,000 rows of 4 columns (1.2 million faces, most far smaller than
// a pixel) made into the mesh and rendered once.
void BM_surface_200000x4_open(benchmark::State& state) {
    fill(200000, 4, "Dot");
    auto* w = new TsurfaceForm(gForm);
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        w->execute();
        QPainter p(&img);
        w->Viewport3D1->render(p, img.size());
    }
    delete w;
}
BENCHMARK(BM_surface_200000x4_open)->Unit(benchmark::kMillisecond);

// The landmark views to come: 1,000 spheres, an arrow (stick and cone) from
// each landmark and 1,000 links between landmarks.
void BM_landmarks_1000_arrows_links(benchmark::State& state) {
    TViewport3D view;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-0.8, 0.8);
    std::vector<Tvec3> p(1000);
    for (Tvec3& q : p) q = {u(rng), u(rng), u(rng)};
    const Tmaterial3dP ball = litmaterial(0xFF3366CCu, 0x00193366u), arrow = litmaterial(0xFFCC3333u, 0x00661919u),
                       link = litmaterial(0xFF404040u, 0x00202020u);
    for (int i = 0; i < 1000; ++i) {
        Tobject3d* s = view.add(Tshape3d::Sphere, ball, i + 1);
        s->position = p[i];
        s->size = {0.03, 0.03, 0.03};
        const Tvec3 tip = p[i] + Tvec3{0.05, -0.04, 0.03};
        const Tvec3 neck = p[i] + 0.8 * (tip - p[i]);
        view.addstick(p[i], neck, 0.006, arrow, -1);
        view.addcone(neck, tip, 0.015, arrow, -1);
        view.addstick(p[i], p[(i + 1) % 1000], 0.004, link, 0);
    }
    const double d = 4;
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    double a = 0;
    for (auto _ : state) {
        a += 0.12;
        view.cameraposition = {-d * std::cos(0.35) * std::cos(a), -d * std::sin(0.35), d * std::cos(0.35) * std::sin(a)};
        QPainter q(&img);
        view.render(q, img.size());
    }
}
BENCHMARK(BM_landmarks_1000_arrows_links)->Unit(benchmark::kMillisecond);

// The 3D plot of 200,000 points ("Dot", with sticks and the line through
// them): the scene built from the data and the display options applied,
// then rendered once at 640 x 480; each is what opening the window on a
// long selection does before the window is seen.
Tscatter3dinput scatterinput(int n) {
    Tscatter3dinput in;
    in.x = TarrayD(n + 1), in.y = TarrayD(n + 1), in.z = TarrayD(n + 1);
    in.colours = TarrayCol(n + 1);
    std::mt19937 rng(11);
    std::normal_distribution<double> z;
    for (int i = 1; i <= n; ++i) {
        in.x[i] = z(rng), in.y[i] = z(rng), in.z[i] = z(rng);
        in.colours[i] = i % 2 ? 0xFF000000u : 0xFF2040C0u;
        in.symbols << "Dot";
    }
    in.lines = true;
    in.titles = {"x", "y", "z"};
    return in;
}

void applyoptions(Tscatter3dscene& scene) {
    scene.setsizes(100, Tscatter3dtype::BubblesSticks);
    scene.setcolours(Tscatter3dtype::BubblesSticks, 0);
    scene.setvisibility(Tscatter3dtype::BubblesSticks, true);
}

void BM_scatter3d_200000_build(benchmark::State& state) {
    const Tscatter3dinput in = scatterinput(200000);
    TViewport3D view;
    Tscatter3dscene scene;
    for (auto _ : state) {
        scene.build(view, in);
        applyoptions(scene);
    }
    state.counters["objects"] = static_cast<double>(view.objects().size());
}
BENCHMARK(BM_scatter3d_200000_build)->Unit(benchmark::kMillisecond);

// The scene of 200,000 points as the window shows it first.
void buildscatter(TViewport3D& view, Tscatter3dscene& scene) {
    scene.build(view, scatterinput(200000));
    applyoptions(scene);
    placescattercamera(view, -90, 20, 7);
    placescatterlight(view, 120);
}

void BM_scatter3d_200000_render(benchmark::State& state) {
    TViewport3D view;
    Tscatter3dscene scene;
    buildscatter(view, scene);
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        view.render(p, img.size());
    }
}
BENCHMARK(BM_scatter3d_200000_render)->Unit(benchmark::kMillisecond);

// What a paint of the shown view holds the program for: the scene is
// projected, and the picture left to a worker.
void BM_scatter3d_200000_paint(benchmark::State& state) {
    TViewport3D view;
    Tscatter3dscene scene;
    buildscatter(view, scene);
    view.resize(640, 480);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        view.invalidate();
        view.repaint();
    }
}
BENCHMARK(BM_scatter3d_200000_paint)->Unit(benchmark::kMillisecond);

// The first paint of the scene when it is handed to the view with its
// picture, painted where the scene was built, as the window does after a
// build in the background: against the paint above, what opening the
// window holds the program for. `renders` counts the pictures shown per
// paint (1: the picture handed over was shown; 0: the view fell back to
// its worker).
void BM_scatter3d_200000_first_paint(benchmark::State& state) {
    TViewport3D view;
    placescattercamera(view, -90, 20, 7);
    placescatterlight(view, 120);
    view.resize(640, 480);
    view.show();
    QApplication::processEvents();
    const Tscatter3dinput in = scatterinput(200000);
    const int before = view.rendercount();
    for (auto _ : state) {
        state.PauseTiming();
        Tscene3d built;
        Tscatter3dscene scene;
        scene.build(built, in);
        applyoptions(scene);
        Tpicture3d picture = TViewport3D::paintahead(built, view.sight());
        state.ResumeTiming();
        view.adopt(std::move(built), std::move(picture));
        view.repaint();
    }
    state.counters["renders"] = static_cast<double>(view.rendercount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_scatter3d_200000_first_paint)->Unit(benchmark::kMillisecond);

// Copy in the 3D plot window of 200,000 points at 800 x 600: the time it
// takes and the longest time the program stood still meanwhile (from the
// click to the progress window's first showing, and between two runs of
// the events after it), with the picture of the scene as it is on view,
// and with the camera turned just before (the picture of the turned scene
// not yet painted). The control: the turned scene drawn at once, on the
// interface thread.
enum class Tcopy { Shown, Turned, AtOnce };

void copy3d(benchmark::State& state, Tcopy how) {
    fill(200000, 3, "Dot");
    auto* w = new Tplot3dForm(gForm);
    w->execute();
    // A scene this large is built in the background.
    while (w->processing) QApplication::processEvents(QEventLoop::AllEvents, 5);
    w->resize(800, 600);
    w->show();
    QApplication::processEvents();
    w->Viewport3D1->finishpicture();
    QApplication::processEvents();
    ::bench::ProgressTiming timing;
    double longest = 0, first = -1;
    int azimuth = w->panel->AziDial->value();
    for (auto _ : state) {
        state.PauseTiming();
        if (how != Tcopy::Shown) {
            azimuth = (azimuth + 7 + 180) % 360 - 180;
            w->panel->AziDial->setValue(azimuth);
        }
        state.ResumeTiming();
        timing.start();
        if (how == Tcopy::AtOnce)
            benchmark::DoNotOptimize(w->Viewport3D1->snapshot());
        else
            w->copyButtonClick();
        timing.stop();
        state.PauseTiming();
        longest = std::max(longest, timing.longestgapms);
        first = std::max(first, timing.firstms);
        // The view shows the scene as it is before the next click.
        QApplication::processEvents();
        w->Viewport3D1->finishpicture();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_silence_ms"] = longest;
    state.counters["first_report_ms"] = first;
    delete w;
}

void BM_scatter3d_200000_copy_shown(benchmark::State& state) { copy3d(state, Tcopy::Shown); }
BENCHMARK(BM_scatter3d_200000_copy_shown)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_scatter3d_200000_copy_turned(benchmark::State& state) { copy3d(state, Tcopy::Turned); }
BENCHMARK(BM_scatter3d_200000_copy_turned)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_scatter3d_200000_drawn_at_once(benchmark::State& state) { copy3d(state, Tcopy::AtOnce); }
BENCHMARK(BM_scatter3d_200000_drawn_at_once)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    stelk::bench::WindowBenchApp app(argc, argv);
    TmainForm form;
    gForm = &form;
    return stelk::bench::runbenchmarks(argc, argv);
}
