/*
 * Computes a two-way analysis of variance in which each subject is measured once under every
 * combination of two factors, and shows it in the frame shared with the two-way ANOVA window.
 * execute screens the selection and calls showfor, which stores it and calls back into twoanova.
 * That passes values and codes to computetwowayrepmeas, then keeps the cell means for the graph.
 * Each effect is tested against its own interaction with the subjects, so there are three error
 * terms and not one.
 */
#include "analyses/univariate/twowayrepmeasUnit.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "analyses/univariate/twowayanovaUnit.h"
#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

// Totals the values by cell and by level and subject, then combines the squared totals into sums
// of squares. The codes serve as subscripts without a check, so they must lie in 1..a, 1..b and
// 1..s. Refusals are thrown as StelkError before a result is returned.
RepmeasResult computetwowayrepmeas(const RepmeasInput& in, const NumFormat& fmt) {
    const int M = static_cast<int>(in.values.count());
    const int a = in.a, b = in.b, s = in.s;
    for (int i = 1; i <= M; ++i)
        if (ismissing(in.values[i])) throw StelkError("Data column can not contain unknown values");
    // Every level combination once per subject, so that the totals below
    // are those of a complete design.
    const char* incomplete = "Each subject must have exactly one entry for each combination of levels";
    // The zero test comes first because the remainder would divide by it. With a = 2 and b = 3, 25
    // values fail here; 18 pass but are refused further down if there are 4 subjects.
    if (a * b == 0 || M % (a * b) != 0) throw StelkError(incomplete);
    if (a < 2 || b < 2 || s < 2) throw StelkError("Each factor must have at least two levels");
    if (M != a * b * s) throw StelkError(incomplete);
    // With exactly a b s values, no repeated cell means no empty cell either. For a = 2, b = 3, s
    // = 4 the codes 2, 1, 3 give index (1 * 3 + 0) * 4 + 2 = 14 of 0..23.
    std::vector<char> seen(static_cast<std::size_t>(a) * b * s, 0);
    for (int i = 1; i <= M; ++i) {
        char& cell = seen[(static_cast<std::size_t>(in.acodes[i] - 1) * b + (in.bcodes[i] - 1)) * s + (in.scodes[i] - 1)];
        if (cell) throw StelkError(incomplete);
        cell = 1;
    }

    RepmeasResult res;
    res.M = M;
    // Each table holds totals over the factor it leaves out: T over subjects, AS over B and BS
    // over A.
    TarrayDD T(a + 1, b + 1, 0.0), AS(a + 1, s + 1, 0.0), BS(b + 1, s + 1, 0.0);
    double sumx = 0, X = 0;
    for (int i = 1; i <= M; ++i) {
        const double x = in.values[i];
        T[in.acodes[i]][in.bcodes[i]] += x;
        AS[in.acodes[i]][in.scodes[i]] += x;
        BS[in.bcodes[i]][in.scodes[i]] += x;
        sumx += x;
        X += x * x;
    }
    res.meang = TarrayDD(a + 1, b + 1, 0.0);
    TarrayD At(a + 1, 0.0), Bt(b + 1, 0.0), St(s + 1, 0.0);
    double total = 0, ABt = 0, ASt = 0, BSt = 0;
    for (int i = 1; i <= a; ++i)
        for (int j = 1; j <= b; ++j) {
            res.meang[i][j] = T[i][j] / s;
            At[i] += T[i][j];
            Bt[j] += T[i][j];
            ABt += T[i][j] * T[i][j];
        }
    for (int i = 1; i <= a; ++i)
        for (int k = 1; k <= s; ++k) {
            St[k] += AS[i][k];
            ASt += AS[i][k] * AS[i][k];
        }
    for (int j = 1; j <= b; ++j)
        for (int k = 1; k <= s; ++k) BSt += BS[j][k] * BS[j][k];
    double sA = 0, sB = 0, sS = 0;
    for (int i = 1; i <= a; ++i) {
        sA += At[i] * At[i];
        total += At[i];
    }
    for (int j = 1; j <= b; ++j) sB += Bt[j] * Bt[j];
    for (int k = 1; k <= s; ++k) sS += St[k] * St[k];
    // Each sum of squared totals is divided by the number of values behind one total. For a = 2, b
    // = 3, s = 4 that is 24 for C, 12 for A, 8 for B, 4 for AB, 6 for subjects, 3 for AS and 2 for
    // BS.
    const double C = total * total / (a * b * s), bA = sA / (b * s), bB = sB / (a * s), bAB = ABt / s,
                 bS = sS / (a * b), bAS = ASt / b, bBS = BSt / a;

    // Only ss and df are set here. The variation between subjects, bS - C with s - 1 degrees of
    // freedom, gets no line, so the six lines do not add up to the total: with 2, 3 and 4 levels
    // their df sum to 20, not 23.
    res.A = {bA - C, double(a - 1)};
    res.B = {bB - C, double(b - 1)};
    res.AB = {bAB - bA - bB + C, double((a - 1) * (b - 1))};
    res.AS = {bAS - bA - bS + C, double((a - 1) * (s - 1))};
    res.BS = {bBS - bB - bS + C, double((b - 1) * (s - 1))};
    res.ABS = {X - bAB - bAS - bBS + bA + bB + bS - C, double((a - 1) * (b - 1) * (s - 1))};
    res.sstotal = X - sumx * sumx / M;
    // No df is 0, since a, b and s are each at least 2 by now.
    for (AnovaLine* l : {&res.A, &res.B, &res.AB, &res.AS, &res.BS, &res.ABS}) l->ms = l->ss / l->df;
    // An error term without variation (all values equal, or every subject
    // alike) leaves its F ratio undefined. Its sum of squares is a
    // difference of large sums, so "none" is judged against the spread of
    // the values, taken about their mean.
    const double mean = sumx / M;
    double spread = 0;
    for (int i = 1; i <= M; ++i) spread += (in.values[i] - mean) * (in.values[i] - mean);
    spread /= M - 1;
    // Written as a negated comparison so that a NaN is refused as well. The limit follows the
    // scale of the data: a spread of 4 asks for a mean square above 4e-10.
    for (const AnovaLine* l : {&res.AS, &res.BS, &res.ABS})
        if (!(spread > 0 && l->ms > 1e-10 * spread)) throw StelkError("Zero variance - ANOVA failed");
    // p is the upper tail of F with d1 and d2 degrees of freedom, by way of the incomplete beta
    // function; F = 0 gives p = 1.
    auto test = [](AnovaLine& effect, const AnovaLine& error) {
        effect.F = effect.ms / error.ms;
        const double d1 = effect.df, d2 = error.df;
        effect.p = incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * effect.F));
    };
    test(res.A, res.AS);
    test(res.B, res.BS);
    test(res.AB, res.ABS);

    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    auto tested = [&](const char* label, const AnovaLine& l) {
        return QString("<b>") + label + ":</b><ind x=\"100\">" + f6(l.ss) + "<ind x=\"200\">" +
               QString::number(int(l.df)) + "<ind x=\"250\">" + f6(l.ms) + "<ind x=\"350\">" + f4(l.F) +
               "<ind x=\"450\">" + f4(l.p) + "<br>";
    };
    // The error terms are not tested themselves, so their lines stop at the mean square.
    auto error = [&](const char* label, const AnovaLine& l) {
        return QString("<b>") + label + ":</b><ind x=\"100\">" + f6(l.ss) + "<ind x=\"200\">" +
               QString::number(int(l.df)) + "<ind x=\"250\">" + f6(l.ms) + "<br>";
    };
    QString t = "<b><ind x=\"100\">Sum of sqrs<ind x=\"200\">df<ind x=\"250\">Mean square<ind x=\"350\"><i>F</i>"
                "<ind x=\"450\"><i>p</i> (same)</b><br>";
    t += tested("Factor A", res.A) + tested("Factor B", res.B) + tested("A x B", res.AB);
    t += error("A x subj", res.AS) + error("B x subj", res.BS) + error("A x B x sub", res.ABS);
    t += "<b>Total:</b><ind x=\"100\">" + f6(res.sstotal) + "<ind x=\"200\">" + QString::number(M - 1);
    res.report = t;
    return res;
}

// Adds no third tab, so thirdtab_ stays null and the two tabs of the base form are the only ones.
TtwowayrepmeasForm::TtwowayrepmeasForm(QWidget* owner)
    : TtwowaymeansForm(owner, "Two-way repeated measures ANOVA", "twowayrepmeas.html", QSize(560, 409),
                       QSize(381, 346)) {}

TtwowayrepmeasForm::~TtwowayrepmeasForm() = default;

void TtwowayrepmeasForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    // The F tests divide by the mean squares.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    M = fresh->numrows;
    // Four rows is only a first gate; two levels of each factor and two subjects already take 8,
    // which computetwowayrepmeas enforces.
    if (fresh->numrows < 4 || fresh->numcolumns != 1 || fresh->numgroups != 3) {
        showError("Must have at least 4 rows and exactly 4 columns (three group columns, one data)");
        mainForm->freearray(fresh);
        return;
    }
    // Unknown codes must be stopped here because the computation uses them as subscripts. Unknown
    // data values are refused later, by the computation itself.
    for (int i = 1; i <= fresh->numrows; ++i)
        if (fresh->group1nums[i] == MISSING_INT || fresh->group2nums[i] == MISSING_INT ||
            fresh->group3nums[i] == MISSING_INT) {
            showError("Group column can not contain unknown values");
            mainForm->freearray(fresh);
            return;
        }
    showfor(std::move(fresh));
}

// Expects arr to be set, as showfor does before the call.
bool TtwowayrepmeasForm::twoanova() {
    RepmeasInput in;
    in.values.setlength(arr->numrows + 1, 0.0);
    for (int i = 1; i <= arr->numrows; ++i) in.values[i] = arr->arr[i][1];
    in.acodes = arr->group1nums;
    in.bcodes = arr->group2nums;
    in.scodes = arr->group3nums;
    in.a = arr->numgroups1;
    in.b = arr->numgroups2;
    in.s = arr->numgroups3;
    RepmeasResult res;
    try {
        res = computetwowayrepmeas(in, resultformat());
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    // Set only after success, so a refused analysis leaves the sizes and means that columnsplot
    // reads in agreement with each other.
    r = in.a;
    c = in.b;
    meang = res.meang;
    anova_HTMLText->setReport(res.report);
    return true;
}

}  // namespace stelk
