// Insolation at the top of the atmosphere from an orbital solution.
//
// The orbital-solution file: a header line, then one record per line of four
// numbers: time (kyr, 0, -1, -2, ... in steps of 1 kyr), eccentricity,
// obliquity (radians) and longitude of perihelion (radians) from the moving
// equinox, as in the La04 solution (Laskar et al., Astron. Astrophys. 428,
// 2004, 261-285). The part a run needs is kept as blocks of 100 records in
// increasing time, each record holding time, e, obliquity, cos and sin of
// the longitude of perihelion; block 0 (times 0..99 kyr) comes from a table
// of the solution's first future records.
//
// Elements at any time are interpolated over eight records by Neville's
// scheme; the insolation formulas follow Berger (J. Atmos. Sci. 35, 1978,
// 2362-2367): daily insolation at a true or mean solar longitude, the mean
// over a 30-degree span of mean longitude (Romberg integration to a
// relative 1e-6), and the annual mean. Time in years inside the
// interpolation, angles in radians, insolation in W/m2.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

// ---- Formulas ---------------------------------------------------------------------

// The solar constant of the formulas (W/m2).
inline constexpr double solarconstant = 1368.0;

// Daily insolation at true longitude wd (radians), eccentricity e,
// longitude of perihelion pibar (the file's value plus pi), obliquity eps
// and latitude phi (radians); polar day and night included.
double cwj(double wd, double e, double pibar, double eps, double phi);
// True longitude to mean longitude and back (series in e to the third
// power; inverse to about 1e-7 radians for e below 0.06).
double vraimoy(double hl, double e, double pibar);
double moyvrai(double hlm, double e, double pibar);
// Daily insolation at true longitude `date` (degrees); pibarh is the file's
// longitude of perihelion.
double wjour(double date, double e, double eps, double pibarh, double phi);
// Daily insolation at mean longitude datecal (degrees, 0 at the vernal
// equinox).
double wjcal(double datecal, double e, double eps, double pibarh, double phi);
// Mean insolation over month mois (1..12): 30 degrees of mean longitude,
// month 4 starting at the vernal equinox. converged receives false when the
// Romberg integration did not reach its accuracy in 20 refinements (the
// last estimate is used).
double wmcal(int mois, double e, double eps, double pibarh, double phi, bool* converged = nullptr);
// Annual mean insolation, independent of latitude.
double wam(double e);

// Romberg integral of f over [A, B] by trapezoid refinements extrapolated
// to zero step (five points), to a relative 1e-6; converged as above.
double QROMB(const std::function<double(double)>& f, double A, double B, bool* converged);
// Neville's interpolation of the functions ya[f][1..n] (f = 1..nbf) given
// at the abscissae xa[1..n], at x; a zero denominator (a repeated abscissa)
// is replaced by 1e-7.
void PINT(const double* xa, const double ya[][9], int n, double x, int nbf, double* y);

// ---- Orbital solution ----------------------------------------------------------------

// The four records of the solution for 0, 1, 2 and 3 kyr after the present:
// time (kyr), e, obliquity, longitude of perihelion.
extern const double futurerecords[4][4];

class Torbital {
public:
    // Loads the blocks for a run from datedebut to datefin (whole Myr, <= 0,
    // datedebut <= datefin) from the file; pasbin receives the record step in
    // years. A table loaded for the same range is reused without reading.
    // False when the file cannot be opened (no message here). StelkError,
    // naming the line, for a line that is not four numbers, a record time
    // out of its place, or a file that ends before the run's oldest record;
    // the table is then left as it was.
    bool TRANSBIN(double datedebut, double datefin, const QString& nomascneg, double& pasbin);

    // Prepares the interpolation of a run on the loaded table.
    void telor_firstcall();
    // e, obliquity, cos and sin of the longitude of perihelion at time tps
    // (years) into Tel[1..4].
    void Telor(double tps, double* Tel);

    int numbinfile = 0;     // data blocks + 2 after a load, 0 before
    double ddate_pas = 0;   // record step (years)
    int ddate_itdebut = 0;  // the time, in steps, of record 1 of block 1

private:
    // binfile[b]: block b (from 1) as [element 1..5][record 1..100].
    std::vector<TarrayDD> binfile;
    double loadedstart = 1, loadedend = 1;
    double telor_ttprev = -2e9;
    long long telor_ittprev = -2000000;
    double telor_ta[9] = {};
    double telor_ya[5][9] = {};
    double telor_y[5] = {};
};

// ---- The run -----------------------------------------------------------------------

enum class InsolationKind { DailyTrue = 1, DailyMean, Month, Annual };

struct InsolationRun {
    double start = -2, end = 0;  // Myr
    double step = 1000;          // years
    InsolationKind kind = InsolationKind::Month;
    double latitude = 0;         // degrees
    double longitude = 0;        // degrees (true or mean, by kind)
    int month = 1;               // 1..12
};

struct InsolationTable {
    std::vector<double> kyr, value;  // one entry per row
    bool romberg = true;             // every monthly integral converged
};

inline constexpr double maxinsolationrows = 1e7;

// The rows of a run on a loaded solution: time (kyr) and insolation.
// StelkError for a step below 1 year, a time before -50 Myr or after the
// present, a reversed range or more than 1e7 rows. progress(percent) now
// and then (may be empty; it may throw to stop the run).
InsolationTable insolationrows(Torbital& orbital, const InsolationRun& run,
                               const std::function<void(int percent)>& progress = {});

// The checks of a run before its file is read (the same StelkError texts).
void checkinsolationrun(const InsolationRun& run);

}  // namespace stelk
