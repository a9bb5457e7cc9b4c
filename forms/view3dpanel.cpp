#include "forms/view3dpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "graph/grcolors.h"
#include "graph/grcontext.h"
#include "graph/grexportdialog.h"
#include "graph/grformat.h"
#include "platform/progresswindow.h"
#include "platform/viewport3d.h"

namespace stelk {

namespace {

// v rounded to an int, held within the int range (0 for a value that is
// not a number): rounding a double beyond it to an integer type is
// undefined.
int roundedint(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
}

}  // namespace

Tfloatslider::Tfloatslider(double low, double high, double value, int factor, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), factor_(factor) {
    setRange(roundedint(low * factor), roundedint(high * factor));
    setfvalue(value);
}

void Tfloatslider::setfvalue(double v) { setValue(roundedint(v * factor_)); }

namespace {

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

QString wholetext(double v) { return QString::number(std::lround(v)); }

}  // namespace

T3dpanel::T3dpanel(const T3dpanelsetup& setup, QWidget* parent) : QWidget(parent) {
    setObjectName("Panel3d");
    setFixedWidth(160);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(4, 4, 4, 4);
    auto caption = [this](const char* text) { layout_->addWidget(new QLabel(QString::fromLatin1(text), this)); };
    // A caption, the slider and its value label in one row below it.
    auto slider = [&](const char* text, QSlider* s, QLabel*& label, const char* labelname,
                      std::function<QString(double)> show, std::function<double()> value) {
        caption(text);
        auto* row = new QHBoxLayout;
        row->addWidget(s, 1);
        label = named(new QLabel(this), labelname);
        label->setMinimumWidth(30);
        row->addWidget(label);
        layout_->addLayout(row);
        auto update = [label, show, value] { label->setText(show(value())); };
        connect(s, &QSlider::valueChanged, this, update);
        update();
    };

    caption("Azimuth:");
    AziDial = named(new QDial(this), "AziDial");
    AziDial->setRange(-180, 180);
    AziDial->setWrapping(true);
    AziDial->setNotchesVisible(true);
    AziDial->setValue(setup.azimuth);
    AziDial->setFixedSize(70, 70);
    auto* dialrow = new QHBoxLayout;
    dialrow->addWidget(AziDial);
    aziLabel = named(new QLabel(this), "aziLabel");
    dialrow->addWidget(aziLabel);
    layout_->addLayout(dialrow);
    connect(AziDial, &QDial::valueChanged, this, [this] { aziLabel->setText(QString::number(AziDial->value())); });
    aziLabel->setText(QString::number(AziDial->value()));

    eleTrack = named(new QSlider(Qt::Horizontal, this), "eleTrack");
    eleTrack->setRange(setup.elevationlow, setup.elevationhigh);
    eleTrack->setValue(setup.elevation);
    slider("Elevation:", eleTrack, eLabel, "eLabel", wholetext, [this] { return elevation(); });

    if (setup.zoom) {
        zoomTrack = named(new Tfloatslider(1, 10, 7, 10, this), "zoomTrack");
        auto text = setup.zoomtext ? setup.zoomtext : [](double v) { return generalformat(v, 3); };
        slider("Zoom:", zoomTrack, zoomLabel, "zoomLabel", text, [this] { return zoom(); });
    }
    if (setup.exaggeration) {
        exaTrack = named(new Tfloatslider(0.1, 4, 1, 100, this), "exaTrack");
        slider("Vertical exaggeration:", exaTrack, exaLabel, "exaLabel", [](double v) { return generalformat(v, 3); },
               [this] { return exaggeration(); });
    }
    if (setup.style) {
        caption("Style");
        ComboBox1 = named(new QComboBox(this), "ComboBox1");
        ComboBox1->addItems({"Colored", "Lighted", "Colored+lighted"});
        ComboBox1->setCurrentIndex(2);
        layout_->addWidget(ComboBox1);
    }
    lightelTrack = named(new QSlider(Qt::Horizontal, this), "lightelTrack");
    lightelTrack->setRange(setup.lightlow, setup.lighthigh);
    lightelTrack->setValue(setup.light);
    slider("Light elevation:", lightelTrack, lightelLabel, "lightelLabel", wholetext,
           [this] { return lightelevation(); });

    if (setup.size) {
        sizeTrack = named(new QSlider(Qt::Horizontal, this), "sizeTrack");
        sizeTrack->setRange(10, 500);
        sizeTrack->setValue(100);
        slider("Bubble/bar size (%):", sizeTrack, sizeLabel, "sizeLabel", wholetext, [this] { return sizepercent(); });
    }
    if (!setup.types.isEmpty()) {
        typeComboBox = named(new QComboBox(this), "typeComboBox");
        typeComboBox->addItems(setup.types);
        typeComboBox->setCurrentIndex(0);
        layout_->addWidget(typeComboBox);
    }
    if (!setup.linescaption.isEmpty()) {
        linesCheck = named(new QCheckBox(setup.linescaption, this), "linesCheck");
        layout_->addWidget(linesCheck);
    }
    if (setup.colours || setup.colourmap) {
        if (setup.colourmap) caption("Color map");
        colorCombo = named(new QComboBox(this), "colorCombo");
        for (const char* name : gradientnames) colorCombo->addItem(QString::fromLatin1(name));
        colorCombo->setCurrentIndex(0);
        layout_->addWidget(colorCombo);
    }
    if (setup.colourmap) {
        invertCheck = named(new QCheckBox("Invert", this), "invertCheck");
        layout_->addWidget(invertCheck);
    }
    layout_->addStretch();
    savejpgButton = named(new QPushButton("Save JPG image", this), "savejpgButton");
    layout_->addWidget(savejpgButton);
}

double T3dpanel::azimuth() const { return AziDial->value(); }
double T3dpanel::elevation() const { return eleTrack->value(); }
double T3dpanel::zoom() const { return zoomTrack ? zoomTrack->fvalue() : 7; }
double T3dpanel::lightelevation() const { return lightelTrack->value(); }
double T3dpanel::sizepercent() const { return sizeTrack ? sizeTrack->value() : 100; }
double T3dpanel::exaggeration() const { return exaTrack ? exaTrack->fvalue() : 1; }
int T3dpanel::type() const { return typeComboBox ? typeComboBox->currentIndex() : 0; }

std::uint32_t gradientcolour(double value, double lo, double hi, int scheme) {
    grcontext g;
    g.colorscheme = scheme;
    g.colorscalemin = lo;
    g.colorscalemax = hi;
    g.invertgradient = false;
    return gradientcolor(g, value);
}

void savejpgimage(TViewport3D& view) {
    const QString name = askexportfilename(QStringLiteral("Save JPG image"), QStringLiteral("jpg"));
    if (name.isEmpty()) return;
    // A view of many objects may take seconds to paint: Stop leaves the
    // file as it was.
    QImage picture;
    if (runwithprogress(view.window(), "Saving " + QFileInfo(name).fileName(), [&] { picture = view.picture(); }))
        savegraphbitmap(picture, name);
}

}  // namespace stelk
