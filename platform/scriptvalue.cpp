#include "platform/scriptvalue.h"

#include <cmath>
#include <limits>

#include "platform/numtext.h"

namespace stelk {

namespace {

struct TscriptString : TscriptHeap {
    explicit TscriptString(const QString& s) : text(s) {}
    QString text;
};

QString defaultfloattext(double x) { return QString::number(x, 'g', 15); }

TscriptFloatText& floattextslot() {
    static TscriptFloatText f = &defaultfloattext;
    return f;
}

const QString& emptystring() {
    static const QString s;
    return s;
}

[[noreturn]] void cannotconvert(const TscriptValue& v, const char* to) {
    QString what = scriptkindname(v.kind());
    if (v.kind() == TscriptKind::String) what = QStringLiteral("'%1'").arg(v.stringvalue());
    throw TscriptError(QStringLiteral("Could not convert %1 to %2").arg(what, QLatin1String(to)));
}

}  // namespace

TscriptValue::TscriptValue(const QString& s) : kind_(TscriptKind::String) { u_.h = new TscriptString(s); }

const QString& TscriptValue::stringvalue() const {
    return kind_ == TscriptKind::String ? static_cast<const TscriptString*>(u_.h)->text : emptystring();
}

const TscriptArray& TscriptValue::arrayvalue() const { return *static_cast<const TscriptArray*>(u_.h); }

TscriptArray& TscriptValue::mutablearray() {
    auto* a = static_cast<TscriptArray*>(u_.h);
    if (a->refs > 1) {
        auto* copy = new TscriptArray(*a);
        copy->refs = 1;
        --a->refs;
        u_.h = copy;
        return *copy;
    }
    return *a;
}

const TscriptObject& TscriptValue::objectvalue() const { return *static_cast<const TscriptObject*>(u_.h); }

TscriptValue TscriptValue::makearray(const std::vector<std::int64_t>& lo, const std::vector<std::int64_t>& hi,
                                     TscriptKind elem) {
    std::int64_t count = 1;
    for (std::size_t d = 0; d < lo.size(); ++d) {
        const std::int64_t n = hi[d] - lo[d] + 1;
        if (n < 0) throw TscriptError(QStringLiteral("Array bounds %1..%2 are reversed").arg(lo[d]).arg(hi[d]));
        if (n > 0 && count > scriptMaxArrayElements / n)
            throw TscriptError(QStringLiteral("Array too large"));
        count *= n;
    }
    auto* a = new TscriptArray;
    a->elem = elem;
    a->lo = lo;
    a->hi = hi;
    try {
        a->items.assign(static_cast<std::size_t>(count), scriptdefault(elem));
    } catch (const std::bad_alloc&) {
        delete a;
        throw TscriptError(QStringLiteral("Array too large"));
    }
    TscriptValue v;
    v.kind_ = TscriptKind::Array;
    v.u_.h = a;
    return v;
}

TscriptValue TscriptValue::makeobject(QWidget* widget, const QString& classname) {
    auto* o = new TscriptObject;
    o->widget = widget;
    o->classname = classname;
    TscriptValue v;
    v.kind_ = TscriptKind::Object;
    v.u_.h = o;
    return v;
}

std::size_t TscriptArray::offset(const std::int64_t* idx, int n) const {
    if (n != dims())
        throw TscriptError(QStringLiteral("%1 indices given for an array of %2 dimensions").arg(n).arg(dims()));
    std::size_t off = 0;
    for (int d = 0; d < n; ++d) {
        if (idx[d] < lo[d] || idx[d] > hi[d])
            throw TscriptError(QStringLiteral("Index %1 out of bounds %2..%3").arg(idx[d]).arg(lo[d]).arg(hi[d]));
        off = off * static_cast<std::size_t>(hi[d] - lo[d] + 1) + static_cast<std::size_t>(idx[d] - lo[d]);
    }
    return off;
}

TscriptValue scriptdefault(TscriptKind kind) {
    switch (kind) {
        case TscriptKind::Integer: return TscriptValue(std::int64_t{0});
        case TscriptKind::Real: return TscriptValue(0.0);
        case TscriptKind::String: return TscriptValue(QString());
        case TscriptKind::Boolean: return TscriptValue(false);
        default: return TscriptValue();
    }
}

QString scriptkindname(TscriptKind kind) {
    switch (kind) {
        case TscriptKind::Empty: return QStringLiteral("Unassigned");
        case TscriptKind::Integer: return QStringLiteral("Integer");
        case TscriptKind::Real: return QStringLiteral("Real");
        case TscriptKind::String: return QStringLiteral("String");
        case TscriptKind::Boolean: return QStringLiteral("Boolean");
        case TscriptKind::Object: return QStringLiteral("Object");
        case TscriptKind::Array: return QStringLiteral("Array");
    }
    return QString();
}

bool scriptparsenumber(const QString& text, double& value) {
    const std::string s = text.trimmed().toStdString();
    return parseNumber(s, localeDecimalSeparator(), value) || parseNumber(s, '.', value);
}

std::int64_t scriptround(double x) {
    // Beyond +-2^63 (and not-a-number) there is no integer to give.
    if (!(std::fabs(x) < 9.2233720368547758e18))
        throw TscriptError(QStringLiteral("Invalid floating point operation"));
    return static_cast<std::int64_t>(std::nearbyint(x));
}

double scripttoreal(const TscriptValue& v) {
    switch (v.kind()) {
        case TscriptKind::Empty: return 0;
        case TscriptKind::Integer: return static_cast<double>(v.intvalue());
        case TscriptKind::Real: return v.realvalue();
        case TscriptKind::String: {
            double x = 0;
            if (!scriptparsenumber(v.stringvalue(), x)) cannotconvert(v, "a number");
            return x;
        }
        default: cannotconvert(v, "a number");
    }
}

std::int64_t scripttoint(const TscriptValue& v) {
    switch (v.kind()) {
        case TscriptKind::Empty: return 0;
        case TscriptKind::Integer: return v.intvalue();
        case TscriptKind::Real: return scriptround(v.realvalue());
        case TscriptKind::String: return scriptround(scripttoreal(v));
        default: cannotconvert(v, "an integer");
    }
}

bool scripttobool(const TscriptValue& v) {
    switch (v.kind()) {
        case TscriptKind::Empty: return false;
        case TscriptKind::Boolean: return v.boolvalue();
        case TscriptKind::String: {
            const QString s = v.stringvalue().trimmed();
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
            cannotconvert(v, "a Boolean");
        }
        default: cannotconvert(v, "a Boolean");
    }
}

QString scripttostring(const TscriptValue& v) {
    switch (v.kind()) {
        case TscriptKind::Empty: return QString();
        case TscriptKind::Integer: return QString::number(v.intvalue());
        case TscriptKind::Real: return scriptfloattext(v.realvalue());
        case TscriptKind::String: return v.stringvalue();
        case TscriptKind::Boolean: return v.boolvalue() ? QStringLiteral("True") : QStringLiteral("False");
        default: cannotconvert(v, "a string");
    }
}

TscriptValue scriptconvert(const TscriptValue& v, TscriptKind kind) {
    if (kind == TscriptKind::Empty || v.kind() == kind) return v;
    switch (kind) {
        case TscriptKind::Integer: return TscriptValue(scripttoint(v));
        case TscriptKind::Real: return TscriptValue(scripttoreal(v));
        case TscriptKind::String: return TscriptValue(scripttostring(v));
        case TscriptKind::Boolean: return TscriptValue(scripttobool(v));
        default: return v;
    }
}

TscriptFloatText setscriptfloattext(TscriptFloatText f) {
    TscriptFloatText old = floattextslot();
    floattextslot() = f ? f : &defaultfloattext;
    return old;
}

QString scriptfloattext(double x) { return floattextslot()(x); }

}  // namespace stelk
