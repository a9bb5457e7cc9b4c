// The script editor and output windows: runs, errors and their marks,
// files, start-up, the graph and table of the output window, and menu
// commands by name.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <cmath>
#include <functional>

#include "analyses/ordination/pcaUnit.h"
#include "app/openform.h"
#include "graph/grcontext.h"
#include "graph/grdrawers.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "menu/menuTable.h"
#include "platform/datagrid.h"
#include "platform/eventloop.h"
#include "scripting/scriptmenu.h"
#include "scriptfixture.h"
#include "support/busystop.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::ScriptTest;

namespace {

QString fixture(const char* name) { return QStringLiteral(STELK_TEST_DATA "/") + name; }

QByteArray readall(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writefile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// While it lives: does `act` once a running script has passed its first
// line, which writes `marker` into the first data cell, and has let the
// events run once more after that. The events run at most once before a
// statement, and the scripts here have at most one statement between that
// line and the one that never ends: the second run is within that one.
class OnceInTheEndlessPart {
public:
    OnceInTheEndlessPart(const TSheet& sheet, const char* marker, std::function<void()> act)
        : once_([this, &sheet, marker] { return scriptForm->Scripter->running() && sheet.cell(4, 3) == marker && ++seen_ >= 2; },
                std::move(act)) {}
    bool done() const { return once_.done; }

private:
    int seen_ = 0;
    stelk::test::OnceReady once_;
};

const TmenuRow* commandnamed(const char* name) {
    for (const TmenuRow& r : menuTable())
        if (QString(r.name) == name) return &r;
    return nullptr;
}

}  // namespace

// ---- Editor and runs ----------------------------------------------------------------

TEST_F(ScriptTest, TheEditorIsMadeAtStartUpAndOpenedFromTheMenu) {
    ASSERT_NE(scriptForm, nullptr);
    ASSERT_NE(scriptoutputForm, nullptr);
    EXPECT_EQ(scriptForm->windowTitle(), "Scripting");
    EXPECT_EQ(scriptoutputForm->windowTitle(), "Script output");
    EXPECT_FALSE(scriptForm->isVisible());
    EXPECT_EQ(scriptForm->lasterrorline, -1);
    EXPECT_EQ(scriptForm->sheet, 0);
    QStringList captions;
    for (QPushButton* b : scriptForm->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_EQ(captions, (QStringList{"Run", "Open", "Save", "Copy", "Paste", "Undo", "Redo", "Close", "Stop"}));
    // Stop waits for a running script.
    EXPECT_FALSE(scriptForm->stopButton->isEnabled());
    EXPECT_EQ(scriptForm->TMSFNCMemo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(scriptForm->TMSFNCMemo1->font().styleHint(), QFont::Monospace);

    const TmenuRow* open = nullptr;
    for (const TmenuRow& r : menuTable())
        if (QString(r.caption) == "Open scripting") open = &r;
    ASSERT_TRUE(open && open->run);
    open->run();
    EXPECT_TRUE(scriptForm->isVisible());
    scriptForm->closeButton->click();
    EXPECT_FALSE(scriptForm->isVisible());
    EXPECT_NE(scriptForm, nullptr);
}

TEST_F(ScriptTest, TheConstantsAndTheSixtyFourFunctionsAreRegistered) {
    EXPECT_EQ(run("textout(mrOk); textout(mrCancel); textout(black + red + blue + green + purple + yellow + gray + "
                  "brown); textout(pi);"),
              (QStringList{"1", "2", "28", "3.14159265358979"}));
    struct Fn {
        const char* name;
        int argc;
    };
    const Fn functions[] = {
        {"textout", 1},           {"cleartext", 0},         {"sleep", 1},
        {"cleargraphic", 0},      {"redraw", 0},            {"savegraphic", 1},
        {"setaxes", 4},           {"drawline", 5},          {"drawpolyline", 3},
        {"drawtext", 4},          {"drawpoints", 3},        {"drawconvexhull", 3},
        {"drawsymbols", 4},       {"drawmatrix", 2},        {"drawhistogram", 4},
        {"drawbars", 2},          {"drawboxplot", 3},       {"drawrose", 4},
        {"drawellipse", 6},       {"drawrectangle", 5},     {"tablesize", 2},
        {"tableout", 3},          {"vector", 1},            {"array", 2},
        {"nrows", 1},             {"ncols", 1},             {"row", 2},
        {"column", 2},            {"mean", 1},              {"skew", 1},
        {"kurtosis", 1},          {"median", 1},            {"spreadsheet_array", 0},
        {"spreadsheet_groups", 1}, {"spreadsheet_symbols", 0}, {"spreadsheet_rowlabels", 0},
        {"spreadsheet_columnlabels", 0}, {"spreadsheet_column", 1}, {"spreadsheet_set", 3},
        {"arrabs", 1},            {"arrcos", 1},            {"arrsin", 1},
        {"arrtan", 1},            {"arrsqrt", 1},           {"arrln", 1},
        {"arrexp", 1},            {"inv", 1},               {"arrmult", 2},
        {"svd", 1},               {"eig", 1},               {"cov", 1},
        {"tan", 1},               {"arctan2", 2},           {"fresnel", 1},
        {"normal", 2},            {"gamma", 1},             {"invnorm", 1},
        {"cumulnorm", 2},         {"invchi2", 2},           {"linfit", 2},
        {"studentp", 2},          {"pearsonr", 2},          {"spearmanrs", 2},
        {"clickmenu", 1},
    };
    ASSERT_EQ(std::size(functions), 64u);
    for (const Fn& f : functions) {
        SCOPED_TRACE(f.name);
        dialogs().clear();
        QStringList args;
        for (int i = 0; i <= f.argc; ++i) args << "1";
        run(QStringLiteral("%1(%2);").arg(f.name, args.join(", ")));
        EXPECT_EQ(dialogs().texts().value(0),
                  QStringLiteral("Wrong number of arguments for '%1' (%2 expected, %3 given); Line 1")
                      .arg(f.name)
                      .arg(f.argc)
                      .arg(f.argc + 1));
    }
}

TEST_F(ScriptTest, ErrorsAreShownWithTheirLineAndMarkedUntilTheNextRun) {
    setdata(1, 1, "7");
    run("spreadsheet_set(1, 1, 'changed'); textout(1);\nx := ;");
    EXPECT_EQ(dialogs().texts(), QStringList{"Expression expected but ';' found; Line 2"});
    EXPECT_EQ(scriptForm->TMSFNCMemo1->breakpointline(), 1);
    EXPECT_EQ(scriptForm->lasterrorline, 1);
    // Nothing of a script with a compile error runs.
    EXPECT_EQ(sheet().cell(4, 3), "7");
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(scriptoutputForm->isVisible());

    dialogs().clear();
    run("x := ;");
    EXPECT_EQ(dialogs().texts(), QStringList{"Expression expected but ';' found; Line 1"});
    EXPECT_EQ(scriptForm->TMSFNCMemo1->breakpointline(), 0);

    dialogs().clear();
    EXPECT_EQ(run("textout('fixed');"), QStringList{"fixed"});
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_EQ(scriptForm->TMSFNCMemo1->breakpointline(), -1);
    EXPECT_EQ(scriptForm->lasterrorline, 0);

    // A run-time error stops at its statement; what ran before stays.
    EXPECT_EQ(run("cleartext; textout(1);\nx := 0;\ntextout(1 / x);\ntextout(2);"), QStringList{"1"});
    EXPECT_EQ(dialogs().texts(), QStringList{"Division by zero; Line 3"});
    EXPECT_EQ(scriptForm->TMSFNCMemo1->breakpointline(), 2);
}

TEST_F(ScriptTest, AnEmptyScriptShowsAndRedrawsTheOutputWindow) {
    scriptoutputForm->hide();
    run("");
    EXPECT_TRUE(scriptoutputForm->isVisible());
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(ScriptTest, RunIsDisabledWhileAScriptRuns) {
    bool enabledduring = true;
    QTimer::singleShot(0, scriptForm, [&] {
        enabledduring = scriptForm->runButton->isEnabled();
        // Neither the button nor a direct call starts a second run.
        scriptForm->runButton->click();
        scriptForm->runscript();
    });
    EXPECT_EQ(run("textout('a'); redraw; textout('b');"), (QStringList{"a", "b"}));
    EXPECT_FALSE(enabledduring);
    EXPECT_TRUE(scriptForm->runButton->isEnabled());
}

// Scripts that would never end: Stop, pressed while one runs, ends it
// before its next statement with a message naming the line it was on; what
// it wrote to the sheet stays, and the program goes on.
TEST_F(ScriptTest, StopEndsAnEndlessScriptAtItsLine) {
    const struct {
        const char* source;
        int line;
    } cases[] = {
        {"spreadsheet_set(1, 1, 'kept');\nwhile true do ;", 2},
        {"spreadsheet_set(1, 1, 'kept');\nx := 0;\nrepeat until false;", 3},
        {"spreadsheet_set(1, 1, 'kept');\nfor i := 1 to 2000000000 do\n  x := i;", 3},
        {"spreadsheet_set(1, 1, 'kept');\nsleep(100000000);", 2},
        // Not an error the script could catch.
        {"spreadsheet_set(1, 1, 'kept');\ntry\n  while true do x := 1;\nexcept\n  textout('caught');\nend;", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        dialogs().clear();
        setdata(1, 1, "7");
        bool offered = false;
        {
            const OnceInTheEndlessPart stop(sheet(), "kept", [&] {
                offered = scriptForm->stopButton->isEnabled() && !scriptForm->runButton->isEnabled();
                scriptForm->stopButton->click();
            });
            scriptForm->TMSFNCMemo1->setPlainText(c.source);
            scriptForm->runscript();
            ASSERT_TRUE(stop.done());
        }
        EXPECT_TRUE(offered);
        EXPECT_EQ(dialogs().texts(), QStringList{QStringLiteral("The script was stopped; Line %1").arg(c.line)});
        EXPECT_EQ(scriptForm->TMSFNCMemo1->breakpointline(), c.line - 1);
        EXPECT_FALSE(lines().contains("caught"));
        EXPECT_EQ(sheet().cell(4, 3), "kept");
        EXPECT_TRUE(scriptForm->runButton->isEnabled());
        EXPECT_FALSE(scriptForm->stopButton->isEnabled());
    }
    dialogs().clear();
    EXPECT_EQ(run("cleartext; textout('again');"), QStringList{"again"});
    EXPECT_TRUE(dialogs().requests.empty());
}

// Esc stops a script from the editor and from the output window, where a
// drawing script keeps the user's eye.
TEST_F(ScriptTest, EscStopsTheScriptFromEitherScriptWindow) {
    scriptForm->execute();
    for (QWidget* where : {static_cast<QWidget*>(scriptForm), static_cast<QWidget*>(scriptoutputForm)}) {
        SCOPED_TRACE(where->objectName().toStdString());
        dialogs().clear();
        setdata(1, 1, "7");
        const OnceInTheEndlessPart esc(sheet(), "on", [where] {
            QApplication::setActiveWindow(where);
            QTest::keyClick(where, Qt::Key_Escape);
        });
        run("x := 0; spreadsheet_set(1, 1, 'on');\nwhile x >= 0 do x := x + 1;");
        ASSERT_TRUE(esc.done());
        EXPECT_EQ(dialogs().texts(), QStringList{"The script was stopped; Line 2"});
    }
    // Without a script to stop, Esc does nothing.
    dialogs().clear();
    QApplication::setActiveWindow(scriptForm);
    QTest::keyClick(scriptForm, Qt::Key_Escape);
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_TRUE(scriptForm->isVisible());
}

// The program's end stops a script without a message.
TEST_F(ScriptTest, ClosingTheMainWindowEndsARunningScript) {
    form->dirtyflag = false;
    form->show();
    bool closed = false;
    {
        const stelk::test::OnceReady close([] { return scriptForm->Scripter->running(); },
                                           [&] { closed = form->close(); });
        run("while true do ;");
        ASSERT_TRUE(close.done);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(scriptForm->runButton->isEnabled());
}

// Closing the editor while its script runs stops the script with Stop's
// message, by the Close button as by the window's own close; the editor
// hides and the program goes on.
TEST_F(ScriptTest, ClosingTheEditorStopsItsScript) {
    const std::function<void()> closers[] = {[] { scriptForm->closeButton->click(); },
                                             [] { EXPECT_TRUE(scriptForm->close()); }};
    for (const auto& closeeditor : closers) {
        dialogs().clear();
        setdata(1, 1, "7");
        scriptForm->execute();
        const OnceInTheEndlessPart close(sheet(), "on", closeeditor);
        run("x := 0; spreadsheet_set(1, 1, 'on');\nwhile x >= 0 do x := x + 1;");
        ASSERT_TRUE(close.done());
        EXPECT_FALSE(scriptForm->isVisible());
        EXPECT_FALSE(scriptForm->Scripter->running());
        EXPECT_EQ(dialogs().texts(), QStringList{"The script was stopped; Line 2"});
        EXPECT_TRUE(scriptForm->runButton->isEnabled());
    }
    dialogs().clear();
    EXPECT_EQ(run("cleartext; textout('again');"), QStringList{"again"});
}

// File > Exit while a script runs from the editor ends the program,
// silently, every time. The windows the application closes on its way out
// are met in an order that differs from one set of windows to the next, so
// the exit is tried on many fresh programs. A program still running a minute
// after Exit is taken for hung: the watchdog stops the script and ends the
// loop, so that the test fails instead of waiting for good.
TEST_F(ScriptTest, ExitDuringAScriptEndsTheProgramEveryTime) {
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE(round);
        start({});
        withdrawstop();
        form->dirtyflag = false;
        form->show();
        scriptForm->execute();
        scriptForm->TMSFNCMemo1->setPlainText("while true do ;");
        QAction* exitaction = nullptr;
        for (QAction* a : form->menuBar()->findChildren<QAction*>())
            if (a->text() == "Exit") exitaction = a;
        ASSERT_NE(exitaction, nullptr);

        bool exited = false, overdue = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            overdue = true;
            scriptForm->Scripter->stop();
            QCoreApplication::exit(1);
        });
        watchdog.start(60000);
        QTimer::singleShot(0, scriptForm, [] { scriptForm->runButton->click(); });
        const stelk::test::OnceReady exit([] { return scriptForm->Scripter->running(); }, [&] {
            exited = true;
            watchdog.start(60000);
            exitaction->trigger();
        });
        const int code = QApplication::exec();
        ASSERT_TRUE(exited);
        EXPECT_FALSE(overdue) << "still running a minute after Exit";
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(scriptForm->Scripter->running());
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
        if (HasFailure()) break;
    }
}

// The program as the user starts it, with a data file and a start-up
// script that ends the program by name while it runs: the program ends,
// every time, without a message.
TEST(ScriptProgram, AStartUpScriptThatExitsEndsTheProgram) {
    QTemporaryDir dir;
    const QString script = dir.filePath("exit.pas");
    writefile(script,
              "i := 0;\r\nwhile true do begin\r\n  i := i + 1;\r\n  if i = 20000 then clickmenu('exit');\r\nend;\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(STELK_PROGRAM, {fixture("native_old.dat"), script});
        ASSERT_TRUE(p.waitForStarted(10000));
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the program still ran after the script's Exit";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
}

TEST_F(ScriptTest, OpenAndSaveKeepTheTextOnFailure) {
    QTemporaryDir dir;
    const QString path = dir.filePath("s.pas");
    writefile(path, "textout(1);\r\ntextout('\xe9');\r\n");  // Windows-1252
    answerNext(true, path);
    scriptForm->openButton->click();
    EXPECT_EQ(scriptForm->TMSFNCMemo1->toPlainText(), QString::fromUtf8("textout(1);\ntextout('é');\n"));

    scriptForm->TMSFNCMemo1->setPlainText("a := 1;\nb := 2;");
    const QString saved = dir.filePath("out.script");
    answerNext(true, saved);
    scriptForm->saveButton->click();
    EXPECT_EQ(readall(saved), QByteArray("a := 1;\r\nb := 2;"));

    dialogs().clear();
    answerNext(true, dir.filePath("missing/x.pas"));
    scriptForm->saveButton->click();
    answerNext(true, dir.filePath("nothing.pas"));
    scriptForm->openButton->click();
    ASSERT_EQ(dialogs().requests.size(), 4u);
    EXPECT_TRUE(dialogs().requests[1].text.startsWith("Cannot create file"));
    EXPECT_TRUE(dialogs().requests[3].text.startsWith("Cannot open file"));
    EXPECT_EQ(scriptForm->TMSFNCMemo1->toPlainText(), "a := 1;\nb := 2;");
    EXPECT_EQ(readall(saved), QByteArray("a := 1;\r\nb := 2;"));
}

TEST_F(ScriptTest, AStartUpScriptRunsOnceOnTheDataFileNamedWithIt) {
    QTemporaryDir dir;
    const QString script = dir.filePath("start.pas");
    writefile(script, "textout(mean(spreadsheet_column(1)));");

    start({fixture("native_full.dat"), script});
    EXPECT_EQ(scriptForm->TMSFNCMemo1->toPlainText(), "textout(mean(spreadsheet_column(1)));");
    EXPECT_FALSE(scriptoutputForm->isVisible());
    form->openStartupFile();
    runstartupscript();
    // The file's first column holds 1,5, 2,25 and ?.
    EXPECT_EQ(lines(), QStringList{"1.875"});
    EXPECT_FALSE(scriptForm->isVisible());
    EXPECT_TRUE(scriptoutputForm->isVisible());

    // One argument: nothing is loaded or run.
    start({fixture("native_full.dat")});
    form->openStartupFile();
    runstartupscript();
    EXPECT_TRUE(scriptForm->TMSFNCMemo1->toPlainText().isEmpty());
    EXPECT_FALSE(scriptoutputForm->isVisible());

    // An unreadable script: its message, and nothing runs.
    start({fixture("native_full.dat"), dir.filePath("none.pas")});
    ASSERT_FALSE(dialogs().requests.empty());
    EXPECT_TRUE(dialogs().requests[0].text.startsWith("Cannot open file"));
    form->openStartupFile();
    runstartupscript();
    EXPECT_FALSE(scriptoutputForm->isVisible());
}

// ---- Output window -------------------------------------------------------------------

TEST_F(ScriptTest, AMatrixSetsTheRangeAndColourScaleUntilTheRunEnds) {
    const grcontext& g = scriptoutputForm->graph();
    QTimer::singleShot(0, scriptForm, [&] {});
    double during[4] = {};
    scriptForm->Scripter->definefunction("probe", 0, TscriptResult::None, [&](TscriptCall&) {
        during[0] = g.xscalestart;
        during[1] = g.xscaleend;
        during[2] = g.yscalestart;
        during[3] = g.yscaleend;
    });
    run("m := array(3, 4); m[1, 1] := -2; m[2, 3] := 5; m[3, 4] := 2147483647; drawmatrix(m, false); probe;");
    EXPECT_EQ(std::vector<double>(during, during + 4), (std::vector<double>{0, 4, -3, 0}));
    EXPECT_TRUE(g.negativey);
    EXPECT_TRUE(g.colorscale);
    EXPECT_EQ(g.colorscalemin, -2);
    EXPECT_EQ(g.colorscalemax, 5);
    ASSERT_EQ(g.grobjects.size(), 1u);
    EXPECT_EQ(g.grobjects[0].otyp, otype::Matrix);
    EXPECT_EQ(g.grobjects[0].tag, 0);
}

TEST_F(ScriptTest, GraphsAreSavedBySvgPdfOrBitmapAsTheExtensionIsWritten) {
    QTemporaryDir dir;
    const QString svg = dir.filePath("g.svg"), pdf = dir.filePath("g.pdf"), caps = dir.filePath("g.SVG"),
                  png = dir.filePath("g.png");
    run(QStringLiteral("drawline(1, 1, 2, 2, red); setaxes(0, 10, 0, 5); savegraphic('%1'); savegraphic('%2'); "
                       "savegraphic('%3'); savegraphic('%4');")
            .arg(svg, pdf, caps, png));
    const QByteArray text = readall(svg);
    ASSERT_TRUE(text.contains("<svg"));
    // Saved with the range set (the axes are labelled up to 9 and 4.5);
    // after the run the screen's range fits the line again.
    EXPECT_TRUE(text.contains(">9<"));
    EXPECT_TRUE(text.contains(">4.5<"));
    EXPECT_LT(scriptoutputForm->graph().xscaleend, 5);
    EXPECT_EQ(QProcess::execute("xmllint", {"--noout", svg}), 0);
    EXPECT_TRUE(readall(pdf).startsWith("%PDF"));
    EXPECT_TRUE(readall(png).startsWith("\x89PNG"));
    // ".SVG" goes to the bitmap writer, which has no such format.
    EXPECT_FALSE(readall(caps).contains("<svg"));
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts().value(0).contains("Unsupported picture format")) << dialogs().texts().value(0).toStdString();
}

TEST_F(ScriptTest, AFailedSvgWriteIsShownOnceAndLaterDrawingWorks) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("missing/g.svg"), good = dir.filePath("g.svg");
    EXPECT_EQ(run(QStringLiteral("drawline(0, 0, 1, 1, red); savegraphic('%1'); textout('on'); drawline(1, 0, 0, 1, "
                                 "blue); redraw; savegraphic('%2');")
                      .arg(bad, good)),
              QStringList{"on"});
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts().value(0).startsWith("Cannot create file"));
    const grcontext& g = scriptoutputForm->graph();
    EXPECT_FALSE(g.svg);
    EXPECT_EQ(g.grobjects.size(), 2u);
    EXPECT_TRUE(readall(good).contains("<svg"));
}

TEST_F(ScriptTest, CopyTakesWhatTheTabShowsAndCloseOnlyHides) {
    run("textout('one'); textout('two'); tablesize(2, 2); tableout(0, 0, 'a'); tableout(1, 1, 'd'); drawline(0, 0, 1, "
        "1, red);");
    QClipboard* clip = QGuiApplication::clipboard();
    scriptoutputForm->TabControl1->setCurrentIndex(0);
    scriptoutputForm->copyButton->click();
    EXPECT_EQ(clip->text(), "one\ntwo");
    scriptoutputForm->TabControl1->setCurrentIndex(2);
    scriptoutputForm->copyButton->click();
    EXPECT_EQ(clip->text(), "a\t\r\n\td\r\n");
    scriptoutputForm->TabControl1->setCurrentIndex(1);
    scriptoutputForm->copyButton->click();
    EXPECT_EQ(clip->image().size(), scriptoutputForm->PaintBox1->bitmap().size());

    scriptoutputForm->closeButton->click();
    EXPECT_FALSE(scriptoutputForm->isVisible());
    EXPECT_EQ(run("textout('three');"), (QStringList{"one", "two", "three"}));
}

// ---- Menu commands by name -------------------------------------------------------------

TEST_F(ScriptTest, MenuCommandsRunByTheirNameInAnyLetterCase) {
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 3; ++c) setdata(r, c, QString::number(r * c + (r % 3) * (c == 2)).toUtf8().constData());
    sheet().selectRange(4, 3, 6, 8);
    EXPECT_EQ(run("clickmenu('Principal components (PCA)'); clickmenu('VECTOR PLOT'); clickmenu('nothing'); "
                  "textout('on');"),
              QStringList{"on"});
    EXPECT_EQ(findform<TpcaForm>(), nullptr);
    EXPECT_TRUE(dialogs().requests.empty());

    run("clickmenu('principal components'); textout('after');");
    TpcaForm* pca = findform<TpcaForm>();
    ASSERT_NE(pca, nullptr);
    EXPECT_TRUE(pca->isVisible());
    EXPECT_EQ(lines().last(), "after");

    // A command with a dialog: the script goes on once it is answered.
    dialogs().clear();
    answerNext(false);
    EXPECT_EQ(run("cleartext; clickmenu('Open'); textout('opened');"), QStringList{"opened"});
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].kind, DialogKind::OpenFile);
}

TEST_F(ScriptTest, ACommandWithoutItsWindowYetSaysSoAndTheScriptGoesOn) {
    // A command the menu knows whose window is not there: the menu's own
    // lookup stands behind every other name.
    const TscriptMenuLookup menu = setscriptmenulookup({});
    setscriptmenulookup([menu](const QString& name) {
        if (name == "LATER WINDOW") return TscriptMenuCommand{true, {}};
        return menu ? menu(name) : TscriptMenuCommand{};
    });
    EXPECT_EQ(run("clickmenu('later window'); textout('on');"), QStringList{"on"});
    EXPECT_EQ(dialogs().texts(), QStringList{"LATER WINDOW is not available yet"});
    setscriptmenulookup(menu);
}

TEST_F(ScriptTest, LogTransformsTheSelectionWithOneUndoState) {
    const TmenuRow* log = commandnamed("LOG");
    ASSERT_NE(log, nullptr);
    if (!log->run) GTEST_SKIP() << "Transform > Log 10 is not built yet";
    setdata(1, 1, "10");
    setdata(2, 1, "1000");
    // The values as typed are the state an Undo goes back to.
    form->undosave(true);
    sheet().selectRange(4, 3, 4, 4);
    const int before = form->undopt1;
    EXPECT_EQ(run("clickmenu('log'); textout(spreadsheet_column(1));"), (QStringList{"1", "3"}));
    EXPECT_EQ(form->undopt1, before + 1);
    form->undo();
    EXPECT_EQ(sheet().cell(4, 4), "1000");
}

// A script that draws tens of thousands of points has its picture drawn on
// a worker after redraw; whatever the script does next to the graph (adds,
// empties, saves) first gives that picture up, so that the
// worker never reads objects being added or freed.
TEST_F(ScriptTest, ChangingTheGraphWhileItsPictureIsDrawnGivesThePictureUp) {
    scriptoutputForm->show();
    scriptoutputForm->TabControl1->setCurrentIndex(1);
    QApplication::processEvents();
    grpaintbox* box = scriptoutputForm->PaintBox1;
    // The worker's first dot waits here until the test lets it on.
    QSemaphore gate;
    std::atomic<bool> shut{false};
    const grdrawer dot = drawerfor(otype::Dot);
    setdrawer(otype::Dot, [&gate, &shut, dot](grcontext& g, int i, QPainter& canvas) {
        if (shut.load()) {
            gate.acquire();
            gate.release();
        }
        dot(g, i, canvas);
    });
    const int n = static_cast<int>(grpaintbox::backgroundfrom) + 5000;
    TarrayD x(n + 1), y(n + 1);
    for (int i = 1; i <= n; ++i) {
        x[i] = i;
        y[i] = (i * 37) % 101;
    }
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"drawpoints", [&] { scriptoutputForm->drawpoints(x, y, 0x0000FF); }},
        {"drawline", [&] { scriptoutputForm->drawline(0, 0, 1, 1, 0x0000FF); }},
        {"drawtext", [&] { scriptoutputForm->drawtext(1, 1, "a", 0x0000FF); }},
        {"cleargraphic", [&] { scriptoutputForm->cleargraphic(); }},
        {"savegraphic svg", [&] { scriptoutputForm->savegraphic(dir.filePath("g.svg")); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        if (scriptoutputForm->graph().grobjects.size() < static_cast<std::size_t>(n))
            scriptoutputForm->drawpoints(x, y, 0xFF0000);
        shut.store(true);
        scriptoutputForm->redrawgraphic();
        ASSERT_TRUE(box->rendering());
        // The worker goes on, but its picture is handed over only when the
        // event loop runs: a change that did not give it up finds it still
        // under way.
        shut.store(false);
        gate.release();
        change();
        EXPECT_FALSE(box->rendering());
        gate.acquire();
    }
    box->finishpicture();
    setdrawer(otype::Dot, dot);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(QFile::exists(dir.filePath("g.svg")));
}
