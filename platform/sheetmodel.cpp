#include "sheetmodel.h"

#include <algorithm>

namespace stelk {

namespace {
const std::string emptyText;
}

TSheet::TSheet() = default;

TSheet::TSheet(const TSheet& o)
    : rows_(o.rows_), cols_(o.cols_), pictures_(o.pictures_), rowHeights_(o.rowHeights_),
      colWidths_(o.colWidths_), fixedRows_(o.fixedRows_), fixedCols_(o.fixedCols_), sel_(o.sel_),
      focusCol_(o.focusCol_), focusRow_(o.focusRow_) {}

TSheet& TSheet::operator=(const TSheet& o) {
    if (this == &o) return *this;
    rows_ = o.rows_;
    cols_ = o.cols_;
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
    rows_.swap(o.rows_);
    std::swap(cols_, o.cols_);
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

void TSheet::setRowCount(int n) {
    n = std::max(0, n);
    if (n == rowCount()) return;
    rows_.resize(n, std::vector<TCell>(cols_));
    rowHeights_.resize(n, defaultRowHeight);
    for (auto it = pictures_.begin(); it != pictures_.end();)
        it = it->first.second >= n ? pictures_.erase(it) : std::next(it);
    notifyLayout();
}

void TSheet::setColCount(int n) {
    n = std::max(0, n);
    if (n == cols_) return;
    for (auto& r : rows_) r.resize(n);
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
    c.cells.reserve(rows_.size());
    for (const std::vector<TCell>& row : rows_) {
        std::size_t n = row.size();
        while (n > 0 && row[n - 1].text.empty() && row[n - 1].color == 0) --n;
        c.cells.emplace_back(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return c;
}

void TSheet::setContent(const TSheetContent& c) {
    const int rows = std::max(0, c.rows);
    cols_ = std::max(0, c.cols);
    rows_.resize(rows);
    for (int r = 0; r < rows; ++r) {
        std::vector<TCell>& row = rows_[r];
        row.clear();
        if (r < static_cast<int>(c.cells.size())) {
            const std::vector<TCell>& kept = c.cells[r];
            row.assign(kept.begin(), kept.begin() + std::min<std::ptrdiff_t>(kept.size(), cols_));
        }
        row.resize(cols_);
    }
    rowHeights_.resize(rows, defaultRowHeight);
    colWidths_.resize(cols_, defaultColWidth);
    pictures_.clear();
    for (const auto& [pos, name] : c.pictures)
        if (pos.first < cols_ && pos.second < rows) pictures_[pos] = name;
    notifyLayout();
}

const std::string& TSheet::cell(int col, int row) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return emptyText;
    return rows_[row][col].text;
}

const TCell* TSheet::cellPtr(int col, int row) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return nullptr;
    return &rows_[row][col];
}

void TSheet::setCell(int col, int row, std::string text) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return;
    std::string& t = rows_[row][col].text;
    if (t == text) return;
    t = std::move(text);
    notifyCells(col, row, col, row);
}

TColor TSheet::color(int col, int row) const {
    const TCell* c = cellPtr(col, row);
    return c ? c->color : 0;
}

void TSheet::setColor(int col, int row, TColor c) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return;
    if (rows_[row][col].color == c) return;
    rows_[row][col].color = c;
    notifyCells(col, row, col, row);
}

std::string TSheet::picture(int col, int row) const {
    auto it = pictures_.find({col, row});
    return it == pictures_.end() ? std::string() : it->second;
}

void TSheet::setPicture(int col, int row, const std::string& name) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= cols_) return;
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
    rows_.insert(rows_.begin() + at, n, std::vector<TCell>(cols_));
    rowHeights_.insert(rowHeights_.begin() + at, n, defaultRowHeight);
    shiftPictures(true, at, n);
    notifyLayout();
}

void TSheet::deleteRows(int at, int n) {
    if (n <= 0 || at < 0 || at >= rowCount()) return;
    n = std::min(n, rowCount() - at);
    rows_.erase(rows_.begin() + at, rows_.begin() + at + n);
    rowHeights_.erase(rowHeights_.begin() + at, rowHeights_.begin() + at + n);
    shiftPictures(true, at, -n);
    notifyLayout();
}

void TSheet::insertCols(int at, int n) {
    if (n <= 0) return;
    at = std::clamp(at, 0, cols_);
    for (auto& r : rows_) r.insert(r.begin() + at, n, TCell());
    colWidths_.insert(colWidths_.begin() + at, n, defaultColWidth);
    cols_ += n;
    shiftPictures(false, at, n);
    notifyLayout();
}

void TSheet::deleteCols(int at, int n) {
    if (n <= 0 || at < 0 || at >= cols_) return;
    n = std::min(n, cols_ - at);
    for (auto& r : rows_) r.erase(r.begin() + at, r.begin() + at + n);
    colWidths_.erase(colWidths_.begin() + at, colWidths_.begin() + at + n);
    cols_ -= n;
    shiftPictures(false, at, -n);
    notifyLayout();
}

void TSheet::moveRow(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= rowCount() || to >= rowCount()) return;
    auto row = std::move(rows_[from]);
    int h = rowHeights_[from];
    rows_.erase(rows_.begin() + from);
    rowHeights_.erase(rowHeights_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(row));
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
    for (auto& r : rows_) {
        TCell c = std::move(r[from]);
        r.erase(r.begin() + from);
        r.insert(r.begin() + to, std::move(c));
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
    std::vector<std::vector<TCell>> taken;
    std::vector<int> heights;
    taken.reserve(order.size());
    for (int r : order) {
        taken.push_back(std::move(rows_.at(r)));
        heights.push_back(rowHeights_.at(r));
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        rows_.at(first + i) = std::move(taken[i]);
        rowHeights_.at(first + i) = heights[i];
    }
    notifyLayout();
}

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
    if (updateDepth_ > 0) {
        pendingLayout_ = true;
        return;
    }
    for (TSheetObserver* o : observers_) o->layoutChanged();
}

}  // namespace stelk
