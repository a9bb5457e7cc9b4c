// Detrended correspondence analysis after Hill (1979) and Hill & Gauch
// (1980): the abundance table in sparse form, each axis by reciprocal
// averaging accelerated by a four-vector tridiagonal iteration, earlier
// axes removed by orthogonalisation or by detrending by segments, and
// each axis rescaled so that species turn over evenly along it, in units
// of the average within-sample standard deviation.
//
// Samples are the rows of the user's table, species its columns. All
// vectors are indexed from 1. Values that are zero or negative count as
// absent. The iteration is never given a dense matrix: every product runs
// over the positive entries only.
#pragma once

#include <string>

#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

namespace stelk {

// The packed table: the entries of sample i (after compaction) stand at
// positions IX4[i]..IEND[i] of IDAT (species number) and QIDAT (value), in
// ascending species order.
struct DcaSparse {
    TarrayI IDAT;
    TarrayD QIDAT;
    TarrayI IX4, IEND;
    TarrayI INFLAG;  // kept sample -> its row in the table
    int MM = 0;      // samples kept
    int N = 0;       // highest species number with an entry
    long long count = 0;  // positive values of the table, also of one refused
};

// Packs dcarr[species][sample] (dcaM species, dcaN samples). False when the
// table holds more than NDAT positive values ("No more space for data").
bool QUIKIN(const TarrayDD& dcarr, int dcaM, int dcaN, int NDAT, DcaSparse& sp);
void XMAXMI(const TarrayD& X, double& AXMAX, double& AXMIN, int M);
// Species sums Y[1..N] of the sample values X.
void XYMULT(const TarrayD& X, TarrayD& Y, int MI, int N, const DcaSparse& sp);
// Sample sums X[1..MI] of the species values Y.
void YXMULT(const TarrayD& Y, TarrayD& X, int MI, const DcaSparse& sp);
// Segment numbers 3 .. MK - 2 of equal length along X.
void CUTUP(const TarrayD& X, TarrayI& IX, int MI, int MK);
// Removes the running mean over segments from X.
void DETRND(TarrayD& X, const TarrayD& AIDOT, const TarrayI& IX, int MI, int MK);

// The earlier axes of an extraction: their sample scores (orthogonalising)
// or their segment numbers (detrending).
struct DcaAxes {
    int NEIG = 0;  // axes already extracted, 0..3
    int IRA = 0;   // 1: orthogonalise to earlier axes; 0: detrend by segments
    int MK = 30;   // segments + 4
    const TarrayD* XEIG[3] = {nullptr, nullptr, nullptr};
    const TarrayI* IX[3] = {nullptr, nullptr, nullptr};
};

// One reciprocal-averaging step: X := weighted averages of Y with the
// earlier axes removed, YY := species sums of X (YY may be Y).
void TRANS(const TarrayD& Y, TarrayD& YY, TarrayD& X, const DcaAxes& axes, const TarrayD& AIDOT, int MI, int N,
           const DcaSparse& sp);
// Per-segment within-sample variance ZV and weight ZN; shifts X and Y so
// that the smallest sample score is 0.
void SEGMNT(TarrayD& X, TarrayD& Y, TarrayD& ZN, TarrayD& ZV, int MI, int MK, int N, const TarrayD& AIDOT,
            const DcaSparse& sp);
// Repeated 1-2-1 smoothing of Z[1..MK] (at most 50 passes).
void SMOOTH(TarrayD& Z, int MK);
// Non-linear rescaling of one axis.
void STRTCH(TarrayD& X, TarrayD& Y, double SHORT, int MI, int N, const TarrayD& AIDOT, const DcaSparse& sp);

// Work vectors of EIGY, sized to the species count + 1.
struct DcaWork {
    TarrayD Y2, Y3, Y4, Y5;
};
// Extracts one axis into X (sample scores) and Y (species scores) with its
// eigenvalue EIG. Returns 0 on success, 1 on failure (no message).
int EIGY(TarrayD& X, TarrayD& Y, double& EIG, const DcaAxes& axes, int IRESC, double SHORT, int MI, int N,
         const DcaSparse& sp, DcaWork& work, const TarrayD& AIDOT, const TarrayD& ADOTJ);

// ---- The whole analysis as the window runs it ----------------------------------

struct DcaOptions {
    bool detrending = true;  // detrend by segments and rescale (else neither)
    int segments = 26;       // the "Segments" box (2..99); 0 means 26
};

// The range of the segment count, the window's box included.
constexpr int kDcaMinSegments = 2;
constexpr int kDcaMaxSegments = 99;

// The most positive values the packed table holds.
constexpr int kDcaMaxEntries = 1000000;

struct DcaResult {
    bool overflow = false;   // more than kDcaMaxEntries positive values
    long long positives = 0; // positive values of the table
    int failedaxis = 0;      // 0, or the first axis (1..4) the engine failed on
    int segments = 0;        // segments in effect
    int axes = 0;            // axes extracted successfully (0..4)
    double eig[5] = {0, 0, 0, 0, 0};  // eigenvalues of axes 1..4
    std::vector<bool> rowkept;  // [1..dcaN]: the sample took part
    std::vector<bool> colkept;  // [1..dcaM]: the species took part
    TarrayDD rowscore;       // [sample row][axis 1..3], in units of the within-sample SD
    TarrayDD colscore;       // [species][axis 1..3]
    TarrayI ix1, ix2, ix3;   // integer sample scores (100 x score, truncated), per row
    TarrayI iy1, iy2, iy3;   // integer species scores, per column
};

// The refusal of a table of rows x cols with more positive values than the
// packed table holds: "No more space for data", then the limit and what
// the table holds.
std::string dcaoverflowmessage(long long positives, int rows, int cols);

// dcarr[species][sample]; progress is called between the steps (its answer
// is ignored).
DcaResult computeDetrended(const TarrayDD& dcarr, int dcaM, int dcaN, const DcaOptions& options,
                           const NlProgress& progress = {});

}  // namespace stelk
