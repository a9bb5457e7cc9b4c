// The content of one data sheet without any widget: cell texts, one
// background colour per cell, pictures attached to cells, row heights and
// column widths, the fixed rows and columns, and the selection. Readers,
// writers, analyses and tests work on this model; the grid widget only shows
// it. Coordinates are (column, row), both from 0, as the sheet counts them.
//
// Texts are UTF-8. A sheet of a million rows by 20 columns stays small
// because short texts (numbers) live inside the string object itself, and
// all cells live in one block, row after row, so that a sheet grows, reads
// and is freed without one allocation per row. Rows are reached through a
// table of their places in the block, so that sorting and moving rows
// reorder that table and never the cells. The block holds the columns that
// the rows fill; the few filled cells beyond them (the names of empty
// columns in a header row) are kept apart, so that columns a table leaves
// empty cost nothing however many rows it has. Whatever its shape, a sheet
// grows in time linear in its cells: the cells kept apart may number a
// sixteenth of those stored before their columns are stored, and a sheet
// growing column by column at its right edge keeps room for a quarter more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stelk {

// ARGB; 0 means "no colour of its own": the grid's normal fill.
using TColor = std::uint32_t;

struct TCell {
    std::string text;
    TColor color = 0;
};

// The cells of a sheet in one block. Like a vector of cells, except that a
// large block is made and freed on all cores: a sheet of millions of cells
// spends most of its loading time bringing fresh memory in. A block that
// grows or shrinks by millions of cells does so a band at a time and lets
// the events run between bands (platform/workprogress.h), whole at each,
// and gives a large old block back to the system on the background pool.
class TCellBlock {
public:
    TCellBlock() = default;
    TCellBlock(const TCellBlock& o);
    TCellBlock& operator=(const TCellBlock& o);
    ~TCellBlock();
    void swap(TCellBlock& o) noexcept;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    TCell* data() { return cells_; }
    const TCell* data() const { return cells_; }
    // New cells are empty; cells past n are dropped.
    void resize(std::size_t n);
    // Room for n cells, none made: a block that will grow to n in steps is
    // laid out once.
    void reserve(std::size_t n);
    void shrink_to_fit();
    // Grows to n cells (within the room reserved) in pieces of whole rows of
    // width cells, on all cores: each piece is made empty and at once handed
    // to made(lo, hi), cells [lo, hi), while its memory is fresh in the
    // processor's cache. Every piece is made, and counted in, whatever made
    // throws; the first exception is then thrown on.
    void extend(std::size_t n, std::size_t width, const std::function<void(std::size_t lo, std::size_t hi)>& made);

private:
    void reallocate(std::size_t capacity);
    TCell* cells_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

enum class TSelectionMode { CellRange, Rows, Columns, None };

struct TSelection {
    TSelectionMode mode = TSelectionMode::CellRange;
    // The range (inclusive) in CellRange mode.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The picked rows or columns in Rows or Columns mode, ascending.
    std::set<int> rows, cols;
};

// The cells (texts and backgrounds) and attached pictures of a sheet without
// its layout (row heights, column widths, fixed counts) and selection: what
// an undo state keeps. Each row keeps its cells only up to the last one that
// holds a text or a colour, so the empty part of a sheet costs nothing.
struct TSheetContent {
    int rows = 0, cols = 0;
    std::vector<std::vector<TCell>> cells;  // [row][col], rows trimmed
    std::map<std::pair<int, int>, std::string> pictures;  // (col,row) -> name
};

class TSheet;

// The cells of a block that one change writes: row i (from 0) of the block
// is sheet row firstrow + i, or rows[i] when rows is given (ascending, each
// once); column j is cols[j] (each once). Cell k of the block is row
// k / cols.size(), column k % cols.size().
struct TBlockPlaces {
    int firstrow = 0;
    std::vector<int> rows;
    std::size_t rowcount = 0;
    std::vector<int> cols;
    int row(std::size_t i) const { return rows.empty() ? firstrow + static_cast<int>(i) : rows[i]; }
};

// What a sheet keeps for Undo of a block it writes (sheetmodel.cpp).
struct TBlockRecord;

// What a sheet recorded of the changes made to it while it was recording:
// enough to take them back and to make them again, and no more. Each entry
// keeps the state of what one edit touched (a cell's text or colour, a
// picture, the rows or columns it removed, the order it gave the rows), so
// that a change of one column of a large sheet costs that column, not the
// sheet. Taking the changes back exchanges each entry with the sheet, newest
// first; making them again exchanges them once more, oldest first: the
// record then holds the other side of every edit, and no copy of a text is
// ever made.
class TSheetChanges {
public:
    TSheetChanges();
    TSheetChanges(TSheetChanges&& o) noexcept;
    TSheetChanges& operator=(TSheetChanges&& o) noexcept;
    ~TSheetChanges();

    bool empty() const { return count_ == 0; }
    // The memory the record holds, in bytes.
    std::size_t bytes() const { return bytes_; }
    // What recording one edited cell costs, its text held inside the entry:
    // a change can say before it is made what its record will take.
    static std::size_t cellBytes();
    // What recording a block of cells written at once costs
    // (TSheet::writeBlocks) when its texts are numbers: 8 bytes and two bits
    // a cell, and the entry that holds them.
    static std::size_t blockBytes(std::size_t cells) { return cells * sizeof(double) + (cells + 3) / 4 + 512; }

private:
    friend class TSheet;
    enum class Kind : std::uint8_t { Text, Color, Picture, InsertRows, RemoveRows, InsertCols, RemoveCols, MoveRow, MoveCol, Permute, Rows, Whole, Block };
    struct Payload;
    struct Entry {
        std::string text;      // Text: the cell's other text; Picture: the other picture name
        std::int32_t a = 0;    // column, first row or column, or the row or column moved
        std::int32_t b = 0;    // row, count, or where the row or column went
        std::uint32_t c = 0;   // Color: the other colour; else the payload's index
        Kind kind = Kind::Text;
    };
    // Entries live in chunks, so that a record of millions of cells grows
    // without copying what it holds; each chunk twice the size of the one
    // before, up to a size laid out in large pages, so that a record of one
    // cell stays small and one of millions does not pay for fresh memory
    // page by small page.
    class Chunk {
    public:
        explicit Chunk(std::size_t capacity);
        Chunk(Chunk&& o) noexcept;
        Chunk& operator=(Chunk&&) = delete;
        ~Chunk();
        bool full() const { return size_ == capacity_; }
        std::size_t capacity() const { return capacity_; }
        Entry& push();
        Entry* begin() { return data_; }
        Entry* end() { return data_ + size_; }

    private:
        Entry* data_;
        std::size_t size_ = 0, capacity_;
    };
    Entry& add(Kind kind, std::int32_t a, std::int32_t b);
    std::uint32_t addPayload(std::unique_ptr<Payload> p);
    void clear();

    std::vector<Chunk> chunks_;
    std::vector<std::unique_ptr<Payload>> payloads_;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// Receives the changes of a sheet, so that a view can follow them.
class TSheetObserver {
public:
    virtual ~TSheetObserver() = default;
    // Texts or colours of the cells in [left..right] x [top..bottom] changed.
    virtual void cellsChanged(int left, int top, int right, int bottom) = 0;
    // Anything else: sizes, row order, heights, widths, fixed counts.
    virtual void layoutChanged() = 0;
    // Only row heights, column widths or the fixed counts changed: texts and
    // the row and column counts are as they were, so a view need not reload.
    virtual void sizesChanged() { layoutChanged(); }
    virtual void selectionChanged() {}
};

class TSheet {
public:
    static constexpr int defaultRowHeight = 20;
    static constexpr int defaultColWidth = 80;
    // The most cells (rows times columns, attribute rows and columns
    // included) that commands and files let a sheet grow to: as many as fit
    // in a quarter of the machine's memory at what a cell of the sheet
    // costs. A cell costs its room whether it holds a text or not, so a
    // mistyped count must not take all the memory there is.
    static long long maxCells();
    // Holds every sheet to another limit; 0 returns to the machine's.
    static void setMaxCells(long long cells);

    TSheet();
    // Copies carry the content, never the observers: a copy (an undo state,
    // a sheet read off-screen) is watched by nobody until someone asks.
    TSheet(const TSheet& o);
    TSheet& operator=(const TSheet& o);
    ~TSheet();
    // Exchanges the content, never the observers, with another sheet in
    // constant time: a document read off-screen is put in place this way.
    void swapContent(TSheet& o);

    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }
    void setRowCount(int n);
    void setColCount(int n);
    void setSize(int cols, int rows);
    // Adds n rows at the end whose cells are written as they are made:
    // fill(row, cells) gets each new row's stored cells (storedColCount()
    // of them, empty) and may set the texts and colours of those below
    // colCount(). A reader that knows its rows writes each cell once this
    // way, while its memory is fresh, instead of laying out gigabytes of
    // empty cells and going over them again. The rows come a band at a time,
    // on all cores (fill is called for several rows at once) unless inorder
    // asks for one row after the other on this thread (a sheet that stores
    // no column has nothing to fill); between bands the
    // work reports how far it is (platform/workprogress.h), where a Stop
    // leaves the rows made so far.
    void appendRows(int n, const std::function<void(int row, TCell* cells)>& fill, bool inorder = false);
    // The columns every row keeps room for (what a row costs); the cells of
    // the columns beyond are empty but for a few kept apart.
    int storedColCount() const { return stride_; }
    // Gives columns 0..n-1 room in every row (also columns the sheet does
    // not have yet): cells there may then be set from several threads at
    // once (see unwatched), and a reader that knows the width of its table
    // lays the rows out once, before they grow.
    void storeColumns(int n);

    // The whole content, and putting a content back: the sheet takes its
    // size, cells and pictures; rows and columns that remain keep their
    // heights and widths. One layout notification.
    TSheetContent content() const;
    void setContent(const TSheetContent& c);

    // Cells outside the sheet read as empty; writing outside is ignored.
    const std::string& cell(int col, int row) const;
    void setCell(int col, int row, std::string text);
    // The same from a view of the text, without a string made for it (what
    // readers filling a sheet of millions of cells want).
    void setCell(int col, int row, std::string_view text);
    void setCell(int col, int row, const char* text) { setCell(col, row, std::string_view(text)); }
    TColor color(int col, int row) const;
    void setColor(int col, int row, TColor c);
    const TCell* cellPtr(int col, int row) const;

    // Named pictures attached to cells (the column type pictures in row 0).
    std::string picture(int col, int row) const;
    void setPicture(int col, int row, const std::string& name);  // empty removes
    void removePicture(int col, int row) { setPicture(col, row, std::string()); }

    int rowHeight(int row) const;
    void setRowHeight(int row, int h);
    int colWidth(int col) const;
    void setColWidth(int col, int w);

    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    void setFixed(int cols, int rows);

    // Structural edits; inserted cells are empty with no colour.
    void insertRows(int at, int n);
    void deleteRows(int at, int n);
    void insertCols(int at, int n);
    void deleteCols(int at, int n);
    void moveRow(int from, int to);
    void moveCol(int from, int to);
    // Reorders rows [first..last] by a permutation: row first+i receives old
    // row order[i] (order holds absolute row indexes). Observers hear of
    // changed cells when every row keeps its height, else of a new layout.
    void permuteRows(int first, const std::vector<int>& order);

    // Selection and focus.
    const TSelection& selection() const { return sel_; }
    void setSelection(const TSelection& s);
    void selectRange(int left, int top, int right, int bottom);
    int focusCol() const { return focusCol_; }
    int focusRow() const { return focusRow_; }
    void setFocus(int col, int row);

    // Suspends notifications; the last endUpdate sends one layoutChanged.
    void beginUpdate();
    void endUpdate();
    bool updating() const { return updateDepth_ > 0; }
    // Nobody watches the sheet and no update is open: cells in different
    // places of the stored columns may then be set from several threads at
    // once (setCell and setColor write nothing but the cell there).
    bool unwatched() const { return observers_.empty() && updateDepth_ == 0 && !recorded_; }

    void addObserver(TSheetObserver* o);
    void removeObserver(TSheetObserver* o);

    // Grows with every change of a watched sheet's cells, pictures, rows or
    // columns (not of sizes, selection or focus): a window that took data
    // from the sheet can tell whether the sheet is still as it was.
    std::uint64_t revision() const { return revision_; }

    // ---- Writing a block of cells at once -----------------------------------
    // Starts writing the cells of places (a transform's columns): with
    // recording on, the texts they held are kept in one compact entry, a
    // number as 8 bytes where its text is how the shortest form or format
    // writes that number, any other text as it is; null without recording.
    // format must be callable from several threads at once.
    TBlockRecord* recordBlock(const TBlockPlaces& places, std::function<std::string(double)> format);
    // Rows [from, to) of a block of places: cell k of them (counted from
    // row from) gets texts[k] where write[k] is set, and is left as it is
    // otherwise. record is what recordBlock gave for places.
    struct TBlockSlice {
        const TBlockPlaces* places;
        TBlockRecord* record;
        std::size_t from, to;
        std::string* texts;
        const char* write;
    };
    // Writes slices in their order; their texts are used up. What the
    // records keep is worked out on all cores first.
    void writeBlocks(const std::vector<TBlockSlice>& slices);

    // ---- Recording changes (undo) ---------------------------------------------
    // While the sheet records, every change of its cells, colours, pictures,
    // rows and columns is kept (row heights, column widths, the fixed counts
    // and the selection are its view, not its content). Copies never record.
    void startRecording();
    // Stops, and lets go of what was recorded and not yet taken.
    void stopRecording();
    bool recording() const { return recorded_ != nullptr; }
    // Recording held off for a while (a document being put in place), and
    // resumed with what had been recorded before.
    std::unique_ptr<TSheetChanges> holdRecording() { return std::move(recorded_); }
    void resumeRecording(std::unique_ptr<TSheetChanges> held) { recorded_ = std::move(held); }
    // The changes recorded since the last take; recording goes on.
    TSheetChanges takeChanges();
    // The memory what was recorded and not yet taken holds.
    std::size_t pendingBytes() const;
    bool pendingChanges() const;
    // Takes changes back (the sheet must be as they left it) or makes them
    // again (the sheet as it was before them); what they hold is exchanged
    // with the sheet, so the same record serves the other way next. Neither
    // is recorded. One layout notification.
    void undoChanges(TSheetChanges& ch);
    void redoChanges(TSheetChanges& ch);

private:
    void notifyCells(int left, int top, int right, int bottom);
    void notifyLayout();
    void notifySizes();
    void shiftPictures(bool rows, int at, int delta);
    // What recording keeps of the edits that lose content: the cells,
    // heights or widths and pictures of rows or columns about to go.
    void recordRemovedRows(int at, int n);
    void recordRemovedCols(int at, int n);
    void recordWhole();
    void applyEntry(TSheetChanges& ch, TSheetChanges::Entry& e, bool undo);
    void exchangeBlock(TSheetChanges& ch, TBlockRecord& r);
    // The cell layout's own steps (sheetmodel.cpp).
    struct Layout;
    friend struct Layout;
    // The content (cells, pictures, heights, widths) exchanged with another
    // sheet's, nothing else.
    void swapBody(TSheet& o);

    TCell* slotCells(int slot) { return cells_.data() + static_cast<std::size_t>(slot) * stride_; }
    TCell* rowCells(int row) { return slotCells(slot_[row]); }
    const TCell* rowCells(int row) const { return cells_.data() + static_cast<std::size_t>(slot_[row]) * stride_; }
    bool inside(int col, int row) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }
    // Lays the cells out with room for stride columns per row.
    void restride(int stride);
    // After rows were dropped from slot_: moves the rows that sit beyond the
    // block's new end into the places set free, and shortens the block.
    void compactSlots();

    // Row r's cells are those of its place p = slot_[r] in the block:
    // cells_[p * stride_ .. p * stride_ + stride_). The places of the rows
    // are 0 .. rows_ - 1 in some order. The cells from cols_ up to stride_
    // are always empty, so that columns added one at a time cost no copy of
    // the sheet each time. The cells of columns stride_ .. cols_ - 1 that
    // are not empty are kept apart, by place and column.
    TCellBlock cells_;
    struct Apart;
    std::unique_ptr<Apart> apart_;
    std::vector<int> slot_;
    int rows_ = 0, cols_ = 0, stride_ = 0;
    std::map<std::pair<int, int>, std::string> pictures_;  // (col,row) -> name
    std::vector<int> rowHeights_, colWidths_;
    int fixedRows_ = 0, fixedCols_ = 0;
    TSelection sel_;
    int focusCol_ = 0, focusRow_ = 0;
    int updateDepth_ = 0;
    std::uint64_t revision_ = 0;
    bool pendingLayout_ = false;
    std::vector<TSheetObserver*> observers_;
    // What is being recorded; null while the sheet does not record.
    std::unique_ptr<TSheetChanges> recorded_;
};

}  // namespace stelk
