/*
 * Turns cell text with dates, clock times or both into one column of numbers counted from a chosen
 * zero. execute reads the selection and stores the sheet, rows and columns to use; goButtonClick
 * later fetches the text of those cells, so it depends on execute having run. convertdatetimes
 * parses the cells, finds the earliest day and time, then subtracts the zero and scales to the
 * unit, with julianday as the common day count. One unreadable cell stops the whole conversion
 * with a StelkError, which the window reports.
 */
#include "analyses/timeseries/timetransUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "numlib/nlmessage.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/sheetmodel.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

int julianday(int year, int month, int day, bool juliancal) {
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. 1 January 2014 is thus worked as month 13 of 2013.
    if (month == 1 || month == 2) {
        year -= 1;
        month += 12;
    }
    const int A = year / 100;
    // Takes out the century leap days that 365.25 counts too many: for 2014, A is 20 and B is 2 -
    // 20 + 5 = -13.
    const int B = juliancal ? 0 : 2 - A + A / 4;
    // For 14 August 2014 the terms are 2458132 + 275 + 14 - 13 - 2401525 = 56883. The factor
    // 30.6001 instead of 30.6 keeps April's product, 153.0005, clear of being truncated to 152.
    return static_cast<int>(std::trunc(365.25 * (year + 4716))) + static_cast<int>(std::trunc(30.6001 * (month + 1))) +
           day + B - 2401525;
}

namespace {

// Blanks around the number are allowed. Text that toInt refuses, empty text included, gives false
// and leaves v at 0.
bool whole(const QString& s, int& v) {
    bool ok = false;
    v = s.trimmed().toInt(&ok);
    return ok;
}

// Up to three parts at the separator: the text before the first, between
// the first and the second, and after the second (all the rest when only
// two are asked for).
bool splitparts(const QString& s, QChar sep, int parts, QString& a, QString& b, QString& c) {
    const qsizetype i = s.indexOf(sep);
    if (i < 0) return false;
    a = s.left(i);
    // With two parts a later separator stays in b, so "16:45:32" read as hours and minutes leaves
    // "45:32", which is then refused as no whole number.
    if (parts == 2) {
        b = s.mid(i + 1);
        return true;
    }
    const qsizetype j = s.indexOf(sep, i + 1);
    // a is already written at this point, so the outputs count only when the result is true.
    if (j < 0) return false;
    b = s.mid(i + 1, j - i - 1);
    c = s.mid(j + 1);
    return true;
}

// month must be 1 to 12, as it indexes the table directly; convertdatetimes tests the month before
// it calls this. Century years are leap only when divisible by 400: 2000 has a 29 February, 1900
// has not.
int daysinmonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Codes: 1 no slash, 2 only one slash, 3 year, 4 month, 5 day. Only the form is tested here; the
// ranges are left to convertdatetimes.
int split_year_month_day(const QString& s, int& year, int& month, int& day) {
    QString a, b, c;
    if (s.indexOf('/') < 0) return 1;
    if (!splitparts(s, '/', 3, a, b, c)) return 2;
    if (!whole(a, year)) return 3;
    if (!whole(b, month)) return 4;
    if (!whole(c, day)) return 5;
    return 0;
}

int split_day_month_year(const QString& s, int& year, int& month, int& day) {
    QString a, b, c;
    if (s.indexOf('/') < 0) return 1;
    if (!splitparts(s, '/', 3, a, b, c)) return 2;
    // The codes belong to the part and not to its position, so a bad day gives 5 here too,
    // although it is read first.
    if (!whole(a, day)) return 5;
    if (!whole(b, month)) return 4;
    if (!whole(c, year)) return 3;
    return 0;
}

// Codes: 1 no colon, 2 hour, 3 minute.
int split_hour_min(const QString& s, int& hour, int& minute) {
    QString a, b, c;
    if (!splitparts(s, ':', 2, a, b, c)) return 1;
    if (!whole(a, hour)) return 2;
    if (!whole(b, minute)) return 3;
    return 0;
}

int split_hour_min_sec(const QString& s, int& hour, int& minute, double& second) {
    QString a, b, c;
    if (s.indexOf(':') < 0) return 1;
    if (!splitparts(s, ':', 3, a, b, c)) return 2;
    if (!whole(a, hour)) return 3;
    if (!whole(b, minute)) return 4;
    // Only the seconds may have a fraction, written with the locale's decimal separator.
    if (!parseNumber(c.trimmed().toStdString(), localeDecimalSeparator(), second)) return 5;
    return 0;
}

std::vector<double> convertdatetimes(const QStringList* dates, TimeFormat datefmt, const QStringList* times,
                                     TimeFormat timefmt, TimeZero zero, TimeUnit unit) {
    // The row count comes from dates when they are given, and times is then read up to the same
    // count, so it must not be shorter.
    const int M = static_cast<int>(dates ? dates->size() : times ? times->size() : 0);
    std::vector<int> dayno(static_cast<std::size_t>(M), 0);
    std::vector<std::tuple<int, int, int>> ymd(static_cast<std::size_t>(M));
    std::tuple<int, int, int> first{0, 0, 0};
    if (dates) {
        for (int i = 0; i < M; ++i) {
            int y = 0, m = 0, d = 0;
            const QString& cell = (*dates)[i];
            const int err = datefmt == TimeFormat::DayMonthYear ? split_day_month_year(cell, y, m, d)
                                                                : split_year_month_day(cell, y, m, d);
            // A day beyond its month's length is no date (2014/2/31), nor
            // is a year so far off that its day number overflows.
            if (err || m < 1 || m > 12 || d < 1 || d > daysinmonth(y, m) || y < -1000000 || y > 1000000)
                throw StelkError("Illegal date");
            ymd[static_cast<std::size_t>(i)] = {y, m, d};
            dayno[static_cast<std::size_t>(i)] = julianday(y, m, d, false);
            // Tuples compare by year, then month, then day, so first ends as the earliest date in
            // whatever order the rows stand.
            if (i == 0 || ymd[static_cast<std::size_t>(i)] < first) first = ymd[static_cast<std::size_t>(i)];
        }
    }
    std::vector<double> secs(static_cast<std::size_t>(M), 0.0);
    double firstsecs = 0;
    bool anytime = false;
    if (times) {
        for (int i = 0; i < M; ++i) {
            int h = 0, m = 0;
            double s = 0;
            const QString& cell = (*times)[i];
            const int err = timefmt == TimeFormat::HourMinuteSecond ? split_hour_min_sec(cell, h, m, s)
                                                                    : split_hour_min(cell, h, m);
            // Hour 24 passes, so 24:00 becomes 86400 s, the start of the next day. The form !(s <
            // 60) also turns away a NaN, which s >= 60 would let through.
            if (err || h < 0 || h > 24 || m < 0 || m > 59 || s < 0 || !(s < 60)) throw StelkError("Illegal time");
            const double t = h * 3600.0 + m * 60.0 + s;
            secs[static_cast<std::size_t>(i)] = t;
            // The earliest time of the earliest day.
            if (dates && ymd[static_cast<std::size_t>(i)] != first) continue;
            // anytime tells that a candidate has been seen; without it the initial 0 would win
            // over every later time.
            if (!anytime || t < firstsecs) firstsecs = t;
            anytime = true;
        }
    }
    // Only Smallest moves the zero within the day. For the other choices zerosecs stays 0 and the
    // clock times count from midnight.
    double zeroday = 0, zerosecs = 0;
    const int firstday = dates ? julianday(std::get<0>(first), std::get<1>(first), std::get<2>(first), false) : 0;
    switch (zero) {
        case TimeZero::Smallest:
            zeroday = firstday;
            zerosecs = firstsecs;
            break;
        case TimeZero::FirstDay: zeroday = firstday; break;
        case TimeZero::FirstYear: zeroday = julianday(std::get<0>(first), 1, 1, false); break;
        case TimeZero::YearZero: zeroday = julianday(0, 1, 1, false); break;
        // Subtracting this adds 2400000.5 and so turns the modified day number into the Julian
        // day: 56883 becomes 2456883.5, the midnight that begins 14 August 2014.
        case TimeZero::JulianDay: zeroday = -2400000.5; break;
    }
    std::vector<double> out(static_cast<std::size_t>(M));
    for (int i = 0; i < M; ++i) {
        // Without dates the day part is 0, so zeroday has no effect on a column of times alone.
        const double days = dates ? dayno[static_cast<std::size_t>(i)] - zeroday : 0;
        // This can be negative on a later day. From 14 August 16:45 to 15 August 04:45, days is 1
        // and s is 17100 - 60300 = -43200, which gives 0.5 days or 12 hours.
        const double s = times ? secs[static_cast<std::size_t>(i)] - zerosecs : 0;
        double v = 0;
        switch (unit) {
            // The unit is the mean Gregorian year, so a calendar year is not exactly 1: 365 days
            // give about 0.9993.
            case TimeUnit::Years: v = (days + s / 86400) / 365.2425; break;
            case TimeUnit::Days: v = days + s / 86400; break;
            case TimeUnit::Hours: v = days * 24 + s / 3600; break;
            case TimeUnit::Minutes: v = days * 1440 + s / 60; break;
            case TimeUnit::Seconds: v = days * 86400 + s; break;
        }
        out[static_cast<std::size_t>(i)] = v;
    }
    return out;
}

int timeprecision(const std::vector<double>& values, TimeZero zero, TimeUnit unit) {
    if (zero != TimeZero::YearZero && zero != TimeZero::JulianDay) return 6;
    // Decimals that resolve one second: 1 s is 3.2e-8 years, 1.2e-5 days,
    // 2.8e-4 hours, 0.017 minutes.
    int decimals = 0;
    switch (unit) {
        case TimeUnit::Years: decimals = 8; break;
        case TimeUnit::Days: decimals = 5; break;
        case TimeUnit::Hours: decimals = 4; break;
        case TimeUnit::Minutes: decimals = 2; break;
        case TimeUnit::Seconds: decimals = 0; break;
    }
    double largest = 0;
    for (double v : values)
        if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    // Julian days near 2456883.5 have 7 whole digits and with 5 decimals are shown with 12. The
    // logarithm is taken only from 1 up, since 0 has none; smaller values count as one whole
    // digit.
    const int whole = largest >= 1 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    // A double holds 15 decimal digits reliably, so more would show rounding noise.
    return std::clamp(whole + decimals, 6, 15);
}

// ---- Window half -------------------------------------------------------------------

namespace {

// The caption and list are created without a parent; they get one when row is installed in the
// window's layout, and the window then deletes them.
QListWidget* addlist(QHBoxLayout* row, const QString& caption, const QStringList& items, const char* name) {
    auto* box = new QVBoxLayout;
    box->addWidget(new QLabel(caption));
    auto* l = named(new QListWidget, name);
    l->addItems(items);
    fitlisttoitems(l);
    box->addWidget(l);
    row->addLayout(box);
    return l;
}

// The data rows and columns of the sheet's selection (from sheet row 3 and
// column 4 on).
void selectedspan(const TSheet& s, std::vector<int>& rows, std::vector<int>& cols) {
    const TSelection& sel = s.selection();
    const int lastrow = s.rowCount() - 1, lastcol = s.colCount() - 1;
    auto span = [](std::vector<int>& v, int from, int to) {
        for (int i = from; i <= to; ++i) v.push_back(i);
    };
    auto picked = [](std::vector<int>& v, const std::set<int>& p, int from, int to) {
        // A std::set runs in ascending order, so the picked rows and columns come out sorted.
        // execute relies on this for its first and last row.
        for (int i : p)
            if (i >= from && i <= to) v.push_back(i);
    };
    switch (sel.mode) {
        case TSelectionMode::CellRange:
            // The corners may come in either order, so min and max sort them before the range is
            // cut to the data area. A range wholly outside that area gives an empty span.
            span(rows, std::max(3, std::min(sel.top, sel.bottom)), std::min(lastrow, std::max(sel.top, sel.bottom)));
            span(cols, std::max(4, std::min(sel.left, sel.right)), std::min(lastcol, std::max(sel.left, sel.right)));
            break;
        case TSelectionMode::Columns:
            span(rows, 3, lastrow);
            picked(cols, sel.cols, 4, lastcol);
            break;
        case TSelectionMode::Rows:
            picked(rows, sel.rows, 3, lastrow);
            span(cols, 4, lastcol);
            break;
        // Both lists stay empty, and execute then answers with its column error.
        case TSelectionMode::None: break;
    }
}

}  // namespace

TtimetransForm::TtimetransForm(QWidget* owner)
    : TtimeseriesForm(owner, "Time transformation", "datetime.html", QSize(411, 475)) {
    setObjectName("timetransForm");
    auto* row = new QHBoxLayout;
    // goButtonClick casts the row number in each list to TimeFormat, TimeUnit or TimeZero, so an
    // item added or moved here needs the same change in the enum.
    const QStringList formats = {"Year/Month/Day: 2014/8/14", "Day/Month/Year: 14/8/2014", "Hours:minutes: 16:45",
                                 "Hours:mins:secs: 16:45:32.76"};
    col1ListBox = addlist(row, "First column contains:", formats, "col1ListBox");
    col2ListBox = addlist(row, "Second column contains:", formats, "col2ListBox");
    outListBox = addlist(row, "Output unit:", {"Years", "Days", "Hours", "Minutes", "seconds"}, "outListBox");
    startListBox = addlist(row, "Starting (zero) time:",
                           {"Smallest given time", "Start of first day", "Start of first year", "Year 0", "Julian day"},
                           "startListBox");
    goButton = named(new QPushButton("Convert"), "goButton");
    row->addWidget(goButton);
    contentLayout()->addLayout(row);
    timeGrid = makeResultGrid("timeGrid");
    timeGrid->horizontalHeader()->setDefaultSectionSize(200);
    contentLayout()->addWidget(timeGrid, 1);
    setsingleoutput(timeGrid);
    connect(goButton, &QPushButton::clicked, this, &TtimetransForm::goButtonClick);
}

void TtimetransForm::execute() {
    sheet = mainForm->tabIndex() == 0 ? 1 : 2;
    const TSheet& s = mainForm->gridOf(sheet)->sheet();
    std::vector<int> rows, span;
    selectedspan(s, rows, span);
    std::set<int> cols;
    int first = 0, last = 0;
    for (int r : rows)
        for (int c : span) {
            // Empty cells do not count, so a selection of whole columns shrinks to the part with
            // content. With text in rows 3 to 12, first is 3, last is 12 and M becomes 10.
            if (s.cell(c, r).empty()) continue;
            cols.insert(c);
            // 0 can stand for "not yet set" because the data rows begin at 3.
            if (!first) first = r;
            last = r;
        }
    // An empty selection ends here as well, before the stored rows and columns are changed.
    if (cols.size() != 1 && cols.size() != 2) return showError("One or two columns required");
    numcols = static_cast<int>(cols.size());
    // The set is ordered, so this is the leftmost column with content. With a single column, col1
    // and col2 are the same.
    col1 = *cols.begin();
    // The second selected column, wherever it stands.
    col2 = *cols.rbegin();
    top = first;
    // An empty cell inside this span is still read at conversion and is refused as an illegal date
    // or time.
    M = last - first + 1;
    // Each opening starts with a date in the first column and a time with seconds in the second, a
    // pair that goButtonClick accepts.
    col1ListBox->setCurrentRow(0);
    col2ListBox->setCurrentRow(3);
    col2ListBox->setEnabled(numcols == 2);
    outListBox->setCurrentRow(0);
    startListBox->setCurrentRow(0);
    show();
}

void TtimetransForm::goButtonClick() {
    // M is 0 until execute has found usable columns.
    if (M < 1) return;
    setgridsize(timeGrid, 1, M);
    const TSheet& s = mainForm->gridOf(sheet)->sheet();
    // The text is read at the click, so edits made since the opening count, while the rows and
    // columns are still those stored by execute.
    auto column = [&](int c) {
        QStringList cells;
        for (int r = top; r < top + M; ++r) cells << QString::fromStdString(s.cell(c, r));
        return cells;
    };
    // currentRow is -1 when no item is chosen; max turns that into the first item.
    const auto f1 = static_cast<TimeFormat>(std::max(0, col1ListBox->currentRow()));
    const auto f2 = static_cast<TimeFormat>(std::max(0, col2ListBox->currentRow()));
    QStringList dates, times;
    TimeFormat datefmt = f1, timefmt = f1;
    bool hasdates = false, hastimes = false;
    // The format alone decides whether a single column holds dates or times. The other list goes
    // to convertdatetimes as null, and its format is then not looked at.
    if (numcols == 1) {
        (isdateformat(f1) ? hasdates : hastimes) = true;
        (isdateformat(f1) ? dates : times) = column(col1);
    } else {
        if (isdateformat(f1) == isdateformat(f2))
            return showError("Can not have days in both columns or time in both columns");
        hasdates = hastimes = true;
        // The columns may stand in either order. The check above leaves exactly one date format,
        // so testing f1 is enough to tell which column is which.
        dates = column(isdateformat(f1) ? col1 : col2);
        times = column(isdateformat(f1) ? col2 : col1);
        datefmt = isdateformat(f1) ? f1 : f2;
        timefmt = isdateformat(f1) ? f2 : f1;
    }
    std::vector<double> values;
    try {
        values = convertdatetimes(hasdates ? &dates : nullptr, datefmt, hastimes ? &times : nullptr, timefmt,
                                  static_cast<TimeZero>(std::max(0, startListBox->currentRow())),
                                  static_cast<TimeUnit>(std::max(0, outListBox->currentRow())));
    } catch (const StelkError& e) {
        return showError(QString::fromStdString(e.what()));
    }
    // The digits depend on the largest converted value, so this has to follow the conversion and
    // use the same zero and unit.
    const int precision = timeprecision(values, static_cast<TimeZero>(std::max(0, startListBox->currentRow())),
                                        static_cast<TimeUnit>(std::max(0, outListBox->currentRow())));
    timeGrid->setUpdatesEnabled(false);
    for (int i = 0; i < M; ++i) {
        QTableWidgetItem* it = timeGrid->item(i, 0);
        // Items from an earlier conversion are reused; the table owns each one it is given by
        // setItem.
        if (!it) timeGrid->setItem(i, 0, it = new QTableWidgetItem);
        it->setText(mainForm->myfloat(values[static_cast<std::size_t>(i)], precision, 2));
    }
    timeGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
