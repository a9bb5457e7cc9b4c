// The undo history of each sheet: snapshots of cell texts taken after the
// commands that rewrite the sheet, and single edited cells.
#include <QTabWidget>

#include "app/mainUnit.h"
#include "platform/colortext.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {
constexpr int kMaxSnapshotExtent = 1000;
constexpr int kMaxSnapshots = 10;
}  // namespace

void TmainForm::undosave(bool bound) {
    // A change is always a change: the document is marked even where no
    // snapshot can be kept, so it is never lost at Quit without a question.
    auto markChanged = [this] {
        if (first)
            first = false;
        else
            dirtyflag = true;
    };
    if (!doundo) {
        markChanged();
        return;
    }
    const int tab = tabIndex();
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    std::vector<undostateP>& list = tab == 0 ? undostatelist1 : undostatelist2;
    int& pt = tab == 0 ? undopt1 : undopt2;
    if (s.colCount() > kMaxSnapshotExtent || s.rowCount() > kMaxSnapshotExtent) {
        markChanged();
        return;
    }

    auto st = std::make_unique<undostateT>();
    st->wholegrid = true;
    st->rowcount = s.rowCount();
    st->colcount = s.colCount();
    st->cursrow = grid->firstVisibleRow();
    st->curscol = grid->firstVisibleCol();
    st->formcaption = windowTitle();
    if (bound) {
        boundgrid(tab + 1, st->maxrow, st->maxcol);
    } else {
        st->maxrow = st->rowcount - 1;
        st->maxcol = st->colcount - 1;
    }
    st->stringlistlist.resize(std::max(0, st->maxrow));
    for (int i = 1; i <= st->maxrow; ++i) {
        std::vector<std::string>& row = st->stringlistlist[i - 1];
        row.reserve(st->maxcol);
        for (int c = 1; c <= st->maxcol; ++c) row.push_back(s.cell(c, i));
    }

    // Drop the redo tail, then append.
    if (!list.empty() && pt + 1 < static_cast<int>(list.size())) list.resize(pt + 1);
    list.push_back(std::move(st));

    // At most ten snapshots: the oldest goes together with the single-cell
    // states in front of it.
    auto snapshots = [&list] {
        int n = 0;
        for (const undostateP& u : list) n += u->wholegrid ? 1 : 0;
        return n;
    };
    if (snapshots() > kMaxSnapshots) {
        while (!list.empty()) {
            bool wasSnapshot = list.front()->wholegrid;
            list.erase(list.begin());
            if (wasSnapshot) break;
        }
    }
    pt = static_cast<int>(list.size()) - 1;
    markChanged();
}

void TmainForm::undosavecell(int col, int row) {
    const int tab = tabIndex();
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    std::vector<undostateP>& list = tab == 0 ? undostatelist1 : undostatelist2;
    int& pt = tab == 0 ? undopt1 : undopt2;
    auto st = std::make_unique<undostateT>();
    st->wholegrid = false;
    st->rowcount = s.rowCount();
    st->colcount = s.colCount();
    st->cursrow = grid->firstVisibleRow();
    st->curscol = grid->firstVisibleCol();
    st->cellrow = row;
    st->cellcol = col;
    st->cellstring = s.cell(col, row);
    st->formcaption = windowTitle();
    st->maxrow = st->rowcount - 1;
    st->maxcol = st->colcount - 1;
    if (!list.empty() && pt + 1 < static_cast<int>(list.size())) list.resize(pt + 1);
    list.push_back(std::move(st));
    pt = static_cast<int>(list.size()) - 1;
    dirtyflag = true;
}

namespace {

// Writes a stored text back into a cell; a type text in row 1 brings its
// header picture along.
void restorecell(TSheet& s, int col, int row, const std::string& text) {
    if (row == 1 && text != s.cell(col, row)) TmainForm::settypepicture(s, col, text);
    s.setCell(col, row, text);
}

// A colour cell's background follows its text; a text that does not read
// as a colour must not stop an undo half-way: it shows as black.
void restorecolour(TSheet& s, int row) {
    std::optional<TColor> c = colorFromText(s.cell(1, row));
    s.setColor(1, row, c ? *c : 0xFF000000);
}

void restoresnapshot(TSheet& s, const undostateT& st, bool colours) {
    for (int i = 1; i <= st.maxrow; ++i) {
        const std::vector<std::string>& row = st.stringlistlist[i - 1];
        for (int c = 1; c <= st.maxcol; ++c) {
            restorecell(s, c, i, row[c - 1]);
            if (colours && c == 1 && i >= 3) restorecolour(s, i);
        }
    }
}

// Rows and columns beyond the stored area get the attributes of new ones.
void defaultbeyond(TSheet& s, int fromRow, int fromCol) {
    for (int r = fromRow; r < s.rowCount(); ++r) {
        s.setCell(1, r, "Black");
        s.setColor(1, r, 0xFF000000);
        s.setCell(2, r, "Dot");
        s.setCell(3, r, std::to_string(r));
        for (int c = fromCol; c < s.colCount(); ++c) s.setCell(c, r, std::string());
    }
    for (int c = fromCol; c < s.colCount(); ++c) {
        s.setCell(c, 1, "-");
        s.removePicture(c, 0);
        s.setCell(c, 2, std::to_string(c));
    }
}

}  // namespace

void TmainForm::undo() {
    const int tab = tabIndex();
    std::vector<undostateP>& list = tab == 0 ? undostatelist1 : undostatelist2;
    int& pt = tab == 0 ? undopt1 : undopt2;
    const int p = pt;
    if (p <= 0) {
        showError("Cannot undo");
        return;
    }
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    int snap = -1;
    for (int i = p - 1; i >= 0; --i)
        if (list[i]->wholegrid) {
            snap = i;
            break;
        }
    if (snap < 0) {
        showError("Cannot undo");
        return;
    }
    doundo = false;
    const int r0 = s.rowCount(), c0 = s.colCount();
    s.beginUpdate();
    const undostateT& st = *list[snap];
    s.setSize(st.colcount, st.rowcount);
    setWindowTitle(st.formcaption);
    restoresnapshot(s, st, true);
    defaultbeyond(s, std::max(r0, st.maxrow + 1), std::max(c0, st.maxcol + 1));
    for (int i = snap + 1; i <= p - 1; ++i) {
        const undostateT& c = *list[i];
        restorecell(s, c.cellcol, c.cellrow, c.cellstring);
        if (c.cellcol == 1 && c.cellrow >= 3) restorecolour(s, c.cellrow);
    }
    pt = p - 1;
    s.endUpdate();
    grid->scrollToTopLeft(st.curscol, st.cursrow);
    doundo = true;
}

void TmainForm::redo() {
    const int tab = tabIndex();
    std::vector<undostateP>& list = tab == 0 ? undostatelist1 : undostatelist2;
    int& pt = tab == 0 ? undopt1 : undopt2;
    const int p = pt;
    if (p >= static_cast<int>(list.size()) - 1) {
        showError("Cannot redo");
        return;
    }
    TDataGrid* grid = currentGrid();
    TSheet& s = grid->sheet();
    s.beginUpdate();
    doundo = false;
    const undostateT& q = *list[p + 1];
    s.setSize(q.colcount, q.rowcount);
    setWindowTitle(q.formcaption);
    // Colour cells get their backgrounds back here too, so that a redone
    // colour shows as what its text says.
    if (q.wholegrid) {
        restoresnapshot(s, q, true);
        defaultbeyond(s, q.maxrow + 1, q.maxcol + 1);
    } else {
        restorecell(s, q.cellcol, q.cellrow, q.cellstring);
        if (q.cellcol == 1 && q.cellrow >= 3) restorecolour(s, q.cellrow);
    }
    pt = p + 1;
    s.endUpdate();
    grid->scrollToTopLeft(q.curscol, q.cursrow);
    doundo = true;
}

}  // namespace stelk
