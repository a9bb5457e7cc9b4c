// Fisher's exact test of independence for an r x c table of counts.
//
// Method: the network algorithm of Mehta and Patel in the form of FEXACT
// (Mehta & Patel, ACM TOMS 9 (1983) 99; Clarkson, Fan & Joe, ACM TOMS 19
// (1993) 484, Algorithm 643). The table is a network with one stage per
// column; nodes are the sorted remaining row totals, and each path is a table.
// Longest- and shortest-path bounds of every sub-network decide whether all
// its tables are at most as probable as the observed one (summed at once),
// none of them is (dropped), or the node must be expanded. Paths whose
// lengths agree within 3.45254e-7 are merged, so tables whose probability
// equals the observed one within that relative margin count as extreme.
// The nodes of a stage are expanded on all cores (numlib/parallel.h) and
// their results taken in one fixed order, so the p value is the same to the
// last bit on any number of threads.
//
// Domain: counts >= 0, not all zero; at most 40 cells; more than 6 cells only
// up to 120 counts; never more than 5000 counts. Accuracy: the p value is a
// sum of exactly computed probabilities, good to about 1e-12 relative; a sum
// that passes 1 by rounding (every table as extreme) is returned as 1.
//
// Failures are reported as a message text and a flag (the routine runs inside
// background tasks and shows nothing itself): errmsg receives the text of the
// last failure, err is set to true and never cleared here.
#pragma once

#include <functional>
#include <string>

#include "arrays.h"

namespace stelk {

// table is [row][column] from 1; ldtabl is the declared number of rows (must
// be at least nrow; callers pass nrow). expect > 0 switches on the hybrid
// chi-square shortcut for sub-tables where at least percnt per cent of the
// cells have expected values of at least expect and none below emin; expect
// <= 0 gives the exact p value. prt receives the probability of the observed
// table, pre the p value, both at most 1; neither is touched when the table
// is refused at entry. itp is the working state of the node store, kept by the caller.
// progress, when given, is called on the calling thread with -1 (the share
// done is not known ahead) after every small amount of work, under a
// millisecond apart; it may end the test by throwing; the exception leaves
// fisherexact (once the work other threads had begun is done), and pre
// then holds no p value.
void fisherexact(int nrow, int ncol, const TarrayII& table, int ldtabl, double expect,
                 double percnt, double emin, double& prt, double& pre, std::string& errmsg,
                 bool& err, int& itp, const std::function<void(int)>& progress = {});

// Regularised lower incomplete gamma P(p, x) by its power series, the
// chi-square tail of the shortcut (Bhattacharjee, AS 147, Appl. Statist. 29
// (1980) 113): stops when a term is at most 1e-6 of the sum; 0 when x <= 0,
// p <= 0 or the prefactor underflows; never above 1.
double exactgammainc(double x, double p);

// ln Gamma(x) for x > 0: raises x to at least 7, then the Stirling series
// (Pike & Hill, ACM Algorithm 291). Accurate to about 1e-10.
double exactloggamma(double x);

}  // namespace stelk
