#include "forms/valuerange.h"

#include <cmath>

#include "app/selection.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

const char* refusal(double v, Tmagnitudes ends) {
    if (ismissing(v) || ends == Tmagnitudes::Own) return nullptr;
    const double a = std::fabs(v);
    // A NaN compares false both ways: it is no value to compute with.
    if (!(a <= largestmagnitude)) return toolargetext;
    if (ends == Tmagnitudes::LargeAndSmall && a != 0 && a < smallestmagnitude) return toosmalltext;
    return nullptr;
}

}  // namespace

const char* magnituderefusal(std::span<const double> values, Tmagnitudes ends) {
    for (double v : values)
        if (const char* r = refusal(v, ends)) return r;
    return nullptr;
}

const char* magnituderefusal(const TarrayDD& arr, int rows, int cols, Tmagnitudes ends) {
    for (int i = 1; i <= rows; ++i) {
        const auto row = arr[static_cast<std::size_t>(i)];
        if (const char* r = magnituderefusal(std::span<const double>(row.data() + 1, static_cast<std::size_t>(cols)), ends))
            return r;
    }
    return nullptr;
}

const char* magnituderefusal(const Tcolumns& c, Tmagnitudes ends) {
    for (const TcolumnP& col : c.columnlist) {
        if (col->datatype == "String" || col->vec.length() < 2) continue;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(col->nall, 0)), col->vec.length() - 1);
        if (const char* r = magnituderefusal(std::span<const double>(col->vec.data() + 1, n), ends)) return r;
    }
    return nullptr;
}

void checkmagnitudes(std::span<const double> values, Tmagnitudes ends) {
    if (const char* r = magnituderefusal(values, ends)) throw StelkError(r);
}

void checkmagnitudes(const TarrayDD& arr, int rows, int cols, Tmagnitudes ends) {
    if (const char* r = magnituderefusal(arr, rows, cols, ends)) throw StelkError(r);
}

bool magnitudesok(const Tmyarray& a, Tmagnitudes ends) {
    const char* r = magnituderefusal(a.arr, a.numrows, a.numcolumns, ends);
    if (r) showError(r);
    return !r;
}

bool magnitudesok(const Tcolumns& c, Tmagnitudes ends) {
    const char* r = magnituderefusal(c, ends);
    if (r) showError(r);
    return !r;
}

}  // namespace stelk
