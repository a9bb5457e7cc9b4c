// The script interpreter: the language against Free Pascal, the dialect's
// own freedoms, errors with their positions, the registry and objects.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <stdexcept>

#include "platform/scriptengine.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

struct Outcome {
    QStringList out;
    QString error;
    int row = 0, col = 0;
    bool compileerror = false, runtimeerror = false;
};

// How the test-only function out() writes a value: integers in full,
// reals with six decimals, Booleans as TRUE / FALSE (as Free Pascal's
// writeln shows them), strings as they are.
QString shown(const TscriptValue& v) {
    switch (v.kind()) {
        case TscriptKind::Integer: return QString::number(v.intvalue());
        case TscriptKind::Real: return QString::number(v.realvalue(), 'f', 6);
        case TscriptKind::Boolean: return v.boolvalue() ? "TRUE" : "FALSE";
        case TscriptKind::Empty: return "<unassigned>";
        default: return scripttostring(v);
    }
}

Outcome runscript(const QString& source, const std::function<void(TscriptEngine&)>& setup = {}) {
    Outcome o;
    TscriptEngine e;
    e.definefunction("out", 1, TscriptResult::None, [&o](TscriptCall& c) { o.out << shown(c.arg(0)); });
    e.oncompileerror = [&o](QString& msg, int row, int col, bool& show) {
        o.compileerror = true;
        o.error = msg;
        o.row = row;
        o.col = col;
        show = false;
    };
    e.onruntimeerror = [&o](QString& msg, int row, int col, bool& show) {
        o.runtimeerror = true;
        o.error = msg;
        o.row = row;
        o.col = col;
        show = false;
    };
    if (setup) setup(e);
    e.setsource(source);
    e.execute();
    return o;
}

struct LanguageCase {
    const char* name;
    const char* source;
    std::vector<QString> expected;
};

// Expected: the same text compiled by Free Pascal 3.2 (fpc -Sa, {$mode
// delphi}, uses SysUtils) with out() overloaded for Int64 (writeln(x)),
// Double (writeln(x:0:6)), string and Boolean, run and its lines copied.
const LanguageCase languagecases[] = {
    {"precedence",
     " begin out(1 + 2 * 3 - 4 / 2); out(-2 * 3 + 10 div 3); out(not false or false); out(2 + 3 * 4 mod 5); out((1 < 2) and (3 > 2)); out(2 * -3); out(-3 mod 2 * 2) end.",
     {"5.000000", "-3", "TRUE", "4", "TRUE", "-6", "-2"}},
    {"divmod",
     " begin out(-7 div 2); out(-7 mod 2); out(7 div -2); out(7 mod -2); out(-7 mod -2); out(-7 div -2) end.",
     {"-3", "-1", "-3", "1", "-1", "3"}},
    {"slash",
     " begin out(7 / 2); out(4 / 2); out(1 / 3); out(-1 / 8) end.",
     {"3.500000", "2.000000", "0.333333", "-0.125000"}},
    {"strings",
     "var s: string; begin out('it''s'); out(#65#66); s := 'a'#13'b'; out(Length(s)); out(#$41 + 'z'); out(Copy('abcdef', 2, 3)); out(Pos('cd', 'abcdef')); out(UpperCase('aBc')); out(Length('')) end.",
     {"it's", "AB", "3", "Az", "bcd", "3", "ABC", "0"}},
    {"bounds_once",
     "var i, n, cnt: Integer; begin n := 3; cnt := 0; for i := 1 to n do begin n := n + 1; cnt := cnt + 1 end; out(cnt); out(n) end.",
     {"3", "6"}},
    {"downto",
     "var i, s: Integer; begin s := 0; for i := 5 downto 1 do s := s * 10 + i; out(s); for i := 1 downto 2 do out('never'); out('done') end.",
     {"54321", "done"}},
    {"break_continue",
     "var i, s: Integer; begin s := 0; for i := 1 to 10 do begin if i mod 2 = 0 then continue; if i > 7 then break; s := s + i end; out(s); i := 0; while true do begin i := i + 1; if i = 4 then break end; out(i); repeat i := i - 1 until i <= 0; out(i) end.",
     {"16", "4", "0"}},
    {"case_ranges",
     "procedure classify(x: Integer); begin case x of 1..3: out('low'); 4, 5: out('mid'); -2: out('neg') else out('high') end end; begin classify(2); classify(5); classify(9); classify(-2); classify(3) end.",
     {"low", "mid", "high", "neg", "low"}},
    {"recursion",
     "function fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2) end; function ack(m, n: Integer): Integer; begin if m = 0 then ack := n + 1 else if n = 0 then ack := ack(m - 1, 1) else ack := ack(m - 1, ack(m, n - 1)) end; begin out(fib(20)); out(ack(2, 3)) end.",
     {"6765", "9"}},
    {"var_params",
     "var x, y: Integer; procedure swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t end; procedure bump(var a: Integer; n: Integer); begin a := a + n; n := 0 end; begin x := 1; y := 2; swap(x, y); out(x); out(y); bump(x, 5); out(x); Inc(x); Inc(x, 3); Dec(y); out(x); out(y) end.",
     {"2", "1", "7", "11", "0"}},
    {"bounds_0_1",
     "var a: array[0..2] of Integer; b: array[1..3] of Integer; i: Integer; begin for i := 0 to 2 do a[i] := i * 10; for i := 1 to 3 do b[i] := a[i - 1] + 1; out(a[0]); out(a[2]); out(b[1]); out(b[3]) end.",
     {"0", "20", "1", "21"}},
    {"copy_semantics",
     "var a, b: array[1..3] of Integer; begin a[1] := 1; a[2] := 2; a[3] := 3; b := a; b[1] := 9; out(a[1]); out(b[1]); a[2] := 7; out(b[2]) end.",
     {"1", "9", "2"}},
    {"exceptions",
     "var x: Integer; begin try try x := StrToInt('x'); out('not here') finally out('finally') end except out('except') end; try x := 1; out('body') except out('no') end; out(x) end.",
     {"finally", "except", "body", "1"}},
    {"exit_result",
     "function f(n: Integer): Integer; begin Result := 1; if n > 0 then exit; Result := 2 end; procedure p; begin out('a'); exit; out('b') end; begin out(f(1)); out(f(0)); p end.",
     {"1", "2", "a"}},
    {"round_trunc",
     " begin out(Round(2.5)); out(Round(3.5)); out(Round(-2.5)); out(Trunc(-2.7)); out(Trunc(2.7)); out(Frac(2.75)); out(Int(-2.5)); out(Abs(-3)); out(Sqr(4)); out(Sqrt(2)) end.",
     {"2", "4", "-2", "-2", "2", "0.750000", "-2.000000", "3", "16", "1.414214"}},
    {"booleans",
     "var b: Boolean; begin b := (3 > 2) xor (2 > 1); out(b); out(5 and 3); out(5 or 3); out(5 xor 3); out(not 0); out(Ord(true)); out(Odd(3)) end.",
     {"FALSE", "1", "7", "6", "-1", "1", "TRUE"}},
};

}  // namespace

TEST(ScriptLanguage, ProgramsGiveWhatFreePascalGives) {
    for (const LanguageCase& c : languagecases) {
        SCOPED_TRACE(c.name);
        const Outcome o = runscript(QString::fromUtf8(c.source));
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString() << " line " << o.row;
        EXPECT_EQ(o.out, QStringList(c.expected.begin(), c.expected.end()));
    }
}

TEST(ScriptLanguage, DialectFreedoms) {
    struct Case {
        const char* source;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        // No heading, no begin ... end, undeclared variables, any letter case.
        {"X := 2; y := x * 3; OUT(Y);", {"6"}},
        {"program p; uses Classes; begin out(1) end.", {"1"}},
        {"{ brace } (* paren\nstar *) out(1); // to the end\nout($1F);", {"1", "31"}},
        {"out(True); out(false); out(nil = nil);", {"TRUE", "FALSE", "TRUE"}},
        // A routine may be called before its declaration; the main program's
        // undeclared variable is the routine's too.
        {"total := 5; show; procedure show; begin out(total) end;", {"5"}},
        // A declared type gives the first value; untyped declarations start unassigned.
        {"var i: Integer; r: Real; s: string; b: Boolean; var v; begin out(i); out(r); out(s + '|'); out(b); out(v) end.",
         {"0", "0.000000", "|", "FALSE", "<unassigned>"}},
        {"const n = 3; k: Real = 2; out(n * k);", {"6.000000"}},
        // Unassigned is 0 in arithmetic and '' in text.
        {"s := s + 1.5; t := t + 'a'; out(s); out(t);", {"1.500000", "a"}},
        {"out('n = ' + 3); out(2 + 'x'); out('3' * 2);", {"n = 3", "2x", "6.000000"}},
        // Integer arithmetic that overflows goes on in reals.
        {"out(9223372036854775807 + 1 > 0);", {"TRUE"}},
        // Variant arrays with bounds per dimension, a[i, j] and a[i][j].
        {"a := VarArrayCreate([0, 2, 1, 3], varDouble); a[2, 3] := 7; out(a[2][3]); out(VarArrayLowBound(a, 1)); "
         "out(VarArrayHighBound(a, 2)); out(VarArrayDimCount(a)); out(a[0, 1]);",
         {"7.000000", "0", "3", "2", "0.000000"}},
        {"a := [1, 'x', 2.5]; out(VarArrayHighBound(a, 1)); out(a[1]); b := VarArrayOf([4, 5]); out(b[1] + 1);",
         {"2", "x", "6"}},
        // Elements convert to the array's kind; variant arrays keep anything.
        {"a := VarArrayCreate([1, 2], varInteger); a[1] := 2.5; a[2] := '7'; out(a[1]); out(a[2] * 2);", {"2", "14"}},
        // Arrays of arrays copy as wholes.
        {"a := VarArrayCreate([1, 2], varVariant); b := VarArrayCreate([1, 2], varDouble); a[1] := b; b[1] := 5; "
         "out(a[1][1]); a[1][2] := 6; out(b[2]); out(a[1][2]);",
         {"0.000000", "0.000000", "6.000000"}},
        // A var argument that is an element is written back after the call.
        {"procedure setit(var x); begin x := 42 end; a := VarArrayCreate([1, 2], varVariant); setit(a[2]); out(a[2]);",
         {"42"}},
        // String characters.
        {"s := 'abc'; s[2] := 'X'; out(s); out(s[3]);", {"aXc", "c"}},
        // The name of a function takes its value on the left side.
        {"function twice(x): Real; begin twice := 2 * x end; out(twice(1.5));", {"3.000000"}},
        {"case 'b' of 'a': out(1); 'b', 'c': out(2) end;", {"2"}},
        {"out(StrToFloat(' 2.5 ')); out(FloatToStr(0.5)); out(IntToStr(12) + VarToStr(True));",
         {"2.500000", "0.5", "12True"}},
        {"x := 10; while x > 0 do x := x - 3; out(x); if x < 0 then out('neg') else out('pos');", {"-2", "neg"}},
        {"for i := 1 to 3 do begin try if i = 2 then continue; out(i) finally out('f') end end;",
         {"1", "f", "f", "3", "f"}},
        {"function f: Integer; begin try Result := 1; exit finally Result := 2 end end; out(f);", {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome o = runscript(QString::fromUtf8(c.source));
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString() << " line " << o.row;
        EXPECT_EQ(o.out, QStringList(c.expected.begin(), c.expected.end()));
    }
}

TEST(ScriptErrors, CompileErrorsStopBeforeAnyStatementWithTheirPosition) {
    struct Case {
        const char* source;
        const char* message;
        int row, col;
    };
    const Case cases[] = {
        {"out(1);\nx := ;", "Expression expected but ';' found", 2, 6},
        {"out(1);\nout(1, 2);", "Wrong number of arguments for 'out' (1 expected, 2 given)", 2, 1},
        {"out(1);\nnosuch(3);", "Unknown routine 'nosuch'", 2, 1},
        {"out(1);\nbreak;", "'break' outside a loop", 2, 1},
        {"out(1); x := 'abc", "Unterminated string", 1, 14},
        {"out(1); { open", "Unterminated comment", 1, 9},
        {"const c = 1; c := 2;", "Cannot assign to constant 'c'", 1, 14},
        {"out := 3;", "Cannot assign to 'out'", 1, 1},
        {"x := out(2);", "'out' has no value to use in an expression", 1, 6},
        {"procedure p(var a); begin end; p(3);", "Variable expected for var parameter 'a'", 1, 34},
        {"if 1 = 1 then out(1) else else", "';' expected but 'else' found", 1, 27},
        {"procedure p; procedure q; begin end; begin end;", "Routines inside routines are not supported", 1, 14},
        {"out(1) x := 2;", "';' expected but 'x' found", 1, 8},
        {"var a: array of Integer;", "Arrays need their bounds: array[low..high] of type", 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome o = runscript(QString::fromUtf8(c.source));
        EXPECT_TRUE(o.compileerror);
        EXPECT_TRUE(o.out.isEmpty());
        EXPECT_EQ(o.error, c.message);
        EXPECT_EQ(o.row, c.row);
        EXPECT_EQ(o.col, c.col);
    }
    // Nesting and operator chains too deep to follow are refused, never a
    // stack overflow; long but reasonable ones run.
    for (const QString& deep : {QString("x := 1") + QString(" + 1").repeated(100000) + ";",
                                QString("x := ") + QString("(").repeated(50000) + "1" + QString(")").repeated(50000),
                                QString("begin ").repeated(50000) + QString("end ").repeated(50000),
                                QString("if true then ").repeated(50000) + "out(1);"}) {
        const Outcome o = runscript(deep);
        EXPECT_EQ(o.error, "Script nested too deeply");
        EXPECT_TRUE(o.compileerror);
    }
    EXPECT_EQ(runscript("out(1" + QString(" + 1").repeated(900) + ");").out, QStringList{"901"});

    // With explicit names an undeclared name is an error too.
    const Outcome o = runscript("var a;\na := b;", [](TscriptEngine& e) { e.optionexplicit = true; });
    EXPECT_EQ(o.error, "Unknown identifier 'b'");
    EXPECT_EQ(o.row, 2);
}

TEST(ScriptErrors, RunTimeErrorsStopAtTheFailingStatement) {
    struct Case {
        const char* source;
        const char* message;
        int row;
        std::vector<QString> before;
    };
    const Case cases[] = {
        {"a := VarArrayCreate([1, 3], varDouble);\nout(1);\na[4] := 1;\nout(2);", "Index 4 out of bounds 1..3", 3, {"1"}},
        {"var a: array[0..2] of Integer;\nout(a[-1]);", "Index -1 out of bounds 0..2", 2, {}},
        {"a := VarArrayCreate([1, 2, 1, 2], varDouble);\nout(a[1]);", "1 indices given for an array of 2 dimensions", 2, {}},
        {"x := StrToFloat('1,5x');", "'1,5x' is not a valid floating point value", 1, {}},
        {"x := 'abc' * 2;", "Could not convert 'abc' to a number", 1, {}},
        {"x := 1;\nif x then out(1);", "Could not convert Integer to a Boolean", 2, {}},
        {"x := 0;\ny := 1 / x;", "Division by zero", 2, {}},
        {"x := 5 mod 0;", "Division by zero", 1, {}},
        {"x := 3;\nout(x[1]);", "A value of kind Integer has no elements", 2, {}},
        {"s := 'ab';\nout(s[3]);", "Index 3 out of bounds 1..2", 2, {}},
        {"v := VarArrayCreate([1, 2], varDouble);\nout(v + 1);", "Operator + cannot combine Array and Integer", 2, {}},
        {"function f(n); begin Result := f(n + 1) end;\nout(f(1));", "Stack overflow", 1, {}},
        {"a := VarArrayCreate([1, 100000, 1, 100000], varDouble);", "Array too large", 1, {}},
        {"out(Round(1e300));", "Invalid floating point operation", 1, {}},
        // A routine's error points into the routine.
        {"procedure p;\nbegin\n  out(StrToInt('q'))\nend;\np;", "'q' is not a valid integer value", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Outcome o = runscript(QString::fromUtf8(c.source));
        EXPECT_TRUE(o.runtimeerror);
        EXPECT_TRUE(o.error.startsWith(c.message)) << o.error.toStdString();
        EXPECT_EQ(o.row, c.row);
        EXPECT_EQ(o.out, QStringList(c.before.begin(), c.before.end()));
    }
    // try ... except catches them; the script goes on.
    const Outcome o = runscript("try a := VarArrayCreate([1, 2], varDouble); a[3] := 1 except out('caught') end; out('on');");
    EXPECT_FALSE(o.runtimeerror);
    EXPECT_EQ(o.out, (QStringList{"caught", "on"}));
}

TEST(ScriptRegistry, FunctionsReadTheirArgumentsAndMayLeaveTheResultUnset) {
    const auto setup = [](TscriptEngine& e) {
        e.defineconstant("seven", TscriptValue(7));
        e.definefunction("asint", 1, TscriptResult::Integer, [](TscriptCall& c) { c.setresult(c.argint(0)); });
        e.definefunction("astext", 1, TscriptResult::String, [](TscriptCall& c) { c.setresult(c.argstring(0)); });
        e.definefunction("half", 1, TscriptResult::Real, [](TscriptCall& c) { c.setresult(c.argfloat(0) / 2); });
        e.definefunction("flip", 1, TscriptResult::Value, [](TscriptCall& c) { c.setresult(!c.argbool(0)); });
        e.definefunction("nothing", 1, TscriptResult::Value, [](TscriptCall&) {});
        e.definefunction("fails", 0, TscriptResult::Value,
                         [](TscriptCall&) { throw std::out_of_range("Range check error: index 9"); });
    };
    Outcome o = runscript(
        "out(asint(2.5)); out(asint(3.5)); out(asint('12')); out(astext(1.25)); out(half(seven)); out(flip(false)); "
        "x := nothing(1); out(VarIsEmpty(x)); out(x + 1);",
        setup);
    EXPECT_EQ(o.out, (QStringList{"2", "4", "12", "1.25", "3.500000", "TRUE", "TRUE", "1"}));
    EXPECT_TRUE(o.error.isEmpty());

    // Using the missing result as an array, a failed conversion of an
    // argument and an exception of the handler are run-time errors.
    o = runscript("x := nothing(1);\nout(x[1]);", setup);
    EXPECT_EQ(o.error, "A value of kind Unassigned has no elements");
    EXPECT_EQ(o.row, 2);
    o = runscript("out(half('x'));", setup);
    EXPECT_EQ(o.error, "Could not convert 'x' to a number");
    o = runscript("out(1);\nfails;", setup);
    EXPECT_EQ(o.error, "Range check error: index 9");
    EXPECT_EQ(o.row, 2);
    o = runscript("out(asint(1e12));", setup);
    EXPECT_EQ(o.error, "1000000000000 is out of the integer range");
}

TEST(ScriptRegistry, UnhandledErrorsAreShownThroughTheDialogLayer) {
    dialogs().clear();
    TscriptEngine e;
    e.setsource("x := 1 div 0;");
    EXPECT_FALSE(e.execute());
    EXPECT_EQ(dialogs().texts(), QStringList{"Division by zero"});
    dialogs().clear();
    e.setsource("ShowMessage('hello ' + 1);");
    EXPECT_TRUE(e.execute());
    EXPECT_EQ(dialogs().texts(), QStringList{"hello 1"});
}

TEST(ScriptRegistry, ASecondRunInsideARunIsRefused) {
    TscriptEngine e;
    bool inner = true;
    e.definefunction("again", 0, TscriptResult::None, [&](TscriptCall&) { inner = e.execute(); });
    e.setsource("again;");
    EXPECT_TRUE(e.execute());
    EXPECT_FALSE(inner);
    EXPECT_FALSE(e.running());
}

TEST(ScriptObjects, ControlsAreCreatedSetReadAndFreed) {
    QWidget holder;
    QPointer<QWidget> made;
    const auto setup = [&](TscriptEngine& e) {
        e.defineclass("TscriptForm", [&](QWidget* owner) {
            auto* w = new QWidget(owner ? owner : &holder, Qt::Window);
            made = w;
            return w;
        });
        // Controls made without an owner belong to the holder, like the
        // forms, so that none outlives the test.
        e.defineclass("TButton", [&](QWidget* owner) { return new QPushButton(owner ? owner : &holder); });
        e.defineclass("TCheckBox", [&](QWidget* owner) {
            auto* b = new QPushButton(owner ? owner : &holder);
            b->setCheckable(true);
            return b;
        });
    };
    Outcome o = runscript(
        "f := TscriptForm.Create(nil); f.Caption := 'Input'; b := TButton.Create(f); b.Caption := 'Go'; "
        "b.Left := 10; b.Top := 20; b.Width := 50; b.Height := 30; c := TCheckBox.Create(f); c.Checked := true; "
        "out(f.Caption); out(b.Text); out(b.Left + b.Top); out(b.Width * b.Height); out(c.Checked); out(b.Visible); "
        "f.Visible := false; out(f.Visible);",
        setup);
    EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.out, (QStringList{"Input", "Go", "30", "1500", "TRUE", "TRUE", "FALSE"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->windowTitle(), "Input");
    EXPECT_EQ(made->findChildren<QPushButton*>().size(), 2);

    // Freed objects give an error when used, never a crash; freeing the
    // owner frees its controls.
    o = runscript("f := TscriptForm.Create(nil); b := TButton.Create(f); f.Free;\nb.Caption := 'x';", setup);
    EXPECT_FALSE(made);
    EXPECT_EQ(o.error, "The TButton object has been freed");
    EXPECT_EQ(o.row, 2);
    o = runscript("b := TButton.Create(nil);\nout(b.Checked);", setup);
    EXPECT_EQ(o.error, "TButton has no member 'Checked'");
    o = runscript("x := TButton;", setup);
    EXPECT_TRUE(o.compileerror);
}
