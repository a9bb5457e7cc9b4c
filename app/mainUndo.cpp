// The undo history of each sheet. Both sheets record every change of their
// content as it is made (platform/sheetmodel.h); a command's change, or a
// single edited cell, becomes one state that keeps what the change touched.
// Undo takes the current state's change back, Redo makes the next one
// again. A state costs what its change touched, so a sheet of any size keeps
// its history within the memory Undo may use.
#include <QTabWidget>
#include <algorithm>

#include "app/mainUnit.h"
#include "app/revertible.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/largeblock.h"
#include "platform/machinememory.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"

namespace stelk {

void TmainForm::markchanged(const TDataGrid* grid) { sheetchanged[grid == mainGrid2 ? 1 : 0] = true; }

bool TmainForm::unsavedchanges() {
    for (TDataGrid* g : {mainGrid, mainGrid2}) g->stopEditing();
    return sheetchanged[0] || sheetchanged[1];
}

std::size_t TmainForm::physicalundobudget() {
    // Where the machine does not say, a budget that any machine that runs
    // the program has room for.
    constexpr std::size_t kUnknown = std::size_t(256) << 20;
    const std::size_t memory = physicalmemory();
    return memory > 0 ? memory / 10 : kUnknown;
}

namespace {

const QString kCannotUndo = QStringLiteral("This change cannot be undone. Continue?");
const QString kOldestGone =
    QStringLiteral("Undo has reached its memory limit: the oldest changes can no longer be undone.");

struct THistory {
    std::vector<undostateP>& list;
    int& pt;
};

// The history of sheet 1 (mainGrid) or 2 (mainGrid2).
THistory historyOf(TmainForm& f, int sheet) {
    return sheet == 2 ? THistory{f.undostatelist2, f.undopt2} : THistory{f.undostatelist1, f.undopt1};
}

std::size_t statebytes(const undostateT& st) { return sizeof(undostateT) + st.cellstring.capacity() + st.changes.bytes(); }

// What the history lets go of: the record of a million rows is gigabytes,
// whose memory takes tenths of a second to give back; that is done on the
// release thread, not while the user waits.
struct TLetGo {
    std::vector<undostateP> states;
    std::vector<TSheetChanges> records;
    ~TLetGo() {
        if (states.empty() && records.empty()) return;
        releaseinbackground(std::make_shared<std::pair<std::vector<undostateP>, std::vector<TSheetChanges>>>(
            std::move(states), std::move(records)));
        // The texts of a record are millions of small pieces of the heap,
        // which keeps their pages unless asked to give them back.
        givebackmemory();
    }
};

// Moves states [from, end) of list into gone.
void letgo(std::vector<undostateP>& list, std::size_t from, TLetGo& gone) {
    if (from >= list.size()) return;
    gone.states.insert(gone.states.end(), std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(from)),
                       std::make_move_iterator(list.end()));
    list.resize(from);
}

undostateP newstate(TmainForm& f, int sheet, bool wholegrid) {
    const TDataGrid* grid = f.gridOf(sheet);
    auto st = std::make_unique<undostateT>();
    st->wholegrid = wholegrid;
    st->cursrow = grid->firstVisibleRow();
    st->curscol = grid->firstVisibleCol();
    st->serial = ++f.undoserial;
    return st;
}

// The history starts again from the sheet as it is now: one state, nothing
// to undo, and the sheet recording afresh.
void restart(TmainForm& f, int sheet) {
    THistory h = historyOf(f, sheet);
    TSheet& s = f.gridOf(sheet)->sheet();
    TLetGo gone;
    letgo(h.list, 0, gone);
    s.stopRecording();
    s.startRecording();
    h.list.push_back(newstate(f, sheet, true));
    h.pt = 0;
    f.undolimittold = false;
}

// Lets go of the oldest states of either sheet until the histories fit the
// budget again; the user hears of it once per document.
void keepwithinbudget(TmainForm& f, int sheet) {
    if (f.undobytes() <= f.undobudget) return;
    THistory h = historyOf(f, sheet);
    // A change larger than the whole budget (one whose size nobody could
    // tell before it was made) is not kept: nothing before it can be
    // undone either.
    if (statebytes(*h.list.back()) > f.undobudget) {
        restart(f, sheet);
        showError("This change cannot be undone.");
        return;
    }
    bool dropped = false;
    TLetGo gone;
    while (f.undobytes() > f.undobudget) {
        THistory one = historyOf(f, 1), two = historyOf(f, 2);
        // States that could only be redone go first, newest first.
        bool tail = false;
        for (THistory* x : {&one, &two})
            if (!tail && x->pt >= 0 && static_cast<int>(x->list.size()) - 1 > x->pt) {
                letgo(x->list, x->list.size() - 1, gone);
                tail = dropped = true;
            }
        if (tail) continue;
        // Then the oldest state that can be undone (never the one just
        // made): the state after it becomes its history's first.
        auto oldest = [&](const THistory& x, int no) {
            const bool keep = no == sheet && x.list.size() <= 2;
            return x.pt >= 1 && !keep ? x.list[1]->serial : ~std::uint64_t(0);
        };
        const std::uint64_t a = oldest(one, 1), b = oldest(two, 2);
        if (a == ~std::uint64_t(0) && b == ~std::uint64_t(0)) break;
        THistory& pick = a < b ? one : two;
        gone.states.push_back(std::move(pick.list.front()));
        pick.list.erase(pick.list.begin());
        gone.records.push_back(std::move(pick.list.front()->changes));
        pick.list.front()->changes = TSheetChanges();
        --pick.pt;
        dropped = true;
    }
    // Said once until a document starts again, not after every change.
    if (dropped && !f.undolimittold) {
        f.undolimittold = true;
        showError(kOldestGone);
    }
}

// What sheet recorded since its last state becomes a new state (an edited
// cell when cell is given). False when nothing changed.
bool commit(TmainForm& f, int sheet, bool wholegrid, int col = 0, int row = 0) {
    TSheet& s = f.gridOf(sheet)->sheet();
    THistory h = historyOf(f, sheet);
    // After a change that could not be kept, the history starts anew here.
    if (!s.recording() || h.list.empty()) {
        restart(f, sheet);
        return false;
    }
    if (!s.pendingChanges()) return false;
    undostateP st = newstate(f, sheet, wholegrid);
    st->cellcol = col;
    st->cellrow = row;
    if (!wholegrid) st->cellstring = s.cell(col, row);
    st->changes = s.takeChanges();
    // A new state replaces whatever had been undone; the states undone
    // (a million rows taken back: gigabytes) are let go on the background
    // pool, not while the program waits.
    {
        TLetGo undone;
        letgo(h.list, static_cast<std::size_t>(std::max(0, h.pt + 1)), undone);
    }
    h.list.push_back(std::move(st));
    h.pt = static_cast<int>(h.list.size()) - 1;
    keepwithinbudget(f, sheet);
    return true;
}

// Undo or Redo exchanging a state with the sheet, with recording held off;
// false when the user stopped it (the sheet as it was).
bool exchange(TmainForm& f, const QString& caption, const std::function<void()>& work) {
    struct THeldOff {
        TmainForm& f;
        ~THeldOff() { f.doundo = true; }
    } held{f};
    f.doundo = false;
    try {
        const TWorkProgress progress(&f, caption);
        work();
    } catch (const ComputationStopped&) {
        return false;
    }
    // The texts the exchange replaced were millions of small pieces of the
    // heap, which keeps their pages unless asked to give them back.
    givebackmemory();
    return true;
}

}  // namespace

std::size_t TmainForm::undobytes() const {
    std::size_t n = 0;
    for (const auto* list : {&undostatelist1, &undostatelist2})
        for (const undostateP& st : *list) n += statebytes(*st);
    return n;
}

bool TmainForm::undoroom(int sheet, std::size_t bytes) {
    sheet = sheet == 1 ? 1 : 2;
    if (bytes <= undobudget) return true;
    if (!askYesNo(kCannotUndo)) return false;
    // Nothing before this change can be undone once it is made: the
    // history ends here and the change is made without a record.
    THistory h = historyOf(*this, sheet);
    {
        TLetGo gone;
        letgo(h.list, 0, gone);
    }
    h.pt = -1;
    gridOf(sheet)->sheet().stopRecording();
    return true;
}

void revertiblechange(TmainForm& form, int sheet, const std::function<void()>& write) {
    sheet = sheet == 1 ? 1 : 2;
    TSheet& s = form.gridOf(sheet)->sheet();
    // What the sheet records from here on is this change alone: changes
    // that no command recorded yet (a script's) become a state of their own
    // first, as Undo makes them; while a command holds recording off to
    // join several changes in one state, they cannot be told apart.
    if (s.recording() && s.pendingChanges() && form.doundo) commit(form, sheet, true);
    if (!s.recording() || s.pendingChanges()) {
        const TProgressPart whole(0, 1, false);
        write();
        return;
    }
    try {
        write();
        // A Stop asked at the last report still takes the change back.
        reportprogress(1);
    } catch (...) {
        // Taking back is not stopped in its turn.
        const TProgressPart back(0, 1, false);
        TLetGo gone;
        gone.records.push_back(s.takeChanges());
        s.undoChanges(gone.records.back());
        throw;
    }
}

void TmainForm::undosave(bool bound) { undosave(bound, currentsheetno()); }

void TmainForm::undosave(bool /*bound*/, int sheet) {
    sheet = sheet == 1 ? 1 : 2;
    // While recording is held off, the change so far joins the next state.
    if (doundo) commit(*this, sheet, true);
    sheetchanged[sheet - 1] = true;
}

void TmainForm::resethistory() { restart(*this, currentsheetno()); }

void TmainForm::undosavecell(int col, int row) {
    commit(*this, currentsheetno(), false, col, row);
    dirtyflag = true;
}

void TmainForm::undo() {
    const int sheet = currentsheetno();
    // A change that no command recorded (a script's) is a state of its own,
    // so that Undo takes back what was done last.
    commit(*this, sheet, true);
    THistory h = historyOf(*this, sheet);
    const int p = h.pt;
    if (p <= 0) {
        showError("Cannot undo");
        return;
    }
    TDataGrid* grid = currentGrid();
    // Taking back a large change shows how far it is; Stop leaves the
    // sheet as it was before Undo.
    if (!exchange(*this, QStringLiteral("Undo"), [&] { grid->sheet().undoChanges(h.list[p]->changes); })) return;
    h.pt = p - 1;
    grid->scrollToTopLeft(h.list[p - 1]->curscol, h.list[p - 1]->cursrow);
    // The sheet no longer is what was last saved.
    dirtyflag = true;
}

void TmainForm::redo() {
    const int sheet = currentsheetno();
    commit(*this, sheet, true);
    THistory h = historyOf(*this, sheet);
    const int p = h.pt;
    if (p < 0 || p >= static_cast<int>(h.list.size()) - 1) {
        showError("Cannot redo");
        return;
    }
    TDataGrid* grid = currentGrid();
    const undostateT& q = *h.list[p + 1];
    if (!exchange(*this, QStringLiteral("Redo"), [&] { grid->sheet().redoChanges(h.list[p + 1]->changes); })) return;
    h.pt = p + 1;
    grid->scrollToTopLeft(q.curscol, q.cursrow);
    dirtyflag = true;
}

}  // namespace stelk
