// The undo history of each sheet: snapshots of cell texts taken after the
// commands that rewrite the sheet, and single edited cells.
#include <QTabWidget>

#include "app/mainUnit.h"
#include "platform/datagrid.h"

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
    st->cursrow = s.fixedRows();
    st->curscol = s.fixedCols();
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

}  // namespace stelk
