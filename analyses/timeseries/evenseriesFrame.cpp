#include "analyses/timeseries/evenseriesFrame.h"

#include "analyses/timeseries/evenseries.h"

namespace stelk {

TevenseriesForm::~TevenseriesForm() = default;

bool TevenseriesForm::takeevenseries() {
    if (processing) return false;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return false;
    const QString refusal = evenseries(*fresh, vec, npoints);
    if (!refusal.isEmpty()) {
        refuse(fresh, refusal);
        return false;
    }
    adoptcolumns(std::move(fresh));
    return true;
}

}  // namespace stelk
