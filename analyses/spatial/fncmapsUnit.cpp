#include "analyses/spatial/fncmapsUnit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <map>
#include <utility>

#include "app/output.h"
#include "graph/grcolors.h"
#include "graph/grfiles.h"
#include "platform/mapview.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

constexpr double pi = 3.14159265358979323846;
const QString svgprefix = "data:image/svg+xml;utf8,";
const QString svgns = "http://www.w3.org/2000/svg";

struct Symbol {
    const char* name;
    const char* path;
    double stroke;  // 0: filled
};
// The row symbols as paths in a 10-unit square about the origin.
constexpr Symbol symbols[] = {
    {"Dot", "M -5 0 A 5 5 0 0 1 5 0 A 5 5 0 0 1 -5 0 Z", 0},
    {"Square", "M -4 -4 H 4 V 4 H -4 Z", 2.5},
    {"Fill square", "M -4 -4 H 4 V 4 H -4 Z", 0},
    {"Plus", "M -5 0 H 5 M 0 -5 V 5", 2.5},
    {"Diamond", "M -5 0 L 0 5 L 5 0 L 0 -5 Z", 2},
    {"X", "M -5 5 L 5 -5 M 5 5 L -5 -5", 2.5},
    {"O", "M -5 0 A 5 5 0 0 1 5 0 A 5 5 0 0 1 -5 0 Z", 2.5},
    {"Star", "M -5 0 H 5 M 0 -5 V 5 M -4 4 L 4 -4 M 4 4 L -4 -4", 2},
    {"Triangle", "M -5 5 H 5 L 0 -5 Z", 2.5},
    {"Dash", "M -5 -2 H 5 V 2 H -5 Z", 0},
    {"Bar", "M -2 -5 H 2 V 5 H -2 Z", 0},
    {"Oval", "M -2 0 A 2 5 0 0 1 2 0 A 2 5 0 0 1 -2 0 Z", 2.5},
    {"Fill triang", "M -5 5 H 5 L 0 -5 Z", 0},
    {"Inv. triang", "M -5 -5 H 5 L 0 5 Z", 2.5},
    {"Fill inv. tri", "M -5 -5 H 5 L 0 5 Z", 0},
    {"Fill diamond", "M -5 0 L 0 5 L 5 0 L 0 -5 Z", 0},
};

QString attr(const char* name, const QString& value) { return QString(" %1=\"%2\"").arg(name, value); }

QString svgopen(const QString& width, const QString& height, const QString& viewbox) {
    return "<svg" + attr("width", width) + attr("height", height) + attr("viewBox", viewbox) + attr("version", "1.1") +
           attr("xmlns", svgns) + ">";
}

QString textelement(const QString& x, const QString& y, const QString& fill, const QString& text) {
    return "<text" + attr("x", x) + attr("y", y) + attr("font-family", "sans-serif") + attr("font-size", "12") +
           attr("fill", fill) + ">" + svgescape(text) + " </text>";
}

bool present(double v) { return v != MISSING; }

}  // namespace

QString ftostr(double x) { return myfloat(x, 6, 2, 1).replace(',', '.'); }

QString svgescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

double markershift(double zlevel) { return 360 / std::pow(2.0, zlevel + 1) / 256 * 50; }

QString symbolicon(const QString& symbol, TColor colour, double s, bool labels, const QString& name) {
    QString svg = svgopen("100px", "100px", "-50 -50 100 100");
    for (const Symbol& sym : symbols) {
        if (symbol != sym.name) continue;
        svg += "<path" + attr("d", sym.path);
        if (sym.stroke == 0)
            svg += attr("stroke", "none") + attr("fill", svgrgb(colour));
        else
            svg += attr("stroke", svgrgb(colour)) + attr("fill", "none") + attr("stroke-width", QString::number(sym.stroke));
        svg += attr("transform", "scale(" + ftostr(s) + ")") + " />";
        break;
    }
    if (labels) svg += textelement("8", "5", svgrgb(colour), name);
    return svgprefix + svg + "</svg>";
}

QString labelicon(const QString& name, TColor colour, int x) {
    return svgprefix + svgopen("200px", "30px", "-100 0 200 30") +
           textelement(QString::number(x), "25", svgrgb(colour), name) + "</svg>";
}

QString pieicon(const std::vector<double>& values, const std::vector<TColor>& colours, TColor rowcolour, double s,
                bool labels, const QString& name) {
    double sum = 0;
    for (double v : values) sum += v;
    QString svg = svgopen("100px", "100px", "-50 -50 100 100");
    double a = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double b = a + 2 * pi * values[k] / sum;
        const QString d = "M 0 0 L " + ftostr(12 * std::cos(b)) + " " + ftostr(12 * std::sin(b)) + " A 12 12 0 " +
                          (values[k] / sum > 0.5 ? "1" : "0") + " 0 " + ftostr(12 * std::cos(a)) + " " +
                          ftostr(12 * std::sin(a)) + " L 0 0";
        svg += "<path" + attr("d", d) + attr("stroke", svgrgb(rowcolour)) + attr("fill", svgrgb(colours[k])) +
               attr("stroke-width", "0.5") + attr("transform", "scale(" + ftostr(2 * s) + ")") + " />";
        a = b;
    }
    if (labels) svg += textelement("15", "10", svgrgb(rowcolour), name);
    return svgprefix + svg + "</svg>";
}

QString legendicon(const QStringList& names, const std::vector<TColor>& colours) {
    const int n = static_cast<int>(names.size()) + 2;  // the selection's columns
    const QString h = QString::number(14 * n - 18);
    QString svg = svgopen("240px", h + "px", "0 0 240 " + h);
    svg += "<path" + attr("d", "M 0 0 H 240 V " + h + " H 0 Z") + attr("fill", "white") + attr("stroke", "black") + " />";
    for (int i = 1; i <= n - 2; ++i) {
        svg += "<rect" + attr("x", "128") + attr("y", QString::number(14 * i - 9)) + attr("width", "8") +
               attr("height", "8") + attr("fill", svgrgb(colours[static_cast<std::size_t>(i - 1)])) + " />";
        svg += textelement("142", QString::number(14 * i), "black", names[i - 1]);
    }
    return svgprefix + svg + "</svg>";
}

MapObjects fncmapobjects(const Tmyarray& arr, const FncMapOptions& o) {
    MapObjects out;
    const double s = std::pow(10.0, (o.size - 50) / 50.0);
    const double d = markershift(o.zlevel);
    const int cols = arr.numcolumns;
    auto name = [&arr](int i) {
        return static_cast<std::size_t>(i - 1) < arr.rownames.size()
                   ? QString::fromStdString(arr.rownames[static_cast<std::size_t>(i - 1)])
                   : QString();
    };
    // A latitude beyond the poles is no place on the earth: drawn at the
    // map's edge, rows of other numbers (depths, counts) would pile up
    // there as a streak of marks along the top or the foot.
    auto placed = [&arr](int i) {
        return present(arr.arr[i][1]) && present(arr.arr[i][2]) && std::fabs(arr.arr[i][1]) <= 90;
    };
    auto labelmarker = [&](int i, int x) {
        MapMarker m;
        m.at = {arr.arr[i][1], arr.arr[i][2]};
        m.title = name(i);
        m.icon = labelicon(name(i), arr.rowcolors[i], x);
        out.markers.push_back(m);
    };

    // Without labels an icon depends on the symbol and colour alone: rows
    // that look alike share one text, so that a selection of a few hundred
    // thousand rows makes and keeps a handful of icons, and the map renders
    // each once.
    std::map<std::pair<QString, TColor>, QString> icons;
    auto sharedicon = [&](const QString& symbol, TColor colour) {
        auto [it, fresh] = icons.try_emplace({symbol, colour});
        if (fresh) it->second = symbolicon(symbol, colour, s, false, QString());
        return it->second;
    };

    switch (o.mode) {
        case FncMapMode::Points:
            out.markers.reserve(static_cast<std::size_t>(std::max(arr.numrows, 0)));
            for (int i = 1; i <= arr.numrows; ++i) {
                if (!placed(i)) continue;
                MapMarker m;
                m.at = {arr.arr[i][1] - d, arr.arr[i][2]};
                m.lift = d;
                m.title = name(i);
                const QString symbol = static_cast<std::size_t>(i - 1) < arr.rowsymbols.size()
                                           ? QString::fromStdString(arr.rowsymbols[static_cast<std::size_t>(i - 1)])
                                           : QString();
                m.icon = o.labels ? symbolicon(symbol, arr.rowcolors[i], s, true, name(i))
                                  : sharedicon(symbol, arr.rowcolors[i]);
                out.markers.push_back(std::move(m));
            }
            break;
        case FncMapMode::Bubbles:
            if (cols <= 2) break;
            for (int i = 1; i <= arr.numrows; ++i) {
                if (!placed(i)) continue;
                MapCircle c;
                c.center = {arr.arr[i][1], arr.arr[i][2]};
                const double v = arr.arr[i][3];
                c.radius = (present(v) ? std::trunc(v * 1000) : 1) * s;
                c.fillOpacity = 0.5;
                c.fillColor = c.strokeColor = arr.rowcolors[i];
                c.strokeWidth = 2;
                c.name = name(i);
                out.circles.push_back(c);
                if (o.labels) labelmarker(i, 10);
            }
            break;
        case FncMapMode::Polygons:
        case FncMapMode::Lines: {
            const bool polygon = o.mode == FncMapMode::Polygons;
            for (int j = 1; j <= std::max(arr.numgroups1, 1); ++j) {
                std::vector<int> rows;
                for (int i = 1; i <= arr.numrows; ++i)
                    if (placed(i) && (arr.numgroups1 < 1 || arr.group1nums[i] == j)) rows.push_back(i);
                if (rows.size() < 3) continue;
                const int first = rows.front();
                MapShape shape;
                shape.strokeColor = arr.rowcolors[first];
                shape.strokeWidth = 2;
                if (cols != 2) {
                    // A width that is missing or not a sensible line width
                    // gives the default 2.
                    const double w = cols >= 3 ? std::trunc(arr.arr[first][3]) : MISSING;
                    if (present(w) && w >= 1 && w <= 100) shape.strokeWidth = w;
                }
                for (int i : rows) {
                    shape.coordinates.push_back({arr.arr[i][1], arr.arr[i][2]});
                    if (o.labels) labelmarker(i, 5);
                }
                if (polygon) {
                    shape.fillColor = arr.rowcolors[first];
                    shape.fillOpacity = 0.5;
                    out.polygons.push_back(shape);
                } else {
                    out.polylines.push_back(shape);
                }
            }
            break;
        }
        case FncMapMode::Pies: {
            if (cols <= 2) break;
            const std::vector<TColor> palette = getpalette(cols - 2, o.scheme);
            for (int i = 1; i <= arr.numrows; ++i) {
                if (!placed(i)) continue;
                std::vector<double> values;
                std::vector<TColor> colours;
                double sum = 0;
                for (int k = 3; k <= cols; ++k)
                    if (present(arr.arr[i][k])) {
                        values.push_back(arr.arr[i][k]);
                        colours.push_back(palette[static_cast<std::size_t>(k - 3)]);
                        sum += arr.arr[i][k];
                    }
                // A pie of nothing has no slices to divide.
                if (sum == 0) continue;
                MapMarker m;
                m.at = {arr.arr[i][1] - d, arr.arr[i][2]};
                m.lift = d;
                m.title = name(i);
                m.icon = pieicon(values, colours, arr.rowcolors[i], s, o.labels, name(i));
                out.markers.push_back(m);
            }
            QStringList names;
            for (int k = 3; k <= cols; ++k)
                names << (static_cast<std::size_t>(k - 1) < arr.colnames.size()
                              ? QString::fromStdString(arr.colnames[static_cast<std::size_t>(k - 1)])
                              : QString());
            MapMarker legend;
            legend.at = {o.botlat, o.leftlon};
            legend.title = "legend";
            legend.icon = legendicon(names, palette);
            legend.anchor = MapAnchor::BottomLeft;
            out.markers.push_back(legend);
            break;
        }
        case FncMapMode::Heatmap: {
            std::vector<MapHeatPoint> heat;
            for (int i = 1; i <= arr.numrows; ++i) {
                if (!placed(i)) continue;
                const double w = cols == 3 && present(arr.arr[i][3]) ? arr.arr[i][3] : 1.0;
                heat.push_back({{arr.arr[i][1], arr.arr[i][2]}, w});
            }
            out.heatmaps.push_back(std::move(heat));
            break;
        }
    }
    return out;
}

namespace {

QString tileaddress(const char* variable, const char* fallback) {
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable).trimmed() : QString(fallback);
}

}  // namespace

QString streettiles() { return tileaddress("STELK_TILES_STREET", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"); }
QString topotiles() { return tileaddress("STELK_TILES_TOPO", "https://a.tile.opentopomap.org/{z}/{x}/{y}.png"); }

// ---- Window half -------------------------------------------------------------------

namespace {

QRadioButton* radio(QVBoxLayout* box, const QString& caption, const char* name) {
    auto* b = new QRadioButton(caption);
    b->setObjectName(name);
    box->addWidget(b);
    return b;
}

QSlider* slider(const char* name, int lo, int hi, int value) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

}  // namespace

TfncmapsForm::TfncmapsForm(QWidget* owner) : TtabbedForm(owner, "Open Street Map", "openstreetmap.html", QSize(829, 627)) {
    setObjectName("fncmapsForm");
    printButton->hide();
    auto* row = new QHBoxLayout;
    TMSFNCOpenLayers1 = new TmapView;
    TMSFNCOpenLayers1->setObjectName("TMSFNCOpenLayers1");
    TMSFNCOpenLayers1->setcenter(40.689247, -74.044502);
    TMSFNCOpenLayers1->setzoom(2);
    row->addWidget(TMSFNCOpenLayers1, 1);
    auto* panel = new QVBoxLayout;
    row->addLayout(panel);
    contentLayout()->addLayout(row, 1);
    setsingleoutput(TMSFNCOpenLayers1);

    auto* zoomrow = new QHBoxLayout;
    zoomrow->addWidget(new QLabel("Zoom"));
    minusButton = new QPushButton("-");
    minusButton->setObjectName("minusButton");
    plusButton = new QPushButton("+");
    plusButton->setObjectName("plusButton");
    zoomrow->addWidget(minusButton);
    zoomrow->addWidget(plusButton);
    panel->addLayout(zoomrow);
    TMSFNCTrackBar1 = slider("TMSFNCTrackBar1", TmapView::minzoom, TmapView::maxzoom, 2);
    panel->addWidget(TMSFNCTrackBar1);

    auto* maptype = new QGroupBox("Map type");
    auto* maptypeBox = new QVBoxLayout(maptype);
    openstreetRadio = radio(maptypeBox, "Open street map", "openstreetRadio");
    topoRadio = radio(maptypeBox, "Open topomap", "topoRadio");
    openstreetRadio->setChecked(true);
    panel->addWidget(maptype);

    auto* columnsGroup = new QGroupBox("Data columns");
    auto* columnsBox = new QVBoxLayout(columnsGroup);
    pointsRadio = radio(columnsBox, "Points/symbols", "pointsRadio");
    polygonRadio = radio(columnsBox, "Polygons", "polygonRadio");
    lineRadio = radio(columnsBox, "Lines", "lineRadio");
    pieRadio = radio(columnsBox, "Pies", "pieRadio");
    bubbleRadio = radio(columnsBox, "Bubbles", "bubbleRadio");
    heatmapRadio = radio(columnsBox, "Heatmap", "heatmapRadio");
    pointsRadio->setChecked(true);
    panel->addWidget(columnsGroup);

    labelsCheck = new QCheckBox("Labels");
    labelsCheck->setObjectName("labelsCheck");
    panel->addWidget(labelsCheck);
    panel->addWidget(new QLabel("Size"));
    bubbleComboTrackBar = slider("bubbleComboTrackBar", 0, 60, 50);
    panel->addWidget(bubbleComboTrackBar);

    auto* legend = new QGroupBox("Legend");
    auto* legendBox = new QVBoxLayout(legend);
    schemeCombo = new QComboBox;
    schemeCombo->setObjectName("schemeCombo");
    for (const char* name : palettenames) schemeCombo->addItem(name);
    legendBox->addWidget(schemeCombo);
    updateButton = new QPushButton("Move to low left");
    updateButton->setObjectName("updateButton");
    legendBox->addWidget(updateButton);
    panel->addWidget(legend);
    auto* terms = new QLabel("Map data and tiles have their own terms of use: see Help.");
    terms->setWordWrap(true);
    panel->addWidget(terms);
    panel->addStretch();

    settiles();
    connect(minusButton, &QPushButton::clicked, this, [this] { TMSFNCTrackBar1->setValue(TMSFNCTrackBar1->value() - 1); });
    connect(plusButton, &QPushButton::clicked, this, [this] { TMSFNCTrackBar1->setValue(TMSFNCTrackBar1->value() + 1); });
    connect(TMSFNCTrackBar1, &QSlider::valueChanged, this, [this](int level) {
        TMSFNCOpenLayers1->setzoom(level);
        zlevel = level;
        replot();
    });
    connect(openstreetRadio, &QRadioButton::toggled, this, [this] { settiles(); });
    for (QRadioButton* b : {pointsRadio, polygonRadio, lineRadio, pieRadio, bubbleRadio, heatmapRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) replot();
        });
    connect(labelsCheck, &QCheckBox::toggled, this, &TfncmapsForm::replot);
    connect(bubbleComboTrackBar, &QSlider::valueChanged, this, &TfncmapsForm::replot);
    connect(schemeCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (pieRadio->isChecked()) replot();
    });
    connect(updateButton, &QPushButton::clicked, this, [this] {
        TMSFNCOpenLayers1->getbounds();
        replot();
    });
    connect(TMSFNCOpenLayers1, &TmapView::boundsReported, this, [this](double swlat, double swlon, double, double) {
        botlat = swlat;
        leftlon = swlon;
    });
    connect(TMSFNCOpenLayers1, &TmapView::zoomReported, this, [this](int level) { zlevel = level; });
    connect(TMSFNCOpenLayers1, &TmapView::screenshotReady, this, [](const QImage& image) {
        if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(image);
    });
}

void TfncmapsForm::settiles() {
    TMSFNCOpenLayers1->beginupdate();
    if (openstreetRadio->isChecked())
        TMSFNCOpenLayers1->settileserver(streettiles(), QString::fromUtf8("\u00a9 OpenStreetMap contributors"));
    else
        TMSFNCOpenLayers1->settileserver(
            topotiles(), QString::fromUtf8("Map data \u00a9 OpenStreetMap contributors, SRTM | style \u00a9 OpenTopoMap "
                                           "(CC-BY-SA)"));
    TMSFNCOpenLayers1->endupdate();
}

void TfncmapsForm::execute() {
    show();
    {
        const QSignalBlocker block(TMSFNCTrackBar1);
        TMSFNCTrackBar1->setValue(2);
    }
    TMSFNCOpenLayers1->setzoom(2);
    zlevel = 2;
    havedata = false;
    // Without data the map still opens, after getarray's own message.
    if (TmyarrayP fresh = fetchselection()) {
        havedata = fresh->numcolumns > 1;
        adoptarray(std::move(fresh));
    }
    replot();
}

FncMapOptions TfncmapsForm::options() const {
    FncMapOptions o;
    o.mode = polygonRadio->isChecked()   ? FncMapMode::Polygons
             : lineRadio->isChecked()    ? FncMapMode::Lines
             : pieRadio->isChecked()     ? FncMapMode::Pies
             : bubbleRadio->isChecked()  ? FncMapMode::Bubbles
             : heatmapRadio->isChecked() ? FncMapMode::Heatmap
                                         : FncMapMode::Points;
    o.labels = labelsCheck->isChecked();
    o.size = bubbleComboTrackBar->value();
    o.scheme = schemeCombo->currentIndex();
    o.zlevel = zlevel;
    o.leftlon = leftlon;
    o.botlat = botlat;
    return o;
}

void TfncmapsForm::replot() {
    TmapView* map = TMSFNCOpenLayers1;
    map->getbounds();
    map->beginupdate();
    map->clearall();
    if (havedata && arr) map->setobjects(fncmapobjects(*arr, options()));
    map->endupdate();
}

void TfncmapsForm::copyButtonClick() { TMSFNCOpenLayers1->capturescreenshot(); }

}  // namespace stelk
