/*
 * Fills column means first and zeroes the NaN cells left over, since earlier zeros would distort
 * the means.
 */
#include "analyses/ordination/meanfill.h"

#include <cmath>

#include "numlib/vecstat.h"

namespace stelk {

void fillmissingmeanorzero(TarrayDD& m, int rows, int cols) {
    fillmissingmean(m);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            if (std::isnan(m[i][j])) m[i][j] = 0;
}

}  // namespace stelk
