// Map coordinate transformation: every selected row converted from one of
// eight coordinate formats to another through latitude and longitude in
// decimal degrees (numlib/geomap32.h), shown in a table. No datum shift is
// made; nothing is written into the sheet.
//
// Degrees and minutes: the sign belongs to the whole value. It is read from
// the first non-zero of degrees, minutes and seconds and written on the
// first non-zero of them, so that 0 deg 30' south is "-0 30" read and "0",
// "-30" written, and a value between -1 and 0 keeps its sign.
#pragma once

#include <QStringList>
#include <array>
#include <functional>

#include "forms/tabbedForm.h"

class QListWidget;

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

enum class CoordFormat : int { DecDeg = 0, DegMin, DegMinSec, UtmEd50, UtmWgs84, UtmNad27, UtmNad83, Rt90 };
inline constexpr int COORD_FORMAT_COUNT = 8;
extern const std::array<const char*, COORD_FORMAT_COUNT> coordFormatCaptions;
// Columns read (source) and written (target) by each format.
int coordcolumns(CoordFormat f);

// Whether the zone cell of a UTM row names a zone: its whole part 1 to 61
// (61 is the zone the forward rule gives at longitude 180), negative for the
// southern hemisphere.
bool utmzonecell(double cell);
// Why a row read as lat, lon cannot be converted, as the start of a message
// that the row's name ends, or an empty text: a zone cell that names no
// zone ("Invalid UTM zone in row "), a position that is not a number ("No
// position can be computed from row "), and for the degree formats a
// latitude beyond +-90 or a longitude beyond +-180 ("Latitude beyond +-90
// degrees in row ", "Longitude beyond +-180 degrees in row ").
QString coordrefusal(CoordFormat f, const double* cells, double lat, double lon);

// The latitude and longitude of a row (cells[0..columns-1]); false when a
// cell is missing or a UTM row's zone cell names no zone.
bool coordread(CoordFormat f, const double* cells, double& lat, double& lon);
// The cells of a latitude and longitude in the target format (numbers
// through fmt(value, precision, digits)); empty cells outside the RT90
// area. Minutes or seconds that fmt would write as 60 are carried into the
// next larger unit.
QStringList coordwrite(CoordFormat f, double lat, double lon,
                       const std::function<QString(double, int, int)>& fmt);
// The header cells of a target format (without the row-name column).
QStringList coordheaders(CoordFormat f);

// ---- Window half -------------------------------------------------------------------

class TcoordtransForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TcoordtransForm(QWidget* owner);

    QListWidget* fromListBox = nullptr;
    QListWidget* toListBox = nullptr;
    QPushButton* goButton = nullptr;
    QTableWidget* outGrid = nullptr;

    void execute();
    void goButtonClick();
};

}  // namespace stelk
