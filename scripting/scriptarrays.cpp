/*
 * Converts between the interpreter's array values and the numerical arrays used by the program.
 * The readers check the kind and the dimensions of a value through two small helpers and throw a
 * script error when they do not fit, so callers need no checks of their own. Numerical arrays are
 * used from index 1 with slot 0 left over, while the item list of a script array starts at 0; the
 * makers shift between the two.
 */
#include "scripting/scriptarrays.h"

namespace stelk::scriptarrays {

// The reference points into v and must not be kept longer than v.
const TscriptArray& arrayof(const TscriptValue& v) {
    if (!v.isarray())
        throw TscriptError(QStringLiteral("An array is needed, not a value of kind %1").arg(scriptkindname(v.kind())));
    return v.arrayvalue();
}

// d counts from 0 but the message counts from 1: asking for d = 1 of a vector reports dimension 2
// of an array of 1 dimensions.
std::int64_t upper(const TscriptValue& v, int d) {
    const TscriptArray& a = arrayof(v);
    if (d >= a.dims())
        throw TscriptError(QStringLiteral("Dimension %1 of an array of %2 dimensions").arg(d + 1).arg(a.dims()));
    return a.hi[static_cast<std::size_t>(d)];
}

TarrayD readvector(const TscriptValue& v) {
    const TscriptArray& a = arrayof(v);
    // A negative upper bound counts as 0, so an empty array gives a result with slot 0 alone, and
    // the size below cannot wrap around.
    const std::int64_t u = std::max<std::int64_t>(a.hi[0], 0);
    TarrayD out(static_cast<std::size_t>(u) + 1);
    for (std::int64_t i = 1; i <= u; ++i)
        out[static_cast<std::size_t>(i)] = scripttoreal(a.dims() == 1 ? a.at(i) : a.at(i, 1));
    return out;
}

TarrayD readpoints(const TscriptValue& v) {
    if (v.isarray()) return readvector(v);
    return TarrayD::fromValues({scripttoreal(v)});
}

TarrayDD readmatrix(const TscriptValue& v) {
    // A vector fails here in the second call of upper, before anything is allocated.
    const std::int64_t m = std::max<std::int64_t>(upper(v, 0), 0), n = std::max<std::int64_t>(upper(v, 1), 0);
    const TscriptArray& a = arrayof(v);
    TarrayDD out(static_cast<std::size_t>(m) + 1, static_cast<std::size_t>(n) + 1);
    for (std::int64_t i = 1; i <= m; ++i)
        for (std::int64_t j = 1; j <= n; ++j)
            out[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = scripttoreal(a.at(i, j));
    return out;
}

TscriptValue makevector(const TarrayD& values, std::size_t n) {
    TscriptValue v = TscriptValue::makearray({1}, {static_cast<std::int64_t>(n)}, TscriptKind::Real);
    TscriptArray& a = v.mutablearray();
    // values must reach index n; its slot 0 is not copied.
    for (std::size_t i = 1; i <= n; ++i) a.items[i - 1] = TscriptValue(values[i]);
    return v;
}

TscriptValue makematrix(const TarrayDD& values, std::size_t m, std::size_t n) {
    TscriptValue v = TscriptValue::makearray({1, 1}, {static_cast<std::int64_t>(m), static_cast<std::int64_t>(n)},
                                             TscriptKind::Real);
    TscriptArray& a = v.mutablearray();
    // Items lie row by row: with n = 3, element (2, 1) goes to items[3], right after the three of
    // row 1.
    for (std::size_t i = 1; i <= m; ++i)
        for (std::size_t j = 1; j <= n; ++j) a.items[(i - 1) * n + (j - 1)] = TscriptValue(values[i][j]);
    return v;
}

}  // namespace stelk::scriptarrays
