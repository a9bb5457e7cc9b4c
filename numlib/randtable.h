// Random two-way tables of counts with given row and column totals.
//
// Method: algorithm AS 159 (Patefield, Appl. Statist. 30 (1981) 91). Cells
// are drawn row by row, each from its conditional hypergeometric law given
// the cells drawn before it, by an outward search from the mode; every table
// with the given margins comes out with its probability under independence
// (the multiple hypergeometric distribution). The uniforms come from the
// platform generator (rtlrandom.h), not from the library's reproducible
// stream, so draws differ from run to run unless that generator is seeded.
//
// A run of draws shares one set-up (checks and log factorials) kept by the
// caller: key false asks for it, and the routine sets key true (also when it
// refuses the margins). Fault codes, no messages: 1 nrow <= 1, 2 ncol <= 1,
// 3 a row total <= 0, 4 a column total <= 0, 5 grand total > 200000.
#pragma once

#include "arrays.h"

namespace stelk {

// nrowt[1..nrow] and ncolt[1..ncol] are the totals; jwork (at least ncol
// slots) is scratch; matrix ([nrow+1][ncol+1]) receives the table. NTOTAL,
// NROWM, NCOLM and FACT hold the set-up between calls; FACT must have at
// least NTOTAL + 2 slots (ln k! is kept in slot k + 1). Products of counts
// are formed in 64 bits, so totals up to the limit never overflow.
void randomtable(int nrow, int ncol, const TarrayI& nrowt, const TarrayI& ncolt, TarrayI& jwork,
                 TarrayII& matrix, bool& key, int& ifault, int& NTOTAL, int& NROWM, int& NCOLM,
                 TarrayD& FACT);

}  // namespace stelk
