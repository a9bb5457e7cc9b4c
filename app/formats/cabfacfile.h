// The transfer-function file of the CABFAC factor analysis: written by the
// factor-analysis window, read by the reconstruction window.
//
// Layout, one item per line (CR LF): N species, M training samples, E
// retained factors, f varimax factors (f <= E); N lines of E species scores;
// M lines of N training values; K; K coefficients. Every matrix value is
// followed by a TAB, the last one of a line included, and carries the
// writer's decimal mark; the coefficients are right-aligned in 23
// characters in scientific notation with a period. The reader accepts
// either decimal mark, CR LF, LF or CR line ends and blanks before a value.
#pragma once

#include <string>
#include <string_view>

#include "numlib/arrays.h"

namespace stelk::formats {

struct CabfacTransfer {
    int N = 0;    // species
    int M = 0;    // training samples
    int E = 0;    // retained factors
    int f = 0;    // varimax factors
    TarrayDD F;   // [1..N][1..E] species scores
    TarrayDD A;   // [1..M][1..N] training samples as analysed
    TarrayD b;    // [1..K] coefficients: intercept, f squares, f(f-1)/2 products, f linear terms
};

// The number of coefficients a model of f factors needs: 1 + f(f + 3)/2.
inline int cabfaccoefficientcount(int f) { return 1 + (f * f + 3 * f) / 2; }

// The file's content with the given decimal mark for the matrix values.
std::string cabfactransfertext(const CabfacTransfer& t, char decimalsep);
// A matrix value: at most 15 significant digits, fixed notation from 1e-5 up
// to 15 integer digits, otherwise mantissa, "E" and exponent.
std::string cabfacmatrixvalue(double x, char decimalsep);
// A coefficient: 23 characters, " d.ddddddddddddddE+dddd" or with a minus
// sign; "+Inf", "-Inf", "Nan" right-aligned.
std::string cabfaccoefficient(double x);

// Reads a whole file. When species > 0 and the file's first count differs,
// StelkError("Unequal number of species in spreadsheet and transfer
// function") before anything else is read. A malformed file (a count that
// is not a whole number or out of order, too few lines, values or
// coefficients, a value without its TAB, a text that is not a number)
// throws StelkError naming the line; nothing is returned partly read.
CabfacTransfer readcabfactransfer(std::string_view text, int species = 0);

}  // namespace stelk::formats
