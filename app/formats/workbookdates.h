// Dates and times in workbooks. A spreadsheet stores them as serial numbers
// (days since its epoch, the time of day as the fraction) and shows them by
// the cell's number format; the sheet gets the text a user sees, written
// so that the date and time conversion window reads it: dates as
// year/month/day, times as hours:minutes:seconds.
#pragma once

#include <string>
#include <string_view>

namespace stelk::formats {

// What a number format shows of a serial number.
struct TDateFormat {
    enum Kind { None, Date, Time, DateTime, Duration } kind = None;
    int secondDecimals = 0;  // digits of the seconds' fraction shown (at most 3)
};

// The kind of a built-in number format (by its number) or of a format code
// ("yyyy-mm-dd", "h:mm:ss", "[h]:mm", "0.00"). Quoted text, escaped
// characters, colours and locale tags do not count.
TDateFormat builtinDateFormat(int numFmtId);
TDateFormat dateFormatOfCode(std::string_view code);

// The text of a serial number in the given format: "2023/05/17",
// "14:29:46", "2023/05/17 14:29:46", or for durations the whole hours
// ("27:30:00"). date1904: the workbook counts from 1904. Empty when the
// number is no date of that format (negative, not finite, beyond year 9999):
// the caller then shows the number.
std::string serialDateText(double serial, const TDateFormat& format, bool date1904);

// FreeXL's "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and "HH:MM:SS" in the same form.
std::string isoDateText(std::string_view iso);

}  // namespace stelk::formats
