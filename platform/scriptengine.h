// The script interpreter: a Pascal dialect read by our own lexer and parser
// and run by a tree-walking evaluator, with a registry through which the
// program hands scripts its constants, classes and functions.
//
// The dialect:
// - Names are case-insensitive. Comments: { ... }, (* ... *) and // to the
//   line end. Literals: integers, reals (1.5, 2e-3), hexadecimal ($FF),
//   strings ('it''s', with #13 or #$0D character codes joined on), True,
//   False and nil (unassigned).
// - A script is a sequence of declarations and statements; `program name;`,
//   `uses ...;` and a closing `begin ... end.` are optional. `var` and
//   `const` take optional types; a declared type gives the variable its
//   first value (Integer 0, Real 0.0, String '', Boolean False, an
//   array[a..b, c..d] of T filled with T's default), but every variable
//   holds whatever is assigned to it. With `explicit` off (the default) a
//   name used without declaration is a variable of the routine that uses it.
// - procedure and function with value and var parameters; a function's
//   value is `Result` or its own name on the left of `:=`; recursion; a
//   routine may be called before it is declared.
// - Statements: begin ... end, if, case (labels, lists and ranges a..b,
//   else), for ... to / downto (bounds evaluated once), while, repeat ...
//   until, break, continue, exit, try ... except ... end, try ... finally
//   ... end; assignment to variables, array elements (a[i, j] or a[i][j]),
//   string characters and object properties.
// - Operators in Pascal precedence: not and unary signs; * / div mod and;
//   + - or xor; = <> < > <= >=. `/` always gives a real; div and mod
//   truncate toward zero; and, or, xor work on Booleans (and, or stop
//   early) and bit by bit on integers. `+` joins strings, and a string
//   with a number gives the string joined with the number's text; the
//   other operators read strings as numbers. Integer arithmetic that
//   overflows continues in reals.
// - Values are variants (scriptvalue.h). Arrays keep their bounds per
//   dimension, copy on assignment and check every index.
// - Standard routines: IntToStr, FloatToStr, StrToInt, StrToFloat, VarToStr,
//   Length, Copy, Pos, UpperCase, LowerCase, Trim, Chr, Ord, Abs, Sqr, Sqrt,
//   Exp, Ln, Sin, Cos, ArcTan, Power, Trunc, Round, Frac, Int, Odd, Inc,
//   Dec, VarArrayCreate, VarArrayOf, VarArrayLowBound, VarArrayHighBound,
//   VarArrayDimCount, VarIsArray, VarIsEmpty, ShowMessage (the dialog
//   layer); the constants varInteger, varDouble, varString, varBoolean,
//   varVariant (and the other var... type codes) for VarArrayCreate;
//   `[a, b, ...]` makes an array of variants from 0.
// - Scripts cannot call native libraries: the interpreter offers no such
//   declaration.
//
// Running: the script runs on the calling (interface) thread; every few
// hundredths of a second the statement about to run lets the interface's
// events in, so the windows repaint and the user can stop the script, and
// looks for a stop. A stopped script ends there with the run-time error
// "The script was stopped" at that statement, which no try ... except
// catches; when the program ends the script stops without a message.
//
// Errors: a compile error stops the script before any statement runs; a
// run-time error (a bad index, a failed conversion, division by zero, an
// exception of a registered function) stops it at the failing statement
// unless a try ... except catches it. Either goes to its callback with the
// message and the one-based line and column. Nothing can crash the
// program: the interpreter checks what it runs, limits recursion and array
// sizes, and turns library exceptions into run-time errors.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scriptvalue.h"

class QWidget;

namespace stelk {

class StopRequest;
class TscriptEngine;

// What a registered function is handed: its arguments (counted from 0 in
// the order the script passes them), read with the interpreter's
// conversions, and the call's result, which the handler may leave unset
// (the call then gives an unassigned value).
class TscriptCall {
public:
    TscriptCall(std::vector<TscriptValue>& args, const QString& name) : args_(args), name_(name) {}
    int argcount() const { return static_cast<int>(args_.size()); }
    const TscriptValue& arg(int i) const { return args_.at(static_cast<std::size_t>(i)); }
    double argfloat(int i) const { return scripttoreal(arg(i)); }
    int argint(int i) const;
    bool argbool(int i) const { return scripttobool(arg(i)); }
    QString argstring(int i) const { return scripttostring(arg(i)); }
    void setresult(TscriptValue v) {
        result_ = std::move(v);
        hasresult_ = true;
    }
    bool hasresult() const { return hasresult_; }
    TscriptValue& result() { return result_; }
    const QString& name() const { return name_; }

private:
    std::vector<TscriptValue>& args_;
    const QString& name_;
    TscriptValue result_;
    bool hasresult_ = false;
};

// The result kind declared for a registered function; None makes it a
// procedure, which an expression cannot use.
enum class TscriptResult { None, Integer, Real, String, Boolean, Value };

using TscriptHandler = std::function<void(TscriptCall&)>;
// Makes the widget of a registered class for a script's Create(owner);
// owner is null for nil.
using TscriptFactory = std::function<QWidget*(QWidget* owner)>;
// An error callback: the message, the one-based line and column, and a flag
// the callback clears when it has shown the error itself (otherwise the
// interpreter shows the message through the dialog layer).
using TscriptErrorCallback = std::function<void(QString& msg, int row, int col, bool& showException)>;

struct TscriptProgram;

class TscriptEngine {
public:
    TscriptEngine();
    ~TscriptEngine();
    TscriptEngine(const TscriptEngine&) = delete;
    TscriptEngine& operator=(const TscriptEngine&) = delete;

    // Names undeclared in the script are an error (off: they are variables).
    bool optionexplicit = false;
    TscriptErrorCallback oncompileerror;
    TscriptErrorCallback onruntimeerror;

    void defineconstant(const QString& name, const TscriptValue& value);
    // Objects of a class: Create(owner), Free, and the properties Left, Top,
    // Width, Height, Caption, Text, Checked and Visible of its widget.
    void defineclass(const QString& name, TscriptFactory create);
    // argc: the number of arguments every call must pass (checked when the
    // script is compiled).
    void definefunction(const QString& name, int argc, TscriptResult result, TscriptHandler handler);
    // Every name a script can call or read besides its own names and the
    // statements of the language: the defined functions, constants and
    // classes, then the standard routines and constants, in lower case.
    QStringList names() const;

    void setsource(const QString& source);
    const QString& source() const { return source_; }
    // Compiles the source (once per source text) and runs it. False after a
    // compile or run-time error, which reached its callback.
    bool execute();
    // Compiles without running; false after a compile error.
    bool compile();
    // A script runs: a second execute is refused (false, no callback).
    bool running() const { return running_; }
    // Asks the running script to stop before its next statement (nothing
    // when none runs).
    void stop();

    // Deepest nesting of routine calls before a run-time error (earlier
    // when the thread's stack runs short).
    static constexpr int maxcalldepth = 20000;

    struct Impl;

private:
    void reporterror(const TscriptErrorCallback& cb, QString msg, int row, int col);
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<TscriptProgram> program_;
    QString source_;
    bool compiled_ = false;
    bool running_ = false;
    // The running script's stop request.
    std::shared_ptr<StopRequest> stop_;
};

}  // namespace stelk
