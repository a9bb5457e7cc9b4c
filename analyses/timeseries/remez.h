// Linear-phase FIR filters with equiripple error by the Parks-McClellan
// method: the Remez exchange on a dense frequency grid (density 16), then
// frequency sampling of the optimal amplitude response. Arrays here are
// indexed from 0. Frequencies are in cycles per sample, 0 to 0.5.
//
// Reference: J. H. McClellan, T. W. Parks and L. R. Rabiner, "A computer
// program for designing optimum FIR linear phase digital filters", IEEE
// Trans. Audio Electroacoust. 21 (1973) 506-526.
#pragma once

#include <vector>

namespace stelk {

enum class RemezType { Bandpass = 1, Differentiator = 2, Hilbert = 3 };

// h[0..numtaps-1] := the filter over the bands bands[2b]..bands[2b+1]
// (b = 0..numband-1) with desired amplitudes des[b] and error weights
// weight[b]. Returns true when the exchange converged within 80 passes;
// otherwise the last alternation set is used and the result is false.
// StelkError, with nothing changed, for fewer than 3 taps, a band edge
// outside 0..0.5, a band that is reversed or too narrow to hold a grid
// point, or an exchange that ran away to coefficients that are not numbers. bands may be changed (a Hilbert or differentiator band starting at
// 0 is raised to the grid spacing).
bool remez(std::vector<double>& h, int numtaps, int numband, std::vector<double>& bands,
           const std::vector<double>& des, const std::vector<double>& weight, RemezType type);

}  // namespace stelk
