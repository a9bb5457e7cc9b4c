// For the benchmarks whose computations compare_peers.py also times in R
// and Python: `program --write-inputs DIR` writes the inputs the peers read
// into DIR and exits; any other arguments go to Google Benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace peerinputs {

inline int run(int argc, char** argv, const std::function<void(const std::string& dir)>& write) {
    if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
        write(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// rows x cols numbers, comma-separated, one row a line, no header, with
// every digit a double needs.
template <class Cell>
void writecsv(const std::string& path, int rows, int cols, Cell cell) {
    std::ofstream out(path);
    out.precision(17);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j) out << cell(i, j) << (j < cols ? ',' : '\n');
}

}  // namespace peerinputs
