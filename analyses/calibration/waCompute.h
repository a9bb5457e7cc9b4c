// Weighted-averaging calibration (ter Braak & van Dam 1989, Hydrobiologia
// 178:209; Birks et al. 1990, Phil. Trans. R. Soc. B 327:263): each taxon's
// optimum is the abundance-weighted mean of the environmental values of the
// modern samples, its tolerance the weighted standard deviation; a sample's
// initial estimate is the abundance-weighted mean of its taxa's optima
// (optionally weighted by 1 / tolerance^2), deshrunk by the classical
// regression of the estimates on the observed values (slope the ratio of
// the standard deviations). Leave-one-out runs repeat everything without
// one modern sample.
//
// Degenerate cases are handled so that nothing becomes 0/0: a taxon absent
// from a leave-one-out training set takes no part in that run; with
// tolerance weighting a taxon of zero tolerance gets the mean tolerance of
// the others; a run without spread to deshrink, or a sample without any
// taxon of the model, has no estimate (MISSING in a leave-one-out run, a
// refusal in the full run).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "analyses/calibration/calibrationCompute.h"
#include "app/selection.h"
#include "numlib/arrays.h"

namespace stelk {

// The samples of the weighted-averaging windows.
struct WaData {
    int ntax = 0, nmod = 0, npal = 0;
    TarrayDD Y;  // [1..nmod][1..ntax] abundances of the modern samples
    TarrayDD D;  // [1..npal][1..ntax] abundances of the downcore samples
    TarrayD x;   // [1..nmod] observed values
};

// The split selection (rows 1..nmod modern, then npal downcore). Throws
// StelkError("Row <name> has zero total") for a modern row without
// abundance and StelkError("Column <name> has zero total") for a taxon
// absent from every modern sample.
WaData waprepare(const Tmyarray& arr, int nmod, int npal, int ntax);

// What both windows show.
struct WaResult {
    TarrayD x;         // [1..nmod] observed values
    TarrayD xhat;      // [1..nmod] estimates of the full model
    TarrayD crossval;  // [1..nmod] leave-one-out estimates (MISSING where a run has none)
    TarrayD uhat;      // [1..ntax] optima (WA) or taxon coefficients (WA-PLS)
    TarrayD that;      // [1..ntax] tolerances (WA only)
    TarrayD xpal;      // [1..npal] reconstructions (MISSING for a sample without taxa of the model)
    double rmse = 0;   // rms(x, xhat)
    double rmsep = 0;  // rms(x, crossval); MISSING when no run has an estimate
    std::vector<int> zerotolerance;  // taxa of zero tolerance in the full tolerance-weighted model
};

using WaProgress = CalibrationProgress;

struct WaOptions {
    bool tolweighted = true;  // "Tol. weighted"
};

// One model: leaveout = 0 uses every modern sample and fills xhat, uhat,
// that, xpal and zerotolerance of out (refusing degenerate data with
// StelkError); leaveout = h returns the estimate of modern sample h from
// the others, or MISSING.
double computewa(const WaData& data, const WaOptions& options, int leaveout, WaResult* out);
// The full model, then every leave-one-out run (in parallel), RMSE and RMSEP.
WaResult computeWaAll(const WaData& data, const WaOptions& options, const WaProgress& progress = {});

// One model of either window: leaveout = 0 fills the full model's fields
// of out, leaveout = h returns the estimate of modern sample h.
using WaModelRun = std::function<double(int leaveout, WaResult* out)>;
// The full model, RMSE, then every leave-one-out run (in parallel) into
// crossval and RMSEP.
WaResult crossvalidated(const WaData& data, const WaModelRun& model, const WaProgress& progress);

}  // namespace stelk
