// The multitaper computation as it stood before its speed-up, kept word for
// word (bisection one root after the other, inverse iteration, the spectrum
// and its red-noise background) so that the faster code can be compared with
// it on random series.
#pragma once

#include <cstdint>
#include <vector>

#include "analyses/timeseries/multitaper2Compute.h"
#include "numlib/arrays.h"
#include "numlib/tridiag.h"

namespace stelk::reference {

void TRIDIB(std::int32_t N, double& EPS1, const TarrayD& D, const TarrayD& E, TarrayD& E2, double& LB, double& UB,
            std::int32_t M11, std::int32_t M, TarrayD& W, TarrayI& IND, std::int32_t& IERR, TarrayD& RV4,
            TarrayD& RV5, const eigenprecision& prec);
void TINVIT(std::int32_t NM, std::int32_t N, const TarrayD& D, const TarrayD& E, const TarrayD& E2, std::int32_t M,
            const TarrayD& W, const TarrayI& IND, TarrayD& Z, std::int32_t& IERR, TarrayD& RV1, TarrayD& RV2,
            TarrayD& RV3, TarrayD& RV4, TarrayD& RV6, const eigenprecision& prec);
void slepiantapers(std::int32_t n, std::int32_t K, double NW, const eigenprecision& prec,
                   std::vector<double>& tapers, TarrayD& el, std::vector<double>& tapsum);
MultitaperResult multitaperspec(const TarrayD& x, std::int32_t N, const MultitaperOptions& opt);

}  // namespace stelk::reference
