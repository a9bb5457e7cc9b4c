/*
 * Computes a two-way analysis of variance, crossed or nested, with fixed or random effects, and
 * builds its report and post hoc tables. computetwoanova gathers the rows with values into cells,
 * splits the total sum of squares, picks the denominator of each F by design and writes the text.
 * For an unbalanced crossed design it replaces the simple sums of squares by ones from two
 * regressions. twowayposthoc works later from the returned means, counts and within line, so it
 * needs a result that was computed without an exception. Levels, rows and matrix columns count
 * from 1.
 */
#include "analyses/univariate/twowayanovaCompute.h"

#include <algorithm>
#include <cmath>

#include "forms/analysisForm.h"
#include "numlib/distrib.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// Upper tail of F(d1, d2) and the 5 % critical value.
void ftest(AnovaLine& line, double d2) {
    // df and F of the line must be set before the call. The incomplete beta argument falls from 1
    // towards 0 as F grows, and p with it; F = 0 gives p = 1.
    const double d1 = line.df;
    line.p = incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * line.F));
    line.Fcrit = finv(d1, d2, 0.05);
}

// The regression sum of squares of y on the columns of X (M x p), around
// the mean ybar; X'X is inverted by Gauss-Jordan as the least-squares
// normal equations ask.
double regressionss(const TarrayDD& X, int M, int p, const std::vector<double>& y, double ybar) {
    TarrayDD xtx(p + 1, p + 1), rhs(p + 1, 2);
    std::vector<double> xty(p + 1, 0.0);
    for (int j = 1; j <= p; ++j) {
        for (int k = j; k <= p; ++k) {
            double s = 0;
            for (int i = 1; i <= M; ++i) s += X[i][j] * X[i][k];
            xtx[j][k] = xtx[k][j] = s;
        }
        for (int i = 1; i <= M; ++i) xty[j] += X[i][j] * y[i];
    }
    std::int32_t err = 0;
    // xtx is replaced by its inverse, which the loop below multiplies by xty. The right-hand side
    // is there for the call only; its solution is not read.
    gaussjordan(xtx, p, rhs, 1, err, true);
    if (err != 0) throw StelkError("Matrix not invertible - multiple regression failed");
    std::vector<double> beta(p + 1, 0.0);
    for (int j = 1; j <= p; ++j)
        for (int k = 1; k <= p; ++k) beta[j] += xtx[j][k] * xty[k];
    double ssr = 0;
    for (int i = 1; i <= M; ++i) {
        double fit = 0;
        for (int k = 1; k <= p; ++k) fit += beta[k] * X[i][k];
        ssr += (fit - ybar) * (fit - ybar);
    }
    return ssr;
}

// Type II sums of squares of an unbalanced crossed design from the
// main-effects and the full model, both with effect-coded factors (the
// last level coded -1 in every column of its factor).
void unbalancedss(const std::vector<int>& a, const std::vector<int>& b, const std::vector<double>& y, int M, int r,
                  int c, double ybar, double& ssA, double& ssB, double& ssAB) {
    // p1 counts the constant and the main effects, p2 adds the (r - 1)(c - 1) products. For r = 3
    // and c = 2 that is 1 + 2 + 1 = 4 and 4 + 2 = 6 columns.
    const int p1 = r + c - 1, p2 = r * c;
    TarrayDD X(M + 1, p2 + 1);
    // With three levels, level 1 is coded 1, 0, level 2 is 0, 1 and level 3 is -1, -1.
    auto code = [](int level, int j, int last) { return level == j ? 1.0 : (level == last ? -1.0 : 0.0); };
    for (int i = 1; i <= M; ++i) {
        X[i][1] = 1;
        for (int j = 1; j < r; ++j) X[i][1 + j] = code(a[i], j, r);
        for (int j = 1; j < c; ++j) X[i][r + j] = code(b[i], j, c);
        // The products come after the main effects because the smaller model is fitted on the
        // first p1 columns of the same matrix.
        int col = p1;
        for (int ja = 1; ja < r; ++ja)
            for (int jb = 1; jb < c; ++jb) X[i][++col] = X[i][1 + ja] * X[i][r + jb];
    }
    const double ssr1 = regressionss(X, M, p1, y, ybar);
    const double ssr2 = regressionss(X, M, p2, y, ybar);
    // ssA and ssB arrive as the sums of squares of each factor alone and leave adjusted for the
    // other, so both must be saved before either is overwritten. What the main-effects model
    // explains beyond B alone belongs to A, and the reverse; the gain of the full model is the
    // interaction.
    const double unadjA = ssA, unadjB = ssB;
    ssAB = ssr2 - ssr1;
    ssA = ssr1 - unadjB;
    ssB = ssr1 - unadjA;
}

// Rows stand for the smaller number of levels, columns for the larger, both starting at 2. The
// zeros below the diagonal are not reached, since the row index does not exceed the column index.
const int adjustedmeans[6][6] = {{3, 5, 6, 8, 9, 10},     {0, 7, 8, 10, 12, 13},  {0, 0, 10, 12, 14, 16},
                                 {0, 0, 0, 15, 17, 19},   {0, 0, 0, 0, 19, 22},   {0, 0, 0, 0, 0, 25}};

}  // namespace

// Gives the number of means to use in the studentized range for comparisons between cells. A 3 x 4
// design, in either order, reads row 1, column 2 and gets 8 instead of its 12 cells; sizes outside
// the table fall back to the full cell count.
int interactionmeans(int r, int c) {
    const int lo = std::min(r, c), hi = std::max(r, c);
    if (lo < 2 || hi > 7) return r * c;
    return adjustedmeans[lo - 2][hi - 2];
}

// k is the number of means in the comparison; a larger k makes the same Q less significant.
double tukeyp(double Q, int k, double df) { return 1 - studrangecdf(Q, 1, k, df); }

TwowayAnovaResult computetwoanova(const TwowayInput& in, TwowayDesign design, const NumFormat& fmt) {
    TwowayAnovaResult res;
    res.design = design;
    const bool nested = isnested(design);
    const int rows = static_cast<int>(in.values.count());

    // The rows with a value, in sheet order (slot 0 unused).
    std::vector<int> a(1), b(1);
    std::vector<double> y(1);
    for (int i = 1; i <= rows; ++i) {
        // A row without a value is skipped before its groups are looked at, so a missing group
        // matters only beside a value.
        if (ismissing(in.values[i])) continue;
        // A value without its group has no cell to go to.
        if (in.acodes[i] == MISSING_INT || in.bcodes[i] == MISSING_INT)
            throw StelkError("Group column can not contain unknown values");
        a.push_back(in.acodes[i]);
        b.push_back(in.bcodes[i]);
        y.push_back(in.values[i]);
    }
    const int M = static_cast<int>(y.size()) - 1;
    // The largest code is taken as the number of levels. A code below it that has no values leaves
    // empty cells, which are refused further down.
    int r = 0, c = 0;
    for (int i = 1; i <= M; ++i) {
        r = std::max(r, a[i]);
        c = std::max(c, b[i]);
    }
    if (nested) {
        // B codes number the B levels across all A levels; each A level is
        // taken to hold the same number of them, counted under A level 1.
        c = 0;
        for (int i = 1; i <= M; ++i)
            if (a[i] == 1 && b[i] > c) c = c + 1;
        if (c == 0) throw StelkError("One or more groups are empty (not all group combinations are given)");
        // Brings the running B codes back to 1..c within each A level. With codes 1, 2 under the
        // first A level and 3, 4 under the second, c is 2 and they become 2, 1, 2, 1. The changed
        // order is harmless to the nested sum of squares, which adds up over all cells.
        for (int i = 1; i <= M; ++i) b[i] = b[i] % c + 1;
    }
    // A single level leaves a factor without degrees of freedom.
    if (r < 2 || c < 2) throw StelkError("Each factor must have at least two levels");
    res.M = M;
    res.r = r;
    res.c = c;

    TarrayDD cellsum(r + 1, c + 1, 0.0);
    res.ncell = TarrayII(r + 1, c + 1, 0);
    res.nA.setlength(r + 1, 0);
    res.nB.setlength(c + 1, 0);
    TarrayD sumA(r + 1, 0.0), sumB(c + 1, 0.0);
    double total = 0;
    for (int i = 1; i <= M; ++i) {
        res.ncell[a[i]][b[i]] += 1;
        res.nA[a[i]] += 1;
        res.nB[b[i]] += 1;
        cellsum[a[i]][b[i]] += y[i];
        sumA[a[i]] += y[i];
        sumB[b[i]] += y[i];
        total += y[i];
    }
    res.meang = TarrayDD(r + 1, c + 1, 0.0);
    for (int ia = 1; ia <= r; ++ia)
        for (int ib = 1; ib <= c; ++ib) {
            // Nested designs need every cell too: an empty one has no mean.
            if (res.ncell[ia][ib] == 0)
                throw StelkError("One or more groups are empty (not all group combinations are given)");
            res.meang[ia][ib] = cellsum[ia][ib] / res.ncell[ia][ib];
            if (res.ncell[ia][ib] != res.ncell[1][1]) res.balanced = false;
        }
    res.meanA.setlength(r + 1, 0.0);
    res.meanB.setlength(c + 1, 0.0);
    // The cell check above has run by now, so no level has a zero count here.
    for (int ia = 1; ia <= r; ++ia) res.meanA[ia] = sumA[ia] / res.nA[ia];
    for (int ib = 1; ib <= c; ++ib) res.meanB[ib] = sumB[ib] / res.nB[ib];
    const double ybar = total / M;

    double ssW = 0, ssT = 0;
    for (int i = 1; i <= M; ++i) {
        const double d = y[i] - res.meang[a[i]][b[i]], e = y[i] - ybar;
        ssW += d * d;
        ssT += e * e;
    }
    // The part of the total that lies between the cells; the factors and the interaction share it.
    const double sscells = ssT - ssW;
    double ssA = 0, ssB = 0;
    for (int ia = 1; ia <= r; ++ia) ssA += res.nA[ia] * (res.meanA[ia] - ybar) * (res.meanA[ia] - ybar);
    if (nested) {
        for (int ia = 1; ia <= r; ++ia)
            for (int ib = 1; ib <= c; ++ib) {
                // Nested B is measured from the mean of its own A level, not from the grand mean.
                // Together with A this uses up the whole between-cell sum, so the remainder ssAB
                // is zero but for rounding, and it is neither tested nor reported.
                const double d = res.meang[ia][ib] - res.meanA[ia];
                ssB += res.ncell[ia][ib] * d * d;
            }
    } else {
        for (int ib = 1; ib <= c; ++ib) ssB += res.nB[ib] * (res.meanB[ib] - ybar) * (res.meanB[ib] - ybar);
    }
    double ssAB = sscells - ssA - ssB;
    if (!res.balanced && !nested) unbalancedss(a, b, y, M, r, c, ybar, ssA, ssB, ssAB);

    // Each cell holds at least one value by now, so dfW is not negative, and 0 means exactly one
    // value per cell.
    const int dfW = M - r * c;
    if (dfW == 0)
        throw StelkError("Need more than one value for each level combination (use 2-way ANOVA without replication)");
    res.A = {ssA, double(r - 1)};
    // The nested B line takes over the interaction's degrees of freedom. With r = 2, c = 3 and 12
    // values, crossed gives 1 + 2 + 2 + 6 and nested 1 + 4 + 6, both 11 = M - 1.
    res.B = {ssB, double(nested ? r * (c - 1) : c - 1)};
    res.AB = {ssAB, double((r - 1) * (c - 1))};
    res.within = {ssW, double(dfW)};
    res.sstotal = ssT;
    // No df is zero here: r and c are at least 2 and dfW = 0 was refused above.
    for (AnovaLine* l : {&res.A, &res.B, &res.AB, &res.within}) l->ms = l->ss / l->df;
    if (res.within.ms == 0) throw StelkError("Zero variance - ANOVA failed");

    const double msW = res.within.ms;
    // The denominator is the mean square expected to equal the tested one when the effect is
    // absent. With random factors the interaction also varies the A and B means, so it takes the
    // place of the within term; in the random nested design B does this for A. Each ftest must get
    // the df of the denominator used.
    switch (design) {
    case TwowayDesign::Fixed:
    case TwowayDesign::NestedFixed:
        res.A.F = res.A.ms / msW;
        ftest(res.A, dfW);
        res.B.F = res.B.ms / msW;
        ftest(res.B, dfW);
        break;
    case TwowayDesign::Random:
        res.A.F = res.A.ms / res.AB.ms;
        ftest(res.A, res.AB.df);
        res.B.F = res.B.ms / res.AB.ms;
        ftest(res.B, res.AB.df);
        break;
    case TwowayDesign::NestedRandom:
        res.A.F = res.A.ms / res.B.ms;
        ftest(res.A, res.B.df);
        res.B.F = res.B.ms / msW;
        ftest(res.B, dfW);
        break;
    }
    if (!nested) {
        // The interaction is tested against the within term in both crossed designs, random
        // effects included.
        res.AB.F = res.AB.ms / msW;
        ftest(res.AB, dfW);
    }
    if (design == TwowayDesign::Random && res.balanced) {
        // Solves the expected mean squares for the variances, so varAB must come first. With n =
        // 2, c = 3, msW = 4, an interaction mean square of 10 and 40 for A, varAB is (10 - 4)/2 =
        // 3 and varA is (40 - 4 - 6)/6 = 5. An estimate can come out negative and is reported as
        // it is.
        const double n = res.ncell[1][1];
        res.varAB = (res.AB.ms - msW) / n;
        res.varA = (res.A.ms - msW - n * res.varAB) / (n * c);
        res.varB = (res.B.ms - msW - n * res.varAB) / (n * r);
        res.varE = msW;
    }

    // The report.
    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    // One table row for a tested effect; its positions must match those of the header line below.
    auto tested = [&](const AnovaLine& l) {
        return "<ind x=\"100\">" + f6(l.ss) + "<ind x=\"200\">" + QString::number(int(l.df)) + "<ind x=\"250\">" +
               f6(l.ms) + "<ind x=\"350\">" + f4(l.F) + "<ind x=\"450\">" + f4(l.p) + "<ind x=\"550\">" +
               f4(l.Fcrit) + "<br>";
    };
    // Indexed by the integer value of the design, so the titles must keep the order of the enum.
    static const char* titles[] = {"<b>FIXED-EFFECTS TWO-WAY ANOVA", "<b>RANDOM-EFFECTS TWO-WAY ANOVA",
                                   "<b>FIXED-EFFECTS NESTED ANOVA", "<b>RANDOM-EFFECTS NESTED ANOVA"};
    QString t = titles[static_cast<int>(design)];
    if (!res.balanced) t += " (unbalanced, Model II)";
    t += "</b><br><br>";
    t += "<b><ind x=\"100\">Sum of sqrs<ind x=\"200\">df<ind x=\"250\">Mean square";
    t += "<ind x=\"350\"><i>F</i><ind x=\"450\"><i>p</i> (same)<ind x=\"550\">Critical <i>F</i></b><br>";
    const QString aname = reporttext(in.aname), bname = reporttext(in.bname);
    t += "<b>" + aname + ":</b>" + tested(res.A);
    t += "<b>" + bname + (nested ? "(" + aname + ")" : QString()) + ":</b>" + tested(res.B);
    if (!nested) t += "<b>Interaction:</b>" + tested(res.AB);
    t += "<b>Within:</b><ind x=\"100\">" + f6(ssW) + "<ind x=\"200\">" + QString::number(dfW) + "<ind x=\"250\">" +
         f6(msW) + "<br>";
    t += "<b>Total:</b><ind x=\"100\">" + f6(ssT) + "<ind x=\"200\">" + QString::number(M - 1) + "<br>";
    if (design == TwowayDesign::Random) {
        if (res.balanced) {
            t += "<br><b>Components of variance:</b><br>";
            t += "<b>Var(" + aname + "):</b><ind x=\"150\">" + f6(res.varA) + "<br>";
            t += "<b>Var(" + bname + "):</b><ind x=\"150\">" + f6(res.varB) + "<br>";
            t += "<b>Var(" + aname + " x " + bname + "):</b><ind x=\"150\">" + f6(res.varAB) + "<br>";
            t += "<b>Var(error):</b><ind x=\"150\">" + f6(res.varE) + "<br>";
        } else {
            t += "<br>Unbalanced design (unequal N), components of variance not available<br>";
        }
    }
    res.report = t;
    return res;
}

// Fills either a symmetric level-by-level grid of Q or p for one factor, or a list with one row
// per pair of cells. Grid positions are given as column, then row, with row 0 for headings.
GridTable twowayposthoc(const TwowayAnovaResult& res, TwowayPosthoc item, const QStringList& anames,
                        const QStringList& bnames, const NumFormat& fmt) {
    GridTable g;
    const double msW = res.within.ms, dfW = res.within.df;
    // A code beyond the list of names gives an empty heading instead of reading past its end.
    auto name = [](const QStringList& names, int code) { return code - 1 < names.size() ? names[code - 1] : QString(); };
    auto Qof = [&](double m1, double m2, int n1, int n2) {
        // Unequal counts enter through their geometric mean. Means 10 and 7 with msW = 4 and
        // counts 2 and 8 give sqrt(16) = 4, a standard error of sqrt(4/4) = 1 and Q = 3.
        return std::fabs(m1 - m2) / std::sqrt(msW / std::sqrt(double(n1) * n2));
    };
    if (item != TwowayPosthoc::Interactions) {
        const bool onA = item == TwowayPosthoc::Ap || item == TwowayPosthoc::AQ;
        const bool showp = item == TwowayPosthoc::Ap || item == TwowayPosthoc::Bp;
        const int k = onA ? res.r : res.c;
        const TarrayD& mean = onA ? res.meanA : res.meanB;
        const TarrayI& n = onA ? res.nA : res.nB;
        g.resize(k + 1, k + 1);
        g.fixedcols = 1;
        for (int i = 1; i <= k; ++i) {
            g.at(i, 0) = g.at(0, i) = name(onA ? anames : bnames, i);
            g.at(i, i).clear();
            g.fillat(i, i) = plainFill;
        }
        for (int i = 1; i <= k; ++i)
            for (int j = i + 1; j <= k; ++j) {
                const double Q = Qof(mean[i], mean[j], n[i], n[j]);
                // p is needed even when the grid shows Q, because the colour marks p below 0.05 in
                // both cases.
                const double p = tukeyp(Q, k, dfW);
                g.at(i, j) = g.at(j, i) = fmt(showp ? p : Q, 4);
                g.fillat(i, j) = g.fillat(j, i) = p < 0.05 ? significantFill : plainFill;
            }
        return g;
    }
    const int r = res.r, c = res.c;
    // Must equal the number of pairs that pass the filter in the loop, as the grid is sized by it.
    // For r = 2 and c = 3 it is 6 + 3 = 9.
    const int pairs = r * c * (c - 1) / 2 + c * r * (r - 1) / 2;
    const int kadj = interactionmeans(r, c);
    g.resize(4, pairs + 1);
    g.at(2, 0) = "Q";
    g.at(3, 0) = "p";
    int row = 0;
    auto cellname = [&](int ia, int ib) { return name(anames, ia) + "-" + name(bnames, ib); };
    for (int a1 = 1; a1 <= r; ++a1)
        for (int b1 = 1; b1 <= c; ++b1)
            for (int a2 = 1; a2 <= r; ++a2)
                for (int b2 = 1; b2 <= c; ++b2) {
                    // Keeps the pairs that share a level of one factor, each in one order only.
                    // Cells 1-1 and 1-2 are compared, 1-1 and 2-2 are not, as a difference there
                    // would mix both factors.
                    if (!((a1 == a2 && b1 < b2) || (b1 == b2 && a1 < a2))) continue;
                    ++row;
                    const double Q = Qof(res.meang[a1][b1], res.meang[a2][b2], res.ncell[a1][b1], res.ncell[a2][b2]);
                    const double p = tukeyp(Q, kadj, dfW);
                    g.at(0, row) = cellname(a1, b1);
                    g.at(1, row) = cellname(a2, b2);
                    g.at(2, row) = fmt(Q, 4);
                    g.at(3, row) = fmt(p, 4);
                    for (int col = 0; col < 3; ++col) g.fillat(col, row) = plainFill;
                    // Only the p column is coloured in this list.
                    g.fillat(3, row) = p < 0.05 ? significantFill : plainFill;
                }
    return g;
}

}  // namespace stelk
