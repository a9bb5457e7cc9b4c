// Binding names and evaluating the syntax tree.
#include "platform/scriptast.h"

#include <algorithm>
#include <array>

#include "platform/eventloop.h"

namespace stelk::script {

namespace {

// Gives the name used in the "has no value" error of resolveexpr. It knows the four call nodes
// that binding produces; other nodes yield an empty string.
QString routinename(const Expr& e) {
    if (auto* c = dynamic_cast<const CallScript*>(&e)) return c->routine->name;
    if (auto* c = dynamic_cast<const CallFunction*>(&e)) return c->function->name;
    if (auto* c = dynamic_cast<const CallBuiltin*>(&e)) return QString::fromLatin1(c->builtin->name);
    if (auto* c = dynamic_cast<const MemberCall*>(&e)) return c->member;
    return QString();
}

// Builds a bound variable node at the source position of the name it replaces, so that later
// errors still point at the script text. T is one of LocalVar, RefVar or GlobalVar, and slot is
// its index in the matching storage.
template <class T>
ExprP variable(int slot, const Node& at) {
    auto* v = located(new T, at.line, at.col);
    v->index = slot;
    return ExprP(v);
}

// Expects a lookup result that is a variable: whatever is neither Local nor Ref becomes a
// GlobalVar, so callers must sort out routines, constants and classes first.
ExprP makevariable(const Resolver::Found& f, const Node& at) {
    switch (f.what) {
        case Resolver::What::Local: return variable<LocalVar>(f.slot, at);
        case Resolver::What::Ref: return variable<RefVar>(f.slot, at);
        default: return variable<GlobalVar>(f.slot, at);
    }
}

// Fails unless lo <= given <= hi, both ends included. Inc with three arguments, for example, has
// lo 1 and hi 2 and reports "1 to 2 expected, 3 given"; with lo equal to hi a single number is
// shown.
void checkcount(Resolver& r, const Node& at, const QString& name, std::size_t given, int lo, int hi) {
    if (static_cast<int>(given) >= lo && static_cast<int>(given) <= hi) return;
    const QString wanted = lo == hi ? QString::number(lo) : QStringLiteral("%1 to %2").arg(lo).arg(hi);
    r.fail(QStringLiteral("Wrong number of arguments for '%1' (%2 expected, %3 given)").arg(name, wanted).arg(given), at);
}

void resolveall(Resolver& r, std::vector<ExprP>& list) {
    for (ExprP& e : list) resolveexpr(r, e);
}

// Evaluates arguments from left to right, which fixes the order of side effects when several
// arguments call routines.
std::vector<TscriptValue> evalall(std::vector<ExprP>& list, Runtime& rt) {
    std::vector<TscriptValue> out;
    out.reserve(list.size());
    for (ExprP& e : list) out.push_back(e->eval(rt));
    return out;
}

[[noreturn]] void notindexable(const TscriptValue& v) {
    throw TscriptError(QStringLiteral("A value of kind %1 has no elements").arg(scriptkindname(v.kind())));
}

// Index tuples of at most this many indices on one level are read without
// allocating.
constexpr int maxindices = 16;

// Writes one integer per index to out without checking for room. The caller guarantees it:
// IndexExpr::eval by the maxindices limit set at binding, IndexChain::evaluate by its own total
// check.
void evalindices(std::vector<ExprP>& list, Runtime& rt, std::int64_t* out) {
    for (std::size_t k = 0; k < list.size(); ++k) out[k] = scripttoint(list[k]->eval(rt));
}

// Character i (from 1) of a string.
void checkcharindex(const QString& s, std::int64_t i) {
    if (i < 1 || i > s.size())
        throw TscriptError(QStringLiteral("Index %1 out of bounds 1..%2").arg(i).arg(s.size()));
}

}  // namespace

// ---- Binding ----------------------------------------------------------------------

Resolver::Found Resolver::lookup(const QString& lower, bool target) const {
    // Finds what a lower-case name means, the innermost meaning first: the routine's own slots,
    // its result, globals, script routines, registered functions, constants and classes, then the
    // built-ins. The first hit wins, so a script's declaration hides a registered or built-in
    // name. The result may point into the registry's tables, and call nodes keep such pointers, so
    // those entries must stay in place as long as the tree is used.
    Found f;
    if (routine) {
        const auto it = routine->slotof.constFind(lower);
        if (it != routine->slotof.cend()) {
            f.slot = it.value();
            // Parameters occupy the first slots in their declared order, so a slot below the
            // parameter count is a parameter. With parameters (a; var b), b has slot 1 and is read
            // through refs[1], while a is read from vars[0].
            const bool byref = f.slot < static_cast<int>(routine->params.size()) && routine->params[f.slot].byref;
            f.what = byref ? What::Ref : What::Local;
            f.readonly = routine->readonly.contains(lower);
            return f;
        }
        // Inside a function "result" names the result slot. The function's own name does so only
        // as an assignment target; read in an expression it falls through to the routine lookup
        // below and becomes a recursive call. A local declared as "result" was already found above
        // and takes precedence.
        if (routine->isfunction && (lower == QLatin1String("result") || (target && lower == routine->name.toLower()))) {
            f.what = What::Local;
            f.slot = routine->resultslot;
            return f;
        }
    }
    if (const auto it = prog.globalof.constFind(lower); it != prog.globalof.cend()) {
        f.what = What::Global;
        f.slot = it.value();
        f.readonly = prog.globalreadonly.contains(lower);
        return f;
    }
    if (Routine* rr = prog.routineof.value(lower, nullptr)) {
        f.what = What::Routine;
        f.routine = rr;
        return f;
    }
    if (const auto it = reg.functions.constFind(lower); it != reg.functions.cend()) {
        f.what = What::Function;
        f.function = &it.value();
        return f;
    }
    if (const auto it = reg.constants.constFind(lower); it != reg.constants.cend()) {
        f.what = What::Constant;
        f.constant = &it.value();
        return f;
    }
    if (const auto it = reg.classes.constFind(lower); it != reg.classes.cend()) {
        f.what = What::Class;
        f.cls = &it.value();
        return f;
    }
    if ((f.builtin = findbuiltin(lower))) {
        f.what = What::Builtin;
        return f;
    }
    if ((f.constant = findbuiltinconstant(lower))) f.what = What::Constant;
    return f;
}

// Creates a variable on first use when the script need not declare its names. Inside a routine it
// becomes a local of that routine, otherwise a global. Recording it in slotof or globalof makes
// later uses find the same slot, and raising the counter enlarges the storage that running must
// provide, so binding has to be finished before the code runs.
ExprP Resolver::implicitvariable(const QString& lower, int line, int col) {
    Node at;
    at.line = line;
    at.col = col;
    if (routine) {
        const int slot = routine->nslots++;
        routine->slotof.insert(lower, slot);
        return variable<LocalVar>(slot, at);
    }
    const int slot = prog.nglobals++;
    prog.globalof.insert(lower, slot);
    return variable<GlobalVar>(slot, at);
}

// Binds an expression whose value is needed. A node either binds itself in place and returns null,
// or returns the node that takes its place, which is why e is passed by reference. The hasvalue
// check comes after the swap, because a bare name shows only then that it is a call without a
// result.
void resolveexpr(Resolver& r, ExprP& e) {
    if (ExprP n = e->resolve(r)) e = std::move(n);
    if (!e->hasvalue()) r.fail(QStringLiteral("'%1' has no value to use in an expression").arg(routinename(*e)), *e);
}

// Binds an expression that will be written to. Node classes have a member of the same name that
// hides this function, so their methods must call it with its full namespace.
void resolvetarget(Resolver& r, ExprP& e) {
    if (ExprP n = e->resolvetarget(r)) e = std::move(n);
}

// The default for nodes that cannot be written to; assignable kinds override it.
ExprP Expr::resolvetarget(Resolver& r) { r.fail(QStringLiteral("Left side cannot be assigned to"), *this); }

void Expr::assign(Runtime&, TscriptValue) { throw TscriptError(QStringLiteral("Left side cannot be assigned to")); }

ExprP NameExpr::resolve(Resolver& r) {
    const QString lower = name.toLower();
    const Resolver::Found f = r.lookup(lower, false);
    // Empty parentheses count as a call as well, so "x()" on a variable is refused even though it
    // passes no arguments.
    const bool call = parens || !args.empty();
    switch (f.what) {
        case Resolver::What::Local:
        case Resolver::What::Ref:
        case Resolver::What::Global:
            if (call) r.fail(QStringLiteral("'%1' is a variable, not a routine").arg(name), *this);
            return makevariable(f, *this);
        case Resolver::What::Routine: {
            Routine& rr = *f.routine;
            const int n = static_cast<int>(rr.params.size());
            checkcount(r, *this, rr.name, args.size(), n, n);
            for (int i = 0; i < n; ++i) {
                // A var argument is bound as a target, so it must be assignable and constants are
                // refused. A value argument is bound as an ordinary expression.
                if (rr.params[i].byref) {
                    if (!args[i]->istarget())
                        r.fail(QStringLiteral("Variable expected for var parameter '%1'").arg(rr.params[i].name), *args[i]);
                    ::stelk::script::resolvetarget(r, args[i]);
                } else {
                    resolveexpr(r, args[i]);
                }
            }
            // The arguments move into the new call node, leaving this NameExpr hollow; the caller
            // must replace it with the returned node and not use it again.
            auto* c = located(new CallScript, line, col);
            c->routine = &rr;
            c->args = std::move(args);
            return ExprP(c);
        }
        case Resolver::What::Function: {
            checkcount(r, *this, f.function->name, args.size(), f.function->argc, f.function->argc);
            resolveall(r, args);
            auto* c = located(new CallFunction, line, col);
            c->function = f.function;
            c->args = std::move(args);
            return ExprP(c);
        }
        case Resolver::What::Builtin: {
            checkcount(r, *this, QString::fromLatin1(f.builtin->name), args.size(), f.builtin->minargs,
                       f.builtin->maxargs);
            resolveall(r, args);
            auto* c = located(new CallBuiltin, line, col);
            c->builtin = f.builtin;
            c->args = std::move(args);
            return ExprP(c);
        }
        case Resolver::What::Constant:
            if (call) r.fail(QStringLiteral("'%1' is a constant, not a routine").arg(name), *this);
            return ExprP(located(new ConstExpr(*f.constant), line, col));
        case Resolver::What::Class:
            r.fail(QStringLiteral("Class '%1' is not a value; create an object with %1.Create(owner)").arg(name), *this);
        case Resolver::What::None: break;
    }
    // An unknown name with parentheses or arguments is an error even when undeclared names are
    // allowed, since a variable can be created on first use but a routine cannot.
    if (call) r.fail(QStringLiteral("Unknown routine '%1'").arg(name), *this);
    if (r.explicitnames) r.fail(QStringLiteral("Unknown identifier '%1'").arg(name), *this);
    return r.implicitvariable(lower, line, col);
}

// Looks the name up as a target, so a function's own name means its result here. Assignments, var
// arguments, Inc, Dec and loop counters come through this method, and its readonly test is what
// protects script constants from them.
ExprP NameExpr::resolvetarget(Resolver& r) {
    const QString lower = name.toLower();
    const Resolver::Found f = r.lookup(lower, true);
    switch (f.what) {
        case Resolver::What::Local:
        case Resolver::What::Ref:
        case Resolver::What::Global:
            if (f.readonly) r.fail(QStringLiteral("Cannot assign to constant '%1'").arg(name), *this);
            return makevariable(f, *this);
        case Resolver::What::None:
            if (r.explicitnames) r.fail(QStringLiteral("Unknown identifier '%1'").arg(name), *this);
            return r.implicitvariable(lower, line, col);
        default: r.fail(QStringLiteral("Cannot assign to '%1'").arg(name), *this);
    }
}

// Turns a bare name used as a statement into one of the language's own statements. Null means that
// it is none of them, and CallStmt::resolve then binds it as an ordinary call.
StmtP NameExpr::resolvestatement(Resolver& r) {
    const QString lower = name.toLower();
    const Resolver::Found f = r.lookup(lower, false);
    // Break, Continue, Exit, Inc and Dec are the language's own unless the
    // script declares a routine of that name.
    if (f.what == Resolver::What::None || f.what == Resolver::What::Builtin) {
        if (lower == QLatin1String("break") || lower == QLatin1String("continue") || lower == QLatin1String("exit")) {
            checkcount(r, *this, name, args.size(), 0, 0);
            auto* s = located(new FlowStmt, line, col);
            // Takes ownership at once, so that the node is freed if a check below fails.
            StmtP keep(s);
            s->flow = lower == QLatin1String("exit") ? Flow::Exit : lower == QLatin1String("break") ? Flow::Break : Flow::Continue;
            // Exit is allowed anywhere, while Break and Continue need an enclosing loop, which the
            // loop statements count in r.loops while binding their bodies.
            if (s->flow != Flow::Exit && r.loops == 0)
                r.fail(QStringLiteral("'%1' outside a loop").arg(name), *this);
            return keep;
        }
        if (lower == QLatin1String("inc") || lower == QLatin1String("dec")) {
            checkcount(r, *this, name, args.size(), 1, 2);
            if (!args[0]->istarget()) r.fail(QStringLiteral("Variable expected"), *args[0]);
            auto* s = located(new IncDecStmt, line, col);
            StmtP keep(s);
            s->dec = lower == QLatin1String("dec");
            s->target = std::move(args[0]);
            ::stelk::script::resolvetarget(r, s->target);
            if (args.size() == 2) {
                s->step = std::move(args[1]);
                resolveexpr(r, s->step);
            }
            return keep;
        }
    }
    return nullptr;
}

ExprP IndexExpr::resolve(Resolver& r) {
    resolveexpr(r, base);
    resolveall(r, indices);
    // This limit is what lets IndexExpr::eval read one level into a fixed array of maxindices
    // entries without a check at run time.
    if (indices.size() > maxindices) r.fail(QStringLiteral("Too many indices"), *this);
    return nullptr;
}

ExprP IndexExpr::resolvetarget(Resolver& r) {
    // Assigning to an element needs a root variable with a slot to write through. The base is
    // bound as a target in turn, so for a[i][j] the test is repeated at each level and an element
    // of a member is refused at whatever depth it stands.
    if (!base->istarget() || dynamic_cast<MemberExpr*>(base.get()))
        r.fail(QStringLiteral("Left side cannot be assigned to"), *this);
    ::stelk::script::resolvetarget(r, base);
    resolveall(r, indices);
    if (indices.size() > maxindices) r.fail(QStringLiteral("Too many indices"), *this);
    return nullptr;
}

ExprP MemberExpr::resolve(Resolver& r) {
    // A bare name before the dot may be a class, which allows just Create with one argument, the
    // owner. The lookup runs first, so a variable with the same name as a class hides it and the
    // expression is an ordinary member access.
    if (auto* n = dynamic_cast<NameExpr*>(base.get()); n && !n->parens && n->args.empty()) {
        const Resolver::Found f = r.lookup(n->name.toLower(), false);
        if (f.what == Resolver::What::Class) {
            if (member.compare(QLatin1String("create"), Qt::CaseInsensitive) != 0)
                r.fail(QStringLiteral("Class '%1' has no method '%2'").arg(n->name, member), *this);
            checkcount(r, *this, n->name + QStringLiteral(".Create"), args.size(), 1, 1);
            auto* c = located(new ConstructExpr, line, col);
            c->cls = f.cls;
            c->owner = std::move(args[0]);
            resolveexpr(r, c->owner);
            return ExprP(c);
        }
    }
    resolveexpr(r, base);
    resolveall(r, args);
    return nullptr;
}

// The object before the dot is only read even when its member is assigned, so binding is the same
// as for reading.
ExprP MemberExpr::resolvetarget(Resolver& r) { return resolve(r); }

ExprP UnaryExpr::resolve(Resolver& r) {
    resolveexpr(r, operand);
    return nullptr;
}

ExprP BinaryExpr::resolve(Resolver& r) {
    resolveexpr(r, left);
    resolveexpr(r, right);
    return nullptr;
}

ExprP ArrayLitExpr::resolve(Resolver& r) {
    resolveall(r, items);
    return nullptr;
}

// Binds a statement and returns the one to keep. A statement cannot replace itself, so CallStmt
// leaves its substitute in replacement and it is handed out here. Callers must store the result,
// as the statement passed in has been moved from; it must not be null.
StmtP resolvestmt(Resolver& r, StmtP s) {
    s->resolve(r);
    if (auto* c = dynamic_cast<CallStmt*>(s.get()); c && c->replacement) return std::move(c->replacement);
    return s;
}

void AssignStmt::resolve(Resolver& r) {
    resolveexpr(r, value);
    resolvetarget(r, target);
}

void CallStmt::resolve(Resolver& r) {
    // The language's own statements are tried first. When one is found, call stays unbound, which
    // is harmless because resolvestmt drops this node in favour of the replacement.
    if (auto* n = dynamic_cast<NameExpr*>(call.get()))
        if ((replacement = n->resolvestatement(r))) return;
    // Binds the call directly instead of through resolveexpr, since a statement may call a routine
    // that returns nothing.
    if (ExprP e = call->resolve(r)) call = std::move(e);
    // As a statement, "obj.Name" means calling the method, where the same text in an expression
    // reads a property. A Class.Create has already become a ConstructExpr at this point and is not
    // affected.
    if (auto* m = dynamic_cast<MemberExpr*>(call.get())) {
        auto* mc = located(new MemberCall, m->line, m->col);
        ExprP keep(mc);
        mc->base = std::move(m->base);
        mc->member = m->member;
        mc->args = std::move(m->args);
        call = std::move(keep);
        return;
    }
    // What remains must be a call. A lone variable, constant or sum such as "a + b" does nothing
    // as a statement and is refused.
    if (!dynamic_cast<CallScript*>(call.get()) && !dynamic_cast<CallFunction*>(call.get()) &&
        !dynamic_cast<CallBuiltin*>(call.get()) && !dynamic_cast<ConstructExpr*>(call.get()))
        r.fail(QStringLiteral("Statement expected, but an expression was found"), *this);
}

void CompoundStmt::resolve(Resolver& r) {
    for (StmtP& s : body) s = resolvestmt(r, std::move(s));
}

void IfStmt::resolve(Resolver& r) {
    resolveexpr(r, cond);
    then = resolvestmt(r, std::move(then));
    if (otherwise) otherwise = resolvestmt(r, std::move(otherwise));
}

void WhileStmt::resolve(Resolver& r) {
    resolveexpr(r, cond);
    // Raised for the body alone, so that Break and Continue are accepted there; the matching
    // decrement keeps the count right for nested loops.
    ++r.loops;
    body = resolvestmt(r, std::move(body));
    --r.loops;
}

void RepeatStmt::resolve(Resolver& r) {
    ++r.loops;
    for (StmtP& s : body) s = resolvestmt(r, std::move(s));
    --r.loops;
    resolveexpr(r, cond);
}

void ForStmt::resolve(Resolver& r) {
    ::stelk::script::resolvetarget(r, var);
    // ForStmt::exec writes the counter through a pointer to its slot, so after binding it must be
    // one of the three plain variable nodes. An element such as a[i] can be assigned to but is
    // refused here.
    if (!dynamic_cast<LocalVar*>(var.get()) && !dynamic_cast<GlobalVar*>(var.get()) && !dynamic_cast<RefVar*>(var.get()))
        r.fail(QStringLiteral("The loop counter must be a variable"), *var);
    resolveexpr(r, from);
    resolveexpr(r, to);
    ++r.loops;
    body = resolvestmt(r, std::move(body));
    --r.loops;
}

void CaseStmt::resolve(Resolver& r) {
    resolveexpr(r, selector);
    for (Branch& b : branches) {
        for (Label& l : b.labels) {
            // Labels are ordinary expressions, evaluated when the case runs. A label without hi is
            // a single value, one with hi a range.
            resolveexpr(r, l.lo);
            if (l.hi) resolveexpr(r, l.hi);
        }
        b.body = resolvestmt(r, std::move(b.body));
    }
    for (StmtP& s : otherwise) s = resolvestmt(r, std::move(s));
}

void TryStmt::resolve(Resolver& r) {
    for (StmtP& s : body) s = resolvestmt(r, std::move(s));
    for (StmtP& s : handler) s = resolvestmt(r, std::move(s));
}

// ---- Evaluation -----------------------------------------------------------------

void pacenow(Runtime& rt, const Node& at) {
    // The flag is cleared before the event loop runs, so that a request raised meanwhile is kept
    // for the next check instead of being wiped out.
    rt.due->store(false, std::memory_order_relaxed);
    letEventLoopRun();
    // The loop has just handled pending events, so a stop asked for there is seen at once and ends
    // the script at this node's position.
    if (computationstopped()) throw Stopped{at.line, at.col};
}

// Runs one statement and gives failures a script position. Statements nest, so the innermost run
// sees an exception first. Stops become Stopped, other standard exceptions become TscriptError;
// that is why a script's try also catches an exhausted memory but not a stop.
Flow run(Stmt* s, Runtime& rt) {
    pace(rt, *s);
    try {
        return s->exec(rt);
    } catch (const ComputationStopped&) {
        // A registered function stopped (a sleep, a computation it ran).
        throw Stopped{s->line, s->col};
    } catch (TscriptError& e) {
        if (!e.positioned) {
            e.line = s->line;
            e.col = s->col;
            e.positioned = true;
        }
        throw;
    } catch (const std::bad_alloc&) {
        // Handled apart from the general case below, which would also match it, to give the script
        // a readable message.
        TscriptError e(QStringLiteral("Out of memory"));
        e.line = s->line;
        e.col = s->col;
        e.positioned = true;
        throw e;
    } catch (const std::exception& ex) {
        TscriptError e(QString::fromUtf8(ex.what()));
        e.line = s->line;
        e.col = s->col;
        e.positioned = true;
        throw e;
    }
}

// Stops at the first statement that does not end normally and passes its flow up. That is how a
// Break deep in nested blocks reaches the loop that acts on it.
Flow runlist(std::vector<StmtP>& list, Runtime& rt) {
    for (StmtP& s : list) {
        const Flow f = run(s.get(), rt);
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

namespace {

void initializeone(VarDecl& d, TscriptValue& v, Runtime& rt) {
        if (d.isconst) {
            v = d.init->eval(rt);
            // A constant with a simple type is converted to it; an untyped one, or one of an array
            // type, keeps its value as evaluated.
            if (d.type && !d.type->isarray) v = scriptconvert(v, d.type->kind);
        } else if (!d.type) {
            v = TscriptValue();
        } else if (d.type->isarray) {
            // Bounds are expressions evaluated each time the declaration is initialized, so a
            // local array can take its size from a parameter.
            std::vector<std::int64_t> lo, hi;
            for (auto& [l, h] : d.type->bounds) {
                lo.push_back(scripttoint(l->eval(rt)));
                hi.push_back(scripttoint(h->eval(rt)));
            }
            v = TscriptValue::makearray(lo, hi, d.type->elem);
        } else {
            v = scriptdefault(d.type->kind);
        }
}

}  // namespace

// Sets up declared variables in their order, so a later declaration can use an earlier one. An
// error gets the declaration's position, unless it came from a routine called by the initializer
// and already carries the position of a statement there.
void initialize(std::vector<VarDecl>& decls, TscriptValue* vars, Runtime& rt) {
    for (VarDecl& d : decls) {
        try {
            initializeone(d, vars[d.slot], rt);
        } catch (TscriptError& e) {
            if (!e.positioned) {
                e.line = d.line;
                e.col = d.col;
                e.positioned = true;
            }
            throw;
        }
    }
}

TscriptValue NameExpr::eval(Runtime&) { throw TscriptError(QStringLiteral("Unbound name %1").arg(name)); }

TscriptValue LocalVar::eval(Runtime& rt) { return rt.frame.vars[index]; }
void LocalVar::assign(Runtime& rt, TscriptValue v) { rt.frame.vars[index] = std::move(v); }
TscriptValue* LocalVar::slot(Runtime& rt) { return &rt.frame.vars[index]; }

// refs is indexed by the parameter's own position and points at the caller's variable, or at a
// temporary copy made by CallScript::eval. Writing here therefore changes the caller's variable
// directly.
TscriptValue RefVar::eval(Runtime& rt) { return *rt.frame.refs[index]; }
void RefVar::assign(Runtime& rt, TscriptValue v) { *rt.frame.refs[index] = std::move(v); }
TscriptValue* RefVar::slot(Runtime& rt) { return rt.frame.refs[index]; }

TscriptValue GlobalVar::eval(Runtime& rt) { return rt.globals[static_cast<std::size_t>(index)]; }
void GlobalVar::assign(Runtime& rt, TscriptValue v) { rt.globals[static_cast<std::size_t>(index)] = std::move(v); }
// CallScript::eval holds this pointer for a whole call and ForStmt::exec for a whole loop, so the
// globals must not be moved or resized while script code runs.
TscriptValue* GlobalVar::slot(Runtime& rt) { return &rt.globals[static_cast<std::size_t>(index)]; }

namespace {

// The index levels of a[i][j] from the variable outward ([i], then [j]) and
// the value they index. Indices of successive levels are read as one tuple
// until it has as many indices as the array has dimensions, so a[i][j] is
// a[i, j] on a matrix and the element j of element i on an array of arrays.
struct IndexChain {
    std::array<IndexExpr*, 8> levels;
    int count = 0;
    Expr* root = nullptr;
    std::array<std::int64_t, 64> idx;
    std::array<int, 9> start{};  // levels' first index in idx

    explicit IndexChain(IndexExpr* outer) {
        root = outer;
        // Walks from the outermost node inward, so the levels arrive last first and are reversed
        // afterwards. For a[1][2,3] the walk meets [2,3], then [1], and ends at root a.
        while (auto* ix = dynamic_cast<IndexExpr*>(root)) {
            if (count == static_cast<int>(levels.size())) throw TscriptError(QStringLiteral("Too many indices"));
            levels[count++] = ix;
            root = ix->base.get();
        }
        std::reverse(levels.begin(), levels.begin() + count);
    }
    // Every index is evaluated before the first pointer into an array is
    // taken, so that no script code runs while such a pointer is held.
    void evaluate(Runtime& rt) {
        int total = 0;
        for (int k = 0; k < count; ++k) {
            start[k] = total;
            const auto n = static_cast<int>(levels[k]->indices.size());
            // Eight levels of up to 16 indices could exceed the 64 places of idx, so the room is
            // checked before a level is written. For a[1][2,3] start becomes 0, 1, 3.
            if (total + n > static_cast<int>(idx.size())) throw TscriptError(QStringLiteral("Too many indices"));
            evalindices(levels[k]->indices, rt, idx.data() + total);
            total += n;
        }
        start[count] = total;
    }
    int total() const { return start[count]; }
};

[[noreturn]] void wrongcount(int n, int dims) {
    throw TscriptError(QStringLiteral("%1 indices given for an array of %2 dimensions").arg(n).arg(dims));
}

// How many indices from position pos the array takes, reading whole levels
// until it has enough; throws when the levels do not add up to its
// dimensions.
int take(const IndexChain& c, int pos, int dims) {
    // With start 0, 1, 2 a matrix takes n = 1, then n = 2 and is satisfied; a one-dimensional
    // array takes 1 and leaves the second level for its element. Levels are not split: a[1][2,3]
    // on a matrix gives n = 1, then 3, which is not 2 and fails.
    int n = 0;
    int k = 0;
    while (c.start[k + 1] <= pos) ++k;
    while (n < dims && k < c.count) {
        n = c.start[k + 1] - pos;
        ++k;
    }
    if (n != dims) wrongcount(n, dims);
    return n;
}

}  // namespace

TscriptValue IndexExpr::eval(Runtime& rt) {
    if (!dynamic_cast<IndexExpr*>(base.get())) {
        // One level: the common case, without the chain's bookkeeping.
        const TscriptValue b = base->eval(rt);
        std::array<std::int64_t, maxindices> idx;
        evalindices(indices, rt, idx.data());
        const int n = static_cast<int>(indices.size());
        if (b.isarray()) {
            const TscriptArray& a = b.arrayvalue();
            return a.items[a.offset(idx.data(), n)];
        }
        if (b.kind() == TscriptKind::String) {
            if (n != 1) throw TscriptError(QStringLiteral("A string takes one index"));
            const QString& s = b.stringvalue();
            checkcharindex(s, idx[0]);
            // Script strings count from 1 and QString from 0: index 2 of "abc" reads s[1], "b".
            // The result is a string of one character.
            return TscriptValue(QString(s[static_cast<qsizetype>(idx[0] - 1)]));
        }
        notindexable(b);
    }
    IndexChain c(this);
    TscriptValue v = c.root->eval(rt);
    c.evaluate(rt);
    for (int pos = 0; pos < c.total();) {
        if (v.isarray()) {
            const TscriptArray& a = v.arrayvalue();
            const int n = take(c, pos, a.dims());
            // The element is copied out before v is overwritten, because a refers to the array
            // that v holds and assigning straight to v could destroy it while it is being read.
            TscriptValue e = a.items[a.offset(c.idx.data() + pos, n)];
            v = std::move(e);
            pos += n;
        } else if (v.kind() == TscriptKind::String) {
            // A character cannot be indexed further, so a string must take exactly the last index
            // of the chain.
            if (c.total() - pos != 1) throw TscriptError(QStringLiteral("A string takes one index"));
            const QString s = v.stringvalue();
            checkcharindex(s, c.idx[pos]);
            return TscriptValue(QString(s[static_cast<qsizetype>(c.idx[pos] - 1)]));
        } else {
            notindexable(v);
        }
    }
    return v;
}

// Descends by pointer from the variable's slot to the element, so that the change lands in the
// variable itself and not in a copy. The value to store was computed by the caller before the
// indices are evaluated.
void IndexExpr::assign(Runtime& rt, TscriptValue v) {
    IndexChain c(this);
    c.evaluate(rt);
    TscriptValue* p = c.root->slot(rt);
    if (!p) throw TscriptError(QStringLiteral("Left side cannot be assigned to"));
    for (int pos = 0; pos < c.total();) {
        if (p->kind() == TscriptKind::String) {
            if (c.total() - pos != 1) throw TscriptError(QStringLiteral("A string takes one index"));
            QString s = p->stringvalue();
            checkcharindex(s, c.idx[pos]);
            const QString ch = scripttostring(v);
            if (ch.size() != 1) throw TscriptError(QStringLiteral("One character expected"));
            // The character is replaced in a copy of the string, which is then stored back as a
            // new value.
            s[static_cast<qsizetype>(c.idx[pos] - 1)] = ch[0];
            *p = TscriptValue(s);
            return;
        }
        if (!p->isarray()) notindexable(*p);
        TscriptArray& a = p->mutablearray();
        const int n = take(c, pos, a.dims());
        const std::size_t off = a.offset(c.idx.data() + pos, n);
        pos += n;
        if (pos == c.total()) {
            // The last array converts the value to its element kind; the levels before it are only
            // passed through.
            a.items[off] = scriptconvert(v, a.elem);
            return;
        }
        p = &a.items[off];
    }
}

TscriptValue MemberExpr::eval(Runtime& rt) {
    const TscriptValue b = base->eval(rt);
    // An object's members are looked up at run time, so arguments on a property in an expression
    // are reported here and not while binding.
    if (parens || !args.empty())
        throw TscriptError(QStringLiteral("'%1' is not a function of an object").arg(member));
    return getmember(b, member);
}

void MemberExpr::assign(Runtime& rt, TscriptValue v) { setmember(base->eval(rt), member, v); }

TscriptValue MemberCall::eval(Runtime& rt) {
    const TscriptValue b = base->eval(rt);
    std::vector<TscriptValue> vals = evalall(args, rt);
    callmember(b, member, vals);
    return TscriptValue();
}

TscriptValue ConstructExpr::eval(Runtime& rt) { return construct(*cls, owner->eval(rt)); }

TscriptValue UnaryExpr::eval(Runtime& rt) { return unaryop(op, operand->eval(rt)); }

TscriptValue BinaryExpr::eval(Runtime& rt) {
    TscriptValue a = left->eval(rt);
    // and / or stop at the left side when it settles the answer.
    if (a.kind() == TscriptKind::Boolean) {
        // The right side is then not evaluated, so "(i <= n) and (a[i] > 0)" does not read a[i]
        // past the end. This needs a Boolean on the left; with other kinds both sides are
        // evaluated.
        if (op == Op::And && !a.boolvalue()) return TscriptValue(false);
        if (op == Op::Or && a.boolvalue()) return TscriptValue(true);
    }
    const TscriptValue b = right->eval(rt);
    // A short way for two reals that avoids the general dispatch. Operators not listed fall
    // through to binaryop, and those listed must agree with it.
    if (a.kind() == TscriptKind::Real && b.kind() == TscriptKind::Real) {
        const double x = a.realvalue(), y = b.realvalue();
        switch (op) {
            case Op::Add: return TscriptValue(x + y);
            case Op::Sub: return TscriptValue(x - y);
            case Op::Mul: return TscriptValue(x * y);
            case Op::Lt: return TscriptValue(x < y);
            case Op::Gt: return TscriptValue(x > y);
            case Op::Le: return TscriptValue(x <= y);
            case Op::Ge: return TscriptValue(x >= y);
            default: break;
        }
    }
    return binaryop(op, a, b);
}

TscriptValue ArrayLitExpr::eval(Runtime& rt) {
    // Literal arrays count from 0: three items give bounds 0 to 2, none gives 0 to -1. Items are
    // stored without conversion.
    TscriptValue v = TscriptValue::makearray({0}, {static_cast<std::int64_t>(items.size()) - 1}, TscriptKind::Empty);
    TscriptArray& a = v.mutablearray();
    for (std::size_t i = 0; i < items.size(); ++i) a.items[i] = items[i]->eval(rt);
    return v;
}

TscriptValue CallScript::eval(Runtime& rt) {
    Routine& f = *routine;
    // Its address tells roughly how far the native stack has grown. Script calls recurse through
    // C++ frames of varying size, so the depth count alone would not prevent an overflow; the
    // comparison assumes a stack that grows downward.
    const char here = 0;
    if (rt.depth >= TscriptEngine::maxcalldepth || &here < rt.stacklimit)
        throw TscriptError(QStringLiteral("Stack overflow: routine calls nested %1 deep").arg(rt.depth));
    const std::size_t np = f.params.size();
    std::unique_ptr<TscriptValue[]> vars(new TscriptValue[static_cast<std::size_t>(f.nslots)]);
    std::vector<TscriptValue*> refs(np, nullptr);
    // Copies of var arguments that are elements or properties, written
    // back after the call.
    std::vector<TscriptValue> copies(np);
    std::vector<bool> copied(np, false);
    for (std::size_t i = 0; i < np; ++i) {
        if (f.params[i].byref) {
            // A plain variable is passed by its address. Without a slot the argument is read into
            // copies, sized beforehand so that the pointers into it stay valid.
            TscriptValue* p = args[i]->slot(rt);
            if (!p) {
                copies[i] = args[i]->eval(rt);
                copied[i] = true;
                p = &copies[i];
            }
            refs[i] = p;
        } else {
            vars[i] = args[i]->eval(rt);
        }
    }
    // Puts the caller's frame and the depth back on leaving, also when an error or a stop passes
    // through.
    struct Restore {
        Runtime& rt;
        Frame saved;
        ~Restore() {
            rt.frame = saved;
            --rt.depth;
        }
    } restore{rt, rt.frame};
    // Switched only now, because the arguments above had to be evaluated in the caller's frame.
    // The locals' initializers below already run in the new one and can read the parameters.
    rt.frame = Frame{vars.get(), refs.data()};
    ++rt.depth;
    initialize(f.locals, vars.get(), rt);
    // The returned flow is dropped on purpose: an Exit ends this routine and must not end the
    // caller.
    run(f.body.get(), rt);
    TscriptValue result = f.isfunction ? std::move(vars[static_cast<std::size_t>(f.resultslot)]) : TscriptValue();
    // The caller's frame must be back before the copies are written, since assigning to an element
    // evaluates its indices with the caller's variables. If the body throws, this is skipped and
    // copied arguments keep their old values.
    rt.frame = restore.saved;
    for (std::size_t i = 0; i < np; ++i)
        if (copied[i]) args[i]->assign(rt, copies[i]);
    return result;
}

TscriptValue CallFunction::eval(Runtime& rt) {
    std::vector<TscriptValue> vals = evalall(args, rt);
    TscriptCall call(vals, function->name);
    try {
        // Script errors and stops pass through unchanged; other standard exceptions become script
        // errors here, so that they carry a message a script's try can handle.
        function->handler(call);
    } catch (const TscriptError&) {
        throw;
    } catch (const ComputationStopped&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw TscriptError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        throw TscriptError(QString::fromUtf8(e.what()));
    }
    if (!call.hasresult()) return TscriptValue();
    // Converts the result to the kind the function was registered with, whatever the handler
    // stored. A handler that set no result gives an empty value.
    switch (function->result) {
        case TscriptResult::Integer: return TscriptValue(scripttoint(call.result()));
        case TscriptResult::Real: return TscriptValue(scripttoreal(call.result()));
        case TscriptResult::String: return TscriptValue(scripttostring(call.result()));
        case TscriptResult::Boolean: return TscriptValue(scripttobool(call.result()));
        default: return std::move(call.result());
    }
}

TscriptValue CallBuiltin::eval(Runtime& rt) {
    std::vector<TscriptValue> vals = evalall(args, rt);
    return builtin->fn(vals);
}

Flow AssignStmt::exec(Runtime& rt) {
    // The value is computed first; assign evaluates the target's indices or object afterwards.
    target->assign(rt, value->eval(rt));
    return Flow::Normal;
}

Flow CallStmt::exec(Runtime& rt) {
    call->eval(rt);
    return Flow::Normal;
}

Flow IncDecStmt::exec(Runtime& rt) {
    const TscriptValue by = step ? step->eval(rt) : TscriptValue(std::int64_t{1});
    // Works through eval and assign, not a slot, so elements and properties can be stepped too.
    // Dec(x, 3) stores x - 3; without a step the integer 1 is used.
    target->assign(rt, binaryop(dec ? Op::Sub : Op::Add, target->eval(rt), by));
    return Flow::Normal;
}

Flow CompoundStmt::exec(Runtime& rt) { return runlist(body, rt); }

Flow IfStmt::exec(Runtime& rt) {
    if (scripttobool(cond->eval(rt))) return run(then.get(), rt);
    return otherwise ? run(otherwise.get(), rt) : Flow::Normal;
}

Flow WhileStmt::exec(Runtime& rt) {
    while (scripttobool(cond->eval(rt))) {
        // A Continue needs no case of its own: it has already cut the body short, and the loop
        // simply goes on to test the condition again.
        const Flow f = run(body.get(), rt);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    }
    return Flow::Normal;
}

Flow RepeatStmt::exec(Runtime& rt) {
    do {
        // An empty body runs no statement that would look for a stop.
        pace(rt, *this);
        // After a Continue the until condition is still evaluated, so it can end the loop.
        const Flow f = runlist(body, rt);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
    } while (!scripttobool(cond->eval(rt)));
    return Flow::Normal;
}

Flow ForStmt::exec(Runtime& rt) {
    // Both limits are evaluated once, before the first pass, so changing their variables in the
    // body does not alter the number of passes.
    const std::int64_t a = scripttoint(from->eval(rt));
    const std::int64_t b = scripttoint(to->eval(rt));
    // An empty range such as 5 to 3 returns before the counter is touched, leaving its old value.
    if (down ? a < b : a > b) return Flow::Normal;
    TscriptValue* counter = var->slot(rt);
    // The loop counts in i and only copies it to the script's variable, so assigning to the
    // counter in the body does not change the passes.
    for (std::int64_t i = a;;) {
        *counter = TscriptValue(i);
        const Flow f = run(body.get(), rt);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
        // Tested before stepping, so a loop up to the largest integer cannot overflow. After 1 to
        // 3 the counter is left at 3, not 4.
        if (i == b) break;
        down ? --i : ++i;
    }
    return Flow::Normal;
}

Flow CaseStmt::exec(Runtime& rt) {
    const TscriptValue v = selector->eval(rt);
    // Labels are tried in source order and the first match wins; later labels are not even
    // evaluated. A range includes both ends, so 1..5 matches 1 and 5.
    for (Branch& b : branches) {
        for (Label& l : b.labels) {
            bool hit;
            if (!l.hi) {
                hit = scriptequal(v, l.lo->eval(rt));
            } else {
                hit = scripttobool(binaryop(Op::Ge, v, l.lo->eval(rt))) && scripttobool(binaryop(Op::Le, v, l.hi->eval(rt)));
            }
            if (hit) return run(b.body.get(), rt);
        }
    }
    return hasotherwise ? runlist(otherwise, rt) : Flow::Normal;
}

Flow TryStmt::exec(Runtime& rt) {
    if (!isfinally) {
        try {
            return runlist(body, rt);
        } catch (const TscriptError&) {
            // The handler runs outside the guarded part, so an error raised in it goes on to the
            // next enclosing try.
            return runlist(handler, rt);
        }
    }
    Flow f;
    try {
        f = runlist(body, rt);
    } catch (...) {
        // The finally part also runs for a stop, not just for errors. The original exception then
        // continues, unless the handler throws one of its own, which takes its place.
        runlist(handler, rt);
        throw;
    }
    const Flow g = runlist(handler, rt);
    // A flow from the finally part overrides that of the body; otherwise the body's stands. An
    // Exit in the body thus runs the handler first and still leaves the routine.
    return g != Flow::Normal ? g : f;
}

}  // namespace stelk::script
