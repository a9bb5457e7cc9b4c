// Inside the interpreter: the syntax tree the parser builds, the names it
// binds when the whole script is read, and the evaluator that walks it.
//
// Variables live in vars: the globals in one vector, the locals of each
// routine call in a frame made for the call. A var parameter is a pointer
// to the caller's variable; an argument that is an array element or a
// property is copied in and written back after the call, so that no
// pointer into an array can outlive a change of that array.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/scriptengine.h"
#include "platform/scriptlexer.h"

namespace stelk::script {

struct Runtime;
struct Resolver;
struct Routine;

// How a statement ends: normally, or leaving a loop or routine early.
enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Node {
    int line = 0, col = 0;
    virtual ~Node() = default;
};

struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct Expr : Node {
    virtual TscriptValue eval(Runtime& rt) = 0;
    // Binds names; returns a replacement for this node, or null to keep it.
    virtual ExprP resolve(Resolver&) { return nullptr; }
    // As resolve, for the target of an assignment or a var argument.
    virtual ExprP resolvetarget(Resolver& r);
    // Targets: plain variables, elements and properties.
    virtual bool istarget() const { return false; }
    virtual void assign(Runtime& rt, TscriptValue v);
    // The storage of a plain variable (for var parameters), else null.
    virtual TscriptValue* slot(Runtime&) { return nullptr; }
    // False for a call of a procedure.
    virtual bool hasvalue() const { return true; }
};

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;

struct Stmt : Node {
    virtual Flow exec(Runtime& rt) = 0;
    virtual void resolve(Resolver&) {}
};

// Runs one statement, giving a run-time error without a position the
// position of this statement (the innermost one that failed).
Flow run(Stmt* s, Runtime& rt);

void resolveexpr(Resolver& r, ExprP& e);
void resolvetarget(Resolver& r, ExprP& e);

// ---- Declarations ------------------------------------------------------------

// The type written in a declaration: a simple kind, or an array of a kind
// with constant bounds per dimension.
struct TypeSpec {
    TscriptKind kind = TscriptKind::Empty;
    bool isarray = false;
    TscriptKind elem = TscriptKind::Empty;
    std::vector<std::pair<ExprP, ExprP>> bounds;
};

// A variable or constant of a scope, with what gives it its first value.
struct VarDecl {
    QString name;
    int line = 0, col = 0;
    bool isconst = false;
    std::shared_ptr<TypeSpec> type;  // null: untyped
    ExprP init;                      // constants' value
    int slot = -1;
};

struct Param {
    QString name;
    bool byref = false;
};

struct Routine {
    QString name;
    int line = 0, col = 0;
    bool isfunction = false;
    bool defined = false;  // has a body (not only a forward declaration)
    std::vector<Param> params;
    std::vector<VarDecl> locals;
    StmtP body;
    // Slots: parameters first, then Result (functions), then locals and
    // the implicit variables found while binding names.
    int nslots = 0;
    int resultslot = -1;
    QHash<QString, int> slotof;        // lower-case name -> slot
    QHash<QString, bool> readonly;     // constants
};

struct Program {
    std::vector<std::unique_ptr<Routine>> routines;
    QHash<QString, Routine*> routineof;  // lower-case name
    std::vector<VarDecl> globals;
    QHash<QString, int> globalof;        // lower-case name -> slot
    QHash<QString, bool> globalreadonly;
    int nglobals = 0;
    std::vector<StmtP> main;
};

// ---- Registry ------------------------------------------------------------------

struct Function {
    QString name;
    int argc = 0;
    TscriptResult result = TscriptResult::Value;
    TscriptHandler handler;
};

struct ClassDef {
    QString name;
    TscriptFactory create;
};

// Standard routines: fixed or ranged argument counts, evaluated arguments.
struct Builtin {
    const char* name;
    int minargs, maxargs;
    bool hasvalue;
    TscriptValue (*fn)(std::vector<TscriptValue>& args);
};
const Builtin* findbuiltin(const QString& lowername);
// Constants of the standard library (varDouble, ...), null when none.
const TscriptValue* findbuiltinconstant(const QString& lowername);
// The names of the standard routines and constants, in lower case.
QStringList builtinnames();

}  // namespace stelk::script

namespace stelk {
struct TscriptEngine::Impl {
    QHash<QString, script::Function> functions;  // lower-case names
    QHash<QString, TscriptValue> constants;
    QHash<QString, script::ClassDef> classes;
};
struct TscriptProgram : script::Program {};
}  // namespace stelk

namespace stelk::script {

// Parses a whole script (tokens from tokenize) and binds its names; throws
// CompileError.
void compileprogram(const std::vector<Token>& tokens, TscriptEngine::Impl& registry, bool explicitnames,
                    Program& out);

// ---- Run-time state --------------------------------------------------------------

struct Frame {
    TscriptValue* vars = nullptr;
    TscriptValue** refs = nullptr;  // var parameters, by parameter index
};

struct Runtime {
    TscriptEngine::Impl& registry;
    Program& program;
    std::vector<TscriptValue> globals;
    Frame frame;
    int depth = 0;
    // Routine calls stop with an error once the stack reaches this address
    // (stacks grow downward), leaving room for what handlers call.
    const char* stacklimit = nullptr;
    // Raised by the run's pacer every few hundredths of a second: the next
    // statement lets the interface's events in and looks for a stop.
    std::atomic<bool>* due = nullptr;
};

// Thrown at the statement where a run stops (the user's Stop, or the
// program ending); not a script error, so no try ... except catches it.
struct Stopped {
    int line = 0, col = 0;
};

// Between statements: when the pacer has raised its flag, the interface's
// events run and a stop asked for meanwhile ends the run at `at`.
void pacenow(Runtime& rt, const Node& at);
inline void pace(Runtime& rt, const Node& at) {
    if (rt.due && rt.due->load(std::memory_order_relaxed)) pacenow(rt, at);
}

// Operators.
enum class Op : std::uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Eq, Ne, Lt, Gt, Le, Ge, Neg, Not, Pos };
TscriptValue binaryop(Op op, const TscriptValue& a, const TscriptValue& b);
TscriptValue unaryop(Op op, const TscriptValue& a);
// Value equality as `=` sees it (case labels too).
bool scriptequal(const TscriptValue& a, const TscriptValue& b);

// ---- Object members ------------------------------------------------------------------

TscriptValue getmember(const TscriptValue& obj, const QString& member);
void setmember(const TscriptValue& obj, const QString& member, const TscriptValue& v);
// Methods without value (Free).
void callmember(const TscriptValue& obj, const QString& member, std::vector<TscriptValue>& args);
TscriptValue construct(const ClassDef& cls, const TscriptValue& owner);

}  // namespace stelk::script
