#include "forms/landmarkcells.h"

#include "numlib/nlmessage.h"

namespace stelk {

std::string nameof(const TStringList& names, int i) {
    return i >= 1 && i <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i - 1)] : std::to_string(i);
}

void refusemissingcells(const TarrayDD& a, int M, int N, const TStringList& rownames, const TStringList& colnames) {
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (!isknown(a[i][j]))
                throw StelkError("Missing value in row " + nameof(rownames, i) + ", column " + nameof(colnames, j));
}

}  // namespace stelk
