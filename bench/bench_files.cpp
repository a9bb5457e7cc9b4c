// Opening and saving a data file of 100,000 rows by 20 columns through the
// main window, as File > Open, Save and Save as do it: the native file (on
// all cores, and on one thread as the peers are timed) and the workbook.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/importsettingsUnit.h"
#include "bench/benchmemory.h"
#include "bench/peerinputs.h"
#include "app/mainUnit.h"
#include "numlib/parallel.h"
#include "platform/dialogs.h"

namespace {

constexpr int kRows = 100000, kCols = 20;

// The table of the native-file benchmarks (and of its peers).
void fillBigSheet(stelk::TSheet& s) {
    s.setSize(kCols + 4, kRows + 3);
    for (int r = 3; r < kRows + 3; ++r) {
        s.setCell(1, r, "Black");
        s.setCell(2, r, "Dot");
        s.setCell(3, r, "Specimen " + std::to_string(r - 2));
        for (int c = 4; c < kCols + 4; ++c) s.setCell(c, r, std::to_string((r * 37 + c * 101) % 10000 / 7.0));
    }
}

void installAnswers() {
    stelk::setDialogHandler([](const stelk::DialogRequest& r) { return stelk::DialogAnswer{true, r.value, {}}; });
    stelk::TimportsettingsForm::modalHook() = [](stelk::TimportsettingsForm&) { return int(QDialog::Accepted); };
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<stelk::TmainForm> form;

    Fixture() {
        installAnswers();
        form = std::make_unique<stelk::TmainForm>();
        fillBigSheet(form->currentSheet());
        path = dir.filePath("big.dat");
        form->writeStelk(path);
        workbook = dir.filePath("big.xlsx");
        form->writeExcel(workbook);
    }
    QString workbook;
};

// Made on first use and released before the application object goes.
std::unique_ptr<Fixture> theFixture;
Fixture& fixture() {
    if (!theFixture) theFixture = std::make_unique<Fixture>();
    return *theFixture;
}

void BM_SaveNative(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.form->writeStelk(f.path));
}
BENCHMARK(BM_SaveNative)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveNativeOneThread(benchmark::State& state) {
    peerinputs::OneThread one;
    BM_SaveNative(state);
}
BENCHMARK(BM_SaveNativeOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// A first open, as a user meets it: a fresh main window (made outside the
// timing) reads the file. Re-opening into a window that already holds the
// same sheet costs less and is not what a user waits for.
void BM_OpenNative(benchmark::State& state) {
    Fixture& f = fixture();
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<stelk::TmainForm>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(form->openfile(f.path));
        state.PauseTiming();
        rows = form->currentSheet().rowCount();
        form.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenNative)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenNativeOneThread(benchmark::State& state) {
    peerinputs::OneThread one;
    BM_OpenNative(state);
}
BENCHMARK(BM_OpenNativeOneThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// Re-opening the file into the window that holds it already.
void BM_ReopenNative(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.form->dirtyflag = false;
        benchmark::DoNotOptimize(f.form->openfile(f.path));
    }
}
BENCHMARK(BM_ReopenNative)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.form->writeExcel(f.workbook));
}
BENCHMARK(BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    resetPeakMemory();
    const double base = peakMemoryMB();
    for (auto _ : state) {
        f.form->dirtyflag = false;
        benchmark::DoNotOptimize(f.form->openfile(f.workbook));
    }
    state.counters["rows"] = f.form->currentSheet().rowCount();
    state.counters["peak_mb_over_start"] = peakMemoryMB() - base;
}
BENCHMARK(BM_OpenWorkbook)->Unit(benchmark::kMillisecond)->Iterations(5);

// The peers read the native file of BM_OpenNative as a table separated by
// TABs below two attribute lines.
void writeinputs(const std::string& dir) {
    installAnswers();
    stelk::TmainForm form;
    fillBigSheet(form.currentSheet());
    form.writeStelk(QString::fromStdString(dir + "/big.dat"));
}

// What the peers' results are checked against: the file of writeinputs
// opened by a fresh main window, sums of its data columns as the opened
// sheet holds them, and that sheet saved again (the peer reads both saved
// files back as tables).
void writeresults(const std::string& dir) {
    writeinputs(dir);
    stelk::TmainForm form;
    if (!form.openfile(QString::fromStdString(dir + "/big.dat"))) return;
    const stelk::TSheet& s = form.currentSheet();
    // Each column's sum, then its sum weighted by the row number (1 the
    // first data row), so that rows or columns out of place show.
    std::vector<double> sums, weighted;
    for (int c = 4; c < s.colCount(); ++c) {
        double sum = 0, byrow = 0;
        int numbers = 0;
        for (int r = 3; r < s.rowCount(); ++r) {
            const std::string& t = s.cell(c, r);
            if (t.empty()) continue;
            const double x = std::stod(t);
            sum += x;
            byrow += x * (r - 2);
            ++numbers;
        }
        if (numbers == 0) continue;
        sums.push_back(sum);
        weighted.push_back(byrow);
    }
    sums.insert(sums.end(), weighted.begin(), weighted.end());
    peerinputs::writevalues(dir + "/open_colsums.txt", sums);
    form.writeStelk(QString::fromStdString(dir + "/saved.dat"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = peerinputs::run(argc, argv, writeinputs, writeresults);
    theFixture.reset();
    return result;
}
