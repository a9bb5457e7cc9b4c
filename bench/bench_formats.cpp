// File readers on inputs that used to cost minutes or gigabytes: a native
// file and a Nexus file of 20,000 trees over 20,000 taxa, a TPS file of
// 20,000 specimens, FASTA files of millions of sites, wide Nexus matrices,
// and the hostile inputs of fuzz/crashes (DATUM files of a few dozen bytes
// among them). The workbook of 100,000 rows is in bench_files.
#include <benchmark/benchmark.h>

#include <QFile>
#include <algorithm>
#include <string>

#include "app/formats/datum.h"
#include "app/formats/excel.h"
#include "app/formats/nexus.h"
#include "app/formats/sequences.h"
#include "app/formats/stelkfile.h"
#include "app/formats/textimport.h"
#include "app/formats/tps.h"
#include "bench/benchmemory.h"
#include "numlib/nlmessage.h"

namespace {

constexpr int kTrees = 20000;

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
    for (int i = 1; i <= kTrees; ++i)
        t += "Black\tDot\tt" + std::to_string(i) + "\t" + std::to_string(i % 7) + "\t\r\n";
    for (int k = 1; k <= kTrees; ++k) {
        const std::string a = "t" + std::to_string(k), b = "t" + std::to_string(kTrees + 1 - k);
        t += "<tree " + std::to_string(k) + " = ( ( " + a + " : 0.5 " + b +
             " : 1.25 ) : 1 ( t1 : 2 t2 : 0.75 ) : 1 ) : 1 >\r\n";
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

// The hostile inputs of fuzz/crashes: a workbook whose sheet part unpacks
// to 250 MB, one of two cells 28 million cells apart, and a 50 MB line of
// the text import. Each must end quickly and cost little memory.
void BM_HostileInputs(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    std::string bytes;
    if (which < 2) {
        QFile f(QString(STELK_FUZZ_CRASHES) + (which == 0 ? "/workbook_bomb.xlsx" : "/workbook_sparse.xlsx"));
        if (!f.open(QIODevice::ReadOnly)) state.SkipWithError("fixture missing");
        const QByteArray b = f.readAll();
        bytes.assign(b.constData(), static_cast<std::size_t>(b.size()));
    } else {
        bytes.reserve(50u << 20);
        while (bytes.size() < (50u << 20)) bytes += "1,";
    }
    resetPeakMemory();
    const double base = peakMemoryMB();
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        try {
            if (which < 2)
                stelk::formats::readxlsx(bytes, s, 3, 2);
            else
                stelk::formats::importText(s, bytes, 3, 2, stelk::formats::TImportSeparator::Comma);
        } catch (const stelk::StelkError&) {
        }
    }
    state.counters["peak_mb_over_start"] = peakMemoryMB() - base;
}
BENCHMARK(BM_HostileInputs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// 0: the native file, 1: the Nexus file.
void BM_ReadTrees(benchmark::State& state) {
    const bool nexus = state.range(0) == 1;
    const std::string text = nexus ? nexusTrees() : nativeTrees();
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        if (nexus)
            stelk::formats::ReadNexusFile(text, s, parts, report);
        else
            stelk::formats::readstelkfile(text, s, parts, report);
        if (parts.trees.size() != kTrees) state.SkipWithError("trees lost");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadTrees)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 20,000 specimens of three landmarks, each with its ID: read in linear
// time (it took 91 s when every specimen counted the lines from the start).
void BM_ReadTps(benchmark::State& state) {
    std::string text;
    for (int i = 1; i <= 20000; ++i)
        text += "LM=3\n1.5 2.25\n3 4\n5.125 6\nID=specimen" + std::to_string(i) + "\nSCALE=0.5\n";
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        if (stelk::formats::ReadTpsFile(text, s, parts, report) != 0 || s.rowCount() != 20003)
            state.SkipWithError("not read");
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadTps)->Unit(benchmark::kMillisecond);

// DATUM files of 54 to 135 bytes whose level ranges no sheet holds: refused
// from their section lines before anything is allocated (they took 5 to 9 s
// and 286 MB).
void BM_HugeDatum(benchmark::State& state) {
    const std::string text = state.range(0) == 0
                                 ? "DATUM\nSECTION S1 levels 1 to 100000000\nT1 1 2\n"
                                 : "DATUM\nSECTION A x 1 x 3\nT1 1 2\nT2 2 3\nSECTION B x 1 x 9999999\nT1 5 6\n"
                                   "T3 1 9999999\nSECTION C x 1 x 2000000000\nT4 1 1\n";
    const stelk::formats::TCompanionLoader none = [](std::string_view, std::string&) { return false; };
    resetPeakMemory();
    const double base = peakMemoryMB();
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TReadReport report;
        stelk::formats::TDictionary dictionary;
        try {
            stelk::formats::ReadBgDatumFile(text, s, report, none, dictionary);
            state.SkipWithError("not refused");
        } catch (const stelk::StelkError&) {
        }
    }
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["peak_mb_over_start"] = peakMemoryMB() - base;
}
BENCHMARK(BM_HugeDatum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Sequence files: 0, a FASTA file of one sequence of 20 million sites,
// which no sheet holds (it peaked at 716 MB before it was refused: a text
// for every site); 1, one of 400 sequences of 10,000 sites each, which
// opens; 2, an Arlequin file of one haplotype of 20 million sites, refused
// too. The reader's own memory is the peak less the cells of the sheet it
// fills; both are shown against the file's size.
void BM_ReadSequences(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool fits = which == 1;
    std::string text;
    if (which == 0) {
        text = ">one\n" + std::string(20'000'000, 'C') + "\n";
    } else if (which == 1) {
        const std::string sites(10000, 'A');
        for (int i = 1; i <= 400; ++i) text += ">seq" + std::to_string(i) + "\n" + sites + "\n";
    } else {
        text = "[Profile]\nLocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleSize=1\nSampleData= {\nh1 1 " +
               std::string(20'000'000, 'G') + "\n}\n";
    }
    resetPeakMemory();
    const double base = peakMemoryMB();
    double cells = 0;
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        try {
            if (which == 2)
                stelk::formats::readarlequinFile(text, s, parts, report);
            else
                stelk::formats::readfastafile(text, s, parts, report);
            if (!fits) state.SkipWithError("not refused");
            cells = static_cast<double>(s.rowCount()) * s.colCount();
        } catch (const stelk::StelkError&) {
            if (fits) state.SkipWithError("refused");
        }
    }
    const double mb = 1024.0 * 1024.0;
    state.counters["file_mb"] = static_cast<double>(text.size()) / mb;
    state.counters["sheet_cells_mb"] = cells * sizeof(stelk::TCell) / mb;
    state.counters["peak_mb_over_start"] = peakMemoryMB() - base;
}
BENCHMARK(BM_ReadSequences)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Wide Nexus matrices: 2 taxa by 50,000 sites and 50 taxa by 10,000 sites,
// written sequentially with one taxon to a line. Opening grows the sheet to
// far more columns than rows; the time and the memory beyond the sheet's
// own cells stay linear in the file (2 x 50,000 took 9 to 18 s and 441 MB
// when each new column laid the whole sheet out again).
void BM_WideNexus(benchmark::State& state) {
    const int taxa = static_cast<int>(state.range(0)), sites = static_cast<int>(state.range(1));
    std::string text = "#NEXUS\nbegin data;\n  dimensions ntax=" + std::to_string(taxa) +
                       " nchar=" + std::to_string(sites) + ";\n  format datatype=dna;\n  matrix\n";
    for (int i = 1; i <= taxa; ++i) {
        text += "  taxon" + std::to_string(i) + " ";
        for (int k = 0; k < sites; ++k) text += "ACGT"[(i * 7 + k * 3 + k / 5) % 4];
        text += "\n";
    }
    text += "  ;\nend;\n";
    resetPeakMemory();
    const double base = peakMemoryMB();
    double cells = 0;
    for (auto _ : state) {
        stelk::TSheet s = newSheet();
        stelk::formats::TDocumentParts parts;
        stelk::formats::TReadReport report;
        stelk::formats::ReadNexusFile(text, s, parts, report);
        // The rows of a new sheet stay, below the taxa.
        if (s.rowCount() != std::max(taxa + 3, 102) || s.colCount() != sites + 4 || s.cell(sites + 3, taxa + 2).empty())
            state.SkipWithError("not read whole");
        cells = static_cast<double>(s.rowCount()) * s.storedColCount();
    }
    const double mb = 1024.0 * 1024.0;
    state.counters["file_kb"] = static_cast<double>(text.size()) / 1024.0;
    state.counters["sheet_cells_mb"] = cells * sizeof(stelk::TCell) / mb;
    state.counters["peak_mb_over_start"] = peakMemoryMB() - base;
}
BENCHMARK(BM_WideNexus)->Args({2, 50000})->Args({50, 10000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
