// A table as large as a spreadsheet holds, 1,048,576 rows by 20 columns, in
// the main window: opening it as a native file (on all cores, and on one
// thread as the peers are timed), the memory the sheet then takes per
// filled cell, scrolling it, sorting it by a column, Log 10 on a column with
// its undo step, saving it (native, text, workbook), and the same table as
// TAB- and comma-separated text through the import window; Log 10 with its
// Undo on the whole of a table of 40 columns, that table transposed, and
// the Edit commands on all of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/importfileUnit.h"
#include "app/mainUnit.h"
#include "bench/benchapp.h"
#include "bench/benchmemory.h"
#include "bench/benchprogress.h"
#include "bench/gridscroll.h"
#include "bench/peerinputs.h"
#include "bench/sorttable.h"
#include "numlib/parallel.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/largeblock.h"
#include "platform/numtext.h"

using namespace stelk;

namespace {

constexpr int kRows = 1048576, kCols = 20;

// Numbers as the native-file row at 100,000 rows (bench_files) has them, at
// this size and all positive (Log 10 takes any column); row names as a
// specimen list has them.
std::string number(int r, int c) { return std::to_string(((r * 37LL + c * 101) % 10000 + 1) / 7.0); }

// The table as a file written by the program holds it; nothing of the
// filling is kept for Undo.
void fillTable(TSheet& s) {
    s.stopRecording();
    s.setSize(kCols + 4, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(1, r, "Black");
        s.setCell(2, r, "Dot");
        s.setCell(3, r, "Specimen " + std::to_string(r - 2));
        for (int c = 4; c < kCols + 4; ++c) s.setCell(c, r, number(r, c));
    }
}

// The same table as delimited text: a line of column names, then each row's
// name and its numbers.
void writeDelimited(const std::string& path, char sep) {
    std::ofstream out(path, std::ios::binary);
    std::string line = "Name";
    for (int c = 4; c < kCols + 4; ++c) line += sep + std::string(1, static_cast<char>('A' + c - 4));
    out << line << "\r\n";
    for (int r = 3; r < kRows + 3; ++r) {
        line = "Specimen " + std::to_string(r - 2);
        for (int c = 4; c < kCols + 4; ++c) line += sep + number(r, c);
        out << line << "\r\n";
    }
}

void installAnswers() {
    setDialogHandler([](const DialogRequest& r) {
        if (r.kind == DialogKind::Error) std::fprintf(stderr, "%s\n", r.text.toUtf8().constData());
        return DialogAnswer{true, r.value, {}};
    });
    setLocaleDecimalSeparator('.');
}

struct Files {
    QTemporaryDir dir;
    QString native, tsv, csv;
    Files() {
        native = dir.filePath("big1m.dat");
        tsv = dir.filePath("big1m.txt");
        csv = dir.filePath("big1m.csv");
        TmainForm form;
        fillTable(form.currentSheet());
        form.writeStelk(native);
        writeDelimited(tsv.toStdString(), '\t');
        writeDelimited(csv.toStdString(), ',');
    }
};

std::unique_ptr<Files> theFiles;
Files& files() {
    if (!theFiles) theFiles = std::make_unique<Files>();
    return *theFiles;
}

// A main window on screen, as the user has it.
std::unique_ptr<TmainForm> shownForm() {
    auto form = std::make_unique<TmainForm>();
    form->resize(1200, 900);
    form->show();
    QApplication::processEvents();
    return form;
}

// What opening a file took of memory: what the window holds afterwards
// beyond what it held before, and the most it held meanwhile.
struct OpenedMemory {
    double sheetMB = 0, peakMB = 0;
};

// Opens a file into a fresh main window (made outside the timing) with
// open, which ends when the table is in the sheet, as the user sees it.
OpenedMemory timeOpening(benchmark::State& state, const std::function<void(TmainForm&)>& open) {
    OpenedMemory m;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = shownForm();
        const double before = residentMemoryMB();
        resetPeakMemory();
        state.ResumeTiming();
        open(*form);
        QApplication::processEvents();
        state.PauseTiming();
        m.sheetMB = residentMemoryMB() - before;
        m.peakMB = peakMemoryMB() - before;
        const int rows = form->currentSheet().rowCount();
        form.reset();
        if (rows != kRows + 3) {
            state.SkipWithError(("the sheet has " + std::to_string(rows) + " rows").c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB_over_start"] = m.peakMB;
    return m;
}

// File > Open of the native file. The memory the opened sheet holds, per
// filled data cell, is what the window holds after the open beyond what it
// held before.
void BM_OpenNative(benchmark::State& state) {
    const QString path = files().native;
    const OpenedMemory m = timeOpening(state, [&path](TmainForm& form) { form.openfile(path); });
    state.counters["sheet_MB"] = m.sheetMB;
    state.counters["bytes_per_filled_cell"] = m.sheetMB * 1048576.0 / (static_cast<double>(kRows) * kCols);
}
BENCHMARK(BM_OpenNative)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenNativeOneThread(benchmark::State& state) {
    peerinputs::OneThread one;
    BM_OpenNative(state);
}
BENCHMARK(BM_OpenNativeOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The windows the benchmarks share, made on first use and closed before the
// application object goes.
std::unique_ptr<TmainForm> theOpened, theSorted;

// The window that holds the opened table, for the benchmarks that work on
// it.
TmainForm& openedForm() {
    if (!theOpened) {
        theOpened = shownForm();
        theOpened->openfile(files().native);
        QApplication::processEvents();
    }
    return *theOpened;
}

void BM_ScrollAndDraw(benchmark::State& state) { ::bench::scrollAndDraw(state, *openedForm().mainGrid); }
BENCHMARK(BM_ScrollAndDraw)->Unit(benchmark::kMillisecond);

// Edit > Rearrange > Sort ascending (then descending) by one selected
// column, with the step recorded for Undo and the sheet drawn again.
void BM_Sort(benchmark::State& state) {
    std::unique_ptr<TmainForm>& form = theSorted;
    if (!form) {
        form = shownForm();
        TSheet& s = form->currentSheet();
        s.stopRecording();
        ::bench::fillSortTable(s, kRows, kCols);
        form->resethistory();
    }
    bool ascending = true;
    for (auto _ : state) {
        form->currentSheet().selectRange(5, 3, 5, kRows + 2);
        if (ascending)
            form->sortascMenuItemClick();
        else
            form->MenuItemSortdescClick();
        QApplication::processEvents();
        ascending = !ascending;
    }
    state.counters["undo_MB"] = static_cast<double>(form->undobytes()) / (1 << 20);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sort ascending of the sort table by one column, then Edit > Undo: when
// the progress window first showed and the longest the program stood still
// without a word, for each, the worst of the iterations (the first sort
// of a window takes its working memory fresh from the system).
void BM_SortAndUndoSilence(benchmark::State& state) {
    auto form = shownForm();
    TSheet& s = form->currentSheet();
    s.stopRecording();
    ::bench::fillSortTable(s, kRows, kCols);
    form->resethistory();
    const std::string first = s.cell(3, 3);
    ::bench::ProgressTiming seen;
    const auto timed = [&](const std::string& name, const std::function<void()>& run) {
        seen.start();
        run();
        seen.stop();
        QApplication::processEvents();
        for (const auto& [counter, ms] : {std::pair{name + "_first_report_ms", seen.firstms},
                                          std::pair{name + "_longest_silence_ms", seen.longestgapms}})
            state.counters[counter] = std::max(static_cast<double>(state.counters[counter]), ms);
    };
    for (auto _ : state) {
        s.selectRange(5, 3, 5, kRows + 2);
        timed("sort", [&] { form->sortascMenuItemClick(); });
        if (s.cell(3, 3) == first) state.SkipWithError("the sort did not change the sheet");
        timed("undo", [&] { form->undo(); });
        if (s.cell(3, 3) != first) state.SkipWithError("Undo did not give the table back");
    }
}
BENCHMARK(BM_SortAndUndoSilence)->Unit(benchmark::kMillisecond)->Iterations(3);

// Transform > Log 10 on one whole column, with the undo step it records;
// then Undo and Redo of that step.
void BM_Log10Column(benchmark::State& state) {
    TmainForm& form = openedForm();
    for (auto _ : state) {
        form.currentSheet().selectRange(6, 3, 6, kRows + 2);
        form.MenuItemLogtransClick();
        QApplication::processEvents();
        state.PauseTiming();
        form.undo();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    form.MenuItemLogtransClick();
    state.counters["undo_MB"] = static_cast<double>(form.undobytes()) / (1 << 20);
    form.undo();
}
BENCHMARK(BM_Log10Column)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UndoRedoLog10Column(benchmark::State& state) {
    TmainForm& form = openedForm();
    form.currentSheet().selectRange(6, 3, 6, kRows + 2);
    form.MenuItemLogtransClick();
    const std::string logged = form.currentSheet().cell(6, 500000);
    for (auto _ : state) {
        form.undo();
        QApplication::processEvents();
        form.redo();
        QApplication::processEvents();
    }
    if (form.currentSheet().cell(6, 500000) != logged) state.SkipWithError("Redo gave another sheet");
    form.undo();
}
BENCHMARK(BM_UndoRedoLog10Column)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kWide = 40;

// A main window on screen holding the table of rows by kWide columns,
// nothing of its filling kept for Undo.
std::unique_ptr<TmainForm> wideTableForm(int rows = kRows) {
    auto form = shownForm();
    TSheet& s = form->currentSheet();
    s.stopRecording();
    s.setSize(kWide + 4, rows + 3);
    for (int r = 3; r < rows + 3; ++r)
        for (int c = 4; c < kWide + 4; ++c) s.setCell(c, r, number(r, c));
    form->resethistory();
    QApplication::processEvents();
    return form;
}

// The largest table of the issue about freezes: 1,048,576 rows by 40
// columns (1.9 GB as a sheet). Transform > Log 10 on all of it, with the
// undo step it records, then Edit > Undo: the time of each, the memory the
// two took beyond the sheet at their peak, what the program holds beyond
// the sheet after each (the sheet's new texts and the record, once the
// memory given back has gone), the record's own size, and when the
// progress window first showed and the longest the program stood still
// without a word.
void BM_Log10AndUndoWholeTable(benchmark::State& state) {
    auto form = wideTableForm();
    TSheet& s = form->currentSheet();
    waitgivenback();
    const double sheetMB = residentMemoryMB();
    ::bench::ProgressTiming seen;
    for (auto _ : state) {
        s.selectRange(4, 3, kWide + 3, kRows + 2);
        resetPeakMemory();
        const double before = residentMemoryMB();
        seen.start();
        form->MenuItemLogtransClick();
        seen.stop();
        state.counters["log_first_report_ms"] = seen.firstms;
        state.counters["log_longest_silence_ms"] = seen.longestgapms;
        state.PauseTiming();
        const std::string logged = s.cell(kWide + 3, kRows + 2);
        waitgivenback();
        state.counters["after_log_MB_over_sheet"] = residentMemoryMB() - before;
        state.counters["record_MB"] = static_cast<double>(form->undobytes()) / (1 << 20);
        state.ResumeTiming();
        seen.start();
        form->undo();
        seen.stop();
        QApplication::processEvents();
        state.counters["undo_first_report_ms"] = seen.firstms;
        state.counters["undo_longest_silence_ms"] = seen.longestgapms;
        state.counters["peak_MB_over_sheet"] = peakMemoryMB() - before;
        state.PauseTiming();
        waitgivenback();
        state.counters["after_undo_MB_over_sheet"] = residentMemoryMB() - before;
        state.ResumeTiming();
        if (logged == number(kRows + 2, kWide + 3) || s.cell(kWide + 3, kRows + 2) != number(kRows + 2, kWide + 3))
            state.SkipWithError("Log 10 or its Undo did not change the sheet");
    }
    state.counters["sheet_MB"] = sheetMB;
    state.counters["cells_changed_MB"] = static_cast<double>(kRows) * kWide * sizeof(TCell) / (1 << 20);
}
BENCHMARK(BM_Log10AndUndoWholeTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// The memory of Transform > Log 10 on the whole of a table of rows by 40
// columns and of its Undo, as the system counts it: the resident memory
// with the sheet alone (sheet_RSS_MB), the most the two took together
// (peak_RSS_MB, VmHWM), and what stays after Undo once the memory given
// back has gone (after_undo_RSS_MB, VmRSS); and the undo record's own size
// after the transform and after Undo (it then holds the transform's texts
// for Redo).
void BM_Log10UndoMemory(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    auto form = wideTableForm(rows);
    TSheet& s = form->currentSheet();
    for (auto _ : state) {
        state.PauseTiming();
        waitgivenback();
        state.counters["sheet_RSS_MB"] = residentMemoryMB();
        s.selectRange(4, 3, kWide + 3, rows + 2);
        resetPeakMemory();
        state.ResumeTiming();
        form->MenuItemLogtransClick();
        state.counters["record_MB"] = static_cast<double>(form->undobytes()) / (1 << 20);
        const std::string logged = s.cell(kWide + 3, rows + 2);
        form->undo();
        QApplication::processEvents();
        state.PauseTiming();
        state.counters["peak_RSS_MB"] = peakMemoryMB();
        waitgivenback();
        state.counters["after_undo_RSS_MB"] = residentMemoryMB();
        state.counters["record_after_undo_MB"] = static_cast<double>(form->undobytes()) / (1 << 20);
        state.ResumeTiming();
        if (logged == number(rows + 2, kWide + 3) || s.cell(kWide + 3, rows + 2) != number(rows + 2, kWide + 3))
            state.SkipWithError("Log 10 or its Undo did not change the sheet");
    }
}
BENCHMARK(BM_Log10UndoMemory)->Arg(kRows / 8)->Arg(kRows)->Unit(benchmark::kMillisecond)->Iterations(1);

// File > Open of the table of 1,048,576 rows by 40 columns as a native file,
// into a window that holds nothing and again into the window that holds it
// (the old table goes as the new one comes): the longest the program went
// without running its events (held_ms, and when that ended, held_end_ms),
// as the user feels it between the bar's moves and after the window went.
void BM_OpenWideNativeHold(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("wide1m.dat");
    {
        auto form = wideTableForm();
        if (form->writeStelk(path) != 0) {
            state.SkipWithError("the table was not written");
            return;
        }
    }
    waitgivenback();
    for (auto _ : state) {
        auto form = shownForm();
        for (const char* into : {"empty", "again"}) {
            double endedms = 0;
            bool opened = false;
            // What the open leaves to the events (drawing the new table)
            // is part of it.
            int after = 0;
            const double held = stelk::bench::heldms([&] { opened = form->openfile(path); }, [&after] { return ++after > 5; },
                                                     &endedms);
            state.counters[std::string(into) + "_held_ms"] = held;
            state.counters[std::string(into) + "_held_end_ms"] = endedms;
            if (!opened || form->currentSheet().rowCount() != kRows + 3)
                state.SkipWithError("the table was not opened");
        }
        state.PauseTiming();
        form.reset();
        waitgivenback();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWideNativeHold)->Unit(benchmark::kMillisecond)->Iterations(1);

// Edit > Rearrange > Transpose of a table of 1,048,576 rows by 40 columns:
// the time, when the progress window first showed and the longest the
// program stood still without a word, building and writing together.
void BM_TransposeWholeTable(benchmark::State& state) {
    auto form = wideTableForm();
    TSheet& s = form->currentSheet();
    ::bench::ProgressTiming seen;
    for (auto _ : state) {
        seen.start();
        form->MenuItemTransposeClick();
        seen.stop();
        state.counters["first_report_ms"] = seen.firstms;
        state.counters["longest_silence_ms"] = seen.longestgapms;
        if (s.colCount() != kRows + 5 || s.cell(kRows + 3, kWide + 2) != number(kRows + 2, kWide + 3))
            state.SkipWithError("the table was not transposed");
    }
}
BENCHMARK(BM_TransposeWholeTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// The Edit commands on the whole of a table of 1,048,576 rows by 40 columns,
// each followed by Edit > Undo: for each, when the progress window first
// showed and the longest the program stood still without a word (the
// command, then its Undo). Fill writes "1"; a change too large to be kept
// for Undo is agreed to.
void BM_EditCommandsWholeTable(benchmark::State& state) {
    auto form = wideTableForm();
    TSheet& s = form->currentSheet();
    setDialogHandler([](const DialogRequest&) { return DialogAnswer{true, QStringLiteral("1"), {}}; });
    auto alldata = [&] { s.selectRange(4, 3, kWide + 3, kRows + 2); };
    auto wholerows = [&] {
        TSelection sel;
        sel.mode = TSelectionMode::Rows;
        for (int r = 3; r < kRows + 3; ++r) sel.rows.insert(sel.rows.end(), r);
        s.setSelection(sel);
    };
    auto wholecols = [&] {
        TSelection sel;
        sel.mode = TSelectionMode::Columns;
        for (int c = 4; c < kWide + 4; ++c) sel.cols.insert(sel.cols.end(), c);
        s.setSelection(sel);
    };
    struct Command {
        const char* name;
        std::function<void()> select, run;
        bool undone;
    };
    const std::vector<Command> commands{
        {"copy", alldata, [&] { form->MenuItemCopyClick(); }, false},
        {"cut", alldata, [&] { form->MenuItemCutClick(); }, true},
        {"paste", alldata, [&] { form->MenuItemPasteClick(); }, true},
        {"delete", alldata, [&] { form->clearselection(); }, true},
        {"fill", alldata, [&] { form->MenuItemFillClick(); }, true},
        {"sort", alldata, [&] { form->sortascMenuItemClick(); }, true},
        {"remove_rows", wholerows, [&] { form->MenuItemRemoveClick(); }, true},
        {"remove_cols", wholecols, [&] { form->MenuItemRemoveClick(); }, true},
    };
    ::bench::ProgressTiming seen;
    for (auto _ : state) {
        for (const Command& c : commands) {
            state.PauseTiming();
            c.select();
            state.ResumeTiming();
            seen.start();
            c.run();
            seen.stop();
            QApplication::processEvents();
            state.counters[std::string(c.name) + "_silence_ms"] = seen.longestgapms;
            if (!c.undone) continue;
            seen.start();
            form->undo();
            seen.stop();
            QApplication::processEvents();
            state.counters[std::string(c.name) + "_undo_silence_ms"] = seen.longestgapms;
            if (s.rowCount() != kRows + 3 || s.cell(kWide + 3, kRows + 2) != number(kRows + 2, kWide + 3))
                state.SkipWithError((std::string(c.name) + ": Undo did not give the table back").c_str());
        }
    }
    installAnswers();
}
BENCHMARK(BM_EditCommandsWholeTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// File > Save as of the opened table as text and as a workbook: the time,
// the memory beyond the sheet at the peak, and when the progress window
// first showed and the longest the program stood still without a word.
void saveAs(benchmark::State& state, int (TmainForm::*writer)(const QString&), const char* name) {
    TmainForm& form = openedForm();
    const QString target = files().dir.filePath(name);
    ::bench::ProgressTiming seen;
    for (auto _ : state) {
        resetPeakMemory();
        const double before = residentMemoryMB();
        seen.start();
        if ((form.*writer)(target) != 0) state.SkipWithError("the file was not saved");
        seen.stop();
        state.counters["peak_MB_over_sheet"] = peakMemoryMB() - before;
        state.counters["first_report_ms"] = seen.firstms;
        state.counters["longest_silence_ms"] = seen.longestgapms;
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(target).size()) / (1 << 20);
}

void BM_SaveText(benchmark::State& state) { saveAs(state, &TmainForm::writeText, "saved1m.txt"); }
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveWorkbook(benchmark::State& state) { saveAs(state, &TmainForm::writeExcel, "saved1m.xlsx"); }
BENCHMARK(BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

// File > Save of the opened table as a native file.
void BM_SaveNative(benchmark::State& state) {
    TmainForm& form = openedForm();
    const QString target = files().dir.filePath("saved1m.dat");
    for (auto _ : state)
        if (form.writeStelk(target) != 0) state.SkipWithError("the file was not saved");
}
BENCHMARK(BM_SaveNative)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveNativeOneThread(benchmark::State& state) {
    peerinputs::OneThread one;
    BM_SaveNative(state);
}
BENCHMARK(BM_SaveNativeOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The table as delimited text, opened through the import window with the
// window's default layout (names, data) and the separator of the file:
// File > Open hands it to the window, Import lays it into the sheet.
void importDelimited(benchmark::State& state, const QString& path, bool comma) {
    timeOpening(state, [&](TmainForm& form) {
        form.openfile(path);
        auto* w = form.findChild<TimportfileForm*>();
        if (!w) return;
        (comma ? w->commaRadio : w->tabRadio)->setChecked(true);
        w->okButtonClick();
    });
}

void BM_ImportTabs(benchmark::State& state) { importDelimited(state, files().tsv, false); }
BENCHMARK(BM_ImportTabs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportCommas(benchmark::State& state) { importDelimited(state, files().csv, true); }
BENCHMARK(BM_ImportCommas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportTabsOneThread(benchmark::State& state) {
    peerinputs::OneThread one;
    importDelimited(state, files().tsv, false);
}
BENCHMARK(BM_ImportTabsOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peers read the native file as a table separated by TABs below two
// attribute lines, and sort the data cells of the sort table.
void writeinputs(const std::string& dir) {
    installAnswers();
    {
        TmainForm form;
        fillTable(form.currentSheet());
        form.writeStelk(QString::fromStdString(dir + "/big1m.dat"));
    }
    ::bench::writeSortTable(dir + "/sort1m.tsv", kRows, kCols);
}

// What the peers' results are checked against: the column sums of the
// opened native file, plain and weighted by the row number; the rows of the
// sort table in the order the ascending sort gives them (1 the first).
void writeresults(const std::string& dir) {
    writeinputs(dir);
    {
        TmainForm form;
        if (!form.openfile(QString::fromStdString(dir + "/big1m.dat"))) return;
        const TSheet& s = form.currentSheet();
        std::vector<double> sums, weighted;
        for (int c = 4; c < kCols + 4; ++c) {
            double sum = 0, byrow = 0;
            for (int r = 3; r < s.rowCount(); ++r) {
                const double x = std::stod(s.cell(c, r));
                sum += x;
                byrow += x * (r - 2);
            }
            sums.push_back(sum);
            weighted.push_back(byrow);
        }
        sums.insert(sums.end(), weighted.begin(), weighted.end());
        peerinputs::writevalues(dir + "/open1m_colsums.txt", sums);
    }
    ::bench::writeSortOrder(dir + "/sort1m_order.txt", kRows, kCols);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installAnswers();
    const int result = peerinputs::run(argc, argv, writeinputs, writeresults);
    theOpened.reset();
    theSorted.reset();
    theFiles.reset();
    return result;
}
