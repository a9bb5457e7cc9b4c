// Helpers of the window tests of the spectral and fitting windows: a fresh
// main window per test, columns written from sheet row 3 on (NAN leaves a
// cell empty; the sheet grows as needed), waiting for a background
// computation to end, and what Copy takes from a tab.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QTabWidget>
#include <QString>
#include <cmath>
#include <memory>
#include <vector>

#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/tabbedForm.h"
#include "platform/eventloop.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

namespace stelk::test {

// The rows of numbers of a comma-separated fixture in tests/data.
inline std::vector<std::vector<double>> csvrows(const char* name) {
    QFile f(QString(STELK_TEST_DATA) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    std::vector<std::vector<double>> rows;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        std::vector<double> row;
        for (const QByteArray& cell : line.split(',')) row.push_back(cell.trimmed().toDouble());
        rows.push_back(row);
    }
    return rows;
}

class SheetWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    void fill(int col, const std::vector<double>& v) {
        TSheet& sheet = form->currentSheet();
        if (sheet.rowCount() < static_cast<int>(v.size()) + 3) sheet.setRowCount(static_cast<int>(v.size()) + 3);
        for (std::size_t i = 0; i < v.size(); ++i)
            sheet.setCell(col, 3 + static_cast<int>(i),
                          std::isnan(v[i]) ? std::string() : QString::number(v[i], 'g', 17).toStdString());
    }
    void select(int col1, int col2, int rows) { form->currentSheet().selectRange(col1, 3, col2, 2 + rows); }
    // Copy on tab `tab` of a tabbed window: the clipboard's text (images
    // become "<image>"), or "<nothing>" when Copy left it alone.
    static QString copyof(TtabbedForm* w, int tab) {
        w->TabControl1->setCurrentIndex(tab);
        QApplication::clipboard()->setText("<nothing>");
        w->copyButtonClick();
        if (!QApplication::clipboard()->image().isNull()) return "<image>";
        return QApplication::clipboard()->text();
    }
    static void waitIdle(TanalysisForm* w) { EXPECT_TRUE(stelk::test::idlewithin(w, 120000)) << "still computing"; }
    // Asks the running computation of w to stop, as the user's Stop does,
    // waits until the window has left its busy state and withdraws the
    // request; true when that ended without a message.
    static bool stopAndWait(TanalysisForm* w) {
        requeststop();
        waitIdle(w);
        withdrawstop();
        return !w->processing && dialogs().requests.empty();
    }
    std::unique_ptr<TmainForm> form;
};

}  // namespace stelk::test
