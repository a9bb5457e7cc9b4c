// What the tests of the calibration windows share: a main window whose
// sheet holds an environmental column and species columns, with row names,
// and helpers that read result grids and labels.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "numlib/arrays.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

namespace stelk::test {

class CalibrationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
    }
    void TearDown() override { setLocaleDecimalSeparator(0); }
    TSheet& sheet() { return form->currentSheet(); }
    // Rows of values from grid column 4 and row 3: the first column named
    // "temp", the others "a", "b", ...; MISSING leaves a cell empty. Row i
    // is named "r<i>". Selects the block.
    void fill(const std::vector<std::vector<double>>& rows) {
        const int cols = static_cast<int>(rows.front().size());
        for (int j = 0; j < cols; ++j)
            sheet().setCell(4 + j, 2, j == 0 ? std::string("temp") : std::string(1, static_cast<char>('a' + j - 1)));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int r = 3 + static_cast<int>(i);
            sheet().setCell(3, r, "r" + std::to_string(i + 1));
            for (int j = 0; j < cols; ++j) {
                const double v = rows[i][static_cast<std::size_t>(j)];
                sheet().setCell(4 + j, r, ismissing(v) ? std::string() : formatShortest(v));
            }
        }
        sheet().selectRange(4, 3, 3 + cols, 2 + static_cast<int>(rows.size()));
    }
    std::unique_ptr<TmainForm> form;
};

inline QString text(const QTableWidget* g, int col, int row) {
    return g->item(row, col) ? g->item(row, col)->text() : QString();
}
inline double cell(const QTableWidget* g, int col, int row) { return text(g, col, row).toDouble(); }
// The same for a table shown through a model (no item per cell).
inline QString text(const QAbstractItemModel* m, int col, int row) { return m->index(row, col).data().toString(); }
inline QString text(const QAbstractItemView* v, int col, int row) { return text(v->model(), col, row); }
inline double cell(const QAbstractItemModel* m, int col, int row) { return text(m, col, row).toDouble(); }
inline double number(const QLabel* l) { return l->text().toDouble(); }

}  // namespace stelk::test
