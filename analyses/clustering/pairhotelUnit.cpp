#include "analyses/clustering/pairhotelUnit.h"

#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "numlib/linsolve.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

double pairedt2(const TarrayDD& d, int& err) {
    const int n = static_cast<int>(d.rows()), p = static_cast<int>(d.cols());
    TarrayD dbar(p + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= p; ++v) dbar[v] += d[i][v];
    for (int v = 1; v <= p; ++v) dbar[v] /= n;
    TarrayDD S = TarrayDD(p + 1, p + 1);
    for (int i = 1; i <= n; ++i)
        for (int a = 1; a <= p; ++a)
            for (int b = 1; b <= p; ++b) S[a][b] += (d[i][a] - dbar[a]) * (d[i][b] - dbar[b]);
    for (int a = 1; a <= p; ++a)
        for (int b = 1; b <= p; ++b) S[a][b] /= n - 1;
    TarrayDD none;
    std::int32_t e = 0;
    gaussjordan(S, p, none, 0, e, true);
    if (e) {
        err = 1;
        return 0;
    }
    double t2 = 0;
    for (int a = 1; a <= p; ++a)
        for (int b = 1; b <= p; ++b) t2 += dbar[a] * S[a][b] * dbar[b];
    return n * t2;
}

PairhotelResult computepairhotel(const TarrayDD& x, const TarrayI& a, const TarrayI& b, const NumFormat& fmt) {
    PairhotelResult r;
    const int n = static_cast<int>(a.count()), p = static_cast<int>(x.cols());
    r.n = n;
    r.p = p;
    TarrayDD D = TarrayDD(n + 1, p + 1);
    // Pair i is taken the other way round when bit i - 1 of mask is set.
    // The mask is shifted one place per pair rather than by i - 1, which
    // would be undefined from the 33rd pair on; those pairs have no bit and
    // keep their order.
    auto differences = [&](unsigned mask) {
        for (int i = 1; i <= n; ++i, mask >>= 1) {
            const bool flip = mask & 1u;
            for (int v = 1; v <= p; ++v)
                D[i][v] = flip ? x[b[i]][v] - x[a[i]][v] : x[a[i]][v] - x[b[i]][v];
        }
    };
    differences(0);
    int err = 0;
    r.T2 = pairedt2(D, err);
    if (err) return r;
    r.ok = true;
    const double df1 = p, df2 = n - p;
    r.F = r.T2 * (n - p) / (p * (n - 1.0));
    r.pvalue = incbeta(df2 / 2, df1 / 2, df2 / (df2 + df1 * r.F));
    r.report = "<b><i>T</i><sup>2</sup>:</b><ind x=\"120\">" + fmt(r.T2, 5) + "<br><b><i>F</i>:</b><ind x=\"120\">" +
               fmt(r.F, 5) + "<br><b>df1:</b><ind x=\"120\">" + QString::number(p) +
               "<br><b>df2:</b><ind x=\"120\">" + QString::number(n - p) +
               "<br><b><i>p</i> (same):</b><ind x=\"120\">" + fmt(r.pvalue, 5) + "<br>";
    if (n > PAIRHOTEL_EXACT_MAX) return r;

    r.exact = true;
    long long count = 0;
    const unsigned masks = 1u << n;
    for (unsigned mask = 0; mask < masks; ++mask) {
        differences(mask);
        int e = 0;
        const double t2 = pairedt2(D, e);
        if (e) {
            ++r.failures;
            continue;
        }
        if (t2 >= r.T2) ++count;
    }
    r.pexact = resamplingp(count, masks);
    r.report += "<b>Exact <i>p</i> (same):</b><ind x=\"120\">" + fmt(r.pexact, 4) + "<br>";
    if (r.failures > 0)
        r.report += "<i>" + QString::number(r.failures) + " of " + QString::number(masks) +
                    " arrangements skipped: the covariance matrix of their differences cannot be inverted</i><br>";
    return r;
}

// ---- window -----------------------------------------------------------------

TpairhotelForm::TpairhotelForm(QWidget* owner)
    : TanalysisForm(owner, "Paired Hotelling's test", "pairhotel.html", QSize(360, 220)) {
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    contentLayout()->addWidget(TMSFNCHTMLText1);
}

TpairhotelForm::~TpairhotelForm() = default;

QWidget* TpairhotelForm::currentOutput() const { return TMSFNCHTMLText1; }

void TpairhotelForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    M = fresh->numrows;
    N = fresh->numcolumns;
    if (M < 4 || N < 2) return refuse("At least 4 rows and 2 columns required");
    ma = mb = 0;
    for (int i = 1; i <= M; ++i) {
        if (fresh->group1nums[i] == 1) ++ma;
        if (fresh->group1nums[i] == 2) ++mb;
    }
    if (!(ma > 1 && mb > 1 && fresh->numgroups1 == 2)) return refuse("Two groups not properly marked");
    if (ma != mb) return refuse("The two groups have unequal number of rows");
    if (N >= ma) return refuse("Need more cases than variables");
    for (int i = 1; i <= M; ++i)
        if (fresh->group1nums[i] != MISSING_INT)
            for (int j = 1; j <= N; ++j)
                if (ismissing(fresh->arr[i][j])) return refuse("Missing values not supported");
    arr = std::move(fresh);
    compute();
    if (err == 0) show();
}

void TpairhotelForm::compute() {
    err = 0;
    TarrayI A(ma + 1, 0), B(ma + 1, 0);
    for (int i = 1, ia = 0, ib = 0; i <= M; ++i) {
        if (arr->group1nums[i] == 1) A[++ia] = i;
        if (arr->group1nums[i] == 2) B[++ib] = i;
    }
    const PairhotelResult r = computepairhotel(arr->arr, A, B, resultformat());
    mainForm->freearray(arr);
    // Singular sign-flip arrangements are skipped and named in the report:
    // only a singular observed matrix leaves no result to show.
    if (!r.ok) {
        err = 1;
        showError(pairhotelsingularmessage);
        return;
    }
    TMSFNCHTMLText1->setReport(r.report);
}

}  // namespace stelk
