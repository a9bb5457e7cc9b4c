// A main window with helpers to fill the current sheet and select cells,
// shared by the selection access tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

namespace stelk::test {

class SelectionTest : public ::testing::Test {
public:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        form = std::make_unique<TmainForm>();
        dialogs().clear();
    }
    void TearDown() override { setLocaleDecimalSeparator('\0'); }

    TSheet& sheet() { return form->currentSheet(); }
    // Writes texts down grid column col from grid row firstRow on.
    void column(int col, int firstRow, const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) sheet().setCell(col, firstRow + static_cast<int>(i), texts[i]);
    }
    void type(int col, const std::string& t) { sheet().setCell(col, 1, t); }
    void name(int col, const std::string& n) { sheet().setCell(col, 2, n); }
    void select(int left, int top, int right, int bottom) { sheet().selectRange(left, top, right, bottom); }
    void pickColumns(std::set<int> cols) {
        TSelection s;
        s.mode = TSelectionMode::Columns;
        s.cols = std::move(cols);
        sheet().setSelection(s);
    }
    void pickRows(std::set<int> rows) {
        TSelection s;
        s.mode = TSelectionMode::Rows;
        s.rows = std::move(rows);
        sheet().setSelection(s);
    }
    // The one error message shown since the last clear (fails otherwise).
    QString onlyError() {
        const auto& req = dialogs().requests;
        EXPECT_EQ(req.size(), 1u);
        if (req.empty()) return QString();
        EXPECT_EQ(req[0].kind, DialogKind::Error);
        return req[0].text;
    }
    bool noMessages() const { return dialogs().requests.empty(); }

    std::unique_ptr<TmainForm> form;
};

}  // namespace stelk::test
