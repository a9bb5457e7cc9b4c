// A program as it starts: the main window with its menu, the script editor
// and the script output window; scripts are run as the Run button runs them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <memory>

#include "app/mainUnit.h"
#include "menu/mainMenu.h"
#include "platform/sheetmodel.h"
#include "scripting/scriptUnit.h"
#include "scripting/scriptmemo.h"
#include "scripting/scriptoutputUnit.h"
#include "support/testdialogs.h"

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace stelk::test {

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A fresh program with the given command line.
    void start(const QStringList& args) {
        form.reset();
        dialogs().clear();
        form = std::make_unique<TmainForm>(args);
        buildMainMenu(*form);
        createscriptwindows(form.get());
    }
    // Runs the script and gives the lines of the output window's text.
    QStringList run(const QString& source) {
        scriptForm->TMSFNCMemo1->setPlainText(source);
        scriptForm->runscript();
        return lines();
    }
    static QStringList lines() {
        const QString t = scriptoutputForm->Memo1->toPlainText();
        return t.isEmpty() ? QStringList{} : t.split(QLatin1Char('\n'));
    }
    static double number(const QString& s) {
        bool ok = false;
        const double x = s.toDouble(&ok);
        EXPECT_TRUE(ok) << s.toStdString();
        return x;
    }
    TSheet& sheet() { return form->currentSheet(); }
    // Data cell (r, c) from 1, as scripts count them.
    void setdata(int r, int c, const char* text) { sheet().setCell(c + 3, r + 2, text); }

    std::unique_ptr<TmainForm> form;
};

}  // namespace stelk::test
