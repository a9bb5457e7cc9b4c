#include "tools/writeback.h"

#include <QString>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "app/formats/exchange.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/revertible.h"
#include "numlib/bigadvise.h"
#include "numlib/nlmessage.h"
#include "numlib/parallel.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/largeblock.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

constexpr TColor kAttributeColor = 0xFFFAEBD7;  // the fill of name and type cells
constexpr TColor kBlack = 0xFF000000;

// Undo recording stays off and the grid in one update while the change is
// written, and both come back on every way out.
class WriteGuard {
public:
    WriteGuard(TmainForm& form, TSheet& sheet) : form_(form), sheet_(sheet), doundo_(form.doundo) {
        form_.doundo = false;
        sheet_.beginUpdate();
    }
    ~WriteGuard() {
        sheet_.endUpdate();
        form_.doundo = doundo_;
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    TmainForm& form_;
    TSheet& sheet_;
    bool doundo_;
};

// Cells a step goes through between two progress reports: the reports of a
// change of millions of cells come every few hundredths of a second, so
// that its progress window moves and Stop is answered.
constexpr std::size_t kCellsPerReport = std::size_t(1) << 16;

// A report in the middle of a step that does not tell how far the whole is
// (putting a batch in order): the bar stays, the events run.
void stillworking(std::size_t i) {
    if (i % kCellsPerReport == 0) reportprogress(0);
}

std::string sizemessage() {
    return "The result needs more cells than a data sheet can hold (" + std::to_string(TSheet::maxCells()) +
           "); nothing was changed";
}

// The reason a change cannot be written, or an empty text when it can. The
// sheet's counts are followed through the layout steps, so every cell and
// step is checked against the sheet as it will be at that point.
QString refusal(const TSheetChange& ch, const TSheet& s) {
    if (ch.expectedrevision() && *ch.expectedrevision() != s.revision())
        return QStringLiteral(
            "The data sheet has changed since this window took its data; nothing was changed. "
            "Open the window again to work on the sheet as it is now.");
    long long rows = s.rowCount(), cols = s.colCount();
    std::size_t next = 0;
    const auto& cells = ch.cells();
    auto checkcells = [&](std::size_t upto) -> QString {
        for (; next < upto; ++next) {
            if (next % kCellsPerReport == 0) reportprogress(static_cast<double>(next) / static_cast<double>(cells.size()));
            const TSheetChange::CellOp& op = cells[next];
            if (op.kind == TSheetChange::CellKind::Number && !std::isfinite(op.value))
                return QStringLiteral("The result holds values that are not finite numbers; nothing was changed");
            if (op.col < 0 || op.row < 0 || op.col >= cols || op.row >= rows)
                return QStringLiteral("The result does not fit the data sheet; nothing was changed");
        }
        return QString();
    };
    auto inside = [](const std::vector<int>& v, int lo, long long hi) {
        return std::all_of(v.begin(), v.end(), [&](int i) { return i >= lo && i < hi; });
    };
    for (const TSheetChange::Step& st : ch.steps()) {
        if (QString why = checkcells(st.at); !why.isEmpty()) return why;
        switch (st.kind) {
            case TSheetChange::StepKind::Size:
                if (st.a < 4 || st.b < 3)
                    return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                if (static_cast<long long>(st.a) * st.b > TSheet::maxCells())
                    return QString::fromStdString(sizemessage());
                cols = st.a;
                rows = st.b;
                break;
            case TSheetChange::StepKind::Sort:
                if (st.a < 0 || st.a >= cols || st.b < 0 || st.c >= rows)
                    return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                break;
            case TSheetChange::StepKind::DeleteRows:
                if (!inside(st.list, 3, rows))
                    return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                rows -= static_cast<long long>(st.list.size());
                break;
            case TSheetChange::StepKind::DeleteCols:
                if (!inside(st.list, 4, cols))
                    return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                cols -= static_cast<long long>(st.list.size());
                break;
            case TSheetChange::StepKind::InsertCols:
                if (st.a < 4 || st.a > cols || st.b < 0)
                    return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                if ((cols + st.b) * rows > TSheet::maxCells()) return QString::fromStdString(sizemessage());
                cols += st.b;
                break;
            case TSheetChange::StepKind::Numbers: {
                const TSheetChange::Numbers& n = ch.numbers()[static_cast<std::size_t>(st.a)];
                reportprogress(static_cast<double>(st.a) / static_cast<double>(ch.numbers().size()) / 2);
                const std::size_t count = n.rowcount();
                bool fits = inside(n.cols, 0, cols);
                for (std::size_t i = 0; fits && i < count; ++i) fits = n.row(i) >= 0 && n.row(i) < rows;
                if (!fits) return QStringLiteral("The result does not fit the data sheet; nothing was changed");
                for (std::size_t i = 0; i < count; ++i)
                    for (std::size_t j = 0; j < n.cols.size(); ++j) {
                        const double x = n.value(i, j);
                        if (!ismissing(x) && !std::isfinite(x))
                            return QStringLiteral(
                                "The result holds values that are not finite numbers; nothing was changed");
                    }
                break;
            }
        }
    }
    return checkcells(cells.size());
}

// Rows leave in one pass: the kept rows move up in their order, the removed
// ones to the end, which is then cut off.
void removerows(TSheet& s, const std::vector<int>& rows) {
    if (rows.empty()) return;
    const int first = rows.front(), n = s.rowCount();
    std::vector<char> gone(static_cast<std::size_t>(n), 0);
    for (int r : rows) gone[r] = 1;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(n - first));
    for (int r = first; r < n; ++r)
        if (!gone[r]) order.push_back(r);
    for (int r : rows) order.push_back(r);
    s.permuteRows(first, order);
    s.setRowCount(n - static_cast<int>(rows.size()));
}

// Columns leave by runs of neighbours, from the right, so that the indexes
// still to come keep their meaning.
void removecols(TSheet& s, const std::vector<int>& cols) {
    std::size_t k = cols.size();
    while (k > 0) {
        std::size_t j = k - 1;
        while (j > 0 && cols[j - 1] == cols[j] - 1) --j;
        s.deleteCols(cols[j], static_cast<int>(k - j));
        k = j;
    }
}

void writecell(TSheet& s, const TSheetChange& ch, const TSheetChange::CellOp& op) {
    switch (op.kind) {
        case TSheetChange::CellKind::Text:
        case TSheetChange::CellKind::Number:
            s.setCell(op.col, op.row, ch.celltext(op));
            break;
        case TSheetChange::CellKind::Fill:
            s.setColor(op.col, op.row, static_cast<TColor>(op.value));
            break;
        case TSheetChange::CellKind::RowColor:
            s.setCell(op.col, op.row, ch.celltext(op));
            s.setColor(op.col, op.row, static_cast<TColor>(op.value));
            break;
        case TSheetChange::CellKind::Type:
            TmainForm::settypepicture(s, op.col, ch.text(op.text));
            s.setCell(op.col, op.row, ch.text(op.text));
            break;
    }
}

// Writes the cell operations [from, to). The sheet keeps the cells of a row
// together, so a large batch gathered column by column over many rows is
// written several times faster in row order; a batch that already runs
// along its rows, or keeps to a few rows, is written as it stands (ordering
// it would cost more than it saves). The order is stable, and every
// operation on one cell lies in that cell's row, so the sheet ends the same.
void writecells(TSheet& s, const TSheetChange& ch, std::size_t from, std::size_t to) {
    const auto& cells = ch.cells();
    constexpr std::size_t kFewCells = 4096;
    constexpr std::int32_t kFewRows = 1024;
    std::size_t switches = 0;
    std::int32_t firstrow = 0, lastrow = 0;
    if (to - from >= kFewCells) {
        firstrow = lastrow = cells[from].row;
        for (std::size_t i = from + 1; i < to; ++i) {
            stillworking(i - from);
            switches += cells[i].row != cells[i - 1].row;
            firstrow = std::min(firstrow, cells[i].row);
            lastrow = std::max(lastrow, cells[i].row);
        }
    }
    // A batch tells how far it is by the cells written (in about 1 % steps,
    // at most every 65,536 cells), so that a change of a few ten thousand
    // cells moves the bar as evenly as one of millions.
    formats::TCellProgress told(static_cast<double>(to - from));
    const auto written = [&told](std::size_t) { told.add(1); };
    if (switches * 2 < to - from || lastrow - firstrow < kFewRows) {
        for (std::size_t i = from; i < to; ++i) {
            written(i - from);
            writecell(s, ch, cells[i]);
        }
        return;
    }
    std::vector<std::size_t> start(static_cast<std::size_t>(lastrow - firstrow) + 2, 0);
    for (std::size_t i = from; i < to; ++i) {
        stillworking(i - from);
        ++start[static_cast<std::size_t>(cells[i].row - firstrow) + 1];
    }
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<std::size_t> order(to - from);
    for (std::size_t i = from; i < to; ++i) {
        stillworking(i - from);
        order[start[static_cast<std::size_t>(cells[i].row - firstrow)]++] = i;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        written(k);
        writecell(s, ch, cells[order[k]]);
    }
}

// The number steps (indexes of numbers()) that step k begins: it and the
// number steps that follow it directly, written together.
std::vector<std::size_t> numberrun(const TSheetChange& ch, std::size_t k) {
    const auto& steps = ch.steps();
    std::vector<std::size_t> indexes{static_cast<std::size_t>(steps[k].a)};
    while (k + 1 < steps.size() && steps[k + 1].kind == TSheetChange::StepKind::Numbers && steps[k + 1].at == steps[k].at)
        indexes.push_back(static_cast<std::size_t>(steps[++k].a));
    return indexes;
}

std::vector<const TSheetChange::Numbers*> numbersof(const TSheetChange& ch, const std::vector<std::size_t>& indexes) {
    std::vector<const TSheetChange::Numbers*> run;
    for (std::size_t i : indexes) run.push_back(&ch.numbers()[i]);
    return run;
}

// Whether a run of number steps can be written and recorded a block at a
// time: every step's rows ascend and no cell is written by two steps, so
// that each step's record holds its cells as they were before the run.
bool blockwise(const std::vector<const TSheetChange::Numbers*>& run) {
    std::vector<int> cols;
    for (const TSheetChange::Numbers* n : run) {
        for (std::size_t i = 1; i < n->rows.size(); ++i)
            if (n->rows[i] <= n->rows[i - 1]) return false;
        cols.insert(cols.end(), n->cols.begin(), n->cols.end());
    }
    std::sort(cols.begin(), cols.end());
    return std::adjacent_find(cols.begin(), cols.end()) == cols.end();
}

// Writes a run of number steps that follow each other without cell
// operations between. The sheet keeps the cells of a row together, so the
// steps (a transform's columns, one step each) are written together, a band
// of rows at a time, each step's rows in its own order within the band.
// Every step writes its own cells only once, so the sheet ends as when the
// steps are written one after the other. Making the texts (and the memory
// they take) is most of the work: a band's texts are made on all cores,
// then put into the sheet, which only the interface thread writes. A run
// whose steps write each cell once is written a block per step, which the
// sheet records for Undo as numbers rather than as a text per cell.
void writenumbers(TSheet& s, const std::vector<const TSheetChange::Numbers*>& run,
                  const std::function<void(std::size_t step, std::size_t rows)>& usedup) {
    std::size_t total = 0, width = 0;
    for (const TSheetChange::Numbers* n : run) {
        total += n->rowcount() * n->cols.size();
        width += n->cols.size();
    }
    const bool blocks = blockwise(run);
    std::vector<TBlockPlaces> places;
    std::vector<TBlockRecord*> records;
    if (blocks)
        for (const TSheetChange::Numbers* n : run) {
            places.push_back(TBlockPlaces{n->firstrow, n->rows, n->rowcount(), n->cols});
            records.push_back(s.recordBlock(places.back(), [p = n->precision, d = n->digits](double x) {
                return numbertext(x, p, d);
            }));
        }
    // Bands of about this many cells: enough to share among the cores, few
    // enough that the band's cells stay in the processor's cache.
    constexpr std::size_t kBandCells = std::size_t(1) << 16;
    const auto bandrows = static_cast<long long>(std::max<std::size_t>(64, kBandCells / std::max<std::size_t>(width, 1)));
    struct TBandCell {
        int col, row;
        double value;
        std::uint8_t precision, digits;
    };
    std::vector<TBandCell> band;
    std::vector<std::string> texts;
    std::vector<char> write;
    std::vector<TSheet::TBlockSlice> slices;
    std::vector<std::size_t> starts;
    std::vector<std::size_t> next(run.size(), 0);
    std::size_t written = 0;
    for (;;) {
        // The band starts at the lowest row still to come.
        long long low = std::numeric_limits<long long>::max();
        for (std::size_t k = 0; k < run.size(); ++k)
            if (next[k] < run[k]->rowcount()) low = std::min<long long>(low, run[k]->row(next[k]));
        if (low == std::numeric_limits<long long>::max()) break;
        const long long bandend = low + bandrows;
        band.clear();
        write.clear();
        slices.clear();
        starts.clear();
        for (std::size_t k = 0; k < run.size(); ++k) {
            const TSheetChange::Numbers& n = *run[k];
            const std::size_t from = next[k], at = band.size();
            // A step whose rows do not ascend goes on in the next band.
            for (std::size_t& i = next[k]; i < n.rowcount() && n.row(i) < bandend; ++i)
                for (std::size_t j = 0; j < n.cols.size(); ++j)
                    if (const double x = n.value(i, j); !ismissing(x) || blocks) {
                        band.push_back(TBandCell{n.cols[j], n.row(i), x, n.precision, n.digits});
                        write.push_back(!ismissing(x));
                    }
            if (blocks && next[k] > from) {
                slices.push_back(TSheet::TBlockSlice{&places[k], records[k], from, next[k], nullptr, nullptr});
                starts.push_back(at);
            }
        }
        texts.resize(band.size());
        constexpr std::size_t kPiece = 4096;
        parallelfor(static_cast<int>((band.size() + kPiece - 1) / kPiece), [&](int p) {
            const std::size_t from = static_cast<std::size_t>(p) * kPiece, to = std::min(band.size(), from + kPiece);
            for (std::size_t i = from; i < to; ++i)
                if (write[i]) texts[i] = numbertext(band[i].value, band[i].precision, band[i].digits);
        });
        if (blocks) {
            // Where each slice's cells begin in the band, now that it no
            // longer grows.
            for (std::size_t k = 0; k < slices.size(); ++k) {
                slices[k].texts = texts.data() + starts[k];
                slices[k].write = write.data() + starts[k];
            }
            s.writeBlocks(slices);
        } else {
            for (std::size_t i = 0; i < band.size(); ++i) s.setCell(band[i].col, band[i].row, std::move(texts[i]));
        }
        written += band.size();
        if (usedup)
            for (std::size_t k = 0; k < run.size(); ++k) usedup(k, next[k]);
        reportprogress(static_cast<double>(written) / static_cast<double>(std::max<std::size_t>(total, 1)));
    }
}

// About what the sheet will record of the change for Undo: each written
// cell, the cells of rows and columns that go, the order of sorted rows.
std::size_t recordbytes(const TSheetChange& ch, const TSheet& s) {
    std::size_t bytes = ch.cells().size() * TSheetChanges::cellBytes();
    std::size_t rows = static_cast<std::size_t>(s.rowCount()), cols = static_cast<std::size_t>(s.colCount());
    const auto& steps = ch.steps();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const TSheetChange::Step& st = steps[k];
        switch (st.kind) {
            case TSheetChange::StepKind::Size: {
                const auto newcols = static_cast<std::size_t>(st.a), newrows = static_cast<std::size_t>(st.b);
                if (newrows < rows) bytes += (rows - newrows) * cols * sizeof(TCell);
                if (newcols < cols) bytes += (cols - newcols) * std::min(rows, newrows) * sizeof(TCell);
                rows = newrows;
                cols = newcols;
                break;
            }
            case TSheetChange::StepKind::Sort:
                bytes += static_cast<std::size_t>(std::max(0, st.c - st.b + 1)) * sizeof(int);
                break;
            case TSheetChange::StepKind::DeleteRows:
                bytes += st.list.size() * (cols * sizeof(TCell) + sizeof(int));
                rows -= std::min(rows, st.list.size());
                break;
            case TSheetChange::StepKind::DeleteCols:
                bytes += st.list.size() * rows * sizeof(TCell);
                cols -= std::min(cols, st.list.size());
                break;
            case TSheetChange::StepKind::InsertCols:
                cols += static_cast<std::size_t>(std::max(0, st.b));
                break;
            case TSheetChange::StepKind::Numbers: {
                const TSheetChange::Numbers& n = ch.numbers()[static_cast<std::size_t>(st.a)];
                reportprogress(0.5 + static_cast<double>(st.a) / static_cast<double>(ch.numbers().size()) / 2);
                const std::vector<std::size_t> indexes = numberrun(ch, k);
                const std::vector<const TSheetChange::Numbers*> run = numbersof(ch, indexes);
                if (blockwise(run)) {
                    for (const TSheetChange::Numbers* b : run)
                        bytes += TSheetChanges::blockBytes(b->rowcount() * b->cols.size()) + b->rows.size() * sizeof(int);
                    k += indexes.size() - 1;
                    break;
                }
                for (std::size_t i = 0; i < n.rowcount(); ++i)
                    for (std::size_t j = 0; j < n.cols.size(); ++j)
                        if (!ismissing(n.value(i, j))) bytes += TSheetChanges::cellBytes();
                break;
            }
        }
    }
    return bytes;
}

// Whether the cell operations after step k (a Size step) write at least half
// of the cells of the columns the sheet does not store yet.
bool fillsnewcolumns(const TSheetChange& ch, std::size_t k, const TSheet& s) {
    const long long unstored = static_cast<long long>(s.colCount() - s.storedColCount()) * s.rowCount();
    if (unstored <= 0) return false;
    // Only writes into those columns count: a change that rewrites many
    // cells of stored columns and adds a few sparse ones is not worth room
    // for every row of them.
    const int stored = s.storedColCount();
    long long writes = 0;
    for (std::size_t i = ch.steps()[k].at; i < ch.cells().size(); ++i) {
        stillworking(i);
        writes += ch.cells()[i].col >= stored;
    }
    for (std::size_t j = k + 1; j < ch.steps().size(); ++j)
        if (ch.steps()[j].kind == TSheetChange::StepKind::Numbers) {
            const TSheetChange::Numbers& n = ch.numbers()[static_cast<std::size_t>(ch.steps()[j].a)];
            const auto fresh = std::count_if(n.cols.begin(), n.cols.end(), [stored](int c) { return c >= stored; });
            writes += static_cast<long long>(n.rowcount()) * fresh;
        }
    return writes >= unstored / 2;
}

std::vector<int> sortedunique(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

}  // namespace

std::string numbertext(double x, int precision, int digits) { return myfloattext(x, precision, digits, 0); }

int columnblockstart(const Tcolumns& columns, const Tcolumn& column) {
    // Slot 0 holds 0, which no grid row of data equals.
    const auto& gr = columns.gridrows.storage();
    const auto at = std::find(gr.begin(), gr.end(), column.firstrow);
    if (at == gr.end() || column.firstrow <= 0) throw std::invalid_argument("a column outside its record");
    const auto base = at - gr.begin();
    if (base + column.nall > std::ssize(gr)) throw std::invalid_argument("a column longer than its record");
    return static_cast<int>(base);
}

std::vector<int> columnrows(const Tcolumns& columns, const Tcolumn& column) {
    const int base = columnblockstart(columns, column);
    std::vector<int> rows(static_cast<std::size_t>(column.nall) + 1, 0);
    for (int j = 1; j <= column.nall; ++j) rows[j] = columns.gridrows[base + j - 1];
    return rows;
}

TSheetChange::TSheetChange(int sheet) : sheet_(sheet == 1 ? 1 : 2) {}

void TSheetChange::push(std::int32_t col, std::int32_t row, CellKind kind, double value, std::string text,
                        int precision, int digits) {
    std::uint32_t index = 0;
    if (kind == CellKind::Text || kind == CellKind::Type) {
        index = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(std::move(text));
    }
    cells_.push_back(CellOp{col, row, kind, static_cast<std::uint8_t>(precision), static_cast<std::uint8_t>(digits),
                            index, value});
}

void TSheetChange::settext(int col, int row, std::string text) { push(col, row, CellKind::Text, 0, std::move(text)); }

void TSheetChange::setnumber(int col, int row, double x, int precision, int digits) {
    push(col, row, CellKind::Number, x, {}, precision, digits);
}

void TSheetChange::setblock(const Tmyarray& block, TarrayDD values, int ncols, int precision, int digits,
                            int colshift) {
    // One block of numbers rather than a cell operation per value: the
    // change of a large sheet is gathered in a third of the memory and
    // without a pause before its progress shows.
    std::vector<int> rows(static_cast<std::size_t>(block.numrows)), cols(static_cast<std::size_t>(ncols));
    for (int i = 1; i <= block.numrows; ++i) rows[static_cast<std::size_t>(i - 1)] = block.gridrows[i];
    for (int j = 1; j <= ncols; ++j) cols[static_cast<std::size_t>(j - 1)] = block.datacolnums[j] + colshift;
    setnumbers(std::move(rows), std::move(cols), std::move(values), precision, digits);
}

void TSheetChange::discardnumbers(std::size_t k, std::size_t rows) {
    Numbers& n = numbers_.at(k);
    rows = std::min(rows, n.rowcount());
    if (n.isblock)
        bigdiscard(n.block.data() + n.block.rowlength(), rows * n.block.rowlength() * sizeof(double));
    else
        bigdiscard(n.column.data() + n.first, rows * sizeof(double));
}

std::size_t TSheetChange::Numbers::rowcount() const {
    if (!rows.empty()) return rows.size();
    return isblock ? block.rows() : column.length() - std::min(first, column.length());
}

double TSheetChange::Numbers::value(std::size_t i, std::size_t j) const {
    return isblock ? block(i + 1, j + 1) : column[first + i];
}

void TSheetChange::pushnumbers(Numbers n, int precision, int digits) {
    n.precision = static_cast<std::uint8_t>(precision);
    n.digits = static_cast<std::uint8_t>(digits);
    // Rows that follow each other are kept as their first.
    if (!n.rows.empty()) {
        bool consecutive = true;
        for (std::size_t i = 1; consecutive && i < n.rows.size(); ++i) consecutive = n.rows[i] == n.rows[0] + static_cast<int>(i);
        if (consecutive) {
            n.firstrow = n.rows[0];
            std::vector<int>().swap(n.rows);
        }
    }
    steps_.push_back(Step{StepKind::Numbers, cells_.size(), static_cast<int>(numbers_.size()), 0, 0, true, {}});
    numbers_.push_back(std::move(n));
}

void TSheetChange::setnumbers(int col, std::vector<int> rows, TarrayD values, std::size_t first, int precision,
                              int digits) {
    if (values.length() < first + rows.size()) throw std::invalid_argument("setnumbers: fewer values than rows");
    Numbers n;
    // The values beyond the rows are not written.
    values.setlength(first + rows.size());
    n.rows = std::move(rows);
    n.cols = {col};
    n.column = std::move(values);
    n.first = first;
    pushnumbers(std::move(n), precision, digits);
}

void TSheetChange::setnumbers(std::vector<int> rows, std::vector<int> cols, TarrayDD values, int precision,
                              int digits) {
    if (values.rows() < rows.size() || values.cols() < cols.size())
        throw std::invalid_argument("setnumbers: a block smaller than its rows and columns");
    Numbers n;
    values.setlength(rows.size() + 1, values.rowlength());
    n.rows = std::move(rows);
    n.cols = std::move(cols);
    n.block = std::move(values);
    n.isblock = true;
    pushnumbers(std::move(n), precision, digits);
}

void TSheetChange::setfill(int col, int row, TColor c) { push(col, row, CellKind::Fill, static_cast<double>(c)); }

void TSheetChange::setrowcolor(int row, TColor c) { push(1, row, CellKind::RowColor, static_cast<double>(c)); }

void TSheetChange::settype(int col, const std::string& type) { push(col, 1, CellKind::Type, 0, type); }

void TSheetChange::newrow(int row, const std::string& name) {
    setrowcolor(row, kBlack);
    settext(2, row, "Dot");
    settext(3, row, name);
    setfill(2, row, kAttributeColor);
    setfill(3, row, kAttributeColor);
}

void TSheetChange::newcolumn(int col, const std::string& name) {
    settype(col, "-");
    settext(col, 2, name);
    setfill(col, 1, kAttributeColor);
    setfill(col, 2, kAttributeColor);
}

void TSheetChange::setsize(int cols, int rows) {
    steps_.push_back(Step{StepKind::Size, cells_.size(), cols, rows, 0, true, {}});
}

void TSheetChange::sortrows(int col, int firstrow, int lastrow, bool ascending) {
    steps_.push_back(Step{StepKind::Sort, cells_.size(), col, firstrow, lastrow, ascending, {}});
}

void TSheetChange::deleterows(std::vector<int> rows) {
    steps_.push_back(Step{StepKind::DeleteRows, cells_.size(), 0, 0, 0, true, sortedunique(std::move(rows))});
}

void TSheetChange::insertcols(int at, int n) {
    steps_.push_back(Step{StepKind::InsertCols, cells_.size(), at, n, 0, true, {}});
}

void TSheetChange::deletecols(std::vector<int> cols) {
    steps_.push_back(Step{StepKind::DeleteCols, cells_.size(), 0, 0, 0, true, sortedunique(std::move(cols))});
}

std::string TSheetChange::celltext(const CellOp& op) const {
    switch (op.kind) {
        case CellKind::Text:
        case CellKind::Type:
            return texts_[op.text];
        case CellKind::Number:
            return numbertext(op.value, op.precision, op.digits);
        case CellKind::RowColor:
            return colorToText(static_cast<TColor>(op.value));
        case CellKind::Fill:
            break;
    }
    return std::string();
}

namespace {

// consumed: the change itself when it is used up by its writing.
bool applychange(TmainForm& form, const TSheetChange& change, bool bound, TSheetChange* consumed) {
    TDataGrid* grid = form.gridOf(change.sheet());
    // A text still being typed is the user's edit, made before this change.
    grid->stopEditing();
    TSheet& s = grid->sheet();
    // A tool window's change shows its own progress (the commands of the
    // main window show theirs).
    std::optional<TWorkProgress> own;
    if (!progresslistened() && QThread::currentThread() == form.thread())
        own.emplace(&form, QStringLiteral("Changing the data sheet"));
    try {
        // The second half of a command's work; Stop while writing takes
        // back what was written.
        const TProgressPart applying(own ? 0.0 : 0.5, 1.0);
        std::size_t bytes = 0;
        {
            const TProgressPart checking(0, 0.05);
            if (const QString why = refusal(change, s); !why.isEmpty()) {
                showError(why);
                return false;
            }
            bytes = recordbytes(change, s);
        }
        if (!form.undoroom(change.sheet(), bytes)) return false;
        const TProgressPart writing(0.05, 1);
        revertiblechange(form, change.sheet(), [&] {
            WriteGuard guard(form, s);
            std::size_t next = 0;
            const auto& cells = change.cells();
            const auto& steps = change.steps();
            for (std::size_t k = 0; k < steps.size(); ++k) {
                const TSheetChange::Step& st = steps[k];
                writecells(s, change, next, st.at);
                next = st.at;
                switch (st.kind) {
                    case TSheetChange::StepKind::Size:
                        // Rows go first when they shrink, so that a sheet
                        // turned on its side never holds its old rows at its
                        // new width.
                        if (st.b < s.rowCount()) {
                            s.setRowCount(st.b);
                            s.setColCount(st.a);
                        } else {
                            s.setColCount(st.a);
                            s.setRowCount(st.b);
                        }
                        // Cells that will fill most of the new columns are
                        // given their room at once: written one by one, they
                        // would make the sheet lay its rows out again and
                        // again as they reach further right (a table of a
                        // million rows turned on its side: seconds each).
                        if (fillsnewcolumns(change, k, s)) s.storeColumns(s.colCount());
                        break;
                    case TSheetChange::StepKind::Sort:
                        grid->sortRows(st.a, st.b, st.c, st.ascending);
                        break;
                    case TSheetChange::StepKind::DeleteRows:
                        removerows(s, st.list);
                        break;
                    case TSheetChange::StepKind::DeleteCols:
                        removecols(s, st.list);
                        break;
                    case TSheetChange::StepKind::InsertCols:
                        s.insertCols(st.a, st.b);
                        break;
                    case TSheetChange::StepKind::Numbers: {
                        const std::vector<std::size_t> indexes = numberrun(change, k);
                        const std::vector<const TSheetChange::Numbers*> run = numbersof(change, indexes);
                        k += indexes.size() - 1;
                        writenumbers(s, run, consumed ? [&](std::size_t step, std::size_t rows) {
                            consumed->discardnumbers(indexes[step], rows);
                        } : std::function<void(std::size_t, std::size_t)>());
                        break;
                    }
                }
            }
            writecells(s, change, next, cells.size());
        });
    } catch (const ComputationStopped&) {
        return false;
    }
    if (change.scrolls()) grid->scrollToTopLeft(s.fixedCols(), s.fixedRows());
    form.undosave(bound, change.sheet());
    return true;
}

}  // namespace

bool applychange(TmainForm& form, const TSheetChange& change, bool bound) {
    return applychange(form, change, bound, nullptr);
}

bool applychange(TmainForm& form, TSheetChange&& change, bool bound) {
    const bool applied = applychange(form, change, bound, &change);
    // Whatever the change still holds goes before the heap gives back what
    // the command let go.
    letgo(std::move(change));
    givebackmemory();
    return applied;
}

void letgo(TSheetChange&& change) {
    // Below this many cell operations and numbers the memory goes in well
    // under a hundredth of a second.
    constexpr std::size_t kSmall = std::size_t(1) << 16;
    std::size_t size = change.cells().size();
    for (const TSheetChange::Numbers& n : change.numbers()) size += n.rowcount() * n.cols.size();
    if (size >= kSmall) releaseinbackground(std::make_shared<TSheetChange>(std::move(change)));
}

std::uint64_t sheetrevision(const TmainForm& form, int sheet) { return form.gridOf(sheet)->sheet().revision(); }

void checksheetsize(long long cols, long long rows) {
    if (cols * rows > TSheet::maxCells()) throw StelkError(sizemessage());
}

bool refusable(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    } catch (const ComputationStopped&) {
        // Stopped by the user before anything was written: no word.
        return false;
    }
}

}  // namespace stelk
