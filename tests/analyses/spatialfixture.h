// What the tests of the spatial windows add to the calibration windows'
// fixture (a main window whose sheet holds rows of values from grid column
// 4 and row 3, rows named r1, r2, ..., the block selected): room for long
// tables, column names of one's own, and opening a window the menu's way.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include "app/openform.h"
#include "calibrationfixture.h"

namespace stelk::test {

class SpatialWindowTest : public CalibrationFixture {
protected:
    // Rows as CalibrationFixture::fill, with the columns named colnames.
    void fill(const std::vector<std::vector<double>>& rows, const QStringList& colnames = {}) {
        if (sheet().rowCount() < static_cast<int>(rows.size()) + 3)
            sheet().setRowCount(static_cast<int>(rows.size()) + 3);
        const int cols = static_cast<int>(rows.front().size());
        if (sheet().colCount() < cols + 4) sheet().setColCount(cols + 4);
        CalibrationFixture::fill(rows);
        for (int j = 0; j < colnames.size() && j < cols; ++j) sheet().setCell(4 + j, 2, colnames[j].toStdString());
    }
    template <class K>
    QPointer<K> open() {
        QPointer<K> w = openform<K>(form.get());
        w->execute();
        return w;
    }
};

}  // namespace stelk::test
