// The Edit commands on the current sheet: clipboard, select all, fill,
// insert and remove rows and columns, find and replace. Each keeps the
// sheet's attribute layout intact and records its change for undo.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTabWidget>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "app/finddialogs.h"
#include "app/formats/delimited.h"
#include "app/formats/exchange.h"
#include "app/mainUnit.h"
#include "app/revertible.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

constexpr TColor kAttributeColor = 0xFFFAEBD7;

// The rectangle of cells a command works on: the range, or the picked rows
// across all columns, or the picked columns across all rows.
struct Block {
    int left, top, right, bottom;
};

Block selectionBlock(const TSheet& s) {
    const TSelection& sel = s.selection();
    switch (sel.mode) {
        case TSelectionMode::Rows:
            if (sel.rows.empty()) break;
            return {s.fixedCols(), *sel.rows.begin(), s.colCount() - 1, *sel.rows.rbegin()};
        case TSelectionMode::Columns:
            if (sel.cols.empty()) break;
            return {*sel.cols.begin(), s.fixedRows(), *sel.cols.rbegin(), s.rowCount() - 1};
        case TSelectionMode::CellRange:
            return {sel.left, sel.top, sel.right, sel.bottom};
        case TSelectionMode::None:
            break;
    }
    return {sel.left, sel.top, sel.right, sel.bottom};
}

// Whether a row or column of the block is really picked (a set of whole rows
// or columns need not be contiguous).
bool rowPicked(const TSelection& sel, int r) {
    return sel.mode != TSelectionMode::Rows || sel.rows.count(r) > 0;
}
bool colPicked(const TSelection& sel, int c) {
    return sel.mode != TSelectionMode::Columns || sel.cols.count(c) > 0;
}

// The data cells of the selection: commands that write or copy cells never
// touch the attribute rows and columns (colours, symbols, names, types),
// whatever the selection covers, so that Select all followed by Replace
// cannot rename a row and Copy does not carry the attributes along.
Block dataBlock(const TSheet& s) {
    Block b = selectionBlock(s);
    return {std::max(b.left, 4), std::max(b.top, 3), std::min(b.right, s.colCount() - 1),
            std::min(b.bottom, s.rowCount() - 1)};
}

// Calls f(c, r) for every selected data cell.
template <class F>
void forEachSelectedDataCell(const TSheet& s, F f) {
    const TSelection& sel = s.selection();
    const Block b = dataBlock(s);
    for (int c = b.left; c <= b.right; ++c) {
        if (!colPicked(sel, c)) continue;
        for (int r = b.top; r <= b.bottom; ++r)
            if (rowPicked(sel, r)) f(c, r);
    }
}

// An Edit command's work on a large selection shows how far it is, from its
// first step; Stop ends it with the sheet, its history and the clipboard as
// they were. False when the user stopped.
bool editwork(TmainForm& form, const QString& caption, const std::function<void()>& work) {
    return runwithprogress(&form, caption, work);
}

// The sheet's views hear of the cells written meanwhile once, at the end,
// also when Stop ends the writing early.
class TSheetUpdate {
public:
    explicit TSheetUpdate(TSheet& s) : s_(s) { s_.beginUpdate(); }
    ~TSheetUpdate() { s_.endUpdate(); }
    TSheetUpdate(const TSheetUpdate&) = delete;
    TSheetUpdate& operator=(const TSheetUpdate&) = delete;

private:
    TSheet& s_;
};

// How many data cells the selection holds: what a command that writes them
// all will record for Undo.
std::size_t selectedDataCells(const TSheet& s) {
    const TSelection& sel = s.selection();
    const Block b = dataBlock(s);
    if (b.right < b.left || b.bottom < b.top) return 0;
    std::size_t cols = 0, rows = 0;
    for (int c = b.left; c <= b.right; ++c) cols += colPicked(sel, c) ? 1 : 0;
    for (int r = b.top; r <= b.bottom; ++r) rows += rowPicked(sel, r) ? 1 : 0;
    return cols * rows;
}

std::size_t cellsRecord(std::size_t cells) { return cells * TSheetChanges::cellBytes(); }

// Calls f(c, r) for every selected data cell, telling how far it is.
template <class F>
void forEachSelectedDataCellTold(const TSheet& s, F f) {
    formats::TCellProgress progress(static_cast<double>(selectedDataCells(s)));
    forEachSelectedDataCell(s, [&](int c, int r) {
        progress.add(1);
        f(c, r);
    });
}

// The selected data cells that hold a text: what emptying them records.
std::size_t filledSelectedCells(const TSheet& s) {
    std::size_t n = 0;
    forEachSelectedDataCellTold(s, [&](int c, int r) { n += s.cell(c, r).empty() ? 0 : 1; });
    return n;
}

// Empties the selected data cells; whether any held a text.
bool clearDataSelection(TSheet& s) {
    bool changed = false;
    const TSheetUpdate update(s);
    forEachSelectedDataCellTold(s, [&](int c, int r) {
        if (s.cell(c, r).empty()) return;
        s.setCell(c, r, std::string());
        changed = true;
    });
    return changed;
}

std::string upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// "r8", "c3": names of inserted rows and columns.
std::string numberedName(char prefix, int n) {
    std::string s(1, prefix);
    s.append(std::to_string(n));
    return s;
}

void colourFromText(TSheet& s, int r) {
    std::optional<TColor> c = colorFromText(s.cell(1, r));
    if (!c) {
        s.setCell(1, r, "Black");
        c = 0xFF000000;
    }
    s.setColor(1, r, *c);
}

}  // namespace

std::string TmainForm::selectiontext() const {
    const TSheet& s = currentSheet();
    const TSelection& sel = s.selection();
    const Block b = dataBlock(s);
    // Up to the last filled row and column: a whole column must not bring
    // the empty rows below its data, nor a whole row its empty columns.
    int lastRow = b.top - 1, lastCol = b.left - 1;
    // The text's length but for quotes: a text of hundreds of megabytes
    // that doubled its room as it grew would stand still for seconds at
    // each doubling.
    std::size_t length = 0;
    {
        const TProgressPart bounding(0, 0.3);
        forEachSelectedDataCellTold(s, [&](int c, int r) {
            length += s.cell(c, r).size() + 1;
            if (s.cell(c, r).empty()) return;
            lastRow = std::max(lastRow, r);
            lastCol = std::max(lastCol, c);
        });
    }
    const TProgressPart copying(0.3, 1);
    formats::TCellProgress progress(static_cast<double>(std::max(0, lastRow - b.top + 1)) *
                                    std::max(0, lastCol - b.left + 1));
    std::string out;
    out.reserve(length + 2 * static_cast<std::size_t>(std::max(0, lastRow - b.top + 1)));
    bool firstRow = true;
    for (int r = b.top; r <= lastRow; ++r) {
        progress.add(lastCol - b.left + 1);
        if (!rowPicked(sel, r)) continue;
        if (!firstRow) out += "\r\n";
        firstRow = false;
        bool firstCol = true;
        for (int c = b.left; c <= lastCol; ++c) {
            if (!colPicked(sel, c)) continue;
            if (!firstCol) out += '\t';
            firstCol = false;
            // Quoted where a cell holds a TAB, a line end or a leading
            // quote, as spreadsheets do, so that Paste gives it back whole.
            formats::appendField(out, s.cell(c, r), formats::TDelimited{formats::TImportSeparator::Tab, false});
        }
    }
    return out;
}

namespace {

// The clipboard holds a text of the interface's kind: a selection of a
// million rows is hundreds of megabytes, whose conversion alone takes
// seconds. Both ways convert it piece by piece as part of the command's
// work, reporting as they go, so that its progress window moves and Stop
// is answered.
constexpr std::size_t kClipPiece = std::size_t(1) << 18;

QString cliptext(const std::string& text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    std::size_t at = 0;
    while (at < text.size()) {
        reportprogress(static_cast<double>(at) / static_cast<double>(text.size()));
        std::size_t end = std::min(text.size(), at + kClipPiece);
        // A piece ends before a character's continuation bytes, never
        // inside the character.
        while (end < text.size() && end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        out += QString::fromUtf8(text.data() + at, static_cast<qsizetype>(end - at));
        at = end;
    }
    return out;
}

std::string fromclip(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype piece = static_cast<qsizetype>(kClipPiece);
    qsizetype at = 0;
    while (at < text.size()) {
        reportprogress(static_cast<double>(at) / static_cast<double>(text.size()));
        qsizetype end = std::min(text.size(), at + piece);
        // Nor inside a pair of surrogates.
        if (end < text.size() && text[end - 1].isHighSurrogate()) --end;
        const QByteArray bytes = QStringView(text).mid(at, end - at).toUtf8();
        out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        at = end;
    }
    return out;
}

// What Copy and Cut put on the clipboard: the selection's text, then its
// conversion, as the last fifth of the work.
QString selectionclip(const TmainForm& form) {
    std::string text;
    {
        const TProgressPart copying(0, 0.8);
        text = form.selectiontext();
    }
    const TProgressPart converting(0.8, 1);
    return cliptext(text);
}

}  // namespace

void TmainForm::MenuItemCopyClick() {
    QString clip;
    if (!editwork(*this, QStringLiteral("Copy"), [&] { clip = selectionclip(*this); })) return;
    QGuiApplication::clipboard()->setText(clip);
}

namespace {

// Empties the selected data cells of the current sheet as one change the
// user may stop, once Undo has room for them: counting the filled cells is
// the work up to counted, then before (what Cut copies) up to emptying, and
// emptying the rest. Whether any cell held a text; nothing when the user
// declined.
std::optional<bool> emptyselection(TmainForm& form, double counted, double emptying,
                                   const std::function<void()>& before) {
    TSheet& s = form.currentSheet();
    std::size_t filled = 0;
    {
        const TProgressPart counting(0, counted);
        filled = filledSelectedCells(s);
    }
    if (!form.undoroom(form.currentsheetno(), cellsRecord(filled))) return std::nullopt;
    if (before) {
        const TProgressPart part(counted, emptying);
        before();
    }
    bool changed = false;
    const TProgressPart clearing(emptying, 1);
    revertiblechange(form, form.currentsheetno(), [&] { changed = clearDataSelection(s); });
    return changed;
}

}  // namespace

void TmainForm::MenuItemCutClick() {
    editwork(*this, QStringLiteral("Cut"), [&] {
        // The cut takes what Copy takes: the data cells. The clipboard gets
        // them only once they are gone from the sheet, so that a stopped
        // cut leaves both as they were.
        QString clip;
        const std::optional<bool> changed = emptyselection(*this, 0.2, 0.5, [&] { clip = selectionclip(*this); });
        if (!changed) return;
        QGuiApplication::clipboard()->setText(clip);
        if (*changed) undosave(false);
    });
}

// The tool-bar button records its change like the menu item, so a cut can
// always be undone and is never lost at Exit.
void TmainForm::cutButtonClick() { MenuItemCutClick(); }

void TmainForm::clearselection() {
    currentGrid()->stopEditing();
    editwork(*this, QStringLiteral("Delete"), [&] {
        const std::optional<bool> changed = emptyselection(*this, 0.3, 0.3, {});
        if (changed && *changed) undosave(true);
    });
}

void TmainForm::MenuItemPasteClick() {
    const QString clip = QGuiApplication::clipboard()->text();
    pastewith([&clip](std::string& held) {
        held = fromclip(clip);
        return std::string_view(held);
    });
}

void TmainForm::pastetext(const std::string& text) {
    pastewith([&text](std::string&) { return std::string_view(text); });
}

void TmainForm::pastewith(const std::function<std::string_view(std::string&)>& fetch) {
    // Rows end at CR LF, LF or CR and cells at TABs, with the quoted cells
    // that spreadsheets write for texts holding a TAB, a line end or
    // quotes; a final line end adds no empty row. The text is read twice,
    // once for its size and once into the sheet, and never held as cells:
    // a text of a million rows costs the sheet's cells only.
    const formats::TDelimited rules{formats::TImportSeparator::Tab, false};
    editwork(*this, QStringLiteral("Paste"), [&] {
        std::string held;
        std::string_view view;
        {
            const TProgressPart fetching(0, 0.1);
            view = fetch(held);
        }
        const TProgressPart placing(0.1, 1);
        std::vector<std::string> fields;
        std::size_t lines = 0, width = 0, pos = 0;
        {
            const TProgressPart sizing(0, 0.2);
            while (formats::nextRecord(view, pos, true, rules, fields, static_cast<std::size_t>(formats::kMaxSheetColumns)) ==
                   formats::TRecordStatus::Record) {
                width = std::max(width, fields.size());
                if (++lines % 4096 == 0) reportprogress(static_cast<double>(pos) / static_cast<double>(view.size()));
            }
        }
        if (lines == 0) return;

        TSheet& s = currentSheet();
        Block b = selectionBlock(s);
        const int left = std::max(b.left, 1), top = std::max(b.top, 1);
        // The sheet grows only as far as editing and opening files may take
        // it.
        const long long newRows = std::max<long long>(s.rowCount(), top + static_cast<long long>(lines));
        const long long newCols = std::max<long long>(s.colCount(), left + static_cast<long long>(width));
        if (newRows * newCols > TSheet::maxCells()) {
            const QLocale grouped(QLocale::English, QLocale::UnitedStates);
            showError(
                QStringLiteral("The pasted text is too large: the data sheet holds at most %1 cells (rows times columns).")
                    .arg(grouped.toString(TSheet::maxCells())));
            return;
        }
        // Each pasted cell, and the attributes of its row and column.
        if (!undoroom(currentsheetno(), cellsRecord(lines * (width + 5) + 5 * width))) return;
        const TProgressPart writing(0.2, 1);
        pasting = true;
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            if (top + static_cast<long long>(lines) > s.rowCount()) s.setRowCount(top + static_cast<int>(lines));
            if (left + static_cast<long long>(width) > s.colCount()) s.setColCount(left + static_cast<int>(width));
            // Every cell is written first; the attributes of the rows and
            // columns it touched are repaired once each afterwards, which
            // leaves the same sheet as repairing them after every cell.
            std::vector<char> filled(lines, 0);
            std::vector<std::string> header;  // the pasted row 1, whose types choose pictures
            // The columns whose name cell the text wrote: a name left empty
            // in a spreadsheet's header stays empty.
            std::size_t namesPasted = 0;
            pos = 0;
            for (std::size_t i = 0; formats::nextRecord(view, pos, true, rules, fields,
                                                        static_cast<std::size_t>(formats::kMaxSheetColumns)) ==
                                    formats::TRecordStatus::Record;
                 ++i) {
                if (i % 4096 == 0) reportprogress(0.9 * static_cast<double>(pos) / static_cast<double>(view.size()));
                const int r = top + static_cast<int>(i);
                filled[i] = !fields.empty();
                for (std::size_t j = 0; j < fields.size(); ++j) s.setCell(left + static_cast<int>(j), r, fields[j]);
                if (r == 1) header = fields;
                if (r == 2) namesPasted = fields.size();
            }
            for (std::size_t j = 0; j < width; ++j) {
                const int c = left + static_cast<int>(j);
                if (s.cell(c, 1).empty()) s.setCell(c, 1, "-");
                // A new data column is named by its number among the data
                // columns, as a new row is among the data rows; a name the
                // pasted text left empty stays empty.
                if (j >= namesPasted && c >= 4 && s.cell(c, 2).empty()) s.setCell(c, 2, std::to_string(c - 3));
                s.setColor(c, 1, kAttributeColor);
                s.setColor(c, 2, kAttributeColor);
            }
            for (std::size_t i = 0; i < lines; ++i) {
                if (i % 4096 == 0) reportprogress(0.9 + 0.1 * static_cast<double>(i) / static_cast<double>(lines));
                const int r = top + static_cast<int>(i);
                if (!filled[i]) continue;
                if (r == 1) {
                    for (std::size_t j = 0; j < header.size(); ++j) {
                        const int c = left + static_cast<int>(j);
                        if (c < 4) continue;
                        std::string pic = typePicture(header[j]);
                        if (pic.empty())
                            s.removePicture(c, 0);
                        else
                            s.setPicture(c, 0, pic);
                    }
                }
                if (s.cell(1, r).empty()) s.setCell(1, r, "Black");
                if (s.cell(2, r).empty()) s.setCell(2, r, "Dot");
                // The name cells of the type and name rows are headers: one
                // pasted empty stays so.
                if (r >= 3 && s.cell(3, r).empty()) s.setCell(3, r, std::to_string(r - 2));
                s.setColor(2, r, kAttributeColor);
                s.setColor(3, r, kAttributeColor);
                // The colour cell shows the row's colour, as everywhere else.
                if (r >= 3)
                    colourFromText(s, r);
                else
                    s.setColor(1, r, kAttributeColor);
            }
        });
        pasting = false;
        undosave(false);
    });
    pasting = false;
}

void TmainForm::MenuItemSelallClick() {
    TSheet& s = currentSheet();
    s.setFocus(1, 1);
    s.selectRange(1, 1, s.colCount() - 1, s.rowCount() - 1);
    currentGrid()->scrollToTopLeft(1, 1);
}

void TmainForm::MenuItemFillClick() {
    std::optional<QString> v = inputQuery("Fill selected area", "Value:", QString());
    if (!v || v->isEmpty()) return;
    const std::string text = v->toStdString();
    TSheet& s = currentSheet();
    if (!undoroom(currentsheetno(), cellsRecord(selectedDataCells(s)))) return;
    editwork(*this, QStringLiteral("Fill"), [&] {
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            forEachSelectedDataCellTold(s, [&](int c, int r) { s.setCell(c, r, text); });
        });
        // Fill is a change like any other: it can be undone and is marked.
        undosave(true);
    });
}

namespace {

// A count that would take the sheet past its size limit is refused before
// anything changes, with the limit and what still fits in the message.
bool growthRefused(const TSheet& s, int n, bool rows) {
    const long long across = std::max(1, rows ? s.colCount() : s.rowCount());
    const long long now = rows ? s.rowCount() : s.colCount();
    // A count is a whole number: on a machine whose limit allows more, the
    // sheet still ends at the largest one.
    const long long fit = std::clamp(TSheet::maxCells() / across - now, 0LL,
                                     static_cast<long long>(std::numeric_limits<int>::max()) - now);
    if (n <= fit) return false;
    const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    const QString what = rows ? QStringLiteral("rows") : QStringLiteral("columns");
    showError(QStringLiteral("Cannot insert %1 %2: the data sheet holds at most %3 cells (rows times columns), "
                             "so at most %4 more %2 fit.")
                  .arg(n)
                  .arg(what, grouped.toString(TSheet::maxCells()), grouped.toString(fit)));
    return true;
}

}  // namespace

void TmainForm::MenuItemInsertrowsClick() {
    std::optional<int> n = inputInteger("Insert more rows", "Number of rows:", "1");
    if (!n || *n < 1) return;
    TSheet& s = currentSheet();
    if (growthRefused(s, *n, true)) return;
    int p = std::max(selectionBlock(s).top, 3);
    if (p >= s.rowCount() - 1) p = s.rowCount();
    editwork(*this, QStringLiteral("Insert more rows"), [&] {
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            s.insertRows(p, *n);
            formats::TCellProgress progress(*n);
            for (int k = 1; k <= *n; ++k) {
                progress.add(1);
                const int q = p + k - 1;
                if (p == 3) {
                    s.setCell(1, q, "Black");
                    s.setCell(2, q, "Dot");
                } else {
                    s.setCell(1, q, s.cell(1, p - 1));
                    s.setCell(2, q, s.cell(2, p - 1));
                }
                s.setCell(3, q, numberedName('r', q - 2));
                colourFromText(s, q);
                s.setColor(2, q, kAttributeColor);
                s.setColor(3, q, kAttributeColor);
            }
        });
        undosave(false);
    });
}

void TmainForm::MenuItemInsertcolsClick() {
    std::optional<int> n = inputInteger("Insert more columns", "Number of columns:", "1");
    if (!n || *n < 1) return;
    TSheet& s = currentSheet();
    if (growthRefused(s, *n, false)) return;
    const int p = std::min(std::max(selectionBlock(s).left, 4), s.colCount());
    editwork(*this, QStringLiteral("Insert more columns"), [&] {
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            s.insertCols(p, *n);
            formats::TCellProgress progress(*n);
            for (int q = p; q < p + *n; ++q) {
                progress.add(1);
                s.setCell(q, 1, "-");
                s.setCell(q, 2, numberedName('c', q - 3));
                s.setColor(q, 1, kAttributeColor);
                s.setColor(q, 2, kAttributeColor);
            }
        });
        undosave(false);
    });
}

void TmainForm::MenuItemRemoveClick() {
    TSheet& s = currentSheet();
    // Read in place: a million rows picked are a million entries to copy.
    const TSelection& sel = s.selection();
    // Only the data rows or columns really picked go: a set of whole rows
    // need not be contiguous, the rows between must survive, and attribute
    // rows and columns are never removed.
    std::vector<int> rows, cols;
    if (sel.mode == TSelectionMode::Rows)
        for (int r : sel.rows)
            if (r >= 3 && r < s.rowCount()) rows.push_back(r);
    if (sel.mode == TSelectionMode::Columns)
        for (int c : sel.cols)
            if (c >= 4 && c < s.colCount()) cols.push_back(c);
    if (rows.empty() && cols.empty()) {
        showError("To remove rows or columns, select them whole by clicking their names in the sheet's headers.");
        return;
    }
    // The removed cells are what Undo keeps.
    const std::size_t removed = rows.size() * static_cast<std::size_t>(s.colCount()) +
                                cols.size() * static_cast<std::size_t>(s.rowCount());
    if (!undoroom(currentsheetno(), removed * sizeof(TCell))) return;
    editwork(*this, QStringLiteral("Remove"), [&] {
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            // Neighbours go together, from the bottom and the right, so that
            // the indexes still to come keep their meaning and a block of a
            // million rows goes in one step.
            auto runs = [](const std::vector<int>& v, const auto& remove) {
                formats::TCellProgress progress(static_cast<double>(v.size()));
                std::size_t k = v.size();
                while (k > 0) {
                    std::size_t j = k - 1;
                    while (j > 0 && v[j - 1] == v[j] - 1) --j;
                    remove(v[j], static_cast<int>(k - j));
                    progress.add(static_cast<double>(k - j));
                    k = j;
                }
            };
            runs(rows, [&s](int at, int n) { s.deleteRows(at, n); });
            runs(cols, [&s](int at, int n) { s.deleteCols(at, n); });
        });
        TSelection cleared;
        cleared.mode = TSelectionMode::CellRange;
        cleared.left = cleared.right = std::min(4, s.colCount() - 1);
        cleared.top = cleared.bottom = std::min(3, s.rowCount() - 1);
        s.setSelection(cleared);
        undosave(false);
    });
}

namespace {

bool cellMatches(const std::string& cell, const std::string& t, TmainForm::FindOptions o) {
    if (upper(t) == "EMPTY" && cell.empty()) return true;
    if (o.wholeWord) return o.caseSensitive ? cell == t : upper(cell) == upper(t);
    if (o.caseSensitive) return cell.find(t) != std::string::npos;
    return upper(cell).find(upper(t)) != std::string::npos;
}

}  // namespace

bool TmainForm::findnext(const QString& qtext, FindOptions opts) {
    TSheet& s = currentSheet();
    const std::string t = qtext.toStdString();
    const int firstCol = rowAttribCheck && rowAttribCheck->isChecked() ? 1 : 4;
    const int firstRow = colAttribCheck && colAttribCheck->isChecked() ? 1 : 3;
    const int lastCol = s.colCount() - 1, lastRow = s.rowCount() - 1;
    if (lastCol < firstCol || lastRow < firstRow) {
        showError("Not found");
        return false;
    }
    // A start left outside the sheet by removed rows or columns, or by
    // another file, begins again at the first searchable cell.
    int c = findstartcol, r = findstartrow;
    if (c < firstCol || c > lastCol || r < firstRow || r > lastRow) {
        c = firstCol;
        r = firstRow;
    }
    const int startC = c, startR = r;
    auto step = [&](int& col, int& row) {
        if (++row > lastRow) {
            row = firstRow;
            if (++col > lastCol) col = firstCol;
        }
    };
    // A search through a large sheet shows how far it is; Stop ends it where
    // it was, and the next search starts where this one did.
    bool found = false;
    const bool searched = editwork(*this, QStringLiteral("Find"), [&] {
        formats::TCellProgress progress(static_cast<double>(lastCol - firstCol + 1) * (lastRow - firstRow + 1));
        while (!cellMatches(s.cell(c, r), t, opts)) {
            progress.add(1);
            step(c, r);
            if (c == startC && r == startR) return;
        }
        found = true;
    });
    if (!searched) return false;
    if (!found) {
        showError("Not found");
        return false;
    }
    currentGrid()->scrollToTopLeft(c, r);
    s.setFocus(c, r);
    s.selectRange(c, r, c, r);
    int nc = c, nr = r;
    step(nc, nr);
    findstartcol = nc;
    findstartrow = nr;
    return true;
}

void TmainForm::replaceall(const QString& qtext, const QString& qreplacement, FindOptions opts) {
    TSheet& s = currentSheet();
    const std::string t = qtext.toStdString(), u = qreplacement.toStdString();
    const bool emptyMode = upper(t) == "EMPTY";
    // The text a cell gets, or nothing when it keeps its own.
    auto replaced = [&](const std::string& cell) -> std::optional<std::string> {
        if (emptyMode && cell.empty()) return u;
        if (opts.wholeWord) {
            if (opts.caseSensitive ? cell == t : upper(cell) == upper(t)) return u;
            return std::nullopt;
        }
        if (t.empty()) return std::nullopt;
        std::string out;
        const std::string hay = opts.caseSensitive ? cell : upper(cell);
        const std::string needle = opts.caseSensitive ? t : upper(t);
        std::size_t pos = 0, hit;
        while ((hit = hay.find(needle, pos)) != std::string::npos) {
            out.append(cell, pos, hit - pos);
            out += u;
            pos = hit + needle.size();
        }
        if (pos == 0) return std::nullopt;
        out.append(cell, pos, std::string::npos);
        if (out == cell) return std::nullopt;
        return out;
    };
    bool changed = false, declined = false;
    const bool done = editwork(*this, QStringLiteral("Replace"), [&] {
        // Only a selection that could be too large for Undo is counted first.
        std::size_t changing = selectedDataCells(s);
        if (cellsRecord(changing) > undobudget) {
            const TProgressPart counting(0, 0.3);
            changing = 0;
            forEachSelectedDataCellTold(s, [&](int c, int r) { changing += replaced(s.cell(c, r)) ? 1 : 0; });
        }
        if (changing > 0 && !undoroom(currentsheetno(), cellsRecord(changing))) {
            declined = true;
            return;
        }
        const TProgressPart writing(cellsRecord(selectedDataCells(s)) > undobudget ? 0.3 : 0, 1);
        revertiblechange(*this, currentsheetno(), [&] {
            const TSheetUpdate update(s);
            forEachSelectedDataCellTold(s, [&](int c, int r) {
                if (std::optional<std::string> v = replaced(s.cell(c, r))) {
                    s.setCell(c, r, std::move(*v));
                    changed = true;
                }
            });
        });
        if (changed) undosave(true);
    });
    if (done && !declined && !changed) showError("Not found");
}

void TmainForm::MenuItemFindClick() { TfindDialog::showFind(this); }

void TmainForm::MenuItemReplaceClick() { TfindDialog::showReplace(this); }

}  // namespace stelk
