#include "forms/matrixroom.h"

#include <limits>
#include <string>

#include "app/formats/document.h"
#include "numlib/nlmessage.h"

namespace stelk {

QString pairmatrixrefusal(long long n, const char* what) {
    if (n < 1) return {};
    // The matrices are (n + 1) x (n + 1) with the first row and column
    // unused; a size beyond any memory is held at the largest count.
    const double bytes = static_cast<double>(n + 1) * static_cast<double>(n + 1) * sizeof(double);
    const long long room = formats::maxFileBytes();
    if (bytes <= static_cast<double>(room)) return {};
    const long long shown = bytes >= static_cast<double>(std::numeric_limits<long long>::max())
                                ? std::numeric_limits<long long>::max()
                                : static_cast<long long>(bytes);
    return QString::fromStdString(formats::groupedNumber(n) + " rows need a " + what + " of " +
                                  formats::byteSize(shown) + "; this machine has room for " + formats::byteSize(room));
}

void checkpairmatrix(long long n, const char* what) {
    if (const QString refusal = pairmatrixrefusal(n, what); !refusal.isEmpty()) throw StelkError(refusal.toStdString());
}

}  // namespace stelk
