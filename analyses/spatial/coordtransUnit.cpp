#include "analyses/spatial/coordtransUnit.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <cmath>
#include <vector>

#include "app/mainUnit.h"
#include "numlib/geomap32.h"
#include "platform/dialogs.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

const std::array<const char*, COORD_FORMAT_COUNT> coordFormatCaptions = {
    "Decimal degrees (WGS84)", "Deg/decimal mins (WGS84)", "Deg/min/sec (WGS84)",     "UTM-ED50 (Intl 1924)",
    "UTM-WGS84 (WGS84)",       "UTM-NAD27 (Clarke 1866)",  "UTM-NAD83 (GRS80)",       "Sweden (RT90)"};

int coordcolumns(CoordFormat f) {
    static constexpr int columns[COORD_FORMAT_COUNT] = {2, 4, 6, 3, 3, 3, 3, 2};
    return columns[static_cast<int>(f)];
}

namespace {

// The value of degrees, minutes and seconds whose sign is that of the first
// non-zero part.
double signedangle(double d, double m, double s) {
    const double first = d != 0 ? d : m != 0 ? m : s;
    const double magnitude = std::fabs(d) + std::fabs(m) / 60 + std::fabs(s) / 3600;
    return first < 0 ? -magnitude : magnitude;
}

using Forward = void (*)(double&, double&, int&);
using Inverse = void (*)(double&, double&, int, bool);
constexpr Forward toutm[4] = {latlontoutm_ed50, latlontoutm_wgs84, latlontoutm_nad27, latlontoutm_nad83};
constexpr Inverse fromutm[4] = {utmtolatlon_ed50, utmtolatlon_wgs84, utmtolatlon_nad27, utmtolatlon_nad83};

}  // namespace

bool utmzonecell(double cell) {
    const double z = std::trunc(cell);
    return std::fabs(z) >= 1 && std::fabs(z) <= 61;
}

QString coordrefusal(CoordFormat f, const double* cells, double lat, double lon) {
    if (f >= CoordFormat::UtmEd50 && f <= CoordFormat::UtmNad83 && !utmzonecell(cells[2]))
        return "Invalid UTM zone in row ";
    if (!std::isfinite(lat) || !std::isfinite(lon)) return "No position can be computed from row ";
    // Grid sources give the positions of their own formulas, far from the
    // zone or not; typed degrees beyond the globe would become negative
    // northings and zone 0 without a word.
    if (f > CoordFormat::DegMinSec) return QString();
    if (std::fabs(lat) > 90) return QString::fromUtf8("Latitude beyond \u00b190 degrees in row ");
    if (std::fabs(lon) > 180) return QString::fromUtf8("Longitude beyond \u00b1180 degrees in row ");
    return QString();
}

bool coordread(CoordFormat f, const double* cells, double& lat, double& lon) {
    for (int k = 0; k < coordcolumns(f); ++k)
        if (cells[k] == MISSING) return false;
    switch (f) {
        case CoordFormat::DecDeg:
            lat = cells[0];
            lon = cells[1];
            return true;
        case CoordFormat::DegMin:
            lat = signedangle(cells[0], cells[1], 0);
            lon = signedangle(cells[2], cells[3], 0);
            return true;
        case CoordFormat::DegMinSec:
            lat = signedangle(cells[0], cells[1], cells[2]);
            lon = signedangle(cells[3], cells[4], cells[5]);
            return true;
        case CoordFormat::Rt90:
            lat = cells[0];
            lon = cells[1];
            rt90tolatlon(lat, lon);
            return true;
        default: {
            // Tested before the cast.
            if (!utmzonecell(cells[2])) return false;
            const int zone = static_cast<int>(std::trunc(cells[2]));
            lat = cells[0];
            lon = cells[1];
            fromutm[static_cast<int>(f) - 3](lat, lon, std::abs(zone), zone < 0);
            return true;
        }
    }
}

QStringList coordwrite(CoordFormat f, double lat, double lon, const std::function<QString(double, int, int)>& fmt) {
    // A part written as 60 (59.99999 minutes or seconds, rounded to the
    // digits shown) is carried into the next larger unit, so that 20.95
    // degrees reads 20 57 00, never 20 56 60.
    auto writes60 = [&fmt](double v, int precision) {
        QString t = fmt(v, precision, 2);
        t.replace(',', '.');
        return t.toDouble() >= 60;
    };
    // Degrees and minutes (and seconds) of |v|, the sign on the first of
    // them that is not zero.
    auto parts = [&](double v, bool seconds) {
        const double a = std::fabs(v);
        double deg = std::trunc(a), m = (a - deg) * 60, min = 0, sec = 0;
        if (!seconds) {
            if (writes60(m, 6)) {
                deg += 1;
                m = 0;
            }
        } else {
            min = std::trunc(m);
            sec = (m - min) * 60;
            if (writes60(sec, 4)) {
                min += 1;
                sec = 0;
            }
            if (min >= 60) {
                deg += 1;
                min = 0;
            }
        }
        std::vector<std::pair<double, QString>> p = {{deg, QString::number(deg, 'f', 0)}};
        if (!seconds) {
            p.emplace_back(m, fmt(m, 6, 2));
        } else {
            p.emplace_back(min, QString::number(min, 'f', 0));
            p.emplace_back(sec, fmt(sec, 4, 2));
        }
        QStringList out;
        bool signwritten = !(v < 0);
        for (auto& [value, text] : p) {
            if (!signwritten && value != 0) {
                text.prepend('-');
                signwritten = true;
            }
            out << text;
        }
        return out;
    };
    switch (f) {
        case CoordFormat::DecDeg: return {fmt(lat, 9, 2), fmt(lon, 9, 2)};
        case CoordFormat::DegMin: return parts(lat, false) + parts(lon, false);
        case CoordFormat::DegMinSec: return parts(lat, true) + parts(lon, true);
        case CoordFormat::Rt90: {
            double e = lat, n = lon;
            latlontort90(e, n);
            if (e == 0 && n == 0) return {QString(), QString()};
            return {fmt(e, 11, 2), fmt(n, 11, 2)};
        }
        default: {
            double e = lat, n = lon;
            int zone = 0;
            toutm[static_cast<int>(f) - 3](e, n, zone);
            return {fmt(e, 11, 2), fmt(n, 11, 2), QString::number(zone) + (lat >= 0 ? "N" : "S")};
        }
    }
}

QStringList coordheaders(CoordFormat f) {
    switch (f) {
        case CoordFormat::DecDeg: return {"Lat deg", "Lon deg"};
        case CoordFormat::DegMin: return {"Lat deg", "Lat min", "Lon deg", "Lon min"};
        case CoordFormat::DegMinSec: return {"Lat deg", "Lat min", "Lat sec", "Lon deg", "Lon min", "Lon sec"};
        case CoordFormat::Rt90: return {"Easting (m)", "Northing (m)"};
        default: return {"Easting (m)", "Northing (m)", "Zone"};
    }
}

// ---- Window half -------------------------------------------------------------------

TcoordtransForm::TcoordtransForm(QWidget* owner)
    : TtabbedForm(owner, "Map coordinate transformation", "coordtrans.html", QSize(474, 480)) {
    setObjectName("coordtransForm");
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Convert from"), 0, 0);
    top->addWidget(new QLabel("Convert to"), 0, 2);
    fromListBox = new QListWidget;
    fromListBox->setObjectName("fromListBox");
    toListBox = new QListWidget;
    toListBox->setObjectName("toListBox");
    for (const char* c : coordFormatCaptions) {
        fromListBox->addItem(c);
        toListBox->addItem(c);
    }
    top->addWidget(fromListBox, 1, 0);
    top->addWidget(new QLabel("--->"), 1, 1);
    top->addWidget(toListBox, 1, 2);
    goButton = new QPushButton("Convert");
    goButton->setObjectName("goButton");
    top->addWidget(goButton, 2, 1);
    contentLayout()->addLayout(top);
    outGrid = makeResultGrid("outGrid", this);
    outGrid->horizontalHeader()->setDefaultSectionSize(90);
    contentLayout()->addWidget(outGrid, 1);
    setsingleoutput(outGrid);
    connect(goButton, &QPushButton::clicked, this, &TcoordtransForm::goButtonClick);
}

void TcoordtransForm::execute() {
    TmyarrayP fresh = fetchselection(Tmagnitudes::Own);
    if (!fresh) return;
    if (fresh->numcolumns < 2) return refuse(fresh, "At least two columns required");
    adoptarray(std::move(fresh));
    fromListBox->setCurrentRow(0);
    toListBox->setCurrentRow(0);
    show();
}

void TcoordtransForm::goButtonClick() {
    if (!arr) return;
    if (fromListBox->currentRow() < 0 || toListBox->currentRow() < 0)
        return showError("Please select source and target formats");
    const auto from = static_cast<CoordFormat>(fromListBox->currentRow());
    const auto to = static_cast<CoordFormat>(toListBox->currentRow());
    if (coordcolumns(from) != arr->numcolumns)
        return showError("Incorrect number of input columns; expected " + QString::number(coordcolumns(from)));
    const int M = arr->numrows, cols = coordcolumns(to);
    // Every row is read and checked before the grid changes, so that a
    // refused row leaves the grid as it was.
    std::vector<double> lats(static_cast<std::size_t>(M) + 1), lons(lats.size());
    std::vector<char> known(lats.size(), 0);
    for (int r = 1; r <= M; ++r) {
        const double* cells = arr->arr[r].data() + 1;
        bool present = true;
        for (int k = 0; k < coordcolumns(from); ++k) present = present && cells[k] != MISSING;
        // A row with a missing cell stays empty.
        if (!present) continue;
        double lat = 0, lon = 0;
        coordread(from, cells, lat, lon);
        if (const QString why = coordrefusal(from, cells, lat, lon); !why.isEmpty())
            return showError(why + rowname(r));
        lats[static_cast<std::size_t>(r)] = lat;
        lons[static_cast<std::size_t>(r)] = lon;
        known[static_cast<std::size_t>(r)] = 1;
    }
    const auto fmt = [](double v, int precision, int digits) { return mainForm->myfloat(v, precision, digits); };
    outGrid->setUpdatesEnabled(false);
    setgridsize(outGrid, cols + 1, M + 1);
    const QStringList headers = coordheaders(to);
    for (int c = 0; c < cols; ++c) setgridcell(outGrid, c + 1, 0, headers[c]);
    for (int r = 1; r <= M; ++r) {
        setgridcell(outGrid, 0, r, rowname(r));
        const auto u = static_cast<std::size_t>(r);
        const QStringList cells = known[u] ? coordwrite(to, lats[u], lons[u], fmt) : QStringList();
        for (int c = 0; c < cols; ++c) setgridcell(outGrid, c + 1, r, c < cells.size() ? cells[c] : QString());
    }
    outGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
