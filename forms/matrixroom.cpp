/*
 * Weighs the memory that full matrices over all pairs of rows would take against one limit, and
 * words the refusal when they do not fit. pairmatrixrefusal fills a PairMatrices and returns its
 * text, and checkpairmatrix throws that same text. An empty string means the matrices fit, so
 * callers test for emptiness.
 */
#include "forms/matrixroom.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/formats/document.h"
#include "numlib/nlmessage.h"

namespace stelk {

long long pairmatrixroom() { return formats::maxFileBytes(); }

// Worked in double, so that squaring a long side cannot overflow an integer. With 199 rows, one
// matrix and no border the side is 200, which gives 200 x 200 x 8 = 320,000 bytes.
double PairMatrices::bytes() const {
    const double side = static_cast<double>(rows + 1 + border);
    return static_cast<double>(std::max(count, 1)) * side * side * sizeof(double) + std::max(extra, 0.0);
}

QString PairMatrices::refusal() const {
    if (rows < 1) return {};
    const double need = bytes();
    const long long room = pairmatrixroom();
    if (need <= static_cast<double>(room)) return {};
    // Converting a double beyond the range of long long is undefined, so such a size is held at
    // the maximum for the message.
    const long long shown = need >= static_cast<double>(std::numeric_limits<long long>::max())
                                ? std::numeric_limits<long long>::max()
                                : static_cast<long long>(need);
    const int matrices = std::max(count, 1);
    const std::string needs = matrices == 1 ? std::string("a ") + what + " of " + formats::byteSize(shown)
                                            : std::to_string(matrices) + " matrices the size of their " + what + ", " +
                                                  formats::byteSize(shown) + " in all";
    const std::string who = subject.empty() ? formats::groupedNumber(rows) + " rows" : subject;
    return QString::fromStdString(who + " need " + needs + "; this machine has room for " + formats::byteSize(room));
}

QString pairmatrixrefusal(long long n, const char* what, int matrices) {
    PairMatrices m;
    m.rows = n;
    m.count = matrices;
    m.what = what;
    return m.refusal();
}

void checkpairmatrix(long long n, const char* what, int matrices) {
    if (const QString refusal = pairmatrixrefusal(n, what, matrices); !refusal.isEmpty())
        throw StelkError(refusal.toStdString());
}

}  // namespace stelk
