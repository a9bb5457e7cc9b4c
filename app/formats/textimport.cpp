#include "app/formats/textimport.h"

#include <algorithm>

#include "app/formats/document.h"

namespace stelk::formats {

namespace {
constexpr TColor kBlack = 0xFF000000;
}

std::vector<std::string> splitImportLine(std::string_view line, TImportSeparator sep) {
    std::vector<std::string> fields;
    const char sepChar = sep == TImportSeparator::Comma ? ',' : '\t';
    auto isSep = [&](char c) { return sep == TImportSeparator::Whitespace ? (c == ' ' || c == '\t') : c == sepChar; };
    bool open = false;
    std::string field;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        const bool last = i + 1 == n;
        if (!open) {
            if (sep == TImportSeparator::Whitespace && isSep(c)) continue;
            open = true;
            field.clear();
        }
        if (!isSep(c) && !last) {
            field += c;
            continue;
        }
        if (last) field += c;
        while (!field.empty() && (field.back() == '\t' || field.back() == ' ')) field.pop_back();
        fields.push_back(field);
        open = false;
    }
    return fields;
}

void importLines(TSheet& sheet, const std::vector<std::string_view>& lines, int firstcol, int firstrow,
                 TImportSeparator sep, std::size_t inputBytes) {
    TReadLimits limits(inputBytes);
    // The three attribute rows stay even for an empty file.
    const long long rows = std::max<long long>(static_cast<long long>(lines.size()) + firstrow, 3);
    if (rows > sheet.rowCount())
        limits.grow(sheet, 0, rows);
    else
        sheet.setRowCount(static_cast<int>(rows));
    for (int r = 3; r < sheet.rowCount(); ++r) {
        sheet.setCell(1, r, "Black");
        sheet.setColor(1, r, kBlack);
        sheet.setCell(2, r, "Dot");
        sheet.setCell(3, r, std::to_string(r - 2));
        for (int c = 4; c < sheet.colCount(); ++c) sheet.setCell(c, r, std::string());
    }
    auto resetColumns = [&sheet](int from) {
        for (int c = from; c < sheet.colCount(); ++c) {
            sheet.setCell(c, 1, "-");
            sheet.setCell(c, 2, std::to_string(c - 3));
        }
    };
    resetColumns(4);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields = splitImportLine(lines[i], sep);
        const int row = firstrow + static_cast<int>(i);
        const long long needed = static_cast<long long>(firstcol) + static_cast<long long>(fields.size());
        if (needed > sheet.colCount()) {
            const int old = sheet.colCount();
            limits.grow(sheet, needed, 0);
            resetColumns(std::max(old, 4));
        }
        for (std::size_t j = 0; j < fields.size(); ++j)
            sheet.setCell(firstcol + static_cast<int>(j), row, std::move(fields[j]));
    }
    sheet.setCell(0, 0, std::string());
}

}  // namespace stelk::formats
