// The undo history of each sheet: snapshots of the whole sheet taken after
// the commands that rewrite it, and single edited cells. Undo rebuilds the
// state before the current one from the nearest earlier snapshot and the
// edited cells after it; redo applies the next state.
#include <QTabWidget>
#include <algorithm>

#include "app/mainUnit.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

// Snapshots are kept only of sheets up to this many rows and columns
// (attribute rows and columns counted), and at most this many per sheet,
// which bounds the memory of the histories.
constexpr int kMaxSnapshotExtent = 1000;
constexpr int kMaxSnapshots = 10;

// Writes a stored text back into a cell with what an edit of that cell
// brings along: a type brings its header picture, a colour its background.
// A colour text that does not read must not stop an undo half-way: it
// shows as black.
void restorecell(TSheet& s, int col, int row, const std::string& text) {
    if (row == 1 && col >= 4) TmainForm::settypepicture(s, col, text);
    s.setCell(col, row, text);
    if (col == 1 && row >= 3) {
        std::optional<TColor> c = colorFromText(text);
        s.setColor(1, row, c ? *c : 0xFF000000);
    }
}

}  // namespace

TChangedMark::operator bool() const { return form_.sheetchanged[form_.tabIndex() == 1 ? 1 : 0]; }

TChangedMark& TChangedMark::operator=(bool changed) {
    form_.sheetchanged[form_.tabIndex() == 1 ? 1 : 0] = changed;
    return *this;
}

void TmainForm::markchanged(const TDataGrid* grid) { sheetchanged[grid == mainGrid2 ? 1 : 0] = true; }

bool TmainForm::unsavedchanges() {
    for (TDataGrid* g : {mainGrid, mainGrid2}) g->stopEditing();
    return sheetchanged[0] || sheetchanged[1];
}

namespace {

struct THistory {
    std::vector<undostateP>& list;
    int& pt;
};

// The history of sheet 1 (mainGrid) or 2 (mainGrid2).
THistory historyOf(TmainForm& f, int sheet) {
    return sheet == 2 ? THistory{f.undostatelist2, f.undopt2} : THistory{f.undostatelist1, f.undopt1};
}

THistory historyOf(TmainForm& f) { return historyOf(f, f.currentsheetno()); }

// A new state replaces whatever had been undone.
void append(THistory h, undostateP st) {
    if (h.pt + 1 < static_cast<int>(h.list.size())) h.list.resize(std::max(0, h.pt + 1));
    h.list.push_back(std::move(st));
    h.pt = static_cast<int>(h.list.size()) - 1;
}

// Records a snapshot of the current sheet. A sheet too large to be kept
// empties the history instead: every older state lies behind a change that
// could not be redone, so Undo must never return to one of them (it would
// put an earlier document, or a sheet without this change, in place of the
// one the user has).
void recordsnapshot(TmainForm& f, int sheet) {
    THistory h = historyOf(f, sheet);
    const TDataGrid* grid = f.gridOf(sheet);
    const TSheet& s = grid->sheet();
    if (s.colCount() > kMaxSnapshotExtent || s.rowCount() > kMaxSnapshotExtent) {
        h.list.clear();
        h.pt = -1;
        return;
    }
    auto st = std::make_unique<undostateT>();
    st->wholegrid = true;
    st->cursrow = grid->firstVisibleRow();
    st->curscol = grid->firstVisibleCol();
    st->content = s.content();
    append(h, std::move(st));

    // At most ten snapshots: the oldest goes, together with the edited
    // cells after it, which nothing can rebuild once it is gone.
    int snapshots = 0;
    for (const undostateP& u : h.list) snapshots += u->wholegrid ? 1 : 0;
    if (snapshots > kMaxSnapshots) {
        auto isSnapshot = [](const undostateP& u) { return u->wholegrid; };
        auto oldest = std::find_if(h.list.begin(), h.list.end(), isSnapshot);
        auto next = std::find_if(oldest + 1, h.list.end(), isSnapshot);
        h.pt -= static_cast<int>(next - h.list.begin());
        h.list.erase(h.list.begin(), next);
    }
}

}  // namespace

void TmainForm::undosave(bool bound) { undosave(bound, currentsheetno()); }

void TmainForm::undosave(bool /*bound*/, int sheet) {
    sheet = sheet == 1 ? 1 : 2;
    if (doundo) recordsnapshot(*this, sheet);
    // A change is always a change: the sheet is marked even where no
    // snapshot can be kept, so it is never lost at Exit without a question.
    sheetchanged[sheet - 1] = true;
}

void TmainForm::resethistory() {
    THistory h = historyOf(*this);
    h.list.clear();
    h.pt = -1;
    recordsnapshot(*this, currentsheetno());
}

void TmainForm::undosavecell(int col, int row) {
    const TDataGrid* grid = currentGrid();
    auto st = std::make_unique<undostateT>();
    st->wholegrid = false;
    st->cursrow = grid->firstVisibleRow();
    st->curscol = grid->firstVisibleCol();
    st->cellrow = row;
    st->cellcol = col;
    st->cellstring = grid->sheet().cell(col, row);
    append(historyOf(*this), std::move(st));
    dirtyflag = true;
}

void TmainForm::undo() {
    THistory h = historyOf(*this);
    const int p = h.pt;
    int snap = p - 1;
    while (snap >= 0 && !h.list[snap]->wholegrid) --snap;
    if (p <= 0 || snap < 0) {
        showError("Cannot undo");
        return;
    }
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    doundo = false;
    s.beginUpdate();
    const undostateT& st = *h.list[snap];
    s.setContent(st.content);
    for (int i = snap + 1; i <= p - 1; ++i) {
        const undostateT& c = *h.list[i];
        restorecell(s, c.cellcol, c.cellrow, c.cellstring);
    }
    h.pt = p - 1;
    s.endUpdate();
    grid->scrollToTopLeft(st.curscol, st.cursrow);
    doundo = true;
    // The sheet no longer is what was last saved.
    dirtyflag = true;
}

void TmainForm::redo() {
    THistory h = historyOf(*this);
    const int p = h.pt;
    if (p >= static_cast<int>(h.list.size()) - 1) {
        showError("Cannot redo");
        return;
    }
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    doundo = false;
    s.beginUpdate();
    const undostateT& q = *h.list[p + 1];
    if (q.wholegrid)
        s.setContent(q.content);
    else
        restorecell(s, q.cellcol, q.cellrow, q.cellstring);
    h.pt = p + 1;
    s.endUpdate();
    grid->scrollToTopLeft(q.curscol, q.cursrow);
    doundo = true;
    dirtyflag = true;
}

}  // namespace stelk
