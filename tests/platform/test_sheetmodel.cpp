// The sheet keeps its cells in one block with room for more columns, and
// the few filled cells of the columns beyond apart; these tests hold it
// against the layout it replaced (one vector of cells per row, kept here as
// the reference) over long random sequences of edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/machinememory.h"
#include "platform/eventloop.h"
#include "platform/sheetmodel.h"
#include "platform/workprogress.h"

using namespace stelk;

namespace {

// The previous layout: rows of cells, each row exactly as wide as the sheet.
struct ReferenceSheet {
    std::vector<std::vector<TCell>> rows;
    std::vector<int> heights, widths;
    int cols = 0;

    void setRowCount(int n) {
        rows.resize(n, std::vector<TCell>(cols));
        heights.resize(n, TSheet::defaultRowHeight);
    }
    void setColCount(int n) {
        for (auto& r : rows) r.resize(n);
        cols = n;
        widths.resize(n, TSheet::defaultColWidth);
    }
    void insertRows(int at, int n) {
        at = std::clamp(at, 0, static_cast<int>(rows.size()));
        rows.insert(rows.begin() + at, n, std::vector<TCell>(cols));
        heights.insert(heights.begin() + at, n, TSheet::defaultRowHeight);
    }
    void deleteRows(int at, int n) {
        if (at < 0 || at >= static_cast<int>(rows.size())) return;
        n = std::min(n, static_cast<int>(rows.size()) - at);
        rows.erase(rows.begin() + at, rows.begin() + at + n);
        heights.erase(heights.begin() + at, heights.begin() + at + n);
    }
    void insertCols(int at, int n) {
        at = std::clamp(at, 0, cols);
        for (auto& r : rows) r.insert(r.begin() + at, n, TCell());
        widths.insert(widths.begin() + at, n, TSheet::defaultColWidth);
        cols += n;
    }
    void deleteCols(int at, int n) {
        if (at < 0 || at >= cols) return;
        n = std::min(n, cols - at);
        for (auto& r : rows) r.erase(r.begin() + at, r.begin() + at + n);
        widths.erase(widths.begin() + at, widths.begin() + at + n);
        cols -= n;
    }
    void moveRow(int from, int to) {
        auto row = std::move(rows[from]);
        const int h = heights[from];
        rows.erase(rows.begin() + from);
        heights.erase(heights.begin() + from);
        rows.insert(rows.begin() + to, std::move(row));
        heights.insert(heights.begin() + to, h);
    }
    void moveCol(int from, int to) {
        for (auto& r : rows) {
            TCell c = std::move(r[from]);
            r.erase(r.begin() + from);
            r.insert(r.begin() + to, std::move(c));
        }
        const int w = widths[from];
        widths.erase(widths.begin() + from);
        widths.insert(widths.begin() + to, w);
    }
    void permuteRows(int first, const std::vector<int>& order) {
        std::vector<std::vector<TCell>> taken;
        std::vector<int> h;
        for (int r : order) {
            taken.push_back(rows[r]);
            h.push_back(heights[r]);
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            rows[first + i] = taken[i];
            heights[first + i] = h[i];
        }
    }
};

void expectSame(const TSheet& s, const ReferenceSheet& ref, int step) {
    ASSERT_EQ(s.rowCount(), static_cast<int>(ref.rows.size())) << "step " << step;
    ASSERT_EQ(s.colCount(), ref.cols) << "step " << step;
    for (int r = 0; r < s.rowCount(); ++r) {
        ASSERT_EQ(s.rowHeight(r), ref.heights[r]) << "step " << step << " row " << r;
        for (int c = 0; c < s.colCount(); ++c) {
            ASSERT_EQ(s.cell(c, r), ref.rows[r][c].text) << "step " << step << " cell " << c << "," << r;
            ASSERT_EQ(s.color(c, r), ref.rows[r][c].color) << "step " << step << " cell " << c << "," << r;
        }
    }
    for (int c = 0; c < s.colCount(); ++c) ASSERT_EQ(s.colWidth(c), ref.widths[c]) << "step " << step;
    // Cells just outside read as empty: nothing of a removed column shows.
    EXPECT_EQ(s.cell(s.colCount(), 0), "");
    EXPECT_EQ(s.cellPtr(s.colCount(), 0), nullptr);
}

}  // namespace

TEST(SheetModel, RandomEditsMatchTheRowByRowLayout) {
    std::mt19937 gen(20240611);
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    TSheet s;
    ReferenceSheet ref;
    for (int step = 0; step < 3000; ++step) {
        const int rows = s.rowCount(), cols = s.colCount();
        switch (pick(0, 13)) {
            case 0: {
                const int n = pick(0, 30);
                s.setRowCount(n);
                ref.setRowCount(n);
                break;
            }
            case 1: {  // one column more or fewer, or a jump
                const int n = pick(0, 3) == 0 ? pick(0, 25) : std::max(0, cols + pick(-1, 1));
                s.setColCount(n);
                ref.setColCount(n);
                break;
            }
            case 2:
            case 3:
            case 4: {
                if (rows == 0 || cols == 0) break;
                const int c = pick(0, cols - 1), r = pick(0, rows - 1);
                const std::string t = pick(0, 4) == 0 ? std::string(pick(16, 40), 'x') : std::to_string(step);
                if (pick(0, 1)) {
                    s.setCell(c, r, t);
                } else {
                    s.setCell(c, r, std::string_view(t));
                }
                ref.rows[r][c].text = t;
                if (pick(0, 2) == 0) {
                    s.setColor(c, r, static_cast<TColor>(step + 1));
                    ref.rows[r][c].color = static_cast<TColor>(step + 1);
                }
                break;
            }
            case 5: {
                const int at = pick(-1, rows + 1), n = pick(1, 4);
                s.insertRows(at, n);
                ref.insertRows(at, n);
                break;
            }
            case 6: {
                const int at = pick(-1, rows), n = pick(1, 4);
                s.deleteRows(at, n);
                ref.deleteRows(at, n);
                break;
            }
            case 7: {
                const int at = pick(-1, cols + 1), n = pick(1, 4);
                s.insertCols(at, n);
                ref.insertCols(at, n);
                break;
            }
            case 8: {
                const int at = pick(-1, cols), n = pick(1, 4);
                s.deleteCols(at, n);
                ref.deleteCols(at, n);
                break;
            }
            case 9: {
                if (rows < 2) break;
                const int from = pick(0, rows - 1), to = pick(0, rows - 1);
                s.moveRow(from, to);
                if (from != to) ref.moveRow(from, to);
                break;
            }
            case 10: {
                if (cols < 2) break;
                const int from = pick(0, cols - 1), to = pick(0, cols - 1);
                s.moveCol(from, to);
                if (from != to) ref.moveCol(from, to);
                break;
            }
            case 11: {
                if (rows < 2) break;
                const int first = pick(0, rows - 2), last = pick(first + 1, rows - 1);
                std::vector<int> order(last - first + 1);
                std::iota(order.begin(), order.end(), first);
                std::shuffle(order.begin(), order.end(), gen);
                s.permuteRows(first, order);
                ref.permuteRows(first, order);
                if (rows > 0) {
                    s.setRowHeight(first, step % 50);
                    ref.heights[first] = step % 50;
                }
                break;
            }
            case 12: {  // a copy, and the content put back into a sheet
                TSheet copy = s;
                TSheet back;
                back.setContent(copy.content());
                for (int r = 0; r < back.rowCount(); ++r)
                    for (int c = 0; c < back.colCount(); ++c) ASSERT_EQ(back.cell(c, r), s.cell(c, r));
                s.swapContent(copy);
                break;
            }
            case 13:  // the columns stored in the block, whatever they hold
                s.storeColumns(pick(0, cols + 2));
                break;
        }
        expectSame(s, ref, step);
        if (HasFatalFailure()) return;
    }
}

TEST(SheetModel, ContentTrimsEachRowAfterItsLastFilledCell) {
    TSheet s;
    s.setSize(6, 3);
    s.setCell(1, 0, "a");
    s.setColor(4, 2, 7);
    const TSheetContent c = s.content();
    ASSERT_EQ(c.cells.size(), 3u);
    EXPECT_EQ(c.cells[0].size(), 2u);
    EXPECT_EQ(c.cells[1].size(), 0u);
    EXPECT_EQ(c.cells[2].size(), 5u);
}

TEST(SheetModel, AnOrderBeyondTheSheetLeavesItAsItWas) {
    TSheet s;
    s.setSize(2, 4);
    for (int r = 0; r < 4; ++r) s.setCell(1, r, std::to_string(r));
    EXPECT_THROW(s.permuteRows(1, {2, 9, 1}), std::out_of_range);
    EXPECT_THROW(s.permuteRows(2, {1, 2, 3}), std::out_of_range);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(s.cell(1, r), std::to_string(r));
}

// A sort among rows of one height changes only texts and colours: a view
// hears of the changed cells; rows of other heights moving need a layout.
TEST(SheetModel, ReorderedRowsAreReportedAsCellsUnlessHeightsMove) {
    struct Recorder : TSheetObserver {
        int layouts = 0;
        std::vector<std::array<int, 4>> cells;
        void cellsChanged(int l, int t, int r, int b) override { cells.push_back({l, t, r, b}); }
        void layoutChanged() override { ++layouts; }
    } seen;
    TSheet s;
    s.setSize(3, 6);
    s.addObserver(&seen);
    s.permuteRows(2, {4, 2, 3});
    EXPECT_EQ(seen.layouts, 0);
    ASSERT_EQ(seen.cells.size(), 1u);
    EXPECT_EQ(seen.cells[0], (std::array<int, 4>{0, 2, 2, 4}));
    s.setRowHeight(4, 40);
    seen.layouts = 0;
    s.permuteRows(2, {4, 2, 3});
    EXPECT_EQ(seen.layouts, 1);
    EXPECT_EQ(s.rowHeight(2), 40);
    s.removeObserver(&seen);
}

namespace {

// Everything a sheet holds that a recorded change must give back: size,
// texts, colours, pictures, row heights and column widths.
std::string contentOf(const TSheet& s) {
    std::string out = std::to_string(s.colCount()) + "x" + std::to_string(s.rowCount()) + "\n";
    for (int r = 0; r < s.rowCount(); ++r) {
        out += "h" + std::to_string(s.rowHeight(r));
        for (int c = 0; c < s.colCount(); ++c) {
            out += '|' + s.cell(c, r);
            if (s.color(c, r)) out += '#' + std::to_string(s.color(c, r));
            if (!s.picture(c, r).empty()) out += '[' + s.picture(c, r) + ']';
        }
        out += '\n';
    }
    for (int c = 0; c < s.colCount(); ++c) out += "w" + std::to_string(s.colWidth(c));
    return out;
}

}  // namespace

// Every kind of edit, alone and several in one change, is recorded so that
// taking the change back gives exactly the sheet before it and making it
// again exactly the sheet after it, also when the record is used back and
// forth several times.
TEST(SheetModel, RecordedChangesUndoAndRedoExactly) {
    std::mt19937 gen(7031);
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    TSheet s;
    s.setSize(8, 10);
    for (int c = 0; c < 8; c += 2) s.setColWidth(c, 40 + c);
    for (int r = 0; r < 10; r += 3) s.setRowHeight(r, 10 + r);
    s.startRecording();
    (void)s.takeChanges();
    for (int step = 0; step < 2500; ++step) {
        const std::string before = contentOf(s);
        const int edits = pick(1, 4);
        for (int k = 0; k < edits; ++k) {
            const int rows = s.rowCount(), cols = s.colCount();
            switch (pick(0, 16)) {
                case 0:
                    s.setRowCount(pick(0, 20));
                    break;
                case 1:
                    s.setColCount(pick(0, 12));
                    break;
                case 2:
                case 3:
                case 4:
                    if (rows && cols) {
                        const int c = pick(0, cols - 1), r = pick(0, rows - 1);
                        // Long texts live outside the string object.
                        s.setCell(c, r, pick(0, 3) == 0 ? std::string(pick(16, 40), 'a' + step % 26)
                                                         : std::to_string(step * 10 + k));
                    }
                    break;
                case 5:
                    if (rows && cols) s.setColor(pick(0, cols - 1), pick(0, rows - 1), static_cast<TColor>(pick(0, 3)));
                    break;
                case 6:
                    if (rows && cols) s.setPicture(pick(0, cols - 1), pick(0, rows - 1), pick(0, 2) ? "p" + std::to_string(k) : "");
                    break;
                case 7:
                    s.insertRows(pick(0, rows), pick(1, 3));
                    break;
                case 8:
                    s.deleteRows(pick(0, std::max(0, rows - 1)), pick(1, 3));
                    break;
                case 9:
                    s.insertCols(pick(0, cols), pick(1, 3));
                    break;
                case 10:
                    s.deleteCols(pick(0, std::max(0, cols - 1)), pick(1, 3));
                    break;
                case 11:
                    if (rows > 1) s.moveRow(pick(0, rows - 1), pick(0, rows - 1));
                    if (cols > 1) s.moveCol(pick(0, cols - 1), pick(0, cols - 1));
                    break;
                case 12:
                case 13:
                    if (rows > 1) {
                        const int first = pick(0, rows - 2), last = pick(first + 1, rows - 1);
                        std::vector<int> order(static_cast<std::size_t>(last - first + 1));
                        std::iota(order.begin(), order.end(), first);
                        std::shuffle(order.begin(), order.end(), gen);
                        // Now and then rows taken from elsewhere or twice.
                        if (pick(0, 2) == 0) order[0] = pick(0, rows - 1);
                        s.permuteRows(first, order);
                    }
                    break;
                case 14: {
                    TSheet other;
                    other.setSize(pick(1, 6), pick(1, 6));
                    other.setCell(0, 0, "other " + std::to_string(step));
                    if (pick(0, 1))
                        s.swapContent(other);
                    else
                        s = other;
                    break;
                }
                case 15: {
                    TSheetContent c = s.content();
                    c.rows = std::max(0, c.rows - 1);
                    s.setContent(c);
                    break;
                }
                case 16:
                    s.storeColumns(pick(0, cols + 2));
                    break;
            }
        }
        const std::string after = contentOf(s);
        TSheetChanges ch = s.takeChanges();
        if (before != after) {
            EXPECT_FALSE(ch.empty()) << "step " << step;
        }
        for (int round = 0; round < 2; ++round) {
            s.undoChanges(ch);
            ASSERT_EQ(contentOf(s), before) << "step " << step << " round " << round;
            s.redoChanges(ch);
            ASSERT_EQ(contentOf(s), after) << "step " << step << " round " << round;
        }
        // Applying a record is not itself recorded.
        EXPECT_FALSE(s.pendingChanges());
        // Now and then the sheet goes on from the state before the change.
        if (pick(0, 3) == 0) s.undoChanges(ch);
    }
}

// A record keeps only what a change touched: writing one column of a large
// sheet records that column, not the sheet.
TEST(SheetModel, ARecordCostsWhatTheChangeTouched) {
    TSheet s;
    s.setSize(30, 20000);
    for (int r = 0; r < 20000; ++r)
        for (int c = 0; c < 30; ++c) s.setCell(c, r, std::to_string(r + c));
    s.startRecording();
    for (int r = 0; r < 20000; ++r) s.setCell(5, r, "x");
    TSheetChanges column = s.takeChanges();
    EXPECT_GE(column.bytes(), 20000 * TSheetChanges::cellBytes());
    EXPECT_LT(column.bytes(), 2 * 20000 * TSheetChanges::cellBytes());
    // Sorting the rows records their order alone.
    std::vector<int> order(20000);
    std::iota(order.rbegin(), order.rend(), 0);
    s.permuteRows(0, order);
    TSheetChanges sorted = s.takeChanges();
    EXPECT_LT(sorted.bytes(), 20000 * sizeof(int) + 4096);
    EXPECT_EQ(s.cell(5, 0), "x");
    EXPECT_EQ(s.cell(6, 0), "20005");
    s.undoChanges(sorted);
    s.undoChanges(column);
    EXPECT_EQ(s.cell(5, 0), "5");
    EXPECT_EQ(s.cell(6, 19999), "20005");
    EXPECT_EQ(s.cell(6, 0), "6");
    // A copy does not record.
    TSheet copy = s;
    copy.setCell(1, 1, "y");
    EXPECT_FALSE(copy.recording());
    EXPECT_FALSE(s.pendingChanges());
}

// A block written at once (a transform's columns) is recorded as numbers:
// about 8 bytes a cell where every cell holds a number in the shortest form,
// as the block's format writes it or with a fixed count of decimals. Texts of any other kind, cells left
// unwritten, cells beyond the stored columns and rows picked one by one
// come back exactly, both ways and again.
TEST(SheetModel, ABlockIsRecordedAsNumbersAndComesBackExactly) {
    constexpr int kRows = 6000;
    TSheet s;
    s.setSize(12, kRows);
    s.storeColumns(8);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < 8; ++c) s.setCell(c, r, std::to_string((r * 31 + c) % 977 / 8.0));
    // Two decimals always: "2.50" is a number only this format gives back.
    const auto format = [](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", x);
        return std::string(buf);
    };
    const std::string odd[] = {"2.50", "1.50", "0.30102999566398120", "?", "", "abc", "1,5", "+3", " 3", "1e-05", "-0",
                               "1E5", std::string(40, 'z'), "nan", "0x10", "1.7976931348623157e+308"};
    for (std::size_t k = 0; k < std::size(odd); ++k) s.setCell(static_cast<int>(k % 3), static_cast<int>(7 * k), odd[k]);
    s.setColor(1, 5, 0xFF00FF00u);
    s.setPicture(2, 0, "p");
    s.setCell(10, 4, "beyond");
    const std::string original = contentOf(s);

    struct Case {
        const char* what;
        TBlockPlaces places;
    };
    std::vector<int> picked;
    for (int r = 1; r < kRows; r += 3) picked.push_back(r);
    const Case cases[] = {
        {"consecutive rows", TBlockPlaces{0, {}, kRows, {0, 1, 2}}},
        {"rows picked", TBlockPlaces{0, picked, picked.size(), {2, 5, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.startRecording();
        const std::size_t nc = c.places.cols.size(), cells = c.places.rowcount * nc;
        TBlockRecord* record = s.recordBlock(c.places, format);
        ASSERT_NE(record, nullptr);
        std::vector<std::string> texts(cells);
        std::vector<char> write(cells);
        for (std::size_t k = 0; k < cells; ++k) {
            write[k] = k % 11 != 4;
            texts[k] = format(static_cast<double>(k) / 3);
        }
        // In two slices, as a transform writes a band at a time.
        const std::size_t half = c.places.rowcount / 2;
        s.writeBlocks({{&c.places, record, 0, half, texts.data(), write.data()},
                       {&c.places, record, half, c.places.rowcount, texts.data() + half * nc, write.data() + half * nc}});
        EXPECT_EQ(s.cell(c.places.cols[1], c.places.row(0)), format(1.0 / 3));
        const std::string written = contentOf(s);
        TSheetChanges ch = s.takeChanges();
        // The odd texts cost what they hold; the numbers 8 bytes a cell and
        // half a byte for their form.
        const double room = 8.5 * static_cast<double>(cells) + static_cast<double>(c.places.rows.size() * sizeof(int)) + 4096;
        EXPECT_LE(static_cast<double>(ch.bytes()), room);
        for (int round = 0; round < 2; ++round) {
            s.undoChanges(ch);
            EXPECT_EQ(contentOf(s), original);
            EXPECT_LE(static_cast<double>(ch.bytes()), room);
            s.redoChanges(ch);
            EXPECT_EQ(contentOf(s), written);
        }
        s.undoChanges(ch);
        ASSERT_EQ(contentOf(s), original);
        s.stopRecording();
    }
    // Without recording nothing is kept, and the cells are written.
    const TBlockPlaces places{0, {}, 2, {3}};
    EXPECT_EQ(s.recordBlock(places, format), nullptr);
    std::vector<std::string> texts = {"x", "y"};
    const std::vector<char> write = {1, 0};
    s.writeBlocks({{&places, nullptr, 0, 2, texts.data(), write.data()}});
    EXPECT_EQ(s.cell(3, 0), "x");
    EXPECT_NE(s.cell(3, 1), "y");
}

namespace {

// A sheet of rows x cols with every first, second or third cell of a row
// filled, by the row.
void fillStriped(TSheet& s, int rows, int cols) {
    s.setSize(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; c += 1 + r % 3) s.setCell(c, r, std::to_string(r * 13 + c));
}

// A removal of rows or columns, named.
struct Removal {
    const char* what;
    std::function<void()> remove;
};

// Asks the work to stop once it has reported `reports` times.
class StopAfterReports : public TProgressListener {
public:
    explicit StopAfterReports(int reports) : left_(reports) {}
    void progressed(int) override { --left_; }
    bool stopasked() const override { return left_ <= 0; }

private:
    int left_;
};

}  // namespace

// Rows and columns that go while the sheet records are kept for Undo as they
// go, telling how far that is: Stop in the middle puts back the cells
// already kept, so that the sheet, its record and its cells kept apart
// beyond the stored columns are as before; without Stop, Undo gives the
// removed rows and columns back.
TEST(SheetModel, StoppedRemovalOfManyRowsOrColumnsLeavesTheSheetAsItWas) {
    constexpr int kRows = 20000, kCols = 12;
    TSheet s;
    fillStriped(s, kRows, kCols);
    // Cells far beyond the stored columns are kept apart.
    s.setSize(40, kRows);
    s.setCell(33, 7, "apart");
    s.setColor(3, 20000, 0xFF00FF00u);
    s.startRecording();
    const std::string before = contentOf(s);
    const Removal cases[] = {
        {"rows cut off", [&] { s.setRowCount(3); }},
        {"rows deleted", [&] { s.deleteRows(5, kRows - 10); }},
        {"columns deleted", [&] { s.deleteCols(1, 35); }},
    };
    for (const Removal& c : cases) {
        SCOPED_TRACE(c.what);
        {
            StopAfterReports stop(3);
            EXPECT_THROW(c.remove(), ComputationStopped);
        }
        EXPECT_FALSE(s.pendingChanges());
        EXPECT_EQ(contentOf(s), before);
        c.remove();
        TSheetChanges removed = s.takeChanges();
        EXPECT_NE(contentOf(s), before);
        s.undoChanges(removed);
        EXPECT_EQ(contentOf(s), before);
    }
}

// Counts the reports of the work and asks it to stop after `reports` of them.
class CountReports : public StopAfterReports {
public:
    explicit CountReports(int stopafter) : StopAfterReports(stopafter) {}
    void progressed(int percent) override {
        ++reports;
        StopAfterReports::progressed(percent);
    }
    int reports = 0;
};

// Rows added with their cells written as they are made (what a reader that
// knows its rows does) hold what the same cells set one by one hold, on all
// cores or one row after the other; while the sheet records, they are one
// insertion that Undo takes back and Redo makes again. A Stop between two
// bands, or a failure of the filling, leaves every row made whole and
// counted, the rest not made.
// The first line where two contents of large sheets differ, with its
// number; empty when they are the same (a comparison of the whole texts
// would show megabytes).
std::string firstDifference(const std::string& a, const std::string& b) {
    std::size_t line = 1, at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
    if (at == a.size() && at == b.size()) return {};
    const auto lineOf = [at](const std::string& s) {
        const std::size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t start = from == std::string::npos || at == 0 ? 0 : from + 1;
        return s.substr(start, std::min<std::size_t>(s.find('\n', start), s.size()) - start).substr(0, 200);
    };
    return "line " + std::to_string(line) + ": " + lineOf(a) + " / " + lineOf(b);
}

TEST(SheetModel, RowsFilledAsTheyAreMadeHoldWhatCellsSetOneByOneHold) {
    constexpr int kCols = 7, kFirst = 5, kAdded = 150000;
    const auto text = [](int r, int c) { return c == 2 ? std::string() : std::to_string(r * 31 + c); };
    const auto fill = [&](int r, TCell* cells) {
        for (int c = 0; c < kCols - 1; ++c) cells[c].text = text(r, c);
        cells[1].color = static_cast<TColor>(r);
    };
    TSheet reference;
    fillStriped(reference, kFirst, kCols);
    TSheet base = reference;
    base.storeColumns(kCols);
    reference.setRowCount(kFirst + kAdded);
    for (int r = kFirst; r < kFirst + kAdded; ++r) {
        for (int c = 0; c < kCols - 1; ++c) reference.setCell(c, r, text(r, c));
        reference.setColor(1, r, static_cast<TColor>(r));
    }
    const std::string expected = contentOf(reference), before = contentOf(base);
    for (const bool inorder : {false, true}) {
        SCOPED_TRACE(inorder ? "in order" : "on all cores");
        TSheet s = base;
        s.startRecording();
        int next = kFirst;
        bool ordered = true;
        s.appendRows(kAdded, [&](int r, TCell* cells) {
            if (inorder) ordered = ordered && r == next++;
            fill(r, cells);
        }, inorder);
        EXPECT_TRUE(ordered);
        EXPECT_EQ(firstDifference(contentOf(s), expected), "");
        TSheetChanges added = s.takeChanges();
        s.undoChanges(added);
        EXPECT_EQ(firstDifference(contentOf(s), before), "");
        s.redoChanges(added);
        EXPECT_EQ(firstDifference(contentOf(s), expected), "");
    }

    const auto madeWhole = [&](const TSheet& s) {
        for (int r = kFirst; r < s.rowCount(); ++r)
            for (int c = 0; c < kCols; ++c)
                if (s.cell(c, r) != reference.cell(c, r) || s.color(c, r) != reference.color(c, r)) return false;
        return true;
    };
    {
        TSheet s = base;
        StopAfterReports stop(1);
        EXPECT_THROW(s.appendRows(kAdded, fill), ComputationStopped);
        EXPECT_GT(s.rowCount(), kFirst);
        EXPECT_LT(s.rowCount(), kFirst + kAdded);
        EXPECT_TRUE(madeWhole(s));
    }
    for (const bool inorder : {false, true}) {
        TSheet s = base;
        const int failing = kFirst + kAdded / 2;
        EXPECT_THROW(s.appendRows(kAdded, [&](int r, TCell* cells) {
            if (r == failing) throw std::runtime_error("no more");
            fill(r, cells);
        }, inorder), std::runtime_error);
        EXPECT_GT(s.rowCount(), failing) << inorder;
        EXPECT_LE(s.rowCount(), kFirst + kAdded) << inorder;
        for (int r = kFirst; r < s.rowCount(); ++r)
            if (r != failing && s.cell(0, r) != reference.cell(0, r) && s.cell(0, r) != "") {
                ADD_FAILURE() << "row " << r << " holds " << s.cell(0, r);
                break;
            }
    }
}

// One step of the sheet over many rows that cannot end halfway (a removal
// of thousands of rows or columns taken back or made again, a sheet grown
// by millions of cells) lets the events run as it goes, where it used to
// hold the program until its end; a Stop asked meanwhile leaves it whole.
TEST(SheetModel, LongStepsThatCannotStopHalfwayReportAsTheyGo) {
    constexpr int kRows = 20000, kCols = 40;
    TSheet s;
    fillStriped(s, kRows, kCols);
    s.startRecording();
    const std::string before = contentOf(s);
    const Removal cases[] = {
        {"rows cut off", [&] { s.setRowCount(3); }},
        {"columns deleted", [&] { s.deleteCols(1, 35); }},
    };
    for (const Removal& c : cases) {
        SCOPED_TRACE(c.what);
        c.remove();
        const std::string after = contentOf(s);
        TSheetChanges removed = s.takeChanges();
        ASSERT_FALSE(removed.empty());
        {
            CountReports stop(2);
            s.undoChanges(removed);
            EXPECT_GE(stop.reports, 5);
        }
        EXPECT_EQ(contentOf(s), before);
        {
            CountReports stop(2);
            s.redoChanges(removed);
            EXPECT_GE(stop.reports, 5);
        }
        EXPECT_EQ(contentOf(s), after);
        s.undoChanges(removed);
        EXPECT_EQ(contentOf(s), before);
    }
    s.stopRecording();
    // Growing by 2.4 million cells.
    {
        CountReports stop(1);
        s.setRowCount(60000 + kRows);
        EXPECT_GE(stop.reports, 2);
    }
    EXPECT_EQ(s.rowCount(), 60000 + kRows);
    EXPECT_EQ(s.cell(0, kRows - 1), std::to_string((kRows - 1) * 13));
    EXPECT_EQ(s.cell(39, 60000 + kRows - 1), "");
}

// A table read into a sheet wider than itself: the columns that only the
// header rows fill cost its rows nothing, however many rows it has, and
// columns filled down its rows are stored with them.
TEST(SheetModel, ColumnsFilledOnlyInTheHeaderRowsCostTheRowsNothing) {
    TSheet s;
    s.setSize(30, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 30; ++c) s.setCell(c, r, "h" + std::to_string(c));
    s.setRowCount(100003);
    for (int r = 3; r < s.rowCount(); ++r)
        for (int c = 0; c < 24; ++c) s.setCell(c, r, std::to_string(r * 24 + c));
    EXPECT_EQ(s.storedColCount(), 24);
    EXPECT_EQ(s.cell(29, 2), "h29");
    EXPECT_EQ(s.cell(23, 100002), std::to_string(100002 * 24 + 23));
    // A cell typed here and there beyond stays apart.
    s.setCell(27, 50, "x");
    s.setColor(28, 60, 5);
    EXPECT_EQ(s.storedColCount(), 24);
    // Columns filled down their rows are stored with them once they hold
    // more than a sixteenth of what the rows store; the header-only columns
    // beyond stay apart.
    for (int c : {26, 27})
        for (int r = 3; r < s.rowCount(); ++r) s.setCell(c, r, "y" + std::to_string(r));
    EXPECT_EQ(s.storedColCount(), 28);
    EXPECT_EQ(s.cell(26, 100002), "y100002");
    EXPECT_EQ(s.cell(27, 50), "y50");
    EXPECT_EQ(s.color(28, 60), 5u);
    EXPECT_EQ(s.cell(28, 1), "h28");
    // Sorting the rows takes their cells kept apart along.
    std::vector<int> order(100000);
    std::iota(order.rbegin(), order.rend(), 3);
    s.permuteRows(3, order);
    EXPECT_EQ(s.color(28, 100003 - 58), 5u);
    EXPECT_EQ(s.cell(27, 3), "y100002");
}

// A table read taxon by taxon grows column by column at its right edge;
// one whose width was set first is filled column by column within it. In
// both the sheet keeps every cell, stores the columns the rows fill and
// keeps no more room than a quarter more columns than the table has.
TEST(SheetModel, SheetsGrownColumnByColumnKeepTheirCellsAndLittleRoomToSpare) {
    struct Case {
        const char* what;
        int rows, cols;
        bool widthFirst;
    } cases[] = {
        {"five rows at the right edge", 5, 6000, false},
        {"five rows within their width", 5, 6000, true},
        {"2,000 rows at the right edge", 2000, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSheet s;
        s.setRowCount(c.rows);
        if (c.widthFirst) s.setColCount(c.cols);
        for (int col = 0; col < c.cols; ++col) {
            if (!c.widthFirst) s.setColCount(col + 1);
            for (int r = 0; r < c.rows; ++r) s.setCell(col, r, std::to_string(r * 7 + col));
        }
        for (int col = 0; col < c.cols; ++col)
            for (int r = 0; r < c.rows; ++r) ASSERT_EQ(s.cell(col, r), std::to_string(r * 7 + col)) << col << "," << r;
        EXPECT_GE(s.storedColCount() + c.cols / 8, c.cols);  // few kept apart
        EXPECT_LE(s.storedColCount(), c.cols + c.cols / 4);
        // Columns taken off again leave their room to the ones still there.
        s.setColCount(c.cols / 3);
        EXPECT_EQ(s.cell(c.cols / 3 - 1, c.rows - 1), std::to_string((c.rows - 1) * 7 + c.cols / 3 - 1));
        EXPECT_LE(s.storedColCount(), c.cols / 3 + c.cols / 12 + 1);
    }
}

// The limit is a share of the machine's memory at what a cell costs: a
// machine of 8 GB holds a table of 1,048,576 rows by 30 data columns (34
// columns and 3 more rows with the attributes).
TEST(SheetModel, AMachineOfEightGigabytesHoldsAMillionRowsByThirtyColumns) {
    // What a machine sold as 8 GB reports, the kernel's own share taken.
    if (physicalmemory() < (std::size_t(15) << 29)) GTEST_SKIP() << "less memory than a machine of 8 GB";
    EXPECT_GE(TSheet::maxCells(), 1'048'579LL * 34);
}
