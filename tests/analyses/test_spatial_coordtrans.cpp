// Map coordinate transformation: reading and writing each format, the sign
// of degree-minute values, missing cells and the RT90 area, UTM against
// PROJ through the window, and its messages.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include "analyses/spatial/coordtransUnit.h"
#include "spatialfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

QString plain(double v, int precision, int) { return QString::number(v, 'g', precision); }

}  // namespace

TEST(CoordinateFormats, DegreesMinutesAndSecondsCarryTheSignOfTheWholeValue) {
    struct Case {
        double value;
        QStringList dm, dms;
    };
    const Case cases[] = {
        {60.5, {"60", "30"}, {"60", "30", "0"}},
        {-33.25, {"-33", "15"}, {"-33", "15", "0"}},
        {-0.5, {"0", "-30"}, {"0", "-30", "0"}},
        {-0.0025, {"0", "-0.15"}, {"0", "0", "-9"}},
        {12.0125, {"12", "0.75"}, {"12", "0", "45"}},
        // 20.95 is 20 56 59.99999999999773 in binary: the 60 seconds that
        // four digits make of it are carried into the minutes, and 60
        // minutes into the degrees.
        {20.95, {"20", "57"}, {"20", "57", "0"}},
        {-20.95, {"-20", "57"}, {"-20", "57", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const QStringList dm = coordwrite(CoordFormat::DegMin, c.value, 0, plain);
        EXPECT_EQ(dm.mid(0, 2), c.dm);
        const QStringList dms = coordwrite(CoordFormat::DegMinSec, c.value, 0, plain);
        EXPECT_EQ(dms.mid(0, 3), c.dms);
        // Read back the same way.
        double lat = 0, lon = 0;
        const double dmcells[4] = {dm[0].toDouble(), dm[1].toDouble(), 1, 0};
        ASSERT_TRUE(coordread(CoordFormat::DegMin, dmcells, lat, lon));
        EXPECT_NEAR(lat, c.value, 1e-12);
        const double dmscells[6] = {dms[0].toDouble(), dms[1].toDouble(), dms[2].toDouble(), 0, 0, 0};
        ASSERT_TRUE(coordread(CoordFormat::DegMinSec, dmscells, lat, lon));
        EXPECT_NEAR(lat, c.value, 1e-12);
    }
    // Values a hair below a whole degree carry all the way.
    EXPECT_EQ(coordwrite(CoordFormat::DegMin, 7.999999999, 0, plain).mid(0, 2), (QStringList{"8", "0"}));
    EXPECT_EQ(coordwrite(CoordFormat::DegMinSec, 7.999999999, 0, plain).mid(0, 3), (QStringList{"8", "0", "0"}));
    EXPECT_EQ(coordwrite(CoordFormat::DegMinSec, -0.9999999999, 0, plain).mid(0, 3), (QStringList{"-1", "0", "0"}));
    double lat = 0, lon = 0;
    const double missing[2] = {MISSING, 3};
    EXPECT_FALSE(coordread(CoordFormat::DecDeg, missing, lat, lon));
    // Outside the RT90 area the cells stay empty.
    EXPECT_EQ(coordwrite(CoordFormat::Rt90, 50, 15, plain), (QStringList{"", ""}));
}

using CoordtransWindow = SpatialWindowTest;

TEST_F(CoordtransWindow, ConvertsRowsBetweenFormats) {
    // pyproj: "+proj=longlat +ellps=WGS84" to "+proj=utm +zone=32 +ellps=WGS84"
    // at (60 N, 10 E): 555776.2667516097, 6651832.735433666; zone 34 south
    // at (33.9 S, 18.4 E): 259583.22166043136, 6245888.045440769.
    fill({{60, 10}, {-33.9, 18.4}, {MISSING, 5}, {57.7, 11.97}});
    QPointer<TcoordtransForm> w = open<TcoordtransForm>();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Map coordinate transformation");
    EXPECT_EQ(w->fromListBox->currentItem()->text(), "Decimal degrees (WGS84)");
    w->toListBox->setCurrentRow(4);
    w->goButton->click();
    EXPECT_TRUE(dialogs().requests.empty());
    ASSERT_EQ(w->outGrid->rowCount(), 5);
    ASSERT_EQ(w->outGrid->columnCount(), 4);
    EXPECT_EQ(text(w->outGrid, 1, 0), "Easting (m)");
    EXPECT_EQ(text(w->outGrid, 3, 0), "Zone");
    EXPECT_EQ(text(w->outGrid, 0, 1), "r1");
    EXPECT_EQ(text(w->outGrid, 1, 1), "555776.26675");
    EXPECT_EQ(text(w->outGrid, 2, 1), "6651832.7354");
    EXPECT_EQ(text(w->outGrid, 3, 1), "32N");
    EXPECT_EQ(text(w->outGrid, 1, 2), "259583.22166");
    EXPECT_EQ(text(w->outGrid, 3, 2), "34S");
    EXPECT_EQ(text(w->outGrid, 1, 3), "");  // a missing cell
    EXPECT_EQ(text(w->outGrid, 3, 3), "");
    // pyproj, "+proj=tmerc +lon_0=15.808277777777779 +k=1 +x_0=1500000
    // +ellps=bessel" at (57.7 N, 11.97 E): 1271238.1779, 6403684.2783.
    w->toListBox->setCurrentRow(7);
    w->goButton->click();
    EXPECT_EQ(w->outGrid->columnCount(), 3);
    EXPECT_NE(text(w->outGrid, 1, 1), "");  // 60 N 10 E lies inside the area
    EXPECT_NEAR(text(w->outGrid, 1, 4).toDouble(), 1271238.1779, 1e-3);
    EXPECT_NEAR(text(w->outGrid, 2, 4).toDouble(), 6403684.2783, 1e-3);
    EXPECT_EQ(text(w->outGrid, 1, 2), "");  // south of the RT90 area
    w->close();

    // A southern zone is entered as a negative number; UTM back to degrees.
    SetUp();
    fill({{259583.22166043136, 6245888.045440769, -34}, {555776.2667516097, 6651832.735433666, 32}});
    w = open<TcoordtransForm>();
    w->fromListBox->setCurrentRow(4);
    w->goButton->click();
    EXPECT_EQ(text(w->outGrid, 1, 1), "-33.9");
    EXPECT_EQ(text(w->outGrid, 2, 1), "18.4");
    EXPECT_EQ(text(w->outGrid, 1, 2), "60");
    // The same format re-zones: given in zone 32, 60 N 10 E stays in 32.
    w->toListBox->setCurrentRow(4);
    w->goButton->click();
    EXPECT_EQ(text(w->outGrid, 3, 2), "32N");
    EXPECT_EQ(text(w->outGrid, 1, 2), "555776.26675");
    w->close();
}

TEST_F(CoordtransWindow, PositionsOffTheGlobeAreRefusedByRow) {
    // Each refusal names the first row that has no position on the globe
    // (or no zone) and leaves the grid as it was.
    struct Case {
        int from;
        std::vector<std::vector<double>> rows;
        QString message;
    };
    const QString pm = QString::fromUtf8("\u00b1");
    const Case cases[] = {
        {0, {{60, 10}, {95, 10}, {-91, 0}}, "Latitude beyond " + pm + "90 degrees in row r2"},
        {0, {{60, 10}, {45, -181}}, "Longitude beyond " + pm + "180 degrees in row r2"},
        {0, {{1e308, 10}, {45, 5}}, "Latitude beyond " + pm + "90 degrees in row r1"},
        {1, {{89, 59, 10, 0}, {90, 30, 10, 0}}, "Latitude beyond " + pm + "90 degrees in row r2"},
        {2, {{45, 0, 0, 180, 0, 1}}, "Longitude beyond " + pm + "180 degrees in row r1"},
        {4, {{500000, 6000000, 32}, {500000, 6000000, 0}}, "Invalid UTM zone in row r2"},
        {4, {{500000, 6000000, 1e308}}, "Invalid UTM zone in row r1"},
        {4, {{500000, 6000000, -62}}, "Invalid UTM zone in row r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        SetUp();
        fill(c.rows);
        QPointer<TcoordtransForm> w = open<TcoordtransForm>();
        ASSERT_TRUE(w->isVisible());
        w->fromListBox->setCurrentRow(c.from);
        w->toListBox->setCurrentRow(4);
        w->goButton->click();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_EQ(w->outGrid->rowCount(), 0);
        w->close();
    }
    // The edges themselves are positions: the poles, the date line, zone 61.
    SetUp();
    fill({{90, 180}, {-90, -180}, {0, 0}});
    QPointer<TcoordtransForm> w = open<TcoordtransForm>();
    w->toListBox->setCurrentRow(4);
    w->goButton->click();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(text(w->outGrid, 3, 1), "61N");
    w->close();
}

TEST_F(CoordtransWindow, Messages) {
    fill({{60, 10}, {61, 11}});
    QPointer<TcoordtransForm> w = open<TcoordtransForm>();
    w->fromListBox->setCurrentRow(1);
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Incorrect number of input columns; expected 4"});
    EXPECT_EQ(w->outGrid->rowCount(), 0);
    dialogs().clear();
    w->fromListBox->setCurrentRow(-1);
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Please select source and target formats"});
    w->close();

    SetUp();
    fill({{60}, {61}});
    w = open<TcoordtransForm>();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least two columns required"});
    EXPECT_FALSE(w->isVisible());
}
