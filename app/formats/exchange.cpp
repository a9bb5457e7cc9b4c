#include "app/formats/exchange.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/formats/delimited.h"
#include "numlib/bigadvise.h"
#include "platform/colortext.h"
#include "platform/numtext.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {
constexpr TColor kBlack = 0xFF000000;
constexpr TColor kAttributeColor = 0xFFFAEBD7;  // antique white
}  // namespace

void setDataRow(TSheet& sheet, int row, const std::string* name) {
    sheet.setCell(1, row, "Black");
    sheet.setColor(1, row, kBlack);
    sheet.setCell(2, row, "Dot");
    sheet.setColor(2, row, kAttributeColor);
    sheet.setColor(3, row, kAttributeColor);
    if (name) sheet.setCell(3, row, *name);
}

void writeDataRow(TCell* cells, const std::string* name) {
    cells[1] = TCell{"Black", kBlack};
    cells[2] = TCell{"Dot", kAttributeColor};
    cells[3].color = kAttributeColor;
    if (name) cells[3].text = *name;
}

void setDataColumn(TSheet& sheet, int col, const std::string* name) {
    sheet.setCell(col, 1, "-");
    sheet.setColor(col, 1, kAttributeColor);
    sheet.setColor(col, 2, kAttributeColor);
    sheet.removePicture(col, 0);
    if (name) sheet.setCell(col, 2, *name);
}

void ensureRow(TSheet& sheet, const TReadLimits& limits, long long row, bool numbered) {
    if (row < sheet.rowCount()) return;
    const int old = sheet.rowCount();
    limits.grow(sheet, 0, row + 1);
    for (int r = old; r < sheet.rowCount(); ++r) {
        const std::string number = std::to_string(r - 2);
        setDataRow(sheet, r, numbered ? &number : nullptr);
    }
}

void ensureColumn(TSheet& sheet, const TReadLimits& limits, long long col, const std::function<std::string(int)>& name) {
    if (col < sheet.colCount()) return;
    const int old = sheet.colCount();
    limits.grow(sheet, col + 1, 0);
    // Columns that come together (a table whose width is known) are laid
    // out in every row at once, before their cells are written.
    if (sheet.colCount() - old > 1) sheet.storeColumns(sheet.colCount());
    for (int c = old; c < sheet.colCount(); ++c) {
        if (name) {
            const std::string n = name(c);
            setDataColumn(sheet, c, &n);
        } else {
            setDataColumn(sheet, c);
        }
    }
}

void fillDataRows(TSheet& sheet, const TReadLimits& limits, long long lastCol, long long lastRow,
                  const std::function<void(int row, TCell* cells)>& fill, bool inorder) {
    if (lastRow < 3) return;
    limits.check(std::max<long long>(lastCol + 1, sheet.storedColCount()), lastRow + 1);
    limits.grow(sheet, lastCol + 1, 0);
    sheet.storeColumns(static_cast<int>(lastCol + 1));
    if (sheet.rowCount() < 3) sheet.setRowCount(3);
    const int width = std::min(sheet.storedColCount(), sheet.colCount());
    const int kept = static_cast<int>(std::min<long long>(sheet.rowCount(), lastRow + 1));
    std::vector<TCell> scratch(static_cast<std::size_t>(sheet.storedColCount()));
    for (int r = 3; r < kept; ++r) {
        for (int c = 0; c < width; ++c) scratch[static_cast<std::size_t>(c)] = *sheet.cellPtr(c, r);
        fill(r, scratch.data());
        for (int c = 0; c < width; ++c) {
            sheet.setCell(c, r, std::move(scratch[static_cast<std::size_t>(c)].text));
            sheet.setColor(c, r, scratch[static_cast<std::size_t>(c)].color);
        }
    }
    if (lastRow + 1 > sheet.rowCount()) sheet.appendRows(static_cast<int>(lastRow + 1 - sheet.rowCount()), fill, inorder);
}

TReadPages::TReadPages(std::string_view bytes, std::string_view text, std::string& decoded,
                       std::function<void(std::size_t)> used, std::size_t step)
    : bytes_(bytes),
      text_(text),
      decoded_(decoded),
      used_(std::move(used)),
      ofBytes_(text.empty() || (text.data() >= bytes.data() && text.data() <= bytes.data() + bytes.size())),
      step_(step) {}

void TReadPages::before(const char* where) {
    const auto at = static_cast<std::size_t>(where - text_.data());
    if (at <= released_ || (at - released_ < step_ && at < text_.size())) return;
    if (!ofBytes_)
        bigdiscard(decoded_.data(), at);
    else if (used_)
        used_(static_cast<std::size_t>(where - bytes_.data()));
    released_ = at;
}

std::string upperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trimmed(std::string_view s) { return std::string(trimmedView(s)); }

std::string_view trimmedView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

std::string trimRight(std::string_view s) { return std::string(trimRightView(s)); }

std::string_view trimRightView(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(0, e);
}

std::string toLocaleMark(std::string s) {
    const char to = localeDecimalSeparator();
    std::replace(s.begin(), s.end(), to == ',' ? '.' : ',', to);
    return s;
}

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    out.reserve(s.size());
    forEachCharacter(s, [&out](std::string_view ch) { out.emplace_back(ch); });
    return out;
}

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    forEachCharacter(s, [&n](std::string_view) { ++n; });
    return n;
}

void TCellProgress::add(double cells) {
    // Every 65,536 cells of a large table, and in about 1 % steps of a
    // smaller one.
    const double every = std::min<double>(1 << 16, std::max(1024.0, total_ / 64));
    done_ += cells;
    if (done_ - told_ < every) return;
    told_ = done_;
    reportprogress(done_ / total_);
}

void usedArea(const TSheet& s, int& maxrow, int& maxcol) {
    maxrow = 0;
    maxcol = 0;
    const int rows = s.rowCount(), cols = s.colCount();
    // Each row is looked at from its right end: in a filled sheet the first
    // cell looked at settles the row, and saving a large sheet does not
    // wait for a walk over every cell. How far the look is goes by the
    // cells looked at, so that a sheet of few rows and very many columns
    // tells it as one of many rows does.
    constexpr std::size_t every = std::size_t(1) << 16;
    std::size_t looked = 0;
    const double width = std::max(cols - 4, 1), height = std::max(rows - 3, 1);
    for (int r = 3; r < rows; ++r) {
        int c = cols - 1;
        for (; c >= 4 && s.cell(c, r).empty(); --c)
            if (++looked % every == 0) reportprogress((r - 3 + (cols - 1 - c) / width) / height);
        if (++looked % every == 0) reportprogress((r - 2) / height);
        if (c < 4) continue;
        maxrow = r;
        maxcol = std::max(maxcol, c);
    }
}

namespace {

bool digitsAfter(std::string_view name, std::size_t from) {
    return name.size() > from &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// A row's number or the name Insert gives a row ("r12").
bool sheetRowName(std::string_view name) {
    return name.empty() || digitsAfter(name, 0) || (name.front() == 'r' && digitsAfter(name, 1));
}

// A column's initial letter, the number a paste or an import gives it, or
// the name Insert gives it ("c3").
bool sheetColumnName(std::string_view name) {
    if (name.size() == 1 && name.front() >= 'A' && name.front() <= 'Z') return true;
    return name.empty() || digitsAfter(name, 0) || (name.front() == 'c' && digitsAfter(name, 1));
}

bool rowOfUser(const TSheet& s, int r, TKeptAttributes kept) {
    if (!sheetRowName(s.cell(3, r))) return true;
    if (kept == TKeptAttributes::Names) return false;
    const std::string& colour = s.cell(1, r);
    if (!colour.empty() && colour != "Black" && colorFromText(colour) != std::optional<TColor>(kBlack)) return true;
    const std::string& symbol = s.cell(2, r);
    return !symbol.empty() && symbol != "Dot";
}

bool columnOfUser(const TSheet& s, int c, TKeptAttributes kept) {
    if (!sheetColumnName(s.cell(c, 2))) return true;
    if (kept == TKeptAttributes::Names) return false;
    const std::string& type = s.cell(c, 1);
    return !type.empty() && type != "-";
}

}  // namespace

void keptArea(const TSheet& sheet, TKeptAttributes kept, int& maxrow, int& maxcol) {
    usedArea(sheet, maxrow, maxcol);
    // Only the rows and columns beyond the data are looked at, from the far
    // end: those within are written anyway.
    for (int r = sheet.rowCount() - 1; r > std::max(maxrow, 2); --r)
        if (rowOfUser(sheet, r, kept)) {
            maxrow = r;
            break;
        }
    for (int c = sheet.colCount() - 1; c > std::max(maxcol, 3); --c)
        if (columnOfUser(sheet, c, kept)) {
            maxcol = c;
            break;
        }
}

void writeSheetText(const TSheet& sheet, int maxrow, int maxcol, const TTextSink& sink) {
    const TDelimited rules{TImportSeparator::Tab, true};
    maxrow = std::min(std::max(maxrow, 2), sheet.rowCount() - 1);
    maxcol = std::min(std::max(maxcol, 3), sheet.colCount() - 1);
    writerows(1, maxrow, maxcol,
              [&](std::string& out, int r) {
                  for (int c = 1; c <= maxcol; ++c) {
                      if (c > 1) out += '\t';
                      // The corner cell holds only the native file's ":"
                      // mark, which would make the export look like a
                      // native file.
                      if (r == 1 && c == 1) continue;
                      appendField(out, sheet.cell(c, r), rules);
                  }
                  out += "\r\n";
              },
              sink);
}

std::string sheetText(const TSheet& sheet, int maxrow, int maxcol) {
    std::string text;
    writeSheetText(sheet, maxrow, maxcol, [&text](std::string_view piece) { text += piece; });
    return text;
}

}  // namespace stelk::formats
