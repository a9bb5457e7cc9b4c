// The operators of the script language on variants.
#include <cmath>
#include <limits>

#include "platform/scriptnodes.h"

namespace stelk::script {

namespace {

bool isintlike(const TscriptValue& v) { return v.kind() == TscriptKind::Integer || v.kind() == TscriptKind::Empty; }

[[noreturn]] void badoperands(const char* op, const TscriptValue& a, const TscriptValue& b) {
    throw TscriptError(QStringLiteral("Operator %1 cannot combine %2 and %3")
                           .arg(QLatin1String(op), scriptkindname(a.kind()), scriptkindname(b.kind())));
}

void checkscalar(const char* op, const TscriptValue& a, const TscriptValue& b) {
    const auto scalar = [](const TscriptValue& v) {
        return v.kind() != TscriptKind::Array && v.kind() != TscriptKind::Object;
    };
    if (!scalar(a) || !scalar(b)) badoperands(op, a, b);
}

TscriptValue arith(Op op, const TscriptValue& a, const TscriptValue& b) {
    const char* name = op == Op::Add ? "+" : op == Op::Sub ? "-" : "*";
    checkscalar(name, a, b);
    if (a.kind() == TscriptKind::Boolean || b.kind() == TscriptKind::Boolean) badoperands(name, a, b);
    if (isintlike(a) && isintlike(b)) {
        const std::int64_t x = a.intvalue(), y = b.intvalue();
        std::int64_t r;
        bool overflow;
        switch (op) {
            case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
            case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
            default: overflow = __builtin_mul_overflow(x, y, &r); break;
        }
        if (!overflow) return TscriptValue(r);
    }
    const double x = scripttoreal(a), y = scripttoreal(b);
    switch (op) {
        case Op::Add: return TscriptValue(x + y);
        case Op::Sub: return TscriptValue(x - y);
        default: return TscriptValue(x * y);
    }
}

// -1, 0 or 1.
int compare(const TscriptValue& a, const TscriptValue& b, const char* op) {
    const TscriptKind ka = a.kind(), kb = b.kind();
    if (ka == TscriptKind::Array || kb == TscriptKind::Array) badoperands(op, a, b);
    if (ka == TscriptKind::Object || kb == TscriptKind::Object) {
        // Objects are only equal or not: the same object, or nil.
        const void* pa = ka == TscriptKind::Object ? static_cast<const void*>(&a.objectvalue()) : nullptr;
        const void* pb = kb == TscriptKind::Object ? static_cast<const void*>(&b.objectvalue()) : nullptr;
        if ((ka != TscriptKind::Object && ka != TscriptKind::Empty) || (kb != TscriptKind::Object && kb != TscriptKind::Empty))
            badoperands(op, a, b);
        return pa == pb ? 0 : 1;
    }
    if ((ka == TscriptKind::String || ka == TscriptKind::Empty) && (kb == TscriptKind::String || kb == TscriptKind::Empty) &&
        (ka == TscriptKind::String || kb == TscriptKind::String)) {
        const int c = QString::compare(a.stringvalue(), b.stringvalue(), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ka == TscriptKind::Boolean || kb == TscriptKind::Boolean) {
        if (ka != kb) badoperands(op, a, b);
        return static_cast<int>(a.boolvalue()) - static_cast<int>(b.boolvalue());
    }
    if (isintlike(a) && isintlike(b)) return a.intvalue() < b.intvalue() ? -1 : a.intvalue() > b.intvalue() ? 1 : 0;
    const double x = scripttoreal(a), y = scripttoreal(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

bool isordering(Op op) { return op == Op::Lt || op == Op::Gt || op == Op::Le || op == Op::Ge; }

}  // namespace

bool scriptequal(const TscriptValue& a, const TscriptValue& b) { return compare(a, b, "=") == 0; }

TscriptValue binaryop(Op op, const TscriptValue& a, const TscriptValue& b) {
    switch (op) {
        case Op::Add:
            if (a.kind() == TscriptKind::String || b.kind() == TscriptKind::String) {
                checkscalar("+", a, b);
                return TscriptValue(scripttostring(a) + scripttostring(b));
            }
            return arith(op, a, b);
        case Op::Sub:
        case Op::Mul: return arith(op, a, b);
        case Op::Div: {
            checkscalar("/", a, b);
            const double x = scripttoreal(a), y = scripttoreal(b);
            if (y == 0) throw TscriptError(QStringLiteral("Division by zero"));
            return TscriptValue(x / y);
        }
        case Op::IntDiv:
        case Op::Mod: {
            checkscalar(op == Op::IntDiv ? "div" : "mod", a, b);
            const std::int64_t x = scripttoint(a), y = scripttoint(b);
            if (y == 0) throw TscriptError(QStringLiteral("Division by zero"));
            if (y == -1) return op == Op::IntDiv ? unaryop(Op::Neg, TscriptValue(x)) : TscriptValue(std::int64_t{0});
            return TscriptValue(op == Op::IntDiv ? x / y : x % y);
        }
        case Op::And:
        case Op::Or:
        case Op::Xor: {
            const char* name = op == Op::And ? "and" : op == Op::Or ? "or" : "xor";
            checkscalar(name, a, b);
            if (a.kind() == TscriptKind::Boolean || b.kind() == TscriptKind::Boolean) {
                if (a.kind() != b.kind()) badoperands(name, a, b);
                const bool x = a.boolvalue(), y = b.boolvalue();
                return TscriptValue(op == Op::And ? x && y : op == Op::Or ? x || y : x != y);
            }
            const std::int64_t x = scripttoint(a), y = scripttoint(b);
            return TscriptValue(op == Op::And ? x & y : op == Op::Or ? x | y : x ^ y);
        }
        case Op::Eq: return TscriptValue(compare(a, b, "=") == 0);
        case Op::Ne: return TscriptValue(compare(a, b, "<>") != 0);
        default: break;
    }
    if (isordering(op)) {
        if (a.kind() == TscriptKind::Object || b.kind() == TscriptKind::Object) badoperands("<", a, b);
        const int c = compare(a, b, "<");
        switch (op) {
            case Op::Lt: return TscriptValue(c < 0);
            case Op::Gt: return TscriptValue(c > 0);
            case Op::Le: return TscriptValue(c <= 0);
            default: return TscriptValue(c >= 0);
        }
    }
    throw TscriptError(QStringLiteral("Unknown operator"));
}

TscriptValue unaryop(Op op, const TscriptValue& a) {
    switch (a.kind()) {
        case TscriptKind::Array:
        case TscriptKind::Object:
            throw TscriptError(QStringLiteral("Operator cannot be applied to %1").arg(scriptkindname(a.kind())));
        default: break;
    }
    if (op == Op::Not) {
        if (a.kind() == TscriptKind::Boolean) return TscriptValue(!a.boolvalue());
        return TscriptValue(~scripttoint(a));
    }
    if (a.kind() == TscriptKind::Boolean)
        throw TscriptError(QStringLiteral("Operator cannot be applied to Boolean"));
    if (isintlike(a)) {
        const std::int64_t x = a.intvalue();
        if (op == Op::Pos) return TscriptValue(x);
        if (x == std::numeric_limits<std::int64_t>::min()) return TscriptValue(-static_cast<double>(x));
        return TscriptValue(-x);
    }
    if (a.kind() == TscriptKind::String) {
        double x = scripttoreal(a);
        return TscriptValue(op == Op::Neg ? -x : x);
    }
    return TscriptValue(op == Op::Neg ? -a.realvalue() : a.realvalue());
}

}  // namespace stelk::script
