#include "plots/plot3dUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <algorithm>
#include <memory>
#include <utility>

#include "app/mainUnit.h"
#include "graph/grformat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/viewport3d.h"

namespace stelk {

namespace {

T3dpanelsetup plot3dsetup() {
    T3dpanelsetup s;
    s.types = {"Bubbles", "Bubbles+sticks", "Bars", "Colors"};
    s.linescaption = "Lines";
    s.colours = true;
    return s;
}

}  // namespace

Tplot3dForm::Tplot3dForm(QWidget* owner) : T3dviewForm(owner, "3D plot", QSize(659, 500), plot3dsetup()) {
    auto camera = [this] {
        setcamera();
        Viewport3D1->invalidate();
    };
    connect(panel->AziDial, &QDial::valueChanged, this, camera);
    connect(panel->eleTrack, &QSlider::valueChanged, this, camera);
    connect(panel->zoomTrack, &QSlider::valueChanged, this, camera);
    connect(panel->lightelTrack, &QSlider::valueChanged, this, [this] {
        placescatterlight(*Viewport3D1, panel->lightelevation());
        Viewport3D1->invalidate();
    });
    connect(panel->sizeTrack, &QSlider::valueChanged, this, [this] {
        scene.setsizes(panel->sizepercent(), type());
        Viewport3D1->invalidate();
    });
    connect(panel->typeComboBox, &QComboBox::currentIndexChanged, this, &Tplot3dForm::typeComboBoxChange);
    connect(panel->linesCheck, &QCheckBox::toggled, this, [this] {
        scene.setvisibility(type(), panel->linesCheck->isChecked());
        Viewport3D1->invalidate();
    });
    connect(panel->colorCombo, &QComboBox::currentIndexChanged, this, [this] {
        scene.setcolours(type(), panel->colorCombo->currentIndex());
        Viewport3D1->invalidate();
    });
}

Tscatter3dtype Tplot3dForm::type() const { return static_cast<Tscatter3dtype>(panel->type()); }

void Tplot3dForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    const int M = fresh->numrows, N = fresh->numcolumns;
    if ((M == 1 && N < 6) || (N % 3 != 0 && N != 4)) {
        showError("Need one or more rows, and either a multiple of 3 or exactly 4 columns");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    hasbubble = N == 4;
    // "Colors" maps the bubble values and needs them.
    if (auto* model = qobject_cast<QStandardItemModel*>(panel->typeComboBox->model()))
        model->item(3)->setEnabled(hasbubble);
    panel->colorCombo->setEnabled(hasbubble);
    if (!hasbubble && type() == Tscatter3dtype::Colors) {
        // "Colors" chosen in an earlier run cannot stay chosen now.
        const QSignalBlocker block(panel->typeComboBox);
        panel->typeComboBox->setCurrentIndex(static_cast<int>(Tscatter3dtype::Bubbles));
    }
    // The camera and the light are placed, and the window shown at its
    // size, before the plot: a scene built in the background is painted
    // there as the view will see it.
    setcamera();
    placescatterlight(*Viewport3D1, panel->lightelevation());
    show();
    plotpoints();
}

namespace {

// The points of the selection as the scene takes them. Touches no control:
// it runs where the scene is built.
Tscatter3dinput scatterinput(const Tmyarray& a, bool hasbubble, QChar mark) {
    const int M = a.numrows, N = a.numcolumns;
    auto present = [](double v) { return v != MISSING; };
    // The points of row i: its first column of each triple whose values are
    // all present (with bubbles, the row when its four are).
    auto points = [&](int i, auto&& take) {
        if (hasbubble) {
            if (present(a.arr[i][1]) && present(a.arr[i][2]) && present(a.arr[i][3]) && present(a.arr[i][4])) take(1);
            return;
        }
        for (int j = 1; j + 2 <= N; j += 3)
            if (present(a.arr[i][j]) && present(a.arr[i][j + 1]) && present(a.arr[i][j + 2])) take(j);
    };
    // Counted first, so that the arrays are made once at their size.
    std::size_t num = 0;
    for (int i = 1; i <= M; ++i) points(i, [&num](int) { ++num; });
    Tscatter3dinput in;
    in.x = TarrayD(num + 1), in.y = TarrayD(num + 1), in.z = TarrayD(num + 1);
    in.colours = TarrayCol(num + 1);
    if (hasbubble) in.w = TarrayD(num + 1);
    in.symbols.reserve(static_cast<qsizetype>(num));
    std::size_t k = 0;
    QString symbol;
    const std::string* last = nullptr;
    for (int i = 1; i <= M; ++i) {
        // Rows after rows of the same symbol share one text.
        const std::string& s = a.rowsymbols[static_cast<std::size_t>(i - 1)];
        if (!last || s != *last) symbol = QString::fromStdString(s);
        last = &s;
        points(i, [&](int j) {
            ++k;
            in.x[k] = a.arr[i][j], in.y[k] = a.arr[i][j + 1], in.z[k] = a.arr[i][j + 2];
            if (hasbubble) in.w[k] = a.arr[i][4];
            in.colours[k] = a.rowcolors[i];
            in.symbols << symbol;
        });
    }
    in.hasbubble = hasbubble;
    in.lines = true;
    for (int k = 0; k < 3 && k < N; ++k) in.titles[static_cast<std::size_t>(k)] = QString::fromStdString(a.colnames[k]);
    // The decimal mark of the interface thread, read where the plot began.
    in.ticklabel = [mark](double t, double, double) { return generalformat(t, 5, 0, mark); };
    return in;
}

// The display options of the panel, as a build applies them.
struct Tscatter3doptions {
    double sizepercent = 100;
    Tscatter3dtype type = Tscatter3dtype::Bubbles;
    int scheme = 0;
    bool lines = false;
    bool operator==(const Tscatter3doptions&) const = default;
};

void applyoptions(Tscatter3dscene& scene, const Tscatter3doptions& o) {
    scene.setsizes(o.sizepercent, o.type);
    scene.setcolours(o.type, o.scheme);
    scene.setvisibility(o.type, o.lines);
}

// A scene built apart from the view: its objects, what the display
// options need of them, and its first picture.
struct Tbuilt3d {
    Tscatter3dscene scene;
    Tscene3d objects;
    Tpicture3d picture;
};

}  // namespace

void Tplot3dForm::plotpoints() {
    const int plot = ++plotsbegun_;
    const auto options = [this] {
        return Tscatter3doptions{panel->sizepercent(), type(), panel->colorCombo->currentIndex(),
                                 panel->linesCheck->isChecked()};
    };
    const Tscatter3doptions chosen = options();
    auto built = std::make_shared<Tbuilt3d>();
    auto build = [built, data = arr, bubble = hasbubble, mark = decimalmark(),
                  chosen](const std::function<void(int)>& progress) {
        built->scene.build(built->objects, scatterinput(*data, bubble, mark), progress);
        applyoptions(built->scene, chosen);
    };
    // Adopted in one step, with the picture painted where it was built
    // (the view drops it when it has been turned or resized meanwhile);
    // the options changed while the scene was built are applied to it, and
    // the view then paints it anew.
    auto show = [this, built, chosen, options] {
        Viewport3D1->adopt(std::move(built->objects), std::move(built->picture));
        // The earlier scene's hold on its materials goes on the pool too.
        releaseinbackground(std::make_shared<Tscatter3dscene>(std::exchange(scene, std::move(built->scene))));
        scene.attach(*Viewport3D1);
        if (const Tscatter3doptions now = options(); !(now == chosen)) {
            applyoptions(scene, now);
            Viewport3D1->invalidate();
        }
    };
    const Tmyarray& a = *arr;
    const std::size_t points = static_cast<std::size_t>(std::max(a.numrows, 0)) *
                               static_cast<std::size_t>(hasbubble ? 1 : std::max(a.numcolumns / 3, 1));
    // A build still under way is of an earlier selection: it is asked to
    // stop, and the plot counter drops it should it end first.
    if (processing) stopButtonClick();
    if (points < backgroundfrom) {
        build({});
        show();
        return;
    }
    // Projecting hundreds of thousands of objects would hold the window at
    // the first paint: the picture is painted on the pool after the scene,
    // as the view sees it now.
    const Tsight3d sight = Viewport3D1->sight();
    startbackground(
        [build, built, sight](const BusyProgress& progress) {
            try {
                progress(0);
                // The scene takes about a third of the work, its picture
                // the rest (a negative share leaves the bar).
                build([&progress](int percent) { progress(percent < 0 ? percent : percent * 3 / 10); });
                built->picture = TViewport3D::paintahead(built->objects, sight, [&progress](int thousandths) {
                    progress(30 + thousandths * 7 / 100);
                    return true;
                });
                // A Stop clicked while the last objects were made is heard too.
                progress(100);
            } catch (...) {
                // The objects of a build given up go here, on the pool.
                *built = Tbuilt3d();
                throw;
            }
        },
        [this, plot, built, show] {
            if (plot == plotsbegun_)
                show();
            else  // its objects go on the pool, not with the last of these steps
                releaseinbackground(std::make_shared<Tbuilt3d>(std::move(*built)));
        });
}

void Tplot3dForm::setcamera() {
    placescattercamera(*Viewport3D1, panel->azimuth(), panel->elevation(), panel->zoom());
}

void Tplot3dForm::typeComboBoxChange() {
    scene.setsizes(panel->sizepercent(), type());
    scene.setcolours(type(), panel->colorCombo->currentIndex());
    scene.setvisibility(type(), panel->linesCheck->isChecked());
    Viewport3D1->invalidate();
}

}  // namespace stelk
