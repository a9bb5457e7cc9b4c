// Weighted-averaging partial least squares (ter Braak & Juggins 1993,
// Hydrobiologia 269/270:485; ter Braak et al. 1993, in Multivariate
// Environmental Statistics, 525-560). Each component takes taxon scores as
// weighted averages of the current sample scores (the centred
// environmental values first, then the residuals), sample scores as
// weighted averages of the taxon scores, made orthogonal to the earlier
// components under the sample weights; the centred values are regressed on
// all components with the row totals as weights.
//
// The taxon coefficients carry the same orthogonalisation as the sample
// scores, so that a sample's reconstruction, the weighted average of its
// abundances over the coefficients, is a linear function of the same
// scores: a training sample reconstructed gets exactly its fitted value,
// and the leave-one-out and downcore values are predictions of the fitted
// model. A taxon absent from a leave-one-out training set takes no part in
// that run.
#pragma once

#include "analyses/calibration/waCompute.h"

namespace stelk {

// One WA-PLS model of ncomp components: leaveout = 0 uses every modern
// sample and fills xhat (the fitted values), uhat (the coefficients, raised
// by the weighted mean) and xpal of out; a singular regression refuses it
// with StelkError naming the component. leaveout = h returns the estimate
// of modern sample h from the others, or MISSING when that run is singular
// or the sample has no taxon of the model.
double computepls(const WaData& data, int ncomp, int leaveout, WaResult* out);
// The full model, then every leave-one-out run (in parallel), RMSE and RMSEP.
WaResult computeWaplsAll(const WaData& data, int ncomp, const WaProgress& progress = {});

}  // namespace stelk
