// The node classes of the interpreter's syntax tree (scriptnodes.h says how
// they fit together). Names are bound by resolve once the whole script is
// read; evaluation then never looks a name up.
#pragma once

#include "platform/scriptnodes.h"

namespace stelk::script {

struct Resolver {
    Program& prog;
    TscriptEngine::Impl& reg;
    bool explicitnames;
    Routine* routine = nullptr;  // the routine whose body is bound, null for the main program
    int loops = 0;               // loops around the statement being bound

    enum class What { None, Local, Ref, Global, Routine, Function, Constant, Class, Builtin };
    struct Found {
        What what = What::None;
        int slot = -1;
        bool readonly = false;
        Routine* routine = nullptr;
        const Function* function = nullptr;
        const TscriptValue* constant = nullptr;
        const ClassDef* cls = nullptr;
        const Builtin* builtin = nullptr;
    };
    Found lookup(const QString& lower, bool target) const;
    // A variable node for a name that is not declared (a new variable of
    // the routine, or of the script in the main program).
    ExprP implicitvariable(const QString& lower, int line, int col);
    [[noreturn]] void fail(const QString& msg, const Node& at) const { throw CompileError(msg, at.line, at.col); }
};

template <class T>
T* located(T* n, int line, int col) {
    n->line = line;
    n->col = col;
    return n;
}

// ---- Expressions ---------------------------------------------------------------

struct ConstExpr : Expr {
    explicit ConstExpr(TscriptValue v) : value(std::move(v)) {}
    TscriptValue eval(Runtime&) override { return value; }
    TscriptValue value;
};

// A name, with or without arguments, until it is bound.
struct NameExpr : Expr {
    QString name;
    std::vector<ExprP> args;
    bool parens = false;
    TscriptValue eval(Runtime&) override;
    ExprP resolve(Resolver& r) override;
    ExprP resolvetarget(Resolver& r) override;
    bool istarget() const override { return args.empty() && !parens; }
    // Binds the name as the statement it stands alone as: a call, Break,
    // Continue, Exit, Inc or Dec.
    StmtP resolvestatement(Resolver& r);
};

struct LocalVar : Expr {
    int index = 0;
    TscriptValue eval(Runtime& rt) override;
    bool istarget() const override { return true; }
    void assign(Runtime& rt, TscriptValue v) override;
    TscriptValue* slot(Runtime& rt) override;
};

struct RefVar : Expr {
    int index = 0;
    TscriptValue eval(Runtime& rt) override;
    bool istarget() const override { return true; }
    void assign(Runtime& rt, TscriptValue v) override;
    TscriptValue* slot(Runtime& rt) override;
};

struct GlobalVar : Expr {
    int index = 0;
    TscriptValue eval(Runtime& rt) override;
    bool istarget() const override { return true; }
    void assign(Runtime& rt, TscriptValue v) override;
    TscriptValue* slot(Runtime& rt) override;
};

struct IndexExpr : Expr {
    ExprP base;
    std::vector<ExprP> indices;
    TscriptValue eval(Runtime& rt) override;
    ExprP resolve(Resolver& r) override;
    ExprP resolvetarget(Resolver& r) override;
    bool istarget() const override { return true; }
    void assign(Runtime& rt, TscriptValue v) override;
};

struct MemberExpr : Expr {
    ExprP base;
    QString member;
    std::vector<ExprP> args;
    bool parens = false;
    TscriptValue eval(Runtime& rt) override;
    ExprP resolve(Resolver& r) override;
    ExprP resolvetarget(Resolver& r) override;
    bool istarget() const override { return args.empty() && !parens; }
    void assign(Runtime& rt, TscriptValue v) override;
};

// A method without value called as a statement (Free).
struct MemberCall : Expr {
    ExprP base;
    QString member;
    std::vector<ExprP> args;
    TscriptValue eval(Runtime& rt) override;
    bool hasvalue() const override { return false; }
};

struct ConstructExpr : Expr {
    const ClassDef* cls = nullptr;
    ExprP owner;
    TscriptValue eval(Runtime& rt) override;
};

struct UnaryExpr : Expr {
    Op op = Op::Neg;
    ExprP operand;
    TscriptValue eval(Runtime& rt) override;
    ExprP resolve(Resolver& r) override;
};

struct BinaryExpr : Expr {
    Op op = Op::Add;
    ExprP left, right;
    TscriptValue eval(Runtime& rt) override;
    ExprP resolve(Resolver& r) override;
};

struct ArrayLitExpr : Expr {
    std::vector<ExprP> items;
    TscriptValue eval(Runtime& rt) override;
    ExprP resolve(Resolver& r) override;
};

struct CallScript : Expr {
    Routine* routine = nullptr;
    std::vector<ExprP> args;
    TscriptValue eval(Runtime& rt) override;
    bool hasvalue() const override { return routine->isfunction; }
};

struct CallFunction : Expr {
    const Function* function = nullptr;
    std::vector<ExprP> args;
    TscriptValue eval(Runtime& rt) override;
    bool hasvalue() const override { return function->result != TscriptResult::None; }
};

struct CallBuiltin : Expr {
    const Builtin* builtin = nullptr;
    std::vector<ExprP> args;
    TscriptValue eval(Runtime& rt) override;
    bool hasvalue() const override { return builtin->hasvalue; }
};

// ---- Statements --------------------------------------------------------------------

StmtP resolvestmt(Resolver& r, StmtP s);

struct EmptyStmt : Stmt {
    Flow exec(Runtime&) override { return Flow::Normal; }
};

struct AssignStmt : Stmt {
    ExprP target, value;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

// A call standing as a statement; its value, if any, is dropped.
struct CallStmt : Stmt {
    ExprP call;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
    StmtP replacement;  // Break, Continue, Exit, Inc, Dec
};

struct FlowStmt : Stmt {
    Flow flow = Flow::Break;
    Flow exec(Runtime&) override { return flow; }
};

struct IncDecStmt : Stmt {
    ExprP target, step;
    bool dec = false;
    Flow exec(Runtime& rt) override;
};

struct CompoundStmt : Stmt {
    std::vector<StmtP> body;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct IfStmt : Stmt {
    ExprP cond;
    StmtP then, otherwise;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct WhileStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct RepeatStmt : Stmt {
    std::vector<StmtP> body;
    ExprP cond;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct ForStmt : Stmt {
    ExprP var, from, to;
    bool down = false;
    StmtP body;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct CaseStmt : Stmt {
    struct Label {
        ExprP lo, hi;  // hi null: a single value
    };
    struct Branch {
        std::vector<Label> labels;
        StmtP body;
    };
    ExprP selector;
    std::vector<Branch> branches;
    std::vector<StmtP> otherwise;
    bool hasotherwise = false;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

struct TryStmt : Stmt {
    std::vector<StmtP> body, handler;
    bool isfinally = false;
    Flow exec(Runtime& rt) override;
    void resolve(Resolver& r) override;
};

// Runs a list of statements in order, stopping at Break, Continue or Exit.
Flow runlist(std::vector<StmtP>& list, Runtime& rt);
// The first values of a scope's variables and constants.
void initialize(std::vector<VarDecl>& decls, TscriptValue* vars, Runtime& rt);

}  // namespace stelk::script
