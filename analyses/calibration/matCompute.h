// The modern analogue technique (Overpeck, Webb & Prentice 1985, Quaternary
// Research 23:87): every sample becomes species proportions; a downcore
// sample's reconstruction is the (weighted) mean environmental value of its
// closest modern samples, the analogues, within a dissimilarity threshold;
// the same run on each modern sample with itself left out gives the
// cross-validated estimates and the RMSEP.
//
// Rules of the analogue choice: candidates sorted by dissimilarity (ties by
// sample order); an exact analogue (dissimilarity 0) decides alone unless
// the weights are equal; when even the nearest candidate lies beyond the
// threshold it decides alone; otherwise at most nretain candidates within
// the threshold, and with the jump method the list ends after the first
// analogue whose dissimilarity exceeds its predecessor's by the jump level
// (percent) or more. nretain beyond the candidates uses them all.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "analyses/calibration/calibrationCompute.h"
#include "numlib/arrays.h"

namespace stelk {

enum class MatMeasure : int {
    Manhattan = 0,
    SqrdEuclidean,
    SqrdCosine,
    Canberra,
    SqrdStdEuclidean,
    SqrdChord,
    SqrdChi2,
    BrayCurtis,
};
inline constexpr int MAT_MEASURE_COUNT = 8;
extern const std::array<const char*, MAT_MEASURE_COUNT> matMeasureCaptions;

enum class MatWeighting : int { Equal = 0, InverseDissimilarity, InverseRank };
extern const std::array<const char*, 3> matWeightingCaptions;

// The samples as the technique uses them.
struct MatData {
    int ntax = 0, nmod = 0, npal = 0;
    TarrayDD modernarr;  // [1..nmod][1..ntax] species proportions
    TarrayDD palarr;     // [1..npal][1..ntax] species proportions
    TarrayD env;         // [1..nmod] observed values
};

// Rows 1..nmod + npal of arr (column 1 the environmental value, columns
// 2..ntax + 1 the species) turned into proportions. A row whose species sum
// to 0: StelkError("Row <name> has sum zero - please remove").
MatData matprepare(const TarrayDD& arr, int nmod, int npal, int ntax, const std::vector<std::string>& rownames);

using MatProgress = CalibrationProgress;

// The measure between rows 1..M1 of arr1 and rows 1..M2 of arr2 over taxa
// 1..ntax into dist[1..M1][1..M2] (sized here). The standardised measure
// takes each taxon's standard deviation over the rows of arr2. When arr1 is
// arr2 only one triangle is computed and mirrored.
void mat_manhattan(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_sqrdeuclid(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_sqrdcosine(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_canberra(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_sqrdstdeuclid(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_sqrdchord(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_sqrdchi2(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void mat_braycurtis(TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2, int ntax);
void matdistance(MatMeasure measure, TarrayDD& dist, const TarrayDD& arr1, const TarrayDD& arr2, int M1, int M2,
                 int ntax, const MatProgress& progress = {});

// The dissimilarities of one measure.
struct MatDistances {
    TarrayDD moddist;      // [1..nmod][1..nmod]
    TarrayDD crossdist;    // [1..npal][1..nmod]
    int ndist = 0;         // nmod (nmod - 1) / 2
    TarrayD moddist_vec;   // [1..ndist] the modern pairs, ascending
    double threshold = 0;  // their 10th percentile (0 with fewer than 10 pairs)
};

// The pairs below the diagonal of moddist, row after row, sorted into
// moddist_vec; returns the element at position ndist / 10 (0 for position 0).
double compute_threshold(const TarrayDD& moddist, int nmod, int& ndist, TarrayD& moddist_vec);
MatDistances newdistance(const MatData& data, MatMeasure measure, const MatProgress& progress = {});

struct MatOptions {
    int nretain = 5;                       // "N analogs:"
    double dist_threshold = 0;             // "Dist. thresh.:"
    double jump_threshold = 0;             // "Jump level:", percent
    bool jump = false;                     // "Jump method"
    MatWeighting weighting = MatWeighting::Equal;
};

// The reconstruction palenv[1..Mpal] of each target p from the modern
// values modenv[1..Mmod], row p of dist holding its dissimilarities; with
// leaveout the target is modern sample p and its own entry is no
// candidate. A target without candidates (a single modern sample left out)
// gets MISSING.
void recon(const TarrayDD& dist, const TarrayD& modenv, TarrayD& palenv, int Mmod, int Mpal, bool leaveout,
           const MatOptions& options);

struct MatReconstruction {
    TarrayD modreconenv;  // [1..nmod] leave-one-out estimates
    TarrayD palreconenv;  // [1..npal] downcore reconstructions
    double rmsep = 0;     // MISSING when no estimate exists
};
MatReconstruction matreconstruct(const MatData& data, const MatDistances& d, const MatOptions& options);

}  // namespace stelk
