// The script interpreter on the two loops a script spends its time in:
// arithmetic on scalars and filling an array by element. Targets: ten
// million loop steps under two seconds, a 1000 x 1000 array under one.
#include <benchmark/benchmark.h>

#include "platform/scriptengine.h"

using namespace stelk;

namespace {

void runscript(benchmark::State& state, const char* source) {
    TscriptEngine engine;
    double result = 0;
    engine.definefunction("keep", 1, TscriptResult::None, [&](TscriptCall& c) { result = c.argfloat(0); });
    engine.setsource(QString::fromUtf8(source));
    for (auto _ : state) {
        if (!engine.execute()) state.SkipWithError("the script failed");
        benchmark::DoNotOptimize(result);
    }
}

void BM_ScriptScalarLoop(benchmark::State& state) {
    runscript(state, "s := 0; for i := 1 to 10000000 do s := s + i * 0.5; keep(s);");
}
BENCHMARK(BM_ScriptScalarLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScriptArrayFill(benchmark::State& state) {
    runscript(state,
              "a := VarArrayCreate([1, 1000, 1, 1000], varDouble);\n"
              "for i := 1 to 1000 do for j := 1 to 1000 do a[i, j] := i * j; keep(a[1000, 1000]);");
}
BENCHMARK(BM_ScriptArrayFill)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with a declared array and the program's array function, as
// scripts written for the program fill their matrices.
void BM_ScriptDeclaredArrayFill(benchmark::State& state) {
    runscript(state,
              "var a: array[1..1000, 1..1000] of Real; i, j: Integer;\n"
              "begin for i := 1 to 1000 do for j := 1 to 1000 do a[i, j] := i * j; keep(a[1000, 1000]) end.");
}
BENCHMARK(BM_ScriptDeclaredArrayFill)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
