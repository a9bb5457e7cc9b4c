// The distance and similarity catalogue: every index that the ordination,
// clustering, multivariate-test, network, correlogram and similarity-matrix
// windows offer, in the one order in which they list them, and the single
// entry point `indexmatrix` through which a window asks for the matrix of the
// chosen index in distance or similarity form.
//
// Shared shape of the index routines:
// - data: rows 1..n are the objects compared, columns 1..m the variables; a
//   missing entry holds MISSING. No routine changes the data. A matrix with
//   fewer than n rows or m columns throws TarrayBoundsError.
// - result: resized on entry to (n + 1) x (n + 1); [i][j] holds the index
//   between rows i and j for i, j in 1..n, both triangles and the diagonal.
// - err: set to 1 on failure and never reset; the caller clears it first.
//   After a failure the entries not yet written have no defined value and the
//   caller discards the matrix.
// - quiet: suppresses the messages (nlmessage) but still sets err.
// - A similarity routine calls its distance routine and, unless err is then
//   non-zero (also when the caller left it at 1), turns every entry into -d or
//   1 - d; on failure the partial distance matrix is left untransformed.
//
// Missing values are handled per family: the metric distances and the
// sequence distances use the columns known in both rows (Euclidean,
// Mahalanobis and Manhattan rescale to m columns, Gower and the sequence
// distances average over them); the abundance and presence-absence indices
// use the columns known in both rows without rescaling and give a fixed value
// to a pair that has none. The routines that draw random numbers (Raup-Crick,
// and Mixed through it) advance the library's shared uniform stream.
//
// Accuracy: each index is its closed formula evaluated in double precision;
// Raup-Crick is a Monte Carlo estimate from 1000 replicates (standard error at
// most 0.016).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "arrays.h"

namespace stelk {

// The catalogue, in the order in which windows list it. The value is the
// catalogue code.
enum class DistIndex : int {
    Euclidean = 0,
    Gower,
    Chord,
    Manhattan,
    BrayCurtis,
    Cosine,
    Morisita,
    Horn,
    Mahalanobis,
    Correlation,
    Rho,
    Dice,
    Jaccard,
    Ochiai,
    Kulczynski,
    Simpson,
    RaupCrick,
    Hamming,
    JukesCantor,
    Kimura,
    TajimaNei,
    Tamura,
    Mixed,
    UserSimilarity,
    UserDistance,
    Geographical,
};
inline constexpr int DIST_INDEX_COUNT = 26;

// How the similarity form follows from the distance form.
enum class DistConversion {
    Negate,        // s = -d
    OneMinus,      // s = 1 - d
    UserSimilarity,  // the data are the similarities; d = data[1][1] - data
    UserDistance,  // the data are the distances; s = -data
    DistanceOnly,  // no similarity form
};

struct DistIndexInfo {
    DistIndex index;
    const char* caption;  // the text the windows' lists show
    DistConversion conversion;
};

// One row per catalogue code, in code order. Windows fill their index lists
// from it.
extern const std::array<DistIndexInfo, DIST_INDEX_COUNT> distIndexTable;

const char* distindexcaption(DistIndex index);
// The catalogue code of a list entry text; throws StelkError for an unknown
// text. A window that leaves entries out (or lists Geographical distance
// between "Tamura" and "Mixed") maps its list position to the code this way.
DistIndex distindexfromcaption(const std::string& caption);

enum class DistForm { Distance, Similarity };

// ---- Mixed data -------------------------------------------------------------

// The four column types that take part in the Mixed index, in the order in
// which it visits them.
enum class MixedType : int { Continuous = 0, Ordinal, Nominal, Binary };
inline constexpr int MIXED_TYPE_COUNT = 4;

struct MixedChoice {
    const char* caption;  // the entry text of the type's list
    DistIndex index;      // the distance computed on the type's columns
};

struct MixedTypeInfo {
    MixedType type;
    const char* typetext;  // the column type as the sheet's type row holds it
    const char* label;     // the caption above the type's list
    std::vector<MixedChoice> choices;  // the list, first entry the default
};

extern const std::array<MixedTypeInfo, MIXED_TYPE_COUNT> mixedTypeTable;

// The chosen list position for each type, indexed by MixedType.
using MixedChoices = std::array<int, MIXED_TYPE_COUNT>;

// What the Mixed index needs besides the data: one type text per column
// (entry k - 1 for column k) and the chosen index of each type.
struct MixedOptions {
    std::vector<std::string> datatypes;
    MixedChoices choices{0, 0, 0, 0};
};

// Mixed distance: the chosen index is computed on the columns of each type
// present (in data order, quiet), and the per-type matrices are averaged with
// the types' column counts as weights; a type whose routine fails gets weight
// 0. When no type is left: message "Matrix contains too many unknowns", err 1.
// A choice outside its type's list throws StelkError.
void mixeddist(const TarrayDD& data, TarrayDD& result, int n, int m,
               const std::vector<std::string>& datatypes, int& err,
               const MixedChoices& choices);
// s = 1 - d.
void mixedsim(const TarrayDD& data, TarrayDD& result, int n, int m,
              const std::vector<std::string>& datatypes, int& err,
              const MixedChoices& choices);

// ---- Entry point ------------------------------------------------------------

// Sets err to 0 and fills result with the chosen index in the chosen form,
// passing quiet to the routines that take it. Mixed needs `mixed` (throws
// StelkError without it). Geographical distance has no similarity form and
// throws StelkError when asked for one. Tamura's similarity is its negated
// distance.
void indexmatrix(const TarrayDD& data, TarrayDD& result, int n, int m, DistIndex index,
                 DistForm form, int& err, bool quiet = false,
                 const MixedOptions* mixed = nullptr);

// The distance routine of an index, with quiet passed where it applies and
// err where it can fail (the distance-only helper that Mixed also uses).
// Mixed itself is not reachable here.
void indexdistance(DistIndex index, const TarrayDD& data, TarrayDD& result, int n, int m,
                   int& err, bool quiet);

// ---- Metric distances -------------------------------------------------------

// sqrt(m S / k), S the sum of squared differences over the k columns known in
// both rows. k = 0: message "Matrix contains pairs of rows with no common known
// values", err 1, return.
void euclideandist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void euclideansim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// Mahalanobis distance with the inverse of the covariance matrix (each entry
// over the rows where both columns are known), restricted to the common
// columns of a pair and rescaled like Euclidean. With missing values that
// covariance matrix is checked by a Cholesky factorisation first; when it is
// not positive definite the routine stops with MSG_MAHALANOBIS_UNDEFINED and
// err 1. The inversion is gaussjordan's; its failure sets err with its own
// message.
void mahalanobisdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void mahalanobissim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// m S / k, S the sum of absolute differences over the k common columns. A pair
// without common columns gets MISSING (no result), also in the similarity form.
void manhattandist(const TarrayDD& data, TarrayDD& result, int n, int m);
void manhattansim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// Euclidean distance between the rows scaled to unit length over the common
// columns; 1 when either row is all zeros there.
void chorddist(const TarrayDD& data, TarrayDD& result, int n, int m);
void chordsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// Mean over the common columns of |x - y| / range (a column of range 0 adds 0
// but still counts). k = 0: the shared message unless quiet, err 1, return.
void gowerdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
void gowersim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);

// Inverse geodesic distance in metres on the WGS84 ellipsoid (Vincenty 1975,
// Survey Review 23:88), latitude in column 1 and longitude in column 2, decimal
// degrees; m is ignored. A pair whose iteration does not settle within 100
// updates (nearly antipodal points), or with a missing coordinate, gets NaN
// and sets err silently; the routine goes on with the next pair.
void geodist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// The selection is itself the matrix (m is ignored). It must be square, n rows
// by n columns; otherwise these throw StelkError. No test of symmetry, of the
// diagonal or of missing entries is made.
void userdist(const TarrayDD& data, TarrayDD& result, int n, int m);       // d = data
void userdisttosim(const TarrayDD& data, TarrayDD& result, int n, int m);  // s = -data
void usersim(const TarrayDD& data, TarrayDD& result, int n, int m);        // s = data
// d = data[1][1] - data: the first diagonal entry is taken as the largest
// similarity.
void usersimtodist(const TarrayDD& data, TarrayDD& result, int n, int m);

// ---- Abundance and presence-absence indices ---------------------------------
// All are similarities by nature: the distance routine gives d = 1 - s and
// the similarity routine s = 1 - d. None can fail; an undefined pair gets the
// fixed value stated. Presence means an entry above 0.

// sum |x - y| / sum (x + y); 0 when the sum is 0; capped at 1.
void braycurtisdist(const TarrayDD& data, TarrayDD& result, int n, int m);
void braycurtissim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// 1 - cosine; 1 when either row is all zeros; capped at 1.
void cosinedist(const TarrayDD& data, TarrayDD& result, int n, int m);
void cosinesim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// Morisita overlap with lambda = sum x^2 / (sum x)^2 over each row's own known
// columns; 1 when undefined.
void morisitadist(const TarrayDD& data, TarrayDD& result, int n, int m);
void morisitasim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// Horn's information overlap over the columns known in both rows, with N the
// sum of the integer parts of the entries above 0; 1 when either N < 1.
void horndist(const TarrayDD& data, TarrayDD& result, int n, int m);
void hornsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// 1 - Pearson r over the common columns; 1 when undefined off the diagonal;
// the diagonal is 0.
void correlationdist(const TarrayDD& data, TarrayDD& result, int n, int m);
void correlationsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// 1 - Spearman rs over all columns, a missing entry replaced by the mean of its
// row's known entries; a constant row gives 1, also on the diagonal.
void rhodist(const TarrayDD& data, TarrayDD& result, int n, int m);
void rhosim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
// Presence-absence indices from a (both present), b and c (one present) over
// the common columns; 1 when undefined.
void dicedist(const TarrayDD& data, TarrayDD& result, int n, int m);
void dicesim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void jaccarddist(const TarrayDD& data, TarrayDD& result, int n, int m);
void jaccardsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void ochiaidist(const TarrayDD& data, TarrayDD& result, int n, int m);
void ochiaisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void kulczynskidist(const TarrayDD& data, TarrayDD& result, int n, int m);
void kulczynskisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);
void simpsondist(const TarrayDD& data, TarrayDD& result, int n, int m);
void simpsonsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err);

// Raup-Crick probability index (Raup & Crick 1979, J. Paleontology 53:1213):
// for each pair, 1000 replicates draw as many taxa as each row has, without
// replacement and in proportion to the taxa's occurrence frequencies, from the
// shared uniform stream; p is the mid-p of the observed number of shared taxa,
// d = 1 - p. The lower triangle is computed and mirrored; the diagonal is 0.
void raupcrickdist(const TarrayDD& data, TarrayDD& result, int n, int m);
// quiet is accepted for the catalogue's uniform shape and ignored.
void raupcricksim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);

// ---- Sequence distances -----------------------------------------------------
// Rows are aligned sequences coded A = 1, T = 2 (U too), C = 3, G = 4; a gap or
// unknown site is MISSING and is left out pairwise. Every routine reports a
// pair without common sites with the shared message (unless quiet), sets err
// and returns. The similarity forms are s = -d.

// Proportion of differing sites (exact comparison, so any coding works).
void hammingdist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
void hammingsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
// Jukes & Cantor (1969): -3/4 ln(1 - 4p/3); p >= 0.75 stops with "Undefined
// Jukes-Cantor distance (p>0.75)" (unless quiet).
void jukescantordist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
void jukescantorsim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
// Kimura (1980) two-parameter distance; saturated pairs get 1. A site whose
// code in the first row of the pair is not a nucleotide counts in k but as
// neither transition nor transversion, so the matrix need not be symmetric.
void kimuradist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
void kimurasim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
// Tajima & Nei (1984). Refuses codes other than 1..4 ("Matrix contains unknown
// sequence codes"), a pair lacking a nucleotide ("Matrix contains row with
// missing nucleotides") and p/b >= 1 ("Undefined Tajima-Nei distance (p/b>1)").
void tajimaneidist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
void tajimaneisim(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);
// Tamura (1992) with the pooled G+C content of the pair; saturated pairs get 1.
// Refuses codes other than 1..4 and a pair without or with only C and G ("No C
// or G in data - Tamura can not be computed"). No similarity routine.
void tamuradist(const TarrayDD& data, TarrayDD& result, int n, int m, int& err, bool quiet);

// The shared failure text of the catalogue.
inline constexpr const char* MSG_NO_COMMON_VALUES =
    "Matrix contains pairs of rows with no common known values";
// Mahalanobis on rows with missing values, when the covariances taken over
// the rows known in each pair of columns do not form a valid metric.
inline constexpr const char* MSG_MAHALANOBIS_UNDEFINED =
    "Mahalanobis distance undefined: with the missing values, the covariance matrix is not positive definite";
// Mahalanobis when the columns' covariance matrix has no inverse.
inline constexpr const char* MSG_MAHALANOBIS_SINGULAR =
    "Mahalanobis distance undefined: the covariance matrix of the columns cannot be inverted (a column is constant "
    "or a combination of others, or there are fewer rows than columns)";

}  // namespace stelk
