// The side panel of the 3D views (the 3D plot windows and the PCA window's
// "3D scatter" tab): camera azimuth, elevation and zoom, light elevation,
// shape size, display type, colours, exaggeration and surface style, and
// "Save JPG image". Each view asks for the controls it has, with its own
// ranges and defaults; the controls it does not ask for stay null. The
// panel keeps the value labels beside the sliders; the view connects the
// controls' change signals to its own handlers.
#pragma once

#include <QSlider>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QDial;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stelk {

class TViewport3D;

// A slider over a range of decimal values: `factor` steps per unit.
class Tfloatslider : public QSlider {
    Q_OBJECT
public:
    Tfloatslider(double low, double high, double value, int factor, QWidget* parent = nullptr);
    double fvalue() const { return value() / double(factor_); }
    void setfvalue(double v);

private:
    int factor_;
};

// Which controls a view has, with their ranges and defaults.
struct T3dpanelsetup {
    int azimuth = -90;
    int elevationlow = -20, elevationhigh = 89, elevation = 20;
    bool zoom = true;  // 1..10, default 7
    int lightlow = 0, lighthigh = 180, light = 120;
    bool size = true;  // "Bubble/bar size (%):" 10..500, default 100
    QStringList types;              // typeComboBox, first item selected
    QString linescaption;           // linesCheck ("Lines", "Biplot"); none when empty
    bool colours = false;           // colorCombo of the six gradients (the 3D scatter plot)
    bool exaggeration = false;      // "Vertical exaggeration:" 0.1..4, default 1
    bool style = false;             // ComboBox1 "Style", "Colored+lighted" selected
    bool colourmap = false;         // colorCombo under "Color map" and invertCheck
    // zoomLabel's text of a zoom value.
    std::function<QString(double)> zoomtext;
};

class T3dpanel : public QWidget {
    Q_OBJECT
public:
    T3dpanel(const T3dpanelsetup& setup, QWidget* parent = nullptr);

    QDial* AziDial = nullptr;
    QLabel* aziLabel = nullptr;
    QSlider* eleTrack = nullptr;
    QLabel* eLabel = nullptr;
    Tfloatslider* zoomTrack = nullptr;
    QLabel* zoomLabel = nullptr;
    Tfloatslider* exaTrack = nullptr;
    QLabel* exaLabel = nullptr;
    QComboBox* ComboBox1 = nullptr;  // style
    QSlider* lightelTrack = nullptr;
    QLabel* lightelLabel = nullptr;
    QSlider* sizeTrack = nullptr;
    QLabel* sizeLabel = nullptr;
    QComboBox* typeComboBox = nullptr;
    QCheckBox* linesCheck = nullptr;
    QComboBox* colorCombo = nullptr;
    QCheckBox* invertCheck = nullptr;
    QPushButton* savejpgButton = nullptr;

    double azimuth() const;
    double elevation() const;
    double zoom() const;
    double lightelevation() const;
    double sizepercent() const;
    double exaggeration() const;
    int type() const;

private:
    QVBoxLayout* layout_;
};

// The colour of a value on gradient `scheme` (0 "Cold-hot" .. 5
// "Blue-yellow") between lo and hi (the middle when they are equal), never
// inverted: white for the missing value, black for an unknown scheme.
std::uint32_t gradientcolour(double value, double lo, double hi, int scheme);

// "Save JPG image": asks for the file ("Save JPG image", extension ".jpg")
// and saves the view's picture (TViewport3D::picture) in the format its
// extension names; a file that cannot be written is reported.
void savejpgimage(TViewport3D& view);

}  // namespace stelk
