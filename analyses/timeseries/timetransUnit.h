// The date/time conversion window: one or two selected sheet columns of
// calendar dates and/or clock times, as text, turned into one numeric time
// column (years, days, hours, minutes or seconds since a chosen zero) in
// the window's own grid, for copying. The sheet is not changed.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "forms/timeseriesFrame.h"

class QListWidget;

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

// The modified Julian day of the date's start (Julian day number -
// 2400000.5) in the Gregorian calendar; juliancal drops the Gregorian
// correction. 14 August 2014 gives 56883.
int julianday(int year, int month, int day, bool juliancal);

// Cell parsers: 0 on success, else the failure code of the part that is
// not a whole number (or of a missing separator).
int split_year_month_day(const QString& s, int& year, int& month, int& day);
int split_day_month_year(const QString& s, int& year, int& month, int& day);
int split_hour_min(const QString& s, int& hour, int& minute);
int split_hour_min_sec(const QString& s, int& hour, int& minute, double& second);

// The column formats of the lists, in their order.
enum class TimeFormat { YearMonthDay = 0, DayMonthYear, HourMinute, HourMinuteSecond };
inline bool isdateformat(TimeFormat f) { return f == TimeFormat::YearMonthDay || f == TimeFormat::DayMonthYear; }
enum class TimeUnit { Years = 0, Days, Hours, Minutes, Seconds };
enum class TimeZero { Smallest = 0, FirstDay, FirstYear, YearZero, JulianDay };

// The values of the rows: dates (when given) in the first list, times (when
// given) in the second, both of equal length. StelkError "Illegal date"
// (also for a day beyond its month's length) or "Illegal time".
std::vector<double> convertdatetimes(const QStringList* dates, TimeFormat datefmt, const QStringList* times,
                                     TimeFormat timefmt, TimeZero zero, TimeUnit unit);

// The significant digits the values are shown with: 6, or, counted from a
// zero far before the data (year 0, the start of the Julian days), as many
// as keep one second of the unit (the largest value's whole digits and the
// decimals of a second: 5 for days, 8 for years), at most 15.
int timeprecision(const std::vector<double>& values, TimeZero zero, TimeUnit unit);

// ---- Window half -------------------------------------------------------------------

class TtimetransForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TtimetransForm(QWidget* owner);
    void execute();
    void goButtonClick();

    QListWidget* col1ListBox = nullptr;
    QListWidget* col2ListBox = nullptr;
    QListWidget* outListBox = nullptr;
    QListWidget* startListBox = nullptr;
    QPushButton* goButton = nullptr;
    QTableWidget* timeGrid = nullptr;

    int sheet = 1;    // the data sheet current at opening
    int numcols = 0;  // selected columns, 1 or 2
    int top = 0;      // first row of the selection
    int M = 0;        // rows
    int col1 = 0, col2 = 0;  // the sheet columns of the first and second selected column
};

}  // namespace stelk
