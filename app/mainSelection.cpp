// Selection access: the selected cells of a data sheet turned into the
// records the windows compute on (a numeric block with groups, or a list of
// columns of their own lengths), and the bounding box of the selection.
//
// Which cells are selected depends on the sheet's selection mode. A range
// selects the cells inside it; whole columns picked one by one select every
// row of the picked columns (and nothing of the columns between them); whole
// rows picked one by one select every column of the picked rows and nothing
// of the rows between them. In every mode the selection is therefore a set of
// rows times a set of columns, which is what SelectionScan works on.
#include <QString>
#include <QThread>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "app/mainUnit.h"
#include "numlib/bigadvise.h"
#include "numlib/parallel.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

constexpr TColor kOpaqueBlack = 0xFF000000;
constexpr int kFirstDataRow = 3, kFirstDataCol = 4;

// Reading a large selection tells how far it is every so many cells.
constexpr std::size_t kReportCells = std::size_t(1) << 16;
// and, where it goes down one column, every so many rows. These last steps
// (the text and group columns, made after the numbers are read) are short
// beside the reading: they report at its end, where Stop is heard.
constexpr int kReportRowsMask = (1 << 16) - 1;

// The records of a large selection are laid out in fresh memory, which the
// system finds and clears a page at a time at its first write: on a
// million rows that costs more than reading the cells. Their room is
// faulted in on all cores (numlib/bigadvise.h) before it is filled.
// A column this long is faulted in on all cores by itself.
constexpr std::size_t kLongColumnBytes = std::size_t(4) << 20;
// Each block is its own step, between reports that say only that the work
// goes on (the whole never goes back) and where Stop is heard.
template <class T>
void freshlength(Tarray<T>& a, std::size_t length, const std::type_identity_t<T>& fill) {
    bigreservefaulted(a.storage(), length);
    a.setlength(length, fill);
    reportprogress(0);
}
template <class T>
void freshlength(std::vector<T>& v, std::size_t length) {
    bigreservefaulted(v, length);
    v.resize(length);
    reportprogress(0);
}

struct SelectionScan {
    std::vector<int> rows;  // selected data rows, ascending
    std::vector<int> cols;  // selected data columns, ascending
    std::vector<int> used;  // selected columns with a non-empty selected cell
    int top = INT_MAX, bottom = -INT_MAX, left = INT_MAX, right = -INT_MAX;
    // The selected rows from top to bottom: the rows of the records.
    std::vector<int> blockrows;
};

void addSpan(std::vector<int>& v, int from, int to) {
    if (to < from) return;
    bigreservefaulted(v, v.size() + static_cast<std::size_t>(to - from + 1));
    for (int i = from; i <= to; ++i) v.push_back(i);
}

void addPicked(std::vector<int>& v, const std::set<int>& picked, int from, int to) {
    for (int i : picked)
        if (i >= from && i <= to) v.push_back(i);
}

SelectionScan scanSelection(const TSheet& s) {
    SelectionScan sc;
    const TSelection& sel = s.selection();
    const int lastRow = s.rowCount() - 1, lastCol = s.colCount() - 1;
    switch (sel.mode) {
        case TSelectionMode::CellRange:
            addSpan(sc.rows, std::max(kFirstDataRow, std::min(sel.top, sel.bottom)),
                    std::min(lastRow, std::max(sel.top, sel.bottom)));
            addSpan(sc.cols, std::max(kFirstDataCol, std::min(sel.left, sel.right)),
                    std::min(lastCol, std::max(sel.left, sel.right)));
            break;
        case TSelectionMode::Columns:
            addSpan(sc.rows, kFirstDataRow, lastRow);
            addPicked(sc.cols, sel.cols, kFirstDataCol, lastCol);
            break;
        case TSelectionMode::Rows:
            addPicked(sc.rows, sel.rows, kFirstDataRow, lastRow);
            addSpan(sc.cols, kFirstDataCol, lastCol);
            break;
        case TSelectionMode::None:
            break;
    }
    std::vector<char> isUsed(sc.cols.size(), 0);
    std::size_t looked = 0;
    for (std::size_t i = 0; i < sc.rows.size(); ++i) {
        const int r = sc.rows[i];
        // Told by the cells looked at, also within a row: a few rows of very
        // many columns move the bar as many rows do.
        for (std::size_t k = 0; k < sc.cols.size(); ++k) {
            const TCell* cell = s.cellPtr(sc.cols[k], r);
            if (cell && !cell->text.empty()) {
                isUsed[k] = 1;
                sc.top = std::min(sc.top, r);
                sc.bottom = std::max(sc.bottom, r);
            }
            if (++looked >= kReportCells) {
                looked = 0;
                reportprogress((static_cast<double>(i) + static_cast<double>(k + 1) / static_cast<double>(sc.cols.size())) /
                               static_cast<double>(sc.rows.size()));
            }
        }
    }
    for (std::size_t k = 0; k < sc.cols.size(); ++k)
        if (isUsed[k]) sc.used.push_back(sc.cols[k]);
    if (!sc.used.empty()) {
        sc.left = sc.used.front();
        sc.right = sc.used.back();
        bigreservefaulted(sc.blockrows, sc.rows.size());
        for (int r : sc.rows)
            if (r >= sc.top && r <= sc.bottom) sc.blockrows.push_back(r);
    }
    return sc;
}

void trimBlanks(std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    s = s.substr(b, e - b);
}

// Group labels are compared without regard to letter case.
std::string labelKey(const std::string& label) {
    bool ascii = true;
    std::string k = label;
    for (char& c : k) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return k;
    return QString::fromStdString(label).toCaseFolded().toStdString();
}

// Reads one group column over the block rows: "?" is a missing code, any
// other text (the empty one too) a label, trimmed, whose first spelling is
// the one kept. A group column holds few labels over many rows: a text met
// before is given its code without being trimmed and folded again.
void readGroupColumn(const TSheet& s, int col, const std::vector<int>& blockrows, TStringList& names,
                     TarrayI& nums, std::int32_t& count) {
    std::unordered_map<std::string, int> codes;
    std::unordered_map<std::string_view, int> seen;
    for (std::size_t i = 0; i < blockrows.size(); ++i) {
        if ((i & kReportRowsMask) == 0) reportprogress(1);
        const std::string& raw = s.cell(col, blockrows[i]);
        if (raw == "?") {
            nums[i + 1] = MISSING_INT;
            continue;
        }
        if (const auto known = seen.find(raw); known != seen.end()) {
            nums[i + 1] = known->second;
            continue;
        }
        std::string label = raw;
        trimBlanks(label);
        auto [it, added] = codes.try_emplace(labelKey(label), static_cast<int>(names.size()) + 1);
        if (added) {
            names.push_back(label);
            ++count;
        }
        nums[i + 1] = it->second;
        seen.emplace(raw, it->second);
    }
}

void singleGroup(TStringList& names, TarrayI& nums, std::int32_t& count) {
    names.assign(1, "All");
    nums.fill(1);
    nums[0] = 0;
    count = 1;
}

// The scan as the first fifth of reading a selection's records.
SelectionScan scanSelectionTold(const TSheet& s) {
    const TProgressPart scanning(0, 0.2);
    return scanSelection(s);
}

// A selection of many cells is read in runs of rows on all cores (a table
// of a million rows holds tens of millions of cells), each run writing only
// its own rows. A run holds some tens of thousands of cells (fewer rows on
// a wide selection), so that the run the interface thread reads ends, and
// tells how far the reading is, every few hundredths of a second.
struct TRuns {
    std::size_t count = 1, rows = 0;  // how many runs, of how many rows each
};
constexpr std::size_t kRunRows = 8192, kRunCells = std::size_t(1) << 16;
// The runs for rows rows of cells cells in all.
TRuns runsfor(std::size_t rows, std::size_t cells) {
    const std::size_t perrow = std::max<std::size_t>(1, rows == 0 ? 1 : cells / rows);
    const std::size_t runrows = std::clamp<std::size_t>(kRunCells / perrow, 1024, kRunRows);
    const std::size_t count = (rows + runrows - 1) / runrows;
    if (count < 2 || cells < 200000) return {1, rows};
    return {count, runrows};
}
// body(run, first, end) for each run of the rows [0, rows).
template <class Body>
void inruns(std::size_t rows, TRuns runs, Body body) {
    if (runs.count == 1) {
        body(0, 0, rows);
        return;
    }
    parallelfor(static_cast<int>(runs.count), [&](int r) {
        const std::size_t i0 = static_cast<std::size_t>(r) * runs.rows;
        body(static_cast<std::size_t>(r), i0, std::min(rows, i0 + runs.rows));
        // Runs are handed out in order: the one the interface thread took
        // tells how far the reading is (the other threads' reports are not
        // heard).
        reportprogress(static_cast<double>(r + 1) / static_cast<double>(runs.count));
    });
}

// Row names, symbols and colours of the block rows. Most rows share their
// colour and symbol with the row before: each is read only when its text
// changes.
template <class Rec>
void readRowAttributes(const TSheet& s, const std::vector<int>& blockrows, Rec& rec) {
    const std::size_t n = blockrows.size();
    freshlength(rec.rownames, n);
    freshlength(rec.rowsymbols, n);
    inruns(n, runsfor(n, 3 * n), [&](std::size_t, std::size_t i0, std::size_t i1) {
        const std::string* lastText = nullptr;
        const std::string* lastSymbolText = nullptr;
        TColor last = kOpaqueBlack;
        std::string lastSymbol;
        for (std::size_t i = i0; i < i1; ++i) {
            const int r = blockrows[i];
            rec.rownames[i] = s.cell(3, r);
            const std::string& symbol = s.cell(2, r);
            if (!lastSymbolText || symbol != *lastSymbolText) {
                lastSymbol = TmainForm::validsymbol(symbol);
                lastSymbolText = &symbol;
            }
            rec.rowsymbols[i] = lastSymbol;
            const std::string& colour = s.cell(1, r);
            if (!lastText || colour != *lastText) {
                const std::optional<TColor> c = colour.empty() ? std::nullopt : colorFromText(colour);
                last = c ? *c : kOpaqueBlack;
                lastText = &colour;
            }
            rec.rowcolors[i + 1] = last;
            rec.gridrows[i + 1] = r;
        }
    });
}

enum class CellValue { Missing, Number, Invalid };

// A data cell as a number: normalised, then read strictly with the locale's
// decimal separator. text receives the normalised text.
CellValue readNumber(const std::string& raw, std::string& text, double& value) {
    text = raw;
    TmainForm::changecommas(text);
    if (text.empty() || text == "?") {
        value = MISSING;
        return CellValue::Missing;
    }
    if (parseNumber(text, localeDecimalSeparator(), value)) return CellValue::Number;
    value = MISSING;
    return CellValue::Invalid;
}

// A cell of digits, signs, points and exponent marks only: changecommas
// would leave its text as it is (nothing to trim, the exponent mark read
// either way, no comma) but for the point, which it makes the locale's
// separator, a point or a comma. Such a cell therefore reads as its text
// with a point, in place: no copy and no normalising, which on the
// hundreds of thousands of cells of a large selection cost more than the
// reading itself.
bool plainNumberText(std::string_view raw) {
    if (raw.empty()) return false;
    for (const char c : raw)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    return true;
}

// A cell holding, within the blanks around it, a character that no number
// holds in either separator's form (a letter other than the exponent mark,
// a blank inside), and that is neither "?" nor a nucleotide letter: it
// reads as no number, known without normalising a copy of it (a column of
// names is read as quickly as one of numbers).
bool neverNumberText(std::string_view raw) {
    std::size_t b = 0, e = raw.size();
    while (b < e && static_cast<unsigned char>(raw[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(raw[e - 1]) <= ' ') --e;
    if (e - b == 1) {
        static constexpr std::string_view kept = "?aAtTuUcCgG";
        if (kept.find(raw[b]) != std::string_view::npos) return false;
    }
    for (std::size_t i = b; i < e; ++i) {
        const char c = raw[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return true;
    }
    return false;
}

// readNumber for a cell whose normalised text is not wanted; mark is the
// locale's separator.
CellValue readCellValue(const std::string& raw, char mark, std::string& scratch, double& value) {
    if (mark == '.' || mark == ',') {
        if (plainNumberText(raw)) {
            if (parseNumber(raw, '.', value)) return CellValue::Number;
            value = MISSING;
            return CellValue::Invalid;
        }
        if (neverNumberText(raw)) {
            value = MISSING;
            return CellValue::Invalid;
        }
    }
    return readNumber(raw, scratch, value);
}

// The message about a cell that is no number, quoting it as it stands in
// the sheet: the reading upper-cases a copy and makes its commas points,
// which would put words in the user's mouth ("FOUND AT 3 M. IN SHALE").
QString invalidValueMessage(const std::string& cell, const std::string& rowname, const std::string& colname) {
    std::string message = "Invalid value \"" + cell + "\" in row " + rowname + " column " + colname;
    // Tables written by other programs mark missing values with words of
    // their own; the user learns which mark this one reads.
    std::string normalised;
    double v;
    readNumber(cell, normalised, v);
    static const char* const missingWords[] = {"NA", "N/A", "#N/A", "NAN", "NULL", "MISSING"};
    for (const char* w : missingWords)
        if (normalised == w) {
            message += " (missing values are empty cells or \"?\")";
            break;
        }
    return QString::fromStdString(message);
}

// What reading one column of a block found; indexes count block rows from 0.
struct TColumnRead {
    int first = -1, last = -1;  // the first and last non-empty cell
    int numbers = 0;            // cells that read as numbers
    int invalid = -1;           // the first cell that is neither empty, "?" nor a number
};

// Reads the cells of cols over the block rows as numbers into
// dest[k][i * rowstep] (block row i, column k; missing and invalid cells
// give MISSING). The sheet keeps each row's cells together,
// so the cells are visited row by row: on long columns that is several
// times faster than reading one column after the other. A large block is
// read in runs of rows on all cores (a table of 200,000 rows holds
// millions of cells), each run telling what it found, and the runs' finds
// are joined in row order: the same as one pass over all rows.
std::vector<TColumnRead> readBlock(const TSheet& s, const std::vector<int>& rows, const std::vector<int>& cols,
                                   const std::vector<double*>& dest, std::size_t rowstep) {
    auto readrows = [&](std::size_t i0, std::size_t i1, std::vector<TColumnRead>& found) {
        found.assign(cols.size(), TColumnRead());
        std::string text;
        const char mark = localeDecimalSeparator();
        for (std::size_t i = i0; i < i1; ++i)
            for (std::size_t k = 0; k < cols.size(); ++k) {
                const std::string& raw = s.cell(cols[k], rows[i]);
                double v = MISSING;
                TColumnRead& f = found[k];
                if (!raw.empty()) {
                    if (f.first < 0) f.first = static_cast<int>(i);
                    f.last = static_cast<int>(i);
                    switch (readCellValue(raw, mark, text, v)) {
                        case CellValue::Number:
                            ++f.numbers;
                            break;
                        case CellValue::Invalid:
                            if (f.invalid < 0) f.invalid = static_cast<int>(i);
                            break;
                        case CellValue::Missing:
                            break;
                    }
                }
                dest[k][i * rowstep] = v;
            }
    };
    const TRuns runs = runsfor(rows.size(), rows.size() * cols.size());
    std::vector<std::vector<TColumnRead>> parts(runs.count);
    inruns(rows.size(), runs,
           [&](std::size_t run, std::size_t i0, std::size_t i1) { readrows(i0, i1, parts[run]); });
    std::vector<TColumnRead> found(cols.size());
    for (const std::vector<TColumnRead>& part : parts)
        for (std::size_t k = 0; k < cols.size(); ++k) {
            TColumnRead& f = found[k];
            const TColumnRead& p = part[k];
            if (f.first < 0) f.first = p.first;
            if (p.last >= 0) f.last = p.last;
            f.numbers += p.numbers;
            if (f.invalid < 0) f.invalid = p.invalid;
        }
    return found;
}

// The message about an invalid cell.
QString invalidCellMessage(const TSheet& s, int col, int row) {
    return invalidValueMessage(s.cell(col, row), s.cell(3, row), s.cell(col, 2));
}

// The cells a selection spans, counted from its bounds: whether it is read
// aside is known before it is read.
long long spannedcells(const TSheet& s) {
    const TSelection& sel = s.selection();
    const long long rows = std::max(0, s.rowCount() - kFirstDataRow), cols = std::max(0, s.colCount() - kFirstDataCol);
    switch (sel.mode) {
        case TSelectionMode::CellRange:
            return static_cast<long long>(std::abs(sel.bottom - sel.top) + 1) * (std::abs(sel.right - sel.left) + 1);
        case TSelectionMode::Columns:
            return static_cast<long long>(sel.cols.size()) * rows;
        case TSelectionMode::Rows:
            return static_cast<long long>(sel.rows.size()) * cols;
        case TSelectionMode::None:
            break;
    }
    return 0;
}

// From this many cells a selection is read on a thread of its own: on a
// loaded machine reading it on the interface thread would hold the program
// for tenths of a second between the reports that let it answer.
constexpr long long kReadAsideCells = 1 << 15;

// A selection of a million rows takes a while to read: unless the command
// it is part of shows its own progress, reading shows how far it is, and
// Stop ends it as a refusal does, without a word. read says why it refuses
// the selection in its refusal, shown once the reading has ended (and its
// window gone): a large selection is read aside (runaside), the interface
// thread answering meanwhile.
bool readingselection(TmainForm* form, const TSheet& s, const std::function<bool(QString& refusal)>& read) {
    const bool interface = QThread::currentThread() == form->thread();
    QString refusal;
    bool ok = false;
    try {
        if (interface && spannedcells(s) >= kReadAsideCells) {
            runaside(form, QStringLiteral("Reading the selection"), [&] { ok = read(refusal); });
        } else {
            std::optional<TWorkProgress> own;
            if (!progresslistened() && interface) own.emplace(form, QStringLiteral("Reading the selection"));
            ok = read(refusal);
        }
    } catch (const ComputationStopped&) {
        return false;
    }
    if (!refusal.isEmpty()) showError(refusal);
    return ok;
}

}  // namespace

// Group columns are numbered 1..6; any other number is a caller's fault.
TStringList& Tmyarray::groupnames(int m) {
    return *std::array{&group1names, &group2names, &group3names, &group4names, &group5names, &group6names}.at(m - 1);
}
TarrayI& Tmyarray::groupnums(int m) {
    return *std::array{&group1nums, &group2nums, &group3nums, &group4nums, &group5nums, &group6nums}.at(m - 1);
}
std::int32_t& Tmyarray::numgroupsof(int m) {
    return *std::array{&numgroups1, &numgroups2, &numgroups3, &numgroups4, &numgroups5, &numgroups6}.at(m - 1);
}
std::string& Tmyarray::groupname(int m) {
    return *std::array{&group1name, &group2name, &group3name, &group4name, &group5name, &group6name}.at(m - 1);
}

int TmainForm::boundselected(int sheet, int& toprow, int& botrow, int& leftcol, int& rightcol) const {
    const SelectionScan sc = scanSelection(gridOf(sheet)->sheet());
    toprow = sc.top;
    botrow = sc.bottom;
    leftcol = sc.left;
    rightcol = sc.right;
    return static_cast<int>(sc.used.size());
}

bool TmainForm::getarray(TmyarrayP& arr, bool acceptempty) {
    arr.reset();
    const TSheet& s = currentSheet();
    return readingselection(this, s, [&](QString& refusal) -> bool {
        const SelectionScan sc = scanSelectionTold(s);
        if (sc.used.empty()) {
            refusal = "No data selected";
            return false;
        }
        auto rec = std::make_unique<Tmyarray>();
        const std::vector<int>& rows = sc.blockrows;
        const int numrows = static_cast<int>(rows.size());
        rec->firstrow = sc.top;
        rec->firstcol = sc.left;
        rec->numrows = numrows;
        for (int m = 1; m <= 6; ++m) freshlength(rec->groupnums(m), numrows + 1, 0);
        freshlength(rec->rowcolors, numrows + 1, 0);
        freshlength(rec->gridrows, numrows + 1, 0);
        {
            const TProgressPart attributes(0.2, 0.3);
            reportprogress(0);
            readRowAttributes(s, rows, *rec);
        }

        std::vector<int> datacols, groupcols;
        for (int c : sc.used) {
            const std::string& type = s.cell(c, 1);
            if (type == "Group")
                groupcols.push_back(c);
            else if (type != "String")
                datacols.push_back(c);
        }
        const int numcolumns = static_cast<int>(datacols.size());

        // One pass over the data columns both checks and fills; the first invalid
        // cell, column by column, stops everything before any other message.
        rec->arr = TarrayDD(numrows + 1, numcolumns + 1, 0.0);
        rec->datacolnums.setlength(numcolumns + 1, 0);
        const std::size_t stride = rec->arr.rowlength();
        std::vector<double*> dest(datacols.size());
        for (std::size_t k = 0; k < dest.size(); ++k) dest[k] = rec->arr.data() + stride + 1 + k;
        std::vector<TColumnRead> found;
        {
            const TProgressPart reading(0.3, 1);
            found = readBlock(s, rows, datacols, dest, stride);
        }
        bool anyValid = false;
        for (int j = 1; j <= numcolumns; ++j) {
            const int c = datacols[j - 1];
            const TColumnRead& f = found[j - 1];
            if (f.invalid >= 0) {
                refusal = invalidCellMessage(s, c, rows[f.invalid]);
                freearray(rec);
                return false;
            }
            anyValid = anyValid || f.numbers > 0;
            rec->numcolumns = j;
            rec->colnames.push_back(s.cell(c, 2));
            rec->datatypes.push_back(s.cell(c, 1));
            rec->datacolnums[j] = c;
        }
        if (!anyValid && !acceptempty) {
            refusal = "No valid data in array";
            freearray(rec);
            return false;
        }

        if (groupcols.size() > 6) {
            refusal = "Maximum six group columns allowed";
            freearray(rec);
            return false;
        }
        for (std::size_t g = 0; g < groupcols.size(); ++g) {
            const int m = static_cast<int>(g) + 1;
            rec->groupname(m) = s.cell(groupcols[g], 2);
            readGroupColumn(s, groupcols[g], rows, rec->groupnames(m), rec->groupnums(m), rec->numgroupsof(m));
        }
        for (int m = static_cast<int>(groupcols.size()) + 1; m <= 2; ++m)
            singleGroup(rec->groupnames(m), rec->groupnums(m), rec->numgroupsof(m));
        rec->numgroups = static_cast<int>(groupcols.size());
        arr = std::move(rec);
        return true;
    });
}

void TmainForm::freearray(TmyarrayP& arr) { arr.reset(); }

bool TmainForm::getcolumns(TcolumnsP& columns) { return getcolumns(columns, currentsheetno()); }

bool TmainForm::getcolumns(TcolumnsP& columns, int sheet) {
    columns.reset();
    const TSheet& s = gridOf(sheet)->sheet();
    return readingselection(this, s, [&](QString& refusal) -> bool {
        const SelectionScan sc = scanSelectionTold(s);
        if (sc.used.empty()) {
            refusal = "No data columns selected";
            return false;
        }
        auto rec = std::make_unique<Tcolumns>();
        const std::vector<int>& rows = sc.blockrows;
        const int numrows = static_cast<int>(rows.size());
        rec->firstrow = sc.top;
        rec->firstcol = sc.left;
        rec->numrows = numrows;
        freshlength(rec->group1nums, numrows + 1, 0);
        freshlength(rec->group2nums, numrows + 1, 0);
        freshlength(rec->rowcolors, numrows + 1, 0);
        freshlength(rec->gridrows, numrows + 1, 0);
        {
            const TProgressPart attributes(0.2, 0.3);
            reportprogress(0);
            readRowAttributes(s, rows, *rec);
        }

        // The numeric columns are read together, row by row, each into its own
        // values, which are then cut to the column's span in place.
        std::vector<int> numeric;
        for (int c : sc.used) {
            const std::string& type = s.cell(c, 1);
            if (type != "Group" && type != "String") numeric.push_back(c);
        }
        std::vector<TarrayD> values(numeric.size());
        std::vector<double*> dest(numeric.size());
        {
            // Fresh memory for a million rows costs about as much as reading
            // them (a fault per page): the columns are laid out on all cores,
            // a long one by all cores together (so that each column is told),
            // shorter ones a column a core.
            const TProgressPart allocating(0.3, 0.4);
            const auto layout = [&](int j) {
                freshlength(values[static_cast<std::size_t>(j)], rows.size() + 1, 0.0);
                reportprogress(static_cast<double>(j + 1) / static_cast<double>(numeric.size()));
            };
            if (rows.size() * sizeof(double) >= kLongColumnBytes) {
                for (int j = 0; j < static_cast<int>(numeric.size()); ++j) layout(j);
            } else {
                parallelfor(static_cast<int>(numeric.size()), layout);
            }
            for (std::size_t j = 0; j < numeric.size(); ++j) dest[j] = values[j].data() + 1;
        }
        std::vector<TColumnRead> found;
        {
            const TProgressPart reading(0.4, 1);
            found = readBlock(s, rows, numeric, dest, 1);
        }

        std::vector<int> groupcols;
        std::size_t k = 0;  // the next numeric column
        for (int c : sc.used) {
            const std::string& type = s.cell(c, 1);
            if (type == "Group") {
                groupcols.push_back(c);
                continue;
            }
            // The column runs from its first to its last non-empty block row.
            TColumnRead f;
            if (type == "String") {
                for (int i = 0; i < numrows; ++i) {
                    if (!s.cell(c, rows[i]).empty()) {
                        if (f.first < 0) f.first = i;
                        f.last = i;
                    }
                    if ((i & kReportRowsMask) == 0) reportprogress(1);
                }
            } else {
                // Each numeric column is cut to its span below: a report
                // between columns (text and group columns report as they
                // read).
                reportprogress(1);
                f = found[k];
            }
            auto col = std::make_unique<Tcolumn>();
            col->name = s.cell(c, 2);
            col->datatype = type;
            col->colnum = c;
            col->firstrow = rows[f.first];
            col->nall = f.last - f.first + 1;
            if (type == "String") {
                freshlength(col->strings, static_cast<std::size_t>(col->nall));
                for (int i = f.first; i <= f.last; ++i) {
                    col->strings[static_cast<std::size_t>(i - f.first)] = s.cell(c, rows[i]);
                    if ((i & kReportRowsMask) == 0) reportprogress(1);
                }
                col->n = col->nall;
            } else {
                if (f.invalid >= 0 && !getcolumns_silent) {
                    refusal = invalidCellMessage(s, c, rows[f.invalid]);
                    freecolumns(rec);
                    return false;
                }
                TarrayD& v = values[k];
                if (f.first > 0) std::copy(v.data() + 1 + f.first, v.data() + 2 + f.last, v.data() + 1);
                v.setlength(col->nall + 1);
                col->vec = std::move(v);
                col->n = f.numbers;
                ++k;
            }
            if (col->n == 0) {
                refusal = QString::fromStdString("No valid data in column " + col->name);
                freecolumns(rec);
                return false;
            }
            rec->columnlist.push_back(std::move(col));
            ++rec->numcolumns;
        }

        if (groupcols.size() > 2) {
            refusal = "Maximum two group columns allowed";
            freecolumns(rec);
            return false;
        }
        if (groupcols.size() >= 1) readGroupColumn(s, groupcols[0], rows, rec->group1names, rec->group1nums, rec->numgroups1);
        if (groupcols.size() >= 2) readGroupColumn(s, groupcols[1], rows, rec->group2names, rec->group2nums, rec->numgroups2);
        if (groupcols.size() < 1) singleGroup(rec->group1names, rec->group1nums, rec->numgroups1);
        if (groupcols.size() < 2) singleGroup(rec->group2names, rec->group2nums, rec->numgroups2);
        rec->numgroups = static_cast<int>(groupcols.size());
        columns = std::move(rec);
        return true;
    });
}

void TmainForm::freecolumns(TcolumnsP& columns) { columns.reset(); }

TmyarrayP numericblock(const Tcolumns& c) {
    auto a = std::make_unique<Tmyarray>();
    a->firstrow = c.firstrow;
    a->firstcol = c.firstcol;
    a->numrows = c.numrows;
    a->rownames = c.rownames;
    a->rowsymbols = c.rowsymbols;
    a->rowcolors = c.rowcolors;
    a->gridrows = c.gridrows;
    std::vector<const Tcolumn*> numeric;
    for (const TcolumnP& col : c.columnlist)
        if (col->datatype != "String" && col->datatype != "Group") numeric.push_back(col.get());
    const int numcolumns = static_cast<int>(numeric.size());
    a->numcolumns = numcolumns;
    a->arr = TarrayDD(c.numrows + 1, numcolumns + 1, 0.0);
    a->datacolnums.setlength(numcolumns + 1, 0);
    const auto& gr = c.gridrows.storage();
    for (int j = 1; j <= numcolumns; ++j) {
        const Tcolumn& col = *numeric[static_cast<std::size_t>(j - 1)];
        a->colnames.push_back(col.name);
        a->datatypes.push_back(col.datatype);
        a->datacolnums[j] = col.colnum;
        // The block row of the column's first entry: its entries follow
        // block row by block row (picked rows leave the others out).
        const auto at = std::find(gr.begin() + 1, gr.end(), col.firstrow);
        if (at == gr.end()) throw std::invalid_argument("numericblock: a column outside its record");
        const int base = static_cast<int>(at - gr.begin());
        for (int i = 1; i <= c.numrows; ++i) {
            const int k = i - base + 1;
            a->arr[i][j] = k >= 1 && k <= col.nall ? col.vec[k] : MISSING;
        }
    }
    for (int m = 1; m <= 6; ++m) a->groupnums(m).setlength(c.numrows + 1, 0);
    for (int m = 1; m <= 2; ++m) singleGroup(a->groupnames(m), a->groupnums(m), a->numgroupsof(m));
    return a;
}

void TmainForm::getgroups_ascolumns(const TcolumnsP& srcols, TcolumnsP& destcols) {
    const Tcolumns& S = *srcols;
    if (S.columnlist.empty() || S.columnlist.front()->datatype == "String")
        throw std::invalid_argument("getgroups_ascolumns needs a numeric first column");
    const Tcolumn& C = *S.columnlist.front();

    auto D = std::make_unique<Tcolumns>();
    D->numcolumns = S.numgroups1 * S.numgroups2;
    D->firstrow = S.firstrow;
    D->firstcol = S.firstcol;
    D->numrows = S.numrows;
    // A row without a colour of its own is drawn in the sheet's default,
    // never in a transparent colour that hides it.
    D->rowcolors.setlength(D->numrows + 1, kOpaqueBlack);
    D->rowcolors[0] = 0;
    D->gridrows = S.gridrows;

    // The block row of C's first entry; its entries follow block row by
    // block row.
    const auto& gr = S.gridrows.storage();
    const auto at = std::find(gr.begin() + 1, gr.end(), C.firstrow);
    if (at == gr.end()) throw std::invalid_argument("getgroups_ascolumns: a column outside its record");
    const std::size_t base = static_cast<std::size_t>(at - gr.begin());

    // One group keeps the column's rows, with their names, symbols and
    // colours.
    if (D->numcolumns == 1)
        for (int i = 1; i <= C.nall; ++i) {
            D->rownames.push_back(S.rownames.at(base + i - 2));
            D->rowsymbols.push_back(S.rowsymbols.at(base + i - 2));
            D->rowcolors[static_cast<std::size_t>(i)] = S.rowcolors[base + i - 1];
        }
    for (int j = 1; j <= S.numgroups1; ++j)
        for (int k = 1; k <= S.numgroups2; ++k) {
            auto col = std::make_unique<Tcolumn>();
            col->name = D->numcolumns == 1 ? C.name : S.group1names.at(j - 1);
            col->name2 = S.group2names.at(k - 1);
            col->groupnum1 = j;
            col->groupnum2 = k;
            col->datatype.assign(1, '-');
            col->colnum = j;
            col->firstrow = D->firstrow;
            std::vector<double>& v = col->vec.storage();
            v.assign(1, 0.0);
            for (int i = 1; i <= C.nall; ++i) {
                const std::size_t row = base + i - 1;
                if (S.group1nums[row] == j && S.group2nums[row] == k) {
                    v.push_back(C.vec[i]);
                    if (C.vec[i] != MISSING) ++col->n;
                }
            }
            col->nall = static_cast<int>(v.size()) - 1;
            D->columnlist.push_back(std::move(col));
        }
    destcols = std::move(D);
}

}  // namespace stelk
