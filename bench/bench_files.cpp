// Opening and saving a data file of 100,000 rows by 20 columns through the
// main window, as File > Open, Save and Save as do it: the native file (on
// all cores, and on one thread as the peers are timed) and the workbook.
// Then the exchange formats opened as the user meets them, each from a
// large generated file: a workbook of 200,000 rows by 10 columns, one of
// the binary format as large as that format holds (65,536 rows, here by 30
// columns, about as many cells), FASTA of
// 20,000 sequences of 200 sites, TPS of 20,000 specimens of 50 landmarks,
// DATUM of 20 sections of 5,000 levels with 20 taxa, RASC of 100,000 wells
// of 20 events (and the same set with lines ending in LF alone). Each reports the sheet it made (sheet_mb: what the window
// holds afterwards beyond what it held before), the most it held meanwhile
// (peak_mb) and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/formats/rasc.h"
#include "bench/binaryworkbook.h"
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

// The large files of the exchange formats, written once.
struct FormatFiles {
    QTemporaryDir dir;
    QString workbook, binaryWorkbook, fasta, tps, datum, rasc, rascUnix;

    static void write(const QString& path, const std::string& text) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(text.data(), static_cast<qint64>(text.size()));
    }

    FormatFiles() {
        installAnswers();
        {
            stelk::TmainForm form;
            stelk::TSheet& s = form.currentSheet();
            s.setSize(14, 200003);
            for (int r = 3; r < 200003; ++r)
                for (int c = 4; c < 14; ++c) s.setCell(c, r, std::to_string((r * 37 + c * 101) % 10000 / 7.0));
            workbook = dir.filePath("big.xlsx");
            form.writeExcel(workbook);
        }
        write(binaryWorkbook = dir.filePath("big.xls"),
              benchworkbook::compoundDocument(benchworkbook::workbookStream(
                  65536, 30, [](int r, int c) { return (r * 37 + c * 101) % 10000 / 7.0; })));
        std::string t;
        const char bases[] = "ACGT";
        for (int i = 0; i < 20000; ++i) {
            t += ">sequence " + std::to_string(i + 1) + "\n";
            for (int k = 0; k < 200; ++k) {
                t += bases[(i * 7 + k * 13 + k / 7) % 4];
                if (k % 60 == 59 || k == 199) t += '\n';
            }
        }
        write(fasta = dir.filePath("big.fas"), t);
        t.clear();
        for (int i = 0; i < 20000; ++i) {
            t += "LM=50\n";
            for (int k = 0; k < 50; ++k)
                t += std::to_string((i * 31 + k * 17) % 1000 / 10.0) + " " + std::to_string((i * 7 + k * 29) % 1000 / 10.0) + "\n";
            t += "ID=specimen " + std::to_string(i + 1) + "\n";
        }
        write(tps = dir.filePath("big.tps"), t);
        t = "DATUM\n";
        for (int s = 0; s < 20; ++s) {
            t += "SECTION S" + std::to_string(s + 1) + " from 1 to 5000\n";
            for (int k = 0; k < 20; ++k) {
                const int fad = 1 + (s * 97 + k * 241) % 4000;
                t += "T" + std::to_string(k + 1) + " " + std::to_string(fad) + " " + std::to_string(fad + 500 + k * 20) + "\n";
            }
        }
        write(datum = dir.filePath("big.dat"), t);
        {
            stelk::TSheet s;
            s.setSize(24, 100003);
            for (int c = 4; c < 24; ++c) s.setCell(c, 0, "EVENT " + std::to_string(c - 3));
            for (int r = 3; r < 100003; ++r) {
                s.setCell(3, r, "W" + std::to_string(r - 2));
                for (int c = 4; c < 24; ++c) s.setCell(c, r, std::to_string(10 + (r * 13 + c * 7) % 900 / 10.0));
            }
            const stelk::formats::TRascFiles f = stelk::formats::rascTexts(s, 100002, 23);
            rasc = dir.filePath("big.rasc");
            const QString stem = dir.filePath("big");
            write(rasc, f.data);
            write(stem + ".dep", f.depths);
            write(stem + ".dic", f.dictionary);
            // The same set as written on a system whose lines end in LF alone.
            const auto lf = [](std::string t) {
                std::string out;
                out.reserve(t.size());
                for (char ch : t)
                    if (ch != '\r') out += ch;
                return out;
            };
            rascUnix = dir.filePath("unix.rasc");
            write(rascUnix, lf(f.data));
            write(dir.filePath("unix.dep"), lf(f.depths));
            write(dir.filePath("unix.dic"), lf(f.dictionary));
        }
    }
};

std::unique_ptr<FormatFiles> theFormatFiles;
FormatFiles& formatFiles() {
    if (!theFormatFiles) theFormatFiles = std::make_unique<FormatFiles>();
    return *theFormatFiles;
}

// Opens one file into a fresh main window, shown as the user has it.
void openFormat(benchmark::State& state, const std::function<QString(FormatFiles&)>& which) {
    const QString path = which(formatFiles());
    double sheet = 0, peak = 0;
    int rows = 0, cols = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<stelk::TmainForm>();
        form->show();
        QApplication::processEvents();
        const double before = residentMemoryMB();
        resetPeakMemory();
        state.ResumeTiming();
        form->openfile(path);
        QApplication::processEvents();
        state.PauseTiming();
        sheet = residentMemoryMB() - before;
        peak = peakMemoryMB() - before;
        rows = form->currentSheet().rowCount();
        cols = form->currentSheet().colCount();
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["cols"] = cols;
    state.counters["sheet_mb"] = sheet;
    state.counters["peak_mb"] = peak;
    state.counters["peak_over_sheet"] = sheet > 0 ? peak / sheet : 0;
}

void BM_OpenLargeWorkbook(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.workbook; }); }
BENCHMARK(BM_OpenLargeWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenLargeBinaryWorkbook(benchmark::State& state) {
    openFormat(state, [](FormatFiles& f) { return f.binaryWorkbook; });
}
BENCHMARK(BM_OpenLargeBinaryWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenFasta(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.fasta; }); }
BENCHMARK(BM_OpenFasta)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenTps(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.tps; }); }
BENCHMARK(BM_OpenTps)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenDatum(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.datum; }); }
BENCHMARK(BM_OpenDatum)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenRasc(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.rasc; }); }
BENCHMARK(BM_OpenRasc)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenRascUnixLines(benchmark::State& state) { openFormat(state, [](FormatFiles& f) { return f.rascUnix; }); }
BENCHMARK(BM_OpenRascUnixLines)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    theFormatFiles.reset();
    return result;
}
