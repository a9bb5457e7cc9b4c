// The map window: the selected rows (latitude and longitude in columns 1
// and 2) on our tile map (platform/mapview.h) as symbols, polygons, lines,
// pie charts, bubbles or a heat map, over OpenStreetMap or a topographic
// tile layer, or over the built-in outlines alone. Every object is built
// anew from the data at each redraw; the window computes nothing
// statistical and writes nothing back.
//
// Tile addresses: STELK_TILES_STREET and STELK_TILES_TOPO, when set,
// replace the addresses of the two layers ({z}/{x}/{y} templates); set to
// an empty text they leave the map to its outlines.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/selection.h"
#include "forms/tabbedForm.h"
#include "graph/grcontext.h"
#include "platform/mapobjects.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace stelk {

class TmapView;

// ---- Compute half ---------------------------------------------------------------

enum class FncMapMode : int { Points = 0, Polygons, Lines, Pies, Bubbles, Heatmap };

struct FncMapOptions {
    FncMapMode mode = FncMapMode::Points;  // the "Data columns" group
    bool labels = false;                    // "Labels"
    int size = 50;                          // "Size", 0 to 60
    int scheme = 0;                         // the legend's palette (0 "Blue-yellow" .. 3 "Grays")
    double zlevel = 2;                      // the zoom level last set or reported
    double leftlon = 0, botlat = 0;         // the view's south-west corner last reported
};

// x in the general format, 6 significant digits, 2 exponent digits, with a
// period (numbers inside SVG text).
QString ftostr(double x);
// A name made safe inside SVG text and attributes: &, <, > and " escaped.
QString svgescape(const QString& text);
// How far symbol and pie markers are placed below their rows, in degrees
// of latitude: 360 / 2^(zlevel + 1) / 256 * 50 (the map lifts their icons
// back by as much).
double markershift(double zlevel);

// The icons, as "data:image/svg+xml;utf8," addresses; with labels the row's
// name follows as a text element.
QString symbolicon(const QString& symbol, TColor colour, double s, bool labels, const QString& name);
QString labelicon(const QString& name, TColor colour, int x);
// values: the row's present values in column order, colours their palette
// colours; the slices of the pie of radius 12 scaled by 2s.
QString pieicon(const std::vector<double>& values, const std::vector<TColor>& colours, TColor rowcolour, double s,
                bool labels, const QString& name);
QString legendicon(const QStringList& names, const std::vector<TColor>& colours);

// Everything one redraw of the selection puts on the map.
MapObjects fncmapobjects(const Tmyarray& arr, const FncMapOptions& o);

// The tile addresses of the two layers, from the environment or the
// defaults.
QString streettiles();
QString topotiles();

// ---- Window half -------------------------------------------------------------------

class TfncmapsForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TfncmapsForm(QWidget* owner);

    TmapView* TMSFNCOpenLayers1 = nullptr;
    QPushButton* minusButton = nullptr;
    QPushButton* plusButton = nullptr;
    QSlider* TMSFNCTrackBar1 = nullptr;
    QRadioButton* openstreetRadio = nullptr;
    QRadioButton* topoRadio = nullptr;
    QRadioButton* pointsRadio = nullptr;
    QRadioButton* polygonRadio = nullptr;
    QRadioButton* lineRadio = nullptr;
    QRadioButton* pieRadio = nullptr;
    QRadioButton* bubbleRadio = nullptr;
    QRadioButton* heatmapRadio = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QSlider* bubbleComboTrackBar = nullptr;
    QComboBox* schemeCombo = nullptr;
    QPushButton* updateButton = nullptr;

    void execute();
    void replot();
    void copyButtonClick() override;

    bool havedata = false;
    double zlevel = 2;
    double leftlon = 0, botlat = 0;

private:
    FncMapOptions options() const;
    void settiles();
};

}  // namespace stelk
