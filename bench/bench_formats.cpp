// File readers and writers at the sizes users bring: a native file and a
// Nexus file of 20,000 trees, and a workbook of 100,000 rows by 20 columns
// opened and saved through the main window, as File > Open and Save as do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/formats/nexus.h"
#include "app/formats/stelkfile.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "platform/dialogs.h"

namespace {

constexpr int kTrees = 20000;
constexpr int kRows = 100000, kCols = 20;

stelk::TSheet newSheet() {
    stelk::TSheet s;
    s.setSize(30, 102);
    for (int r = 3; r < 102; ++r) s.setCell(3, r, std::to_string(r - 2));
    return s;
}

// A document of 20,000 named rows and 20,000 four-leaf trees over them, one
// tag line each: every tree looks its leaves up among all the row names.
std::string nativeTrees() {
    std::string t = ":\t\t\t-\t\r\n\t\t\tc1\t\r\n";
    for (int i = 1; i <= kTrees; ++i) t += "Black\tDot\tt" + std::to_string(i) + "\t" + std::to_string(i % 7) + "\t\r\n";
    for (int k = 1; k <= kTrees; ++k) {
        const std::string a = "t" + std::to_string(k), b = "t" + std::to_string(kTrees + 1 - k);
        t += "<tree " + std::to_string(k) + " = ( ( " + a + " : 0.5 " + b + " : 1.25 ) : 1 ( t1 : 2 t2 : 0.75 ) : 1 ) : 1 >\r\n";
    }
    return t;
}

// The Nexus counterpart: 20,000 taxa named in a TAXLABELS command and
// 20,000 trees over them.
std::string nexusTrees() {
    std::string t = "#NEXUS\nbegin taxa;\ntaxlabels\n";
    for (int i = 1; i <= kTrees; ++i) t += " t" + std::to_string(i) + "\n";
    t += ";\nend;\nbegin trees;\n";
    for (int k = 1; k <= kTrees; ++k)
        t += "tree t" + std::to_string(k) + " = ((t" + std::to_string(k) + ":0.5,t" + std::to_string(kTrees + 1 - k) +
             ":1.25):1,(t1:2,t2:0.75):1);\n";
    return t + "end;\n";
}

void BM_ReadNativeTrees(benchmark::State& state) {
    const std::string text = nativeTrees();
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        stelk::formats::readstelkfile(text, s, parts, report);
        if (parts.trees.size() != kTrees) state.SkipWithError("trees lost");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadNativeTrees)->Unit(benchmark::kMillisecond);

void BM_ReadNexusTrees(benchmark::State& state) {
    const std::string text = nexusTrees();
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        stelk::formats::ReadNexusFile(text, s, parts, report);
        if (parts.trees.size() != kTrees) state.SkipWithError("trees lost");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadNexusTrees)->Unit(benchmark::kMillisecond);

// The main window with a sheet of 100,000 rows by 20 columns of numbers and
// texts, saved once as a workbook for the opening benchmark.
struct WorkbookFixture {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<stelk::TmainForm> form;

    WorkbookFixture() {
        stelk::setDialogHandler([](const stelk::DialogRequest& r) { return stelk::DialogAnswer{true, r.value, {}}; });
        stelk::TimportsettingsForm::modalHook() = [](stelk::TimportsettingsForm&) { return int(QDialog::Accepted); };
        form = std::make_unique<stelk::TmainForm>();
        stelk::TSheet& s = form->currentSheet();
        s.setSize(kCols + 4, kRows + 3);
        for (int c = 4; c < kCols + 4; ++c) {
            s.setCell(c, 1, "-");
            s.setCell(c, 2, "Var " + std::to_string(c - 3));
        }
        for (int r = 3; r < kRows + 3; ++r) {
            s.setCell(1, r, "Black");
            s.setCell(2, r, "Dot");
            s.setCell(3, r, "Specimen " + std::to_string(r - 2));
            for (int c = 4; c < kCols + 4; ++c)
                s.setCell(c, r, c == 5 ? "Site " + std::to_string(r % 50)
                                       : std::to_string((r * 37 + c * 101) % 10000 / 7.0));
        }
        path = dir.filePath("big.xlsx");
        form->writeExcel(path);
    }
};

std::unique_ptr<WorkbookFixture> theWorkbook;
WorkbookFixture& workbook() {
    if (!theWorkbook) theWorkbook = std::make_unique<WorkbookFixture>();
    return *theWorkbook;
}

void BM_SaveWorkbook(benchmark::State& state) {
    WorkbookFixture& f = workbook();
    const QString target = f.dir.filePath("saved.xlsx");
    for (auto _ : state) benchmark::DoNotOptimize(f.form->writeExcel(target));
    state.counters["bytes"] = static_cast<double>(QFile(target).size());
}
BENCHMARK(BM_SaveWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWorkbook(benchmark::State& state) {
    WorkbookFixture& f = workbook();
    for (auto _ : state) {
        f.form->dirtyflag = false;
        benchmark::DoNotOptimize(f.form->openfile(f.path));
    }
    state.counters["rows"] = f.form->currentSheet().rowCount();
}
BENCHMARK(BM_OpenWorkbook)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWorkbook.reset();
    return 0;
}
