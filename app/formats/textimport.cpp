#include "app/formats/textimport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/formats/document.h"
#include "app/formats/exchange.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {
constexpr TColor kBlack = 0xFF000000;
}

TTextLaid importText(TSheet& sheet, TRecordReader& rows, int firstcol, int firstrow, std::size_t inputBytes,
                     bool onlyWithData) {
    const TReadLimits limits(inputBytes);
    TTextLaid laid;
    // The size first, so that nothing grows for a text that cannot fit.
    std::vector<std::string> fields;
    long long count = 0, widest = 0;
    // Whether a line lands below the attribute rows, and whether one of
    // those reaches a data column.
    bool dataRows = false, dataCells = false;
    // Counting the rows is about a third of the work, by the bytes read.
    const double bytes = static_cast<double>(std::max<std::size_t>(inputBytes, 1));
    // A table whose first line names its columns and whose other lines each
    // begin with a row name may name only the data columns, one field fewer
    // than each line below (as R writes a table with its row names): those
    // names then belong over the data columns, not one column to the left.
    long long headerFields = -1;
    bool oneShortHeader = firstrow == 2 && firstcol == 3;
    long long bodyLines = 0;
    while (rows.next(fields)) {
        if (++count % 4096 == 0) reportprogress(0.3 * static_cast<double>(rows.bytesRead()) / bytes);
        const auto n = static_cast<long long>(fields.size());
        if (count == 1)
            headerFields = n;
        else if (n > 0 && oneShortHeader) {
            ++bodyLines;
            oneShortHeader = n == headerFields + 1;
        }
        widest = std::max(widest, n);
        if (firstrow + count - 1 >= 3 && n > 0) {
            dataRows = true;
            dataCells = dataCells || firstcol + n - 1 >= 4;
        }
        // A table is refused on the way as soon as the rows counted pass
        // the limits, naming the part counted as the least it holds; the
        // names and types alone are no table yet. When no row follows, the
        // part counted is the whole table and is named so.
        if (firstrow + count - 1 < 3) continue;
        const long long cols = std::max<long long>(sheet.storedColCount(), firstcol + widest);
        try {
            limits.check(cols, count + firstrow, true);
        } catch (const StelkError&) {
            if (!rows.next(fields)) limits.check(cols, count + firstrow);
            throw;
        }
    }
    laid.lines = count;
    laid.dataRows = dataRows;
    if (onlyWithData && dataRows && !dataCells) {
        laid.laid = false;
        return laid;
    }
    const int headerShift = oneShortHeader && headerFields > 0 && bodyLines > 0 ? 1 : 0;
    // The three attribute rows stay even for an empty file.
    const long long rowCount = std::max<long long>(count + firstrow, 3);
    const long long colCount = std::max<long long>(sheet.colCount(), firstcol + widest);
    // The cells of the table count, not the sheet's default width.
    limits.check(std::max<long long>(sheet.storedColCount(), firstcol + widest), rowCount);
    // Rows that go are dropped before the columns widen; the rows are laid
    // out once, as wide as the widest line, and the rows the sheet gains
    // are written as they are made.
    if (rowCount < sheet.rowCount()) sheet.setRowCount(static_cast<int>(rowCount));
    const int oldRows = sheet.rowCount();
    sheet.storeColumns(static_cast<int>(firstcol + widest));
    sheet.setColCount(static_cast<int>(colCount));

    const auto attributes = [](int r, auto&& set) {
        set(1, "Black");
        set(2, "Dot");
        set(3, std::to_string(r - 2));
    };
    for (int r = 3; r < oldRows; ++r) {
        attributes(r, [&](int c, std::string text) { sheet.setCell(c, r, std::move(text)); });
        sheet.setColor(1, r, kBlack);
        for (int c = 4; c < sheet.colCount(); ++c) sheet.setCell(c, r, std::string_view());
    }
    for (int c = 4; c < sheet.colCount(); ++c) {
        sheet.setCell(c, 1, "-");
        sheet.setCell(c, 2, std::to_string(c - 3));
    }
    reportprogress(0.4);
    rows.rewind();
    const TProgressPart writing(0.4, 1.0);
    // The data columns where a data row holds "NA", noted as the cells go
    // by: the cells keep their text, and the user is told.
    std::vector<char> na;
    const auto noteNA = [&na, firstcol](int r, std::size_t j, const std::string& f) {
        if (r < 3 || f.size() < 2 || f.size() > 8 || trimmedView(f) != "NA") return;
        const std::size_t c = static_cast<std::size_t>(firstcol) + j;
        if (c < 4) return;
        if (na.size() <= c) na.resize(c + 1, 0);
        na[c] = 1;
    };
    int row = firstrow;
    for (; row < oldRows && rows.next(fields); ++row) {
        const int shift = row == firstrow ? headerShift : 0;
        for (std::size_t j = 0; j < fields.size(); ++j) {
            noteNA(row, j + static_cast<std::size_t>(shift), fields[j]);
            sheet.setCell(firstcol + shift + static_cast<int>(j), row, std::move(fields[j]));
        }
    }
    // The rows a record fills come from the file one after the other.
    sheet.appendRows(
        static_cast<int>(rowCount) - oldRows,
        [&](int r, TCell* cells) {
            attributes(r, [cells](int c, std::string text) { cells[c].text = std::move(text); });
            cells[1].color = kBlack;
            if (r < row || !rows.next(fields)) return;
            ++row;
            for (std::size_t j = 0; j < fields.size(); ++j) {
                noteNA(r, j, fields[j]);
                cells[firstcol + static_cast<int>(j)].text = std::move(fields[j]);
            }
        },
        true);
    sheet.setCell(0, 0, std::string());
    for (std::size_t c = 0; c < na.size(); ++c)
        if (na[c]) laid.naColumns.push_back(static_cast<int>(c));
    return laid;
}

void importText(TSheet& sheet, std::string_view bytes, int firstcol, int firstrow, TImportSeparator sep) {
    TMemorySource source(bytes);
    TRecordReader rows(source, TDelimited{sep, true});
    importText(sheet, rows, firstcol, firstrow, bytes.size());
}

}  // namespace stelk::formats
