#include "forms/negativecounts.h"

#include "numlib/nlmessage.h"

namespace stelk {

bool hasnegativevalue(const TarrayDD& arr, int rows, int cols) {
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            if (arr[i][j] < 0) return true;  // the missing value is positive
    return false;
}

std::string negativecountsmessage(const std::string& method) {
    return "Negative values in the data: " + method + " is meant for counts or abundances, so the results may be meaningless";
}

void warnnegativecounts(const TarrayDD& arr, int rows, int cols, const std::string& method) {
    if (hasnegativevalue(arr, rows, cols)) nlmessage(negativecountsmessage(method));
}

void warnnegativecounts(const TarrayDD& arr, int rows, int cols, DistIndex index) {
    if (index == DistIndex::BrayCurtis) warnnegativecounts(arr, rows, cols, "Bray-Curtis");
}

}  // namespace stelk
