// Numbers as the sheet's users type them, read and written without the C
// library's locale (which Qt sets from the environment). The decimal mark of
// the user's locale comes from Qt's system locale and can be overridden for
// tests.
#pragma once

#include <string>
#include <string_view>

namespace stelk {

// '.' or ',': the decimal separator of the user's locale, as it was when
// first asked for.
char localeDecimalSeparator();
// Overrides the locale's separator ('\0' restores the system's).
void setLocaleDecimalSeparator(char sep);

// Strict reading of a number written with the given decimal mark: optional
// sign, digits with at most one decimal mark, optional exponent. Refuses
// "nan", "inf", hexadecimal floats, thousands separators, blanks and any
// trailing text. A value beyond the largest double is refused, one below the
// smallest reads as 0, however long its exponent.
bool parseNumber(std::string_view text, char decimalMark, double& value);
// The same with the locale's separator.
inline bool parseNumber(std::string_view text, double& value) {
    return parseNumber(text, localeDecimalSeparator(), value);
}

// Shortest text that reads back to the same double, with '.' as mark.
std::string formatShortest(double x);

}  // namespace stelk
