// Scrolling a sheet as a user drags the scroll bar: jumps to places all
// over the sheet, each drawn with what is then in view; one iteration is
// one jump.
#pragma once

#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QScrollBar>
#include <random>

#include "platform/datagrid.h"

namespace bench {

inline void scrollAndDraw(benchmark::State& state, stelk::TDataGrid& grid) {
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> to(0, grid.verticalScrollBar()->maximum());
    for (auto _ : state) {
        grid.verticalScrollBar()->setValue(to(gen));
        grid.viewport()->repaint();
        grid.verticalHeader()->viewport()->repaint();
    }
}

}  // namespace bench
