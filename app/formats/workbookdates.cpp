#include "app/formats/workbookdates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace stelk::formats {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (H. Hinnant, "chrono-Compatible Low-Level Date Algorithms").
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// The largest serial number of a date a spreadsheet shows: 9999-12-31.
constexpr double kLastSerial = 2958465;

std::string dateText(long long y, unsigned m, unsigned d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u", y, m, d);
    return buf;
}

// hours:minutes:seconds of a count of 10^-decimals seconds.
std::string timeText(long long units, int decimals) {
    long long scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    const long long fraction = units % scale;
    long long seconds = units / scale;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    std::string text = buf;
    if (decimals > 0) {
        const std::string digits = std::to_string(fraction);
        text += "." + std::string(static_cast<std::size_t>(decimals) - digits.size(), '0') + digits;
    }
    return text;
}

bool isDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

TDateFormat builtinDateFormat(int id) {
    switch (id) {
        case 14: case 15: case 16: case 17:
        // Dates of the East Asian locales.
        case 27: case 28: case 29: case 30: case 31: case 34: case 35: case 36:
        case 50: case 51: case 52: case 53: case 54: case 57: case 58:
            return {TDateFormat::Date, 0};
        case 18: case 19: case 20: case 21: case 32: case 33: case 45: case 55: case 56:
            return {TDateFormat::Time, 0};
        case 47:  // mm:ss.0
            return {TDateFormat::Time, 1};
        case 22:
            return {TDateFormat::DateTime, 0};
        case 46:  // [h]:mm:ss
            return {TDateFormat::Duration, 0};
        default:
            return {};
    }
}

TDateFormat dateFormatOfCode(std::string_view code) {
    bool year = false, day = false, month = false, hour = false, second = false, elapsed = false;
    int decimals = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == ';') break;  // the first section decides
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        // An escaped character, a space as wide as one, a fill character.
        if (c == '\\' || c == '_' || c == '*') {
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            std::string inner;
            for (char k : code.substr(i + 1, close - i - 1)) inner += static_cast<char>(std::tolower(static_cast<unsigned char>(k)));
            // [h], [mm], [ss]: elapsed time; colours, conditions and locale
            // tags say nothing about dates.
            if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string::npos &&
                (inner[0] == 'h' || inner[0] == 'm' || inner[0] == 's')) {
                elapsed = true;
                hour = hour || inner[0] == 'h';
                second = second || inner[0] == 's';
            }
            i = close;
            continue;
        }
        const std::string_view rest = code.substr(i);
        auto startsNoCase = [&](std::string_view p) {
            if (rest.size() < p.size()) return false;
            for (std::size_t k = 0; k < p.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(rest[k])) != p[k]) return false;
            return true;
        };
        if (startsNoCase("general")) return {};
        if (startsNoCase("am/pm")) {
            i += 4;
            continue;
        }
        if (startsNoCase("a/p")) {
            i += 2;
            continue;
        }
        switch (c) {
            case 'y': year = true; break;
            case 'd': day = true; break;
            case 'm': month = true; break;
            case 'h': hour = true; break;
            case 's': {
                second = true;
                std::size_t k = i;
                while (k + 1 < code.size() && std::tolower(static_cast<unsigned char>(code[k + 1])) == 's') ++k;
                if (k + 1 < code.size() && code[k + 1] == '.') {
                    int zeros = 0;
                    while (k + 2 + static_cast<std::size_t>(zeros) < code.size() && code[k + 2 + static_cast<std::size_t>(zeros)] == '0') ++zeros;
                    decimals = std::min(zeros, 3);
                }
                i = k;
                break;
            }
            default: break;
        }
    }
    // "m" is the month unless hours or seconds stand beside it.
    const bool date = year || day || (month && !hour && !second);
    const bool time = hour || second;
    if (elapsed) return {TDateFormat::Duration, decimals};
    if (date && time) return {TDateFormat::DateTime, decimals};
    if (date) return {TDateFormat::Date, 0};
    if (time) return {TDateFormat::Time, decimals};
    return {};
}

std::string serialDateText(double serial, const TDateFormat& format, bool date1904) {
    if (format.kind == TDateFormat::None || !std::isfinite(serial) || serial < 0 || serial > kLastSerial + 1)
        return std::string();
    long long scale = 1;
    for (int k = 0; k < format.secondDecimals; ++k) scale *= 10;
    const long long perDay = 86400 * scale;
    if (format.kind == TDateFormat::Duration) return timeText(std::llround(serial * static_cast<double>(perDay)), format.secondDecimals);

    // The time of day as shown, rounded to its last digit; a time that
    // rounds up to midnight belongs to the next day.
    long long day = static_cast<long long>(std::floor(serial));
    long long units = std::llround((serial - static_cast<double>(day)) * static_cast<double>(perDay));
    if (units >= perDay) {
        ++day;
        units -= perDay;
    }
    if (format.kind == TDateFormat::Time) return timeText(units, format.secondDecimals);

    long long y = 0;
    unsigned m = 0, d = 0;
    if (date1904) {
        civilFromDays(daysFromCivil(1904, 1, 1) + day, y, m, d);
    } else if (day == 60) {
        // The 29th of February 1900 that the 1900 count holds though the
        // year had none: shown as the spreadsheet shows it.
        y = 1900;
        m = 2;
        d = 29;
    } else if (day >= 1) {
        civilFromDays(daysFromCivil(1899, 12, day > 60 ? 30 : 31) + day, y, m, d);
    } else {
        return std::string();  // day 0 of the 1900 count is no date
    }
    if (y > 9999) return std::string();
    std::string text = dateText(y, m, d);
    if (format.kind == TDateFormat::DateTime) text += " " + timeText(units, format.secondDecimals);
    return text;
}

std::string isoDateText(std::string_view iso) {
    std::string out(iso);
    if (iso.size() >= 10 && isDigits(iso.substr(0, 4)) && iso[4] == '-' && isDigits(iso.substr(5, 2)) && iso[7] == '-' &&
        isDigits(iso.substr(8, 2))) {
        out[4] = '/';
        out[7] = '/';
    }
    return out;
}

}  // namespace stelk::formats
