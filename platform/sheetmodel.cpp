#include "sheetmodel.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "numlib/bigadvise.h"
#include "numlib/parallel.h"
#include "platform/eventloop.h"
#include "platform/largeblock.h"
#include "platform/workprogress.h"
#include "platform/machinememory.h"

namespace stelk {

namespace {
const std::string emptyText;

// Blocks from this many cells on are made and freed on all cores.
constexpr std::size_t kParallelCells = std::size_t(1) << 16;

// Runs body(lo, hi) over [first, last) in pieces, on all cores when the
// range is large.
template <class Body>
void inPieces(std::size_t first, std::size_t last, Body body) {
    const std::size_t n = last - first;
    if (n < kParallelCells) {
        if (n) body(first, last);
        return;
    }
    const int pieces = static_cast<int>(std::min<std::size_t>(64, n / (kParallelCells / 4)));
    parallelfor(pieces, [&](int k) {
        body(first + n * static_cast<std::size_t>(k) / pieces, first + n * static_cast<std::size_t>(k + 1) / pieces);
    });
}

// Rows (or lines) of width cells between two progress reports of a long
// step: about as many cells as a transform writes between its reports.
int reportEvery(int width) { return std::max(1, static_cast<int>(kParallelCells) / std::max(width, 1)); }

// A report from inside a step of the sheet that must not end halfway (a
// block being laid out, rows put back): the events run and the bar stays;
// a Stop asked meanwhile is answered by the work's next report that may
// stop.
void stillbusy() {
    const TProgressPart whole(0, 1, false);
    reportprogress(0);
}

// Cells a long step of the sheet goes through between two reports: fresh
// memory costs most of the time of a large block, and ten megabytes of it
// take a few hundredths of a second on all cores, also on a busy machine.
constexpr std::size_t kBandCells = std::size_t(1) << 18;

// Cells made and filled together: a piece stays in the processor's cache
// from its making to its filling.
constexpr std::size_t kPieceCells = std::size_t(1) << 14;

// Runs body(lo, hi) over [first, last) a band of about kBandCells cells at
// a time (items of width cells each), each band on all cores when it is
// large, with the events run between bands (stillbusy); done(hi) follows
// each band.
template <class Body, class Done>
void inBands(std::size_t first, std::size_t last, std::size_t width, Body body, Done done) {
    width = std::max<std::size_t>(width, 1);
    const std::size_t band = std::max<std::size_t>(1, kBandCells / width), piece = std::max<std::size_t>(1, 4096 / width);
    for (std::size_t lo = first; lo < last; lo += band) {
        if (lo > first) stillbusy();
        const std::size_t hi = std::min(last, lo + band);
        const int pieces = static_cast<int>(std::min<std::size_t>(16, (hi - lo + piece - 1) / piece));
        if (pieces <= 1)
            body(lo, hi);
        else
            parallelfor(pieces, [&](int k) {
                body(lo + (hi - lo) * static_cast<std::size_t>(k) / pieces, lo + (hi - lo) * static_cast<std::size_t>(k + 1) / pieces);
            });
        done(hi);
    }
}
}  // namespace

// ---- Recorded changes ----------------------------------------------------------

namespace {
// The heap memory of a text beyond the string object itself.
std::size_t heapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
}  // namespace

// The texts a block of cells held, compactly. Each cell has a code of four
// bits: untouched (not written), empty, a number written in its shortest form, a
// number written as the block's format writes it, a number written with a
// fixed count of decimals (as instruments and spreadsheets write them:
// "1.50"), all kept as the number itself, bit for bit, or a text kept apart
// as it is. A transform's cells are numbers in one of these forms, so a
// record of a million rows by 40 columns costs about 8 bytes a cell instead
// of a text object each; a text (a name, a "?") in the block comes back
// exactly as it was.
struct TBlockRecord {
    enum Code : std::uint8_t { Untouched = 0, Shortest = 1, Formatted = 2, Apart = 3, Empty = 4, Fixed = 5 };
    // Fixed + d: d decimals, up to this many.
    static constexpr int kMostDecimals = 10;
    TBlockPlaces places;
    std::function<std::string(double)> format;
    // Cell k's number; not made zero first: the interface thread would
    // stand still while hundreds of megabytes are cleared, and each
    // number is written, on all cores, as its cell is kept.
    std::unique_ptr<double[]> values;
    std::vector<std::uint8_t> codes;  // two cells a byte
    std::vector<std::pair<std::size_t, std::string>> apart;  // by cell, ascending

    std::size_t cells() const { return places.rowcount * places.cols.size(); }
    std::uint8_t code(std::size_t k) const { return (codes[k >> 1] >> ((k & 1) * 4)) & 15; }
    // Cells in different bytes (pieces that start at even cells) may be
    // set from different threads.
    void setCode(std::size_t k, std::uint8_t c) {
        std::uint8_t& b = codes[k >> 1];
        const int shift = static_cast<int>(k & 1) * 4;
        b = static_cast<std::uint8_t>((b & ~(15 << shift)) | (c << shift));
    }
    static std::size_t apartBytes(const std::pair<std::size_t, std::string>& a) {
        return sizeof(a) + (a.second.capacity() > 15 ? a.second.capacity() + 1 : 0);
    }
    std::size_t fixedBytes() const {
        return sizeof(TBlockRecord) + cells() * sizeof(double) + codes.capacity() +
               (places.rows.capacity() + places.cols.capacity()) * sizeof(int);
    }

    static std::string shortest(double x) {
        char buf[40];
        const auto r = std::to_chars(buf, buf + sizeof buf, x);
        return std::string(buf, r.ptr);
    }
    static std::string fixed(double x, int decimals) {
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
        return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
    }
    // Keeps text as cell k: as its number where one of the forms gives the
    // text back exactly, else as a text kept apart (Apart; the caller moves
    // the text into apart, in the order of the cells).
    std::uint8_t keep(std::size_t k, const std::string& text) {
        std::uint8_t c = text.empty() ? Empty : Apart;
        double x = 0;
        if (!text.empty() && text.size() < 40) {
            // Numbers written with a decimal comma are read with a point;
            // the format, which writes them back, decides whether they stay.
            char buf[40];
            std::size_t n = 0;
            for (char ch : text) buf[n++] = ch == ',' ? '.' : ch;
            const auto r = std::from_chars(buf, buf + n, x);
            if (r.ec == std::errc() && r.ptr == buf + n) {
                const std::string_view point(buf, n);
                const std::size_t dot = point.find('.');
                const int decimals = dot == std::string_view::npos ? -1 : static_cast<int>(n - dot - 1);
                if (shortest(x) == text)
                    c = Shortest;
                else if (format && format(x) == text)
                    c = Formatted;
                else if (decimals >= 0 && decimals <= kMostDecimals && point == text && fixed(x, decimals) == text)
                    c = static_cast<std::uint8_t>(Fixed + decimals);
            }
        }
        values[k] = c == Apart ? 0 : x;
        setCode(k, c);
        return c;
    }
    std::string text(std::size_t k) const {
        const std::uint8_t c = code(k);
        if (c == Empty) return std::string();
        return c == Shortest ? shortest(values[k]) : c == Formatted ? format(values[k]) : fixed(values[k], c - Fixed);
    }

    // Runs body(lo, hi) over cells [first, last) on all cores, in pieces
    // that start at even cells (whole bytes of codes).
    template <class Body>
    static void inAlignedPieces(std::size_t first, std::size_t last, Body body) {
        constexpr std::size_t kPiece = 4096;
        const std::size_t p0 = first / kPiece, p1 = (last + kPiece - 1) / kPiece;
        if (p1 <= p0) return;
        parallelfor(static_cast<int>(p1 - p0), [&](int p) {
            const std::size_t lo = std::max(first, (p0 + static_cast<std::size_t>(p)) * kPiece);
            const std::size_t hi = std::min(last, (p0 + static_cast<std::size_t>(p) + 1) * kPiece);
            if (lo < hi) body(lo, hi);
        });
    }
};

// What an entry that cannot live in the entry itself keeps: the cells,
// heights or widths and pictures of removed rows or columns, an order, or a
// whole sheet.
struct TSheetChanges::Payload {
    // The cells of removed rows or columns can be millions: they take fresh
    // memory on all cores, as the sheet's own block does.
    TCellBlock cells;
    std::vector<int> sizes;
    std::map<std::pair<int, int>, std::string> pictures;
    std::vector<int> order;
    std::unique_ptr<TSheet> whole;
    std::unique_ptr<TBlockRecord> block;
};

TSheetChanges::TSheetChanges() = default;
TSheetChanges::TSheetChanges(TSheetChanges&& o) noexcept
    : chunks_(std::move(o.chunks_)), payloads_(std::move(o.payloads_)), count_(o.count_), bytes_(o.bytes_) {
    o.count_ = o.bytes_ = 0;
}
TSheetChanges& TSheetChanges::operator=(TSheetChanges&& o) noexcept {
    if (this != &o) {
        chunks_ = std::move(o.chunks_);
        payloads_ = std::move(o.payloads_);
        count_ = o.count_;
        bytes_ = o.bytes_;
        o.count_ = o.bytes_ = 0;
    }
    return *this;
}
TSheetChanges::~TSheetChanges() = default;

std::size_t TSheetChanges::cellBytes() { return sizeof(Entry); }

TSheetChanges::Chunk::Chunk(std::size_t capacity)
    : data_(static_cast<Entry*>(allocatelarge(capacity * sizeof(Entry)))), capacity_(capacity) {}

TSheetChanges::Chunk::Chunk(Chunk&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
}

TSheetChanges::Chunk::~Chunk() {
    std::destroy(data_, data_ + size_);
    freelarge(data_, capacity_ * sizeof(Entry));
}

TSheetChanges::Entry& TSheetChanges::Chunk::push() { return *new (data_ + size_++) Entry(); }

TSheetChanges::Entry& TSheetChanges::add(Kind kind, std::int32_t a, std::int32_t b) {
    // 64 entries first; at most 2^17 (6 MB) in one chunk.
    constexpr std::size_t kFirst = 64, kMost = std::size_t(1) << 17;
    if (chunks_.empty() || chunks_.back().full())
        chunks_.emplace_back(chunks_.empty() ? kFirst : std::min(2 * chunks_.back().capacity(), kMost));
    Entry& e = chunks_.back().push();
    ++count_;
    e.kind = kind;
    e.a = a;
    e.b = b;
    bytes_ += sizeof(Entry);
    return e;
}

std::uint32_t TSheetChanges::addPayload(std::unique_ptr<Payload> p) {
    bytes_ += sizeof(Payload) + p->cells.size() * sizeof(TCell) + (p->sizes.size() + p->order.size()) * sizeof(int) +
              p->pictures.size() * 64;
    std::atomic<std::size_t> held{0};
    inPieces(0, p->cells.size(), [&](std::size_t lo, std::size_t hi) {
        std::size_t n = 0;
        for (std::size_t i = lo; i < hi; ++i) n += heapBytes(p->cells.data()[i].text);
        held += n;
    });
    bytes_ += held;
    payloads_.push_back(std::move(p));
    return static_cast<std::uint32_t>(payloads_.size() - 1);
}

void TSheetChanges::clear() { *this = TSheetChanges(); }

TCellBlock::TCellBlock(const TCellBlock& o) {
    reallocate(o.size_);
    std::uninitialized_copy(o.cells_, o.cells_ + o.size_, cells_);
    size_ = o.size_;
}

TCellBlock& TCellBlock::operator=(const TCellBlock& o) {
    if (this != &o) {
        TCellBlock copy(o);
        swap(copy);
    }
    return *this;
}

TCellBlock::~TCellBlock() {
    // Without reports: whatever owns the block is going away.
    inPieces(0, size_, [this](std::size_t lo, std::size_t hi) { std::destroy(cells_ + lo, cells_ + hi); });
    freelarge(cells_, capacity_ * sizeof(TCell));
}

void TCellBlock::swap(TCellBlock& o) noexcept {
    std::swap(cells_, o.cells_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
}

void TCellBlock::reallocate(std::size_t capacity) {
    auto* fresh = static_cast<TCell*>(allocatelarge(capacity * sizeof(TCell)));
    std::uninitialized_move(cells_, cells_ + size_, fresh);
    std::destroy(cells_, cells_ + size_);
    // Giving gigabytes back to the system takes a while (a sheet cut down
    // from a million rows): the background pool does it.
    if (const std::size_t bytes = capacity_ * sizeof(TCell); bytes >= kBandCells * sizeof(TCell))
        releaseinbackground(std::shared_ptr<void>(cells_, [bytes](void* p) { freelarge(p, bytes); }));
    else
        freelarge(cells_, bytes);
    cells_ = fresh;
    capacity_ = capacity;
}

void TCellBlock::reserve(std::size_t n) {
    if (n > capacity_) reallocate(n);
}

void TCellBlock::resize(std::size_t n) {
    if (n > capacity_) reallocate(std::max(n, 2 * size_));
    if (n > size_)
        // Band by band, each band counted in as soon as it is made, so that
        // the block is whole at every report.
        inBands(
            size_, n, 1,
            [this](std::size_t lo, std::size_t hi) { std::uninitialized_value_construct(cells_ + lo, cells_ + hi); },
            [this](std::size_t hi) { size_ = hi; });
    else
        // From the end, a band at a time, the block whole at every report.
        while (size_ > n) {
            const std::size_t lo = size_ - std::min(size_ - n, kBandCells);
            inPieces(lo, size_, [this](std::size_t a, std::size_t b) { std::destroy(cells_ + a, cells_ + b); });
            size_ = lo;
            if (size_ > n) stillbusy();
        }
    size_ = n;
}

void TCellBlock::shrink_to_fit() {
    if (capacity_ > size_) reallocate(size_);
}

void TCellBlock::extend(std::size_t n, std::size_t width, const std::function<void(std::size_t, std::size_t)>& made) {
    if (n <= size_) return;
    reserve(n);
    width = std::max<std::size_t>(width, 1);
    const std::size_t rows = (n - size_) / width;
    const std::size_t pieceRows = std::max<std::size_t>(1, kPieceCells / width);
    const int pieces = static_cast<int>((rows + pieceRows - 1) / pieceRows);
    std::exception_ptr failed;
    std::atomic<bool> anyFailed{false};
    const auto piece = [&](int k) {
        const std::size_t lo = size_ + static_cast<std::size_t>(k) * pieceRows * width;
        const std::size_t hi = std::min(n, lo + pieceRows * width);
        std::uninitialized_value_construct(cells_ + lo, cells_ + hi);
        if (anyFailed.load(std::memory_order_relaxed)) return;
        try {
            made(lo, hi);
        } catch (...) {
            if (!anyFailed.exchange(true)) failed = std::current_exception();
        }
    };
    if (pieces <= 1)
        piece(0);
    else
        parallelfor(pieces, piece);
    size_ = n;
    if (failed) std::rethrow_exception(failed);
}

// ---- The sheet's size limit -----------------------------------------------------------

namespace {
// A limit set for every sheet; 0: the machine's.
std::atomic<long long> setCellLimit{0};
}  // namespace

long long TSheet::maxCells() {
    if (const long long set = setCellLimit.load(std::memory_order_relaxed)) return set;
    static const long long machine = [] {
        // Where the machine does not say, a limit that any machine that
        // runs the program has room for.
        const std::size_t memory = physicalmemory();
        if (memory == 0) return 10'000'000LL;
        return static_cast<long long>(memory / 4 / sizeof(TCell));
    }();
    return machine;
}

void TSheet::setMaxCells(long long cells) { setCellLimit.store(std::max(0LL, cells), std::memory_order_relaxed); }

// ---- The sheet --------------------------------------------------------------------------

// ---- The cell layout ----------------------------------------------------------------

namespace {

const TCell emptyCell;

bool isEmpty(const TCell& c) { return c.text.empty() && c.color == 0; }

std::uint64_t apartKey(int place, int col) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(place)) << 32) | static_cast<std::uint32_t>(col);
}
int keyPlace(std::uint64_t key) { return static_cast<int>(key >> 32); }
int keyCol(std::uint64_t key) { return static_cast<int>(key & 0xFFFFFFFFu); }

}  // namespace

// The filled cells of the columns beyond the stored ones, by the place of
// their row and their column. Few by design: once there are more than
// Layout::apartLimit, the columns they lie in are stored.
struct TSheet::Apart {
    std::unordered_map<std::uint64_t, TCell> cells;
};

struct TSheet::Layout {
    // Takes a record's changes back or makes them again (undoChanges,
    // redoChanges); chunks are the record's.
    template <class Chunks>
    static void exchange(TSheet& s, TSheetChanges& ch, Chunks& chunks, std::size_t n, bool undo);
    // Cells kept apart cost a few times what a stored cell costs; a sheet
    // keeps as many apart as a sixteenth of the cells it stores (its header
    // rows' names of empty columns, a column typed into here and there)
    // before it stores their columns. The limit grows with the block, so
    // that laying the block out again, which costs every cell it stores, is
    // paid for by the cells written apart since the last time: a sheet that
    // grows column by column (a wide table read taxon by taxon) grows in
    // linear time whatever its shape.
    static std::size_t apartLimit(const TSheet& s) {
        const auto stored = static_cast<std::size_t>(s.rows_) * static_cast<std::size_t>(std::max(s.stride_, 1));
        return std::max<std::size_t>(256, stored / 16);
    }

    static const TCell& cellAt(const TSheet& s, int col, int row) {
        if (col < s.stride_) return s.rowCells(row)[col];
        if (!s.apart_) return emptyCell;
        const auto it = s.apart_->cells.find(apartKey(s.slot_[row], col));
        return it == s.apart_->cells.end() ? emptyCell : it->second;
    }

    // The cell to write into: in the block, or kept apart (empty when it
    // was not kept before; when that makes too many, their columns are
    // stored first).
    static TCell& cellToWrite(TSheet& s, int col, int row) {
        if (col >= s.stride_) {
            if (!s.apart_) s.apart_ = std::make_unique<Apart>();
            auto& cells = s.apart_->cells;
            const auto [it, fresh] = cells.try_emplace(apartKey(s.slot_[row], col));
            if (!fresh || cells.size() <= apartLimit(s)) return it->second;
            storeApartColumns(s, col);
        }
        return s.rowCells(row)[col];
    }

    // A cell kept apart that a write left empty is no longer kept.
    static void dropIfEmpty(TSheet& s, int col, int row) {
        if (col < s.stride_ || !s.apart_) return;
        const auto it = s.apart_->cells.find(apartKey(s.slot_[row], col));
        if (it != s.apart_->cells.end() && isEmpty(it->second)) s.apart_->cells.erase(it);
    }

    // Moves a cell out, leaving it empty.
    static TCell take(TSheet& s, int col, int row) {
        if (col < s.stride_) return std::exchange(s.rowCells(row)[col], TCell());
        if (!s.apart_) return TCell();
        auto node = s.apart_->cells.extract(apartKey(s.slot_[row], col));
        return node ? std::move(node.mapped()) : TCell();
    }

    // Puts a cell into an empty one.
    static void put(TSheet& s, int col, int row, TCell&& c) {
        if (col < s.stride_)
            s.rowCells(row)[col] = std::move(c);
        else if (!isEmpty(c))
            cellToWrite(s, col, row) = std::move(c);
    }

    // Moves the cells of row's columns [0, cols) to out and back; what
    // lies beyond the stored columns is taken and put one by one.
    static void takeRow(TSheet& s, int row, TCell* out) {
        const int stored = std::min(s.stride_, s.cols_);
        std::move(s.rowCells(row), s.rowCells(row) + stored, out);
        for (int c = stored; c < s.cols_; ++c) out[c] = take(s, c, row);
    }
    static void putRow(TSheet& s, int row, TCell* in) {
        const int stored = std::min(s.stride_, s.cols_);
        std::move(in, in + stored, s.rowCells(row));
        for (int c = stored; c < s.cols_; ++c) put(s, c, row, std::move(in[c]));
    }

    // Too many cells are kept apart: the block stores col and the columns
    // before it, every column that keeps many cells apart (one being
    // filled down its rows), and so many more that the columns left beyond
    // keep at most half as many cells apart as the sheet may. The names of
    // columns that only the header rows fill stay apart. A sheet that
    // grows at its right edge (columns added and filled one after another)
    // is given room for a quarter more columns than it stores, as a vector
    // is given room for more items, so that it is laid out again a few
    // times as it grows, not once for every few columns.
    static void storeApartColumns(TSheet& s, int col) {
        std::vector<std::size_t> count(static_cast<std::size_t>(s.cols_ - s.stride_), 0);
        for (const auto& kept : s.apart_->cells) ++count[static_cast<std::size_t>(keyCol(kept.first) - s.stride_)];
        const std::size_t limit = apartLimit(s);
        std::size_t beyond = 0;
        int width = s.cols_;
        while (width > s.stride_ && beyond + count[static_cast<std::size_t>(width - 1 - s.stride_)] <= limit / 2)
            beyond += count[static_cast<std::size_t>(--width - s.stride_)];
        int filled = s.stride_;
        for (int c = s.stride_; c < s.cols_; ++c)
            if (count[static_cast<std::size_t>(c - s.stride_)] > limit / 64) filled = c + 1;
        int stride = std::max({width, filled, col + 1});
        if (stride >= s.cols_) stride = std::max(stride, s.stride_ + s.stride_ / 4);
        s.restride(stride);
    }

    // Gives every cell kept apart the place and column to(place, col)
    // returns (a place below 0 drops the cell); those that come to lie in
    // a stored column go into the block, whose cell there must be empty.
    template <class To>
    static void rekey(TSheet& s, To to) {
        if (!s.apart_) return;
        auto& cells = s.apart_->cells;
        std::vector<std::pair<std::pair<int, int>, TCell>> moved;
        for (auto it = cells.begin(); it != cells.end();) {
            const int place = keyPlace(it->first), col = keyCol(it->first);
            const std::pair<int, int> dest = to(place, col);
            if (dest == std::pair(place, col) && col >= s.stride_) {
                ++it;
                continue;
            }
            auto node = cells.extract(it++);
            if (dest.first >= 0) moved.emplace_back(dest, std::move(node.mapped()));
        }
        // Every cell leaves before any arrives, so that none lands on a
        // cell still to move.
        for (auto& [dest, cell] : moved) {
            if (dest.second < s.stride_)
                s.slotCells(dest.first)[dest.second] = std::move(cell);
            else
                cells.insert_or_assign(apartKey(dest.first, dest.second), std::move(cell));
        }
    }

    static std::size_t apartBytes(const TSheet& s) {
        if (!s.apart_) return 0;
        std::size_t n = 0;
        // A node of the table holds the key, the cell and two pointers.
        for (const auto& kept : s.apart_->cells) n += sizeof(kept) + 2 * sizeof(void*) + heapBytes(kept.second.text);
        return n;
    }
};

TSheet::TSheet() = default;
TSheet::~TSheet() = default;

void TSheet::storeColumns(int n) {
    if (n > stride_) restride(n);
}

TSheet::TSheet(const TSheet& o)
    : cells_(o.cells_), apart_(o.apart_ ? std::make_unique<Apart>(*o.apart_) : nullptr), slot_(o.slot_), rows_(o.rows_),
      cols_(o.cols_), stride_(o.stride_), pictures_(o.pictures_), rowHeights_(o.rowHeights_),
      colWidths_(o.colWidths_), fixedRows_(o.fixedRows_), fixedCols_(o.fixedCols_), sel_(o.sel_),
      focusCol_(o.focusCol_), focusRow_(o.focusRow_) {}

TSheet& TSheet::operator=(const TSheet& o) {
    if (this == &o) return *this;
    if (recorded_) recordWhole();
    cells_ = o.cells_;
    apart_ = o.apart_ ? std::make_unique<Apart>(*o.apart_) : nullptr;
    slot_ = o.slot_;
    rows_ = o.rows_;
    cols_ = o.cols_;
    stride_ = o.stride_;
    pictures_ = o.pictures_;
    rowHeights_ = o.rowHeights_;
    colWidths_ = o.colWidths_;
    fixedRows_ = o.fixedRows_;
    fixedCols_ = o.fixedCols_;
    sel_ = o.sel_;
    focusCol_ = o.focusCol_;
    focusRow_ = o.focusRow_;
    notifyLayout();
    for (TSheetObserver* obs : observers_) obs->selectionChanged();
    return *this;
}

void TSheet::swapContent(TSheet& o) {
    if (this == &o) return;
    if (recorded_) recordWhole();
    if (o.recorded_) o.recordWhole();
    cells_.swap(o.cells_);
    apart_.swap(o.apart_);
    slot_.swap(o.slot_);
    std::swap(rows_, o.rows_);
    std::swap(cols_, o.cols_);
    std::swap(stride_, o.stride_);
    pictures_.swap(o.pictures_);
    rowHeights_.swap(o.rowHeights_);
    colWidths_.swap(o.colWidths_);
    std::swap(fixedRows_, o.fixedRows_);
    std::swap(fixedCols_, o.fixedCols_);
    std::swap(sel_, o.sel_);
    std::swap(focusCol_, o.focusCol_);
    std::swap(focusRow_, o.focusRow_);
    for (TSheet* s : {this, &o}) {
        s->notifyLayout();
        for (TSheetObserver* obs : s->observers_) obs->selectionChanged();
    }
}

void TSheet::restride(int stride) {
    TCellBlock laid;
    laid.resize(static_cast<std::size_t>(rows_) * stride);
    const int stored = std::min(cols_, stride_), kept = std::min(stored, stride);
    const int every = reportEvery(stride);
    for (int p = 0; p < rows_; ++p) {
        if (p > 0 && p % every == 0) stillbusy();
        TCell* from = slotCells(p);
        std::move(from, from + kept, laid.data() + static_cast<std::size_t>(p) * stride);
        // A narrower layout keeps the filled cells it no longer stores apart.
        for (int c = kept; c < stored; ++c)
            if (!isEmpty(from[c])) {
                if (!apart_) apart_ = std::make_unique<Apart>();
                apart_->cells[apartKey(p, c)] = std::move(from[c]);
            }
    }
    cells_.swap(laid);
    stride_ = stride;
    // Cells kept apart in columns now stored come into the block.
    Layout::rekey(*this, [](int p, int c) { return std::pair(p, c); });
}

void TSheet::compactSlots() {
    const int n = static_cast<int>(slot_.size());
    std::vector<char> used(static_cast<std::size_t>(n), 0);
    for (int p : slot_)
        if (p < n) used[p] = 1;
    // Where each place of the block goes (-1: its row is gone), for the
    // cells kept apart by place.
    std::vector<int> to;
    if (apart_ && !apart_->cells.empty()) {
        to.assign(static_cast<std::size_t>(rows_), -1);
        for (int p : slot_) to[p] = p;
    }
    const int stored = std::min(cols_, stride_);
    int free = 0;
    for (int& p : slot_) {
        if (p < n) continue;
        while (used[free]) ++free;
        std::move(slotCells(p), slotCells(p) + stored, slotCells(free));
        used[free] = 1;
        if (!to.empty()) to[p] = free;
        p = free;
    }
    if (!to.empty()) Layout::rekey(*this, [&to](int p, int c) { return std::pair(to[p], c); });
    // The sheet counts its rows anew before the rows gone are let go, which
    // lets the events run.
    rows_ = n;
    const std::size_t size = static_cast<std::size_t>(n) * stride_;
    cells_.resize(size);
    // A sheet cut down (File > New after a large table) gives its room back.
    if (size < cells_.capacity() / 2) cells_.shrink_to_fit();
}

void TSheet::setRowCount(int n) {
    n = std::max(0, n);
    if (n == rowCount()) return;
    if (recorded_) {
        if (n > rows_)
            recorded_->add(TSheetChanges::Kind::InsertRows, rows_, n - rows_);
        else
            recordRemovedRows(n, rows_ - n);
    }
    if (n > rows_) {
        cells_.resize(static_cast<std::size_t>(n) * stride_);
        for (int r = rows_; r < n; ++r) slot_.push_back(r);
        rows_ = n;
    } else {
        slot_.resize(n);
        compactSlots();
    }
    rowHeights_.resize(n, defaultRowHeight);
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = it->first.second >= n ? pictures_.erase(it) : std::next(it);
    notifyLayout();
}

void TSheet::appendRows(int n, const std::function<void(int row, TCell* cells)>& fill, bool inorder) {
    if (n <= 0) return;
    const int first = rows_, end = rows_ + n;
    const auto width = static_cast<std::size_t>(stride_);
    // All the room first: a table that does not fit is refused before a row
    // is made, and the block is never copied as it grows.
    cells_.reserve(static_cast<std::size_t>(end) * width);
    slot_.reserve(static_cast<std::size_t>(end));
    rowHeights_.reserve(static_cast<std::size_t>(end));
    const int band = static_cast<int>(std::max<std::size_t>(1, kBandCells / std::max<std::size_t>(width, 1)));
    // The sheet is whole after every band: its rows counted in, each with
    // its place, height and record. Their cells were written without a
    // record of their own, so the record keeps room for them: Undo takes
    // them into it, Redo brings them back.
    const auto countIn = [&](int lo, int hi) {
        if (recorded_ && hi > lo) {
            auto p = std::make_unique<TSheetChanges::Payload>();
            p->cells.resize(static_cast<std::size_t>(hi - lo) * static_cast<std::size_t>(cols_));
            p->sizes.assign(static_cast<std::size_t>(hi - lo), defaultRowHeight);
            recorded_->add(TSheetChanges::Kind::InsertRows, lo, hi - lo).c = recorded_->addPayload(std::move(p)) + 1;
        }
        for (int r = lo; r < hi; ++r) slot_.push_back(r);
        rowHeights_.resize(static_cast<std::size_t>(hi), defaultRowHeight);
        rows_ = hi;
    };
    try {
        for (int lo = first; lo < end; lo += band) {
            if (lo > first) reportprogress(static_cast<double>(lo - first) / n);
            const int hi = std::min(end, lo + band);
            try {
                const auto made = [&](std::size_t a, std::size_t b) {
                    for (std::size_t r = a / width; r < b / width; ++r)
                        fill(static_cast<int>(r), cells_.data() + r * width);
                };
                // A sheet that stores no column has nothing to fill. Rows
                // filled in order have their fresh memory (what costs most)
                // brought in on all cores, a band at a time; then they are
                // made and filled a piece at a time, while the piece is in
                // the processor's cache.
                if (width > 0 && inorder) {
                    bigfaultin(cells_.data() + static_cast<std::size_t>(lo) * width,
                               static_cast<std::size_t>(hi - lo) * width * sizeof(TCell));
                    const int piece = static_cast<int>(std::max<std::size_t>(1, kPieceCells / width));
                    for (int p = lo; p < hi; p += piece)
                        cells_.extend(static_cast<std::size_t>(std::min(hi, p + piece)) * width, width, made);
                } else if (width > 0) {
                    cells_.extend(static_cast<std::size_t>(hi) * width, width, made);
                }
            } catch (...) {
                countIn(lo, width > 0 ? static_cast<int>(cells_.size() / width) : lo);
                throw;
            }
            countIn(lo, hi);
        }
    } catch (...) {
        notifyLayout();
        throw;
    }
    notifyLayout();
}

void TSheet::setColCount(int n) {
    n = std::max(0, n);
    if (n == cols_) return;
    if (recorded_) {
        if (n > cols_)
            recorded_->add(TSheetChanges::Kind::InsertCols, cols_, n - cols_);
        else
            recordRemovedCols(n, cols_ - n);
    }
    // Columns added cost nothing until cells are written into them.
    if (n < cols_) {
        const int stored = std::min(cols_, stride_);
        for (int r = 0; r < rows_ && n < stored; ++r) std::fill(rowCells(r) + n, rowCells(r) + stored, TCell());
        Layout::rekey(*this, [n](int p, int c) { return std::pair(c < n ? p : -1, c); });
        if (n < stride_ / 2) restride(n);
    }
    cols_ = n;
    colWidths_.resize(n, defaultColWidth);
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = it->first.first >= n ? pictures_.erase(it) : std::next(it);
    notifyLayout();
}

void TSheet::setSize(int cols, int rows) {
    beginUpdate();
    setColCount(cols);
    setRowCount(rows);
    endUpdate();
}

TSheetContent TSheet::content() const {
    TSheetContent c;
    c.rows = rowCount();
    c.cols = cols_;
    c.pictures = pictures_;
    c.cells.reserve(static_cast<std::size_t>(rows_));
    for (int r = 0; r < rows_; ++r) {
        int n = cols_;
        while (n > 0 && isEmpty(Layout::cellAt(*this, n - 1, r))) --n;
        std::vector<TCell>& kept = c.cells.emplace_back();
        kept.reserve(static_cast<std::size_t>(n));
        for (int col = 0; col < n; ++col) kept.push_back(Layout::cellAt(*this, col, r));
    }
    return c;
}

void TSheet::setContent(const TSheetContent& c) {
    if (recorded_) recordWhole();
    const int rows = std::max(0, c.rows);
    const int cols = std::max(0, c.cols);
    // Laying out the new block lets the events run: until it is in place
    // (with its row slots), a paint reads the sheet as it was.
    TCellBlock fresh;
    fresh.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    std::vector<int> slots(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) slots[static_cast<std::size_t>(r)] = r;
    cells_.swap(fresh);
    apart_.reset();
    slot_.swap(slots);
    cols_ = stride_ = cols;
    rows_ = rows;
    for (int r = 0; r < rows && r < static_cast<int>(c.cells.size()); ++r) {
        const std::vector<TCell>& kept = c.cells[r];
        std::copy(kept.begin(), kept.begin() + std::min<std::ptrdiff_t>(kept.size(), cols_), rowCells(r));
    }
    rowHeights_.resize(rows, defaultRowHeight);
    colWidths_.resize(cols_, defaultColWidth);
    pictures_.clear();
    for (const auto& [pos, name] : c.pictures)
        if (pos.first < cols_ && pos.second < rows) pictures_[pos] = name;
    notifyLayout();
}

const std::string& TSheet::cell(int col, int row) const {
    if (!inside(col, row)) return emptyText;
    return Layout::cellAt(*this, col, row).text;
}

const TCell* TSheet::cellPtr(int col, int row) const {
    if (!inside(col, row)) return nullptr;
    return &Layout::cellAt(*this, col, row);
}

void TSheet::setCell(int col, int row, std::string text) {
    if (!inside(col, row) || Layout::cellAt(*this, col, row).text == text) return;
    std::string& t = Layout::cellToWrite(*this, col, row).text;
    if (recorded_) {
        TSheetChanges::Entry& e = recorded_->add(TSheetChanges::Kind::Text, col, row);
        e.text.swap(t);
        recorded_->bytes_ += heapBytes(e.text);
    }
    t = std::move(text);
    if (t.empty()) Layout::dropIfEmpty(*this, col, row);
    notifyCells(col, row, col, row);
}

void TSheet::setCell(int col, int row, std::string_view text) {
    if (!inside(col, row) || Layout::cellAt(*this, col, row).text == text) return;
    std::string& t = Layout::cellToWrite(*this, col, row).text;
    if (recorded_) {
        TSheetChanges::Entry& e = recorded_->add(TSheetChanges::Kind::Text, col, row);
        e.text.swap(t);
        recorded_->bytes_ += heapBytes(e.text);
    }
    t.assign(text);
    if (t.empty()) Layout::dropIfEmpty(*this, col, row);
    notifyCells(col, row, col, row);
}

TColor TSheet::color(int col, int row) const {
    const TCell* c = cellPtr(col, row);
    return c ? c->color : 0;
}

void TSheet::setColor(int col, int row, TColor c) {
    if (!inside(col, row) || Layout::cellAt(*this, col, row).color == c) return;
    TColor& k = Layout::cellToWrite(*this, col, row).color;
    if (recorded_) recorded_->add(TSheetChanges::Kind::Color, col, row).c = k;
    k = c;
    if (c == 0) Layout::dropIfEmpty(*this, col, row);
    notifyCells(col, row, col, row);
}

std::string TSheet::picture(int col, int row) const {
    auto it = pictures_.find({col, row});
    return it == pictures_.end() ? std::string() : it->second;
}

void TSheet::setPicture(int col, int row, const std::string& name) {
    if (!inside(col, row)) return;
    if (recorded_) {
        std::string was = picture(col, row);
        if (was == name) return;
        recorded_->add(TSheetChanges::Kind::Picture, col, row).text = std::move(was);
    }
    if (name.empty()) {
        if (pictures_.erase({col, row})) notifyCells(col, row, col, row);
    } else {
        std::string& p = pictures_[{col, row}];
        if (p == name) return;
        p = name;
        notifyCells(col, row, col, row);
    }
}

int TSheet::rowHeight(int row) const {
    return row >= 0 && row < rowCount() ? rowHeights_[row] : defaultRowHeight;
}

void TSheet::setRowHeight(int row, int h) {
    if (row < 0 || row >= rowCount() || rowHeights_[row] == h) return;
    rowHeights_[row] = std::max(0, h);
    notifySizes();
}

int TSheet::colWidth(int col) const { return col >= 0 && col < cols_ ? colWidths_[col] : defaultColWidth; }

void TSheet::setColWidth(int col, int w) {
    if (col < 0 || col >= cols_ || colWidths_[col] == w) return;
    colWidths_[col] = std::max(0, w);
    notifySizes();
}

void TSheet::setFixed(int cols, int rows) {
    if (cols == fixedCols_ && rows == fixedRows_) return;
    fixedCols_ = cols;
    fixedRows_ = rows;
    notifySizes();
}

void TSheet::shiftPictures(bool rows, int at, int delta) {
    std::map<std::pair<int, int>, std::string> moved;
    for (auto& [pos, name] : pictures_) {
        int c = pos.first, r = pos.second;
        int& k = rows ? r : c;
        if (k >= at) {
            if (delta < 0 && k < at - delta) continue;  // deleted with its cell
            k += delta;
        }
        moved[{c, r}] = name;
    }
    pictures_.swap(moved);
}

void TSheet::insertRows(int at, int n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, rowCount());
    if (recorded_) recorded_->add(TSheetChanges::Kind::InsertRows, at, n);
    // The new rows take new places at the end of the block.
    cells_.resize(static_cast<std::size_t>(rows_ + n) * stride_);
    std::vector<int> places(n);
    for (int k = 0; k < n; ++k) places[k] = rows_ + k;
    slot_.insert(slot_.begin() + at, places.begin(), places.end());
    rows_ += n;
    rowHeights_.insert(rowHeights_.begin() + at, n, defaultRowHeight);
    shiftPictures(true, at, n);
    notifyLayout();
}

void TSheet::deleteRows(int at, int n) {
    if (n <= 0 || at < 0 || at >= rowCount()) return;
    n = std::min(n, rowCount() - at);
    if (recorded_) recordRemovedRows(at, n);
    slot_.erase(slot_.begin() + at, slot_.begin() + at + n);
    compactSlots();
    rowHeights_.erase(rowHeights_.begin() + at, rowHeights_.begin() + at + n);
    shiftPictures(true, at, -n);
    notifyLayout();
}

void TSheet::insertCols(int at, int n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, cols_);
    if (recorded_) recorded_->add(TSheetChanges::Kind::InsertCols, at, n);
    // Cells kept apart move first: they stay beyond the stored columns.
    Layout::rekey(*this, [at, n](int p, int c) { return std::pair(p, c >= at ? c + n : c); });
    const int stored = std::min(cols_, stride_);
    if (at < stored) {
        // The stored columns from at on move right, within a block with
        // room for half as many columns again: columns inserted one at a
        // time cost no copy of the sheet each time.
        if (stored + n > stride_) restride(std::min(cols_ + n, std::max(stored + n, stride_ + stride_ / 2)));
        for (int r = 0; r < rows_; ++r) {
            TCell* row = rowCells(r);
            std::move_backward(row + at, row + stored, row + stored + n);
            std::fill(row + at, row + at + n, TCell());
        }
    }
    colWidths_.insert(colWidths_.begin() + at, n, defaultColWidth);
    cols_ += n;
    shiftPictures(false, at, n);
    notifyLayout();
}

void TSheet::deleteCols(int at, int n) {
    if (n <= 0 || at < 0 || at >= cols_) return;
    n = std::min(n, cols_ - at);
    if (recorded_) recordRemovedCols(at, n);
    const int stored = std::min(cols_, stride_);
    if (at < stored) {
        const int from = std::min(at + n, stored);
        // The rows close up on all cores: a table of a million rows is
        // gigabytes of cells to move, a band of rows at a time with the
        // events run between.
        inBands(
            0, static_cast<std::size_t>(rows_), static_cast<std::size_t>(stored),
            [&](std::size_t lo, std::size_t hi) {
                for (std::size_t r = lo; r < hi; ++r) {
                    TCell* row = rowCells(static_cast<int>(r));
                    std::move(row + from, row + stored, row + at);
                    std::fill(row + stored - (from - at), row + stored, TCell());
                }
            },
            [](std::size_t) {});
    }
    // Cells kept apart beyond the removed columns move left, some of them
    // into stored columns.
    Layout::rekey(*this, [at, n](int p, int c) {
        return c < at ? std::pair(p, c) : c < at + n ? std::pair(-1, c) : std::pair(p, c - n);
    });
    colWidths_.erase(colWidths_.begin() + at, colWidths_.begin() + at + n);
    cols_ -= n;
    shiftPictures(false, at, -n);
    notifyLayout();
}

void TSheet::moveRow(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= rowCount() || to >= rowCount()) return;
    if (recorded_) recorded_->add(TSheetChanges::Kind::MoveRow, from, to);
    if (from < to)
        std::rotate(slot_.begin() + from, slot_.begin() + from + 1, slot_.begin() + to + 1);
    else
        std::rotate(slot_.begin() + to, slot_.begin() + from, slot_.begin() + from + 1);
    int h = rowHeights_[from];
    rowHeights_.erase(rowHeights_.begin() + from);
    rowHeights_.insert(rowHeights_.begin() + to, h);
    std::map<std::pair<int, int>, std::string> moved;
    for (auto& [pos, name] : pictures_) {
        int r = pos.second;
        if (r == from)
            r = to;
        else if (from < to && r > from && r <= to)
            --r;
        else if (from > to && r >= to && r < from)
            ++r;
        moved[{pos.first, r}] = name;
    }
    pictures_.swap(moved);
    notifyLayout();
}

void TSheet::moveCol(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= cols_ || to >= cols_) return;
    if (recorded_) recorded_->add(TSheetChanges::Kind::MoveCol, from, to);
    // Both columns and those between are stored, so that the move stays
    // within the block.
    storeColumns(std::max(from, to) + 1);
    for (int r = 0; r < rows_; ++r) {
        TCell* row = rowCells(r);
        if (from < to)
            std::rotate(row + from, row + from + 1, row + to + 1);
        else
            std::rotate(row + to, row + from, row + from + 1);
    }
    int w = colWidths_[from];
    colWidths_.erase(colWidths_.begin() + from);
    colWidths_.insert(colWidths_.begin() + to, w);
    std::map<std::pair<int, int>, std::string> moved;
    for (auto& [pos, name] : pictures_) {
        int c = pos.first;
        if (c == from)
            c = to;
        else if (from < to && c > from && c <= to)
            --c;
        else if (from > to && c >= to && c < from)
            ++c;
        moved[{c, pos.second}] = name;
    }
    pictures_.swap(moved);
    notifyLayout();
}

void TSheet::permuteRows(int first, const std::vector<int>& order) {
    if (order.empty()) return;
    // Every index is checked before any row moves: a bad order leaves the
    // sheet as it was.
    const auto count = static_cast<int>(order.size());
    if (first < 0 || count > rows_ - first) throw std::out_of_range("permuteRows: rows beyond the sheet");
    for (int r : order)
        if (r < 0 || r >= rows_) throw std::out_of_range("permuteRows: row beyond the sheet");
    // A reordering of the rows [first..first + count) itself (what sorting
    // gives) reorders their places; any other order (rows taken from
    // elsewhere or twice) moves the cells out first, leaving the rows they
    // were taken from empty.
    // The working vectors of the last call are kept for the next: a sort
    // calls this for every row of the sheet, and memory fresh from the
    // system costs more than the reordering.
    static thread_local std::vector<char> seen;
    static thread_local std::vector<int> heights, places;
    seen.assign(static_cast<std::size_t>(count), 0);
    bool reordering = true;
    for (int r : order) {
        const int k = r - first;
        if (k < 0 || k >= count || seen[k]) {
            reordering = false;
            break;
        }
        seen[k] = 1;
    }
    // Rows moved by their cells (not by their places) are stored whole.
    if (!reordering) storeColumns(cols_);
    if (recorded_) {
        auto p = std::make_unique<TSheetChanges::Payload>();
        if (reordering) {
            p->order = order;
            recorded_->add(TSheetChanges::Kind::Permute, first, count).c = recorded_->addPayload(std::move(p));
        } else {
            // Rows taken from elsewhere or twice lose what they held: the
            // rows written and the rows read are kept whole.
            p->order.resize(static_cast<std::size_t>(count));
            std::iota(p->order.begin(), p->order.end(), first);
            p->order.insert(p->order.end(), order.begin(), order.end());
            std::sort(p->order.begin(), p->order.end());
            p->order.erase(std::unique(p->order.begin(), p->order.end()), p->order.end());
            p->cells.resize(p->order.size() * static_cast<std::size_t>(cols_));
            for (std::size_t k = 0; k < p->order.size(); ++k) {
                const int r = p->order[k];
                std::copy(rowCells(r), rowCells(r) + cols_, p->cells.data() + k * static_cast<std::size_t>(cols_));
                p->sizes.push_back(rowHeights_[r]);
            }
            recorded_->add(TSheetChanges::Kind::Rows, 0, 0).c = recorded_->addPayload(std::move(p));
        }
    }
    heights.resize(order.size());
    for (int i = 0; i < count; ++i) heights[i] = rowHeights_[order[i]];
    if (reordering) {
        places.resize(order.size());
        for (int i = 0; i < count; ++i) places[i] = slot_[order[i]];
        std::copy(places.begin(), places.end(), slot_.begin() + first);
    } else {
        std::vector<TCell> taken(static_cast<std::size_t>(count) * cols_);
        for (int i = 0; i < count; ++i)
            std::move(rowCells(order[i]), rowCells(order[i]) + cols_, taken.data() + static_cast<std::size_t>(i) * cols_);
        for (int i = 0; i < count; ++i)
            std::move(taken.data() + static_cast<std::size_t>(i) * cols_, taken.data() + static_cast<std::size_t>(i + 1) * cols_,
                      rowCells(first + i));
    }
    // Rows that keep their heights (a sort among rows of the default height)
    // changed only their texts and colours, which a view redraws without
    // laying out the sheet again.
    const bool sizesMoved = !std::equal(heights.begin(), heights.end(), rowHeights_.begin() + first);
    std::copy(heights.begin(), heights.end(), rowHeights_.begin() + first);
    if (sizesMoved || cols_ == 0)
        notifyLayout();
    else
        notifyCells(0, first, cols_ - 1, first + count - 1);
}

// ---- Recording and applying changes ------------------------------------------------

namespace {

// Recording stays off while a record is applied, and comes back on every
// way out.
class TRecordingPaused {
public:
    explicit TRecordingPaused(std::unique_ptr<TSheetChanges>& slot) : slot_(slot), kept_(std::move(slot)) {}
    ~TRecordingPaused() { slot_ = std::move(kept_); }
    TRecordingPaused(const TRecordingPaused&) = delete;
    TRecordingPaused& operator=(const TRecordingPaused&) = delete;

private:
    std::unique_ptr<TSheetChanges>& slot_;
    std::unique_ptr<TSheetChanges> kept_;
};

}  // namespace

void TSheet::startRecording() {
    if (!recorded_) recorded_ = std::make_unique<TSheetChanges>();
}

void TSheet::stopRecording() { recorded_.reset(); }

TSheetChanges TSheet::takeChanges() {
    if (!recorded_) return TSheetChanges();
    TSheetChanges taken = std::move(*recorded_);
    return taken;
}

std::size_t TSheet::pendingBytes() const { return recorded_ ? recorded_->bytes() : 0; }

bool TSheet::pendingChanges() const { return recorded_ && !recorded_->empty(); }

// Rows or columns of millions of cells take a while to be kept: the work
// reports as it goes (platform/workprogress.h), so that the events run and
// Stop is answered, without moving the bar, whose share of the whole only
// the command knows; when the user stops it the cells taken so far go back,
// so that the sheet is as it was.
void TSheet::recordRemovedRows(int at, int n) {
    auto p = std::make_unique<TSheetChanges::Payload>();
    // The record's cells are made a band of rows at a time, between
    // reports: made at once, a million rows' worth held the program for a
    // quarter of a second before the first report.
    p->cells.reserve(static_cast<std::size_t>(n) * cols_);
    const int every = reportEvery(cols_);
    int k = 0;
    try {
        for (; k < n; ++k) {
            if (k % every == 0) {
                reportprogress(0);
                p->cells.resize(static_cast<std::size_t>(std::min(n, k + every)) * cols_);
            }
            Layout::takeRow(*this, at + k, p->cells.data() + static_cast<std::size_t>(k) * cols_);
        }
    } catch (...) {
        while (k > 0) --k, Layout::putRow(*this, at + k, p->cells.data() + static_cast<std::size_t>(k) * cols_);
        throw;
    }
    p->sizes.assign(rowHeights_.begin() + at, rowHeights_.begin() + at + n);
    for (const auto& [pos, name] : pictures_)
        if (pos.second >= at && pos.second < at + n) p->pictures.emplace(pos, name);
    recorded_->add(TSheetChanges::Kind::RemoveRows, at, n).c = recorded_->addPayload(std::move(p));
}

void TSheet::recordRemovedCols(int at, int n) {
    auto p = std::make_unique<TSheetChanges::Payload>();
    // Made a band of rows at a time, as for rows.
    p->cells.reserve(static_cast<std::size_t>(n) * rows_);
    TCell* kept = p->cells.data();
    const int every = reportEvery(n);
    int r = 0;
    try {
        for (; r < rows_; ++r) {
            if (r % every == 0) {
                reportprogress(0);
                p->cells.resize(static_cast<std::size_t>(std::min(rows_, r + every)) * n);
            }
            for (int k = 0; k < n; ++k) kept[static_cast<std::size_t>(r) * n + k] = Layout::take(*this, at + k, r);
        }
    } catch (...) {
        while (r > 0) {
            --r;
            for (int k = 0; k < n; ++k) Layout::put(*this, at + k, r, std::move(kept[static_cast<std::size_t>(r) * n + k]));
        }
        throw;
    }
    p->sizes.assign(colWidths_.begin() + at, colWidths_.begin() + at + n);
    for (const auto& [pos, name] : pictures_)
        if (pos.first >= at && pos.first < at + n) p->pictures.emplace(pos, name);
    recorded_->add(TSheetChanges::Kind::RemoveCols, at, n).c = recorded_->addPayload(std::move(p));
}

void TSheet::recordWhole() {
    auto p = std::make_unique<TSheetChanges::Payload>();
    p->whole = std::make_unique<TSheet>(*this);
    std::size_t extra = cells_.size() * sizeof(TCell) + slot_.size() * sizeof(int) + Layout::apartBytes(*this);
    for (std::size_t i = 0; i < cells_.size(); ++i) extra += heapBytes(cells_.data()[i].text);
    recorded_->add(TSheetChanges::Kind::Whole, 0, 0).c = recorded_->addPayload(std::move(p));
    recorded_->bytes_ += extra;
}

void TSheet::swapBody(TSheet& o) {
    cells_.swap(o.cells_);
    apart_.swap(o.apart_);
    slot_.swap(o.slot_);
    std::swap(rows_, o.rows_);
    std::swap(cols_, o.cols_);
    std::swap(stride_, o.stride_);
    pictures_.swap(o.pictures_);
    rowHeights_.swap(o.rowHeights_);
    colWidths_.swap(o.colWidths_);
}

void TSheet::applyEntry(TSheetChanges& ch, TSheetChanges::Entry& e, bool undo) {
    using Kind = TSheetChanges::Kind;
    // The entries that keep more than fits in them.
    const bool held = e.kind == Kind::RemoveRows || e.kind == Kind::RemoveCols || e.kind == Kind::Permute ||
                      e.kind == Kind::Rows || e.kind == Kind::Whole || e.kind == Kind::Block;
    // Rows added with their cells (appendRows) keep room for them: their
    // payload's index plus one, where other insertions keep 0.
    TSheetChanges::Payload* p = held                                          ? ch.payloads_.at(e.c).get()
                                : e.kind == Kind::InsertRows && e.c != 0 ? ch.payloads_.at(e.c - 1).get()
                                                                          : nullptr;
    // Rows or columns come (an insertion made again, a removal taken back:
    // with the cells, sizes and pictures the record holds) or go (the other
    // way round: the record takes them).
    // One entry of a million rows is a long step that cannot stop halfway:
    // it lets the events run as it goes.
    auto rowsCome = [&] {
        insertRows(e.a, e.b);
        if (!p) return;
        const int every = reportEvery(cols_);
        for (int k = 0; k < e.b; ++k) {
            if (k > 0 && k % every == 0) stillbusy();
            Layout::putRow(*this, e.a + k, p->cells.data() + static_cast<std::size_t>(k) * cols_);
            rowHeights_[e.a + k] = p->sizes[k];
        }
        for (auto& [pos, name] : p->pictures) pictures_[pos] = name;
    };
    auto colsCome = [&] {
        insertCols(e.a, e.b);
        if (!p) return;
        const int every = reportEvery(e.b);
        for (int r = 0; r < rows_; ++r) {
            if (r > 0 && r % every == 0) stillbusy();
            for (int k = 0; k < e.b; ++k)
                Layout::put(*this, e.a + k, r, std::move(p->cells.data()[static_cast<std::size_t>(r) * e.b + k]));
        }
        for (int k = 0; k < e.b; ++k) colWidths_[e.a + k] = p->sizes[k];
        for (auto& [pos, name] : p->pictures) pictures_[pos] = name;
    };
    auto rowsGo = [&] {
        if (p) {
            const int every = reportEvery(cols_);
            for (int k = 0; k < e.b; ++k) {
                if (k > 0 && k % every == 0) stillbusy();
                Layout::takeRow(*this, e.a + k, p->cells.data() + static_cast<std::size_t>(k) * cols_);
            }
        }
        deleteRows(e.a, e.b);
    };
    auto colsGo = [&] {
        if (p) {
            const int every = reportEvery(e.b);
            for (int r = 0; r < rows_; ++r) {
                if (r > 0 && r % every == 0) stillbusy();
                for (int k = 0; k < e.b; ++k) p->cells.data()[static_cast<std::size_t>(r) * e.b + k] = Layout::take(*this, e.a + k, r);
            }
        }
        deleteCols(e.a, e.b);
    };
    const bool inserted = e.kind == Kind::InsertRows || e.kind == Kind::InsertCols;
    // A move taken back goes from where it went to where it came from.
    const int from = undo ? e.b : e.a, to = undo ? e.a : e.b;
    switch (e.kind) {
        case Kind::Text:
            if (inside(e.a, e.b)) {
                Layout::cellToWrite(*this, e.a, e.b).text.swap(e.text);
                Layout::dropIfEmpty(*this, e.a, e.b);
            }
            break;
        case Kind::Color:
            if (inside(e.a, e.b)) {
                std::swap(Layout::cellToWrite(*this, e.a, e.b).color, e.c);
                Layout::dropIfEmpty(*this, e.a, e.b);
            }
            break;
        case Kind::Picture: {
            std::string now = picture(e.a, e.b);
            if (e.text.empty())
                pictures_.erase({e.a, e.b});
            else if (inside(e.a, e.b))
                pictures_[{e.a, e.b}] = e.text;
            e.text = std::move(now);
            break;
        }
        case Kind::InsertRows:
        case Kind::RemoveRows:
            if (inserted != undo)
                rowsCome();
            else
                rowsGo();
            break;
        case Kind::InsertCols:
        case Kind::RemoveCols:
            if (inserted != undo)
                colsCome();
            else
                colsGo();
            break;
        case Kind::MoveRow:
            moveRow(from, to);
            break;
        case Kind::MoveCol:
            moveCol(from, to);
            break;
        case Kind::Permute:
            if (undo) {
                // Row order[i] gave its content to row first + i: it takes
                // it back.
                std::vector<int> back(p->order.size());
                for (std::size_t i = 0; i < p->order.size(); ++i)
                    back[static_cast<std::size_t>(p->order[i] - e.a)] = e.a + static_cast<int>(i);
                permuteRows(e.a, back);
            } else {
                permuteRows(e.a, p->order);
            }
            break;
        case Kind::Rows:
            storeColumns(cols_);
            for (std::size_t k = 0; k < p->order.size(); ++k) {
                const int r = p->order[k];
                if (r >= rows_) continue;
                std::swap_ranges(rowCells(r), rowCells(r) + cols_, p->cells.data() + k * static_cast<std::size_t>(cols_));
                std::swap(rowHeights_[r], p->sizes[k]);
            }
            break;
        case Kind::Whole:
            swapBody(*p->whole);
            break;
        case Kind::Block:
            exchangeBlock(ch, *p->block);
            break;
    }
}

TBlockRecord* TSheet::recordBlock(const TBlockPlaces& places, std::function<std::string(double)> format) {
    if (!recorded_) return nullptr;
    auto r = std::make_unique<TBlockRecord>();
    r->places = places;
    r->format = std::move(format);
    r->values.reset(new double[r->cells()]);
    r->codes.resize((r->cells() + 1) / 2);
    TBlockRecord* made = r.get();
    auto p = std::make_unique<TSheetChanges::Payload>();
    p->block = std::move(r);
    recorded_->add(TSheetChanges::Kind::Block, 0, 0).c = recorded_->addPayload(std::move(p));
    recorded_->bytes_ += made->fixedBytes();
    return made;
}

void TSheet::writeBlocks(const std::vector<TBlockSlice>& slices) {
    const auto written = [&](const TBlockSlice& sl, std::size_t g) {
        const std::size_t nc = sl.places->cols.size();
        return sl.write[g - sl.from * nc] && inside(sl.places->cols[g % nc], sl.places->row(g / nc));
    };
    // The texts the cells hold are kept on all cores (reading the sheet
    // only), in pieces of whole bytes of codes, then the cells are written
    // on this thread.
    struct TPiece {
        const TBlockSlice* slice;
        std::size_t lo, hi;
    };
    std::vector<TPiece> pieces;
    constexpr std::size_t kPiece = 4096;
    for (const TBlockSlice& sl : slices) {
        const std::size_t nc = sl.places->cols.size();
        if (!sl.record || nc == 0) continue;
        for (std::size_t lo = sl.from * nc, end = sl.to * nc; lo < end;) {
            const std::size_t hi = std::min(end, (lo / kPiece + 1) * kPiece);
            pieces.push_back(TPiece{&sl, lo, hi});
            lo = hi;
        }
    }
    parallelfor(static_cast<int>(pieces.size()), [&](int k) {
        const TPiece& p = pieces[static_cast<std::size_t>(k)];
        const TBlockPlaces& places = *p.slice->places;
        const std::size_t nc = places.cols.size();
        for (std::size_t g = p.lo; g < p.hi; ++g) {
            if (written(*p.slice, g))
                p.slice->record->keep(g, Layout::cellAt(*this, places.cols[g % nc], places.row(g / nc)).text);
            else
                p.slice->record->setCode(g, TBlockRecord::Untouched);
        }
    });
    for (const TBlockSlice& sl : slices) {
        const TBlockPlaces& places = *sl.places;
        const std::size_t nc = places.cols.size();
        if (sl.to <= sl.from || nc == 0) continue;
        const std::size_t g0 = sl.from * nc, g1 = sl.to * nc;
        for (std::size_t g = g0; g < g1; ++g) {
            if (!written(sl, g)) continue;
            const int col = places.cols[g % nc], row = places.row(g / nc);
            std::string& t = Layout::cellToWrite(*this, col, row).text;
            if (sl.record && sl.record->code(g) == TBlockRecord::Apart) {
                sl.record->apart.emplace_back(g, std::move(t));
                recorded_->bytes_ += TBlockRecord::apartBytes(sl.record->apart.back());
            }
            // Exchanged, not assigned: a short text assigned to a cell
            // would keep the heap room of the long one it replaces.
            t.swap(sl.texts[g - g0]);
            if (t.empty()) Layout::dropIfEmpty(*this, col, row);
        }
        const int top = places.row(sl.from), bottom = places.row(sl.to - 1);
        const auto [left, right] = std::minmax_element(places.cols.begin(), places.cols.end());
        notifyCells(*left, std::min(top, bottom), *right, std::max(top, bottom));
    }
}

// Exchanges the texts of a block with the record, a band of rows at a
// time: each cell gets the text the record kept, and the record keeps the
// text the cell had, so that the same record serves the other way next.
void TSheet::exchangeBlock(TSheetChanges& ch, TBlockRecord& r) {
    const std::size_t nc = r.places.cols.size();
    if (nc == 0) return;
    const std::size_t band = std::max<std::size_t>(1, kBandCells / nc);
    std::vector<std::pair<std::size_t, std::string>> apart;
    std::size_t next = 0;  // in r.apart
    std::size_t before = 0;
    for (const auto& a : r.apart) before += TBlockRecord::apartBytes(a);
    std::vector<std::string> texts;
    std::vector<std::uint8_t> was;
    for (std::size_t from = 0; from < r.places.rowcount; from += band) {
        if (from > 0) stillbusy();
        const std::size_t to = std::min(r.places.rowcount, from + band);
        const std::size_t g0 = from * nc, g1 = to * nc;
        texts.assign(g1 - g0, std::string());
        was.assign(g1 - g0, TBlockRecord::Untouched);
        TBlockRecord::inAlignedPieces(g0, g1, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t g = lo; g < hi; ++g) {
                const std::uint8_t c = r.code(g);
                was[g - g0] = c;
                if (c == TBlockRecord::Untouched) continue;
                if (c != TBlockRecord::Apart) texts[g - g0] = r.text(g);
                r.keep(g, Layout::cellAt(*this, r.places.cols[g % nc], r.places.row(g / nc)).text);
            }
        });
        for (std::size_t g = g0; g < g1; ++g) {
            const std::uint8_t c = was[g - g0];
            if (c == TBlockRecord::Untouched) continue;
            const int col = r.places.cols[g % nc], row = r.places.row(g / nc);
            std::string& t = Layout::cellToWrite(*this, col, row).text;
            if (c == TBlockRecord::Apart) texts[g - g0] = std::move(r.apart[next++].second);
            if (r.code(g) == TBlockRecord::Apart) apart.emplace_back(g, std::move(t));
            // The replaced text goes with the band's texts, its heap room
            // with it (a short text assigned would keep that room).
            t.swap(texts[g - g0]);
            if (t.empty()) Layout::dropIfEmpty(*this, col, row);
        }
    }
    std::size_t after = 0;
    for (const auto& a : apart) after += TBlockRecord::apartBytes(a);
    r.apart = std::move(apart);
    ch.bytes_ = ch.bytes_ - before + after;
}

// The entries are applied newest first to take the changes back, oldest
// first to make them again. A large record tells how far it is (platform/
// workprogress.h); when Stop (or a failure) ends it halfway, the entries
// already applied are applied once more the other way, so that the sheet
// and the record are as they were before the exception goes on.
template <class Chunks>
void TSheet::Layout::exchange(TSheet& s, TSheetChanges& ch, Chunks& chunks, std::size_t n, bool undo) {
    TRecordingPaused paused(s.recorded_);
    s.beginUpdate();
    // Entry i of the record in the order the edits were made.
    std::vector<std::size_t> starts;
    for (std::size_t k = 0, i = 0; k < chunks.size(); ++k) {
        starts.push_back(i);
        i += static_cast<std::size_t>(chunks[k].end() - chunks[k].begin());
    }
    const auto at = [&](std::size_t i) -> auto& {
        const std::size_t k =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        return chunks[k].begin()[i - starts[k]];
    };
    constexpr std::size_t kReportEvery = std::size_t(1) << 16;
    std::size_t done = 0;  // entries applied
    try {
        const auto step = [&](auto& e) {
            // A block is a long entry of its own.
            if (done % kReportEvery == 0 || e.kind == TSheetChanges::Kind::Block)
                reportprogress(static_cast<double>(done) / static_cast<double>(n));
            s.applyEntry(ch, e, undo);
            ++done;
        };
        if (undo) {
            for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
                for (auto* e = chunk->end(); e != chunk->begin();) step(*--e);
        } else {
            for (auto& chunk : chunks)
                for (auto& e : chunk) step(e);
        }
    } catch (...) {
        if (undo)
            for (std::size_t i = n - done; i < n; ++i) s.applyEntry(ch, at(i), false);
        else
            while (done > 0) s.applyEntry(ch, at(--done), true);
        s.notifyLayout();
        s.endUpdate();
        throw;
    }
    s.notifyLayout();
    s.endUpdate();
}

void TSheet::undoChanges(TSheetChanges& ch) { Layout::exchange(*this, ch, ch.chunks_, ch.count_, true); }

void TSheet::redoChanges(TSheetChanges& ch) { Layout::exchange(*this, ch, ch.chunks_, ch.count_, false); }

void TSheet::setSelection(const TSelection& s) {
    sel_ = s;
    for (TSheetObserver* o : observers_) o->selectionChanged();
}

void TSheet::selectRange(int left, int top, int right, int bottom) {
    TSelection s;
    s.mode = TSelectionMode::CellRange;
    s.left = std::min(left, right);
    s.right = std::max(left, right);
    s.top = std::min(top, bottom);
    s.bottom = std::max(top, bottom);
    setSelection(s);
}

void TSheet::setFocus(int col, int row) {
    focusCol_ = col;
    focusRow_ = row;
}

void TSheet::beginUpdate() { ++updateDepth_; }

void TSheet::endUpdate() {
    if (updateDepth_ > 0 && --updateDepth_ == 0) {
        pendingLayout_ = false;
        for (TSheetObserver* o : observers_) o->layoutChanged();
    }
}

void TSheet::addObserver(TSheetObserver* o) { observers_.push_back(o); }

void TSheet::removeObserver(TSheetObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void TSheet::notifyCells(int left, int top, int right, int bottom) {
    // An unwatched sheet may be filled from several threads; nobody asks
    // for its revision then.
    if (!unwatched()) ++revision_;
    if (updateDepth_ > 0) {
        pendingLayout_ = true;
        return;
    }
    for (TSheetObserver* o : observers_) o->cellsChanged(left, top, right, bottom);
}

void TSheet::notifySizes() {
    if (updateDepth_ > 0) {
        pendingLayout_ = true;
        return;
    }
    for (TSheetObserver* o : observers_) o->sizesChanged();
}

void TSheet::notifyLayout() {
    if (!unwatched()) ++revision_;
    if (updateDepth_ > 0) {
        pendingLayout_ = true;
        return;
    }
    for (TSheetObserver* o : observers_) o->layoutChanged();
}

}  // namespace stelk
