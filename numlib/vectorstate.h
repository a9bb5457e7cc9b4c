// Long loops that call the mathematical library (exp, log, pow) once per
// value start with cleanvectorstate().
//
// Why: the windowing toolkit runs code that uses the wide (256- and 512-bit)
// vector registers of x86 processors. Their upper halves then stay marked
// as in use, also after every later switch between threads, and on some
// processors each change between the library's VEX-encoded code and our
// SSE-encoded code then costs a state transition of dozens of cycles: a
// loop of a million exp calls was measured twenty times slower than in a
// process that never touched those registers. Marking the upper halves
// clean (vzeroupper) before the loop removes the penalty. It changes no
// value of ours: our code uses only the lower halves.
#pragma once

namespace stelk {

// vzeroupper on x86 processors with AVX; nothing on any other.
void cleanvectorstate();

}  // namespace stelk
