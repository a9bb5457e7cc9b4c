// Two-way analysis of variance of one numeric column classified by two
// group columns: crossed or nested designs with fixed or random effects,
// type II sums of squares from two effect-coded regressions when the cells
// are unequal, and the Tukey comparisons between levels and between cells.
// Plain functions of the data; the window only shows what they return.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "forms/analysiscommon.h"
#include "numlib/arrays.h"

namespace stelk {

// The designs in the order of the design list.
enum class TwowayDesign { Fixed = 0, Random = 1, NestedFixed = 2, NestedRandom = 3 };
inline constexpr const char* twowayDesignCaptions[] = {"Fixed effects", "Random effects", "Nested fixed",
                                                       "Nested random"};
inline bool isnested(TwowayDesign d) { return d == TwowayDesign::NestedFixed || d == TwowayDesign::NestedRandom; }

// The post hoc comparisons in the order of their list.
enum class TwowayPosthoc { Ap = 0, AQ = 1, Bp = 2, BQ = 3, Interactions = 4 };
inline constexpr const char* twowayPosthocCaptions[] = {"Factor A, p values", "Factor A, Q values",
                                                        "Factor B, p values", "Factor B, Q values", "Interactions"};

struct TwowayInput {
    TarrayD values;        // 1..rows, MISSING where the data cell is empty
    TarrayI acodes;        // 1..rows, factor A codes from 1 (MISSING_INT for "?")
    TarrayI bcodes;        // 1..rows, factor B codes from 1
    QString aname, bname;  // the group columns' names
};

// One line of an analysis-of-variance table. F, p and the critical F are
// set only for the lines that are tested.
struct AnovaLine {
    double ss = 0, df = 0, ms = 0;
    double F = 0, p = 0, Fcrit = 0;
};

struct TwowayAnovaResult {
    TwowayDesign design = TwowayDesign::Fixed;
    int M = 0;              // rows with a value
    int r = 0, c = 0;       // levels of A; of B (within each A level when nested)
    bool balanced = true;   // all cells as large as cell (1, 1)
    TarrayDD meang;         // [1..r][1..c] cell means
    TarrayII ncell;         // [1..r][1..c] cell counts
    TarrayD meanA, meanB;   // level means, 1..r and 1..c
    TarrayI nA, nB;         // level counts
    AnovaLine A, B, AB, within;
    double sstotal = 0;
    // Components of variance (balanced random-effects design only).
    double varA = 0, varB = 0, varAB = 0, varE = 0;
    QString report;
};

// The analysis and its report. Refusals throw StelkError with the message.
TwowayAnovaResult computetwoanova(const TwowayInput& in, TwowayDesign design, const NumFormat& fmt);

// The number of means a cell comparison is judged against: the adjusted
// count for designs of up to 7 by 7 levels, r c otherwise.
int interactionmeans(int r, int c);

// Upper tail of the studentized range of k means with df error degrees
// of freedom at Q.
double tukeyp(double Q, int k, double df);

// A result grid as text: cols x rows cells (column, row), their fills
// (0 where a cell is not coloured) and the number of fixed columns.
struct GridTable {
    int cols = 0, rows = 0, fixedcols = 0;
    std::vector<QString> text;
    std::vector<unsigned> fill;
    void resize(int c, int r) {
        cols = c;
        rows = r;
        text.assign(static_cast<std::size_t>(c) * r, QString());
        fill.assign(static_cast<std::size_t>(c) * r, 0u);
    }
    QString& at(int col, int row) { return text[static_cast<std::size_t>(row) * cols + col]; }
    const QString& at(int col, int row) const { return text[static_cast<std::size_t>(row) * cols + col]; }
    unsigned& fillat(int col, int row) { return fill[static_cast<std::size_t>(row) * cols + col]; }
    unsigned fillat(int col, int row) const { return fill[static_cast<std::size_t>(row) * cols + col]; }
};

// The Tukey table of the chosen comparisons (crossed designs); anames and
// bnames name the level codes from 1 (entry 0 is code 1).
GridTable twowayposthoc(const TwowayAnovaResult& res, TwowayPosthoc item, const QStringList& anames,
                        const QStringList& bnames, const NumFormat& fmt);

}  // namespace stelk
