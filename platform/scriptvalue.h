// The values of the script interpreter: variants that hold nothing
// (unassigned), an integer, a real, a string, a Boolean, a registered object
// or an array with its own bounds in each dimension.
//
// Numbers and Booleans live inside the value; strings, arrays and objects on
// the heap, shared by reference count. An array is copied when it is
// written while shared (copy on write), so assigning an array, passing it by
// value or returning it behaves as a copy while costing none until then.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace stelk {

// A run-time error of a script. The interpreter adds the position of the
// statement that failed while the error leaves it.
class TscriptError : public std::runtime_error {
public:
    explicit TscriptError(const QString& message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
    int line = 0, col = 0;
    bool positioned = false;
};

// Kind of a value, also the element kind of an array (Empty for an array of
// variants, whose elements may be anything).
enum class TscriptKind : std::uint8_t { Empty, Integer, Real, String, Boolean, Object, Array };

struct TscriptHeap {
    int refs = 1;
    virtual ~TscriptHeap() = default;
};

class TscriptArray;
struct TscriptObject;

class TscriptValue {
public:
    TscriptValue() noexcept { u_.i = 0; }
    TscriptValue(int v) noexcept : kind_(TscriptKind::Integer) { u_.i = v; }
    TscriptValue(std::int64_t v) noexcept : kind_(TscriptKind::Integer) { u_.i = v; }
    TscriptValue(double v) noexcept : kind_(TscriptKind::Real) { u_.d = v; }
    TscriptValue(bool v) noexcept : kind_(TscriptKind::Boolean) { u_.b = v; }
    TscriptValue(const QString& s);
    // Not a Boolean: a string literal.
    TscriptValue(const char* s) : TscriptValue(QString::fromUtf8(s)) {}

    TscriptValue(const TscriptValue& o) noexcept : kind_(o.kind_), u_(o.u_) {
        if (isheap()) ++u_.h->refs;
    }
    TscriptValue(TscriptValue&& o) noexcept : kind_(o.kind_), u_(o.u_) {
        o.kind_ = TscriptKind::Empty;
        o.u_.i = 0;
    }
    TscriptValue& operator=(const TscriptValue& o) noexcept {
        if (o.isheap()) ++o.u_.h->refs;
        release();
        kind_ = o.kind_;
        u_ = o.u_;
        return *this;
    }
    TscriptValue& operator=(TscriptValue&& o) noexcept {
        if (this != &o) {
            release();
            kind_ = o.kind_;
            u_ = o.u_;
            o.kind_ = TscriptKind::Empty;
            o.u_.i = 0;
        }
        return *this;
    }
    ~TscriptValue() { release(); }

    TscriptKind kind() const { return kind_; }
    bool isempty() const { return kind_ == TscriptKind::Empty; }
    bool isnumber() const { return kind_ == TscriptKind::Integer || kind_ == TscriptKind::Real; }
    bool isarray() const { return kind_ == TscriptKind::Array; }

    // The payload of a value of that kind (no conversion).
    std::int64_t intvalue() const { return u_.i; }
    double realvalue() const { return u_.d; }
    bool boolvalue() const { return u_.b; }
    const QString& stringvalue() const;
    const TscriptArray& arrayvalue() const;
    // The array for writing: copied first when another value shares it.
    TscriptArray& mutablearray();
    const TscriptObject& objectvalue() const;

    // A new array with bounds lo[d]..hi[d] per dimension, every element the
    // default of `elem` (0, 0.0, '', False, or unassigned for variants).
    // Throws TscriptError for reversed bounds or an array too large.
    static TscriptValue makearray(const std::vector<std::int64_t>& lo, const std::vector<std::int64_t>& hi,
                                  TscriptKind elem);
    static TscriptValue makeobject(QWidget* widget, const QString& classname);

private:
    bool isheap() const {
        return kind_ == TscriptKind::String || kind_ == TscriptKind::Array || kind_ == TscriptKind::Object;
    }
    void release() noexcept {
        if (isheap() && --u_.h->refs == 0) delete u_.h;
    }
    TscriptKind kind_ = TscriptKind::Empty;
    union {
        std::int64_t i;
        double d;
        bool b;
        TscriptHeap* h;
    } u_;
};

// The most elements one array may hold, so that a mistyped size gives a
// message instead of taking all the memory there is.
inline constexpr std::int64_t scriptMaxArrayElements = 100'000'000;

class TscriptArray : public TscriptHeap {
public:
    TscriptKind elem = TscriptKind::Empty;
    std::vector<std::int64_t> lo, hi;
    std::vector<TscriptValue> items;  // row-major: the last index runs fastest

    int dims() const { return static_cast<int>(lo.size()); }
    std::int64_t length(int d) const { return hi[d] - lo[d] + 1; }
    // Position in items of the index tuple (n indices); a wrong count or an
    // index outside its bounds is a TscriptError.
    std::size_t offset(const std::int64_t* idx, int n) const;
    // The element at (i) or (i, j) of a one- or two-dimensional array.
    const TscriptValue& at(std::int64_t i) const { return items[offset(&i, 1)]; }
    const TscriptValue& at(std::int64_t i, std::int64_t j) const {
        const std::int64_t ij[2] = {i, j};
        return items[offset(ij, 2)];
    }
};

struct TscriptObject : TscriptHeap {
    QPointer<QWidget> widget;  // null once the object was freed
    QString classname;
};

// Conversions as the interpreter makes them wherever a value of another
// kind is needed; a value that does not convert is a TscriptError.
// Numbers: unassigned is 0, a string is read with the locale's decimal mark
// or a period (blanks around it allowed). Integers from reals round half to
// even. Booleans convert only to Booleans and to text.
double scripttoreal(const TscriptValue& v);
std::int64_t scripttoint(const TscriptValue& v);
bool scripttobool(const TscriptValue& v);
// Text: unassigned is '', Booleans 'True' / 'False', reals through the
// number format below.
QString scripttostring(const TscriptValue& v);
// The value as an element of the kind (Empty: unchanged).
TscriptValue scriptconvert(const TscriptValue& v, TscriptKind kind);
// A string read as a number, false when it is none.
bool scriptparsenumber(const QString& text, double& value);
// Round half to even, as the conversions and Round do; a value beyond the
// integers is a TscriptError.
std::int64_t scriptround(double x);

// How reals become text (FloatToStr, string conversions). The program sets
// its result number format at start-up; the default is the general format
// with 15 significant digits and a period. Returns the previous one.
using TscriptFloatText = QString (*)(double);
TscriptFloatText setscriptfloattext(TscriptFloatText f);
QString scriptfloattext(double x);

// Default of an element kind.
TscriptValue scriptdefault(TscriptKind kind);
// The name of a kind in messages ("Integer", "String", "Array").
QString scriptkindname(TscriptKind kind);

}  // namespace stelk
