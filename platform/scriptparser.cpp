// The parser: tokens to the syntax tree of scriptast.h, in Pascal's grammar
// with the dialect's freedoms (declarations and statements in any order at
// the top level, optional program heading and uses clause).
#include <QSet>

#include "platform/scriptast.h"

namespace stelk::script {

namespace {

// Deepest nesting of expressions and statements the parser follows; the
// operators of one chain (a + b + c ...) count as nesting too, since they
// make a tree as deep as the chain is long.
constexpr int maxnesting = 1000;

class Parser {
public:
    Parser(const std::vector<Token>& toks, Program& prog) : t_(toks), prog_(prog) {}

    void program() {
        if (accept(Tok::Program)) {
            expectident();
            expect(Tok::Semicolon);
        }
        if (accept(Tok::Uses)) {
            do expectident();
            while (accept(Tok::Comma));
            expect(Tok::Semicolon);
        }
        while (!at(Tok::End)) {
            if (at(Tok::Var) || at(Tok::Const)) {
                declarations(prog_.globals);
            } else if (at(Tok::Procedure) || at(Tok::Function)) {
                routine();
            } else if (at(Tok::Begin)) {
                prog_.main.push_back(statement());
                // "end." closes the script; whatever follows is not read.
                if (accept(Tok::Dot)) return;
                if (!at(Tok::End)) expect(Tok::Semicolon);
            } else {
                prog_.main.push_back(statement());
                if (!at(Tok::End)) expect(Tok::Semicolon);
            }
            while (accept(Tok::Semicolon)) {
            }
        }
        for (const auto& r : prog_.routines)
            if (!r->defined) throw CompileError(QStringLiteral("Routine '%1' is declared but never defined").arg(r->name), r->line, r->col);
    }

private:
    const Token& cur() const { return t_[p_]; }
    bool at(Tok k) const { return cur().kind == k; }
    bool accept(Tok k) {
        if (!at(k)) return false;
        ++p_;
        return true;
    }
    [[noreturn]] void fail(const QString& msg) const { throw CompileError(msg, cur().line, cur().col); }
    [[noreturn]] void expected(const QString& what) const {
        fail(QStringLiteral("%1 expected but %2 found").arg(what, describe(cur())));
    }
    const Token& expect(Tok k) {
        if (!at(k)) expected(tokname(k));
        return t_[p_++];
    }
    const Token& expectident() {
        if (!at(Tok::Ident)) expected(QStringLiteral("Identifier"));
        return t_[p_++];
    }
    template <class T>
    T* node(const Token& at) {
        return located(new T, at.line, at.col);
    }
    struct Depth {
        explicit Depth(Parser& p) : p_(p) { deeper(); }
        ~Depth() { p_.depth_ -= levels_; }
        void deeper() {
            ++levels_;
            if (++p_.depth_ > maxnesting) p_.fail(QStringLiteral("Script nested too deeply"));
        }
        Parser& p_;
        int levels_ = 0;
    };

    // ---- Declarations ----------------------------------------------------------

    void declarations(std::vector<VarDecl>& into) {
        const bool isconst = at(Tok::Const);
        ++p_;
        do {
            if (isconst)
                constdecl(into);
            else
                vardecl(into);
        } while (declarationfollows(isconst));
    }

    // At the top level statements may follow declarations directly: a name
    // continues the declarations only when what follows it declares.
    bool declarationfollows(bool isconst) const {
        if (!at(Tok::Ident)) return false;
        const Tok next = t_[p_ + 1].kind;
        return isconst ? next == Tok::Eq || next == Tok::Colon : next == Tok::Colon || next == Tok::Comma;
    }

    void vardecl(std::vector<VarDecl>& into) {
        std::vector<const Token*> names{&expectident()};
        while (accept(Tok::Comma)) names.push_back(&expectident());
        std::shared_ptr<TypeSpec> type;
        if (accept(Tok::Colon)) type = typespec();
        for (const Token* n : names) {
            VarDecl d;
            d.name = n->text;
            d.line = n->line;
            d.col = n->col;
            d.type = type;
            into.push_back(std::move(d));
        }
        expect(Tok::Semicolon);
    }

    void constdecl(std::vector<VarDecl>& into) {
        const Token& n = expectident();
        VarDecl d;
        d.name = n.text;
        d.line = n.line;
        d.col = n.col;
        d.isconst = true;
        if (accept(Tok::Colon)) d.type = typespec();
        expect(Tok::Eq);
        d.init = expression();
        into.push_back(std::move(d));
        expect(Tok::Semicolon);
    }

    static TscriptKind simplekind(const QString& name) {
        static const QHash<QString, TscriptKind> kinds{
            {"integer", TscriptKind::Integer},  {"int64", TscriptKind::Integer},   {"longint", TscriptKind::Integer},
            {"cardinal", TscriptKind::Integer}, {"word", TscriptKind::Integer},    {"byte", TscriptKind::Integer},
            {"smallint", TscriptKind::Integer}, {"shortint", TscriptKind::Integer}, {"longword", TscriptKind::Integer},
            {"real", TscriptKind::Real},        {"double", TscriptKind::Real},     {"single", TscriptKind::Real},
            {"extended", TscriptKind::Real},    {"currency", TscriptKind::Real},   {"string", TscriptKind::String},
            {"char", TscriptKind::String},      {"ansistring", TscriptKind::String}, {"widestring", TscriptKind::String},
            {"unicodestring", TscriptKind::String}, {"boolean", TscriptKind::Boolean},
        };
        // Variant and the names of classes hold anything and start unassigned.
        return kinds.value(name.toLower(), TscriptKind::Empty);
    }

    std::shared_ptr<TypeSpec> typespec() {
        auto t = std::make_shared<TypeSpec>();
        if (accept(Tok::Array)) {
            t->isarray = true;
            t->kind = TscriptKind::Array;
            if (!accept(Tok::LBracket)) fail(QStringLiteral("Arrays need their bounds: array[low..high] of type"));
            do {
                ExprP lo = expression();
                expect(Tok::DotDot);
                ExprP hi = expression();
                t->bounds.emplace_back(std::move(lo), std::move(hi));
            } while (accept(Tok::Comma));
            expect(Tok::RBracket);
            expect(Tok::Of);
            if (at(Tok::Array)) fail(QStringLiteral("Write an array of arrays as one array of several dimensions"));
            t->elem = simplekind(expectident().text);
            return t;
        }
        t->kind = simplekind(expectident().text);
        return t;
    }

    void routine() {
        const bool isfunction = at(Tok::Function);
        ++p_;
        const Token& n = expectident();
        auto r = std::make_unique<Routine>();
        r->name = n.text;
        r->line = n.line;
        r->col = n.col;
        r->isfunction = isfunction;
        if (accept(Tok::LParen)) {
            if (!at(Tok::RParen)) {
                do {
                    bool byref = false;
                    if (accept(Tok::Var))
                        byref = true;
                    else
                        accept(Tok::Const);
                    std::vector<const Token*> names{&expectident()};
                    while (accept(Tok::Comma)) names.push_back(&expectident());
                    if (accept(Tok::Colon)) typespec();
                    for (const Token* pn : names) r->params.push_back({pn->text, byref});
                } while (accept(Tok::Semicolon));
            }
            expect(Tok::RParen);
        }
        if (isfunction && accept(Tok::Colon)) typespec();
        expect(Tok::Semicolon);

        const QString lower = r->name.toLower();
        Routine* earlier = prog_.routineof.value(lower, nullptr);
        if (at(Tok::Ident) && cur().text.compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0) {
            ++p_;
            expect(Tok::Semicolon);
            if (earlier) throw CompileError(QStringLiteral("Identifier redeclared: '%1'").arg(r->name), n.line, n.col);
            prog_.routineof.insert(lower, r.get());
            prog_.routines.push_back(std::move(r));
            return;
        }
        Routine* target = r.get();
        if (earlier) {
            if (earlier->defined) throw CompileError(QStringLiteral("Identifier redeclared: '%1'").arg(r->name), n.line, n.col);
            if (earlier->params.size() != r->params.size() || earlier->isfunction != r->isfunction)
                throw CompileError(QStringLiteral("Declaration of '%1' differs from its forward declaration").arg(r->name),
                                   n.line, n.col);
            earlier->params = r->params;
            target = earlier;
        }
        while (at(Tok::Var) || at(Tok::Const)) declarations(target->locals);
        if (at(Tok::Procedure) || at(Tok::Function)) fail(QStringLiteral("Routines inside routines are not supported"));
        const Token& b = cur();
        if (!at(Tok::Begin)) expected(tokname(Tok::Begin));
        auto body = std::unique_ptr<CompoundStmt>(node<CompoundStmt>(b));
        ++p_;
        statementlist(body->body, Tok::EndKw);
        expect(Tok::EndKw);
        expect(Tok::Semicolon);
        target->body = std::move(body);
        target->defined = true;
        if (!earlier) {
            prog_.routineof.insert(lower, r.get());
            prog_.routines.push_back(std::move(r));
        }
    }

    // ---- Statements --------------------------------------------------------------

    // Statements separated by semicolons up to (not including) one of the
    // closing tokens.
    void statementlist(std::vector<StmtP>& into, Tok close, Tok close2 = Tok::End) {
        for (;;) {
            if (at(close) || (close2 != Tok::End && at(close2))) return;
            into.push_back(statement());
            if (!accept(Tok::Semicolon)) {
                if (at(close) || (close2 != Tok::End && at(close2))) return;
                expected(tokname(Tok::Semicolon));
            }
        }
    }

    StmtP statement() {
        Depth guard(*this);
        const Token& s = cur();
        switch (s.kind) {
            case Tok::Begin: {
                ++p_;
                auto c = std::unique_ptr<CompoundStmt>(node<CompoundStmt>(s));
                statementlist(c->body, Tok::EndKw);
                expect(Tok::EndKw);
                return c;
            }
            case Tok::If: {
                ++p_;
                auto st = std::unique_ptr<IfStmt>(node<IfStmt>(s));
                st->cond = expression();
                expect(Tok::Then);
                st->then = optionalstatement();
                if (accept(Tok::Else)) st->otherwise = optionalstatement();
                return st;
            }
            case Tok::While: {
                ++p_;
                auto st = std::unique_ptr<WhileStmt>(node<WhileStmt>(s));
                st->cond = expression();
                expect(Tok::Do);
                st->body = optionalstatement();
                return st;
            }
            case Tok::Repeat: {
                ++p_;
                auto st = std::unique_ptr<RepeatStmt>(node<RepeatStmt>(s));
                statementlist(st->body, Tok::Until);
                expect(Tok::Until);
                st->cond = expression();
                return st;
            }
            case Tok::For: {
                ++p_;
                auto st = std::unique_ptr<ForStmt>(node<ForStmt>(s));
                const Token& v = expectident();
                auto* name = node<NameExpr>(v);
                name->name = v.text;
                st->var.reset(name);
                expect(Tok::Assign);
                st->from = expression();
                if (accept(Tok::Downto))
                    st->down = true;
                else
                    expect(Tok::To);
                st->to = expression();
                expect(Tok::Do);
                st->body = optionalstatement();
                return st;
            }
            case Tok::Case: return casestatement();
            case Tok::Try: {
                ++p_;
                auto st = std::unique_ptr<TryStmt>(node<TryStmt>(s));
                statementlist(st->body, Tok::Except, Tok::Finally);
                if (accept(Tok::Finally))
                    st->isfinally = true;
                else if (!accept(Tok::Except))
                    expected(QStringLiteral("'except' or 'finally'"));
                statementlist(st->handler, Tok::EndKw);
                expect(Tok::EndKw);
                return st;
            }
            case Tok::Semicolon:
            case Tok::EndKw:
            case Tok::Until:
            case Tok::Else:
            case Tok::Except:
            case Tok::Finally: return StmtP(node<EmptyStmt>(s));
            case Tok::Ident:
            case Tok::LParen: return simplestatement();
            case Tok::Array:
                if (t_[p_ + 1].kind == Tok::LParen) return simplestatement();
                expected(QStringLiteral("Statement"));
            default: expected(QStringLiteral("Statement"));
        }
    }

    // A statement that may be left out (after then, else, do).
    StmtP optionalstatement() {
        if (at(Tok::Semicolon) || at(Tok::Else) || at(Tok::EndKw) || at(Tok::End)) return StmtP(node<EmptyStmt>(cur()));
        return statement();
    }

    StmtP simplestatement() {
        const Token& s = cur();
        ExprP target = designator();
        if (at(Tok::Assign)) {
            const Token& a = cur();
            ++p_;
            auto st = std::unique_ptr<AssignStmt>(node<AssignStmt>(s));
            if (!target->istarget()) throw CompileError(QStringLiteral("Left side cannot be assigned to"), a.line, a.col);
            st->target = std::move(target);
            st->value = expression();
            return st;
        }
        if (at(Tok::Eq)) fail(QStringLiteral("':=' expected but '=' found"));
        auto st = std::unique_ptr<CallStmt>(node<CallStmt>(s));
        st->call = std::move(target);
        return st;
    }

    StmtP casestatement() {
        const Token& s = cur();
        ++p_;
        auto st = std::unique_ptr<CaseStmt>(node<CaseStmt>(s));
        st->selector = expression();
        expect(Tok::Of);
        while (!at(Tok::Else) && !at(Tok::EndKw)) {
            CaseStmt::Branch b;
            do {
                CaseStmt::Label l;
                l.lo = expression();
                if (accept(Tok::DotDot)) l.hi = expression();
                b.labels.push_back(std::move(l));
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            b.body = optionalstatement();
            st->branches.push_back(std::move(b));
            if (!accept(Tok::Semicolon)) break;
        }
        if (accept(Tok::Else)) {
            st->hasotherwise = true;
            statementlist(st->otherwise, Tok::EndKw);
        }
        expect(Tok::EndKw);
        return st;
    }

    // ---- Expressions ---------------------------------------------------------------

    ExprP binary(Op op, ExprP l, ExprP r, const Token& at) {
        auto* b = node<BinaryExpr>(at);
        b->op = op;
        b->left = std::move(l);
        b->right = std::move(r);
        return ExprP(b);
    }

    ExprP expression() {
        Depth guard(*this);
        ExprP l = simpleexpression();
        for (;;) {
            Op op;
            switch (cur().kind) {
                case Tok::Eq: op = Op::Eq; break;
                case Tok::Ne: op = Op::Ne; break;
                case Tok::Lt: op = Op::Lt; break;
                case Tok::Gt: op = Op::Gt; break;
                case Tok::Le: op = Op::Le; break;
                case Tok::Ge: op = Op::Ge; break;
                default: return l;
            }
            const Token& o = cur();
            ++p_;
            guard.deeper();
            l = binary(op, std::move(l), simpleexpression(), o);
        }
    }

    ExprP simpleexpression() {
        Depth guard(*this);
        ExprP l;
        const Token& s = cur();
        if (at(Tok::Minus) || at(Tok::Plus)) {
            // Pascal signs the first term: -a * b is -(a * b).
            const Op op = at(Tok::Minus) ? Op::Neg : Op::Pos;
            ++p_;
            auto* u = node<UnaryExpr>(s);
            u->op = op;
            u->operand = term();
            l.reset(u);
        } else {
            l = term();
        }
        for (;;) {
            Op op;
            switch (cur().kind) {
                case Tok::Plus: op = Op::Add; break;
                case Tok::Minus: op = Op::Sub; break;
                case Tok::Or: op = Op::Or; break;
                case Tok::Xor: op = Op::Xor; break;
                default: return l;
            }
            const Token& o = cur();
            ++p_;
            guard.deeper();
            l = binary(op, std::move(l), term(), o);
        }
    }

    ExprP term() {
        Depth guard(*this);
        ExprP l = factor();
        for (;;) {
            Op op;
            switch (cur().kind) {
                case Tok::Star: op = Op::Mul; break;
                case Tok::Slash: op = Op::Div; break;
                case Tok::Div: op = Op::IntDiv; break;
                case Tok::Mod: op = Op::Mod; break;
                case Tok::And: op = Op::And; break;
                default: return l;
            }
            const Token& o = cur();
            ++p_;
            guard.deeper();
            l = binary(op, std::move(l), factor(), o);
        }
    }

    ExprP factor() {
        Depth guard(*this);
        const Token& s = cur();
        switch (s.kind) {
            case Tok::Integer: ++p_; return ExprP(located(new ConstExpr(TscriptValue(s.ival)), s.line, s.col));
            case Tok::Real: ++p_; return ExprP(located(new ConstExpr(TscriptValue(s.dval)), s.line, s.col));
            case Tok::String: ++p_; return postfix(ExprP(located(new ConstExpr(TscriptValue(s.text)), s.line, s.col)));
            case Tok::Nil: ++p_; return ExprP(located(new ConstExpr(TscriptValue()), s.line, s.col));
            case Tok::Not:
            case Tok::Minus:
            case Tok::Plus: {
                ++p_;
                auto* u = node<UnaryExpr>(s);
                u->op = s.kind == Tok::Not ? Op::Not : s.kind == Tok::Minus ? Op::Neg : Op::Pos;
                u->operand = factor();
                return ExprP(u);
            }
            case Tok::LBracket: {
                ++p_;
                auto* a = node<ArrayLitExpr>(s);
                ExprP keep(a);
                if (!at(Tok::RBracket)) {
                    do a->items.push_back(expression());
                    while (accept(Tok::Comma));
                }
                expect(Tok::RBracket);
                return keep;
            }
            case Tok::LParen:
            case Tok::Ident: return designator();
            case Tok::Array:
                if (t_[p_ + 1].kind == Tok::LParen) return designator();
                expected(QStringLiteral("Expression"));
            default: expected(QStringLiteral("Expression"));
        }
    }

    std::vector<ExprP> arguments(Tok close) {
        std::vector<ExprP> args;
        if (!at(close)) {
            do args.push_back(expression());
            while (accept(Tok::Comma));
        }
        expect(close);
        return args;
    }

    // A name or a parenthesised expression followed by calls, indices and
    // members.
    ExprP designator() {
        ExprP e;
        if (accept(Tok::LParen)) {
            e = expression();
            expect(Tok::RParen);
        } else {
            // "array" is also the name of a function of the program.
            const Token& n = at(Tok::Array) ? t_[p_++] : expectident();
            auto* name = node<NameExpr>(n);
            e.reset(name);
            name->name = n.text;
            if (accept(Tok::LParen)) {
                name->parens = true;
                name->args = arguments(Tok::RParen);
            }
        }
        return postfix(std::move(e));
    }

    ExprP postfix(ExprP e) {
        for (;;) {
            const Token& s = cur();
            if (accept(Tok::LBracket)) {
                auto* ix = node<IndexExpr>(s);
                ix->base = std::move(e);
                e.reset(ix);
                ix->indices = arguments(Tok::RBracket);
                if (ix->indices.empty()) throw CompileError(QStringLiteral("Index expected"), s.line, s.col);
            } else if (accept(Tok::Dot)) {
                const Token& m = expectident();
                auto* me = node<MemberExpr>(m);
                me->base = std::move(e);
                me->member = m.text;
                e.reset(me);
                if (accept(Tok::LParen)) {
                    me->parens = true;
                    me->args = arguments(Tok::RParen);
                }
            } else {
                return e;
            }
        }
    }

    const std::vector<Token>& t_;
    Program& prog_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

// Slots of a scope's declarations; a name declared twice is an error.
void declare(std::vector<VarDecl>& decls, QHash<QString, int>& slotof, QHash<QString, bool>& readonly, int& nslots,
             const QSet<QString>& taken) {
    for (VarDecl& d : decls) {
        const QString lower = d.name.toLower();
        if (slotof.contains(lower) || taken.contains(lower))
            throw CompileError(QStringLiteral("Identifier redeclared: '%1'").arg(d.name), d.line, d.col);
        d.slot = nslots++;
        slotof.insert(lower, d.slot);
        if (d.isconst) readonly.insert(lower, true);
    }
}

void resolvedecls(Resolver& r, std::vector<VarDecl>& decls) {
    for (VarDecl& d : decls) {
        if (d.init) resolveexpr(r, d.init);
        if (d.type)
            for (auto& [lo, hi] : d.type->bounds) {
                resolveexpr(r, lo);
                resolveexpr(r, hi);
            }
    }
}

}  // namespace

void compileprogram(const std::vector<Token>& tokens, TscriptEngine::Impl& registry, bool explicitnames,
                    Program& prog) {
    Parser(tokens, prog).program();

    QSet<QString> none;
    declare(prog.globals, prog.globalof, prog.globalreadonly, prog.nglobals, none);
    for (auto& rt : prog.routines) {
        Routine& rr = *rt;
        QSet<QString> taken;
        for (std::size_t i = 0; i < rr.params.size(); ++i) {
            const QString lower = rr.params[i].name.toLower();
            if (rr.slotof.contains(lower))
                throw CompileError(QStringLiteral("Identifier redeclared: '%1'").arg(rr.params[i].name), rr.line, rr.col);
            rr.slotof.insert(lower, static_cast<int>(i));
        }
        rr.nslots = static_cast<int>(rr.params.size());
        if (rr.isfunction) {
            rr.resultslot = rr.nslots++;
            taken.insert(QStringLiteral("result"));
        }
        declare(rr.locals, rr.slotof, rr.readonly, rr.nslots, taken);
    }

    // The main program is bound first, so that a name it uses without
    // declaration is the script's variable, seen by routines too.
    Resolver r{prog, registry, explicitnames};
    resolvedecls(r, prog.globals);
    for (StmtP& s : prog.main) s = resolvestmt(r, std::move(s));
    for (auto& rt : prog.routines) {
        r.routine = rt.get();
        r.loops = 0;
        resolvedecls(r, rt->locals);
        rt->body = resolvestmt(r, std::move(rt->body));
    }
}

}  // namespace stelk::script
