// The date/time conversion window.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <vector>

#include "analyses/timeseries/timetransUnit.h"
#include "app/openform.h"
#include "numlib/nlmessage.h"
#include "sheetfill.h"

using namespace stelk;
using stelk::test::dialogs;

TEST(TimeseriesTimetrans, DayNumbersAreModifiedJulianDays) {
    // Python: datetime.date(y, m, d).toordinal() - 678576.
    const struct { int y, m, d, mjd; } cases[] = {
        {2014, 8, 14, 56883}, {1858, 11, 17, 0},  {2000, 1, 1, 51544},      {1600, 3, 1, -94493},
        {1900, 2, 28, 15078}, {2024, 2, 29, 60369}, {1, 1, 1, -678575}, {1582, 10, 15, -100840},
        {2100, 3, 1, 88128}};
    for (const auto& c : cases) EXPECT_EQ(julianday(c.y, c.m, c.d, false), c.mjd) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(julianday(0, 1, 1, false), -678941);
}

TEST(TimeseriesTimetrans, ParsersAndConversions) {
    int y = 0, m = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    EXPECT_EQ(split_year_month_day("2014/8/14", y, m, d), 0);
    EXPECT_EQ(d, 14);
    EXPECT_EQ(split_day_month_year("14/8/2014", y, m, d), 0);
    EXPECT_EQ(y, 2014);
    EXPECT_EQ(split_year_month_day("2014-8-14", y, m, d), 1);
    EXPECT_EQ(split_year_month_day("2014/8", y, m, d), 2);
    EXPECT_EQ(split_year_month_day("2014/x/14", y, m, d), 4);
    EXPECT_EQ(split_hour_min("16:45:32", h, mi), 3);  // the minute part 45:32 is no whole number
    EXPECT_EQ(split_hour_min_sec("16:45:32.5", h, mi, s), 0);
    EXPECT_DOUBLE_EQ(s, 32.5);

    const QStringList dates = {"2014/8/14", "2014/8/16", "2014/8/15"};
    auto days = convertdatetimes(&dates, TimeFormat::YearMonthDay, nullptr, TimeFormat::HourMinute,
                                 TimeZero::JulianDay, TimeUnit::Days);
    EXPECT_DOUBLE_EQ(days[0], 56883 + 2400000.5);
    days = convertdatetimes(&dates, TimeFormat::YearMonthDay, nullptr, TimeFormat::HourMinute, TimeZero::Smallest,
                            TimeUnit::Days);
    EXPECT_EQ(days, std::vector<double>({0, 2, 1}));
    const QStringList dmy = {"14/8/2014"};
    EXPECT_DOUBLE_EQ(convertdatetimes(&dmy, TimeFormat::DayMonthYear, nullptr, TimeFormat::HourMinute,
                                      TimeZero::JulianDay, TimeUnit::Days)[0],
                     56883 + 2400000.5);
    const QStringList clock = {"16:45", "17:15", "24:00"};
    EXPECT_EQ(convertdatetimes(nullptr, TimeFormat::YearMonthDay, &clock, TimeFormat::HourMinute, TimeZero::Smallest,
                               TimeUnit::Minutes),
              std::vector<double>({0, 30, 435}));
    // With dates, the smallest time is taken on the earliest day only.
    const QStringList d2 = {"2014/8/15", "2014/8/14"}, t2 = {"01:00", "12:00"};
    EXPECT_EQ(convertdatetimes(&d2, TimeFormat::YearMonthDay, &t2, TimeFormat::HourMinute, TimeZero::Smallest,
                               TimeUnit::Hours),
              std::vector<double>({13, 0}));
    // Year 0 and the start of the first year.
    const QStringList y2000 = {"2000/1/2"};
    EXPECT_DOUBLE_EQ(convertdatetimes(&y2000, TimeFormat::YearMonthDay, nullptr, TimeFormat::HourMinute,
                                      TimeZero::FirstYear, TimeUnit::Seconds)[0],
                     86400);
    EXPECT_DOUBLE_EQ(convertdatetimes(&y2000, TimeFormat::YearMonthDay, nullptr, TimeFormat::HourMinute,
                                      TimeZero::YearZero, TimeUnit::Days)[0],
                     51545 + 678941);

    // (A year whose day number overflows a whole number is no date.)
    const QStringList bad[] = {{"2014/2/31"}, {"2014/13/1"}, {"2023/2/29"}, {""}, {"2147483647/1/1"}};
    for (const QStringList& b : bad)
        EXPECT_THROW(convertdatetimes(&b, TimeFormat::YearMonthDay, nullptr, TimeFormat::HourMinute,
                                      TimeZero::Smallest, TimeUnit::Days),
                     StelkError)
            << b.join("").toStdString();
    const QStringList badtimes[] = {{"12:60"}, {"25:00"}, {"12:30:60"}};
    for (const QStringList& b : badtimes)
        EXPECT_THROW(convertdatetimes(nullptr, TimeFormat::YearMonthDay, &b, TimeFormat::HourMinuteSecond,
                                      TimeZero::Smallest, TimeUnit::Days),
                     StelkError);
}

using TimetransWindow = test::SheetWindowTest;

TEST_F(TimetransWindow, ReadsTheSecondSelectedColumnAndConverts) {
    TSheet& s = form->currentSheet();
    s.setRowCount(10);
    s.setColCount(10);
    s.setCell(4, 3, "2014/8/14");
    s.setCell(4, 4, "2014/8/15");
    s.setCell(6, 3, "16:45");
    s.setCell(6, 4, "17:15");
    auto* w = openform<TtimetransForm>(form.get());
    // Three columns: refused.
    s.setCell(5, 3, "x");
    s.selectRange(4, 3, 6, 4);
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"One or two columns required"});
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    // Columns 4 and 6, picked as whole columns.
    s.setCell(5, 3, "");
    TSelection sel;
    sel.mode = TSelectionMode::Columns;
    sel.cols = {4, 6};
    s.setSelection(sel);
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->numcols, 2);
    EXPECT_EQ(w->col2, 6);
    EXPECT_EQ(w->col2ListBox->currentRow(), 3);
    w->col2ListBox->setCurrentRow(2);
    w->outListBox->setCurrentRow(3);  // minutes
    w->goButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->timeGrid->rowCount(), 2);
    EXPECT_EQ(gridcell(w->timeGrid, 0, 1), form->myfloat(1440 + 30, 6, 2));
    // Both lists naming dates.
    w->col2ListBox->setCurrentRow(0);
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Can not have days in both columns or time in both columns"});
    dialogs().clear();
    s.setCell(4, 4, "2014/2/31");
    w->col2ListBox->setCurrentRow(2);
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Illegal date"});
    EXPECT_EQ(gridcell(w->timeGrid, 0, 1), form->myfloat(1440 + 30, 6, 2));  // earlier cells stay
    // Counted from the start of the Julian days the day's fraction was lost
    // to six significant digits ("2.45688E+06"): 2014-08-14 16:45 is Julian
    // date 2456884.197917 (Meeus, Astronomical Algorithms, ch. 7), shown to
    // the second.
    dialogs().clear();
    s.setCell(4, 4, "2014/8/15");
    w->startListBox->setCurrentRow(4);
    w->outListBox->setCurrentRow(1);  // days
    w->goButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    QString cell = gridcell(w->timeGrid, 0, 0);
    cell.replace(',', '.');
    EXPECT_NEAR(cell.toDouble(), 2456884.197917, 1.0 / 86400) << cell.toStdString();
    // From the smallest time the values keep their six digits.
    w->startListBox->setCurrentRow(0);
    w->goButton->click();
    EXPECT_EQ(gridcell(w->timeGrid, 0, 1), form->myfloat(1 + 0.5 / 24, 6, 2));
}
