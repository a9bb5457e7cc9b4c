// The standard routines of the script language (the list in
// scriptengine.h). Inc, Dec, Break, Continue and Exit are statements and
// bound by the resolver.
#include <QHash>
#include <cmath>

#include "platform/dialogs.h"
#include "platform/scriptnodes.h"

namespace stelk::script {

namespace {

using Args = std::vector<TscriptValue>;

double realarg(const Args& a, int i) { return scripttoreal(a[static_cast<std::size_t>(i)]); }
std::int64_t intarg(const Args& a, int i) { return scripttoint(a[static_cast<std::size_t>(i)]); }
QString strarg(const Args& a, int i) { return scripttostring(a[static_cast<std::size_t>(i)]); }

const TscriptArray& arrayarg(const Args& a, int i, const char* routine) {
    const TscriptValue& v = a[static_cast<std::size_t>(i)];
    if (!v.isarray()) throw TscriptError(QStringLiteral("%1 needs an array").arg(QLatin1String(routine)));
    return v.arrayvalue();
}

int dimarg(const Args& a, const TscriptArray& arr) {
    const std::int64_t d = intarg(a, 1);
    if (d < 1 || d > arr.dims())
        throw TscriptError(QStringLiteral("Dimension %1 of an array of %2 dimensions").arg(d).arg(arr.dims()));
    return static_cast<int>(d) - 1;
}

TscriptValue real(double x) { return TscriptValue(x); }

TscriptValue intToStr(Args& a) { return TscriptValue(QString::number(intarg(a, 0))); }
TscriptValue floatToStr(Args& a) { return TscriptValue(scriptfloattext(realarg(a, 0))); }
TscriptValue strToInt(Args& a) {
    const QString s = strarg(a, 0).trimmed();
    bool ok = false;
    const std::int64_t v = s.startsWith('$') ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok, 10);
    if (!ok) throw TscriptError(QStringLiteral("'%1' is not a valid integer value").arg(strarg(a, 0)));
    return TscriptValue(v);
}
TscriptValue strToFloat(Args& a) {
    double x = 0;
    if (!scriptparsenumber(strarg(a, 0), x))
        throw TscriptError(QStringLiteral("'%1' is not a valid floating point value").arg(strarg(a, 0)));
    return real(x);
}
TscriptValue varToStr(Args& a) {
    return a[0].isarray() || a[0].kind() == TscriptKind::Object ? TscriptValue(QString()) : TscriptValue(strarg(a, 0));
}
TscriptValue length(Args& a) {
    if (a[0].isarray()) return TscriptValue(a[0].arrayvalue().length(0));
    return TscriptValue(static_cast<std::int64_t>(strarg(a, 0).size()));
}
// Copy(s, index, count): characters from index (1 = the first) on; an index
// or count beyond the string gives what there is.
TscriptValue copy(Args& a) {
    const QString s = strarg(a, 0);
    std::int64_t from = intarg(a, 1), count = intarg(a, 2);
    if (from < 1) from = 1;
    if (from > s.size() || count <= 0) return TscriptValue(QString());
    count = std::min<std::int64_t>(count, s.size() - from + 1);
    return TscriptValue(s.mid(static_cast<qsizetype>(from - 1), static_cast<qsizetype>(count)));
}
TscriptValue pos(Args& a) {
    const QString sub = strarg(a, 0);
    if (sub.isEmpty()) return TscriptValue(std::int64_t{0});
    return TscriptValue(static_cast<std::int64_t>(strarg(a, 1).indexOf(sub) + 1));
}
TscriptValue upperCase(Args& a) { return TscriptValue(strarg(a, 0).toUpper()); }
TscriptValue lowerCase(Args& a) { return TscriptValue(strarg(a, 0).toLower()); }
TscriptValue trim(Args& a) { return TscriptValue(strarg(a, 0).trimmed()); }
TscriptValue chr(Args& a) {
    const std::int64_t c = intarg(a, 0);
    if (c < 0 || c > 0x10FFFF) throw TscriptError(QStringLiteral("Character code %1 out of range").arg(c));
    const char32_t cp = static_cast<char32_t>(c);
    return TscriptValue(QString::fromUcs4(&cp, 1));
}
TscriptValue ord(Args& a) {
    if (a[0].kind() == TscriptKind::Boolean) return TscriptValue(std::int64_t{a[0].boolvalue() ? 1 : 0});
    if (a[0].kind() == TscriptKind::String) {
        const QString& s = a[0].stringvalue();
        if (s.isEmpty()) throw TscriptError(QStringLiteral("Ord of an empty string"));
        return TscriptValue(static_cast<std::int64_t>(s.toUcs4().value(0)));
    }
    return TscriptValue(intarg(a, 0));
}
TscriptValue abs(Args& a) {
    if (a[0].kind() == TscriptKind::Integer && a[0].intvalue() != std::numeric_limits<std::int64_t>::min())
        return TscriptValue(std::abs(a[0].intvalue()));
    return real(std::fabs(realarg(a, 0)));
}
TscriptValue sqr(Args& a) {
    if (a[0].kind() == TscriptKind::Integer) return binaryop(Op::Mul, a[0], a[0]);
    const double x = realarg(a, 0);
    return real(x * x);
}
TscriptValue sqrtf(Args& a) { return real(std::sqrt(realarg(a, 0))); }
TscriptValue expf(Args& a) { return real(std::exp(realarg(a, 0))); }
TscriptValue lnf(Args& a) { return real(std::log(realarg(a, 0))); }
TscriptValue sinf(Args& a) { return real(std::sin(realarg(a, 0))); }
TscriptValue cosf(Args& a) { return real(std::cos(realarg(a, 0))); }
TscriptValue arctan(Args& a) { return real(std::atan(realarg(a, 0))); }
TscriptValue power(Args& a) { return real(std::pow(realarg(a, 0), realarg(a, 1))); }
TscriptValue trunc(Args& a) { return TscriptValue(scriptround(std::trunc(realarg(a, 0)))); }
TscriptValue round(Args& a) { return TscriptValue(scriptround(realarg(a, 0))); }
TscriptValue frac(Args& a) {
    const double x = realarg(a, 0);
    return real(x - std::trunc(x));
}
TscriptValue intf(Args& a) { return real(std::trunc(realarg(a, 0))); }
TscriptValue odd(Args& a) { return TscriptValue(intarg(a, 0) % 2 != 0); }

// Variant type codes of VarArrayCreate.
constexpr int varEmpty = 0, varSmallint = 2, varInteger = 3, varSingle = 4, varDouble = 5, varCurrency = 6,
              varDate = 7, varOleStr = 8, varBoolean = 11, varVariant = 12, varShortInt = 16, varByte = 17,
              varWord = 18, varLongWord = 19, varInt64 = 20, varString = 0x100, varUString = 0x102;

TscriptKind kindofcode(std::int64_t code) {
    switch (code) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: return TscriptKind::Integer;
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate: return TscriptKind::Real;
        case varOleStr:
        case varString:
        case varUString: return TscriptKind::String;
        case varBoolean: return TscriptKind::Boolean;
        case varVariant:
        case varEmpty: return TscriptKind::Empty;
        default: throw TscriptError(QStringLiteral("Unknown variant type code %1").arg(code));
    }
}

// VarArrayCreate([lo1, hi1, lo2, hi2, ...], type)
TscriptValue varArrayCreate(Args& a) {
    const TscriptArray& b = arrayarg(a, 0, "VarArrayCreate");
    if (b.dims() != 1 || b.items.empty() || b.items.size() % 2 != 0)
        throw TscriptError(QStringLiteral("VarArrayCreate needs a low and a high bound for each dimension"));
    std::vector<std::int64_t> lo, hi;
    for (std::size_t i = 0; i < b.items.size(); i += 2) {
        lo.push_back(scripttoint(b.items[i]));
        hi.push_back(scripttoint(b.items[i + 1]));
    }
    return TscriptValue::makearray(lo, hi, kindofcode(intarg(a, 1)));
}
TscriptValue varArrayOf(Args& a) {
    const TscriptArray& b = arrayarg(a, 0, "VarArrayOf");
    TscriptValue v = TscriptValue::makearray({0}, {static_cast<std::int64_t>(b.items.size()) - 1}, TscriptKind::Empty);
    v.mutablearray().items = b.items;
    return v;
}
TscriptValue varArrayLowBound(Args& a) {
    const TscriptArray& arr = arrayarg(a, 0, "VarArrayLowBound");
    return TscriptValue(arr.lo[static_cast<std::size_t>(dimarg(a, arr))]);
}
TscriptValue varArrayHighBound(Args& a) {
    const TscriptArray& arr = arrayarg(a, 0, "VarArrayHighBound");
    return TscriptValue(arr.hi[static_cast<std::size_t>(dimarg(a, arr))]);
}
TscriptValue varArrayDimCount(Args& a) {
    return TscriptValue(std::int64_t{a[0].isarray() ? a[0].arrayvalue().dims() : 0});
}
TscriptValue varIsArray(Args& a) { return TscriptValue(a[0].isarray()); }
TscriptValue varIsEmpty(Args& a) { return TscriptValue(a[0].isempty()); }
TscriptValue showMessage(Args& a) {
    showError(strarg(a, 0));
    return TscriptValue();
}

const Builtin builtins[] = {
    {"IntToStr", 1, 1, true, intToStr},
    {"FloatToStr", 1, 1, true, floatToStr},
    {"StrToInt", 1, 1, true, strToInt},
    {"StrToFloat", 1, 1, true, strToFloat},
    {"VarToStr", 1, 1, true, varToStr},
    {"Length", 1, 1, true, length},
    {"Copy", 3, 3, true, copy},
    {"Pos", 2, 2, true, pos},
    {"UpperCase", 1, 1, true, upperCase},
    {"LowerCase", 1, 1, true, lowerCase},
    {"Trim", 1, 1, true, trim},
    {"Chr", 1, 1, true, chr},
    {"Ord", 1, 1, true, ord},
    {"Abs", 1, 1, true, abs},
    {"Sqr", 1, 1, true, sqr},
    {"Sqrt", 1, 1, true, sqrtf},
    {"Exp", 1, 1, true, expf},
    {"Ln", 1, 1, true, lnf},
    {"Sin", 1, 1, true, sinf},
    {"Cos", 1, 1, true, cosf},
    {"ArcTan", 1, 1, true, arctan},
    {"Power", 2, 2, true, power},
    {"Trunc", 1, 1, true, trunc},
    {"Round", 1, 1, true, round},
    {"Frac", 1, 1, true, frac},
    {"Int", 1, 1, true, intf},
    {"Odd", 1, 1, true, odd},
    {"VarArrayCreate", 2, 2, true, varArrayCreate},
    {"VarArrayOf", 1, 1, true, varArrayOf},
    {"VarArrayLowBound", 2, 2, true, varArrayLowBound},
    {"VarArrayHighBound", 2, 2, true, varArrayHighBound},
    {"VarArrayDimCount", 1, 1, true, varArrayDimCount},
    {"VarIsArray", 1, 1, true, varIsArray},
    {"VarIsEmpty", 1, 1, true, varIsEmpty},
    {"ShowMessage", 1, 1, false, showMessage},
};

}  // namespace

const Builtin* findbuiltin(const QString& lowername) {
    static const QHash<QString, const Builtin*> table = [] {
        QHash<QString, const Builtin*> t;
        for (const Builtin& b : builtins) t.insert(QString::fromLatin1(b.name).toLower(), &b);
        return t;
    }();
    return table.value(lowername, nullptr);
}

namespace {

const QHash<QString, TscriptValue>& builtinconstants() {
    static const QHash<QString, TscriptValue> table{
        {"true", TscriptValue(true)},
        {"false", TscriptValue(false)},
        {"varempty", TscriptValue(varEmpty)},
        {"varsmallint", TscriptValue(varSmallint)},
        {"varinteger", TscriptValue(varInteger)},
        {"varsingle", TscriptValue(varSingle)},
        {"vardouble", TscriptValue(varDouble)},
        {"varcurrency", TscriptValue(varCurrency)},
        {"vardate", TscriptValue(varDate)},
        {"varolestr", TscriptValue(varOleStr)},
        {"varboolean", TscriptValue(varBoolean)},
        {"varvariant", TscriptValue(varVariant)},
        {"varshortint", TscriptValue(varShortInt)},
        {"varbyte", TscriptValue(varByte)},
        {"varword", TscriptValue(varWord)},
        {"varlongword", TscriptValue(varLongWord)},
        {"varint64", TscriptValue(varInt64)},
        {"varstring", TscriptValue(varString)},
        {"varustring", TscriptValue(varUString)},
    };
    return table;
}

}  // namespace

const TscriptValue* findbuiltinconstant(const QString& lowername) {
    const auto it = builtinconstants().constFind(lowername);
    return it == builtinconstants().cend() ? nullptr : &it.value();
}

QStringList builtinnames() {
    QStringList out;
    for (const Builtin& b : builtins) out << QString::fromLatin1(b.name).toLower();
    out += builtinconstants().keys();
    return out;
}

}  // namespace stelk::script
