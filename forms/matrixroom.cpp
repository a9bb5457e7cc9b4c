#include "forms/matrixroom.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/formats/document.h"
#include "numlib/nlmessage.h"

namespace stelk {

QString pairmatrixrefusal(long long n, const char* what, int matrices) {
    if (n < 1) return {};
    matrices = std::max(matrices, 1);
    // The matrices are (n + 1) x (n + 1) with the first row and column
    // unused; a size beyond any memory is held at the largest count.
    const double bytes = static_cast<double>(matrices) * static_cast<double>(n + 1) * static_cast<double>(n + 1) * sizeof(double);
    const long long room = formats::maxFileBytes();
    if (bytes <= static_cast<double>(room)) return {};
    const long long shown = bytes >= static_cast<double>(std::numeric_limits<long long>::max())
                                ? std::numeric_limits<long long>::max()
                                : static_cast<long long>(bytes);
    const std::string need = matrices == 1 ? std::string("a ") + what + " of " + formats::byteSize(shown)
                                           : std::to_string(matrices) + " matrices the size of their " + what + ", " +
                                                 formats::byteSize(shown) + " in all";
    return QString::fromStdString(formats::groupedNumber(n) + " rows need " + need + "; this machine has room for " +
                                  formats::byteSize(room));
}

void checkpairmatrix(long long n, const char* what) {
    if (const QString refusal = pairmatrixrefusal(n, what); !refusal.isEmpty()) throw StelkError(refusal.toStdString());
}

}  // namespace stelk
